// A caret marking where text is to be inserted.
#pragma once

#include "authoring/PDAnnot.h"

namespace qv {

class TqvPDCaretAnnot : public TqvPDAnnot {
public:
    TqvPDCaretAnnot(TqvPDElementDoc* AParentDoc, TqvPDElement* AParentElement, TqvPDBaseObject* ABaseObject)
        : TqvPDAnnot(AParentDoc, AParentElement, ABaseObject)
    {
        SetAnnotType(annotCaret);
    }
    // A new annotation without dictionary.
    TqvPDCaretAnnot() { SetAnnotType(annotCaret); }
};

} // namespace qv
