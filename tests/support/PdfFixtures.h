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

} // namespace qvtest
