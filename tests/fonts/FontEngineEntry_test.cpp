// The font engine's entry (probing the handlers) and the base 35 stand-ins for fonts that carry
// no program.
#include <gtest/gtest.h>

#include <filesystem>

#include <memory>
#include <string>

#include "fonts/PDFont.h"
#include "fonts/TrueTypeBuilder.h"
#include "fonts/qvFontEngine.h"
#include "platform/base/RtlStreams.h"
#include "support/TestSupport.h"

namespace {

TEST(FontEngineEntry, ProbesHandlersAndKeepsEveryOne)
{
    qvtest::FontSpec f;
    // Glyph 0 stays empty and glyph 1 is a triangle, so a code that reaches glyph 1 has something
    // to draw.
    f.glyphs = {{}, qvtest::SimpleGlyph({{{0, 0}, {0, 500}, {500, 500}}})};
    f.advances = {500, 500};
    // One segment covers just code 0x41; its delta of 1 - 0x41 maps it to 0x41 - 0x40 = glyph 1.
    f.cmap = qvtest::CmapTable({{3, 1, qvtest::CmapFormat4({{0x41, 0x41, 1 - 0x41}})}});
    qv::TMemoryStream ttf(qvtest::BuildFont(f));
    // Declared after ttf and so destroyed before it, which keeps the stream alive for as long as
    // the engine. The test never deletes the handlers it gets back.
    qv::TqvFontEngine engine;
    qv::TqvBaseFontHandler* h = engine.CreateFontFromStream(&ttf);
    ASSERT_NE(h, nullptr);
    EXPECT_EQ(h->GetFontType(), qv::TqvFontType::ftTrueType);
    // The encoding asked for has to match the 3, 1 subtable built above.
    EXPECT_NE(h->GetOutlineForCharCode(0x41, 50, 72, qv::qvFontEngine::TqvFontEncoding::Microsoft_Unicode_BMPonly),
              nullptr);

    // Unrecognised data, an empty stream, a null stream and an absent file all answer nullptr; an
    // exception from one of them would fail the test.
    qv::TMemoryStream junk(qv::Bytes(64, 0x5A));
    EXPECT_EQ(engine.CreateFontFromStream(&junk), nullptr);
    qv::TMemoryStream empty;
    EXPECT_EQ(engine.CreateFontFromStream(&empty), nullptr);
    EXPECT_EQ(engine.CreateFontFromStream(nullptr), nullptr);
    EXPECT_EQ(engine.CreateFontFromFile("/nonexistent/font.t1"), nullptr);

    const std::string t1 = "/usr/share/fonts/type1/urw-base35/NimbusSans-Regular.t1";
    ASSERT_TRUE(qvtest::RequireFile(t1));
    qv::TqvBaseFontHandler* type1 = engine.CreateFontFromFile(t1);
    ASSERT_NE(type1, nullptr);
    EXPECT_EQ(type1->GetFontType(), qv::TqvFontType::ftType1);
    // The OpenType handler is the engine's like the others.
    const std::string otf = "/usr/share/fonts/opentype/urw-base35/NimbusSans-Regular.otf";
    ASSERT_TRUE(qvtest::RequireFile(otf));
    qv::TqvBaseFontHandler* open = engine.CreateFontFromFile(otf);
    ASSERT_NE(open, nullptr);
    // Looked up by glyph name, with no encoding involved.
    EXPECT_NE(open->GetOutlineForGlyphName("A", 50, 72, qv::qvFontEngine::TqvFontEncoding::None), nullptr);
}

} // namespace
