// Merging documents into the component: pages in order, bookmarks copied with their targets
// shifted, checked through qpdf's view of the saved result.
#include <gtest/gtest.h>

#include <exception>
#include <filesystem>
#include <iterator>
#include <memory>
#include <string>
#include <sys/resource.h>
#include <vector>

#include "components/qvCstPDFDoc.h"
#include "core/PDDocument.h"
#include "platform/base/AnsiCodePage.h"
#include "support/PDObjectsSupport.h"
#include "support/PdfFixtures.h"
#include "support/TestSupport.h"
#include "support/WriterSupport.h"

using namespace qv;
using namespace qvtest;

namespace {

constexpr const char* kGoToOutline = "files/sample-pdflatex-outline.pdf";          // /A GoTo items
constexpr const char* kNestedOutline = "files/sample-mistitled_outlines_example.pdf"; // nested items
constexpr const char* kNinePages = "files/qpdf-image-streams-small.pdf";

std::string Quote(const std::string& S)
{
    return "'" + S + "'";
}

struct Target {
    int Level = 0;
    std::string Title;
    int Page = 0; // 1-based page the item's destination names; 0 for none
    bool operator==(const Target&) const = default;
};

std::ostream& operator<<(std::ostream& Out, const Target& T)
{
    return Out << "{" << T.Level << ", " << T.Title << ", " << T.Page << "}";
}

// Every outline item of a file depth first, with the page its /Dest or /A /D names located
// among qpdf's pages.
std::vector<Target> QpdfTargets(const std::string& Path)
{
    std::string json;
    RunCommand("qpdf --json=2 --json-key=outlines --json-key=pages " + Quote(Path) + " 2>/dev/null", &json);
    const JsonValue root = ParseJson(json);
    std::map<std::string, int> pages;
    for (size_t i = 0; i < root["pages"].items.size(); ++i)
        pages[root["pages"][i]["object"].text] = static_cast<int>(i) + 1;
    std::vector<Target> out;
    std::function<void(const JsonValue&, int)> walk = [&](const JsonValue& Items, int Level) {
        for (const JsonValue& item : Items.items) {
            const JsonValue& dest = item["dest"];
            const JsonValue& array = dest.kind == JsonValue::Object ? dest["/D"] : dest;
            int page = 0;
            if (array.kind == JsonValue::Array && !array.items.empty()) {
                const auto it = pages.find(array[0].text);
                page = it == pages.end() ? 0 : it->second;
            }
            out.push_back({Level, item["title"].text, page});
            walk(item["kids"], Level + 1);
        }
    };
    walk(root["outlines"], 0);
    return out;
}

std::string Save(TqvCustomPDFDocument& Doc, const std::string& Name)
{
    const std::string out = MakeTempDir() + "/" + Name;
    Doc.SaveToFile(out, false, false);
    std::string report;
    EXPECT_TRUE(QpdfCheckClean(out, "", &report)) << report;
    return out;
}

std::unique_ptr<TMemoryStream> StreamOf(const std::string& Path)
{
    return std::make_unique<TMemoryStream>(ReadFileBytes(Path));
}

} // namespace

TEST(MergeDocs, FilesFollowEachOtherWithTheirBookmarks)
{
    QV_REQUIRE_CORPUS();
    const std::string a = CorpusFile(kGoToOutline);
    const std::string b = CorpusFile(kNestedOutline);
    const std::vector<Target> sourceA = QpdfTargets(a);
    const std::vector<Target> sourceB = QpdfTargets(b);
    ASSERT_FALSE(sourceA.empty());
    ASSERT_FALSE(sourceB.empty());
    const int pagesA = QpdfPageCount(a);

    TqvCustomPDFDocument doc;
    doc.SetMergeOptions(static_cast<uint8_t>(1u << moIncludeOutlines));
    std::vector<AnsiString> status;
    std::vector<std::pair<int, int>> progress;
    doc.OnStatusMessage = [&](TqvObject*, const AnsiString& Text) { status.push_back(Text); };
    doc.OnOperationProgress = [&](TqvCustomPDFDocument*, TqvOperation Op, int Current, int Total) {
        EXPECT_EQ(Op, opMerge);
        progress.emplace_back(Current, Total);
    };
    doc.MergeDocs(std::vector<AnsiString>{a, b, a});
    EXPECT_EQ(progress, (std::vector<std::pair<int, int>>{{1, 3}, {1, 3}, {2, 3}, {3, 3}}));
    ASSERT_FALSE(status.empty());
    EXPECT_EQ(status.front(), "Merging File: sample-pdflatex-outline.pdf");
    EXPECT_EQ(status.back(), "3 documents merged successfully");

    // The titles depth first, as qpdf lists them.
    std::vector<Target> want;
    const int offsets[] = {0, pagesA, pagesA + QpdfPageCount(b)};
    const std::vector<Target>* sources[] = {&sourceA, &sourceB, &sourceA};
    for (int i = 0; i < 3; ++i)
        for (Target t : *sources[i]) {
            t.Page += offsets[i];
            want.push_back(t);
        }
    const TqvStrings titles = doc.GetBookMarkAsString();
    ASSERT_EQ(titles.size(), want.size());
    for (size_t i = 0; i < want.size(); ++i)
        EXPECT_EQ(WideToUtf8(titles[i]), want[i].Title) << i;

    const std::string out = Save(doc, "merged.pdf");
    EXPECT_EQ(QpdfPageCount(out), 2 * pagesA + QpdfPageCount(b));
    EXPECT_EQ(QpdfTargets(out), want);
    std::vector<std::string> texts = PdftotextPages(a);
    for (const auto& t : PdftotextPages(b))
        texts.push_back(t);
    for (const auto& t : PdftotextPages(a))
        texts.push_back(t);
    EXPECT_EQ(PdftotextPages(out), texts);
}

// An item whose destination gives its page as a number (from 0) leads to that page of its copy;
// items without a destination lead to their copy's first page.
TEST(MergeDocs, ItemsWithPageNumbersLeadToTheirCopysPage)
{
    const std::string source = DataFile("merge-outline-link.pdf");
    TqvCustomPDFDocument doc;
    doc.SetMergeOptions(static_cast<uint8_t>(1u << moIncludeOutlines));
    doc.MergeDocs(std::vector<AnsiString>{source, source});
    const std::string out = Save(doc, "numbered.pdf");
    const std::vector<Target> want = {{0, "Two (number)", 2}, {0, "Web", 1}, {0, "Three at 500", 3},
                                      {0, "Two (number)", 5}, {0, "Web", 4}, {0, "Three at 500", 6}};
    EXPECT_EQ(QpdfTargets(out), want);
}

TEST(MergeDocs, NamedTitleCollectsASourcesBookmarks)
{
    QV_REQUIRE_CORPUS();
    const std::string a = CorpusFile(kNinePages);
    const std::string b = CorpusFile(kNestedOutline);
    TqvCustomPDFDocument doc;
    doc.SetMergeOptions(static_cast<uint8_t>(1u << moIncludeOutlines));
    std::vector<AnsiString> names;
    doc.OnBookmarkMerge = [&](TqvObject*, AnsiString& FileName, AnsiString& Title, TqvPDFAction*&,
                              TqvBookmarkAttribute*&) {
        names.push_back(FileName);
        Title = "From " + FileName.substr(FileName.rfind('/') + 1);
    };
    doc.MergeDocs(std::vector<AnsiString>{a, b});
    EXPECT_EQ(names, (std::vector<AnsiString>{a, b}));
    const std::string out = Save(doc, "titled.pdf");
    const std::vector<Target> got = QpdfTargets(out);
    // The file without bookmarks gets no parent item; the other one's items sit under it.
    ASSERT_FALSE(got.empty());
    EXPECT_EQ(got[0].Title, "From sample-mistitled_outlines_example.pdf");
    EXPECT_EQ(got[0].Level, 0);
    const std::vector<Target> source = QpdfTargets(b);
    ASSERT_EQ(got.size(), source.size() + 1);
    for (size_t i = 0; i < source.size(); ++i) {
        EXPECT_EQ(got[i + 1].Level, source[i].Level + 1);
        EXPECT_EQ(got[i + 1].Title, source[i].Title);
        EXPECT_EQ(got[i + 1].Page, source[i].Page + 9);
    }
}

TEST(MergeDocs, EmptyListReportsNothingMerged)
{
    TqvCustomPDFDocument doc;
    std::vector<AnsiString> status;
    doc.OnStatusMessage = [&](TqvObject*, const AnsiString& Text) { status.push_back(Text); };
    doc.MergeDocs(std::vector<AnsiString>{});
    EXPECT_EQ(status, std::vector<AnsiString>{"0 documents merged successfully"});
    EXPECT_EQ(doc.GetPageCount(), 0);
    doc.MergeDocs(std::vector<TqvMergeSource>{});
    EXPECT_EQ(status.back(), "0 documents merged successfully");
}

TEST(MergeDocs, MissingFileFailsAfterEarlierFilesAreIn)
{
    QV_REQUIRE_CORPUS();
    TqvCustomPDFDocument doc;
    const std::string a = CorpusFile(kNinePages);
    EXPECT_ANY_THROW(doc.MergeDocs(std::vector<AnsiString>{a, MakeTempDir() + "/none.pdf"}));
    EXPECT_EQ(doc.GetPageCount(), 9);
    EXPECT_EQ(PdftotextPages(Save(doc, "partial.pdf")), PdftotextPages(a));
}

TEST(MergeDocs, ObjectsEndUpInListOrder)
{
    QV_REQUIRE_CORPUS();
    const std::string a = CorpusFile(kNinePages);
    const std::string b = CorpusFile(kNestedOutline);
    const auto ta = PdftotextPages(a);
    const auto tb = PdftotextPages(b);

    // [A, B] into an empty component: B is loaded into it, A's pages go in front.
    {
        auto sa = StreamOf(a);
        auto sb = StreamOf(b);
        TqvCustomPDFDocument doc;
        doc.MergeDocs(std::vector<TqvMergeSource>{{sa.get(), nullptr}, {sb.get(), nullptr}});
        std::vector<std::string> want = ta;
        want.insert(want.end(), tb.begin(), tb.end());
        EXPECT_EQ(PdftotextPages(Save(doc, "streams.pdf")), want);
    }
    // Three entries into a loaded component: 1 of 3, then 3, 2, 1 of 3; the target's pages last.
    {
        auto sb = StreamOf(b);
        TqvCustomPDFDocument other;
        ASSERT_TRUE(other.LoadFromFile(b));
        TqvCustomPDFDocument doc;
        ASSERT_TRUE(doc.LoadFromFile(a));
        std::vector<int> progress;
        doc.OnOperationProgress = [&](TqvCustomPDFDocument*, TqvOperation, int Current, int Total) {
            EXPECT_EQ(Total, 3);
            progress.push_back(Current);
        };
        doc.MergeDocs(std::vector<TqvMergeSource>{{sb.get(), nullptr}, {nullptr, &other}, {}});
        EXPECT_EQ(progress, (std::vector<int>{1, 2, 1}));
        std::vector<std::string> want = tb;
        want.insert(want.end(), tb.begin(), tb.end());
        want.insert(want.end(), ta.begin(), ta.end());
        EXPECT_EQ(PdftotextPages(Save(doc, "loaded.pdf")), want);
    }
}

TEST(MergeDocs, TakenOverDocumentOutlivesItsComponent)
{
    QV_REQUIRE_CORPUS();
    const std::string a = CorpusFile(kNinePages);
    const std::string b = CorpusFile(kNestedOutline);
    TqvCustomPDFDocument doc;
    {
        auto last = std::make_unique<TqvCustomPDFDocument>();
        ASSERT_TRUE(last->LoadFromFile(b));
        auto sa = StreamOf(a);
        doc.MergeDocs(std::vector<TqvMergeSource>{{sa.get(), nullptr}, {nullptr, last.get()}});
        // The source component goes; its document stays the target's.
        last.reset();
    }
    std::vector<std::string> want = PdftotextPages(a);
    const auto tb = PdftotextPages(b);
    want.insert(want.end(), tb.begin(), tb.end());
    EXPECT_EQ(doc.GetPageCount(), static_cast<int>(want.size()));
    EXPECT_EQ(PdftotextPages(Save(doc, "taken.pdf")), want);
    // A later load gives the target a document of its own again.
    ASSERT_TRUE(doc.LoadFromFile(a));
    EXPECT_EQ(doc.GetPageCount(), 9);
    doc.Reset();
}

namespace {

// The process's limit of open files lowered to the number of descriptors open now and Spare more
// (new ones take the lowest free numbers), and put back when it goes.
class TOpenFileLimit {
public:
    explicit TOpenFileLimit(int Spare)
    {
        ::getrlimit(RLIMIT_NOFILE, &FSaved);
        const auto open = std::distance(std::filesystem::directory_iterator("/proc/self/fd"),
                                        std::filesystem::directory_iterator());
        rlimit lower = FSaved;
        lower.rlim_cur = static_cast<rlim_t>(open + Spare);
        EXPECT_EQ(::setrlimit(RLIMIT_NOFILE, &lower), 0);
    }
    ~TOpenFileLimit() { ::setrlimit(RLIMIT_NOFILE, &FSaved); }

private:
    rlimit FSaved{};
};

// Count one-page files in Dir, page i reading "Source i".
std::vector<std::string> NumberedPages(const std::string& Dir, int Count)
{
    std::vector<std::string> files;
    for (int i = 1; i <= Count; ++i) {
        const std::string pdf = TextPagePdf("Source " + std::to_string(i));
        files.push_back(Dir + "/p" + std::to_string(i) + ".pdf");
        WriteFileBytes(files.back(), Bytes(pdf.begin(), pdf.end()));
    }
    return files;
}

} // namespace

// Many files merged, or their pages appended, under a limit of open files far below their number:
// a source whose pages were copied holds no descriptor, so all of them go in, in order, and the
// result saves.
TEST(MergeDocs, ManyFilesGoInUnderALowLimitOfOpenFiles)
{
    constexpr int kFiles = 200;
    const std::string dir = MakeTempDir();
    const std::vector<std::string> files = NumberedPages(dir, kFiles);
    for (const bool merge : {true, false}) {
        SCOPED_TRACE(merge ? "merged" : "appended");
        const std::string out = dir + (merge ? "/merged.pdf" : "/appended.pdf");
        // Looked at with the limit put back: without descriptors the sanitizers' own checks fail.
        TqvCustomPDFDocument doc;
        std::exception_ptr failure;
        {
            const TOpenFileLimit limit(32);
            try {
                if (merge) {
                    doc.MergeDocs(std::vector<AnsiString>(files.begin(), files.end()));
                } else {
                    doc.LoadFromFile(files.front());
                    for (size_t i = 1; i < files.size(); ++i)
                        doc.AppendPagesFrom(files[i], "");
                }
                doc.SaveToFile(out, false, false);
            } catch (...) {
                failure = std::current_exception();
            }
        }
        try {
            if (failure)
                std::rethrow_exception(failure);
        } catch (const std::exception& e) {
            ADD_FAILURE() << e.what() << " after " << doc.GetPageCount() << " pages";
            continue;
        }
        std::string report;
        EXPECT_TRUE(QpdfCheckClean(out, "", &report)) << report;
        const std::vector<std::string> pages = PdftotextPages(out);
        ASSERT_EQ(pages.size(), static_cast<size_t>(kFiles));
        for (int i = 0; i < kFiles; ++i)
            EXPECT_EQ(pages[static_cast<size_t>(i)], "Source " + std::to_string(i + 1) + "\n\n") << i;
    }
}
