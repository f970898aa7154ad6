// pdfdoc watermark on corpus files, judged by pdftotext (where the text lands), pdftoppm (over or
// under the page's ink), pdffonts and qpdf (one embedded program) and pdfimages (pictures).
#include <gtest/gtest.h>

#include <QImage>

#include <algorithm>
#include <cstdlib>
#include <regex>
#include <sstream>
#include <string>
#include <unistd.h>
#include <vector>

#include "support/CanvasSupport.h"
#include "support/PDObjectsSupport.h"
#include "support/TestSupport.h"
#include "support/WriterSupport.h"

namespace {

using qvtest::RunCommand;

// The tests below hard-code facts about these files: 117 pages in the first, four differently
// turned pages in the second, four pages in the third. Swapping a file means changing those
// numbers too.
constexpr const char* kGeoTopo = "files/sample-GeoTopo-komprimiert.pdf";
constexpr const char* kRotated = "files/sample-habibi-rotated.pdf";
constexpr const char* kFour = "files/sample-pdflatex-4-pages.pdf";

// Quotes S for the shell. Within single quotes only the quote itself needs care: it closes the
// string, adds an escaped quote and opens the string again, so a'b becomes 'a'\''b'.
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

// Runs pdfdoc watermark IN OUT ARGS; answers its JSON line after checking OUT with qpdf.
qvtest::JsonValue Watermark(const std::string& In, const std::string& Out, const std::string& Args)
{
    std::string out;
    // Args goes into the command line unquoted so that it can carry several options. Callers must
    // quote any value holding spaces or shell signs themselves.
    const int rc = RunCommand(Q(Tool()) + " watermark " + Q(In) + " " + Q(Out) + " " + Args + " 2>/dev/null", &out);
    // EXPECT rather than ASSERT, because an ASSERT can only be used in a function returning void.
    // After a failure the run goes on to the qpdf check and the parsing.
    EXPECT_EQ(rc, 0) << Args << "\n" << out;
    std::string report;
    EXPECT_TRUE(qvtest::QpdfCheckClean(Out, "", &report)) << report;
    return qvtest::ParseJson(out);
}

struct TBox {
    // The box starts inside out, so the first word merged by min and max replaces all four limits,
    // and Empty() holds until then.
    double XMin = 1e9, YMin = 1e9, XMax = -1e9, YMax = -1e9;
    bool Empty() const { return XMin > XMax; }
};

// The page size and the box around the words of one line of page Page that together read Text.
TBox LineBox(const std::string& Pdf, int Page, const std::string& Text, double& Width, double& Height)
{
    std::string xml;
    RunCommand("pdftotext -bbox -f " + std::to_string(Page) + " -l " + std::to_string(Page) + " " + Q(Pdf) + " -", &xml);
    std::smatch m;
    static const std::regex page("<page width=\"([0-9.]+)\" height=\"([0-9.]+)\">");
    // Width and Height keep the caller's values if no page element is found. The command asks for
    // a single page, so the first match is the wanted one.
    if (std::regex_search(xml, m, page)) {
        Width = std::stod(m[1]);
        Height = std::stod(m[2]);
    }
    // Group 5 is the word as written in the XML, with entities left undecoded. A Text holding & or
    // < would therefore not match.
    static const std::regex word(
        "<word xMin=\"([-0-9.]+)\" yMin=\"([-0-9.]+)\" xMax=\"([-0-9.]+)\" yMax=\"([-0-9.]+)\">([^<]*)</word>");
    std::vector<std::pair<std::string, TBox>> words;
    for (std::sregex_iterator it(xml.begin(), xml.end(), word), end; it != end; ++it)
        words.push_back({(*it)[5], {std::stod((*it)[1]), std::stod((*it)[2]), std::stod((*it)[3]), std::stod((*it)[4])}});
    // Tries each word as the start and appends followers until the joined text is at least as long
    // as Text. For "DRAFT 3/117", "DRAFT" has 5 of 11 characters, so "3/117" is added and the
    // strings match. A longer or different result moves the start on by one word; the first match
    // wins.
    for (size_t i = 0; i < words.size(); ++i) {
        std::string joined;
        TBox box;
        for (size_t j = i; j < words.size() && joined.size() < Text.size(); ++j) {
            joined += (j > i ? " " : "") + words[j].first;
            const TBox& w = words[j].second;
            box = {std::min(box.XMin, w.XMin), std::min(box.YMin, w.YMin), std::max(box.XMax, w.XMax),
                   std::max(box.YMax, w.YMax)};
        }
        if (joined == Text)
            return box;
    }
    // No match gives the inside-out box, so callers must test Empty() before computing with its
    // limits.
    return {};
}

int Count(const std::string& Text, const std::string& What)
{
    int n = 0;
    // Counts matches that do not overlap: "aa" occurs twice in "aaaa". What must not be empty, or
    // the position would never advance.
    for (size_t at = 0; (at = Text.find(What, at)) != std::string::npos; at += What.size())
        ++n;
    return n;
}

} // namespace

TEST(PdfDocWatermark, DraftCentredOnEveryPageWithOneFontProgram)
{
    ASSERT_TRUE(qvtest::RequireCorpus());
    const std::string dir = qvtest::MakeTempDir();
    const std::string out = dir + "/draft.pdf";
    // The single quotes keep the shell from taking < and > as redirections. On page 3 the
    // placeholders are expected to yield "DRAFT 3/117".
    const qvtest::JsonValue r = Watermark(qvtest::CorpusFile(kGeoTopo), out, "--text 'DRAFT <%PageNo%>/<%TotPage%>'");
    EXPECT_EQ(r["pages"].number, 117);
    EXPECT_EQ(r["watermarked"].number, 117);
    // The text grows from "1/117" to "117/117", so the sampled pages also show that centring
    // follows the width of each page's own text.
    for (int page : {1, 3, 117}) {
        double w = 0, h = 0;
        const std::string text = "DRAFT " + std::to_string(page) + "/117";
        const TBox box = LineBox(out, page, text, w, h);
        ASSERT_FALSE(box.Empty()) << text;
        EXPECT_NEAR((box.XMin + box.XMax) / 2, w / 2, 2) << text;
        EXPECT_NEAR((box.YMin + box.YMax) / 2, h / 2, 2) << text;
    }
    // The installed face behind Arial, embedded: one font object more than the file had.
    auto fontLines = [](const std::string& Pdf) {
        std::string text;
        RunCommand("pdffonts " + Q(Pdf), &text);
        std::vector<std::string> rows;
        std::istringstream lines(text);
        // Without the object number and generation, which a save renumbers.
        for (std::string line; std::getline(lines, line);) {
            std::istringstream cols(line);
            std::vector<std::string> c;
            for (std::string w; cols >> w;)
                c.push_back(w);
            std::string row;
            // Writing i + 2 < c.size() avoids the unsigned wrap that c.size() - 2 would give on a
            // row of fewer than two words. Joining with single spaces makes rows comparable
            // whatever the column padding.
            for (size_t i = 0; i + 2 < c.size(); ++i)
                row += c[i] + " ";
            rows.push_back(row);
        }
        return rows;
    };
    std::vector<std::string> had = fontLines(qvtest::CorpusFile(kGeoTopo));
    std::vector<std::string> added;
    // Each output row uses up one equal row of the input, so duplicates are counted: two equal
    // rows before and three after leave one added. The header rows cancel out in the same way.
    for (const std::string& line : fontLines(out)) {
        const auto it = std::find(had.begin(), had.end(), line);
        if (it == had.end())
            added.push_back(line);
        else
            had.erase(it);
    }
    ASSERT_EQ(added.size(), 1u);
    std::istringstream cols(added[0]);
    std::vector<std::string> c;
    for (std::string w; cols >> w;)
        c.push_back(w);
    ASSERT_GE(c.size(), 6u) << added[0];
    EXPECT_EQ(c[1], "TrueType") << added[0];
    // With the object number and generation dropped, a row ends in emb, sub and uni, so the third
    // from the end says whether the font is embedded. Counting from the end still works if an
    // earlier column holds several words.
    EXPECT_EQ(c[c.size() - 3], "yes") << added[0];
    std::string json;
    RunCommand("qpdf --json=2 --json-key=qpdf " + Q(out), &json);
    const std::string original = [&] {
        std::string j;
        RunCommand("qpdf --json=2 --json-key=qpdf " + Q(qvtest::CorpusFile(kGeoTopo)), &j);
        return j;
    }();
    // The search runs on qpdf's JSON because a dictionary inside a compressed object stream would
    // not show in the raw bytes. One more key than before means the pages share one program; a
    // separate one per page would add 117.
    EXPECT_EQ(Count(json, "\"/FontFile2\""), Count(original, "\"/FontFile2\"") + 1);
}

TEST(PdfDocWatermark, TurnedPagesUseTheirDisplayedSize)
{
    ASSERT_TRUE(qvtest::RequireCorpus());
    const std::string out = qvtest::MakeTempDir() + "/turned.pdf";
    Watermark(qvtest::CorpusFile(kRotated), out, "--text 'Seen <%PageNo%>' --size 36");
    // The pages are turned by 90, 180, 270 and 0 degrees.
    for (int page = 1; page <= 4; ++page) {
        double w = 0, h = 0;
        const TBox box = LineBox(out, page, "Seen " + std::to_string(page), w, h);
        ASSERT_FALSE(box.Empty()) << page;
        // pdftotext gives the unturned size and the words as displayed.
        std::string info;
        RunCommand("pdfinfo -f " + std::to_string(page) + " -l " + std::to_string(page) + " " + Q(out), &info);
        const size_t at = info.find(" rot:");
        ASSERT_NE(at, std::string::npos);
        // The offset 5 is the length of " rot:", and atoi skips the padding before the number.
        const int rot = std::atoi(info.c_str() + at + 5);
        // A quarter turn exchanges the sides: a 612 by 792 page is displayed as 792 by 612, so the
        // expected centre becomes 396, 306.
        if (rot == 90 || rot == 270)
            std::swap(w, h);
        EXPECT_NEAR((box.XMin + box.XMax) / 2, w / 2, 2) << page;
        EXPECT_NEAR((box.YMin + box.YMax) / 2, h / 2, 2) << page;
        // Upright for the reader: wider than tall.
        EXPECT_GT(box.XMax - box.XMin, box.YMax - box.YMin) << page;
    }
}

TEST(PdfDocWatermark, OverOrUnderThePageInk)
{
    ASSERT_TRUE(qvtest::RequireCorpus());
    const std::string dir = qvtest::MakeTempDir();
    const std::string in = qvtest::CorpusFile(kFour);
    const std::string over = dir + "/over.pdf", under = dir + "/under.pdf";
    // Large letters give many pixels where the red meets the page's text, which the minimum of 100
    // below relies on.
    const std::string args = "--pages 1 --text WWWW --size 150 --color ff0000 --embed none";
    Watermark(in, over, args);
    Watermark(in, under, args + " --under");
    const qvtest::TRaster plain = qvtest::RenderWithPdftoppm(in, 1);
    const qvtest::TRaster top = qvtest::RenderWithPdftoppm(over, 1);
    const qvtest::TRaster bottom = qvtest::RenderWithPdftoppm(under, 1);
    ASSERT_FALSE(plain.Empty() || top.Empty() || bottom.Empty());
    // Where the page has ink and the watermark paints red: red over it, ink under it.
    int shared = 0, inkShown = 0;
    for (int y = 0; y < plain.Height; ++y)
        for (int x = 0; x < plain.Width; ++x) {
            const std::vector<int> p = plain.At(x, y), t = top.At(x, y), b = bottom.At(x, y);
            const bool ink = p[0] < 100 && p[1] < 100 && p[2] < 100;
            // The limits leave out blended pixels at glyph edges. A pixel that is black in the
            // input, red in the first output and black in the second raises both counters.
            const bool red = t[0] > 200 && t[1] < 60 && t[2] < 60;
            if (!ink || !red)
                continue;
            ++shared;
            inkShown += b[0] < 100 && b[1] < 100 && b[2] < 100 ? 1 : 0;
        }
    // This is the check for drawing over the page: a watermark beneath the ink would leave these
    // pixels dark, and they would not be counted.
    ASSERT_GT(shared, 100);
    EXPECT_GT(inkShown, shared * 9 / 10);
}

TEST(PdfDocWatermark, PicturesOnEveryPage)
{
    ASSERT_TRUE(qvtest::RequireCorpus());
    const std::string dir = qvtest::MakeTempDir();
    QImage picture(40, 20, QImage::Format_ARGB32);
    picture.fill(qRgba(0, 0, 255, 255));
    ASSERT_TRUE(picture.save(QString::fromStdString(dir + "/p.jpg"), "JPEG"));
    ASSERT_TRUE(picture.save(QString::fromStdString(dir + "/p.png"), "PNG"));
    for (const char* kind : {"jpg", "png"}) {
        const std::string out = dir + "/picture-" + kind + ".pdf";
        Watermark(qvtest::CorpusFile(kFour), out, std::string("--image ") + Q(dir + "/p." + kind) + " --at 20,20");
        std::string list;
        RunCommand("pdfimages -list " + Q(out), &list);
        for (int page = 1; page <= 4; ++page) {
            // The leading line break ties the page number to the first column, so a number
            // elsewhere in a row cannot match. The 40 and 20 are the picture's width and height
            // set above.
            const std::regex row("\\n\\s*" + std::to_string(page) + "\\s+\\d+\\s+image\\s+40\\s+20\\s+rgb");
            EXPECT_TRUE(std::regex_search(list, row)) << kind << " page " << page << "\n" << list;
        }
    }
    // A picture Qt cannot read is an error, not an empty watermark.
    std::string line;
    // Runs the tool directly because Watermark() expects exit code 0 and a valid output file.
    EXPECT_EQ(RunCommand(Q(Tool()) + " watermark " + Q(qvtest::CorpusFile(kFour)) + " " + Q(dir + "/x.pdf") +
                             " --image " + Q(dir + "/none.png") + " 2>/dev/null",
                         &line),
              1);
    EXPECT_NE(line.find("\"ok\":false"), std::string::npos) << line;
}

TEST(PdfDocWatermark, ClearRectangleOverText)
{
    ASSERT_TRUE(qvtest::RequireCorpus());
    const std::string out = qvtest::MakeTempDir() + "/rect.pdf";
    const std::string in = qvtest::CorpusFile(kFour);
    std::string before;
    RunCommand("pdftotext -f 1 -l 1 " + Q(in) + " -", &before);
    Watermark(in, out, "--rect 0,0,612,792 --fill none --stroke ff0000 --pen 4");
    std::string after;
    RunCommand("pdftotext -f 1 -l 1 " + Q(out) + " -", &after);
    // Equal text shows that the rectangle neither removed nor added any words on the page.
    EXPECT_EQ(after, before);
    const qvtest::TRaster plain = qvtest::RenderWithPdftoppm(in, 1);
    const qvtest::TRaster drawn = qvtest::RenderWithPdftoppm(out, 1);
    // The middle of the page is what it was; the edge is red.
    EXPECT_EQ(drawn.At(306, 396), plain.At(306, 396));
    // The probes treat one pixel as one point. Half of a 4-point stroke centred on the page edge
    // falls inside the page, which covers pixel row 1.
    EXPECT_EQ(drawn.At(306, 1), (std::vector<int>{255, 0, 0}));
}
