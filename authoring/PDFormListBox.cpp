/*
 * Marks a choice field as ftListBox, the type that appearance building branches on; Clone returns
 * a default-constructed list box that takes nothing from this one.
 */
#include "authoring/PDFormListBox.h"

namespace qv {

TqvPDFormListBox::TqvPDFormListBox(TqvPDElementDoc* AParentDoc, TqvPDElement* AParentElement,
                                   TqvPDBaseObject* ABaseObject)
    : TqvPDFormChoiceBox(AParentDoc, AParentElement, ABaseObject)
{
    FFieldType = ftListBox;
}

TqvPDFormListBox::TqvPDFormListBox()
{
    FFieldType = ftListBox;
}

std::unique_ptr<TqvPDFormField> TqvPDFormListBox::Clone()
{
    return std::make_unique<TqvPDFormListBox>();
}

} // namespace qv
