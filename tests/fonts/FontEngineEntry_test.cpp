// The font engine's entry (probing the handlers) and the base 35 stand-ins for fonts that carry
// no program.
#include <gtest/gtest.h>

#include <memory>
#include <string>

#include "fonts/PDBase35Fonts.h"
#include "fonts/PDFont.h"
#include "fonts/TrueTypeBuilder.h"
#include "fonts/qvFontEngine.h"
#include "platform/base/RtlStreams.h"

namespace {

TEST(FontEngineEntry, ProbesHandlersAndKeepsAllButOpenType)
{
    qvtest::FontSpec f;
    f.glyphs = {{}, qvtest::SimpleGlyph({{{0, 0}, {0, 500}, {500, 500}}})};
    f.advances = {500, 500};
    f.cmap = qvtest::CmapTable({{3, 1, qvtest::CmapFormat4({{0x41, 0x41, 1 - 0x41}})}});
    qv::TMemoryStream ttf(qvtest::BuildFont(f));
    qv::TqvFontEngine engine;
    qv::TqvBaseFontHandler* h = engine.CreateFontFromStream(&ttf);
    ASSERT_NE(h, nullptr);
    EXPECT_EQ(h->GetFontType(), qv::TqvFontType::ftTrueType);
    EXPECT_NE(h->GetOutlineForCharCode(0x41, 50, 72, qv::qvFontEngine::TqvFontEncoding::Microsoft_Unicode_BMPonly),
              nullptr);

    qv::TMemoryStream junk(qv::Bytes(64, 0x5A));
    EXPECT_EQ(engine.CreateFontFromStream(&junk), nullptr);
    qv::TMemoryStream empty;
    EXPECT_EQ(engine.CreateFontFromStream(&empty), nullptr);
    EXPECT_EQ(engine.CreateFontFromStream(nullptr), nullptr);
    EXPECT_EQ(engine.CreateFontFromFile("/nonexistent/font.t1"), nullptr);

    const std::string t1 = qv::FindBase35FontFile("NimbusSans-Regular");
    if (t1.size() > 3 && t1.substr(t1.size() - 3) == ".t1") {
        qv::TqvBaseFontHandler* type1 = engine.CreateFontFromFile(t1);
        ASSERT_NE(type1, nullptr);
        EXPECT_EQ(type1->GetFontType(), qv::TqvFontType::ftType1);
    }
    const std::string otf = "/usr/share/fonts/opentype/urw-base35/NimbusSans-Regular.otf";
    if (qv::TqvFontEngine probe; std::unique_ptr<qv::TqvBaseFontHandler> owned{probe.CreateFontFromFile(otf)}) {
        // The OpenType handler is the caller's: the unique_ptr frees it (and its bytes).
        EXPECT_NE(owned->GetOutlineForGlyphName("A", 50, 72, qv::qvFontEngine::TqvFontEncoding::None), nullptr);
    }
}

TEST(FontEngineEntry, StandInsByNameAndStyle)
{
    using qv::TqvPDFont;
    struct Case {
        const char* Name;
        int Flags;
        bool Bold, Italic;
        const char* Stem;
    } cases[] = {
        {"Helvetica", 0, false, false, "NimbusSans-Regular"},
        {"Helvetica-BoldOblique", 0, false, false, "NimbusSans-BoldItalic"},
        {"Arial,BoldItalic", 0, false, false, "NimbusSans-BoldItalic"},
        {"ABCDEF+Times-Bold", 0, false, false, "NimbusRoman-Bold"},
        {"TiRo", 0, false, false, "NimbusRoman-Regular"},
        {"CourierNewPSMT", 0, false, false, "NimbusMonoPS-Regular"},
        {"Symbol", TqvPDFont::kSymbolic, false, false, "StandardSymbolsPS"},
        {"ZapfDingbats", TqvPDFont::kSymbolic, false, false, "D050000L"},
        // Not standard: the closest by style.
        {"Georgia-Italic", TqvPDFont::kSerif, false, false, "NimbusRoman-Italic"},
        {"Consolas", TqvPDFont::kFixedPitch | TqvPDFont::kForceBold, false, false, "NimbusMonoPS-Bold"},
        {"Verdana", TqvPDFont::kNonsymbolic, false, true, "NimbusSans-Italic"},
        {"DejaVuSans-Bold", TqvPDFont::kSerif, false, false, "NimbusSans-Bold"},
        {"", 0, true, false, "NimbusSans-Bold"},
    };
    for (const Case& c : cases) {
        qv::TqvBase35Style style;
        style.Flags = c.Flags;
        style.Bold = c.Bold;
        style.Italic = c.Italic;
        EXPECT_EQ(qv::Base35FontFor(c.Name, style), c.Stem) << c.Name;
    }
    EXPECT_EQ(qv::FindBase35FontFile("NoSuchStem"), "");
}

} // namespace
