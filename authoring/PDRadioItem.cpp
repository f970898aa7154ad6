/*
 * Both constructors, over an existing object or for a new item, mark the form field as radio.
 */
#include "authoring/PDRadioItem.h"

namespace qv {

TqvPDRadioItem::TqvPDRadioItem(TqvPDElementDoc* AParentDoc, TqvPDElement* AParentElement, TqvPDBaseObject* ABaseObject)
    : TqvPDFormField(AParentDoc, AParentElement, ABaseObject)
{
    FFieldType = ftRadio;
}

TqvPDRadioItem::TqvPDRadioItem()
{
    FFieldType = ftRadio;
}

} // namespace qv
