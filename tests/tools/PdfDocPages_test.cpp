// pdfdoc pages and merge against the same edits made by qpdf: page count, the text and the
// rendering of every page, boxes and rotation as pdfinfo reads them, bookmarks as qpdf lists them.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>
#include <functional>
#include <map>
#include <string>
#include <unistd.h>
#include <vector>

#include "support/OutlineSupport.h"
#include "support/PDObjectsSupport.h"
#include "support/PdfFixtures.h"
#include "support/TestSupport.h"
#include "support/WriterSupport.h"

namespace {

using qvtest::JsonValue;
using qvtest::RunCommand;

constexpr const char* kNine = "files/qpdf-image-streams-small.pdf";
constexpr const char* kFour = "files/sample-pdflatex-4-pages.pdf";
constexpr const char* kGoTo = "files/sample-pdflatex-outline.pdf";
constexpr const char* kNested = "files/sample-mistitled_outlines_example.pdf";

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

// Runs pdfdoc; answers its JSON line.
JsonValue PdfDoc(const std::string& Args)
{
    std::string out;
    const int rc = RunCommand(Q(Tool()) + " " + Args + " 2>/dev/null", &out);
    EXPECT_EQ(rc, 0) << Args << "\n" << out;
    return qvtest::ParseJson(out);
}

// Text and a small greyscale rendering of each page.
std::vector<std::string> Looks(const std::string& Path)
{
    std::vector<std::string> pages = qvtest::PdftotextPages(Path);
    // One rendering run for all pages; one digest line per page, in page order.
    const std::string dir = qvtest::MakeTempDir();
    std::string digests;
    RunCommand("pdftoppm -q -r 12 -gray " + Q(Path) + " " + Q(dir + "/p") + " && cd " + Q(dir) +
                   " && ls | sort -V | xargs md5sum",
               &digests);
    size_t line = 0;
    for (size_t p = 0; p < pages.size(); ++p) {
        const size_t end = digests.find('\n', line);
        pages[p] += "\n#" + digests.substr(line, std::min(end, digests.size()) - line).substr(0, 32);
        line = end == std::string::npos ? digests.size() : end + 1;
    }
    return pages;
}

void ExpectLikeReference(const std::string& Out, const std::string& Ref, int Count)
{
    std::string check;
    EXPECT_TRUE(qvtest::QpdfCheckClean(Out, "", &check)) << check;
    EXPECT_EQ(qvtest::QpdfPageCount(Out), qvtest::QpdfPageCount(Ref));
    EXPECT_EQ(Count, qvtest::QpdfPageCount(Ref));
    EXPECT_EQ(Looks(Out), Looks(Ref));
}

struct Target {
    int Level = 0;
    std::string Title;
    int Page = 0;
    bool operator==(const Target&) const = default;
};

std::ostream& operator<<(std::ostream& Out, const Target& T)
{
    return Out << "{" << T.Level << ", " << T.Title << ", " << T.Page << "}";
}

// Each outline item with the page its destination's page object has among the pages.
std::vector<Target> Targets(const std::string& Path)
{
    std::string json;
    RunCommand("qpdf --json=2 --json-key=outlines --json-key=pages " + Q(Path) + " 2>/dev/null", &json);
    const JsonValue root = qvtest::ParseJson(json);
    std::map<std::string, int> pages;
    for (size_t i = 0; i < root["pages"].items.size(); ++i)
        pages[root["pages"][i]["object"].text] = static_cast<int>(i) + 1;
    std::vector<Target> out;
    std::function<void(const JsonValue&, int)> walk = [&](const JsonValue& Items, int Level) {
        for (const JsonValue& item : Items.items) {
            const JsonValue& dest = item["dest"];
            const JsonValue& array = dest.kind == JsonValue::Object ? dest["/D"] : dest;
            const auto it = array.items.empty() ? pages.end() : pages.find(array[0].text);
            out.push_back({Level, item["title"].text, it == pages.end() ? 0 : it->second});
            walk(item["kids"], Level + 1);
        }
    };
    walk(root["outlines"], 0);
    return out;
}

} // namespace

TEST(PdfDocPages, EditsMatchQpdf)
{
    QV_REQUIRE_CORPUS();
    ASSERT_EQ(access(Tool().c_str(), X_OK), 0) << Tool();
    const std::string in = qvtest::CorpusFile(kNine);
    const std::string other = qvtest::CorpusFile(kFour);
    const std::string dir = qvtest::MakeTempDir();
    struct Case {
        std::string Op;
        std::string QpdfPages;
    };
    const Case cases[] = {
        {"delete:4,2", Q(in) + " 1,3,5-z"},
        {"move:5:1", Q(in) + " 5,1-4,6-z"},
        {"insert:2:" + other + ":1-3", Q(in) + " 1-2 " + Q(other) + " 1-3 " + Q(in) + " 3-z"},
        {"extract:2-3", Q(in) + " 2-3"},
        {"move:2:9", Q(in) + " 1,3-9,2"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.Op);
        const std::string out = dir + "/out.pdf";
        const std::string ref = dir + "/ref.pdf";
        ASSERT_EQ(RunCommand("qpdf --empty --pages " + c.QpdfPages + " -- " + Q(ref)), 0);
        const JsonValue line = PdfDoc("pages " + Q(in) + " " + Q(out) + " " + Q(c.Op));
        ASSERT_TRUE(line["ok"].boolean);
        ExpectLikeReference(out, ref, static_cast<int>(line["pages"].number));
    }
}

// A deleted page leaves an outline that readers read: the items that led to it (by /Dest, go-to
// actions and names) lead to no page, the others to the pages they led to; nothing leads to the
// deleted page, so its object is not written at all.
TEST(PdfDocPages, DeletedPageLeavesTheOutlineReadable)
{
    ASSERT_TRUE(qvtest::RequireTools({"mutool", "qpdf", "pdftotext"}));
    const std::string in = qvtest::DataFile("outline-book.pdf");
    const std::string out = qvtest::MakeTempDir() + "/out.pdf";
    const JsonValue line = PdfDoc("pages " + Q(in) + " " + Q(out) + " delete:3");
    ASSERT_TRUE(line["ok"].boolean);

    std::vector<qvtest::OutlineLine> want = qvtest::MutoolOutline(in);
    ASSERT_EQ(want.size(), 25u);
    for (qvtest::OutlineLine& item : want)
        item.page = item.page == 3 ? 0 : item.page > 3 ? item.page - 1 : item.page;
    std::string errors;
    EXPECT_EQ(qvtest::MutoolOutline(out, &errors), want);
    EXPECT_EQ(errors.find("error"), std::string::npos) << errors;
    std::string check;
    EXPECT_TRUE(qvtest::QpdfCheckClean(out, "", &check)) << check;
    std::vector<std::string> pages = qvtest::PdftotextPages(in);
    ASSERT_EQ(pages.size(), 14u);
    pages.erase(pages.begin() + 2);
    EXPECT_EQ(qvtest::PdftotextPages(out), pages);

    int pageObjects = 0;
    for (const auto& [name, value] : qvtest::QpdfObjects(out))
        pageObjects += value["/Type"].text == "/Page";
    EXPECT_EQ(pageObjects, 13);
}

// Outline items that give their page as a number (counted from 0) follow their pages through a
// deletion, a move and a new page: mutool takes each to the page it led to, an item of a deleted
// page to no page, and reads the whole outline without an error.
TEST(PdfDocPages, NumberedDestinationsFollowTheirPages)
{
    ASSERT_TRUE(qvtest::RequireTools({"mutool", "qpdf"}));
    const std::string in = qvtest::DataFile("dests-page-numbers.pdf");
    const std::string out = qvtest::MakeTempDir() + "/out.pdf";
    const struct {
        const char* Op;
        std::vector<int> Pages;  // the page of items "Page 1" to "Page 4", 0 for none
    } cases[] = {
        {"delete:2", {1, 0, 2, 3}},
        {"delete:1-2", {0, 0, 1, 2}},
        {"move:4:1", {2, 3, 4, 1}},
        {"blank:2", {1, 2, 4, 5}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.Op);
        ASSERT_TRUE(PdfDoc("pages " + Q(in) + " " + Q(out) + " " + c.Op)["ok"].boolean);
        std::string errors, check;
        const std::vector<qvtest::OutlineLine> items = qvtest::MutoolOutline(out, &errors);
        ASSERT_EQ(items.size(), 4u) << errors;
        for (size_t i = 0; i < items.size(); ++i) {
            EXPECT_EQ(items[i].title, "Page " + std::to_string(i + 1));
            EXPECT_EQ(items[i].page, c.Pages[i]) << items[i].title;
        }
        EXPECT_EQ(errors.find("error"), std::string::npos) << errors;
        EXPECT_TRUE(qvtest::QpdfCheckClean(out, "", &check)) << check;
    }
}

TEST(PdfDocPages, BlankRotateAndCrop)
{
    QV_REQUIRE_CORPUS();
    const std::string in = qvtest::CorpusFile(kFour);
    const std::string out = qvtest::MakeTempDir() + "/out.pdf";
    const JsonValue line =
        PdfDoc("pages " + Q(in) + " " + Q(out) + " blank:1 rotate:1-3:270 crop:4:10,20,300,400");
    ASSERT_TRUE(line["ok"].boolean);
    EXPECT_EQ(line["pages"].number, 5);
    EXPECT_EQ(qvtest::QpdfPageCount(out), 5);
    std::string check;
    EXPECT_TRUE(qvtest::QpdfCheckClean(out, "", &check)) << check;
    std::string boxes;
    RunCommand("pdfinfo -f 1 -l 5 -box " + Q(out), &boxes);
    for (int p = 1; p <= 5; ++p) {
        const std::string rot = "Page    " + std::to_string(p) + " rot:   " + (p <= 3 ? "270" : "0");
        EXPECT_NE(boxes.find(rot), std::string::npos) << rot << "\n" << boxes;
    }
    EXPECT_NE(boxes.find("Page    4 CropBox:      10.00    20.00   300.00   400.00"), std::string::npos) << boxes;
    // The blank page has the size of page 1 and nothing on it.
    const std::vector<std::string> looks = Looks(out);
    ASSERT_EQ(looks.size(), 5u);
    EXPECT_EQ(looks[1].substr(0, looks[1].find('#')), "\n");

    // A page the document does not have fails with the component's message and writes nothing,
    // also where the component leaves the document as it is (moving, inserting after it).
    const struct {
        std::string Op;
        const char* Error;
    } bad[] = {
        {"delete:9", "Invalid page number (9)"},
        {"move:1:99", "Invalid page number (99)"},
        {"move:5:1", "Invalid page number (5)"},
        {"move:1:0", "Invalid page number (0)"},
        {"insert:5:" + in, "Invalid page number (5)"},
        {"insert:-1:" + in, "Invalid page number (-1)"},
    };
    for (const auto& b : bad) {
        SCOPED_TRACE(b.Op);
        std::string text;
        EXPECT_EQ(RunCommand(Q(Tool()) + " pages " + Q(in) + " " + Q(out + "2") + " " + Q(b.Op), &text), 1);
        const JsonValue line = qvtest::ParseJson(text);
        EXPECT_FALSE(line["ok"].boolean);
        EXPECT_EQ(line["error"].text, b.Error) << text;
        EXPECT_NE(access((out + "2").c_str(), F_OK), 0);
    }
}

TEST(PdfDocPages, MergeMatchesQpdfWithBookmarks)
{
    QV_REQUIRE_CORPUS();
    const std::string a = qvtest::CorpusFile(kGoTo);
    const std::string b = qvtest::CorpusFile(kNested);
    const std::string c = qvtest::CorpusFile(kNine);
    const std::string dir = qvtest::MakeTempDir();
    const std::string out = dir + "/merged.pdf";
    const std::string ref = dir + "/ref.pdf";
    ASSERT_EQ(RunCommand("qpdf --empty --pages " + Q(a) + " " + Q(b) + " " + Q(c) + " -- " + Q(ref)), 0);
    const JsonValue line = PdfDoc("merge " + Q(out) + " " + Q(a) + " " + Q(b) + " " + Q(c));
    ASSERT_TRUE(line["ok"].boolean);
    ExpectLikeReference(out, ref, static_cast<int>(line["pages"].number));

    std::vector<Target> want;
    int offset = 0;
    for (const std::string& source : {a, b, c}) {
        for (Target t : Targets(source)) {
            EXPECT_GT(t.Page, 0) << t;
            t.Page += offset;
            want.push_back(t);
        }
        offset += qvtest::QpdfPageCount(source);
    }
    EXPECT_EQ(Targets(out), want);
    ASSERT_EQ(line["bookmarks"].items.size(), want.size());
    for (size_t i = 0; i < want.size(); ++i)
        EXPECT_EQ(line["bookmarks"][i].text, want[i].Title) << i;
}

// Three hundred one-page files merged under a limit of 64 open files, as a shell's ulimit sets
// it: every page in order and a clean file.
TEST(PdfDocPages, MergeOfManyFilesUnderALowLimitOfOpenFiles)
{
    constexpr int kFiles = 300;
    const std::string dir = qvtest::MakeTempDir();
    std::string args;
    for (int i = 1; i <= kFiles; ++i) {
        const std::string pdf = qvtest::TextPagePdf("Source " + std::to_string(i));
        const std::string file = dir + "/p" + std::to_string(i) + ".pdf";
        qvtest::WriteFileBytes(file, qv::Bytes(pdf.begin(), pdf.end()));
        args += " " + Q(file);
    }
    const std::string out = dir + "/merged.pdf";
    std::string json;
    const int rc = RunCommand("ulimit -n 64 && " + Q(Tool()) + " merge " + Q(out) + args + " 2>/dev/null", &json);
    ASSERT_EQ(rc, 0) << json;
    const JsonValue line = qvtest::ParseJson(json);
    ASSERT_TRUE(line["ok"].boolean) << json;
    EXPECT_EQ(line["pages"].number, kFiles);
    std::string check;
    EXPECT_TRUE(qvtest::QpdfCheckClean(out, "", &check)) << check;
    const std::vector<std::string> pages = qvtest::PdftotextPages(out);
    ASSERT_EQ(pages.size(), static_cast<size_t>(kFiles));
    for (int i = 0; i < kFiles; ++i)
        EXPECT_EQ(pages[static_cast<size_t>(i)], "Source " + std::to_string(i + 1) + "\n\n") << i;
}

TEST(PdfDocPages, ExportAndElementsAsTheDriverContractSays)
{
    QV_REQUIRE_CORPUS();
    ASSERT_TRUE(qvtest::RequireTool("tiffinfo"));
    const std::string file = qvtest::CorpusFile("files/sample-pdflatex-4-pages.pdf");
    const std::string dir = qvtest::MakeTempDir();
    // A multi-page TIFF is OUT itself; other formats put the page number before OUT's extension.
    EXPECT_TRUE(PdfDoc("export --format tiff " + Q(file) + " " + Q(dir + "/all.tiff"))["ok"].boolean);
    std::string info;
    RunCommand("tiffinfo " + Q(dir + "/all.tiff") + " 2>/dev/null | grep -c 'TIFF Directory'", &info);
    EXPECT_EQ(std::atoi(info.c_str()), 4);
    const JsonValue jpeg = PdfDoc("export --format jpeg --pages 2-3 " + Q(file) + " " + Q(dir + "/p.jpg"));
    ASSERT_EQ(jpeg["files"].items.size(), 2u);
    EXPECT_EQ(jpeg["files"][0].text, dir + "/p2.jpg");
    EXPECT_EQ(jpeg["files"][1].text, dir + "/p3.jpg");
    std::string listing;
    RunCommand("ls -A " + Q(dir), &listing);
    EXPECT_EQ(listing, "all.tiff\np2.jpg\np3.jpg\n");

    const JsonValue elements = PdfDoc("elements --page 1 " + Q(qvtest::CorpusFile("files/sample-pdflatex-image.pdf")));
    ASSERT_FALSE(elements["elements"].items.empty());
    for (const JsonValue& e : elements["elements"].items) {
        EXPECT_EQ(e["page"].number, 1);
        EXPECT_TRUE(e["kind"].text == "image" || e["kind"].text == "text") << e["kind"].text;
        ASSERT_EQ(e["rect"].items.size(), 4u);
        EXPECT_GE(e["rect"][2].number, 0);
        EXPECT_GE(e["rect"][3].number, 0);
    }
}
