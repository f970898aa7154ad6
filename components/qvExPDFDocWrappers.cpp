// The component wrappers of unit qvExPDFDoc: annotations, attachments, fonts, signatures and form
// fields of the model in component terms.
#include <cmath>
#include <cstdio>
#include <ctime>

#include "authoring/PDAction.h"
#include "authoring/PDCircleAnnot.h"
#include "authoring/PDDestination.h"
#include "authoring/PDFileAttachmentAnnot.h"
#include "authoring/PDFormCheckBox.h"
#include "authoring/PDFormComboBox.h"
#include "authoring/PDFormListBox.h"
#include "authoring/PDFormPushButton.h"
#include "authoring/PDFormRadioButton.h"
#include "authoring/PDFormTextField.h"
#include "authoring/PDFreeTextAnnot.h"
#include "authoring/PDLineAnnot.h"
#include "authoring/PDLinkAnnot.h"
#include "authoring/PDRadioItem.h"
#include "authoring/PDSignature.h"
#include "authoring/PDSignatureField.h"
#include "authoring/PDSquareAnnot.h"
#include "authoring/PDTextAnnot.h"
#include "components/qvExPDFDoc.h"
#include "core/PDRect.h"
#include "core/PDTypes.h"
#include "fonts/PDFont.h"
#include "fonts/qvFont.h"
#include "graphics/PDPage.h"
#include "platform/base/AnsiCodePage.h"
#include "platform/qt/QtColors.h"

namespace qv {

using namespace qvExPDFDoc;
namespace ex = qvExPDFDoc;

// A size in points becomes pixels at the screen resolution and is returned negated. At 96 DPI a 12
// point font gives 12 * 96 / 72 = 16, so the result is -16.
int FontHeight(const TFont& Font)
{
    return -static_cast<int>(std::nearbyint(Font.Size * ScreenDPI() / 72.0));
}

// ---- Colours ----

namespace {

uint8_t ComponentByte(double Value)
{
    const double v = std::nearbyint(Value * 255.0);
    // Written as a negated comparison so that NaN is caught together with negative numbers;
    // converting NaN to an integer would be undefined.
    if (!(v >= 0))
        return 0;
    // Components above 1 saturate at 255 instead of wrapping round in the byte: 1.2 gives 306 and
    // is cut to 255.
    return v > 255 ? 255 : static_cast<uint8_t>(v);
}

// A value the field cannot take (a state name a button lacks) changes nothing and says so.
bool SetModelValue(TqvPDFormField* AField, const WideString& Value)
{
    // The model is asked before anything is written, so a refused value leaves the field as it
    // was. A missing field also counts as a refusal.
    if (!AField || !AField->AcceptsValue(Value))
        return false;
    AField->SetValue(Value);
    return true;
}

} // namespace

// Takes the first three components as red, green and blue without looking at ColorSpace, so a
// caller that may hold another colour space has to test for it first, as
// TqvPDFFormField::GetBackgroundColor does for gray.
TColor ColorOfValue(const TqvPDColorValue& Value)
{
    return RGBToColor(ComponentByte(Value.Values[0]), ComponentByte(Value.Values[1]),
                      ComponentByte(Value.Values[2]));
}

// Counterpart of ColorOfValue. The division by 255 survives the way back because ComponentByte
// rounds: 51 becomes 0.2 and returns as 51. System colours are not resolved here; the
// TqvPDFFormField setters pass theirs through ColorToRGB beforehand.
TqvPDColorValue ValueOfColor(TColor Color)
{
    TqvPDColorValue v;
    v.ColorSpace = TqvPDColorSpaceType::DeviceRGB;
    v.Values[0] = GetRValue(Color) / 255.0;
    v.Values[1] = GetGValue(Color) / 255.0;
    v.Values[2] = GetBValue(Color) / 255.0;
    return v;
}

// Turns a system colour into the actual colour it stands for by a round trip through QColor. Any
// other value keeps its low 24 bits, which drops whatever the top byte holds.
TColor ColorToRGB(TColor Color)
{
    return IsSystemColor(Color) ? QColorToColor(ColorToQColor(Color)) : (Color & 0xFFFFFF);
}

namespace {

// Pairs a colour value with its textual name for the two conversions below.
struct TColorName {
    TColor Color;
    const char* Name;
};

// Both ColorToString and StringToColor search this table, so a name that is written can be read
// back. The search takes the first hit, so if two entries had the same value the earlier name
// would be the one written.
constexpr TColorName kColorNames[] = {
    {clBlack, "clBlack"},     {clMaroon, "clMaroon"}, {clGreen, "clGreen"},   {clOlive, "clOlive"},
    {clNavy, "clNavy"},       {clPurple, "clPurple"}, {clTeal, "clTeal"},     {clGray, "clGray"},
    {clSilver, "clSilver"},   {clRed, "clRed"},       {clLime, "clLime"},     {clYellow, "clYellow"},
    {clBlue, "clBlue"},       {clFuchsia, "clFuchsia"}, {clAqua, "clAqua"},   {clWhite, "clWhite"},
    {clSkyBlue, "clSkyBlue"}, {clNone, "clNone"},     {clDefault, "clDefault"}, {clBtnFace, "clBtnFace"},
    {clWindow, "clWindow"},   {clWindowText, "clWindowText"},
};

} // namespace

// Gives the table name when the colour has one and otherwise a dollar sign with eight hex digits,
// for instance $00336699. StringToColor reads both forms.
AnsiString ColorToString(TColor Color)
{
    for (const TColorName& n : kColorNames)
        if (n.Color == Color)
            return n.Name;
    // The longest text is the dollar sign, eight digits and the terminating zero, ten bytes in
    // all.
    char buf[16];
    std::snprintf(buf, sizeof buf, "$%08X", static_cast<unsigned>(Color));
    return buf;
}

// Accepts a table name in any letter case, hex digits after a dollar sign, or plain decimal
// digits. Text that fits none of these gives clBlack, so a failure cannot be told from a real
// black. For example CLRED gives clRed, while $FF and 255 give the same number.
TColor StringToColor(const AnsiString& Text)
{
    // The lengths are compared first because std::equal reads as many characters from the name as
    // Text has, and a longer Text would run past its end. The casts to uint8_t keep characters
    // above 127 from reaching std::tolower as negative numbers.
    for (const TColorName& n : kColorNames)
        if (Text.size() == std::char_traits<char>::length(n.Name) &&
            std::equal(Text.begin(), Text.end(), n.Name,
                       [](char a, char b) { return std::tolower(uint8_t(a)) == std::tolower(uint8_t(b)); }))
            return n.Color;
    // Has to come before Text[0] is looked at.
    if (Text.empty())
        return clBlack;
    const bool hex = Text[0] == '$';
    const size_t start = hex ? 1 : 0;
    // Refuses a dollar sign with nothing after it and more than ten digits. Ten are enough for the
    // largest 32-bit value in decimal, 4294967295, and keep the sum far inside 64 bits even in
    // hex, where ten digits stay below 2 to the power 40.
    if (start >= Text.size() || Text.size() - start > 10)
        return clBlack;
    // Held in 64 bits because ten digits can pass the 32-bit limit, which is tested only after the
    // loop.
    uint64_t value = 0;
    for (size_t i = start; i < Text.size(); ++i) {
        const char c = Text[i];
        int d;
        if (c >= '0' && c <= '9')
            d = c - '0';
        else if (hex && c >= 'a' && c <= 'f')
            d = c - 'a' + 10;
        else if (hex && c >= 'A' && c <= 'F')
            d = c - 'A' + 10;
        else
            return clBlack;
        // Shifts the digits read so far by one place and adds the new one. For $1F the value goes
        // from 1 to 1 * 16 + 15 = 31.
        value = value * (hex ? 16 : 10) + static_cast<uint64_t>(d);
    }
    // Numbers of up to ten digits that do not fit 32 bits, such as 9999999999, are treated like
    // unreadable text and not truncated.
    return value > 0xFFFFFFFFu ? clBlack : static_cast<TColor>(value);
}

// ---- Records ----

void TqvFontInfo::SetFont(const TFont& Value)
{
    // The font object is allocated on first use and overwritten in place afterwards, so its
    // address stays the same when the font is set again.
    if (FFont)
        *FFont = Value;
    else
        FFont = std::make_unique<TFont>(Value);
}

// Dates in the component layer are days as a double, with the time of day in the fraction. 129600
// seconds are one and a half days, so the result is 25570.5, noon on 2 January 1970 UTC. Seconds
// before 1970 give values below 25569.
double DateTimeOfUnix(int64_t Seconds)
{
    // 25569 days lie between 1899-12-30 and 1970-01-01.
    return 25569.0 + static_cast<double>(Seconds) / 86400.0;
}

// Builds a day number from separate date fields, reading them as UTC. Zero stands for no date, and
// FieldsOfDateTime treats it the same way in the other direction.
double DateTimeOfFields(const TqvPDFDateFields& F)
{
    // Year 0 marks a date that was not given; without this test it would be turned into a real day
    // far in the past.
    if (F.Year == 0)
        return 0;
    std::tm t{};
    t.tm_year = F.Year - 1900;
    // std::tm counts months from 0 while the fields count from 1. A month or day left at 0 falls
    // back to January or the first, so a date with only the year 2020 becomes 1 January 2020, day
    // 43831.
    t.tm_mon = F.Month > 0 ? F.Month - 1 : 0;
    t.tm_mday = F.Day > 0 ? F.Day : 1;
    t.tm_hour = F.Hour;
    t.tm_min = F.Minute;
    t.tm_sec = F.Second;
    // timegm takes the fields as UTC, so the local time zone of the machine has no effect. It also
    // carries over fields that are too large: 31 February 2021 comes out as 3 March.
    return DateTimeOfUnix(static_cast<int64_t>(timegm(&t)));
}

// Reverse of DateTimeOfFields. 43831.5 lies 18262.5 days after the start of 1970, which is
// 1577880000 seconds and gives 1 January 2020, 12:00:00. Zero, infinite, NaN and out-of-range
// values return default-constructed fields.
TqvPDFDateFields FieldsOfDateTime(double Value)
{
    TqvPDFDateFields f;
    if (Value == 0 || !std::isfinite(Value))
        return f;
    // Most times of day have no exact binary fraction, so the product can land just below the
    // whole second. Rounding avoids losing a second when the value is cut to an integer.
    const double seconds = std::nearbyint((Value - 25569.0) * 86400.0);
    // Checked before the cast, because converting a double that time_t cannot hold is undefined.
    if (std::fabs(seconds) > 1e13)
        return f;
    const time_t t = static_cast<time_t>(seconds);
    std::tm tm{};
    // gmtime_r returns null when the year does not fit its result. Beyond that, only years 1 to
    // 9999 are accepted; tm_year counts from 1900, hence the addition.
    if (!gmtime_r(&t, &tm) || tm.tm_year + 1900 < 1 || tm.tm_year + 1900 > 9999)
        return f;
    return PDFDateFieldsOf(tm);
}

// Translates the set member by member, so the dto and sdo enumerations need not be in the same
// order. Each sdo constant is a bit position: reason and date together give the two bits 1 <<
// sdoReason and 1 << sdoDate. An empty set gives 0.
int SigDisplayOptionsOf(TqvDisplayTextOptions Options)
{
    int bits = 0;
    if (Options.Contains(dtoReason))
        bits |= 1 << sdoReason;
    if (Options.Contains(dtoName))
        bits |= 1 << sdoName;
    if (Options.Contains(dtoDate))
        bits |= 1 << sdoDate;
    if (Options.Contains(dtoLabels))
        bits |= 1 << sdoLabels;
    if (Options.Contains(dtoLocation))
        bits |= 1 << sdoLocation;
    return bits;
}

// Copies the descriptive values once, at construction; a later change to the signature in the
// model does not show in them. Validity and certificate are read from the model when asked for.
TqvPDFSignature::TqvPDFSignature(TqvPDSignatureField* AField) : FField(AField)
{
    // Made before the early return below, so the certificate object exists for every instance.
    // GetCertificate fills it without a null test.
    FCertificate = std::make_unique<TqvPDFSigCertificate>();
    TqvPDSignature* s = AField ? AField->GetSignature() : nullptr;
    // A missing field and a field without a signature both leave the members at their defaults.
    if (!s)
        return;
    FAuthor = s->Author;
    FContactInfo = s->ContactInfo;
    FLocation = s->Location;
    FReason = s->Reason;
    FHandler = s->Handler;
    // The value passes through int from one enumeration to the other, so the two must keep the
    // same order.
    FSubfilter = static_cast<ex::TqvSigSubfilter>(static_cast<int>(s->SubFilter));
    // Becomes 0 when the signature carries no year.
    FDateTime = DateTimeOfFields(s->DateTime);
}

// Validates the signature again on each call and remembers the outcome in FIsValid. When there is
// no signature to validate, the remembered value is returned unchanged.
bool TqvPDFSignature::GetIsValid()
{
    if (TqvPDSignature* s = FField ? FField->GetSignature() : nullptr) {
        // Runs first so that the result read on the next line belongs to the current state of the
        // signature.
        s->Validate();
        FIsValid = s->GetIsValid();
    }
    return FIsValid;
}

// Refreshes one certificate object owned by this signature and returns it, so the pointer stays
// the same between calls while its contents may change. Null means that there is no signature at
// all.
TqvPDFSigCertificate* TqvPDFSignature::GetCertificate()
{
    TqvPDSignature* s = FField ? FField->GetSignature() : nullptr;
    if (!s)
        return nullptr;
    // A signature without a certificate still returns the object, holding its defaults or what an
    // earlier call put there.
    if (TqvSigCertificate* c = s->GetCertificate()) {
        FCertificate->FSigner = c->GetSigner();
        FCertificate->FSubject = c->GetSubject();
        FCertificate->FIssuer = c->GetIssuer();
        FCertificate->FNotBeforeDate = DateTimeOfUnix(c->GetValidFrom());
        FCertificate->FNotAfterDate = DateTimeOfUnix(c->GetValidTill());
        FCertificate->FExpired = c->GetIsExpired();
        const Bytes& content = c->GetContentString();
        // Copies the raw bytes one for one with no text conversion; zero bytes are kept because
        // the length comes from the iterators.
        FCertificate->FContentString.assign(content.begin(), content.end());
    }
    return FCertificate.get();
}

// ---- Annotations ----

TqvPDFAnnotation::TqvPDFAnnotation(TqvPDAnnot* AObject) : FAnnot(AObject), FAnnotIsExternal(true) {}

// Starts as a new annotation and not an external one. The flag decides how WritePos treats lengths
// and whether SetMeasurementUnit converts what has been stored.
TqvPDFAnnotation::TqvPDFAnnotation() : FAnnotIsExternal(false) {}

// Takes over a freshly made model annotation. FAnnot must be declared ahead of FOwned, since
// members are initialised in declaration order and get() would return null once the pointer had
// been moved.
TqvPDFAnnotation::TqvPDFAnnotation(std::unique_ptr<TqvPDAnnot> AOwned)
    : FAnnot(AOwned.get()), FAnnotIsExternal(false), FOwned(std::move(AOwned))
{
}

// Only FOwned is destroyed with the wrapper. An annotation that was merely wrapped, or has been
// released, lives on.
TqvPDFAnnotation::~TqvPDFAnnotation() = default;

// Hands the model annotation to a new owner while FAnnot goes on pointing at it, so the wrapper
// can still be used as long as that owner keeps the object alive. A second call returns null.
std::unique_ptr<TqvPDAnnot> TqvPDFAnnotation::ReleaseAnnot()
{
    // Once released, the annotation counts as external, and lengths written from then on are
    // converted to points at once.
    if (FOwned)
        FAnnotIsExternal = true;
    return std::move(FOwned);
}

// Lengths are returned as stored until a unit has been set, and converted from points into that
// unit afterwards.
double TqvPDFAnnotation::ReadPos(double Stored) const
{
    return FIsSetMeasurementUnit ? ConvertFromPoints(FMeasurementUnit, Stored) : Stored;
}

// Converts to points only for an external annotation with a unit set. For a new annotation the
// numbers go in as they come, which is why its unit has to be set after its values.
double TqvPDFAnnotation::WritePos(double Value) const
{
    // A new annotation keeps what it is given: setting the unit converts it afterwards.
    return FIsSetMeasurementUnit && FAnnotIsExternal ? ConvertToPoints(FMeasurementUnit, Value) : Value;
}

// Common reader for the four sides, in the current unit: 0 is left, 1 top, 2 right and any other
// number bottom. Without an annotation or a valid rectangle the result is 0, the same as for a
// side that really lies at 0.
double TqvPDFAnnotation::RectSide(int Side) const
{
    if (!FAnnot)
        return 0;
    TqvPDRect* r = FAnnot->GetRect();
    if (!r || !r->GetIsValid())
        return 0;
    switch (Side) {
    case 0: return ReadPos(r->GetLeft());
    case 1: return ReadPos(r->GetTop());
    case 2: return ReadPos(r->GetRight());
    default: return ReadPos(r->GetBottom());
    }
}

// Replaces one side and writes the whole rectangle back. The other three are copied as stored, in
// points, and must not pass through ReadPos or WritePos on the way. Sides are numbered as in
// RectSide.
void TqvPDFAnnotation::SetRectSide(int Side, double Value)
{
    if (!FAnnot)
        return;
    const TqvPDRect* cur = FAnnot->GetRect();
    TqvPDRect r(cur->GetLeft(), cur->GetTop(), cur->GetRight(), cur->GetBottom());
    const double v = WritePos(Value);
    switch (Side) {
    case 0: r.SetLeft(v); break;
    case 1: r.SetTop(v); break;
    case 2: r.SetRight(v); break;
    default: r.SetBottom(v); break;
    }
    FAnnot->SetRect(r);
}

// For a new annotation the numbers already written are reinterpreted in the new unit; for an
// external one only the unit for later reads and writes changes, and the stored points stay as
// they are.
void TqvPDFAnnotation::SetMeasurementUnit(TqvMeasurementUnit Value)
{
    if (!FAnnotIsExternal && FAnnot) {
        // Values first, unit last: what was written is taken in the new unit.
        TqvPDRect* r = FAnnot->GetRect();
        // A rectangle that is not valid yet is left alone, as RectSide would report its sides as 0
        // and a real rectangle at the origin would be stored.
        if (r && r->GetIsValid()) {
            // RectSide still reads with the previous unit state here. On the first call that
            // yields the plain numbers as written, so with a unit of one inch a left side of 2 is
            // stored as 144 points.
            TqvPDRect n(ConvertToPoints(Value, RectSide(0)), ConvertToPoints(Value, RectSide(1)),
                        ConvertToPoints(Value, RectSide(2)), ConvertToPoints(Value, RectSide(3)));
            FAnnot->SetRect(n);
        }
        // The border width is a length as well and is taken through the same step, whether or not
        // there is a rectangle.
        FAnnot->SetBorderWidth(ConvertToPoints(Value, GetBorderWidth()));
    }
    // Set after the conversions, because ReadPos uses both this unit and the flag below; setting
    // them earlier would convert the stored numbers twice.
    FMeasurementUnit = Value;
    FIsSetMeasurementUnit = true;
}

// The value is carried over by number, so the component and model enumerations must stay in step.
// Without an annotation it reads as a text note.
ex::TqvPDAnnotType TqvPDFAnnotation::GetAnnotType() const
{
    return FAnnot ? static_cast<ex::TqvPDAnnotType>(FAnnot->GetAnnotType()) : ex::annotText;
}

// This accessor and the ones below for text, colour, border, opacity and rotation use FAnnot
// without a test, so they need an annotation to be set, unlike the rectangle members. Text changes
// between wide and ANSI form on the way.
WideString TqvPDFAnnotation::GetContents() const { return AnsiToWide(FAnnot->GetContents()); }
void TqvPDFAnnotation::SetContents(const WideString& Value) { FAnnot->SetContents(WideToAnsi(Value)); }
AnsiString TqvPDFAnnotation::GetName() const { return FAnnot->GetName(); }
void TqvPDFAnnotation::SetName(const AnsiString& Value) { FAnnot->SetName(Value); }
WideString TqvPDFAnnotation::GetAnnotTitle() const { return AnsiToWide(FAnnot->GetTitle()); }
void TqvPDFAnnotation::SetAnnotTitle(const WideString& Value) { FAnnot->SetTitle(WideToAnsi(Value)); }
TColor TqvPDFAnnotation::GetBackgroundColor() const { return ColorOfValue(FAnnot->GetColor()); }
void TqvPDFAnnotation::SetBackgroundColor(TColor Value) { FAnnot->SetColor(ValueOfColor(Value)); }

ex::TqvAnnotBorderStyle TqvPDFAnnotation::GetBorderStyle() const
{
    return static_cast<ex::TqvAnnotBorderStyle>(FAnnot->GetBorderStyle());
}

// A value outside bsSolid to bsUnderline is ignored and the previous style stays; casting it would
// store a style the model may not know.
void TqvPDFAnnotation::SetBorderStyle(ex::TqvAnnotBorderStyle Value)
{
    if (Value >= ex::bsSolid && Value <= ex::bsUnderline)
        FAnnot->SetBorderStyle(static_cast<qv::TqvAnnotBorderStyle>(Value));
}

// Follows the measurement unit just as the sides do. Opacity and rotation are not lengths and pass
// through unchanged.
double TqvPDFAnnotation::GetBorderWidth() const { return ReadPos(FAnnot->GetBorderWidth()); }
void TqvPDFAnnotation::SetBorderWidth(double Value) { FAnnot->SetBorderWidth(WritePos(Value)); }
double TqvPDFAnnotation::GetOpacity() const { return FAnnot->GetOpacity(); }
void TqvPDFAnnotation::SetOpacity(double Value) { FAnnot->SetOpacity(Value); }
int TqvPDFAnnotation::GetRotate() const { return FAnnot->GetRotate(); }
void TqvPDFAnnotation::SetRotate(int Value) { FAnnot->SetRotate(Value); }
double TqvPDFAnnotation::GetRectLeft() const { return RectSide(0); }
double TqvPDFAnnotation::GetRectTop() const { return RectSide(1); }
double TqvPDFAnnotation::GetRectRight() const { return RectSide(2); }
double TqvPDFAnnotation::GetRectBottom() const { return RectSide(3); }
void TqvPDFAnnotation::SetRectLeft(double Value) { SetRectSide(0, Value); }
void TqvPDFAnnotation::SetRectTop(double Value) { SetRectSide(1, Value); }
void TqvPDFAnnotation::SetRectRight(double Value) { SetRectSide(2, Value); }
void TqvPDFAnnotation::SetRectBottom(double Value) { SetRectSide(3, Value); }

void TqvPDFAnnotation::SetBounds(double Left, double Top, double Right, double Bottom)
{
    // As the four side setters: a new annotation, which has no rectangle yet, takes it too.
    if (!FAnnot)
        return;
    // Sets all four sides in one assignment, so no rectangle with only some sides moved exists in
    // between, as it would with four separate setters.
    FAnnot->SetRect(TqvPDRect(WritePos(Left), WritePos(Top), WritePos(Right), WritePos(Bottom)));
}

void TqvPDFAnnotation::Display(TqvPDExportDevice* OutDev, double hDPI, double vDPI)
{
    if (FAnnot)
        FAnnot->Display(OutDev, hDPI, vDPI);
}

// File attachments

TqvPDFFileAttachment::TqvPDFFileAttachment() : TqvPDFAnnotation(std::make_unique<TqvPDFileAttachmentAnnot>()) {}

namespace {

// Gives null for an annotation of another kind and also for a null pointer, since dynamic_cast
// passes null through. One test in the caller therefore covers both cases.
template <typename T>
T* As(TqvPDAnnot* A)
{
    return dynamic_cast<T*>(A);
}

} // namespace

// An empty name is returned both when the attachment has none and when the wrapped annotation is
// not a file attachment.
WideString TqvPDFFileAttachment::GetFileName() const
{
    auto* a = As<TqvPDFileAttachmentAnnot>(FAnnot);
    return a ? AnsiToWide(a->GetFileName()) : WideString();
}

void TqvPDFFileAttachment::SetFileName(const WideString& Value)
{
    if (auto* a = As<TqvPDFileAttachmentAnnot>(FAnnot))
        a->SetFileName(WideToAnsi(Value));
}

WideString TqvPDFFileAttachment::GetAttachmentName() const
{
    auto* a = As<TqvPDFileAttachmentAnnot>(FAnnot);
    return a ? AnsiToWide(a->GetAttachmentName()) : WideString();
}

void TqvPDFFileAttachment::SetAttachmentName(const WideString& Value)
{
    if (auto* a = As<TqvPDFileAttachmentAnnot>(FAnnot))
        a->SetAttachmentName(WideToAnsi(Value));
}

// Falls back to faGraph when the annotation is not a file attachment. The cast goes by number, so
// both icon enumerations must match.
ex::TqvFileAttachmentIcon TqvPDFFileAttachment::GetFileAttachmentIcon() const
{
    auto* a = As<TqvPDFileAttachmentAnnot>(FAnnot);
    return a ? static_cast<ex::TqvFileAttachmentIcon>(a->GetAttachmentIcon()) : ex::faGraph;
}

void TqvPDFFileAttachment::SetFileAttachmentIcon(ex::TqvFileAttachmentIcon Value)
{
    // Checks the kind of the annotation and the range of the icon together; if either fails,
    // nothing changes.
    if (auto* a = As<TqvPDFileAttachmentAnnot>(FAnnot); a && Value >= ex::faGraph && Value <= ex::faTag)
        a->SetAttachmentIcon(static_cast<qv::TqvFileAttachmentIcon>(Value));
}

TColor TqvPDFFileAttachment::GetIconColor() const
{
    auto* a = As<TqvPDFileAttachmentAnnot>(FAnnot);
    return a ? ColorOfValue(a->GetIconColor()) : clBlack;
}

void TqvPDFFileAttachment::SetIconColor(TColor Value)
{
    if (auto* a = As<TqvPDFileAttachmentAnnot>(FAnnot))
        a->SetIconColor(ValueOfColor(Value));
}

// When the annotation is no file attachment the stream is left untouched and the caller gets no
// signal.
void TqvPDFFileAttachment::SaveToStream(TStream& Stream)
{
    if (auto* a = As<TqvPDFileAttachmentAnnot>(FAnnot))
        a->SaveToStream(&Stream);
}

// Lines

TqvPDFLineAnnotation::TqvPDFLineAnnotation() : TqvPDFAnnotation(std::make_unique<TqvPDLineAnnot>()) {}

// Adds the two end points to what the base class converts. The base rules apply here too: only a
// new annotation has its numbers reinterpreted in the new unit.
void TqvPDFLineAnnotation::SetMeasurementUnit(TqvMeasurementUnit Value)
{
    auto* a = As<TqvPDLineAnnot>(FAnnot);
    if (a && !FAnnotIsExternal) {
        // All four coordinates are read and converted before the first is written back. The
        // getters still use the previous unit state at this point.
        const double x1 = ConvertToPoints(Value, GetX1()), y1 = ConvertToPoints(Value, GetY1());
        const double x2 = ConvertToPoints(Value, GetX2()), y2 = ConvertToPoints(Value, GetY2());
        a->SetX1(x1);
        a->SetY1(y1);
        a->SetX2(x2);
        a->SetY2(y2);
    }
    // Has to be last: it changes the unit and the flag that GetX1 and the other getters depend on,
    // and converts rectangle and border width itself.
    TqvPDFAnnotation::SetMeasurementUnit(Value);
}

// Produces the getter and setter for one end point coordinate. Both apply the unit rules of
// ReadPos and WritePos; for an annotation that is not a line the getter returns 0 and the setter
// does nothing.
#define QV_LINE_COORD(Name)                                                                                    \
    double TqvPDFLineAnnotation::Get##Name() const                                                            \
    {                                                                                                          \
        auto* a = As<TqvPDLineAnnot>(FAnnot);                                                                  \
        return a ? ReadPos(a->Get##Name()) : 0;                                                                \
    }                                                                                                          \
    void TqvPDFLineAnnotation::Set##Name(double Value)                                                        \
    {                                                                                                          \
        if (auto* a = As<TqvPDLineAnnot>(FAnnot))                                                              \
            a->Set##Name(WritePos(Value));                                                                     \
    }
QV_LINE_COORD(X1)
QV_LINE_COORD(Y1)
QV_LINE_COORD(X2)
QV_LINE_COORD(Y2)
#undef QV_LINE_COORD

void TqvPDFLineAnnotation::qvLine(double XX1, double YY1, double XX2, double YY2)
{
    // Passes the four numbers to the model without WritePos. On an external annotation they are
    // therefore points whatever unit is set; on a new one a later SetMeasurementUnit converts them
    // like the single setters' values.
    if (auto* a = As<TqvPDLineAnnot>(FAnnot)) {
        a->SetX1(XX1);
        a->SetY1(YY1);
        a->SetX2(XX2);
        a->SetY2(YY2);
    }
}

namespace {

// Styles numbered above laNone have no place in the component enumeration and read as laSquare. Up
// to laNone both enumerations must agree in order.
ex::TqvLineStyle ComponentLineStyle(qv::TqvLineStyle Value)
{
    return Value <= qv::laNone ? static_cast<ex::TqvLineStyle>(Value) : ex::laSquare;
}

} // namespace

ex::TqvLineStyle TqvPDFLineAnnotation::GetLineBeginingStyle() const
{
    auto* a = As<TqvPDLineAnnot>(FAnnot);
    return a ? ComponentLineStyle(a->GetLineBeginningStyle()) : ex::laSquare;
}

void TqvPDFLineAnnotation::SetLineBeginingStyle(ex::TqvLineStyle Value)
{
    // Only styles the component enumeration defines are written; others leave the line end as it
    // was.
    if (auto* a = As<TqvPDLineAnnot>(FAnnot); a && Value >= ex::laSquare && Value <= ex::laNone)
        a->SetLineBeginningStyle(static_cast<qv::TqvLineStyle>(Value));
}

ex::TqvLineStyle TqvPDFLineAnnotation::GetLineEndingStyle() const
{
    auto* a = As<TqvPDLineAnnot>(FAnnot);
    return a ? ComponentLineStyle(a->GetLineEndingStyle()) : ex::laSquare;
}

void TqvPDFLineAnnotation::SetLineEndingStyle(ex::TqvLineStyle Value)
{
    if (auto* a = As<TqvPDLineAnnot>(FAnnot); a && Value >= ex::laSquare && Value <= ex::laNone)
        a->SetLineEndingStyle(static_cast<qv::TqvLineStyle>(Value));
}

TColor TqvPDFLineAnnotation::GetLineInteriorColor() const
{
    auto* a = As<TqvPDLineAnnot>(FAnnot);
    return a ? ColorOfValue(a->GetInteriorColor()) : clBlack;
}

void TqvPDFLineAnnotation::SetLineInteriorColor(TColor Value)
{
    // clNone is expressed through the transparency flag in addition to the stored colour, and any
    // other colour clears that flag again. The getter looks at the colour alone.
    if (auto* a = As<TqvPDLineAnnot>(FAnnot)) {
        a->SetInteriorColor(ValueOfColor(Value));
        a->SetTransparantInterior(Value == clNone);
    }
}

// Circles and squares

TqvPDFCircleAnnotation::TqvPDFCircleAnnotation() : TqvPDFAnnotation(std::make_unique<TqvPDCircleAnnot>()) {}
TqvPDFSquareAnnotation::TqvPDFSquareAnnotation() : TqvPDFAnnotation(std::make_unique<TqvPDSquareAnnot>()) {}

// Circle and square wrappers share their members through this macro, each over its own model
// class. ColorName sets the name of the interior colour property, and Missing is the colour
// returned when the annotation is of another kind. As with lines, setting clNone also marks the
// interior as transparent.
#define QV_SHAPE_MEMBERS(Class, Model, ColorName, Missing)                                                     \
    TColor Class::Get##ColorName() const                                                                       \
    {                                                                                                          \
        auto* a = As<Model>(FAnnot);                                                                           \
        return a ? ColorOfValue(a->GetInteriorColor()) : (Missing);                                            \
    }                                                                                                          \
    void Class::Set##ColorName(TColor Value)                                                                   \
    {                                                                                                          \
        if (auto* a = As<Model>(FAnnot)) {                                                                     \
            a->SetInteriorColor(ValueOfColor(Value));                                                          \
            a->SetTransparantInterior(Value == clNone);                                                        \
        }                                                                                                      \
    }                                                                                                          \
    double Class::GetIntensity() const                                                                         \
    {                                                                                                          \
        auto* a = As<Model>(FAnnot);                                                                           \
        return a ? a->GetIntensity() : 0;                                                                      \
    }                                                                                                          \
    void Class::SetIntensity(double Value)                                                                     \
    {                                                                                                          \
        if (auto* a = As<Model>(FAnnot))                                                                       \
            a->SetIntensity(Value);                                                                            \
    }                                                                                                          \
    bool Class::GetIsCloudy() const                                                                            \
    {                                                                                                          \
        auto* a = As<Model>(FAnnot);                                                                           \
        return a && a->GetIsCloudy();                                                                          \
    }                                                                                                          \
    void Class::SetIsCloudy(bool Value)                                                                        \
    {                                                                                                          \
        if (auto* a = As<Model>(FAnnot))                                                                       \
            a->SetIsCloudy(Value);                                                                             \
    }
QV_SHAPE_MEMBERS(TqvPDFCircleAnnotation, TqvPDCircleAnnot, CircleInteriorColor, clBlack)
QV_SHAPE_MEMBERS(TqvPDFSquareAnnotation, TqvPDSquareAnnot, InteriorColor, 0xFFFF)
#undef QV_SHAPE_MEMBERS

// Links

TqvPDFLinkAnnotation::TqvPDFLinkAnnotation() : TqvPDFAnnotation(std::make_unique<TqvPDLinkAnnot>()) {}

TqvPDFLinkAnnotation::~TqvPDFLinkAnnotation() = default;

// Reads as laInvert when the annotation is not a link.
ex::TqvLinkHighlightType TqvPDFLinkAnnotation::GetLinkHighlightType() const
{
    auto* a = As<TqvPDLinkAnnot>(FAnnot);
    return a ? static_cast<ex::TqvLinkHighlightType>(a->GetHighLightType()) : ex::laInvert;
}

void TqvPDFLinkAnnotation::SetLinkHighlightType(ex::TqvLinkHighlightType Value)
{
    if (auto* a = As<TqvPDLinkAnnot>(FAnnot); a && Value >= ex::laInvert && Value <= ex::laNoHighLight)
        a->SetHighLightType(static_cast<qv::TqvLinkHighlightType>(Value));
}

// Builds the wrapper on the first call and returns the same one until SetAction replaces it. The
// wrapper class depends on the kind of action in the model, and the link remains the owner of that
// action.
TqvPDFAction* TqvPDFLinkAnnotation::GetAction()
{
    if (FLinkAction)
        return FLinkAction.get();
    auto* a = As<TqvPDLinkAnnot>(FAnnot);
    TqvPDAction* action = a ? a->GetAction() : nullptr;
    // Every kind except a go-to action gets the URI wrapper, not just URI actions.
    if (action && action->GetActionType() != actionGoTo) {
        auto uri = std::make_unique<TqvPDFURIAction>();
        uri->SetAction(action, false);
        FLinkAction = std::move(uri);
    } else {
        // Reached for a go-to action and also when the link has no action; in the second case the
        // wrapper is built around null, so the caller gets an object either way.
        FLinkAction = std::make_unique<THackqvPDFAction>(action);
    }
    return FLinkAction.get();
}

// Moves the model action out of the given wrapper into the link and keeps the wrapper. A null
// Value leaves the link's action alone and only drops the wrapper, so the next GetAction builds
// one again.
void TqvPDFLinkAnnotation::SetAction(std::unique_ptr<TqvPDFAction> Value)
{
    auto* a = As<TqvPDLinkAnnot>(FAnnot);
    if (a && Value) {
        // ReleaseAction yields null when the wrapper has no model action to give away. The link
        // then keeps the action it has.
        if (std::unique_ptr<TqvPDAction> model = Value->ReleaseAction())
            a->SetAction(std::move(model));
    }
    // Must follow the release, because Value is empty after this move.
    FLinkAction = std::move(Value);
}

// Creates the destination once, when the link leads to a page. Of the link's target only the page
// number is used; the position 0, 0 and the zoom 100 are fixed values.
TqvPDFDestination* TqvPDFLinkAnnotation::GetDestination()
{
    if (FDestination)
        return FDestination.get();
    auto* a = As<TqvPDLinkAnnot>(FAnnot);
    // The page may be given by reference or by number; the link's document reads either.
    if (const int page = PageOfDestination(a ? a->GetDestination() : nullptr); page > 0)
        FDestination = std::make_unique<TqvPDFDestination>(page, dtXYZ, 0.0, 0.0, 100.0);
    // Still null when no page above 0 was found. Nothing is remembered in that case, so the next
    // call looks again.
    return FDestination.get();
}

// Text notes

TqvPDFTextAnnotation::TqvPDFTextAnnotation() : TqvPDFAnnotation(std::make_unique<TqvPDTextAnnot>()) {}

bool TqvPDFTextAnnotation::GetOpen() const
{
    auto* a = As<TqvPDTextAnnot>(FAnnot);
    return a && a->GetOpen();
}

void TqvPDFTextAnnotation::SetOpen(bool Value)
{
    if (auto* a = As<TqvPDTextAnnot>(FAnnot))
        a->SetOpen(Value);
}

// The model holds a set of flags but this property shows one: the lowest that is set. If the two
// flags following annotInvisible are both set, the first of them is returned. No flag at all also
// reads as annotInvisible.
TqvAnnotationFlag TqvPDFTextAnnotation::GetAnnotationFlag() const
{
    if (!FAnnot)
        return annotInvisible;
    const int bits = FAnnot->GetFlags().Bits();
    for (int i = annotInvisible; i <= annotReadOnly; ++i)
        if (bits & (1 << i))
            return static_cast<TqvAnnotationFlag>(i);
    return annotInvisible;
}

// Adds the flag to those already set and removes none. Since the getter reports the lowest flag,
// it may go on returning another one after this call.
void TqvPDFTextAnnotation::SetAnnotationFlag(TqvAnnotationFlag Value)
{
    if (!FAnnot || Value < annotInvisible || Value > annotReadOnly)
        return;
    TqvPDAnnotFlags flags = FAnnot->GetFlags();
    // The component flag is cast by number, so both enumerations must use the same positions.
    flags.Include(static_cast<TqvPDAnnotFlag>(Value));
    FAnnot->SetFlags(flags);
}

// Free text

TqvPDFFreeTextAnnotation::TqvPDFFreeTextAnnotation() : TqvPDFAnnotation(std::make_unique<TqvPDFreeTextAnnot>()) {}

// For free text the annotation's own colour serves as the border colour. It is the same slot that
// the inherited GetBackgroundColor and SetBackgroundColor use, so setting one changes the other.
TColor TqvPDFFreeTextAnnotation::GetBorderColor() const { return ColorOfValue(FAnnot->GetColor()); }
void TqvPDFFreeTextAnnotation::SetBorderColor(TColor Value) { FAnnot->SetColor(ValueOfColor(Value)); }

TqvFreeTextAllignment TqvPDFFreeTextAnnotation::GetFreeTextAllignment() const
{
    auto* a = As<TqvPDFreeTextAnnot>(FAnnot);
    return a ? static_cast<TqvFreeTextAllignment>(a->GetTextAllign()) : ftaLeftJustified;
}

// Values outside left to right justified are dropped, which keeps the cast to the model
// enumeration within its members.
void TqvPDFFreeTextAnnotation::SetFreeTextAllignment(TqvFreeTextAllignment Value)
{
    if (auto* a = As<TqvPDFreeTextAnnot>(FAnnot); a && Value >= ftaLeftJustified && Value <= ftaRightJustified)
        a->SetTextAllign(static_cast<TqvFreeTextAllign>(Value));
}

// Returns a copy; changing it has no effect until it is passed to SetFreeTextFont. Without a font
// in the annotation the result is a default TFont.
TFont TqvPDFFreeTextAnnotation::GetFreeTextFont() const
{
    TFont f;
    auto* a = As<TqvPDFreeTextAnnot>(FAnnot);
    if (TqvFont* font = a ? a->GetFont() : nullptr) {
        f.Name = font->GetName();
        f.Size = font->GetSize();
        f.Color = font->GetColor();
        f.Style = font->GetStyle();
    }
    return f;
}

// Writes into the font the annotation already has. When it has none, nothing is stored, whereas
// TqvPDFFormField::SetFont creates one.
void TqvPDFFreeTextAnnotation::SetFreeTextFont(const TFont& Value)
{
    auto* a = As<TqvPDFreeTextAnnot>(FAnnot);
    if (TqvFont* font = a ? a->GetFont() : nullptr) {
        font->SetName(Value.Name);
        // The size is taken here as a whole number, with halves going to the even neighbour: 10.5
        // becomes 10 and 11.5 becomes 12.
        font->SetSize(static_cast<int>(std::nearbyint(Value.Size)));
        font->SetColor(Value.Color);
        font->SetStyle(Value.Style);
    }
}

// ---- Fonts ----

WideString TqvPDFFontObject::GetFontName() const { return FPDFont ? AnsiToWide(FPDFont->GetName()) : WideString(); }
// As with the other members of this wrapper, a missing font gives an empty or false result instead
// of an error.
AnsiString TqvPDFFontObject::GetBaseFont() const { return FPDFont ? FPDFont->GetBaseFont() : AnsiString(); }
AnsiString TqvPDFFontObject::GetEncodingName() const { return FPDFont ? FPDFont->GetEncodingName() : AnsiString(); }
bool TqvPDFFontObject::GetIsBold() const { return FPDFont && FPDFont->IsBold(); }
bool TqvPDFFontObject::GetIsItalic() const { return FPDFont && FPDFont->IsItalic(); }

qvCstPDFDoc::TqvFontEmbedding TqvPDFFontObject::GetEmbeddingType() const
{
    return FPDFont ? static_cast<qvCstPDFDoc::TqvFontEmbedding>(FPDFont->GetEmbeddingType()) : qvCstPDFDoc::tfeNone;
}

AnsiString TqvPDFFontObject::GetFontType() const
{
    // Indexed by the numeric value of the model's font type, so the order must follow that
    // enumeration exactly. A new type in the middle needs its name at the same place.
    static constexpr const char* kNames[] = {"UnknowType", "Type1",   "Type1C",    "Type1COT", "Type3",
                                             "TrueType",   "TrueTypeOT", "CIDType0", "CIDType0C", "CIDType0COT",
                                             "CIDType2",   "CIDType2OT"};
    if (!FPDFont)
        return {};
    const int t = static_cast<int>(FPDFont->GetFontType());
    // A type number outside the table gives an empty name, while the first entry is the name for
    // type 0.
    return t >= 0 && t < static_cast<int>(std::size(kNames)) ? kNames[t] : "";
}

// ---- Form fields ----

std::unique_ptr<TqvBorderAttribute> TqvBorderAttribute::Create1(TqvPDFormField* AFormField)
{
    auto a = std::make_unique<TqvBorderAttribute>();
    // Binds the attribute to the field, which it does not own: from now on its getters and setters
    // work on the field directly, and the field must outlive it. An attribute with no field keeps
    // its own width and style instead.
    a->FFormField = AFormField;
    return a;
}

double TqvBorderAttribute::GetBorderWidth() const
{
    return FFormField ? FFormField->GetBorderWidth() : FBorderWidth;
}

// The value goes to exactly one place, the bound field or the member. The width is not converted
// from any unit here.
void TqvBorderAttribute::SetBorderWidth(double Value)
{
    if (FFormField)
        FFormField->SetBorderWidth(Value);
    else
        FBorderWidth = Value;
}

ex::TqvAnnotBorderStyle TqvBorderAttribute::GetBorderStyle() const
{
    return FFormField ? static_cast<ex::TqvAnnotBorderStyle>(FFormField->GetBorderStyle()) : FBorderStyle;
}

void TqvBorderAttribute::SetBorderStyle(ex::TqvAnnotBorderStyle Value)
{
    // The range test comes before the choice of target, so neither a bound field nor a free
    // attribute takes an unknown style.
    if (Value < ex::bsSolid || Value > ex::bsUnderline)
        return;
    if (FFormField)
        FFormField->SetBorderStyle(static_cast<qv::TqvAnnotBorderStyle>(Value));
    else
        FBorderStyle = Value;
}

// Takes over a new model field. As in TqvPDFAnnotation, the raw pointer must be declared before
// the owning one so that get() runs ahead of the move.
TqvPDFFormField::TqvPDFFormField(std::unique_ptr<TqvPDFormField> AOwned)
    : FFormField(AOwned.get()), FOwned(std::move(AOwned))
{
}

TqvPDFFormField::~TqvPDFFormField() = default;

// Switches the wrapper to a field owned elsewhere and destroys the one it owned itself. AField
// must therefore not be that owned field.
void TqvPDFFormField::SetFormField(TqvPDFormField* AField, int APageNum)
{
    // The cached action and border wrappers point into the old field, so they go before the field
    // they refer to is destroyed.
    FAction.reset();
    FBorderAttribute.reset();
    FOwned.reset();
    FFormField = AField;
    FPageNum = APageNum;
}

// Gives the field away but keeps FFormField, so the wrapper stays usable as a view while the new
// owner keeps the field alive. Further calls return null, and SetMeasurementUnit no longer
// converts anything.
std::unique_ptr<TqvPDFormField> TqvPDFFormField::ReleaseFormField()
{
    return std::move(FOwned);
}

void TqvPDFFormField::SetMeasurementUnit(TqvMeasurementUnit Value)
{
    // May be stored before the conversions, unlike in TqvPDFAnnotation, because neither GetRect
    // nor the border attribute consults it.
    FMeasurementUnit = Value;
    // Only a field that this wrapper still owns is converted. A wrapped or released one keeps its
    // geometry.
    if (FOwned) {
        // Values first, unit last: the rectangle and border written so far are in the unit.
        if (FOwned->GetRect() && FOwned->GetRect()->GetIsValid()) {
            const TqvRect r = GetRect();
            SetRect(TqvRect{ConvertToPoints(Value, r.Left), ConvertToPoints(Value, r.Top),
                            ConvertToPoints(Value, r.Right), ConvertToPoints(Value, r.Bottom)});
        }
        TqvBorderAttribute* border = GetBorderAttribute();
        // The attribute is bound to the field, so the converted width is written straight into the
        // model.
        border->SetBorderWidth(ConvertToPoints(Value, border->GetBorderWidth()));
    }
    FIsSetMeasurementUnit = true;
}

WideString TqvPDFFormField::GetValue() const { return FFormField ? FFormField->GetValue() : WideString(); }

// Returns false when there is no field or when the field refuses the value; the old value then
// stays.
bool TqvPDFFormField::SetValue(const WideString& Value)
{
    return SetModelValue(FFormField, Value);
}

// The same value as GetValue, narrowed to ANSI text.
AnsiString TqvPDFFormField::GetFieldValue() const { return WideToAnsi(GetValue()); }
AnsiString TqvPDFFormField::GetDefaultValue() const { return FFormField ? FFormField->GetDefaultValue() : AnsiString(); }

void TqvPDFFormField::SetDefaultValue(const AnsiString& Value)
{
    if (FFormField)
        FFormField->SetDefaultValue(Value);
}

// Names are handed out as UTF-8, unlike GetFieldValue, which gives ANSI text.
AnsiString TqvPDFFormField::GetFieldName() const
{
    return FFormField ? WideToUtf8(FFormField->GetFieldNameText()) : AnsiString();
}

// The bytes are decoded by FieldNameArgument, which TqvFormField uses as well, so both routes
// treat a name alike.
void TqvPDFFormField::SetFieldName(const AnsiString& Value)
{
    if (FFormField)
        FFormField->SetFieldNameText(FieldNameArgument(Value));
}

AnsiString TqvPDFFormField::GetAltFieldName() const { return FFormField ? FFormField->GetAltFieldName() : AnsiString(); }

void TqvPDFFormField::SetAltFieldName(const AnsiString& Value)
{
    if (FFormField)
        FFormField->SetAltFieldName(Value);
}

AnsiString TqvPDFFormField::GetQualifiedName() const
{
    return FFormField ? WideToUtf8(FFormField->GetFullQualifiedName()) : AnsiString();
}

// Refreshes the FFont member from the model and returns a reference to it, so a later call can
// change what the caller sees. A field without a font gives what was last passed to SetFont, or
// the default.
const TFont& TqvPDFFormField::GetFont()
{
    if (TqvFont* f = FFormField ? FFormField->GetFont() : nullptr) {
        FFont.Name = f->GetName();
        FFont.Style = f->GetStyle();
        FFont.Size = f->GetPointSize();
        FFont.Color = f->GetColor();
    }
    return FFont;
}

void TqvPDFFormField::SetFont(const TFont& Value)
{
    // Remembered even without a field, so GetFont can still return it.
    FFont = Value;
    if (!FFormField)
        return;
    // A field without a font gets an empty one first; the lines below then fill it in the same way
    // as an existing one.
    if (!FFormField->GetFont())
        FFormField->SetFont(std::make_unique<TqvFont>());
    TqvFont* f = FFormField->GetFont();
    f->SetName(Value.Name);
    f->SetStyle(Value.Style);
    // The size goes over as it is, with no rounding to a whole number as in SetFreeTextFont.
    f->SetPointSize(Value.Size);
    f->SetColor(Value.Color);
}

// Only the lowest three bits of the model's preferences belong to this set; the mask 7 drops
// higher ones before the conversion.
TqvAcroFieldPreferences TqvPDFFormField::GetPreferences() const
{
    return FFormField ? TqvAcroFieldPreferences::FromBits(static_cast<uint32_t>(FFormField->GetPreferences()) & 7)
                      : TqvAcroFieldPreferences();
}

// Replaces the preferences as a whole, so a flag missing from Value is switched off. To change a
// single one, read the set first, as TqvFormField::SetRequired does with its bit.
void TqvPDFFormField::SetPreferences(TqvAcroFieldPreferences Value)
{
    if (FFormField)
        FFormField->SetPreferences(static_cast<int>(Value.Bits() & 7));
}

bool TqvPDFFormField::GetReadOnly() const { return FFormField && FFormField->GetIsReadOnly(); }

void TqvPDFFormField::SetReadOnly(bool Value)
{
    if (FFormField)
        FFormField->SetIsReadOnly(Value);
}

namespace {

// Translates the model's annotation flags into component preferences. WithLockedContents decides
// whether a lock on the contents alone already counts as afpLocked: TqvPDFFormField passes true
// and TqvFormField false.
TqvAdditionalPreferences PreferencesOfFlags(TqvPDAnnotFlags F, bool WithLockedContents)
{
    TqvAdditionalPreferences p;
    if (F.Contains(afInvisible))
        p.Include(afpInvisible);
    if (F.Contains(afHidden))
        p.Include(afpHidden);
    // Exactly one of afpPrint and afpNoPrint is always in the result, so no flags at all give a
    // set with afpNoPrint in it.
    if (F.Contains(afPrint))
        p.Include(afpPrint);
    else
        p.Include(afpNoPrint);
    if (F.Contains(afNoZoom))
        p.Include(afpNoZoom);
    if (F.Contains(afNoRotate))
        p.Include(afpNoRotate);
    if (F.Contains(afNoView))
        p.Include(afpNoView);
    if (F.Contains(afReadOnly))
        p.Include(afpReadOnlyAnnots);
    // With only afLockedContents set, the result has afpLocked if WithLockedContents is true and
    // lacks it otherwise.
    if (F.Contains(afLocked) || (WithLockedContents && F.Contains(afLockedContents)))
        p.Include(afpLocked);
    if (F.Contains(afToggleNoView))
        p.Include(afpToggleNoView);
    return p;
}

// Builds the model flags from nothing, so any flag not named by a preference ends up cleared.
// Callers that want to change one preference have to start from the current set.
TqvPDAnnotFlags FlagsOfPreferences(TqvAdditionalPreferences P)
{
    TqvPDAnnotFlags f;
    if (P.Contains(afpInvisible))
        f.Include(afInvisible);
    if (P.Contains(afpHidden))
        f.Include(afHidden);
    // afpNoPrint needs no branch of its own, as leaving out afPrint says the same. If a set holds
    // both, printing wins.
    if (P.Contains(afpPrint))
        f.Include(afPrint);
    if (P.Contains(afpNoZoom))
        f.Include(afNoZoom);
    if (P.Contains(afpNoRotate))
        f.Include(afNoRotate);
    if (P.Contains(afpNoView))
        f.Include(afNoView);
    if (P.Contains(afpReadOnlyAnnots))
        f.Include(afReadOnly);
    // One preference stands for two flags, the lock on the annotation and the lock on its
    // contents. A field that had only the second and is read with WithLockedContents comes back
    // with both.
    if (P.Contains(afpLocked)) {
        f.Include(afLocked);
        f.Include(afLockedContents);
    }
    if (P.Contains(afpToggleNoView))
        f.Include(afToggleNoView);
    return f;
}

} // namespace

TqvAdditionalPreferences TqvPDFFormField::GetAdditionalPreferences() const
{
    return FFormField ? PreferencesOfFlags(FFormField->GetFlags(), true) : TqvAdditionalPreferences();
}

// Replaces all flags of the field by those the set describes.
void TqvPDFFormField::SetAdditionalPreferences(TqvAdditionalPreferences Value)
{
    if (FFormField)
        FFormField->SetFlags(FlagsOfPreferences(Value));
}

TColor TqvPDFFormField::GetBackgroundColor() const
{
    if (!FFormField)
        return clWhite;
    const TqvPDColorValue c = FFormField->GetBackGroundColor();
    // Every gray value reads as white, whatever its level. The other spaces go through
    // ColorOfValue, which expects three components.
    return c.ColorSpace == TqvPDColorSpaceType::DeviceGray ? clWhite : ColorOfValue(c);
}

void TqvPDFFormField::SetBackgroundColor(TColor Value)
{
    // System colours such as clBtnFace are resolved to a real colour first, since ValueOfColor
    // would just split their number into bytes.
    if (FFormField)
        FFormField->SetBackGroundColor(ValueOfColor(ColorToRGB(Value)));
}

TColor TqvPDFFormField::GetBorderColor() const
{
    return FFormField ? ColorOfValue(FFormField->GetBorderColor()) : clBlack;
}

void TqvPDFFormField::SetBorderColor(TColor Value)
{
    if (FFormField)
        FFormField->SetBorderColor(ValueOfColor(ColorToRGB(Value)));
}

bool TqvPDFFormField::GetTransparent() const { return FFormField && FFormField->GetTransparent(); }

void TqvPDFFormField::SetTransparent(bool Value)
{
    if (FFormField)
        FFormField->SetTransparent(Value);
}

qvCstPDFDoc::TqvPDFFieldJustification TqvPDFFormField::GetJustification() const
{
    return FFormField ? static_cast<qvCstPDFDoc::TqvPDFFieldJustification>(FFormField->GetJustification())
                      : qvCstPDFDoc::fjLeftJustified;
}

void TqvPDFFormField::SetJustification(qvCstPDFDoc::TqvPDFFieldJustification Value)
{
    if (FFormField && Value >= qvCstPDFDoc::fjLeftJustified && Value <= qvCstPDFDoc::fjRightJustified)
        FFormField->SetJustification(static_cast<TqvFormFieldJustification>(Value));
}

// The result is in screen pixels regardless of the measurement unit set on the wrapper, while
// TqvFormField::GetFieldRect returns the stored numbers. Without a rectangle it is a default
// TqvRect.
TqvRect TqvPDFFormField::GetRect() const
{
    TqvRect r;
    if (TqvPDRect* s = FFormField ? FFormField->GetRect() : nullptr) {
        r.Left = ConvertFromPoints(muPixels, s->GetLeft());
        r.Top = ConvertFromPoints(muPixels, s->GetTop());
        r.Right = ConvertFromPoints(muPixels, s->GetRight());
        r.Bottom = ConvertFromPoints(muPixels, s->GetBottom());
    }
    return r;
}

// Expects pixels, as GetRect returns them, and stores points. A field whose model has no rectangle
// object is left alone.
void TqvPDFFormField::SetRect(const TqvRect& Value)
{
    if (!FFormField || !FFormField->GetRect())
        return;
    FFormField->SetRect(TqvPDRect(ConvertToPoints(muPixels, Value.Left), ConvertToPoints(muPixels, Value.Top),
                                  ConvertToPoints(muPixels, Value.Right), ConvertToPoints(muPixels, Value.Bottom)));
}

// Creates the attribute on first use, bound to the current field, so changes made through it reach
// the model at once. With no field it is a free attribute with values of its own. The wrapper
// remains the owner.
TqvBorderAttribute* TqvPDFFormField::GetBorderAttribute()
{
    if (!FBorderAttribute)
        FBorderAttribute = TqvBorderAttribute::Create1(FFormField);
    return FBorderAttribute.get();
}

void TqvPDFFormField::SetBorderAttribute(std::unique_ptr<TqvBorderAttribute> Value)
{
    if (!Value)
        return;
    // Width and style are copied to the field before the object is moved into the wrapper. A null
    // Value has returned by then and changes neither.
    if (FFormField) {
        FFormField->SetBorderWidth(Value->GetBorderWidth());
        FFormField->SetBorderStyle(static_cast<qv::TqvAnnotBorderStyle>(Value->GetBorderStyle()));
    }
    FBorderAttribute = std::move(Value);
}

ex::TqvPDFormFieldOrientation TqvPDFFormField::GetOrientation() const
{
    return FFormField ? static_cast<ex::TqvPDFormFieldOrientation>(FFormField->GetOrientation()) : ex::ffo0;
}

void TqvPDFFormField::SetOrientation(ex::TqvPDFormFieldOrientation Value)
{
    // Only the four orientations between ffo0 and ffo270 are passed on.
    if (FFormField && Value >= ex::ffo0 && Value <= ex::ffo270)
        FFormField->SetOrientation(static_cast<qv::TqvPDFormFieldOrientation>(Value));
}

int TqvPDFFormField::GetRotationAngle() const { return FFormField ? FFormField->GetRotationAngle() : 0; }

void TqvPDFFormField::SetRotationAngle(int Value)
{
    if (FFormField)
        FFormField->SetRotationAngle(Value);
}

// Wraps the first action in the field's list and keeps the wrapper for later calls. In contrast to
// the link annotation it returns null when there is no action, and it remembers nothing then, so
// an action added later is found.
TqvPDFAction* TqvPDFFormField::GetAction()
{
    if (FAction)
        return FAction.get();
    if (!FFormField)
        return nullptr;
    auto& actions = FFormField->GetActions();
    // The order matters: front() may not be called on an empty list. The second test covers an
    // entry that holds null.
    if (actions.empty() || !actions.front())
        return nullptr;
    FAction = std::make_unique<THackqvPDFAction>(actions.front().get());
    return FAction.get();
}

// Puts the model action at the front of the field's list, destroying the one that was there;
// further actions stay. The trigger list is not touched, so a replaced action keeps the trigger of
// its predecessor. A null Value is ignored.
void TqvPDFFormField::SetAction(std::unique_ptr<TqvPDFAction> Value)
{
    if (!Value)
        return;
    if (FFormField) {
        if (std::unique_ptr<TqvPDAction> model = Value->ReleaseAction()) {
            auto& actions = FFormField->GetActions();
            if (actions.empty())
                actions.push_back(std::move(model));
            else
                actions.front() = std::move(model);
        }
    }
    // The wrapper is kept after giving up its model action, and replaces an older one that may
    // point at the action just destroyed.
    FAction = std::move(Value);
}

// Reports the trigger of the first action only. An empty list or a number outside fftOnEnter to
// fftCalculate reads as fftOnEnter, so that answer does not prove that a trigger is stored.
TqvFormFieldActionTriggers TqvPDFFormField::GetTrigger() const
{
    if (!FFormField)
        return fftOnEnter;
    const std::vector<int>& t = FFormField->GetTriggers();
    if (t.empty() || t.front() < fftOnEnter || t.front() > fftCalculate)
        return fftOnEnter;
    return static_cast<TqvFormFieldActionTriggers>(t.front());
}

// Overwrites the first trigger or creates it; the later ones, which belong to further actions,
// stay as they are.
void TqvPDFFormField::SetTrigger(TqvFormFieldActionTriggers Value)
{
    if (!FFormField || Value < fftOnEnter || Value > fftCalculate)
        return;
    std::vector<int>& t = FFormField->GetTriggers();
    if (t.empty())
        t.push_back(Value);
    else
        t.front() = Value;
}

// Returns a copy of the handler, empty when there is no field or no handler. Test it before
// calling it.
std::function<void(TqvPDFormField*)> TqvPDFFormField::GetOnValueChange() const
{
    return FFormField ? FFormField->OnValueChange : nullptr;
}

void TqvPDFFormField::SetOnValueChange(std::function<void(TqvPDFormField*)> Value)
{
    if (FFormField)
        FFormField->OnValueChange = std::move(Value);
}

// Appends an action together with its trigger, whereas SetAction replaces the first one.
// Afterwards GetAction returns this wrapper, even if the action is not first in the list.
void TqvPDFFormField::AddAction(std::unique_ptr<TqvPDFAction> AAction, TqvFormFieldActionTriggers ATrigger)
{
    if (!AAction)
        return;
    if (FFormField) {
        // The field's list becomes the one owner of the model action; the wrapper keeps a view.
        if (std::unique_ptr<TqvPDAction> model = AAction->ReleaseAction()) {
            // Action and trigger are added as a pair so that equal positions in both lists belong
            // together. If the wrapper has no model action to release, neither list grows.
            FFormField->GetActions().push_back(std::move(model));
            FFormField->GetTriggers().push_back(ATrigger);
        }
    }
    FAction = std::move(AAction);
}

// Text fields

namespace {

// Field counterpart of As: null for a null pointer as well as for a field of another kind.
template <typename T>
T* FieldAs(TqvPDFormField* F)
{
    return dynamic_cast<T*>(F);
}

} // namespace

TqvPDFFormTextField::TqvPDFFormTextField() : TqvPDFFormField(std::make_unique<TqvPDFormTextField>()) {}

// Produces a boolean property of the text field. Name and Model are separate parameters because
// the two layers spell some of them differently, such as IsPassword and IsPasswordField. For
// another kind of field the getter gives false and the setter does nothing.
#define QV_TEXT_FLAG(Name, Model)                                                                              \
    bool TqvPDFFormTextField::Get##Name() const                                                               \
    {                                                                                                          \
        auto* f = FieldAs<TqvPDFormTextField>(FFormField);                                                     \
        return f && f->Get##Model();                                                                           \
    }                                                                                                          \
    void TqvPDFFormTextField::Set##Name(bool Value)                                                           \
    {                                                                                                          \
        if (auto* f = FieldAs<TqvPDFormTextField>(FFormField))                                                 \
            f->Set##Model(Value);                                                                              \
    }
QV_TEXT_FLAG(IsMultiline, IsMultiLine)
QV_TEXT_FLAG(IsPassword, IsPasswordField)
QV_TEXT_FLAG(IsFileSelect, IsFileSelect)
QV_TEXT_FLAG(IsDoNotSpellCheck, IsDoNotSpellCheck)
QV_TEXT_FLAG(IsDoNotScroll, IsDoNotScroll)
QV_TEXT_FLAG(IsComb, IsComb)
#undef QV_TEXT_FLAG

int TqvPDFFormTextField::GetMaxLength() const
{
    // 0 is returned when the field is not a text field.
    auto* f = FieldAs<TqvPDFormTextField>(FFormField);
    return f ? f->GetMaxLength() : 0;
}

void TqvPDFFormTextField::SetMaxLength(int Value)
{
    if (auto* f = FieldAs<TqvPDFormTextField>(FFormField))
        f->SetMaxLength(Value);
}

// Taken from the auto size setting of the field's font, so a field without a font reads as false.
bool TqvPDFFormTextField::GetAutoFit() const
{
    TqvFont* font = FFormField ? FFormField->GetFont() : nullptr;
    return font && font->GetAutoSize();
}

// Push buttons

TqvPDFFormPushButton::TqvPDFFormPushButton() : TqvPDFFormField(std::make_unique<TqvPDFormPushButton>())
{
    // Gives a new button its default face colour. When WrapFormField makes the wrapper, this lands
    // in the temporary field that SetFormField then destroys, so the colour of an existing button
    // is not changed.
    SetBackgroundColor(clBtnFace);
}

// One caption property per use; again the names differ between the layers, as in RolloverCaption
// and RollOverCaption. Captions pass through as ANSI text without conversion.
#define QV_CAPTION(Name, Model)                                                                                \
    AnsiString TqvPDFFormPushButton::Get##Name() const                                                        \
    {                                                                                                          \
        auto* f = FieldAs<TqvPDFormPushButton>(FFormField);                                                    \
        return f ? f->Get##Model() : AnsiString();                                                             \
    }                                                                                                          \
    void TqvPDFFormPushButton::Set##Name(const AnsiString& Value)                                             \
    {                                                                                                          \
        if (auto* f = FieldAs<TqvPDFormPushButton>(FFormField))                                                \
            f->Set##Model(Value);                                                                              \
    }
QV_CAPTION(NormalCaption, NormalCaption)
QV_CAPTION(RolloverCaption, RollOverCaption)
QV_CAPTION(DownCaption, DownCaption)
#undef QV_CAPTION

ex::TqvPushButtonCaptionPosition TqvPDFFormPushButton::GetCaptionPosition() const
{
    auto* f = FieldAs<TqvPDFormPushButton>(FFormField);
    return f ? static_cast<ex::TqvPushButtonCaptionPosition>(f->GetPushButtonCaptionPosition()) : ex::apbpCaption;
}

void TqvPDFFormPushButton::SetCaptionPosition(ex::TqvPushButtonCaptionPosition Value)
{
    if (auto* f = FieldAs<TqvPDFormPushButton>(FFormField); f && Value >= ex::apbpCaption && Value <= ex::apbpCaptionOnIcon)
        f->SetPushButtonCaptionPosition(static_cast<TqvAcroPushButtonCaptionPosition>(Value));
}

// Describes the action FPushButtonAction points to and does not search the field's list itself.
// The pointer is set by SetPushButtonAction or by TakeFirstAction, which the JavaScript, URL and
// format members call. Other kinds of action read as pbaNone.
TqvPushButtonAction TqvPDFFormPushButton::GetPushButtonAction() const
{
    switch (FPushButtonAction ? FPushButtonAction->GetActionType() : actionNone) {
    case actionSubmitForm: return pbaSubmit;
    case actionResetForm: return pbaReset;
    case actionJavaScript: return pbaJavaScript;
    default: return pbaNone;
    }
}

// Adds a new, empty action of the given kind at the end of the field's list; actions already there
// are not removed. pbaNone and unknown values change nothing.
void TqvPDFFormPushButton::SetPushButtonAction(TqvPushButtonAction Value)
{
    if (!FFormField)
        return;
    std::unique_ptr<TqvPDAction> action;
    switch (Value) {
    case pbaSubmit: action = std::make_unique<TqvPDSubmitFormAction>(); break;
    case pbaReset: action = std::make_unique<TqvPDResetFormAction>(); break;
    case pbaJavaScript: action = std::make_unique<TqvPDJavaScriptAction>(); break;
    default: return;
    }
    // The raw pointer has to be taken before the move on the next line, after which the list owns
    // the action. It stays valid when the list grows, as only the owning pointers are moved.
    FPushButtonAction = action.get();
    FFormField->GetActions().push_back(std::move(action));
}

// Points FPushButtonAction at the first action of the field. The properties below call it first,
// so they work on that action even if SetPushButtonAction appended another one later. With an
// empty list the pointer keeps its value.
void TqvPDFFormPushButton::TakeFirstAction()
{
    if (!FFormField)
        return;
    auto& actions = FFormField->GetActions();
    if (!actions.empty() && actions.front())
        FPushButtonAction = actions.front().get();
}

AnsiString TqvPDFFormPushButton::GetJavaScript()
{
    TakeFirstAction();
    // The kind is tested before the script is read, so a button with, say, a submit action gives
    // an empty text.
    return FPushButtonAction && FPushButtonAction->GetActionType() == actionJavaScript
               ? FPushButtonAction->GetJavaScript()
               : AnsiString();
}

void TqvPDFFormPushButton::SetJavaScript(const AnsiString& Value)
{
    TakeFirstAction();
    // A button without any action gets a JavaScript action here, so setting the script alone is
    // enough on a new button.
    if (!FPushButtonAction)
        SetPushButtonAction(pbaJavaScript);
    // Tested again because the action found may be of another kind. It is then kept and the script
    // is not stored.
    if (FPushButtonAction && FPushButtonAction->GetActionType() == actionJavaScript)
        FPushButtonAction->SetJavaScript(Value);
}

WideString TqvPDFFormPushButton::GetSubmitURL()
{
    TakeFirstAction();
    return FPushButtonAction && FPushButtonAction->GetActionType() == actionSubmitForm
               ? AnsiToWide(FPushButtonAction->GetURL())
               : WideString();
}

// Changes the address of an existing submit action only. Unlike SetJavaScript it creates none, so
// on a new button SetPushButtonAction(pbaSubmit) or SetFormSubmitFormat has to come first.
void TqvPDFFormPushButton::SetSubmitURL(const WideString& Value)
{
    TakeFirstAction();
    if (FPushButtonAction && FPushButtonAction->GetActionType() == actionSubmitForm)
        FPushButtonAction->SetURL(WideToAnsi(Value));
}

ex::TqvFormSubmitFormat TqvPDFFormPushButton::GetFormSubmitFormat()
{
    TakeFirstAction();
    if (!FPushButtonAction || FPushButtonAction->GetActionType() != actionSubmitForm)
        return ex::fsfHTML;
    // Formats the component enumeration does not name are reported as HTML, which is also the
    // answer for a button without a submit action.
    switch (FPushButtonAction->GetFormat()) {
    case qv::fsfFDF: return ex::fsfFDF;
    case qv::fsfXML: return ex::fsfXML;
    default: return ex::fsfHTML;
    }
}

void TqvPDFFormPushButton::SetFormSubmitFormat(ex::TqvFormSubmitFormat Value)
{
    TakeFirstAction();
    // Creates the submit action when the button has none, so the format can be set before the URL.
    if (!FPushButtonAction)
        SetPushButtonAction(pbaSubmit);
    // An action of another kind is left alone, and so is the format when Value is out of range. A
    // submit action created just above remains in that case.
    if (FPushButtonAction && FPushButtonAction->GetActionType() == actionSubmitForm && Value >= ex::fsfHTML &&
        Value <= ex::fsfXML)
        FPushButtonAction->SetFormat(static_cast<qv::TqvFormSubmitFormat>(Value));
}

// Check boxes

TqvPDFFormCheckBox::TqvPDFFormCheckBox() : TqvPDFFormField(std::make_unique<TqvPDFormCheckBox>()) {}

bool TqvPDFFormCheckBox::GetChecked() const
{
    auto* f = FieldAs<TqvPDFormCheckBox>(FFormField);
    return f && f->GetIsChecked();
}

void TqvPDFFormCheckBox::SetChecked(bool Value)
{
    if (auto* f = FieldAs<TqvPDFormCheckBox>(FFormField))
        f->SetIsChecked(Value);
}

// Reads as pfcsCheck for a field that is no check box. Symbols are cast by number between the
// layers, here and in the radio button.
TqvPDFFormCheckboxSymbol TqvPDFFormCheckBox::GetSymbol() const
{
    auto* f = FieldAs<TqvPDFormCheckBox>(FFormField);
    return f ? static_cast<TqvPDFFormCheckboxSymbol>(f->GetSymbol()) : pfcsCheck;
}

void TqvPDFFormCheckBox::SetSymbol(TqvPDFFormCheckboxSymbol Value)
{
    if (auto* f = FieldAs<TqvPDFormCheckBox>(FFormField); f && Value >= pfcsCheck && Value <= pfcsStar)
        f->SetSymbol(static_cast<TqvSelectionSymbol>(Value));
}

// Radio buttons

TqvPDFFormRadioItem::TqvPDFFormRadioItem() : TqvPDFFormField(std::make_unique<TqvPDRadioItem>()) {}

TqvPDFFormRadioButton::TqvPDFFormRadioButton() : TqvPDFFormField(std::make_unique<TqvPDFormRadioButton>()) {}

int TqvPDFFormRadioButton::GetItemCount() const
{
    auto* f = FieldAs<TqvPDFormRadioButton>(FFormField);
    return f ? f->GetItemCount() : 0;
}

int TqvPDFFormRadioButton::GetOptionCount() const
{
    auto* f = FieldAs<TqvPDFormRadioButton>(FFormField);
    return f ? f->GetOptionCount() : 0;
}

// Answers -1 when the field is not a radio group.
int TqvPDFFormRadioButton::GetSelectedItemIndex() const
{
    auto* f = FieldAs<TqvPDFormRadioButton>(FFormField);
    return f ? f->GetSelectedItemIndex() : -1;
}

void TqvPDFFormRadioButton::SetSelectedItemIndex(int Value)
{
    if (auto* f = FieldAs<TqvPDFormRadioButton>(FFormField))
        f->SetSelectedItemIndex(Value);
}

TqvPDFFormCheckboxSymbol TqvPDFFormRadioButton::GetSymbol() const
{
    auto* f = FieldAs<TqvPDFormRadioButton>(FFormField);
    return f ? static_cast<TqvPDFFormCheckboxSymbol>(f->GetSymbol()) : pfcsCheck;
}

void TqvPDFFormRadioButton::SetSymbol(TqvPDFFormCheckboxSymbol Value)
{
    if (auto* f = FieldAs<TqvPDFormRadioButton>(FFormField); f && Value >= pfcsCheck && Value <= pfcsStar)
        f->SetSymbol(static_cast<TqvSelectionSymbol>(Value));
}

bool TqvPDFFormRadioButton::GetAtleastOneSelectedItem() const
{
    auto* f = FieldAs<TqvPDFormRadioButton>(FFormField);
    return f && f->GetAtleastOneSelectedItem();
}

void TqvPDFFormRadioButton::SetAtleastOneSelectedItem(bool Value)
{
    if (auto* f = FieldAs<TqvPDFormRadioButton>(FFormField))
        f->SetAtleastOneSelectedItem(Value);
}

// Moves the model item out of RadioItem into this group and returns what the group's AddRadioItem
// reports. RadioItem afterwards serves as a view of the item, which now belongs to the group. On a
// refusal the result is -1 and RadioItem keeps its field.
int TqvPDFFormRadioButton::AddItem(TqvPDFFormRadioItem& RadioItem)
{
    auto* f = FieldAs<TqvPDFormRadioButton>(FFormField);
    // All conditions are tested before ownership moves. The last one also refuses an item that has
    // already been added, since its wrapper no longer owns the field.
    if (!f || !dynamic_cast<TqvPDRadioItem*>(RadioItem.GetFormField()) || !RadioItem.GetOwnsFormField())
        return -1;
    std::unique_ptr<TqvPDFormField> owned = RadioItem.ReleaseFormField();
    // unique_ptr does not convert from base to derived by itself, so the pointer is released and
    // wrapped again. The static_cast relies on the dynamic_cast test above.
    std::unique_ptr<TqvPDRadioItem> item(static_cast<TqvPDRadioItem*>(owned.release()));
    return f->AddRadioItem(std::move(item));
}

WideString TqvPDFFormRadioButton::GetOption(int N) const
{
    auto* f = FieldAs<TqvPDFormRadioButton>(FFormField);
    return f ? f->GetOption(N) : WideString();
}

// Combo and list boxes

TqvPDFFormComboBox::TqvPDFFormComboBox() : TqvPDFFormField(std::make_unique<TqvPDFormComboBox>()) {}

int TqvPDFFormComboBox::GetOptionCount() const
{
    auto* f = FieldAs<TqvPDFormComboBox>(FFormField);
    return f ? f->GetOptionCount() : 0;
}

bool TqvPDFFormComboBox::GetIsEditable() const
{
    auto* f = FieldAs<TqvPDFormComboBox>(FFormField);
    return f && f->GetIsEditable();
}

void TqvPDFFormComboBox::SetIsEditable(bool Value)
{
    if (auto* f = FieldAs<TqvPDFormComboBox>(FFormField))
        f->SetIsEditable(Value);
}

bool TqvPDFFormComboBox::GetIsSortList() const
{
    auto* f = FieldAs<TqvPDFormComboBox>(FFormField);
    return f && f->GetIsSortedList();
}

void TqvPDFFormComboBox::SetIsSortList(bool Value)
{
    if (auto* f = FieldAs<TqvPDFormComboBox>(FFormField))
        f->SetIsSortedList(Value);
}

// Without a combo box the answer is 0, whereas the radio group and the list box answer -1.
int TqvPDFFormComboBox::GetSelectedItemIndex() const
{
    auto* f = FieldAs<TqvPDFormComboBox>(FFormField);
    return f ? f->GetSelectedItemIndex() : 0;
}

void TqvPDFFormComboBox::SetSelectedItemIndex(int Value)
{
    if (auto* f = FieldAs<TqvPDFormComboBox>(FFormField))
        f->SetSelectedItemIndex(Value);
}

// Returns the number of options after the addition, not the index of the new one. 0 means that the
// field is not a combo box.
int TqvPDFFormComboBox::AddItem(const AnsiString& Item)
{
    auto* f = FieldAs<TqvPDFormComboBox>(FFormField);
    if (!f)
        return 0;
    f->AddItem(Item);
    return f->GetOptionCount();
}

WideString TqvPDFFormComboBox::GetOption(int N) const
{
    auto* f = FieldAs<TqvPDFormComboBox>(FFormField);
    // An index outside the options gives an empty text and does not reach the model. The field is
    // tested first, because the range check already uses it.
    return f && N >= 0 && N < f->GetOptionCount() ? f->GetOption(N) : WideString();
}

TqvPDFFormListBox::TqvPDFFormListBox() : TqvPDFFormField(std::make_unique<TqvPDFormListBox>())
{
    // Default for a new list box. As with the push button, a wrapper made by WrapFormField loses
    // this temporary field again, so an existing list keeps its colour.
    SetBackgroundColor(clWhite);
}

int TqvPDFFormListBox::GetOptionCount() const
{
    auto* f = FieldAs<TqvPDFormListBox>(FFormField);
    return f ? f->GetOptionCount() : 0;
}

bool TqvPDFFormListBox::GetIsSortList() const
{
    auto* f = FieldAs<TqvPDFormListBox>(FFormField);
    return f && f->GetIsSortedList();
}

void TqvPDFFormListBox::SetIsSortList(bool Value)
{
    if (auto* f = FieldAs<TqvPDFormListBox>(FFormField))
        f->SetIsSortedList(Value);
}

bool TqvPDFFormListBox::GetIsMultiSelect() const
{
    auto* f = FieldAs<TqvPDFormListBox>(FFormField);
    return f && f->GetIsMultiSelect();
}

void TqvPDFFormListBox::SetIsMultiSelect(bool Value)
{
    if (auto* f = FieldAs<TqvPDFormListBox>(FFormField))
        f->SetIsMultiSelect(Value);
}

// The index is not stored but found by comparing the field's value with the options. If the
// options Red and Green export as r and g, the value g gives 1, and so does Green. With duplicates
// the first match counts.
int TqvPDFFormListBox::GetSelectedItemIndex() const
{
    auto* f = FieldAs<TqvPDFormListBox>(FFormField);
    if (!f)
        return -1;
    const WideString value = f->GetValue();
    // An empty value means no selection. Without this test an option with an empty text would be
    // reported as selected.
    if (value.empty())
        return -1;
    for (int i = 0; i < f->GetOptionCount(); ++i)
        if (f->GetOption(i) == value || f->GetExportOption(i) == value)
            return i;
    return -1;
}

// Stores the display text of the option as the field's value. For an index out of range, GetOption
// gives an empty text, which GetSelectedItemIndex reads as -1, so passing -1 clears the selection.
void TqvPDFFormListBox::SetSelectedItemIndex(int Value)
{
    if (auto* f = FieldAs<TqvPDFormListBox>(FFormField))
        f->SetValue(GetOption(Value));
}

// Same convention as in the combo box: the new number of options, or 0 when the field is no list
// box.
int TqvPDFFormListBox::AddItem(const AnsiString& Item)
{
    auto* f = FieldAs<TqvPDFormListBox>(FFormField);
    if (!f)
        return 0;
    f->AddItem(Item);
    return f->GetOptionCount();
}

WideString TqvPDFFormListBox::GetOption(int N) const
{
    auto* f = FieldAs<TqvPDFormListBox>(FFormField);
    return f && N >= 0 && N < f->GetOptionCount() ? f->GetOption(N) : WideString();
}

// Signatures

TqvPDFFormSignature::TqvPDFFormSignature() : TqvPDFFormField(std::make_unique<TqvPDSignatureField>()) {}

TqvPDFFormSignature::~TqvPDFFormSignature() = default;

// Builds the signature wrapper on the first call that finds a signature and returns the same one
// afterwards. While the field is unsigned the result is null and nothing is kept, so a signature
// added later is still found.
TqvPDFSignature* TqvPDFFormSignature::GetSignature()
{
    if (!FSignature) {
        auto* f = FieldAs<TqvPDSignatureField>(FFormField);
        if (!f || !f->GetSignature())
            return nullptr;
        // Copies the signature's texts and date at this moment; the pointer to the field is kept
        // for validation.
        FSignature = std::make_unique<TqvPDFSignature>(f);
        // A valid signature brings its certificate at once.
        if (FSignature->GetIsValid())
            FSignature->GetCertificate();
    }
    return FSignature.get();
}

// Removes a wrapper from the list and passes its ownership to the caller. The entries behind it
// move down by one, so a loop that extracts must not step on after each call.
std::unique_ptr<TqvPDFFormField> TqvPDFFormList::Extract(int Index)
{
    // at() throws for an index out of range before anything changes. A negative Index turns into a
    // huge size_t and is caught the same way.
    std::unique_ptr<TqvPDFFormField> item = std::move(FItems.at(static_cast<size_t>(Index)));
    // The slot holds only an empty pointer by now, so erasing it destroys no wrapper.
    FItems.erase(FItems.begin() + Index);
    return item;
}

// Makes the wrapper class that fits a model field and binds it to that field, which stays with its
// owner. The first matching test decides. A null field or a kind without a wrapper gives null, so
// callers have to test the result.
std::unique_ptr<TqvPDFFormField> WrapFormField(TqvPDFormField* AField, int APageNum)
{
    if (!AField)
        return nullptr;
    std::unique_ptr<TqvPDFFormField> w;
    // The wrapped field decides the class, never a cast between model classes.
    if (dynamic_cast<TqvPDSignatureField*>(AField))
        w = std::make_unique<TqvPDFFormSignature>();
    else if (dynamic_cast<TqvPDFormCheckBox*>(AField))
        w = std::make_unique<TqvPDFFormCheckBox>();
    else if (dynamic_cast<TqvPDFormRadioButton*>(AField))
        w = std::make_unique<TqvPDFFormRadioButton>();
    else if (dynamic_cast<TqvPDFormPushButton*>(AField))
        w = std::make_unique<TqvPDFFormPushButton>();
    else if (dynamic_cast<TqvPDFormListBox*>(AField))
        w = std::make_unique<TqvPDFFormListBox>();
    else if (dynamic_cast<TqvPDFormComboBox*>(AField))
        w = std::make_unique<TqvPDFFormComboBox>();
    else if (dynamic_cast<TqvPDFormTextField*>(AField))
        w = std::make_unique<TqvPDFFormTextField>();
    else
        return nullptr;
    // Each wrapper was constructed with a model field of its own, and this call destroys it and
    // puts AField in its place. Defaults set by the constructors therefore do not reach AField.
    w->SetFormField(AField, APageNum);
    return w;
}

// ---- Field records ----

TqvFormField::TqvFormField()
    : FBorderAttribute(std::make_unique<TqvBorderAttribute>()), FDefaultFont(std::make_unique<TqvFontInfo>())
{
}

TqvFormField::~TqvFormField() = default;

// Stores the pointer without taking ownership, so the field must live as long as the record refers
// to it. The members below work on the model field each time and change nothing when it is null.
void TqvFormField::SetFormField(TqvPDFormField* AField, int APageNum)
{
    FFormField = AField;
    FPageNum = APageNum;
}

// Turns the bytes of a name as callers pass it into wide text. Every setter for field names in
// this unit goes through here, so names are decoded by one rule.
WideString FieldNameArgument(const AnsiString& Name)
{
    return PDNameText(Name);
}

AnsiString TqvFormField::GetFieldName() const
{
    return FFormField ? WideToUtf8(FFormField->GetFieldNameText()) : AnsiString();
}

void TqvFormField::SetFieldName(const AnsiString& Value)
{
    if (FFormField)
        FFormField->SetFieldNameText(FieldNameArgument(Value));
}

AnsiString TqvFormField::GetQualifiedName() const
{
    return FFormField ? WideToUtf8(FFormField->GetFullQualifiedName()) : AnsiString();
}

// Unlike TqvPDFFormField, which only reads the qualified name, the record can also set it.
void TqvFormField::SetQualifiedName(const AnsiString& Value)
{
    if (FFormField)
        FFormField->SetFullQualifiedName(FieldNameArgument(Value));
}

// The description is the model's alternate field name, the same value that TqvPDFFormField calls
// AltFieldName.
AnsiString TqvFormField::GetFieldDescription() const
{
    return FFormField ? FFormField->GetAltFieldName() : AnsiString();
}

void TqvFormField::SetFieldDescription(const AnsiString& Value)
{
    if (FFormField)
        FFormField->SetAltFieldName(Value);
}

WideString TqvFormField::GetFieldValue() const { return FFormField ? FFormField->GetValue() : WideString(); }

// Follows the rule of SetModelValue: false means that the field is missing or refused the value,
// and nothing was written.
bool TqvFormField::SetFieldValue(const WideString& Value)
{
    return SetModelValue(FFormField, Value);
}

bool TqvFormField::GetValueWithheld() const
{
    return FFormField && FFormField->WithholdsValue();
}

AnsiString TqvFormField::GetDefaultValue() const { return FFormField ? FFormField->GetDefaultValue() : AnsiString(); }

void TqvFormField::SetDefaultValue(const AnsiString& Value)
{
    if (FFormField)
        FFormField->SetDefaultValue(Value);
}

// Translates by name, because the two enumerations have members of the same name in different
// namespaces and need not share an order. A missing field and any kind not listed read as text.
qvCstPDFDoc::TqvPDFFormFieldType TqvFormField::GetFieldType() const
{
    if (!FFormField)
        return qvCstPDFDoc::ftText;
    switch (FFormField->GetFormFieldType()) {
    case qv::ftCheckBox: return qvCstPDFDoc::ftCheckBox;
    case qv::ftRadio: return qvCstPDFDoc::ftRadio;
    case qv::ftButton: return qvCstPDFDoc::ftButton;
    case qv::ftSignature: return qvCstPDFDoc::ftSignature;
    case qv::ftListBox: return qvCstPDFDoc::ftListBox;
    case qv::ftComboBox: return qvCstPDFDoc::ftComboBox;
    default: return qvCstPDFDoc::ftText;
    }
}

// Length limit, comb and multi-line belong to text fields; for other kinds they read as 0 or
// false, and setting them has no effect.
int TqvFormField::GetMaxLen() const
{
    auto* f = FieldAs<TqvPDFormTextField>(FFormField);
    return f ? f->GetMaxLength() : 0;
}

void TqvFormField::SetMaxLen(int Value)
{
    if (auto* f = FieldAs<TqvPDFormTextField>(FFormField))
        f->SetMaxLength(Value);
}

bool TqvFormField::GetIsComb() const
{
    auto* f = FieldAs<TqvPDFormTextField>(FFormField);
    return f && f->GetIsComb();
}

void TqvFormField::SetIsComb(bool Value)
{
    if (auto* f = FieldAs<TqvPDFormTextField>(FFormField))
        f->SetIsComb(Value);
}

bool TqvFormField::GetMultiLine() const
{
    auto* f = FieldAs<TqvPDFormTextField>(FFormField);
    return f && f->GetIsMultiLine();
}

void TqvFormField::SetMultiLine(bool Value)
{
    if (auto* f = FieldAs<TqvPDFormTextField>(FFormField))
        f->SetIsMultiLine(Value);
}

qvCstPDFDoc::TqvPDFFieldJustification TqvFormField::GetJustification() const
{
    return FFormField ? static_cast<qvCstPDFDoc::TqvPDFFieldJustification>(FFormField->GetJustification())
                      : qvCstPDFDoc::fjLeftJustified;
}

void TqvFormField::SetJustification(qvCstPDFDoc::TqvPDFFieldJustification Value)
{
    if (FFormField && Value >= qvCstPDFDoc::fjLeftJustified && Value <= qvCstPDFDoc::fjRightJustified)
        FFormField->SetJustification(static_cast<TqvFormFieldJustification>(Value));
}

bool TqvFormField::GetReadOnly() const { return FFormField && FFormField->GetIsReadOnly(); }

void TqvFormField::SetReadOnly(bool Value)
{
    if (FFormField)
        FFormField->SetIsReadOnly(Value);
}

// afpdRequired is a bit position and not a mask, hence the shift.
bool TqvFormField::GetRequired() const { return FFormField && (FFormField->GetPreferences() & (1 << ex::afpdRequired)); }

void TqvFormField::SetRequired(bool Value)
{
    if (!FFormField)
        return;
    // The current bits are read first and only the required bit is changed, so the other
    // preferences survive.
    int p = FFormField->GetPreferences();
    p = Value ? (p | (1 << ex::afpdRequired)) : (p & ~(1 << ex::afpdRequired));
    FFormField->SetPreferences(p);
}

// Passes false, so a field with only its contents locked does not count as locked here, although
// TqvPDFFormField reports it as locked.
TqvAdditionalPreferences TqvFormField::GetAdditionalPreferences() const
{
    return FFormField ? PreferencesOfFlags(FFormField->GetFlags(), false) : TqvAdditionalPreferences();
}

void TqvFormField::SetAdditionalPreferences(TqvAdditionalPreferences Value)
{
    if (FFormField)
        FFormField->SetFlags(FlagsOfPreferences(Value));
}

// Either flag keeps a field off the page (SetVisible(false) sets both).
bool TqvFormField::GetVisible() const
{
    // Read from the same preferences that SetVisible writes, so the two agree: the field is
    // visible only when both flags are absent.
    const TqvAdditionalPreferences p = GetAdditionalPreferences();
    return !p.Contains(afpInvisible) && !p.Contains(afpHidden);
}

void TqvFormField::SetVisible(bool Value)
{
    // Starts from the current set because SetAdditionalPreferences replaces all flags; an empty
    // set would also wipe the print and lock settings.
    TqvAdditionalPreferences p = GetAdditionalPreferences();
    if (Value) {
        // Showing a field has to clear both flags, since either one alone makes GetVisible return
        // false.
        p.Exclude(afpInvisible);
        p.Exclude(afpHidden);
    } else {
        p.Include(afpInvisible);
        p.Include(afpHidden);
    }
    SetAdditionalPreferences(p);
}

bool TqvFormField::GetPrintable() const { return GetAdditionalPreferences().Contains(afpPrint); }

void TqvFormField::SetPrintable(bool Value)
{
    TqvAdditionalPreferences p = GetAdditionalPreferences();
    if (Value) {
        // afpPrint and afpNoPrint are kept as opposites, the way PreferencesOfFlags delivers them.
        // Only afpPrint has an effect when the set is written back.
        p.Include(afpPrint);
        p.Exclude(afpNoPrint);
    } else {
        p.Exclude(afpPrint);
        p.Include(afpNoPrint);
    }
    SetAdditionalPreferences(p);
}

bool TqvFormField::GetTransparent() const { return FFormField && FFormField->GetTransparent(); }

void TqvFormField::SetTransparent(bool Value)
{
    if (FFormField)
        FFormField->SetTransparent(Value);
}

TColor TqvFormField::GetBackgroundColor() const
{
    return FFormField ? ColorOfValue(FFormField->GetBackGroundColor()) : clBlack;
}

void TqvFormField::SetBackgroundColor(TColor Value)
{
    if (FFormField)
        FFormField->SetBackGroundColor(ValueOfColor(Value));
}

// Returns a free copy of the border values, refreshed on each call. Changing it does not reach the
// field until it is passed to SetBorderAttribute, unlike the bound attribute of TqvPDFFormField.
// Values changed in the copy are lost at the next call.
TqvBorderAttribute* TqvFormField::GetBorderAttribute()
{
    if (FFormField) {
        FBorderAttribute->SetBorderWidth(FFormField->GetBorderWidth());
        FBorderAttribute->SetBorderStyle(static_cast<ex::TqvAnnotBorderStyle>(FFormField->GetBorderStyle()));
    }
    return FBorderAttribute.get();
}

// Copies width and style into the field and keeps no reference to Value. The record's own copy
// catches up at the next GetBorderAttribute.
void TqvFormField::SetBorderAttribute(const TqvBorderAttribute& Value)
{
    if (!FFormField)
        return;
    FFormField->SetBorderWidth(Value.GetBorderWidth());
    FFormField->SetBorderStyle(static_cast<qv::TqvAnnotBorderStyle>(Value.GetBorderStyle()));
}

// Returns the sides as the model stores them, without the conversion to pixels that
// TqvPDFFormField::GetRect makes.
TqvRect TqvFormField::GetFieldRect() const
{
    TqvRect r;
    if (TqvPDRect* s = FFormField ? FFormField->GetRect() : nullptr)
        r = TqvRect{s->GetLeft(), s->GetTop(), s->GetRight(), s->GetBottom()};
    return r;
}

ex::TqvPDFormFieldOrientation TqvFormField::GetOrientation() const
{
    return FFormField ? static_cast<ex::TqvPDFormFieldOrientation>(FFormField->GetOrientation()) : ex::ffo0;
}

// Counts the items of a radio group. Other kinds give 0, combo and list boxes included; their
// options are available through GetAllowedValues.
int TqvFormField::GetOptionCount() const
{
    auto* f = FieldAs<TqvPDFormRadioButton>(FFormField);
    return f ? f->GetItemCount() : 0;
}

// Looks at the first action only. If that is not a submit action the result is empty, even when a
// later one is.
AnsiString TqvFormField::GetSubmitURL() const
{
    if (!FFormField)
        return {};
    auto& actions = FFormField->GetActions();
    TqvPDAction* a = actions.empty() ? nullptr : actions.front().get();
    return a && a->GetActionType() == actionSubmitForm ? a->GetURL() : AnsiString();
}

// Changes the address of an existing submit action in first place and creates none, as with the
// push button's SetSubmitURL.
void TqvFormField::SetSubmitURL(const AnsiString& Value)
{
    if (!FFormField)
        return;
    auto& actions = FFormField->GetActions();
    if (TqvPDAction* a = actions.empty() ? nullptr : actions.front().get(); a && a->GetActionType() == actionSubmitForm)
        a->SetURL(Value);
}

// Collects the options of a combo box, list box or radio group. Null means that the field has no
// such list, while an empty list means a field of these kinds without options.
const TqvStrings* TqvFormField::GetAllowedValues()
{
    // The list is built anew on every call, so a pointer from an earlier call is no longer valid
    // after this line.
    FAllowedValues.reset();
    if (auto* choice = FieldAs<TqvPDFormChoiceBox>(FFormField)) {
        FAllowedValues = std::make_unique<TqvStrings>();
        for (int i = 0; i < choice->GetOptionCount(); ++i)
            FAllowedValues->push_back(choice->GetOption(i));
    } else if (auto* radio = FieldAs<TqvPDFormRadioButton>(FFormField)) {
        FAllowedValues = std::make_unique<TqvStrings>();
        for (int i = 0; i < radio->GetOptionCount(); ++i)
            FAllowedValues->push_back(radio->GetOption(i));
    }
    return FAllowedValues.get();
}

// Writes the values into the model by position: the first goes to option 0, the second to option
// 1. Options beyond the end of Value are not touched here.
void TqvFormField::SetAllowedValues(const TqvStrings& Value)
{
    // Cleared in place and not destroyed, so a pointer from GetAllowedValues stays valid but shows
    // an empty list until it is fetched again.
    if (FAllowedValues)
        FAllowedValues->clear();
    if (auto* choice = FieldAs<TqvPDFormChoiceBox>(FFormField)) {
        for (size_t i = 0; i < Value.size(); ++i)
            choice->SetOption(static_cast<int>(i), WideToAnsi(Value[i]));
    } else if (auto* radio = FieldAs<TqvPDFormRadioButton>(FFormField)) {
        // The options of a radio group are the state names of its items, so the text is converted
        // with PDNameBytes and not with WideToAnsi as for choice boxes.
        for (size_t i = 0; i < Value.size(); ++i)
            radio->SetItemState(static_cast<int>(i), PDNameBytes(Value[i]));
    }
}

// Refreshes the record's own font description from the field and returns it. It is a copy, so
// changing it does not affect the field. Without a font the previous contents are returned.
TqvFontInfo* TqvFormField::GetDefaultFont()
{
    if (TqvFont* f = FFormField ? FFormField->GetFont() : nullptr) {
        FDefaultFont->SetName(f->GetName());
        FDefaultFont->SetActualSize(f->GetPointSize());
        // The colour is kept as text here: a table name such as clRed, or hex digits after a
        // dollar sign for other colours.
        FDefaultFont->SetColor(ColorToString(f->GetColor()));
    }
    return FDefaultFont.get();
}

bool TqvFormField::GetIsChecked() const
{
    auto* f = FieldAs<TqvPDFormCheckBox>(FFormField);
    return f && f->GetIsChecked();
}

void TqvFormField::SetIsChecken(bool Value)
{
    if (auto* f = FieldAs<TqvPDFormCheckBox>(FFormField))
        f->SetIsChecked(Value);
}

// Passes the certificate file, the password and the descriptive texts on to a signature field; for
// any other kind nothing happens and no error is raised. FieldsOfDateTime reads ADateTime as UTC
// days.
void TqvFormField::Fill(const AnsiString& APFXFileName, const AnsiString& APFXPassword, double ADateTime,
                        const AnsiString& AReason, const AnsiString& ALocation, const AnsiString& AContactInfo)
{
    if (auto* f = FieldAs<TqvPDSignatureField>(FFormField))
        f->Fill(APFXFileName, APFXPassword, FieldsOfDateTime(ADateTime), AReason, ALocation, AContactInfo);
}

void TqvFormField::Fill(const AnsiString& APFXFileName, const AnsiString& APFXPassword, const AnsiString& AReason,
                        const AnsiString& ALocation, const AnsiString& AContactInfo)
{
    // 0.0 stands for no date, for which FieldsOfDateTime returns default fields. The sixth
    // argument also selects the overload above, so this is no recursion.
    Fill(APFXFileName, APFXPassword, 0.0, AReason, ALocation, AContactInfo);
}

// Same as Fill, but the certificate is named by store and certificate name instead of a file with
// a password.
void TqvFormField::FillUsingCertStore(const WideString& ACertificateStorageName, const WideString& ACertificateName,
                                      double ADateTime, const AnsiString& AReason, const AnsiString& ALocation,
                                      const AnsiString& AContactInfo)
{
    if (auto* f = FieldAs<TqvPDSignatureField>(FFormField))
        f->FillUsingCertStore(ACertificateStorageName, ACertificateName, FieldsOfDateTime(ADateTime), AReason,
                              ALocation, AContactInfo);
}

void TqvFormField::FillUsingCertStore(const WideString& ACertificateStorageName, const WideString& ACertificateName,
                                      const AnsiString& AReason, const AnsiString& ALocation,
                                      const AnsiString& AContactInfo)
{
    // Passes 0.0 as the absent date, in the same way as the short form of Fill.
    FillUsingCertStore(ACertificateStorageName, ACertificateName, 0.0, AReason, ALocation, AContactInfo);
}

} // namespace qv
