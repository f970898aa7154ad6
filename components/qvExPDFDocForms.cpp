// Form fields of the extended document component through wrappers, and form flattening: a
// field's value drawn as page text where the field was, then the field removed.
#include <algorithm>
#include <cctype>
#include <cmath>
#include <cstdio>
#include <cstring>

#include "authoring/PDFormCheckBox.h"
#include "authoring/PDFormPushButton.h"
#include "authoring/PDFormRadioButton.h"
#include "authoring/PDFormTextField.h"
#include "authoring/PDRadioItem.h"
#include "authoring/PDSignatureField.h"
#include "components/qvExPDFDoc.h"
#include "core/PDBaseDoc.h"
#include "core/PDDocument.h"
#include "core/PDRect.h"
#include "fonts/FontProcessor.h"
#include "fonts/PDFont.h"
#include "fonts/qvFont.h"
#include "graphics/PDPage.h"
#include "platform/base/AnsiCodePage.h"

namespace qv {

EFieldNotFound::EFieldNotFound(const AnsiString& Name) : EAcroFormError("Field (" + Name + ") does not exist") {}

namespace {

AnsiString Lower(AnsiString S)
{
    for (char& c : S)
        c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    return S;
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
    const AnsiString wanted = Lower(FieldName);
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
            if (Lower(field->GetFieldName()) == wanted ||
                (Qualified && Lower(WideToAnsi(field->GetFullQualifiedName())) == wanted))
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
    if (doc->GetBaseDoc() && doc->GetBaseDoc()->GetIsSigned())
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

// ---- Flattening ----

namespace {

// Width and height in points of a text in a font, through its installed face.
TqvPDFont::TqvTextExtent Extent(const AnsiString& Text, const TFont& Font)
{
    const TqvFont font(Font.Name, static_cast<int>(std::nearbyint(Font.Size)), Font.Style, Font.Color);
    uint8_t error = 0;
    TqvFontProcessor processor(&font, error);
    return TqvPDFont::MeasureWrittenText(error == 0 ? &processor : nullptr, Text, Font);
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

} // namespace

double TqvExPDFDocument::TextWidth(const AnsiString& Text, const TFont& Font)
{
    return Extent(Text, Font).Width;
}

AnsiString TqvExPDFDocument::WrapText(const AnsiString& Text, int MaxLines, const TFont& Font, double Width)
{
    static constexpr const char* kSeparators = " ,-.:;";
    auto isSeparator = [](char c) { return c != 0 && std::strchr(kSeparators, c) != nullptr; };
    TFont small = Font;
    small.Size = Font.Size - 2;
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
            running += TextWidth(AnsiString(1, c), small);
            if (isSeparator(c)) {
                result += piece;
                piece.clear();
            }
        }
        if (running >= Width) {
            const bool nextIsSeparator = i + 1 < Text.size() && isSeparator(Text[i + 1]);
            running = nextIsSeparator ? 0 : TextWidth(piece, small);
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
    double base;
    switch (GetPageRotate(F.GetPageNum())) {
    case 0:
    case 180: base = Y1 > Y2 ? std::fabs(Y2) : std::fabs(Y1); break;
    case 90:
    case 270: base = std::fabs(Y1); break;
    default: base = Y1; break;
    }
    tmpl.SetX(X);
    tmpl.SetY(base + Font.Size / 2 - 1);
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
    FFlag = false;
    TqvPDFormField* field = F.GetFormField();
    if (!field)
        return;
    const int pageNo = F.GetPageNum();
    const WideString value = F.GetFieldValue();
    const TqvRect crop = GetPageCropBox(pageNo, muPoints);
    const bool radio = dynamic_cast<TqvPDFormRadioButton*>(field) != nullptr;
    double X1 = 0, Y1 = 0, X2 = 0, Y2 = 0;
    if (!radio) {
        const TqvPDRect* R = field->GetRect();
        // The page's height in points, the unit of the rectangle.
        const double H = GetPageSize(pageNo, muPoints).Height;
        Y1 = R->GetTop() > H ? std::nearbyint(H - R->GetTop()) : R->GetTop() + crop.Top;
        X1 = R->GetLeft();
        X2 = R->GetRight();
        Y2 = R->GetBottom() > H ? H - R->GetBottom() : R->GetBottom() + crop.Top;
        FFlag = R->GetBottom() > H;
    }

    TqvFontInfo* info = F.GetDefaultFont();
    TFont font;
    font.Name = info->GetName();
    font.Size = std::nearbyint(info->GetActualSize());
    font.Color = StringToColor(info->GetColor());
    if (TqvFont* own = field->GetFont())
        font.Style = own->GetStyle();

    if (auto* text = dynamic_cast<TqvPDFormTextField*>(field)) {
        const double W = std::fabs(X1 - X2);
        const double fieldHeight = std::fabs(Y1 - Y2);
        const AnsiString bytes = WideToAnsi(value);
        if (font.Size <= 0) {
            // Size 0 is automatic: the largest whole size up to 12 whose line, where it is
            // drawn, fits the field's height.
            font.Size = 12;
            while (font.Size > 3) {
                const double lineHeight = Extent("Xg", font).Height;
                if (font.Size / 2 - 1 + lineHeight <= fieldHeight)
                    break;
                font.Size -= 1;
            }
        }
        const double lineHeight = std::max(1.0, Extent("Xg", font).Height);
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
        DrawFieldText(F, shown, font, X1, Y1, X2, Y2);
    } else if (auto* box = dynamic_cast<TqvPDFormCheckBox*>(field)) {
        if (box->GetIsChecked()) {
            font.Name = "ZapfDingbats";
            if (font.Size <= 0)
                font.Size = 8;
            DrawFieldText(F, AnsiToWide(SymbolChar(box->GetSymbol())), font, X1, Y1, X2, Y2);
        }
    } else if (auto* group = dynamic_cast<TqvPDFormRadioButton*>(field)) {
        const int selected = group->GetSelectedItemIndex();
        if (!value.empty() && selected >= 0) {
            TqvPDRadioItem* item = group->GetRadioItem(selected);
            const TqvPDRect* R = item ? item->GetRect() : field->GetRect();
            X1 = R->GetLeft();
            Y1 = R->GetTop() + crop.Top;
            X2 = R->GetRight();
            Y2 = R->GetBottom() + crop.Top;
            font.Name = "ZapfDingbats";
            if (font.Size <= 0)
                font.Size = 8;
            DrawFieldText(F, AnsiToWide(SymbolChar(group->GetSymbol())), font, X1, Y1, X2, Y2);
        }
    } else if (auto* button = dynamic_cast<TqvPDFormPushButton*>(field)) {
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
    if (auto record = GetFormField(FieldNo)) {
        FlattenField(*record);
        RemoveFormField(FieldNo);
    }
}

void TqvExPDFDocument::FlattenFormFields(const AnsiString& FieldName)
{
    const auto lock = LockDocument();
    if (!GetPDDocument())
        return;
    // The field found (ignoring case) is the one removed, by its number.
    const int n = FindFieldNumber(FieldName, false, 0);
    std::unique_ptr<TqvFormField> record = n > 0 ? GetFormField(n) : nullptr;
    if (!record)
        throw EFieldNotFound(FieldName);
    FlattenField(*record);
    RemoveFormField(n);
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
        for (int i = page->GetFormFieldCount(); i >= 1; --i) {
            TqvFormField record;
            record.SetFormField(page->GetFormField(i), p);
            if (!record.GetFormField())
                continue;
            FlattenField(record);
            page->RemoveFormField(i);
            MarkPageChanged(p);
        }
    }
}

} // namespace qv
