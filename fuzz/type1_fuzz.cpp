// Type 1 font programs through the Type 1 handler and the charstring interpreter. Never a crash,
// a hang or unbounded memory; errors the handler reports by exception are allowed.
#include <cstddef>
#include <cstdint>

#include "fonts/Type1PFBHandler.h"

using namespace qv;

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* Data, size_t Size)
{
    TMemoryStream S(Bytes(Data, Data + Size));
    TqvType1PFBHandler H;
    using Enc = qvFontEngine::TqvFontEncoding;
    try {
        if (!H.Check(&S))
            return 0;
        int N = 0;
        for (const auto& Entry : H.GetCharStringsDict()) {
            try {
                H.GetOutlineForGlyphName(Entry.first, 50, 72, Enc::None);
            } catch (const std::exception&) {
            }
            if (++N >= 1000)
                break;
        }
        for (int C = 0; C < 256; ++C) {
            try {
                H.GetOutlineForCharCode(C, 50, 72, Enc::None);
            } catch (const std::exception&) {
            }
        }
        H.GetNumGlyph();
        H.Units_per_em();
    } catch (const std::exception&) {
    }
    return 0;
}
