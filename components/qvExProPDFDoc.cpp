/*
 * Finds text on document pages and reports where it stands, either all hits at once, step by step,
 * or by screen region. A page is drawn onto a search device that gathers its lines with a box per
 * character; SearchInPage matches within those lines and turns the boxes into 96 dpi rectangles,
 * and the other searches build on it. SearchFirst stores the text, options, page and hit list that
 * SearchNext continues from, so it has to run first. The public entry points hold the document
 * lock while they call each other, so that lock must allow repeated locking by one thread.
 */
#include "components/qvExProPDFDoc.h"

#include <algorithm>
#include <cmath>

#include <QChar>

#include "graphics/PDSearchDev.h"

namespace qv {

std::unique_ptr<TqvSearchElement> TqvSearchElement::Copy() const
{
    // FSearchIndex is left at 0, so a copy given to SearchNext counts as the first hit of the
    // current list, whichever hit it was taken from.
    auto copy = std::make_unique<TqvSearchElement>();
    copy->FIndex = FIndex;
    copy->FRect = FRect;
    copy->FText = FText;
    copy->FPageNum = FPageNum;
    return copy;
}

WideString TqvStringList::GetString(int64_t Index) const
{
    return Index >= 0 && Index < GetCount() ? FItems[static_cast<size_t>(Index)].S : WideString();
}

TqvSearchElement* TqvStringList::GetObject(int64_t Index) const
{
    return Index >= 0 && Index < GetCount() ? FItems[static_cast<size_t>(Index)].Hit.get() : nullptr;
}

void TqvStringList::AddObject(const WideString& S, std::unique_ptr<TqvSearchElement> Hit)
{
    FItems.push_back({S, std::move(Hit)});
}

TqvExProPDFDocument::TqvExProPDFDocument() = default;

TqvExProPDFDocument::~TqvExProPDFDocument() = default;

void TqvExProPDFDocument::Reset()
{
    const auto lock = LockDocument();
    // Frees the hits and placeholders handed out so far; callers must drop their pointers. With no
    // list, SearchNext answers nullptr until SearchFirst runs again.
    FSearchList.reset();
    FPlaceholders.clear();
    FCurrentSearchPage = 0;
    TqvExPDFDocument::Reset();
}

std::unique_ptr<TqvWideStringList> TqvExProPDFDocument::PageLines(int PageNum)
{
    auto lines = std::make_unique<TqvWideStringList>(true);
    // The device gets a bare pointer and fills the list while the page is drawn; ownership stays
    // with lines.
    TqvSearchDevice device(lines.get());
    DisplayPageOn(device, PageNum);
    return lines;
}

namespace {

// Upper case one UTF-16 unit at a time: a letter that grows (ß to SS) would move every later
// position away from its character box.
WideString UpperUnits(WideString Text)
{
    for (char16_t& c : Text)
        c = static_cast<char16_t>(QChar(c).toUpper().unicode());
    return Text;
}

int Scale96(int Points)
{
    // Points to pixels at 96 dpi, rounded to nearest: 72 gives 96, 10 gives 13 (13.33).
    return static_cast<int>(std::nearbyint(Points * 4.0 / 3.0));
}

TRect ToPixels96(const TRect& R)
{
    return {Scale96(R.Left), Scale96(R.Top), Scale96(R.Right), Scale96(R.Bottom)};
}

// Widens Box by character Char's box of Line (zero left or top sides do not count).
void Widen(const TqvWideStringList& Lines, int64_t Line, int64_t Char, TRect& Box)
{
    TRect r;
    GetLineCharRect(&Lines, Line, Char, r);
    if (r.Left != 0)
        Box.Left = std::min(Box.Left, r.Left);
    if (r.Top != 0)
        Box.Top = std::min(Box.Top, r.Top);
    Box.Right = std::max(Box.Right, r.Right);
    Box.Bottom = std::max(Box.Bottom, r.Bottom);
}

} // namespace

void TqvExProPDFDocument::SearchInPage(int PageNum, const WideString& Asearchtext, TqvSearchTypes AOptions,
                                       TqvStringList& SearchList)
{
    const auto lock = LockDocument();
    // An empty text would match everywhere without moving on.
    if (Asearchtext.empty())
        return;
    const std::unique_ptr<TqvWideStringList> lines = PageLines(PageNum);
    WideString wanted = Asearchtext;
    // The text and each line get the same trailing blank, so a word that ends its line can still
    // match.
    if (AOptions.Contains(stWholeWord))
        wanted += u' ';
    if (!AOptions.Contains(stCaseSensitive))
        wanted = UpperUnits(wanted);
    // Taken from the text without the added blank, so the rectangle covers just the searched
    // characters.
    const int length = static_cast<int>(Asearchtext.size());
    for (int64_t line = 0; line < lines->GetCount(); ++line) {
        const WideString text = lines->GetString(line);
        WideString hay = text;
        if (AOptions.Contains(stWholeWord))
            hay += u' ';
        if (!AOptions.Contains(stCaseSensitive))
            hay = UpperUnits(hay);
        for (int p = 1;;) {
            // Positions count from 1 and 0 means no further match. Upper-casing keeps the length,
            // so a position in hay is also valid in text and for the character boxes.
            const int at = PosFrom(wanted, hay, p);
            if (at == 0)
                break;
            auto hit = std::make_unique<TqvSearchElement>();
            hit->FPageNum = PageNum;
            hit->FIndex = at;
            hit->FText = text;
            TRect box;
            GetLineCharRect(lines.get(), line, at, box);
            for (int c = at + 1; c <= at + length - 1; ++c)
                Widen(*lines, line, c, box);
            hit->FRect = ToPixels96(box);
            SearchList.AddObject(text, std::move(hit));
            // Continues behind the hit, so hits never overlap: "aa" in "aaaa" is found at 1 and 3.
            // As length is at least 1, the loop always advances.
            p = at + length;
        }
    }
}

void TqvExProPDFDocument::SearchAll(const WideString& Asearchtext, TqvSearchTypes AOptions,
                                    const TqvSearchEvent& SearchEvent, int StartPage)
{
    const auto lock = LockDocument();
    for (int page = std::max(1, StartPage); page <= GetPageCount(); ++page) {
        // A fresh list for each page; its hits die at the end of the pass, after the event has
        // seen them. The event runs with the document locked.
        TqvStringList hits;
        SearchInPage(page, Asearchtext, AOptions, hits);
        if (SearchEvent) {
            bool goOn = true;
            SearchEvent(this, hits, page, goOn);
            if (!goOn)
                break;
        }
    }
}

void TqvExProPDFDocument::SearchAll(const WideString& Asearchtext, TqvSearchTypes AOptions, TqvStringList& SearchList,
                                    int StartPage)
{
    const auto lock = LockDocument();
    for (int page = std::max(1, StartPage); page <= GetPageCount(); ++page)
        SearchInPage(page, Asearchtext, AOptions, SearchList);
}

void TqvExProPDFDocument::SearchAll(const std::vector<WideString>& AsearchTextList, TqvSearchTypes AOptions,
                                    TqvStringList& SearchList, int StartPage)
{
    const auto lock = LockDocument();
    for (const WideString& text : AsearchTextList)
        SearchAll(text, AOptions, SearchList, StartPage);
}

TqvSearchElement* TqvExProPDFDocument::SearchFirst(const WideString& Asearchtext, TqvSearchTypes AOptions,
                                                   int PageNum)
{
    const auto lock = LockDocument();
    const int count = GetPageCount();
    // A page outside the document falls back to 1, but only 0 goes on to later pages: with 5
    // pages, 9 searches page 1 alone, while 0 tries 1 to 5 until one has a hit.
    FCurrentSearchPage = PageNum >= 1 && PageNum <= count ? PageNum : 1;
    FSearchStr = Asearchtext;
    FSearchOptions = AOptions;
    FSearchList = std::make_unique<TqvStringList>();
    FPlaceholders.clear();
    if (count < 1)
        return nullptr;
    SearchInPage(FCurrentSearchPage, FSearchStr, FSearchOptions, *FSearchList);
    if (PageNum == 0) {
        while (FSearchList->GetCount() == 0 && FCurrentSearchPage < count)
            SearchInPage(++FCurrentSearchPage, FSearchStr, FSearchOptions, *FSearchList);
    }
    TqvSearchElement* first = FSearchList->GetObject(0);
    if (first)
        first->FSearchIndex = 0;
    return first;
}

TqvSearchElement* TqvExProPDFDocument::SearchNext(TqvSearchElement* aCurrentSearchElement)
{
    const auto lock = LockDocument();
    if (!FSearchList)
        return nullptr;
    const int last = static_cast<int>(FSearchList->GetCount()) - 1;
    // Stays on the page while the list has a later hit: with 3 hits, index 1 leads to 2, and index
    // 2 moves to the next page. A null element or a placeholder (FIndex 0) also moves on.
    if (aCurrentSearchElement && aCurrentSearchElement->FIndex != 0 && aCurrentSearchElement->FSearchIndex < last) {
        const int k = aCurrentSearchElement->FSearchIndex + 1;
        TqvSearchElement* next = FSearchList->GetObject(k);
        if (!next)
            throw std::out_of_range("List index out of bounds (" + std::to_string(k) + ")");
        next->FSearchIndex = k;
        return next;
    }
    if (++FCurrentSearchPage > GetPageCount())
        return nullptr;
    // Replacing the list frees the previous page's hits, so pointers to them end here;
    // aCurrentSearchElement must not be read below this line.
    FSearchList = std::make_unique<TqvStringList>();
    SearchInPage(FCurrentSearchPage, FSearchStr, FSearchOptions, *FSearchList);
    if (TqvSearchElement* first = FSearchList->GetObject(0)) {
        first->FSearchIndex = 0;
        return first;
    }
    auto placeholder = std::make_unique<TqvSearchElement>();
    placeholder->FPageNum = FCurrentSearchPage;
    // The list gets an entry without a hit, while FPlaceholders owns the element returned. Earlier
    // placeholders therefore outlive the change of list, and growing the vector does not move
    // them.
    FSearchList->Add(WideString());
    FPlaceholders.push_back(std::move(placeholder));
    return FPlaceholders.back().get();
}

void TqvExProPDFDocument::GetText(int PageNum, const TRect& aRegion, TqvStringList& AResultList)
{
    const auto lock = LockDocument();
    const double dpi = ScreenDPI();
    // Screen pixels to points, rounded outwards so that characters at the edge are not lost: at 96
    // dpi, left 101 becomes 75 (75.75) and right 201 becomes 151 (150.75).
    const int left = static_cast<int>(std::floor(aRegion.Left * 72.0 / dpi));
    const int top = static_cast<int>(std::floor(aRegion.Top * 72.0 / dpi));
    const int right = static_cast<int>(std::ceil(aRegion.Right * 72.0 / dpi));
    const int bottom = static_cast<int>(std::ceil(aRegion.Bottom * 72.0 / dpi));
    const std::unique_ptr<TqvWideStringList> lines = PageLines(PageNum);
    for (int64_t line = 0; line < lines->GetCount(); ++line) {
        auto element = std::make_unique<TqvSearchElement>();
        element->FPageNum = PageNum;
        TRect first;
        GetLineCharRect(lines.get(), line, 1, first);
        // The line's first character decides for the whole line: the region must span its height
        // or lie within it. A region that cuts only partly into that height skips the line.
        const bool taken = (top <= first.Top && bottom >= first.Bottom) || (top >= first.Top && bottom <= first.Bottom);
        if (!taken)
            continue;
        TRect box = first;
        WideString collected;
        const WideString text = lines->GetString(line);
        for (int c = 1; c <= static_cast<int>(text.size()); ++c) {
            TRect r;
            GetLineCharRect(lines.get(), line, c, r);
            // The same rule across the line: with a region from 75 to 151, a character from 80 to
            // 86 is taken, one from 70 to 78 is not.
            if ((left <= r.Left && right >= r.Right) || (left >= r.Left && right <= r.Right)) {
                collected += text[static_cast<size_t>(c - 1)];
                Widen(*lines, line, c, box);
            }
        }
        element->FRect = ToPixels96(box);
        if (!collected.empty())
            AResultList.AddObject(collected, std::move(element));
    }
}

} // namespace qv
