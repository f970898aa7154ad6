#include "authoring/PDFormField.h"

#include "core/PDDictionary.h"
#include "core/PDInteger.h"
#include "core/PDName.h"
#include "fonts/qvFont.h"
#include "platform/base/AnsiCodePage.h"

namespace qv {

namespace {

constexpr int kFlagReadOnly = 0x1;
constexpr int kFlagRadio = 0x8000;
constexpr int kFlagPushButton = 0x10000;
constexpr int kFlagCombo = 0x20000;

TqvPDDictionary* AsDict(TqvPDBaseObject* Obj)
{
    return Obj && Obj->IsDict() ? static_cast<TqvPDDictionary*>(Obj) : nullptr;
}

bool IntegerEntry(TqvPDDictionary* Dict, const char* Key, int& Value)
{
    TqvPDBaseObject* v = Dict ? Dict->LookUp(Key) : nullptr;
    if (!v || !v->IsInteger())
        return false;
    Value = static_cast<int>(static_cast<TqvPDInteger*>(v)->GetValue());
    return true;
}

} // namespace

TqvPDFormField::TqvPDFormField(TqvPDElementDoc* AParentDoc, TqvPDElement* AParentElement, TqvPDBaseObject* ABaseObject)
    : TqvPDElement(AParentDoc, AParentElement, ABaseObject), FFont(std::make_unique<TqvFont>())
{
}

TqvPDFormField::~TqvPDFormField() = default;

std::unique_ptr<TqvPDFormField> TqvPDFormField::MakeFormField(TqvPDElementDoc* AParentDoc, TqvPDElement* AParentElement,
                                                              const TqvFormFieldVals& FieldRec,
                                                              TqvPDBaseObject* ABaseObject)
{
    TqvPDDictionary* dict = AsDict(ABaseObject);
    TqvPDBaseObject* ft = dict ? dict->LookUp("FT") : nullptr;
    if (!ft || !ft->IsName())
        return nullptr;
    int flags = 0;
    if (!IntegerEntry(dict, "Ff", flags))
        IntegerEntry(AsDict(dict->LookUp("Parent")), "Ff", flags);
    const AnsiString& kind = static_cast<TqvPDName*>(ft)->GetValue();
    TqvFormFieldType type;
    if (kind == "Btn") {
        if (flags == -1)
            type = ftCheckBox;
        else if (flags & kFlagPushButton)
            type = ftButton;
        else if (flags & kFlagRadio)
            type = ftRadio;
        else
            type = ftCheckBox;
    } else if (kind == "Tx")
        type = ftText;
    else if (kind == "Ch")
        type = (flags & kFlagCombo) ? ftComboBox : ftListBox;
    else if (kind == "Sig")
        type = ftSignature;
    else
        return nullptr;
    auto field = std::make_unique<TqvPDFormField>(AParentDoc, AParentElement, ABaseObject);
    field->FFieldType = type;
    field->FFlag = flags;
    field->FIsReadOnly = (flags & kFlagReadOnly) != 0;
    field->FFieldRec = FieldRec;
    return field;
}

std::unique_ptr<TqvPDFormField> TqvPDFormField::Clone()
{
    auto copy = std::make_unique<TqvPDFormField>(nullptr, nullptr, nullptr);
    copy->FFieldType = FFieldType;
    return copy;
}

WideString TqvPDFormField::GetFieldNameText()
{
    for (TqvPDFormField* f : {this, FGroupParent}) {
        TqvPDDictionary* dict = f ? AsDict(f->FBaseObject) : nullptr;
        if (TqvPDBaseObject* t = dict ? dict->LookUp("T") : nullptr)
            return PDTextOf(t);
    }
    return {};
}

AnsiString TqvPDFormField::GetFieldName()
{
    return WideToAnsi(GetFieldNameText());
}

void TqvPDFormField::SetFont(std::unique_ptr<TqvFont> Value)
{
    FFont = std::move(Value);
}

} // namespace qv
