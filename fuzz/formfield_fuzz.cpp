// Builds a graph of field dictionaries from the input (kinds, flags, kids, parents, options,
// appearance states, shared and cyclic references), makes every field through the factory, reads
// every property, sets values of every kind, edits options and flags, makes appearances of the
// changed fields, draws each widget's appearance into the page as flattening does, and removes
// fields from the page.
#include <cstddef>
#include <cstdint>
#include <memory>

#include "authoring/PDAppearanceStream.h"
#include "authoring/PDFormCheckBox.h"
#include "authoring/PDFormComboBox.h"
#include "authoring/PDFormListBox.h"
#include "authoring/PDFormPushButton.h"
#include "authoring/PDFormRadioButton.h"
#include "authoring/PDFormTextField.h"
#include "authoring/PDSignatureField.h"
#include "core/PDDictionary.h"
#include "core/PDModelException.h"
#include "graphics/PDForm.h"
#include "graphics/PDMatrix.h"
#include "graphics/PDPage.h"
#include "tests/support/FuzzGraph.h"
#include "tests/support/MemoryPagesDoc.h"

using namespace qv;

namespace {

using TDoc = qvtest::TMemoryPagesDoc;

const char* const kKeys[] = {"FT", "Ff", "T", "TU", "V", "DV", "I", "Opt", "Kids", "Parent", "P", "AP", "N", "AS",
                             "MK", "BG", "BC", "CA", "RC", "AC", "TP", "R", "Q", "MaxLen", "A", "Flags", "S",
                             "Annots", "Subtype", "Rect", "Contents", "ByteRange", "SubFilter", "M", "Off", "Yes",
                             "DA", "DR", "Font", "Helv", "Resources", "BaseFont"};
const char* const kNames[] = {"Btn", "Tx", "Ch", "Sig", "Off", "Yes", "A", "B", "Widget", "JavaScript",
                              "adbe.pkcs7.detached", "adbe.pkcs7.sha1", "adbe.x509.rsa_sha1", "SubmitForm"};
const char* const kTexts[] = {"a",          "Off",        "\xFE\xFF\x00x", "", "C:\\new", "D:2024", "3003020100", "e1",
                              "/Helv 0 Tf 0 g", "/Helv 12 Tf 1 0 0 rg", "/ 9 Tf", "(a)\\"};

constexpr uint32_t kObjects = 32;

const qvtest::TFuzzVocabulary kVocabulary{kKeys,  std::size(kKeys),  kNames,   std::size(kNames),
                                          kTexts, std::size(kTexts), kObjects, true};

void Exercise(TqvPDFormField* F, uint8_t Which)
{
    F->GetFieldName();
    F->GetAltFieldName();
    F->GetDefaultValue();
    F->GetValue();
    F->GetBackGroundColor();
    F->GetBorderColor();
    F->GetTransparent();
    F->GetOrientation();
    F->GetRotationAngle();
    F->GetJustification();
    F->GetPreferences();
    F->GetNeedAppearances();
    F->GetKidMK();
    TqvPDColorValue c;
    c.Values[3] = 1;
    const WideString values[] = {u"Off", u"Yes", u"A", u"a\rb\r", u"e1", u"\u03a9\\"};
    if (Which & 1)
        F->SetValue(values[Which % std::size(values)]);
    if (Which & 2) {
        F->SetBackGroundColor(c);
        F->SetBorderColor(c);
    }
    if (Which & 4)
        F->SetIsReadOnly(Which & 8);
    if (Which & 16)
        F->SetTransparent(true);
    if (auto* t = dynamic_cast<TqvPDFormTextField*>(F)) {
        t->GetIsComb();
        t->GetIsMultiLine();
        t->GetMaxLength();
        t->SetIsMultiLine(Which & 32);
    }
    if (auto* b = dynamic_cast<TqvPDFormCheckBox*>(F)) {
        b->GetOptionCount();
        b->GetIsChecked();
        b->GetSymbol();
        b->SetIsChecked(Which & 32);
    }
    if (auto* r = dynamic_cast<TqvPDFormRadioButton*>(F)) {
        r->GetOptionCount();
        r->GetSelectedItemIndex();
        r->GetSymbol();
        r->GetRadioItem(Which % 3);
        r->SetSelectedItemIndex(Which % 4 - 1);
        r->SetAtleastOneSelectedItem(Which & 32);
    }
    if (auto* ch = dynamic_cast<TqvPDFormChoiceBox*>(F)) {
        for (int i = 0; i < ch->GetOptionCount() && i < 8; ++i) {
            ch->GetOption(i);
            ch->GetExportOption(i);
        }
        if (Which & 32)
            ch->SetOption(Which % 4, "x");
        if (Which & 64)
            ch->AddItem("d", "v");
        ch->SetIsMultiSelect(Which & 128);
    }
    if (auto* cb = dynamic_cast<TqvPDFormComboBox*>(F)) {
        cb->GetIsEditable();
        cb->SetSelectedItemIndex(Which % 3);
    }
    if (auto* p = dynamic_cast<TqvPDFormPushButton*>(F)) {
        p->GetNormalCaption();
        p->GetPushButtonCaptionPosition();
        if (Which & 32)
            p->SetNormalCaption("go");
    }
    if (auto* s = dynamic_cast<TqvPDSignatureField*>(F))
        if (TqvPDSignature* sig = s->GetSignature())
            sig->GetCertificate()->GetSigner();
    // Every field gets a value and its appearance made, twice: the second run makes nothing.
    F->SetValue(values[(Which + 1) % std::size(values)]);
    F->PrepareAP();
    F->PrepareAP();
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* Data, size_t Size)
{
    qvtest::TFuzzInput in{Data, Size};
    TDoc doc;
    for (uint32_t i = 1; i <= kObjects && in.n; ++i) {
        auto d = std::make_unique<TqvPDDictionary>(TqvObjNum(i), TqvGenNum(0), static_cast<TqvPDObjectDoc*>(&doc));
        for (int k = in.Byte() % 8; k > 0; --k)
            d->Add(kKeys[in.Byte() % std::size(kKeys)], qvtest::FuzzValue(in, &doc, kVocabulary, 0));
        doc.Objects[i] = std::move(d);
        doc.Last = i;
    }
    if (doc.Objects.empty() || !doc.Objects.begin()->second->IsDict())
        return 0;
    TqvPDPage page(&doc, nullptr, doc.Objects.begin()->second.get());
    const uint8_t edits = in.Byte();
    try {
        for (auto& [number, obj] : doc.Objects) {
            if (auto field = TqvPDFormField::MakeFormField(&doc, &page, {}, obj.get()))
                Exercise(field.get(), static_cast<uint8_t>(edits + number));
            std::unique_ptr<TqvPDFormField> group;
            if (auto widget = TqvPDFormField::MakeWidgetField(&doc, &page, obj.get(), group))
                Exercise(widget.get(), static_cast<uint8_t>(edits ^ number));
        }
        for (int i = 1; i <= page.GetFormFieldCount(); ++i)
            Exercise(page.GetFormField(i), edits);
        page.UpdateFormFieldChanges();
        // Each widget's appearance drawn into the page where the page shows it, as flattening does.
        for (int i = 1; i <= page.GetFormFieldCount(); ++i) {
            TqvPDAppearanceStream appearance(&doc, page.GetFormField(i)->GetBaseObject(), AnsiString());
            TqvPDMatrix placed;
            if (TqvPDForm* form = appearance.GetFormXObject(); form && appearance.GetPlacement(placed))
                page.DrawForm(form->GetBaseObject(), placed);
        }
        if (page.GetFormFieldCount() > 0) {
            page.RemoveFormField(page.GetFormField(1)->GetFieldName());
            page.RemoveFormField(edits % 4);
        }
    } catch (const PDModelException::ExBadAction&) {
    } catch (const PDModelException::ExBadPage&) {
    }
    return 0;
}
