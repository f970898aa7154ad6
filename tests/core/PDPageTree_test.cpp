// The page tree: walking nested and damaged trees, inheritance through every node above a page,
// edits, and the flat tree written back.
#include <gtest/gtest.h>

#include "support/PagesSupport.h"
#include "support/TestSupport.h"
#include "core/PDArray.h"
#include "core/PDDictionary.h"
#include "core/PDInheritedProperty.h"
#include "core/PDInteger.h"
#include "core/PDPageTree.h"
#include "core/PDRect.h"
#include "graphics/PDPage.h"
#include "graphics/PDResource.h"

using namespace qv;
using namespace qvtest;

namespace {

using Box = std::vector<double>;

// Four pages under three levels of nodes; attributes sit on every level.
void BuildNested(TPagesDoc& D)
{
    D.Obj(1, "<< /Type /Catalog /Pages 2 0 R >>");
    D.Obj(2, "<< /Type /Pages /Kids [3 0 R 6 0 R] /Count 4 /MediaBox [0 0 612 792] /Resources 20 0 R >>");
    D.Obj(3, "<< /Type /Pages /Parent 2 0 R /Kids [4 0 R 5 0 R] /Count 2 /Rotate 90 /CropBox [10 10 600 780] >>");
    D.Obj(4, "<< /Type /Page /Parent 3 0 R >>");
    D.Obj(5, "<< /Type /Page /Parent 3 0 R /Rotate 180 /MediaBox [0 0 300 400] >>");
    D.Obj(6, "<< /Type /Pages /Parent 2 0 R /Kids [7 0 R 8 0 R] /Count 2 /Resources << /Font << >> >> >>");
    D.Obj(7, "<< /Type /Pages /Parent 6 0 R /Kids [9 0 R] /Count 1 /MediaBox [0 0 100 200] /Rotate -90 >>");
    D.Obj(8, "<< /Type /Page /Parent 6 0 R >>");
    D.Obj(9, "<< /Type /Page /Parent 7 0 R /Resources 21 0 R >>");
    D.Obj(20, "<< /ProcSet [/PDF] >>");
    D.Obj(21, "<< /Font << >> >>");
}

const std::vector<TPageInfo> kNestedPages = {
    {{0, 0, 612, 792}, {10, 10, 600, 780}, 90},
    {{0, 0, 300, 400}, {10, 10, 600, 780}, 180},
    {{0, 0, 100, 200}, {}, 270},
    {{0, 0, 612, 792}, {}, 0},
};

std::vector<uint32_t> PageNumbers(TqvPDPageTree& T)
{
    std::vector<uint32_t> out;
    for (int i = 1; i <= T.GetCount(); ++i) {
        EXPECT_EQ(T.GetPage(i)->GetPageNum(), i);
        out.push_back(T.GetPage(i)->GetBaseObject()->GetObjNumber());
    }
    return out;
}

std::vector<TPageInfo> Infos(TqvPDPageTree& T)
{
    std::vector<TPageInfo> out;
    for (int i = 1; i <= T.GetCount(); ++i)
        out.push_back(InfoOf(T.GetPage(i)));
    return out;
}

TqvPDBaseObject* Entry(TqvPDPage* Page, const char* Key)
{
    return Page->PageDict()->LookupRefObj(Key);
}

} // namespace

TEST(PDPageTree, WalksNestedTreeDepthFirstAndInheritsThroughEveryNode)
{
    TPagesDoc d;
    BuildNested(d);
    TqvPDPageTree tree(&d, nullptr, d.Dict(2));
    EXPECT_EQ(tree.GetCount(), 4);
    EXPECT_EQ(PageNumbers(tree), (std::vector<uint32_t>{4, 5, 9, 8}));
    EXPECT_EQ(Infos(tree), kNestedPages);
    EXPECT_EQ(tree.GetPage(0), nullptr);
    EXPECT_EQ(tree.GetPage(5), nullptr);
    EXPECT_EQ(tree.GetPageByIndRef(d.Direct("8 0 R").get()), tree.GetPage(4));
    EXPECT_EQ(tree.GetPageByIndRef(d.Direct("3 0 R").get()), nullptr);

    // The media box of page 1 comes up the /Parent chain from the root; the crop box from its
    // node through the inherited properties.
    TqvPDPage* first = tree.GetPage(1);
    EXPECT_FALSE(first->GetIsInheritedMediaBox());
    first->GetCropbox();
    EXPECT_TRUE(first->GetIsInheritedCropBox());

    // Resources: a page without them receives those of the nearest node holding them, as a
    // reference when they are indirect and as a copy when direct.
    TqvPDBaseObject* res1 = Entry(tree.GetPage(1), "Resources");
    ASSERT_TRUE(res1 && res1->IsIndirectRef());
    EXPECT_EQ(res1->GetObjNumber(), 20u);
    TqvPDBaseObject* res4 = Entry(tree.GetPage(4), "Resources");
    ASSERT_TRUE(res4 && res4->IsDict());
    EXPECT_NE(res4, d.Dict(6)->LookUp("Resources"));
    EXPECT_EQ(Entry(tree.GetPage(3), "Resources")->GetObjNumber(), 21u);
    EXPECT_EQ(tree.GetPage(3)->GetResource()->GetBaseObject(), d.Dict(21));
}

TEST(PDPageTree, DamagedTrees)
{
    struct Case {
        const char* name;
        std::vector<std::pair<uint32_t, const char*>> objects;
        std::vector<uint32_t> pages;
    };
    const Case cases[] = {
        {"count claims more pages than there are",
         {{2, "<< /Type /Pages /Kids [3 0 R 4 0 R] /Count 10 >>"}, {3, "<< /Type /Page >>"}, {4, "<< /Type /Page >>"}},
         {3, 4}},
        {"count claims fewer pages than there are",
         {{2, "<< /Type /Pages /Kids [3 0 R 4 0 R 5 0 R] /Count 1 >>"},
          {3, "<< /Type /Page >>"}, {4, "<< /Type /Page >>"}, {5, "<< /Type /Page >>"}},
         {3, 4, 5}},
        {"node without kids is skipped, its siblings are walked",
         {{2, "<< /Type /Pages /Kids [3 0 R 4 0 R 6 0 R] /Count 3 >>"}, {3, "<< /Type /Page >>"},
          {4, "<< /Type /Pages /Count 5 >>"}, {6, "<< /Type /Pages /Kids [7 0 R] >>"}, {7, "<< /Type /Page >>"}},
         {3, 7}},
        {"kids that are not an array",
         {{2, "<< /Type /Pages /Kids [4 0 R 3 0 R] >>"}, {3, "<< /Type /Page >>"},
          {4, "<< /Type /Pages /Kids 3 0 R >>"}},
         {3}},
        {"kids referring back to an ancestor",
         {{2, "<< /Type /Pages /Kids [3 0 R 5 0 R] >>"}, {3, "<< /Type /Pages /Kids [4 0 R 2 0 R 3 0 R] >>"},
          {4, "<< /Type /Page >>"}, {5, "<< /Type /Page >>"}},
         {4, 5}},
        {"leaf without /Type is a page, a typed foreign leaf is not",
         {{2, "<< /Type /Pages /Kids [3 0 R 4 0 R 5 0 R] >>"}, {3, "<< /Contents 9 0 R >>"},
          {4, "<< /Type /XObject /Subtype /Form >>"}, {5, "<< >>"}},
         {3, 5}},
        {"a leaf typed wrong is a page when it holds /Contents or /MediaBox",
         {{2, "<< /Type /Pages /Kids [3 0 R 4 0 R 5 0 R 6 0 R 7 0 R] >>"},
          {3, "<< /Type /Font /Contents 9 0 R >>"}, {4, "<< /Type /Font /MediaBox [0 0 300 100] >>"},
          {5, "<< /Type /Font /Resources << >> >>"}, {6, "<< /Type /Pages /MediaBox [0 0 300 100] >>"},
          {7, "<< /Type 7 /Contents 9 0 R >>"}},
         {3, 4, 7}},
        {"only a /Kids array makes a node: a leaf with other /Kids is a page when it could be one",
         {{2, "<< /Type /Pages /Kids [3 0 R 4 0 R 5 0 R 6 0 R 11 0 R] >>"},
          {3, "<< /Parent 2 0 R /MediaBox [0 0 300 100] /Contents 9 0 R /Kids 8 0 R >>"}, {8, "<< /Parent 3 0 R >>"},
          {4, "<< /Contents 9 0 R /Kids null >>"}, {5, "<< /Type /Font /Kids 8 0 R >>"},
          {6, "<< /Kids 7 0 R >>"}, {7, "[10 0 R]"}, {10, "<< /Type /Page >>"},
          {11, "<< /Type /Pages /Kids 8 0 R /MediaBox [0 0 300 100] >>"}},
         {3, 4, 10}},
        {"missing, null and foreign kids",
         {{2, "<< /Type /Pages /Kids [99 0 R null 7 /Name << /Type /Font >> 3 0 R] >>"}, {3, "<< /Type /Page >>"}},
         {3}},
        {"no page at all", {{2, "<< /Type /Pages /Kids [] /Count 3 >>"}}, {}},
        {"root is not a dictionary", {{2, "[3 0 R]"}, {3, "<< /Type /Page >>"}}, {}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        TPagesDoc d;
        for (const auto& [number, text] : c.objects)
            d.Obj(number, text);
        TqvPDPageTree tree(&d, nullptr, d.Objects.GetObject(2));
        EXPECT_EQ(PageNumbers(tree), c.pages);
        EXPECT_EQ(tree.GetPage(static_cast<int>(c.pages.size()) + 1), nullptr);
        for (int i = 1; i <= tree.GetCount(); ++i) {
            auto* page = static_cast<TqvPDDictionary*>(tree.GetPage(i)->GetBaseObject());
            EXPECT_TRUE(page->IsDict("Page")) << "page " << i;
            // A stray /Kids would make other readers take the page for an empty node.
            EXPECT_EQ(page->LookupRefObj("Kids"), nullptr) << "page " << i;
        }
    }
}

TEST(PDPageTree, PageListedTwiceIsTwoPagesWithDictionariesOfTheirOwn)
{
    TPagesDoc d;
    d.Obj(2, "<< /Type /Pages /Kids [3 0 R] /Count 2 /Resources << /Font << /F1 6 0 R >> >> >>");
    d.Obj(3, "<< /Type /Pages /Parent 2 0 R /Kids [4 0 R 4 0 R] /Count 2 >>");
    d.Obj(4, "<< /Type /Page /Parent 3 0 R /MediaBox [0 0 612 792] >>");
    TqvPDPageTree tree(&d, nullptr, d.Dict(2));
    ASSERT_EQ(tree.GetCount(), 2);
    TqvPDPage* a = tree.GetPage(1);
    TqvPDPage* b = tree.GetPage(2);
    EXPECT_NE(a->GetBaseObject(), b->GetBaseObject());
    EXPECT_EQ(a->GetBaseObject()->GetObjNumber(), 4u);
    EXPECT_EQ(b->GetBaseObject()->GetObjNumber(), 5u);
    // The copy shares nothing with the original.
    b->SetRotate(90);
    b->SetMediaBox(0, 0, 100, 100);
    EXPECT_EQ(InfoOf(a), (TPageInfo{{0, 0, 612, 792}, {}, 0}));
    EXPECT_EQ(InfoOf(b), (TPageInfo{{0, 0, 100, 100}, {}, 90}));
    EXPECT_EQ(tree.GetPageByIndRef(d.Direct("5 0 R").get()), b);
    // Deleting one listing leaves the other page whole.
    tree.DeletePage(1);
    tree.Update();
    TqvPDPageTree fresh(&d, nullptr, d.Dict(2));
    EXPECT_EQ(PageNumbers(fresh), (std::vector<uint32_t>{5}));
    EXPECT_EQ(InfoOf(fresh.GetPage(1)), (TPageInfo{{0, 0, 100, 100}, {}, 90}));
}

TEST(PDPageTree, DirectPageInKidsBecomesIndirect)
{
    TPagesDoc d;
    d.Obj(2, "<< /Type /Pages /Kids [3 0 R << /Type /Page /Rotate 90 >>] >>");
    d.Obj(3, "<< /Type /Page >>");
    TqvPDPageTree tree(&d, nullptr, d.Dict(2));
    ASSERT_EQ(tree.GetCount(), 2);
    TqvPDPage* second = tree.GetPage(2);
    EXPECT_FALSE(second->GetBaseObject()->IsDirect());
    EXPECT_EQ(second->GetRotate(), 90);
    EXPECT_EQ(d.Objects.GetObject(second->GetBaseObject()->GetObjNumber()), second->GetBaseObject());
}

TEST(PDPageTree, EditsKeepNumbersAndCount)
{
    auto make = [](TPagesDoc& D) {
        D.Obj(2, "<< /Type /Pages /Kids [3 0 R 4 0 R 5 0 R 6 0 R 7 0 R] /Count 5 >>");
        for (uint32_t n = 3; n <= 7; ++n)
            D.Obj(n, "<< /Type /Page /Parent 2 0 R >>");
    };
    auto count = [](TPagesDoc& D) { return static_cast<TqvPDInteger*>(D.Dict(2)->LookUp("Count"))->GetValue(); };
    {
        TPagesDoc d;
        make(d);
        TqvPDPageTree tree(&d, nullptr, d.Dict(2));
        tree.DeletePages(2, 3);
        EXPECT_EQ(PageNumbers(tree), (std::vector<uint32_t>{3, 6, 7}));
        EXPECT_EQ(count(d), 3);
        EXPECT_EQ(d.Dict(4)->LookUp("Parent"), nullptr);
        EXPECT_EQ(d.Dict(5)->LookUp("Parent"), nullptr);
        tree.DeletePage(1);
        EXPECT_EQ(PageNumbers(tree), (std::vector<uint32_t>{6, 7}));
        EXPECT_EQ(d.Dict(3)->LookUp("Parent"), nullptr);
        EXPECT_NE(d.Dict(6)->LookUp("Parent"), nullptr);
        for (auto [first, last] : {std::pair{0, 1}, {1, 3}, {3, 3}})
            tree.DeletePages(first, last);
        tree.DeletePage(3);
        EXPECT_EQ(PageNumbers(tree), (std::vector<uint32_t>{6, 7}));
        EXPECT_EQ(count(d), 2);
    }
    {
        TPagesDoc d;
        make(d);
        TqvPDPageTree tree(&d, nullptr, d.Dict(2));
        tree.MovePage(0, 3);
        EXPECT_EQ(PageNumbers(tree), (std::vector<uint32_t>{5, 3, 4, 6, 7}));
        // After the last page: the page is appended.
        tree.MovePage(5, 1);
        EXPECT_EQ(PageNumbers(tree), (std::vector<uint32_t>{3, 4, 6, 7, 5}));
        tree.MovePage(2, 5);
        EXPECT_EQ(PageNumbers(tree), (std::vector<uint32_t>{3, 4, 5, 6, 7}));
        for (auto [to, from] : {std::pair{-1, 1}, {6, 1}, {0, 0}, {0, 6}})
            tree.MovePage(to, from);
        EXPECT_EQ(PageNumbers(tree), (std::vector<uint32_t>{3, 4, 5, 6, 7}));
        EXPECT_EQ(count(d), 5);
        EXPECT_EQ(tree.GetPageByIndRef(d.Direct("7 0 R").get())->GetPageNum(), 5);
    }
    {
        TPagesDoc d;
        make(d);
        TqvPDPageTree tree(&d, nullptr, d.Dict(2));
        TqvPDRect box(0, 0, 200, 300);
        EXPECT_EQ(tree.CreatePage(0, box), nullptr);
        EXPECT_EQ(tree.CreatePage(7, box), nullptr);
        TqvPDPage* first = tree.CreatePage(1, box);
        ASSERT_NE(first, nullptr);
        EXPECT_EQ(first->GetBaseObject()->GetObjNumber(), 8u);
        TqvPDPage* last = tree.CreatePage(7, box);
        ASSERT_NE(last, nullptr);
        EXPECT_EQ(PageNumbers(tree), (std::vector<uint32_t>{8, 3, 4, 5, 6, 7, 9}));
        EXPECT_EQ(count(d), 7);
        EXPECT_EQ(d.Added, 2);
        EXPECT_EQ(InfoOf(last), (TPageInfo{{0, 0, 200, 300}, {}, 0}));
        TqvPDBaseObject* parent = last->PageDict()->LookupRefObj("Parent");
        ASSERT_TRUE(parent && parent->IsIndirectRef());
        EXPECT_EQ(parent->GetObjNumber(), 2u);
        EXPECT_TRUE(last->PageDict()->LookUp("Contents")->IsArray());
    }
}

// Counting walks the tree without making page elements; a page's element is made when it is
// asked for, with the number of the place it has then, and edits move pages made or not.
TEST(PDPageTree, CountMakesNoPagesAndEditsMoveThemUnmade)
{
    TPagesDoc d;
    BuildNested(d);
    TqvPDPageTree tree(&d, nullptr, d.Dict(2));
    EXPECT_EQ(tree.GetCount(), 4);
    EXPECT_EQ(tree.GetPagesMade(), 0);
    TqvPDPage* third = tree.GetPage(3);
    EXPECT_EQ(tree.GetPagesMade(), 1);
    EXPECT_EQ(tree.GetPage(3), third);
    EXPECT_EQ(InfoOf(third), kNestedPages[2]);

    tree.DeletePage(1);
    tree.MovePage(0, 3); // the page of object 8, not made yet, goes first
    EXPECT_EQ(tree.GetPagesMade(), 1);
    EXPECT_EQ(third->GetPageNum(), 3);
    EXPECT_EQ(tree.GetPageByIndRef(d.Direct("8 0 R").get())->GetPageNum(), 1);
    EXPECT_EQ(PageNumbers(tree), (std::vector<uint32_t>{8, 5, 9}));
    EXPECT_EQ(tree.GetPage(3), third);
    EXPECT_EQ(Infos(tree), (std::vector<TPageInfo>{kNestedPages[3], kNestedPages[1], kNestedPages[2]}));
}

// A leaf read as a page although typed otherwise is a page for every use: numbers and lookups,
// deletion and creation around it, and the tree written back, where it says /Type /Page once.
TEST(PDPageTree, LeafTypedWrongIsAPageForEdits)
{
    TPagesDoc d;
    d.Obj(2, "<< /Type /Pages /Kids [3 0 R 4 0 R 5 0 R] /Count 3 >>");
    d.Obj(3, "<< /Type /Page /Parent 2 0 R >>");
    d.Obj(4, "<< /Type /Font /Parent 2 0 R /MediaBox [0 0 300 100] /Contents 9 0 R >>");
    d.Obj(5, "<< /Type /Page /Parent 2 0 R >>");
    TqvPDPageTree tree(&d, nullptr, d.Dict(2));
    EXPECT_EQ(PageNumbers(tree), (std::vector<uint32_t>{3, 4, 5}));
    EXPECT_EQ(tree.GetPageByIndRef(d.Direct("4 0 R").get()), tree.GetPage(2));
    EXPECT_EQ(InfoOf(tree.GetPage(2)), (TPageInfo{{0, 0, 300, 100}, {}, 0}));
    TqvPDDictionary* leaf = d.Dict(4);
    int types = 0;
    for (int i = 0; i < leaf->GetLength(); ++i)
        types += leaf->GetKey(i) == "Type";
    EXPECT_EQ(types, 1);
    EXPECT_TRUE(leaf->IsDict("Page"));

    tree.DeletePage(1);
    EXPECT_EQ(PageNumbers(tree), (std::vector<uint32_t>{4, 5}));
    ASSERT_NE(tree.CreatePage(2, TqvPDRect(0, 0, 200, 200)), nullptr);
    EXPECT_EQ(tree.GetCount(), 3);
    EXPECT_EQ(tree.GetPage(1)->GetBaseObject(), leaf);
    tree.DeletePage(1);
    EXPECT_EQ(leaf->LookUp("Parent"), nullptr);
    tree.Update();
    TqvPDPageTree fresh(&d, nullptr, d.Dict(2));
    EXPECT_EQ(PageNumbers(fresh), PageNumbers(tree));
    EXPECT_EQ(PageNumbers(fresh).back(), 5u);
}

TEST(PDPageTree, UpdateFlattensAndKeepsWhatPagesInherited)
{
    TPagesDoc d;
    BuildNested(d);
    TqvPDPageTree tree(&d, nullptr, d.Dict(2));
    tree.MovePage(0, 3);
    tree.Update();
    TqvPDDictionary* root = d.Dict(2);
    auto* kids = static_cast<TqvPDArray*>(root->LookUp("Kids"));
    ASSERT_EQ(kids->GetLength(), 4);
    const uint32_t order[] = {9, 4, 5, 8};
    for (int i = 0; i < 4; ++i) {
        EXPECT_EQ(kids->GetRefObj(i)->GetObjNumber(), order[i]);
        TqvPDDictionary* page = d.Dict(order[i]);
        EXPECT_EQ(page->LookupRefObj("Parent")->GetObjNumber(), 2u);
        EXPECT_TRUE(page->GetIsChanged());
    }
    EXPECT_EQ(static_cast<TqvPDInteger*>(root->LookUp("Count"))->GetValue(), 4);
    // The root's own attributes stay inherited; those of the nodes below are copied in.
    EXPECT_EQ(d.Dict(4)->LookupRefObj("MediaBox"), nullptr);
    EXPECT_NE(d.Dict(4)->LookupRefObj("CropBox"), nullptr);
    EXPECT_EQ(Infos(tree), (std::vector<TPageInfo>{kNestedPages[2], kNestedPages[0], kNestedPages[1], kNestedPages[3]}));

    // The pages now read the same from their own dictionaries and the root alone.
    TqvPDPageTree fresh(&d, nullptr, root);
    EXPECT_EQ(Infos(fresh), Infos(tree));
}

TEST(PDPageTree, SavedAfterEditsQpdfSeesEveryPageUnchanged)
{
    ASSERT_TRUE(qvtest::RequireTool("qpdf"));
    TPagesDoc d;
    BuildNested(d);
    TqvPDPageTree tree(&d, nullptr, d.Dict(2));
    d.Tree = &tree;
    TqvPDRect box(0, 0, 420, 595);
    tree.MovePage(4, 1);
    tree.DeletePage(2);
    ASSERT_NE(tree.CreatePage(2, box), nullptr);
    std::vector<TPageInfo> expected = Infos(tree);
    ASSERT_EQ(expected.size(), 4u);
    tree.Update();

    const std::string path = MakeTempDir() + "/edited.pdf";
    const std::string text = WriteTestFile(d.Dict(1));
    WriteFileBytes(path, qv::Bytes(text.begin(), text.end()));
    std::string out;
    EXPECT_EQ(RunCommand("qpdf --check '" + path + "' 2>&1", &out), 0) << out;
    std::vector<TPageInfo> seen;
    ASSERT_TRUE(QpdfPageInfo(path, seen));
    // qpdf pushes the root's media box into every page; a page without a crop box has none.
    EXPECT_EQ(seen, expected);
}

TEST(PDPageTree, EditsAreWrittenBackWhenTheRootLacksItsType)
{
    TPagesDoc d;
    d.Obj(2, "<< /Kids [3 0 R 5 0 R] /Count 3 >>");
    d.Obj(3, "<< /Type /Pages /Parent 2 0 R /Kids [4 0 R 6 0 R] /Count 2 /Rotate 90 >>");
    d.Obj(4, "<< /Type /Page /Parent 3 0 R >>");
    d.Obj(5, "<< /Type /Page /Parent 2 0 R >>");
    d.Obj(6, "<< /Type /Page /Parent 3 0 R >>");
    TqvPDPageTree tree(&d, nullptr, d.Dict(2));
    ASSERT_EQ(PageNumbers(tree), (std::vector<uint32_t>{4, 6, 5}));
    tree.DeletePage(1);
    tree.MovePage(0, 2);
    tree.Update();
    // Pages now name the root as their parent: the root must list them, or the deletion is lost
    // and the pages of the old node are listed twice.
    TqvPDPageTree fresh(&d, nullptr, d.Dict(2));
    EXPECT_EQ(PageNumbers(fresh), (std::vector<uint32_t>{5, 6}));
    EXPECT_EQ(fresh.GetPage(2)->GetRotate(), 90);
    EXPECT_TRUE(d.Dict(2)->IsDict("Pages"));
}

TEST(PDPageTree, NodeFormEntriesAreLookedUpButNeverTheName)
{
    TPagesDoc d;
    d.Obj(1, "<< /Type /Pages /Kids [] /Count 0 /FT /Tx /Ff 4096 /T (name) /V (v) /DV (dv) >>");
    TqvPDInheritedProperty node(&d, nullptr, d.Dict(1));
    ASSERT_NE(node.GetFormFieldType(), nullptr);
    EXPECT_TRUE(node.GetFormFieldType()->IsName());
    EXPECT_NE(node.GetFormFieldFlag(), nullptr);
    EXPECT_NE(node.GetFormFieldValue(), nullptr);
    EXPECT_NE(node.GetFormFieldDefaultValue(), nullptr);
    // /T is there, yet the node never answers it: fields read their names themselves.
    EXPECT_EQ(node.GetFormFiledName(), nullptr);
}
