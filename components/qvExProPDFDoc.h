// The document component the viewer, the printer and the application use: text search with hit
// rectangles, and the page rendering entry points.
#pragma once

#include <functional>
#include <memory>
#include <vector>

#include <QImage>

#include "components/qvExPDFDoc.h"
#include "platform/base/GraphicsTypes.h"

class QPainter;

namespace qv {

enum TqvPDFSearchType : uint8_t { stCaseSensitive, stWholeWord, stNone };

// A set of search types in one byte (element i in bit i); empty: any letter case, no word rule.
class TqvSearchTypes {
public:
    constexpr TqvSearchTypes() = default;
    constexpr TqvSearchTypes(std::initializer_list<TqvPDFSearchType> Items)
    {
        for (TqvPDFSearchType t : Items)
            FBits = static_cast<uint8_t>(FBits | (1u << t));
    }
    constexpr bool Contains(TqvPDFSearchType T) const { return (FBits >> T) & 1; }

private:
    uint8_t FBits = 0;
};

// One hit: its page, line text, place in the line and rectangle (pixels at 96 dpi from the page's
// top-left corner).
class TqvSearchElement : public TqvObject {
public:
    int GetIndexToSearchStr() const { return FIndex; }
    const TRect& GetBoundingRect() const { return FRect; }
    const WideString& GetLine() const { return FText; }
    int GetPageNum() const { return FPageNum; }
    int GetSearchIndex() const { return FSearchIndex; }
    // The same hit, not yet handed out by a step-by-step search.
    std::unique_ptr<TqvSearchElement> Copy() const;

private:
    friend class TqvExProPDFDocument;
    int FIndex = 0;
    TRect FRect{};
    WideString FText;
    int FPageNum = 0;
    int FSearchIndex = 0;
};

// Hits in the order found: the line text with its hit, which the list owns.
class TqvStringList {
public:
    int64_t GetCount() const { return static_cast<int64_t>(FItems.size()); }
    WideString GetString(int64_t Index) const;
    // nullptr out of range or for an entry without hit.
    TqvSearchElement* GetObject(int64_t Index) const;
    void AddObject(const WideString& S, std::unique_ptr<TqvSearchElement> Hit);
    void Add(const WideString& S) { AddObject(S, nullptr); }
    void Clear() { FItems.clear(); }

private:
    struct TItem {
        WideString S;
        std::unique_ptr<TqvSearchElement> Hit;
    };
    std::vector<TItem> FItems;
};

using TqvSearchEvent = std::function<void(TqvObject* Sender, TqvStringList& List, int PageNum, bool& Continue)>;

class TqvExProPDFDocument : public TqvExPDFDocument {
public:
    TqvExProPDFDocument();
    ~TqvExProPDFDocument() override;

    // ---- Search (matches never span lines; letter case compared per UTF-16 unit) ----

    // Appends the page's hits; an empty text finds nothing.
    void SearchInPage(int PageNum, const WideString& Asearchtext, TqvSearchTypes AOptions, TqvStringList& SearchList);
    // Every page from StartPage, each page's hits handed to the event (pages without hits too)
    // until it clears Continue. The list is discarded after the call: keep copies.
    void SearchAll(const WideString& Asearchtext, TqvSearchTypes AOptions, const TqvSearchEvent& SearchEvent,
                   int StartPage);
    void SearchAll(const WideString& Asearchtext, TqvSearchTypes AOptions, TqvStringList& SearchList, int StartPage);
    // Grouped by search text first, then by page.
    void SearchAll(const std::vector<WideString>& AsearchTextList, TqvSearchTypes AOptions, TqvStringList& SearchList,
                   int StartPage);
    // The first hit on PageNum (0: on the first page that has one); held by the component.
    TqvSearchElement* SearchFirst(const WideString& Asearchtext, TqvSearchTypes AOptions, int PageNum);
    // The next hit, the next page's first, or a placeholder for a page without hits (kept by the
    // component until the next SearchFirst or Reset); nullptr after the last page.
    TqvSearchElement* SearchNext(TqvSearchElement* aCurrentSearchElement);
    // The text inside a region of screen pixels, one entry per line.
    void GetText(int PageNum, const TRect& aRegion, TqvStringList& AResultList);

    // ---- Rendering (one page recorded by the facade, played stretched over a white fill) ----

    // Largest bitmap GetBitmap makes.
    static constexpr int64_t kMaxBitmapPixels = int64_t(1) << 28;

    // The page recorded into the caller's stream, positioned at 0 (size 0: nothing rendered).
    void RenderToStream(TStream* aEMFPlusStream, int aPageNum, double aWidth, double aHeight, double axDPI,
                        double ayDPI, int aRotationAngle, bool aAntiAliasing, bool aForPrinting);
    // The page drawn into (0, 0, aWidth, aHeight) of the painter.
    void RenderToDC(QPainter* aDC, uint32_t aWidth, uint32_t aHeight, int aPageNum, double axDPI, double ayDPI,
                    int aRotationAngle, bool aAntiAliasing, bool aForPrinting);
    // At its screen size and 72 dpi; the text precision changes nothing.
    void RenderToCanvas(int PageNo, QPainter* ACanvas, int aTextPrecision, int RotationAngle);
    // The page at the resolutions, annotations as printed; an extra quarter turn swaps width and
    // height. Its pixels-per-metre carry each axis' resolution (+1). Null for a page outside the
    // document or any failure.
    QImage GetBitmap(int aPageNumber, int axDPI, int ayDPI, int aRotationAngle);
    // The caller's recorded page, positioned at 0.
    std::unique_ptr<TMemoryStream> GetMetaFile(int aPageNumber, int axDPI, int ayDPI, int aRotationAngle);
    // The page at its screen size, or a region of it (Left and Top its origin, Right and Bottom its
    // width and height), as an image on the clipboard.
    void RenderToClipBoard(int aPageNumber);
    void RenderToClipBoard(int aPageNumber, const TRect& aRegion);
    void ActivateLinks(const AnsiString& = AnsiString()) {}

    // ---- Text ----

    std::unique_ptr<TqvWideStringList> ExtractTextFormatted(int APageNo) { return ExtractTextFromPage(APageNo, true); }

    // Also ends a step-by-step search.
    void Reset() override;

private:
    QImage ScreenBitmap(int aPageNumber);
    // The page's lines as the search device gathers them (line text with per-character boxes).
    std::unique_ptr<TqvWideStringList> PageLines(int PageNum);

    std::unique_ptr<TqvStringList> FSearchList;
    WideString FSearchStr;
    TqvSearchTypes FSearchOptions;
    int FCurrentSearchPage = 0;
    std::vector<std::unique_ptr<TqvSearchElement>> FPlaceholders;
};

// Plays a recorded page into (0, 0, AWidth, AHeight) of the painter; an empty record draws nothing.
void PlayPageMetafile(TqvCustomPDFDocument* ADocument, QPainter* ADC, TStream* AEMFPlusStream, int ALeft, int ATop,
                      int AWidth, int AHeight, int ARotationAngle);

} // namespace qv
