// Page editing of the document component, checked against the pages pdftotext finds in the
// saved result and against qpdf's view of what was written.
#include <gtest/gtest.h>

#include <QFont>
#include <QImage>

#include <cstring>
#include <functional>
#include <sstream>
#include <string>
#include <vector>

#include "components/qvCstPDFDoc.h"
#include "core/PDDocument.h"
#include "core/PDRect.h"
#include "graphics/PDPage.h"
#include "platform/base/AnsiCodePage.h"
#include "support/PDObjectsSupport.h"
#include "support/TestSupport.h"
#include "support/WriterSupport.h"

using namespace qv;
using namespace qvtest;

namespace {

// Nine pages, each naming its colour space and filter.
constexpr const char* kNinePages = "files/qpdf-image-streams-small.pdf";
constexpr const char* kFourPages = "files/sample-pdflatex-4-pages.pdf";

std::string Quote(const std::string& S)
{
    return "'" + S + "'";
}

// Writes the document into a temporary directory, checks the file with qpdf and returns its path.
// A failed check is recorded and the path returned all the same.
std::string Save(TqvCustomPDFDocument& Doc, const std::string& Name)
{
    const std::string out = MakeTempDir() + "/" + Name;
    // Saving without a reload leaves Doc without a document, so the tests read page counts,
    // rotations and redraw flags before they call this.
    Doc.SaveToFile(out, false, false);
    std::string report;
    EXPECT_TRUE(QpdfCheckClean(out, "", &report)) << report;
    return out;
}

// Pages of Source by 1-based number.
std::vector<std::string> Pick(const std::vector<std::string>& Source, const std::vector<int>& Numbers)
{
    std::vector<std::string> out;
    // Numbers are taken as they come: {3, 1} gives Source[2], then Source[0]. A number past the
    // end makes at() throw, and so does 0, which the cast turns into the largest size_t.
    for (int n : Numbers)
        out.push_back(Source.at(static_cast<size_t>(n - 1)));
    return out;
}

// The numbers of pdfinfo's "Page N Name:" line.
std::vector<double> PdfInfoBox(const std::string& Report, int Page, const std::string& Name)
{
    char head[64];
    // The number is padded to four places as pdfinfo prints it, so page 2 is looked up as "Page
    // 2 CropBox:".
    std::snprintf(head, sizeof head, "Page %4d %s:", Page, Name.c_str());
    const size_t at = Report.find(head);
    std::vector<double> out;
    if (at == std::string::npos)
        return out;
    const size_t end = Report.find('\n', at);
    std::istringstream line(Report.substr(at + std::strlen(head), end - at - std::strlen(head)));
    // Reads until the first thing that is not a number: four values for a box, one for "rot".
    for (double v; line >> v;)
        out.push_back(v);
    return out;
}

struct TRecorder : TqvLinkedControl {
    std::vector<uint32_t> Messages;
    void OnDocumentMessage(uint32_t Msg, TqvCustomPDFDocument*) override { Messages.push_back(Msg); }
};

} // namespace

// Each case loads the file afresh, deletes a range and compares the text of the pages left with
// the same pages of the source. A range names pages by their numbers before the call, whatever its
// order or repeats.
TEST(PageEditing, DeletePagesDeletesEachNamedPageOnce)
{
    QV_REQUIRE_CORPUS();
    const std::string file = CorpusFile(kNinePages);
    const auto source = PdftotextPages(file);
    ASSERT_EQ(source.size(), 9u);
    struct Case {
        const char* Range;
        std::vector<int> Left;
    };
    // "2,4" tests the numbering: were page 2 removed first and the rest renumbered, the next step
    // would take away source page 5 and leave 4. "2,2,1" does the same for repeats, where a second
    // deletion of page 2 would hit source page 3.
    const Case cases[] = {
        {"4,2", {1, 3, 5, 6, 7, 8, 9}},
        {"2,2,1", {3, 4, 5, 6, 7, 8, 9}},
        {"2,4", {1, 3, 5, 6, 7, 8, 9}},
        {"7-9,1", {2, 3, 4, 5, 6}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.Range);
        TqvCustomPDFDocument doc;
        std::vector<AnsiString> status;
        doc.OnStatusMessage = [&](TqvObject*, const AnsiString& Text) { status.push_back(Text); };
        ASSERT_TRUE(doc.LoadFromFile(file));
        doc.DeletePages(c.Range);
        EXPECT_EQ(doc.GetPageCount(), static_cast<int>(c.Left.size()));
        ASSERT_FALSE(status.empty());
        EXPECT_EQ(status.back(), std::to_string(9 - c.Left.size()) + " pages deleted");
        EXPECT_EQ(PdftotextPages(Save(doc, "deleted.pdf")), Pick(source, c.Left));
    }
}

TEST(PageEditing, BadRangeChangesNothing)
{
    QV_REQUIRE_CORPUS();
    TqvCustomPDFDocument doc;
    ASSERT_TRUE(doc.LoadFromFile(CorpusFile(kNinePages)));
    // One past the last page, one before the first, a good page followed by something that is no
    // number, and a span that starts inside the document and ends outside. In the last two, a call
    // that acted on the range while reading it would have changed page 2 or 3 before raising.
    for (const char* range : {"10", "0", "2,x", "3-12"}) {
        SCOPED_TRACE(range);
        EXPECT_THROW(doc.DeletePages(range), EInvalidPageError);
        EXPECT_THROW(doc.RotatePages(range, raCW90), EInvalidPageError);
        EXPECT_EQ(doc.GetPageCount(), 9);
    }
    EXPECT_EQ(doc.GetPageRotate(1), 0);
}

TEST(PageEditing, CopiesPagesInRangeOrder)
{
    QV_REQUIRE_CORPUS();
    const std::string nine = CorpusFile(kNinePages);
    const std::string four = CorpusFile(kFourPages);
    const auto n = PdftotextPages(nine);
    const auto f = PdftotextPages(four);

    // Insert 1-3 of a file after page 2: 1, 2, F1, F2, F3, 3, ...
    TqvCustomPDFDocument target;
    ASSERT_TRUE(target.LoadFromFile(nine));
    std::vector<std::pair<int, int>> progress;
    target.OnOperationProgress = [&](TqvCustomPDFDocument*, TqvOperation Op, int Current, int Total) {
        EXPECT_EQ(Op, opInsert);
        progress.emplace_back(Current, Total);
    };
    target.InsertPagesFrom(four, "1-3", 2);
    // One call for each page copied, with Current counting from 1 and Total the three pages
    // copied, not the pages of either document.
    EXPECT_EQ(progress, (std::vector<std::pair<int, int>>{{1, 3}, {2, 3}, {3, 3}}));
    std::vector<std::string> want = Pick(n, {1, 2});
    for (const auto& page : Pick(f, {1, 2, 3}))
        want.push_back(page);
    for (const auto& page : Pick(n, {3, 4, 5, 6, 7, 8, 9}))
        want.push_back(page);
    EXPECT_EQ(PdftotextPages(Save(target, "inserted.pdf")), want);

    // Appending "3,1" of another component into an empty one: page 3 before page 1.
    TqvCustomPDFDocument source;
    ASSERT_TRUE(source.LoadFromFile(nine));
    TqvCustomPDFDocument empty;
    empty.AppendPagesFrom(source, "3,1");
    EXPECT_EQ(empty.GetPageCount(), 2);
    EXPECT_EQ(PdftotextPages(Save(empty, "appended.pdf")), Pick(n, {3, 1}));

    // All pages of another component into an empty one.
    TqvCustomPDFDocument all;
    // An empty range stands for every page, here nine.
    all.AppendPagesFrom(source, "");
    EXPECT_EQ(PdftotextPages(Save(all, "all.pdf")), n);

    // Extracting to a file and to another component.
    const std::string extracted = MakeTempDir() + "/extracted.pdf";
    source.ExtractPagesTo(extracted, "5,2");
    EXPECT_EQ(PdftotextPages(extracted), Pick(n, {5, 2}));
    TqvCustomPDFDocument other;
    ASSERT_TRUE(other.LoadFromFile(four));
    // Unlike an append, extracting into a loaded component replaces what it held: none of the four
    // pages is left, and the result is source page 9 alone.
    source.ExtractPagesTo(other, "9");
    EXPECT_EQ(PdftotextPages(Save(other, "extracted-doc.pdf")), Pick(n, {9}));
}

// Pages copied from a file or a component into a component without a document (none loaded, or
// saved without a reload) go into an empty one, which the linked controls hear loaded, and the
// next save writes them. A source that cannot be read or a bad range raises first and leaves the
// component without a document.
TEST(PageEditing, CopiesIntoAComponentWithoutADocumentStartEmpty)
{
    QV_REQUIRE_CORPUS();
    const std::string nine = CorpusFile(kNinePages);
    const auto n = PdftotextPages(nine);
    TqvCustomPDFDocument source;
    ASSERT_TRUE(source.LoadFromFile(nine));
    // The four ways to copy, brought to one signature so the same steps can run on each. Those
    // copying from a component ignore File and use source, which holds the same nine pages.
    const struct {
        const char* Name;
        std::function<void(TqvCustomPDFDocument&, const std::string& File, const AnsiString& Range)> Copy;
    } copies[] = {
        {"append a component's", [&](TqvCustomPDFDocument& D, const std::string&, const AnsiString& R) {
             D.AppendPagesFrom(source, R);
         }},
        {"append a file's",
         [](TqvCustomPDFDocument& D, const std::string& F, const AnsiString& R) { D.AppendPagesFrom(F, R); }},
        {"insert a component's", [&](TqvCustomPDFDocument& D, const std::string&, const AnsiString& R) {
             D.InsertPagesFrom(source, R, 0);
         }},
        {"insert a file's",
         [](TqvCustomPDFDocument& D, const std::string& F, const AnsiString& R) { D.InsertPagesFrom(F, R, 0); }},
    };
    for (const auto& copy : copies)
        for (const bool saved : {false, true}) {
            SCOPED_TRACE(std::string(copy.Name) + (saved ? " after a save" : " into a new component"));
            TRecorder viewer;  // outlives the component, which tells it when it goes
            TqvCustomPDFDocument doc;
            if (saved) {
                ASSERT_TRUE(doc.LoadFromFile(CorpusFile(kFourPages)));
                Save(doc, "first.pdf");
            }
            // Registered only now, so the message for the four-page file loaded above is not
            // recorded and the list starts empty.
            doc.RegisterLinkedControl(&viewer);
            const bool fromFile = std::string(copy.Name).find("file") != std::string::npos;
            if (fromFile)
                EXPECT_THROW(copy.Copy(doc, MakeTempDir() + "/missing.pdf", "1"), std::exception);
            EXPECT_THROW(copy.Copy(doc, nine, "10"), EInvalidPageError);
            EXPECT_FALSE(doc.GetIsLoaded());
            EXPECT_TRUE(viewer.Messages.empty());
            copy.Copy(doc, nine, "3,1");
            EXPECT_EQ(viewer.Messages, std::vector<uint32_t>{WM_PDFDOC_LOADED});
            EXPECT_EQ(doc.GetPageCount(), 2);
            EXPECT_EQ(PdftotextPages(Save(doc, "copied.pdf")), Pick(n, {3, 1}));
        }
}

TEST(PageEditing, InsertFromOneSourceIntoTwoTargets)
{
    // Each copy starts afresh: the second target must not receive the first one's numbers.
    QV_REQUIRE_CORPUS();
    const auto n = PdftotextPages(CorpusFile(kNinePages));
    TqvCustomPDFDocument source;
    ASSERT_TRUE(source.LoadFromFile(CorpusFile(kNinePages)));
    TqvCustomPDFDocument first;
    ASSERT_TRUE(first.LoadFromFile(CorpusFile(kFourPages)));
    TqvCustomPDFDocument second;
    ASSERT_TRUE(second.LoadFromFile(CorpusFile(kFourPages)));
    // Place 0 puts the pages first and place 4 after the target's last page, so they are looked
    // for at opposite ends below.
    first.InsertPagesFrom(source, "4-6", 0);
    second.InsertPagesFrom(source, "4-6", 4);
    const auto a = PdftotextPages(Save(first, "first.pdf"));
    const auto b = PdftotextPages(Save(second, "second.pdf"));
    ASSERT_EQ(a.size(), 7u);
    ASSERT_EQ(b.size(), 7u);
    EXPECT_EQ(std::vector<std::string>(a.begin(), a.begin() + 3), Pick(n, {4, 5, 6}));
    EXPECT_EQ(std::vector<std::string>(b.begin() + 4, b.end()), Pick(n, {4, 5, 6}));
}

TEST(PageEditing, MoveRotateBoxesAndTransitions)
{
    QV_REQUIRE_CORPUS();
    const auto n = PdftotextPages(CorpusFile(kNinePages));
    TqvCustomPDFDocument doc;
    ASSERT_TRUE(doc.LoadFromFile(CorpusFile(kNinePages)));
    // From 1 to 9 in order, the first move gives 5, 1, 2, 3, 4, 6, 7, 8, 9. The second takes the
    // page now in place 2, source page 1, to the end: 5, 2, 3, 4, 6, 7, 8, 9, 1. The calls that
    // follow name pages by this new order.
    doc.MovePage(5, 1);
    doc.MovePage(2, 9);
    doc.RotatePages("1-3", raACW90);
    // The same turn again is expected to leave 270, not 180, so the angle is set and does not add
    // up.
    doc.RotatePages("1-3", raACW90);
    doc.RotatePages("4", raCW180);
    // Needed before the boxes, whose numbers are then points, the unit pdfinfo reports.
    doc.SetMeasurementUnit(muPoints);
    doc.SetPageCropBox("2", TqvRect{10, 20, 300, 380});
    doc.SetPageMediaBox("3", TqvRect{0, 0, 700, 800});
    doc.SetPageTransitionEffect("1", 2.5f, qvCstPDFDoc::teDissolve);
    EXPECT_EQ(doc.GetPageRotate(1), 270);
    EXPECT_EQ(doc.GetPageRotate(3), 270);
    EXPECT_EQ(doc.GetPageRotate(4), 180);
    const std::string out = Save(doc, "moved.pdf");
    EXPECT_EQ(PdftotextPages(out), Pick(n, {5, 2, 3, 4, 6, 7, 8, 9, 1}));
    std::string boxes;
    RunCommand("pdfinfo -f 1 -l 4 -box " + Quote(out), &boxes);
    EXPECT_EQ(PdfInfoBox(boxes, 2, "CropBox"), (std::vector<double>{10, 20, 300, 380})) << boxes;
    EXPECT_EQ(PdfInfoBox(boxes, 3, "MediaBox"), (std::vector<double>{0, 0, 700, 800})) << boxes;
    EXPECT_EQ(PdfInfoBox(boxes, 1, "rot"), std::vector<double>{270}) << boxes;
    EXPECT_EQ(PdfInfoBox(boxes, 4, "rot"), std::vector<double>{180}) << boxes;
    const auto objects = QpdfObjects(out);
    bool dissolve = false;
    for (const auto& [key, value] : objects)
        if (value["/Trans"].kind == JsonValue::Object)
            dissolve = value["/Trans"]["/S"].text == "/Dissolve" && value["/Dur"].number == 2.5;
    EXPECT_TRUE(dissolve);
}

TEST(PageEditing, MaskRectActsOnlyOnPagesOfTheDocument)
{
    QV_REQUIRE_CORPUS();
    TqvCustomPDFDocument doc;
    ASSERT_TRUE(doc.LoadFromFile(CorpusFile(kFourPages)));
    TRecorder viewer;
    doc.RegisterLinkedControl(&viewer);
    const std::vector<bool> before = doc.FNeedsRedraw;
    // Just below the first page, negative, one past the last, and both ends of int, where adding
    // or subtracting one could overflow. The smallest int is written as a difference because
    // 2147483648 does not fit int, and the braces need one type throughout.
    for (int page : {0, -1, 5, 2147483647, -2147483647 - 1}) {
        SCOPED_TRACE(page);
        doc.MaskRect(page, TRect{0, 0, 10, 10}, 0x0000FF);
        EXPECT_EQ(doc.FNeedsRedraw, before);
        EXPECT_TRUE(viewer.Messages.empty());
    }
    doc.FNeedsRedraw.clear();
    doc.SetMeasurementUnit(muPoints);
    doc.MaskRect(3, TRect{100, 100, 300, 200}, 0x0000FF);
    ASSERT_GE(doc.FNeedsRedraw.size(), 4u);
    // Entries are indexed by page number, so page 3 marks entry 3, while entry 0 belongs to no
    // page and stays unset.
    for (size_t i = 0; i < doc.FNeedsRedraw.size(); ++i)
        EXPECT_EQ(doc.FNeedsRedraw[i], i == 3) << i;
    EXPECT_EQ(viewer.Messages, std::vector<uint32_t>{WM_PDFDOC_CHANGED});
    // viewer is declared after doc and so destroyed before it; taken off here, it is not told
    // anything once it is gone.
    doc.UnRegisterLinkedControl(&viewer);
    const std::string out = Save(doc, "masked.pdf");
    // Red fill over page 3, 100 points from the left and top.
    const std::string png = MakeTempDir() + "/mask";
    // At 72 dpi one pixel is one point, so pixel (200, 150) lies inside the rectangle and (200,
    // 250) 50 points below its lower edge. With -singlefile pdftoppm adds no page number to the
    // name, only ".png".
    RunCommand("pdftoppm -r 72 -f 3 -l 3 -singlefile -png " + Quote(out) + " " + Quote(png));
    QImage image(QString::fromStdString(png + ".png"));
    ASSERT_FALSE(image.isNull());
    EXPECT_EQ(image.pixelColor(200, 150), QColor(255, 0, 0));
    EXPECT_NE(image.pixelColor(200, 250), QColor(255, 0, 0));
}

TEST(PageEditing, ThumbnailIsPackedRgbFromTheTop)
{
    QV_REQUIRE_CORPUS();
    ASSERT_TRUE(qvtest::RequireTool("convert"));
    // Three pixels make nine bytes a row, not a multiple of four, so row padding would show in the
    // data. Two rows with different colours show a picture stored from the bottom, and unequal
    // channels show red and blue swapped.
    QImage picture(3, 2, QImage::Format_RGB32);
    const QRgb colours[2][3] = {{qRgb(255, 0, 0), qRgb(0, 255, 0), qRgb(0, 0, 255)},
                                {qRgb(10, 20, 30), qRgb(40, 50, 60), qRgb(70, 80, 90)}};
    for (int y = 0; y < 2; ++y)
        for (int x = 0; x < 3; ++x)
            picture.setPixel(x, y, colours[y][x]);
    const std::string dir = MakeTempDir();
    ASSERT_TRUE(picture.save(QString::fromStdString(dir + "/pic.png")));
    std::string expected;
    ASSERT_EQ(RunCommand("convert " + Quote(dir + "/pic.png") + " -depth 8 rgb:-", &expected), 0);
    ASSERT_EQ(expected.size(), 18u);

    TqvCustomPDFDocument doc;
    ASSERT_TRUE(doc.LoadFromFile(CorpusFile(kFourPages)));
    EXPECT_THROW(doc.AddThumbnail(5, TqvPicture{TqvPicture::pkBitmap, picture}), EInvalidPageError);
    doc.AddThumbnail(2, TqvPicture{TqvPicture::pkOther, picture});
    doc.AddThumbnail(2, TqvPicture{TqvPicture::pkBitmap, picture});
    const std::string out = Save(doc, "thumb.pdf");
    int thumbs = 0;
    std::string number;
    for (const auto& [key, value] : QpdfObjects(out))
        if (value["/Thumb"].kind == JsonValue::String) {
            ++thumbs;
            number = value["/Thumb"].text;
        }
    ASSERT_EQ(thumbs, 1);
    // qpdf's JSON gives a reference as "12 0 R"; --show-object is passed the part before the first
    // blank, here 12.
    number = number.substr(0, number.find(' '));
    std::string data;
    ASSERT_EQ(RunCommand("qpdf --show-object=" + number + " --filtered-stream-data " + Quote(out), &data), 0);
    EXPECT_EQ(data, expected);
}

TEST(PageEditing, ExpandTextVariables)
{
    TqvCustomPDFDocument doc;
    ASSERT_TRUE(doc.LoadFromFile(CorpusFile(kNinePages)));
    std::vector<WideString> asked;
    // Answers for two names and leaves Value alone for others. PageNo becomes a single digit,
    // which holds for pages 0 to 9. The value for "self" contains its own variable, to show that
    // inserted text is not searched again.
    doc.OnCalcVariables = [&](TqvObject*, const WideString& Name, WideString& Value, int PageNo) {
        asked.push_back(Name);
        if (Name == u"Company")
            Value = u"ACME p" + WideString(1, static_cast<char16_t>(u'0' + PageNo));
        else if (Name == u"self")
            Value = u"[<%self%>]";
    };
    struct Case {
        const char16_t* Text;
        const char16_t* Expected;
    };
    // "<%company%>" is filled although the handler knows only "Company", so a value found once
    // serves other spellings too. A name without a value, such as x, vanishes, while an empty name
    // or a missing end leaves the text as it is. In "<%open <%Company%> %>" only the inner pair is
    // taken as a variable.
    const Case cases[] = {
        {u"", u""},
        {u"Page <%pageno%> of <%TOTPAGE%>", u"Page 2 of 9"},
        {u"<%Company%>: <%company%>", u"ACME p2: ACME p2"},
        {u"empty <%%> stays", u"empty <%%> stays"},
        {u"ab<%x%>", u"ab"},
        {u"a<%self%>b", u"a[<%self%>]b"},
        {u"<%self%>-<%SELF%>-<%self%>", u"[<%self%>]-[<%self%>]-[<%self%>]"},
        {u"<%open <%Company%> %>", u"<%open ACME p2 %>"},
        {u"no end <%Company", u"no end <%Company"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(WideToUtf8(c.Text));
        EXPECT_EQ(doc.ExpandTextVariables(c.Text, 2), WideString(c.Expected));
    }
    const WideString date = doc.ExpandTextVariables(u"<%ShortDate%>|<%LongTime%>", 1);
    EXPECT_EQ(date.find(u"<%"), WideString::npos);
    EXPECT_NE(date.find(u'|'), WideString::npos);
}

TEST(PageEditing, FontFileDataIsTheInstalledFile)
{
    TqvCustomPDFDocument doc;
    TMemoryStream stream;
    doc.GetFontFileData(QFont(QStringLiteral("DejaVu Sans")), stream);
    ASSERT_GT(stream.GetSize(), 1000);
    const uint8_t* p = stream.Memory();
    // A TrueType or OpenType file, or a collection.
    const std::string tag(reinterpret_cast<const char*>(p), 4);
    // The length is given for the tag that starts with a zero byte; built from the literal alone,
    // the string would be empty.
    EXPECT_TRUE(tag == std::string("\0\1\0\0", 4) || tag == "OTTO" || tag == "ttcf" || tag == "true") << tag;
}

TEST(PageEditing, BlankDocumentIsWholeAndEmptiedOnUse)
{
    const AnsiString& blank = ComponentBlankDocument();
    // A change to the text that moves an object shows here, where the cross-reference table has to
    // be changed along with it.
    EXPECT_EQ(blank.size(), 330u);
    // The table's offsets are those of the text itself.
    EXPECT_EQ(blank.find("1 0 obj"), 10u);
    EXPECT_EQ(blank.find("2 0 obj"), 59u);
    EXPECT_EQ(blank.find("3 0 obj"), 138u);
    EXPECT_EQ(blank.find("xref"), 185u);
    const std::string path = MakeTempDir() + "/blank.pdf";
    WriteFileBytes(path, Bytes(blank.begin(), blank.end()));
    std::string report;
    EXPECT_TRUE(QpdfCheckClean(path, "", &report)) << report;

    // Copying into a component without a document starts from it, without its page.
    TqvCustomPDFDocument doc;
    TRecorder viewer;
    doc.RegisterLinkedControl(&viewer);
    TqvCustomPDFDocument source;
    // The source holds no document, so nothing is copied; the target still gets its empty document
    // and the linked control its message.
    doc.AppendPagesFrom(source, "");
    EXPECT_TRUE(doc.GetIsLoaded());
    EXPECT_EQ(doc.GetPageCount(), 0);
    EXPECT_EQ(viewer.Messages, std::vector<uint32_t>{WM_PDFDOC_LOADED});
    doc.UnRegisterLinkedControl(&viewer);
}
