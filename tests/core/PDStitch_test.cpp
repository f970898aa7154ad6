// Combining two pages of a document: the wrapper texts and box growth for each pair of
// rotations, what is never changed (the source page, boxes of nodes shared with other pages),
// resources, odd contents, and the written result read by qpdf and poppler.
#include <gtest/gtest.h>

#include <algorithm>
#include <map>
#include <sstream>
#include <utility>

#include "support/BaseDocFacade.h"
#include "support/PagesSupport.h"
#include "support/ParserSupport.h"
#include "support/TestSupport.h"
#include "support/WriterSupport.h"
#include "core/PDArray.h"
#include "core/PDBaseDoc.h"
#include "core/PDCatalog.h"
#include "core/PDDictionary.h"
#include "core/PDPageTree.h"
#include "core/PDStream.h"
#include "graphics/PDPage.h"

using namespace qv;
using namespace qvtest;

namespace {

// An object's text with references left as they are: a copy that belongs to no document, so
// that the writer does not follow them.
std::string Show(TqvPDBaseObject* Obj)
{
    if (!Obj)
        return "<none>";
    auto copy = Obj->AssignedCopy(nullptr);
    copy->SetObjNumber(UINT32_MAX);
    copy->SetGenNumber(UINT32_MAX);
    return SaveText(copy.get());
}

// A catalog (1), the root node (2) and two pages, target 3 and source 4, each with one content
// stream (5 and 6) and fonts 7 and 9.
struct TTwoPages {
    TPagesDoc Doc;
    std::unique_ptr<TqvPDPageTree> Tree;

    TTwoPages(const std::string& Target, const std::string& Source,
              const std::string& RootExtra = "/MediaBox [ 0 0 612 792 ]")
    {
        Doc.Obj(1, "<< /Type /Catalog /Pages 2 0 R >>");
        Doc.Obj(2, "<< /Type /Pages /Kids [3 0 R 4 0 R] /Count 2 " + RootExtra + " >>");
        Doc.Obj(3, "<< /Type /Page /Parent 2 0 R /Contents 5 0 R /Resources << /Font << /F1 7 0 R >> >> " + Target +
                       " >>");
        Doc.Obj(4, "<< /Type /Page /Parent 2 0 R /Contents [6 0 R] /Resources 8 0 R " + Source + " >>");
        const std::string left = "BT /F1 12 Tf 72 700 Td (Left) Tj ET";
        const std::string right = "BT /F2 12 Tf 72 700 Td (Right) Tj ET";
        Doc.StreamObj(5, "<< /Length " + std::to_string(left.size()) + " >>", left);
        Doc.StreamObj(6, "<< /Length " + std::to_string(right.size()) + " >>", right);
        Doc.Obj(7, "<< /Type /Font /Subtype /Type1 /BaseFont /Helvetica >>");
        Doc.Obj(8, "<< /Font << /F2 9 0 R >> /XObject << /Im1 10 0 R >> /ColorSpace << /CS0 /DeviceRGB >> "
                   "/ExtGState << /G0 << /CA 0.5 >> >> /Pattern << /P0 11 0 R >> /Shading << /Sh0 13 0 R >> "
                   "/Properties << /MC0 << /Title (x) >> >> /ProcSet [/PDF /Text /ImageB] >>");
        Doc.Obj(9, "<< /Type /Font /Subtype /Type1 /BaseFont /Courier >>");
        Doc.StreamObj(10, "<< /Type /XObject /Subtype /Image /Width 1 /Height 1 /ColorSpace /DeviceGray "
                          "/BitsPerComponent 8 /Length 1 >>",
                      "\x80");
        Doc.Obj(11, "<< /PatternType 1 >>");
        Doc.Obj(13, "<< /ShadingType 2 /ColorSpace /DeviceGray /Coords [0 0 1 0] /Function << /FunctionType 2 "
                    "/Domain [0 1] /N 1 >> >>");
        Tree = std::make_unique<TqvPDPageTree>(&Doc, nullptr, Doc.Dict(2));
        Doc.Tree = Tree.get();
    }

    // An object's text (written as a direct copy).
    std::string Text(uint32_t Number) { return Show(Doc.Objects.GetObject(Number)); }
    std::string Entry(uint32_t Page, const char* Key) { return Show(Doc.Dict(Page)->LookupRefObj(Key)); }
    // Each content stream's text, in order.
    std::vector<std::string> Contents(uint32_t Page)
    {
        std::vector<std::string> out;
        TqvPDBaseObject* c = Doc.Dict(Page)->LookUp("Contents");
        if (c && c->IsStream())
            return {StreamText(c)};
        if (!c || !c->IsArray())
            return out;
        for (int i = 0; i < static_cast<TqvPDArray*>(c)->GetLength(); ++i)
            out.push_back(StreamText(static_cast<TqvPDArray*>(c)->Get(i)));
        return out;
    }
};

const char* const kLeft = "BT /F1 12 Tf 72 700 Td (Left) Tj ET";
const char* const kRight = "BT /F2 12 Tf 72 700 Td (Right) Tj ET";

} // namespace

TEST(PDStitch, SideBySideUnrotated)
{
    TTwoPages p("", "");
    const std::string sourceBefore = p.Text(4);
    p.Tree->StitchPagesSideBySide(1, 2);
    // The box came from the root node: the target gets its own, the node keeps its own.
    EXPECT_EQ(p.Entry(3, "MediaBox"), "[ 0 0 1224 792 ]");
    EXPECT_EQ(p.Entry(2, "MediaBox"), "[ 0 0 612 792 ]");
    EXPECT_EQ(p.Contents(3), (std::vector<std::string>{"q\r\n", kLeft, "Q\r\n1 0 0 1  612 0 cm", kRight}));
    EXPECT_EQ(p.Text(4), sourceBefore);
    EXPECT_EQ(p.Contents(4), (std::vector<std::string>{kRight}));
    // Every category follows under its names; procedure sets are merged.
    TqvPDBaseObject* res = p.Doc.Dict(3)->LookUp("Resources");
    ASSERT_TRUE(res && res->IsDict());
    auto* r = static_cast<TqvPDDictionary*>(res);
    EXPECT_EQ(Show(r->LookUp("Font")), "<</F1 7 0 R /F2 9 0 R >>");
    EXPECT_EQ(Show(r->LookUp("XObject")), "<</Im1 10 0 R >>");
    EXPECT_EQ(Show(r->LookUp("ColorSpace")), "<</CS0 /DeviceRGB >>");
    EXPECT_EQ(Show(r->LookUp("ExtGState")), "<</G0 <</CA 0.5 >> >>");
    EXPECT_EQ(Show(r->LookUp("Pattern")), "<</P0 11 0 R >>");
    EXPECT_EQ(Show(r->LookUp("Shading")), "<</Sh0 13 0 R >>");
    EXPECT_EQ(Show(r->LookUp("Properties")), "<</MC0 <</Title (x) >> >>");
    EXPECT_EQ(Show(r->LookUp("ProcSet")), "[ /PDF /Text /ImageB ]");
}

// A source name that stands for another object in the target would make the target draw with the
// source's object (or the source with the target's): the source content goes into a form of its
// own instead, and the target's names stay as they were.
TEST(PDStitch, CollidingNamesPutTheSourceIntoAForm)
{
    for (bool sideBySide : {false, true}) {
        SCOPED_TRACE(sideBySide ? "side by side" : "overlay");
        TTwoPages p("", "");
        p.Doc.Obj(8, "<< /Font << /F1 9 0 R >> /ProcSet [/PDF] >>");
        const std::string right = "BT /F1 12 Tf 72 700 Td (Right) Tj ET";
        p.Doc.StreamObj(6, "<< /Length " + std::to_string(right.size()) + " >>", right);
        sideBySide ? p.Tree->StitchPagesSideBySide(1, 2) : p.Tree->StitchPages(1, 2);
        auto* res = static_cast<TqvPDDictionary*>(p.Doc.Dict(3)->LookUp("Resources"));
        ASSERT_TRUE(res);
        EXPECT_EQ(Show(res->LookUp("Font")), "<</F1 7 0 R >>");
        auto* xobjects = static_cast<TqvPDDictionary*>(res->LookUp("XObject"));
        ASSERT_TRUE(xobjects && xobjects->IsDict());
        TqvPDBaseObject* form = xobjects->LookUp("KXFrm1");
        ASSERT_TRUE(form && form->IsStream());
        EXPECT_EQ(StreamText(form), right + "\n");
        TqvPDDictionary* formDict = static_cast<TqvPDStream*>(form)->Dict();
        EXPECT_EQ(Show(formDict->LookUp("Subtype")), "/Form");
        TqvPDBaseObject* formRes = formDict->LookupRefObj("Resources");
        ASSERT_TRUE(formRes && formRes->IsIndirectRef());
        EXPECT_EQ(formRes->GetObjNumber(), 8u);
        EXPECT_EQ(Show(formDict->LookUp("BBox")), "[ 0 0 612 792 ]");
        const std::vector<std::string> contents = p.Contents(3);
        ASSERT_EQ(contents.size(), 4u);
        EXPECT_EQ(contents[1], kLeft);
        EXPECT_EQ(contents[3], "q /KXFrm1 Do Q\r\n");
        EXPECT_EQ(contents[2].substr(0, 3), "Q\r\n");
    }
}

TEST(PDStitch, WrappersAndBoxesByRotation)
{
    struct Case {
        int target;
        int source;
        const char* targetCrop;
        const char* sourceCrop;
        const char* w1;
        const char* w2;
        const char* media;
        const char* crop;
    };
    // Target media box [ 0 0 612 792 ], source [ 0 0 500 700 ].
    const Case cases[] = {
        {0, 0, "", "", "q\r\n", "Q\r\n1 0 0 1  612 0 cm", "[ 0 0 1112 792 ]", ""},
        {0, 90, "", "", "q\r\n", "Q\r\n0 -1 1 0    612  792  cm", "[ 0 0 1312 792 ]", ""},
        {0, 180, "[ 0 0 612 792 ]", "", "q\r\n", "Q\r\n-1 0 0 -1   1112 792 cm", "[ 0 0 1112 792 ]", "[ 0 0 1112 792 ]"},
        {0, 270, "", "", "q\r\n", "Q\r\n1 0 0 1                  612 0 cm", "[ 0 0 1112 792 ]", ""},
        // A source turned by another angle is placed upright: the state save is restored.
        {0, 45, "", "", "q\r\n", "Q\r\n1 0 0 1  612 0 cm", "[ 0 0 1112 792 ]", ""},
        {90, 0, "", "", "q\r\n1 0 0 1  0 0   cm", "Q\r\n1 0 0 1                  112 0 cm", "[ 0 0 612 1492 ]", ""},
        {90, 90, "[ 0 0 612 792 ]", "", "q\r\n1 0 0 1  0 0   cm", "Q\r\n1 0 0 1 0  700   cm", "[ 0 0 612 1492 ]",
         "[ 0 0 612 1492 ]"},
        {180, 0, "", "", "q\r\n1 0 0 1 500 0   cm", "Q\r\n-1 0 0 -1          792 792  cm", "[ 0 0 1112 792 ]", ""},
        {180, 90, "", "", "q\r\n1 0 0 1 500 0   cm", "Q\r\n0 1 -1 0          612  0  cm", "[ 0 0 1112 792 ]", ""},
        {180, 180, "[ 0 0 612 792 ]", "[ 10 0 500 700 ]", "q\r\n1 0 0 1 490 0   cm", "Q\r\n1 0 0 1 0 0     cm",
         "[ 0 0 1112 792 ]", "[ 0 0 1102 792 ]"},
        {180, 270, "", "", "q\r\n1 0 0 1 500 0   cm", "Q\r\n1 0 0 1                  612 0  cm", "[ 0 0 1112 792 ]",
         ""},
        {270, 180, "", "", "q\r\n1 0 0 1 500 0   cm", "Q\r\n1 0 0 1                  112 0 cm", "[ 0 0 612 1492 ]", ""},
        {270, 0, "[ 0 0 612 792 ]", "[ 0 0 500 700 ]", "q\r\n1 0 0 1         612 612 cm",
         "Q\r\n1 0 0 1                  112 0 cm", "[ 0 0 612 1492 ]", "[ 0 0 612 1492 ]"},
        // Another target angle: the bottom grows and both wrappers are empty.
        {45, 0, "", "", "", "", "[ 0 0 612 1492 ]", ""},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::to_string(c.target) + " / " + std::to_string(c.source));
        auto crop = [](const char* Box) { return *Box ? std::string("/CropBox ") + Box : std::string(); };
        TTwoPages p("/MediaBox [ 0 0 612 792 ] /Rotate " + std::to_string(c.target) + " " + crop(c.targetCrop),
                    "/MediaBox [ 0 0 500 700 ] /Rotate " + std::to_string(c.source) + " " + crop(c.sourceCrop), "");
        p.Tree->StitchPagesSideBySide(1, 2);
        EXPECT_EQ(p.Contents(3), (std::vector<std::string>{c.w1, kLeft, c.w2, kRight}));
        EXPECT_EQ(p.Entry(3, "MediaBox"), c.media);
        if (*c.crop)
            EXPECT_EQ(p.Entry(3, "CropBox"), c.crop);
        EXPECT_EQ(p.Entry(4, "MediaBox"), "[ 0 0 500 700 ]");
    }
}

TEST(PDStitch, SharedAndInheritedBoxesStayWithTheirNodes)
{
    // Both pages take media and crop box from the root node: the target receives boxes of its
    // own, and the node (and so the source and every other page) keeps the old ones.
    TTwoPages p("", "", "/MediaBox [ 0 0 612 792 ] /CropBox [ 0 0 600 780 ]");
    p.Tree->StitchPagesSideBySide(1, 2);
    EXPECT_EQ(p.Entry(3, "MediaBox"), "[ 0 0 1224 792 ]");
    EXPECT_EQ(p.Entry(3, "CropBox"), "[ 0 0 1212 780 ]");
    EXPECT_EQ(p.Entry(2, "MediaBox"), "[ 0 0 612 792 ]");
    EXPECT_EQ(p.Entry(2, "CropBox"), "[ 0 0 600 780 ]");
    EXPECT_EQ(p.Contents(3)[2], "Q\r\n1 0 0 1  612 0 cm");
    EXPECT_EQ(p.Tree->GetPage(2)->GetPageWidth(), 600);
}

TEST(PDStitch, SharedContentsArrayIsCopiedForTheTarget)
{
    for (bool sideBySide : {false, true}) {
        TTwoPages p("", "");
        p.Doc.Obj(12, "[6 0 R]");
        p.Doc.Dict(3)->SetKeyValue("Contents", p.Doc.Direct("12 0 R"));
        p.Doc.Dict(4)->SetKeyValue("Contents", p.Doc.Direct("12 0 R"));
        sideBySide ? p.Tree->StitchPagesSideBySide(1, 2) : p.Tree->StitchPages(1, 2);
        EXPECT_EQ(p.Text(12), "[ 6 0 R ]");
        EXPECT_EQ(p.Contents(4), (std::vector<std::string>{kRight}));
        EXPECT_EQ(p.Contents(3).size(), 4u);
    }
}

TEST(PDStitch, StitchPagesDrawsOverTheTarget)
{
    struct Case {
        const char* targetBox;
        const char* sourceBox;
        const char* result;
    };
    const Case cases[] = {
        {"[ 0 0 300 400 ]", "[ 0 0 612 792 ]", "[ 0 0 612 792 ]"},
        {"[ 0 0 612 792 ]", "[ 0 0 300 400 ]", "[ 0 0 612 792 ]"},
    };
    for (const Case& c : cases) {
        TTwoPages p(std::string("/MediaBox ") + c.targetBox, std::string("/MediaBox ") + c.sourceBox, "");
        p.Tree->StitchPages(1, 2);
        EXPECT_EQ(p.Entry(3, "MediaBox"), c.result);
        // The target's own content keeps its state to itself.
        EXPECT_EQ(p.Contents(3), (std::vector<std::string>{"q\r\n", kLeft, "Q\r\n", kRight}));
        EXPECT_EQ(p.Entry(4, "MediaBox"), c.sourceBox);
        TqvPDBaseObject* res = p.Doc.Dict(3)->LookUp("Resources");
        EXPECT_EQ(Show(static_cast<TqvPDDictionary*>(res)->LookUp("Font")), "<</F1 7 0 R /F2 9 0 R >>");
    }
    // A narrower target under a node's box gets its own box; the node keeps its one.
    TTwoPages shared("", "/MediaBox [ 0 0 900 792 ]");
    shared.Tree->StitchPages(1, 2);
    EXPECT_EQ(shared.Entry(3, "MediaBox"), "[ 0 0 900 792 ]");
    EXPECT_EQ(shared.Entry(2, "MediaBox"), "[ 0 0 612 792 ]");
}

TEST(PDStitch, OutOfRangeSelfAndEmptyPages)
{
    for (auto [to, from] : {std::pair{0, 1}, {1, 0}, {3, 1}, {1, 3}, {-1, 2}}) {
        TTwoPages p("", "");
        const std::string before3 = p.Text(3), before4 = p.Text(4);
        p.Tree->StitchPages(to, from);
        p.Tree->StitchPagesSideBySide(to, from);
        p.Tree->CopyResource(from, to);
        EXPECT_EQ(p.Text(3), before3);
        EXPECT_EQ(p.Text(4), before4);
        EXPECT_EQ(p.Doc.Added, 0);
    }
    // A page stitched onto itself takes its own content once more, and terminates.
    TTwoPages self("", "");
    self.Tree->StitchPages(2, 2);
    EXPECT_EQ(self.Contents(4), (std::vector<std::string>{"q\r\n", kRight, "Q\r\n", kRight}));
    self.Tree->StitchPagesSideBySide(2, 2);
    EXPECT_EQ(self.Contents(4).size(), 10u);
    EXPECT_EQ(self.Entry(4, "MediaBox"), "[ 0 0 1224 792 ]");

    // A target without contents receives an array of its own; a source without contents gives
    // only the wrappers.
    TTwoPages empty("", "");
    empty.Doc.Dict(3)->Remove("Contents");
    empty.Tree->StitchPagesSideBySide(1, 2);
    EXPECT_EQ(empty.Contents(3), (std::vector<std::string>{"q\r\n", "Q\r\n1 0 0 1  612 0 cm", kRight}));
    TTwoPages nothing("", "");
    nothing.Doc.Dict(4)->Remove("Contents");
    nothing.Tree->StitchPages(1, 2);
    EXPECT_EQ(nothing.Contents(3), (std::vector<std::string>{"q\r\n", kLeft, "Q\r\n"}));
}

TEST(PDStitch, WrittenFileReadsAsTwoPagesSideBySide)
{
    ASSERT_TRUE(qvtest::RequireTools({"qpdf", "pdftotext"}));
    const std::string dir = MakeTempDir();
    for (int rotate : {0, 90, 180, 270}) {
        SCOPED_TRACE(rotate);
        TTwoPages p("", "/Rotate " + std::to_string(rotate));
        p.Tree->StitchPagesSideBySide(1, 2);
        const std::string path = dir + "/side" + std::to_string(rotate) + ".pdf";
        const std::string file = WriteTestFile(p.Doc.Dict(1));
        WriteFileBytes(path, Bytes(file.begin(), file.end()));
        std::string check;
        EXPECT_EQ(RunCommand("qpdf --check '" + path + "' 2>&1", &check), 0) << check;
        EXPECT_NE(check.find("No syntax or stream encoding errors"), std::string::npos) << check;
        if (rotate != 0)
            continue;
        // Poppler finds both words on the first page, the source's moved right by the target's width.
        std::string words;
        RunCommand("pdftotext -f 1 -l 1 -bbox '" + path + "' - 2>/dev/null", &words);
        auto xMin = [&](const std::string& Word) {
            const size_t at = words.find(">" + Word + "<");
            const size_t x = at == std::string::npos ? at : words.rfind("xMin=\"", at);
            return x == std::string::npos ? -1.0 : std::stod(words.substr(x + 6));
        };
        EXPECT_NEAR(xMin("Left"), 72, 1);
        EXPECT_NEAR(xMin("Right"), 612 + 72, 1);
        EXPECT_NE(words.find("<page width=\"1224.000000\" height=\"792.000000\">"), std::string::npos) << words;
    }
}

TEST(PDStitchSaved, CorpusPagesSavedAndReadBack)
{
    QV_REQUIRE_CORPUS();
    ASSERT_TRUE(qvtest::RequireTools({"qpdf", "pdftotext", "pdfinfo"}));
    const std::string dir = MakeTempDir();
    for (bool incremental : {false, true}) {
        SCOPED_TRACE(incremental ? "incremental" : "full");
        const std::string path = CorpusFile("files/sample-pdflatex-4-pages.pdf");
        TLoadedPages doc(path);
        doc.Tree->StitchPagesSideBySide(1, 2);
        doc.Tree->StitchPages(3, 4);
        doc.Core.SetSaveOptions("", incremental, !incremental, false, false, false, false, false, false);
        const std::string out = dir + (incremental ? "/inc.pdf" : "/full.pdf");
        const std::string bytes = SaveToBytes(doc.Core);
        WriteFileBytes(out, Bytes(bytes.begin(), bytes.end()));
        std::string report;
        EXPECT_TRUE(QpdfCheckClean(out, "", &report)) << report;
        std::string info;
        RunCommand("pdfinfo -f 1 -l 4 '" + out + "'", &info);
        EXPECT_NE(info.find("Page    1 size:  1190.55 x 841.89 pts"), std::string::npos) << info;
        EXPECT_NE(info.find("Page    2 size:  595.276 x 841.89 pts (A4)"), std::string::npos) << info;
        EXPECT_NE(info.find("Pages:           4"), std::string::npos) << info;
        // Page 1 now shows the words of the source's pages 1 and 2, and page 3 those of pages 3 and
        // 4, as pdftotext reads the source pages. The pages repeat one blind text, so a line of
        // page 4 is found on page 3 alone: the words are counted instead (page 3 alone holds 60 %
        // of what the stitched page must show).
        auto words = [](const std::string& File, int Page) {
            std::string text;
            RunCommand("pdftotext -raw -f " + std::to_string(Page) + " -l " + std::to_string(Page) + " '" + File +
                           "' - 2>/dev/null",
                       &text);
            std::map<std::string, int> counts;
            std::istringstream in(text);
            for (std::string w; in >> w;)
                ++counts[w];
            return counts;
        };
        auto sharedShare = [](const std::map<std::string, int>& Shown, std::map<std::string, int> Expected) {
            int total = 0, found = 0;
            for (const auto& [word, n] : Expected) {
                total += n;
                const auto at = Shown.find(word);
                found += at == Shown.end() ? 0 : std::min(n, at->second);
            }
            return total ? double(found) / total : 0.0;
        };
        for (const auto& [page, from] : {std::pair{1, 2}, std::pair{3, 4}}) {
            SCOPED_TRACE("page " + std::to_string(page));
            std::map<std::string, int> expected = words(path, page);
            for (const auto& [word, n] : words(path, from))
                expected[word] += n;
            ASSERT_GT(expected.size(), 50u); // distinct words: pdftotext read the pages
            EXPECT_GE(sharedShare(words(out, page), expected), 0.95);
        }
    }

    // Every pair of rotations of a rotated document still gives a clean file.
    TLoadedPages rotated(CorpusFile("files/sample-habibi-rotated.pdf"));
    for (auto [to, from] : {std::pair{1, 2}, {2, 3}, {3, 4}, {4, 1}})
        rotated.Tree->StitchPagesSideBySide(to, from);
    rotated.Core.SetSaveOptions("", false, true, false, false, false, false, false, false);
    const std::string out = dir + "/rotated.pdf";
    const std::string bytes = SaveToBytes(rotated.Core);
    WriteFileBytes(out, Bytes(bytes.begin(), bytes.end()));
    std::string report;
    EXPECT_TRUE(QpdfCheckClean(out, "", &report)) << report;
}
