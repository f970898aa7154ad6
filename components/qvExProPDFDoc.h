// The document component the viewer, the printer and the application use: text search with hit
// rectangles, and the page rendering entry points.
#pragma once

#include <algorithm>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include <QImage>

#include "components/qvExPDFDoc.h"
#include "components/qvPDFClasses.h"
#include "platform/base/GraphicsTypes.h"

class QPainter;

namespace qv {

struct TqvPictureArea;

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

// ---- Page image export ----

enum TqvImageType { itBitmap, itJPEG, itEMF, itSinglePageTIFF, itMultiPageTIFF };
// Bits per pixel of exported bitmaps: pfDevice and pfCustom are 24, pf15bit and pf16bit 5-5-5.
enum TPixelFormat { pfDevice, pf1bit, pf4bit, pf8bit, pf15bit, pf16bit, pf24bit, pf32bit, pfCustom };
// jf8Bit writes greyscale JPEG.
enum TJPEGPixelFormat { jf24Bit, jf8Bit };
// The page is shrunk by 1, 2, 4 or 8 before encoding.
enum TJPEGScale { jsFullSize, jsHalf, jsQuarter, jsEighth };

// Options of SaveAsImage and SaveImageAsStream.
class TqvImageProperties : public TqvObject {
public:
    TPixelFormat GetBMPpixelformat() const { return FPixelFormat; }
    void SetBMPpixelformat(TPixelFormat Value) { FPixelFormat = Value; }
    bool GetBMPMonochrome() const { return FMonoChrome; }
    void SetBMPMonochrome(bool Value) { FMonoChrome = Value; }
    TJPEGPixelFormat GetJPEGpixelformat() const { return FJPixelFormat; }
    void SetJPEGpixelformat(TJPEGPixelFormat Value) { FJPixelFormat = Value; }
    TJPEGScale GetJPEGScale() const { return FScale; }
    void SetJPEGScale(TJPEGScale Value) { FScale = Value; }
    // Stored only: smoothing is a decoding option.
    bool GetJPEGSmoothing() const { return FSmoothing; }
    void SetJPEGSmoothing(bool Value) { FSmoothing = Value; }
    // 1..100; 0 keeps the JPEG writer's own quality.
    int GetJPEGCompressionQuality() const { return FCompresssionQuality; }
    void SetJPEGCompressionQuality(int Value) { FCompresssionQuality = std::clamp(Value, 0, 100); }
    int GetxDPI() const { return FxDPI; }
    void SetxDPI(int Value) { FxDPI = Value; }
    int GetyDPI() const { return FyDPI; }
    void SetyDPI(int Value) { FyDPI = Value; }
    // Bits per pixel of bitmaps and TIFF pages made with these settings.
    int BitsPerPixel() const;

private:
    TPixelFormat FPixelFormat = pfDevice;
    bool FMonoChrome = false;
    TJPEGPixelFormat FJPixelFormat = jf24Bit;
    TJPEGScale FScale = jsFullSize;
    bool FSmoothing = false;
    int FCompresssionQuality = 0;
    int FxDPI = 96;
    int FyDPI = 96;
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
    // Each hit from AStartPage on covered in white and the marked-up text (TextOut) written at
    // its top-left corner; answers the hits replaced. The old text stays in the content stream:
    // this is no redaction.
    int SearchAndReplace(const WideString& Asearchtext, const WideString& AReplaceHTMLText, int AStartPage,
                         TqvSearchTypes ASearchOptions);

    // ---- Rendering (one page recorded by the facade, played stretched over a white fill) ----

    // Largest bitmap GetBitmap makes.
    static constexpr int64_t kMaxBitmapPixels = int64_t(1) << 28;

    // The page recorded into the caller's stream, positioned at 0 (size 0: nothing rendered); for
    // printing with the annotations that are printed, otherwise without annotations.
    void RenderToStream(TStream* aEMFPlusStream, int aPageNum, double aWidth, double aHeight, double axDPI,
                        double ayDPI, int aRotationAngle, bool aAntiAliasing, bool aForPrinting);
    // The same with the annotations chosen apart: aRenderAnnots draws those the screen shows (not
    // hidden, not NoView) or, aForPrinting, those printed (Print flag).
    // Pictures hold the pixels they cover when the page is played at aImageScale times the
    // recorded size (0: their own pixels), and only as far as they reach into aPictureArea (frame
    // pixels) when given: a record to be played there alone.
    void RenderToStream(TStream* aEMFPlusStream, int aPageNum, double aWidth, double aHeight, double axDPI,
                        double ayDPI, int aRotationAngle, bool aAntiAliasing, bool aForPrinting, bool aRenderAnnots,
                        double aImageScale = 1, const TqvPictureArea* aPictureArea = nullptr);
    // The page drawn into (0, 0, aWidth, aHeight) of the painter.
    void RenderToDC(QPainter* aDC, uint32_t aWidth, uint32_t aHeight, int aPageNum, double axDPI, double ayDPI,
                    int aRotationAngle, bool aAntiAliasing, bool aForPrinting);
    // At its screen size and 72 dpi; the text precision changes nothing.
    void RenderToCanvas(int PageNo, QPainter* ACanvas, int aTextPrecision, int RotationAngle);
    // The page at the resolutions, annotations as printed; an extra quarter turn swaps width and
    // height. Its pixels-per-metre carry each axis' resolution (+1). Null for a page outside the
    // document or any failure.
    QImage GetBitmap(int aPageNumber, int axDPI, int ayDPI, int aRotationAngle);
    // The caller's recorded page, positioned at 0; pictures as RenderToStream's aImageScale says.
    std::unique_ptr<TMemoryStream> GetMetaFile(int aPageNumber, int axDPI, int ayDPI, int aRotationAngle,
                                               double aImageScale = 1);
    // What the last page rendered drew of its pictures short of what they show, because a bound
    // was reached: one message each; none when every picture was drawn whole.
    std::vector<std::string> GetRenderNotes();
    // The page at its screen size, or a region of it (Left and Top its origin, Right and Bottom its
    // width and height), as an image on the clipboard.
    void RenderToClipBoard(int aPageNumber);
    void RenderToClipBoard(int aPageNumber, const TRect& aRegion);
    void ActivateLinks(const AnsiString& = AnsiString()) {}

    // ---- Text ----

    std::unique_ptr<TqvWideStringList> ExtractTextFormatted(int APageNo) { return ExtractTextFromPage(APageNo, true); }

    // ---- Page image export and page elements ----

    // One file per page of the range (one in all for itMultiPageTIFF) in aLocation (the current
    // folder when empty): bitmaps .bmp, JPEG .jpeg, TIFF .tiff, and itEMF as SVG (.svg), the page
    // recording played into an SVG document. OnSaving may rename, skip a page (Skip) or stop
    // (Continue false; a multi-page TIFF then keeps the pages written). EInvalidPageError for a
    // bad range; a file that cannot be written raises and leaves the files before it.
    void SaveAsImage(const AnsiString& aPageRange, TqvImageType aImagetype, const AnsiString& aLocation,
                     const AnsiString& aFileNamePrefix, TqvImageProperties* aImageProperties);
    // Appends one new stream per page (one in all for itMultiPageTIFF) to the caller's list, each
    // positioned at 0; itEMF appends the page recording itself (PlayPageMetafile plays it).
    void SaveImageAsStream(const AnsiString& aPageRange, TqvImageType aImagetype,
                           TqvImageProperties* aImageProperties,
                           std::vector<std::unique_ptr<TStream>>& AOutputStreamList);
    // The page's images (as they are drawn, forms included) and then its shown strings, each
    // handed to the callback, positions in the unit from the page's top-left corner.
    void EnumPageElements(int aPageNumber, TqvElementTypes aElementTypes, TqvMeasurementUnit aMUnit,
                          TqvPDFTextType TextType, const TqvEnumPageElementCallBack& CallBackEvent);
    // The same gathered in a new list, lines as text type.
    std::unique_ptr<TqvPDFPageElementList> GetPageElements(int APageNo, TqvElementTypes ElementTypes,
                                                           TqvMeasurementUnit MMUnit);

    // Also ends a step-by-step search.
    void Reset() override;

private:
    // The page's recording played into an SVG document (one unit a point).
    Bytes PageAsSvg(int aPageNumber);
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
