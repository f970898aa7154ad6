#include "authoring/PDFormField.h"

#include <algorithm>
#include <vector>

#include "core/PDArray.h"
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

// The field type /FT and the flags name; false for an unknown /FT.
bool KindOf(const AnsiString& Kind, int Flags, TqvFormFieldType& Type)
{
    if (Kind == "Btn") {
        if (Flags == -1)
            Type = ftCheckBox;
        else if (Flags & kFlagPushButton)
            Type = ftButton;
        else if (Flags & kFlagRadio)
            Type = ftRadio;
        else
            Type = ftCheckBox;
    } else if (Kind == "Tx")
        Type = ftText;
    else if (Kind == "Ch")
        Type = (Flags & kFlagCombo) ? ftComboBox : ftListBox;
    else if (Kind == "Sig")
        Type = ftSignature;
    else
        return false;
    return true;
}

// /Parent chains longer than this are not followed (a hostile file may make them cyclic).
constexpr int kMaxParentChain = 64;

void AppendValueText(TqvPDBaseObject* V, WideString& Out)
{
    if (V->IsName())
        Out += AnsiToWide(static_cast<TqvPDName*>(V)->GetValue());
    else if (V->IsString())
        Out += PDTextOf(V);
}

} // namespace

TqvPDFormField::TqvPDFormField(TqvPDElementDoc* AParentDoc, TqvPDElement* AParentElement, TqvPDBaseObject* ABaseObject)
    : TqvPDAnnot(AParentDoc, AParentElement, ABaseObject), FFont(std::make_unique<TqvFont>())
{
    SetAnnotType(annotWidget);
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
    TqvFormFieldType type;
    if (!KindOf(static_cast<TqvPDName*>(ft)->GetValue(), flags, type))
        return nullptr;
    auto field = std::make_unique<TqvPDFormField>(AParentDoc, AParentElement, ABaseObject);
    field->FFieldType = type;
    field->FFlag = flags;
    field->FIsReadOnly = (flags & kFlagReadOnly) != 0;
    field->FFieldRec = FieldRec;
    return field;
}

std::unique_ptr<TqvPDFormField> TqvPDFormField::MakeWidgetField(TqvPDElementDoc* AParentDoc,
                                                                TqvPDElement* AParentElement,
                                                                TqvPDBaseObject* AWidget,
                                                                std::unique_ptr<TqvPDFormField>& AGroupParent)
{
    AGroupParent.reset();
    TqvPDDictionary* widget = AsDict(AWidget);
    if (!widget)
        return nullptr;
    TqvPDName* ft = nullptr;
    int flags = 0;
    bool haveFlags = false;
    TqvPDDictionary* named = nullptr;
    std::vector<const TqvPDBaseObject*> chain;
    for (TqvPDDictionary* d = widget; d && chain.size() < kMaxParentChain; d = AsDict(d->LookUp("Parent"))) {
        if (std::find(chain.begin(), chain.end(), d) != chain.end())
            break;
        chain.push_back(d);
        if (TqvPDBaseObject* v = d->LookUp("FT"); !ft && v && v->IsName())
            ft = static_cast<TqvPDName*>(v);
        if (!haveFlags)
            haveFlags = IntegerEntry(d, "Ff", flags);
        if (!named && d->LookUp("T"))
            named = d;
    }
    TqvFormFieldType type;
    if (!ft || !KindOf(ft->GetValue(), flags, type))
        return nullptr;
    auto field = std::make_unique<TqvPDFormField>(AParentDoc, AParentElement, AWidget);
    field->FFieldType = type;
    field->FFlag = flags;
    field->FIsReadOnly = (flags & kFlagReadOnly) != 0;
    if (named && named != widget) {
        AGroupParent = std::make_unique<TqvPDFormField>(AParentDoc, AParentElement, named);
        AGroupParent->FFieldType = type;
        AGroupParent->FFlag = flags;
        field->FGroupParent = AGroupParent.get();
    }
    return field;
}

WideString TqvPDFormField::GetValue()
{
    TqvPDBaseObject* v = nullptr;
    for (TqvPDFormField* f : {FGroupParent, this}) {
        TqvPDDictionary* dict = f ? AsDict(f->FBaseObject) : nullptr;
        if ((v = dict ? dict->LookUp("V") : nullptr))
            break;
    }
    if (!v)
        return FValue;
    WideString text;
    if (v->IsArray()) {
        auto* array = static_cast<TqvPDArray*>(v);
        for (int i = 0; i < array->GetLength(); ++i)
            if (TqvPDBaseObject* item = array->Get(i))
                AppendValueText(item, text);
    } else
        AppendValueText(v, text);
    FValue = text;
    return FValue;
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
