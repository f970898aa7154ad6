// Small PDF files built from object texts, for tests that load or hand a file to other tools.
#pragma once

#include <string>
#include <vector>

namespace qvtest {

// A PDF of Objects (numbered from 1, the first the catalog) with its cross-reference table;
// TrailerExtra goes into the trailer dictionary after /Root.
std::string PdfOfObjects(const std::vector<std::string>& Objects, const std::string& TrailerExtra = "");

// A one-page PDF: Streams become its content streams (none: no /Contents, one: a stream, more:
// an array of them); PageEntries are added to the page dictionary (boxes, /Rotate).
std::string OnePagePdf(const std::vector<std::string>& Streams, const std::string& PageEntries);

// A 300 x 400 page showing Text (no parentheses or backslashes) in Helvetica 24.
std::string TextPagePdf(const std::string& Text);

// A 612 x 792 page of Helvetica 14.4 reading Text (letters of "Massa Mashtab", spaces), each glyph
// in its own BT…ET placed by a text matrix slanted by Shear (its c over its a) and, when Flip,
// under a CTM that turns y downwards, as report generators write synthetic italics: the glyphs
// abut, and a space is an advance with nothing drawn. The first glyph stands at (96, 332) from
// the top left; Degrees turns the line about it (counterclockwise in the space the matrices
// place it in).
std::string SlantedGlyphsPdf(const std::string& Text, double Shear, bool Flip, double Degrees = 0);

// A page of PageW x PageH pt with Layers translucent pictures over all of it, as design exports
// stack layers: picture i is W x H RGB pixels whose /SMask shows one disc (StackedLayerColour(i),
// a black ring inside its edge) along the page's diagonal, centred at StackedLayerCentre, and
// nothing else. Flate-encoded.
std::string StackedLayersPdf(int Layers, int W, int H, double PageW, double PageH);
// Layer I's colour, 0xRRGGBB.
unsigned StackedLayerColour(int I);
// Where layer I of Layers has its disc's centre, as shares of the page's width and height from its
// top left corner; Radius gets the disc's radius as a share of the width.
void StackedLayerCentre(int Layers, int I, double& X, double& Y, double& Radius);
// A pixel of a W x H drawing of the page where layer I shows its colour: back from its disc's
// centre along the diagonal, where the later discs leave it uncovered.
void StackedLayerShows(int Layers, int I, int W, int H, int& X, int& Y);

// Count distinct pictures of Side x Side RGB pixels with an /SMask in a grid on a Page pt square page
// (as many to a row as to a column): picture i is a field of DistinctPictureColour(i) with a black
// border and diagonal cross and a fine checker of black and white (8 pixels a square) at its centre,
// opaque but for a transparent corner of a sixteenth. Flate-encoded.
std::string DistinctPicturesPdf(int Count, int Side, double Page);
unsigned DistinctPictureColour(int I);

} // namespace qvtest
