// Action dictionaries built by a page from action objects: every kind with its entries,
// destinations converted on a copy in the target page's coordinates, checked in memory and
// through qpdf.
#include <gtest/gtest.h>

#include <string>

#include "authoring/PDAction.h"
#include "authoring/PDDestination.h"
#include "core/PDBoolean.h"
#include "core/PDDictionary.h"
#include "core/PDIndirectRef.h"
#include "core/PDName.h"
#include "core/PDString.h"
#include "core/Utils/qvMethods.h"
#include "core/PDArray.h"
#include "core/PDDocument.h"
#include "core/PDRect.h"
#include "graphics/PDPage.h"
#include "platform/base/RtlStreams.h"
#include "support/CanvasSupport.h"
#include "support/PDObjectsSupport.h"
#include "support/WriterSupport.h"

using namespace qv;
using namespace qvtest;

namespace {

// Page 1 is 792 points high, page 2 500.
struct TTwoPages {
    // Object numbers follow the order of the vector, counted from 1, so the catalog is 1, the page
    // tree 2 and the two pages 3 and 4. The expected texts below name the pages as 3 0 R and 4 0
    // R, so an object put in before the pages would break them.
    TTwoPages()
    {
        const std::vector<std::string> objects = {
            "<< /Type /Catalog /Pages 2 0 R >>", "<< /Type /Pages /Kids [3 0 R 4 0 R] /Count 2 >>",
            "<< /Type /Page /Parent 2 0 R /MediaBox [0 0 612 792] >>",
            "<< /Type /Page /Parent 2 0 R /MediaBox [0 0 400 500] >>"};
        const std::string pdf = PdfOfObjects(objects);
        Doc.LoadDocument(new TMemoryStream(std::vector<uint8_t>(pdf.begin(), pdf.end())), false, true);
    }
    TqvPDDocument Doc;
};

// The object as PDF text with single blanks, references not followed.
std::string Text(TqvPDBaseObject* Obj)
{
    if (!Obj)
        return "null";
    // The walk stops at a reference and writes only its number and generation. Following it could
    // recurse without end, since a page names its parent and the parent names the page among its
    // kids.
    if (Obj->IsIndirectRef())
        return std::to_string(Obj->GetObjNumber()) + " " + std::to_string(Obj->GetGenNumber()) + " R";
    if (Obj->IsDict()) {
        auto* d = static_cast<TqvPDDictionary*>(Obj);
        std::string out = "<<";
        // Entries come out in the order GetEntries gives them, so an expected text pins the order
        // of the keys as well as their values.
        for (const TqvDictEntry& e : d->GetDict()->GetEntries())
            out += " /" + e.Key + " " + Text(e.Value.get());
        return out + " >>";
    }
    if (Obj->IsArray()) {
        auto* a = static_cast<TqvPDArray*>(Obj);
        std::string out = "[";
        // GetRefObj keeps an element that is a reference as it stands, which is how a target page
        // shows up as 3 0 R instead of its whole dictionary.
        for (int i = 0; i < a->GetLength(); ++i)
            out += " " + Text(a->GetRefObj(i));
        return out + " ]";
    }
    if (Obj->IsName())
        return "/" + static_cast<TqvPDName*>(Obj)->GetValue();
    if (Obj->IsBoolean())
        return static_cast<TqvPDBoolean*>(Obj)->GetValue() ? "true" : "false";
    if (Obj->IsNumber())
        return FloatToPDFStr(Obj->GetNumberValue());
    if (Obj->IsString())
        return "(" + static_cast<TqvPDString*>(Obj)->GetString() + ")";
    // A kind not handled above becomes a mark that no expected text contains, so it fails the
    // comparison.
    return "?";
}

} // namespace

TEST(ActionDictionary, GoToDestinations)
{
    TTwoPages d;
    TqvPDPage* first = d.Doc.GetPage(1);
    TqvPDPage* second = d.Doc.GetPage(2);
    // The rectangle is given with its top measured down from the upper page edge. Not every view
    // uses all four values: FitZoom carries the zoom factor in Right, FitHeight uses only Top and
    // FitWidth only Left. D is the text of the finished array.
    struct Case {
        TqvPageDisplayOptions Option;
        double Left, Top, Right, Bottom;
        TqvPDPage* Target;
        std::string D;
    };
    // Vertical values are turned over by the height of the target page. On page 1 a top of 20
    // becomes 792 - 20 = 772, and the rectangle from 100 to 300 becomes 692 and 492. On page 2 a
    // top of 100 becomes 500 - 100 = 400. Left values and the zoom stay as they are.
    const std::vector<Case> cases = {
        {TqvPageDisplayOptions::FitZoom, 10, 20, 1.5, 0, first, "[ 3 0 R /XYZ 10 772 1.5 ]"},
        // The lower edge first, as a FitR array wants it.
        {TqvPageDisplayOptions::FitRect, 10, 100, 200, 300, first, "[ 3 0 R /FitR 10 492 200 692 ]"},
        // Mended: converted with the target page's height, not the calling page's.
        {TqvPageDisplayOptions::FitHeight, 0, 100, 0, 0, second, "[ 4 0 R /FitH 400 ]"},
        {TqvPageDisplayOptions::FitWidth, 30, 0, 0, 0, second, "[ 4 0 R /FitV 30 ]"},
        {TqvPageDisplayOptions::FitAll, 0, 0, 0, 0, first, "[ 3 0 R /Fit ]"},
        {TqvPageDisplayOptions::None, 0, 0, 0, 0, first, "[ ]"},
    };
    for (const Case& c : cases) {
        TqvPDAction action(actionGoTo);
        const TqvPDRect rect(c.Left, c.Top, c.Right, c.Bottom);
        action.SetDestination(std::make_unique<TqvPDDestination>(&d.Doc, c.Target, c.Option, &rect));
        // The first page builds in each case, even when the target is the second. That makes the
        // FitHeight case telling: the calling page's height would give 692 instead of 400.
        const auto dict = first->BuildActionDictionary(&action);
        EXPECT_EQ(Text(dict.get()), "<< /Type /Action /S /GoTo /D " + c.D + " >>");
        // Mended: the caller's destination keeps its values, so building twice gives the same.
        EXPECT_EQ(action.GetDestination()->GetRect()->GetTop(), c.Top);
        // Had the first build converted the stored rectangle in place, a top of 20 would have
        // become 772, and the second build would turn it back to 20.
        EXPECT_EQ(Text(first->BuildActionDictionary(&action).get()), Text(dict.get()));
    }

    // A remote go-to names the page by number and converts with the calling page's height.
    TqvPDAction remote(actionGoToR);
    // The third value is again the zoom, here 2. With no target page the second page's height
    // counts, so the top becomes 500 - 20 = 480.
    TqvPDRect r(10, 20, 2, 0);
    remote.SetDestination(std::make_unique<TqvPDDestination>(&d.Doc, nullptr, TqvPageDisplayOptions::FitZoom, &r));
    remote.SetPageNum(3);
    remote.SetFileName("other.pdf");
    remote.SetOpenInNewWindow(true);
    EXPECT_EQ(Text(second->BuildActionDictionary(&remote).get()),
              "<< /Type /Action /S /GoToR /D [ 3 /XYZ 10 480 2 ] /F (other.pdf) /NewWindow true >>");
}

TEST(ActionDictionary, EveryKind)
{
    TTwoPages d;
    TqvPDPage* page = d.Doc.GetPage(1);
    // The built dictionary is a temporary that lives until the end of the full expression, so Text
    // has finished reading it before it is freed.
    auto build = [&](TqvPDAction& A) { return Text(page->BuildActionDictionary(&A).get()); };

    // Only the application is set here. The window flag and the operation are written with their
    // defaults, false and open, while the parameter and directory that were not set leave no
    // entry.
    TqvPDAction launch(actionLaunch);
    launch.SetApplicationToLaunch("notes.txt");
    EXPECT_EQ(build(launch), "<< /Type /Action /S /Launch /NewWindow false /Win << /F (notes.txt) /O (open) >> >>");
    launch.SetLaunchActionType(ltPrint);
    EXPECT_EQ(build(launch), "<< /Type /Action /S /Launch /NewWindow false /Win << /F (notes.txt) /O (print) >> >>");

    TqvPDAction uri(actionURI);
    uri.SetURI("https://example.org/");
    EXPECT_EQ(build(uri), "<< /Type /Action /S /URI /URI (https://example.org/) /IsMap false >>");

    TqvPDAction submit(actionSubmitForm);
    submit.SetURL("https://example.org/f");
    const std::vector<std::pair<TqvFormSubmitFormat, std::string>> formats = {
        {fsfHTML, "4"}, {fsfFDF, "0"}, {fsfXML, "32"}};
    // One action is reused for all three formats, so the flags 4, 0 and 32 also show that a new
    // format replaces the last one instead of being added to it.
    for (const auto& [format, flags] : formats) {
        submit.SetFormat(format);
        EXPECT_EQ(build(submit), "<< /Type /Action /S /SubmitForm /F (https://example.org/f) /Flags " + flags + " >>");
    }

    TqvPDAction reset(actionResetForm);
    EXPECT_EQ(build(reset), "<< /Type /Action /S /ResetForm /Flags 0 >>");
    TqvPDAction js(actionJavaScript);
    js.SetJavaScript("app.alert(1)");
    EXPECT_EQ(build(js), "<< /Type /Action /S /JavaScript /JS (app.alert(1)) >>");
    // For these kinds the builder writes no /S, and the result is a bare action dictionary, not a
    // null pointer.
    for (TqvPDActionType other : {actionNamed, actionHide, actionSound, actionNone}) {
        TqvPDAction a(other);
        EXPECT_EQ(build(a), "<< /Type /Action >>");
    }
}

TEST(ActionDictionary, ReadFromAnActionDictionaryAndSeenByQpdf)
{
    TTwoPages d;
    TqvPDPage* page = d.Doc.GetPage(1);
    TqvPDDictionary* pageDict = page->PageDict();
    // An action read from a file gives its properties to the builder.
    auto source = std::make_unique<TqvPDDictionary>(pageDict->GetParentDoc());
    source->Add("S", std::make_unique<TqvPDName>("URI"));
    source->Add("URI", std::make_unique<TqvPDString>("http://a.b/", false));
    // A new URI action writes false for this entry, so true in the result can only come from the
    // source dictionary.
    source->Add("IsMap", std::make_unique<TqvPDBoolean>(true));
    TqvPDAction read(&d.Doc, nullptr, source.get());
    auto built = page->BuildActionDictionary(&read);
    EXPECT_EQ(Text(built.get()), "<< /Type /Action /S /URI /URI (http://a.b/) /IsMap true >>");

    TqvPDAction go(actionGoTo);
    TqvPDRect r(10, 20, 1.5, 0);
    go.SetDestination(std::make_unique<TqvPDDestination>(&d.Doc, page, TqvPageDisplayOptions::FitZoom, &r));
    // The document takes over the dictionary and hands back the added object, whose number the
    // reference on the next line needs.
    TqvPDBaseObject* added = d.Doc.AddNewObject(page->BuildActionDictionary(&go));
    pageDict->Add("OpenAction", std::make_unique<TqvPDIndirectRef>(TqvObjNum(added->GetObjNumber()), TqvGenNum(0)));
    pageDict->SetIsChanged(true);
    TMemoryStream out;
    TqvPDSaveFlags flags;
    flags.Full = true;
    d.Doc.SaveDocument(&out, flags);
    const std::string path = TempFile("action.pdf", std::string(out.Data().begin(), out.Data().end()));
    EXPECT_TRUE(QpdfCheckClean(path, ""));
    std::string shown;
    // Runs of blanks and line ends shrink to one blank and leading ones are dropped, so the search
    // below does not depend on how qpdf breaks an array over lines.
    for (char c : qvtest::Run("qpdf --qdf --object-streams=disable '" + path + "' -")) {
        const bool blank = c == ' ' || c == '\n' || c == '\r';
        if (!blank || (!shown.empty() && shown.back() != ' '))
            shown.push_back(blank ? ' ' : c);
    }
    // The search starts after the object number, because qpdf numbers the objects anew when it
    // writes its output.
    EXPECT_NE(shown.find(" R /XYZ 10 772 1.5 ]"), std::string::npos) << shown;
}
