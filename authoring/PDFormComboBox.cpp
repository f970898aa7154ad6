/*
 * Gives a choice field its combo box side. Both constructors set the field type, the Edit flag
 * goes through the cached FIsEditable, and picking an option by index ends in the inherited
 * SetValue with that option's text.
 */
#include "authoring/PDFormComboBox.h"

namespace qv {

TqvPDFormComboBox::TqvPDFormComboBox(TqvPDElementDoc* AParentDoc, TqvPDElement* AParentElement,
                                     TqvPDBaseObject* ABaseObject)
    : TqvPDFormChoiceBox(AParentDoc, AParentElement, ABaseObject)
{
    FFieldType = ftComboBox;
}

TqvPDFormComboBox::TqvPDFormComboBox()
{
    FFieldType = ftComboBox;
}

std::unique_ptr<TqvPDFormField> TqvPDFormComboBox::Clone()
{
    return std::make_unique<TqvPDFormComboBox>();
}

bool TqvPDFormComboBox::GetIsEditable()
{
    // Without the Combo bit the cached answer stands, false at first.
    if (FlagBit(FieldFlags::Combo))
        FIsEditable = FlagBit(FieldFlags::Edit);
    return FIsEditable;
}

void TqvPDFormComboBox::SetIsEditable(bool Value)
{
    WriteBit(FieldFlags::Edit, Value, FIsEditable);
}

void TqvPDFormComboBox::SetSelectedItemIndex(int Value)
{
    FSelectedItemIndex = Value;
    SetValue(GetOption(Value));
}

} // namespace qv
