#include <gtest/gtest.h>

#include <algorithm>
#include <map>
#include <memory>
#include <random>

#include "core/qvWidestrings.h"
#include "platform/base/RtlStreams.h"
#include "support/TestSupport.h"

using namespace qv;

namespace {

// Counts its own destruction; optionally looks at the list while being freed.
struct Counted : TqvObject {
    explicit Counted(int* Freed, const TqvWideStringList* Watch = nullptr, int64_t* CountSeen = nullptr)
        : FFreed(Freed), FWatch(Watch), FCountSeen(CountSeen) {}
    ~Counted() override
    {
        ++*FFreed;
        if (FWatch)
            *FCountSeen = FWatch->GetCount();
    }
    int* FFreed;
    const TqvWideStringList* FWatch;
    int64_t* FCountSeen;
};

std::vector<std::u16string> Strings(const TqvWideStringList& L)
{
    std::vector<std::u16string> out;
    for (int64_t i = 0; i < L.GetCount(); ++i)
        out.push_back(L.GetString(i));
    return out;
}

TqvWideStringList* ListOf(std::initializer_list<const char16_t*> Items, bool Owns = true)
{
    auto* list = new TqvWideStringList(Owns);
    for (const char16_t* s : Items)
        list->Add(s);
    return list;
}

} // namespace

TEST(qvWidestrings, AddInsertAndPutString)
{
    std::unique_ptr<TqvWideStringList> l(ListOf({u"a", u"b"}));
    EXPECT_EQ(l->Add(u"c"), 2);
    l->Insert(0, u"front");
    l->Insert(l->GetCount(), u"back");
    l->Insert(-1, u"never");
    EXPECT_EQ(Strings(*l), (std::vector<std::u16string>{u"front", u"a", u"b", u"c", u"back"}));

    // Beyond the end: empty items fill the gap.
    std::unique_ptr<TqvWideStringList> g(ListOf({u"a", u"b"}));
    g->Insert(5, u"x");
    EXPECT_EQ(Strings(*g), (std::vector<std::u16string>{u"a", u"b", u"", u"", u"", u"x"}));
    EXPECT_EQ(g->GetObject(3), nullptr);

    g->PutString(1, u"B");
    g->PutString(g->GetCount(), u"appended");
    g->PutString(g->GetCount() + 1, u"ignored");
    g->PutString(-1, u"ignored");
    EXPECT_EQ(g->GetCount(), 7);
    EXPECT_EQ(g->GetString(1), u"B");
    EXPECT_EQ(g->GetString(6), u"appended");
}

TEST(qvWidestrings, OutOfRangeReadsAndChangesDoNothing)
{
    int freed = 0;
    TqvWideStringList l;
    l.AddObject(u"a", new Counted(&freed));
    EXPECT_EQ(l.GetString(-1), u"");
    EXPECT_EQ(l.GetString(1), u"");
    EXPECT_EQ(l.GetObject(-1), nullptr);
    EXPECT_EQ(l.GetObject(l.GetCount()), nullptr);
    l.Delete(-1);
    l.Delete(1);
    l.Swap(0, 1);
    l.Swap(-1, 0);
    EXPECT_EQ(l.GetCount(), 1);
    EXPECT_EQ(freed, 0);
}

TEST(qvWidestrings, DeleteMovesLaterItemsDown)
{
    std::unique_ptr<TqvWideStringList> l(ListOf({u"a", u"b", u"c"}));
    l->Delete(0);
    EXPECT_EQ(Strings(*l), (std::vector<std::u16string>{u"b", u"c"}));

    // Walking by index without advancing after a deletion visits every item once.
    std::unique_ptr<TqvWideStringList> w(ListOf({u"x1", u"keep1", u"x2", u"x3", u"keep2", u"x4"}));
    int visits = 0;
    for (int64_t i = 0; i < w->GetCount();) {
        ++visits;
        if (w->GetString(i)[0] == u'x')
            w->Delete(i);
        else
            ++i;
    }
    EXPECT_EQ(visits, 6);
    EXPECT_EQ(Strings(*w), (std::vector<std::u16string>{u"keep1", u"keep2"}));
}

TEST(qvWidestrings, OwnedObjectsAreFreedOnceAfterTheirItemLeaves)
{
    int freed = 0;
    int64_t countSeen = -1;
    {
        TqvWideStringList l;
        EXPECT_TRUE(l.GetOwnsObjects());
        l.AddObject(u"a", new Counted(&freed, &l, &countSeen));
        l.AddObject(u"b", new Counted(&freed));
        l.AddObject(u"c", new Counted(&freed, &l, &countSeen));
        l.AddObject(u"d", nullptr);
        l.Delete(0);
        EXPECT_EQ(freed, 1);
        EXPECT_EQ(countSeen, 3); // the item was gone when its object was freed
        l.Clear();
        EXPECT_EQ(freed, 3);
        EXPECT_EQ(countSeen, 0);
        EXPECT_EQ(l.GetCount(), 0);
        l.AddObject(u"e", new Counted(&freed));
    }
    EXPECT_EQ(freed, 4);

    // A list that does not own its objects leaves them alone.
    Counted kept(&freed);
    {
        TqvWideStringList l(false);
        l.AddObject(u"a", &kept);
        l.Delete(0);
        l.AddObject(u"b", &kept);
        l.Clear();
        l.AddObject(u"c", &kept);
    }
    EXPECT_EQ(freed, 4);
}

TEST(qvWidestrings, IndexOfAndIgnoreCase)
{
    std::unique_ptr<TqvWideStringList> l(ListOf({u"Alpha", u"beta", u"alpha", u"\u00C9t\u00E9"}));
    struct Case { const char16_t* s; int64_t exact, ignoring; };
    const Case cases[] = {
        {u"Alpha", 0, 0}, {u"alpha", 2, 0}, {u"ALPHA", -1, 0}, {u"BETA", -1, 1},
        {u"\u00C9t\u00E9", 3, 3}, {u"\u00E9t\u00E9", -1, -1}, {u"", -1, -1}, {u"Alph", -1, -1}};
    for (const Case& c : cases) {
        EXPECT_EQ(l->IndexOf(c.s), c.exact);
        EXPECT_EQ(l->IndexOfIgnoreCase(c.s), c.ignoring);
    }
}

TEST(qvWidestrings, SwapExchangesStringsAndObjects)
{
    int freed = 0;
    TqvWideStringList l;
    auto* one = new Counted(&freed);
    l.AddObject(u"one", one);
    l.Add(u"two");
    l.Swap(0, 1);
    EXPECT_EQ(Strings(l), (std::vector<std::u16string>{u"two", u"one"}));
    EXPECT_EQ(l.GetObject(0), nullptr);
    EXPECT_EQ(l.GetObject(1), one);
    l.Swap(1, 1);
    EXPECT_EQ(l.GetObject(1), one);
}

TEST(qvWidestrings, CustomSortOrdersItemsAndKeepsTheirObjects)
{
    std::mt19937 rng(7);
    auto byString = [](TqvWideStringList& L, int64_t A, int64_t B) {
        return L.GetString(A).compare(L.GetString(B));
    };
    for (int size : {0, 1, 2, 3, 10, 257}) {
        int freed = 0;
        TqvWideStringList l;
        std::vector<std::u16string> expected;
        for (int i = 0; i < size; ++i) {
            // Few distinct values, so equal items are common.
            std::u16string s(1, static_cast<char16_t>(u'a' + rng() % 7));
            s += static_cast<char16_t>(u'0' + rng() % 3);
            l.AddObject(s, new Counted(&freed));
            expected.push_back(s);
        }
        std::map<TqvObject*, std::u16string> pairs;
        for (int64_t i = 0; i < l.GetCount(); ++i)
            pairs[l.GetObject(i)] = l.GetString(i);
        l.CustomSort(byString);
        std::sort(expected.begin(), expected.end());
        EXPECT_EQ(Strings(l), expected) << size;
        for (int64_t i = 0; i < l.GetCount(); ++i)
            EXPECT_EQ(pairs[l.GetObject(i)], l.GetString(i));
    }

    // Already sorted and reversed inputs.
    std::unique_ptr<TqvWideStringList> rev(ListOf({u"e", u"d", u"c", u"b", u"a"}));
    rev->CustomSort(byString);
    EXPECT_EQ(Strings(*rev), (std::vector<std::u16string>{u"a", u"b", u"c", u"d", u"e"}));
    rev->CustomSort(byString);
    EXPECT_EQ(Strings(*rev), (std::vector<std::u16string>{u"a", u"b", u"c", u"d", u"e"}));

    // A comparison that contradicts itself must not run off the list or lose items.
    std::unique_ptr<TqvWideStringList> odd(ListOf({u"1", u"2", u"3", u"4", u"5", u"6", u"7", u"8", u"9"}));
    std::vector<std::u16string> before = Strings(*odd);
    for (int round = 0; round < 50; ++round) {
        odd->CustomSort([&](TqvWideStringList&, int64_t, int64_t) { return static_cast<int>(rng() % 3) - 1; });
        std::vector<std::u16string> after = Strings(*odd);
        std::sort(after.begin(), after.end());
        EXPECT_EQ(after, before);
    }
}

TEST(qvWidestrings, SaveWritesLinesEndingInCrLf)
{
    std::unique_ptr<TqvWideStringList> l(ListOf({u"A", u"B"}));
    TMemoryStream wide;
    l->SaveToStream(wide);
    EXPECT_EQ(wide.Data(), (std::vector<uint8_t>{0x41, 0, 0x0D, 0, 0x0A, 0, 0x42, 0, 0x0D, 0, 0x0A, 0}));

    std::unique_ptr<TqvWideStringList> a(ListOf({u"\u00E9\u20AC", u"", u"\u4E2D"}));
    TMemoryStream ansi;
    a->SaveToStreamA(ansi);
    EXPECT_EQ(ansi.Data(), (std::vector<uint8_t>{0xE9, 0x80, 0x0D, 0x0A, 0x0D, 0x0A, '?', 0x0D, 0x0A}));

    TMemoryStream none;
    TqvWideStringList empty;
    empty.SaveToStream(none);
    empty.SaveToStreamA(none);
    EXPECT_EQ(none.GetSize(), 0);

    // The file is replaced, not overwritten in place.
    std::string path = qvtest::MakeTempDir() + "/lines.txt";
    std::unique_ptr<TqvWideStringList> longer(ListOf({u"a long first line", u"and a second"}));
    longer->SaveToFile(path);
    l->SaveToFile(path);
    EXPECT_EQ(qvtest::ReadFileBytes(path), wide.Data());
}
