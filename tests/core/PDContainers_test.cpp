// Arrays and dictionaries: lookup, changes, ownership, cloning, cycles and deep nesting.
#include <gtest/gtest.h>

#include "support/PDObjectsSupport.h"
#include "core/PDArray.h"
#include "core/PDDictionary.h"
#include "core/PDIndirectRef.h"
#include "core/PDInteger.h"
#include "core/PDName.h"
#include "core/PDNull.h"
#include "core/PDString.h"

using namespace qv;
using qvtest::SaveText;
using qvtest::TFakeDoc;

namespace {

std::unique_ptr<TqvPDName> Name(const char* V) { return std::make_unique<TqvPDName>(V); }
std::unique_ptr<TqvPDInteger> Int(int64_t V) { return std::make_unique<TqvPDInteger>(V); }
std::unique_ptr<TqvPDIndirectRef> Ref(uint32_t N) { return std::make_unique<TqvPDIndirectRef>(TqvObjNum(N), TqvGenNum(0)); }

std::string Keys(const TqvPDDictionary& D)
{
    std::string out;
    for (int i = 0; i < D.GetLength(); ++i)
        out += (i ? "," : "") + D.GetKey(i);
    return out;
}

std::string NameOf(TqvPDBaseObject* O)
{
    return O && O->IsName() ? static_cast<TqvPDName*>(O)->GetValue() : "<none>";
}

} // namespace

TEST(PDDictionary, LookupFindsNewestExactKeyThenIgnoresCase)
{
    TqvPDDictionary d(nullptr);
    d.Add("Type", Name("Page"));
    d.Add("Type", Name("Pages"));
    EXPECT_EQ(NameOf(d.LookUp("Type")), "Pages");
    EXPECT_EQ(d.GetLength(), 2);
    EXPECT_EQ(NameOf(d.LookUp("type")), "Pages");

    TqvPDDictionary e(nullptr);
    e.Add("Type", Name("Exact"));
    e.Add("TYPE", Name("Upper"));
    EXPECT_EQ(NameOf(e.LookUp("Type")), "Exact");
    EXPECT_EQ(NameOf(e.LookUp("tYpE")), "Upper");
    EXPECT_EQ(e.LookUp("Missing"), nullptr);
    EXPECT_EQ(e.GetKey(-1), "");
    EXPECT_EQ(e.GetKey(2), "");
    EXPECT_EQ(e.GetValue(2), nullptr);

    auto missing = e.LookUpClone("Missing");
    ASSERT_NE(missing, nullptr);
    EXPECT_TRUE(missing->IsNull());
    EXPECT_TRUE(e.LookupRefObjClone("Missing")->IsNull());
    EXPECT_EQ(NameOf(e.LookUpClone("Type").get()), "Exact");

    // Case folding follows the ANSI code page.
    TqvPDDictionary accents(nullptr);
    accents.Add("\xC9t\xE9", Int(1));
    EXPECT_NE(accents.LookUp("\xE9T\xC9"), nullptr);
}

TEST(PDDictionary, RemovalSortsTheKeysAndSetKeyValueAddsLast)
{
    auto make = [] {
        auto d = std::make_unique<TqvPDDictionary>(nullptr);
        d->Add("C", Int(1));
        d->Add("a", Int(2));
        d->Add("B", Int(3));
        return d;
    };
    auto d = make();
    d->SetKeyValue("B", Int(4));
    EXPECT_EQ(Keys(*d), "a,C,B");
    auto e = make();
    e->SetKeyValue("D", Int(5));
    EXPECT_EQ(Keys(*e), "C,a,B,D");

    auto f = make();
    f->SetIsChanged(false);
    f->Remove("Z");
    EXPECT_FALSE(f->GetIsChanged());
    EXPECT_EQ(Keys(*f), "C,a,B");
    f->Remove("c"); // found ignoring case
    EXPECT_TRUE(f->GetIsChanged());
    EXPECT_EQ(Keys(*f), "a,B");
    TqvPDName key("a");
    f->Remove(&key);
    EXPECT_EQ(Keys(*f), "B");

    // With a repeated key the entry removed is the one lookups see.
    TqvPDDictionary g(nullptr);
    g.Add("K", Int(1));
    g.Add("K", Int(2));
    g.Remove("K");
    ASSERT_EQ(g.GetLength(), 1);
    EXPECT_EQ(static_cast<TqvPDInteger*>(g.LookUp("K"))->GetValue(), 1);
}

TEST(PDDictionary, StoringTheStoredValueAgainFreesNothing)
{
    TqvPDDictionary d(nullptr);
    d.Add("A", Int(1));
    d.Add("B", Int(2));
    d.SetIsChanged(false);
    TqvPDBaseObject* a = d.LookupRefObj("A");
    d.SetKeyValue("A", std::unique_ptr<TqvPDBaseObject>(a));
    EXPECT_EQ(d.LookupRefObj("A"), a);
    EXPECT_EQ(static_cast<TqvPDInteger*>(a)->GetValue(), 1);
    EXPECT_EQ(d.GetLength(), 2);
    EXPECT_TRUE(d.GetIsChanged());

    // Stored under another key: moved, not shared.
    TqvPDBaseObject* b = d.LookupRefObj("B");
    d.SetKeyValue("C", std::unique_ptr<TqvPDBaseObject>(b));
    EXPECT_EQ(d.LookupRefObj("C"), b);
    EXPECT_EQ(d.LookupRefObj("B"), nullptr);

    // SetValue hands the old value back and ignores the stored one.
    EXPECT_EQ(d.SetValue(0, std::unique_ptr<TqvPDBaseObject>(d.GetValueRefObj(0))), nullptr);
    auto old = d.SetValue(0, Int(9));
    ASSERT_NE(old, nullptr);
    EXPECT_EQ(static_cast<TqvPDInteger*>(d.GetValueRefObj(0))->GetValue(), 9);
    EXPECT_NE(d.SetValue(5, Int(1)), nullptr); // out of range: handed back
}

TEST(PDDictionary, TypeTestsAndReferenceResolution)
{
    TFakeDoc doc;
    auto* target = doc.Put(std::make_unique<TqvPDDictionary>(TqvObjNum(7), TqvGenNum(0), &doc));
    TqvPDDictionary d(&doc);
    d.Add("Type", Name("Font"));
    d.Add("Target", Ref(7));
    d.Add("Gone", Ref(99));
    EXPECT_TRUE(d.IsDict("Font"));
    EXPECT_FALSE(d.IsDict("Page"));
    EXPECT_EQ(d.LookUp("Target"), target);
    EXPECT_TRUE(d.LookupRefObj("Target")->IsIndirectRef());
    EXPECT_EQ(d.LookUp("Gone"), nullptr);
    EXPECT_EQ(d.GetValue(1), target);

    TqvPDDictionary types(nullptr);
    types.Add("Types", Name("Font"));
    EXPECT_TRUE(types.IsDict("Font"));
    TqvPDDictionary nodoc(nullptr);
    nodoc.Add("Target", Ref(7));
    EXPECT_TRUE(nodoc.LookUp("Target")->IsIndirectRef());

    std::vector<TqvPDIndirectRef*> refs;
    auto inner = std::make_unique<TqvPDArray>(&doc);
    inner->Add(Ref(3));
    d.Add("Inner", std::move(inner));
    d.GetIndirectRefs(refs);
    ASSERT_EQ(refs.size(), 3u);
    EXPECT_EQ(refs[2]->GetObjNumber(), 3u);
}

TEST(PDDictionary, CloneSortsAndCopiesAssignCopiesDeeply)
{
    TqvPDDictionary d(TqvObjNum(4), TqvGenNum(0), nullptr);
    d.Add("b", Int(1));
    d.Add("A", Int(2));
    auto arr = std::make_unique<TqvPDArray>(nullptr);
    arr->Add(Int(5));
    d.Add("C", std::move(arr));
    d.SetIsChanged(false);

    auto clone = d.Clone();
    auto* cd = static_cast<TqvPDDictionary*>(clone.get());
    EXPECT_EQ(Keys(*cd), "A,C,b");
    EXPECT_EQ(cd->GetObjNumber(), 4u);
    EXPECT_TRUE(cd->GetIsChanged());
    static_cast<TqvPDInteger*>(cd->LookUp("A"))->SetValue(20);
    EXPECT_EQ(static_cast<TqvPDInteger*>(d.LookUp("A"))->GetValue(), 2);
    // A nested array's clone shares its elements.
    static_cast<TqvPDArray*>(cd->LookUp("C"))->Add(Int(6));
    EXPECT_EQ(static_cast<TqvPDArray*>(d.LookUp("C"))->GetLength(), 2);

    TqvPDDictionary copy(nullptr);
    copy.Add("Keep", Int(0));
    copy.Assign(&d);
    EXPECT_EQ(Keys(copy), "Keep,b,A,C");
    EXPECT_EQ(copy.GetObjNumber(), 4u);
    static_cast<TqvPDArray*>(copy.LookUp("C"))->Add(Int(7));
    EXPECT_EQ(static_cast<TqvPDArray*>(d.LookUp("C"))->GetLength(), 2);
}

TEST(PDArray, AccessChangesAndSharing)
{
    TFakeDoc doc;
    auto* seven = doc.Put(std::make_unique<TqvPDInteger>(77, TqvObjNum(7), TqvGenNum(0)));
    TqvPDArray a(&doc);
    EXPECT_FALSE(a.GetIsChanged());
    a.Add(Int(0));
    a.Add(Ref(7));
    a.Add(nullptr);
    EXPECT_TRUE(a.GetIsChanged());
    EXPECT_EQ(a.Get(1), seven);
    EXPECT_TRUE(a.GetRefObj(1)->IsIndirectRef());
    EXPECT_EQ(a.Get(-1), nullptr);
    EXPECT_EQ(a.Get(3), nullptr);
    EXPECT_EQ(a.Get(2), nullptr);
    EXPECT_TRUE(a.GetClone(3)->IsNull());
    EXPECT_TRUE(a.GetClone(2)->IsNull());
    EXPECT_EQ(static_cast<TqvPDInteger*>(a.GetClone(1).get())->GetValue(), 77);
    EXPECT_TRUE(a.GetRefObjClone(1)->IsIndirectRef());

    TqvPDArray nodoc(nullptr);
    nodoc.Add(Ref(7));
    EXPECT_TRUE(nodoc.Get(0)->IsIndirectRef());

    a.Insert(Int(-1), -5); // clamped to the front
    a.Insert(Int(99), 100); // clamped to the end
    EXPECT_EQ(static_cast<TqvPDInteger*>(a.Get(0))->GetValue(), -1);
    EXPECT_EQ(static_cast<TqvPDInteger*>(a.Get(4))->GetValue(), 99);
    a.SetIsChanged(false);
    a.SetValue(Int(42), 2);
    EXPECT_EQ(a.GetLength(), 5);
    EXPECT_EQ(static_cast<TqvPDInteger*>(a.Get(2))->GetValue(), 42);
    EXPECT_FALSE(a.GetIsChanged());
    a.SetValue(std::unique_ptr<TqvPDBaseObject>(a.GetRefObj(2)), 2); // the stored element again
    EXPECT_EQ(static_cast<TqvPDInteger*>(a.Get(2))->GetValue(), 42);
    a.Remove(17);
    EXPECT_EQ(a.GetLength(), 5);
    a.Remove(0);
    EXPECT_EQ(a.GetLength(), 4);
    EXPECT_TRUE(a.GetIsChanged());

    auto clone = std::make_unique<TqvPDArray>(nullptr);
    clone->Add(Int(1));
    auto shared = clone->Clone();
    static_cast<TqvPDArray*>(shared.get())->Add(Int(2));
    EXPECT_EQ(clone->GetLength(), 2);
    clone.reset();
    EXPECT_EQ(static_cast<TqvPDInteger*>(static_cast<TqvPDArray*>(shared.get())->Get(1))->GetValue(), 2);

    TqvPDArray copy(nullptr);
    copy.Assign(shared.get());
    static_cast<TqvPDInteger*>(copy.Get(0))->SetValue(100);
    EXPECT_EQ(static_cast<TqvPDInteger*>(static_cast<TqvPDArray*>(shared.get())->Get(0))->GetValue(), 1);
    EXPECT_EQ(SaveText(&copy), "[ 100 2 ]");
}

TEST(PDContainers, ListNestedInsideItselfIsWalkedOnce)
{
    // An array holding a clone of itself shares its own list: a cycle of direct objects.
    TqvPDArray a(nullptr);
    a.Add(Int(1));
    a.Add(a.Clone());
    a.Add(Ref(3));
    EXPECT_EQ(SaveText(&a), "[ 1 null 3 0 R ]");
    std::vector<TqvPDIndirectRef*> refs;
    a.GetIndirectRefs(refs);
    EXPECT_EQ(refs.size(), 1u);
    TqvPDArray copy(nullptr);
    copy.Assign(&a);
    EXPECT_EQ(copy.GetLength(), 3);
    EXPECT_EQ(SaveText(&copy), "[ 1 null 3 0 R ]");
    a.Remove(1); // break the cycle so that the list can be freed

    TqvDict* list = new TqvDict(nullptr);
    TqvPDDictionary d(list);
    list->IncRef();
    d.Add("Self", std::make_unique<TqvPDDictionary>(list));
    EXPECT_EQ(SaveText(&d), "<</Self null >>");
    auto clone = d.Clone();
    EXPECT_NE(clone, nullptr);
    d.Remove("Self");
}

TEST(PDContainers, DeepNestingIsCutAndFreedWithoutRecursion)
{
    const int depth = 100000;
    auto root = std::make_unique<TqvPDArray>(nullptr);
    TqvPDArray* cur = root.get();
    for (int i = 0; i < depth; ++i) {
        auto next = std::make_unique<TqvPDArray>(nullptr);
        TqvPDArray* raw = next.get();
        if (i % 2) {
            auto dict = std::make_unique<TqvPDDictionary>(nullptr);
            dict->Add("K", std::move(next));
            cur->Add(std::move(dict));
        } else {
            cur->Add(std::move(next));
        }
        cur = raw;
    }
    const std::string text = SaveText(root.get());
    EXPECT_NE(text.find("null"), std::string::npos);
    EXPECT_LT(text.size(), 12u * kMaxObjectNesting);
    std::vector<TqvPDIndirectRef*> refs;
    root->GetIndirectRefs(refs);
    auto clone = static_cast<TqvPDArray*>(root.get())->GetClone(0);
    TqvPDArray copy(nullptr);
    copy.Assign(root.get());
    root.reset(); // freed level by level
}

// Clones share their list: an array holding two clones of an array that holds two clones of the next
// one, fifty levels deep, is a graph of 51 lists but 2^50 paths. Collecting its references must walk
// each list once.
TEST(PDArray, SharedListsAreWalkedOncePerCollection)
{
    auto level = std::make_unique<TqvPDArray>(nullptr);
    level->Add(std::make_unique<TqvPDIndirectRef>(TqvObjNum(7), TqvGenNum(0)));
    for (int i = 0; i < 50; ++i) {
        auto next = std::make_unique<TqvPDArray>(nullptr);
        next->Add(level->Clone());
        next->Add(level->Clone());
        level = std::move(next);
    }
    std::vector<TqvPDIndirectRef*> refs;
    level->GetIndirectRefs(refs);
    ASSERT_EQ(refs.size(), 1u);
    EXPECT_EQ(refs[0]->GetObjNumber(), 7u);
}
