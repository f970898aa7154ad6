// pdfprobe --pages over the corpus through the document core: page count, boxes and rotation of
// every page against qpdf (its list of pages, and the pages once it has pushed the inherited
// attributes into them); pdfprobe --text over a corpus document.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>
#include <unistd.h>

#include "support/PDObjectsSupport.h"
#include "support/PagesSupport.h"
#include "support/TestSupport.h"

using namespace qvtest;

namespace {

std::string ProbePath()
{
    return qvtest::ToolPath("pdfprobe", "QV_PDFPROBE");
}

std::vector<double> Numbers(const JsonValue& Box)
{
    std::vector<double> out;
    for (const JsonValue& v : Box.items)
        out.push_back(v.number);
    return out;
}

} // namespace

TEST(PdfProbePages, PagesEqualQpdf)
{
    QV_REQUIRE_CORPUS();
    ASSERT_TRUE(qvtest::RequireTool("qpdf"));
    const std::string probe = ProbePath();
    ASSERT_EQ(access(probe.c_str(), X_OK), 0) << "pdfprobe not found at " << probe;
    const std::string dir = MakeTempDir();
    std::vector<ManifestRow> rows;
    std::vector<std::string> commands;
    for (const ManifestRow& row : ReadManifest()) {
        const std::string out = dir + "/" + std::to_string(rows.size());
        const std::string path = CorpusFile(row.file);
        commands.push_back("timeout 60 '" + probe + "' --pages --password '" + row.password + "' '" + path + "' > " +
                           out + ".probe 2>/dev/null");
        commands.push_back("qpdf --password='" + row.password + "' --json --json-key=pages '" + path + "' > " + out +
                           ".list 2>/dev/null");
        commands.push_back(QpdfPagesCommand(path, row.password, out + ".flat"));
        rows.push_back(row);
    }
    RunInParallel(commands, dir);

    int compared = 0;
    for (size_t i = 0; i < rows.size(); ++i) {
        SCOPED_TRACE(rows[i].file);
        const std::string out = dir + "/" + std::to_string(i);
        JsonValue list, mine;
        try {
            list = ParseJson(ReadFileText(out + ".list"));
            mine = ParseJson(ReadFileText(out + ".probe"));
        } catch (const std::exception&) {
            continue; // qpdf cannot open it, or the probe did not finish (its own test reports that)
        }
        if (!mine["ok"].boolean)
            continue;
        ASSERT_EQ(static_cast<size_t>(mine["pages"].number), list["pages"].items.size());
        std::vector<TPageInfo> expected;
        if (!QpdfPageInfoFromJson(ReadFileText(out + ".flat"), expected))
            continue;
        ASSERT_EQ(mine["page_info"].items.size(), expected.size());
        for (size_t p = 0; p < expected.size(); ++p) {
            const JsonValue& page = mine["page_info"][p];
            EXPECT_EQ(page["error"].text, "") << "page " << p + 1;
            TPageInfo seen{Numbers(page["mediabox"]), Numbers(page["cropbox"]), static_cast<int>(page["rotate"].number)};
            EXPECT_EQ(seen, expected[p]) << "page " << p + 1;
        }
        ++compared;
    }
    EXPECT_GT(compared, 250);
}

// Files of our own whose structure once misled the reader: their pages as qpdf reads them.
TEST(PdfProbePages, FixturePagesEqualQpdf)
{
    ASSERT_TRUE(qvtest::RequireTool("qpdf"));
    const std::string probe = ProbePath();
    for (const char* name : {"hybrid-xrefstm-twice.pdf"}) {
        SCOPED_TRACE(name);
        const std::string path = DataFile(name);
        std::string out;
        ASSERT_EQ(RunCommand("'" + probe + "' --pages '" + path + "'", &out), 0);
        const JsonValue mine = ParseJson(out);
        ASSERT_TRUE(mine["ok"].boolean);
        std::vector<TPageInfo> expected;
        ASSERT_TRUE(QpdfPageInfo(path, expected));
        ASSERT_EQ(mine["page_info"].items.size(), expected.size());
        for (size_t p = 0; p < expected.size(); ++p) {
            const JsonValue& page = mine["page_info"][p];
            TPageInfo seen{Numbers(page["mediabox"]), Numbers(page["cropbox"]), static_cast<int>(page["rotate"].number)};
            EXPECT_EQ(seen, expected[p]) << "page " << p + 1;
        }
    }
    // qpdf's reading of the hybrid file, for the record.
    std::vector<TPageInfo> hybrid;
    ASSERT_TRUE(QpdfPageInfo(DataFile("hybrid-xrefstm-twice.pdf"), hybrid));
    ASSERT_EQ(hybrid.size(), 1u);
    EXPECT_EQ(hybrid[0].MediaBox, (std::vector<double>{0, 0, 200, 300}));
}

// Damaged fixtures both peers read alike: pdfprobe finds the pages pdftotext finds and the same
// words on them (a font without /Subtype shows its text, a leaf typed /Font is a page, a damaged
// number in a path leaves no text behind).
TEST(PdfProbePages, DamagedFixturesReadAsPdftotext)
{
    ASSERT_TRUE(qvtest::RequireTool("pdftotext"));
    const std::string probe = ProbePath();
    const std::pair<const char*, const char*> fixtures[] = {{"number-two-points.pdf", ""},
                                                            {"font-without-subtype.pdf", "Hello PDF-world!"},
                                                            {"page-leaf-wrong-type.pdf", "Hello PDF-world!"}};
    for (const auto& [name, expected] : fixtures) {
        SCOPED_TRACE(name);
        const std::string path = DataFile(name);
        std::string out;
        ASSERT_EQ(RunCommand("'" + probe + "' --pages --text '" + path + "'", &out), 0);
        const JsonValue mine = ParseJson(out);
        ASSERT_TRUE(mine["ok"].boolean);
        const std::vector<std::string> theirs = PdftotextPages(path);
        EXPECT_EQ(mine["pages"].number, static_cast<double>(theirs.size()));
        std::string all;
        for (const std::string& page : theirs)
            all += page;
        EXPECT_EQ(SplitWords(mine["text"].text), SplitWords(all));
        EXPECT_EQ(SplitWords(mine["text"].text), SplitWords(expected));
    }
}

// --text: the exported text of every page, pages apart by form feeds.
TEST(PdfProbePages, TextOfPages)
{
    QV_REQUIRE_CORPUS();
    const std::string probe = ProbePath();
    ASSERT_EQ(access(probe.c_str(), X_OK), 0) << "pdfprobe not found at " << probe;
    std::string out;
    ASSERT_EQ(RunCommand("'" + probe + "' --text '" + CorpusFile("files/sample-pdflatex-4-pages.pdf") + "'", &out), 0);
    const JsonValue line = ParseJson(out);
    ASSERT_EQ(line["ok"].kind, JsonValue::Bool);
    EXPECT_TRUE(line["ok"].boolean);
    EXPECT_EQ(line["pages"].number, 4);
    const std::string& text = line["text"].text;
    EXPECT_EQ(std::count(text.begin(), text.end(), '\f'), 3);
    // Words are separated as set, also where TeX's glue is narrow.
    EXPECT_EQ(text.rfind("Hello, here is some text without a meaning. This text should show what a printed text\n"
                         "will look like at this place.",
                         0),
              0u)
        << text.substr(0, 200);
    // Without the option the field is absent.
    ASSERT_EQ(RunCommand("'" + probe + "' '" + CorpusFile("files/sample-pdflatex-4-pages.pdf") + "'", &out), 0);
    EXPECT_EQ(ParseJson(out).members.count("text"), 0u);
}
