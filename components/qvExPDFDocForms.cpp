// Form fields of the extended document component through wrappers, and form flattening: a
// field's appearance drawn into the page where the page shows it (its value as page text when it
// has none), then the field removed.
#include <algorithm>
#include <cctype>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <optional>
#include <unordered_set>
#include <vector>

#include <QString>

#include "authoring/PDAppearanceStream.h"
#include "authoring/PDFormCheckBox.h"
#include "authoring/PDFormPushButton.h"
#include "authoring/PDFormRadioButton.h"
#include "authoring/PDFormTextField.h"
#include "authoring/PDRadioItem.h"
#include "authoring/PDSignatureField.h"
#include "components/qvExPDFDoc.h"
#include "core/PDArray.h"
#include "core/PDBaseDoc.h"
#include "core/PDDocument.h"
#include "authoring/PDFormField.h"
#include "platform/base/ConvertError.h"
#include "core/PDName.h"
#include "core/PDDictionary.h"
#include "core/PDCatalog.h"
#include "core/PDInteger.h"
#include "core/PDRect.h"
#include "core/PDStream.h"
#include "core/Utils/qvMethods.h"
#include "fonts/FontProcessor.h"
#include "fonts/PD8bitFont.h"
#include "fonts/PDFont.h"
#include "fonts/qvFont.h"
#include "graphics/PDForm.h"
#include "graphics/PDMatrix.h"
#include "graphics/PDPage.h"
#include "platform/base/AnsiCodePage.h"

namespace qv {

EFieldNotFound::EFieldNotFound(const AnsiString& Name) : EAcroFormError("Field (" + Name + ") does not exist") {}

namespace {

// A name as compared: letter case does not count, in any script.
WideString FoldedName(const WideString& S)
{
    return QString::fromStdU16String(S).toCaseFolded().toStdU16String();
}

// Where field number FieldNo (from 1) sits: its page and its index there.
struct TFieldPlace {
    int Page = 0;
    int Index = 0;
    TqvPDFormField* Field = nullptr;
};

TFieldPlace PlaceOf(TqvPDDocument* Doc, int PageCount, int FieldNo)
{
    if (!Doc || FieldNo < 1)
        return {};
    for (int p = 1; p <= PageCount; ++p) {
        TqvPDPage* page = Doc->GetPage(p);
        if (!page)
            continue;
        const int n = page->GetFormFieldCount();
        if (FieldNo <= n)
            return {p, FieldNo, page->GetFormField(FieldNo)};
        FieldNo -= n;
    }
    return {};
}

} // namespace

std::unique_ptr<TqvPDFFormField> TqvExPDFDocument::GetPDFFormField(int FieldNo)
{
    const auto lock = LockDocument();
    try {
        const TFieldPlace place = PlaceOf(GetPDDocument(), GetPageCount(), FieldNo);
        return WrapFormField(place.Field, place.Page);
    } catch (const std::exception&) {
        return nullptr;
    }
}

int TqvExPDFDocument::FindFieldNumber(const AnsiString& FieldName, bool Qualified, int After)
{
    TqvPDDocument* doc = GetPDDocument();
    if (!doc)
        return 0;
    const WideString wanted = FoldedName(FieldNameArgument(FieldName));
    int number = 0;
    for (int p = 1; p <= GetPageCount(); ++p) {
        TqvPDPage* page = doc->GetPage(p);
        if (!page)
            continue;
        for (int i = 1; i <= page->GetFormFieldCount(); ++i) {
            ++number;
            if (number <= After)
                continue;
            TqvPDFormField* field = page->GetFormField(i);
            if (!field)
                continue;
            if (FoldedName(field->GetFieldNameText()) == wanted ||
                (Qualified && FoldedName(field->GetFullQualifiedName()) == wanted))
                return number;
        }
    }
    return 0;
}

std::unique_ptr<TqvPDFFormField> TqvExPDFDocument::GetPDFFormField(const AnsiString& FieldName)
{
    const auto lock = LockDocument();
    if (!GetPDDocument())
        return nullptr;
    for (int n = FindFieldNumber(FieldName, true, 0); n > 0; n = FindFieldNumber(FieldName, true, n))
        if (auto w = GetPDFFormField(n))
            return w;
    throw EFieldNotFound(FieldName);
}

std::unique_ptr<TqvPDFFormList> TqvExPDFDocument::GetPDFFormFieldsByName(const AnsiString& FieldName)
{
    const auto lock = LockDocument();
    if (!GetPDDocument())
        return nullptr;
    auto list = std::make_unique<TqvPDFFormList>();
    for (int n = FindFieldNumber(FieldName, true, 0); n > 0; n = FindFieldNumber(FieldName, true, n))
        if (auto w = GetPDFFormField(n))
            list->Add(std::move(w));
    if (list->GetCount() == 0)
        throw EFieldNotFound(FieldName);
    return list;
}

std::unique_ptr<TqvFormField> TqvExPDFDocument::GetFormField(int FieldNo)
{
    const auto lock = LockDocument();
    try {
        const TFieldPlace place = PlaceOf(GetPDDocument(), GetPageCount(), FieldNo);
        if (!place.Field)
            return nullptr;
        auto record = std::make_unique<TqvFormField>();
        record->SetFormField(place.Field, place.Page);
        return record;
    } catch (const std::exception&) {
        return nullptr;
    }
}

std::unique_ptr<TqvFormField> TqvExPDFDocument::GetFormField(const AnsiString& FieldName)
{
    const auto lock = LockDocument();
    if (!GetPDDocument())
        return nullptr;
    if (const int n = FindFieldNumber(FieldName, false, 0))
        if (auto record = GetFormField(n))
            return record;
    throw EFieldNotFound(FieldName);
}

bool TqvExPDFDocument::GetIsDocumentSigned()
{
    const auto lock = LockDocument();
    TqvPDDocument* doc = GetPDDocument();
    if (!doc)
        return false;
    if (doc->GetIsSigned())
        return true;
    for (int p = 1; p <= GetPageCount(); ++p) {
        TqvPDPage* page = doc->GetPage(p);
        if (!page)
            continue;
        for (int i = 1; i <= page->GetFormFieldCount(); ++i)
            if (auto* sig = dynamic_cast<TqvPDSignatureField*>(page->GetFormField(i)); sig && sig->GetSignature())
                return true;
    }
    return false;
}

bool TqvExPDFDocument::AddFormField(TqvPDFFormField& AFormField, int APageNumber)
{
    const auto lock = LockDocument();
    TqvPDDocument* doc = GetPDDocument();
    if (!doc)
        return false;
    AFormField.SetMeasurementUnit(muPoints);
    if (!doc->AddFormField(AFormField.GetFormField(), APageNumber))
        return false;
    MarkPageChanged(APageNumber);
    return true;
}

// ---- Signing ----

namespace {

struct TSignatureArgs {
    TqvPDRect Rect;
    AnsiString Name;
    TqvPDFDateFields Time;
    int Options = 0;
    TqvPDColorValue Background;
    std::unique_ptr<TqvFont> Font;
};

void SignatureArgs(TSignatureArgs& a, TqvMeasurementUnit Unit, double TimeStamp, const AnsiString& FieldName,
                   const TqvRect& Bounds, qvExPDFDoc::TqvDisplayTextOptions Options, TColor Background,
                   const TFont* Font)
{
    a.Background = ValueOfColor(Background);
    if (Bounds.Left != 0 || Bounds.Top != 0 || Bounds.Right != 0 || Bounds.Bottom != 0)
        a.Rect.SetValues(ConvertToPoints(Unit, Bounds.Left), ConvertToPoints(Unit, Bounds.Top),
                         ConvertToPoints(Unit, Bounds.Right), ConvertToPoints(Unit, Bounds.Bottom));
    else
        a.Rect.SetValues(0, 0, 0, 0);
    a.Name = FieldName.empty() ? AnsiString("Signature") : FieldName;
    a.Time = FieldsOfDateTime(TimeStamp);
    a.Options = SigDisplayOptionsOf(Options);
    if (Font)
        a.Font = std::make_unique<TqvFont>(Font->Name, static_cast<int>(std::nearbyint(Font->Size)), Font->Style,
                                           Font->Color);
}

} // namespace

void TqvExPDFDocument::AddSignature(const AnsiString& PFXFileName, const AnsiString& PFXPassword, double TimeStamp,
                                    const AnsiString& Reason, const AnsiString& Location,
                                    const AnsiString& ContactInfo, int PageNumber, const AnsiString& FieldName,
                                    const TqvRect& FieldBounds, qvExPDFDoc::TqvDisplayTextOptions DisplayTextOptions,
                                    TColor BackgroundColor, const TFont* Font)
{
    const auto lock = LockDocument();
    TqvPDDocument* doc = GetPDDocument();
    if (!doc)
        return;
    TSignatureArgs a;
    SignatureArgs(a, GetMeasurementUnit(), TimeStamp, FieldName, FieldBounds, DisplayTextOptions, BackgroundColor,
                  Font);
    doc->AddSignature(PFXFileName, PFXPassword, PageNumber, a.Rect, a.Name, Reason, Location, ContactInfo, a.Time,
                      a.Options, a.Background, a.Font.get());
    MarkPageChanged(PageNumber);
}

void TqvExPDFDocument::AddSignature(const AnsiString& PFXFileName, const AnsiString& PFXPassword,
                                    const AnsiString& Reason, const AnsiString& Location,
                                    const AnsiString& ContactInfo, int PageNumber, const AnsiString& FieldName)
{
    AddSignature(PFXFileName, PFXPassword, 0.0, Reason, Location, ContactInfo, PageNumber, FieldName, TqvRect{}, {},
                 clWhite, nullptr);
}

void TqvExPDFDocument::AddSignature(const AnsiString& PFXFileName, const AnsiString& PFXPassword,
                                    const AnsiString& Reason, const AnsiString& Location,
                                    const AnsiString& ContactInfo, int PageNumber, const AnsiString& FieldName,
                                    const TqvRect& FieldBounds, qvExPDFDoc::TqvDisplayTextOptions DisplayTextOptions,
                                    TColor BackgroundColor, const TFont* Font)
{
    AddSignature(PFXFileName, PFXPassword, 0.0, Reason, Location, ContactInfo, PageNumber, FieldName, FieldBounds,
                 DisplayTextOptions, BackgroundColor, Font);
}

void TqvExPDFDocument::AddSignature(const AnsiString& PFXFileName, const AnsiString& PFXPassword, double TimeStamp,
                                    const AnsiString& Reason, const AnsiString& Location,
                                    const AnsiString& ContactInfo, int PageNumber, const AnsiString& FieldName)
{
    AddSignature(PFXFileName, PFXPassword, TimeStamp, Reason, Location, ContactInfo, PageNumber, FieldName, TqvRect{},
                 {}, clWhite, nullptr);
}

void TqvExPDFDocument::AddSignatureUsingCertStore(const WideString& ACertStoreName, const WideString& ACertName,
                                                  double ATimeStamp, const AnsiString& AReason,
                                                  const AnsiString& ALocation, const AnsiString& AContactInfo,
                                                  int APageNumber, const AnsiString& AFieldName,
                                                  const TqvRect& AFieldBounds,
                                                  qvExPDFDoc::TqvDisplayTextOptions ADisplayTextOptions,
                                                  TColor ABackgroundColor, const TFont* AFont)
{
    const auto lock = LockDocument();
    TqvPDDocument* doc = GetPDDocument();
    if (!doc)
        return;
    TSignatureArgs a;
    SignatureArgs(a, GetMeasurementUnit(), ATimeStamp, AFieldName, AFieldBounds, ADisplayTextOptions,
                  ABackgroundColor, AFont);
    doc->AddSignatureUsingCertStore(ACertStoreName, ACertName, APageNumber, a.Rect, a.Name, AReason, ALocation,
                                    AContactInfo, a.Time, a.Options, a.Background, a.Font.get());
    MarkPageChanged(APageNumber);
}

void TqvExPDFDocument::AddSignatureUsingCertStore(const WideString& ACertStoreName, const WideString& ACertName,
                                                  const AnsiString& AReason, const AnsiString& ALocation,
                                                  const AnsiString& AContactInfo, int APageNumber,
                                                  const AnsiString& AFieldName)
{
    AddSignatureUsingCertStore(ACertStoreName, ACertName, 0.0, AReason, ALocation, AContactInfo, APageNumber,
                               AFieldName, TqvRect{}, {}, clWhite, nullptr);
}

void TqvExPDFDocument::AddSignatureUsingCertStore(const WideString& ACertStoreName, const WideString& ACertName,
                                                  const AnsiString& AReason, const AnsiString& ALocation,
                                                  const AnsiString& AContactInfo, int APageNumber,
                                                  const AnsiString& AFieldName, const TqvRect& AFieldBounds,
                                                  qvExPDFDoc::TqvDisplayTextOptions ADisplayTextOptions,
                                                  TColor ABackgroundColor, const TFont* AFont)
{
    AddSignatureUsingCertStore(ACertStoreName, ACertName, 0.0, AReason, ALocation, AContactInfo, APageNumber,
                               AFieldName, AFieldBounds, ADisplayTextOptions, ABackgroundColor, AFont);
}

void TqvExPDFDocument::AddSignatureUsingCertStore(const WideString& ACertStoreName, const WideString& ACertName,
                                                  double ATimeStamp, const AnsiString& AReason,
                                                  const AnsiString& ALocation, const AnsiString& AContactInfo,
                                                  int APageNumber, const AnsiString& AFieldName)
{
    AddSignatureUsingCertStore(ACertStoreName, ACertName, ATimeStamp, AReason, ALocation, AContactInfo, APageNumber,
                               AFieldName, TqvRect{}, {}, clWhite, nullptr);
}

// ---- Flattening ----

namespace {

// Measures texts in points the way the text watermark writes them: in the simple font made for
// writing (standard-font widths for the standard names, else the installed face).
class TTextMeter {
public:
    TTextMeter(TqvPDDocument* Doc, const TFont& Font)
        : FModel(Font.Name, 0, Font.Style, Font.Color), FFont(Font)
    {
        FModel.SetPointSize(Font.Size);
        FFont.Size = FModel.GetPointSize();
        if (Doc)
            FMeter = std::make_unique<TqvPD8bitFont>(Doc, nullptr, FModel);
    }
    double Width(const AnsiString& Text)
    {
        return FMeter ? FMeter->GetWidth(Text, FFont) : TqvPDFont::MeasureWrittenText(nullptr, Text, FFont).Width;
    }
    double Height(const AnsiString& Text)
    {
        return FMeter ? FMeter->GetHeight(Text, FFont) : TqvPDFont::MeasureWrittenText(nullptr, Text, FFont).Height;
    }

private:
    TqvFont FModel;
    TFont FFont;
    std::unique_ptr<TqvPD8bitFont> FMeter;
};

// What a field's /DA text sets: the font (its /DR name resolved to /BaseFont), size and colour.
struct TDefaultAppearance {
    AnsiString Font;
    double Size = -1;
    bool HasColor = false;
    TColor Color = 0;
};

TDefaultAppearance ReadDefaultAppearance(TqvPDDocument* Doc, TqvPDFormField* Field)
{
    TDefaultAppearance out;
    TqvPDDictionary* form = nullptr;
    if (TqvPDCatalog* catalog = Doc ? Doc->GetCatalog() : nullptr)
        if (TqvPDDictionary* c = FieldDictOf(catalog->GetBaseObject()))
            form = FieldDictOf(c->LookUp("AcroForm"));
    const AnsiString text = WideToAnsi(DefaultAppearanceText(Field->Dict(), form));
    if (text.empty())
        return out;
    std::vector<AnsiString> operands;
    size_t i = 0;
    auto number = [&](size_t back) {
        if (operands.size() < back)
            return 0.0;
        try {
            return StrToFloatDot(operands[operands.size() - back]);
        } catch (const std::exception&) {
            return 0.0;
        }
    };
    while (i < text.size()) {
        while (i < text.size() && std::isspace(static_cast<unsigned char>(text[i])))
            ++i;
        const size_t start = i;
        while (i < text.size() && !std::isspace(static_cast<unsigned char>(text[i])))
            ++i;
        if (start == i)
            break;
        const AnsiString token = text.substr(start, i - start);
        if (token == "Tf" && operands.size() >= 2) {
            out.Size = number(1);
            AnsiString tag = operands[operands.size() - 2];
            if (!tag.empty() && tag[0] == '/')
                tag.erase(0, 1);
            out.Font = tag;
            TqvPDDictionary* dr = form ? FieldDictOf(form->LookUp("DR")) : nullptr;
            TqvPDDictionary* fonts = dr ? FieldDictOf(dr->LookUp("Font")) : nullptr;
            TqvPDDictionary* font = fonts ? FieldDictOf(fonts->LookUp(tag)) : nullptr;
            if (TqvPDBaseObject* base = font ? font->LookUp("BaseFont") : nullptr; base && base->IsName())
                out.Font = static_cast<TqvPDName*>(base)->GetValue();
        } else if (token == "g") {
            const uint8_t v = static_cast<uint8_t>(std::clamp(number(1), 0.0, 1.0) * 255 + 0.5);
            out.Color = RGBToColor(v, v, v);
            out.HasColor = true;
        } else if (token == "rg") {
            auto c = [&](size_t back) { return static_cast<uint8_t>(std::clamp(number(back), 0.0, 1.0) * 255 + 0.5); };
            out.Color = RGBToColor(c(3), c(2), c(1));
            out.HasColor = true;
        } else if (!token.empty() && (std::isdigit(static_cast<unsigned char>(token[0])) || token[0] == '/' ||
                                      token[0] == '.' || token[0] == '-')) {
            operands.push_back(token);
            continue;
        }
        operands.clear();
    }
    return out;
}

// The character of a check box or radio symbol in ZapfDingbats.
const char* SymbolChar(TqvSelectionSymbol Symbol)
{
    switch (Symbol) {
    case csCircle: return "l";
    case csCross: return "6";
    case csDiamond: return "u";
    case csSquare: return "n";
    case csStar: return "H";
    default: return "4";
    }
}

// Where a widget lies on its page as seen (top-left based points, the page's /Rotate and visible
// box applied): from its own /Rect, else from the last kid with one. False without any.
bool SeenWidgetRect(TqvPDPage* Page, TqvPDBaseObject* Widget, double& X1, double& Y1, double& X2, double& Y2)
{
    TqvPDDictionary* dict = FieldDictOf(Widget);
    if (!dict || !Page)
        return false;
    auto* rect = dynamic_cast<TqvPDArray*>(dict->LookUp("Rect"));
    if (!rect)
        if (auto* kids = dynamic_cast<TqvPDArray*>(dict->LookUp("Kids")))
            for (int i = kids->GetLength() - 1; i >= 0 && !rect; --i)
                if (TqvPDDictionary* kid = FieldDictOf(kids->Get(i)))
                    rect = dynamic_cast<TqvPDArray*>(kid->LookUp("Rect"));
    if (!rect || rect->GetLength() < 4)
        return false;
    const TqvPDRect stored(rect);
    TqvPDRect seen;
    Page->SeenRectOf(TqvPDRect(std::min(stored.GetLeft(), stored.GetRight()), std::min(stored.GetTop(), stored.GetBottom()),
                               std::max(stored.GetLeft(), stored.GetRight()), std::max(stored.GetTop(), stored.GetBottom())),
                     seen);
    X1 = seen.GetLeft();
    Y1 = seen.GetTop();
    X2 = seen.GetRight();
    Y2 = seen.GetBottom();
    return true;
}

// Whether a button widget shows an on state (its /AS is not Off); nothing when it has no /AS.
std::optional<bool> WidgetState(TqvPDFormField* Field)
{
    TqvPDDictionary* dict = FieldDictOf(Field->GetBaseObject());
    TqvPDBaseObject* as = dict && !dict->LookUp("Kids") ? dict->LookUp("AS") : nullptr;
    if (!as || !as->IsName())
        return std::nullopt;
    return static_cast<TqvPDName*>(as)->GetValue() != "Off";
}

// /F bits of widgets the page does not show on screen: what a flattened page would show.
constexpr int64_t kHiddenWidgetFlags = 1 | 2 | 32; // Invisible, Hidden, NoView
// /Kids nesting followed when a field listed on the page stands for its widgets.
constexpr int kMaxWidgetKidsDepth = 32;

int64_t WidgetFlags(TqvPDDictionary* Widget)
{
    TqvPDBaseObject* f = Widget->LookUp("F");
    return f && f->IsInteger() ? static_cast<TqvPDInteger*>(f)->GetValue() : 0;
}

// The widgets a field object of the page stands for: its own dictionary, or for a field listed
// with widget kids, those kids (as the page display walks them), each once.
void CollectWidgets(TqvPDDictionary* Dict, int Depth, std::unordered_set<const TqvPDBaseObject*>& Seen,
                    std::vector<TqvPDDictionary*>& Out)
{
    if (!Dict || Depth > kMaxWidgetKidsDepth || !Seen.insert(Dict).second)
        return;
    if (auto* kids = dynamic_cast<TqvPDArray*>(Dict->LookUp("Kids"))) {
        for (int i = 0; i < kids->GetLength(); ++i)
            CollectWidgets(FieldDictOf(kids->Get(i)), Depth + 1, Seen, Out);
        return;
    }
    Out.push_back(Dict);
}

// Whether a widget carries an appearance dictionary of its own or, without one, its field's.
bool HasAppearanceDict(TqvPDDictionary* Widget)
{
    if (FieldDictOf(Widget->LookUp("AP")))
        return true;
    TqvPDDictionary* parent = FieldDictOf(Widget->LookUp("Parent"));
    return parent && parent != Widget && FieldDictOf(parent->LookUp("AP"));
}

// Whether a widget's normal appearance holds a text object (an appearance left for readers to
// make again often holds none, however filled its field is).
bool AppearanceShowsText(TqvPDDocument* Doc, TqvPDDictionary* Widget)
{
    TqvPDAppearanceStream appearance(Doc, Widget, AnsiString());
    TqvPDForm* form = appearance.GetFormXObject();
    auto* stream = form ? dynamic_cast<TqvPDStream*>(form->GetBaseObject()) : nullptr;
    if (!stream)
        return false;
    // Bounded: a text object begins early in any field's appearance.
    const Bytes data = stream->ReadAll(1 << 20);
    for (size_t i = 0; i + 1 < data.size(); ++i)
        if (data[i] == 'B' && data[i + 1] == 'T' && (i == 0 || PDFCharClasses[data[i - 1]] != 0) &&
            (i + 2 == data.size() || PDFCharClasses[data[i + 2]] != 0))
            return true;
    return false;
}

// Draws the normal appearance of each widget of Field that the page shows into the page's
// content, where the page display draws it (the form placed by its box and matrix onto /Rect, in
// the page's user space, so the page's turn applies to it as to everything else); the first
// drawing opens an overlay over the page's own content (Overlay tells). A field given a value
// here, and a text or choice field with a value whose appearance is missing, or shows no text in
// a form that asks for new appearances, gets its generated appearance first. False when no widget has
// an appearance and none is hidden: then the value is drawn as text.
bool FlattenAppearances(TqvPDDocument* Doc, TqvPDPage* Page, TqvPDFormField* Field, bool& Overlay)
{
    TqvPDDictionary* dict = FieldDictOf(Field->GetBaseObject());
    if (!Doc || !Page || !dict)
        return false;
    std::unordered_set<const TqvPDBaseObject*> seen;
    std::vector<TqvPDDictionary*> widgets;
    CollectWidgets(dict, 0, seen, widgets);
    const TqvFormFieldType kind = Field->GetFormFieldType();
    const bool valued = kind == qv::ftText || kind == qv::ftComboBox || kind == qv::ftListBox;
    if (valued && widgets.size() == 1 && widgets[0] == dict && !(WidgetFlags(dict) & kHiddenWidgetFlags)) {
        if (!HasAppearanceDict(dict)) {
            // Read now, so that the preparation sees the value and makes the look a save makes;
            // a choice gets one made only when asked (else its border alone would be drawn).
            if (!Field->GetValue().empty() && kind != qv::ftText)
                Field->SetChanged(true);
        } else if (Field->GetNeedAppearances() && !Field->GetValue().empty() && !AppearanceShowsText(Doc, dict))
            // The form asks readers for new appearances, and this one does not show the value.
            Field->SetChanged(true);
    }
    Field->PrepareAP();
    bool handled = false;
    for (TqvPDDictionary* widget : widgets) {
        if (WidgetFlags(widget) & kHiddenWidgetFlags) {
            handled = true;
            continue;
        }
        TqvPDAppearanceStream appearance(Doc, widget, AnsiString());
        TqvPDForm* form = appearance.GetFormXObject();
        if (!form)
            continue;
        handled = true;
        TqvPDMatrix placed;
        TqvPDBaseObject* stream = form->GetBaseObject();
        // An empty box draws nothing, as on screen.
        if (!stream || !appearance.GetPlacement(placed))
            continue;
        // A look made from the widget's colours belongs to no document yet: the page gets a copy.
        if (stream->IsDirect() || stream->GetObjNumber() == 0)
            stream = Doc->AddNewObject(stream->Clone());
        if (!Overlay) {
            Page->SetRenderMode(rmOverLay);
            Overlay = true;
        }
        Page->DrawForm(stream, placed);
    }
    return handled;
}

} // namespace

double TqvExPDFDocument::TextWidth(const AnsiString& Text, const TFont& Font)
{
    return TTextMeter(GetPDDocument(), Font).Width(Text);
}

AnsiString TqvExPDFDocument::WrapText(const AnsiString& Text, int MaxLines, const TFont& Font, double Width)
{
    static constexpr const char* kSeparators = " ,-.:;";
    auto isSeparator = [](char c) { return c != 0 && std::strchr(kSeparators, c) != nullptr; };
    TFont small = Font;
    small.Size = Font.Size - 2;
    TTextMeter meter(GetPDDocument(), small);
    AnsiString result, piece;
    double running = 0;
    int lines = 0;
    for (size_t i = 0; i < Text.size(); ++i) {
        const char c = Text[i];
        piece += c;
        if (c == '\r') {
            result += piece;
            piece.clear();
            if (++lines > MaxLines)
                break;
            running = 0;
        } else {
            running += meter.Width(AnsiString(1, c));
            if (isSeparator(c)) {
                result += piece;
                piece.clear();
            }
        }
        if (running >= Width) {
            const bool nextIsSeparator = i + 1 < Text.size() && isSeparator(Text[i + 1]);
            running = nextIsSeparator ? 0 : meter.Width(piece);
            if (lines >= MaxLines)
                break;
            result += "\r\n" + piece;
            piece.clear();
            ++lines;
        }
    }
    return result + piece;
}

void TqvExPDFDocument::DrawFieldText(TqvFormField& F, const WideString& Text, const TFont& Font, double X1, double Y1,
                                     double X2, double Y2)
{
    TqvTextWatermarkTemplate tmpl;
    tmpl.SetOverlay(true);
    tmpl.SetOpacityStroke(100);
    tmpl.SetText(Text);
    // Lines are placed by the widest, as the watermark measures them.
    double width = 0;
    std::vector<AnsiString> lines;
    SplitTextLines(WideToAnsi(Text), lines);
    for (const AnsiString& line : lines)
        width = std::max(width, TextWidth(line, Font));
    double X;
    switch (F.GetJustification()) {
    case qvCstPDFDoc::fjRightJustified: X = X2 - width - 2; break;
    case qvCstPDFDoc::fjCentered: X = (X2 - X1) / 2 + X1 - width / 2; break;
    default: X = X1 + 2; break;
    }
    // The rectangle is the field's as the page is seen, whatever its turn: top above bottom.
    const double base = std::min(Y1, Y2);
    // Half the size below the top edge, but never so low that the line leaves the field when
    // it fits (a field lower than one and a half lines would show its text under it).
    double Y = base + Font.Size / 2 - 1;
    const double bottom = std::max(Y1, Y2);
    const double lineHeight = TTextMeter(GetPDDocument(), Font).Height("Xg");
    if (Y + lineHeight > bottom)
        Y = std::max(base, bottom - lineHeight);
    tmpl.SetX(X);
    tmpl.SetY(Y);
    tmpl.SetFont(Font);
    const TqvMeasurementUnit unit = GetMeasurementUnit();
    SetMeasurementUnit(muPoints);
    try {
        if (F.GetVisible() && !F.GetAdditionalPreferences().Contains(qvExPDFDoc::afpHidden))
            InsertWatermark(tmpl, std::to_string(F.GetPageNum()));
    } catch (...) {
        SetMeasurementUnit(unit);
        throw;
    }
    SetMeasurementUnit(unit);
}

void TqvExPDFDocument::FlattenField(TqvFormField& F)
{
    bool overlay = false;
    FlattenField(F, overlay);
}

void TqvExPDFDocument::FlattenField(TqvFormField& F, bool& Overlay)
{
    FFlag = false;
    TqvPDFormField* field = F.GetFormField();
    if (!field)
        return;
    const int pageNo = F.GetPageNum();
    TqvPDPage* page = GetPDDocument() ? GetPDDocument()->GetPage(pageNo) : nullptr;
    // What the page shows of the field stays as it looks; only a widget without any appearance
    // has its value drawn as text.
    if (FlattenAppearances(GetPDDocument(), page, field, Overlay)) {
        MarkPageChanged(pageNo);
        return;
    }
    // A password is drawn as its appearance shows it, never in clear.
    const WideString value = field->WithholdsValue() ? MaskedText(F.GetFieldValue()) : F.GetFieldValue();
    // One convention from here on: the page as seen, as the canvas that draws the value takes it.
    double X1 = 0, Y1 = 0, X2 = 0, Y2 = 0;
    if (!SeenWidgetRect(page, field->GetBaseObject(), X1, Y1, X2, Y2))
        return;

    TqvFontInfo* info = F.GetDefaultFont();
    TFont font;
    font.Name = info->GetName();
    font.Size = info->GetActualSize();
    font.Color = StringToColor(info->GetColor());
    if (TqvFont* own = field->GetFont())
        font.Style = own->GetStyle();
    // The field's /DA decides where it speaks: its font, size (0: automatic) and colour.
    const TDefaultAppearance da = ReadDefaultAppearance(GetPDDocument(), field);
    if (!da.Font.empty())
        font.Name = da.Font;
    // A fractional size is drawn as asked.
    if (da.Size >= 0)
        font.Size = da.Size;
    if (da.HasColor)
        font.Color = da.Color;

    if (auto* text = dynamic_cast<TqvPDFormTextField*>(field)) {
        const double W = std::fabs(X1 - X2);
        const double fieldHeight = std::fabs(Y1 - Y2);
        const AnsiString bytes = WideToAnsi(value);
        if (font.Size <= 0) {
            // Size 0 is automatic: the largest whole size up to 12 whose line, where it is
            // drawn, fits the field's height.
            font.Size = 12;
            while (font.Size > 3) {
                const double lineHeight = TTextMeter(GetPDDocument(), font).Height("Xg");
                if (font.Size / 2 - 1 + lineHeight <= fieldHeight)
                    break;
                font.Size -= 1;
            }
        }
        const double lineHeight = std::max(1.0, TTextMeter(GetPDDocument(), font).Height("Xg"));
        const int lines = std::abs(static_cast<int>(std::nearbyint(fieldHeight / lineHeight)));
        WideString shown = value;
        if (TextWidth(bytes, font) > W) {
            if (text->GetIsMultiLine()) {
                shown = AnsiToWide(WrapText(bytes, std::max(lines, 1), font, W));
            } else {
                while (TextWidth(bytes, font) > W && font.Size > 3)
                    font.Size -= 1;
            }
        }
        // One text per line: the watermark writes a text as one line.
        std::vector<AnsiString> parts;
        SplitTextLines(WideToAnsi(shown), parts);
        const double step = TTextMeter(GetPDDocument(), font).Height("Xg");
        for (size_t n = 0; n < parts.size(); ++n) {
            // Top-left coordinates: later lines lie lower, both edges move with them.
            const double dy = step * static_cast<double>(n);
            DrawFieldText(F, AnsiToWide(parts[n]), font, X1, Y1 + dy, X2, Y2 + dy);
        }
    } else if (auto* box = dynamic_cast<TqvPDFormCheckBox*>(field)) {
        if (WidgetState(field).value_or(box->GetIsChecked())) {
            font.Name = "ZapfDingbats";
            if (font.Size <= 0)
                font.Size = 8;
            DrawFieldText(F, AnsiToWide(SymbolChar(box->GetSymbol())), font, X1, Y1, X2, Y2);
        }
    } else if (auto* group = dynamic_cast<TqvPDFormRadioButton*>(field)) {
        // A widget of a group shows its own state; a field with widget kids its selected one.
        const int selected = group->GetSelectedItemIndex();
        const std::optional<bool> own = WidgetState(field);
        if (own ? *own : !value.empty() && selected >= 0) {
            if (TqvPDRadioItem* item = own ? nullptr : group->GetRadioItem(selected))
                SeenWidgetRect(page, item->GetBaseObject(), X1, Y1, X2, Y2);
            font.Name = "ZapfDingbats";
            if (font.Size <= 0)
                font.Size = 8;
            DrawFieldText(F, AnsiToWide(SymbolChar(group->GetSymbol())), font, X1, Y1, X2, Y2);
        }
    } else if (auto* button = dynamic_cast<TqvPDFormPushButton*>(field)) {
        // Only a caption the widget gives: one without is a bare hot spot, which shows nothing.
        TqvPDDictionary* widget = FieldDictOf(field->GetBaseObject());
        TqvPDDictionary* mk = widget ? FieldDictOf(widget->LookUp("MK")) : nullptr;
        if (TqvPDBaseObject* ca = mk ? mk->LookUp("CA") : nullptr; ca && ca->IsString())
            DrawFieldText(F, AnsiToWide(button->GetNormalCaption()), font, X1, Y1, X2, Y2);
    } else if (dynamic_cast<TqvPDSignatureField*>(field)) {
        // A signature draws nothing.
    } else {
        DrawFieldText(F, value, font, X1, Y1, X2, Y2);
    }
    // Drawn: a text watermark inserted later is placed as usual.
    FFlag = false;
}

void TqvExPDFDocument::FlattenFormFields(int FieldNo)
{
    const auto lock = LockDocument();
    FlattenWholeField(FieldNo);
}

void TqvExPDFDocument::FlattenFormFields(const AnsiString& FieldName)
{
    const auto lock = LockDocument();
    if (!GetPDDocument())
        return;
    // The field found (ignoring case) is the one removed, by its number.
    const int n = FindFieldNumber(FieldName, false, 0);
    if (n < 1 || !FlattenWholeField(n))
        throw EFieldNotFound(FieldName);
}

namespace {

// The object a page's field entry stands for as a field: the named node above a widget, else the
// widget itself. Widgets of one field share it.
TqvPDBaseObject* FieldObjectOf(TqvPDFormField* Field)
{
    if (!Field)
        return nullptr;
    TqvPDFormField* owner = Field->GetGroupParent() ? Field->GetGroupParent() : Field;
    return owner->GetBaseObject();
}

// What a field object is, kept apart from the object: a direct one removed from the tree is freed.
struct TFieldKey {
    const void* Direct = nullptr;
    uint32_t Number = 0;
    bool operator==(const TFieldKey&) const = default;
};

TFieldKey FieldKeyOf(const TqvPDBaseObject* Obj)
{
    if (!Obj)
        return {};
    return Obj->IsDirect() ? TFieldKey{Obj, 0} : TFieldKey{nullptr, Obj->GetObjNumber()};
}

// The index (from 1) of the first entry of Page that stands for the field; 0 when none.
int IndexOfField(TqvPDPage* Page, const TFieldKey& Field)
{
    for (int i = 1; Page && i <= Page->GetFormFieldCount(); ++i)
        if (FieldKeyOf(FieldObjectOf(Page->GetFormField(i))) == Field)
            return i;
    return 0;
}

} // namespace

bool TqvExPDFDocument::FlattenWholeField(int FieldNo)
{
    TqvPDDocument* doc = GetPDDocument();
    const TFieldPlace place = PlaceOf(doc, GetPageCount(), FieldNo);
    const TFieldKey target = FieldKeyOf(FieldObjectOf(place.Field));
    if (target == TFieldKey{})
        return false;
    // Each widget of the field is drawn into its own page before any goes: removing the field
    // takes all of them, and the one numbered may not be the one that shows the value.
    std::vector<int> pages{place.Page};
    // Drawing changes no page's fields: FieldNo still numbers the same widget afterwards.
    for (int p = 1; p <= GetPageCount(); ++p) {
        TqvPDPage* page = doc->GetPage(p);
        bool overlay = false, drawn = false;
        for (int i = 1; page && i <= page->GetFormFieldCount(); ++i) {
            TqvPDFormField* field = page->GetFormField(i);
            if (!(FieldKeyOf(FieldObjectOf(field)) == target))
                continue;
            TqvFormField record;
            record.SetFormField(field, p);
            FlattenField(record, overlay);
            drawn = true;
        }
        if (drawn && p != place.Page)
            pages.push_back(p);
    }
    // The first removal takes the field out of the tree and its widgets off the page numbered;
    // the others take the widgets the other pages list.
    RemoveFormField(FieldNo);
    for (size_t n = 1; n < pages.size(); ++n) {
        TqvPDPage* page = doc->GetPage(pages[n]);
        if (const int i = IndexOfField(page, target)) {
            page->RemoveFormField(i);
            MarkPageChanged(pages[n]);
        }
    }
    return true;
}

void TqvExPDFDocument::FlattenFormFieldsOnPage(const AnsiString& APageRange)
{
    const auto lock = LockDocument();
    TqvPDDocument* doc = GetPDDocument();
    if (!doc)
        return;
    TqvPageNumbers pages;
    ParsePageRange(APageRange, GetPageCount(), pages);
    for (int p : pages) {
        TqvPDPage* page = doc->GetPage(p);
        if (!page)
            continue;
        // Every widget is drawn before any is removed: removing one takes the others of its group
        // with it, and the chosen radio item may be one of them.
        const int count = page->GetFormFieldCount();
        // The appearances of a page go into one overlay over its content.
        bool overlay = false;
        for (int i = 1; i <= count; ++i) {
            TqvFormField record;
            record.SetFormField(page->GetFormField(i), p);
            if (record.GetFormField())
                FlattenField(record, overlay);
        }
        // Last first; the next one looked at is the last one left below.
        for (int i = page->GetFormFieldCount(); i >= 1; i = std::min(i - 1, page->GetFormFieldCount())) {
            page->RemoveFormField(i);
            MarkPageChanged(p);
        }
    }
}

} // namespace qv
