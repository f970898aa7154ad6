// Line analysis: text items grouped into lines in reading order, gaps turned into spaces and
// tabs, raised and lowered runs merged, one rectangle per character, and the line list functions.
#include <gtest/gtest.h>

#include <cmath>
#include <functional>
#include <limits>
#include <string>
#include <vector>

#include "core/PDRect.h"
#include "fonts/qvFont.h"
#include "graphics/PDSearchDev.h"
#include "platform/base/AnsiCodePage.h"

using namespace qv;

namespace {

constexpr double kNaN = std::numeric_limits<double>::quiet_NaN();
constexpr double kInf = std::numeric_limits<double>::infinity();
constexpr int32_t kSpace = 4; // every font's space width in these tests

WideString W(const std::string& S)
{
    return WideString(S.begin(), S.end());
}

std::string N(const WideString& S)
{
    std::string out;
    for (char16_t c : S)
        out += c == u'\t' ? '|' : static_cast<char>(c);
    return out;
}

// An item as the search device records it: characters Width wide side by side from X, tops at
// Top, Height high; the box's Y is the bottom of the first character.
std::unique_ptr<TqvFormatingTextElement> Item(const std::string& Text, double X, double Top, double Width = 6,
                                              double Height = 10, int FontSize = 12)
{
    auto item = std::make_unique<TqvFormatingTextElement>();
    item->SetText(W(Text));
    item->SetFont(std::make_unique<TqvFont>("Helvetica", FontSize, TFontStyles{}, 0));
    for (size_t k = 0; k < Text.size(); ++k)
        item->GetCharBoundingRect().emplace_back(X + static_cast<double>(k) * Width, Top, Width, Height);
    item->GetBoundingRect() = TqvFormatingRect(X, Top + Height, 0, 0);
    item->CompleteBoundingRect();
    return item;
}

struct TRun {
    std::vector<std::string> Lines;
    TqvWideStringList List;
};

// Analyses the items (in the given order) and checks that every line pairs its characters
// with rectangles one to one.
void Analyse(TqvTextItemList& Items, bool Formatting, TRun& Out, int32_t Space = kSpace)
{
    TqvLineAnalyzer analyzer(&Items, &Out.List);
    analyzer.SetNeedFormatting(Formatting);
    analyzer.SetSpaceWidthMeasure([Space](const TqvFont*) { return Space; });
    analyzer.Analyze();
    for (int64_t i = 0; i < Out.List.GetCount(); ++i) {
        auto* line = dynamic_cast<TqvLine*>(Out.List.GetObject(i));
        ASSERT_NE(line, nullptr);
        EXPECT_EQ(line->GetText(), Out.List.GetString(i));
        EXPECT_EQ(static_cast<int64_t>(line->GetText().size()), line->GetRectSize()) << N(line->GetText());
        EXPECT_EQ(line->getYFactor(), 8);
        EXPECT_EQ(line->GetFontCount(), 0);
        Out.Lines.push_back(N(Out.List.GetString(i)));
    }
}

std::vector<std::string> Lines(TqvTextItemList Items, bool Formatting, int32_t Space = kSpace)
{
    TRun run;
    Analyse(Items, Formatting, run, Space);
    return run.Lines;
}

template <typename... T>
TqvTextItemList List(T... Items)
{
    TqvTextItemList list;
    (list.push_back(std::move(Items)), ...);
    return list;
}

using Lines_t = std::vector<std::string>;

} // namespace

TEST(LineAnalyzer, EmptyAndNullInput)
{
    TqvWideStringList list;
    list.Add(u"kept");
    TqvTextItemList empty;
    TqvLineAnalyzer(&empty, &list).Analyze();
    TqvLineAnalyzer(nullptr, &list).Analyze();
    TqvTextItemList one = List(Item("A", 0, 0));
    TqvLineAnalyzer(&one, nullptr).Analyze();
    ASSERT_EQ(list.GetCount(), 1);
    EXPECT_EQ(list.GetString(0), u"kept");

    // Null entries in the item list are passed over.
    TqvTextItemList holes;
    holes.push_back(nullptr);
    holes.push_back(Item("Hi", 0, 0));
    holes.push_back(nullptr);
    EXPECT_EQ(Lines(std::move(holes), false), Lines_t{"Hi"});
}

TEST(LineAnalyzer, ReadingOrderAndRectangles)
{
    // Out of order: the lower line was recorded first.
    TRun run;
    TqvTextItemList items = List(Item("World", 100, 114), Item("Hello", 100, 100));
    Analyse(items, false, run);
    EXPECT_EQ(run.Lines, (Lines_t{"Hello", "World"}));
    auto* line = dynamic_cast<TqvLine*>(run.List.GetObject(0));
    ASSERT_EQ(line->GetRectSize(), 5);
    for (int k = 0; k < 5; ++k) {
        const TqvPDRect* r = line->GetRect(k);
        EXPECT_EQ(r->GetLeft(), 100 + 6 * k);
        EXPECT_EQ(r->GetTop(), 100);
        EXPECT_EQ(r->GetRight(), 106 + 6 * k);
        EXPECT_EQ(r->GetBottom(), 110);
    }
    EXPECT_EQ(line->GetRect(5), nullptr);

    // The analyzer completes the last item's box, which the device leaves open.
    TqvTextItemList open = List(Item("AB", 0, 0));
    open.back()->GetBoundingRect().SetWidth(0);
    open.back()->GetBoundingRect().SetHeight(0);
    open.back()->GetCharBoundingRect()[1].SetHeight(14);
    TqvWideStringList list;
    TqvLineAnalyzer analyzer(&open, &list);
    EXPECT_EQ(open.back()->GetBoundingRect().GetWidth(), 12);
    EXPECT_EQ(open.back()->GetBoundingRect().GetHeight(), 14);
}

TEST(LineAnalyzer, GapsInPlainMode)
{
    // "Hello" ends at 30; S = 4. A gap above 2 S cuts the line; under 3 S on the same y the
    // pieces are joined again, and the emitted line gets one space for a gap above S.
    struct TCase {
        double SecondX;
        Lines_t Want;
    } cases[] = {
        {30, {"HelloWorld"}},
        {33, {"HelloWorld"}},      // 3: not above S
        {35, {"Hello World"}},     // 5: above S, one segment
        {40, {"Hello World"}},     // 10 = 2.5 S: cut, then joined
        {48, {"Hello", "World"}},  // 18 = 4.5 S
        {78, {"Hello", "World"}},  // 12 S
    };
    for (const TCase& c : cases)
        EXPECT_EQ(Lines(List(Item("Hello", 0, 100), Item("World", c.SecondX, 100)), false), c.Want) << c.SecondX;

    // The inserted space takes the corner of the character before it, one unit wider.
    TRun run;
    TqvTextItemList items = List(Item("Hello", 0, 100), Item("World", 40, 100));
    Analyse(items, false, run);
    auto* line = dynamic_cast<TqvLine*>(run.List.GetObject(0));
    ASSERT_EQ(line->GetRectSize(), 11);
    const TqvPDRect* space = line->GetRect(5);
    EXPECT_EQ(space->GetLeft(), 24);
    EXPECT_EQ(space->GetRight(), 31);
    EXPECT_EQ(space->GetTop(), 100);
    EXPECT_EQ(space->GetBottom(), 110);
    EXPECT_EQ(line->GetRect(6)->GetLeft(), 40);

    // Two pieces of one line whose widths differ greatly join up to 10 S apart.
    EXPECT_EQ(Lines(List(Item("Chapter", 0, 100), Item("7", 70, 100)), false), Lines_t{"Chapter 7"});
}

TEST(LineAnalyzer, Columns)
{
    auto items = [] {
        return List(Item("Left one", 0, 100), Item("Right one", 300, 100), Item("Left two", 0, 114),
                    Item("Right two", 300, 114));
    };
    EXPECT_EQ(Lines(items(), false), (Lines_t{"Left one", "Right one", "Left two", "Right two"}));
    // Formatting keeps each row as one line with a tab for the wide gap (and a space for it
    // when the line is emitted).
    EXPECT_EQ(Lines(items(), true), (Lines_t{"Left one| Right one", "Left two| Right two"}));
}

TEST(LineAnalyzer, GapsInFormattingMode)
{
    // A ends at 6; the gap to B in multiples of S. Formatting inserts Trunc(gap / 2S) spaces
    // or one tab past 3; emitting adds one space for any gap above S.
    struct TCase {
        double Gap;
        std::string Want;
    } cases[] = {
        {0.2, "AB"},        // under S / 4
        {0.5, "AB"},        // Trunc(0.25) = 0, not above S
        {1.5, "A B"},       // Trunc(0.75) = 0, emitted space
        {2.0, "A  B"},      // one inserted, one emitted
        {5.0, "A   B"},     // two inserted
        {7.9, "A    B"},    // three inserted
        {8.0, "A| B"},      // Trunc(4) > 3: tab
        {9.0, "A| B"},
        {1e300, "A| B"},
    };
    for (const TCase& c : cases) {
        auto got = Lines(List(Item("A", 0, 100), Item("B", 6 + c.Gap * kSpace, 100)), true);
        EXPECT_EQ(got, Lines_t{c.Want}) << c.Gap;
    }

    // A zero space width makes every positive gap a tab, never a division fault.
    EXPECT_EQ(Lines(List(Item("A", 0, 100), Item("B", 7, 100)), true, 0), Lines_t{"A| B"});
}

TEST(LineAnalyzer, LineGrouping)
{
    // 0.3 apart: two buckets; plain mode keeps two lines (no merge rule holds), formatting
    // groups items within their own height.
    auto items = [](double SecondTop, double Height, double SecondX = 26) {
        return List(Item("Left", 0, 690, 6, Height), Item("Right", SecondX, SecondTop, 6, Height));
    };
    EXPECT_EQ(Lines(items(690.3, 10), false), (Lines_t{"Left", "Right"}));
    EXPECT_EQ(Lines(items(690.3, 10), true), Lines_t{"LeftRight"});
    EXPECT_EQ(Lines(items(699.9, 10), true), Lines_t{"LeftRight"});
    EXPECT_EQ(Lines(items(700.0, 10), true), (Lines_t{"Left", "Right"}));
    // Within 0.2 and close sideways plain mode merges them as one line; 8 apart (2 S) they are
    // only joined as neighbours, which needs y within 0.01.
    EXPECT_EQ(Lines(items(690.1, 10), false), Lines_t{"LeftRight"});
    EXPECT_EQ(Lines(items(690.005, 10, 32), false), Lines_t{"Left Right"});
    EXPECT_EQ(Lines(items(690.04, 10, 32), false), (Lines_t{"Left", "Right"}));
    // No height: only equal y groups.
    EXPECT_EQ(Lines(items(690.3, 0), true), (Lines_t{"Left", "Right"}));

    // The first bucket in creation order wins: d (bottom 104, 10 high) lies near both 100 and
    // 103 (c, 2 high, made its own bucket), and joins 100.
    TqvTextItemList three = List(Item("a", 0, 98, 6, 2), Item("c", 12, 101, 6, 2), Item("d", 6, 94, 6, 10));
    EXPECT_EQ(Lines(std::move(three), true), (Lines_t{"ad", "c"}));
}

TEST(LineAnalyzer, WordGapsInsideItems)
{
    auto item = [](const std::string& Text, const std::vector<double>& Lefts) {
        auto it = Item(Text, 0, 100);
        for (size_t k = 0; k < Lefts.size(); ++k)
            it->GetCharBoundingRect()[k].SetX(Lefts[k]);
        it->CompleteBoundingRect();
        return it;
    };
    // S = 4 gives a threshold of 4 - Trunc(4 / 5) = 4; characters are 6 wide.
    struct TCase {
        std::string Text;
        std::vector<double> Lefts;
        int32_t Space;
        std::string Want;
    } cases[] = {
        {"ABC", {0, 6, 17}, kSpace, "AB C"},       // gap 5 > 4
        {"ABC", {0, 6, 16}, kSpace, "ABC"},        // gap 4
        {"AB", {0, 20}, kSpace, "A B"},            // after the first character too
        {"ABCD", {0, 6, 17, 28}, kSpace, "AB C D"},
        {"A C", {0, 6, 17}, kSpace, "A C"},        // never after a space
        {"ABC", {0, 6, 15}, 1, "ABC"},             // threshold 1 means 3.6: gap 3
        {"ABC", {0, 6, 16}, 1, "AB C"},            // gap 4 > 3.6
        {"ABC", {0, 6, 20}, 10, "ABC"},            // threshold 10 - 2 = 8: gap 8
        {"ABC", {0, 6, 21}, 10, "AB C"},           // gap 9
    };
    for (const TCase& c : cases) {
        TRun run;
        TqvTextItemList items = List(item(c.Text, c.Lefts));
        Analyse(items, false, run, c.Space);
        EXPECT_EQ(run.Lines, Lines_t{c.Want}) << c.Text << " space " << c.Space;
    }

    // An item that knows its font's space splits at half of it (TeX's tightest glue is two
    // thirds), whatever the screen measure says; kerning below that stays.
    for (const auto& [Lefts, Want] : std::vector<std::pair<std::vector<double>, std::string>>{
             {{0, 6, 16}, "AB C"}, {{0, 6, 14}, "ABC"}}) {
        TRun run;
        auto it = item("ABC", Lefts);
        it->SetSpaceWidth(6);
        TqvTextItemList items = List(std::move(it));
        Analyse(items, false, run, 100);
        EXPECT_EQ(run.Lines, Lines_t{Want});
    }

    // The inserted space sits on the character before it, one unit wider.
    TRun run;
    TqvTextItemList items = List(item("ABC", {0, 6, 17}));
    Analyse(items, false, run);
    auto* line = dynamic_cast<TqvLine*>(run.List.GetObject(0));
    ASSERT_EQ(line->GetRectSize(), 4);
    EXPECT_EQ(line->GetRect(2)->GetLeft(), 6);
    EXPECT_EQ(line->GetRect(2)->GetRight(), 13);
    EXPECT_EQ(line->GetRect(3)->GetLeft(), 17);
}

TEST(LineAnalyzer, SlantedCharactersAreSpacedByTheirAdvances)
{
    // Characters at the given advance origins, 6 along the baseline each, whose slanted boxes
    // reach 2 past the advance on both sides: neighbours' boxes overlap by 4, more than half the
    // font's space of 6, while their advances abut.
    auto slanted = [](const std::string& Text, const std::vector<double>& Origins) {
        auto it = Item(Text, 0, 100);
        for (size_t k = 0; k < Origins.size(); ++k) {
            TqvFormatingRect r(Origins[k] - 2, 100, 10, 10);
            r.SetAdvance(Origins[k], Origins[k] + 6);
            it->GetCharBoundingRect()[k] = r;
        }
        it->GetBoundingRect() = TqvFormatingRect(Origins[0] - 2, 110, 0, 0);
        it->CompleteBoundingRect();
        it->SetSpaceWidth(6);
        return it;
    };
    const struct {
        const char* Name;
        std::function<TqvTextItemList()> Items;
        std::string Want;
    } cases[] = {
        {"one item a glyph",
         [&] {
             return List(slanted("M", {0}), slanted("a", {6}), slanted("s", {12}), slanted("s", {18}),
                         slanted("a", {24}));
         },
         "Massa"},
        {"items that abut", [&] { return List(slanted("Mas", {0, 6, 12}), slanted("sa", {18, 24})); }, "Massa"},
        // The advances a space apart, the boxes only 2.
        {"items a space apart", [&] { return List(slanted("ab", {0, 6}), slanted("cd", {18, 24})); }, "ab cd"},
        {"characters a space apart", [&] { return List(slanted("abc", {0, 6, 18})); }, "ab c"},
    };
    for (const auto& c : cases)
        for (bool formatting : {false, true})
            EXPECT_EQ(Lines(c.Items(), formatting), Lines_t{c.Want}) << c.Name << (formatting ? ", formatted" : "");
}

TEST(LineAnalyzer, SuperscriptsAndSubscripts)
{
    // Superscript: "2" smaller, its bottom 4 above the base's (less than 3/4 of 10).
    {
        TqvTextItemList items = List(Item("x", 0, 100), Item("2", 6, 100, 4, 6));
        TRun run;
        Analyse(items, false, run);
        EXPECT_EQ(run.Lines, Lines_t{"x2"});
        EXPECT_EQ(items[1]->GetTextAlignment(), ftaSuperScript);
        EXPECT_EQ(items[1]->GetBoundingRect().GetY(), 110);
        EXPECT_EQ(items[1]->GetBoundingRect().GetHeight(), 10);
        EXPECT_EQ(items[1]->GetBoundingRect().GetX(), 6);
        EXPECT_EQ(items[0]->GetTextAlignment(), ftaBaseLine);
    }
    // Subscript: "2" smaller, its bottom 3 below the base's (less than 3/4 of its 6).
    {
        TqvTextItemList items = List(Item("H", 0, 100), Item("2", 6, 107, 4, 6));
        TRun run;
        Analyse(items, false, run);
        EXPECT_EQ(run.Lines, Lines_t{"H2"});
        EXPECT_EQ(items[1]->GetTextAlignment(), ftaSubScript);
        EXPECT_EQ(items[1]->GetBoundingRect().GetY(), 110);
        EXPECT_EQ(items[1]->GetBoundingRect().GetHeight(), 10);
    }
    // Too far up, or far away sideways: separate lines.
    EXPECT_EQ(Lines(List(Item("x", 0, 100), Item("2", 6, 90, 4, 6)), false), (Lines_t{"2", "x"}));
    EXPECT_EQ(Lines(List(Item("x", 0, 100), Item("2", 60, 100, 4, 6)), false), (Lines_t{"2", "x"}));
    // "x" could merge with the superscript "2" (first in the list) or with "y" (0.1 higher,
    // second); the earlier segment goes first, so "2" takes x's bottom, not y's.
    {
        TqvTextItemList items = List(Item("y", 20, 99.9), Item("x", 28, 100), Item("2", 34, 100, 4, 6));
        TRun run;
        Analyse(items, false, run);
        EXPECT_EQ(run.Lines, Lines_t{"yx2"});
        EXPECT_EQ(items[2]->GetTextAlignment(), ftaSuperScript);
        EXPECT_EQ(items[2]->GetBoundingRect().GetY(), 110);
    }
    // A superscript inside a line, between two words.
    EXPECT_EQ(Lines(List(Item("E=mc", 0, 100), Item("2", 24, 100, 4, 6), Item("!", 28, 100)), false),
              Lines_t{"E=mc2!"});
}

TEST(LineAnalyzer, LettersOfOneBaselineBandShareALine)
{
    // A heading whose initials are larger: their boxes reach 1.2 lower than the other letters'
    // on the same baseline (110). The items as the device records them: "T" alone, "HE " with
    // the larger "P" after a font switch, then "ONDS".
    auto heading = [](double Shift) {
        auto initial = Item("T", 0, 96, 8, 16);
        initial->SetBaseline(110);
        auto middle = Item("HE P", 8, 100, 6, 11);
        middle->GetCharBoundingRect()[3] = TqvFormatingRect(26, 96, 8, 16);
        middle->CompleteBoundingRect();
        middle->SetBaseline(110);
        auto rest = Item("ONDS", 34, 100 + Shift, 6, 11);
        rest->SetBaseline(110 + Shift);
        return List(std::move(initial), std::move(middle), std::move(rest));
    };
    for (bool formatting : {false, true})
        EXPECT_EQ(Lines(heading(0), formatting), Lines_t{"THE PONDS"}) << formatting;
    // A band is a tenth of the letters' height: 1.0 off stays on the line, 1.5 off does not
    // (without baselines 0.3 off is a line of its own, LineGrouping).
    auto pair = [](double Offset) {
        auto left = Item("Left", 0, 690, 6, 10);
        left->SetBaseline(698);
        auto right = Item("Right", 24, 690 + Offset, 6, 10);
        right->SetBaseline(698 + Offset);
        return List(std::move(left), std::move(right));
    };
    EXPECT_EQ(Lines(pair(0.3), false), Lines_t{"LeftRight"});
    EXPECT_EQ(Lines(pair(1.0), false), Lines_t{"LeftRight"});
    EXPECT_EQ(Lines(pair(1.5), false), (Lines_t{"Left", "Right"}));
}

TEST(LineAnalyzer, GlyphsDrawnBackOverTheirLetterContinueTheWord)
{
    // "a" 8 wide from 0, a sign of no width drawn back at 5.5 over it, "b" at the pen (8): the
    // word goes on; measured from the sign, "b" would stand 2.5 off, past half the space of 3.
    auto glyph = [](double Left, double Width) { return TqvFormatingRect(Left, 100, Width, 10); };
    auto run = [&](const std::string& Text, std::vector<TqvFormatingRect> Rects) {
        auto item = Item(Text, Rects.front().GetX(), 100);
        item->GetCharBoundingRect() = std::move(Rects);
        item->CompleteBoundingRect();
        item->SetSpaceWidth(3);
        return item;
    };
    // One item (a TJ with numbers moving back and forth), and one item per glyph (a Tm each).
    EXPECT_EQ(Lines(List(run("a^b c", {glyph(0, 8), glyph(5.5, 0), glyph(8, 7), glyph(15, 3), glyph(18, 7)})), false),
              Lines_t{"a^b c"});
    for (bool formatting : {false, true})
        EXPECT_EQ(Lines(List(run("a", {glyph(0, 8)}), run("^", {glyph(5.5, 0)}), run("b", {glyph(8, 7)}),
                             run("c", {glyph(18, 7)})),
                        formatting),
                  Lines_t{"a^b c"})
            << formatting;
    // An item that ends with its sign ends where the letter does, and a sign of its own leaves
    // the gap measured from the letter: "b" 1 after it is no word apart, nor (formatting) a
    // space's worth of fill, as 8.5 after the sign would be.
    for (bool formatting : {false, true}) {
        EXPECT_EQ(Lines(List(run("a^", {glyph(0, 8), glyph(0.5, 0)}), run("b", {glyph(9, 7)})), formatting),
                  Lines_t{"a^b"})
            << formatting;
        EXPECT_EQ(Lines(List(run("a", {glyph(0, 8)}), run("^", {glyph(0.5, 0)}), run("b", {glyph(9, 7)})), formatting),
                  Lines_t{"a^b"})
            << formatting;
    }
    // Two signs over one letter, then a sign reaching past the letter by more than the slack:
    // that one is a glyph of its own, and "b" follows it.
    EXPECT_EQ(Lines(List(run("a", {glyph(0, 8)}), run("^", {glyph(5.5, 0)}), run("~", {glyph(6, 2)}),
                         run("b", {glyph(8, 7)})),
                    false),
              Lines_t{"a^~b"});
    EXPECT_EQ(Lines(List(run("a", {glyph(0, 8)}), run("^", {glyph(5.5, 4)}), run("b", {glyph(12.5, 7)})), false),
              Lines_t{"a ^ b"});

    // What covers: on the glyph's line, from its advance's start to the reach (a twentieth of the
    // height of slack).
    TqvWordReach word;
    EXPECT_FALSE(word.Follow(glyph(0, 8)));
    const struct {
        TqvFormatingRect R;
        bool Covers;
    } cases[] = {
        {glyph(5.5, 0), true}, {glyph(8, 0), true},     {glyph(8.4, 0), true},  {glyph(8.6, 0), false},
        {glyph(-0.6, 4), false}, {glyph(0, 8), true},   {glyph(8, 7), false},   {TqvFormatingRect(2, 112, 4, 10), false},
        {TqvFormatingRect(2, 104, 4, 10), true},        {TqvFormatingRect(2, 106, 4, 10), false},
    };
    for (const auto& c : cases)
        EXPECT_EQ(word.Covers(c.R), c.Covers) << c.R.GetX() << "," << c.R.GetY() << " " << c.R.GetWidth();
    EXPECT_TRUE(word.Follow(glyph(5.5, 0)));
    EXPECT_EQ(word.GetAdvanceReach(), 8);
    EXPECT_FALSE(word.Follow(glyph(8, 7)));
    EXPECT_EQ(word.GetAdvanceReach(), 15);
}

TEST(LineAnalyzer, OverlappingAndRotatedItems)
{
    // Text painted twice a little offset (fake bold) stays on one line.
    EXPECT_EQ(Lines(List(Item("Bold", 0, 100), Item("Bold", 0.5, 100)), false), Lines_t{"BoldBold"});

    // A vertical run: one item whose characters stack downwards; it stays one line with
    // its own rectangles.
    auto vertical = std::make_unique<TqvFormatingTextElement>();
    vertical->SetText(u"UP");
    vertical->GetCharBoundingRect() = {TqvFormatingRect(50, 200, 10, 6), TqvFormatingRect(50, 206, 10, 6)};
    vertical->GetBoundingRect() = TqvFormatingRect(50, 206, 0, 0);
    vertical->CompleteBoundingRect();
    TRun run;
    TqvTextItemList items = List(std::move(vertical), Item("side", 100, 196));
    Analyse(items, false, run);
    EXPECT_EQ(run.Lines, (Lines_t{"UP", "side"}));
    auto* line = dynamic_cast<TqvLine*>(run.List.GetObject(0));
    EXPECT_EQ(line->GetRect(1)->GetTop(), 206);
}

TEST(LineAnalyzer, HostileItems)
{
    // NaN, infinite and huge coordinates; items without rectangles or font; text and rectangle
    // counts that disagree. Nothing may crash and NaN boxes sort after all others.
    TqvTextItemList items;
    items.push_back(Item("nan", kNaN, kNaN));
    items.push_back(Item("inf", kInf, 100));
    items.push_back(Item("ninf", -kInf, -kInf));
    items.push_back(Item("huge", 1e308, 1e308, 1e308, 1e308));
    items.push_back(Item("ok", 0, 100));
    auto bare = std::make_unique<TqvFormatingTextElement>();
    bare->SetText(u"bare");
    items.push_back(std::move(bare));
    auto short_ = Item("abcdef", 0, 300);
    short_->GetCharBoundingRect().resize(2);
    items.push_back(std::move(short_));
    items.push_back(Item("nan2", 5, kNaN));

    TqvWideStringList list;
    TqvLineAnalyzer analyzer(&items, &list);
    analyzer.SetSpaceWidthMeasure([](const TqvFont*) { return kSpace; });
    analyzer.Analyze();
    ASSERT_GE(list.GetCount(), 2);
    EXPECT_EQ(N(list.GetString(list.GetCount() - 2)), "nan");
    EXPECT_EQ(N(list.GetString(list.GetCount() - 1)), "nan2");
    std::string all;
    for (int64_t i = 0; i < list.GetCount(); ++i)
        all += N(list.GetString(i)) + "/";
    for (const char* word : {"inf", "ninf", "huge", "ok", "bare", "abcdef"})
        EXPECT_NE(all.find(word), std::string::npos) << word << " in " << all;

    // The same in formatting mode, with the default measurement and a null font.
    TqvTextItemList again;
    again.push_back(Item("nan", kNaN, kNaN));
    again.push_back(Item("x", 0, 100, 1e308, kInf));
    again.back()->SetFont(nullptr);
    again.push_back(Item("y", 1e308, 100, 1e308, 1e308));
    TqvWideStringList list2;
    TqvLineAnalyzer formatting(&again, &list2);
    formatting.SetNeedFormatting(true);
    formatting.Analyze();
    EXPECT_EQ(list2.GetCount(), 3);
}

TEST(LineAnalyzer, StandardSpaceWidth)
{
    // Whole pixels of a 96 dpi screen: the font's pixel height first, then the advance.
    struct TCase {
        const char* Name;
        int Size;
        int32_t Want;
    } cases[] = {
        {"Helvetica", 12, 4},    // 16 px x 0.278
        {"Arial", 36, 13},       // 48 px x 0.278
        {"CourierNew", 10, 8},   // 13 px x 0.6
        {"TimesNewRoman", 24, 8}, // 32 px x 0.25
        {"Helvetica", 0, 0},
        {"Helvetica", -12, 4},
        {"Helvetica", std::numeric_limits<int>::min(), 796000606},
    };
    for (const TCase& c : cases) {
        TqvFont font(c.Name, c.Size, TFontStyles{}, 0);
        EXPECT_EQ(StandardSpaceWidth(&font), c.Want) << c.Name << " " << c.Size;
    }
    EXPECT_EQ(StandardSpaceWidth(nullptr), 3); // the default font: 8 points
}

TEST(LineList, Functions)
{
    auto* list = new TqvWideStringList;
    auto line = std::make_unique<TqvLine>();
    line->SetText(u"abcde");
    const double rects[5][4] = {
        {0, 0, 1, 1}, {1, 0, 2, 1}, {10.2, 20.7, 15.9, 30.1}, {-0.5, -1.5, 1e300, kNaN}, {3, 3, 3, 3}};
    for (const auto& r : rects)
        line->AddRect(std::make_unique<TqvPDRect>(r[0], r[1], r[2], r[3]));
    list->AddObject(u"abcde", line.release());
    list->Add(u"no object");
    list->AddObject(u"other", new TqvWideStringList);

    TRect r;
    EXPECT_TRUE(GetLineCharRect(list, 0, 3, r));
    EXPECT_EQ(r, (TRect{10, 20, 16, 31}));
    EXPECT_TRUE(GetLineCharRect(list, 0, 4, r));
    EXPECT_EQ(r, (TRect{-1, -2, std::numeric_limits<int32_t>::max(), 0}));

    // Missing line or object: false, R untouched.
    const TRect marker{7, 7, 7, 7};
    for (auto [l, n] : std::vector<std::pair<int64_t, int64_t>>{{-1, 1}, {1, 1}, {2, 1}, {3, 1}, {99, 1}}) {
        r = marker;
        EXPECT_FALSE(GetLineCharRect(list, l, n, r)) << l;
        EXPECT_EQ(r, marker) << l;
    }
    r = marker;
    EXPECT_FALSE(GetLineCharRect(nullptr, 0, 1, r));
    EXPECT_EQ(r, marker);
    // No such character: false, R cleared.
    for (int64_t n : {0, 6, -3}) {
        r = marker;
        EXPECT_FALSE(GetLineCharRect(list, 0, n, r)) << n;
        EXPECT_EQ(r, TRect{}) << n;
    }

    WideString s = u"junk";
    GetLineText(s, list, 0);
    EXPECT_EQ(s, u"abcde");
    for (int64_t n : {-1, 3, 4}) {
        s = u"junk";
        GetLineText(s, list, n);
        EXPECT_TRUE(s.empty()) << n;
    }
    s = u"junk";
    GetLineText(s, nullptr, 0);
    EXPECT_TRUE(s.empty());

    EXPECT_TRUE(FreeLineList(list));
    EXPECT_EQ(list, nullptr);
    EXPECT_TRUE(FreeLineList(list));
}

// A line of right-to-left letters comes off the page in the order its glyphs stand; it reads in the
// order it is written: right-to-left runs turned, left-to-right words and numbers in them kept, the
// line's direction that of most of its letters. A glyph's characters (a ligature) and a vowel point
// drawn on its own over its letter stay with the letter, and every character keeps its glyph's box.
TEST(LineAnalyzer, RightToLeftRunsReadInWritingOrder)
{
    const struct {
        // Glyphs left to right, 6 wide each; the characters of one glyph share its box.
        std::vector<std::u16string> Glyphs;
        std::u16string Read;
    } cases[] = {
        {{u"ם", u"ו", u"ל", u"ש", u" ", u"ם", u"ל", u"ו", u"ע"}, u"עולם שלום"},
        {{u"H", u"e", u"l", u"l", u"o", u" ", u"ם", u"ו", u"ל", u"ש", u" ", u"w", u"o", u"r", u"l", u"d"},
         u"Hello שלום world"},
        {{u"1", u"2", u"3", u" ", u"ם", u"ו", u"ל", u"ש"}, u"שלום 123"},
        // Lam-alef, one glyph whose text is in writing order.
        {{u"م", u"لا", u"س"}, u"سلام"},
        // A holam drawn by itself after its vav.
        {{u"ם", u"ו", u"\u05B9", u"ל", u"ש"}, u"שלו\u05B9ם"},
        // A glyph a producer's map gives letters of both directions reads as the letter it shows last.
        {{u"حب h", u"a", u"b", u" ", u"حب"}, u"حب حب hab"},
        {{u"a", u"b", u"c"}, u"abc"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(WideToUtf8(c.Read));
        auto item = std::make_unique<TqvFormatingTextElement>();
        WideString text;
        for (size_t g = 0; g < c.Glyphs.size(); ++g)
            for (char16_t u : c.Glyphs[g]) {
                text += u;
                item->GetCharBoundingRect().emplace_back(6.0 * static_cast<double>(g), 100, 6, 10);
            }
        item->SetText(text);
        item->SetFont(std::make_unique<TqvFont>("Helvetica", 12, TFontStyles{}, 0));
        item->GetBoundingRect() = TqvFormatingRect(0, 110, 0, 0);
        item->CompleteBoundingRect();
        TRun run;
        TqvTextItemList items = List(std::move(item));
        Analyse(items, false, run);
        ASSERT_EQ(run.List.GetCount(), 1);
        const WideString read = run.List.GetString(0);
        EXPECT_EQ(read, WideString(c.Read));
        // Each character read stands in the box of the glyph it came from.
        auto* line = dynamic_cast<TqvLine*>(run.List.GetObject(0));
        for (size_t k = 0; k < read.size(); ++k) {
            const auto g = static_cast<size_t>(line->GetRect(static_cast<int64_t>(k))->GetLeft() / 6);
            ASSERT_LT(g, c.Glyphs.size());
            EXPECT_NE(c.Glyphs[g].find(read[k]), std::u16string::npos) << k;
        }
    }
}
