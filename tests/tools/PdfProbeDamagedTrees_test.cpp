// Small files with damaged page trees, catalogs and cross-reference sections: pdfprobe and pdfdoc
// open each with the page count the other readers that open it report and its words, pdfrender
// draws every page, and a full save through either gives a file qpdf checks clean with the same
// pages, and pdftotext reads the same words from.
#include <gtest/gtest.h>

#include <cstdlib>
#include <functional>
#include <unistd.h>

#include "support/PDObjectsSupport.h"
#include "support/PagesSupport.h"
#include "support/TestSupport.h"
#include "support/XRefSupport.h"

using namespace qvtest;

namespace {

std::string ToolPath(const char* Name)
{
    // The qualified name is needed: inside this namespace a plain ToolPath would find this very
    // function and call itself without end.
    return qvtest::ToolPath(Name);
}

std::string ProbePath()
{
    // A set QV_PDFPROBE wins over the usual place, even when it is empty; an empty path then fails
    // the access check at the start of the test.
    if (const char* env = std::getenv("QV_PDFPROBE"))
        return env;
    return ToolPath("pdfprobe");
}

// A blue rectangle, 200 by 100 at (72, 600), so it lies within a 612 x 792 page. It draws no text,
// which is why fixtures built on it leave Words empty.
const char* const kContent = "0 0 1 rg 72 600 200 100 re f";

std::string ContentObject()
{
    // /Length counts the 28 bytes of the drawing alone; the line break before endstream is not
    // part of it.
    const std::string data = kContent;
    return "<< /Length " + std::to_string(data.size()) + " >>\nstream\n" + data + "\nendstream";
}

// The catalog (1), a root node (2) with Kids, and the content stream (9) every page draws.
void Head(PdfBuilder& B, const std::string& RootNode)
{
    B.Object(1, "<< /Type /Catalog /Pages 2 0 R >>");
    B.Object(2, RootNode);
    B.Object(9, ContentObject());
}

// The file with its startxref pointing nowhere: every reader has to scan it.
std::string WithDamagedStartxref(const std::string& Data)
{
    // The last startxref is the one readers start from, hence the search from the end. Offset 7
    // falls inside the "%PDF-1.4" header line, where no cross-reference section can begin.
    const size_t at = Data.rfind("startxref\n");
    return Data.substr(0, at) + "startxref\n7\n%%EOF\n";
}

// A fixture kept in the test data.
std::string FixtureData(const char* AName)
{
    const qv::Bytes bytes = ReadFileBytes(DataFile(AName));
    // ADD_FAILURE records the failure but does not leave the function, and an ASSERT cannot be
    // used where a value is returned. The caller goes on with an empty file.
    if (bytes.empty())
        ADD_FAILURE() << "no test data " << AName;
    return std::string(bytes.begin(), bytes.end());
}

// One damaged file and what every reader that opens it must find there. Build is called only once
// the test runs, so a missing data file is reported as a failure of the test rather than during
// static initialization.
struct TFixture {
    const char* Name;
    std::function<std::string()> Build;
    int Pages;
    // The words of every page, in order.
    const char* Words = "";
};

// An entry's index names its files in the temporary directory, so entries may be added or moved
// freely. An entry without Words is still checked for text: the readers must then find none.
const TFixture kFixtures[] = {
    {"page without a media box anywhere",
     [] {
         // Neither the page nor the root above it has a /MediaBox, so there is nothing to inherit
         // and a reader has to supply a size itself.
         PdfBuilder b("%PDF-1.4\n");
         Head(b, "<< /Type /Pages /Kids [3 0 R] /Count 1 >>");
         b.Object(3, "<< /Type /Page /Parent 2 0 R /Contents 9 0 R >>");
         b.ClassicTable("/Root 1 0 R");
         return b.Data();
     },
     1},
    {"page without /Type or media box",
     [] {
         PdfBuilder b("%PDF-1.4\n");
         Head(b, "<< /Type /Pages /Kids [3 0 R] /Count 1 >>");
         b.Object(3, "<< /Parent 2 0 R /Contents 9 0 R >>");
         b.ClassicTable("/Root 1 0 R");
         return b.Data();
     },
     1},
    {"null media box",
     [] {
         // In PDF a key whose value is null counts as absent, so this page has to be treated like
         // the one with no box at all.
         PdfBuilder b("%PDF-1.4\n");
         Head(b, "<< /Type /Pages /Kids [3 0 R] /Count 1 >>");
         b.Object(3, "<< /Type /Page /Parent 2 0 R /MediaBox null /Contents 9 0 R >>");
         b.ClassicTable("/Root 1 0 R");
         return b.Data();
     },
     1},
    {"leaf typed /Font that holds /MediaBox and /Contents",
     [] {
         // Object 3 has the wrong /Type but sits in /Kids and has what a page needs. It counts as
         // a page, so dropping it by type would give 1 instead of 2.
         PdfBuilder b("%PDF-1.4\n");
         Head(b, "<< /Type /Pages /Kids [3 0 R 4 0 R] /Count 2 >>");
         b.Object(3, "<< /Type /Font /Parent 2 0 R /MediaBox [0 0 612 792] /Contents 9 0 R >>");
         b.Object(4, "<< /Type /Page /Parent 2 0 R /MediaBox [0 0 612 792] /Contents 9 0 R >>");
         b.ClassicTable("/Root 1 0 R");
         return b.Data();
     },
     2},
    {"kids looping back from the end of a deep chain",
     [] {
         // Page 3 hangs directly from the root, page 4 below a chain of fifty nodes, 10 to 59. The
         // last node also lists the root as a kid, so a walk has to break the loop and still reach
         // page 4, which inherits its media box through the whole chain.
         PdfBuilder b("%PDF-1.4\n");
         Head(b, "<< /Type /Pages /Kids [3 0 R 10 0 R] /Count 2 /MediaBox [0 0 612 792] >>");
         b.Object(3, "<< /Type /Page /Parent 2 0 R /Contents 9 0 R >>");
         b.Object(4, "<< /Type /Page /Parent 59 0 R /Contents 9 0 R >>");
         for (int n = 10; n < 60; ++n) {
             // For example, node 10 has parent 2 and kid 11, while node 59 has parent 58 and the
             // kids 4 and 2, the latter closing the loop.
             const std::string kids = n < 59 ? std::to_string(n + 1) + " 0 R" : "4 0 R 2 0 R";
             b.Object(n, "<< /Type /Pages /Parent " + std::to_string(n == 10 ? 2 : n - 1) + " 0 R /Kids [" + kids +
                             "] /Count 1 >>");
         }
         b.ClassicTable("/Root 1 0 R");
         return b.Data();
     },
     2},
    {"page listed twice",
     [] {
         // The same object fills two places and counts as two pages. A guard against loops that
         // skips every object already seen would lose the second, so a repeated leaf must be told
         // from a node that is its own ancestor.
         PdfBuilder b("%PDF-1.4\n");
         Head(b, "<< /Type /Pages /Kids [3 0 R 3 0 R] /Count 2 /MediaBox [0 0 612 792] >>");
         b.Object(3, "<< /Type /Page /Parent 2 0 R /Contents 9 0 R >>");
         b.ClassicTable("/Root 1 0 R");
         return b.Data();
     },
     2},
    {"trailer without /Root in a file to scan",
     [] {
         // The scan finds a trailer that does not name the catalog, so object 1 has to be
         // recognized by its own content.
         PdfBuilder b("%PDF-1.4\n");
         Head(b, "<< /Type /Pages /Kids [3 0 R] /Count 1 /MediaBox [0 0 612 792] >>");
         b.Object(3, "<< /Type /Page /Parent 2 0 R /Contents 9 0 R >>");
         b.ClassicTable("");
         return WithDamagedStartxref(b.Data());
     },
     1},
    {"null /Root in a file to scan",
     [] {
         PdfBuilder b("%PDF-1.4\n");
         Head(b, "<< /Type /Pages /Kids [3 0 R] /Count 1 /MediaBox [0 0 612 792] >>");
         b.Object(3, "<< /Type /Page /Parent 2 0 R /Contents 9 0 R >>");
         b.ClassicTable("/Root null");
         return WithDamagedStartxref(b.Data());
     },
     1},
    {"startxref at a trailer with no table",
     [] {
         PdfBuilder b("%PDF-1.4\n");
         Head(b, "<< /Type /Pages /Kids [3 0 R] /Count 1 /MediaBox [0 0 612 792] >>");
         b.Object(3, "<< /Type /Page /Parent 2 0 R /Contents 9 0 R >>");
         // The offset is taken before the trailer is written, so startxref leads to the word
         // "trailer" where a table should begin. /Size 10 is the highest object number, 9, plus
         // one.
         const size_t at = b.Size();
         b.Raw("trailer\n<< /Size 10 /Root 1 0 R >>\n");
         b.StartXref(at);
         return b.Data();
     },
     1},
    {"objects without table or trailer",
     [] {
         PdfBuilder b("%PDF-1.4\n");
         Head(b, "<< /Type /Pages /Kids [3 0 R] /Count 1 /MediaBox [0 0 612 792] >>");
         b.Object(3, "<< /Type /Page /Parent 2 0 R /Contents 9 0 R >>");
         b.Raw("%%EOF\n");
         return b.Data();
     },
     1},
    {"update whose /Prev points into zero bytes", [] { return FixtureData("prev-zeros.pdf"); }, 2,
     "First page words Second page words"},
    {"cross-reference streams with /Prev three bytes short", [] { return FixtureData("prev-short-xrefstream.pdf"); }, 2,
     "First page words Second page words"},
    {"older table cut short before the page tree's root", [] { return FixtureData("negative-offset-update.pdf"); }, 1,
     "Hello World!"},
    {"no table and a page header glued to obj", [] { return FixtureData("glued-header-scan.pdf"); }, 1, "Hello"},
    {"page without /Type whose /Kids is a dictionary", [] { return FixtureData("page-kids-not-array.pdf"); }, 2},
};

// The page count qpdf reports from its output, or -1 when it did not open the file.
int QpdfPages(const std::string& Output)
{
    // The command drops qpdf's error output, so an empty text means that no count was printed.
    // Text that is not a number gives 0, which counts as opened and then fails against the
    // expected pages.
    return Output.empty() ? -1 : std::atoi(Output.c_str());
}

// The page count of "mutool info", or -1 when it found no page tree.
int MutoolPages(const std::string& Output)
{
    // Complaints about the cross-reference data come with a repair; about the page tree, not.
    if (Output.find("page tree") != std::string::npos)
        return -1;
    // The 7 skips "Pages: " itself, so "Pages: 2" gives 2.
    const size_t at = Output.find("Pages: ");
    return at == std::string::npos ? -1 : std::atoi(Output.c_str() + at + 7);
}

int ProbePages(const std::string& Output)
{
    // A refused file and output that is not JSON, as after a crash, both give -1, which no fixture
    // expects.
    try {
        const JsonValue json = ParseJson(Output);
        return json["ok"].boolean ? static_cast<int>(json["pages"].number) : -1;
    } catch (const std::exception&) {
        return -1;
    }
}

std::string TextOfProbe(const std::string& Output)
{
    try {
        return ParseJson(Output)["text"].text;
    } catch (const std::exception&) {
        // The words returned here must not be empty: a probe that gave no answer would otherwise
        // pass for a fixture that expects no text.
        return "(no answer)";
    }
}

// The pages "pdfdoc text" read, -1 when it did not open the file, and their text.
int DocPagesOf(const std::string& Output, std::string& AText)
{
    try {
        const JsonValue json = ParseJson(Output);
        if (!json["ok"].boolean)
            return -1;
        // The text is appended, so AText has to come in empty. The line break keeps the last word
        // of one page apart from the first of the next.
        for (const JsonValue& page : json["pages"].items)
            AText += page.text + "\n";
        return static_cast<int>(json["pages"].items.size());
    } catch (const std::exception&) {
        return -1;
    }
}

std::string Quoted(const std::string& Text)
{
    // Nothing is escaped, so this serves only text without a single quote in it.
    return "'" + Text + "'";
}

} // namespace

// Builds the fixtures, runs the tools in two rounds that leave their output and exit codes in
// files, then reads those files back fixture by fixture. A failed EXPECT lets the remaining checks
// go on, while a failed ASSERT ends the test for the later fixtures too.
TEST(PdfProbeDamagedTrees, OpenRenderAndSaveAsOtherReadersDo)
{
    ASSERT_TRUE(qvtest::RequireTools({"qpdf", "mutool"}));
    const std::string probe = Quoted(ProbePath());
    ASSERT_EQ(access(ProbePath().c_str(), X_OK), 0) << "pdfprobe not found at " << probe;
    ASSERT_TRUE(qvtest::RequireTool("pdftotext"));
    const std::string render = ToolPath("pdfrender");
    // pdfrender is optional: without it no page is drawn, and the checks below must skip the exit
    // codes under the same condition.
    const bool canRender = access(render.c_str(), X_OK) == 0;
    const std::string pdfdoc = ToolPath("pdfdoc");
    ASSERT_EQ(access(pdfdoc.c_str(), X_OK), 0) << "pdfdoc not found at " << pdfdoc;
    const std::string doc = Quoted(pdfdoc);
    const std::string dir = MakeTempDir();
    auto base = [&](size_t I) { return dir + "/" + std::to_string(I); };

    // First every reader on the fixtures and the saves, then the checks of the saved files, each
    // round in parallel.
    std::vector<std::string> commands;
    for (size_t i = 0; i < std::size(kFixtures); ++i) {
        const TFixture& f = kFixtures[i];
        const std::string b = base(i), path = Quoted(b + ".pdf");
        // The fixture has to be on disk before the round starts; the commands collected here are
        // only text until then.
        const std::string data = f.Build();
        WriteFileBytes(b + ".pdf", qv::Bytes(data.begin(), data.end()));
        commands.push_back("qpdf --show-npages " + path + " > " + b + ".qpdf 2>/dev/null");
        // The error output is kept, unlike qpdf's, because MutoolPages looks in it for complaints
        // about the page tree.
        commands.push_back("mutool info " + path + " > " + b + ".mutool 2>&1");
        commands.push_back(probe + " --pages --text " + path + " > " + b + ".probe 2>/dev/null");
        commands.push_back(probe + " --save " + b + "-saved.pdf " + path + " > /dev/null 2>&1; echo $? > " + b +
                           ".saverc");
        commands.push_back(doc + " text " + path + " > " + b + ".doc 2>/dev/null");
        // pdfdoc takes the input first and the output second, the reverse of pdfprobe's --save
        // above.
        commands.push_back(doc + " save " + path + " " + b + "-docsaved.pdf > /dev/null 2>&1; echo $? > " + b +
                           ".docsaverc");
        // Pages are numbered from 1. Only the exit code of each run is kept for checking, not the
        // look of the picture.
        for (int page = 1; canRender && page <= f.Pages; ++page)
            commands.push_back(Quoted(render) + " --dpi 20 --page " + std::to_string(page) + " " + path + " " + b +
                               "-" + std::to_string(page) + ".png > /dev/null 2>&1; echo $? > " + b + "-" +
                               std::to_string(page) + ".renderrc");
    }
    RunInParallel(commands, dir);
    // Without this the second round would run the first again and rewrite the saved files while
    // they are being checked.
    commands.clear();
    for (size_t i = 0; i < std::size(kFixtures); ++i) {
        const std::string b = base(i), saved = Quoted(b + "-saved.pdf");
        commands.push_back("qpdf --check " + saved + " > /dev/null 2>&1; echo $? > " + b + ".checkrc");
        commands.push_back("qpdf --json --json-key=pages " + saved + " > " + b + ".savedlist 2>/dev/null");
        commands.push_back("mutool info " + saved + " > " + b + ".savedmutool 2>&1");
        commands.push_back(probe + " --pages " + saved + " > " + b + ".savedprobe 2>/dev/null");
        commands.push_back("pdftotext " + saved + " " + b + ".savedtext 2>/dev/null");
        const std::string docSaved = Quoted(b + "-docsaved.pdf");
        commands.push_back("qpdf --check " + docSaved + " > /dev/null 2>&1; echo $? > " + b + ".doccheckrc");
        commands.push_back("qpdf --json --json-key=pages " + docSaved + " > " + b + ".docsavedlist 2>/dev/null");
        commands.push_back("pdftotext " + docSaved + " " + b + ".docsavedtext 2>/dev/null");
    }
    RunInParallel(commands, dir);

    for (size_t i = 0; i < std::size(kFixtures); ++i) {
        const TFixture& f = kFixtures[i];
        SCOPED_TRACE(f.Name);
        const std::string b = base(i);
        auto text = [&](const std::string& Suffix) { return ReadFileText(b + Suffix); };

        // The peers that open the file agree with the count, and at least one opens it.
        const int qpdf = QpdfPages(text(".qpdf"));
        const int mutool = MutoolPages(text(".mutool"));
        // The expected count must have the backing of at least one outside reader; a reader that
        // fails to open the file gives -1 and is left out of the comparison below.
        ASSERT_TRUE(qpdf >= 0 || mutool >= 0) << "no reader opens the fixture";
        if (qpdf >= 0)
            EXPECT_EQ(qpdf, f.Pages) << "qpdf";
        if (mutool >= 0)
            EXPECT_EQ(mutool, f.Pages) << "mutool";
        EXPECT_EQ(ProbePages(text(".probe")), f.Pages) << text(".probe");
        const std::vector<std::string> words = SplitWords(f.Words);
        EXPECT_EQ(SplitWords(TextOfProbe(text(".probe"))), words) << "pdfprobe --text";
        // DocPagesOf fills this as it counts, so it has to run before the words are compared.
        std::string docText;
        EXPECT_EQ(DocPagesOf(text(".doc"), docText), f.Pages) << "pdfdoc text " << text(".doc");
        EXPECT_EQ(SplitWords(docText), words) << "pdfdoc text";
        for (int page = 1; canRender && page <= f.Pages; ++page)
            EXPECT_EQ(std::atoi(text("-" + std::to_string(page) + ".renderrc").c_str()), 0) << "rendering page " << page;

        // The checks that follow read the saved file, so they mean nothing if the save failed.
        ASSERT_EQ(std::atoi(text(".saverc").c_str()), 0) << "save";
        // qpdf exits with 3 when it has only warnings, so asking for 0 means the saved file may
        // not even cause a warning.
        EXPECT_EQ(std::atoi(text(".checkrc").c_str()), 0) << "qpdf --check of the saved file";
        auto listed = [&](const std::string& Suffix) {
            try {
                // Counts the entries of qpdf's page list, one for each page; output that does not
                // parse gives -1 and fails the comparison.
                return static_cast<int>(ParseJson(text(Suffix))["pages"].items.size());
            } catch (const std::exception&) {
                return -1;
            }
        };
        EXPECT_EQ(listed(".savedlist"), f.Pages) << "qpdf's pages of the saved file";
        // Here mutool has no way out: it may refuse the damaged fixture, but it must open the
        // saved file and find every page.
        EXPECT_EQ(MutoolPages(text(".savedmutool")), f.Pages);
        EXPECT_EQ(ProbePages(text(".savedprobe")), f.Pages) << text(".savedprobe");
        EXPECT_EQ(SplitWords(text(".savedtext")), words) << "pdftotext of the saved file";

        EXPECT_EQ(std::atoi(text(".docsaverc").c_str()), 0) << "pdfdoc save";
        EXPECT_EQ(std::atoi(text(".doccheckrc").c_str()), 0) << "qpdf --check of the file pdfdoc saved";
        EXPECT_EQ(listed(".docsavedlist"), f.Pages) << "qpdf's pages of the file pdfdoc saved";
        EXPECT_EQ(SplitWords(text(".docsavedtext")), words) << "pdftotext of the file pdfdoc saved";
    }
}
