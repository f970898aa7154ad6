// Page editing and catalog settings through the facade: insertion against qpdf's page selection,
// what insertion brings along (form appearance rule, root resources), merging, document actions,
// thumbnails, transitions and FDF export checked with qpdf.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <functional>
#include <map>
#include <set>

#include "authoring/PDAction.h"
#include "authoring/PDDestination.h"
#include "core/PDArray.h"
#include "core/PDBaseDoc.h"
#include "core/PDDictionary.h"
#include "core/PDDocument.h"
#include "core/PDModelException.h"
#include "core/PDName.h"
#include "core/PDString.h"
#include "core/PDXRef.h"
#include "core/PDRect.h"
#include "graphics/PDPage.h"
#include "platform/base/RtlStreams.h"
#include "support/FormSupport.h"
#include "support/OutlineSupport.h"
#include "support/PDObjectsSupport.h"
#include "support/PdfFixtures.h"
#include "support/TestSupport.h"
#include "support/WriterSupport.h"

using namespace qv;
using namespace qvtest;

namespace {

std::string Stream(const std::string& Data, const std::string& Entries = "")
{
    return "<< /Length " + std::to_string(Data.size()) + " " + Entries + " >>\nstream\n" + Data + "\nendstream";
}

std::string Save(TqvPDDocument& Doc, const std::string& Name)
{
    const std::string path = MakeTempDir() + "/" + Name;
    TqvPDSaveFlags flags;
    flags.Full = true;
    Doc.SaveDocument(path, flags);
    return path;
}

// The objects of a file in qpdf's JSON, and a value looked up by a path of keys from the trailer
// ("Root", "Pages", ...), references followed.
struct QpdfView {
    std::map<std::string, JsonValue> Objects;
    // qpdf reads an FDF with warnings (no PDF header): its output counts, not its exit code.
    explicit QpdfView(const std::string& Path)
    {
        std::string out;
        RunCommand("qpdf --json=2 --json-key=qpdf '" + Path + "' 2>/dev/null", &out);
        const JsonValue root = ParseJson(out);
        for (const auto& [key, value] : root["qpdf"][1].members)
            Objects[key] = value.members.count("stream") ? value : value["value"];
    }
    const JsonValue* Follow(const JsonValue* V)
    {
        for (int i = 0; V && V->kind == JsonValue::String && i < 8; ++i) {
            auto it = Objects.find("obj:" + V->text);
            if (it == Objects.end())
                return V;
            V = &it->second;
            if (V->kind == JsonValue::Object && V->members.count("stream"))
                V = &V->members.at("stream").members.at("dict");
        }
        return V;
    }
    const JsonValue* At(std::initializer_list<const char*> Keys)
    {
        auto t = Objects.find("trailer");
        const JsonValue* v = t == Objects.end() ? nullptr : &t->second;
        for (const char* k : Keys) {
            v = Follow(v);
            if (!v || v->kind != JsonValue::Object || !v->members.count(k))
                return nullptr;
            v = &v->members.at(k);
        }
        return v;
    }
};

// Pages of two files drawn by pdftoppm at a low resolution agree (compare's AE count with 10 % fuzz).
long PagesDiffer(const std::string& A, const std::string& B, int Pages)
{
    const std::string dir = MakeTempDir();
    RunCommand("pdftoppm -r 24 '" + A + "' '" + dir + "/a' 2>/dev/null");
    RunCommand("pdftoppm -r 24 '" + B + "' '" + dir + "/b' 2>/dev/null");
    long total = 0;
    for (int p = 1; p <= Pages; ++p) {
        char suffix[16];
        std::snprintf(suffix, sizeof suffix, "-%d.ppm", p);
        std::string out;
        // compare writes the count on standard error.
        RunCommand("compare -metric AE -fuzz 10% '" + dir + "/a" + suffix + "' '" + dir + "/b" + suffix +
                       "' null: 2>&1",
                   &out);
        total += out.empty() ? 1000000 : std::atol(out.c_str());
    }
    return total;
}

// A page of size 200 x 100 whose root node may hold resources.
std::string SmallDoc(const std::string& RootExtra, const std::string& Content = "0 0 1 rg 10 10 50 50 re f")
{
    return PdfOfObjects({"<< /Type /Catalog /Pages 2 0 R >>",
                         "<< /Type /Pages /Kids [3 0 R] /Count 1 /MediaBox [0 0 200 100] " + RootExtra + " >>",
                         "<< /Type /Page /Parent 2 0 R /Contents 4 0 R >>", Stream(Content),
                         "<< /Type /Font /Subtype /Type1 /BaseFont /Helvetica >>"});
}

} // namespace

TEST(PDDocumentEdit, InsertedPagesEqualQpdfsSelection)
{
    QV_REQUIRE_CORPUS();
    ASSERT_TRUE(qvtest::RequireTools({"qpdf", "pdftoppm", "compare"}));
    const std::string base = CorpusFile("files/sample-multicolumn.pdf");
    const std::string other = CorpusFile("files/sample-pdflatex-4-pages.pdf");
    TqvPDDocument doc, source;
    doc.LoadDocument(base);
    source.LoadDocument(other);
    doc.InsertPages(2, &source, 1, 3, InsertAll);
    const std::string out = Save(doc, "inserted.pdf");
    const std::string ref = MakeTempDir() + "/ref.pdf";
    ASSERT_EQ(RunCommand("qpdf --empty --pages '" + base + "' 1-2 '" + other + "' 1-3 '" + base + "' 3-z -- '" + ref +
                         "'"),
              0);
    std::string pages;
    RunCommand("qpdf --show-npages '" + out + "'", &pages);
    EXPECT_EQ(std::atoi(pages.c_str()), 6);
    std::string report;
    EXPECT_TRUE(QpdfCheckClean(out, "", &report)) << report;
    EXPECT_EQ(PagesDiffer(out, ref, 6), 0);
}

TEST(PDDocumentEdit, InsertionBringsTheFormRuleAndRootResources)
{
    // The source's pages inherit a font from their root: a root without resources receives a copy
    // that shares the font the pages' copies use; a root with its own keeps them.
    const std::string src = TempFile("root-res.pdf", SmallDoc("/Resources << /Font << /F1 5 0 R >> >>",
                                                              "BT /F1 12 Tf 10 10 Td (A) Tj ET"));
    for (bool targetHasResources : {false, true}) {
        TqvPDDocument doc, source;
        doc.LoadDocument(TempFile("plain.pdf", SmallDoc(targetHasResources ? "/Resources << >>" : "")));
        source.LoadDocument(src);
        doc.InsertPages(1, &source, 1, 1, InsertAll);
        QpdfView view(Save(doc, "out.pdf"));
        const JsonValue* rootFont = view.At({"/Root", "/Pages", "/Resources", "/Font", "/F1"});
        const JsonValue* pageFont = view.At({"/Root", "/Pages", "/Kids"});
        ASSERT_TRUE(pageFont && pageFont->items.size() == 2);
        const JsonValue* page2 = view.Follow(&pageFont->items[1]);
        const JsonValue* res = page2 ? view.Follow(&page2->members.at("/Resources")) : nullptr;
        ASSERT_TRUE(res && res->members.count("/Font"));
        const JsonValue& copied = view.Follow(&res->members.at("/Font"))->members.at("/F1");
        if (targetHasResources) {
            EXPECT_EQ(rootFont, nullptr);
        } else {
            ASSERT_TRUE(rootFont);
            EXPECT_EQ(rootFont->text, copied.text);
        }
    }

    // A form's /NeedAppearances reaches a document that had no form; a document with a form of
    // its own keeps it as it was (the inserted page has no widgets of its own to bring).
    ASSERT_TRUE(qvtest::RequireTool("qpdf"));
    const std::string sourceForm =
        TempFile("need.pdf", PdfOfObjects({"<< /Type /Catalog /Pages 2 0 R /AcroForm << /NeedAppearances true /Fields [] >> >>",
                                           "<< /Type /Pages /Kids [3 0 R] /Count 1 >>",
                                           "<< /Type /Page /Parent 2 0 R /MediaBox [0 0 99 99] >>"}));
    std::vector<std::string> targets = {TempFile("noform.pdf", SmallDoc("")),
                                        TempFile("form.pdf", PdfOfObjects({"<< /Type /Catalog /Pages 2 0 R /AcroForm << /Fields [] >> >>",
                                                                           "<< /Type /Pages /Kids [3 0 R] /Count 1 >>",
                                                                           "<< /Type /Page /Parent 2 0 R /MediaBox [0 0 99 99] >>"}))};
    targets.push_back(CorpusFile("files/sample-pdflatex-4-pages.pdf"));
    for (size_t i = 0; i < targets.size(); ++i) {
        SCOPED_TRACE(targets[i]);
        TqvPDDocument doc, source;
        doc.LoadDocument(targets[i]);
        // The corpus form's page brings widgets too.
        source.LoadDocument(i == 2 ? CorpusFile("files/sample-libreoffice-form.pdf") : sourceForm);
        doc.InsertPages(1, &source, 1, 1, InsertAll);
        const std::string out = Save(doc, "need-out.pdf");
        QpdfView view(out);
        const JsonValue* need = view.At({"/Root", "/AcroForm", "/NeedAppearances"});
        if (i == 1) {
            EXPECT_EQ(need, nullptr);
        } else {
            ASSERT_TRUE(need);
            EXPECT_TRUE(need->boolean);
        }
        std::string report;
        EXPECT_TRUE(QpdfCheckClean(out, "", &report)) << report;
    }
}

TEST(PDDocumentEdit, MergeAppendsEveryPageAndEditsForward)
{
    TqvPDDocument doc, source;
    doc.LoadDocument(TempFile("a.pdf", SmallDoc("")));
    source.LoadDocument(TempFile("b.pdf", SmallDoc("")));
    doc.MergeDocs(&source, InsertAll);
    EXPECT_EQ(doc.GetPageCount(), 2);
    doc.AppendPages(&source, 1, 1, InsertAll);
    EXPECT_EQ(doc.GetPageCount(), 3);
    doc.DeletePages(2, 3);
    EXPECT_EQ(doc.GetPageCount(), 1);
    TqvPDRect box(0, 0, 300, 300);
    ASSERT_TRUE(doc.CreatePage(1, box));
    doc.MovePage(0, 2);
    EXPECT_EQ(doc.GetPage(1)->GetPageWidth(), 200);
    EXPECT_NE(doc.GetPageBaseObject(2), nullptr);
    doc.SetLayoutMode(lmTwoPageLeft);
    doc.SetPageMode(pmUseThumbs);
    EXPECT_EQ(doc.GetLayoutMode(), lmTwoPageLeft);
    EXPECT_EQ(doc.GetTrapped(), trapUnknown);
    // Without a document nothing happens.
    TqvPDDocument none;
    none.MergeDocs(&source, InsertAll);
    none.AddAction(nullptr, atBeforeDocOpen);
    EXPECT_EQ(none.GetPageCount(), 0);
    EXPECT_FALSE(none.ExportToFDF(MakeTempDir() + "/none.fdf"));
}

// A page deleted by either call, saved in full or incrementally: mutool reads the whole outline,
// and what led to the page (items by /Dest, go-to actions and names) leads to no page.
TEST(PDDocumentEdit, DeletedPageLeavesNoWayToIt)
{
    ASSERT_TRUE(RequireTools({"mutool", "qpdf"}));
    const std::string in = DataFile("outline-book.pdf");
    std::vector<OutlineLine> want = MutoolOutline(in);
    ASSERT_EQ(want.size(), 25u);
    for (OutlineLine& item : want)
        item.page = item.page == 3 ? 0 : item.page > 3 ? item.page - 1 : item.page;
    const std::string dir = MakeTempDir();
    for (bool range : {false, true})
        for (bool incremental : {false, true}) {
            SCOPED_TRACE(std::string(range ? "DeletePages" : "DeletePage") + (incremental ? ", incremental" : ""));
            TqvPDDocument doc;
            doc.LoadDocument(in);
            if (range)
                doc.DeletePages(3, 3);
            else
                doc.DeletePage(3);
            EXPECT_EQ(doc.GetPageCount(), 13);
            TqvPDSaveFlags flags;
            flags.Incremental = incremental;
            flags.Full = !incremental;
            const std::string out = dir + "/out.pdf";
            doc.SaveDocument(out, flags);
            std::string errors, check;
            EXPECT_EQ(MutoolOutline(out, &errors), want);
            EXPECT_EQ(errors.find("error"), std::string::npos) << errors;
            EXPECT_TRUE(QpdfCheckClean(out, "", &check)) << check;
        }
}

namespace {

// Every destination of a file that gives its page as a number, by where it is held: the page
// index it names (from 0), -1 where the holder has no destination left. Links are named by the
// text of their page.
std::map<std::string, int> NumberedDestinations(const std::string& Path)
{
    QpdfView view(Path);
    const std::vector<std::string> texts = PdftotextPages(Path);
    std::map<std::string, int> out;
    auto index = [&](const JsonValue* Dest) {
        Dest = view.Follow(Dest);
        if (Dest && Dest->kind == JsonValue::Object)
            Dest = view.Follow(&(*Dest)["/D"]);
        return Dest && Dest->kind == JsonValue::Array && !Dest->items.empty() &&
                       Dest->items[0].kind == JsonValue::Number
                   ? static_cast<int>(Dest->items[0].number)
                   : -1;
    };
    // A holder's /Dest, else its go-to action's /D.
    auto held = [&](const JsonValue& Holder) {
        if (Holder.members.count("/Dest"))
            return index(&Holder["/Dest"]);
        const JsonValue* action = view.Follow(&Holder["/A"]);
        return action && action->kind == JsonValue::Object ? index(&(*action)["/D"]) : -1;
    };
    out["open"] = index(view.At({"/Root", "/OpenAction"}));
    if (const JsonValue* names = view.Follow(view.At({"/Root", "/Names", "/Dests", "/Names"})))
        for (size_t i = 0; i + 1 < names->items.size(); i += 2)
            out["name " + QpdfStringBytes(names->items[i].text)] = index(&names->items[i + 1]);
    for (const char* key : {"/one", "/five"}) {
        const JsonValue* old = view.At({"/Root", "/Dests", key});
        out[std::string("dests ") + key] = old ? index(old) : -1;
    }
    const JsonValue* item = view.Follow(view.At({"/Root", "/Outlines", "/First"}));
    for (int guard = 0; item && item->kind == JsonValue::Object && guard < 20; ++guard) {
        out["item " + QpdfStringBytes((*item)["/Title"].text)] = held(*item);
        item = item->members.count("/Next") ? view.Follow(&(*item)["/Next"]) : nullptr;
    }
    const JsonValue* kids = view.At({"/Root", "/Pages", "/Kids"});
    for (size_t p = 0; kids && p < kids->items.size() && p < texts.size(); ++p) {
        const JsonValue* page = view.Follow(&kids->items[p]);
        const JsonValue* annots = page ? view.Follow(&(*page)["/Annots"]) : nullptr;
        for (size_t k = 0; annots && k < annots->items.size(); ++k)
            out["link on " + texts[p].substr(0, texts[p].find('\n'))] = held(*view.Follow(&annots->items[k]));
    }
    return out;
}

} // namespace

// Destinations that give their page as a number (counted from 0), wherever they are held (open
// action, outline items by /Dest and go-to actions, both name lists, links), follow their pages
// through a deletion, a move and a new page, saved in full and incrementally: each leads to the
// page it led to, or to no page when that page went.
TEST(PDDocumentEdit, NumberedDestinationsFollowTheirPages)
{
    ASSERT_TRUE(RequireTools({"qpdf", "pdftotext"}));
    const std::string in = DataFile("dests-page-numbers-everywhere.pdf");
    const std::map<std::string, int> before = NumberedDestinations(in);
    ASSERT_EQ(before.size(), 15u);
    const std::vector<std::string> beforeTexts = PdftotextPages(in);
    const struct {
        const char* Name;
        std::function<void(TqvPDDocument&)> Edit;
    } cases[] = {
        {"delete page 2", [](TqvPDDocument& Doc) { Doc.DeletePage(2); }},
        {"delete pages 2 to 3", [](TqvPDDocument& Doc) { Doc.DeletePages(2, 3); }},
        {"page 5 first", [](TqvPDDocument& Doc) { Doc.MovePage(0, 5); }},
        {"a new page 1, then page 4 deleted",
         [](TqvPDDocument& Doc) {
             Doc.CreatePage(1, TqvPDRect(0, 0, 300, 200));
             Doc.DeletePage(5);
         }},
    };
    const std::string dir = MakeTempDir();
    for (const auto& c : cases)
        for (bool incremental : {false, true}) {
            SCOPED_TRACE(std::string(c.Name) + (incremental ? ", incremental" : ""));
            TqvPDDocument doc;
            doc.LoadDocument(in);
            c.Edit(doc);
            TqvPDSaveFlags flags;
            flags.Incremental = incremental;
            flags.Full = !incremental;
            const std::string out = dir + "/out.pdf";
            doc.SaveDocument(out, flags);
            std::string check;
            EXPECT_TRUE(QpdfCheckClean(out, "", &check)) << check;
            const std::vector<std::string> texts = PdftotextPages(out);
            const std::map<std::string, int> after = NumberedDestinations(out);
            for (const auto& [holder, page] : before) {
                // The page it named is found by its text; gone, the holder leads nowhere.
                const std::string& text = beforeTexts.at(static_cast<size_t>(page));
                const auto found = std::find(texts.begin(), texts.end(), text);
                const int want = found == texts.end() ? -1 : static_cast<int>(found - texts.begin());
                const auto it = after.find(holder);
                EXPECT_EQ(it == after.end() ? -1 : it->second, want) << holder;
            }
        }
}

// Numbers that name none of the pages read (negative, the page count, far out) led nowhere and are
// written as they were, through a deletion and a move; a number of a page that stays follows it.
TEST(PDDocumentEdit, NumbersOfNoPageStayAsTheyWere)
{
    ASSERT_TRUE(RequireTool("qpdf"));
    std::vector<std::string> objects = {
        "<< /Type /Catalog /Pages 2 0 R /Outlines 6 0 R /Dests << /minus [-5 /Fit] /kept [2 /Fit] >> >>",
        "<< /Type /Pages /Kids [3 0 R 4 0 R 5 0 R] /Count 3 >>"};
    for (int p = 0; p < 3; ++p)
        objects.push_back("<< /Type /Page /Parent 2 0 R /MediaBox [0 0 200 200] >>");
    const std::vector<std::string> dests = {"-1", "3", "9223372036854775807", "2"};
    objects.push_back("<< /Type /Outlines /First 7 0 R /Last " + std::to_string(6 + dests.size()) + " 0 R >>");
    for (size_t i = 0; i < dests.size(); ++i)
        objects.push_back("<< /Title (" + dests[i] + ") /Parent 6 0 R /Dest [" + dests[i] + " /Fit]" +
                          (i + 1 < dests.size() ? " /Next " + std::to_string(8 + i) + " 0 R" : "") + " >>");
    const std::string in = TempFile("dests-of-no-page.pdf", PdfOfObjects(objects));
    const struct {
        const char* Name;
        std::function<void(TqvPDDocument&)> Edit;
        const char* Third;  // where page 3's number goes
    } cases[] = {{"delete page 2", [](TqvPDDocument& Doc) { Doc.DeletePage(2); }, "1"},
                 {"page 3 first", [](TqvPDDocument& Doc) { Doc.MovePage(0, 3); }, "0"}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.Name);
        TqvPDDocument doc;
        doc.LoadDocument(in);
        c.Edit(doc);
        QpdfView view(Save(doc, "out.pdf"));
        auto first = [&](const JsonValue* Dest) {
            Dest = view.Follow(Dest);
            return Dest && Dest->kind == JsonValue::Array && !Dest->items.empty() &&
                           Dest->items[0].kind == JsonValue::Number
                       ? Dest->items[0].text
                       : std::string("none");
        };
        EXPECT_EQ(first(view.At({"/Root", "/Dests", "/minus"})), "-5");
        EXPECT_EQ(first(view.At({"/Root", "/Dests", "/kept"})), c.Third);
        std::vector<std::string> read;
        const JsonValue* item = view.Follow(view.At({"/Root", "/Outlines", "/First"}));
        for (int guard = 0; item && item->kind == JsonValue::Object && guard < 8; ++guard) {
            read.push_back(first(item->members.count("/Dest") ? &(*item)["/Dest"] : nullptr));
            item = item->members.count("/Next") ? view.Follow(&(*item)["/Next"]) : nullptr;
        }
        EXPECT_EQ(read, (std::vector<std::string>{"-1", "3", "9223372036854775807", c.Third}));
    }
}

TEST(PDDocumentEdit, DocumentActions)
{
    ASSERT_TRUE(qvtest::RequireTool("qpdf"));
    TqvPDDocument doc;
    doc.LoadDocument(TempFile("two.pdf", TwoPagePdf()));
    // A go-to action: the caller's destination keeps its top-down values, unset sides are null.
    TqvPDRect rect(30, -1, -1, -1);
    auto dest = std::make_unique<TqvPDDestination>(&doc, doc.GetPage(2), TqvPageDisplayOptions::FitZoom, &rect);
    TqvPDDestination* kept = dest.get();
    TqvPDAction goTo(actionGoTo);
    goTo.SetDestination(std::move(dest));
    doc.AddAction(&goTo, atBeforeDocOpen);
    EXPECT_EQ(kept->GetRect()->GetTop(), -1);
    EXPECT_EQ(kept->GetRect()->GetLeft(), 30);

    // Other triggers take scripts only.
    EXPECT_THROW(doc.AddAction(&goTo, atBeforeDocSave), PDModelException::ExJavaScriptActionRequired);
    auto jsDict = std::make_unique<TqvPDDictionary>(nullptr);
    jsDict->Add("S", std::make_unique<TqvPDName>("JavaScript"));
    jsDict->Add("JS", std::make_unique<TqvPDString>("app.alert(1)", false));
    TqvPDAction js(&doc, nullptr, jsDict.get());
    doc.AddAction(&js, atBeforeDocPrint);
    doc.AddAction(&js, atAfterDocSave);
    doc.RemoveAction(atAfterDocSave);
    doc.RemoveAction(atBeforeDocOpen); // leaves /OpenAction

    QpdfView view(Save(doc, "actions.pdf"));
    const JsonValue* open = view.At({"/Root", "/OpenAction"});
    ASSERT_TRUE(open);
    EXPECT_EQ(open->members.at("/S").text, "/GoTo");
    const JsonValue& d = open->members.at("/D");
    ASSERT_EQ(d.items.size(), 5u);
    EXPECT_EQ(d.items[1].text, "/XYZ");
    EXPECT_EQ(d.items[2].number, 30);
    EXPECT_EQ(d.items[3].kind, JsonValue::Null);
    EXPECT_EQ(d.items[4].kind, JsonValue::Null);
    // The destination names the second page.
    const JsonValue* kids = view.At({"/Root", "/Pages", "/Kids"});
    ASSERT_TRUE(kids && kids->items.size() == 2);
    EXPECT_EQ(d.items[0].text, kids->items[1].text);
    const JsonValue* aa = view.At({"/Root", "/AA"});
    ASSERT_TRUE(aa);
    EXPECT_EQ(aa->members.count("/DS"), 0u);
    ASSERT_EQ(aa->members.count("/WP"), 1u);
    EXPECT_EQ(aa->members.at("/WP").members.at("/S").text, "/JavaScript");
    EXPECT_EQ(QpdfStringBytes(aa->members.at("/WP").members.at("/JS").text), "app.alert(1)");
}

TEST(PDDocumentEdit, OpenActionsOfEveryTypedKind)
{
    ASSERT_TRUE(qvtest::RequireTool("qpdf"));
    // Each kind as the document's open action, read back by qpdf.
    const struct {
        const char* Name;
        std::function<std::unique_ptr<TqvPDAction>(TqvPDDocument&)> Make;
        std::map<std::string, std::string> Expected; // key → qpdf's text (strings decoded)
    } cases[] = {
        {"GoToR",
         [](TqvPDDocument& Doc) {
             auto a = std::make_unique<TqvPDAction>(actionGoToR);
             TqvPDRect r(10, 20, -1, -1);
             a->SetDestination(std::make_unique<TqvPDDestination>(&Doc, nullptr, TqvPageDisplayOptions::FitWidth, &r));
             a->SetFileName("other.pdf");
             a->SetPageNum(4);
             a->SetOpenInNewWindow(true);
             return a;
         },
         {{"/S", "/GoToR"}, {"/F", "other.pdf"}, {"/NewWindow", "true"}}},
        {"Launch",
         [](TqvPDDocument&) {
             auto a = std::make_unique<TqvPDAction>(actionLaunch);
             a->SetApplicationToLaunch("notes.txt");
             a->SetLaunchActionType(ltPrint);
             return a;
         },
         {{"/S", "/Launch"}, {"/NewWindow", "false"}}},
        {"URI",
         [](TqvPDDocument&) {
             auto a = std::make_unique<TqvPDAction>(actionURI);
             a->SetURI("https://example.org/a?b=(c)");
             a->SetTrackMousePointer(true);
             return a;
         },
         {{"/S", "/URI"}, {"/URI", "https://example.org/a?b=(c)"}, {"/IsMap", "true"}}},
    };
    for (const auto& c : cases) {
        TqvPDDocument doc;
        doc.LoadDocument(TempFile("two.pdf", TwoPagePdf()));
        std::unique_ptr<TqvPDAction> action = c.Make(doc);
        doc.AddAction(action.get(), atBeforeDocOpen);
        QpdfView view(Save(doc, std::string("open-") + c.Name + ".pdf"));
        const JsonValue* open = view.At({"/Root", "/OpenAction"});
        ASSERT_TRUE(open) << c.Name;
        for (const auto& [key, text] : c.Expected) {
            ASSERT_EQ(open->members.count(key), 1u) << c.Name << " " << key;
            const JsonValue& v = open->members.at(key);
            const std::string got = v.kind == JsonValue::String && v.text.rfind('/', 0) != 0 ? QpdfStringBytes(v.text)
                                    : v.kind == JsonValue::Bool                                ? (v.boolean ? "true" : "false")
                                                                                               : v.text;
            EXPECT_EQ(got, text) << c.Name << " " << key;
        }
        if (std::string(c.Name) == "GoToR") {
            // The remote page by number, then the fit and its value.
            const JsonValue& d = open->members.at("/D");
            ASSERT_EQ(d.items.size(), 3u);
            EXPECT_EQ(d.items[0].number, 4);
            EXPECT_EQ(d.items[1].text, "/FitV");
            EXPECT_EQ(d.items[2].number, 10);
        }
        if (std::string(c.Name) == "Launch") {
            const JsonValue& win = open->members.at("/Win");
            EXPECT_EQ(QpdfStringBytes(win.members.at("/F").text), "notes.txt");
            EXPECT_EQ(QpdfStringBytes(win.members.at("/O").text), "print");
        }
    }
}

TEST(PDDocumentEdit, ThumbnailsAndTransitions)
{
    ASSERT_TRUE(qvtest::RequireTool("qpdf"));
    TqvPDDocument doc;
    doc.LoadDocument(TempFile("two.pdf", TwoPagePdf()));
    TqvPDPage* page = doc.GetPage(1);
    const Bytes rgb = {255, 0, 0, 0, 255, 0, 0, 0, 255, 10, 20, 30, 40, 50, 60, 70, 80, 90};
    // Sizes that are no whole numbers, and data of another length, write nothing.
    struct Case {
        double W, H;
        size_t Bytes;
    } refused[] = {{3, 2, 17}, {3, 2, 19}, {2.5, 2, 18}, {0, 6, 18}, {-3, -2, 18}, {NAN, 2, 18}};
    for (const Case& c : refused) {
        TMemoryStream data(Bytes(rgb.begin(), rgb.begin() + std::min(c.Bytes, rgb.size())));
        if (c.Bytes > rgb.size())
            data.Data().push_back(0);
        EXPECT_FALSE(page->AddThumbnail(&data, c.W, c.H)) << c.W << " " << c.H << " " << c.Bytes;
    }
    EXPECT_EQ(page->PageDict()->LookUp("Thumb"), nullptr);
    TMemoryStream data(rgb);
    ASSERT_TRUE(page->AddThumbnail(&data, 3, 2));

    // A second transition replaces the first, and the duration read before follows.
    page->SetPageTransitionEffect(1, teDissolve);
    EXPECT_EQ(page->GetDuration(), 1);
    page->SetPageTransitionEffect(2.5f, teWipeTopToBottom);
    EXPECT_EQ(page->GetDuration(), 2);
    doc.GetPage(2)->SetPageTransitionEffect(4, teNone);

    const std::string out = Save(doc, "thumbs.pdf");
    QpdfView view(out);
    const JsonValue* kids = view.At({"/Root", "/Pages", "/Kids"});
    ASSERT_TRUE(kids && kids->items.size() == 2);
    const JsonValue* first = view.Follow(&kids->items[0]);
    const std::string thumbRef = first->members.at("/Thumb").text;
    const JsonValue* thumb = view.Follow(&first->members.at("/Thumb"));
    EXPECT_EQ(thumb->members.at("/Width").kind, JsonValue::Number);
    std::string shown;
    RunCommand("qpdf --show-object='" + thumbRef + "' --filtered-stream-data '" + out + "'", &shown);
    EXPECT_EQ(shown, std::string(rgb.begin(), rgb.end()));
    std::string dict;
    RunCommand("qpdf --show-object='" + thumbRef + "' '" + out + "'", &dict);
    EXPECT_NE(dict.find("/Width 3 "), std::string::npos) << dict;
    EXPECT_NE(dict.find("/Height 2 "), std::string::npos) << dict;
    // One /Trans and one /Dur per page: the raw dictionary, as qpdf's JSON would merge repeats.
    std::string raw;
    RunCommand("qpdf --qdf --object-streams=disable '" + out + "' - | grep -a -c '^ */Trans'", &raw);
    EXPECT_EQ(std::atoi(raw.c_str()), 2);
    RunCommand("qpdf --qdf --object-streams=disable '" + out + "' - | grep -a -c '^ */Dur'", &raw);
    EXPECT_EQ(std::atoi(raw.c_str()), 2);
    const JsonValue& trans = first->members.at("/Trans");
    EXPECT_EQ(trans.members.at("/S").text, "/Wipe");
    EXPECT_EQ(trans.members.at("/Di").number, 270);
    EXPECT_EQ(trans.members.at("/D").number, 2.5);
    EXPECT_EQ(first->members.at("/Dur").number, 2.5);
    const JsonValue* second = view.Follow(&kids->items[1]);
    EXPECT_EQ(second->members.at("/Trans").members.at("/S").text, "/R");
}

// Qualified names of an FDF's field tree as qpdf reads the file.
std::set<std::string> FdfNames(const std::string& Path)
{
    std::set<std::string> names;
    QpdfView view(Path);
    const JsonValue* fields = view.At({"/Root", "/FDF", "/Fields"});
    std::function<void(const JsonValue&, const std::string&)> walk = [&](const JsonValue& Node,
                                                                          const std::string& Prefix) {
        const JsonValue* n = view.Follow(&Node);
        if (!n || !n->members.count("/T"))
            return;
        const std::string name = Prefix + QpdfStringBytes(n->members.at("/T").text);
        if (n->members.count("/Kids"))
            for (const JsonValue& k : n->members.at("/Kids").items)
                walk(k, name + ".");
        else
            names.insert(name);
    };
    if (fields)
        for (const JsonValue& f : fields->items)
            walk(f, "");
    return names;
}

TEST(PDDocumentEdit, FdfKeepsQualifiedNamesApart)
{
    ASSERT_TRUE(qvtest::RequireTool("qpdf"));
    // Two fields a.x and b.x: one name each, and each value on its own terminal.
    const std::string form = TempFile(
        "ax-bx.pdf",
        PdfOfObjects({"<< /Type /Catalog /Pages 2 0 R /AcroForm << /Fields [5 0 R 6 0 R] >> >>",
                      "<< /Type /Pages /Kids [3 0 R] /Count 1 /MediaBox [0 0 200 200] >>",
                      "<< /Type /Page /Parent 2 0 R /Annots [7 0 R 8 0 R] >>", "<< >>",
                      "<< /T (a) /Kids [7 0 R] >>", "<< /T (b) /Kids [8 0 R] >>",
                      "<< /Type /Annot /Subtype /Widget /FT /Tx /T (x) /V (one) /Parent 5 0 R /Rect [0 0 50 20] >>",
                      "<< /Type /Annot /Subtype /Widget /FT /Tx /T (x) /V (two) /Parent 6 0 R /Rect [0 30 50 50] >>"}));
    std::vector<std::string> files = {form};
    files.push_back(CorpusFile("files/sample-libreoffice-form.pdf"));
    for (const std::string& file : files) {
        SCOPED_TRACE(file);
        TqvPDDocument doc;
        doc.LoadDocument(file);
        const std::string out = MakeTempDir() + "/out.fdf";
        ASSERT_TRUE(doc.ExportToFDF(out));
        JsonValue acroform;
        ASSERT_TRUE(QpdfAcroForm(file, acroform));
        std::set<std::string> expected;
        for (const JsonValue& f : acroform["fields"].items)
            // Push buttons carry no value and are not exported.
            if (!(f["fieldtype"].text == "/Btn" && !f["ischeckbox"].boolean && !f["isradiobutton"].boolean))
                expected.insert(f["fullname"].text);
        EXPECT_EQ(FdfNames(out), expected);
    }
    TqvPDDocument doc;
    doc.LoadDocument(form);
    const std::string out = MakeTempDir() + "/ax.fdf";
    ASSERT_TRUE(doc.ExportToFDF(out));
    std::string text;
    RunCommand("qpdf --qdf '" + out + "' - 2>/dev/null", &text);
    EXPECT_NE(text.find("(one)"), std::string::npos);
    EXPECT_NE(text.find("(two)"), std::string::npos);
    // A file that cannot be written raises with the reason and leaves nothing behind.
    const std::string missing = MakeTempDir() + "/missing/folder/out.fdf";
    try {
        doc.ExportToFDF(missing);
        ADD_FAILURE() << "no exception";
    } catch (const std::exception& e) {
        EXPECT_STREQ(e.what(), "Error occured when creating the File");
    }
    EXPECT_NE(access(missing.c_str(), F_OK), 0);
}

namespace {

// The first page stitched over the last, then the two side by side, as the page-editing fuzz
// target does; the stitches may refuse damaged pages.
void StitchFirstAndLast(TqvPDDocument& Doc, int Count)
{
    for (const std::function<void()>& step : std::vector<std::function<void()>>{
             [&] { Doc.Stitch(1, Count); }, [&] { Doc.StitchPagesSideBySide(Count, 1); }}) {
        try {
            step();
        } catch (const PDModelException::ExBadPage&) {
        }
    }
}

} // namespace

TEST(PDDocumentEdit, CopyingPagesIntoTheirOwnDocumentCopiesEachObjectOnce)
{
    // Damaged files whose references dangle: new objects take those numbers, and a copy that
    // followed them would copy its own output without end.
    for (const char* name : {"self-insert-oom.pdf", "self-insert-timeout.pdf"}) {
        const std::string path = SourceDir() + "/fuzz/corpus/pageedit/" + name;
        const qv::Bytes data = ReadFileBytes(path);
        ASSERT_FALSE(data.empty()) << path;
        TqvPDDocument doc;
        doc.LoadDocument(new TMemoryStream(data), false, true);
        const int count = doc.GetPageCount();
        ASSERT_GE(count, 1) << name;
        const auto objects = [&] { return doc.GetBaseDoc()->GetXRef()->GetLastObjectNumber(); };
        const auto before = objects();
        StitchFirstAndLast(doc, count);
        doc.InsertPages(count, &doc, 1, std::min(count, 3), InsertAll);
        EXPECT_EQ(doc.GetPageCount(), count + std::min(count, 3)) << name;
        // A few dozen objects per copied page at most, never thousands.
        EXPECT_LT(objects() - before, 100u) << name;
    }
}

namespace {

// A catalog that is object 0 of its table (trailer /Root 0 0 R), over two pages of a tree whose
// nodes point at each other.
std::string CatalogAsObjectZero()
{
    const std::vector<std::string> objects = {
        "<< /Type /Catalog /Pages 1 0 R >>",
        "<< /Type /Pages /Kids [2 0 R 3 0 R] /Count 2 /MediaBox [0 0 200 100] >>",
        "<< /Type /Page /Parent 1 0 R /Contents 4 0 R >>", "<< /Type /Page /Parent 1 0 R /Contents 4 0 R >>",
        Stream("0 0 1 rg 10 10 50 50 re f")};
    std::string pdf = "%PDF-1.4\n";
    std::vector<size_t> offsets;
    for (size_t i = 0; i < objects.size(); ++i) {
        offsets.push_back(pdf.size());
        pdf += std::to_string(i) + " 0 obj\n" + objects[i] + "\nendobj\n";
    }
    const size_t xref = pdf.size();
    pdf += "xref\n0 " + std::to_string(objects.size()) + "\n";
    for (size_t off : offsets) {
        char line[24];
        std::snprintf(line, sizeof line, "%010zu 00000 n \n", off);
        pdf += line;
    }
    return pdf + "trailer\n<< /Size " + std::to_string(objects.size()) + " /Root 0 0 R >>\nstartxref\n" +
           std::to_string(xref) + "\n%%EOF\n";
}

// Every object the table lists is one object, whichever lookup asks for it: the save and the
// copier stop at objects they have met, and fresh copies would lead them round a cycle forever.
void ExpectLookupsShareObjects(TqvPDDocument& Doc)
{
    TqvPDBaseDoc* base = Doc.GetBaseDoc();
    for (uint32_t n : base->GetXRef()->GetObjectNumbers())
        ASSERT_EQ(base->GetObject(n), base->GetObject(n)) << "object " << n;
}

} // namespace

TEST(PDDocumentEdit, CatalogNumberedZeroEditsAndSavesWithinBounds)
{
    // The damaged file the page-editing fuzz target stalled on: /Root 0 0 R, a broken dictionary
    // and table. The whole sequence of that target runs to a small file.
    const std::string path = SourceDir() + "/fuzz/corpus/pageedit/catalog-object-zero.pdf";
    const qv::Bytes data = ReadFileBytes(path);
    ASSERT_FALSE(data.empty()) << path;
    TqvPDDocument doc;
    doc.LoadDocument(new TMemoryStream(data), false, true);
    const int count = doc.GetPageCount();
    ASSERT_GE(count, 1);
    ASSERT_NO_FATAL_FAILURE(ExpectLookupsShareObjects(doc));
    StitchFirstAndLast(doc, count);
    doc.InsertPages(count, &doc, 1, std::min(count, 3), InsertAll);
    const int edited = doc.GetPageCount();
    EXPECT_EQ(edited, count + std::min(count, 3));
    TqvPDPage* page = doc.GetPage(1);
    ASSERT_NE(page, nullptr);
    page->SetPageTransitionEffect(1.5f, teGlitterTopToBottom);
    TMemoryStream rgb(qv::Bytes(12, 0x7F));
    EXPECT_TRUE(page->AddThumbnail(&rgb, 2, 2));
    ASSERT_NO_FATAL_FAILURE(ExpectLookupsShareObjects(doc));

    TMemoryStream saved;
    TqvPDSaveFlags flags;
    flags.Full = true;
    doc.SaveDocument(&saved, flags);
    // A few pages of a few objects each: some kilobytes, never the megabytes of a walk that
    // meets new copies of the same objects.
    EXPECT_LT(saved.GetSize(), 16 * 1024);
    TqvPDDocument again;
    again.LoadDocument(new TMemoryStream(saved.Data()), false, true);
    EXPECT_EQ(again.GetPageCount(), edited);
}

TEST(PDDocumentEdit, CatalogNumberedZeroKeepsItsPagesThroughASave)
{
    const std::string src = CatalogAsObjectZero();
    TqvPDDocument doc;
    doc.LoadDocument(new TMemoryStream(qv::Bytes(src.begin(), src.end())), false, true);
    ASSERT_EQ(doc.GetPageCount(), 2);
    ASSERT_NO_FATAL_FAILURE(ExpectLookupsShareObjects(doc));
    doc.InsertPages(2, &doc, 1, 1, InsertAll);
    ASSERT_EQ(doc.GetPageCount(), 3);
    const std::string path = Save(doc, "catalog-zero.pdf");
    std::string out;
    EXPECT_EQ(RunCommand("qpdf --check '" + path + "' 2>&1", &out), 0) << out;
    QpdfView view(path);
    const JsonValue* kids = view.At({"/Root", "/Pages", "/Kids"});
    ASSERT_NE(kids, nullptr);
    EXPECT_EQ(kids->items.size(), 3u);
    TqvPDDocument again;
    again.LoadDocument(path);
    EXPECT_EQ(again.GetPageCount(), 3);
}
