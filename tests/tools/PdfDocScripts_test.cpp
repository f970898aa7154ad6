// pdfdoc fill with values the field font (Helvetica, the ANSI code page) cannot encode: Greek,
// Japanese, Arabic and Hebrew in every layout of text fields and in choices are shown (pdftoppm
// draws ink in the field as the filled file stands, pdftotext reads the value in the field's box)
// and read back after flattening; characters no installed font has are reported; values the
// font encodes keep the appearance they had.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <fstream>
#include <regex>
#include <sstream>
#include <string>
#include <vector>

#include "support/FormSupport.h"
#include "support/PDObjectsSupport.h"
#include "support/RenderSupport.h"
#include "support/TestSupport.h"
#include "support/WriterSupport.h"

namespace {

using qvtest::JsonValue;
using qvtest::RunCommand;

JsonValue ScriptFill(const std::string& Args)
{
    std::string out;
    const std::string command = qvtest::ShellQuote(qvtest::ToolPath("pdfdoc", "QV_PDFDOC")) + " " + Args + " 2>/dev/null";
    EXPECT_EQ(RunCommand(command, &out), 0) << command << "\n" << out;
    return qvtest::ParseJson(out);
}

// A field's box in points from the top-left corner of its page.
struct TScriptBox {
    double L, T, R, B;
};

// The text pdftotext reads inside a box of page 1, its direction marks (U+202A..U+202E) and line
// ends dropped and blanks around it trimmed.
std::string ScriptTextIn(const std::string& Pdf, const TScriptBox& Box)
{
    auto n = [](double V) { return std::to_string(static_cast<int>(V)); };
    const std::vector<std::string> pages = qvtest::PdftotextPages(
        Pdf, "-f 1 -l 1 -x " + n(Box.L) + " -y " + n(Box.T) + " -W " + n(Box.R - Box.L) + " -H " + n(Box.B - Box.T));
    std::string text = pages.empty() ? std::string() : pages[0];
    text = std::regex_replace(text, std::regex("\xE2\x80[\xAA-\xAE]"), "");
    text = std::regex_replace(text, std::regex("\\s+"), " ");
    text = std::regex_replace(text, std::regex("^ | $"), "");
    return text;
}

// Dark pixels pdftoppm draws inside a box of page 1 (72 dpi, the box's edges left out).
int ScriptInkIn(const std::string& Pdf, const TScriptBox& Box)
{
    std::string out;
    RunCommand("pdftoppm -q -gray -r 72 -f 1 -l 1 " + qvtest::ShellQuote(Pdf), &out);
    std::smatch m;
    static const std::regex header("^P5\\s+(\\d+)\\s+(\\d+)\\s+255\\s");
    if (!std::regex_search(out, m, header))
        return -1;
    const int w = std::stoi(m[1]), h = std::stoi(m[2]);
    const std::string pixels = out.substr(size_t(m.length(0)));
    int ink = 0;
    for (int y = int(Box.T) + 3; y < int(Box.B) - 3 && y < h; ++y)
        for (int x = int(Box.L) + 3; x < int(Box.R) - 3 && x < w; ++x)
            ink += uint8_t(pixels[size_t(y) * size_t(w) + size_t(x)]) < 128;
    return ink;
}

// The decoded content of the normal appearance of the widget titled Name, and the keys of its
// /Resources /Font.
struct TScriptLook {
    std::string Content;
    std::vector<std::string> Fonts;
};

TScriptLook ScriptLookOf(const std::string& Pdf, const std::string& Name)
{
    TScriptLook a;
    for (const auto& [key, object] : qvtest::QpdfObjects(Pdf)) {
        if (object["/T"].text != "u:" + Name)
            continue;
        const std::string ref = object["/AP"]["/N"].text;
        const std::string number = ref.substr(0, ref.find(' '));
        RunCommand("qpdf --show-object=" + number + " --filtered-stream-data " + qvtest::ShellQuote(Pdf) + " 2>/dev/null", &a.Content);
        std::string dict;
        RunCommand("qpdf --show-object=" + number + " " + qvtest::ShellQuote(Pdf) + " 2>/dev/null", &dict);
        const size_t font = dict.find("/Font <<");
        const size_t end = font == std::string::npos ? font : dict.find(">>", font);
        if (font != std::string::npos && end != std::string::npos) {
            static const std::regex tag("/([A-Za-z0-9_]+) \\d+ 0 R");
            const std::string fonts = dict.substr(font + 8, end - font - 8);
            for (std::sregex_iterator it(fonts.begin(), fonts.end(), tag), stop; it != stop; ++it)
                a.Fonts.push_back((*it)[1]);
        }
    }
    return a;
}

const char kFillGreekJapanese[] = "Ελληνικά 日本語";
const char kFillArabic[] = "مرحبا بالعالم";
const char kFillHebrew[] = "שלום עולם";

// The reproducer: "Name" (Helvetica, WinAnsi) filled with Greek and Japanese shows the letters as
// the filled file stands (no request to readers to redraw it in Helvetica) and keeps them as text
// after flattening; /DA is left as it was.
TEST(PdfDocFillScripts, GreekAndJapaneseAreShownAndSurviveFlattening)
{
    ASSERT_TRUE(qvtest::RequireTools({"qpdf", "pdftoppm", "pdftotext"}));
    const std::string dir = qvtest::MakeTempDir();
    const std::string in = qvtest::DataFile("form-appearance-without-subtype.pdf");
    const std::string filled = dir + "/filled.pdf", flat = dir + "/flat.pdf";
    const JsonValue result = ScriptFill("fill " + qvtest::ShellQuote(in) + " " + qvtest::ShellQuote(filled) + " " + qvtest::ShellQuote(std::string("Name=") + kFillGreekJapanese));
    ASSERT_TRUE(result["ok"].boolean) << result["error"].text;
    EXPECT_TRUE(result["unshown"].items.empty());
    std::string report;
    EXPECT_TRUE(qvtest::QpdfCheckClean(filled, "", &report)) << report;
    const TScriptBox name{20, 150 - 124, 220, 150 - 100};
    EXPECT_EQ(ScriptTextIn(filled, name), kFillGreekJapanese);
    EXPECT_GT(ScriptInkIn(filled, name), 150);
    const TScriptLook a = ScriptLookOf(filled, "Name");
    EXPECT_GE(a.Fonts.size(), 2u) << a.Content;
    EXPECT_EQ(a.Content.find("?"), std::string::npos) << a.Content;
    for (const auto& [key, object] : qvtest::QpdfObjects(filled))
        if (object["/T"].text == "u:Name")
            EXPECT_EQ(qvtest::QpdfStringBytes(object["/DA"].text), "/Helv 12 Tf 0 g");

    const JsonValue flattened = ScriptFill("flatten " + qvtest::ShellQuote(filled) + " " + qvtest::ShellQuote(flat));
    ASSERT_TRUE(flattened["ok"].boolean) << flattened["error"].text;
    EXPECT_TRUE(qvtest::QpdfCheckClean(flat, "", &report)) << report;
    EXPECT_EQ(ScriptTextIn(flat, name), kFillGreekJapanese);
    EXPECT_GT(ScriptInkIn(flat, name), 150);
}

// Arabic and Hebrew in a single-line, multi-line, comb and automatically sized text field and in
// a combo and a list box: each value is read back in its field's box (in logical order, so the
// glyphs stand in visual order with their text) and drawn, before and after flattening.
TEST(PdfDocFillScripts, ArabicAndHebrewAreShownInEveryLayout)
{
    ASSERT_TRUE(qvtest::RequireTools({"qpdf", "pdftoppm", "pdftotext"}));
    const std::string dir = qvtest::MakeTempDir();
    const std::string filled = dir + "/filled.pdf", flat = dir + "/flat.pdf";
    // Page height 500; rectangles as the fixture gives them.
    struct TScriptCase {
        const char* Name;
        std::string Value;
        TScriptBox Box;
    };
    const std::string mixed = std::string(kFillHebrew) + " " + kFillArabic + " ومرة أخرى نص طويل";
    const std::vector<TScriptCase> cases = {
        {"single", kFillArabic, {40, 500 - 444, 360, 500 - 420}},
        {"multi", mixed, {40, 500 - 400, 240, 500 - 330}},
        {"comb", kFillHebrew, {40, 500 - 304, 360, 500 - 280}},
        {"auto", kFillArabic, {40, 500 - 250, 360, 500 - 210}},
        // The choices' one option.
        {"combo", kFillHebrew, {40, 500 - 184, 360, 500 - 160}},
        {"list", kFillHebrew, {40, 500 - 124, 360, 500 - 100}},
    };
    std::string args;
    for (const TScriptCase& c : cases)
        args += " " + qvtest::ShellQuote(std::string(c.Name) + "=" + c.Value);
    const JsonValue result = ScriptFill("fill " + qvtest::ShellQuote(qvtest::DataFile("script-fields.pdf")) + " " + qvtest::ShellQuote(filled) + args);
    ASSERT_TRUE(result["ok"].boolean) << result["error"].text;
    EXPECT_EQ(result["filled"].items.size(), cases.size());
    EXPECT_TRUE(result["unshown"].items.empty());
    std::string report;
    EXPECT_TRUE(qvtest::QpdfCheckClean(filled, "", &report)) << report;
    const JsonValue flattened = ScriptFill("flatten " + qvtest::ShellQuote(filled) + " " + qvtest::ShellQuote(flat));
    ASSERT_TRUE(flattened["ok"].boolean) << flattened["error"].text;
    EXPECT_TRUE(qvtest::QpdfCheckClean(flat, "", &report)) << report;
    // A comb's letters stand a cell apart: read without the blanks between them.
    auto unspaced = [](std::string S) { return std::regex_replace(S, std::regex(" "), ""); };
    for (const std::string& pdf : {filled, flat})
        for (const TScriptCase& c : cases) {
            SCOPED_TRACE(pdf + " " + c.Name);
            if (std::string(c.Name) == "comb")
                EXPECT_EQ(unspaced(ScriptTextIn(pdf, c.Box)), unspaced(c.Value));
            else
                EXPECT_EQ(ScriptTextIn(pdf, c.Box), c.Value);
            EXPECT_GT(ScriptInkIn(pdf, c.Box), 40);
        }
}

// A character that no installed font has (U+0378 is unassigned) is left out of the appearance
// and reported with its field; the characters around it are shown.
TEST(PdfDocFillScripts, CharactersNoFontHasAreReported)
{
    ASSERT_TRUE(qvtest::RequireTools({"pdftotext"}));
    const std::string dir = qvtest::MakeTempDir();
    const std::string filled = dir + "/filled.pdf";
    const JsonValue result = ScriptFill("fill " + qvtest::ShellQuote(qvtest::DataFile("script-fields.pdf")) + " " + qvtest::ShellQuote(filled) + " " +
                                    qvtest::ShellQuote(std::string("single=") + kFillHebrew + "\xCD\xB8") + " " +
                                    qvtest::ShellQuote(std::string("comb=") + kFillHebrew));
    ASSERT_TRUE(result["ok"].boolean) << result["error"].text;
    ASSERT_EQ(result["unshown"].items.size(), 1u);
    EXPECT_EQ(result["unshown"][0]["field"].text, "single");
    EXPECT_EQ(result["unshown"][0]["characters"].text, "\xCD\xB8");
    EXPECT_EQ(ScriptTextIn(filled, {40, 500 - 444, 360, 500 - 420}), kFillHebrew);
}

// Invisible characters (zero-width space, soft hyphen, word joiner) in a value take no room and
// no text: "Name" filled with them reads and looks (pdftoppm) as filled without them, and its
// blank reads as a blank, not as one of them.
TEST(PdfDocFillScripts, InvisibleCharactersTakeNoRoom)
{
    ASSERT_TRUE(qvtest::RequireTools({"pdftoppm", "pdftotext"}));
    const std::string dir = qvtest::MakeTempDir();
    const std::string form = qvtest::DataFile("text-field-helv.pdf");
    const std::string asked = dir + "/asked.pdf", plain = dir + "/plain.pdf";
    for (const auto& [value, out] : {std::pair<std::string, std::string>{"x\u200By\u00ADz\u2060 w\u200B", asked},
                                     {"xyz w", plain}}) {
        const JsonValue result = ScriptFill("fill " + qvtest::ShellQuote(form) + " " + qvtest::ShellQuote(out) + " " +
                                            qvtest::ShellQuote("Name=" + value));
        ASSERT_TRUE(result["ok"].boolean) << result["error"].text;
        EXPECT_TRUE(result["unshown"].items.empty());
    }
    EXPECT_EQ(ScriptTextIn(asked, {20, 40, 280, 60}), "xyz w");
    const QImage look = qvtest::RenderPoppler(asked, dir);
    ASSERT_FALSE(look.isNull());
    EXPECT_TRUE(look == qvtest::RenderPoppler(plain, dir));
}

// A symbol after letters of any script takes an installed face that has it: "Name" (Helvetica)
// filled with each value shows it (pdftoppm draws the symbols' ink beside the letters', pdftotext
// reads the value), and "unshown" lists only what no installed font has (U+0378, unassigned).
TEST(PdfDocFillScripts, SymbolsAfterLettersAreShownAndOnlyWhatNoFontHasIsReported)
{
    ASSERT_TRUE(qvtest::RequireTools({"pdftoppm", "pdftotext"}));
    const std::string dir = qvtest::MakeTempDir();
    const std::string form = qvtest::DataFile("text-field-helv.pdf");
    // The field's box on its 300 x 100 page.
    const TScriptBox box{20, 40, 280, 60};
    struct TSymbolCase {
        const char* Letters;
        const char* Symbols;
        const char* Unshown;
    };
    const TSymbolCase cases[] = {
        {"OK", " \xF0\x9F\x91\x8D \xF0\x9D\x84\x9E", "\xCD\xB8"},
        {"\xCE\xA9\xCF\x89", " \xF0\x9F\x91\x8D", ""},
        {"Hi", " \xF0\x9D\x84\x9E", ""},
        {"\xD0\xAF", " \xF0\x9F\x91\x8D", ""},
    };
    int n = 0;
    for (const TSymbolCase& c : cases) {
        const std::string value = std::string(c.Letters) + c.Symbols;
        SCOPED_TRACE(value);
        const std::string letters = dir + "/letters" + std::to_string(++n) + ".pdf";
        const std::string filled = dir + "/filled" + std::to_string(n) + ".pdf";
        ASSERT_TRUE(ScriptFill("fill " + qvtest::ShellQuote(form) + " " + qvtest::ShellQuote(letters) + " " +
                               qvtest::ShellQuote(std::string("Name=") + c.Letters))["ok"].boolean);
        const JsonValue result = ScriptFill("fill " + qvtest::ShellQuote(form) + " " + qvtest::ShellQuote(filled) + " " +
                                            qvtest::ShellQuote("Name=" + value + c.Unshown));
        ASSERT_TRUE(result["ok"].boolean) << result["error"].text;
        if (*c.Unshown) {
            ASSERT_EQ(result["unshown"].items.size(), 1u);
            EXPECT_EQ(result["unshown"][0]["field"].text, "Name");
            EXPECT_EQ(result["unshown"][0]["characters"].text, c.Unshown);
        } else {
            EXPECT_TRUE(result["unshown"].items.empty()) << result["unshown"][0]["characters"].text;
        }
        // pdftotext reads the blank after "Я" as no gap at all, before and after the symbol font.
        EXPECT_EQ(std::regex_replace(ScriptTextIn(filled, box), std::regex(" "), ""),
                  std::regex_replace(value, std::regex(" "), ""));
        EXPECT_GT(ScriptInkIn(filled, box), ScriptInkIn(letters, box) + 15);
    }
}

// A field font embedded in the form (TrueType, WinAnsi encoding) whose program has Greek under
// its Unicode map, found in the form's /DR ("name") or only in the field's current appearance
// ("own"): the Greek is shown in a composite font over that program, listed by pdffonts under the
// program's own name, which no installed font has; the Hebrew it lacks in an installed font.
// Both are drawn and read back, before and after flattening; /DA stays as it was.
TEST(PdfDocFillScripts, TheFieldFontsOwnProgramShowsWhatItHas)
{
    ASSERT_TRUE(qvtest::RequireTools({"qpdf", "pdffonts", "pdftoppm", "pdftotext"}));
    const std::string dir = qvtest::MakeTempDir();
    const std::string value = std::string("Ελληνικά ") + kFillHebrew;
    static const std::regex own("\\n[A-Z]{6}\\+VqFormSans +CID TrueType +Identity-H +yes +yes +yes ");
    static const std::regex other("\\n[A-Z]{6}\\+(?!VqForm)\\S+ +CID TrueType +Identity-H +yes +yes +yes ");
    struct TProgramCase {
        const char* Name;
        const char* DA;
        // Page height 200.
        TScriptBox Box;
    };
    const std::vector<TProgramCase> cases = {
        {"name", "/VqF 12 Tf 0 g", {40, 200 - 124, 360, 200 - 100}},
        {"own", "/VqW 12 Tf 0 g", {40, 200 - 64, 360, 200 - 40}},
    };
    for (const TProgramCase& c : cases) {
        SCOPED_TRACE(c.Name);
        const std::string filled = dir + "/" + c.Name + "-filled.pdf", flat = dir + "/" + c.Name + "-flat.pdf";
        const JsonValue result = ScriptFill("fill " + qvtest::ShellQuote(qvtest::DataFile("field-font-program.pdf")) + " " +
                                            qvtest::ShellQuote(filled) + " " + qvtest::ShellQuote(std::string(c.Name) + "=" + value));
        ASSERT_TRUE(result["ok"].boolean) << result["error"].text;
        EXPECT_TRUE(result["unshown"].items.empty());
        const JsonValue flattened = ScriptFill("flatten " + qvtest::ShellQuote(filled) + " " + qvtest::ShellQuote(flat));
        ASSERT_TRUE(flattened["ok"].boolean) << flattened["error"].text;
        for (const std::string& pdf : {filled, flat}) {
            SCOPED_TRACE(pdf);
            std::string report, fonts;
            EXPECT_TRUE(qvtest::QpdfCheckClean(pdf, "", &report)) << report;
            RunCommand("pdffonts " + qvtest::ShellQuote(pdf), &fonts);
            EXPECT_TRUE(std::regex_search(fonts, own)) << fonts;
            EXPECT_TRUE(std::regex_search(fonts, other)) << fonts;
            EXPECT_EQ(ScriptTextIn(pdf, c.Box), value);
            EXPECT_GT(ScriptInkIn(pdf, c.Box), 100);
        }
        for (const auto& [key, object] : qvtest::QpdfObjects(filled))
            if (object["/T"].text == std::string("u:") + c.Name)
                EXPECT_EQ(qvtest::QpdfStringBytes(object["/DA"].text), c.DA);
    }
}

// Values that Helvetica's encoding holds keep the appearances made before composite fonts were
// written, byte for byte, with Helvetica alone in their resources (the comb aside, whose letters
// each stand in their own cell).
TEST(PdfDocFillScripts, ValuesInTheFontsEncodingKeepTheirAppearance)
{
    ASSERT_TRUE(qvtest::RequireTools({"qpdf"}));
    const std::string dir = qvtest::MakeTempDir();
    const std::string filled = dir + "/filled.pdf";
    const JsonValue result =
        ScriptFill("fill " + qvtest::ShellQuote(qvtest::DataFile("script-fields.pdf")) + " " + qvtest::ShellQuote(filled) + " " +
               qvtest::ShellQuote("single=\xC3\x87" "a co\xC3\xBBte 5 \xE2\x82\xAC (a\\b)") + " " +
               qvtest::ShellQuote("multi=Plain words, wrapped: over the lines of this field") + " " + qvtest::ShellQuote("comb=Zo\xC3\xAB") + " " +
               qvtest::ShellQuote("auto=Gro\xC3\x9F" "e Stra\xC3\x9F" "e") + " combo=Plain list=Plain");
    ASSERT_TRUE(result["ok"].boolean) << result["error"].text;
    const std::string frame = "1 1 1 rg 0 0 320 24 re f 0 0 0 RG 0.5 0.5 319 23 re S /Tx BMC q 1 1 318 22 re W n ";
    const std::vector<std::pair<std::string, std::string>> expected = {
        {"single", frame + "BT /Helv 12 Tf  0 g 2 10 Td (\xC7" "a co\xFBte 5 \x80 \\(a\\\\b\\)) Tj ET Q EMC"},
        {"multi", "1 1 1 rg 0 0 200 70 re f 0 0 0 RG 0.5 0.5 199 69 re S /Tx BMC q 1 1 198 68 re W n BT /Helv 12 Tf "
                  " 0 g  2 58 TD (Plain words, wrapped: over the lines ) Tj 0 -12 TD (of this field) Tj ET Q EMC"},
        // A comb of 10 cells 32 points wide: each letter in the middle of its cell.
        {"comb", frame + "BT /Helv 12 Tf  0 g 12.334 7.8 Td (Z) Tj 32.33 0 Td (o) Tj 32 0 Td (\xEB) Tj ET Q EMC"},
        {"auto", "1 1 1 rg 0 0 320 40 re f 0 0 0 RG 0.5 0.5 319 39 re S /Tx BMC q 1 1 318 38 re W n BT /Helv 36 Tf "
                 " 0 g 2 11.756 Td (Gro\xDF" "e Stra\xDF" "e) Tj ET Q EMC"},
        {"combo", "1 1 1 rg 0 0 320 24 re f /Tx BMC q 2 2 316 20 re W n BT /Helv 9 Tf 0.0000 0.0000 0.0000 rg  1 0 0 "
                  "1 4 4.59 Tm (Plain) Tj ET Q EMC"},
        {"list", frame + "BT /Helv 12 Tf  0 g 2 10 Td (Plain) Tj ET Q EMC"},
    };
    for (const auto& [name, content] : expected) {
        const TScriptLook a = ScriptLookOf(filled, name);
        EXPECT_EQ(a.Content, content) << name;
        EXPECT_EQ(a.Fonts, std::vector<std::string>{"Helv"}) << name;
    }
}

// The box of the ink pdftoppm draws inside a field's box (points from the top-left corner of page
// 1, the box's edges left out), at 4 pixels a point; all -1 without ink.
TScriptBox InkBoxIn(const std::string& Pdf, const TScriptBox& Box)
{
    constexpr int kScale = 4;
    std::string out;
    RunCommand("pdftoppm -q -gray -r " + std::to_string(72 * kScale) + " -f 1 -l 1 " + qvtest::ShellQuote(Pdf), &out);
    std::smatch m;
    static const std::regex header("^P5\\s+(\\d+)\\s+(\\d+)\\s+255\\s");
    TScriptBox ink{-1, -1, -1, -1};
    if (!std::regex_search(out, m, header))
        return ink;
    const int w = std::stoi(m[1]), h = std::stoi(m[2]);
    const std::string pixels = out.substr(size_t(m.length(0)));
    int l = w, t = h, r = -1, b = -1;
    for (int y = int(Box.T * kScale) + 8; y < int(Box.B * kScale) - 8 && y < h; ++y)
        for (int x = int(Box.L * kScale) + 8; x < int(Box.R * kScale) - 8 && x < w; ++x)
            if (uint8_t(pixels[size_t(y) * size_t(w) + size_t(x)]) < 128) {
                l = std::min(l, x);
                t = std::min(t, y);
                r = std::max(r, x + 1);
                b = std::max(b, y + 1);
            }
    if (r < 0)
        return ink;
    return {double(l) / kScale, double(t) / kScale, double(r) / kScale, double(b) / kScale};
}

// A copy of Pdf whose form asks readers to draw its fields themselves, made by qpdf (our own save
// would decide the flag again).
void CopyAskingForRedraw(const std::string& Pdf, const std::string& Out)
{
    std::string qdf;
    ASSERT_EQ(RunCommand("qpdf --qdf --object-streams=disable " + qvtest::ShellQuote(Pdf) + " -", &qdf), 0);
    qdf = std::regex_replace(qdf, std::regex("/NeedAppearances\\s+(true|false)\\s*"), "");
    const size_t form = qdf.find("/AcroForm <<");
    ASSERT_NE(form, std::string::npos);
    qdf.insert(form + 12, " /NeedAppearances true ");
    std::ofstream(Out + ".qdf", std::ios::binary) << qdf;
    ASSERT_EQ(RunCommand("fix-qdf " + qvtest::ShellQuote(Out + ".qdf") + " > " + qvtest::ShellQuote(Out)), 0);
}

const char kHello123[] = "Hello 123";

// Fields whose /DA font cannot show "Hello 123", as form writers leave them: an embedded subset
// holding only the old value's glyphs, a non-embedded Chinese Type 0 font over UniGB-UTF16-H, an
// Identity-H subset and a Type 3 font of one glyph. Each value is drawn (pdftoppm, mutool) and read
// back before and after flattening; the Chinese font, which has the letters through its CMap,
// keeps it in its own codes, the others show it in fonts that have the letters; a character no
// font has is reported.
TEST(PdfDocFillScripts, ValuesGoToAFontThatShowsThem)
{
    ASSERT_TRUE(qvtest::RequireTools({"qpdf", "pdftoppm", "pdftotext", "mutool"}));
    const std::string dir = qvtest::MakeTempDir();
    const std::string filled = dir + "/filled.pdf", flat = dir + "/flat.pdf";
    struct TCoverCase {
        const char* Name;
        const char* Tag;
        // Page height 300.
        TScriptBox Box;
    };
    const std::vector<TCoverCase> cases = {
        {"subset", "Sub", {40, 300 - 244, 360, 300 - 220}},
        {"cjk", "CJK", {40, 300 - 184, 360, 300 - 160}},
        {"identity", "Id", {40, 300 - 124, 360, 300 - 100}},
        {"type3", "T3", {40, 300 - 64, 360, 300 - 40}},
    };
    std::string args;
    for (const TCoverCase& c : cases)
        args += " " + qvtest::ShellQuote(std::string(c.Name) + "=" + kHello123 +
                                         (std::string(c.Name) == "type3" ? "\xCD\xB8" : ""));
    const JsonValue result = ScriptFill("fill " + qvtest::ShellQuote(qvtest::DataFile("field-font-coverage.pdf")) + " " +
                                        qvtest::ShellQuote(filled) + args);
    ASSERT_TRUE(result["ok"].boolean) << result["error"].text;
    ASSERT_EQ(result["unshown"].items.size(), 1u);
    EXPECT_EQ(result["unshown"][0]["field"].text, "type3");
    EXPECT_EQ(result["unshown"][0]["characters"].text, "\xCD\xB8");
    for (const TCoverCase& c : cases) {
        SCOPED_TRACE(c.Name);
        const TScriptLook a = ScriptLookOf(filled, c.Name);
        if (std::string(c.Name) == "cjk") {
            EXPECT_NE(a.Content.find("<00480065006C006C006F0020003100320033> Tj"), std::string::npos) << a.Content;
            EXPECT_EQ(a.Fonts, std::vector<std::string>{c.Tag});
        } else
            EXPECT_GE(a.Fonts.size(), 2u) << a.Content;
    }
    const JsonValue flattened = ScriptFill("flatten " + qvtest::ShellQuote(filled) + " " + qvtest::ShellQuote(flat));
    ASSERT_TRUE(flattened["ok"].boolean) << flattened["error"].text;
    for (const std::string& pdf : {filled, flat}) {
        SCOPED_TRACE(pdf);
        std::string report, text;
        EXPECT_TRUE(qvtest::QpdfCheckClean(pdf, "", &report)) << report;
        RunCommand("mutool draw -q -F txt -o - " + qvtest::ShellQuote(pdf) + " 2>/dev/null", &text);
        size_t shown = 0;
        for (size_t at = text.find(kHello123); at != std::string::npos; at = text.find(kHello123, at + 1))
            ++shown;
        EXPECT_EQ(shown, cases.size()) << text;
        for (const TCoverCase& c : cases) {
            SCOPED_TRACE(c.Name);
            EXPECT_EQ(ScriptTextIn(pdf, c.Box), kHello123);
            // The nine characters drawn, none missing: wider than the five letters of the old value.
            const TScriptBox ink = InkBoxIn(pdf, c.Box);
            EXPECT_GT(ink.R - ink.L, 40) << c.Name;
        }
    }
}

// Each kind of layout filled with "Hello": the value sits where pdftoppm puts it when it draws the
// field itself (the same file asking readers to redraw), within 2 points; a Hebrew value is set
// by its visual width: 2 points inside the right edge, centred, and one letter a cell in a comb.
TEST(PdfDocFillScripts, JustifiedValuesSitWhereReadersPutThem)
{
    ASSERT_TRUE(qvtest::RequireTools({"qpdf", "fix-qdf", "pdftoppm"}));
    const std::string dir = qvtest::MakeTempDir();
    const std::string in = qvtest::DataFile("field-justification.pdf");
    // Page height 500.
    const std::vector<std::pair<const char*, TScriptBox>> boxes = {
        {"right", {40, 500 - 454, 360, 500 - 430}},       {"centre", {40, 500 - 414, 360, 500 - 390}},
        {"multicentre", {40, 500 - 370, 240, 500 - 300}}, {"multiright", {40, 500 - 280, 240, 500 - 210}},
        {"comb", {40, 500 - 184, 370, 500 - 160}},        {"kidcomb", {40, 500 - 84, 370, 500 - 60}},
        {"autocomb", {40, 500 - 44, 370, 500 - 20}},      {"kidright", {40, 500 - 158, 360, 500 - 136}},
    };
    std::string hello, hebrew;
    for (const auto& [name, box] : boxes) {
        hello += " " + std::string(name) + "=Hello";
        hebrew += " " + qvtest::ShellQuote(std::string(name) + "=" + kFillHebrew);
    }
    const std::string filled = dir + "/hello.pdf", ours = dir + "/ours.pdf", redraw = dir + "/redraw.pdf";
    ASSERT_TRUE(ScriptFill("fill " + qvtest::ShellQuote(in) + " " + qvtest::ShellQuote(filled) + hello)["ok"].boolean);
    qvtest::CopyWithoutNeedAppearances(filled, ours);
    CopyAskingForRedraw(filled, redraw);
    for (const auto& [name, box] : boxes) {
        SCOPED_TRACE(name);
        const TScriptBox a = InkBoxIn(ours, box), b = InkBoxIn(redraw, box);
        ASSERT_GT(b.R, 0);
        EXPECT_NEAR(a.L, b.L, 2);
        EXPECT_NEAR(a.R, b.R, 2);
        EXPECT_NEAR(a.T, b.T, 2);
        EXPECT_NEAR(a.B, b.B, 2);
    }

    const std::string shaped = dir + "/hebrew.pdf";
    const JsonValue result = ScriptFill("fill " + qvtest::ShellQuote(in) + " " + qvtest::ShellQuote(shaped) + hebrew);
    ASSERT_TRUE(result["ok"].boolean) << result["error"].text;
    EXPECT_TRUE(result["unshown"].items.empty());
    for (const auto& [name, box] : boxes) {
        SCOPED_TRACE(name);
        const TScriptBox ink = InkBoxIn(shaped, box);
        const std::string n = name;
        if (n == "right" || n == "multiright" || n == "kidright")
            EXPECT_NEAR(ink.R, box.R - 2, 2);
        else if (n == "centre" || n == "multicentre")
            EXPECT_NEAR((ink.L + ink.R) / 2, (box.L + box.R) / 2, 2);
        else {
            // Nine characters (the blank among them) in cells 30 points wide from the left.
            EXPECT_NEAR(ink.L, box.L + 15, 8);
            EXPECT_NEAR(ink.R, box.L + 8 * 30 + 15, 8);
        }
    }
}

// Greek in one field and Latin in another: the form no longer asks readers to redraw its fields
// (which would draw the Greek in Helvetica, that is not at all), so pdftoppm draws both; a form
// that asked for it and had values without appearances still shows them after the fill, each
// value with an appearance of its own.
TEST(PdfDocFillScripts, MixedFillsStayShownByReadersThatRedraw)
{
    ASSERT_TRUE(qvtest::RequireTools({"pdftoppm"}));
    const std::string dir = qvtest::MakeTempDir();
    const std::string greek = "Καλημέρα";
    const std::string mixed = dir + "/mixed.pdf";
    ASSERT_TRUE(ScriptFill("fill " + qvtest::ShellQuote(qvtest::DataFile("field-justification.pdf")) + " " +
                           qvtest::ShellQuote(mixed) + " " + qvtest::ShellQuote("left=" + greek) + " right=Hello")["ok"]
                    .boolean);
    EXPECT_GT(ScriptInkIn(mixed, {40, 500 - 134, 360, 500 - 110}), 40);
    EXPECT_GT(ScriptInkIn(mixed, {40, 500 - 454, 360, 500 - 430}), 40);

    const std::string in = qvtest::DataFile("need-appearances-form.pdf"), asked = dir + "/asked.pdf";
    // Page height 250: the two values the form had, the two filled, and the value whose
    // appearance the form said was out of date (an empty one), which it showed by redrawing.
    const std::vector<TScriptBox> boxes = {{40, 250 - 204, 360, 250 - 180},
                                           {40, 250 - 154, 360, 250 - 130},
                                           {40, 250 - 104, 360, 250 - 80},
                                           {40, 250 - 54, 360, 250 - 30},
                                           {200, 250 - 26, 360, 250 - 4}};
    for (size_t i : {0, 1, 4})
        EXPECT_GT(ScriptInkIn(in, boxes[i]), 20) << i;
    ASSERT_TRUE(ScriptFill("fill " + qvtest::ShellQuote(in) + " " + qvtest::ShellQuote(asked) + " " +
                           qvtest::ShellQuote("greek=" + greek) + " latin=Hello")["ok"]
                    .boolean);
    for (size_t i = 0; i < boxes.size(); ++i)
        EXPECT_GT(ScriptInkIn(asked, boxes[i]), 20) << i;
    // pdftoppm draws a field without appearance itself; other readers need the one made for it.
    for (const auto& [key, object] : qvtest::QpdfObjects(asked))
        if (object["/T"].text == "u:choice")
            EXPECT_FALSE(object["/AP"]["/N"].text.empty());
}

} // namespace
