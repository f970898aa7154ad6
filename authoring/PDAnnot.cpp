/*
 * Implements the entries that annotation classes share on top of a PDF annotation dictionary. A
 * factory reads /Subtype and builds the matching class, or borrows the document's field object for
 * a widget. Getters look an entry up and keep the result in a member; the setters for text,
 * colour, flags, border and rotation write the dictionary when there is one and the member either
 * way, so an annotation without a dictionary works from its members alone. Rectangles are flipped
 * between PDF and top-left coordinates, which needs the page first, because its height is the
 * origin. Free helpers map type and line-ending names and convert comma texts.
 */
#include "authoring/PDAnnot.h"

#include <algorithm>
#include <array>
#include <cmath>

#include "authoring/PDAction.h"
#include "authoring/PDAppearanceStream.h"
#include "authoring/PDCaretAnnot.h"
#include "authoring/PDCircleAnnot.h"
#include "authoring/PDFileAttachmentAnnot.h"
#include "authoring/PDFormField.h"
#include "authoring/PDFreeTextAnnot.h"
#include "authoring/PDHighlightAnnot.h"
#include "authoring/PDInkAnnot.h"
#include "authoring/PDLineAnnot.h"
#include "authoring/PDLinkAnnot.h"
#include "authoring/PDMovieAnnot.h"
#include "authoring/PDOCMD.h"
#include "authoring/PDPolyLineAnnot.h"
#include "authoring/PDPolygonAnnot.h"
#include "authoring/PDPopUpAnnot.h"
#include "authoring/PDRubberStampAnnot.h"
#include "authoring/PDScreenAnnot.h"
#include "authoring/PDSoundAnnot.h"
#include "authoring/PDSquareAnnot.h"
#include "authoring/PDSquigglyAnnot.h"
#include "authoring/PDStrikeOutAnnot.h"
#include "authoring/PDTextAnnot.h"
#include "authoring/PDUnderlineAnnot.h"
#include "core/PDArray.h"
#include "core/PDDate.h"
#include "core/PDDictionary.h"
#include "core/PDIndirectRef.h"
#include "core/PDInteger.h"
#include "core/PDModelException.h"
#include "core/PDName.h"
#include "core/PDReal.h"
#include "core/PDRect.h"
#include "core/PDString.h"
#include "graphics/PDExportDevice.h"
#include "graphics/PDForm.h"
#include "graphics/PDMatrix.h"
#include "graphics/PDPage.h"
#include "graphics/PDState.h"
#include "platform/base/AnsiCodePage.h"

namespace qv {

namespace {

// The index is the TqvPDAnnotType value, so the order must follow the enum: annotWidget is 19 and
// entry 19 is "Widget". A new type needs its name at the same position and a larger array size; a
// size larger than the list would leave null pointers at the end.
constexpr std::array<const char*, 25> kAnnotTypeNames = {
    "Text",      "Link",      "FreeText",  "Line",       "Square",   "Circle", "Polygon",
    "PolyLine",  "Highlight", "Underline", "Squiggly",   "StrikeOut", "Stamp", "Caret",
    "Ink",       "Popup",     "FileAttachment", "Sound", "Movie",    "Widget", "Screen",
    "PrinterMark", "TrapNet", "Watermark", "3D"};

// Indexed by TqvLineStyle in the same way; laNone is 5 and entry 5 is "None".
constexpr std::array<const char*, 10> kLineStyleNames = {
    "Square", "Circle", "Diamond", "OpenArrow", "ClosedArrow", "None", "Butt", "ROpenArrow", "RClosedArrow", "Slash"};

// The /S names of /BS in TqvAnnotBorderStyle order, from "S" for absSolid to "U" for absUnderline.
constexpr std::array<const char*, 5> kBorderStyleNames = {"S", "D", "B", "I", "U"};

// Null and objects of another kind both become nullptr, so callers can pass a LookUp result
// straight in and test once.
TqvPDDictionary* AsDict(TqvPDBaseObject* Obj)
{
    return Obj && Obj->IsDict() ? static_cast<TqvPDDictionary*>(Obj) : nullptr;
}

TqvPDArray* AsArray(TqvPDBaseObject* Obj)
{
    return Obj && Obj->IsArray() ? static_cast<TqvPDArray*>(Obj) : nullptr;
}

// A text string as 8-bit text of the ANSI code page.
AnsiString TextOf(TqvPDBaseObject* Obj)
{
    return WideToAnsi(PDTextOf(Obj));
}

// The returned pointer is the object AOwned now holds, so it lives only as long as AOwned keeps
// it.
template <class T>
TqvPDAnnot* Own(std::unique_ptr<TqvPDAnnot>& AOwned, TqvPDElementDoc* Doc, TqvPDElement* Parent,
                TqvPDBaseObject* Base)
{
    AOwned = std::make_unique<T>(Doc, Parent, Base);
    return AOwned.get();
}

} // namespace

AnsiString AnnotTypeName(TqvPDAnnotType AType)
{
    // The cast turns a negative value into a very large one, so the single comparison below
    // rejects values off either end.
    const auto i = static_cast<size_t>(AType);
    return i < kAnnotTypeNames.size() ? kAnnotTypeNames[i] : "";
}

// AType is left untouched when no name matches, so callers must test the result before using it.
bool AnnotTypeOfName(const AnsiString& AName, TqvPDAnnotType& AType)
{
    for (size_t i = 0; i < kAnnotTypeNames.size(); ++i)
        if (AName == kAnnotTypeNames[i]) {
            AType = static_cast<TqvPDAnnotType>(i);
            return true;
        }
    return false;
}

AnsiString LineStyleName(TqvLineStyle AStyle)
{
    const auto i = static_cast<size_t>(AStyle);
    return i < kLineStyleNames.size() ? kLineStyleNames[i] : "";
}

bool LineStyleOfName(const AnsiString& AName, TqvLineStyle& AStyle)
{
    for (size_t i = 0; i < kLineStyleNames.size(); ++i)
        if (AName == kLineStyleNames[i]) {
            AStyle = static_cast<TqvLineStyle>(i);
            return true;
        }
    return false;
}

// Reads one item per round, then the separator after it. The text a, "b c", gives three items: a,
// then b c, then an empty one for the trailing comma. Two commas in a row also give an empty item
// between them, because the unquoted branch stops at once on the second comma.
std::vector<AnsiString> CommaTextItems(const AnsiString& AText)
{
    std::vector<AnsiString> items;
    const size_t n = AText.size();
    // Without the cast, bytes above 127 would be negative where char is signed and would count as
    // blanks, splitting accented text.
    auto blank = [&](size_t i) { return static_cast<uint8_t>(AText[i]) <= ' '; };
    size_t i = 0;
    while (i < n && blank(i))
        ++i;
    while (i < n) {
        AnsiString item;
        // Quotes group only when they open an item; one in the middle, as in a"b, is kept as an
        // ordinary character by the other branch. A group without a closing quote runs to the end
        // of the text.
        if (AText[i] == '"') {
            ++i;
            while (i < n) {
                if (AText[i] == '"') {
                    // The pair must be tested before the closing quote, or "a""b" would end after
                    // a instead of giving a"b.
                    if (i + 1 < n && AText[i + 1] == '"') {
                        item += '"';
                        i += 2;
                        continue;
                    }
                    ++i;
                    break;
                }
                item += AText[i++];
            }
        } else {
            while (i < n && AText[i] != ',' && !blank(i))
                item += AText[i++];
        }
        items.push_back(item);
        // Blanks are skipped before looking for a comma, so "1 , 2" is two items and not three;
        // blanks alone also separate, so "1 2" is two as well.
        while (i < n && blank(i))
            ++i;
        if (i < n && AText[i] == ',') {
            ++i;
            // A trailing comma stands for one more, empty item.
            if (i == n)
                items.emplace_back();
            while (i < n && blank(i))
                ++i;
        }
    }
    return items;
}

// Setting index 3 to 7 in an array holding only 5 first pads it to 5 0 0 and then appends, giving
// 5 0 0 7. AIndex must not be negative.
void PutArrayReal(TqvPDArray* AArray, int AIndex, double AValue)
{
    // Padding stops when the length equals AIndex, so the Add at the end lands exactly on that
    // index.
    while (AArray->GetLength() < AIndex)
        AArray->Add(std::make_unique<TqvPDReal>(0.0));
    TqvPDBaseObject* v = AIndex < AArray->GetLength() ? AArray->Get(AIndex) : nullptr;
    // An indirect number is an object of its own that other entries may refer to, so it is
    // replaced here rather than changed for all of them.
    if (v && v->IsReal() && v->IsDirect())
        static_cast<TqvPDReal*>(v)->SetValue(AValue);
    else if (AIndex < AArray->GetLength())
        AArray->SetValue(std::make_unique<TqvPDReal>(AValue), AIndex);
    else
        AArray->Add(std::make_unique<TqvPDReal>(AValue));
    AArray->SetIsChanged(true);
}

// The reverse of CommaTextItems: the items a, b c and d"e become a,"b c","d""e". A list of one
// empty item gives an empty text, just as an empty list does.
AnsiString JoinCommaText(const std::vector<AnsiString>& AItems)
{
    AnsiString out;
    for (size_t k = 0; k < AItems.size(); ++k) {
        const AnsiString& item = AItems[k];
        bool quote = false;
        // The blank test matches the one in CommaTextItems, so whatever would split an item there
        // gets quoted here.
        for (char c : item)
            quote = quote || c == ',' || c == '"' || static_cast<uint8_t>(c) <= ' ';
        if (k)
            out += ',';
        if (!quote) {
            out += item;
            continue;
        }
        out += '"';
        for (char c : item)
            out += c == '"' ? AnsiString("\"\"") : AnsiString(1, c);
        out += '"';
    }
    return out;
}

// FRect stays null, which makes the first GetRect read the dictionary, and the border width stays
// 0 until a /W is found in /BS.
TqvPDAnnot::TqvPDAnnot(TqvPDElementDoc* AParentDoc, TqvPDElement* AParentElement, TqvPDBaseObject* ABaseObject)
    : TqvPDElement(AParentDoc, AParentElement, ABaseObject), FOpacity(100.0)
{
}

TqvPDAnnot::TqvPDAnnot() : FRect(std::make_unique<TqvPDRect>()), FBorderWidth(1.0), FOpacity(100.0) {}

TqvPDAnnot::TqvPDAnnot(TBareInit, TqvPDElementDoc* AParentDoc, TqvPDElement* AParentElement,
                       TqvPDBaseObject* ABaseObject)
    : TqvPDElement(AParentDoc, AParentElement, ABaseObject)
{
}

// Defined here because the header only forward-declares the classes held by unique_ptr, and
// destroying them needs the full types.
TqvPDAnnot::~TqvPDAnnot() = default;

TqvPDAnnot* TqvPDAnnot::MakeAnnot(TqvPDElementDoc* AParentDoc, TqvPDElement* AParentElement,
                                  TqvPDBaseObject* ABaseObject, std::unique_ptr<TqvPDAnnot>& AOwned)
{
    // Cleared before anything else, so an annotation the caller still held there is destroyed even
    // when the answer is nullptr.
    AOwned.reset();
    if (!ABaseObject)
        return nullptr;
    // Stays in force when /Subtype is missing. An entry that is present but not a name clears it
    // instead, so no comparison matches and the result is nullptr.
    AnsiString subtype = "Widget";
    if (TqvPDDictionary* dict = AsDict(ABaseObject))
        if (TqvPDBaseObject* s = dict->LookUp("Subtype")) {
            if (s->IsName())
                subtype = static_cast<TqvPDName*>(s)->GetValue();
            else
                subtype.clear();
        }
    auto* doc = AParentDoc;
    auto* parent = AParentElement;
    auto* base = ABaseObject;
    if (subtype == "Polygon")
        return Own<TqvPDPolygonAnnot>(AOwned, doc, parent, base);
    if (subtype == "PolyLine")
        return Own<TqvPDPolyLineAnnot>(AOwned, doc, parent, base);
    if (subtype == "Square")
        return Own<TqvPDSquareAnnot>(AOwned, doc, parent, base);
    if (subtype == "Circle")
        return Own<TqvPDCircleAnnot>(AOwned, doc, parent, base);
    if (subtype == "Highlight")
        return Own<TqvPDHighlightAnnot>(AOwned, doc, parent, base);
    if (subtype == "Squiggly")
        return Own<TqvPDSquigglyAnnot>(AOwned, doc, parent, base);
    if (subtype == "StrikeOut")
        return Own<TqvPDStrikeOutAnnot>(AOwned, doc, parent, base);
    if (subtype == "Underline")
        return Own<TqvPDUnderlineAnnot>(AOwned, doc, parent, base);
    if (subtype == "Caret")
        return Own<TqvPDCaretAnnot>(AOwned, doc, parent, base);
    if (subtype == "FileAttachment")
        return Own<TqvPDFileAttachmentAnnot>(AOwned, doc, parent, base);
    if (subtype == "Sound")
        return Own<TqvPDSoundAnnot>(AOwned, doc, parent, base);
    if (subtype == "Movie")
        return Own<TqvPDMovieAnnot>(AOwned, doc, parent, base);
    if (subtype == "Screen")
        return Own<TqvPDScreenAnnot>(AOwned, doc, parent, base);
    if (subtype == "Popup")
        return Own<TqvPDPopUpAnnot>(AOwned, doc, parent, base);
    if (subtype == "Stamp")
        return Own<TqvPDRubberStampAnnot>(AOwned, doc, parent, base);
    if (subtype == "Widget") {
        // AOwned stays empty on this path, so callers must judge success by the returned pointer
        // and must not delete it. Without a document there is no field to find.
        TqvPDFormField* field = doc ? doc->GetFormFieldByRef(base) : nullptr;
        if (field)
            field->SetParentElement(parent);
        return field;
    }
    if (subtype == "Line")
        return Own<TqvPDLineAnnot>(AOwned, doc, parent, base);
    if (subtype == "Link")
        return Own<TqvPDLinkAnnot>(AOwned, doc, parent, base);
    if (subtype == "Text")
        return Own<TqvPDTextAnnot>(AOwned, doc, parent, base);
    if (subtype == "FreeText")
        return Own<TqvPDFreeTextAnnot>(AOwned, doc, parent, base);
    if (subtype == "Ink")
        return Own<TqvPDInkAnnot>(AOwned, doc, parent, base);
    // PrinterMark, TrapNet, Watermark and 3D have names in the type table but no class here, so
    // they end up at this return together with unknown subtypes.
    return nullptr;
}

TqvPDDictionary* TqvPDAnnot::Dict() const
{
    return AsDict(FBaseObject);
}

// A field whose rectangles are only in its kids fails this test, although GetRect can still answer
// for it.
bool TqvPDAnnot::IsValid() const
{
    TqvPDDictionary* dict = Dict();
    return dict && dict->IsDict("Annot") && AsArray(dict->LookUp("Rect"));
}

// With 0 for a missing page, the flip in ReadRectArray only changes the sign of the y values.
double TqvPDAnnot::PageHeight()
{
    auto* page = dynamic_cast<TqvPDPage*>(GetPage());
    return page ? page->GetPageHeight() : 0.0;
}

// Keeps both forms: FPDFRect as the file has it and FRect measured from the top. On a page 800
// high, a PDF top of 750 becomes 50 and a bottom of 700 becomes 100.
void TqvPDAnnot::ReadRectArray(TqvPDArray* AArray)
{
    FPDFRect = std::make_unique<TqvPDRect>(AArray);
    const double h = PageHeight();
    FRect = std::make_unique<TqvPDRect>(FPDFRect->GetLeft(), h - FPDFRect->GetTop(), FPDFRect->GetRight(),
                                        h - FPDFRect->GetBottom());
}

TqvPDRect* TqvPDAnnot::GetRect()
{
    TqvPDDictionary* dict = Dict();
    // An edge of -1 marks a rectangle not read yet, so all four edges must differ from it before
    // the kept one is reused.
    const bool cached = FRect && FRect->GetLeft() != -1 && FRect->GetTop() != -1 && FRect->GetRight() != -1 &&
                        FRect->GetBottom() != -1;
    if (!FBaseObject || cached || !dict) {
        if (!FRect)
            FRect = std::make_unique<TqvPDRect>();
        return FRect.get();
    }
    if (TqvPDArray* rect = AsArray(dict->LookUp("Rect"))) {
        ReadRectArray(rect);
    } else if (TqvPDArray* kids = AsArray(dict->LookUp("Kids"))) {
        // A field without a rectangle of its own takes the last of its widgets on its page.
        auto* page = dynamic_cast<TqvPDPage*>(GetPage());
        TqvPDDictionary* pageDict = page ? page->PageDict() : nullptr;
        // Walking backwards and stopping at the first fit is what makes the last matching widget
        // win.
        for (int i = kids->GetLength() - 1; i >= 0; --i) {
            TqvPDDictionary* kid = AsDict(kids->Get(i));
            if (!kid)
                continue;
            // The reference itself is needed here, not the page it leads to, because pages are
            // compared by object number. A kid without /P is accepted as it is.
            if (TqvPDBaseObject* p = kid->LookupRefObj("P")) {
                if (!pageDict || !p->IsIndirectRef() || p->GetObjNumber() != pageDict->GetObjNumber() ||
                    pageDict->IsDirect())
                    continue;
            }
            if (TqvPDArray* rect = AsArray(kid->LookUp("Rect"))) {
                ReadRectArray(rect);
                break;
            }
        }
    }
    // A fresh rectangle has all edges at -1, so the next call looks in the dictionary again.
    if (!FRect)
        FRect = std::make_unique<TqvPDRect>();
    return FRect.get();
}

void TqvPDAnnot::SetRect(const TqvPDRect& Value)
{
    TqvPDElement* page = Dict() ? GetPage() : FPage;
    if (FPDFRect && page) {
        const double h = PageHeight();
        // The flip is its own inverse: on a page 800 high, a top of 50 goes back to 750.
        FPDFRect->SetValues(Value.GetLeft(), h - Value.GetTop(), Value.GetRight(), h - Value.GetBottom());
    } else if (FPDFRect) {
        FPDFRect->SetValues(Value.GetLeft(), Value.GetTop(), Value.GetRight(), Value.GetBottom());
    } else {
        FPDFRect = std::make_unique<TqvPDRect>(Value.GetLeft(), Value.GetTop(), Value.GetRight(), Value.GetBottom());
    }
    // The old rectangle object is destroyed here, so a pointer obtained earlier from GetRect must
    // not be used after this call.
    FRect = std::make_unique<TqvPDRect>(Value.GetLeft(), Value.GetTop(), Value.GetRight(), Value.GetBottom());
}

// An empty Cache means not read yet, so an empty or missing entry is looked up on each call, while
// a filled one no longer follows changes made directly in the dictionary. A value that is not a
// string is ignored.
AnsiString TqvPDAnnot::CachedText(const char* Key, AnsiString& Cache)
{
    TqvPDDictionary* dict = Dict();
    if (!dict || !Cache.empty())
        return Cache;
    TqvPDBaseObject* value = dict->LookUp(Key);
    if (value && value->IsString())
        Cache = TextOf(value);
    return Cache;
}

// Replaces the whole entry with a new string object, literal or hexadecimal; /T is the one written
// as a literal.
void TqvPDAnnot::WriteText(const char* Key, const AnsiString& Value, bool AsLiteral)
{
    if (TqvPDDictionary* dict = Dict()) {
        if (AsLiteral)
            dict->SetKeyValue(Key, std::make_unique<TqvPDString>(Value, false));
        else
            dict->SetKeyValue(Key, TqvPDString::CreateForHex(Value));
    }
}

AnsiString TqvPDAnnot::GetContents()
{
    return CachedText("Contents", FContents);
}

void TqvPDAnnot::SetContents(const AnsiString& Value)
{
    WriteText("Contents", Value, false);
    // The member must follow the dictionary, because CachedText answers a non-empty member without
    // looking further.
    FContents = Value;
}

AnsiString TqvPDAnnot::GetName()
{
    return CachedText("NM", FName);
}

void TqvPDAnnot::SetName(const AnsiString& Value)
{
    WriteText("NM", Value, false);
    FName = Value;
}

AnsiString TqvPDAnnot::GetTitle()
{
    TqvPDDictionary* dict = Dict();
    if (!dict || !FTitle.empty())
        return FTitle;
    TqvPDBaseObject* value = dict->LookUp("T");
    if (!value)
        return FTitle;
    // Reached only while no title is cached, so a title already read or set is returned without
    // this check.
    if (!value->IsString())
        throw PDModelException::ExBadAnnot();
    FTitle = TextOf(value);
    return FTitle;
}

void TqvPDAnnot::SetTitle(const AnsiString& Value)
{
    WriteText("T", Value, true);
    FTitle = Value;
}

// Parsed once from the raw bytes of the string. While /M is missing or not a string nothing is
// kept, so a later call tries again.
TqvPDDate* TqvPDAnnot::GetDate()
{
    TqvPDDictionary* dict = Dict();
    if (!FDate && dict)
        if (TqvPDBaseObject* m = dict->LookUp("M"); m && m->IsString())
            FDate = std::make_unique<TqvPDDate>(PDBytesOf(m));
    return FDate.get();
}

TqvPDColorValue TqvPDAnnot::GetColor()
{
    TqvPDDictionary* dict = Dict();
    TqvPDArray* c = dict ? AsArray(dict->LookUp("C")) : nullptr;
    // Without a /C array the answer is the last colour read or set.
    if (!c)
        return FColor;
    const int n = c->GetLength();
    // An element that is not a number leaves the component at its earlier value.
    auto component = [&](int i) {
        TqvPDBaseObject* v = c->Get(i);
        if (v && v->IsNumber())
            FColor.Values[i] = v->GetNumberValue();
    };
    if (n == 0) {
        FColor.ColorSpace = TqvPDColorSpaceType::Transparent;
    } else if (n < 3) {
        // One or two elements count as gray, and only the first is read: 0.5 gives 0.5 in
        // components 0 to 2.
        FColor.ColorSpace = TqvPDColorSpaceType::DeviceGray;
        component(0);
        FColor.Values[1] = FColor.Values[2] = FColor.Values[0];
    } else if (n == 4) {
        FColor.ColorSpace = TqvPDColorSpaceType::DeviceCMYK;
        for (int i = 0; i < 4; ++i)
            component(i);
    } else {
        // Taken for three elements and also for more than four, where only the first three count.
        FColor.ColorSpace = TqvPDColorSpaceType::DeviceRGB;
        for (int i = 0; i < 3; ++i)
            component(i);
    }
    return FColor;
}

// Three numbers are stored whatever colour space Value names, so GetColor reads the entry back as
// DeviceRGB. Setting 1 0 0 over a one-element array replaces that element and appends the other
// two.
void TqvPDAnnot::SetColor(const TqvPDColorValue& Value)
{
    if (TqvPDDictionary* dict = Dict()) {
        if (TqvPDArray* c = AsArray(dict->LookUp("C"))) {
            for (int i = 0; i < 3; ++i) {
                TqvPDBaseObject* v = i < c->GetLength() ? c->Get(i) : nullptr;
                if (v && v->IsReal() && v->IsDirect()) {
                    static_cast<TqvPDReal*>(v)->SetValue(Value.Values[i]);
                } else if (i < c->GetLength()) {
                    // Removing and inserting at the same index keeps the elements behind it in
                    // place.
                    c->Remove(i);
                    c->Insert(std::make_unique<TqvPDReal>(Value.Values[i]), i);
                } else {
                    c->Add(std::make_unique<TqvPDReal>(Value.Values[i]));
                }
            }
            // The length tells GetColor the colour space, so a leftover fourth number would turn
            // the colour into DeviceCMYK.
            while (c->GetLength() > 3)
                c->Remove(c->GetLength() - 1);
            c->SetIsChanged(true);
        } else {
            auto array = std::make_unique<TqvPDArray>(dict->GetParentDoc());
            for (int i = 0; i < 3; ++i)
                array->Add(std::make_unique<TqvPDReal>(Value.Values[i]));
            dict->SetKeyValue("C", std::move(array));
        }
    }
    FColor = Value;
}

// An /F of 132 is 4 + 128, bits 2 and 7, which gives afPrint and afLocked. Without an integer /F
// the last known flags are returned.
TqvPDAnnotFlags TqvPDAnnot::GetFlags()
{
    TqvPDDictionary* dict = Dict();
    if (TqvPDBaseObject* f = dict ? dict->LookUp("F") : nullptr; f && f->IsInteger())
        FFlags = TqvPDAnnotFlags::FromBits(static_cast<TqvPDInteger*>(f)->GetValue());
    return FFlags;
}

void TqvPDAnnot::SetFlags(TqvPDAnnotFlags Value)
{
    FFlags = Value;
    if (TqvPDDictionary* dict = Dict()) {
        TqvPDBaseObject* f = dict->LookUp("F");
        // Only a direct integer is changed in place; an indirect one could be shared with other
        // annotations, so a new direct value takes its place.
        if (f && f->IsInteger() && f->IsDirect())
            static_cast<TqvPDInteger*>(f)->SetValue(Value.Bits());
        else
            dict->SetKeyValue("F", std::make_unique<TqvPDInteger>(Value.Bits()));
        dict->SetIsChanged(true);
    }
}

// Getters pass false so that reading never adds a /BS to the file. With true, a /BS that is not a
// dictionary is replaced by a new one.
TqvPDDictionary* TqvPDAnnot::BorderDict(bool AMake)
{
    TqvPDDictionary* dict = Dict();
    if (!dict)
        return nullptr;
    TqvPDDictionary* bs = AsDict(dict->LookUp("BS"));
    if (!bs && AMake) {
        dict->SetKeyValue("BS", std::make_unique<TqvPDDictionary>(dict->GetParentDoc()));
        // Ownership has moved into the annotation dictionary, so the pointer is fetched back from
        // there.
        bs = AsDict(dict->LookUp("BS"));
    }
    return bs;
}

// A name outside the table matches nothing and leaves the earlier style standing.
TqvAnnotBorderStyle TqvPDAnnot::GetBorderStyle()
{
    if (TqvPDDictionary* bs = BorderDict(false))
        if (TqvPDBaseObject* s = bs->LookUp("S"); s && s->IsName())
            for (size_t i = 0; i < kBorderStyleNames.size(); ++i)
                if (static_cast<TqvPDName*>(s)->GetValue() == kBorderStyleNames[i])
                    FBorderStyle = static_cast<TqvAnnotBorderStyle>(i);
    return FBorderStyle;
}

void TqvPDAnnot::SetBorderStyle(TqvAnnotBorderStyle Value)
{
    if (TqvPDDictionary* bs = BorderDict(true)) {
        // Value indexes the table directly, so it must be one of the five enumerators.
        bs->SetKeyValue("S", std::make_unique<TqvPDName>(kBorderStyleNames[static_cast<size_t>(Value)]));
        bs->SetIsChanged(true);
    }
    FBorderStyle = Value;
}

// Only /W in /BS is consulted; a /Border array has no influence on the answer.
double TqvPDAnnot::GetBorderWidth()
{
    if (TqvPDDictionary* bs = BorderDict(false))
        if (TqvPDBaseObject* w = bs->LookUp("W"); w && w->IsNumber())
            FBorderWidth = w->GetNumberValue();
    return FBorderWidth;
}

void TqvPDAnnot::SetBorderWidth(double Value)
{
    if (TqvPDDictionary* bs = BorderDict(true)) {
        TqvPDBaseObject* w = bs->LookUp("W");
        // An integer /W is replaced by a real rather than changed, so going from 1 to 1.5 keeps
        // the fraction.
        if (w && w->IsReal() && w->IsDirect())
            static_cast<TqvPDReal*>(w)->SetValue(Value);
        else
            bs->SetKeyValue("W", std::make_unique<TqvPDReal>(Value));
        bs->SetIsChanged(true);
    }
    FBorderWidth = Value;
}

// Only an integer counts, and the angle is returned as stored, without bringing it into 0 to 359.
int TqvPDAnnot::GetRotate()
{
    TqvPDDictionary* dict = Dict();
    if (TqvPDBaseObject* r = dict ? dict->LookUp("Rotate") : nullptr; r && r->IsInteger())
        FRotate = static_cast<int>(static_cast<TqvPDInteger*>(r)->GetValue());
    return FRotate;
}

void TqvPDAnnot::SetRotate(int Value)
{
    FRotate = Value;
    if (TqvPDDictionary* dict = Dict()) {
        TqvPDBaseObject* r = dict->LookUp("Rotate");
        if (r && r->IsInteger() && r->IsDirect())
            static_cast<TqvPDInteger*>(r)->SetValue(Value);
        else
            dict->SetKeyValue("Rotate", std::make_unique<TqvPDInteger>(Value));
        dict->SetIsChanged(true);
    }
}

TqvPDAnnotType TqvPDAnnot::GetAnnotType()
{
    TqvPDDictionary* dict = Dict();
    if (TqvPDBaseObject* s = dict ? dict->LookUp("Subtype") : nullptr; s && s->IsName()) {
        TqvPDAnnotType type;
        if (AnnotTypeOfName(static_cast<TqvPDName*>(s)->GetValue(), type))
            return type;
    }
    return FAnnotType;
}

// The page is not owned, and only a page that was found is kept; a null result is looked up again
// next time.
TqvPDElement* TqvPDAnnot::GetPage()
{
    if (FPage)
        return FPage;
    TqvPDDictionary* dict = Dict();
    if (!dict)
        return nullptr;
    // When /P is present it decides alone: if the document finds no page for it, the parent
    // element is not tried and the result is nullptr.
    if (TqvPDBaseObject* p = dict->LookupRefObj("P"))
        FPage = FParentDoc ? FParentDoc->GetPageByIndRef(p) : nullptr;
    else
        FPage = dynamic_cast<TqvPDPage*>(FParentElement);
    return FPage;
}

// The list is created even when there is no /A, so the dictionary is read only once and an /A
// added afterwards does not appear.
std::vector<std::unique_ptr<TqvPDAction>>& TqvPDAnnot::GetActions()
{
    if (!FActions) {
        FActions = std::make_unique<std::vector<std::unique_ptr<TqvPDAction>>>();
        TqvPDDictionary* dict = Dict();
        if (TqvPDBaseObject* a = dict ? dict->LookUp("A") : nullptr)
            FActions->push_back(TqvPDAction::MakeAction(FParentDoc, this, a));
    }
    return *FActions;
}

TqvPDAction* TqvPDAnnot::GetAdditionalAction()
{
    TqvPDDictionary* dict = Dict();
    if (!FAdditionalAction && dict)
        if (TqvPDBaseObject* aa = dict->LookUp("AA"))
            FAdditionalAction = TqvPDAction::MakeAction(FParentDoc, this, aa);
    return FAdditionalAction.get();
}

// Made on first use and then kept; without a dictionary nothing is made, so a later call can still
// succeed.
TqvPDAppearanceStream* TqvPDAnnot::GetNormalAP()
{
    if (!FNormalAP && Dict())
        FNormalAP = std::make_unique<TqvPDAppearanceStream>(FParentDoc, FBaseObject, AnsiString());
    return FNormalAP.get();
}

TqvPDOCMD* TqvPDAnnot::GetOCMDL()
{
    TqvPDDictionary* dict = Dict();
    if (FOCMD || !dict)
        return FOCMD.get();
    TqvPDBaseObject* value = dict->LookUp("OC");
    // An entry holding null means the same as no entry in PDF, so it must not reach the exception
    // below.
    if (!value || value->IsNull())
        return nullptr;
    TqvPDDictionary* oc = AsDict(value);
    // A group or a membership dictionary; one that lost its /Type is known by its own entries.
    const bool untyped = oc && !oc->LookUp("Type");
    const bool optional = oc && (oc->IsDict("OCG") || oc->IsDict("OCMD") ||
                                 (untyped && (oc->LookUp("Name") || oc->LookUp("OCGs") || oc->LookUp("VE"))));
    if (!optional)
        throw PDModelException::ExBadAnnot();
    FOCMD = std::make_unique<TqvPDOCMD>(FParentDoc, this, oc);
    return FOCMD.get();
}

void TqvPDAnnot::Display(TqvPDExportDevice* OutDev, double hDPI, double vDPI)
{
    TqvPDAppearanceStream* ap = GetNormalAP();
    TqvPDForm* form = ap ? ap->GetFormXObject() : nullptr;
    TqvPDRect* bbox = form ? form->GetBBox() : nullptr;
    if (!OutDev || !form || !bbox)
        return;
    // A copy, so that widening it for the matrix does not alter the form's own /BBox.
    TqvPDRect box(bbox->GetLeft(), bbox->GetTop(), bbox->GetRight(), bbox->GetBottom());
    // The page is the box around the form's box as its matrix places it (turned forms included).
    if (TqvPDMatrix* m = form->GetMatrix()) {
        // All four corners are needed because a turn changes which ones lie outermost. A square
        // from 0 0 to 100 100 turned by 45 degrees sends both of these corners to x = 0; only the
        // other two show that it reaches from about -70.7 to 70.7.
        double xs[4], ys[4];
        m->Transform(bbox->GetLeft(), bbox->GetTop(), xs[0], ys[0]);
        m->Transform(bbox->GetRight(), bbox->GetTop(), xs[1], ys[1]);
        m->Transform(bbox->GetRight(), bbox->GetBottom(), xs[2], ys[2]);
        m->Transform(bbox->GetLeft(), bbox->GetBottom(), xs[3], ys[3]);
        box.SetValues(*std::min_element(xs, xs + 4), *std::min_element(ys, ys + 4), *std::max_element(xs, xs + 4),
                      *std::max_element(ys, ys + 4));
    }
    TqvPDState state(hDPI, vDPI, 0, &box);
    OutDev->StartPage(1, &state);
    // A page that was started must be ended even when drawing throws; the exception then goes on
    // to the caller.
    try {
        OutDev->DrawFormXObject(&state, form);
    } catch (...) {
        OutDev->EndPage();
        throw;
    }
    OutDev->EndPage();
}

void TqvPDAnnot::Update()
{
    TqvPDDictionary* dict = Dict();
    TqvPDBaseObject* parent = FParentElement ? FParentElement->GetBaseObject() : nullptr;
    if (!dict || !parent)
        return;
    // The old entry is removed first so that only one /Parent remains. The new one is a reference
    // by object and generation number, so the parent's object must be an indirect one.
    dict->Remove("Parent");
    dict->Add("Parent", std::make_unique<TqvPDIndirectRef>(TqvObjNum(parent->GetObjNumber()),
                                                          TqvGenNum(parent->GetGenNumber())));
}

} // namespace qv
