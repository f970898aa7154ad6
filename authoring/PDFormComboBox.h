// The combo box: a choice field with the Combo bit, optionally editable.
#pragma once

#include "authoring/PDFormChoiceBox.h"

namespace qv {

class TqvPDFormComboBox : public TqvPDFormChoiceBox {
public:
    TqvPDFormComboBox(TqvPDElementDoc* AParentDoc, TqvPDElement* AParentElement, TqvPDBaseObject* ABaseObject);
    TqvPDFormComboBox();

    std::unique_ptr<TqvPDFormField> Clone() override;

    // The Edit bit, read only when the Combo bit is set.
    bool GetIsEditable();
    void SetIsEditable(bool Value);
    // The index last written (0 until then); writing sets the value to that option's text.
    int GetSelectedItemIndex() const { return FSelectedItemIndex; }
    void SetSelectedItemIndex(int Value);

private:
    int FSelectedItemIndex = 0;
    bool FIsEditable = false;
};

} // namespace qv
