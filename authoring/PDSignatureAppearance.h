// The visible appearance of a signature field: the text lines a signature shows (signer, reason,
// location, date), fitted into the field's box by wrapping and shrinking the field font, and the
// content stream that paints the background and those lines. Used by signature-field filling and
// by the creation of new signature fields.
#pragma once

#include <vector>

#include "core/PDTypes.h"
#include "core/Utils/qvMethods.h"
#include "core/qvTypes.h"

namespace qv {

class TqvFont;
class TqvPDSignature;

using TqvSignatureLines = std::vector<AnsiString>;

// The lines a signature shows, in the order name, reason, location, date, each present when its
// display option is set; labels ("Digitally signed by: " with a line break, "Reason: ",
// "Location: ", "Date: ") when sdoLabels is set. The name comes from the PFX file (falling back
// to ContactInfo when the certificate names nobody) or from the store's certificate. A wrong PFX
// password raises ExInvalidPassword "Invalid password!".
TqvSignatureLines SignatureTextLines(const TqvPDSignature& ASignature);

// Copies each line no wider than AMaxWidth points to ADest; a wider line is broken once, before
// its last word (false then). Widths are measured with the installed face of AFont at its size.
bool WrapSignatureText(const TqvSignatureLines& ASource, const TqvFont& AFont, int AMaxWidth, TqvSignatureLines& ADest);
// The text heights of the source lines plus ALeading between them fit AMaxHeight; when they do
// not, AFont's size is lowered by 2 and the answer is false.
bool FitSignatureTextHeight(const TqvSignatureLines& ASource, TqvFont& AFont, int AMaxHeight, int ALeading);

struct TqvSignatureAppearanceOptions {
    // The sides of the field's rectangle (unrounded, in points).
    double Width = 0;
    double Height = 0;
    TqvPDColorValue BackGround;
    TqvPDColorValue Border;
    // The resource name of the field font in the stream's resources.
    AnsiString FontTag;
    // The lines to show (SignatureTextLines); none draws only the background.
    TqvSignatureLines Lines;
};

// The content stream of a visible signature: background box, then the lines fitted into the box
// (wrapped at the width less 4, the font lowered by 2 until the lines fit or the size falls below
// 4; AFont keeps the size it was written at), one line per row, text escaped.
AnsiString BuildSignatureAppearance(const TqvSignatureAppearanceOptions& AOptions, TqvFont& AFont);

// "2019.08.09 14:03:00" for a date; empty for the date-time 0.
AnsiString SignatureDateText(const TqvPDFDateFields& ADate);
// Days since 30 December 1899 with the time as fraction; 0 for the date-time 0.
double SignatureDateTimeValue(const TqvPDFDateFields& ADate);
// A signature made without a time is made now: the date-time 0 becomes the current local time,
// any other is kept.
void ChooseSignatureTime(TqvPDFDateFields& ADate);

} // namespace qv
