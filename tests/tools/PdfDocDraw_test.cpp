// pdfdoc draw: text in several scripts on pages turned by every quarter, read back by pdftotext
// where it was drawn and listed by pdffonts as embedded composite fonts; bad input fails cleanly.
#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>
#include <regex>
#include <string>
#include <unistd.h>
#include <vector>

#include "support/CanvasSupport.h"
#include "support/FormSupport.h"
#include "support/PDObjectsSupport.h"
#include "support/TestSupport.h"

namespace {

using qvtest::RunCommand;

std::string Q(const std::string& S)
{
    std::string out = "'";
    for (char c : S)
        out += c == '\'' ? std::string("'\\''") : std::string(1, c);
    return out + "'";
}

std::string Tool()
{
    return qvtest::ToolPath("pdfdoc", "QV_PDFDOC");
}

std::string Out(const std::string& Command)
{
    std::string out;
    RunCommand(Command + " 2>/dev/null", &out);
    return out;
}

// pdfdoc draw of Ops (quoted already) onto page 1 of Source in black; answers the result line.
std::string DrawInBlack(const std::string& Source, const std::string& Out, const std::string& Ops)
{
    std::string json;
    const int rc = RunCommand(Q(Tool()) + " draw " + Q(Source) + " " + Q(Out) + " --page 1 --color 0,0,0 " + Ops +
                                  " 2>/dev/null",
                              &json);
    EXPECT_EQ(rc, 0) << json;
    return json;
}

} // namespace

TEST(PdfDocDraw, ScriptsOnTurnedPagesReadBackWhereDrawn)
{
    QV_REQUIRE_CORPUS();
    // Four pages turned by 90, 180, 270 and 0 degrees.
    const std::string source = qvtest::CorpusFile("files/sample-habibi-rotated.pdf");
    const std::string dir = qvtest::MakeTempDir();
    for (int page = 1; page <= 4; ++page) {
        const std::string out = dir + "/drawn" + std::to_string(page) + ".pdf";
        std::string json;
        const int rc = RunCommand(Q(Tool()) + " draw " + Q(source) + " " + Q(out) + " --page " + std::to_string(page) +
                                      " --color 0,0,200 " + Q("text:40,60,18,Noto Sans,Latin, words") + " " +
                                      Q("text:40,120,18,Noto Sans,नमस्ते 汉字 مرحبا") + " 2>/dev/null",
                                  &json);
        ASSERT_EQ(rc, 0) << json;
        EXPECT_NE(json.find("\"ok\":true"), std::string::npos) << json;
        EXPECT_EQ(RunCommand("qpdf --check " + Q(out) + " >/dev/null 2>&1"), 0) << page;

        const std::string p = " -f " + std::to_string(page) + " -l " + std::to_string(page) + " ";
        const std::string html = Out("pdftotext -bbox" + p + Q(out) + " -");
        // The first word of each line starts at x 40, its line just below the given top.
        for (auto [word, top] : {std::pair{std::string("Latin,"), 60.0}, {std::string("नमस्ते"), 120.0}}) {
            const size_t at = html.find(">" + word + "<");
            ASSERT_NE(at, std::string::npos) << page << html;
            double x0 = 0, y0 = 0, x1 = 0, y1 = 0;
            const size_t tag = html.rfind("<word ", at);
            std::sscanf(html.c_str() + tag, "<word xMin=\"%lf\" yMin=\"%lf\" xMax=\"%lf\" yMax=\"%lf\"", &x0, &y0, &x1,
                        &y1);
            EXPECT_NEAR(x0, 40, 3) << "page " << page << " " << word;
            EXPECT_NEAR(y0, top, 6) << "page " << page << " " << word;
        }
        const std::string text = Out("pdftotext" + p + Q(out) + " -");
        for (const char* piece : {"words", "汉字", "مرحبا"})
            EXPECT_NE(text.find(piece), std::string::npos) << page << " " << piece << "\n" << text;
        const std::string fonts = Out("pdffonts" + p + Q(out));
        EXPECT_TRUE(std::regex_search(fonts, std::regex("CID TrueType +Identity-H +yes +yes +yes"))) << fonts;
    }
}

// Symbols drawn after letters in Helvetica take installed faces that have them: both peers draw
// their ink beside the letters' (the letters drawn alone are the measure) and pdftotext reads them.
TEST(PdfDocDraw, SymbolsAfterLettersAreDrawnInFacesThatHaveThem)
{
    ASSERT_TRUE(qvtest::RequireTools({"pdftoppm", "pdftotext", "mutool"}));
    const std::string source = qvtest::DataFile("text-field-helv.pdf");
    const std::string dir = qvtest::MakeTempDir();
    // The line's box on the 300 x 100 page (PDF points): 14 pt text whose top is 10 pt down.
    const std::vector<double> line{15, 66, 295, 92};
    auto draw = [&](const std::string& Text, const std::string& Out) {
        DrawInBlack(source, Out, Q("text:20,10,14,Helvetica," + Text));
    };
    int n = 0;
    for (const auto& [letters, symbols] : {std::pair<std::string, std::string>{"OK", " \U0001F44D \U0001D11E"},
                                           {"Ωω", " \U0001F44D"}}) {
        const std::string value = letters + symbols;
        SCOPED_TRACE(value);
        const std::string bare = dir + "/letters" + std::to_string(++n) + ".pdf";
        const std::string out = dir + "/symbols" + std::to_string(n) + ".pdf";
        draw(letters, bare);
        draw(value, out);
        EXPECT_NE(Out("pdftotext " + Q(out) + " -").find(value), std::string::npos);
        for (const bool poppler : {true, false}) {
            SCOPED_TRACE(poppler ? "pdftoppm" : "mutool");
            const auto render = poppler ? qvtest::RenderWithPdftoppm : qvtest::RenderWithMutool;
            EXPECT_GT(qvtest::InkIn(render(out, 1, nullptr), line, 0), qvtest::InkIn(render(bare, 1, nullptr), line, 0) + 15);
        }
    }
}

// Characters no installed font has are left out of drawn text and named under "unshown": the
// page reads back (pdftotext, pdfdoc text) and looks (pdftoppm, mutool) as if they had never
// been asked for, instead of showing the face's missing glyph that reads as another character.
TEST(PdfDocDraw, CharactersNoFontHasAreLeftOutAndNamed)
{
    ASSERT_TRUE(qvtest::RequireTools({"pdftoppm", "pdftotext", "mutool"}));
    const std::string source = qvtest::DataFile("text-field-helv.pdf");
    const std::string dir = qvtest::MakeTempDir();
    const std::vector<double> line{15, 66, 295, 92};
    auto draw = [&](const std::string& Text, const std::string& Out) {
        return qvtest::ParseJson(
            DrawInBlack(source, Out, Q("line:10,95,20,95") + " " + Q("text:20,10,14,Helvetica," + Text)));
    };
    struct TCase {
        std::string Text, Shown, Unshown;
    } cases[] = {
        // U+0378 and U+0379 are unassigned: no face has them.
        {"A\u0378B\u0379C\u0378", "ABC", "\u0378\u0379"},
        {"\u0379OK", "OK", "\u0379"},
        {"OK \U0001F44D", "OK \U0001F44D", ""},
    };
    int n = 0;
    for (const TCase& c : cases) {
        SCOPED_TRACE(c.Text);
        const std::string out = dir + "/asked" + std::to_string(++n) + ".pdf";
        const std::string shown = dir + "/shown" + std::to_string(n) + ".pdf";
        const qvtest::JsonValue result = draw(c.Text, out);
        ASSERT_TRUE(result["ok"].boolean);
        if (c.Unshown.empty()) {
            EXPECT_TRUE(result["unshown"].items.empty()) << result["unshown"][0]["characters"].text;
        } else {
            ASSERT_EQ(result["unshown"].items.size(), 1u);
            // The text is the second operation.
            EXPECT_EQ(result["unshown"][0]["operation"].number, 2);
            EXPECT_EQ(result["unshown"][0]["characters"].text, c.Unshown);
        }
        EXPECT_EQ(Out("pdftotext " + Q(out) + " -"), c.Shown + "\n\n\f");
        const qvtest::JsonValue text = qvtest::ParseJson(Out(Q(Tool()) + " text " + Q(out)));
        ASSERT_EQ(text["pages"].items.size(), 1u);
        EXPECT_EQ(text["pages"][0].text, c.Shown + "\n");
        if (c.Shown == c.Text)
            continue;
        draw(c.Shown, shown);
        for (const bool poppler : {true, false}) {
            SCOPED_TRACE(poppler ? "pdftoppm" : "mutool");
            const auto render = poppler ? qvtest::RenderWithPdftoppm : qvtest::RenderWithMutool;
            const qvtest::TRaster asked = render(out, 1, nullptr), bare = render(shown, 1, nullptr);
            EXPECT_GT(qvtest::InkIn(bare, line, 0), 15);
            EXPECT_TRUE(asked.Pixels == bare.Pixels);
        }
    }
}

TEST(PdfDocDraw, BadInputFailsWithItsMessage)
{
    QV_REQUIRE_CORPUS();
    const std::string source = qvtest::CorpusFile("files/sample-habibi-rotated.pdf");
    const std::string dir = qvtest::MakeTempDir();
    const std::string junk = dir + "/junk.pdf";
    std::system(("printf 'not a pdf' > " + Q(junk)).c_str());
    struct TCase {
        std::string Args;
        int Code;
    } cases[] = {
        {Q(junk) + " " + Q(dir + "/a.pdf") + " --page 1 line:1,2,3,4", 1},
        {Q(source) + " " + Q(dir + "/b.pdf") + " --page 9 line:1,2,3,4", 1},
        {Q(source) + " " + Q(dir + "/c.pdf") + " --page 1 curve:1,2", 1},
        {Q(source) + " " + Q(dir + "/e.pdf") + " --page 1 image:1,2,30,40," + Q(junk), 1},
        {Q(source) + " --page 1", 2},
    };
    for (const TCase& c : cases) {
        std::string out;
        const int rc = RunCommand(Q(Tool()) + " draw " + c.Args + " 2>/dev/null", &out);
        EXPECT_EQ(rc, c.Code) << c.Args << "\n" << out;
        if (c.Code == 1) {
            EXPECT_NE(out.find("\"ok\":false"), std::string::npos) << c.Args << "\n" << out;
            EXPECT_NE(out.find("\"error\":\""), std::string::npos) << out;
        }
    }
}
