// A closed polygon of vertices (/Vertices).
#pragma once

#include <vector>

#include "authoring/PDLineAnnot.h"

namespace qv {

enum TqvPolygonIntent { itPolygonCloud, itPolygonDimension };

// The vertex list both polygon classes share: comma text in, comma text out.
class TqvPDVertexList {
public:
    // The list as comma text; a /Vertices array of ADict is read into the list first (integers
    // as decimal text, reals as "0.######", other entries skipped).
    AnsiString Get(TqvPDDictionary* ADict);
    // The list set from comma text; a /Vertices array of ADict gets every value (odd positions as
    // AHeight minus the value), missing entries appended as whole pairs. An item that is not a
    // number raises EConvertError before anything is changed. An absent /Vertices is not made.
    void Set(TqvPDDictionary* ADict, const AnsiString& AVertices, double AHeight);

private:
    std::vector<AnsiString> FItems;
};

class TqvPDPolygonAnnot : public TqvPDAnnot {
public:
    // Over a dictionary: no intensity read yet (-1), both endings squares.
    TqvPDPolygonAnnot(TqvPDElementDoc* AParentDoc, TqvPDElement* AParentElement, TqvPDBaseObject* ABaseObject);
    // A new polygon: intensity 0, not cloudy, a transparent interior of 1, 1, 1.
    TqvPDPolygonAnnot();

    AnsiString GetVertices() { return FVertices.Get(Dict()); }
    void SetVertices(const AnsiString& AVertices) { FVertices.Set(Dict(), AVertices, PageHeight()); }

    // /IC as the line's; /BE as the circle's (a new /BE holds /I only).
    TqvPDColorValue GetInteriorColor();
    void SetInteriorColor(const TqvPDColorValue& Value);
    double GetIntensity();
    void SetIntensity(double Value);
    bool GetIsCloudy();
    void SetIsCloudy(bool Value);
    // Not tied to /IT: stays itPolygonCloud.
    TqvPolygonIntent GetIntent() const { return FIntent; }
    void SetIntent(TqvPolygonIntent) {}
    // /LE entries 0 and 1, as the line's.
    TqvLineStyle GetLineBeginningStyle();
    TqvLineStyle GetLineEndingStyle();
    void SetLineBeginningStyle(TqvLineStyle Value);
    void SetLineEndingStyle(TqvLineStyle Value);
    bool GetTransparantInterior() const { return FTransparantInterior; }
    void SetTransparantInterior(bool Value) { FTransparantInterior = Value; }

private:
    TqvPDColorValue FInteriorColor;
    double FIntensity = 0;
    bool FIsCloudy = false;
    TqvPDVertexList FVertices;
    TqvPolygonIntent FIntent = itPolygonCloud;
    TqvLineStyle FLineBeginningStyle = laSquare;
    TqvLineStyle FLineEndingStyle = laSquare;
    bool FTransparantInterior = false;
};

} // namespace qv
