// Fonts without programs: the name clean-up, the installed face each name gets, codes to
// Unicode, and the stretch of a substitute glyph to the PDF width.
#include <gtest/gtest.h>

#include <set>

#include "support/PagesSupport.h"
#include "fonts/FontProcessor.h"
#include "fonts/PDFont.h"
#include "fonts/PDSystemFonts.h"

using namespace qv;
using namespace qvtest;

namespace {

// Each row feeds one raw name to CleanFontName and checks its three results together: the returned
// name and the two style flags it writes through references. "ABCDEF+Verdana,Italic" loses both
// the part up to the plus sign and the style after the comma, while "MTPSBook" keeps neither MT
// nor PS although they stand at its front.
TEST(SystemFonts, NameCleanUp)
{
    struct Case {
        const char* Name;
        const char* Clean;
        bool Bold, Italic;
    } cases[] = {
        {"Arial-BoldMT", "Arial", true, false},
        {"TimesNewRomanPS-BoldItalicMT", "TimesNewRoman", true, true},
        {"ABCDEF+Verdana,Italic", "Verdana", false, true},
        {"Foo Bar-Oblique", "FooBar", false, true},
        {"MTPSBook", "Book", false, false},
        {"", "", false, false},
    };
    for (const Case& c : cases) {
        // Fresh flags for each row, so a style found in one name cannot carry over into the next
        // check.
        bool bold = false, italic = false;
        EXPECT_EQ(CleanFontName(c.Name, bold, italic), c.Clean) << c.Name;
        EXPECT_EQ(bold, c.Bold) << c.Name;
        EXPECT_EQ(italic, c.Italic) << c.Name;
    }
    // The first key is a prefix of the second, so a lookup by prefix could return the wrong
    // family. The key must match whole: "DejaVu" begins both lines and still finds nothing, and
    // neither does the empty key.
    const std::vector<std::string> list = {"DejaVuSans=DejaVu Sans", "DejaVuSansMono=DejaVu Sans Mono"};
    EXPECT_EQ(FontListValue(list, "DejaVuSans"), "DejaVu Sans");
    EXPECT_EQ(FontListValue(list, "DejaVu"), "");
    EXPECT_EQ(FontListValue(list, ""), "");
    std::set<std::string> keys;
    for (const std::string& line : MakeFontList()) {
        // The key ends at the first '='. Without one, substr would take the whole line as the key,
        // so the test stops here.
        const size_t eq = line.find('=');
        ASSERT_NE(eq, std::string::npos);
        // Cleaned names hold no spaces ("Foo Bar" becomes "FooBar"), so a key with a space could
        // not be found by one.
        EXPECT_EQ(line.substr(0, eq).find(' '), std::string::npos) << line;
        EXPECT_TRUE(keys.insert(line.substr(0, eq)).second) << "one line per key: " << line;
    }
}

TEST(SystemFonts, GlyphNamesAndLanguages)
{
    // An expected 0 stands for "no character": a ligature name made of two parts, a surrogate, bad
    // hex digits, an empty name or a plain glyph number. A suffix after a dot is ignored, so
    // "a.sc" gives the code of "a".
    struct Case {
        const char* Name;
        uint32_t Unicode;
    } cases[] = {{"A", 0x41}, {"Aacute", 0xC1}, {"uni20AC", 0x20AC}, {"u1F600", 0x1F600}, {"f_i", 0},
                 {"a.sc", 0x61}, {"uniD800", 0}, {"uniZZZZ", 0}, {"", 0}, {"g123", 0}};
    for (const Case& c : cases)
        EXPECT_EQ(UnicodeOfGlyphName(c.Name), c.Unicode) << c.Name;
    EXPECT_EQ(CollectionLanguage("Adobe-Japan1-UCS2"), "ja");
    EXPECT_EQ(CollectionLanguage("Adobe-GB1-UCS2"), "zh-cn");
    EXPECT_EQ(CollectionLanguage("Adobe-CNS1-UCS2"), "zh-tw");
    EXPECT_EQ(CollectionLanguage("Adobe-Korea1-UCS2"), "ko");
    EXPECT_EQ(CollectionLanguage("Adobe-Identity-UCS2"), "");
}

// Keeps a font together with the document it was made from. Doc is declared first and so is
// destroyed last, after the font that was given its address.
struct TFontDoc {
    TPagesDoc Doc;
    std::unique_ptr<TqvPDFont> Font;
    // The reference is good until the next call or the end of the struct, because a new font
    // replaces the one held.
    TqvPDFont& Make(const std::string& FontText)
    {
        Font = TqvPDFont::MakeFont(&Doc, nullptr, "F1", Doc.Obj(1, FontText));
        return *Font;
    }
};

std::string FamilyOf(const std::string& FontText)
{
    TFontDoc d;
    std::vector<std::string> list;
    const auto m = SystemFontFor(d.Make(FontText), list);
    if (!m)
        return "<none>";
    uint8_t err = 255;
    TqvFontProcessor p(m->File, 10, 72, 72, err, m->Index);
    // "Regular" and "Book" are left out so that an upright face compares by family alone: Nimbus
    // Sans with style Bold gives "Nimbus Sans Bold", with Regular just "Nimbus Sans".
    return err == FontProcessor::kOk ? p.GetFamilyName() + (p.GetStyleName() == "Regular" || p.GetStyleName() == "Book" ? "" : " " + p.GetStyleName()) : "<bad>";
}

// The expected families have to be installed and known to fontconfig on the machine that runs
// this, since FamilyOf opens real font files.
TEST(SystemFonts, NamesGoToMetricCompatibleFaces)
{
    // A negative Flags leaves the descriptor out, so the name is all there is to choose by, as
    // with the standard fonts.
    auto simple = [](const std::string& Name, int Flags = -1) {
        std::string d = "<< /Type /Font /Subtype /Type1 /BaseFont /" + Name;
        if (Flags >= 0)
            d += " /FontDescriptor << /Type /FontDescriptor /FontName /" + Name + " /Flags " + std::to_string(Flags) +
                 " /FontBBox [0 0 1000 1000] /ItalicAngle 0 /Ascent 800 /Descent -200 /StemV 80 >>";
        return d + " >>";
    };
    // Flags are the PDF descriptor bits: 1 fixed pitch, 2 serif, 32 nonsymbolic. For a name nobody
    // knows, 33 leads to the monospaced design and 34 to the serif one, with Bold still taken from
    // the name.
    struct Case {
        std::string Dict;
        const char* Family;
    } cases[] = {
        {simple("Helvetica"), "Nimbus Sans"},
        {simple("Times-Bold"), "Nimbus Roman Bold"},
        {simple("Courier-Oblique"), "Nimbus Mono PS Italic"},
        {simple("Symbol"), "Standard Symbols PS"},
        {simple("ZapfDingbats"), "D050000L"},
        {simple("Arial,BoldItalic"), "Nimbus Sans Bold Italic"},
        {simple("Helvetica,Bold"), "Nimbus Sans Bold"},
        {simple("ArialMT", 32), "Nimbus Sans"},
        {simple("TimesNewRomanPS-BoldMT", 34), "Nimbus Roman Bold"},
        // Windows names beyond the standard ones go through fontconfig's aliases.
        {simple("TimesNewRomanPS-BoldItalicMT", 34), "Nimbus Roman Bold Italic"},
        {simple("Calibri-Bold", 32), "Noto Sans Bold"},
        {simple("ABCDEF+CourierNewPSMT", 33), "Nimbus Mono PS"},
        {simple("DejaVuSans-Bold", 32), "DejaVu Sans Bold"},
        // Unknown names: a generic design by the flags.
        {simple("QvNoSuchFace", 32 | 1), "DejaVu Sans Mono"},
        {simple("QvNoSuchFace-Bold", 34), "Noto Serif Bold"},
    };
    for (const Case& c : cases)
        EXPECT_EQ(FamilyOf(c.Dict), c.Family) << c.Dict;
}

TEST(SystemFonts, SubstituteGlyphsTakeThePdfWidth)
{
    TFontDoc d;
    // Widths count from FirstChar, so code 65 has 500, 66 has 0 and 67 has 900: one width below
    // the glyph's own, one absent in effect, one above.
    TqvPDFont& font = d.Make("<< /Type /Font /Subtype /TrueType /BaseFont /Arial /FirstChar 65 /LastChar 67 "
                             "/Widths [500 0 900] /Encoding /WinAnsiEncoding >>");
    TqvSystemFontGlyphs glyphs;
    std::vector<std::string> list;
    ASSERT_TRUE(glyphs.Select(font, list));
    double stretch = 0;
    // Outline returns the glyph and writes the horizontal factor to stretch. The factor only ever
    // narrows here: 500 / 667 is about 0.75 for "A", and the other two letters stay at 1.
    const TqvGlyphDrawingData* a = glyphs.Outline(font, 65, "A", stretch);
    ASSERT_NE(a, nullptr);
    // Nimbus Sans "A" is 667/1000 em wide: condensed to 500.
    EXPECT_NEAR(stretch, 500.0 / 667, 1e-9);
    ASSERT_NE(glyphs.Outline(font, 66, "B", stretch), nullptr);
    EXPECT_EQ(stretch, 1) << "a width of 0 asks nothing";
    ASSERT_NE(glyphs.Outline(font, 67, "C", stretch), nullptr);
    EXPECT_EQ(stretch, 1) << "a narrower glyph is not widened";
    EXPECT_EQ(glyphs.Outline(font, 0x7F, "", stretch), nullptr);
    // The same dictionary again keeps its face without asking fontconfig.
    ASSERT_TRUE(glyphs.Select(font, list));
    // The same pointer as before shows that selecting the font again kept the outlines already
    // loaded.
    EXPECT_EQ(glyphs.Outline(font, 65, "A", stretch), a);
}

TEST(SystemFonts, ChoicesAreKeptPerFontNotPerObjectNumber)
{
    // Both dictionaries are object 1 of their documents: one glyph cache serves both.
    TFontDoc sans, mono;
    TqvPDFont& helvetica = sans.Make("<< /Type /Font /Subtype /Type1 /BaseFont /Helvetica >>");
    TqvPDFont& courier = mono.Make("<< /Type /Font /Subtype /Type1 /BaseFont /Courier >>");
    TPagesDoc doc;
    // A direct dictionary has no object number at all, so a cache keyed by number could not tell
    // this font apart. dict and doc are declared before times and so outlive it.
    const auto dict = doc.Direct("<< /Type /Font /Subtype /Type1 /BaseFont /Times-Bold >>");
    const auto times = TqvPDFont::MakeFont(&doc, nullptr, "F1", dict.get());
    ASSERT_NE(times, nullptr);

    TqvSystemFontGlyphs glyphs;
    std::vector<std::string> list;
    ASSERT_TRUE(glyphs.Select(helvetica, list));
    // Kept to compare at the end, after two other fonts have been selected in between.
    TqvFontProcessor* first = glyphs.GetProcessor();
    EXPECT_EQ(first->GetFamilyName(), "Nimbus Sans");
    // Courier has the same object number as Helvetica. A choice remembered by number alone would
    // still answer Nimbus Sans here.
    ASSERT_TRUE(glyphs.Select(courier, list));
    EXPECT_EQ(glyphs.GetProcessor()->GetFamilyName(), "Nimbus Mono PS");
    ASSERT_TRUE(glyphs.Select(*times, list));
    EXPECT_EQ(glyphs.GetProcessor()->GetFamilyName(), "Nimbus Roman");
    EXPECT_EQ(glyphs.GetProcessor()->GetStyleName(), "Bold");
    ASSERT_TRUE(glyphs.Select(helvetica, list));
    // Coming back to the first font must give the very same processor, not a second one opened on
    // the same file.
    EXPECT_EQ(glyphs.GetProcessor(), first);
}

} // namespace
