// An open line through vertices (/Vertices).
#pragma once

#include "authoring/PDPolygonAnnot.h"

namespace qv {

enum TqvPolyLineIntent { itPolyLineDimension, itNone };

class TqvPDPolyLineAnnot : public TqvPDAnnot {
public:
    // Over a dictionary: both endings squares.
    TqvPDPolyLineAnnot(TqvPDElementDoc* AParentDoc, TqvPDElement* AParentElement, TqvPDBaseObject* ABaseObject);
    // A new polyline: a transparent interior of 1, 1, 1.
    TqvPDPolyLineAnnot();

    AnsiString GetVertices() { return FVertices.Get(Dict()); }
    void SetVertices(const AnsiString& AVertices) { FVertices.Set(Dict(), AVertices, PageHeight()); }

    // The stored colour; not tied to /IC (setting it changes nothing).
    TqvPDColorValue GetInteriorColor() const { return FInteriorColor; }
    void SetInteriorColor(const TqvPDColorValue&) {}
    // Not tied to /IT: stays itPolyLineDimension.
    TqvPolyLineIntent GetIntent() const { return FIntent; }
    void SetIntent(TqvPolyLineIntent) {}
    TqvLineStyle GetLineBeginningStyle() { return ReadLineEnding(Dict(), 0, FLineBeginningStyle); }
    TqvLineStyle GetLineEndingStyle() { return ReadLineEnding(Dict(), 1, FLineEndingStyle); }
    void SetLineBeginningStyle(TqvLineStyle Value);
    void SetLineEndingStyle(TqvLineStyle Value);
    bool GetTransparantInterior() const { return FTransparantInterior; }
    void SetTransparantInterior(bool Value) { FTransparantInterior = Value; }

private:
    TqvPDColorValue FInteriorColor;
    TqvPDVertexList FVertices;
    TqvPolyLineIntent FIntent = itPolyLineDimension;
    TqvLineStyle FLineBeginningStyle = laSquare;
    TqvLineStyle FLineEndingStyle = laSquare;
    bool FTransparantInterior = false;
};

} // namespace qv
