// A font program held in memory (embedded in a document) shaping text and written as a composite
// font: the shaper's FreeType and HarfBuzz faces over the bytes, the writer's subset and widths.
// Never a crash, a hang or unbounded memory; a program that does not open is refused.
#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

#include "fonts/PDCIDFont.h"
#include "fonts/qvFont.h"
#include "platform/base/InstalledFonts.h"
#include "platform/base/Shaper.h"

using namespace qv;

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* Data, size_t Size)
{
    if (Size < 1 || Size > (size_t(1) << 20))
        return 0;
    const std::string name = HoldFontData(std::vector<uint8_t>(Data, Data + Size));
    if (name.empty())
        return 0;
    const ShaperFace face{name, 0};
    if (FaceUnitsPerEm(face) > 0) {
        (void)FaceGlyphOf(face, U'\u03b1');
        PlatformFont font;
        font.Name = "Fuzzed";
        font.File = name;
        font.Size = 12;
        TqvFont desc;
        desc.SetFileName(name);
        TqvPDCIDFont written(nullptr, nullptr, desc);
        const std::u16string text = u"Ab \u0395\u03bb\u03bb\u03b7\u03bd\u03b9\u03ba\u03ac \u05e9\u05dc";
        TqvGlyphInfo::StringAnalyze(text, font, [&](const std::u16string& Run, int, int, bool, TqvGlyphList& Glyphs) {
            TqvGlyphList own;
            for (auto& g : Glyphs)
                if (g && g->GetFace() == face)
                    own.push_back(std::make_unique<TqvGlyphInfo>(*g));
            if (written.GetStatus() == 0)
                written.ProcessUniscribe(Run, own);
        });
        if (written.GetStatus() == 0)
            (void)written.ToUnicodeText();
    }
    ForgetFace(face);
    ReleaseFontData(name);
    return 0;
}
