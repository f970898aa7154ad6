// TrueType font programs through the TrueType handler: tables, character maps and every glyph
// outline. Never a crash, a hang or unbounded memory; errors while reading are allowed.
#include <cstddef>
#include <cstdint>

#include "fonts/TTFHandler.h"

using namespace qv;

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* Data, size_t Size)
{
    TMemoryStream S(Bytes(Data, Data + Size));
    TqvTTFHandler H;
    try {
        if (!H.Check(&S))
            return 0;
    } catch (const std::exception&) {
        return 0;
    }
    using Enc = qvFontEngine::TqvFontEncoding;
    const int Glyphs = std::min(H.GetNumGlyphs(), 300);
    for (int G = 0; G < Glyphs; ++G) {
        H.GetOutlineForGlyphID(G, 50, 72, Enc::None);
        H.GetAdvanceWidth(G);
    }
    const auto Encodings = H.GetSupportedEncodings();
    for (size_t E = 0; E < Encodings.size() && E < 3; ++E)
        for (int C = 0; C < 256; ++C)
            H.GetOutlineForCharCode(C, 50, 72, Encodings[E]);
    H.GetOutlineForGlyphName("A", 50, 72, Enc::None);
    H.GetAllProperties();
    return 0;
}
