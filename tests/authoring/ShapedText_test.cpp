// Shaped text written through the page canvas: composite fonts over installed faces, glyphs as
// HarfBuzz's command-line shaper gives them, text that pdftotext reads back where it was drawn,
// fonts made once per document and never taken from what the page already had.
#include <gtest/gtest.h>

#include <regex>
#include <string>
#include <vector>

#include "core/PDArray.h"
#include "core/PDDictionary.h"
#include "core/PDDocument.h"
#include "core/PDName.h"
#include "fonts/qvFont.h"
#include "graphics/PDContentStream.h"
#include "graphics/PDPage.h"
#include "graphics/PDResource.h"
#include "support/CanvasSupport.h"
#include "support/WriterSupport.h"

using namespace qv;
using namespace qvtest;

namespace {

const std::string kLetter = "/MediaBox [0 0 612 792]";
const std::string kNoto = "/usr/share/fonts/truetype/noto/";
const std::string kCJK = "/usr/share/fonts/opentype/noto/NotoSansCJK-Regular.ttc";

struct TScript {
    const char* Name;
    std::string File;
    int Index;
    std::u16string Text;
};

const std::vector<TScript>& Scripts()
{
    static const std::vector<TScript> scripts = {
        {"latin", kNoto + "NotoSans-Regular.ttf", 0, u"Office affine"},
        {"arabic", kNoto + "NotoSansArabic-Regular.ttf", 0, u"\u0645\u0631\u062D\u0628\u0627 \u0628\u0643\u0645"},
        {"devanagari", kNoto + "NotoSansDevanagari-Regular.ttf", 0, u"\u0928\u092E\u0938\u094D\u0924\u0947 \u0915\u094D\u0937\u093F"},
        {"cjk", kCJK, 2, u"\u6C49\u5B57\u6D4B\u8BD5"},
    };
    return scripts;
}

std::unique_ptr<TqvFont> FontFor(const TScript& S, int Size)
{
    auto font = std::make_unique<TqvFont>("", Size, TFontStyles{}, 0);
    font->SetFileName(S.File);
    font->SetFaceIndex(S.Index);
    return font;
}

std::string Sh(const std::string& Command)
{
    return qvtest::Run(Command);
}

// The glyph ids of every hex string shown with Tj, in order.
std::vector<std::vector<int>> ShownGlyphs(const std::string& Content)
{
    std::vector<std::vector<int>> out;
    const std::regex shown("<([0-9A-F]*)> Tj");
    for (auto it = std::sregex_iterator(Content.begin(), Content.end(), shown); it != std::sregex_iterator(); ++it) {
        const std::string hex = (*it)[1];
        std::vector<int> ids;
        for (size_t i = 0; i + 4 <= hex.size(); i += 4)
            ids.push_back(std::stoi(hex.substr(i, 4), nullptr, 16));
        out.push_back(ids);
    }
    return out;
}

// hb-shape's glyph ids of Text in a face, visual order.
std::vector<int> HbShape(const std::string& File, int Index, const std::u16string& Text)
{
    std::string utf8;
    for (char16_t c : Text) {
        if (c < 0x80)
            utf8 += char(c);
        else if (c < 0x800) {
            utf8 += char(0xC0 | (c >> 6));
            utf8 += char(0x80 | (c & 0x3F));
        } else {
            utf8 += char(0xE0 | (c >> 12));
            utf8 += char(0x80 | ((c >> 6) & 0x3F));
            utf8 += char(0x80 | (c & 0x3F));
        }
    }
    const std::string out = Sh("hb-shape --no-glyph-names --no-positions --no-clusters --face-index=" +
                                std::to_string(Index) + " '" + File + "' '" + utf8 + "'");
    std::vector<int> ids;
    const std::regex number("[0-9]+");
    for (auto it = std::sregex_iterator(out.begin(), out.end(), number); it != std::sregex_iterator(); ++it)
        ids.push_back(std::stoi((*it)[0]));
    return ids;
}

std::string Utf8(const std::u16string& Text)
{
    std::string s;
    for (char16_t c : Text) {
        if (c < 0x80)
            s += char(c);
        else if (c < 0x800) {
            s += char(0xC0 | (c >> 6));
            s += char(0x80 | (c & 0x3F));
        } else {
            s += char(0xE0 | (c >> 12));
            s += char(0x80 | ((c >> 6) & 0x3F));
            s += char(0x80 | (c & 0x3F));
        }
    }
    return s;
}

std::string Squeezed(std::string S)
{
    std::string out;
    for (char c : S)
        if (!std::isspace(static_cast<unsigned char>(c)))
            out += c;
    return out;
}

std::vector<TWord> Words(const std::string& Pdf)
{
    return CropBoxWords(Pdf);
}

TqvPDDictionary* FontList(TqvPDPage* Page)
{
    TqvPDResource* res = Page->GetResource();
    return res ? res->SubDict(resFont) : nullptr;
}

} // namespace

TEST(ShapedText, EveryScriptReadsBackWithTheShapersGlyphs)
{
    for (const TScript& s : Scripts()) {
        TDrawPage d(kLetter);
        auto font = FontFor(s, 24);
        d.Page->UniCodeTextOut(s.Text, *font, 50, 100, wmHorizontal, 0);
        const std::vector<std::vector<int>> shown = ShownGlyphs(d.Drawn());
        ASSERT_EQ(shown.size(), 1u) << s.Name << d.Drawn();
        EXPECT_EQ(shown[0], HbShape(s.File, s.Index, s.Text)) << s.Name;

        const std::string pdf = d.SaveTo(std::string("shaped-") + s.Name + ".pdf");
        EXPECT_TRUE(QpdfCheckClean(pdf, "")) << s.Name;
        const std::string fonts = Sh("pdffonts '" + pdf + "'");
        EXPECT_NE(fonts.find("Identity-H"), std::string::npos) << s.Name << fonts;
        EXPECT_TRUE(std::regex_search(fonts, std::regex("CID (TrueType|Type 0C( \\(OT\\))?) +Identity-H +yes +yes +yes")))
            << s.Name << fonts;
        // Arabic comes back in logical order; words may come in either order.
        const std::string text = Squeezed(Sh("pdftotext '" + pdf + "' -"));
        if (std::string(s.Name) == "arabic") {
            EXPECT_NE(text.find(Utf8(u"\u0645\u0631\u062D\u0628\u0627")), std::string::npos) << text;
            EXPECT_NE(text.find(Utf8(u"\u0628\u0643\u0645")), std::string::npos) << text;
        } else {
            EXPECT_EQ(text, Squeezed(Utf8(s.Text))) << s.Name;
        }
    }
}

TEST(ShapedText, MissingScriptsGoToInstalledFacesOneBlockEach)
{
    TDrawPage d(kLetter);
    auto font = FontFor(Scripts()[0], 20);
    d.Page->UniCodeTextOut(u"Abc \u6C49\u5B57", *font, 40, 60, wmHorizontal, 0);
    const std::string drawn = d.Drawn();
    ASSERT_EQ(ShownGlyphs(drawn).size(), 2u) << drawn;
    EXPECT_EQ(FontList(d.Page)->GetLength(), 2);
    // The second block starts where the first one's advance ended.
    std::vector<double> xs;
    const std::regex td("([0-9.]+) [0-9.]+ Td");
    for (auto it = std::sregex_iterator(drawn.begin(), drawn.end(), td);
         it != std::sregex_iterator(); ++it)
        xs.push_back(std::stod((*it)[1]));
    ASSERT_EQ(xs.size(), 2u);
    EXPECT_EQ(xs[0], 40);
    EXPECT_GT(xs[1], 40 + 30);
    EXPECT_LT(xs[1], 40 + 50);
    // The caller's font names the last face used.
    EXPECT_NE(font->GetName().find("CJK"), std::string::npos) << font->GetName();
    const std::string pdf = d.SaveTo("shaped-mixed.pdf");
    EXPECT_EQ(Squeezed(Sh("pdftotext '" + pdf + "' -")), Squeezed(Utf8(u"Abc \u6C49\u5B57")));
    const std::vector<TWord> words = Words(pdf);
    ASSERT_EQ(words.size(), 2u);
    EXPECT_NEAR(words[0].XMin, 40, 2);
    EXPECT_LT(words[0].XMax, words[1].XMin + 1);
}

TEST(ShapedText, EachLineAndCharacterShowsItsOwnGlyphs)
{
    const TScript& latin = Scripts()[0];
    TDrawPage d(kLetter);
    auto font = FontFor(latin, 20);
    // Mended: each line gets the glyphs of its own characters, not those of the whole text.
    d.Page->UniCodeTextOut(u"ab\r\ncd", *font, 40, 60, wmHorizontal, 0);
    std::vector<std::vector<int>> shown = ShownGlyphs(d.Drawn());
    ASSERT_EQ(shown.size(), 2u);
    EXPECT_EQ(shown[0], HbShape(latin.File, 0, u"ab"));
    EXPECT_EQ(shown[1], HbShape(latin.File, 0, u"cd"));
    EXPECT_NE(d.Drawn().find("40 712 Td"), std::string::npos) << d.Drawn();
    EXPECT_NE(d.Drawn().find("40 692 Td"), std::string::npos) << d.Drawn();

    TDrawPage v(kLetter);
    auto vfont = FontFor(latin, 20);
    v.Page->UniCodeTextOut(u"xyz", *vfont, 40, 60, wmVertical, 0);
    shown = ShownGlyphs(v.Drawn());
    const std::vector<int> all = HbShape(latin.File, 0, u"xyz");
    ASSERT_EQ(shown.size(), 3u);
    for (size_t i = 0; i < 3; ++i)
        EXPECT_EQ(shown[i], std::vector<int>{all[i]});
}

TEST(ShapedText, AnglesAndDecorations)
{
    const TScript& latin = Scripts()[0];
    struct TCase {
        int Angle;
        TFontStyles Style;
        std::vector<std::string> Want;
    } cases[] = {
        // Turned text: one text object per line with its matrix, S below the given point.
        {90, {}, {"0.000 1.000 -1.000 0.000 60.000 732.000 Tm "}},
        // Underline and strike-out lines after the block, in the font's colour.
        {0, {fsUnderline, fsStrikeOut}, {"40 712 Td", "0.0000 0.0000 1.0000 RG", "S"}},
    };
    for (const TCase& c : cases) {
        TDrawPage d(kLetter);
        auto font = FontFor(latin, 20);
        font->SetStyle(c.Style);
        font->SetColor(RGBToColor(0, 0, 255));
        d.Page->UniCodeTextOut(u"Ab", *font, 40, 60, wmHorizontal, c.Angle);
        const std::string drawn = d.Drawn();
        for (const std::string& line : c.Want)
            EXPECT_NE(drawn.find(line + "\r\n"), std::string::npos) << c.Angle << ": " << line << "\n" << drawn;
        EXPECT_EQ(ShownGlyphs(drawn).size(), 1u) << drawn;
        const size_t strokes = std::count(drawn.begin(), drawn.end(), 'S');
        EXPECT_EQ(strokes, c.Style.Empty() ? 0u : 2u) << drawn;
    }
}

TEST(ShapedText, WordsLandWhereDrawnOnTurnedPages)
{
    for (int rotate : {0, 90, 180, 270}) {
        for (const std::string& box : {std::string("/MediaBox [0 0 612 792]"),
                                      std::string("/MediaBox [0 0 640 820] /CropBox [30 40 580 760]")}) {
            TDrawPage d(box + " /Rotate " + std::to_string(rotate), {"0.5 0 0 0.5 0 0 cm"});
            auto first = FontFor(Scripts()[0], 24);
            auto second = FontFor(Scripts()[0], 24);
            d.Page->UniCodeTextOut(u"Alpha", *first, 60, 100, wmHorizontal, 0);
            d.Page->UniCodeTextOut(u"Omega", *second, 260, 300, wmHorizontal, 0);
            // Mended: each turned text saves and restores the state it turns.
            const std::string drawn = d.Drawn();
            if (rotate != 0)
                EXPECT_EQ(std::count(drawn.begin(), drawn.end(), 'q'), std::count(drawn.begin(), drawn.end(), 'Q'));
            const std::string pdf = d.SaveTo("shaped-turned.pdf");
            const std::vector<TWord> words = Words(pdf);
            const std::string name = box + " rotate " + std::to_string(rotate);
            ASSERT_EQ(words.size(), 2u) << name;
            EXPECT_EQ(words[0].Text, "Alpha");
            EXPECT_EQ(words[1].Text, "Omega");
            EXPECT_NEAR(words[0].XMin, 60, 3) << name;
            EXPECT_NEAR(words[1].XMin, 260, 3) << name;
            // The line box sits just below the given top.
            EXPECT_NEAR(words[0].YMin, 100, 6) << name;
            EXPECT_NEAR(words[1].YMin, 300, 6) << name;
        }
    }
}

TEST(ShapedText, FontsAreMadeOncePerDocumentAndNeverBorrowed)
{
    // A page font with the face's own name that this writer did not make is left alone.
    TDrawPage d(kLetter, {"BT /F1 12 Tf (x) Tj ET"});
    TqvPDDictionary* res = static_cast<TqvPDDictionary*>(d.Page->PageDict()->LookUp("Resources"));
    auto fonts = std::make_unique<TqvPDDictionary>(d.Page->PageDict()->GetParentDoc());
    auto own = std::make_unique<TqvPDDictionary>(d.Page->PageDict()->GetParentDoc());
    own->Add("Type", std::make_unique<TqvPDName>("Font"));
    own->Add("Subtype", std::make_unique<TqvPDName>("TrueType"));
    own->Add("BaseFont", std::make_unique<TqvPDName>("NotoSans-Regular"));
    fonts->Add("F1", std::move(own));
    res->Add("Font", std::move(fonts));

    auto font = FontFor(Scripts()[0], 12);
    d.Page->UniCodeTextOut(u"one", *font, 40, 60, wmHorizontal, 0);
    auto again = FontFor(Scripts()[0], 12);
    d.Page->UniCodeTextOut(u"two", *again, 40, 90, wmHorizontal, 0);
    TqvPDDictionary* list = FontList(d.Page);
    ASSERT_EQ(list->GetLength(), 2);
    EXPECT_TRUE(static_cast<TqvPDDictionary*>(list->LookUp("F1"))->LookUp("Subtype")->IsName("TrueType"));
    auto* type0 = static_cast<TqvPDDictionary*>(list->LookUp(list->GetKey(1)));
    EXPECT_TRUE(type0->LookUp("Subtype")->IsName("Type0"));

    // Another page of the document shows the same font object under its own listing.
    TqvPDRect box(0, 0, 300, 300);
    d.Doc->CreatePage(2, box);
    TqvPDPage* second = d.Doc->GetPage(2);
    auto third = FontFor(Scripts()[0], 12);
    second->UniCodeTextOut(u"zebra", *third, 10, 10, wmHorizontal, 0);
    TqvPDDictionary* secondList = FontList(second);
    ASSERT_EQ(secondList->GetLength(), 1);
    EXPECT_EQ(secondList->LookUp(secondList->GetKey(0)), type0);

    // At the save the widths and the subset cover the glyphs of both pages.
    const std::string pdf = d.SaveTo("shaped-shared.pdf");
    EXPECT_TRUE(QpdfCheckClean(pdf, ""));
    const std::string text = Sh("pdftotext '" + pdf + "' -");
    for (const char* word : {"one", "two", "zebra"})
        EXPECT_NE(text.find(word), std::string::npos) << text;
    const std::string fontsOut = Sh("pdffonts '" + pdf + "'");
    // One composite font for both pages (pdffonts lists a font object once).
    const std::regex composite("CID TrueType +Identity-H +yes +yes +yes");
    EXPECT_EQ(std::distance(std::sregex_iterator(fontsOut.begin(), fontsOut.end(), composite), std::sregex_iterator()), 1)
        << fontsOut;
}

// Only what the faces can draw is written. Characters no installed face has come back to the
// caller instead of as the face's missing glyph (which would read as another character), and the
// zero-width space glyphs the shaper hides invisible characters with are left out (written,
// they would take the width of a space and the space's text). Each page reads back as the text
// shown (pdftotext, mutool), later spaces of the same face read as spaces, and where characters
// were left out the page looks as if they had never been asked for (pdftoppm, mutool).
TEST(ShapedText, OnlyWhatTheFacesDrawIsWritten)
{
    const TScript& latin = Scripts()[0];
    const TScript& devanagari = Scripts()[2];
    struct TCase {
        const TScript& Script;
        std::u16string Text, Shown, Unshown;
        // What pdftotext reads: invisible characters inside a cluster stay with its text.
        std::u16string Read;
    } cases[] = {
        {latin, u"A\u0378B\u0379C\u0378", u"ABC", u"\u0378\u0379\u0378", u"ABC"},
        {latin, u"\u0378", u"", u"\u0378", u""},
        {latin, u"x\u200By\u00ADz\u2060w\uFEFF", u"xyzw", u"", u"xyzw"},
        {devanagari, u"\u0915\u094D\u200D\u0937", u"\u0915\u094D\u200D\u0937", u"", u"\u0915\u094D\u200D\u0937"},
    };
    for (const TCase& c : cases) {
        SCOPED_TRACE(Utf8(c.Text));
        auto draw = [&](const std::u16string& Text, WideString* Unshown, const std::string& Name) {
            TDrawPage d(kLetter);
            auto font = FontFor(c.Script, 24);
            d.Page->UniCodeTextOut(Text, *font, 50, 100, wmHorizontal, 0, Unshown);
            auto again = FontFor(c.Script, 24);
            d.Page->UniCodeTextOut(u"\u0915 \u0937 a b", *again, 50, 200, wmHorizontal, 0);
            for (const std::vector<int>& ids : ShownGlyphs(d.Drawn()))
                EXPECT_EQ(std::count(ids.begin(), ids.end(), 0), 0) << d.Drawn();
            return d.SaveTo(Name);
        };
        WideString unshown;
        const std::string pdf = draw(c.Text, &unshown, "only-drawn.pdf");
        EXPECT_EQ(Utf8(unshown), Utf8(c.Unshown));
        const std::string read = Sh("pdftotext -raw '" + pdf + "' -");
        EXPECT_EQ(read, (c.Read.empty() ? "" : Utf8(c.Read) + "\n") + Utf8(u"\u0915 \u0937 a b") + "\n\f");
        EXPECT_EQ(Sh("mutool draw -F txt '" + pdf + "' 2>/dev/null").find(Utf8(u"\uFFFD")), std::string::npos);
        if (c.Shown == c.Text)
            continue;
        const std::string bare = draw(c.Shown, nullptr, "only-shown.pdf");
        for (const bool poppler : {true, false}) {
            SCOPED_TRACE(poppler ? "pdftoppm" : "mutool");
            const auto render = poppler ? RenderWithPdftoppm : RenderWithMutool;
            EXPECT_TRUE(render(pdf, 1, nullptr).Pixels == render(bare, 1, nullptr).Pixels);
        }
    }
}

TEST(ShapedText, SimpleTextInAnInstalledFace)
{
    TDrawPage d(kLetter);
    TqvFont face("DejaVu Sans", 18, {fsUnderline}, 0);
    d.Page->TextOut(u"Plain words", face, 50, 100, wmHorizontal, 0);
    d.Page->TextOut(u"more", face, 50, 200, wmHorizontal, 0);
    // One simple TrueType font for both calls, named after the face.
    TqvPDDictionary* list = FontList(d.Page);
    ASSERT_EQ(list->GetLength(), 1);
    auto* dict = static_cast<TqvPDDictionary*>(list->LookUp(list->GetKey(0)));
    EXPECT_TRUE(dict->LookUp("Subtype")->IsName("TrueType"));
    EXPECT_EQ(static_cast<TqvPDName*>(dict->LookUp("BaseFont"))->GetValue(), "DejaVuSans");
    const std::string pdf = d.SaveTo("simple-face.pdf");
    const std::vector<TWord> words = Words(pdf);
    ASSERT_EQ(words.size(), 3u);
    EXPECT_EQ(words[0].Text, "Plain");
    EXPECT_NEAR(words[0].XMin, 50, 2);
    EXPECT_NEAR(words[2].XMin, 50, 2);
    EXPECT_NEAR(words[2].YMin, 200, 6);
}
