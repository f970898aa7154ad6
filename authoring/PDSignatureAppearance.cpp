/*
 * Builds the text and the PDF drawing operators of a visible signature. SignatureTextLines turns
 * the chosen display options into lines, and BuildSignatureAppearance takes lines from its
 * options, wraps them and shrinks the font until they are accepted or the size falls below 4. It
 * then writes the background, colours and text rows as one content string. The font is passed by
 * reference, so the caller gets it back at the reduced size. The date helpers share one rule: a
 * date whose fields are all 0 means no date.
 */
#include "authoring/PDSignatureAppearance.h"

#include <cmath>

#include "authoring/PDEnvelope.h"
#include "authoring/PDSignature.h"
#include "core/PDWriter.h"
#include "fonts/FontProcessor.h"
#include "fonts/qvFont.h"
#include "platform/base/AnsiCodePage.h"

namespace qv {

namespace {

constexpr const char* kNameLabel = "Digitally signed by: ";

// Each option is a bit numbered by its enum value: sdoDate is 2, so its mask is 4.
bool Has(TqvSigDisplayOptions AOptions, TqvSigDisplayOption AOption)
{
    return (AOptions & (1 << AOption)) != 0;
}

// Under the default rounding mode halves go to the even number: 7.5 gives 8, but 10.5 gives 10.
int RoundInt(double AValue)
{
    return static_cast<int>(std::nearbyint(AValue));
}

AnsiString Trimmed(const AnsiString& S)
{
    const size_t first = S.find_first_not_of(' ');
    if (first == AnsiString::npos)
        return {};
    // Some character other than a space exists here, so the second search cannot fail.
    return S.substr(first, S.find_last_not_of(' ') - first + 1);
}

// The colour operator of a fill ("rg") or stroke ("RG") colour, in the colour's own space; empty
// for a transparent colour, which paints nothing.
AnsiString ColorPiece(const TqvPDColorValue& AColor, bool AStroke)
{
    // Every piece ends in a space so that the next operator can be appended directly.
    auto n = [&](int I) { return FloatToPDFStr(AColor.Values[I]); };
    switch (AColor.ColorSpace) {
    case TqvPDColorSpaceType::DeviceGray:
        return n(0) + (AStroke ? " G " : " g ");
    case TqvPDColorSpaceType::DeviceRGB:
        return n(0) + " " + n(1) + " " + n(2) + (AStroke ? " RG " : " rg ");
    case TqvPDColorSpaceType::DeviceCMYK:
        return n(0) + " " + n(1) + " " + n(2) + " " + n(3) + (AStroke ? " K " : " k ");
    case TqvPDColorSpaceType::Transparent:
        break;
    }
    return {};
}

// The installed face the field font names, measured at its size (points at 72 per inch).
class TFaceMeasure {
public:
    // The size is copied here, so a later SetSize on the font needs a new measure object. If the
    // face cannot be loaded, FOk stays false and both measures use estimates.
    explicit TFaceMeasure(const TqvFont& AFont) : FSize(AFont.GetSize())
    {
        uint8_t error = 0;
        FProcessor = std::make_unique<TqvFontProcessor>(&AFont, error);
        FOk = error == FontProcessor::kOk;
    }
    // The width the screen measure gives in pixels at 96 per inch, times 0.75.
    int Width(const AnsiString& ALine)
    {
        // Without a face each byte counts as half the font size: 10 characters at size 12 give 60.
        if (!FOk)
            return RoundInt(0.5 * FSize * static_cast<double>(ALine.size()));
        return RoundInt(FProcessor->GetTextWidth(AnsiToWide(ALine)) * 96.0 / 72.0 * 0.75);
    }
    // The height of a line of text: the face's ascent to descent at the size.
    int Height(const AnsiString&)
    {
        double units = FOk ? FProcessor->GetAscent() - FProcessor->GetDescent() : 0;
        // Falls back to a full 1000 units, which makes the line as high as the font size.
        // Otherwise 1100 units at size 12 give 13.2, rounded to 13.
        if (units <= 0)
            units = 1000;
        return RoundInt(units * FSize / 1000.0);
    }

private:
    std::unique_ptr<TqvFontProcessor> FProcessor;
    int FSize;
    bool FOk = false;
};

// Rows of a line: the name line carries a line break between its label and the name.
TqvSignatureLines RowsOf(const AnsiString& ALine)
{
    TqvSignatureLines rows;
    size_t start = 0;
    // The test includes the end of the text, so an empty line gives one empty row and a closing
    // line break gives an empty last row.
    while (start <= ALine.size()) {
        const size_t end = ALine.find_first_of("\r\n", start);
        if (end == AnsiString::npos) {
            rows.push_back(Trimmed(ALine.substr(start)));
            break;
        }
        rows.push_back(Trimmed(ALine.substr(start, end - start)));
        // A "\r\n" pair counts as one break: in "a\r\nb" the break is at 1 and the next row starts
        // at 3.
        start = end + (ALine[end] == '\r' && end + 1 < ALine.size() && ALine[end + 1] == '\n' ? 2 : 1);
    }
    return rows;
}

} // namespace

AnsiString SignatureDateText(const TqvPDFDateFields& ADate)
{
    if (SignatureDateTimeValue(ADate) == 0)
        return {};
    // "D:YYYYMMDDHHmmSS" becomes "YYYY.MM.DD HH:mm:SS".
    AnsiString s = FormatPDFDate(ADate);
    // Each position counts the characters inserted before it, so the order of these lines matters.
    // The final substr removes the "D:".
    s.insert(6, ".");
    s.insert(9, ".");
    s.insert(12, " ");
    s.insert(15, ":");
    s.insert(18, ":");
    return s.substr(2);
}

double SignatureDateTimeValue(const TqvPDFDateFields& ADate)
{
    // 0 is the mark for no date, tested by SignatureDateText and ChooseSignatureTime.
    if (ADate.Year == 0 && ADate.Month == 0 && ADate.Day == 0 && ADate.Hour == 0 && ADate.Minute == 0 &&
        ADate.Second == 0)
        return 0;
    // Days from the civil date, counted from 1970-01-01, which is day 25569 here.
    const int64_t m = ADate.Month == 0 ? 1 : ADate.Month;
    const int64_t d = ADate.Day == 0 ? 1 : ADate.Day;
    // Years are counted from March, which puts the leap day last, and grouped in eras of 400 years
    // or 146097 days. For the 1970 start day, y is 1969, era 4, yoe 369, doy 306 and doe 135080,
    // so days is 0 and the result 25569.
    const int64_t y = int64_t(ADate.Year) - (m <= 2 ? 1 : 0);
    const int64_t era = (y >= 0 ? y : y - 399) / 400;
    const int64_t yoe = y - era * 400;
    const int64_t doy = (153 * (m > 2 ? m - 3 : m + 9) + 2) / 5 + d - 1;
    const int64_t doe = yoe * 365 + yoe / 4 - yoe / 100 + doy;
    const int64_t days = era * 146097 + doe - 719468;
    // The time is a fraction of a day: 6 hours add 0.25.
    return double(days + 25569) + (ADate.Hour * 3600.0 + ADate.Minute * 60.0 + ADate.Second) / 86400.0;
}

// Fills in the current time only when no date was given; a date already set is kept.
void ChooseSignatureTime(TqvPDFDateFields& ADate)
{
    if (SignatureDateTimeValue(ADate) == 0)
        ADate = NowPDFDateFields();
}

TqvSignatureLines SignatureTextLines(const TqvPDSignature& ASignature)
{
    TqvSignatureLines lines;
    const TqvSigDisplayOptions o = ASignature.SigDispOptions;
    const bool labels = Has(o, sdoLabels);
    if (Has(o, sdoName)) {
        // The label ends in a line break, which RowsOf later splits so that the name gets its own
        // row.
        AnsiString line = labels ? AnsiString(kNameLabel) + "\r\n" : AnsiString();
        if (ASignature.CertificateMode == qvcmPFXFile) {
            TqvPKCS7 reader;
            TCertContext cert = reader.GetPFXCertWithPvtKey(ASignature.PFXFileName, ASignature.PFXPassword);
            const AnsiString name = reader.GetCertificateName(cert.get());
            // A PFX file that yields no name falls back to the contact text.
            line += name.empty() ? ASignature.ContactInfo : name;
            reader.CloseCertificate(cert);
        } else {
            TqvPKCS1 reader;
            TCertStoreHandle store = reader.OpenCertificateStorage(ASignature.CertificateStorageName);
            TCertContext cert = reader.GetCertificateFromStore(store.get(), ASignature.CertificateName);
            // If no certificate is found in the store, the line holds just the label, or nothing
            // when labels are off.
            if (cert) {
                const AnsiString name = WideToAnsi(Utf8ToWide(cert->SimpleDisplayName()));
                const AnsiString mail = WideToAnsi(Utf8ToWide(cert->EmailName()));
                if (!name.empty()) {
                    line += " " + name;
                    if (!mail.empty() && mail > name)
                        line += " <" + mail + ">";
                }
            }
            reader.CloseCertificate(cert);
            reader.CloseCertificateStorage(store);
        }
        lines.push_back(line);
    }
    if (Has(o, sdoReason))
        lines.push_back((labels ? "Reason: " : "") + ASignature.Reason);
    if (Has(o, sdoLocation))
        lines.push_back((labels ? "Location: " : "") + ASignature.Location);
    if (Has(o, sdoDate))
        lines.push_back((labels ? "Date: " : "") + SignatureDateText(ASignature.DateTime));
    return lines;
}

// Appends to ADest without clearing it. False means that at least one line was broken, not that
// the pieces are too wide.
bool WrapSignatureText(const TqvSignatureLines& ASource, const TqvFont& AFont, int AMaxWidth, TqvSignatureLines& ADest)
{
    TFaceMeasure measure(AFont);
    bool fits = true;
    for (const AnsiString& line : ASource) {
        if (AMaxWidth >= measure.Width(line)) {
            ADest.push_back(line);
            continue;
        }
        fits = false;
        // Broken once, before the last word; the pieces are not measured again.
        TqvSignatureLines words;
        size_t start = 0;
        while (start < line.size()) {
            const size_t end = line.find(' ', start);
            const AnsiString word = line.substr(start, end == AnsiString::npos ? AnsiString::npos : end - start);
            if (!word.empty())
                words.push_back(word);
            if (end == AnsiString::npos)
                break;
            start = end + 1;
        }
        AnsiString head;
        for (size_t i = 0; i + 1 < words.size(); ++i)
            head += " " + words[i];
        ADest.push_back(Trimmed(head));
        if (!words.empty())
            ADest.push_back(words.back());
    }
    return fits;
}

bool FitSignatureTextHeight(const TqvSignatureLines& ASource, TqvFont& AFont, int AMaxHeight, int ALeading)
{
    TFaceMeasure measure(AFont);
    int64_t total = 0;
    for (const AnsiString& line : ASource)
        total += measure.Height(line);
    // The guard matters because size() - 1 would wrap for an empty list. Three lines of height 12
    // with a leading of 10 need 36 + 20 = 56.
    if (!ASource.empty())
        total += int64_t(ALeading) * int64_t(ASource.size() - 1);
    if (AMaxHeight >= total)
        return true;
    // Failure has a side effect: the font is 2 smaller, ready for the caller's next try.
    AFont.SetSize(AFont.GetSize() - 2);
    return false;
}

AnsiString BuildSignatureAppearance(const TqvSignatureAppearanceOptions& AOptions, TqvFont& AFont)
{
    const int sw = std::abs(RoundInt(AOptions.Width));
    const int sh = std::abs(RoundInt(AOptions.Height));
    TqvSignatureLines rows;
    bool fits = false;
    do {
        // Wrapping appends, so rows from the previous, larger size must go first.
        rows.clear();
        fits = WrapSignatureText(AOptions.Lines, AFont, sw - 4, rows);
        // The height is tried only when a line had to be broken. Success accepts the wrapped rows,
        // and failure shrinks the font for another round.
        if (!fits)
            fits = FitSignatureTextHeight(AOptions.Lines, AFont, sh - 4, AFont.GetSize());
    } while (!fits && AFont.GetSize() >= 4);

    // The written size is three quarters of the font's: 12 becomes 9.
    const AnsiString size = std::to_string(RoundInt(AFont.GetSize() * 0.75));
    const TColor c = AFont.GetColor();
    AnsiString out;
    // The background is filled before the text begins, so it lies beneath it.
    if (const AnsiString fill = ColorPiece(AOptions.BackGround, false); !fill.empty())
        out += fill + "0 0 " + FloatToPDFStr(AOptions.Width) + " " + FloatToPDFStr(AOptions.Height) + " re f ";
    out += ColorPiece(AOptions.Border, true);
    // The font colour is unpacked from its low byte upward as red, green and blue. TD moves down
    // one line and also sets the leading that T* uses: for a height of 50 and size 9, the first
    // baseline is at 48 - 9 = 39 and the next at 30.
    out += "BT /" + AOptions.FontTag + " " + size + " Tf " +
           RGBToColorString(uint8_t(c & 0xFF), uint8_t((c >> 8) & 0xFF), uint8_t((c >> 16) & 0xFF)) + " rg 1 0 0 1 0 " +
           FloatToPDFStr(sh - 2) + " Tm 0 -" + size + " TD ";
    // Rows are split and empty ones dropped before anything is written, so T* falls only between
    // rows that are shown.
    TqvSignatureLines shown;
    for (const AnsiString& row : rows)
        for (const AnsiString& part : RowsOf(row))
            if (!part.empty())
                shown.push_back(part);
    for (size_t i = 0; i < shown.size(); ++i) {
        out += TqvPDWriter::LiteralString(shown[i]) + " Tj ";
        if (i + 1 < shown.size())
            out += "T* ";
    }
    out += "ET";
    return out;
}

} // namespace qv
