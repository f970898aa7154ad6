// A straight line between the two points of /L, with its endings (/LE) and interior colour (/IC).
#pragma once

#include "authoring/PDAnnot.h"

namespace qv {

class TqvPDLineAnnot : public TqvPDAnnot {
public:
    // Over a dictionary: both endings read as squares until /LE says otherwise; no leader lines
    // read yet (-1).
    TqvPDLineAnnot(TqvPDElementDoc* AParentDoc, TqvPDElement* AParentElement, TqvPDBaseObject* ABaseObject);
    // A new line: solid border, no endings, a transparent interior of 1, 1, 1, coordinates 0.
    TqvPDLineAnnot();

    // /L entries 0 to 3 as stored (the field without /L). The Y setters store the page height
    // minus the value; a short /L is filled up to four numbers, an absent one is not made.
    double GetX1() { return Coordinate(0, FX1); }
    double GetY1() { return Coordinate(1, FY1); }
    double GetX2() { return Coordinate(2, FX2); }
    double GetY2() { return Coordinate(3, FY2); }
    void SetX1(double Value) { SetCoordinate(0, Value, Value, FX1); }
    void SetY1(double Value) { SetCoordinate(1, PageHeight() - Value, Value, FY1); }
    void SetX2(double Value) { SetCoordinate(2, Value, Value, FX2); }
    void SetY2(double Value) { SetCoordinate(3, PageHeight() - Value, Value, FY2); }
    // /LE entry 0 and 1 (names of the ten endings); writing makes /LE [name /None] or
    // [/None name] when missing and fills up a shorter one.
    TqvLineStyle GetLineBeginningStyle() { return Ending(0, FLineBeginningStyle); }
    TqvLineStyle GetLineEndingStyle() { return Ending(1, FLineEndingStyle); }
    void SetLineBeginningStyle(TqvLineStyle Value) { SetEnding(0, Value, FLineBeginningStyle); }
    void SetLineEndingStyle(TqvLineStyle Value) { SetEnding(1, Value, FLineEndingStyle); }
    // /IC read as DeviceRGB; written as three reals (made when missing, filled up when short).
    TqvPDColorValue GetInteriorColor();
    void SetInteriorColor(const TqvPDColorValue& Value);
    // /LL, read once; -1 without it. Setting it changes nothing.
    double GetLeaderLines();
    void SetLeaderLines(double) {}
    bool GetTransparantInterior() const { return FTransparantInterior; }
    void SetTransparantInterior(bool Value) { FTransparantInterior = Value; }

private:
    double Coordinate(int Index, double& Field);
    void SetCoordinate(int Index, double Stored, double Value, double& Field);
    TqvLineStyle Ending(int Index, TqvLineStyle& Field);
    void SetEnding(int Index, TqvLineStyle Value, TqvLineStyle& Field);

    TqvPDColorValue FInteriorColor;
    double FX1 = 0, FY1 = 0, FX2 = 0, FY2 = 0;
    TqvLineStyle FLineBeginningStyle = laSquare;
    TqvLineStyle FLineEndingStyle = laSquare;
    double FLeaderLines = -1;
    bool FTransparantInterior = false;
};

// A line ending of /LE entry AIndex into AField (while AField is not laNone), and its writing:
// /LE made as [name /None] or [/None name] when missing, a short one filled up.
TqvLineStyle ReadLineEnding(TqvPDDictionary* ADict, int AIndex, TqvLineStyle& AField);
void WriteLineEnding(TqvPDDictionary* ADict, int AIndex, TqvLineStyle AValue);

// /IC (or another colour array) of ADict read into AColor as DeviceRGB, and written as three
// reals: entries changed in place or replaced, missing ones appended, a missing array made.
void ReadInteriorColor(TqvPDDictionary* ADict, TqvPDColorValue& AColor);
void WriteInteriorColor(TqvPDDictionary* ADict, const TqvPDColorValue& AColor);
// The border effect /BE of circles and squares: /I into AIntensity when it is a number; /S is
// C. Writing makes /BE when missing (a square's new one holds /CA 0 too).
void ReadBorderIntensity(TqvPDDictionary* ADict, double& AIntensity);
void WriteBorderIntensity(TqvPDDictionary* ADict, double AValue, bool AWithCA);
bool ReadBorderCloudy(TqvPDDictionary* ADict);
void WriteBorderCloudy(TqvPDDictionary* ADict, bool ACloudy);

} // namespace qv
