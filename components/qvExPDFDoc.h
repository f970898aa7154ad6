// The extended document component: text extraction of pages as lines, form fields through wrapper
// objects, signing and form flattening, operations beyond pages (XMP properties, actions,
// annotations, blank pages, attachments, fonts, FDF export, stitching) and marked-up text written
// onto pages; and the wrappers that present annotations, attachments,
// fonts, signatures and form fields of the model in component terms (colours as TColor, positions
// in a measurement unit, enumerations of their own).
#pragma once

#include <functional>
#include <initializer_list>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include "components/qvCstPDFDoc.h"
#include "components/qvCstPDFDocWatermarks.h"
#include "core/Utils/qvMethods.h"
#include "core/qvWidestrings.h"
#include "platform/base/Shaper.h"

namespace qv {

class TqvPDAnnot;
class TqvPDExportDevice;
class TqvPDFont;
class TqvPDFormField;
class TqvPDSignatureField;
class TqvFont;

// Around an existing action it does not own (a form field's first action).
class THackqvPDFAction : public TqvPDFAction {
public:
    explicit THackqvPDFAction(TqvPDAction* AAction) { SetAction(AAction, false); }
};

// The platform font of the component layer.
using TFont = PlatformFont;

// Its height as the platform reports it: negative pixels at the screen resolution.
int FontHeight(const TFont& Font);

// A small set over an enumeration of at most 32 values.
template <typename E>
class TqvEnumSet {
public:
    constexpr TqvEnumSet() = default;
    constexpr TqvEnumSet(std::initializer_list<E> Values)
    {
        for (E v : Values)
            Include(v);
    }
    constexpr bool Contains(E V) const { return (FBits & Bit(V)) != 0; }
    constexpr void Include(E V) { FBits |= Bit(V); }
    constexpr void Exclude(E V) { FBits &= ~Bit(V); }
    constexpr bool Empty() const { return FBits == 0; }
    constexpr uint32_t Bits() const { return FBits; }
    static constexpr TqvEnumSet FromBits(uint32_t Bits)
    {
        TqvEnumSet s;
        s.FBits = Bits;
        return s;
    }
    constexpr bool operator==(const TqvEnumSet&) const = default;

private:
    static constexpr uint32_t Bit(E V) { return uint32_t(1) << static_cast<int>(V); }
    uint32_t FBits = 0;
};

// Enumerations of this unit; several share names with the model's.
namespace qvExPDFDoc {
enum TqvPDAnnotType {
    annotText, annotLink, annotFreeText, annotLine, annotSquare, annotCircle, annotPolygon, annotPolyLine,
    annotHighlight, annotUnderline, annotSquiggly, annotStrikeOut, annotStamp, annotCaret, annotInk, annotPopup,
    annotFileAttachment, annotSound, annotMovie, annotWidget, annotScreen, annotPrinterMark, annotTrapNet,
    annotWatermark, annot3D
};
enum TqvAnnotBorderStyle { bsSolid, bsDashed, bsBeveled, bsInset, bsUnderline };
enum TqvLineStyle { laSquare, laCircle, laDiamond, laOpenArrow, laClosedArrow, laNone };
enum TqvLinkHighlightType { laInvert, laOutline, laPush, laNoHighLight };
enum TqvFileAttachmentIcon { faGraph, faPaperclip, faPushPin, faTag };
enum TqvFreeTextAllignment { ftaLeftJustified, ftaCentered, ftaRightJustified };
enum TqvAnnotationFlag { annotInvisible, annotHidden, annotPrint, annotNoZoom, annotNoRotate, annotNoView, annotReadOnly };
enum TqvCustomInfoSchema { scAdobePDF, scBasic, scDublinCore, scJobTicket, scRightsManagement, scPagedText };
enum TqvDocActionTriggers {
    aatBeforeDocClose, aatBeforeDocSave, aatAfterDocSave, aatBeforeDocPrint, aatAfterDocPrint, aatBeforeDocOpen
};
enum TqvPageActionTriggers { aatBeforePageOpen, aatAfterPageClose };
enum TqvSigSubfilter { sfX509RsaSha1, sfPkcs7Detached, sfPkcs7Sha1 };

enum TqvPDFFormCheckboxSymbol { pfcsCheck, pfcsCircle, pfcsCross, pfcsDiamond, pfcsSquare, pfcsStar };
enum TqvPushButtonCaptionPosition {
    apbpCaption, apbpIcon, apbpCaptionBelowIcon, apbpCaptionAboveIcon, apbpCaptionRightOfIcon, apbpCaptionLeftOfIcon,
    apbpCaptionOnIcon
};
enum TqvPushButtonAction { pbaNone, pbaSubmit, pbaReset, pbaJavaScript };
enum TqvFormSubmitFormat { fsfHTML, fsfFDF, fsfXML };
enum TqvFormFieldActionTriggers {
    fftOnEnter, fftOnExit, fftMouseDown, fftMouseUp, fftGotFocus, fftLostFocus, fftOnKeyPress, fftFormat, fftValidate,
    fftCalculate
};
enum TqvAdditionalPreferencesType {
    afpInvisible, afpHidden, afpPrint, afpNoPrint, afpNoZoom, afpNoRotate, afpNoView, afpReadOnlyAnnots, afpLocked,
    afpToggleNoView
};
using TqvAdditionalPreferences = TqvEnumSet<TqvAdditionalPreferencesType>;
enum TqvAcroFieldPreferencesType { afpdReadOnly, afpdRequired, afpdNoExport };
using TqvAcroFieldPreferences = TqvEnumSet<TqvAcroFieldPreferencesType>;
enum TqvPDFormFieldOrientation { ffo0, ffo90, ffo180, ffo270 };
enum TqvDisplayTextOption { dtoReason, dtoName, dtoDate, dtoLabels, dtoLocation };
using TqvDisplayTextOptions = TqvEnumSet<TqvDisplayTextOption>;
} // namespace qvExPDFDoc

namespace qvCstPDFDoc {
enum TqvPDFFieldJustification { fjLeftJustified, fjCentered, fjRightJustified };
} // namespace qvCstPDFDoc

// ---- Colours between the component and the model ----

// A colour's three first components × 255, rounded, as red, green and blue.
TColor ColorOfValue(const TqvPDColorValue& Value);
// The low three bytes ÷ 255 as DeviceRGB (the colour read as it is).
TqvPDColorValue ValueOfColor(TColor Color);
// System colours resolved to their current RGB first.
TColor ColorToRGB(TColor Color);

// ---- Plain records ----

class TqvCustomPDFInfo : public TqvObject {
public:
    TqvCustomPDFInfo() = default;
    // The schema argument is not taken: a new record's schema is always scAdobePDF.
    explicit TqvCustomPDFInfo(qvExPDFDoc::TqvCustomInfoSchema) {}
    qvExPDFDoc::TqvCustomInfoSchema GetSchema() const { return FSchema; }
    void SetSchema(qvExPDFDoc::TqvCustomInfoSchema Value) { FSchema = Value; }
    const WideString& GetURI() const { return FURI; }
    void SetURI(const WideString& Value) { FURI = Value; }
    const WideString& GetName() const { return FName; }
    void SetName(const WideString& Value) { FName = Value; }
    const WideString& GetValue() const { return FValue; }
    void SetValue(const WideString& Value) { FValue = Value; }

private:
    qvExPDFDoc::TqvCustomInfoSchema FSchema = qvExPDFDoc::scAdobePDF;
    WideString FURI;
    WideString FName;
    WideString FValue;
};

// A page action and its trigger; the action stays the caller's.
class TqvPDFPageLevelAction : public TqvObject {
public:
    TqvPDFAction* GetAdditionalAction() const { return FAdditionalAction; }
    void SetAdditionalAction(TqvPDFAction* Value) { FAdditionalAction = Value; }
    qvExPDFDoc::TqvPageActionTriggers GetTriggerType() const { return FTriggerType; }
    void SetTriggerType(qvExPDFDoc::TqvPageActionTriggers Value) { FTriggerType = Value; }

private:
    TqvPDFAction* FAdditionalAction = nullptr;
    qvExPDFDoc::TqvPageActionTriggers FTriggerType = qvExPDFDoc::aatBeforePageOpen;
};

class TqvPDFDocumentLevelAction : public TqvPDFPageLevelAction {
public:
    TqvPDFAction* GetOpenAction() const { return FOpenAction; }
    void SetOpenAction(TqvPDFAction* Value) { FOpenAction = Value; }
    qvExPDFDoc::TqvDocActionTriggers GetTriggerType() const { return FDocTriggerType; }
    void SetTriggerType(qvExPDFDoc::TqvDocActionTriggers Value) { FDocTriggerType = Value; }

private:
    TqvPDFAction* FOpenAction = nullptr;
    qvExPDFDoc::TqvDocActionTriggers FDocTriggerType = qvExPDFDoc::aatBeforeDocClose;
};

// The default font of a form field.
class TqvFontInfo : public TqvObject {
public:
    const AnsiString& GetName() const { return FName; }
    void SetName(const AnsiString& Value) { FName = Value; }
    // nullptr until the first write, which makes the record's own font; later writes copy into it.
    const TFont* GetFont() const { return FFont.get(); }
    void SetFont(const TFont& Value);
    // A colour name as ColorToString writes it.
    const AnsiString& GetColor() const { return FColor; }
    void SetColor(const AnsiString& Value) { FColor = Value; }
    double GetActualSize() const { return FActualSize; }
    void SetActualSize(double Value) { FActualSize = Value; }

private:
    AnsiString FName;
    std::unique_ptr<TFont> FFont;
    AnsiString FColor;
    double FActualSize = 0;
};

// Times are TDateTime values: days since 1899-12-30, the time of day as the fraction.
double DateTimeOfUnix(int64_t Seconds);
double DateTimeOfFields(const TqvPDFDateFields& Fields);
// The fields of a TDateTime (all 0 for 0).
TqvPDFDateFields FieldsOfDateTime(double Value);
// The model's display options of the component's (labels and location move to their places).
int SigDisplayOptionsOf(qvExPDFDoc::TqvDisplayTextOptions Options);

class TqvPDFSigCertificate : public TqvObject {
public:
    const AnsiString& GetSigner() const { return FSigner; }
    const AnsiString& GetSubject() const { return FSubject; }
    const AnsiString& GetIssuer() const { return FIssuer; }
    double GetValidFrom() const { return FNotBeforeDate; }
    double GetValidTill() const { return FNotAfterDate; }
    bool GetIsExpired() const { return FExpired; }

private:
    friend class TqvPDFSignature;
    AnsiString FSigner;
    AnsiString FSubject;
    AnsiString FIssuer;
    AnsiString FContentString;
    double FNotBeforeDate = 0;
    double FNotAfterDate = 0;
    bool FExpired = false;
};

// A signature of a document's signature field, read from its model signature.
class TqvPDFSignature : public TqvObject {
public:
    explicit TqvPDFSignature(TqvPDSignatureField* AField);

    const AnsiString& GetAuthor() const { return FAuthor; }
    const AnsiString& GetContactInfo() const { return FContactInfo; }
    const AnsiString& GetLocation() const { return FLocation; }
    const AnsiString& GetReason() const { return FReason; }
    const AnsiString& GetHandler() const { return FHandler; }
    qvExPDFDoc::TqvSigSubfilter GetSubFilter() const { return FSubfilter; }
    double GetDateTime() const { return FDateTime; }
    TqvPDSignatureField* GetField() const { return FField; }
    // Asks the model signature (checked over the document's bytes when it is loaded) and keeps
    // the answer.
    bool GetIsValid();
    // nullptr when the field has no signature; otherwise the record, filled from the model
    // signature's certificate when it has one.
    TqvPDFSigCertificate* GetCertificate();

private:
    AnsiString FAuthor;
    AnsiString FContactInfo;
    AnsiString FLocation;
    AnsiString FReason;
    AnsiString FHandler;
    qvExPDFDoc::TqvSigSubfilter FSubfilter = qvExPDFDoc::sfPkcs7Sha1;
    double FDateTime = 0;
    TqvPDSignatureField* FField = nullptr;
    bool FIsValid = false;
    std::unique_ptr<TqvPDFSigCertificate> FCertificate;
};

// ---- Annotation wrappers ----

// Over an annotation of the document (Create(AObject): never freed by the wrapper) or over a new
// one of the wrapper's kind that it owns until it hands it over (ReleaseAnnot).
// Positions: as stored (points, top-left page coordinates) until a measurement unit is set; then
// read in that unit. Over an annotation of the document the unit changes only how positions are
// read and written; over a new one, setting the unit also takes the positions written before as
// values in that unit ("values first, unit last").
class TqvPDFAnnotation : public TqvObject {
public:
    explicit TqvPDFAnnotation(TqvPDAnnot* AObject);
    TqvPDFAnnotation();
    ~TqvPDFAnnotation() override;
    TqvPDFAnnotation(const TqvPDFAnnotation&) = delete;
    TqvPDFAnnotation& operator=(const TqvPDFAnnotation&) = delete;

    virtual void SetMeasurementUnit(TqvMeasurementUnit Value);

    TqvPDAnnot* GetAnnot() const { return FAnnot; }
    bool GetAnnotIsExternal() const { return FAnnotIsExternal; }
    // The owned annotation, for InsertAnnotation; the wrapper then views it without owning it.
    std::unique_ptr<TqvPDAnnot> ReleaseAnnot();
    int GetPageNo() const { return FPageNo; }
    void SetPageNo(int Value) { FPageNo = Value; }

    qvExPDFDoc::TqvPDAnnotType GetAnnotType() const;
    WideString GetContents() const;
    void SetContents(const WideString& Value);
    AnsiString GetName() const;
    void SetName(const AnsiString& Value);
    WideString GetAnnotTitle() const;
    void SetAnnotTitle(const WideString& Value);
    TColor GetBackgroundColor() const;
    void SetBackgroundColor(TColor Value);
    qvExPDFDoc::TqvAnnotBorderStyle GetBorderStyle() const;
    void SetBorderStyle(qvExPDFDoc::TqvAnnotBorderStyle Value);
    double GetBorderWidth() const;
    void SetBorderWidth(double Value);
    double GetOpacity() const;
    void SetOpacity(double Value);
    int GetRotate() const;
    void SetRotate(int Value);
    // 0 without a rectangle.
    double GetRectLeft() const;
    double GetRectTop() const;
    double GetRectRight() const;
    double GetRectBottom() const;
    void SetRectLeft(double Value);
    void SetRectTop(double Value);
    void SetRectRight(double Value);
    void SetRectBottom(double Value);
    // The four sides at once, as the side setters write them.
    void SetBounds(double Left, double Top, double Right, double Bottom);
    // The normal appearance alone; nothing without an annotation.
    void Display(TqvPDExportDevice* OutDev, double hDPI, double vDPI);

protected:
    // A new annotation the wrapper owns.
    explicit TqvPDFAnnotation(std::unique_ptr<TqvPDAnnot> AOwned);
    // A stored value as read in the unit.
    double ReadPos(double Stored) const;
    // A value written in the unit as it is to be stored.
    double WritePos(double Value) const;
    // The side of the rectangle (0 Left, 1 Top, 2 Right, 3 Bottom).
    double RectSide(int Side) const;
    void SetRectSide(int Side, double Value);

    TqvMeasurementUnit FMeasurementUnit = muPoints;
    int FPageNo = 0;
    TqvPDAnnot* FAnnot = nullptr;
    bool FAnnotIsExternal = true;
    bool FIsSetMeasurementUnit = false;

private:
    std::unique_ptr<TqvPDAnnot> FOwned;
};

class TqvPDFFileAttachment : public TqvPDFAnnotation {
public:
    TqvPDFFileAttachment();
    explicit TqvPDFFileAttachment(TqvPDAnnot* AObject) : TqvPDFAnnotation(AObject) {}

    WideString GetFileName() const;
    void SetFileName(const WideString& Value);
    WideString GetAttachmentName() const;
    void SetAttachmentName(const WideString& Value);
    qvExPDFDoc::TqvFileAttachmentIcon GetFileAttachmentIcon() const;
    void SetFileAttachmentIcon(qvExPDFDoc::TqvFileAttachmentIcon Value);
    TColor GetIconColor() const;
    void SetIconColor(TColor Value);
    // The embedded file's bytes; nothing without an annotation.
    void SaveToStream(TStream& Stream);
};

class TqvPDFLineAnnotation : public TqvPDFAnnotation {
public:
    TqvPDFLineAnnotation();
    explicit TqvPDFLineAnnotation(TqvPDAnnot* AObject) : TqvPDFAnnotation(AObject) {}

    void SetMeasurementUnit(TqvMeasurementUnit Value) override;
    double GetX1() const;
    double GetY1() const;
    double GetX2() const;
    double GetY2() const;
    void SetX1(double Value);
    void SetY1(double Value);
    void SetX2(double Value);
    void SetY2(double Value);
    void qvLine(double XX1, double YY1, double XX2, double YY2);
    qvExPDFDoc::TqvLineStyle GetLineBeginingStyle() const;
    void SetLineBeginingStyle(qvExPDFDoc::TqvLineStyle Value);
    qvExPDFDoc::TqvLineStyle GetLineEndingStyle() const;
    void SetLineEndingStyle(qvExPDFDoc::TqvLineStyle Value);
    TColor GetLineInteriorColor() const;
    // clNone marks the interior as absent.
    void SetLineInteriorColor(TColor Value);
};

class TqvPDFCircleAnnotation : public TqvPDFAnnotation {
public:
    TqvPDFCircleAnnotation();
    explicit TqvPDFCircleAnnotation(TqvPDAnnot* AObject) : TqvPDFAnnotation(AObject) {}

    TColor GetCircleInteriorColor() const;
    void SetCircleInteriorColor(TColor Value);
    double GetIntensity() const;
    void SetIntensity(double Value);
    bool GetIsCloudy() const;
    void SetIsCloudy(bool Value);
};

class TqvPDFSquareAnnotation : public TqvPDFAnnotation {
public:
    TqvPDFSquareAnnotation();
    explicit TqvPDFSquareAnnotation(TqvPDAnnot* AObject) : TqvPDFAnnotation(AObject) {}

    // 0xFFFF without an annotation.
    TColor GetInteriorColor() const;
    void SetInteriorColor(TColor Value);
    double GetIntensity() const;
    void SetIntensity(double Value);
    bool GetIsCloudy() const;
    void SetIsCloudy(bool Value);
};

class TqvPDFLinkAnnotation : public TqvPDFAnnotation {
public:
    TqvPDFLinkAnnotation();
    explicit TqvPDFLinkAnnotation(TqvPDAnnot* AObject) : TqvPDFAnnotation(AObject) {}
    ~TqvPDFLinkAnnotation() override;

    qvExPDFDoc::TqvLinkHighlightType GetLinkHighlightType() const;
    void SetLinkHighlightType(qvExPDFDoc::TqvLinkHighlightType Value);
    // Made once, owned by the wrapper: a URI wrapper for every action that is not a go-to (its URI
    // is empty unless the action is a URI action), a plain one for a go-to action or none.
    TqvPDFAction* GetAction();
    // The wrapper is kept; the model action it owns goes to the link (one owner). An action the
    // wrapper only views is not handed over.
    void SetAction(std::unique_ptr<TqvPDFAction> Value);
    // Made once when the link has a destination with a page; nullptr otherwise.
    TqvPDFDestination* GetDestination();

private:
    std::unique_ptr<TqvPDFDestination> FDestination;
    std::unique_ptr<TqvPDFAction> FLinkAction;
};

class TqvPDFTextAnnotation : public TqvPDFAnnotation {
public:
    TqvPDFTextAnnotation();
    explicit TqvPDFTextAnnotation(TqvPDAnnot* AObject) : TqvPDFAnnotation(AObject) {}

    bool GetOpen() const;
    void SetOpen(bool Value);
    // The flag of the lowest set bit of 1 to 64; annotInvisible when none is set.
    qvExPDFDoc::TqvAnnotationFlag GetAnnotationFlag() const;
    // Adds the bit; never clears one.
    void SetAnnotationFlag(qvExPDFDoc::TqvAnnotationFlag Value);
    int GetBorderHorizontalCornerRadius() const { return FHorizontalCorner; }
    void SetBorderHorizontalCornerRadius(int Value) { FHorizontalCorner = Value; }
    int GetBorderVerticalCornerRadius() const { return FVerticalCorner; }
    void SetBorderVerticalCornerRadius(int Value) { FVerticalCorner = Value; }

private:
    int FVerticalCorner = 0;
    int FHorizontalCorner = 0;
};

class TqvPDFFreeTextAnnotation : public TqvPDFAnnotation {
public:
    TqvPDFFreeTextAnnotation();
    explicit TqvPDFFreeTextAnnotation(TqvPDAnnot* AObject) : TqvPDFAnnotation(AObject) {}

    TColor GetBorderColor() const;
    void SetBorderColor(TColor Value);
    qvExPDFDoc::TqvFreeTextAllignment GetFreeTextAllignment() const;
    void SetFreeTextAllignment(qvExPDFDoc::TqvFreeTextAllignment Value);
    // The annotation's own font (name, size, colour, style); the default font without one.
    TFont GetFreeTextFont() const;
    // Copied into the annotation's font when it has one.
    void SetFreeTextFont(const TFont& Value);
};

// ---- Fonts ----

class TqvPDFFont : public TqvObject {};

// Over a font of the document (not owned).
class TqvPDFFontObject : public TqvPDFFont {
public:
    explicit TqvPDFFontObject(TqvPDFont* AFont) : FPDFont(AFont) {}

    WideString GetFontName() const;
    AnsiString GetBaseFont() const;
    AnsiString GetEncodingName() const;
    bool GetIsBold() const;
    bool GetIsItalic() const;
    qvCstPDFDoc::TqvFontEmbedding GetEmbeddingType() const;
    // "Type1", "TrueType", "CIDType2", ... by the font's type; empty for another.
    AnsiString GetFontType() const;
    TqvPDFont* GetPDFont() const { return FPDFont; }

private:
    TqvPDFont* FPDFont;
};

class TqvPDFFontList {
public:
    int GetCount() const { return static_cast<int>(FItems.size()); }
    TqvPDFFontObject* GetItem(int Index) const { return FItems.at(static_cast<size_t>(Index)).get(); }
    void Add(std::unique_ptr<TqvPDFFontObject> Item) { FItems.push_back(std::move(Item)); }

private:
    std::vector<std::unique_ptr<TqvPDFFontObject>> FItems;
};

// ---- Form field wrappers ----

class TqvBorderAttribute : public TqvObject {
public:
    // Free-standing: width 1, solid.
    TqvBorderAttribute() = default;
    // Bound: reads and writes the field's border.
    static std::unique_ptr<TqvBorderAttribute> Create1(TqvPDFormField* AFormField);

    double GetBorderWidth() const;
    void SetBorderWidth(double Value);
    qvExPDFDoc::TqvAnnotBorderStyle GetBorderStyle() const;
    void SetBorderStyle(qvExPDFDoc::TqvAnnotBorderStyle Value);

private:
    double FBorderWidth = 1.0;
    qvExPDFDoc::TqvAnnotBorderStyle FBorderStyle = qvExPDFDoc::bsSolid;
    TqvPDFormField* FFormField = nullptr;
};

// A field of the model in component terms. Made by a constructor it owns a new, unattached model
// field until ReleaseFormField hands it over (AddFormField); made by the document component it
// views a field of the document and never frees it.
class TqvPDFFormField : public TqvObject {
public:
    ~TqvPDFFormField() override;
    TqvPDFFormField(const TqvPDFFormField&) = delete;
    TqvPDFFormField& operator=(const TqvPDFFormField&) = delete;

    virtual qvCstPDFDoc::TqvPDFFormFieldType GetFieldType() const { return qvCstPDFDoc::ftText; }
    // Rect is in screen pixels whatever the unit. Over a new field: the rectangle (as pixels)
    // and border width are taken as values in the unit and stored in points; over a field of
    // the document only the unit is kept.
    virtual void SetMeasurementUnit(TqvMeasurementUnit Value);

    // Views a field of the document (an owned field is freed); the component's lookups use it.
    void SetFormField(TqvPDFormField* AField, int APageNum);
    TqvPDFormField* GetFormField() const { return FFormField; }
    // The owned model field, for AddFormField; the wrapper then views it without owning it.
    std::unique_ptr<TqvPDFormField> ReleaseFormField();
    bool GetOwnsFormField() const { return FOwned != nullptr; }
    int GetPageNum() const { return FPageNum; }

    WideString GetValue() const;
    // False when the field takes no such value (a button state name it lacks): nothing changes.
    bool SetValue(const WideString& Value);
    AnsiString GetFieldValue() const;
    AnsiString GetDefaultValue() const;
    void SetDefaultValue(const AnsiString& Value);
    AnsiString GetFieldName() const;
    void SetFieldName(const AnsiString& Value);
    AnsiString GetAltFieldName() const;
    void SetAltFieldName(const AnsiString& Value);
    AnsiString GetQualifiedName() const;
    // The wrapper's font, refreshed from the model field's font when it has one.
    const TFont& GetFont();
    void SetFont(const TFont& Value);
    qvExPDFDoc::TqvAcroFieldPreferences GetPreferences() const;
    void SetPreferences(qvExPDFDoc::TqvAcroFieldPreferences Value);
    bool GetReadOnly() const;
    void SetReadOnly(bool Value);
    qvExPDFDoc::TqvAdditionalPreferences GetAdditionalPreferences() const;
    void SetAdditionalPreferences(qvExPDFDoc::TqvAdditionalPreferences Value);
    TColor GetBackgroundColor() const;
    void SetBackgroundColor(TColor Value);
    TColor GetBorderColor() const;
    void SetBorderColor(TColor Value);
    bool GetTransparent() const;
    void SetTransparent(bool Value);
    qvCstPDFDoc::TqvPDFFieldJustification GetJustification() const;
    void SetJustification(qvCstPDFDoc::TqvPDFFieldJustification Value);
    TqvRect GetRect() const;
    void SetRect(const TqvRect& Value);
    // Made on first read, bound to the model field.
    TqvBorderAttribute* GetBorderAttribute();
    // Kept (the wrapper frees it); the model field's border takes its width and style.
    void SetBorderAttribute(std::unique_ptr<TqvBorderAttribute> Value);
    qvExPDFDoc::TqvPDFormFieldOrientation GetOrientation() const;
    void SetOrientation(qvExPDFDoc::TqvPDFormFieldOrientation Value);
    int GetRotationAngle() const;
    void SetRotationAngle(int Value);
    // A view of the model field's first action, made on first read; nullptr without one.
    TqvPDFAction* GetAction();
    // The model field's first action is replaced by Value's model action, which the field then
    // owns; the wrapper keeps Value.
    void SetAction(std::unique_ptr<TqvPDFAction> Value);
    qvExPDFDoc::TqvFormFieldActionTriggers GetTrigger() const;
    void SetTrigger(qvExPDFDoc::TqvFormFieldActionTriggers Value);
    std::function<void(TqvPDFormField*)> GetOnValueChange() const;
    void SetOnValueChange(std::function<void(TqvPDFormField*)> Value);

    // The wrapper keeps AAction; its model action goes to the field's action list (which owns
    // it) and the trigger to the parallel trigger list.
    void AddAction(std::unique_ptr<TqvPDFAction> AAction, qvExPDFDoc::TqvFormFieldActionTriggers ATrigger);

protected:
    explicit TqvPDFFormField(std::unique_ptr<TqvPDFormField> AOwned);

    TqvMeasurementUnit FMeasurementUnit = muPixels;
    TFont FFont;
    int FPageNum = 0;
    std::unique_ptr<TqvBorderAttribute> FBorderAttribute;
    TqvPDFormField* FFormField = nullptr;
    std::unique_ptr<TqvPDFAction> FAction;
    bool FIsSetMeasurementUnit = false;

private:
    std::unique_ptr<TqvPDFormField> FOwned;
};

class TqvPDFFormTextField : public TqvPDFFormField {
public:
    TqvPDFFormTextField();
    qvCstPDFDoc::TqvPDFFormFieldType GetFieldType() const override { return qvCstPDFDoc::ftText; }

    bool GetIsMultiline() const;
    void SetIsMultiline(bool Value);
    bool GetIsPassword() const;
    void SetIsPassword(bool Value);
    bool GetIsFileSelect() const;
    void SetIsFileSelect(bool Value);
    bool GetIsDoNotSpellCheck() const;
    void SetIsDoNotSpellCheck(bool Value);
    bool GetIsDoNotScroll() const;
    void SetIsDoNotScroll(bool Value);
    bool GetIsComb() const;
    void SetIsComb(bool Value);
    int GetMaxLength() const;
    void SetMaxLength(int Value);
    bool GetAutoFit() const;
};

class TqvPDFFormPushButton : public TqvPDFFormField {
public:
    // Background clBtnFace as the palette has it now.
    TqvPDFFormPushButton();
    qvCstPDFDoc::TqvPDFFormFieldType GetFieldType() const override { return qvCstPDFDoc::ftButton; }

    AnsiString GetNormalCaption() const;
    void SetNormalCaption(const AnsiString& Value);
    AnsiString GetRolloverCaption() const;
    void SetRolloverCaption(const AnsiString& Value);
    AnsiString GetDownCaption() const;
    void SetDownCaption(const AnsiString& Value);
    qvExPDFDoc::TqvPushButtonCaptionPosition GetCaptionPosition() const;
    void SetCaptionPosition(qvExPDFDoc::TqvPushButtonCaptionPosition Value);
    // The kind of the button's action. pbaSubmit, pbaReset and pbaJavaScript append a new action of
    // that kind to the field's actions (which own it); pbaNone does nothing.
    qvExPDFDoc::TqvPushButtonAction GetPushButtonAction() const;
    void SetPushButtonAction(qvExPDFDoc::TqvPushButtonAction Value);
    AnsiString GetJavaScript();
    void SetJavaScript(const AnsiString& Value);
    WideString GetSubmitURL();
    // Only a submit-form action takes it.
    void SetSubmitURL(const WideString& Value);
    qvExPDFDoc::TqvFormSubmitFormat GetFormSubmitFormat();
    void SetFormSubmitFormat(qvExPDFDoc::TqvFormSubmitFormat Value);

private:
    // The field's first action, when there is one, becomes the button's action.
    void TakeFirstAction();

    TqvPDAction* FPushButtonAction = nullptr;
};

class TqvPDFFormCheckBox : public TqvPDFFormField {
public:
    TqvPDFFormCheckBox();
    qvCstPDFDoc::TqvPDFFormFieldType GetFieldType() const override { return qvCstPDFDoc::ftCheckBox; }

    bool GetChecked() const;
    void SetChecked(bool Value);
    qvExPDFDoc::TqvPDFFormCheckboxSymbol GetSymbol() const;
    void SetSymbol(qvExPDFDoc::TqvPDFFormCheckboxSymbol Value);
};

class TqvPDFFormRadioItem : public TqvPDFFormField {
public:
    TqvPDFFormRadioItem();
};

class TqvPDFFormRadioButton : public TqvPDFFormField {
public:
    TqvPDFFormRadioButton();
    qvCstPDFDoc::TqvPDFFormFieldType GetFieldType() const override { return qvCstPDFDoc::ftRadio; }

    int GetItemCount() const;
    int GetOptionCount() const;
    int GetSelectedItemIndex() const;
    void SetSelectedItemIndex(int Value);
    qvExPDFDoc::TqvPDFFormCheckboxSymbol GetSymbol() const;
    void SetSymbol(qvExPDFDoc::TqvPDFFormCheckboxSymbol Value);
    bool GetAtleastOneSelectedItem() const;
    void SetAtleastOneSelectedItem(bool Value);
    // Hands the item's model radio item to the group (an item that owns none adds nothing: -1);
    // the index of the new item.
    int AddItem(TqvPDFFormRadioItem& RadioItem);
    // The on-state name of item N as text.
    WideString GetOption(int N) const;
};

class TqvPDFFormComboBox : public TqvPDFFormField {
public:
    TqvPDFFormComboBox();
    qvCstPDFDoc::TqvPDFFormFieldType GetFieldType() const override { return qvCstPDFDoc::ftComboBox; }

    int GetOptionCount() const;
    bool GetIsEditable() const;
    void SetIsEditable(bool Value);
    bool GetIsSortList() const;
    void SetIsSortList(bool Value);
    int GetSelectedItemIndex() const;
    void SetSelectedItemIndex(int Value);
    // The new item count.
    int AddItem(const AnsiString& Item);
    WideString GetOption(int N) const;
};

class TqvPDFFormListBox : public TqvPDFFormField {
public:
    // Background white.
    TqvPDFFormListBox();
    qvCstPDFDoc::TqvPDFFormFieldType GetFieldType() const override { return qvCstPDFDoc::ftListBox; }

    int GetOptionCount() const;
    bool GetIsSortList() const;
    void SetIsSortList(bool Value);
    bool GetIsMultiSelect() const;
    void SetIsMultiSelect(bool Value);
    // The index of the option the value names; -1 when none does.
    int GetSelectedItemIndex() const;
    // The value := option N (empty for N < 0).
    void SetSelectedItemIndex(int Value);
    int AddItem(const AnsiString& Item);
    // Empty for N < 0.
    WideString GetOption(int N) const;
};

class TqvPDFFormSignature : public TqvPDFFormField {
public:
    TqvPDFFormSignature();
    ~TqvPDFFormSignature() override;
    qvCstPDFDoc::TqvPDFFormFieldType GetFieldType() const override { return qvCstPDFDoc::ftSignature; }

    // Made once; nullptr when the field has no signature.
    TqvPDFSignature* GetSignature();

private:
    std::unique_ptr<TqvPDFSignature> FSignature;
};

// Frees its wrappers.
class TqvPDFFormList {
public:
    int GetCount() const { return static_cast<int>(FItems.size()); }
    TqvPDFFormField* GetItem(int Index) const { return FItems.at(static_cast<size_t>(Index)).get(); }
    void Add(std::unique_ptr<TqvPDFFormField> Item) { FItems.push_back(std::move(Item)); }
    void Delete(int Index) { FItems.erase(FItems.begin() + Index); }
    // The item handed back to the caller.
    std::unique_ptr<TqvPDFFormField> Extract(int Index);

private:
    std::vector<std::unique_ptr<TqvPDFFormField>> FItems;
};

// A flatter description of a field of the document (never freed by the record).
// A page's annotation wrappers; the list owns them.
class TqvAnnotationList {
public:
    int GetCount() const { return static_cast<int>(FItems.size()); }
    TqvPDFAnnotation* GetItem(int Index) const { return FItems.at(static_cast<size_t>(Index)).get(); }
    void Add(std::unique_ptr<TqvPDFAnnotation> Item) { FItems.push_back(std::move(Item)); }

private:
    std::vector<std::unique_ptr<TqvPDFAnnotation>> FItems;
};

class TqvFormField : public TqvObject {
public:
    TqvFormField();
    ~TqvFormField() override;
    TqvFormField(const TqvFormField&) = delete;
    TqvFormField& operator=(const TqvFormField&) = delete;

    void SetFormField(TqvPDFormField* AField, int APageNum);
    TqvPDFormField* GetFormField() const { return FFormField; }
    int GetPageNum() const { return FPageNum; }

    AnsiString GetFieldName() const;
    void SetFieldName(const AnsiString& Value);
    AnsiString GetQualifiedName() const;
    void SetQualifiedName(const AnsiString& Value);
    AnsiString GetFieldDescription() const;
    void SetFieldDescription(const AnsiString& Value);
    WideString GetFieldValue() const;
    // False when the field takes no such value (a button state name it lacks, a choice that is
    // no option of a list or of a combo without Edit): nothing changes. A text longer than the
    // field's MaxLen is cut to it; a choice given by its display text stores its export value.
    bool SetFieldValue(const WideString& Value);
    // True for a field whose value is shown masked and never written into the file (a password
    // field): SetFieldValue keeps it for this session only.
    bool GetValueWithheld() const;
    AnsiString GetDefaultValue() const;
    void SetDefaultValue(const AnsiString& Value);
    // List and combo boxes answer ftListBox and ftComboBox, never ftChoice.
    qvCstPDFDoc::TqvPDFFormFieldType GetFieldType() const;
    int GetMaxLen() const;
    void SetMaxLen(int Value);
    bool GetIsComb() const;
    void SetIsComb(bool Value);
    bool GetMultiLine() const;
    void SetMultiLine(bool Value);
    qvCstPDFDoc::TqvPDFFieldJustification GetJustification() const;
    void SetJustification(qvCstPDFDoc::TqvPDFFieldJustification Value);
    bool GetReadOnly() const;
    void SetReadOnly(bool Value);
    bool GetRequired() const;
    void SetRequired(bool Value);
    bool GetVisible() const;
    void SetVisible(bool Value);
    bool GetPrintable() const;
    void SetPrintable(bool Value);
    qvExPDFDoc::TqvAdditionalPreferences GetAdditionalPreferences() const;
    void SetAdditionalPreferences(qvExPDFDoc::TqvAdditionalPreferences Value);
    bool GetTransparent() const;
    void SetTransparent(bool Value);
    TColor GetBackgroundColor() const;
    void SetBackgroundColor(TColor Value);
    // Refreshed from the field.
    TqvBorderAttribute* GetBorderAttribute();
    void SetBorderAttribute(const TqvBorderAttribute& Value);
    // Points, top-left page coordinates.
    TqvRect GetFieldRect() const;
    qvExPDFDoc::TqvPDFormFieldOrientation GetOrientation() const;
    int GetOptionCount() const;
    AnsiString GetSubmitURL() const;
    void SetSubmitURL(const AnsiString& Value);
    // A new list on every read (the one before is freed); nullptr for kinds without options.
    const TqvStrings* GetAllowedValues();
    void SetAllowedValues(const TqvStrings& Value);
    TqvFontInfo* GetDefaultFont();
    bool GetIsChecked() const;
    void SetIsChecken(bool Value);
    // Prepare a signature field for the next save to sign (see TqvPDSignatureField::Fill);
    // fields of other kinds are left alone. ADateTime is a date-time value, 0 for none.
    void Fill(const AnsiString& APFXFileName, const AnsiString& APFXPassword, double ADateTime,
              const AnsiString& AReason, const AnsiString& ALocation, const AnsiString& AContactInfo);
    void Fill(const AnsiString& APFXFileName, const AnsiString& APFXPassword, const AnsiString& AReason,
              const AnsiString& ALocation, const AnsiString& AContactInfo);
    void FillUsingCertStore(const WideString& ACertificateStorageName, const WideString& ACertificateName,
                            double ADateTime, const AnsiString& AReason, const AnsiString& ALocation,
                            const AnsiString& AContactInfo);
    void FillUsingCertStore(const WideString& ACertificateStorageName, const WideString& ACertificateName,
                            const AnsiString& AReason, const AnsiString& ALocation, const AnsiString& AContactInfo);

protected:
    int FPageNum = 0;
    std::unique_ptr<TqvBorderAttribute> FBorderAttribute;
    std::unique_ptr<TqvFontInfo> FDefaultFont;
    std::unique_ptr<TqvStrings> FAllowedValues;
    TqvPDFormField* FFormField = nullptr;
};

// The wrapper of the class for a model field's kind (nullptr for a kind without one), viewing it.
std::unique_ptr<TqvPDFFormField> WrapFormField(TqvPDFormField* AField, int APageNum);

// Field names cross the component's 8-bit calls as UTF-8, as file names do; bytes that are no
// UTF-8 are read in the ANSI code page, as callers that knew only that one wrote them.
WideString FieldNameArgument(const AnsiString& Name);

// ---- The component ----

class EAcroFormError : public EPDFException {
public:
    explicit EAcroFormError(const std::string& Message) : EPDFException(Message) {}
};

class EFieldNotFound : public EAcroFormError {
public:
    static constexpr const char* kFieldNotFound = "Field (%s) does not exist";
    explicit EFieldNotFound(const AnsiString& Name);
};

// ---- Custom XMP properties ----

// The schema of a custom property: its prefix and namespace.
struct TqvXMPSchema {
    const char* Prefix;
    const char* NamespaceURI;
};
// In the order of the custom information schemas: Adobe PDF, XMP Basic, Dublin Core, Basic Job
// Ticket, Rights Management, Paged-Text.
inline constexpr TqvXMPSchema kCustomInfoSchemas[6] = {
    {"pdf", "http://ns.adobe.com/pdf/1.3/"},          {"xmp", "http://ns.adobe.com/xap/1.0/"},
    {"dc", "http://purl.org/dc/elements/1.1/"},       {"xmpBJ", "http://ns.adobe.com/xap/1.0/bj/"},
    {"xmpRights", "http://ns.adobe.com/xap/1.0/rights/"}, {"xmpTPg", "http://ns.adobe.com/xap/1.0/t/pg/"}};

// A packet that is no XML.
class EXMLLoadError : public EPDFException {
public:
    static constexpr const char* kMessage = "Unable to Load XML Document.";
    EXMLLoadError() : EPDFException(kMessage) {}
};
// A property name that is no XML name (no prefix, no colon).
class EXMLNameError : public EPDFException {
public:
    explicit EXMLNameError(const std::string& Name) : EPDFException("Invalid XML name: " + Name) {}
};

// The packet a document without metadata starts from (seven lines ending in CR LF).
const AnsiString& DefaultXMPPacket();
// Packet (the default one when empty) with one more property Prefix:Name holding Value (UTF-8,
// escaped when written): inside an rdf:Description that declares the schema's namespace, else in
// a new description inside rdf:RDF. The xpacket wrapper stays and its bytes= counts the result.
// EXMLLoadError for a packet that is no XML or has no root, EXMLNameError for a bad name; the
// packet is then unchanged.
AnsiString XMPWithProperty(const AnsiString& Packet, const TqvXMPSchema& Schema, const std::string& Name,
                           const std::string& Value);

// ---- Tagged text ----

// The font a tagged text starts with: Arial 12 points, black, no style, ANSI character set.
PlatformFont TaggedTextBaseFont();
// Cuts marked-up text (<B> <I> <U> <S>, their closing tags, <FONT SIZE COLOR FACE CHARSET> and
// </FONT>, tag names in any letter case) into runs, each handed over with the font in effect;
// anything else, unknown tags included, is text. A tag or quoted value left open ends at the end
// of the text. A SIZE that is no integer raises EConvertError (runs before it are handed over).
using TqvTaggedRunEvent = std::function<void(const WideString& Run, const PlatformFont& Font)>;
void ScanTaggedText(const WideString& HTMLStr, const TqvTaggedRunEvent& OnRun);

// Answers the name an attachment is saved under: AFileName is the name the file carries.
using TqvChangeAttachmentNameEvent =
    std::function<void(TqvCustomPDFDocument* Sender, const AnsiString& AFileName, AnsiString& ANewFileName)>;


class TqvExPDFDocument : public TqvCustomPDFDocument {
public:
    // ---- Operations beyond pages (nothing, or an empty answer, without a loaded document) ----

    // The document's XMP packet replaced by the text (as UTF-8).
    void SetXMLMetadata(const WideString& AXMLMetaData);
    // One custom property added to the document's XMP packet (XMPWithProperty).
    void AddXMPProperty(const TqvXMPSchema& Schema, const std::string& Name, const std::string& Value);
    // The property in its schema's namespace (the record's URI is not used).
    void AddCustomPDFInfo(const TqvCustomPDFInfo& CustomDocInfo);
    // The open action under /OpenAction, the additional one under its trigger (go-to actions
    // written as prepared copies); actions without a model action are left out.
    void AddDocumentLevelAction(const TqvPDFDocumentLevelAction& AAction);
    void AddPageLevelAction(const TqvPDFPageLevelAction& AAction, int APageNo);
    void RemoveExistingDocActions(qvExPDFDoc::TqvDocActionTriggers ATriggerType);
    void RemoveExistingPageActions(int APageNo, qvExPDFDoc::TqvPageActionTriggers ATriggerType);
    // One wrapper per annotation of the page in its order (widgets left out), over the page's
    // objects; the caller owns the list, the page its annotations.
    std::unique_ptr<TqvAnnotationList> GetAnnotations(int PageNum);
    // Annotations of the seven creatable wrapper kinds are written into the page in the
    // component's unit; others are not. The wrapper stays the caller's.
    void InsertAnnotation(TqvPDFAnnotation& Annot, int PageNumber);
    void InsertFileAttachment(TqvPDFFileAttachment& AFile, int PageNumber) { InsertAnnotation(AFile, PageNumber); }
    void RemoveAnnotation(int PageIndex, TqvPDFAnnotation& AnnotObject);
    // Annotation AnnotIndex (0-based, the page's order) of page PageIndex.
    void RemoveAnnotation(int PageIndex, int AnnotIndex);
    // A page of the size (MeasurementUnit) that becomes page APageNumber; an empty component
    // first gets an empty document. Nothing for a number outside 1..PageCount + 1.
    void InsertBlankPageAt(int APageNumber, double PageWidth, double PageHeight);
    // The embedded files and then the files of every page's attachment annotations, each as a
    // new file inside the folder under its base name (OnAttachmentNameChange may answer
    // another); a name in use gets "_Copy" and the next number until it is free. Existing files
    // are never replaced; names that reduce to nothing ("", ".", "..", NUL, only separators) are
    // numbered. Answers the names written.
    std::vector<AnsiString> SaveFileAttachmentTo(const AnsiString& APathName);
    // The same files' bytes one after another.
    void SaveFileAttachmentTo(TStream& AStream);
    std::vector<AnsiString> GetEmbeddedFileNames();
    // The fonts of every page's resources (or of one page's), one wrapper per font in page order;
    // each list is made once per loaded document and owned by the component.
    TqvPDFFontList* GetFontList();
    TqvPDFFontList* GetFontList(int APageNo);
    // Embeds the installed program of every used TrueType font the document only names (or of
    // the one of that name and style); answers how many were embedded.
    int EmbedUsedTrueTypeFonts();
    int EmbedUsedTrueTypeFonts(const AnsiString& AFontName, TFontStyles AFontStyles);
    // The form data as an FDF file; false when it could not be written.
    bool ExportFDFDataTo(const AnsiString& AFileName);
    void Stitch(int AStitchToPageNo, int AStitchFromPageNo);
    void StitchSideBySide(int AStitchToPageNo, int AStitchFromPageNo);
    // "NameWithoutBlanks=Name" per installed font family (a later duplicate replaces the
    // earlier); works without a document too.
    std::vector<std::string> GetSystemFontNameMap();

    TqvChangeAttachmentNameEvent OnAttachmentNameChange;

    // ---- Tagged text (ScanTaggedText) ----

    // Each run is a text watermark on every page of the range, on one line at (XPos, YPos)
    // (MeasurementUnit, top-left), each to the right of the one before. EInvalidPageError for a
    // bad range at the first run; the unit is the caller's again afterwards, whatever happens.
    virtual void TextOut(const WideString& HTMLStr, const AnsiString& PageRange, double XPos, double YPos);
    // On every page.
    virtual void TextOut(const WideString& HTMLStr, double XPos, double YPos);

    // A page's lines, with the page's columns and spacing kept when WysiwygSpacing is set;
    // nullptr without a loaded document.
    std::unique_ptr<TqvWideStringList> ExtractTextFromPage(int PageNo, bool WysiwygSpacing);
    // The lines of every page of the range in range order; with PageBreak a form-feed entry
    // after each page. EInvalidPageError for a bad range.
    std::unique_ptr<TqvWideStringList> ExtractText(const AnsiString& FromPages, bool WysiwygSpacing, bool PageBreak);
    // nullptr without a loaded document.
    std::unique_ptr<TqvWideStringList> ExtractText(int FromPage, int ToPage, bool WysiwygSpacing, bool PageBreak);
    std::unique_ptr<TqvWideStringList> ExtractText(const AnsiString& APageRange, bool PageBreak);
    // UTF-16LE lines ending in CR LF, without a byte-order mark; with PageBreak each page is
    // headed by "Page N". Pages are appended as they are read; the file is replaced when all
    // are done, or holds the pages done before one that failed.
    void SaveAsText(const AnsiString& FileName, const AnsiString& APageRange, bool PageBreak, bool ATrimSpaces);

    // ---- Form fields through wrappers (the caller owns what these hand out) ----

    // nullptr without a facade, for a number without a field, or a kind without a wrapper.
    std::unique_ptr<TqvPDFFormField> GetPDFFormField(int FieldNo);
    // The first field whose name or qualified name matches ignoring case; EFieldNotFound when none.
    std::unique_ptr<TqvPDFFormField> GetPDFFormField(const AnsiString& FieldName);
    std::unique_ptr<TqvPDFFormList> GetPDFFormFieldsByName(const AnsiString& FieldName);
    std::unique_ptr<TqvFormField> GetFormField(int FieldNo);
    // Matched by name ignoring case; EFieldNotFound when none.
    std::unique_ptr<TqvFormField> GetFormField(const AnsiString& FieldName);
    bool GetIsDocumentSigned();
    // The wrapper's unit becomes muPoints, then its model field is written on the page (the
    // wrapper keeps it; the page holds what was written). False without a facade, for a page the
    // document does not have, or a field the page refuses.
    bool AddFormField(TqvPDFFormField& AFormField, int APageNumber);

    // ---- Signing (the document is signed when it is next saved) ----

    // FieldBounds in MeasurementUnit; all four 0 makes an invisible signature (a zero
    // rectangle). An empty FieldName becomes "Signature". TimeStamp 0 lets the model choose the
    // time. BackgroundColor is read as it is (system colours are not resolved).
    void AddSignature(const AnsiString& PFXFileName, const AnsiString& PFXPassword, double TimeStamp,
                      const AnsiString& Reason, const AnsiString& Location, const AnsiString& ContactInfo,
                      int PageNumber, const AnsiString& FieldName, const TqvRect& FieldBounds,
                      qvExPDFDoc::TqvDisplayTextOptions DisplayTextOptions, TColor BackgroundColor,
                      const TFont* Font);
    void AddSignature(const AnsiString& PFXFileName, const AnsiString& PFXPassword, const AnsiString& Reason,
                      const AnsiString& Location, const AnsiString& ContactInfo, int PageNumber,
                      const AnsiString& FieldName);
    void AddSignature(const AnsiString& PFXFileName, const AnsiString& PFXPassword, const AnsiString& Reason,
                      const AnsiString& Location, const AnsiString& ContactInfo, int PageNumber,
                      const AnsiString& FieldName, const TqvRect& FieldBounds,
                      qvExPDFDoc::TqvDisplayTextOptions DisplayTextOptions, TColor BackgroundColor,
                      const TFont* Font);
    void AddSignature(const AnsiString& PFXFileName, const AnsiString& PFXPassword, double TimeStamp,
                      const AnsiString& Reason, const AnsiString& Location, const AnsiString& ContactInfo,
                      int PageNumber, const AnsiString& FieldName);
    void AddSignatureUsingCertStore(const WideString& ACertStoreName, const WideString& ACertName, double ATimeStamp,
                                    const AnsiString& AReason, const AnsiString& ALocation,
                                    const AnsiString& AContactInfo, int APageNumber, const AnsiString& AFieldName,
                                    const TqvRect& AFieldBounds, qvExPDFDoc::TqvDisplayTextOptions ADisplayTextOptions,
                                    TColor ABackgroundColor, const TFont* AFont);
    void AddSignatureUsingCertStore(const WideString& ACertStoreName, const WideString& ACertName,
                                    const AnsiString& AReason, const AnsiString& ALocation,
                                    const AnsiString& AContactInfo, int APageNumber, const AnsiString& AFieldName);
    void AddSignatureUsingCertStore(const WideString& ACertStoreName, const WideString& ACertName,
                                    const AnsiString& AReason, const AnsiString& ALocation,
                                    const AnsiString& AContactInfo, int APageNumber, const AnsiString& AFieldName,
                                    const TqvRect& AFieldBounds, qvExPDFDoc::TqvDisplayTextOptions ADisplayTextOptions,
                                    TColor ABackgroundColor, const TFont* AFont);
    void AddSignatureUsingCertStore(const WideString& ACertStoreName, const WideString& ACertName, double ATimeStamp,
                                    const AnsiString& AReason, const AnsiString& ALocation,
                                    const AnsiString& AContactInfo, int APageNumber, const AnsiString& AFieldName);

    // ---- Flattening: what the field shows drawn into the page, the field removed ----

    void FlattenFormFields(int FieldNo);
    // EFieldNotFound when no field has that name (ignoring case).
    void FlattenFormFields(const AnsiString& FieldName);
    void FlattenFormFieldsOnPage(const AnsiString& APageRange);
    // Text with CR LF line breaks at the six separators (blank , - . : ;) or inside a word that
    // does not fit, for a field of MaxLines lines of Width points.
    AnsiString WrapText(const AnsiString& Text, int MaxLines, const TFont& Font, double Width);
    // Width in points of an 8-bit text.
    double TextWidth(const AnsiString& Text, const TFont& Font);

protected:
    // Appends the page's lines to Lines through a text export device.
    void ReadPageText(int PageNo, bool WysiwygSpacing, bool TrimSpaces, TqvWideStringList& Lines);
    // Draws F into its page: the normal appearance of each widget the page shows, or, for a field
    // without any, its value as page text.
    void FlattenField(TqvFormField& F);
    // The same, the appearances going into the page's overlay once Overlay is set (the first one
    // drawn opens it and sets it).
    void FlattenField(TqvFormField& F, bool& Overlay);

private:
    // Font lists of the loaded document: all pages under 0, else by page number. Fonts belong to
    // the page resources, so the lists go with the page tree they were made from.
    std::map<int, std::unique_ptr<TqvPDFFontList>> FFontLists;
    uint64_t FFontListSerial = 0;
    // The list GetAnnotations returned last (the caller's).
    TqvAnnotationList* FAnnotList = nullptr;

    // The number (from 1) of the first field whose name (or, with Qualified, qualified name)
    // matches ignoring case, from field After + 1 on; 0 when none.
    int FindFieldNumber(const AnsiString& FieldName, bool Qualified, int After);
    // Draws every widget of the field that number FieldNo is a widget of into its page, then
    // removes the field and its widgets from every page; false when there is no such field.
    bool FlattenWholeField(int FieldNo);
    void DrawFieldText(TqvFormField& F, const WideString& Text, const TFont& Font, double X1, double Y1, double X2,
                       double Y2);
};

// A colour as text: its name for the named colours, else "$00BBGGRR"; and back (names, "$" hex
// or decimal; clBlack for anything else).
AnsiString ColorToString(TColor Color);
TColor StringToColor(const AnsiString& Text);

} // namespace qv
