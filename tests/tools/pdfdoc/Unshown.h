// What the writing commands say of characters they left out because no installed font has them.
#pragma once

#include <string>

namespace qvtool {

// Appends to Into each character of More it does not hold yet (a surrogate pair is one).
inline void AddDistinctCharacters(std::u16string& Into, const std::u16string& More)
{
    for (size_t k = 0; k < More.size();) {
        const size_t n = More[k] >= 0xD800 && More[k] < 0xDC00 && k + 1 < More.size() ? 2 : 1;
        const std::u16string c = More.substr(k, n);
        k += n;
        if (Into.find(c) == std::u16string::npos)
            Into += c;
    }
}

} // namespace qvtool
