// Outline items, links and the open action that lead through named destinations (strings of the
// /Names /Dests tree as LaTeX writes them, names of the older /Dests dictionary), and links that
// give their page as a number, reach the page mutool reaches.
#include <gtest/gtest.h>

#include <cstdlib>
#include <memory>
#include <regex>
#include <sstream>
#include <string>
#include <vector>

#include "authoring/PDAction.h"
#include "authoring/PDDestination.h"
#include "components/qvPDFDoc.h"
#include "core/PDBookmark.h"
#include "core/PDCatalog.h"
#include "core/PDDictionary.h"
#include "core/PDDocument.h"
#include "core/PDRect.h"
#include "support/DocumentSupport.h"
#include "support/TestSupport.h"

using namespace qv;

namespace {

// The page a "#page=N..." target of mutool names; 0 for any other target.
int MutoolTargetPage(const std::string& Target)
{
    static const std::regex page("^#page=([0-9]+)");
    std::smatch m;
    return std::regex_search(Target, m, page) ? std::atoi(m[1].str().c_str()) : 0;
}

// mutool's outline items, depth first: the page each leads to (0: none).
std::vector<int> MutoolOutlinePages(const std::string& Path)
{
    std::string text;
    qvtest::RunCommand("mutool show '" + Path + "' outline 2>/dev/null", &text);
    std::vector<int> pages;
    std::istringstream lines(text);
    for (std::string line; std::getline(lines, line);)
        if (const size_t tab = line.rfind('\t'); tab != std::string::npos)
            pages.push_back(MutoolTargetPage(line.substr(tab + 1)));
    return pages;
}

// mutool's links of every page in page order, each "page: target page" (0: no page here).
std::vector<std::string> MutoolLinkPages(const std::string& Path)
{
    const std::string script = qvtest::MakeTempDir() + "/links.js";
    const std::string js = "var doc = new Document(scriptArgs[0]);\n"
                           "for (var i = 0; i < doc.countPages(); ++i) {\n"
                           "  var links = doc.loadPage(i).getLinks();\n"
                           "  for (var k = 0; k < links.length; ++k) print((i + 1) + ' ' + links[k].uri);\n"
                           "}\n";
    qvtest::WriteFileBytes(script, Bytes(js.begin(), js.end()));
    std::string text;
    qvtest::RunCommand("mutool run '" + script + "' '" + Path + "' 2>/dev/null", &text);
    std::vector<std::string> out;
    std::istringstream lines(text);
    for (std::string line; std::getline(lines, line);)
        if (const size_t blank = line.find(' '); blank != std::string::npos)
            out.push_back(line.substr(0, blank) + ": " + std::to_string(MutoolTargetPage(line.substr(blank + 1))));
    return out;
}

// The page of every outline item, depth first, as a caller reads it from the component.
void CollectOutlinePages(TqvPDFOutline* First, std::vector<int>& Pages)
{
    for (TqvPDFOutline* item = First; item; item = item->GetNext()) {
        TqvPDFDestination* dest = item->GetDestination();
        Pages.push_back(dest ? dest->GetPageNo() : 0);
        CollectOutlinePages(item->GetChild(), Pages);
    }
}

std::vector<std::string> LinkPages(TqvPDFDocument& Doc)
{
    std::vector<std::string> out;
    for (int p = 1; p <= Doc.GetPageCount(); ++p) {
        std::unique_ptr<TqvAnnotationList> list = Doc.GetAnnotations(p);
        for (int i = 0; list && i < list->GetCount(); ++i)
            if (auto* link = dynamic_cast<TqvPDFLinkAnnotation*>(list->GetItem(i))) {
                TqvPDFDestination* dest = link->GetDestination();
                out.push_back(std::to_string(p) + ": " + std::to_string(dest ? dest->GetPageNo() : 0));
            }
    }
    return out;
}

int CountWithPage(const std::vector<int>& Pages)
{
    int n = 0;
    for (int p : Pages)
        n += p > 0;
    return n;
}

int DestinationPage(TqvPDDestination* Dest)
{
    return Dest ? qvtest::PageNumberOf(Dest->GetPage()) : 0;
}

} // namespace

TEST(NamedDestinations, OutlineItemsAndLinksReachThePagesMutoolReaches)
{
    ASSERT_TRUE(qvtest::RequireTool("mutool"));
    struct Case {
        std::string Path;
        int Items;   // outline items that lead to a page
    } cases[] = {
        {qvtest::DataFile("named-destinations.pdf"), 5},
        {qvtest::DataFile("named-destinations-dests.pdf"), 3},
        {qvtest::CorpusFile("files/sample-pdflatex-outline.pdf"), 9},
        {qvtest::CorpusFile("files/sample-GeoTopo-komprimiert.pdf"), 35},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.Path);
        TqvPDFDocument doc;
        ASSERT_TRUE(doc.LoadFromFile(c.Path));
        const std::vector<int> expected = MutoolOutlinePages(c.Path);
        ASSERT_EQ(CountWithPage(expected), c.Items);
        std::vector<int> pages;
        TqvPDFOutline* root = doc.GetBookmarkRoot();
        ASSERT_NE(root, nullptr);
        CollectOutlinePages(root->GetChild(), pages);
        EXPECT_EQ(pages, expected);
        EXPECT_EQ(LinkPages(doc), MutoolLinkPages(c.Path));
    }
}

// Links whose /Dest or go-to /D gives the page as a number (from 0) report that page; numbers past
// either end report none (mutool lists no link for them).
TEST(NamedDestinations, LinksByPageNumberReachThePagesMutoolReaches)
{
    ASSERT_TRUE(qvtest::RequireTool("mutool"));
    struct Case {
        std::string Path;
        std::vector<std::string> Links;
    } cases[] = {
        {qvtest::DataFile("link-dest-page-number.pdf"), {"1: 3", "1: 2", "1: 0", "1: 0"}},
        {qvtest::DataFile("dests-page-numbers-everywhere.pdf"), {"1: 5", "5: 3"}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.Path);
        TqvPDFDocument doc;
        ASSERT_TRUE(doc.LoadFromFile(c.Path));
        const std::vector<std::string> links = LinkPages(doc);
        EXPECT_EQ(links, c.Links);
        std::vector<std::string> leading;
        for (const std::string& l : links)
            if (l.substr(l.find(' ') + 1) != "0")
                leading.push_back(l);
        EXPECT_EQ(leading, MutoolLinkPages(c.Path));
    }
}

// What the model's go-to actions read: the array a name leads to (view and sides included); a name
// the catalog does not hold is a view name, a string it does not hold no destination; a remote
// go-to's string is never looked up here; the open action leads through its string too.
TEST(NamedDestinations, GoToActionsReadTheArrayTheNameLeadsTo)
{
    TqvPDFDocument doc;
    ASSERT_TRUE(doc.LoadFromFile(qvtest::DataFile("named-destinations.pdf")));
    TqvPDDocument* facade = doc.GetPDDocument();
    auto* catalog = dynamic_cast<TqvPDDictionary*>(facade->GetCatalog()->GetBaseObject());
    ASSERT_NE(catalog, nullptr);
    std::unique_ptr<TqvPDAction> open = TqvPDAction::MakeAction(facade, nullptr, catalog->LookUp("OpenAction"));
    ASSERT_NE(open, nullptr);
    EXPECT_EQ(DestinationPage(open->GetDestination()), 4);

    // Outline item 4 (3 Results) names a dictionary whose /D is [page 3 /FitH 700].
    TqvPDFOutline* results = doc.GetBookmark("3 Results", btdFullSubTree);
    ASSERT_NE(results, nullptr);
    TqvPDDestination* d = results->GetPDBookmark()->GetAction()->GetDestination();
    ASSERT_NE(d, nullptr);
    EXPECT_EQ(DestinationPage(d), 3);
    EXPECT_EQ(d->GetDisplayOptions(), TqvPageDisplayOptions::FitHeight);
    EXPECT_EQ(d->GetRect()->GetTop(), 700);

    TqvPDFOutline* nowhere = doc.GetBookmark("Nowhere", btdFullSubTree);
    ASSERT_NE(nowhere, nullptr);
    EXPECT_EQ(nowhere->GetPDBookmark()->GetAction()->GetDestination(), nullptr);

    // The remote go-to link (the fourth) keeps its string for the other file.
    std::unique_ptr<TqvAnnotationList> links = doc.GetAnnotations(1);
    ASSERT_GE(links->GetCount(), 4);
    auto* remote = dynamic_cast<TqvPDFLinkAnnotation*>(links->GetItem(3));
    ASSERT_NE(remote, nullptr);
    EXPECT_EQ(remote->GetDestination(), nullptr);
    TqvPDAction* remoteAction = remote->GetAction()->GetPDAction();
    ASSERT_NE(remoteAction, nullptr);
    EXPECT_EQ(remoteAction->GetActionType(), actionGoToR);
    EXPECT_EQ(remoteAction->GetDestination(), nullptr);

    TqvPDFDocument older;
    ASSERT_TRUE(older.LoadFromFile(qvtest::DataFile("named-destinations-dests.pdf")));
    TqvPDFOutline* view = older.GetBookmark("A view name", btdFullSubTree);
    ASSERT_NE(view, nullptr);
    d = view->GetPDBookmark()->GetAction()->GetDestination();
    ASSERT_NE(d, nullptr);
    EXPECT_EQ(d->GetPage(), nullptr);
    EXPECT_EQ(d->GetDisplayOptions(), TqvPageDisplayOptions::FitAll);
}
