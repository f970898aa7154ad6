/*
 * Keeps the flags and length limit of a text field in members that mirror its dictionary. Getters
 * refresh the member from the dictionary when there is one and otherwise answer the member;
 * setters update both. The length limit also decides whether the comb flag counts and where a new
 * value is cut, and the password flag decides whether a value reaches /V at all.
 */
#include "authoring/PDFormTextField.h"

#include <algorithm>
#include <cstdint>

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
    // Without a dictionary Field is the sole record of the flag, so it is returned as last set.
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
        // Called for its side effect: it refreshes FMaxLen, which the next line tests. The Comb
        // bit with a limit of 0 therefore reads as false.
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
    // /MaxLen is inherited: a field of several widgets keeps it on the parent that holds /T. A
    // negative one is none.
    if (TqvPDDictionary* dict = Dict())
        if (TqvPDBaseObject* v = InheritedFieldEntry(dict, "MaxLen", [](const TqvPDBaseObject* V) { return V->IsInteger(); }))
            FMaxLen = static_cast<int>(std::clamp<int64_t>(static_cast<TqvPDInteger*>(v)->GetValue(), 0, INT32_MAX));
    return FMaxLen;
}

void TqvPDFormTextField::SetMaxLength(int Value)
{
    FMaxLen = Value;
    if (TqvPDDictionary* dict = Dict()) {
        // Goes into the field's own dictionary, even where the limit read before came from a
        // parent.
        dict->SetKeyValue("MaxLen", std::make_unique<TqvPDInteger>(Value));
        dict->SetIsChanged(true);
    }
}

bool TqvPDFormTextField::WithholdsValue()
{
    return GetIsPasswordField();
}

bool TqvPDFormTextField::NormalizeValue(WideString& Value)
{
    const int max = GetMaxLength();
    // A limit of 0 means no limit. Too long a value is shortened, not refused, so the answer is
    // true on each path.
    if (max <= 0)
        return true;
    // Characters, not code units: a surrogate pair is one.
    size_t end = 0;
    for (int n = 0; end < Value.size() && n < max; ++n)
        end += Value[end] >= 0xD800 && Value[end] <= 0xDBFF && end + 1 < Value.size() ? 2 : 1;
    Value.resize(end);
    return true;
}

void TqvPDFormTextField::WriteValue(const WideString& Value)
{
    if (!GetIsPasswordField()) {
        TqvPDFormField::WriteValue(Value);
        return;
    }
    TqvPDDictionary* dict = Dict();
    // The field must have a dictionary here. It is marked as changed only if there was a /V to
    // remove.
    if (dict->LookUp("V")) {
        dict->Remove("V");
        dict->SetIsChanged(true);
    }
}

} // namespace qv
