// The list box: a choice field without the Combo bit.
#pragma once

#include "authoring/PDFormChoiceBox.h"

namespace qv {

class TqvPDFormListBox : public TqvPDFormChoiceBox {
public:
    TqvPDFormListBox(TqvPDElementDoc* AParentDoc, TqvPDElement* AParentElement, TqvPDBaseObject* ABaseObject);
    TqvPDFormListBox();

    std::unique_ptr<TqvPDFormField> Clone() override;
};

} // namespace qv
