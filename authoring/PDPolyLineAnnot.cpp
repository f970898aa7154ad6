/*
 * Marks the annotation as a polyline when constructed and writes its two line endings, index 0 for
 * the beginning and 1 for the end. Each setter also keeps the style in a field, which the matching
 * getter passes along when reading.
 */
#include "authoring/PDPolyLineAnnot.h"

namespace qv {

TqvPDPolyLineAnnot::TqvPDPolyLineAnnot(TqvPDElementDoc* AParentDoc, TqvPDElement* AParentElement,
                                       TqvPDBaseObject* ABaseObject)
    : TqvPDAnnot(AParentDoc, AParentElement, ABaseObject)
{
    SetAnnotType(annotPolyLine);
}

TqvPDPolyLineAnnot::TqvPDPolyLineAnnot()
{
    SetAnnotType(annotPolyLine);
    FInteriorColor.Values[0] = FInteriorColor.Values[1] = FInteriorColor.Values[2] = 1;
}

void TqvPDPolyLineAnnot::SetLineBeginningStyle(TqvLineStyle Value)
{
    WriteLineEnding(Dict(), 0, Value);
    FLineBeginningStyle = Value;
}

void TqvPDPolyLineAnnot::SetLineEndingStyle(TqvLineStyle Value)
{
    WriteLineEnding(Dict(), 1, Value);
    FLineEndingStyle = Value;
}

} // namespace qv
