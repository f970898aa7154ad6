// An ellipse drawn inside /Rect, with interior colour and border effect.
#pragma once

#include "authoring/PDAnnot.h"

namespace qv {

class TqvPDCircleAnnot : public TqvPDAnnot {
public:
    TqvPDCircleAnnot(TqvPDElementDoc* AParentDoc, TqvPDElement* AParentElement, TqvPDBaseObject* ABaseObject)
        : TqvPDAnnot(AParentDoc, AParentElement, ABaseObject), FIntensity(-1)
    {
        SetAnnotType(annotCircle);
    }
    // A new one: no intensity, not cloudy, a transparent interior of 1, 1, 1.
    TqvPDCircleAnnot();

    // /IC read as DeviceRGB; written as three reals (made when missing, filled up when short).
    TqvPDColorValue GetInteriorColor();
    void SetInteriorColor(const TqvPDColorValue& Value);
    // /BE /I, read once (-1 until a number is found); written into /BE (made when missing).
    double GetIntensity();
    void SetIntensity(double Value);
    // /BE /S is C.
    bool GetIsCloudy();
    void SetIsCloudy(bool Value);
    bool GetTransparantInterior() const { return FTransparantInterior; }
    void SetTransparantInterior(bool Value) { FTransparantInterior = Value; }

private:
    TqvPDColorValue FInteriorColor;
    double FIntensity = 0;
    bool FIsCloudy = false;
    bool FTransparantInterior = false;
};

} // namespace qv
