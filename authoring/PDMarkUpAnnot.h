// Base of the four text-markup annotations (highlight, underline, squiggly, strike-out).
#pragma once

#include "authoring/PDAnnot.h"

namespace qv {

class TqvPDMarkUpAnnot : public TqvPDAnnot {
public:
    TqvPDMarkUpAnnot(TqvPDElementDoc* AParentDoc, TqvPDElement* AParentElement, TqvPDBaseObject* ABaseObject)
        : TqvPDAnnot(AParentDoc, AParentElement, ABaseObject)
    {
    }
    TqvPDMarkUpAnnot() = default;

    // The points set last as comma-separated text (never read from the dictionary).
    const WideString& GetQuadPoints() const { return FQuadPoints; }

protected:
    WideString FQuadPoints;
};

} // namespace qv
