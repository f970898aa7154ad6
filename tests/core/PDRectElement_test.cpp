// Rectangles tied to arrays, and the element base over a document facade.
#include <gtest/gtest.h>

#include "support/PDObjectsSupport.h"
#include "core/PDArray.h"
#include "core/PDElement.h"
#include "core/PDIndirectRef.h"
#include "core/PDInteger.h"
#include "core/PDName.h"
#include "core/PDReal.h"
#include "core/PDRect.h"

using namespace qv;

namespace {

// With Reals false each value is cast to int64_t, so a fraction would be cut off: 2.5 would be
// stored as 2. The array belongs to no document, and the caller owns it and must keep it alive
// while a rectangle is tied to it.
std::unique_ptr<TqvPDArray> MakeArray(std::initializer_list<double> Values, bool Reals)
{
    auto a = std::make_unique<TqvPDArray>(nullptr);
    for (double v : Values) {
        if (Reals)
            a->Add(std::make_unique<TqvPDReal>(v));
        else
            a->Add(std::make_unique<TqvPDInteger>(static_cast<int64_t>(v)));
    }
    return a;
}

double Element(TqvPDArray& A, int I)
{
    return A.Get(I)->GetNumberValue();
}

class TFacade : public TqvPDElementDoc {
public:
    TqvPDBaseDoc* GetBaseDoc() override { return nullptr; }
    TqvPDVersion GetVersion() override { return v17; }
    AnsiString GetFileName() override { return "a.pdf"; }
    int GetPageCount() override { return 0; }
    TqvPDPage* GetPage(int) override { return nullptr; }
    uint32_t GetLastObjectNumber() override { return FLast; }
    void SetLastObjectNumber(uint32_t Value) override { FLast = Value; }
    AnsiString GetXMPMetadata() override { return {}; }
    // The parameter owns the object, so whatever is passed in is destroyed when the call returns.
    void AddToCollection(std::unique_ptr<TqvPDBaseObject>) override {}
    TqvPDElement* GetPageByIndRef(TqvPDBaseObject*) override { return nullptr; }
    TqvPDBaseObject* GetNamedDestination(const AnsiString&) override { return nullptr; }
    uint32_t FLast = 0;
};

// Sets the base's fields directly and frees nothing itself, so the document and the name must
// outlive it. Update casts without a check and relies on FBaseObject being a name.
class TNameElement : public TqvPDElement {
public:
    TNameElement(TqvPDElementDoc* Doc, TqvPDName* Name)
    {
        FParentDoc = Doc;
        FBaseObject = Name;
    }
    void Update() override { static_cast<TqvPDName*>(FBaseObject)->SetName("Updated"); }
};

} // namespace

TEST(PDRect, ReadsSidesAndWritesThemBack)
{
    auto ints = MakeArray({0, 0, 612, 792}, false);
    TqvPDRect r(ints.get());
    EXPECT_EQ(r.GetLeft(), 0);
    EXPECT_EQ(r.GetTop(), 0);
    EXPECT_EQ(r.GetRight(), 612);
    EXPECT_EQ(r.GetBottom(), 792);
    // Sides can be read from the array before the flag is true; setting a side is what turns it
    // on, as checked further down.
    EXPECT_FALSE(r.GetIsValid());
    EXPECT_EQ(r.GetArray(), ints.get());

    // A whole number stays an integer; a fraction turns the element into a real, never rounded.
    r.SetRight(600);
    ASSERT_TRUE(ints->Get(2)->IsInteger());
    EXPECT_EQ(static_cast<TqvPDInteger*>(ints->Get(2))->GetValue(), 600);
    for (double value : {600.5, -2.5, 10.4}) {
        r.SetRight(value);
        ASSERT_TRUE(ints->Get(2)->IsReal()) << value;
        // Exact comparison works even for 10.4, which binary cannot hold exactly, because the same
        // double goes in and comes out.
        EXPECT_EQ(Element(*ints, 2), value);
        EXPECT_EQ(r.GetRight(), value);
    }
    EXPECT_TRUE(r.GetIsValid());
    auto reals = MakeArray({0, 0, 612, 792}, true);
    TqvPDRect rr(reals.get());
    rr.SetValues(1.25, 2.5, 600.5, 700.75);
    EXPECT_EQ(Element(*reals, 0), 1.25);
    EXPECT_EQ(Element(*reals, 2), 600.5);
    EXPECT_EQ(Element(*reals, 3), 700.75);

    // Short arrays and elements of other kinds read as 0 and are left alone.
    auto shortArray = MakeArray({5, 6}, false);
    // The array now has length 3: the right side meets a name at index 2, and the bottom side asks
    // for index 3, past the end.
    shortArray->Add(std::make_unique<TqvPDName>("X"));
    TqvPDRect s(shortArray.get());
    EXPECT_EQ(s.GetRight(), 0);
    EXPECT_EQ(s.GetBottom(), 0);
    s.SetRight(3);
    s.SetBottom(4);
    EXPECT_TRUE(shortArray->Get(2)->IsName());
    EXPECT_EQ(shortArray->GetLength(), 3);
}

TEST(PDRect, ConstructionAssignAndClone)
{
    TqvPDRect empty;
    EXPECT_EQ(empty.GetLeft(), -1.0);
    EXPECT_EQ(empty.GetBottom(), -1.0);
    EXPECT_FALSE(empty.GetIsValid());
    EXPECT_EQ(empty.GetArray(), nullptr);

    TqvPDRect four(1, 2, 3, 4);
    EXPECT_TRUE(four.GetIsValid());

    auto ints = MakeArray({0, 0, 10, 10}, false);
    TqvPDRect tied(ints.get());
    TqvObject other;
    // The flag was false already, so this shows that an object of an unrelated type does not turn
    // it on.
    tied.Assign(&other);
    EXPECT_FALSE(tied.GetIsValid());
    tied.Assign(&four);
    EXPECT_TRUE(tied.GetIsValid());
    // Assign writes through to the tied array: index 3 goes from 10 to 4.
    EXPECT_EQ(Element(*ints, 3), 4);

    auto clone = tied.Clone();
    // The clone carries the sides and the flag but is tied to no array.
    EXPECT_EQ(clone->GetArray(), nullptr);
    EXPECT_TRUE(clone->GetIsValid());
    EXPECT_EQ(clone->GetRight(), 3);
}

TEST(PDElement, ViewsAnObjectOfTheFacade)
{
    TFacade facade;
    TqvPDName name("Before");
    TNameElement element(&facade, &name);
    EXPECT_EQ(element.GetBaseObject(), &name);
    EXPECT_EQ(element.GetParentDoc()->GetVersion(), v17);
    EXPECT_EQ(element.GetParentElement(), nullptr);
    EXPECT_FALSE(element.GetChanged());
    TqvPDElement* base = &element;
    base->Update();
    EXPECT_EQ(name.GetValue(), "Updated");
}
