// pdfdoc fill with values the field font (Helvetica, the ANSI code page) cannot encode: Greek,
// Japanese, Arabic and Hebrew in every layout of text fields and in choices are shown (pdftoppm
// draws ink in the field as the filled file stands, pdftotext reads the value in the field's box)
// and read back after flattening; characters no installed font has are reported; values the
// font encodes keep the appearance they had.
#include <gtest/gtest.h>

#include <regex>
#include <string>
#include <vector>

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

} // namespace
