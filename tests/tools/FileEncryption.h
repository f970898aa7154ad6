// Whether a file the drivers could not open is encrypted, for their "encrypted" answers.
#pragma once

#include <exception>
#include <string>

#include "core/PDBaseDoc.h"

namespace qvtool {

// True when the trailer names an encryption dictionary, also when the handler or the password was
// refused: a document core of its own reads the file again, and knows that before it refuses.
inline bool FileIsEncrypted(const std::string& File, const std::string& Password)
{
    qv::TqvPDBaseDoc core;
    try {
        core.LoadDocument(File, Password);
    } catch (const std::exception&) {
    }
    return core.GetIsEncrypted();
}

} // namespace qvtool
