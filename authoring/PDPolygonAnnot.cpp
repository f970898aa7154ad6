/*
 * Keeps a polygon annotation's fields and its PDF dictionary in step. Setters write the dictionary
 * first and then the field. Getters consult the dictionary in different ways: the vertices,
 * colour, cloudiness and line endings are looked up on each call, while the intensity is read only
 * while its field holds -1. Vertices travel as comma text, and their y values are turned over
 * against the page height when they are written.
 */
#include "authoring/PDPolygonAnnot.h"

#include "core/PDArray.h"
#include "core/PDDictionary.h"
#include "core/PDInteger.h"
#include "core/Utils/qvMethods.h"

namespace qv {

AnsiString TqvPDVertexList::Get(TqvPDDictionary* ADict)
{
    // The list is cleared only once an array is found. With no dictionary or no array, the text
    // last kept in FItems is returned.
    if (TqvPDBaseObject* v = ADict ? ADict->LookUp("Vertices") : nullptr; v && v->IsArray()) {
        auto* array = static_cast<TqvPDArray*>(v);
        FItems.clear();
        for (int i = 0; i < array->GetLength(); ++i) {
            TqvPDBaseObject* e = array->Get(i);
            if (e && e->IsInteger())
                FItems.push_back(IntToAnsiStr(static_cast<TqvPDInteger*>(e)->GetValue()));
            else if (e && e->IsReal())
                FItems.push_back(FloatToPDFStr(e->GetNumberValue()));
        }
    }
    return JoinCommaText(FItems);
}

void TqvPDVertexList::Set(TqvPDDictionary* ADict, const AnsiString& AVertices, double AHeight)
{
    std::vector<AnsiString> items = CommaTextItems(AVertices);
    TqvPDBaseObject* v = ADict ? ADict->LookUp("Vertices") : nullptr;
    if (v && v->IsArray()) {
        // All items are converted before the array is touched, so a conversion that raises leaves
        // both the array and FItems as they were.
        std::vector<double> values;
        values.reserve(items.size());
        for (const AnsiString& item : items)
            values.push_back(StrToFloatDot(item));
        auto* array = static_cast<TqvPDArray*>(v);
        const int length = array->GetLength();
        for (size_t i = 0; i < values.size(); ++i) {
            const int at = static_cast<int>(i);
            // Past the array's end only whole pairs are appended: never an x without its y.
            if (at >= length && (i % 2 == 0) && i + 1 >= values.size())
                break;
            // Odd positions are y values measured from the other edge: with a height of 800,
            // "10,20" is stored as 10 and 780.
            PutArrayReal(array, at, i % 2 ? AHeight - values[i] : values[i]);
        }
    }
    // The list keeps the caller's own values, not the turned ones, and is kept even when there was
    // no array to write.
    FItems = std::move(items);
}

// The -1 marks the intensity as unread, so the first GetIntensity goes to the dictionary.
TqvPDPolygonAnnot::TqvPDPolygonAnnot(TqvPDElementDoc* AParentDoc, TqvPDElement* AParentElement,
                                     TqvPDBaseObject* ABaseObject)
    : TqvPDAnnot(AParentDoc, AParentElement, ABaseObject), FIntensity(-1)
{
    SetAnnotType(annotPolygon);
}

TqvPDPolygonAnnot::TqvPDPolygonAnnot()
{
    // A new shape fills nothing until the caller gives it an interior.
    FTransparantInterior = true;
    SetAnnotType(annotPolygon);
    FInteriorColor.Values[0] = FInteriorColor.Values[1] = FInteriorColor.Values[2] = 1;
}

TqvPDColorValue TqvPDPolygonAnnot::GetInteriorColor()
{
    ReadInteriorColor(Dict(), FInteriorColor);
    return FInteriorColor;
}

void TqvPDPolygonAnnot::SetInteriorColor(const TqvPDColorValue& Value)
{
    WriteInteriorColor(Dict(), Value);
    FInteriorColor = Value;
}

double TqvPDPolygonAnnot::GetIntensity()
{
    if (FIntensity == -1)
        ReadBorderIntensity(Dict(), FIntensity);
    return FIntensity;
}

void TqvPDPolygonAnnot::SetIntensity(double Value)
{
    WriteBorderIntensity(Dict(), Value, false);
    FIntensity = Value;
}

// The dictionary can only turn the answer on. When it reports no cloudy border, the value last
// held in the field is returned.
bool TqvPDPolygonAnnot::GetIsCloudy()
{
    if (ReadBorderCloudy(Dict()))
        FIsCloudy = true;
    return FIsCloudy;
}

void TqvPDPolygonAnnot::SetIsCloudy(bool Value)
{
    WriteBorderCloudy(Dict(), Value);
    FIsCloudy = Value;
}

TqvLineStyle TqvPDPolygonAnnot::GetLineBeginningStyle()
{
    return ReadLineEnding(Dict(), 0, FLineBeginningStyle);
}

TqvLineStyle TqvPDPolygonAnnot::GetLineEndingStyle()
{
    return ReadLineEnding(Dict(), 1, FLineEndingStyle);
}

void TqvPDPolygonAnnot::SetLineBeginningStyle(TqvLineStyle Value)
{
    WriteLineEnding(Dict(), 0, Value);
    FLineBeginningStyle = Value;
}

void TqvPDPolygonAnnot::SetLineEndingStyle(TqvLineStyle Value)
{
    WriteLineEnding(Dict(), 1, Value);
    FLineEndingStyle = Value;
}

} // namespace qv
