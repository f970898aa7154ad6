// One widget of a radio button: a kid of the button's /Kids, its parent element the button.
#pragma once

#include "authoring/PDFormField.h"

namespace qv {

class TqvPDRadioItem : public TqvPDFormField {
public:
    TqvPDRadioItem(TqvPDElementDoc* AParentDoc, TqvPDElement* AParentElement, TqvPDBaseObject* ABaseObject);
    TqvPDRadioItem();
};

} // namespace qv
