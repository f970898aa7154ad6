// Helpers for tests of forms on the corpus.
#pragma once

#include <string>
#include <utility>
#include <vector>

#include "support/CanvasSupport.h"
#include "support/PDObjectsSupport.h"

namespace qvtest {

// qpdf's form view of a file ("acroform" of its JSON: "fields" with names, types, values and
// objects); false when qpdf gives no JSON for it.
bool QpdfAcroForm(const std::string& Path, JsonValue& Form);

// A field's /V or /I as qpdf's JSON holds it: a string's text, a name, a number, an array's items
// joined by "|"; "<none>" when absent.
std::string QpdfEntryText(const JsonValue& V);
// /V and /I of the field of that fully qualified name, read by qpdf ("<no field>" for both when
// it has none).
std::pair<std::string, std::string> QpdfValueAndIndex(const std::string& Pdf, const std::string& Name);

// Widgets of the pages that no field of /AcroForm reaches, as qpdf's form view warns of them.
int QpdfUnreachableWidgets(const std::string& Path);

// A full copy of From without the form's /NeedAppearances, so that viewers draw the appearance
// streams the file holds instead of making their own.
void CopyWithoutNeedAppearances(const std::string& From, const std::string& To);

// Pixels darker than mid grey inside Rect (PDF points: left, bottom, right, top, on a page whose
// crop box starts at 0 0) of a 72 dpi picture, Inset points of each edge left out; -1 without one.
int InkIn(const TRaster& Page, const std::vector<double>& Rect, double Inset);

// A value shown in its field as the peers see the file: pdftotext reads it on the page, and
// pdftoppm and mutool draw ink inside Rect (3 points of the edges left out) and say nothing of an
// error or a font. Answers the ink of each, pdftoppm's first.
std::vector<int> ExpectPeersShow(const std::string& Pdf, int Page, const std::vector<double>& Rect,
                                 const std::string& Value);

} // namespace qvtest
