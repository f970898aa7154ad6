/*
 * Passes an ellipse's interior colour, border intensity and cloudy effect between the annotation
 * dictionary and members that keep the last value.
 */
#include "authoring/PDCircleAnnot.h"

#include "authoring/PDLineAnnot.h"

namespace qv {

TqvPDCircleAnnot::TqvPDCircleAnnot()
{
    // A new shape fills nothing until the caller gives it an interior.
    FTransparantInterior = true;
    SetAnnotType(annotCircle);
    FInteriorColor.Values[0] = FInteriorColor.Values[1] = FInteriorColor.Values[2] = 1;
}

TqvPDColorValue TqvPDCircleAnnot::GetInteriorColor()
{
    ReadInteriorColor(Dict(), FInteriorColor);
    return FInteriorColor;
}

void TqvPDCircleAnnot::SetInteriorColor(const TqvPDColorValue& Value)
{
    WriteInteriorColor(Dict(), Value);
    FInteriorColor = Value;
}

double TqvPDCircleAnnot::GetIntensity()
{
    // Only the constructor that takes an existing object starts at -1; a new circle starts at 0
    // and so does not look in the dictionary.
    if (FIntensity == -1)
        ReadBorderIntensity(Dict(), FIntensity);
    return FIntensity;
}

void TqvPDCircleAnnot::SetIntensity(double Value)
{
    WriteBorderIntensity(Dict(), Value, false);
    FIntensity = Value;
}

bool TqvPDCircleAnnot::GetIsCloudy()
{
    if (ReadBorderCloudy(Dict()))
        FIsCloudy = true;
    return FIsCloudy;
}

void TqvPDCircleAnnot::SetIsCloudy(bool Value)
{
    WriteBorderCloudy(Dict(), Value);
    FIsCloudy = Value;
}

} // namespace qv
