// The page as a model object: boxes and their inheritance, rotation, size, top-down y, setters,
// duration, and releasing what the page made.
#include <gtest/gtest.h>

#include "support/PagesSupport.h"
#include "core/PDArray.h"
#include "core/PDDictionary.h"
#include "core/PDInheritedProperty.h"
#include "core/PDInteger.h"
#include "core/PDModelException.h"
#include "core/PDPageTree.h"
#include "core/PDRect.h"
#include "graphics/PDPage.h"
#include "graphics/PDResource.h"

using namespace qv;
using namespace qvtest;

namespace {

// A page dictionary as object 3 under the root node 2, read through a page tree.
struct TOnePage {
    TPagesDoc Doc;
    std::unique_ptr<TqvPDPageTree> Tree;
    TqvPDPage* Page = nullptr;

    explicit TOnePage(const std::string& PageText, const std::string& RootExtra = "")
    {
        Doc.Obj(2, "<< /Type /Pages /Kids [3 0 R] /Count 1 " + RootExtra + " >>");
        Doc.Obj(3, PageText);
        Tree = std::make_unique<TqvPDPageTree>(&Doc, nullptr, Doc.Dict(2));
        Page = Tree->GetPage(1);
    }
    std::string Entry(const char* Key) { return SaveText(Doc.Dict(3)->LookupRefObj(Key)); }
};

} // namespace

TEST(PDPage, Rotation)
{
    struct Case {
        const char* page;
        int read;
    };
    const Case reads[] = {
        {"<< /Type /Page /Rotate -90 >>", 270}, {"<< /Type /Page /Rotate 450 >>", 90},
        {"<< /Type /Page /Rotate 90.0 >>", 0},  {"<< /Type /Page /Rotate /R >>", 0},
        {"<< /Type /Page >>", 0},
    };
    for (const Case& c : reads)
        EXPECT_EQ(TOnePage(c.page).Page->GetRotate(), c.read) << c.page;

    // Written modulo 360 with the sign of the value, into the page's own entry.
    const std::tuple<const char*, int, const char*, int> writes[] = {
        {"<< /Type /Page /Rotate 0 >>", 450, "90", 90},
        {"<< /Type /Page >>", -90, "-90", 270},
        {"<< /Type /Page /Rotate /R >>", 180, "180", 180},
    };
    for (auto [page, value, stored, read] : writes) {
        TOnePage p(page, "/Rotate 270");
        p.Page->SetRotate(value);
        EXPECT_EQ(p.Entry("Rotate"), stored) << page;
        EXPECT_EQ(p.Page->GetRotate(), read) << page;
        EXPECT_EQ(SaveText(p.Doc.Dict(2)->LookUp("Rotate")), "270");
    }
    // Without an own entry the page turns with its node.
    EXPECT_EQ(TOnePage("<< /Type /Page >>", "/Rotate 270").Page->GetRotate(), 270);
}

TEST(PDPage, SizeAndTopDownY)
{
    TOnePage p("<< /Type /Page /CropBox [0 0 300 400] /MediaBox [0 0 612 792] >>");
    EXPECT_EQ(p.Page->GetPageWidth(), 300);
    EXPECT_EQ(p.Page->GetPageHeight(), 400);
    EXPECT_EQ(p.Page->TopDownY(100), 300);
    // A point below the bottom edge stays below it (no mirroring back onto the page).
    EXPECT_EQ(p.Page->TopDownY(450), -50);
    p.Page->SetRotate(90);
    EXPECT_EQ(p.Page->TopDownY(100), 200);
    EXPECT_EQ(p.Page->TopDownY(350), -50);

    // Swapped corners still give the size; no box at all gives letter size.
    TOnePage swapped("<< /Type /Page /MediaBox [612 792 0 0] >>");
    EXPECT_EQ(swapped.Page->GetPageWidth(), 612);
    EXPECT_EQ(swapped.Page->GetPageHeight(), 792);
    TOnePage none("<< /Type /Page >>");
    EXPECT_EQ(none.Page->GetMediabox(), nullptr);
    EXPECT_EQ(none.Page->GetPageWidth(), 612);
    EXPECT_EQ(none.Page->GetPageHeight(), 792);
    // A box without area counts as absent: the page is letter size.
    TOnePage flat("<< /Type /Page /MediaBox [0 0 612 0] >>");
    EXPECT_EQ(flat.Page->GetPageHeight(), 792);
    EXPECT_EQ(flat.Page->TopDownY(100), 692);
}

TEST(PDPage, BoxSettersWriteTheirOwnEntry)
{
    TOnePage p("<< /Type /Page >>");
    p.Page->SetCropBox(10, 20, 300, 400);
    EXPECT_EQ(p.Entry("CropBox"), "[ 10 20 300 400 ]");
    EXPECT_FALSE(p.Page->GetIsInheritedCropBox());
    p.Page->SetCropBox(1, 2, 3, 4.5);
    EXPECT_EQ(p.Entry("CropBox"), "[ 1 2 3 4.5 ]");
    EXPECT_EQ(Sides(p.Page->GetCropbox()), (std::vector<double>{1, 2, 3, 4.5}));

    // A page inheriting its media box from a node above gets a box of its own; the node and the
    // other pages under it keep theirs.
    TPagesDoc d;
    d.Obj(2, "<< /Type /Pages /Kids [4 0 R] /MediaBox [0 0 612 792] >>");
    d.Obj(4, "<< /Type /Pages /Parent 2 0 R /Kids [5 0 R 6 0 R] >>");
    d.Obj(5, "<< /Type /Page /Parent 4 0 R >>");
    d.Obj(6, "<< /Type /Page /Parent 4 0 R >>");
    TqvPDPageTree tree(&d, nullptr, d.Dict(2));
    TqvPDPage* first = tree.GetPage(1);
    EXPECT_EQ(Sides(first->GetMediabox()), (std::vector<double>{0, 0, 612, 792}));
    EXPECT_FALSE(first->GetIsInheritedMediaBox());
    first->SetMediaBox(0, 0, 200, 300);
    EXPECT_EQ(SaveText(d.Dict(5)->LookUp("MediaBox")), "[ 0 0 200 300 ]");
    EXPECT_EQ(SaveText(d.Dict(2)->LookUp("MediaBox")), "[ 0 0 612 792 ]");
    EXPECT_EQ(Sides(tree.GetPage(2)->GetMediabox()), (std::vector<double>{0, 0, 612, 792}));
    EXPECT_EQ(Sides(first->GetMediabox()), (std::vector<double>{0, 0, 200, 300}));
}

TEST(PDPage, MediaBoxFromParentChainThenProperties)
{
    // /Parent names a node that is not the one holding the page: the chain is read first, as
    // long as its nodes are /Pages; without a box there the walk's nodes answer.
    TPagesDoc d;
    d.Obj(2, "<< /Type /Pages /Kids [3 0 R] /MediaBox [0 0 10 20] >>");
    d.Obj(3, "<< /Type /Page /Parent 7 0 R >>");
    d.Obj(7, "<< /Type /Pages /MediaBox [0 0 30 40] >>");
    TqvPDPageTree tree(&d, nullptr, d.Dict(2));
    EXPECT_EQ(Sides(tree.GetPage(1)->GetMediabox()), (std::vector<double>{0, 0, 30, 40}));
    d.Dict(7)->Remove("MediaBox");
    tree.GetPage(1)->FreeResources();
    EXPECT_EQ(Sides(tree.GetPage(1)->GetMediabox()), (std::vector<double>{0, 0, 10, 20}));
    EXPECT_TRUE(tree.GetPage(1)->GetIsInheritedMediaBox());

    // A /Parent cycle ends.
    TPagesDoc c;
    c.Obj(2, "<< /Type /Pages /Kids [3 0 R] >>");
    c.Obj(3, "<< /Type /Page /Parent 4 0 R >>");
    c.Obj(4, "<< /Type /Pages /Parent 5 0 R >>");
    c.Obj(5, "<< /Type /Pages /Parent 4 0 R >>");
    TqvPDPageTree loop(&c, nullptr, c.Dict(2));
    EXPECT_EQ(loop.GetPage(1)->GetMediabox(), nullptr);
    // A page made outside a tree walk climbs /Parent for what it inherits.
    TqvPDPage lone(&c, nullptr, c.Dict(3));
    c.Dict(5)->Add("Rotate", std::make_unique<TqvPDInteger>(90));
    EXPECT_EQ(lone.GetRotate(), 90);
}

TEST(PDPage, BadEntriesAndDuration)
{
    TOnePage bad("<< /Type /Page /MediaBox 5 /CropBox /X /BleedBox (b) /TrimBox 1 /Dur /Fast >>");
    EXPECT_THROW(bad.Page->GetMediabox(), PDModelException::ExBadPage);
    EXPECT_THROW(bad.Page->GetMediabox(), PDModelException::ExBadPage);
    EXPECT_THROW(bad.Page->GetCropbox(), PDModelException::ExBadPage);
    EXPECT_THROW(bad.Page->GetBleedbox(), PDModelException::ExBadPage);
    EXPECT_THROW(bad.Page->GetTrimBox(), PDModelException::ExBadPage);
    EXPECT_THROW(bad.Page->GetDuration(), PDModelException::ExBadPage);

    // A null box is no box: the node's box, else letter size.
    TOnePage null("<< /Type /Page /MediaBox null /CropBox null >>", "/MediaBox [0 0 200 300]");
    EXPECT_EQ(Sides(null.Page->GetMediabox()), (std::vector<double>{0, 0, 200, 300}));
    EXPECT_EQ(null.Page->GetCropbox(), nullptr);
    TOnePage nothing("<< /Type /Page /MediaBox null >>");
    EXPECT_EQ(nothing.Page->GetMediabox(), nullptr);
    EXPECT_EQ(nothing.Page->GetPageWidth(), 612);

    TOnePage plain("<< /Type /Page /TrimBox [1 2 3 4] >>");
    EXPECT_EQ(plain.Page->GetDuration(), 0);
    EXPECT_EQ(Sides(plain.Page->GetBleedbox()), (std::vector<double>{-1, -1, -1, -1}));
    EXPECT_FALSE(plain.Page->GetBleedbox()->GetIsValid());
    EXPECT_EQ(Sides(plain.Page->GetTrimBox()), (std::vector<double>{1, 2, 3, 4}));

    TOnePage timed("<< /Type /Page /Dur 5 >>");
    EXPECT_EQ(timed.Page->GetDuration(), 5);
    timed.Page->SetDuration(8);
    EXPECT_EQ(timed.Entry("Dur"), "8");
}

TEST(PDPage, UpdateAndFreeResources)
{
    TOnePage p("<< /Type /Page /Parent 9 0 R /Resources << /Font << >> >> >>", "/CropBox [0 0 5 5]");
    p.Doc.Dict(2)->SetObjNumber(2);
    TqvPDResource* res = p.Page->GetResource();
    ASSERT_NE(res, nullptr);
    EXPECT_EQ(res->GetBaseObject(), p.Doc.Dict(3)->LookUp("Resources"));
    EXPECT_EQ(Sides(p.Page->GetCropbox()), (std::vector<double>{0, 0, 5, 5}));
    p.Doc.Dict(3)->SetIsChanged(false);
    p.Doc.Dict(3)->SetIsWritten(true);
    p.Page->SetParentElement(p.Tree.get());
    p.Tree->SetBaseObject(p.Doc.Dict(2));
    p.Page->Update();
    EXPECT_TRUE(p.Doc.Dict(3)->GetIsChanged());
    EXPECT_FALSE(p.Doc.Dict(3)->GetIsWritten());
    EXPECT_EQ(p.Entry("Parent"), "2 0 R");

    // Everything the page made is released and made again on request.
    p.Page->FreeResources();
    EXPECT_EQ(Sides(p.Page->GetCropbox()), (std::vector<double>{0, 0, 5, 5}));
    EXPECT_NE(p.Page->GetResource(), nullptr);
    EXPECT_NE(p.Page->GetInheritedProp(), nullptr);
}
