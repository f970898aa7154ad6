// A rubber stamp (/Subtype /Stamp).
#pragma once

#include "authoring/PDAnnot.h"

namespace qv {

class TqvPDRubberStampAnnot : public TqvPDAnnot {
public:
    TqvPDRubberStampAnnot(TqvPDElementDoc* AParentDoc, TqvPDElement* AParentElement, TqvPDBaseObject* ABaseObject)
        : TqvPDAnnot(AParentDoc, AParentElement, ABaseObject)
    {
        SetAnnotType(annotStamp);
    }
    // A new annotation without dictionary.
    TqvPDRubberStampAnnot() { SetAnnotType(annotStamp); }
};

} // namespace qv
