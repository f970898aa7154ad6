// CFF font programs through the bare, CID-keyed and OpenType CFF handlers and the Type 2 charstring
// interpreter, and CID-keyed programs written again name-keyed for simple fonts (the result read
// back). Never a crash, a hang or unbounded memory; errors reported by exception are allowed.
#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

#include "fonts/CFFHandler.h"
#include "fonts/CFFNameKeyed.h"
#include "fonts/CIDFontHandler.h"
#include "fonts/OTFHandler.h"

using namespace qv;

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* Data, size_t Size)
{
    using Enc = qvFontEngine::TqvFontEncoding;
    TMemoryStream S(Bytes(Data, Data + Size));
    try {
        TqvType1CFFHandler H;
        if (H.Check(&S)) {
            for (int G = 0; G < H.NumGlyphs() && G < 1000; ++G) {
                H.GetOutlineForGlyphIndex(G, 50, 72);
                H.GetAdvanceWidth(G);
            }
            for (int C = 0; C < 256; ++C)
                H.GetOutlineForCharCode(C, 50, 72, Enc::None);
            H.GetAllProperties();
            H.GetGlyphIdNameDict();
        }
    } catch (const std::exception&) {
    }
    try {
        TqvCIDFontHandler H;
        if (H.Check(&S))
            for (int Cid = 0; Cid < 1000; ++Cid) {
                H.GetOutlineForGlyphID(Cid, 50, 72, Enc::None);
                H.GetAdvanceWidth(Cid);
            }
    } catch (const std::exception&) {
    }
    try {
        TqvOTFHandler H;
        if (H.Check(&S))
            for (int C = 0; C < 256; ++C)
                H.GetOutlineForCharCode(C, 50, 72, Enc::None);
    } catch (const std::exception&) {
    }
    try {
        const Bytes data(Data, Data + Size);
        IsCIDKeyedCFF(data);
        if (FaceHasCIDKeyedCFF(data, 0)) {
            std::vector<TqvNamedGlyph> glyphs;
            for (uint32_t G = 1; G < 300; ++G)
                glyphs.push_back({G, G % 7 ? "g" + std::to_string(G) : "A"});
            const Bytes named = NameKeyedCFF(data, 0, "Fuzz", glyphs);
            if (!named.empty()) {
                TqvType1CFFHandler H;
                TMemoryStream N{Bytes(named)};
                if (H.Check(&N))
                    for (int G = 0; G < H.NumGlyphs(); ++G)
                        H.GetAdvanceWidth(G);
            }
        }
    } catch (const std::exception&) {
    }
    return 0;
}
