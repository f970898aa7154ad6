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

} // namespace qvtest
