// A screen region for media playback; nothing of its own is read.
#pragma once

#include "authoring/PDAnnot.h"

namespace qv {

class TqvPDScreenAnnot : public TqvPDAnnot {
public:
    TqvPDScreenAnnot(TqvPDElementDoc* AParentDoc, TqvPDElement* AParentElement, TqvPDBaseObject* ABaseObject)
        : TqvPDAnnot(TBareInit{}, AParentDoc, AParentElement, ABaseObject)
    {
        SetAnnotType(annotScreen);
    }
};

} // namespace qv
