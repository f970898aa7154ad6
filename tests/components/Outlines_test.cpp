// Destinations, actions and outline items at component level, and the component's bookmark
// operations, with qpdf as the reader of what was written.
#include <gtest/gtest.h>

#include <QApplication>
#include <QTreeWidget>

#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <functional>
#include <string>
#include <vector>

#include "authoring/PDAction.h"
#include "authoring/PDDestination.h"
#include "components/qvCstPDFDoc.h"
#include "components/qvExPDFDoc.h"
#include "core/PDRect.h"
#include "platform/base/AnsiCodePage.h"
#include "support/OutlineSupport.h"
#include "support/PDObjectsSupport.h"
#include "support/TestSupport.h"
#include "support/WriterSupport.h"

using namespace qv;
using namespace qvtest;

namespace {

// The four-page file starts without outline items, so tests that add their own know exactly what
// must come back. The other file brings a nested outline to search and list.
constexpr const char* kFourPages = "files/sample-pdflatex-4-pages.pdf";
constexpr const char* kNestedOutline = "files/sample-mistitled_outlines_example.pdf";

// Wraps a path for the shell command line; S must hold no single quote itself, since that would
// end the quoting early.
std::string Quote(const std::string& S)
{
    return "'" + S + "'";
}

std::string Title(TqvPDFOutline* Item)
{
    return Item ? WideToUtf8(Item->GetTitle()) : "<none>";
}

// Each call writes into a directory from MakeTempDir and has qpdf check the result. The check is
// an EXPECT, so after a failure the path is still returned and the caller's own comparisons still
// run.
std::string Save(TqvCustomPDFDocument& Doc, const std::string& Name)
{
    const std::string out = MakeTempDir() + "/" + Name;
    Doc.SaveToFile(out, false, false);
    std::string report;
    EXPECT_TRUE(QpdfCheckClean(out, "", &report)) << report;
    return out;
}

// qpdf's outline items, depth first: title and the destination array (of /Dest or /A /D).
std::vector<std::pair<std::string, JsonValue>> QpdfDests(const std::string& Path)
{
    std::string json;
    RunCommand("qpdf --json=2 --json-key=outlines " + Quote(Path) + " 2>/dev/null", &json);
    std::vector<std::pair<std::string, JsonValue>> out;
    // A std::function rather than auto, because the lambda calls itself for the kids. Pushing an
    // item before walking its kids gives the depth-first order.
    std::function<void(const JsonValue&)> walk = [&](const JsonValue& Items) {
        for (const JsonValue& item : Items.items) {
            const JsonValue& dest = item["dest"];
            // A destination given as a dictionary keeps its array under /D; unwrapping it lets
            // callers index both forms alike: [0] the page, [1] the view name, [2] onwards the
            // numbers.
            out.emplace_back(item["title"].text, dest.kind == JsonValue::Object ? dest["/D"] : dest);
            walk(item["kids"]);
        }
    };
    walk(ParseJson(json)["outlines"]);
    return out;
}

} // namespace

// Pins down which side each constructor number lands on for a given type; a side that was not
// given reads -1.
TEST(Outlines, DestinationConstructors)
{
    struct Case {
        const char* Name;
        TqvPDFDestination* Dest;
        TqvPDFDestinationType Type;
        double Left, Top, Right, Bottom;
    };
    TqvPDFDestination plain;
    // The third number is the zoom, and it is kept in the right side: both GetRight and GetZoom
    // give 1.5.
    TqvPDFDestination xyz(3, dtXYZ, 10, 20, 1.5);
    // The single number of dtFitH reads back as left and as top, both 100.
    TqvPDFDestination fith(2, dtFitH, 100);
    // The numbers are taken as left, bottom, right, top, so 1, 2, 3, 4 read back with top 4 and
    // bottom 2.
    TqvPDFDestination fitr(4, dtFitR, 1, 2, 3, 4);
    const Case cases[] = {
        {"plain", &plain, dtFit, -1, -1, -1, -1},
        {"xyz", &xyz, dtXYZ, 10, 20, 1.5, -1},
        {"fith", &fith, dtFitH, 100, 100, -1, -1},
        {"fitr", &fitr, dtFitR, 1, 4, 3, 2},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.Name);
        EXPECT_EQ(c.Dest->GetDestinationType(), c.Type);
        EXPECT_EQ(c.Dest->GetLeft(), c.Left);
        EXPECT_EQ(c.Dest->GetTop(), c.Top);
        EXPECT_EQ(c.Dest->GetRight(), c.Right);
        EXPECT_EQ(c.Dest->GetBottom(), c.Bottom);
    }
    EXPECT_EQ(plain.GetPageNo(), 1);
    EXPECT_EQ(xyz.GetZoom(), 1.5);
    EXPECT_EQ(xyz.GetPageNo(), 3);
    // Types outside the set change nothing.
    xyz.SetDestinationType(static_cast<TqvPDFDestinationType>(42));
    EXPECT_EQ(xyz.GetDestinationType(), dtXYZ);
}

// Checks how the action wrappers map to the model's actions: sides, page numbering, values outside
// the enums, and ownership.
TEST(Outlines, GoToActions)
{
    // For dtFitV the single number is the left side alone; the top stays unset at -1.
    TqvPDFGoToAction fitv(2, dtFitV, 50);
    EXPECT_EQ(fitv.GetLeft(), 50);
    EXPECT_EQ(fitv.GetTop(), -1);
    // With dtXYZ a lone number is not taken as the left side, so both sides stay -1. A caller who
    // wants only the left side calls SetLeft, as PrepareActionDestinationConvertsACopy does.
    TqvPDFGoToAction xyz(2, dtXYZ, 50);
    EXPECT_EQ(xyz.GetLeft(), -1);
    EXPECT_EQ(xyz.GetTop(), -1);
    TqvPDFGoToAction zoom(1, dtXYZ, 5, 6, 2);
    EXPECT_EQ(zoom.GetZoom(), 2);
    EXPECT_EQ(zoom.GetPageNo(), 1);

    // The wrapper counts pages from 1 and the model's remote action from 0: page 1 is stored as 0,
    // page 5 as 4.
    TqvPDFGoToRAction remote(1, dtFit);
    EXPECT_EQ(remote.GetPDAction()->GetPageNum(), 0);
    EXPECT_EQ(remote.GetPageNo(), 1);
    remote.SetPageNo(5);
    EXPECT_EQ(remote.GetPDAction()->GetPageNum(), 4);

    // A destination without a display option reads differently through the two wrappers.
    TqvPDFGoToAction none;
    EXPECT_EQ(none.GetDestinationType(), dtXYZ);
    TqvPDFDestination dest;
    dest.GetPDDestination()->SetDisplayOptions(TqvPageDisplayOptions::None);
    EXPECT_EQ(dest.GetDestinationType(), dtFit);
    none.SetDestinationType(static_cast<TqvPDFDestinationType>(-3));
    // Asked of the model, because the wrapper reads None as dtXYZ and so could not show whether
    // the invalid type had changed the stored option.
    EXPECT_EQ(none.GetPDAction()->GetDestination()->GetDisplayOptions(), TqvPageDisplayOptions::None);

    TqvPDFLaunchAction launch;
    launch.SetLaunchActionType(qvCstPDFDoc::atPrint);
    // A value outside the enum is ignored, so the atPrint set just before must survive.
    launch.SetLaunchActionType(static_cast<qvCstPDFDoc::TqvLaunchActionType>(7));
    EXPECT_EQ(launch.GetLaunchActionType(), qvCstPDFDoc::atPrint);
    launch.SetParameterToApplication("-x");
    EXPECT_EQ(launch.GetPDAction()->GetApplicationParameter(), "-x");
    EXPECT_FALSE(launch.GetIsCompositeAction());

    // A wrapper over an action of someone else's leaves it to its owner.
    TqvPDURIAction owned("https://example.org/");
    {
        // The inner scope ends the wrapper's life before the action is used again; a wrapper that
        // deleted the action would be deleting an object on the stack.
        THackqvPDFAction view(&owned);
        EXPECT_EQ(view.GetPDAction(), &owned);
    }
    EXPECT_EQ(owned.GetURI(), "https://example.org/");
}

// Builds a small tree through each of the add calls, then deletes and modifies by neighbour,
// checking after each stage that wrappers and sibling order agree. qpdf then confirms the saved
// result.
TEST(Outlines, EditingKeepsWrappersInSiblingOrder)
{
    QV_REQUIRE_CORPUS();
    TqvCustomPDFDocument doc;
    // Without a loaded document there is no root; once loaded, even a document without bookmarks
    // has one, and items can be added to it.
    EXPECT_EQ(doc.GetBookmarkRoot(), nullptr);
    ASSERT_TRUE(doc.LoadFromFile(CorpusFile(kFourPages)));
    TqvPDFOutline* root = doc.GetBookmarkRoot();
    ASSERT_NE(root, nullptr);
    EXPECT_EQ(root->GetLastChild(), nullptr);
    const TqvBookmarkAttribute attr({fsBold}, 0x0000FF);
    // Both destinations serve several items below, so adding an item must leave them usable for
    // the next.
    TqvPDFDestination d1(1, dtFit);
    TqvPDFDestination d2(2, dtFitH, 500);
    // Next and previous of the root make nothing.
    EXPECT_EQ(root->AddNext(u"x", &d1, attr), nullptr);
    EXPECT_EQ(root->AddPrev(u"x", &d1, attr), nullptr);
    EXPECT_EQ(root->GetChild(), nullptr);

    TqvPDFOutline* a = root->AddChild(u"A", &d1, attr);
    TqvPDFOutline* b = root->AddChild(u"B", &d2, attr);
    TqvPDFOutline* c = root->AppendChild(u"C", &d1, attr);
    ASSERT_TRUE(a && b && c);
    // AddChild and AppendChild both add at the end, giving A, B, C. Inserting before C gives A, B,
    // B2, C, which moves C from index 2 to 3.
    TqvPDFOutline* bPrev = c->AddPrev(u"B2", &d2, attr);
    ASSERT_NE(bPrev, nullptr);
    EXPECT_EQ(root->ChildAt(2), bPrev);
    EXPECT_EQ(root->ChildAt(3), c);
    EXPECT_EQ(c->GetBookmarkIndex(), 3);
    EXPECT_EQ(root->GetLastChild(), c);
    // The same question again: asking for the last child must not change the answer.
    EXPECT_EQ(root->GetLastChild(), c);
    // Added before the list is asked: the two sides of a comparison run in either order.
    TqvPDFOutline* a2 = a->AddNext(u"A2", &d1, attr);
    // A2 goes directly after A, at index 1, and moves B, B2 and C up by one.
    EXPECT_EQ(a2, root->ChildAt(1));
    TqvPDFOutline* a1 = a->AddChild(u"A1", &d2, attr);
    ASSERT_NE(a1, nullptr);
    // Levels count down from the root: A is a child of the root, so its own child is at level 2.
    EXPECT_EQ(a1->GetLevel(), 2);
    EXPECT_EQ(a1->GetParent(), a);
    EXPECT_EQ(a1->GetNext(), nullptr);

    // A, A1, A2, B, B2, C.
    std::vector<std::string> titles;
    for (const WideString& t : doc.GetBookMarkAsString())
        titles.push_back(WideToUtf8(t));
    EXPECT_EQ(titles, (std::vector<std::string>{"A", "A1", "A2", "B", "B2", "C"}));
    EXPECT_EQ(Title(c->GetPrev()), "B2");
    EXPECT_EQ(Title(root->GetChild()->GetNext()), "A2");

    // Takes out B2, leaving A, A2, B, C on the top level.
    b->DeleteNext();
    EXPECT_EQ(Title(b->GetNext()), "C");
    // Takes out B itself, so the pointer b must not be used from here on.
    c->DeletePrev();
    EXPECT_EQ(Title(c->GetPrev()), "A2");
    // Replaces title and target together: A2 was made with d1 (page 1, dtFit) and now leads to
    // page 2 with dtFitH, which the saved file must show.
    c->ModifyPrev(u"A2 renamed", &d2, attr);
    a->DeleteChild();
    EXPECT_EQ(a->GetChild(), nullptr);

    const std::string out = Save(doc, "edited.pdf");
    const std::vector<OutlineLine> lines = QpdfOutline(out);
    // Each line is level, title and page. A1 is gone because DeleteChild removed it from A.
    EXPECT_EQ(lines, (std::vector<OutlineLine>{{0, "A", 1}, {0, "A2 renamed", 2}, {0, "C", 1}}));
    const auto dests = QpdfDests(out);
    ASSERT_EQ(dests.size(), 3u);
    EXPECT_EQ(dests[1].second[1].text, "/FitH");
}

TEST(Outlines, TitleSearchDepth)
{
    QV_REQUIRE_CORPUS();
    TqvCustomPDFDocument doc;
    ASSERT_TRUE(doc.LoadFromFile(CorpusFile(kNestedOutline)));
    struct Case {
        const char* Title;
        TqvBookmarkTraversalDepth Depth;
        bool Found;
    };
    // The search starts at the root, so siblings alone find nothing, children alone reach the
    // top-level titles, and the full subtree is needed for a deeper one such as "Fifth". Titles
    // match by exact case: "first" is not "First".
    const Case cases[] = {
        {"Second", btdSiblingsOnly, false}, {"Second", btdFullSubTree, true}, {"Fifth", btdFullSubTree, true},
        {"Fifth", btdChildrenOnly, false},  {"First", btdChildrenOnly, true}, {"first", btdFullSubTree, false},
        {"Nineteenth", btdChildrenOnly, true}, {"Nowhere", btdFullSubTree, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.Title) + " " + std::to_string(c.Depth));
        // Twice: a search after a successful one behaves the same.
        for (int run = 0; run < 2; ++run) {
            TqvPDFOutline* found = doc.GetBookmark(c.Title, c.Depth);
            EXPECT_EQ(found != nullptr, c.Found);
            if (found)
                EXPECT_EQ(Title(found), c.Title);
            // The flag must follow the latest search. The document is shared by all cases, so the
            // failed "Fifth" among the children comes after a successful one and must clear it.
            EXPECT_EQ(doc.GetBookmarkRoot()->GetTitleFound(), c.Found);
        }
    }
    // Depth first, as qpdf lists them.
    std::vector<std::string> titles;
    for (const WideString& t : doc.GetBookMarkAsString())
        titles.push_back(WideToUtf8(t));
    std::vector<std::string> qpdf;
    for (const OutlineLine& line : QpdfOutline(CorpusFile(kNestedOutline)))
        qpdf.push_back(line.title);
    EXPECT_EQ(titles, qpdf);

    TqvCustomPDFDocument none;
    ASSERT_TRUE(none.LoadFromFile(CorpusFile(kFourPages)));
    // A document without bookmarks gives a list with a single blank string, not an empty list.
    EXPECT_EQ(none.GetBookMarkAsString(), TqvStrings{u" "});
}

// Adds one item for each kind of target (go-to action, URI action, plain destination), then reads
// them from the saved file, so the answers come from what was written and not from the wrappers
// passed in.
TEST(Outlines, OutlineItemsReadTheirTargets)
{
    QV_REQUIRE_CORPUS();
    TqvCustomPDFDocument doc;
    ASSERT_TRUE(doc.LoadFromFile(CorpusFile(kFourPages)));
    const TqvBookmarkAttribute attr;
    TqvPDFGoToAction go(3, dtXYZ, 10, 20, 0);
    TqvPDFURIAction uri;
    uri.SetURI("https://example.org/");
    TqvPDFDestination dest(2, dtFit);
    TqvPDFOutline* root = doc.GetBookmarkRoot();
    ASSERT_TRUE(root->AddChild(u"go", &go, attr));
    ASSERT_TRUE(root->AddChild(u"uri", &uri, attr));
    ASSERT_TRUE(root->AddChild(u"dest", &dest, attr));
    const std::string out = Save(doc, "targets.pdf");

    TqvCustomPDFDocument again;
    ASSERT_TRUE(again.LoadFromFile(out));
    TqvPDFOutline* first = again.GetBookmarkRoot()->GetChild();
    ASSERT_NE(first, nullptr);
    auto* action = dynamic_cast<TqvPDFGoToAction*>(first->GetAction());
    ASSERT_NE(action, nullptr);
    EXPECT_EQ(action->GetDestinationType(), dtXYZ);
    EXPECT_EQ(action->GetPageNo(), 3);
    // The 10 was given in the document's default unit, screen pixels, and is read back in points:
    // at 96 DPI it would be 10 * 72 / 96 = 7.5. The tolerance allows for rounding in the written
    // number.
    EXPECT_NEAR(action->GetLeft(), 10 * 72 / ScreenDPI(), 1e-3);
    ASSERT_NE(first->GetDestination(), nullptr);
    // An item with a go-to action also answers GetDestination, with the action's target; a URI
    // action has none to give.
    EXPECT_EQ(first->GetDestination()->GetPageNo(), 3);
    auto* link = dynamic_cast<TqvPDFURIAction*>(first->GetNext()->GetAction());
    ASSERT_NE(link, nullptr);
    EXPECT_EQ(link->GetURI(), "https://example.org/");
    EXPECT_EQ(first->GetNext()->GetDestination(), nullptr);
    TqvPDFOutline* third = first->GetNext()->GetNext();
    ASSERT_NE(third, nullptr);
    // The reverse does not hold: an item that stores a plain destination reports no action.
    EXPECT_EQ(third->GetAction(), nullptr);
    ASSERT_NE(third->GetDestination(), nullptr);
    EXPECT_EQ(third->GetDestination()->GetPageNo(), 2);
    EXPECT_EQ(third->GetDestination()->GetDestinationType(), dtFit);
}

TEST(Outlines, ItemsWithPageNumbersLeadToThatPage)
{
    // "Two (number)" gives its page as a number from 0, "Three at 500" by reference.
    TqvCustomPDFDocument doc;
    ASSERT_TRUE(doc.LoadFromFile(DataFile("merge-outline-link.pdf")));
    TqvPDFOutline* numbered = doc.GetBookmarkRoot()->GetChild();
    ASSERT_NE(numbered, nullptr);
    // Checking the title first makes sure the page number below is tested on the intended item.
    ASSERT_EQ(numbered->GetTitle(), u"Two (number)");
    ASSERT_NE(numbered->GetDestination(), nullptr);
    EXPECT_EQ(numbered->GetDestination()->GetPageNo(), 2);
    TqvPDFOutline* last = doc.GetBookmarkRoot()->GetLastChild();
    ASSERT_NE(last, nullptr);
    ASSERT_NE(last->GetDestination(), nullptr);
    EXPECT_EQ(last->GetDestination()->GetPageNo(), 3);

    // A go-to action whose /D gives the page as a number: page 5, as mutool's outline reads it.
    TqvCustomPDFDocument actions;
    ASSERT_TRUE(actions.LoadFromFile(DataFile("dests-page-numbers-everywhere.pdf")));
    // ChildAt counts from 0, so this is the sixth top-level item.
    TqvPDFOutline* action = actions.GetBookmarkRoot()->ChildAt(5);
    ASSERT_NE(action, nullptr);
    ASSERT_EQ(action->GetTitle(), u"Action to page 5");
    ASSERT_NE(action->GetDestination(), nullptr);
    EXPECT_EQ(action->GetDestination()->GetPageNo(), 5);
    auto* go = dynamic_cast<TqvPDFGoToAction*>(action->GetAction());
    ASSERT_NE(go, nullptr);
    // The item's destination and its action are separate ways to the same target and must agree on
    // the page.
    EXPECT_EQ(go->GetPageNo(), 5);
}

TEST(Outlines, PrepareActionDestinationConvertsACopy)
{
    QV_REQUIRE_CORPUS();
    TqvCustomPDFDocument doc;
    TqvPDFGoToAction early(1, dtFit);
    // With no document loaded there is no page to lead to, so nothing is prepared.
    EXPECT_EQ(doc.PrepareActionDestination(&early), nullptr);
    ASSERT_TRUE(doc.LoadFromFile(CorpusFile(kFourPages)));
    doc.SetMeasurementUnit(muInches);
    TqvPDFGoToAction action(2, dtXYZ, 1, 2, 2);
    // Preparing the same action twice would expose a conversion done in place: the second result
    // would have a left side of 72 * 72 = 5184 instead of 72.
    auto once = doc.PrepareActionDestination(&action);
    auto twice = doc.PrepareActionDestination(&action);
    ASSERT_TRUE(once && twice);
    for (auto* prepared : {once.get(), twice.get()}) {
        TqvPDRect* r = prepared->GetDestination()->GetRect();
        // Inches become points: 1 gives 72 and 2 gives 144. The right side holds the zoom and must
        // stay 2, and the unset bottom must stay -1 rather than be scaled to -72.
        EXPECT_EQ(r->GetLeft(), 72);
        EXPECT_EQ(r->GetTop(), 144);
        EXPECT_EQ(r->GetRight(), 2);
        EXPECT_EQ(r->GetBottom(), -1);
        EXPECT_NE(prepared->GetDestination()->GetPage(), nullptr);
    }
    // The caller's action is as it was.
    EXPECT_EQ(action.GetLeft(), 1);

    // Written twice, read back the same; the side never set is null.
    TqvPDFGoToAction fitv(3, dtFitV, 0.5);
    // Only the left side is set afterwards, so top and zoom must come out as null in the file.
    TqvPDFGoToAction unset(4, dtXYZ);
    unset.SetLeft(1);
    const TqvBookmarkAttribute attr;
    TqvPDFOutline* root = doc.GetBookmarkRoot();
    root->AddChild(u"one", &action, attr);
    root->AddChild(u"two", &action, attr);
    root->AddChild(u"fitv", &fitv, attr);
    root->AddChild(u"unset", &unset, attr);
    const std::string saved = Save(doc, "actions.pdf");
    const auto dests = QpdfDests(saved);
    ASSERT_EQ(dests.size(), 4u);
    std::string json;
    // The full JSON goes into the trace, so a failed comparison below shows what was really
    // written.
    RunCommand("qpdf --json=2 --json-key=outlines " + Quote(saved), &json);
    SCOPED_TRACE(json);
    const JsonValue& one = dests[0].second;
    const JsonValue& two = dests[1].second;
    // An /XYZ array has five entries: page, view name, left, top, zoom.
    ASSERT_EQ(one.items.size(), 5u);
    // Kind, number and text are all compared, since the entries are of different kinds and each
    // keeps its value in a different field.
    for (size_t i = 0; i < 5; ++i) {
        EXPECT_EQ(one[i].kind, two[i].kind) << i;
        EXPECT_EQ(one[i].number, two[i].number) << i;
        EXPECT_EQ(one[i].text, two[i].text) << i;
    }
    EXPECT_EQ(one[1].text, "/XYZ");
    EXPECT_EQ(one[2].number, 72);
    EXPECT_EQ(one[4].number, 2);
    const JsonValue& v = dests[2].second;
    EXPECT_EQ(v[1].text, "/FitV");
    // Half an inch is 0.5 * 72 = 36 points.
    EXPECT_EQ(v[2].number, 36);
    const JsonValue& u = dests[3].second;
    EXPECT_EQ(u[1].text, "/XYZ");
    EXPECT_EQ(u[2].number, 72);
    EXPECT_EQ(u[3].kind, JsonValue::Null);
    EXPECT_EQ(u[4].kind, JsonValue::Null);
}

namespace {

// Fills a tree view from the nested outline and compares it with qpdf; the differences as text.
std::string TreeViewDifferences()
{
    // QApplication holds on to argc by reference and to argv, so these locals are declared before
    // it and outlive it. It must in turn exist before the first widget is made.
    int argc = 1;
    char name[] = "test";
    char* argv[] = {name, nullptr};
    QApplication app(argc, argv);
    std::string errors;
    TqvCustomPDFDocument doc;
    if (!doc.LoadFromFile(CorpusFile(kNestedOutline)))
        return "not loaded";
    QTreeWidget tree;
    doc.GetBookMarks(&tree);
    // Nesting and titles as qpdf reads them, depth first.
    std::vector<OutlineLine> got;
    std::function<void(QTreeWidgetItem*, int)> walk = [&](QTreeWidgetItem* Item, int Level) {
        // The tree item carries its page number under Qt::UserRole, which completes the level,
        // title and page that OutlineLine compares.
        got.push_back({Level, Item->text(0).toStdString(), Item->data(0, Qt::UserRole).toInt()});
        for (int i = 0; i < Item->childCount(); ++i)
            walk(Item->child(i), Level + 1);
    };
    for (int i = 0; i < tree.topLevelItemCount(); ++i)
        walk(tree.topLevelItem(i), 0);
    const std::vector<OutlineLine> want = QpdfOutline(CorpusFile(kNestedOutline));
    // Two empty lists would compare equal, so an empty tree counts as a failure too.
    if (got != want || got.empty())
        errors += "tree differs from qpdf's outline (" + std::to_string(got.size()) + " items, want " +
                  std::to_string(want.size()) + ")\n";

    TqvCustomPDFDocument none;
    if (!none.LoadFromFile(CorpusFile(kFourPages)))
        return "not loaded";
    QTreeWidget empty;
    none.GetBookMarks(&empty);
    // The tree counterpart of the single blank string from GetBookMarkAsString: exactly one item,
    // whose text is one space.
    if (empty.topLevelItemCount() != 1 || empty.topLevelItem(0)->text(0) != QStringLiteral(" "))
        errors += "a document without bookmarks gives more than one blank item\n";
    return errors;
}

} // namespace

// The child process reports through its exit code: 0 only when the text of differences is empty.
// That text goes to stderr for the reader of a failure; the empty pattern matches any output, so
// it does not affect the result.
TEST(Outlines, BookmarksFillATreeView)
{
    QV_REQUIRE_CORPUS();
    // In a child process: the widgets need an application, and the screen measurement of other
    // suites must not see one made before theirs.
    EXPECT_EXIT(
        {
            const std::string errors = TreeViewDifferences();
            std::fputs(errors.c_str(), stderr);
            std::exit(errors.empty() ? 0 : 1);
        },
        testing::ExitedWithCode(0), "");
}
