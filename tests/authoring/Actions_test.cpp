/*
 * Checks actions and destinations from both sides: PDF dictionaries read into action objects, and
 * values set on action objects written back into dictionaries. The fixture writes a small PDF to a
 * temporary folder and loads it, and the tests then reach their dictionaries by object number, so
 * the order of the strings given to Load matters. To prove that a setter reached the dictionary,
 * the tests make a second action over the same dictionary, or save and load the document again,
 * and read the value from there. A separate test follows destination values of many forms to their
 * page numbers.
 */
#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <typeinfo>
#include <vector>

#include "authoring/PDAction.h"
#include "authoring/PDDestination.h"
#include "core/PDArray.h"
#include "core/PDBaseDoc.h"
#include "core/PDDictionary.h"
#include "core/PDDocument.h"
#include "core/PDModelException.h"
#include "core/PDRect.h"
#include "core/PDString.h"
#include "graphics/PDPage.h"
#include "support/RenderSupport.h"
#include "support/TestSupport.h"

using namespace qv;

namespace {

// Actions of a one-page document: object 3 is the page, objects 4 on the action dictionaries.
class Actions : public ::testing::Test {
protected:
    // The first action string becomes object 4, the next 5 and so on, after the catalog, the page
    // tree and the page. PageEntries is pasted into the page dictionary, so it can refer to the
    // actions by those numbers, as in /AA << /O 4 0 R >>. Load must run before Make or Obj.
    void Load(const std::vector<std::string>& ActionDicts, const std::string& PageEntries = "")
    {
        std::vector<std::string> objects = {"<< /Type /Catalog /Pages 2 0 R >>", "<< /Type /Pages /Kids [3 0 R] /Count 1 >>",
                                            "<< /Type /Page /Parent 2 0 R /MediaBox [0 0 612 792] " + PageEntries +
                                                " >>"};
        objects.insert(objects.end(), ActionDicts.begin(), ActionDicts.end());
        Path = qvtest::MakeTempDir() + "/actions.pdf";
        const std::string pdf = qvtest::PdfOfObjects(objects);
        qvtest::WriteFileBytes(Path, Bytes(pdf.begin(), pdf.end()));
        Doc.LoadDocument(Path);
    }
    // Each call makes a new action object over the same dictionary of the document. The caller
    // owns the action, while the dictionary stays with the document.
    std::unique_ptr<TqvPDAction> Make(uint32_t N)
    {
        return TqvPDAction::MakeAction(&Doc, Doc.GetPage(1), Doc.GetBaseDoc()->GetObject(N));
    }
    // The cast is unchecked, so N has to be the number of a dictionary object.
    TqvPDDictionary* Obj(uint32_t N) { return static_cast<TqvPDDictionary*>(Doc.GetBaseDoc()->GetObject(N)); }

    TqvPDDocument Doc;
    std::string Path;
};

TEST_F(Actions, FactoryMakesTheClassOfEachKind)
{
    struct Kind {
        const char* S;
        TqvPDActionType Type;
        // A reference, because std::type_info cannot be copied. The objects typeid names live
        // until the program ends, so it cannot dangle.
        const std::type_info& Class;
    };
    const std::vector<Kind> kinds = {
        {"GoTo", actionGoTo, typeid(TqvPDGoToAction)},
        {"GoToR", actionGoToR, typeid(TqvPDGoToRemoteAction)},
        {"GoToE", actionGoToE, typeid(TqvPDGoToEmbeddedAction)},
        {"Launch", actionLaunch, typeid(TqvPDLaunchAction)},
        {"Thread", actionThread, typeid(TqvPDThreadAction)},
        {"URI", actionURI, typeid(TqvPDURIAction)},
        {"Sound", actionSound, typeid(TqvPDSoundAction)},
        {"Movie", actionMovie, typeid(TqvPDMovieAction)},
        {"Hide", actionHide, typeid(TqvPDHideAction)},
        {"Named", actionNamed, typeid(TqvPDNamedAction)},
        {"SubmitForm", actionSubmitForm, typeid(TqvPDSubmitFormAction)},
        {"ResetForm", actionResetForm, typeid(TqvPDResetFormAction)},
        {"JavaScript", actionJavaScript, typeid(TqvPDJavaScriptAction)},
        {"Rendition", actionRendition, typeid(TqvPDRenditionAction)},
        {"Trans", actionTrans, typeid(TqvPDTransitionAction)},
        {"GoTo3DView", actionGoTo3DView, typeid(TqvPDGoTo3DViewAction)},
    };
    std::vector<std::string> dicts;
    // Entry i of the table becomes object 4 + i, which the loops below count on.
    for (const Kind& k : kinds)
        dicts.push_back(std::string("<< /S /") + k.S + " >>");
    // Inputs that must give no action: two kinds and one made-up name the factory has no class
    // for, a dictionary without /S, an /S that is not a name, and an object that is not a
    // dictionary.
    for (const char* none : {"<< /S /ImportData >>", "<< /S /SetOCGState >>", "<< /S /Foo >>", "<< /Type /Action >>",
                             "<< /S 5 >>", "(not a dictionary)"})
        dicts.push_back(none);
    Load(dicts);
    for (size_t i = 0; i < kinds.size(); ++i) {
        std::unique_ptr<TqvPDAction> a = Make(uint32_t(4 + i));
        ASSERT_NE(a, nullptr) << kinds[i].S;
        // typeid on a reference to a polymorphic object gives the class it was really made with,
        // so a base action carrying the right type value would still fail here.
        const TqvPDAction& made = *a;
        EXPECT_EQ(typeid(made), kinds[i].Class) << kinds[i].S;
        EXPECT_EQ(a->GetActionType(), kinds[i].Type) << kinds[i].S;
        EXPECT_EQ(a->GetBaseObject(), Obj(uint32_t(4 + i)));
    }
    for (size_t i = kinds.size(); i < dicts.size(); ++i)
        EXPECT_EQ(Make(uint32_t(4 + i)), nullptr) << dicts[i];
    // Asked for by type alone, with neither a dictionary nor a page, the factory gives null.
    EXPECT_EQ(TqvPDAction::MakeAction(&Doc, nullptr, actionURI), nullptr);
    // A base action over a dictionary with a bad /S.
    TqvPDAction bad(&Doc, nullptr, Obj(uint32_t(4 + kinds.size() + 4)));
    // The action is over object 4 + 16 + 4 = 24, the fifth of the refused inputs, << /S 5 >>.
    // Constructing it succeeds, and the exception comes only when the type is asked for.
    EXPECT_THROW(bad.GetActionType(), PDModelException::ExBadAction);
}

TEST_F(Actions, NewActionsKnowTheirTypeAndHoldValuesWithoutADictionary)
{
    // With no dictionary there is no /S to read, so the type has to come from the constructor of
    // each class.
    EXPECT_EQ(TqvPDJavaScriptAction().GetActionType(), actionJavaScript);
    EXPECT_EQ(TqvPDSubmitFormAction().GetActionType(), actionSubmitForm);
    EXPECT_EQ(TqvPDResetFormAction().GetActionType(), actionResetForm);
    TqvPDURIAction uri("http://a.org");
    EXPECT_EQ(uri.GetActionType(), actionURI);
    EXPECT_EQ(uri.GetURI(), "http://a.org");
    // The address above was kept in the action itself, as no dictionary was made to hold it.
    EXPECT_EQ(uri.GetBaseObject(), nullptr);
    TqvPDGoToAction goTo;
    // A new go-to action already has a destination, so callers can fill it in without setting one
    // first. The same holds for the remote one below.
    ASSERT_NE(goTo.GetDestination(), nullptr);
    TqvPDGoToRemoteAction remote;
    EXPECT_EQ(remote.GetActionType(), actionGoToR);
    ASSERT_NE(remote.GetDestination(), nullptr);
}

TEST_F(Actions, DestinationsOfEveryViewRead)
{
    // These become objects 4 to 11, the numbers in the first column of the table.
    Load({"<< /S /GoTo /D [3 0 R /XYZ 72 720 null] >>", "<< /S /GoTo /D [3 0 R /XYZ null null 1.5] >>",
          "<< /S /GoTo /D [3 0 R /FitR 10 20 300 400] >>", "<< /S /GoTo /D [3 0 R /FitH 500] >>",
          "<< /S /GoTo /D [3 0 R /Fit] >>", "<< /S /GoTo /D /Chapter1 >>", "<< /S /GoToR /F (o.pdf) /D [2 /FitV 30] >>",
          "<< /S /GoToE /D [0 /FitBH 40] /T << /R /C >> >>"});
    // The values stay as the array has them, with no conversion by the page height. A null reads
    // as 0, and FitZoom keeps the zoom in R, so [null null 1.5] gives 0, 0, 1.5. A FitR array runs
    // left, bottom, right, top, so 10 20 300 400 is read as L 10, T 400, R 300, B 20.
    struct Case {
        uint32_t Obj;
        TqvPageDisplayOptions Option;
        double L, T, R, B;
        bool Page;
    } cases[] = {
        {4, TqvPageDisplayOptions::FitZoom, 72, 720, 0, 0, true},
        {5, TqvPageDisplayOptions::FitZoom, 0, 0, 1.5, 0, true},
        {6, TqvPageDisplayOptions::FitRect, 10, 400, 300, 20, true},
        {7, TqvPageDisplayOptions::FitHeight, 0, 500, 0, 0, true},
        {8, TqvPageDisplayOptions::FitAll, 0, 0, 0, 0, true},
        {9, TqvPageDisplayOptions::None, 0, 0, 0, 0, false},
        {10, TqvPageDisplayOptions::FitWidth, 30, 0, 0, 0, false},
        {11, TqvPageDisplayOptions::FitBoundingBoxHeight, 0, 40, 0, 0, false},
    };
    for (const Case& c : cases) {
        std::unique_ptr<TqvPDAction> a = Make(c.Obj);
        ASSERT_NE(a, nullptr);
        TqvPDDestination* d = a->GetDestination();
        ASSERT_NE(d, nullptr) << c.Obj;
        EXPECT_EQ(d->GetDisplayOptions(), c.Option) << c.Obj;
        EXPECT_EQ(d->GetRect()->GetLeft(), c.L) << c.Obj;
        EXPECT_EQ(d->GetRect()->GetTop(), c.T) << c.Obj;
        EXPECT_EQ(d->GetRect()->GetRight(), c.R) << c.Obj;
        EXPECT_EQ(d->GetRect()->GetBottom(), c.B) << c.Obj;
        // Only an array that begins with a page reference is bound to a page object. A page
        // number, as in objects 10 and 11, or a name, as in object 9, leaves the page null.
        EXPECT_EQ(d->GetPage() != nullptr, c.Page) << c.Obj;
    }
    EXPECT_EQ(Make(10)->GetFileName(), "o.pdf");
    // The number is kept as it stands in the array, without a shift to counting from 1.
    EXPECT_EQ(Make(10)->GetPageNum(), 2);
    EXPECT_EQ(Make(11)->GetTargetType(), ttChild);
}

// Every form a destination takes reaches its page (1-based) through one reader: a page reference
// or a page number from 0, a string of the /Names tree, a name of /Dests, a dictionary holding any
// of these as /D; anything that leads to no page of the document gives 0.
TEST(DestinationPage, EveryFormOfDestinationReachesItsPage)
{
    // Objects 3, 4 and 5 are pages 1, 2 and 3, and object 6 is an array of sample values, one for
    // each expected number.
    const std::vector<std::string> objects = {
        "<< /Type /Catalog /Pages 2 0 R /Dests << /old [4 0 R /Fit] >> "
        "/Names << /Dests << /Names [(ch3) [5 0 R /Fit] (viaD) << /D [1 /Fit] >>] >> >> >>",
        "<< /Type /Pages /Kids [3 0 R 4 0 R 5 0 R] /Count 3 >>",
        "<< /Type /Page /Parent 2 0 R /MediaBox [0 0 612 792] >>",
        "<< /Type /Page /Parent 2 0 R /MediaBox [0 0 612 792] >>",
        "<< /Type /Page /Parent 2 0 R /MediaBox [0 0 612 792] >>",
        "[[5 0 R /Fit] [2 /XYZ 0 0 0] [0 /Fit] [3 /Fit] [-1 /Fit] (ch3) (viaD) /old (missing) "
        "<< /D [1 /Fit] >> << /D (ch3) >> << /S /URI >> [2 0 R /Fit] [] 2 null]"};
    // A page number counts from 0, so [2 /XYZ 0 0 0] leads to page 3, while 3 and -1 fall outside
    // the document and give 0. Indirect forms are followed: (viaD) finds a dictionary whose /D is
    // [1 /Fit], which is page 2. [2 0 R /Fit] gives 0 because object 2 is the page tree and not a
    // page, and a bare 2 outside an array gives 0 too.
    const int expected[] = {3, 3, 1, 0, 0, 3, 2, 2, 0, 2, 3, 0, 0, 0, 0, 0};
    const std::string path = qvtest::MakeTempDir() + "/dests.pdf";
    const std::string pdf = qvtest::PdfOfObjects(objects);
    qvtest::WriteFileBytes(path, Bytes(pdf.begin(), pdf.end()));
    TqvPDDocument doc;
    doc.LoadDocument(path);
    auto* values = static_cast<TqvPDArray*>(doc.GetBaseDoc()->GetObject(6));
    // This has to stop the test on a mismatch, since the loop uses the array's length to index the
    // expected numbers.
    ASSERT_EQ(values->GetLength(), int(std::size(expected)));
    for (int i = 0; i < values->GetLength(); ++i) {
        EXPECT_EQ(PageOfDestinationValue(&doc, values->Get(i)), expected[i]) << "value " << i;
        // A destination over an array reads its page against its own document.
        if (values->Get(i)->IsArray()) {
            TqvPDDestination d(&doc, nullptr, values->Get(i));
            EXPECT_EQ(PageOfDestination(&d), expected[i]) << "destination " << i;
        }
    }
    // The same value gave page 3 above. Without a document to look in, the answer is 0 instead of
    // a crash.
    EXPECT_EQ(PageOfDestinationValue(nullptr, values->Get(0)), 0);
    // A destination bound to a page leads there, whatever its array says.
    TqvPDDestination bound(&doc, doc.GetPage(2), TqvPageDisplayOptions::FitAll, nullptr);
    EXPECT_EQ(PageOfDestination(&bound), 2);
    EXPECT_EQ(PageOfDestination(nullptr), 0);
}

TEST_F(Actions, WritersChangeTheDictionary)
{
    // These become objects 4 to 9. Object 8 is the script stream that /JS of object 6 refers to,
    // so adding a string before it would move that target.
    Load({"<< /S /URI /URI (http://old) >>", "<< /S /GoToR /D [0 /Fit] >>", "<< /S /JavaScript /JS 8 0 R >>",
          "<< /S /SubmitForm /F << /Type /Filespec /F (http://old) >> >>", "<< /Length 12 >>\nstream\napp.alert(1)\nendstream",
          "<< /S /GoToE >>"});
    std::unique_ptr<TqvPDAction> uri = Make(4);
    // An entry that is not there reads as false.
    EXPECT_FALSE(uri->GetTrackMousePointer());
    uri->SetURI("http://new");
    uri->SetTrackMousePointer(true);
    // A second action over the same dictionary has seen none of the setter calls, so what it
    // returns must have come through the dictionary.
    TqvPDURIAction again(&Doc, nullptr, Obj(4));
    EXPECT_EQ(again.GetURI(), "http://new");
    EXPECT_TRUE(again.GetTrackMousePointer());

    std::unique_ptr<TqvPDAction> remote = Make(5);
    // Object 5 has no /F, which reads as an empty name and not as an error.
    EXPECT_EQ(remote->GetFileName(), "");
    EXPECT_FALSE(remote->GetOpenInNewWindow());
    remote->SetFileName("other.pdf");
    remote->SetOpenInNewWindow(true);
    TqvPDGoToRemoteAction remoteAgain(&Doc, nullptr, Obj(5));
    EXPECT_EQ(remoteAgain.GetFileName(), "other.pdf");
    EXPECT_TRUE(remoteAgain.GetOpenInNewWindow());

    // A script stream reads as its text.
    EXPECT_EQ(Make(6)->GetJavaScript(), "app.alert(1)");
    // A file entry's /F is the target.
    std::unique_ptr<TqvPDAction> submit = Make(7);
    EXPECT_EQ(submit->GetURL(), "http://old");
    submit->SetURL("http://new");
    // The old target sat inside a file dictionary. Reading through a fresh action shows that the
    // new one is found, whichever of the two forms the setter leaves behind.
    EXPECT_EQ(TqvPDSubmitFormAction(&Doc, nullptr, Obj(7)).GetURL(), "http://new");

    std::unique_ptr<TqvPDAction> embedded = Make(9);
    embedded->SetTargetType(ttChild);
    // Object 9 starts without /T, so the setter has to create the target dictionary itself.
    auto* t = static_cast<TqvPDDictionary*>(Obj(9)->LookUp("T"));
    ASSERT_NE(t, nullptr);
    EXPECT_EQ(TqvPDGoToEmbeddedAction(&Doc, nullptr, Obj(9)).GetTargetType(), ttChild);
}

// Launch values written into a document read back the same after a save and a new load.
TEST_F(Actions, LaunchAndEmbeddedValuesSurviveSaveAndReload)
{
    // The page's /AA entry refers to the first two actions, so after the reload they can be found
    // by key, without relying on their old object numbers.
    Load({"<< /S /Launch /F (notepad.exe) >>", "<< /S /GoToE /F (outer.pdf) >>", "<< /S /Launch /Win << /O <7072696E74> >> >>"},
         "/AA << /O 4 0 R /C 5 0 R >>");
    std::unique_ptr<TqvPDAction> launch = Make(4);
    EXPECT_EQ(launch->GetApplicationToLaunch(), "notepad.exe");
    // There is no /Win dictionary in object 4, so the operation falls back to open.
    EXPECT_EQ(launch->GetLaunchActionType(), ltOpen);
    EXPECT_EQ(Make(6)->GetLaunchActionType(), ltPrint); // hex text decoded
    launch->SetLaunchActionType(ltPrint);
    // The two accented letters are single bytes above the ASCII range, which shows that such text
    // survives the round trip. A hex escape swallows every hex digit after it, so a letter from a
    // to f right behind one would change the byte.
    launch->SetApplicationParameter("-x r\xE9sum\xE9");
    launch->SetDefaultDirectory("C:\\work");
    launch->SetOpenInNewWindow(true);
    std::unique_ptr<TqvPDAction> embedded = Make(5);
    embedded->SetFileName("inner.pdf");
    embedded->SetTargetType(ttChild);
    embedded->SetOpenInNewWindow(true);
    const std::string out = qvtest::MakeTempDir() + "/saved.pdf";
    Doc.SaveDocument(out, TqvPDSaveFlags{});

    TqvPDDocument reloaded;
    reloaded.LoadDocument(out);
    auto* aa = static_cast<TqvPDDictionary*>(reloaded.GetPage(1)->PageDict()->LookUp("AA"));
    ASSERT_NE(aa, nullptr);
    // Each action is made over a dictionary owned by the reloaded document and has no page. The
    // document is declared before the actions, so it outlives them.
    auto fresh = [&](const char* Key) { return TqvPDAction::MakeAction(&reloaded, nullptr, aa->LookUp(Key)); };
    std::unique_ptr<TqvPDAction> l = fresh("O");
    ASSERT_NE(l, nullptr);
    EXPECT_EQ(l->GetLaunchActionType(), ltPrint);
    EXPECT_EQ(l->GetApplicationParameter(), "-x r\xE9sum\xE9");
    EXPECT_EQ(l->GetDefaultDirectory(), "C:\\work");
    EXPECT_TRUE(l->GetOpenInNewWindow());
    // The application came from /F of the action itself and was never set. Writing the operation,
    // parameter and directory must not hide or lose it.
    EXPECT_EQ(l->GetApplicationToLaunch(), "notepad.exe");
    std::unique_ptr<TqvPDAction> e = fresh("C");
    ASSERT_NE(e, nullptr);
    EXPECT_EQ(e->GetFileName(), "inner.pdf");
    EXPECT_EQ(e->GetTargetType(), ttChild);
    EXPECT_TRUE(e->GetOpenInNewWindow());
    // /O is the literal word qpdf and every reader sees.
    if (qvtest::NeedTool("qpdf")) {
        std::string shown;
        // The object number is taken from the reference in the reloaded file, as that is the file
        // qpdf opens.
        qvtest::RunCommand("qpdf --show-object=" + std::to_string(aa->LookupRefObj("O")->GetObjNumber()) + " " +
                               qvtest::ShellQuote(out), &shown);
        EXPECT_NE(shown.find("/O (print)"), std::string::npos) << shown;
    }
}

// Built afresh from a new action's values, a page action reads back through the factory.
TEST_F(Actions, NewLaunchAndEmbeddedActionsBuildDictionaries)
{
    // No action objects are needed, only a page that can build dictionaries.
    Load({});
    TqvPDLaunchAction launch;
    launch.SetApplicationToLaunch("app.exe");
    launch.SetApplicationParameter("p");
    launch.SetDefaultDirectory("d");
    launch.SetLaunchActionType(ltPrint);
    TqvPDGoToEmbeddedAction embedded;
    embedded.SetFileName("x.pdf");
    embedded.SetTargetType(ttChild);
    // The element type is spelled out because the two pointers have different classes, and a plain
    // braced list could not settle on a common one.
    for (TqvPDAction* a : std::vector<TqvPDAction*>{&launch, &embedded}) {
        std::unique_ptr<TqvPDDictionary> dict = Doc.GetPage(1)->BuildActionDictionary(a);
        // The action reads from the built dictionary through a raw pointer, so dict has to stay
        // alive as long as read is used.
        std::unique_ptr<TqvPDAction> read = TqvPDAction::MakeAction(&Doc, nullptr, dict.get());
        ASSERT_NE(read, nullptr);
        EXPECT_EQ(read->GetActionType(), a->GetActionType());
        // Comparing addresses tells which of the two actions was built, so each is checked only
        // for the values that were set on it.
        if (a == &launch) {
            EXPECT_EQ(read->GetApplicationToLaunch(), "app.exe");
            EXPECT_EQ(read->GetApplicationParameter(), "p");
            EXPECT_EQ(read->GetDefaultDirectory(), "d");
            EXPECT_EQ(read->GetLaunchActionType(), ltPrint);
        } else {
            EXPECT_EQ(read->GetFileName(), "x.pdf");
            EXPECT_EQ(read->GetTargetType(), ttChild);
        }
    }
}

} // namespace
