// Every page call of the document component given a page the document does not have does what the
// README says: most raise "Invalid page number (N)" before anything changes; the rest answer
// nothing, raise the core's "Bad Page object", or leave the document as it is.
#include <gtest/gtest.h>

#include <QImage>
#include <QPainter>

#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "components/qvCstPDFDocWatermarks.h"
#include "components/qvPDFDoc.h"
#include "core/PDArray.h"
#include "core/PDDictionary.h"
#include "core/PDDocument.h"
#include "graphics/PDPage.h"
#include "support/PaintingTest.h"
#include "support/TestSupport.h"

using namespace qv;

namespace {

constexpr const char* kFourPageFile = "files/sample-pdflatex-4-pages.pdf";

class PageNumbers : public qvtest::TQtPaintingTest {};

// The pages as the document holds them: which page objects in which order, and how many content
// streams and annotations each has, enough to see a page moved, added, lost or drawn on.
std::string PageObjects(TqvPDFDocument& Doc)
{
    // Contents may be one stream or an array of them: a missing entry counts as 0, an array as its
    // length, anything else as 1.
    const auto count = [](TqvPDBaseObject* Value) {
        return !Value ? 0 : Value->IsArray() ? static_cast<TqvPDArray*>(Value)->GetLength() : 1;
    };
    // Page count first, then object number, content streams and annotations of each page. A
    // document of two pages could read "2 3:1:0 7:2:1", and swapping its pages would swap the last
    // two groups.
    std::string out = std::to_string(Doc.GetPageCount());
    for (int p = 1; p <= Doc.GetPageCount(); ++p) {
        const TqvPDDictionary* page = Doc.GetPDDocument()->GetPage(p)->PageDict();
        out += " " + std::to_string(page->GetObjNumber()) + ":" + std::to_string(count(page->LookUp("Contents"))) +
               ":" + std::to_string(count(page->LookUp("Annots")));
    }
    return out;
}

using TPageCall = std::function<void(TqvPDFDocument&, int Page)>;

// One call under test with the name shown when it fails. Call gets the page number to try and
// fills in the other arguments itself.
struct TPageCallCase {
    const char* Name;
    TPageCall Call;
};

} // namespace

TEST_F(PageNumbers, CallsOutsideTheDocumentDoWhatTheReadmeSays)
{
    QV_REQUIRE_CORPUS();
    const std::string file = qvtest::CorpusFile(kFourPageFile);
    const std::string dir = qvtest::MakeTempDir();
    // For the calls that take a range string: 5 becomes "5", a range of one page.
    const auto range = [](int Page) { return std::to_string(Page); };
    // Calls that must raise "Invalid page number (N)" and leave the pages as they were.
    // RotatePages is given a good page ahead of the bad one, so "1,5" has to report 5.
    // AppendPagesFrom copies from the same four-page file, so there the number is outside the
    // source as well as the target.
    const TPageCallCase raising[] = {
        {"GetPageCropBox", [](TqvPDFDocument& D, int P) { D.GetPageCropBox(P, muPoints); }},
        {"GetPageMediaBox", [](TqvPDFDocument& D, int P) { D.GetPageMediaBox(P); }},
        {"GetPageRotate", [](TqvPDFDocument& D, int P) { D.GetPageRotate(P); }},
        {"GetPageSize", [](TqvPDFDocument& D, int P) { D.GetPageSize(P, muPoints); }},
        {"DeletePages", [&](TqvPDFDocument& D, int P) { D.DeletePages(range(P)); }},
        {"RotatePages", [&](TqvPDFDocument& D, int P) { D.RotatePages("1," + range(P), raCW90); }},
        {"SetPageCropBox", [&](TqvPDFDocument& D, int P) { D.SetPageCropBox(range(P), TqvRect{0, 0, 9, 9}); }},
        {"AddThumbnail",
         [](TqvPDFDocument& D, int P) {
             TqvPicture picture;
             picture.Image = QImage(4, 4, QImage::Format_RGB32);
             D.AddThumbnail(P, picture);
         }},
        {"AddPageLevelAction",
         [](TqvPDFDocument& D, int P) {
             TqvPDFURIAction uri;
             uri.SetURI("https://example.org/");
             TqvPDFPageLevelAction action;
             // The action is filled in, so the page number is the one thing wrong with the call.
             action.SetAdditionalAction(&uri);
             D.AddPageLevelAction(action, P);
         }},
        {"GetAnnotations", [](TqvPDFDocument& D, int P) { D.GetAnnotations(P); }},
        {"InsertAnnotation",
         [](TqvPDFDocument& D, int P) {
             TqvPDFTextAnnotation note;
             D.InsertAnnotation(note, P);
         }},
        {"TextOut", [&](TqvPDFDocument& D, int P) { D.TextOut(u"x", range(P), 10, 10); }},
        {"InsertWatermark",
         [&](TqvPDFDocument& D, int P) {
             TqvTextWatermarkTemplate mark;
             mark.SetText(u"x");
             D.InsertWatermark(mark, range(P));
         }},
        {"ExtractTextFromPage", [](TqvPDFDocument& D, int P) { D.ExtractTextFromPage(P, false); }},
        {"SaveAsText", [&](TqvPDFDocument& D, int P) { D.SaveAsText(dir + "/out.txt", range(P), false, false); }},
        {"SearchInPage",
         [](TqvPDFDocument& D, int P) {
             TqvStringList hits;
             D.SearchInPage(P, u"the", {}, hits);
         }},
        {"GetMetaFile", [](TqvPDFDocument& D, int P) { D.GetMetaFile(P, 72, 72, 0); }},
        {"RenderToCanvas",
         [](TqvPDFDocument& D, int P) {
             QImage image(20, 20, QImage::Format_ARGB32);
             QPainter painter(&image);
             D.RenderToCanvas(P, &painter, 0, 0);
         }},
        {"SaveAsImage", [&](TqvPDFDocument& D, int P) { D.SaveAsImage(range(P), itBitmap, dir, "p", nullptr); }},
        {"GetPageElements", [](TqvPDFDocument& D, int P) { D.GetPageElements(P, {etText}, muPoints); }},
        {"AppendPagesFrom", [&](TqvPDFDocument& D, int P) { D.AppendPagesFrom(file, range(P)); }},
        {"ExtractPagesTo", [&](TqvPDFDocument& D, int P) { D.ExtractPagesTo(dir + "/out.pdf", range(P)); }},
    };
    // The message expected from these names no number. No signer.pfx is written by this test, so
    // for AddSignature it also shows that the bad page is reported ahead of the missing file.
    const TPageCallCase badPage[] = {
        {"RenderToStream",
         [](TqvPDFDocument& D, int P) {
             TMemoryStream stream;
             D.RenderToStream(&stream, P, 100, 100, 72, 72, 0, false, false);
         }},
        {"RenderToDC",
         [](TqvPDFDocument& D, int P) {
             QImage image(20, 20, QImage::Format_ARGB32);
             QPainter painter(&image);
             D.RenderToDC(&painter, 20, 20, P, 72, 72, 0, false, false);
         }},
        {"AddSignature",
         [&](TqvPDFDocument& D, int P) { D.AddSignature(dir + "/signer.pfx", "pw", "r", "l", "c", P, "S"); }},
    };
    // Outside 1..PageCount; the places after which pages go run one further.
    const TPageCallCase unchanged[] = {
        {"MovePage from", [](TqvPDFDocument& D, int P) { D.MovePage(P, 1); }},
        {"MovePage to", [](TqvPDFDocument& D, int P) { D.MovePage(1, P ? P + 1 : P); }},
        {"InsertPagesFrom after", [&](TqvPDFDocument& D, int P) { D.InsertPagesFrom(file, "1", P ? P : -1); }},
        {"InsertBlankPageAt", [](TqvPDFDocument& D, int P) { D.InsertBlankPageAt(P ? P + 1 : P, 100, 100); }},
        {"MaskRect", [](TqvPDFDocument& D, int P) { D.MaskRect(P, TRect{0, 0, 500, 500}, 0); }},
        {"RemoveAnnotation", [](TqvPDFDocument& D, int P) { D.RemoveAnnotation(P, 0); }},
        {"Stitch", [](TqvPDFDocument& D, int P) { D.Stitch(1, P); }},
        {"StitchSideBySide", [](TqvPDFDocument& D, int P) { D.StitchSideBySide(P, 1); }},
    };
    // Runs one call on a freshly loaded document, so no call sees what another did. Returns the
    // exception's text, or "<no exception>" when the call came back normally, and hands out the
    // pages before and after. The load is checked with EXPECT because gtest's ASSERT cannot be
    // used where a value is returned.
    const auto outcome = [&](const TPageCall& Call, int Page, std::string& Before, std::string& After) {
        TqvPDFDocument doc;
        EXPECT_TRUE(doc.LoadFromFile(file));
        Before = PageObjects(doc);
        std::string message = "<no exception>";
        try {
            Call(doc, Page);
        } catch (const std::exception& e) {
            message = e.what();
        }
        // Taken whether or not the call raised, so a change made before the exception shows up as
        // well.
        After = PageObjects(doc);
        return message;
    };
    // The nearest numbers outside 1..4. For calls that take a place the cases shift them: 5
    // becomes 6 for MovePage and InsertBlankPageAt, since place 5 lies just after the last page,
    // and 0 becomes -1 for InsertPagesFrom, where 0 means before the first page.
    for (const int page : {0, 5}) {
        SCOPED_TRACE(page);
        std::string before, after;
        for (const TPageCallCase& c : raising) {
            EXPECT_EQ(outcome(c.Call, page, before, after), "Invalid page number (" + std::to_string(page) + ")")
                << c.Name;
            // Both strings were filled by the outcome call in the statement above, which has to
            // run first.
            EXPECT_EQ(after, before) << c.Name;
        }
        for (const TPageCallCase& c : badPage)
            EXPECT_EQ(outcome(c.Call, page, before, after), "Bad Page object") << c.Name;
        for (const TPageCallCase& c : unchanged) {
            EXPECT_EQ(outcome(c.Call, page, before, after), "<no exception>") << c.Name;
            EXPECT_EQ(after, before) << c.Name;
        }
        TqvPDFDocument doc;
        ASSERT_TRUE(doc.LoadFromFile(file));
        // These answer nothing instead of raising: a null image, false, and for the font list an
        // object that is there but empty.
        EXPECT_TRUE(doc.GetBitmap(page, 72, 72, 0).isNull());
        TqvPDFFormTextField field;
        EXPECT_FALSE(doc.AddFormField(field, page));
        // Page 5 in both rounds. The pointer is asserted first, as the next line uses the list.
        ASSERT_NE(doc.GetFontList(5), nullptr);
        EXPECT_EQ(doc.GetFontList(5)->GetCount(), 0);
    }
}
