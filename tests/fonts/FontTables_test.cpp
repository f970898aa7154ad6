// Built-in encodings, standard-font metrics, the font alias table and the glyph lists.
#include <gtest/gtest.h>

#include <fstream>
#include <iconv.h>
#include <map>
#include <set>
#include <sstream>

#include "fonts/PDAdobeGlyphList.h"
#include "fonts/PDBuiltInFontMap.h"
#include "fonts/PDEncoding.h"
#include "fonts/PDStdFontMap.h"
#include "platform/base/AnsiCodePage.h"
#include "platform/base/RtlStreams.h"
#include "support/TestSupport.h"

using namespace qv;

namespace {

// Counts the codes that carry a glyph name. An unassigned code holds an empty string, not a null
// pointer, and the loop reads name[0] unchecked, so a null entry in a table would crash here.
int Named(const TqvEncodingTable& T)
{
    int n = 0;
    for (const char* name : T)
        n += name[0] != '\0';
    return n;
}

// Pins how many codes each table names, which catches a dropped or added entry. A count can't
// notice two names that changed places; CodeToName and LatinNamesMatchTheirCodePages look at the
// names themselves.
TEST(Encodings, NamedEntriesPerTable)
{
    struct Case {
        const char* name;
        const TqvEncodingTable* table;
        int named;
    } cases[] = {
        {"MacRoman", &MacRomanEncoding, 224},   {"MacExpert", &MacExpertEncoding, 165},
        {"WinAnsi", &WinAnsiEncoding, 224},     {"Standard", &StandardEncoding, 149},
        {"Expert", &ExpertEncoding, 165},       {"Symbol", &SymbolEncoding, 188},
        {"ZapfDingbats", &ZapfDingbatsEncoding, 188},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(Named(*c.table), c.named) << c.name;
        // Together with the count this fixes the layout of the two 224-name tables: with the 32
        // control codes empty, 256 - 32 = 224 means that MacRoman and WinAnsi name every code from
        // 32 to 255.
        for (int code = 0; code < 32; ++code)
            EXPECT_STREQ((*c.table)[code], "") << c.name << " " << code;
    }
}

// Spot checks, chosen largely where the tables disagree. Code 39 is "quotesingle" in MacRoman and
// WinAnsi but "quoteright" in Standard, and code 60 is empty in MacExpert but "commasuperior" in
// Expert, so a table mixed up with its neighbour fails here.
TEST(Encodings, CodeToName)
{
    struct Case {
        const TqvEncodingTable* table;
        int code;
        const char* name;
    } cases[] = {
        {&MacRomanEncoding, 255, "caron"},     {&MacRomanEncoding, 219, "currency"},
        {&MacRomanEncoding, 202, "space"},     {&MacRomanEncoding, 189, "Omega"},
        {&MacRomanEncoding, 127, "UL"},        {&MacRomanEncoding, 39, "quotesingle"},
        {&MacRomanEncoding, 128, "Adieresis"}, {&MacRomanEncoding, 165, "bullet"},
        {&MacRomanEncoding, 222, "fi"},        {&MacRomanEncoding, 245, "dotlessi"},
        {&StandardEncoding, 39, "quoteright"}, {&StandardEncoding, 96, "quoteleft"},
        {&StandardEncoding, 164, "fraction"},  {&StandardEncoding, 225, "AE"},
        {&StandardEncoding, 251, "germandbls"}, {&StandardEncoding, 128, ""},
        {&WinAnsiEncoding, 39, "quotesingle"}, {&WinAnsiEncoding, 96, "grave"},
        {&WinAnsiEncoding, 128, "Euro"},       {&WinAnsiEncoding, 160, "space"},
        {&WinAnsiEncoding, 173, "hyphen"},     {&WinAnsiEncoding, 138, "Scaron"},
        {&WinAnsiEncoding, 159, "Ydieresis"},  {&WinAnsiEncoding, 255, "ydieresis"},
        {&MacExpertEncoding, 36, "dollaroldstyle"}, {&MacExpertEncoding, 97, "Asmall"},
        {&MacExpertEncoding, 60, ""},          {&MacExpertEncoding, 251, "Ringsmall"},
        {&ExpertEncoding, 60, "commasuperior"}, {&ExpertEncoding, 255, "Ydieresissmall"},
        {&SymbolEncoding, 97, "alpha"},        {&SymbolEncoding, 68, "Delta"},
        {&SymbolEncoding, 160, ""},            {&SymbolEncoding, 240, ""},
        {&SymbolEncoding, 226, "registersans"}, {&ZapfDingbatsEncoding, 33, "a1"},
        {&ZapfDingbatsEncoding, 128, ""},      {&ZapfDingbatsEncoding, 141, ""},
        {&ZapfDingbatsEncoding, 161, "a101"}, {&ZapfDingbatsEncoding, 142, ""},   {&ZapfDingbatsEncoding, 254, "a191"},
    };
    for (const auto& c : cases)
        EXPECT_STREQ((*c.table)[c.code], c.name) << c.code;
    // These codes have no printable character in Windows-1252, yet WinAnsi names them "bullet".
    // They are part of its 224 named codes, and the code page test has to step over them.
    for (int code : {127, 129, 141, 143, 144, 157})
        EXPECT_STREQ(WinAnsiEncoding[code], "bullet") << code;
}

// The glyph names of the Latin encodings stand for the characters of the code pages they come
// from: Windows-1252 (the toolkit's ANSI table) and Mac OS Roman (glibc's iconv).
TEST(Encodings, LatinNamesMatchTheirCodePages)
{
    // At these codes the name deliberately differs from the code page's character: six bullets,
    // then 160, which is a no-break space there but "space" here, and 173, a soft hyphen there but
    // "hyphen" here. CodeToName pins what the table holds at them instead.
    const std::set<int> ownRules = {127, 129, 141, 143, 144, 157, 160, 173};  // bullet, space, hyphen
    for (int code = 32; code < 256; ++code) {
        if (ownRules.count(code))
            continue;
        const char16_t expected = AnsiCharToWide(static_cast<uint8_t>(code));
        EXPECT_EQ(GlyphNameToUnicode(WinAnsiEncoding[code], false), expected) << code << " " << WinAnsiEncoding[code];
    }
    // The byte order is spelled out because glibc's plain "UTF-16" writes a byte order mark first,
    // and out[0] would then be that mark instead of the character. Reading the result as char16_t
    // relies on a little-endian machine.
    iconv_t cd = iconv_open("UTF-16LE", "MACINTOSH");
    ASSERT_NE(cd, reinterpret_cast<iconv_t>(-1)) << "iconv has no MACINTOSH encoding";
    // Where Annex D's table parts from Mac OS Roman: the currency sign at 219 (now the euro),
    // the no-break space written as "space", and the signs whose glyph names carry other values.
    const std::set<int> ownNames = {189, 198, 202, 219, 240};
    for (int code = 32; code < 256; ++code) {
        // Code 127 is a control character in Mac OS Roman, while the table names it "UL", so there
        // is no character to compare. The codes in ownNames are pinned by name instead: 189, 198
        // and 240 after this loop, 202 and 219 in CodeToName.
        if (code == 127 || ownNames.count(code))
            continue;
        char in = static_cast<char>(code);
        char16_t out[2] = {};
        char* inp = &in;
        char* outp = reinterpret_cast<char*>(out);
        // iconv moves both pointers and lowers both counters as it converts, so they are set up
        // afresh for each code. One input byte is offered, and the output has room for two UTF-16
        // units although only the first is compared.
        size_t inLeft = 1, outLeft = sizeof out;
        ASSERT_NE(iconv(cd, &inp, &inLeft, &outp, &outLeft), static_cast<size_t>(-1)) << code;
        EXPECT_EQ(GlyphNameToUnicode(MacRomanEncoding[code], false), out[0]) << code << " " << MacRomanEncoding[code];
    }
    iconv_close(cd);
    EXPECT_STREQ(MacRomanEncoding[189], "Omega");
    EXPECT_STREQ(MacRomanEncoding[198], "Delta");
    EXPECT_STREQ(MacRomanEncoding[240], "apple");
}

// MakeEncodingArray has to copy the names, because the standard tables are shared by everything
// that uses them. Renaming code 65 in the copy must leave "A" in StandardEncoding.
TEST(Encodings, EncodingArrayIsAnOwnedCopy)
{
    TqvEncodingArray a = MakeEncodingArray(StandardEncoding);
    EXPECT_EQ(a[65], "A");
    a[65] = "Aacute";
    EXPECT_STREQ(StandardEncoding[65], "A");
}

// Every glyph of the Latin encodings has a width in every Latin standard font, and every glyph
// of the Symbol and ZapfDingbats encodings in its own font.
TEST(BuiltInFonts, EncodedGlyphsHaveWidths)
{
    // GetWidth answers -1 for a glyph it doesn't know, so requiring a width above 0 catches both a
    // missing row and a zero width. The first inner loop walks the font's own default encoding,
    // where an empty string marks an unused code.
    for (std::string_view name : BuiltInFontNames) {
        auto font = TqvBuiltInFont::MakeBuiltInFont(name);
        ASSERT_TRUE(font) << name;
        for (int code = 0; code < 256; ++code) {
            const AnsiString& glyph = font->FDefaultBaseEnc[code];
            if (!glyph.empty())
                EXPECT_GT(font->GetWidth(glyph), 0) << name << " " << glyph;
        }
        if (name != "Symbol" && name != "ZapfDingbats")
            for (const auto* table : {&WinAnsiEncoding, &MacRomanEncoding})
                for (int code = 32; code < 256; ++code) {
                    // No check for empty names is needed here: both tables name every code from 32
                    // up. If one lost a name, GetWidth would answer -1 for the empty string and
                    // the test would fail.
                    std::string_view glyph = (*table)[code];
                    // These eight MacRoman names are outside the glyph set of the Latin standard
                    // fonts, so no width is demanded for them. Other signs stay in the check, such
                    // as "Delta" at code 198.
                    if (glyph != "UL" && glyph != "apple" && glyph != "infinity" && glyph != "product" &&
                        glyph != "pi" && glyph != "integral" && glyph != "Omega" && glyph != "approxequal")
                        EXPECT_GT(font->GetWidth(glyph), 0) << name << " " << glyph;
                }
    }
}

// Checks the metrics handed out per name. The short names "Helv" and "TiRo" get the metrics of
// Helvetica and Times-Roman, but GetName still answers the name that was asked for. Symbol has 190
// entries against 188 named codes; GetWidth below finds its "Euro" and "apple" although codes 160
// and 240 are empty in SymbolEncoding.
TEST(BuiltInFonts, MakeBuiltInFont)
{
    struct Case {
        const char* name;
        double ascent, descent;
        double box[4];
        const char* encodingName;
        int size;
    } cases[] = {
        {"Courier", 629, -157, {-23, -250, 715, 805}, "StandardEncoding", 315},
        {"Courier-Bold", 629, -157, {-113, -250, 749, 801}, "StandardEncoding", 315},
        {"Helvetica", 718, -207, {-166, -225, 1000, 931}, "StandardEncoding", 315},
        {"Helv", 718, -207, {-166, -225, 1000, 931}, "StandardEncoding", 315},
        {"Helvetica-Bold", 718, -207, {-170, -228, 1003, 962}, "StandardEncoding", 316},
        {"Times-Roman", 683, -217, {-168, -218, 1000, 898}, "StandardEncoding", 315},
        {"TiRo", 683, -217, {-168, -218, 1000, 898}, "StandardEncoding", 315},
        {"Symbol", 1010, -293, {-180, -293, 1090, 1010}, "CustomEncoding", 190},
        {"ZapfDingbats", 820, -143, {-1, -143, 981, 820}, "CustomEncoding", 202},
    };
    for (const auto& c : cases) {
        auto font = TqvBuiltInFont::MakeBuiltInFont(c.name);
        ASSERT_TRUE(font) << c.name;
        EXPECT_EQ(font->GetName(), c.name);
        EXPECT_EQ(font->GetAscent(), c.ascent) << c.name;
        EXPECT_EQ(font->GetDescent(), c.descent) << c.name;
        // Stored as left, bottom, right, top.
        const TqvPDRect* box = font->GetBBox();
        EXPECT_EQ(box->GetLeft(), c.box[0]) << c.name;
        // Font space has y pointing up, so GetTop answers the smaller y and GetBottom the larger
        // one: for Courier -250 and 805. Code that expects top above bottom on the page must swap
        // them.
        EXPECT_EQ(box->GetTop(), c.box[1]) << c.name;
        EXPECT_EQ(box->GetRight(), c.box[2]) << c.name;
        EXPECT_EQ(box->GetBottom(), c.box[3]) << c.name;
        EXPECT_EQ(font->GetEncodingName(), c.encodingName) << c.name;
        EXPECT_EQ(font->GetSize(), c.size) << c.name;
    }
    // The default encoding depends on the font. Symbol brings its own, where 97 is "alpha", while
    // Times-Roman takes StandardEncoding, visible at code 39: "quoteright", where WinAnsi would
    // give "quotesingle".
    EXPECT_EQ(TqvBuiltInFont::MakeBuiltInFont("Symbol")->FDefaultBaseEnc[97], "alpha");
    EXPECT_EQ(TqvBuiltInFont::MakeBuiltInFont("Times-Roman")->FDefaultBaseEnc[39], "quoteright");
    // Names must match exactly: another case, a trailing space or an empty string yields no font,
    // and there is no substitute. Aliases such as "Arial" are not resolved here;
    // FindStdFontMapEntry turns that one into "Helvetica".
    for (const char* other : {"helvetica", "Arial", "Helvetica ", "", "Times"})
        EXPECT_FALSE(TqvBuiltInFont::MakeBuiltInFont(other)) << other;
}

// A glyph the font lacks answers -1, which callers must tell apart from a real width; so does the
// empty name. "dbldaggerumlaut" is known to Helvetica-Bold alone of the two Helvetica faces tried,
// matching its 316 entries against 315. "a" in ZapfDingbats shows that the start of a longer name
// such as "a1" is no match.
TEST(BuiltInFonts, GetWidth)
{
    struct Case {
        const char* font;
        const char* glyph;
        double width;
    } cases[] = {
        {"Helvetica", "A", 667},        {"Helvetica", "a", 556},
        {"Helvetica", "aacute", 556},   {"Helvetica", "Aacute", 667},
        {"Helvetica", "", -1},          {"Helvetica", "nosuchglyph", -1},
        {"Helvetica", "dbldaggerumlaut", -1}, {"Helvetica-Bold", "dbldaggerumlaut", 556},
        {"Times-Roman", "a", 444},      {"Times-Roman", "space", 250},
        {"Courier", "a", 600},          {"Courier-Bold", "W", 600},
        {"Courier-Oblique", "Lslash", 600}, {"ZapfDingbats", "a100", 668},
        {"ZapfDingbats", "a1", 974},    {"ZapfDingbats", "a", -1},
        {"Symbol", "alpha", 631},       {"Symbol", "Euro", 750},
        {"Symbol", "apple", 790},       {"Helv", "W", 944},
    };
    // The result of MakeBuiltInFont is used without a null check, so a new case must name a font
    // it accepts.
    for (const auto& c : cases)
        EXPECT_EQ(TqvBuiltInFont::MakeBuiltInFont(c.font)->GetWidth(c.glyph), c.width) << c.font << " " << c.glyph;
}

// The order ignores case first and lets case decide only between names that are otherwise equal,
// lower case first: "a", "A", then "a1". Digits go character by character, not by value, so "a101"
// comes before "a11". Plain byte order would put "AE" ahead of "aabengali".
TEST(BuiltInFonts, CompareGlyphNames)
{
    const char* ordered[] = {"a", "A", "a1", "a10", "a100", "a101", "a11", "aabengali", "aacute", "Aacute",
                             "AE", "ae1", "b"};
    for (size_t i = 0; i < std::size(ordered); ++i)
        for (size_t j = 0; j < std::size(ordered); ++j) {
            // All 13 x 13 pairs are tried in both directions, so the comparison must also be
            // consistent when its arguments are swapped. Only the sign of the result counts, and 0
            // is allowed just for a name against itself.
            const int c = CompareGlyphNames(ordered[i], ordered[j]);
            EXPECT_EQ(c < 0, i < j) << ordered[i] << " " << ordered[j];
            EXPECT_EQ(c == 0, i == j) << ordered[i] << " " << ordered[j];
        }
}

// The halving searches rely on the order of the compiled-in tables.
TEST(BuiltInFonts, TablesSortedForTheirSearch)
{
    // Neighbours must be strictly ascending by CompareGlyphNames, so a repeated name fails as well
    // as a misplaced one. A row added in plain alphabetical or byte order can become unreachable
    // for the search although it is in the table.
    for (std::string_view name : BuiltInFontNames) {
        auto widths = TqvBuiltInFont::MakeBuiltInFont(name)->GetWidths();
        for (size_t i = 1; i < widths.size(); ++i)
            EXPECT_LT(CompareGlyphNames(widths[i - 1].Character, widths[i].Character), 0)
                << name << " " << widths[i].Character;
    }
    for (auto list : {AdobeGlyphList, ZapfDingbatsGlyphList})
        for (size_t i = 1; i < list.size(); ++i)
            EXPECT_LT(CompareGlyphNames(list[i - 1].GlyphName, list[i].GlyphName), 0) << list[i].GlyphName;
}

// The metric-compatible URW fonts on the machine as an independent source of the widths; they
// draw a few glyphs (math signs, the fraction bar, the caron letters) at other widths.
std::map<std::string, int> ReadAfmWidths(const std::string& Path)
{
    std::map<std::string, int> widths;
    // A file that can't be opened makes the first getline fail, so the answer is an empty map; the
    // caller turns that into a test failure.
    std::ifstream in(Path);
    std::string line;
    while (std::getline(in, line)) {
        // Only character metric lines are wanted, such as "C 65 ; WX 667 ; N A ; B ...", which
        // stores 667 under "A". The blank after the C keeps out header lines like "Comment" and
        // "CapHeight". Glyphs without a code, written "C -1", are read too.
        if (line.rfind("C ", 0) != 0)
            continue;
        std::string name;
        double wx = -1;
        std::istringstream fields(line);
        std::string part;
        // Fields are split at semicolons and the key is read with >>, which skips the blank after
        // each one. Keys other than N and WX, such as the bounding box B, are ignored.
        while (std::getline(fields, part, ';')) {
            std::istringstream words(part);
            std::string key;
            words >> key;
            if (key == "N")
                words >> name;
            else if (key == "WX")
                words >> wx;
        }
        widths[name] = static_cast<int>(wx);
    }
    return widths;
}

TEST(BuiltInFonts, WidthsAgreeWithMetricCompatibleAfm)
{
    const std::string dir = "/usr/share/fonts/type1/urw-base35/";
    ASSERT_TRUE(qvtest::RequireFile(dir + "NimbusSans-Regular.afm")) << "(fonts-urw-base35)";
    const std::map<std::string, std::string> files = {
        {"Courier", "NimbusMonoPS-Regular"},      {"Courier-Bold", "NimbusMonoPS-Bold"},
        {"Courier-Oblique", "NimbusMonoPS-Italic"}, {"Courier-BoldOblique", "NimbusMonoPS-BoldItalic"},
        {"Helvetica", "NimbusSans-Regular"},      {"Helvetica-Bold", "NimbusSans-Bold"},
        {"Helvetica-Oblique", "NimbusSans-Italic"}, {"Helvetica-BoldOblique", "NimbusSans-BoldItalic"},
        {"Times-Roman", "NimbusRoman-Regular"},   {"Times-Bold", "NimbusRoman-Bold"},
        {"Times-Italic", "NimbusRoman-Italic"},   {"Times-BoldItalic", "NimbusRoman-BoldItalic"},
        {"Symbol", "StandardSymbolsPS"},          {"ZapfDingbats", "D050000L"},
    };
    const std::set<std::string> drawnOtherwise = {"Delta", "Lcaron", "dcaron", "fraction", "greaterequal",
                                                  "lcaron", "lessequal", "lozenge", "notequal", "partialdiff",
                                                  "radical", "summation", "tcaron"};
    for (const auto& [font, file] : files) {
        const auto urw = ReadAfmWidths(dir + file + ".afm");
        // Only the Helvetica file is looked for up front; this check catches any of the other
        // files being absent or unreadable.
        ASSERT_FALSE(urw.empty()) << file;
        auto metrics = TqvBuiltInFont::MakeBuiltInFont(font);
        int compared = 0;
        for (const auto& w : metrics->GetWidths()) {
            auto it = urw.find(std::string(w.Character));
            // Glyphs the URW file doesn't list, or is known to draw at another width, are passed
            // over rather than failed. The count of compared glyphs below keeps this from hiding a
            // real gap.
            if (it == urw.end() || drawnOtherwise.count(it->first))
                continue;
            EXPECT_EQ(w.Width, it->second) << font << " " << w.Character;
            ++compared;
        }
        // Keeps the test from passing with next to nothing compared. The 15 leaves room for the 13
        // names in drawnOtherwise and two more that the file may lack: for Helvetica at least 300
        // of 315 widths must have been checked.
        EXPECT_GE(compared, metrics->GetSize() - 15) << font;
    }
}

// A row matches by either of its names, and the first match is returned, so the order of
// StdFontMap matters. "Helvetica" finds the "Arial" row through its proper name, and "Symbol"
// finds the "Symbol,Bold" row because it comes first. Reordering the rows changes these answers.
TEST(StdFontMap, FirstRowNamingTheFontWins)
{
    struct Case {
        const char* name;
        const char* alternate;
        const char* proper;
    } cases[] = {
        {"Arial", "Arial", "Helvetica"},
        {"Helvetica", "Arial", "Helvetica"},
        {"Arial,Bold", "Arial,Bold", "Helvetica-Bold"},
        {"Helvetica-Bold", "Arial,Bold", "Helvetica-Bold"},
        {"Symbol", "Symbol,Bold", "Symbol"},
        {"Courier", "CourierNew", "Courier"},
        {"Times-Roman", "TimesNewRoman", "Times-Roman"},
        {"TimesNewRomanPSMT,Italic", "TimesNewRomanPSMT,Italic", "Times-Italic"},
    };
    for (const auto& c : cases) {
        const TqvStdFontMapEntry* e = FindStdFontMapEntry(c.name);
        ASSERT_TRUE(e) << c.name;
        EXPECT_EQ(e->AlternateName, c.alternate);
        EXPECT_EQ(e->ProperName, c.proper);
    }
    // Matching is exact here too. ZapfDingbats is a built-in font without a row of its own, and
    // "Helv" is known to MakeBuiltInFont only, so a null answer doesn't mean that the name is no
    // standard font.
    for (const char* none : {"ZapfDingbats", "arial", "Arial ", "Helv", ""})
        EXPECT_FALSE(FindStdFontMapEntry(none)) << none;
    // Lets a caller pass the ProperName of a found row straight to MakeBuiltInFont.
    for (const auto& e : StdFontMap)
        EXPECT_TRUE(TqvBuiltInFont::MakeBuiltInFont(e.ProperName)) << e.ProperName;
}

// The flag picks one list and there is no falling back to the other: "four" is U+0034 in the Adobe
// list but U+2714 in the ZapfDingbats one, and "A" gives 0 there. This is a pure lookup, so
// "uni0041" also gives 0; GlyphNameToText and GlyphNameToCharacter decode such names. "Delta" and
// "Omega" give the mathematical signs, not the Greek letters.
TEST(GlyphList, NameToUnicode)
{
    struct Case {
        const char* name;
        bool zapf;
        uint32_t value;
    } cases[] = {
        {"A", false, 0x41},        {"a", false, 0x61},       {"A", true, 0},
        {"a", true, 0},            {"four", true, 0x2714},   {"l", true, 0x25CF},
        {"four", false, 0x34},     {"l", false, 0x6C},       {"uni0041", false, 0},
        {"u1F600", false, 0},      {"Delta", false, 0x2206}, {"Omega", false, 0x2126},
        {"Euro", false, 0x20AC},   {"aacute", false, 0xE1},  {"Aacute", false, 0xC1},
        {"", false, 0},            {"", true, 0},            {"nosuchglyph", false, 0},
        {"a1", true, 0x2701},      {"a20", true, 0x2714},    {"a71", true, 0x25CF},
        {"a206", true, 0x2770},    {"a80", true, 0},         {"a113", true, 0},
        {"a1", false, 0},          {"space", true, 0},       {"zukatakana", false, 0x30BA},
        // Names the list maps to several code points carry the first.
        {"dalethatafpatah", false, 0x05D3},
    };
    for (const auto& c : cases)
        EXPECT_EQ(GlyphNameToUnicode(c.name, c.zapf), c.value) << c.name << " " << c.zapf;
    EXPECT_EQ(AdobeGlyphList.size(), 4281u);
    EXPECT_EQ(ZapfDingbatsGlyphList.size(), 201u);
    // Every listed name is found by the search.
    for (const auto& e : AdobeGlyphList)
        ASSERT_EQ(GlyphNameToUnicode(e.GlyphName, false), e.ScalarValue) << e.GlyphName;
    for (const auto& e : ZapfDingbatsGlyphList)
        ASSERT_EQ(GlyphNameToUnicode(e.GlyphName, true), e.ScalarValue) << e.GlyphName;
}

// Several characters can share a code: U+2206 and U+0394 both give 68, since text may carry either
// the sign or the Greek letter. 0 means no code, which is unambiguous because Symbol names nothing
// below 32. The Euro gives 160 although SymbolEncoding leaves that code empty.
TEST(GlyphList, UnicodeToSymbolCode)
{
    struct Case {
        uint16_t unicode;
        uint16_t code;
    } cases[] = {
        {0x0041, 0},  {0x03B1, 97}, {0x0020, 32}, {0x00A0, 32},  {0x2206, 68},  {0x0394, 68},
        {0x2126, 87}, {0x03A9, 87}, {0x00B5, 109}, {0x03BC, 109}, {0x20AC, 160}, {0x2215, 164},
        {0x2044, 164}, {0x00B7, 183}, {0x2022, 183}, {0xF8E5, 96}, {0xF6D9, 211}, {0x0000, 0},
        {0xFFFF, 0},
    };
    for (const auto& c : cases)
        EXPECT_EQ(UnicodeToSymbolCode(c.unicode), c.code) << std::hex << c.unicode;
    // Every named code of the Symbol encoding is reached back through its glyph's value.
    int covered = 0;
    for (int code = 0; code < 256; ++code) {
        if (SymbolEncoding[code][0] == '\0')
            continue;
        const uint32_t u = GlyphNameToUnicode(SymbolEncoding[code], false);
        ASSERT_NE(u, 0u) << SymbolEncoding[code];
        // The trip runs code, name, character and back to the code, so no two named codes may
        // share a character. The cast relies on the Symbol glyphs having values that fit in 16
        // bits.
        EXPECT_EQ(UnicodeToSymbolCode(static_cast<uint16_t>(u)), code) << SymbolEncoding[code];
        ++covered;
    }
    // The same 188 as in NamedEntriesPerTable, so the loop can't pass by skipping codes.
    EXPECT_EQ(covered, 188);
}

// The suffix from the dot on is dropped, the rest is split at underscores and the parts are
// joined: "f_i.alt" gives "f" and "i". "fi" without an underscore is a listed name and gives the
// single ligature U+FB01. One undecodable part empties the whole answer, so "f_bogus" doesn't come
// back as "f".
TEST(GlyphList, NamesAsText)
{
    const struct {
        const char* name;
        std::u16string text;
    } cases[] = {
        {"A", u"A"}, {"fi", u"\uFB01"}, {"uni0041", u"A"}, {"uni00660069", u"fi"}, {"u0041", u"A"},
        {"u1F600", u"\U0001F600"}, {"one.os", u"1"}, {"a.sc", u"a"}, {"f_f_i", u"ffi"}, {"f_i.alt", u"fi"},
        {"uni20AC.sc", u"\u20AC"},
        // Lower-case hex, surrogates, wrong lengths and unknown parts decode to nothing.
        {"uni00e9", u""}, {"uniD800", u""}, {"uni004", u""}, {"u004", u""}, {"u110000", u""}, {"f_bogus", u""},
        {".notdef", u""}, {"", u""}, {"_", u""},
    };
    for (const auto& c : cases)
        EXPECT_EQ(GlyphNameToText(c.name), c.text) << c.name;
}

// The one character a name stands for, by the same rules (a glyph lookup through a character
// map needs exactly one); names of several characters or none answer 0.
TEST(GlyphList, NamesAsOneCharacter)
{
    // The value is 32 bits wide, so U+1D434 counts as one character although it takes two units in
    // UTF-16 text. After a plain "u" leading zeros are accepted, as in "u0000E6". "fi" has a value
    // as a listed ligature, while "f_i" stands for two characters and gives 0.
    const struct {
        const char* name;
        uint32_t value;
    } cases[] = {
        {"A", 0x41},           {"Euro", 0x20AC},   {"uni0041", 0x41},    {"uni0416", 0x416}, {"u043D", 0x43D},
        {"u00152", 0x152},     {"u0000E6", 0xE6},  {"u1D434", 0x1D434},  {"u10FFFF", 0x10FFFF},
        {"uni00C6.alt", 0xC6}, {"a.sc", 0x61},     {"fi", 0xFB01},
        {"uni00660069", 0},    {"f_i", 0},         {"uni00e9", 0},       {"uniD800", 0},     {"u110000", 0},
        {"nosuchglyph", 0},    {".notdef", 0},     {"", 0},
    };
    for (const auto& c : cases)
        EXPECT_EQ(GlyphNameToCharacter(c.name), c.value) << c.name;
}

} // namespace
