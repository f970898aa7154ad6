// Resource dictionaries (look-ups by name and index, lists made on first use, fonts, generated
// names) and XObjects (the factory, forms and their groups).
#include <gtest/gtest.h>

#include <set>
#include <string>

#include "support/GraphicsSupport.h"
#include "core/PDDictionary.h"
#include "core/PDName.h"
#include "core/PDRect.h"
#include "fonts/PDFont.h"
#include "graphics/PDColorSpace.h"
#include "graphics/PDForm.h"
#include "graphics/PDGState.h"
#include "graphics/PDMatrix.h"
#include "graphics/PDPattern.h"
#include "graphics/PDPostScript.h"
#include "graphics/PDResource.h"
#include "graphics/PDXObject.h"

using namespace qv;
using namespace qvtest;

namespace {

// A resource dictionary with every kind, and the XObjects it names.
struct TResources {
    // Doc is declared before Res because members are destroyed in reverse order: Res holds a
    // pointer to Doc and so has to go first.
    TGraphicsDoc Doc;
    std::unique_ptr<TqvPDResource> Res;

    TResources()
    {
        // This form has no /Resources of its own, which is what makes it borrow the dictionary
        // that lists it; object 6 is its counterpart with a dictionary of its own.
        Doc.StreamObj(5, "<< /Subtype /Form /BBox [0 0 10 20] >>", "0 0 m 1 1 l S");
        Doc.StreamObj(6, "<< /Subtype /Form /Resources << /ExtGState << /Own << /CA 0.25 >> >> >> >>", "");
        Doc.StreamObj(7, "<< /Subtype /PS >>", "");
        Doc.StreamObj(8, "<< /Subtype /Foo >>", "");
        Doc.StreamObj(9, "<< /Subtype /Image /Width 1 /Height 1 /BitsPerComponent 8 /ColorSpace /DeviceGray >>", "x");
        Doc.StreamObj(10, "<< /PatternType 1 /PaintType 2 /BBox [0 0 4 4] /XStep 4 /YStep 4 >>", "0 0 2 2 re f");
        Doc.Obj(11, "<< /ShadingType 2 /ColorSpace /DeviceRGB /Coords [0 0 1 0] >>");
        // Several entries are meant to yield nothing: /Nonsense names no colour space, the shading
        // /Bad is a number, and object 99 is not defined here. /Sh1 stands under both /Pattern and
        // /Shading with different objects, so a look-up shows which of the two was searched first.
        Doc.Obj(1, "<< /ExtGState << /GS1 << /CA 0.5 >> /GS2 << /ca 0.75 >> >>"
                   " /ColorSpace << /CS0 /DeviceRGB /CS1 [/Indexed /DeviceRGB 1 <000000FFFFFF>] /Bad /Nonsense >>"
                   " /Pattern << /P1 10 0 R /P2 << /PatternType 2 /Shading 11 0 R >> /Sh1 10 0 R >>"
                   " /Shading << /Sh1 11 0 R /Sh2 11 0 R /Bad 7 >>"
                   " /XObject << /Fm1 5 0 R /Fm2 6 0 R /Ps 7 0 R /Foo 8 0 R /Im1 9 0 R /Gone 99 0 R >> >>");
        Res = std::make_unique<TqvPDResource>(&Doc, nullptr, Doc.Dict(1));
    }
};

} // namespace

// Every category is checked for the same rules: entries are found by their exact name, the index
// counts only the entries that could be built, and an index out of range gives null.
TEST(PDResource, LookUpsByNameAndIndex)
{
    TResources r;
    TqvPDResource& res = *r.Res;

    TqvPDGState* gs1 = res.LookUpGState("GS1");
    ASSERT_NE(gs1, nullptr);
    EXPECT_EQ(gs1->GetStrokeAlpha(), 0.5);
    EXPECT_EQ(res.LookUpGState("GS1"), gs1) << "made once";
    EXPECT_EQ(res.LookUpGState("gs1"), nullptr) << "names compare exactly";
    EXPECT_EQ(res.GetGStateCount(), 2);
    EXPECT_EQ(res.GetGState(1), res.LookUpGState("GS2"));
    // With two states, 2 is the first index past the end, and -1 checks the lower bound.
    EXPECT_EQ(res.GetGState(2), nullptr);
    EXPECT_EQ(res.GetGState(-1), nullptr);

    // Spaces that describe nothing are left out.
    EXPECT_EQ(res.GetColorSpaceCount(), 2);
    // ASSERT stops the test here, because the next lines dereference the result of the same
    // look-up.
    ASSERT_NE(res.LookUpColorSpace("CS1"), nullptr);
    EXPECT_EQ(res.LookUpColorSpace("CS1")->GetMode(), csIndexed);
    // The tag is the key in the resource dictionary, not the /Indexed family name inside the
    // array.
    EXPECT_EQ(res.LookUpColorSpace("CS1")->GetTagName(), "CS1");
    EXPECT_EQ(res.LookUpColorSpace("Bad"), nullptr);

    // Patterns of /Pattern come before shadings of /Shading, whatever kind is asked for.
    TqvPDPattern* p1 = res.LookUpPattern("P1", ptShading);
    ASSERT_NE(p1, nullptr);
    EXPECT_EQ(p1->GetPatternType(), ptTiling);
    EXPECT_EQ(p1->GetTag(), u"P1");
    // P2 is a shading pattern but is found while asking for a tiling one: the type argument does
    // not filter what /Pattern holds.
    ASSERT_NE(res.LookUpPattern("P2", ptTiling), nullptr);
    EXPECT_EQ(res.LookUpPattern("P2", ptTiling)->GetPatternType(), ptShading);
    ASSERT_NE(res.LookUpPattern("Sh1", ptShading), nullptr);
    EXPECT_EQ(res.LookUpPattern("Sh1", ptShading)->GetPatternType(), ptTiling) << "/Pattern is searched first";
    // Sh2 is missing from /Pattern, so the search goes on to /Shading, even though a tiling
    // pattern was asked for.
    TqvPDPattern* sh2 = res.LookUpPattern("Sh2", ptTiling);
    ASSERT_NE(sh2, nullptr);
    EXPECT_EQ(sh2->GetPatternType(), ptShading);
    EXPECT_EQ(res.LookUpPattern("Bad", ptShading), nullptr);

    // XObjects: forms, PostScript and images; an unknown subtype and a missing object make nothing.
    EXPECT_EQ(res.GetXObjectCount(), 4);
    TqvPDXObject* fm1 = res.LookUpXObject("Fm1");
    ASSERT_NE(fm1, nullptr);
    EXPECT_TRUE(fm1->IsForm());
    EXPECT_EQ(fm1->GetSubType(), xtForm);
    EXPECT_EQ(fm1->GetTagName(), "Fm1");
    EXPECT_TRUE(fm1->IsName("Fm1"));
    TqvPDXObject* ps = res.LookUpXObject("Ps");
    ASSERT_NE(ps, nullptr);
    EXPECT_EQ(ps->GetSubType(), xtPostScript);
    // A PostScript XObject answers no to all three of these questions, so code that has to
    // recognise one must use GetSubType or the class.
    EXPECT_FALSE(ps->IsForm() || ps->IsImage() || ps->IsPostScript());
    TqvPDXObject* im1 = res.LookUpXObject("Im1");
    ASSERT_NE(im1, nullptr);
    EXPECT_TRUE(im1->IsImage());
    EXPECT_EQ(im1->GetSubType(), xtImage);
    EXPECT_EQ(im1->GetTagName(), "Im1");
    // Foo has an unknown subtype, Gone refers to an undefined object, and fm1 differs from Fm1
    // only in case.
    for (const char* name : {"Foo", "Gone", "fm1"})
        EXPECT_EQ(res.LookUpXObject(name), nullptr) << name;
    EXPECT_EQ(res.GetXObject(0), fm1);
    // Six entries less Foo and Gone leave four, so index 4 is just past the end.
    EXPECT_EQ(res.GetXObject(4), nullptr);
}

// Compares a form without /Resources to one that has them, by pointer: the first returns the very
// dictionary object that lists it, the second returns another.
TEST(PDResource, FormsWithoutResourcesBorrowTheirLister)
{
    TResources r;
    auto* fm1 = static_cast<TqvPDForm*>(r.Res->LookUpXObject("Fm1"));
    auto* fm2 = static_cast<TqvPDForm*>(r.Res->LookUpXObject("Fm2"));
    ASSERT_TRUE(fm1 && fm2);
    EXPECT_EQ(fm1->GetResources(), r.Res.get());
    EXPECT_TRUE(fm1->GetResourcesInherited());
    ASSERT_NE(fm2->GetResources(), nullptr);
    EXPECT_NE(fm2->GetResources(), r.Res.get());
    EXPECT_FALSE(fm2->GetResourcesInherited());
    ASSERT_NE(fm2->GetResources()->LookUpGState("Own"), nullptr);
    // A form with its own dictionary does not fall back to the one that lists it, so GS1 is not
    // found from there.
    EXPECT_EQ(fm2->GetResources()->LookUpGState("GS1"), nullptr);
    // The borrowed resources outlive the form (ASan reports a double free otherwise).
    r.Res.reset();
}

TEST(PDResource, AddingAndUpdating)
{
    TResources r;
    TqvPDResource& res = *r.Res;
    // An object listed already keeps its index and is not listed twice.
    TqvPDXObject* fm1 = res.LookUpXObject("Fm1");
    // The temporary unique_ptr wraps a pointer that the list already owns. AddXObject therefore
    // has to release it on finding the duplicate; deleting it would leave a dangling entry in the
    // list.
    EXPECT_EQ(res.AddXObject(std::unique_ptr<TqvPDXObject>(fm1)), 0);
    EXPECT_EQ(res.GetXObjectCount(), 4);
    // This is a second XObject over object 5, which Fm1 uses as well. Sharing the file object does
    // not make it a duplicate, so it is appended after the four existing entries, at index 4.
    auto extra = TqvPDXObject::MakeXObject(&r.Doc, &res, r.Doc.Objects.GetObject(5), "New");
    ASSERT_NE(extra, nullptr);
    EXPECT_EQ(res.AddXObject(std::move(extra)), 4);
    EXPECT_EQ(res.LookUpXObject("New")->GetTagName(), "New");

    // No colour space has been looked up in this test yet, but the two from the file still come
    // first, so the added one gets index 2.
    EXPECT_EQ(res.AddColorSpace(r.Doc.Space("/DeviceCMYK", "Added")), 2);
    EXPECT_EQ(res.LookUpColorSpace("Added")->GetMode(), csDeviceCMYK);
    EXPECT_EQ(res.AddExtGState(std::make_unique<TqvPDGState>(&r.Doc, &res, r.Doc.Kept("<< /CA 0.1 >>"), "G3")), 2);
    EXPECT_EQ(res.LookUpGState("G3")->GetStrokeAlpha(), 0.1);
    // A null pattern is accepted and gives 0, not a negative index.
    EXPECT_EQ(res.AddPattern(nullptr), 0);

    // Update drops the colour spaces (the added one too) and makes them again from the file.
    res.Update();
    EXPECT_EQ(res.GetColorSpaceCount(), 2);
    EXPECT_EQ(res.LookUpColorSpace("Added"), nullptr);
    EXPECT_NE(res.LookUpColorSpace("CS0"), nullptr);
    EXPECT_EQ(res.GetGStateCount(), 3) << "ExtGStates stay";
}

TEST(PDResource, Fonts)
{
    TGraphicsDoc doc;
    // Without /Font nothing is built, and every call tries again.
    TqvPDResource bare(&doc, nullptr, doc.Kept("<< /ExtGState << >> >>"));
    EXPECT_EQ(bare.LookUpFont("F1"), nullptr);
    EXPECT_EQ(bare.GetFontCount(), 0);
    // Without /Font the list itself is null, not an empty list, so callers have to check before
    // using it.
    EXPECT_EQ(bare.GetFontList(), nullptr);
    EXPECT_EQ(bare.GetFontByName("Helvetica"), nullptr);

    TqvPDResource res(&doc, nullptr,
                      doc.Kept("<< /Font << /F1 << /Type /Font /Subtype /Type1 /BaseFont /Helvetica >>"
                               " /F2 5"
                               " /F3 << /Type /Font /Subtype /Type1 /BaseFont /Quux-Regular >> >> >>"));
    // F2 is no dictionary and yields no font: left out, also on later calls.
    EXPECT_EQ(res.LookUpFont("F2"), nullptr);
    EXPECT_EQ(res.LookUpFont("F2"), nullptr);
    EXPECT_EQ(res.GetFontCount(), 2);
    TqvPDFont* f3 = res.LookUpFont("F3");
    ASSERT_NE(f3, nullptr);
    EXPECT_EQ(f3->GetTag(), "F3");
    // The resource dictionary that built the font becomes its parent element.
    EXPECT_EQ(f3->GetParentElement(), &res);
    EXPECT_EQ(res.LookUpFont("f3"), nullptr);
    // F2 leaves no hole: F3 is the third entry in the file but the second font built, so its index
    // is 1.
    EXPECT_EQ(res.GetFont(1), f3);
    EXPECT_EQ(res.GetFont(2), nullptr);
    // GetFontByName compares the /BaseFont value, whereas LookUpFont compares the key in /Font.
    // Both respect case.
    EXPECT_EQ(res.GetFontByName("Quux-Regular"), f3);
    EXPECT_EQ(res.GetFontByName("quux-regular"), nullptr);
    ASSERT_NE(res.GetFontList(), nullptr);
    EXPECT_EQ(res.GetFontList()->size(), 2u);

    // A borrowed list is used and updated but not freed; an own list is dropped and made again.
    TqvPDResource borrower(&doc, nullptr, doc.Kept("<< >>"));
    // The borrower has no /Font entry, so F3 can reach it only through the shared list.
    borrower.SetFontResource(res.GetFontList());
    EXPECT_FALSE(borrower.GetCanFreeFont());
    EXPECT_EQ(borrower.LookUpFont("F3"), f3);
    borrower.Update();
    EXPECT_EQ(res.LookUpFont("F3"), f3);
    // The pointer f3 belongs to the list dropped here, so the checks that follow look the fonts up
    // afresh instead of comparing with it.
    res.Update();
    EXPECT_EQ(res.GetFontCount(), 2) << "made again on request";
    EXPECT_NE(res.LookUpFont("F1"), nullptr);
}

// A generated name is the prefix of its kind followed by a plain decimal number, without sign or
// leading zeros.
TEST(PDResource, GeneratedNames)
{
    const struct {
        TqvPDResourceType Type;
        const char* Prefix;
    } kinds[] = {{resExtGState, "KXGS"}, {resColorSpace, "KXCS"},   {resPattern, "KXPtrn"},  {resShading, "KXShd"},
                 {resXObject, "KXXbj"},  {resFont, "KXFnt"},        {resProcSet, "KXProS"}, {resProperties, "KXProp"}};
    TGraphicsDoc doc;
    TqvPDResource res(&doc, nullptr, doc.Kept("<< /Font << /F1 1 0 R >> >>"));
    std::set<AnsiString> seen;
    for (const auto& kind : kinds) {
        for (int i = 0; i < 20; ++i) {
            const AnsiString name = res.GetResourceName(kind.Type);
            const AnsiString prefix = kind.Prefix;
            // ASSERT is needed because substr below would throw for a name shorter than the
            // prefix.
            ASSERT_EQ(name.compare(0, prefix.size(), prefix), 0) << name;
            const AnsiString digits = name.substr(prefix.size());
            ASSERT_FALSE(digits.empty());
            // Ten digits are enough for 2147483646, and together with the digits-only check below
            // they keep std::stoll from throwing.
            ASSERT_LE(digits.size(), 10u);
            ASSERT_TRUE(digits == "0" || digits[0] != '0') << name;
            ASSERT_EQ(digits.find_first_not_of("0123456789"), AnsiString::npos) << name;
            EXPECT_LE(std::stoll(digits), 2147483646LL);
            seen.insert(name);
        }
    }
    // Eight kinds times 20 calls make 160 names. Asking for more than 150 different ones tolerates
    // up to nine repeats, as the numbers are not required to be unique.
    EXPECT_GT(seen.size(), 150u) << "the numbers differ from call to call";
}

TEST(PDXObject, FactoryFormsAndGroups)
{
    TGraphicsDoc doc;
    auto make = [&](const std::string& Text) { return TqvPDXObject::MakeXObject(&doc, nullptr, doc.Kept(Text), "T"); };
    // A bare dictionary with a subtype is made too; without one, or with a non-name, nothing.
    auto bare = make("<< /Subtype /Form /Matrix [2 0 0 2 5 6] >>");
    ASSERT_NE(bare, nullptr);
    EXPECT_EQ(bare->GetTagName(), "T");
    EXPECT_EQ(static_cast<TqvPDForm*>(bare.get())->GetMatrix(), nullptr) << "a form's entries come from a stream";
    EXPECT_EQ(make("<< /Type /XObject >>"), nullptr);
    EXPECT_EQ(make("<< /Subtype (Form) >>"), nullptr);
    EXPECT_EQ(make("[/Subtype /Form]"), nullptr);
    EXPECT_EQ(TqvPDXObject::MakeXObject(&doc, nullptr, nullptr, "T"), nullptr);
    // Made for an annotation's appearance, a stream without /Subtype is a form.
    struct TElement : TqvPDElement {
        // The stub answers only whether it is an appearance element, the one point on which the
        // two calls below differ in their parent.
        explicit TElement(bool Appearance) : TqvPDElement(nullptr, nullptr, nullptr), FAppearance(Appearance) {}
        bool IsAppearanceElement() const override { return FAppearance; }
        bool FAppearance;
    } appearance(true), plain(false);
    auto unmarked = TqvPDXObject::MakeXObject(&doc, &appearance, doc.StreamObj(19, "<< /BBox [0 0 5 5] >>", "0 0 m"), "");
    ASSERT_NE(unmarked, nullptr);
    EXPECT_TRUE(unmarked->IsForm());
    EXPECT_EQ(unmarked->GetSubType(), xtForm);
    // The dictionary and content are the same as above, so it is the parent's answer alone that
    // decides whether the stream counts as a form.
    EXPECT_EQ(TqvPDXObject::MakeXObject(&doc, &plain, doc.StreamObj(18, "<< /BBox [0 0 5 5] >>", "0 0 m"), ""), nullptr);
    auto ps = make("<< /Subtype /PS >>");
    ASSERT_NE(ps, nullptr);
    EXPECT_NE(dynamic_cast<TqvPDPostScript*>(ps.get()), nullptr);

    // Unusable values fall back as a whole: five matrix numbers instead of six give the identity,
    // not a partly filled matrix. FormType is -1 both when absent and when too large for an int,
    // as 99999999999 is.
    struct {
        const char* Dict;
        std::vector<double> Matrix;
        int FormType;
        bool HasBox;
    } cases[] = {
        {"<< /Subtype /Form /Matrix [2 0 0 2 5 6] /FormType 1 /BBox [0 0 8 9] >>", {2, 0, 0, 2, 5, 6}, 1, true},
        {"<< /Subtype /Form /Matrix [2 0 0 2 5] >>", {1, 0, 0, 1, 0, 0}, -1, false},
        {"<< /Subtype /Form /Matrix 7 /FormType 99999999999 /BBox 3 >>", {1, 0, 0, 1, 0, 0}, -1, false},
    };
    // Each case gets its own object number, 20 to 22, clear of 18 and 19 above and 30 below.
    uint32_t number = 20;
    for (const auto& c : cases) {
        auto form = TqvPDXObject::MakeXObject(&doc, nullptr, doc.StreamObj(number++, c.Dict, ""), "F");
        ASSERT_NE(form, nullptr) << c.Dict;
        auto* f = static_cast<TqvPDForm*>(form.get());
        TqvPDMatrix* m = f->GetMatrix();
        // A form made from a stream has a matrix even when /Matrix is unusable, unlike the one
        // made from a bare dictionary above.
        ASSERT_NE(m, nullptr) << c.Dict;
        // The extra parentheses keep the commas of the braced list from splitting the macro's
        // arguments.
        EXPECT_EQ((std::vector<double>{m->GetM11(), m->GetM12(), m->GetM21(), m->GetM22(), m->GetDx(), m->GetDy()}), c.Matrix)
            << c.Dict;
        EXPECT_EQ(f->GetFormType(), c.FormType) << c.Dict;
        EXPECT_EQ(f->GetBBox() != nullptr, c.HasBox) << c.Dict;
        // There is no /Resources entry and no parent to borrow from, so the result is null.
        EXPECT_EQ(f->GetResources(), nullptr);
        EXPECT_EQ(f->GetGroup(), nullptr);
    }

    auto grouped = TqvPDXObject::MakeXObject(
        &doc, nullptr, doc.StreamObj(30, "<< /Subtype /Form /Group << /S /Transparency /I true /K 1 >> >>", ""), "G");
    TqvPDGroup* group = static_cast<TqvPDForm*>(grouped.get())->GetGroup();
    ASSERT_NE(group, nullptr);
    EXPECT_EQ(group->GetGroupSubtype(), transparency);
    EXPECT_TRUE(group->GetIsIsolatedGroup());
    EXPECT_FALSE(group->GetIsKnockoutGroup()) << "only a boolean sets the flag";
    EXPECT_EQ(group->GetGroupColorSpace(), nullptr);
    // A group can also be built directly from a dictionary, without a form. An unrecognised /S
    // gives none, yet /K is still read.
    TqvPDGroup other(&doc, nullptr, doc.Kept("<< /S /Knockout /K true >>"));
    EXPECT_EQ(other.GetGroupSubtype(), none);
    EXPECT_TRUE(other.GetIsKnockoutGroup());
}
