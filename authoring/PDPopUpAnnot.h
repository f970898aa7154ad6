// A pop-up window of a markup annotation. Its own entries (/Open, /Parent) are not read: the
// properties answer their defaults and setting them changes nothing.
#pragma once

#include "authoring/PDAnnot.h"

namespace qv {

class TqvPDPopUpAnnot : public TqvPDAnnot {
public:
    TqvPDPopUpAnnot(TqvPDElementDoc* AParentDoc, TqvPDElement* AParentElement, TqvPDBaseObject* ABaseObject)
        : TqvPDAnnot(TBareInit{}, AParentDoc, AParentElement, ABaseObject)
    {
        SetAnnotType(annotPopup);
    }

    bool GetIsOpen() const { return FIsOpen; }
    void SetIsOpen(bool) {}
    TqvPDAnnot* GetParent() const { return FParent; }
    void SetParent(TqvPDAnnot*) {}

private:
    bool FIsOpen = false;
    TqvPDAnnot* FParent = nullptr;
};

} // namespace qv
