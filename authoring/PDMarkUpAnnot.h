// Base of the four text-markup annotations (highlight, underline, squiggly, strike-out).
#pragma once

#include "authoring/PDAnnot.h"

namespace qv {

enum TqvMarkUpType { maHighlight, maUnderline, maSquiggly, maStrikeOut };

class TqvPDMarkUpAnnot : public TqvPDAnnot {
public:
    TqvPDMarkUpAnnot(TqvPDElementDoc* AParentDoc, TqvPDElement* AParentElement, TqvPDBaseObject* ABaseObject)
        : TqvPDAnnot(AParentDoc, AParentElement, ABaseObject)
    {
    }
    TqvPDMarkUpAnnot() = default;
    // A new markup annotation of the kind.
    explicit TqvPDMarkUpAnnot(TqvMarkUpType AMarkupType);

    // The points set last as comma-separated text (never read from the dictionary).
    const WideString& GetQuadPoints() const { return FQuadPoints; }
    // Stores the eight top-left based values as text; a /QuadPoints array of the dictionary gets
    // them too (y as page height minus y), entries missing from a short array appended. An absent
    // /QuadPoints is not made.
    void SetQuadPoints(double AFX1, double AFY1, double AFX2, double AFY2, double AFX3, double AFY3, double AFX4,
                       double AFY4);
    // Any number of points (x and y alternately, comma text) for a new annotation.
    void SetQuadPointsText(const WideString& Value) { FQuadPoints = Value; }

protected:
    WideString FQuadPoints;
};

} // namespace qv
