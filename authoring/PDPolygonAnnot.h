// A closed polygon of vertices (/Vertices).
#pragma once

#include "authoring/PDAnnot.h"

namespace qv {

class TqvPDPolygonAnnot : public TqvPDAnnot {
public:
    TqvPDPolygonAnnot(TqvPDElementDoc* AParentDoc, TqvPDElement* AParentElement, TqvPDBaseObject* ABaseObject)
        : TqvPDAnnot(AParentDoc, AParentElement, ABaseObject)
    {
        SetAnnotType(annotPolygon);
    }
    // A new annotation without dictionary.
    TqvPDPolygonAnnot() { SetAnnotType(annotPolygon); }
};

} // namespace qv
