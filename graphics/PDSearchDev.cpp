#include "graphics/PDSearchDev.h"

#include <algorithm>
#include <array>
#include <bit>
#include <cctype>
#include <cmath>
#include <cstdint>
#include <limits>
#include <map>
#include <numbers>
#include <string>
#include <string_view>

#include "core/PDRect.h"
#include "core/PDArray.h"
#include "core/PDDictionary.h"
#include "core/PDName.h"
#include "core/PDReal.h"
#include "core/PDInteger.h"
#include "fonts/PD8bitFont.h"
#include "fonts/PDAdobeGlyphList.h"
#include "fonts/PDBuiltInFontMap.h"
#include "fonts/PDCIDFont.h"
#include "fonts/PDCMap.h"
#include "fonts/PDCMapParser.h"
#include "fonts/PDFont.h"
#include "fonts/qvFont.h"
#include "platform/base/RtlStreams.h"
#include "platform/base/Shaper.h"
#include "graphics/PDContentStream.h"
#include "graphics/PDForm.h"
#include "graphics/PDState.h"

namespace qv {

namespace {

using TItem = TqvFormatingTextElement;

TqvPDDictionary* AsDictionary(TqvPDBaseObject* Object)
{
    return Object && Object->IsDict() ? static_cast<TqvPDDictionary*>(Object) : nullptr;
}


// Orders by key with NaN after every number, so sorting stays well defined on damaged boxes.
bool KeyLess(double A, double B)
{
    if (std::isnan(A))
        return false;
    if (std::isnan(B))
        return true;
    return A < B;
}

// Where an item stands on its line: its baseline where the device gave it, else the bottom of its
// first character.
double LineY(const TItem* Item)
{
    const double b = Item->GetBaseline();
    return std::isfinite(b) ? b : Item->GetBoundingRect().GetY();
}

bool XLess(const TItem* A, const TItem* B)
{
    return KeyLess(A->GetBoundingRect().GetX(), B->GetBoundingRect().GetX());
}

void SortByX(std::vector<TItem*>& Items)
{
    // Stable, so items with equal X keep their order.
    std::stable_sort(Items.begin(), Items.end(), XLess);
}

// Adds From's items to Into's, both in X order, as a stable sort of the two lists joined would
// order them; answers the work done (a plain append when From lies wholly to the right).
int64_t MergeByX(std::vector<TItem*>& Into, const std::vector<TItem*>& From)
{
    const size_t middle = Into.size();
    Into.insert(Into.end(), From.begin(), From.end());
    const auto mid = Into.begin() + static_cast<std::ptrdiff_t>(middle);
    if (middle == 0 || From.empty() || !XLess(From.front(), Into[middle - 1]))
        return static_cast<int64_t>(From.size());
    std::inplace_merge(Into.begin(), mid, Into.end(), XLess);
    return static_cast<int64_t>(Into.size());
}

// The y values of the segments in list order, answering which is the first inside a window:
// a tree of minima and maxima over positions, so segments far off in y are passed over by the
// thousand. A NaN value (or a merged segment) is never inside any window.
class TWindowIndex {
public:
    explicit TWindowIndex(const std::vector<double>& Ys)
    {
        while (FLeaves < Ys.size())
            FLeaves *= 2;
        FMin.assign(2 * FLeaves, kNone);
        FMax.assign(2 * FLeaves, -kNone);
        for (size_t k = 0; k < Ys.size(); ++k)
            Put(FLeaves + k, Ys[k]);
        for (size_t n = FLeaves - 1; n >= 1; --n)
            Pull(n);
    }

    void Set(size_t Pos, double Y)
    {
        size_t n = FLeaves + Pos;
        Put(n, Y);
        for (n /= 2; n >= 1; n /= 2)
            Pull(n);
    }

    // The first position in [From, To) whose value V has Lo < V < Hi; To when there is none.
    // Every tree node looked at is added to Visits.
    size_t First(size_t From, size_t To, double Lo, double Hi, int64_t& Visits) const
    {
        size_t found = Find(1, 0, FLeaves, From, To, Lo, Hi, Visits);
        return found < To ? found : To;
    }

private:
    static constexpr double kNone = std::numeric_limits<double>::infinity();

    void Put(size_t Node, double Y)
    {
        FMin[Node] = std::isnan(Y) ? kNone : Y;
        FMax[Node] = std::isnan(Y) ? -kNone : Y;
    }
    void Pull(size_t Node)
    {
        FMin[Node] = std::min(FMin[2 * Node], FMin[2 * Node + 1]);
        FMax[Node] = std::max(FMax[2 * Node], FMax[2 * Node + 1]);
    }
    size_t Find(size_t Node, size_t L, size_t R, size_t From, size_t To, double Lo, double Hi, int64_t& Visits) const
    {
        if (R <= From || L >= To)
            return SIZE_MAX;
        ++Visits;
        if (!(FMax[Node] > Lo) || !(FMin[Node] < Hi))
            return SIZE_MAX;
        if (R - L == 1)
            return L;
        const size_t mid = L + (R - L) / 2;
        const size_t left = Find(2 * Node, L, mid, From, To, Lo, Hi, Visits);
        return left != SIZE_MAX ? left : Find(2 * Node + 1, mid, R, From, To, Lo, Hi, Visits);
    }

    size_t FLeaves = 1;
    std::vector<double> FMin;
    std::vector<double> FMax;
};

// Drops the segments a merge emptied.
template <typename T>
void Compact(std::vector<T>& Segments)
{
    Segments.erase(std::remove(Segments.begin(), Segments.end(), nullptr), Segments.end());
}

// The rectangle of a character inserted after R: same corner, one unit wider.
TqvFormatingRect InsertedRect(const TqvFormatingRect& R)
{
    return TqvFormatingRect(R.GetX(), R.GetY(), R.GetWidth() + 1.0, R.GetHeight());
}

// The last character rectangle of an item; an item without any stands in with its box.
TqvFormatingRect LastCharRect(const TItem& Item)
{
    const auto& rects = Item.GetCharBoundingRect();
    if (!rects.empty())
        return rects.back();
    const TqvFormatingRect& box = Item.GetBoundingRect();
    return TqvFormatingRect(box.GetRight(), box.GetY() - box.GetHeight(), 0, box.GetHeight());
}

// Appends Count copies of C to P's text, each with its rectangle.
void AppendFill(TItem& P, char16_t C, int Count)
{
    for (int k = 0; k < Count; ++k) {
        TqvFormatingRect r = InsertedRect(LastCharRect(P));
        P.SetText(P.GetText() + C);
        P.GetCharBoundingRect().push_back(r);
    }
}

int32_t SaturateInt32(double Value)
{
    if (std::isnan(Value))
        return 0;
    if (Value <= static_cast<double>(std::numeric_limits<int32_t>::min()))
        return std::numeric_limits<int32_t>::min();
    if (Value >= static_cast<double>(std::numeric_limits<int32_t>::max()))
        return std::numeric_limits<int32_t>::max();
    return static_cast<int32_t>(Value);
}

bool Contains(const AnsiString& Name, std::string_view Part)
{
    auto it = std::search(Name.begin(), Name.end(), Part.begin(), Part.end(), [](char A, char B) {
        return std::tolower(static_cast<unsigned char>(A)) == std::tolower(static_cast<unsigned char>(B));
    });
    return it != Name.end();
}

// Whether Text holds a character of a right-to-left script (Hebrew, Arabic and their kin): lines
// without one are read as they stand.
bool HasRightToLeft(const WideString& Text)
{
    return std::any_of(Text.begin(), Text.end(), [](char16_t C) {
        return (C >= 0x0590 && C <= 0x08FF) || (C >= 0xFB1D && C <= 0xFDFF) || (C >= 0xFE70 && C <= 0xFEFE) ||
               C == 0xD802 || C == 0xD803 || C == 0xD83A || C == 0xD83B;
    });
}

bool SameRect(const TqvPDRect* A, const TqvPDRect* B)
{
    return A && B && A->GetLeft() == B->GetLeft() && A->GetTop() == B->GetTop() && A->GetRight() == B->GetRight() &&
           A->GetBottom() == B->GetBottom();
}

// A line comes off the page in the order its glyphs stand, left to right; its right-to-left runs
// are turned into the order they are read (the line's bidirectional levels). A glyph's characters
// (a ligature, a surrogate pair) and the marks set after it stay together and in their order, and
// every character keeps its rectangle.
void ReadInOrder(WideString& Text, std::unique_ptr<TqvLine>& Line)
{
    std::u32string points;
    std::vector<size_t> starts;
    for (size_t i = 0; i < Text.size(); ++i) {
        char32_t c = Text[i];
        starts.push_back(i);
        if (c >= 0xD800 && c <= 0xDBFF && i + 1 < Text.size() && Text[i + 1] >= 0xDC00 && Text[i + 1] <= 0xDFFF) {
            c = 0x10000 + ((c - 0xD800) << 10) + (Text[i + 1] - 0xDC00);
            ++i;
        }
        points.push_back(c);
    }
    const std::vector<uint8_t> levels = SeenLineBidiLevels(points);
    if (levels.size() != points.size() || Line->GetRectSize() != static_cast<int64_t>(Text.size()))
        return;
    // Clusters: where each starts in Text, and its level: that of its last character other than a
    // space, which for a glyph standing for letters of both directions is the one it shows last.
    std::vector<size_t> clusters;
    std::vector<uint8_t> clusterLevels;
    for (size_t p = 0; p < points.size(); ++p) {
        const size_t at = starts[p];
        const bool joins = p > 0 && (IsBidiNonSpacingMark(points[p]) ||
                                     SameRect(Line->GetRect(static_cast<int64_t>(at)),
                                              Line->GetRect(static_cast<int64_t>(starts[p - 1]))));
        if (!joins) {
            clusters.push_back(at);
            clusterLevels.push_back(levels[p]);
        } else if (points[p] != U' ') {
            clusterLevels.back() = levels[p];
        }
    }
    const std::vector<size_t> order = BidiVisualOrder(clusterLevels);
    WideString read;
    read.reserve(Text.size());
    auto turned = std::make_unique<TqvLine>();
    turned->SetYFactor(Line->getYFactor());
    for (const size_t k : order) {
        const size_t end = k + 1 < clusters.size() ? clusters[k + 1] : Text.size();
        for (size_t u = clusters[k]; u < end; ++u) {
            read += Text[u];
            const TqvPDRect* r = Line->GetRect(static_cast<int64_t>(u));
            turned->AddRect(r->GetLeft(), r->GetTop(), r->GetRight(), r->GetBottom());
        }
    }
    Text = std::move(read);
    Line = std::move(turned);
}

} // namespace

// ---- text items ------------------------------------------------------------------------------

TqvFormatingTextElement::TqvFormatingTextElement() = default;
TqvFormatingTextElement::~TqvFormatingTextElement() = default;

void TqvFormatingTextElement::SetFont(std::unique_ptr<TqvFont> Value)
{
    FFont = std::move(Value);
}

void TqvFormatingTextElement::SetDirection(double Degrees)
{
    FDirection = Degrees;
    const double a = Degrees * std::numbers::pi / 180;
    FCos = std::cos(a);
    FSin = std::sin(a);
    // Exact values for the quarter turns, so their frames add no rounding.
    if (std::fmod(Degrees, 90) == 0) {
        FCos = std::nearbyint(FCos);
        FSin = std::nearbyint(FSin);
    }
}

TqvFormatingRect TqvFormatingTextElement::ToFrame(const TqvFormatingRect& R) const
{
    if (FDirection == 0)
        return R;
    return Turn(R, FCos, -FSin);
}

TqvFormatingRect TqvFormatingTextElement::ToPage(const TqvFormatingRect& R) const
{
    if (FDirection == 0)
        return R;
    return Turn(R, FCos, FSin);
}

TqvFormatingRect TqvFormatingTextElement::Turn(const TqvFormatingRect& R, double Cos, double Sin)
{
    double left = 0, top = 0, right = 0, bottom = 0;
    bool first = true;
    for (double x : {R.GetLeft(), R.GetRight()})
        for (double y : {R.GetTop(), R.GetBottom()}) {
            const double u = x * Cos - y * Sin;
            const double v = x * Sin + y * Cos;
            left = first ? u : std::min(left, u);
            right = first ? u : std::max(right, u);
            top = first ? v : std::min(top, v);
            bottom = first ? v : std::max(bottom, v);
            first = false;
        }
    return TqvFormatingRect(left, top, right - left, bottom - top);
}

void TqvFormatingTextElement::CompleteBoundingRect()
{
    if (FCharBoundingRect.empty())
        return;
    const TqvFormatingRect& front = FCharBoundingRect.front();
    FWord.Clear();
    double height = front.GetHeight();
    for (const TqvFormatingRect& r : FCharBoundingRect) {
        FWord.Follow(r);
        if (height < r.GetHeight())
            height = r.GetHeight();
    }
    // A last glyph drawn back over the one before it leaves the item ending where that one does.
    FBoundingRect.SetWidth(FWord.GetRightReach() - front.GetLeft());
    FBoundingRect.SetAdvance(FBoundingRect.GetLeft() + (front.GetAdvanceLeft() - front.GetLeft()),
                             FBoundingRect.GetRight() - (FWord.GetRightReach() - FWord.GetAdvanceReach()));
    FBoundingRect.SetHeight(height);
}

void TqvFormatingTextElement::AddCharRect(const TqvFormatingRect& R)
{
    FCharBoundingRect.push_back(R);
    FWord.Follow(R);
}

bool TqvWordReach::Covers(const TqvFormatingRect& R) const
{
    if (!FStarted)
        return false;
    // Half the taller box: a smaller glyph reaching only partly into a taller one's box (a label
    // set over an arrow, a letter beside a dropped initial) stands apart from it.
    const double shorter = std::min(FBase.GetHeight(), R.GetHeight());
    const double taller = std::max(FBase.GetHeight(), R.GetHeight());
    const double overlap = std::min(FBase.GetBottom(), R.GetBottom()) - std::max(FBase.GetTop(), R.GetTop());
    if (!(shorter > 0) || !(overlap >= 0.5 * taller))
        return false;
    const double slack = kSlack * std::max(FBase.GetHeight(), R.GetHeight());
    return R.GetAdvanceLeft() >= FBase.GetAdvanceLeft() - slack && R.GetAdvanceRight() <= FAdvanceReach + slack;
}

void TqvWordReach::Extend(const TqvWordReach& Later)
{
    if (!Later.FStarted)
        return;
    if (!FStarted || Later.FAdvanceReach > FAdvanceReach)
        FBase = Later.FBase;
    FAdvanceReach = FStarted ? std::max(FAdvanceReach, Later.FAdvanceReach) : Later.FAdvanceReach;
    FRightReach = FStarted ? std::max(FRightReach, Later.FRightReach) : Later.FRightReach;
    FStarted = true;
}

bool TqvWordReach::Follow(const TqvFormatingRect& R)
{
    if (Covers(R)) {
        FAdvanceReach = std::max(FAdvanceReach, R.GetAdvanceRight());
        FRightReach = std::max(FRightReach, R.GetRight());
        return true;
    }
    FStarted = true;
    FBase = R;
    FAdvanceReach = R.GetAdvanceRight();
    FRightReach = R.GetRight();
    return false;
}

// ---- glyphs drawn over glyphs ----------------------------------------------------------------

bool TqvDrawnGlyphs::Overprints(const TqvFormatingRect& A, const TqvFormatingRect& B)
{
    // Its advance a tenth of the height along and a part of its width, its box a fifth across.
    const double h = std::max(A.GetHeight(), B.GetHeight());
    const double w = std::max(A.GetAdvanceRight() - A.GetAdvanceLeft(), B.GetAdvanceRight() - B.GetAdvanceLeft());
    const double along = std::min(0.1 * h, std::max(kAdvancePart * w, 1e-3 * h));
    return h > 0 && std::fabs(A.GetAdvanceLeft() - B.GetAdvanceLeft()) <= along
        && std::fabs(A.GetAdvanceRight() - B.GetAdvanceRight()) <= along
        && std::fabs(A.GetBottom() - B.GetBottom()) <= 0.2 * h && std::fabs(A.GetHeight() - B.GetHeight()) <= 0.2 * h;
}

namespace {

// The scale of the grid a glyph of height H is kept in: cells 2^Scale wide, twice H at least, so
// that a copy's tolerances (Overprints) seldom reach into a neighbouring cell. Read off the
// exponent of H, which is a normal number here.
bool GridScale(double H, int& Scale)
{
    if (!(H >= 1e-30 && H <= 1e30))
        return false;
    Scale = static_cast<int>((std::bit_cast<uint64_t>(H) >> 52) & 0x7FF) - 1021;
    return true;
}

// 2^-Scale, for the scales GridScale gives.
double CellsPerUnit(int Scale)
{
    return std::bit_cast<double>(static_cast<uint64_t>(1023 - Scale) << 52);
}

// Places far out of any page are not kept.
bool OnGrid(double X, double Y)
{
    constexpr double kFar = 1e12;
    return std::fabs(X) <= kFar && std::fabs(Y) <= kFar;
}

} // namespace

uint32_t TqvDrawnGlyphs::TextKey(const WideString& Text)
{
    uint32_t h = 0x811C9DC5u;
    for (char16_t c : Text)
        h = (h ^ c) * 0x01000193u;
    return h;
}

uint32_t TqvDrawnGlyphs::CellKey(uint32_t Text, int Scale, int64_t X, int64_t Y)
{
    uint64_t h = ((uint64_t{Text} << 8) ^ static_cast<uint8_t>(Scale)) * 0x9E3779B97F4A7C15ULL;
    h ^= static_cast<uint64_t>(X) * 0xC2B2AE3D27D4EB4FULL;
    h ^= static_cast<uint64_t>(Y) * 0x165667B19E3779F9ULL;
    h ^= h >> 29;
    h *= 0xBF58476D1CE4E5B9ULL;
    const auto key = static_cast<uint32_t>(h >> 32);
    return key ? key : 1;
}

size_t TqvDrawnGlyphs::SlotOf(uint32_t Cell) const
{
    const size_t mask = FSlots.size() - 1;
    size_t i = Cell & mask;
    while (FSlots[i].Cell != 0 && FSlots[i].Cell != Cell)
        i = (i + 1) & mask;
    return i;
}

template <typename F>
void TqvDrawnGlyphs::ForEachMatch(const WideString& Text, uint32_t Key, const TqvFormatingRect& Box, double Direction,
                                  F&& Match) const
{
    const double h = Box.GetHeight(), x = Box.GetAdvanceLeft(), y = Box.GetBottom();
    int low = 0, high = 0;
    if (FPlaces.empty() || !OnGrid(x, y) || !GridScale(0.8 * h, low) || !GridScale(1.25 * h, high))
        return;
    // A copy up to a fifth smaller or a quarter larger is kept in one of two grids, within
    // Overprints' tolerances of this place: one cell mostly, two each way at most.
    const double dx = 0.125 * h, dy = 0.25 * h;
    for (int scale = low; scale <= high; ++scale) {
        const double unit = CellsPerUnit(scale);
        const auto x0 = static_cast<int64_t>(std::floor((x - dx) * unit));
        const auto x1 = static_cast<int64_t>(std::floor((x + dx) * unit));
        const auto y0 = static_cast<int64_t>(std::floor((y - dy) * unit));
        const auto y1 = static_cast<int64_t>(std::floor((y + dy) * unit));
        for (int64_t cx = x0; cx <= x1; ++cx)
            for (int64_t cy = y0; cy <= y1; ++cy) {
                int probes = 0;
                for (uint32_t g = FSlots[SlotOf(CellKey(Key, scale, cx, cy))].Head; g != 0 && probes < kMaxProbe;
                     g = FPlaces[g - 1].Next, ++probes) {
                    const TPlace& place = FPlaces[g - 1];
                    const TqvFormatingTextElement& item = *FItems[place.Item];
                    if (place.Len == Text.size() && item.GetDirection() == Direction &&
                        item.GetText().compare(place.Pos, place.Len, Text) == 0 &&
                        Overprints(item.GetCharBoundingRect()[place.Pos], Box) && Match(g))
                        return;
                }
            }
    }
}

bool TqvDrawnGlyphs::Find(const WideString& Text, uint32_t Key, const TqvFormatingRect& Box, double Direction) const
{
    bool found = false;
    ForEachMatch(Text, Key, Box, Direction, [&found](uint32_t) { return found = true; });
    return found;
}

void TqvDrawnGlyphs::FindAll(const WideString& Text, uint32_t Key, const TqvFormatingRect& Box, double Direction,
                             std::vector<uint32_t>& Ids) const
{
    size_t found = 0;
    ForEachMatch(Text, Key, Box, Direction, [&](uint32_t Id) {
        Ids.push_back(Id);
        return ++found >= kMaxMatches;
    });
}

uint32_t TqvDrawnGlyphs::Before(uint32_t Id) const
{
    // A few spaces at most stand between two glyphs of one run.
    constexpr int kMaxSpaces = 8;
    if (Id == 0 || Id > FPlaces.size())
        return 0;
    uint32_t g = Id - 1;
    for (int spaces = 0; g != 0 && FPlaces[g - 1].Space; ++spaces) {
        if (spaces == kMaxSpaces)
            return 0;
        --g;
    }
    return g;
}

void TqvDrawnGlyphs::Add(uint32_t Key, const TqvFormatingRect& Box, size_t Item, size_t Pos, size_t Len)
{
    const double x = Box.GetAdvanceLeft(), y = Box.GetBottom();
    int scale = 0;
    if (FPlaces.size() >= kMaxGlyphs || !GridScale(Box.GetHeight(), scale) || !OnGrid(x, y))
        return;
    if (2 * (FCells + 1) > FSlots.size())
        Grow();
    const double unit = CellsPerUnit(scale);
    const uint32_t cell =
        CellKey(Key, scale, static_cast<int64_t>(std::floor(x * unit)), static_cast<int64_t>(std::floor(y * unit)));
    TSlot& slot = FSlots[SlotOf(cell)];
    if (slot.Cell == 0) {
        slot.Cell = cell;
        ++FCells;
    }
    const WideString& text = FItems[Item]->GetText();
    const bool space = Len == 1 && Pos < text.size() && text[Pos] == u' ';
    FPlaces.push_back(
        {static_cast<uint32_t>(Item), static_cast<uint32_t>(Pos), static_cast<uint32_t>(Len), slot.Head, space});
    slot.Head = static_cast<uint32_t>(FPlaces.size());
}

void TqvDrawnGlyphs::Grow()
{
    std::vector<TSlot> slots(std::max<size_t>(4096, 2 * FSlots.size()));
    slots.swap(FSlots);
    for (const TSlot& slot : slots)
        if (slot.Cell != 0)
            FSlots[SlotOf(slot.Cell)] = slot;
}

void TqvDrawnGlyphs::Clear()
{
    FPlaces.clear();
    FSlots.clear();
    FCells = 0;
}

// ---- lines -----------------------------------------------------------------------------------

TqvLine::TqvLine() = default;
TqvLine::~TqvLine() = default;

const TqvPDRect* TqvLine::GetRect(int64_t Index) const
{
    if (Index < 0 || Index >= GetRectSize())
        return nullptr;
    return &FRects[static_cast<size_t>(Index)];
}

void TqvLine::AddRect(std::unique_ptr<TqvPDRect> aRect, int64_t /*Index*/)
{
    if (aRect)
        AddRect(aRect->GetLeft(), aRect->GetTop(), aRect->GetRight(), aRect->GetBottom());
}

void TqvLine::AddRect(double ALeft, double ATop, double ARight, double ABottom)
{
    FRects.emplace_back(ALeft, ATop, ARight, ABottom);
}

void TqvLine::AddFont(std::unique_ptr<TqvFont> AFont)
{
    FFonts.push_back(std::move(AFont));
}

// ---- space widths ----------------------------------------------------------------------------

int32_t StandardSpaceWidth(const TqvFont* AFont)
{
    // Space widths of Courier, Times-Roman and Helvetica, read once from the built-in metrics.
    static const std::array<double, 3> widths = [] {
        std::array<double, 3> w{};
        const std::array<std::string_view, 3> names = {"Courier", "Times-Roman", "Helvetica"};
        for (size_t i = 0; i < names.size(); ++i)
            w[i] = TqvBuiltInFont::MakeBuiltInFont(names[i])->GetWidth("space");
        return w;
    }();
    TqvFont fallback;
    const TqvFont& font = AFont ? *AFont : fallback;
    const AnsiString& name = font.GetName();
    size_t family = 2;
    if (Contains(name, "Courier") || Contains(name, "Mono"))
        family = 0;
    else if (Contains(name, "Times"))
        family = 1;
    // The screen's pixel height of the font first, then the advance in whole pixels.
    double ppem = std::nearbyint(std::fabs(static_cast<double>(font.GetSize())) * 96.0 / 72.0);
    return SaturateInt32(std::nearbyint(ppem * widths[family] / 1000.0));
}

// ---- analyzer --------------------------------------------------------------------------------

TqvLineAnalyzer::TqvLineAnalyzer(TqvTextItemList* ATextItemList, TqvWideStringList* AFinalList)
    : FTextItemList(ATextItemList), FFinalList(AFinalList), FMeasure(StandardSpaceWidth)
{
    if (FTextItemList && !FTextItemList->empty() && FTextItemList->back())
        FTextItemList->back()->CompleteBoundingRect();
}

TqvLineAnalyzer::~TqvLineAnalyzer() = default;

void TqvLineAnalyzer::SetSpaceWidthMeasure(TqvSpaceWidthMeasure Value)
{
    FMeasure = Value ? std::move(Value) : TqvSpaceWidthMeasure(StandardSpaceWidth);
    FSpaceCache.clear();
}

double TqvLineAnalyzer::Space(const TqvFont* AFont)
{
    auto it = FSpaceCache.find(AFont);
    if (it != FSpaceCache.end())
        return it->second;
    double w = FMeasure(AFont);
    FSpaceCache.emplace(AFont, w);
    return w;
}

void TqvLineAnalyzer::Analyze()
{
    if (!FTextItemList || !FFinalList)
        return;
    FSpaceCache.clear();
    std::vector<TItem*> items;
    items.reserve(FTextItemList->size());
    for (const auto& item : *FTextItemList)
        if (item)
            items.push_back(item.get());
    if (items.empty())
        return;

    // Text running in different directions is analysed apart, each in its own frame; groups in
    // the order their first items were recorded.
    std::vector<std::vector<TItem*>> groups;
    std::vector<double> keys;
    for (TItem* item : items) {
        const double key = item->GetDirection();
        auto it = std::find(keys.begin(), keys.end(), key);
        if (it == keys.end()) {
            keys.push_back(key);
            groups.emplace_back();
            it = keys.end() - 1;
        }
        groups[static_cast<size_t>(it - keys.begin())].push_back(item);
    }
    std::vector<std::vector<TSegment>> grouped;
    for (std::vector<TItem*>& group : groups) {
        grouped.emplace_back();
        BuildSegments(group, grouped.back());
    }
    for (auto& segments : grouped)
        for (TSegment& segment : segments)
            ComputeSegmentBounds(*segment);
    InsertWordGaps();
    if (!FNeedFormatting) {
        FWork = kMaxMergeWork;
        for (auto& segments : grouped) {
            MergeStackedSegments(segments);
            JoinNeighbours(segments);
        }
    }
    for (auto& segments : grouped)
        EmitLines(segments);
}

void TqvLineAnalyzer::BuildSegments(std::vector<TItem*>& items, std::vector<TSegment>& segments)
{
    // Plain mode groups letters by their baselines where the device gave them: letters of
    // several sizes on one baseline have boxes reaching down to different depths.
    const bool byBaseline = !FNeedFormatting;
    auto key = [byBaseline](const TItem* Item) { return byBaseline ? LineY(Item) : Item->GetBoundingRect().GetY(); };
    std::stable_sort(items.begin(), items.end(),
                     [&key](const TItem* A, const TItem* B) { return KeyLess(key(A), key(B)); });

    // Buckets in creation order. Items come in ascending key and a bucket is only made when no
    // key matches (or only buckets of letters of another size do), so the keys of numeric buckets
    // ascend and can be searched by halving; NaN items (sorted last) match nothing and each get
    // their own bucket.
    struct TBucket {
        double Key;
        bool Baseline;
        // The font size of the bucket's first item.
        int32_t Size;
        std::vector<TItem*> Value;
    };
    std::vector<TBucket> buckets;
    size_t numeric = 0;
    for (TItem* item : items) {
        const double y = key(item);
        const double h = item->GetBoundingRect().GetHeight();
        const bool onBaseline = byBaseline && std::isfinite(item->GetBaseline());
        const int32_t size = item->GetFont() ? item->GetFont()->GetSize() : 0;
        size_t match = buckets.size();
        if (!std::isnan(y)) {
            auto first = buckets.begin();
            auto last = buckets.begin() + static_cast<std::ptrdiff_t>(numeric);
            auto exact = std::partition_point(first, last, [y](const TBucket& B) { return B.Key < y; });
            const double band = kBaselineBand * h;
            if (onBaseline && band > 0 && std::isfinite(band)) {
                // The first baseline within the band whose letters are of a size with this one: an
                // initial dropped over several lines stands on a line's baseline without being one
                // of its letters. Keys ascend, equal only where sizes differ that much.
                auto near = std::partition_point(first, last, [y, band](const TBucket& B) { return B.Key < y - band; });
                for (int tries = 0; near != last && near->Key <= y + band && tries < kSizeClasses; ++near, ++tries)
                    if ((near->Baseline || near->Key == y) && OfASize(size, near->Size)) {
                        match = static_cast<size_t>(near - first);
                        break;
                    }
            } else if (exact != last && exact->Key == y) {
                match = static_cast<size_t>(exact - first);
            }
            if (FNeedFormatting && h > 0) {
                // K - H < Y < K + H; both sides grow with K, so the first key past the lower
                // bound is the only candidate.
                auto near = std::partition_point(first, last, [y, h](const TBucket& B) { return !(y < B.Key + h); });
                if (near != last && near->Key - h < y)
                    match = std::min(match, static_cast<size_t>(near - first));
            }
        }
        if (match < buckets.size()) {
            buckets[match].Value.push_back(item);
        } else {
            buckets.push_back(TBucket{y, onBaseline, size, {item}});
            if (!std::isnan(y))
                numeric = buckets.size();
        }
    }

    for (TBucket& bucket : buckets) {
        SortByX(bucket.Value);
        auto segment = std::make_unique<TqvFormatingLineElement>();
        TItem* p = nullptr;
        // As far as the segment has got: a short run drawn back over a longer one (a sign placed
        // on its own) leaves the gap to what follows to be measured from the longer one's end.
        double reach = std::numeric_limits<double>::quiet_NaN();
        for (TItem* c : bucket.Value) {
            if (p) {
                const double s = p->GetBoundingRect().GetHeight() >= c->GetBoundingRect().GetHeight()
                    ? Space(p->GetFont())
                    : Space(c->GetFont());
                // A NaN side spoils this one gap only, as it did before.
                if (!(reach >= p->GetBoundingRect().GetAdvanceRight()))
                    reach = p->GetBoundingRect().GetAdvanceRight();
                const double gap = c->GetBoundingRect().GetAdvanceLeft() - reach;
                if (!FNeedFormatting) {
                    if (gap > 2 * s) {
                        segments.push_back(std::move(segment));
                        segment = std::make_unique<TqvFormatingLineElement>();
                        reach = std::numeric_limits<double>::quiet_NaN();
                    }
                } else if (gap > 0.25 * s) {
                    // Wide gaps become spaces, very wide ones a tab; the quotient is compared as a
                    // double so an infinite one never reaches an integer.
                    const double q = gap / (2 * s);
                    if (q >= 4)
                        AppendFill(*p, u'\t', 1);
                    else if (q >= 1)
                        AppendFill(*p, u' ', static_cast<int>(q));
                }
            }
            segment->GetDocItems().push_back(c);
            p = c;
        }
        segments.push_back(std::move(segment));
    }
}

void TqvLineAnalyzer::ComputeSegmentBounds(TqvFormatingLineElement& Segment)
{
    const auto& docItems = Segment.GetDocItems();
    if (docItems.empty())
        return;
    const TqvFormatingRect& f = docItems.front()->GetBoundingRect();
    const TqvFormatingRect& l = docItems.back()->GetBoundingRect();
    double height = f.GetHeight();
    for (const TItem* item : docItems)
        if (height < item->GetBoundingRect().GetHeight())
            height = item->GetBoundingRect().GetHeight();
    const double width = l.GetRight() - f.GetX();
    Segment.GetBoundingRect() = TqvFormatingRect(f.GetX(), f.GetY(), width, height);
    Segment.SetBounds(f.GetX(), f.GetX() + width / 2, f.GetX() + width);
}

void TqvLineAnalyzer::InsertWordGaps()
{
    for (const auto& holder : *FTextItemList) {
        TItem* item = holder.get();
        if (!item || item->GetText().empty())
            continue;
        // A gap wider than half the font's own space is a word break: TeX's tightest glue is two
        // thirds of a space, kerning stays well below half.
        double h = 0.5 * item->GetSpaceWidth();
        if (!(h > 0)) {
            const double w = Space(item->GetFont());
            h = w - std::trunc(w / 5);
            if (h == 1.0)
                h = 3.6;
        }
        const WideString& text = item->GetText();
        const std::vector<TqvFormatingRect>& rects = item->GetCharBoundingRect();
        // Only where both neighbours have rectangles. A glyph drawn back over the one before
        // continues its word, and the next gap is measured from as far as the word reached.
        std::vector<size_t> after;
        TqvWordReach word;
        for (size_t k = 0; k < text.size() && k < rects.size(); ++k) {
            const double reach = word.GetAdvanceReach();
            const bool started = word.Started();
            if (!word.Follow(rects[k]) && started && text[k - 1] != u' ' && text[k] != u' '
                && rects[k].GetAdvanceLeft() - reach > h)
                after.push_back(k - 1);
        }
        if (after.empty())
            continue;
        WideString newText;
        std::vector<TqvFormatingRect> newRects;
        newText.reserve(text.size() + after.size());
        newRects.reserve(rects.size() + after.size());
        size_t next = 0;
        for (size_t k = 0; k < std::max(text.size(), rects.size()); ++k) {
            if (k < text.size())
                newText += text[k];
            if (k < rects.size())
                newRects.push_back(rects[k]);
            if (next < after.size() && after[next] == k) {
                newText += u' ';
                newRects.push_back(InsertedRect(rects[k]));
                ++next;
            }
        }
        item->SetText(newText);
        item->GetCharBoundingRect() = std::move(newRects);
    }
}

bool TqvLineAnalyzer::Spend(int64_t Units)
{
    FWork -= Units;
    return FWork >= 0;
}

// Merges From into Into (both in X order) and renews Into's box; FromHeight is the height of
// From's items as they now stand.
void TqvLineAnalyzer::Absorb(TqvFormatingLineElement& Into, TqvFormatingLineElement& From, double FromHeight)
{
    auto& items = Into.GetDocItems();
    double height = Into.GetBoundingRect().GetHeight();
    if (height < FromHeight)
        height = FromHeight;
    Spend(MergeByX(items, From.GetDocItems()));
    From.GetDocItems().clear();
    const TqvFormatingRect& f = items.front()->GetBoundingRect();
    const double width = items.back()->GetBoundingRect().GetRight() - f.GetX();
    Into.GetBoundingRect() = TqvFormatingRect(f.GetX(), f.GetY(), width, height);
    Into.SetBounds(f.GetX(), f.GetX() + width / 2, f.GetX() + width);
}

void TqvLineAnalyzer::MergeStackedSegments(std::vector<TSegment>& Segments)
{
    auto restyle = [](TqvFormatingLineElement& Segment, TqvFormatingTextAlignment Alignment,
                      const TqvFormatingRect& Target) {
        for (TItem* item : Segment.GetDocItems()) {
            item->SetTextAlignment(Alignment);
            TqvFormatingRect& box = item->GetBoundingRect();
            box.SetY(Target.GetY());
            box.SetHeight(Target.GetHeight());
        }
    };

    // A merged segment is left as a null entry, out of the index.
    constexpr double gone = std::numeric_limits<double>::quiet_NaN();
    std::vector<double> ys;
    ys.reserve(Segments.size());
    for (const TSegment& segment : Segments)
        ys.push_back(segment->GetBoundingRect().GetY());
    TWindowIndex index(ys);
    auto merge = [&](size_t Into, size_t From, double FromHeight) {
        Absorb(*Segments[Into], *Segments[From], FromHeight);
        index.Set(Into, Segments[Into]->GetBoundingRect().GetY());
        Segments[From].reset();
        index.Set(From, gone);
    };

    size_t i = 0;
    while (i < Segments.size() && FWork >= 0) {
        if (!Segments[i]) {
            ++i;
            continue;
        }
        // Every rule needs B's y within 0.2 of A's or in the band above A; only segments in that
        // window (widened by one unit against rounding) are compared.
        const TqvFormatingRect& first = Segments[i]->GetBoundingRect();
        double lo = first.GetY() - 0.2;
        const double band = first.GetY() - 0.75 * first.GetHeight();
        if (band < lo)
            lo = band;
        lo -= 1.0;
        const double hi = first.GetY() + 1.2;
        bool merged = false;
        int64_t visits = 0;
        for (size_t j = index.First(0, i, lo, hi, visits); j < i; j = index.First(j + 1, i, lo, hi, visits)) {
            if (!Spend(visits))
                break;
            visits = 0;
            TqvFormatingLineElement& segA = *Segments[i];
            TqvFormatingLineElement& segB = *Segments[j];
            const TqvFormatingRect a = segA.GetBoundingRect();
            const TqvFormatingRect b = segB.GetBoundingRect();
            const double s = b.GetHeight() >= a.GetHeight() ? Space(segB.GetDocItems().back()->GetFont())
                                                            : Space(segA.GetDocItems().back()->GetFont());
            const bool sameLine = std::fabs(a.GetY() - b.GetY()) < 0.2
                && (std::fabs(b.GetX() - a.GetRight()) < s + 2 || std::fabs(a.GetX() - b.GetRight()) < s + 2);
            // Raised or lowered runs are of a size with their line: the lines beside a dropped
            // initial are neither.
            int32_t sizeA = 0;
            int32_t sizeB = 0;
            LargestFont(segA, sizeA);
            LargestFont(segB, sizeB);
            const bool inBand = a.GetY() - 0.75 * a.GetHeight() < b.GetY() && b.GetY() < a.GetY() && OfASize(sizeA, sizeB);
            const bool near = (b.GetX() > a.GetX() && b.GetRight() < a.GetRight())
                || std::fabs(a.GetRight() - b.GetX()) < s || std::fabs(b.GetRight() - a.GetX()) < s;
            if (sameLine) {
                merge(j, i, a.GetHeight());
            } else if (inBand && a.GetHeight() > b.GetHeight()
                       && (near || (b.GetX() >= a.GetX() && b.GetRight() <= a.GetRight()))) {
                restyle(segB, ftaSuperScript, a);
                merge(i, j, a.GetHeight());
            } else if (inBand && a.GetHeight() < b.GetHeight()
                       && (near || (a.GetX() >= b.GetX() && a.GetRight() <= b.GetRight()))) {
                restyle(segA, ftaSubScript, b);
                merge(j, i, b.GetHeight());
            } else {
                continue;
            }
            // Go on from the earlier segment's position.
            merged = true;
            i = j;
            break;
        }
        Spend(visits);
        if (!merged)
            ++i;
    }
    Compact(Segments);
}

const TqvFont* TqvLineAnalyzer::LargestFont(const TqvFormatingLineElement& Segment, int32_t& Size)
{
    const TqvFont* best = nullptr;
    Size = std::numeric_limits<int32_t>::min();
    for (const TItem* item : Segment.GetDocItems()) {
        const TqvFont* font = item->GetFont();
        if (font && (!best || font->GetSize() > Size)) {
            best = font;
            Size = font->GetSize();
        }
    }
    return best;
}

double TqvLineAnalyzer::TuckIn(const TqvFormatingTextElement& A, const TqvFormatingTextElement& B)
{
    // Only a smaller run on the letter's baseline or below it: a superscript stands after the
    // overhang, and what follows a script steps back over nothing.
    const int32_t a = A.GetFont() ? A.GetFont()->GetSize() : 0;
    const int32_t b = B.GetFont() ? B.GetFont()->GetSize() : 0;
    if (b <= 0 || a <= b || !(LineY(&B) >= LineY(&A)))
        return 0;
    return kTuckIn * static_cast<double>(a);
}

bool TqvLineAnalyzer::OfASize(int32_t A, int32_t B)
{
    // Sizes unknown or rounded to nothing tell nothing.
    if (A <= 0 || B <= 0)
        return true;
    return static_cast<double>(std::max(A, B)) <= kBaselineSizes * static_cast<double>(std::min(A, B));
}

void TqvLineAnalyzer::JoinNeighbours(std::vector<TSegment>& Segments)
{
    // A joined segment is left as a null entry; k is always the next live one after i.
    size_t i = 0;
    for (size_t k = 1; k < Segments.size() && FWork >= 0; ++k) {
        TqvFormatingLineElement& segA = *Segments[i];
        TqvFormatingLineElement& segB = *Segments[k];
        const TqvFormatingRect a = segA.GetBoundingRect();
        const TqvFormatingRect b = segB.GetBoundingRect();
        const double dy = std::fabs(a.GetY() - b.GetY());
        if (dy > 0.05 || a.GetX() >= b.GetX()) {
            i = k;
            continue;
        }
        Spend(static_cast<int64_t>(segA.GetDocItems().size() + segB.GetDocItems().size()));
        int32_t sizeA = 0;
        int32_t sizeB = 0;
        const TqvFont* fontA = LargestFont(segA, sizeA);
        const TqvFont* fontB = LargestFont(segB, sizeB);
        const double s = Space(sizeA > sizeB ? fontA : fontB);
        const double w = std::max(a.GetWidth(), b.GetWidth());
        const double g = b.GetX() - a.GetRight();
        if ((g < 3 * s && dy <= 0.01) || (std::fabs(a.GetWidth() - b.GetWidth()) > 0.8 * w && g < 10 * s)) {
            Absorb(segA, segB, b.GetHeight());
            Segments[k].reset();
        } else {
            i = k;
        }
    }
    Compact(Segments);
}

void TqvLineAnalyzer::EmitLines(const std::vector<TSegment>& Segments)
{
    for (const TSegment& segment : Segments) {
        auto line = std::make_unique<TqvLine>();
        line->SetYFactor(8);
        WideString text;
        TItem* p = nullptr;
        // The word the line has got to: a run drawn back over its last glyph (a vowel sign placed
        // on its own) continues it, and the next gap is measured from as far as it reached.
        TqvWordReach word;
        for (TItem* c : segment->GetDocItems()) {
            const auto& rects = c->GetCharBoundingRect();
            const bool over = p && !rects.empty() && word.Covers(rects.front());
            if (p && !over) {
                // Items placed apart are words apart when the gap passes half the smaller of
                // their fonts' spaces (in page units), and so are items that overlap by as much:
                // runs drawn over each other or stepping back are separate words. A smaller item
                // on the letter's baseline or below may step back further (TuckIn): a subscript
                // tucked under an italic letter's overhang continues its word.
                const double reach = word.Started() ? word.GetAdvanceReach() : p->GetBoundingRect().GetAdvanceRight();
                const double gap = c->GetBoundingRect().GetAdvanceLeft() - reach;
                const double own = std::min(p->GetSpaceWidth(), c->GetSpaceWidth());
                const bool apart = own > 0 ? gap > 0.5 * own || -gap > std::max(0.5 * own, TuckIn(*p, *c))
                                           : gap > std::min(Space(p->GetFont()), Space(c->GetFont()));
                if (apart) {
                    const TqvFormatingRect r = InsertedRect(LastCharRect(*p));
                    c->SetText(u' ' + c->GetText());
                    auto& rects = c->GetCharBoundingRect();
                    rects.insert(rects.begin(), r);
                }
            }
            text += c->GetText();
            for (const TqvFormatingRect& frame : c->GetCharBoundingRect()) {
                const TqvFormatingRect r = c->ToPage(frame);
                line->AddRect(r.GetLeft(), r.GetTop(), r.GetRight(), r.GetBottom());
            }
            if (over)
                word.Extend(c->GetWord());
            else
                word = c->GetWord();
            p = c;
        }
        if (HasRightToLeft(text))
            ReadInOrder(text, line);
        line->SetText(text);
        FFinalList->AddObject(text, line.release());
    }
}

// ---- search device ---------------------------------------------------------------------------

TqvSearchDevice::TqvSearchDevice(TqvWideStringList* ALines) : FLines(ALines)
{
    FUseShadedFill = true;
    FNeedNonText = true;
    // Type 3 glyphs come one by one through DrawChar, not as their procedures' drawing.
    FInterpretType3Chars = false;
    FUseDrawChar = true;
    FUseDrawForm = true;
    FUseTillingPatternFill = true;
    FUpsideDown = true;
    // CID-keyed fonts report their raw codes, which is what ToUnicode maps are keyed by.
    FCIDToGIDNeeded = false;
}

TqvSearchDevice::~TqvSearchDevice() = default;

bool TqvSearchDevice::CheckPageSlice(TqvObject*, double, double, int, bool, bool, double, double, double, double)
{
    return true;
}

void TqvSearchDevice::StartPage(int nPage, TqvPDState* State)
{
    TqvPDExportDevice::StartPage(nPage, State);
    // The last page's fonts went with it: an address of theirs may come back as another font.
    FLook.reset();
    FDrawn.Clear();
    FFontTexts.clear();
    FStringLookValid = false;
    FDescribed = nullptr;
    FInString = false;
    FMoved = false;
    FStringGlyphs = 0;
    FRunEnd = TRunEnd();
    FCopySoFar = true;
    FChain.clear();
    FWaiting.clear();
    FCopyLeftOut = false;
    FSpaced.clear();
    FGivenBack.clear();
    FLastKept = TKept();
    if (!State)
        return;
    FWidth = std::fabs(State->GetPageWidth());
    FHeight = std::fabs(State->GetPageHeight());
    FPageHeight = FHeight;
}

void TqvSearchDevice::EndPage()
{
    EndRun(false);
    JoinSpacing();
    if (FLines) {
        // Entries without a line go; the others take their line's text and are ordered by StartY.
        for (int64_t i = FLines->GetCount() - 1; i >= 0; --i) {
            auto* line = dynamic_cast<TqvLine*>(FLines->GetObject(i));
            if (!line)
                FLines->Delete(i);
            else
                FLines->PutString(i, line->GetText());
        }
        FLines->CustomSort([](TqvWideStringList& List, int64_t A, int64_t B) {
            const int32_t a = static_cast<TqvLine*>(List.GetObject(A))->GetStartY();
            const int32_t b = static_cast<TqvLine*>(List.GetObject(B))->GetStartY();
            return a < b ? -1 : (a > b ? 1 : 0);
        });
        TqvLineAnalyzer analyzer(&FTextItems, FLines);
        analyzer.SetNeedFormatting(FMaintainTableAndColumn);
        analyzer.Analyze();
    }
    FTextItems.clear();
    FDescribed = nullptr;
}

AnsiString TqvSearchDevice::ItemFontName(const AnsiString& PDFName)
{
    AnsiString name = PDFName;
    const size_t plus = name.find('+');
    if (plus != AnsiString::npos)
        name.erase(0, plus + 1);
    std::erase_if(name, [](char c) { return c == ',' || c == '-'; });
    for (const char* part : {"PS", "MT", "Bold", "Italic"}) {
        const size_t at = name.find(part);
        if (at != AnsiString::npos)
            name.erase(at, std::char_traits<char>::length(part));
    }
    return name;
}

namespace {

TFontStyles ItemStyle(TqvPDFont* Font, const AnsiString& Name)
{
    TFontStyles style;
    if (Font && (Font->IsItalic() || Name.find("Italic") != AnsiString::npos))
        style.Include(fsItalic);
    if (Font && (Font->IsBold() || Name.find("Bold") != AnsiString::npos))
        style.Include(fsBold);
    return style;
}

TColor ItemColor(TqvPDState* State)
{
    TqvRGB rgb;
    State->GetFillRGB(rgb);
    const auto to8 = [](int64_t C) {
        return static_cast<TColor>(std::clamp<double>(std::nearbyint(double(C) * 255 / 65536), 0, 255));
    };
    return to8(rgb.R) | (to8(rgb.G) << 8) | (to8(rgb.B) << 16);
}

int ItemSize(TqvPDState* State)
{
    return SaturateInt32(std::nearbyint(State->GetTransformedFontSize()));
}

// What the space width of SpaceWidth is multiplied by: the size the page shows the font at.
double SpaceScale(TqvPDState* State)
{
    const double th = State->GetHorizScaling();
    return std::fabs(State->GetTransformedFontSize()) * (std::isfinite(th) && th > 0 ? th : 1.0);
}

} // namespace

std::unique_ptr<TqvFont> TqvSearchDevice::MakeItemFont(TqvPDState* State)
{
    TqvPDFont* font = State->GetFont();
    const AnsiString name = font ? font->GetName() : AnsiString();
    return std::make_unique<TqvFont>(ItemFontName(name), ItemSize(State), ItemStyle(font, name), ItemColor(State));
}

const std::shared_ptr<const TqvSearchDevice::TItemLook>& TqvSearchDevice::ItemLook(TqvPDState* State)
{
    TqvPDFont* font = State->GetFont();
    // The name as well: a font of a form run may take the address of one gone.
    if (FLook && FLook->Font == font && (!font || FLook->FontName == font->GetName()))
        return FLook;
    auto look = std::make_shared<TItemLook>();
    look->Font = font;
    look->FontName = font ? font->GetName() : AnsiString();
    look->ItemName = ItemFontName(look->FontName);
    look->Style = ItemStyle(font, look->FontName);
    look->SpaceUnit = SpaceUnit(font);
    FLook = std::move(look);
    return FLook;
}

const TqvSearchDevice::TGlyphLook& TqvSearchDevice::GlyphLook(TqvPDState* State)
{
    // The glyphs of one string share their state's font, size and colour: worked out once.
    if (FInString && FStringLookValid)
        return FStringLook;
    FStringLook.Look = ItemLook(State);
    FStringLook.Size = ItemSize(State);
    FStringLook.Color = ItemColor(State);
    const double r = FStringLook.Look->SpaceUnit * SpaceScale(State);
    FStringLook.SpaceWidth = std::isfinite(r) ? r : 0;
    FStringLook.Serial = ++FLookSerial;
    FStringLookValid = FInString;
    return FStringLook;
}

void TqvSearchDevice::DescribeItem(const TGlyphLook& Look, TqvFormatingTextElement& Item)
{
    FDescribed = &Item;
    FDescribedSerial = Look.Serial;
    const TItemLook& look = *Look.Look;
    const TqvFont* held = Item.GetFont();
    if (!held || held->GetSize() != Look.Size || held->GetColor() != Look.Color || !(held->GetStyle() == look.Style) ||
        held->GetName() != look.ItemName)
        Item.SetFont(std::make_unique<TqvFont>(look.ItemName, Look.Size, look.Style, Look.Color));
    Item.SetSpaceWidth(Look.SpaceWidth);
}

namespace {

// Text space per unit of glyph space across a Type 3 font's glyphs.
double Type3Unit(TqvPD8bitFont& Font)
{
    return Font.GetFontMatrix() ? std::fabs(Font.GetFontMatrix()->GetM11()) : 0.001;
}

// Glyph space says nothing of the em: a Type 3 font's em (text space per unit of size) is
// guessed from its m (some 0.6 em wide), else from its glyphs' mean width (some half an em).
double Type3Em(TqvPD8bitFont& Font)
{
    const TqvEncodingArray& names = Font.GetEncoding();
    const double unit = Type3Unit(Font);
    double em = 0, sum = 0;
    int count = 0;
    for (int c = 0; c < 256; ++c) {
        const double cw = Font.GetCharWidth(c) * unit;
        if (names[static_cast<size_t>(c)] == "m" && cw > 0)
            em = cw / 0.6;
        if (cw > 0) {
            sum += cw;
            ++count;
        }
    }
    if (!(em > 0) && count > 0)
        em = sum / count / 0.5;
    return em > 0 && std::isfinite(em) ? em : 1;
}

} // namespace

double TqvSearchDevice::SpaceWidth(TqvPDState* State)
{
    // The width of the font's glyph named space at the size the page shows it.
    const double r = SpaceUnit(State->GetFont()) * SpaceScale(State);
    return std::isfinite(r) ? r : 0;
}

double TqvSearchDevice::SpaceUnit(TqvPDFont* font)
{
    // The width of the font's glyph named space, whatever code carries it (a quarter em when
    // it has none), per unit of size.
    double w = 0;
    if (auto* simple = dynamic_cast<TqvPD8bitFont*>(font)) {
        const TqvEncodingArray& names = simple->GetEncoding();
        int code = names[32] == "space" ? 32 : -1;
        for (int c = 0; c < 256 && code < 0; ++c)
            if (names[static_cast<size_t>(c)] == "space")
                code = c;
        if (code < 0 && simple->GetFontType() == TrueType && !simple->GetHasEncoding())
            code = 32;
        if (simple->GetFontType() == Type3) {
            const double unit = Type3Unit(*simple);
            const double em = Type3Em(*simple);
            w = code >= 0 ? simple->GetCharWidth(code) * unit : 0;
            if (!(w > 0.05 * em && w < em))
                w = 0.25 * em;
        } else if (code >= 0) {
            w = simple->GetCharWidth(code);
        }
    }
    if (!(w > 0.05 && w < 1) && !(font && font->GetFontType() == Type3 && w > 0))
        w = 0.25;
    return w;
}

namespace {

double Number(TqvPDBaseObject* Object)
{
    if (!Object || !Object->IsNumber())
        return 0;
    return Object->IsInteger() ? static_cast<double>(static_cast<TqvPDInteger*>(Object)->GetValue())
                               : static_cast<TqvPDReal*>(Object)->GetValue();
}

} // namespace

void TqvSearchDevice::Type3Extent(TqvPDFont* Font, double& Ascent, double& Descent)
{
    // The glyphs' /FontBBox through /FontMatrix, which need not be a thousandth nor keep y up; a
    // box of no height or many ems tall says nothing, and a usual pair of the em stands in.
    auto* simple = dynamic_cast<TqvPD8bitFont*>(Font);
    const double em = simple ? Type3Em(*simple) : 1;
    Ascent = 0.8 * em;
    Descent = -0.2 * em;
    TqvPDDictionary* dict = AsDictionary(Font->GetBaseObject());
    TqvPDBaseObject* boxObject = dict ? dict->LookUp("FontBBox") : nullptr;
    if (!boxObject || !boxObject->IsArray() || static_cast<TqvPDArray*>(boxObject)->GetLength() < 4)
        return;
    auto* box = static_cast<TqvPDArray*>(boxObject);
    TqvPDMatrix m(0.001, 0, 0, 0.001, 0, 0);
    if (Font->GetFontMatrix())
        m.Assign(*Font->GetFontMatrix());
    double lo = 0, hi = 0;
    bool first = true;
    for (int xi : {0, 2})
        for (int yi : {1, 3}) {
            const double x = Number(box->Get(xi)), y = Number(box->Get(yi));
            const double ty = m.GetM12() * x + m.GetM22() * y + m.GetDy();
            lo = first ? ty : std::min(lo, ty);
            hi = first ? ty : std::max(hi, ty);
            first = false;
        }
    if (hi - lo > 0.05 * em && hi <= 2 * em && lo >= -2 * em) {
        Ascent = std::max(hi, 0.0);
        Descent = std::min(lo, 0.0);
    }
}

bool TqvSearchDevice::GlyphBox(TqvPDState* State, double X, double Y, double Dx, double Dy,
                               TqvFormatingRect& Box, double& Direction, double& Baseline, double& Spacing) const
{
    Baseline = std::numeric_limits<double>::quiet_NaN();
    Spacing = 0;
    TqvPDFont* font = State->GetFont();
    // Invisible text gets its boxes too: it is what search and export find on scanned pages.
    if (!font)
        return false;
    // Ascent and descent per unit of size: the font's, else the font box's top, else a usual
    // pair; values past any real font are not believed.
    double ascent = font->GetAscent(), descent = font->GetDescent();
    if (font->GetFontType() == Type3) {
        // In the font's own units, which may be far from a thousandth of the size.
        Type3Extent(font, ascent, descent);
    } else {
        if (!(ascent > 0 && ascent <= 2)) {
            const TqvPDRect* fbox = font->GetFontBox();
            const double top = fbox ? std::max(fbox->GetTop(), fbox->GetBottom()) / 1000 : 0;
            ascent = top > 0 && top <= 2 ? top : 0.8;
        }
        if (!(descent <= 0 && descent >= -1))
            descent = -0.2;
    }
    const double size = State->GetFontSize();
    const double rise = State->GetRise();
    double x0, x1, y0, y1;
    if (font->WritingMode() == wmVertical) {
        x0 = X - size / 2;
        x1 = X + size / 2;
        y0 = Y + rise + State->GetCurCharW();
        y1 = Y + rise;
    } else {
        x0 = X;
        x1 = X + State->GetCurCharW() * State->GetHorizScaling();
        y0 = Y + rise + descent * size;
        y1 = Y + rise + ascent * size;
    }
    const TqvPDMatrix* tm = State->GetTextMatrix();
    const TqvPDMatrix* ctm = State->GetCTM();
    // Text space to the page, y growing downwards from the top edge (the matrices applied in
    // place, as their Transform does).
    auto toPage = [&](double tx, double ty, double& px, double& py) {
        double ux = tx, uy = ty;
        if (tm) {
            ux = tm->GetM11() * tx + tm->GetM21() * ty + tm->GetDx();
            uy = tm->GetM12() * tx + tm->GetM22() * ty + tm->GetDy();
        }
        px = ux;
        py = uy;
        if (ctm) {
            px = ctm->GetM11() * ux + ctm->GetM21() * uy + ctm->GetDx();
            py = ctm->GetM12() * ux + ctm->GetM22() * uy + ctm->GetDy();
        }
        py = FPageHeight - py;
    };
    // The way the text advances on the page, in whole degrees so that glyphs placed one by one
    // along a line share it: along the baseline, or down the column of vertical writing (90 on
    // an upright page, whose frame then reads the columns right to left, each top to bottom).
    const bool vertical = font->WritingMode() == wmVertical;
    Direction = 0;
    {
        double ax = 0, ay = 0, bx = 0, by = 0;
        toPage(X, Y, ax, ay);
        toPage(vertical ? X : X + 1, vertical ? Y - 1 : Y, bx, by);
        const double degrees = std::atan2(by - ay, bx - ax) * 180 / std::numbers::pi;
        if (std::isfinite(degrees) && (bx != ax || by != ay)) {
            Direction = std::nearbyint(degrees);
            if (Direction == -180)
                Direction = 180;
        }
    }
    // The glyph's corners turned into the frame of that direction, where it stands upright.
    // Turned once per direction, not at every glyph.
    TqvFormatingTextElement& frame = FFrame;
    if (frame.GetDirection() != Direction)
        frame.SetDirection(Direction);
    double left = 0, top = 0, right = 0, bottom = 0;
    bool first = true;
    for (const auto& [tx, ty] : {std::pair{x0, y0}, std::pair{x1, y0}, std::pair{x0, y1}, std::pair{x1, y1}}) {
        double px = 0, py = 0;
        toPage(tx, ty, px, py);
        const TqvFormatingRect r = frame.ToFrame(TqvFormatingRect(px, py, 0, 0));
        if (first) {
            left = right = r.GetX();
            top = bottom = r.GetY();
            first = false;
        } else {
            left = std::min(left, r.GetX());
            right = std::max(right, r.GetX());
            top = std::min(top, r.GetY());
            bottom = std::max(bottom, r.GetY());
        }
    }
    (void)Dy;
    Box = TqvFormatingRect(left, top, right - left, bottom - top);
    if (!vertical) {
        // The advance along the baseline: a slanted glyph's box reaches past it on both sides,
        // and glyphs that abut there are no words apart. A column's glyph box is its advance.
        // How much further the text position moved (character and word spacing) is told apart:
        // whether it belongs to the glyph depends on what follows.
        const double advanceEnd = Dx * (x1 - x0) > 0 && std::isfinite(Dx) ? X + Dx : x1;
        double ox = 0, oy = 0, gx = 0, gy = 0, ex = 0, ey = 0;
        toPage(x0, Y + rise, ox, oy);
        toPage(x1, Y + rise, gx, gy);
        toPage(advanceEnd, Y + rise, ex, ey);
        const TqvFormatingRect origin = frame.ToFrame(TqvFormatingRect(ox, oy, 0, 0));
        const double o = origin.GetX();
        const double g = frame.ToFrame(TqvFormatingRect(gx, gy, 0, 0)).GetX();
        const double e = frame.ToFrame(TqvFormatingRect(ex, ey, 0, 0)).GetX();
        Box.SetAdvance(std::min(o, g), std::max(o, g));
        const double spacing = g >= o ? e - g : g - e;
        if (std::isfinite(spacing))
            Spacing = spacing;
        if (std::isfinite(origin.GetY()))
            Baseline = origin.GetY();
    }
    // A glyph that does not advance still stands where it is drawn: a box of no width.
    return std::isfinite(left) && std::isfinite(top) && std::isfinite(right - left) && std::isfinite(bottom - top) &&
           (right - left != 0 || bottom - top != 0);
}

namespace {

// A name that spells a character's decimal code after one or two letters ("a44", "g65", "cb97")
// or, where Bare, alone ("72", "072"), as producers (of Type 3 fonts above all) name glyphs after
// their codes: the character of that code; 0 otherwise.
char16_t CodeOfNumericName(const AnsiString& Name, bool Bare)
{
    size_t letters = 0;
    while (letters < Name.size() && letters < 2 && std::isalpha(static_cast<unsigned char>(Name[letters])))
        ++letters;
    const size_t digits = Name.size() - letters;
    // After letters only two or three digits: "a1" to "a9" are dingbats' names, not codes.
    if (digits == 0 || (letters == 0 && !Bare) || (letters > 0 && (digits < 2 || digits > 3)))
        return 0;
    int v = 0;
    for (size_t i = letters; i < Name.size(); ++i) {
        if (!std::isdigit(static_cast<unsigned char>(Name[i])))
            return 0;
        v = v * 10 + (Name[i] - '0');
        if (v > 255)
            return 0;
    }
    return v >= 32 && (v < 0x7F || v > 0x9F) ? static_cast<char16_t>(v) : 0;
}

// Control characters carry no text: they are left out of what a glyph stands for. The Latin
// ligatures are their letters, so that words read and searched as they are spelt.
WideString WithoutControls(WideString Text)
{
    std::erase_if(Text, [](char16_t C) { return C < 0x20 && C != u'\t'; });
    static constexpr std::u16string_view ligatures[] = {u"ff", u"fi", u"fl", u"ffi", u"ffl", u"st", u"st"};
    for (size_t i = 0; i < Text.size(); ++i)
        if (Text[i] >= 0xFB00 && Text[i] <= 0xFB06) {
            const std::u16string_view letters = ligatures[Text[i] - 0xFB00];
            Text.replace(i, 1, letters);
            i += letters.size() - 1;
        }
    return Text;
}

// Glyph names /Differences gives the codes of a font dictionary, empty where it gives none.
TqvEncodingArray DifferenceNames(TqvPDFont* Font)
{
    TqvEncodingArray names;
    TqvPDDictionary* dict = AsDictionary(Font->GetBaseObject());
    TqvPDBaseObject* encoding = dict ? dict->LookUp("Encoding") : nullptr;
    TqvPDDictionary* encodingDict = AsDictionary(encoding);
    ApplyDifferences(encodingDict ? encodingDict->LookUp("Differences") : nullptr, names);
    return names;
}

} // namespace

TqvSearchDevice::TFontTexts& TqvSearchDevice::FontTexts(TqvPDFont* Font)
{
    const TqvPDBaseObject* dict = Font->GetBaseObject();
    for (size_t i = 0; i < FFontTexts.size(); ++i)
        if (FFontTexts[i]->Font == Font && FFontTexts[i]->Dict == dict) {
            // The font shown last first.
            if (i > 0)
                std::swap(FFontTexts[0], FFontTexts[i]);
            return *FFontTexts[0];
        }
    auto texts = std::make_unique<TFontTexts>();
    texts->Font = Font;
    texts->Dict = dict;
    FFontTexts.insert(FFontTexts.begin(), std::move(texts));
    return *FFontTexts[0];
}

const TqvEncodingArray* TqvSearchDevice::ProgramEncoding(TqvPD8bitFont* Font)
{
    TFontTexts& texts = FontTexts(Font);
    if (texts.ProgramRead)
        return texts.ProgramNames.get();
    texts.ProgramRead = true;
    // Only the fonts whose unlisted codes fall back on the program's own encoding.
    if (const TqvEncodingArray* own = Font->GetProgramEncoding()) {
        auto names = std::make_unique<TqvEncodingArray>();
        const TqvEncodingArray differences = DifferenceNames(Font);
        for (size_t c = 0; c < 256; ++c)
            (*names)[c] = !differences[c].empty() ? differences[c]
                                                  : (!(*own)[c].empty() ? (*own)[c] : Font->GetEncoding()[c]);
        texts.ProgramNames = std::move(names);
    }
    return texts.ProgramNames.get();
}

const WideString& TqvSearchDevice::ByteText(TqvPDFont* Font, int Byte, int Code, const AnsiString& CharName)
{
    TByteText& known = FontTexts(Font).Bytes[static_cast<size_t>(Byte)];
    if (!known.Known || known.Code != Code || known.Name != CharName)
        known = {true, Code, CharName, GlyphText(Font, Byte, Code, CharName)};
    return known.Text;
}

WideString TqvSearchDevice::GlyphText(TqvPDFont* Font, int Byte, int Code, const AnsiString& CharName)
{
    auto asChar = [](int64_t V) { return V >= 0x20 && V <= 0xFFFF ? WideString(1, static_cast<char16_t>(V)) : WideString(); };
    if (!Font)
        return asChar(Code);
    // ToUnicode is keyed by the codes as shown: the raw codes of CID-keyed fonts, the bytes of
    // simple fonts. It wins for every code, 32 too (subsets put letters there).
    const int shown = Font->IsCIDFont() ? Code : (Byte >= 0 ? Byte : Code);
    if (const TqvPDCMapParser* toUnicode = Font->GetToUnicode()) {
        WideString text = toUnicode->GetUnicodeString(shown);
        if (!text.empty())
            return WithoutControls(std::move(text));
    }
    if (auto* cid = dynamic_cast<TqvPDCIDFont*>(Font)) {
        // Without a mapping a CID is no character: the Unicode CMaps show Unicode itself, the
        // others go through their collection's map; anything else is left out.
        TqvPDCMap* cmap = cid->GetCMap();
        if (!cmap)
            return {};
        const AnsiString& name = cmap->GetcMapName();
        if (name.find("UCS2") != AnsiString::npos || name.find("UTF16") != AnsiString::npos)
            return asChar(Code);
        if (const TqvPDCMapParser* ucs = cmap->GetUCSParser()) {
            // The code's bytes as the CMap cut them: a value below 256 is one byte only where a
            // one-byte code space holds it, else a two-byte code that starts with 0.
            AnsiString bytes;
            if (Code > 0xFF || !cmap->IsSingleByteCodeRange(Code))
                bytes += static_cast<char>((Code >> 8) & 0xFF);
            bytes += static_cast<char>(Code & 0xFF);
            int processed = 0;
            const uint16_t value = cmap->GetCID(bytes, 1, processed, true);
            if (value != 65535)
                return asChar(ucs->GetCID(value));
        }
        return {};
    }
    auto* simple = dynamic_cast<TqvPD8bitFont*>(Font);
    const bool trueType = simple && simple->GetFontType() == TrueType;
    AnsiString name = CharName;
    if (simple && Byte >= 0 && Byte < 256) {
        if (const TqvEncodingArray* own = ProgramEncoding(simple))
            name = (*own)[static_cast<size_t>(Byte)];
        else if (!trueType || simple->GetHasEncoding())
            name = simple->GetEncoding()[static_cast<size_t>(Byte)];
    }
    if (!name.empty()) {
        if (Font->GetName().find("ZapfDingbats") != AnsiString::npos)
            if (const uint32_t u = GlyphNameToUnicode(name, true))
                return asChar(u);
        WideString text = GlyphNameToText(name);
        if (!text.empty())
            return WithoutControls(std::move(text));
        // A TrueType glyph is found through the byte when its name is no character's, so the
        // byte stands for it, not a bare number.
        if (const char16_t c = CodeOfNumericName(name, !trueType))
            return WideString(1, c);
    }
    return asChar(Code);
}

void TqvSearchDevice::DrawChar(TqvPDState* State, double X, double Y, double Dx, double Dy, int Code,
                               const AnsiString& CharName)
{
    if (!State)
        return;
    TqvPDFont* font = State->GetFont();
    const int byte = font && !font->IsCIDFont() ? NextStringByte(font) : -1;
    TqvFormatingRect box;
    double direction = 0;
    double baseline = 0;
    double spacing = 0;
    const bool hasBox = GlyphBox(State, X, Y, Dx, Dy, box, direction, baseline, spacing);
    // Code 0 without a name is no glyph, unless a simple font shows its byte 0 (which then comes
    // here); a name the glyph list does not know comes as code 0.
    if (Code == 0 && CharName.empty() && byte != 0)
        return;
    WideString text = font && byte >= 0 && byte < 256 ? ByteText(font, byte, Code, CharName)
                                                      : GlyphText(font, byte, Code, CharName);
    if (text.empty())
        return;
    // A space's spacing is the gap it makes: its advance runs as far as the text position moved.
    if (text == u" " && spacing != 0) {
        box.SetAdvance(box.GetAdvanceLeft(), std::max(box.GetAdvanceLeft(), box.GetAdvanceRight() + spacing));
        spacing = 0;
    }
    const bool moved = FMoved;
    FMoved = false;
    // Drawn again over the glyph just before it (bold faked glyph by glyph), it adds nothing: the
    // one waiting last, else the end of the last item. A move before it stays for the next.
    if (hasBox) {
        if (!FWaiting.empty()) {
            const TWaiting& previous = FWaiting.back();
            if (previous.HasBox && previous.Direction == direction && previous.Text == text &&
                TqvDrawnGlyphs::Overprints(previous.Box, box)) {
                FMoved = moved;
                return;
            }
        } else if (!FTextItems.empty()) {
            const TqvFormatingTextElement& last = *FTextItems.back();
            const WideString& had = last.GetText();
            if (last.GetDirection() == direction && !last.GetCharBoundingRect().empty() &&
                had.size() >= text.size() && had.compare(had.size() - text.size(), text.size(), text) == 0 &&
                TqvDrawnGlyphs::Overprints(last.GetCharBoundingRect().back(), box)) {
                FMoved = moved;
                return;
            }
        }
    }
    const TGlyphLook& look = GlyphLook(State);
    if (!(FStringGlyphs > 0 || ContinuesRun(box, direction, baseline, look.SpaceWidth)))
        EndRun(moved);
    ++FStringGlyphs;
    FRunEnd = hasBox ? TRunEnd{true, box, direction, baseline, look.SpaceWidth} : TRunEnd();
    TWaiting glyph{std::move(text), hasBox, box, direction, baseline, look, moved, false, spacing, FOp};
    if (FCopySoFar && hasBox) {
        const uint32_t key = TqvDrawnGlyphs::TextKey(glyph.Text);
        // Spaces wait with the run, their gaps shown by the glyphs drawn first.
        if (glyph.Text == u" ") {
            glyph.DrawnBefore = FDrawn.Find(glyph.Text, key, box, direction);
            if (FWaiting.empty())
                FWaitNewTJ = FNewTJ;
            FWaiting.push_back(std::move(glyph));
            return;
        }
        // A glyph drawn before that follows the one the run's last glyph repeats.
        FMatches.clear();
        FDrawn.FindAll(glyph.Text, key, box, direction, FMatches);
        if (!FChain.empty())
            std::erase_if(FMatches, [this](uint32_t Id) {
                return std::find(FChain.begin(), FChain.end(), FDrawn.Before(Id)) == FChain.end();
            });
        if (!FMatches.empty()) {
            FChain.swap(FMatches);
            glyph.DrawnBefore = true;
            if (FWaiting.empty())
                FWaitNewTJ = FNewTJ;
            FWaiting.push_back(std::move(glyph));
            return;
        }
    }
    // Once a glyph of its run is new, the run is kept whole.
    FCopySoFar = false;
    KeepWaiting(moved);
    Keep(glyph);
}

bool TqvSearchDevice::ContinuesRun(const TqvFormatingRect& Box, double Direction, double Baseline, double Space) const
{
    if (!FRunEnd.Started || Direction != FRunEnd.Direction || !std::isfinite(Baseline) ||
        !std::isfinite(FRunEnd.Baseline))
        return false;
    const double h = std::max(Box.GetHeight(), FRunEnd.Box.GetHeight());
    return std::fabs(Baseline - FRunEnd.Baseline) <= kBaselineShift * h &&
           Follows(Box.GetAdvanceLeft() - FRunEnd.Box.GetAdvanceRight(), std::max(Space, FRunEnd.Space));
}

bool TqvSearchDevice::Follows(double Gap, double Space)
{
    return Gap >= -kAbutting * Space && Gap <= kWordGap * Space;
}

bool TqvSearchDevice::ContinuesItem(const TqvFormatingTextElement& Item, const TGlyphLook& Look,
                                    const TqvFormatingRect& Box, double Baseline) const
{
    const TqvFont* font = Item.GetFont();
    const TqvWordReach& word = Item.GetWord();
    if (!font || !word.Started() || font->GetSize() != Look.Size || font->GetName() != Look.Look->ItemName ||
        !(font->GetStyle() == Look.Look->Style) || !std::isfinite(Baseline) || !std::isfinite(Item.GetBaseline()))
        return false;
    return std::fabs(Baseline - Item.GetBaseline()) <= kBaselineShift * Box.GetHeight() &&
           Follows(Box.GetAdvanceLeft() - word.GetAdvanceReach(), Look.SpaceWidth);
}

void TqvSearchDevice::EndRun(bool MovedAfter)
{
    if (FCopySoFar && !FWaiting.empty()) {
        // Spaces alone are a copy's after one (the gap between its words) or where drawn before.
        const bool glyphs = std::any_of(FWaiting.begin(), FWaiting.end(), [](const TWaiting& w) { return w.Text != u" "; });
        const bool seen = std::all_of(FWaiting.begin(), FWaiting.end(), [](const TWaiting& w) { return w.DrawnBefore; });
        if (glyphs || FCopyLeftOut || seen)
            FCopyLeftOut = FCopyLeftOut || glyphs;
        else
            KeepWaiting(MovedAfter);
    }
    // A copy's moves stay in FNewTJ, which nothing recorded since it was drawn.
    FWaiting.clear();
    FCopySoFar = true;
    FChain.clear();
}

void TqvSearchDevice::Keep(const TWaiting& Glyph)
{
    FCopyLeftOut = false;
    // A ligature or a character beyond the basic plane comes as several units, one box.
    size_t recorded = 0;
    bool moved = Glyph.Moved;
    for (char16_t unit : Glyph.Text)
        if (!(FTrimSpaces && unit == u' ')) {
            Record(Glyph.Look, unit, Glyph.HasBox, Glyph.Box, Glyph.Direction, Glyph.Baseline, moved);
            moved = false;
            ++recorded;
        }
    // The units went to the end of the last item; its box is the glyph's in its own frame.
    if (Glyph.HasBox && recorded == Glyph.Text.size() && FTextItems.back()->GetDirection() == Glyph.Direction) {
        const size_t pos = FTextItems.back()->GetText().size() - recorded;
        FDrawn.Add(TqvDrawnGlyphs::TextKey(Glyph.Text), Glyph.Box, FTextItems.size() - 1, pos, recorded);
        const double extra = std::min(Glyph.Spacing, kLetterSpacing * Glyph.Look.SpaceWidth);
        if (extra > 0 && FTextItems.size() <= UINT32_MAX && pos + recorded <= UINT32_MAX) {
            NoteSpacing(Glyph);
            FLastKept.Spaced = FSpaced.size();
            FSpaced.push_back({static_cast<uint32_t>(FTextItems.size() - 1), static_cast<uint32_t>(pos),
                               static_cast<uint32_t>(recorded), Glyph.Op, extra});
            return;
        }
    }
    NoteSpacing(Glyph);
}

namespace {

// The dots of a leader: spacing set between them, or between a word and them, is a gap.
bool IsLeaderDot(const WideString& Text)
{
    return Text.size() == 1 && (Text[0] == u'.' || Text[0] == u'_' || Text[0] == 0x00B7 || Text[0] == 0x2024 ||
                                Text[0] == 0x2025 || Text[0] == 0x2026);
}

} // namespace

void TqvSearchDevice::NoteSpacing(const TWaiting& Glyph)
{
    if (!Glyph.HasBox) {
        FLastKept.Valid = false;
        return;
    }
    const TKept& last = FLastKept;
    const bool leader = IsLeaderDot(Glyph.Text);
    if (last.Valid && (leader || last.Leader) && last.Spaced < FSpaced.size())
        FSpaced[last.Spaced].Extra = 0;
    if (last.Valid && last.Spacing > 0 && last.Direction == Glyph.Direction && std::isfinite(last.Baseline) &&
        std::isfinite(Glyph.Baseline)) {
        // On the same line, starting short of where the spacing took the text position: the move
        // (a TJ number, a Td) gave it back. Starting far back is another run, not a give-back.
        const double h = std::max(last.Box.GetHeight(), Glyph.Box.GetHeight());
        const double gap = Glyph.Box.GetAdvanceLeft() - last.Box.GetAdvanceRight();
        const double width = last.Box.GetAdvanceRight() - last.Box.GetAdvanceLeft();
        if (std::fabs(Glyph.Baseline - last.Baseline) <= kBaselineShift * h && gap < kGivenBack * last.Spacing &&
            gap > -(last.Spacing + width)) {
            const auto at = std::lower_bound(FGivenBack.begin(), FGivenBack.end(), last.Op);
            if (at == FGivenBack.end() || *at != last.Op)
                FGivenBack.insert(at, last.Op);
        }
    }
    FLastKept = TKept{true, Glyph.Box, Glyph.Direction, Glyph.Baseline, Glyph.Text == u" " ? 0 : Glyph.Spacing,
                      Glyph.Op, leader};
}

void TqvSearchDevice::JoinSpacing()
{
    std::vector<TqvFormatingTextElement*> changed;
    for (const TSpaced& s : FSpaced) {
        if (std::binary_search(FGivenBack.begin(), FGivenBack.end(), s.Op) || s.Item >= FTextItems.size())
            continue;
        TqvFormatingTextElement& item = *FTextItems[s.Item];
        auto& rects = item.GetCharBoundingRect();
        for (size_t k = s.Pos; k < size_t{s.Pos} + s.Len && k < rects.size(); ++k)
            rects[k].SetAdvance(rects[k].GetAdvanceLeft(), rects[k].GetAdvanceRight() + s.Extra);
        if (changed.empty() || changed.back() != &item)
            changed.push_back(&item);
    }
    // Their words reach further now.
    for (TqvFormatingTextElement* item : changed)
        item->CompleteBoundingRect();
    FSpaced.clear();
    FGivenBack.clear();
}

void TqvSearchDevice::KeepWaiting(bool MovedAfter)
{
    if (FWaiting.empty())
        return;
    // Recorded as they would have been when drawn: the moves between them open items again.
    FNewTJ = FWaitNewTJ;
    for (size_t i = 0; i < FWaiting.size(); ++i) {
        if (i > 0 && FWaiting[i].Moved)
            FNewTJ = true;
        Keep(FWaiting[i]);
    }
    FWaiting.clear();
    if (MovedAfter)
        FNewTJ = true;
}

void TqvSearchDevice::BeginString(TqvPDState*, const AnsiString& Str)
{
    FSingleString = false;
    FString = Str;
    FStringPos = 0;
    FInString = true;
    FStringGlyphs = 0;
    FStringLookValid = false;
}

void TqvSearchDevice::EndString(TqvPDState*)
{
    FSingleString = true;
    FInString = false;
    FStringGlyphs = 0;
    FStringLookValid = false;
}

int NextShownByte(TqvPDFont* Font, const AnsiString& Str, size_t& Pos)
{
    while (Pos < Str.size() && Str[Pos] == 0) {
        int processed = 0, code = 0;
        AnsiString name;
        double dx = 0, dy = 0, ox = 0, oy = 0;
        Font->GetNextChar(Str, static_cast<int>(Pos + 1), processed, code, name, dx, dy, ox, oy);
        if (code != 0 || !name.empty() || Font->ShowsCodeZero())
            break;
        ++Pos;
    }
    if (Pos >= Str.size())
        return -1;
    return static_cast<uint8_t>(Str[Pos++]);
}

int TqvSearchDevice::NextStringByte(TqvPDFont* Font)
{
    return NextShownByte(Font, FString, FStringPos);
}

void TqvSearchDevice::Record(const TGlyphLook& Look, char16_t Char, bool HasBox, const TqvFormatingRect& FrameBox,
                             double Direction, double Baseline, bool Moved)
{
    const TqvFormatingTextElement* last = FTextItems.empty() ? nullptr : FTextItems.back().get();
    const bool sameFrame = last && HasBox && last->GetDirection() == Direction;
    // A full stop, comma or space never opens an item, except the page's first or where it stands
    // on another baseline than the item (the punctuation after a raised marker); nor does a glyph
    // placed back over the last one (a vowel sign moved onto its consonant), whose word it continues,
    // nor one placed just where the item's word ends (glyphs positioned one by one): so a run drawn
    // glyph by glyph over another stays apart from it.
    const bool covers = sameFrame && last->Covers(FrameBox);
    const bool punctuation = Char == u'.' || Char == u',' || Char == u' ';
    const bool offLine = sameFrame && std::fabs(Baseline - last->GetBaseline()) > kBaselineShift * FrameBox.GetHeight();
    const bool continues = sameFrame && Moved && !punctuation && ContinuesItem(*last, Look, FrameBox, Baseline);
    const bool opens = !last || (FNewTJ && (!punctuation || offLine) && !covers && !continues);
    if (continues)
        FNewTJ = false;
    if (opens) {
        ++FTJCount;
        FNewTJ = false;
        TqvFormatingTextElement* previous = FTextItems.empty() ? nullptr : FTextItems.back().get();
        if (previous)
            previous->CompleteBoundingRect();
        auto item = std::make_unique<TqvFormatingTextElement>();
        item->SetDirection(Direction);
        const TqvFormatingRect& Box = FrameBox;
        item->SetText(WideString(1, Char));
        DescribeItem(Look, *item);
        if (HasBox) {
            item->GetBoundingRect() = TqvFormatingRect(Box.GetX(), Box.GetY() + Box.GetHeight(), 0, 0);
            item->AddCharRect(Box);
            item->SetBaseline(Baseline);
        } else {
            TqvFormatingRect& r = item->GetBoundingRect();
            if (previous) {
                r.SetX(previous->GetBoundingRect().GetRight());
                r.SetY(previous->GetBoundingRect().GetY());
            }
            item->AddCharRect(TqvFormatingRect(r.GetX(), r.GetY() - kDefaultCharHeight, kDefaultCharWidth,
                                               kDefaultCharHeight));
        }
        FTextItems.push_back(std::move(item));
    } else {
        TqvFormatingTextElement& item = *FTextItems.back();
        item.AppendChar(Char);
        // Described once for each look it takes glyphs of.
        if (!(FDescribed == &item && FDescribedSerial == Look.Serial))
            DescribeItem(Look, item);
        const auto& rects = item.GetCharBoundingRect();
        if (HasBox && item.GetDirection() == Direction) {
            item.AddCharRect(FrameBox);
        } else if (HasBox) {
            // The CTM turned inside the item: the box goes into the item's own frame.
            TqvFormatingTextElement other;
            other.SetDirection(Direction);
            item.AddCharRect(item.ToFrame(other.ToPage(FrameBox)));
        } else {
            const TqvFormatingRect prev = rects.empty() ? TqvFormatingRect(0, -kDefaultCharHeight, 0, kDefaultCharHeight)
                                                        : rects.back();
            item.AddCharRect(TqvFormatingRect(prev.GetRight(), prev.GetY(), kDefaultCharWidth, prev.GetHeight()));
        }
    }
    FSingleString = true;
}

void TqvSearchDevice::DrawFormXObject(TqvPDState* State, TqvPDForm* Form)
{
    if (!State || !Form)
        return;
    std::unique_ptr<TqvPDState> copy = State->Copy();
    if (TqvPDMatrix* matrix = Form->GetMatrix())
        copy->ConcatCTM(*matrix);
    TqvPDContentStream::DisplayForm(this, copy.get(), Form);
}

// ---- line list functions ---------------------------------------------------------------------

void GetLineText(WideString& S, const TqvWideStringList* List, int64_t N)
{
    S.clear();
    if (!List || N < 0 || N >= List->GetCount())
        return;
    S = List->GetString(N);
}

bool GetLineCharRect(const TqvWideStringList* List, int64_t L, int64_t N, TRect& R)
{
    if (!List || L < 0 || L >= List->GetCount())
        return false;
    const auto* line = dynamic_cast<const TqvLine*>(List->GetObject(L));
    if (!line)
        return false;
    const TqvPDRect* rect = line->GetRect(N - 1);
    if (N < 1 || !rect) {
        R = TRect{};
        return false;
    }
    R.Left = SaturateInt32(std::floor(rect->GetLeft()));
    R.Top = SaturateInt32(std::floor(rect->GetTop()));
    R.Right = SaturateInt32(std::ceil(rect->GetRight()));
    R.Bottom = SaturateInt32(std::ceil(rect->GetBottom()));
    return true;
}

bool FreeLineList(TqvWideStringList*& List)
{
    TqvWideStringList* list = List;
    List = nullptr;
    delete list;
    return true;
}

} // namespace qv
