/*
 * Keeps the interior colour, border intensity and cloudy flag both in members and in the
 * dictionary: getters refresh the member through a Read helper, setters write the dictionary first
 * and then the member.
 */
#include "authoring/PDSquareAnnot.h"

#include "authoring/PDLineAnnot.h"

namespace qv {

TqvPDSquareAnnot::TqvPDSquareAnnot()
{
    // A new shape fills nothing until the caller gives it an interior.
    FTransparantInterior = true;
    SetAnnotType(annotSquare);
    FInteriorColor.Values[0] = FInteriorColor.Values[1] = FInteriorColor.Values[2] = 1;
}

TqvPDColorValue TqvPDSquareAnnot::GetInteriorColor()
{
    ReadInteriorColor(Dict(), FInteriorColor);
    return FInteriorColor;
}

void TqvPDSquareAnnot::SetInteriorColor(const TqvPDColorValue& Value)
{
    WriteInteriorColor(Dict(), Value);
    FInteriorColor = Value;
}

double TqvPDSquareAnnot::GetIntensity()
{
    // -1 marks an intensity not known yet. Once a value such as 2 is held, the dictionary is not
    // asked again.
    if (FIntensity == -1)
        ReadBorderIntensity(Dict(), FIntensity);
    return FIntensity;
}

void TqvPDSquareAnnot::SetIntensity(double Value)
{
    WriteBorderIntensity(Dict(), Value, true);
    FIntensity = Value;
}

bool TqvPDSquareAnnot::GetIsCloudy()
{
    if (ReadBorderCloudy(Dict()))
        FIsCloudy = true;
    return FIsCloudy;
}

void TqvPDSquareAnnot::SetIsCloudy(bool Value)
{
    WriteBorderCloudy(Dict(), Value);
    FIsCloudy = Value;
}

} // namespace qv
