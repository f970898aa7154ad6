#include "authoring/PDFormTextField.h"

#include "core/PDDictionary.h"
#include "core/PDInteger.h"

namespace qv {

TqvPDFormTextField::TqvPDFormTextField(TqvPDElementDoc* AParentDoc, TqvPDElement* AParentElement,
                                       TqvPDBaseObject* ABaseObject)
    : TqvPDFormField(AParentDoc, AParentElement, ABaseObject)
{
    FFieldType = ftText;
}

TqvPDFormTextField::TqvPDFormTextField()
{
    FFieldType = ftText;
}

std::unique_ptr<TqvPDFormField> TqvPDFormTextField::Clone()
{
    return std::make_unique<TqvPDFormTextField>();
}

bool TqvPDFormTextField::ReadBit(int Mask, bool& Field)
{
    if (Dict())
        Field = FlagBit(Mask);
    return Field;
}

void TqvPDFormTextField::WriteBit(int Mask, bool Value, bool& Field)
{
    Field = Value;
    WriteFlagBit(Mask, Value);
}

bool TqvPDFormTextField::GetIsMultiLine() { return ReadBit(FieldFlags::Multiline, FIsMultiLine); }
void TqvPDFormTextField::SetIsMultiLine(bool Value) { WriteBit(FieldFlags::Multiline, Value, FIsMultiLine); }
bool TqvPDFormTextField::GetIsPasswordField() { return ReadBit(FieldFlags::Password, FisPasswordField); }
void TqvPDFormTextField::SetIsPasswordField(bool Value) { WriteBit(FieldFlags::Password, Value, FisPasswordField); }
bool TqvPDFormTextField::GetIsFileSelect() { return ReadBit(FieldFlags::FileSelect, FIsFileSelect); }
void TqvPDFormTextField::SetIsFileSelect(bool Value) { WriteBit(FieldFlags::FileSelect, Value, FIsFileSelect); }
bool TqvPDFormTextField::GetIsDoNotSpellCheck() { return ReadBit(FieldFlags::DoNotSpellCheck, FIsDoNotSpellCheck); }
void TqvPDFormTextField::SetIsDoNotSpellCheck(bool Value)
{
    WriteBit(FieldFlags::DoNotSpellCheck, Value, FIsDoNotSpellCheck);
}
bool TqvPDFormTextField::GetIsDoNotScroll() { return ReadBit(FieldFlags::DoNotScroll, FIsDoNotScroll); }
void TqvPDFormTextField::SetIsDoNotScroll(bool Value) { WriteBit(FieldFlags::DoNotScroll, Value, FIsDoNotScroll); }

bool TqvPDFormTextField::GetIsComb()
{
    if (Dict()) {
        GetMaxLength();
        FIsComb = FlagBit(FieldFlags::Comb) && FMaxLen > 0;
    }
    return FIsComb;
}

void TqvPDFormTextField::SetIsComb(bool Value)
{
    WriteBit(FieldFlags::Comb, Value, FIsComb);
}

int TqvPDFormTextField::GetMaxLength()
{
    // /MaxLen is inherited: a field of several widgets keeps it on the parent that holds /T.
    constexpr int kMaxChain = 64;
    TqvPDDictionary* d = Dict();
    for (int i = 0; d && i < kMaxChain; ++i, d = FieldDictOf(d->LookUp("Parent")))
        if (TqvPDBaseObject* v = d->LookUp("MaxLen"); v && v->IsInteger()) {
            FMaxLen = static_cast<int>(static_cast<TqvPDInteger*>(v)->GetValue());
            break;
        }
    return FMaxLen;
}

void TqvPDFormTextField::SetMaxLength(int Value)
{
    FMaxLen = Value;
    if (TqvPDDictionary* dict = Dict()) {
        dict->SetKeyValue("MaxLen", std::make_unique<TqvPDInteger>(Value));
        dict->SetIsChanged(true);
    }
}

} // namespace qv
