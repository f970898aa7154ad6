// Base of every annotation and form-field widget: wraps one annotation dictionary, reads and
// writes the entries all annotation types share, draws the normal appearance alone, and carries
// the factory that turns an annotation dictionary into an object of the right class.
#pragma once

#include <cstdint>
#include <initializer_list>
#include <memory>
#include <vector>

#include "core/PDElement.h"
#include "core/PDTypes.h"

namespace qv {

class TqvPDAction;
class TqvPDAppearanceStream;
class TqvPDArray;
class TqvPDDate;
class TqvPDDictionary;
class TqvPDExportDevice;
class TqvPDOCContext;
class TqvPDOCMD;
class TqvPDPage;
class TqvPDRect;

// A fixed underlying type lets the page declare it without this header.
enum TqvPDAnnotType : int {
    annotText, annotLink, annotFreeText, annotLine, annotSquare, annotCircle, annotPolygon, annotPolyLine,
    annotHighlight, annotUnderline, annotSquiggly, annotStrikeOut, annotStamp, annotCaret, annotInk, annotPopup,
    annotFileAttachment, annotSound, annotMovie, annotWidget, annotScreen, annotPrinterMark, annotTrapNet,
    annotWatermark, annot3D
};

// Flag i stands for the /F bit of value 2 to the power i.
enum TqvPDAnnotFlag {
    afInvisible, afHidden, afPrint, afNoZoom, afNoRotate, afNoView, afReadOnly, afLocked, afToggleNoView,
    afLockedContents
};

class TqvPDAnnotFlags {
public:
    constexpr TqvPDAnnotFlags() = default;
    constexpr TqvPDAnnotFlags(std::initializer_list<TqvPDAnnotFlag> Flags)
    {
        for (TqvPDAnnotFlag f : Flags)
            FBits |= Bit(f);
    }
    // Bits 0 to 9 of an /F value; higher bits are not flags of the set.
    static constexpr TqvPDAnnotFlags FromBits(int64_t Value)
    {
        TqvPDAnnotFlags out;
        out.FBits = static_cast<uint16_t>(Value & 0x3FF);
        return out;
    }
    constexpr int Bits() const { return FBits; }
    constexpr bool Contains(TqvPDAnnotFlag F) const { return (FBits & Bit(F)) != 0; }
    constexpr void Include(TqvPDAnnotFlag F) { FBits |= Bit(F); }
    constexpr void Exclude(TqvPDAnnotFlag F) { FBits &= static_cast<uint16_t>(~Bit(F)); }
    constexpr bool Empty() const { return FBits == 0; }
    constexpr bool operator==(const TqvPDAnnotFlags&) const = default;

private:
    static constexpr uint16_t Bit(TqvPDAnnotFlag F) { return static_cast<uint16_t>(1u << F); }
    uint16_t FBits = 0;
};

enum TqvAnnotBorderStyle { absSolid, absDashed, absBeveled, absInset, absUnderline };

// The ten line endings of /LE, in value order.
enum TqvLineStyle {
    laSquare, laCircle, laDiamond, laOpenArrow, laClosedArrow, laNone, laButt, laROpenArrow, laRClosedArrow, laSlash
};

// The /Subtype name of a type, and the type of a name (false for a name outside the table).
AnsiString AnnotTypeName(TqvPDAnnotType AType);
bool AnnotTypeOfName(const AnsiString& AName, TqvPDAnnotType& AType);
// The /LE name of a line ending, and the reverse (false for another name).
AnsiString LineStyleName(TqvLineStyle AStyle);
bool LineStyleOfName(const AnsiString& AName, TqvLineStyle& AStyle);
// The items of a comma text (point lists): commas or blanks separate items, double quotes group
// one (a doubled quote inside stands for itself); an empty text has no items.
std::vector<AnsiString> CommaTextItems(const AnsiString& AText);
// Entry AIndex of AArray as a real: a direct real changed in place, anything else replaced,
// missing entries before it filled with 0; marks the array changed.
void PutArrayReal(TqvPDArray* AArray, int AIndex, double AValue);
// Items joined by commas; an item holding a blank, comma or quote is quoted.
AnsiString JoinCommaText(const std::vector<AnsiString>& AItems);

class TqvPDAnnot : public TqvPDElement {
public:
    // Over an existing dictionary: reads nothing yet; Opacity starts at 100.
    TqvPDAnnot(TqvPDElementDoc* AParentDoc, TqvPDElement* AParentElement, TqvPDBaseObject* ABaseObject);
    // A new annotation without dictionary: Rect all -1, border width 1, opaque (Opacity 100).
    TqvPDAnnot();
    ~TqvPDAnnot() override;

    // The annotation object for an annotation dictionary, or nullptr (nil object, a subtype
    // outside the table, a widget the document lists no field for). A dictionary without
    // /Subtype, or an object that is no dictionary, counts as a widget. Every class but the
    // widget's is made new and handed over in AOwned; a widget answers the document's own field
    // object (owned by the document), whose parent element becomes AParentElement, and leaves
    // AOwned empty.
    static TqvPDAnnot* MakeAnnot(TqvPDElementDoc* AParentDoc, TqvPDElement* AParentElement,
                                 TqvPDBaseObject* ABaseObject, std::unique_ptr<TqvPDAnnot>& AOwned);

    void SetAnnotType(TqvPDAnnotType Value) { FAnnotType = Value; }

    // Draws the normal appearance alone on a page of its own: the page box is the box around
    // the form's /BBox as its /Matrix places it.
    void Display(TqvPDExportDevice* OutDev, double hDPI, double vDPI);
    // A dictionary of /Type /Annot with a /Rect array.
    bool IsValid() const;
    bool IsCurrentlyVisible(TqvPDOCContext*) const { return false; }
    void RemoveOCMD() {}

    // The rectangle in top-left page coordinates (y measured down from the top of the page's
    // unrotated height; 0 without a page). Without /Rect, a field answers the /Rect of its last
    // kid on this page. The answer belongs to the annotation; nullptr never.
    TqvPDRect* GetRect();
    // Value in the same top-left form; the linked /Rect is written when there is one.
    void SetRect(const TqvPDRect& Value);

    // Text entries: /Contents, /NM, /T. Text strings are decoded (UTF-16 with byte-order mark
    // or PDFDocEncoding) into the ANSI code page.
    AnsiString GetContents();
    void SetContents(const AnsiString& Value);
    AnsiString GetName();
    void SetName(const AnsiString& Value);
    // ExBadAnnot when /T is present and not a string.
    AnsiString GetTitle();
    void SetTitle(const AnsiString& Value);
    // /M parsed; nullptr without one.
    TqvPDDate* GetDate();

    // /C: three numbers are DeviceRGB, one DeviceGray (copied into components 0 to 2), four
    // DeviceCMYK, none transparent.
    TqvPDColorValue GetColor();
    // Writes three reals into /C (made when missing; a shorter array is filled up, a longer one
    // cut to three).
    void SetColor(const TqvPDColorValue& Value);
    TqvPDAnnotFlags GetFlags();
    void SetFlags(TqvPDAnnotFlags Value);
    TqvAnnotBorderStyle GetBorderStyle();
    void SetBorderStyle(TqvAnnotBorderStyle Value);
    double GetBorderWidth();
    void SetBorderWidth(double Value);
    int GetRotate();
    void SetRotate(int Value);
    // /Subtype when it names a known type, else the type the class set.
    TqvPDAnnotType GetAnnotType();
    // /P as a page of the document, else the parent element when that is a page; cached.
    TqvPDElement* GetPage();
    // The action of /A (an entry is there even when /A names no known action kind: callers
    // check for nullptr); the list belongs to the annotation.
    std::vector<std::unique_ptr<TqvPDAction>>& GetActions();
    // The action made of /AA; nullptr without one.
    TqvPDAction* GetAdditionalAction();
    // The normal appearance with no state value (the /AS decides); nullptr without dictionary.
    TqvPDAppearanceStream* GetNormalAP();
    // /OC when it is an optional-content group or membership dictionary, kept; ExBadAnnot when
    // /OC is anything else (nothing kept then); nullptr without /OC.
    TqvPDOCMD* GetOCMDL();
    // Opacity in percent, 100 opaque.
    double GetOpacity() const { return FOpacity; }
    void SetOpacity(double Value) { FOpacity = Value; }
    bool GetPDFCord() const { return FPDFCord; }
    void SetPDFCord(bool Value) { FPDFCord = Value; }

    // Points /Parent at the parent element's object. Nothing on the save path calls it: for a
    // widget the parent element is the page.
    void Update() override;

    // The annotation dictionary, nullptr without one.
    TqvPDDictionary* Dict() const;

protected:
    // The popup, screen, movie and sound classes keep the references without the dictionary
    // constructor's defaults (Opacity stays 0).
    struct TBareInit {};
    TqvPDAnnot(TBareInit, TqvPDElementDoc* AParentDoc, TqvPDElement* AParentElement, TqvPDBaseObject* ABaseObject);

    // The height the top-left rectangle is measured from: the page's height, else 0.
    double PageHeight();
    // A text entry read once into Cache.
    AnsiString CachedText(const char* Key, AnsiString& Cache);
    void WriteText(const char* Key, const AnsiString& Value, bool AsLiteral);
    // The /BS dictionary, made (direct) when AMake and missing.
    TqvPDDictionary* BorderDict(bool AMake);
    void ReadRectArray(TqvPDArray* AArray);

    std::unique_ptr<TqvPDRect> FPDFRect;
    TqvPDColorValue FColor;
    std::unique_ptr<TqvPDDate> FDate;
    TqvPDAnnotFlags FFlags;
    std::unique_ptr<TqvPDRect> FRect;
    TqvPDAnnotType FAnnotType = annotText;
    std::unique_ptr<std::vector<std::unique_ptr<TqvPDAction>>> FActions;
    std::unique_ptr<TqvPDAction> FAdditionalAction;
    AnsiString FTitle;
    std::unique_ptr<TqvPDOCMD> FOCMD;
    AnsiString FContents;
    AnsiString FName;
    TqvPDElement* FPage = nullptr;
    double FBorderWidth = 0;
    TqvAnnotBorderStyle FBorderStyle = absSolid;
    double FOpacity = 0;
    bool FPDFCord = false;
    std::unique_ptr<TqvPDAppearanceStream> FNormalAP;
    int FRotate = 0;
};

} // namespace qv
