// Regenerated appearances of changed fields: the /AP of text, list, combo and push-button
// widgets drawn from the field templates in the font the field's /DA names, once per change.
#include <algorithm>
#include <cmath>
#include <cstdint>

#include "authoring/PDAppearanceStream.h"
#include "authoring/PDFieldAppearance.h"
#include "authoring/PDFormChoiceBox.h"
#include "authoring/PDFormField.h"
#include "authoring/PDFormPushButton.h"
#include "authoring/PDFormTextField.h"
#include "core/PDArray.h"
#include "core/PDBoolean.h"
#include "core/PDBaseDoc.h"
#include "core/PDCatalog.h"
#include "core/PDDictionary.h"
#include "core/PDElementDoc.h"
#include "core/PDIndirectRef.h"
#include "core/PDInteger.h"
#include "core/PDName.h"
#include "core/PDRect.h"
#include "core/PDStream.h"
#include "core/Utils/qvMethods.h"
#include "fonts/qvFont.h"
#include "graphics/PDPage.h"
#include "platform/base/AnsiCodePage.h"

namespace qv {

using namespace FieldAppearance;

namespace {

TqvPDDictionary* FormDictOf(TqvPDElementDoc* Doc)
{
    TqvPDCatalog* cat = Doc ? Doc->GetCatalog() : nullptr;
    return cat ? FieldDictOf(cat->GetAcroFormField()) : nullptr;
}

// The first name of a /DA text (the font's resource name), its escapes read as the lexer reads
// them, so that it is the key of /DR /Font.
AnsiString FontTagOf(const AnsiString& DA)
{
    const size_t slash = DA.find('/');
    if (slash == AnsiString::npos)
        return {};
    size_t end = slash + 1;
    while (end < DA.size() && PDFCharClasses[uint8_t(DA[end])] == 0)
        ++end;
    return TqvPDName::DecodeName(DA.substr(slash + 1, end - slash - 1));
}

// The composite fonts a shaped value was shown in, by reference under their tags.
void AddShownFonts(TqvPDDictionary& AFonts, const TqvShapedFieldText* AShaped)
{
    if (AShaped)
        for (const auto& [tag, font] : AShaped->Fonts())
            AFonts.SetKeyValue(tag, RefTo(font));
}

} // namespace

WideString MaskedText(const WideString& AText)
{
    WideString masked;
    for (size_t i = 0; i < AText.size(); ++i)
        // A surrogate pair is one character.
        if (!(AText[i] >= 0xDC00 && AText[i] <= 0xDFFF && i > 0 && AText[i - 1] >= 0xD800 && AText[i - 1] <= 0xDBFF))
            masked += u'*';
    return masked;
}

WideString DefaultAppearanceText(TqvPDDictionary* Widget, TqvPDDictionary* Form)
{
    auto isString = [](const TqvPDBaseObject* V) { return V->IsString(); };
    if (TqvPDBaseObject* da = InheritedFieldEntry(Widget, "DA", isString))
        return PDTextOf(da);
    TqvPDBaseObject* da = Form ? Form->LookUp("DA") : nullptr;
    return da && da->IsString() ? PDTextOf(da) : WideString();
}

std::unique_ptr<TqvPDDictionary> TqvPDFormField::BuildAppearanceDict()
{
    TqvPDDictionary* dict = Dict();
    auto* page = dynamic_cast<TqvPDPage*>(GetPage());
    TqvPDArray* rectArray = dict ? dynamic_cast<TqvPDArray*>(dict->LookUp("Rect")) : nullptr;
    if (!page || !rectArray || rectArray->GetLength() < 4)
        return nullptr;
    TqvPDRect rect(rectArray);
    const TqvFieldBox box = BoxOf(rect.GetRight() - rect.GetLeft(), rect.GetBottom() - rect.GetTop(), GetOrientation());
    const double W = box.BW(), H = box.BH();

    // The font: the one /DA names in the form's /DR, else the writer's font for its name.
    TqvPDDictionary* form = FormDictOf(FParentDoc);
    const WideString da = DefaultAppearanceText(dict, form);
    TqvPDDictionary* dr = form ? FieldDictOf(form->LookUp("DR")) : nullptr;
    TqvPDBaseObject* drFonts = dr ? dr->LookUp("Font") : nullptr;
    std::unique_ptr<TqvFont> font = TqvPDCatalog::ParseDefaultAppearance(da, drFonts);
    if (font->GetName().empty())
        font->SetName("Arial");
    TqvTemplateStyle style;
    TqvPDBaseObject* fontObj = nullptr;
    // The /DR's font as readers show it; without one the writer's own font (the ANSI code page).
    std::unique_ptr<TqvFieldFontText> daFont;
    const AnsiString tag = FontTagOf(WideToAnsi(da));
    if (TqvPDDictionary* fonts = FieldDictOf(drFonts); fonts && !tag.empty())
        if (TqvPDBaseObject* f = fonts->LookUp(tag); f && f->IsDict()) {
            fontObj = f;
            style.Tag = tag;
            daFont = std::make_unique<TqvFieldFontText>(FParentDoc, f);
            if (!daFont->Readable())
                daFont.reset();
        }
    // The font whose embedded program may show what its encoding lacks: the /DR's, else the one
    // the widget's current appearance lists under the tag.
    TqvPDBaseObject* programFont = fontObj;
    if (!programFont && !tag.empty())
        if (TqvPDDictionary* ap = FieldDictOf(dict->LookUp("AP")))
            if (TqvPDBaseObject* n = ap->LookUp("N"); n && n->IsStream())
                if (TqvPDDictionary* res = FieldDictOf(static_cast<TqvPDStream*>(n)->Dict()->LookUp("Resources")))
                    if (TqvPDDictionary* fonts = FieldDictOf(res->LookUp("Font")))
                        programFont = fonts->LookUp(tag);
    if (!fontObj && !FieldFont(page, *font, style.Tag, fontObj))
        return nullptr;
    // Automatic size: text fields are fitted to their box when drawn (size 0 to the template),
    // the other kinds take the largest size up to 12 points that fits one line of the box. A
    // fractional size is kept as the /DA asks for it.
    double size = font->GetPointSize();
    if (size <= 0)
        size = FFieldType == ftText ? 0 : LineAutoSize(H);
    font->SetPointSize(size);
    style.Size = size;
    style.Color = font->GetColor();
    style.Bg = GetBackGroundColor();
    style.Bc = GetBorderColor();
    // A colour never given is no black box: buttons and combos count it as white, text fields
    // leave it out (the space stays Transparent).
    if (style.Bg.ColorSpace == TqvPDColorSpaceType::Transparent)
        style.Bg.Values[0] = style.Bg.Values[1] = style.Bg.Values[2] = 1;
    if (style.Bc.ColorSpace == TqvPDColorSpaceType::Transparent)
        style.Bc.Values[0] = style.Bc.Values[1] = style.Bc.Values[2] = 1;

    // A choice shows its options' display texts; a password field one mask character for each
    // of its characters.
    WideString wide = GetValue();
    auto* choice = dynamic_cast<TqvPDFormChoiceBox*>(this);
    // A list that may hold several choices shows its options with the chosen ones marked.
    std::vector<WideString> listed;
    std::vector<int> chosen;
    if (choice && FFieldType == ftListBox && choice->GetOptionCount() > 0) {
        chosen = choice->ChosenOptions(wide);
        if (FlagBit(FieldFlags::MultiSelect) || chosen.size() > 1)
            for (int i = 0; i < choice->GetOptionCount(); ++i)
                listed.push_back(choice->GetOption(i));
    }
    if (choice)
        wide = choice->DisplayOf(wide);
    if (FFieldType == ftText && FlagBit(FieldFlags::Password))
        wide = MaskedText(wide);
    if (!listed.empty()) {
        // Shown and measured as the options' text, one per line.
        wide.clear();
        for (const WideString& option : listed)
            wide += option + u"\r";
    }
    const AnsiString value = WideToAnsi(wide);
    // A value the field font cannot show is shown in composite fonts of faces that have its
    // glyphs; one it can keeps the field font alone (in its own codes when it is composite).
    std::unique_ptr<TqvShapedFieldText> shaped;
    const bool textKind = FFieldType == ftText || FFieldType == ftListBox || FFieldType == ftComboBox;
    if (textKind && !(daFont ? daFont->Shows(wide) : TqvShapedFieldText::Encodable(wide)))
        shaped = std::make_unique<TqvShapedFieldText>(page, *font, style.Tag, programFont, wide);
    // The text operations of a value in the field font: a composite one's codes, else none (the
    // ANSI templates).
    const TqvFieldText* inFont = shaped ? &shaped->Text() : daFont && daFont->IsComposite() ? &daFont->Text() : nullptr;
    int comb = 0;
    if (auto* text = dynamic_cast<TqvPDFormTextField*>(this);
        text && FFieldType == ftText && text->GetIsComb() &&
        !FlagBit(FieldFlags::Multiline | FieldFlags::Password | FieldFlags::FileSelect))
        comb = text->GetMaxLength();
    std::vector<std::pair<AnsiString, AnsiString>> streams;
    switch (FFieldType) {
    case ftListBox:
        if (!listed.empty()) {
            int top = 0;
            if (TqvPDBaseObject* ti = InheritedFieldEntry(dict, "TI"); ti && ti->IsInteger())
                top = static_cast<int>(std::clamp<int64_t>(static_cast<TqvPDInteger*>(ti)->GetValue(), 0, INT32_MAX));
            TqvTemplateStyle zoomed = style;
            if (FZoomLevel > 0 && FZoomLevel != 100)
                zoomed.Size = std::nearbyint(size * 100.0 / FZoomLevel);
            std::vector<AnsiString> ansi;
            for (const WideString& option : listed)
                ansi.push_back(WideToAnsi(option));
            streams.emplace_back("N", inFont ? RegenListTemplate(zoomed, W, H, listed, chosen, top, *inFont)
                                             : RegenListTemplate(zoomed, W, H, ansi, chosen, top, *font));
            break;
        }
        [[fallthrough]];
    case ftText: {
        const int kind = FFieldType == ftText && FlagBit(FieldFlags::Multiline) ? 0 : 1;
        // The text is sized for the zoom the field is shown at: whole points at another zoom than
        // 100, the size asked for at 100.
        TqvTemplateStyle zoomed = style;
        if (FZoomLevel > 0 && FZoomLevel != 100)
            zoomed.Size = std::nearbyint(size * 100.0 / FZoomLevel);
        const int q = static_cast<int>(GetJustification());
        streams.emplace_back("N", inFont ? RegenTextTemplate(zoomed, kind, W, H, wide, q, *font, *inFont, comb)
                                         : RegenTextTemplate(zoomed, kind, W, H, value, q, *font, comb,
                                                             daFont ? &daFont->Text() : nullptr));
        break;
    }
    case ftComboBox:
        streams.emplace_back("N", inFont ? RegenComboTemplate(style, W, H, wide, *inFont)
                                         : RegenComboTemplate(style, W, H, value));
        break;
    case ftButton: {
        auto* push = dynamic_cast<TqvPDFormPushButton*>(this);
        if (!push)
            return nullptr;
        double x = 0, y = 0;
        PushButtonCaptionPosition(push->GetNormalCaption(), *font, W, H, x, y);
        streams.emplace_back("N", RegenPushButtonTemplate(style, 0, push->GetNormalCaption(), x, y, W, H));
        streams.emplace_back("D", RegenPushButtonTemplate(style, 2, push->GetDownCaption(), x, y, W, H));
        streams.emplace_back("R", RegenPushButtonTemplate(style, 1, push->GetRollOverCaption(), x, y, W, H));
        break;
    }
    default: return nullptr;
    }

    auto ap = std::make_unique<TqvPDDictionary>(dict->GetParentDoc());
    std::vector<std::pair<AnsiString, uint32_t>> generated;
    TqvPDBaseDoc* base = FParentDoc ? FParentDoc->GetBaseDoc() : nullptr;
    for (const auto& [key, content] : streams) {
        // The stream made for this key at the last change is rewritten, so objects do not pile up.
        TqvPDStream* old = nullptr;
        for (const auto& [k, number] : FGeneratedAP)
            if (k == key && base)
                if (TqvPDBaseObject* o = base->GetObject(number); o && o->IsStream())
                    old = static_cast<TqvPDStream*>(o);
        TqvPDBaseObject* made = nullptr;
        if (old && old->Dict()) {
            TqvPDDictionary* d = old->Dict();
            d->Remove("Filter");
            d->Remove("DecodeParms");
            d->SetKeyValue("BBox", BBoxArray(box));
            d->SetKeyValue("Matrix", MatrixArray(box));
            auto fonts = std::make_unique<TqvPDDictionary>(dict->GetParentDoc());
            fonts->Add(style.Tag, fontObj->IsDirect() ? fontObj->Clone() : RefTo(fontObj));
            AddShownFonts(*fonts, shaped.get());
            if (TqvPDDictionary* res = FieldDictOf(d->LookUp("Resources")))
                res->SetKeyValue("Font", std::move(fonts));
            d->SetKeyValue("Length", std::make_unique<TqvPDInteger>(static_cast<int64_t>(content.size())));
            old->SetEncodedData(Bytes(content.begin(), content.end()));
            old->SetIsChanged(true);
            made = old;
        } else {
            made = AddFormXObject(FParentDoc, dict->GetParentDoc(), box, style.Tag, fontObj, content);
            if (made && made->IsStream())
                if (TqvPDDictionary* res = FieldDictOf(static_cast<TqvPDStream*>(made)->Dict()->LookUp("Resources")))
                    if (TqvPDDictionary* fonts = FieldDictOf(res->LookUp("Font")))
                        AddShownFonts(*fonts, shaped.get());
        }
        if (!made)
            return nullptr;
        ap->Add(key, RefTo(made));
        generated.emplace_back(key, made->GetObjNumber());
    }
    FGeneratedAP = std::move(generated);
    FUnshownText = shaped ? shaped->Unshown() : WideString();
    FAPNoRedraw = inFont != nullptr;
    return ap;
}

void TqvPDFormField::PrepareAP()
{
    TqvPDDictionary* dict = Dict();
    bool changed = (GetChanged() || FAPWanted) && !FAPCurrent;
    FAPWanted = false;
    if (FFieldType == ftText && !FValue.empty() && dict && !dict->LookUp("AP"))
        changed = true;
    if (!changed)
        return;
    FAPCurrent = true;
    const bool kept = FFieldType == ftCheckBox || FFieldType == ftRadio || FFieldType == ftSignature;
    FAPNoRedraw = false;
    if (!kept && dict && GetPage())
        if (std::unique_ptr<TqvPDDictionary> ap = BuildAppearanceDict()) {
            dict->SetKeyValue("AP", std::move(ap));
            dict->SetIsChanged(true);
            // The normal appearance read before is gone.
            FNormalAP.reset();
        }
    // The appearance just made shows the value, so readers are not asked to redraw it: those
    // that do would draw their own (empty, or the value without the characters the /DA font
    // lacks, or over a button's own states). A form that asks already is settled at the save.
    if (FParentElement && FParentDoc)
        if (TqvPDCatalog* catalog = FParentDoc->GetCatalog())
            catalog->RemoveXFA();
}

bool TqvPDFormField::ShowsOtherFonts()
{
    if (FAPNoRedraw)
        return true;
    TqvPDDictionary* dict = Dict();
    if (FAPCurrent || !dict || (FFieldType != ftText && FFieldType != ftListBox && FFieldType != ftComboBox))
        return false;
    // An appearance of an earlier save: composite fonts listed beside the /DA font show what the
    // /DA font could not.
    TqvPDDictionary* ap = FieldDictOf(dict->LookUp("AP"));
    TqvPDBaseObject* n = ap ? ap->LookUp("N") : nullptr;
    TqvPDDictionary* res = n && n->IsStream() ? FieldDictOf(static_cast<TqvPDStream*>(n)->Dict()->LookUp("Resources"))
                                              : nullptr;
    TqvPDDictionary* fonts = res ? FieldDictOf(res->LookUp("Font")) : nullptr;
    if (!fonts || GetValue().empty())
        return false;
    const AnsiString tag = FontTagOf(WideToAnsi(DefaultAppearanceText(dict, FormDictOf(FParentDoc))));
    if (!fonts->LookUp(tag))
        return false;
    // The /DA font itself composite (written in its own codes), or composite fonts beside it.
    for (int i = 0; i < fonts->GetLength(); ++i)
        if (TqvPDDictionary* font = FieldDictOf(fonts->GetValue(i)))
            if (TqvPDBaseObject* sub = font->LookUp("Subtype"); sub && sub->IsName("Type0"))
                return true;
    return false;
}

void TqvPDFormField::SettleNeedAppearances(TqvPDDictionary* AForm, const std::vector<TqvPDFormField*>& AFields)
{
    TqvPDBaseObject* need = AForm ? AForm->LookUp("NeedAppearances") : nullptr;
    if (!need || !need->IsBoolean() || !static_cast<TqvPDBoolean*>(need)->GetValue())
        return;
    bool other = false;
    for (size_t i = 0; i < AFields.size() && !other; ++i)
        other = AFields[i] && AFields[i]->ShowsOtherFonts();
    if (!other)
        return;
    // A reader that redraws would show those values in the /DA font and lose what it lacks: the
    // form stops asking. What only a redraw showed (a value without an appearance, or with one
    // the form said was out of date) gets an appearance of this session first.
    for (TqvPDFormField* field : AFields) {
        TqvPDDictionary* dict = field ? field->Dict() : nullptr;
        const TqvFormFieldType kind = field ? field->FFieldType : ftCheckBox;
        if (dict && !field->FAPCurrent && field->GetPage() &&
            (kind == ftText || kind == ftListBox || kind == ftComboBox) && !field->GetValue().empty()) {
            field->FAPWanted = true;
            field->PrepareAP();
        }
    }
    AForm->SetKeyValue("NeedAppearances", std::make_unique<TqvPDBoolean>(false));
    AForm->SetIsChanged(true);
    for (TqvPDFormField* field : AFields)
        if (field)
            field->FNeedAppearences = false;
}

} // namespace qv
