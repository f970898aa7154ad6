// The toolkit's free routines: locale-free numbers, hex and PDF string text, PDF dates,
// colour text, stream search and hash, certificate lookup.
#pragma once

#include <array>
#include <cstdint>
#include <ctime>
#include <memory>

#include "core/qvTypes.h"
#include "platform/base/ConvertError.h"

namespace qv {

class TStream;
class TMemoryStream;
class TCertStore;
class TCertificate;

using TqvBytes = Bytes;

// Byte classes shared by the lexer and the tokenizers: 1 white space (0, 9, 10, 12, 13, 32),
// 2 delimiter (% ( ) / < > [ ] { }), 0 regular.
inline constexpr std::array<int32_t, 256> PDFCharClasses = [] {
    std::array<int32_t, 256> t{};
    for (int c : {0, 9, 10, 12, 13, 32})
        t[c] = 1;
    for (char c : {'%', '(', ')', '/', '<', '>', '[', ']', '{', '}'})
        t[static_cast<uint8_t>(c)] = 2;
    return t;
}();

// ---- Number text (always '.' as the decimal separator, whatever the locale) ----

// "0.######": at most six decimals, no trailing zeros, no exponent; NaN and infinities give "0".
AnsiString FloatToPDFStr(double Value);

enum class TFloatFormat { ffGeneral, ffExponent, ffFixed, ffNumber, ffCurrency };
// The run time's FloatToStrF with '.': Precision significant digits (1..18), Digits decimals for
// the fixed formats (0..18) or minimum exponent digits for the others (0..4).
AnsiString FloatToStrFDot(TFloatFormat Format, int Precision, int Digits, double Value);
// Fixed, precision 18, four decimals.
AnsiString FloatToFixedStr(double Value);
// Decimal text with optional sign, decimals and exponent; spaces around it are allowed.
// Anything else raises EConvertError.
double StrToFloatDot(const AnsiString& S);
// Decimal, "$" or "0x" hexadecimal, optional sign; 0 for anything that is not an integer.
int64_t StrToIntSafe(const AnsiString& S);
AnsiString IntToAnsiStr(int64_t Value);
// Angle in 0..359 (-90 gives 270).
int64_t NormalizeRotation(int64_t Angle);

// ---- Colour text ----

// The hex integer divided by 255, with four decimals ("FF" gives "1.0000").
AnsiString HexToColorComponent(const AnsiString& Hex);
// "1.0000 0.5020 0.0000" for 255, 128, 0.
AnsiString RGBToColorString(uint8_t R, uint8_t G, uint8_t B);

// ---- Bytes and hex text ----

AnsiString BytesToAnsi(const Bytes& B);
Bytes AnsiToBytes(const AnsiString& S);
AnsiString BytesToHex(const AnsiString& S);
// The first Count bytes (at most all of them) as uppercase hex.
AnsiString BytesToHexText(const AnsiString& S, int64_t Count);
AnsiString BytesToHexText(const Bytes& B, int64_t Count);
// True when every character is a hex digit; the empty text is true.
bool IsHexDigits(const AnsiString& S);
// Digits weighted by powers of 16, modulo 256. Answers true on failure (B is then 0).
bool HexPairToByte(const AnsiString& S, uint8_t& B);
// Hex digits, anything else skipped, two per byte; a lone last digit is followed by 0.
void HexTextToBytes(const AnsiString& S, Bytes& Out);
// "FEFF" text is UTF-16 (returned in the ANSI code page); other text is read as pairs after a
// "0" is put before odd-length text, a pair that is not hex giving 0.
AnsiString HexTextToAnsi(const AnsiString& S);
// Like HexTextToBytes, but "FEFF" text is UTF-16 returned in the ANSI code page.
AnsiString HexTextToAnsiSkip(const AnsiString& S);
// "FEFF" text through HexTextToWide; other text as HexTextToAnsi, widened.
WideString HexTextToWideString(const AnsiString& S);
// "FEFF" text: four hex digits per code unit, a further FEFF skipped, '.' kept as '.';
// other text through HexTextToAnsiSkip, widened.
WideString HexTextToWide(const AnsiString& S);
// "FEFF" followed by four uppercase hex digits per code unit.
AnsiString WideToUTF16Hex(const WideString& W);
// Big-endian byte pairs; a leading byte-order mark is dropped, a lone last byte is one unit.
WideString UTF16BEToWide(const AnsiString& S);
// Number of bytes up to and including the first '>', 0 when there is none.
int64_t PosAfterGreaterThan(TMemoryStream& Stream);

// ---- PDF strings ----

AnsiString UnescapePDFString(const AnsiString& S);
void OctalToByte(const AnsiString& S, uint8_t& B);
bool IsOctalDigits(const AnsiString& S);
// A text string as written, "(...)" or "<...>" or bare bytes, as text: a byte-order mark
// selects UTF-16, anything else is PDFDocEncoding.
WideString PDFTextStringToWide(const AnsiString& S);
// One PDFDocEncoding byte as a UTF-16 code unit.
char16_t PDFDocCharToWide(uint8_t C);
// The PDFDocEncoding byte of a code unit; false when the encoding has no defined byte for it.
bool WideToPDFDocChar(char16_t W, uint8_t& C);
// The bytes of a text string (no delimiters, escapes resolved) as text: FE FF selects UTF-16BE,
// EF BB BF UTF-8, anything else is PDFDocEncoding.
WideString PDFTextBytesToWide(const AnsiString& S);
// Text as the bytes of a text string: PDFDocEncoding when it holds every character, else FE FF
// followed by UTF-16BE.
AnsiString WideToPDFTextBytes(const WideString& W);

// ---- Dates ----

struct TqvPDFDateFields {
    uint16_t Year = 0;
    uint16_t Month = 0;
    uint16_t Day = 0;
    uint16_t Hour = 0;
    uint16_t Minute = 0;
    uint16_t Second = 0;
};

// "D:YYYYMMDDHHmmSS..." into the fields; text without "D:" leaves them untouched, absent parts
// keep the caller's values, and out-of-range values are brought back into range.
void ParsePDFDate(const AnsiString& S, TqvPDFDateFields& Fields);
// "D:" + year + two digits each for month, day, hour, minute and second.
AnsiString FormatPDFDate(const TqvPDFDateFields& Fields);
// A broken-down time (of localtime_r or gmtime_r) as date fields.
TqvPDFDateFields PDFDateFieldsOf(const std::tm& Time);
// The current local time as date fields.
TqvPDFDateFields NowPDFDateFields();

// ---- Streams, hashing, small text helpers ----

// 1-based position of Keyword in the stream's bytes from Offset, moved back over a preceding
// LF and the CR before it; 0 when absent. The stream's position is kept.
int64_t FindKeywordInStream(TStream& Stream, const AnsiString& Keyword, int64_t Offset);
// MurmurHash2 (32-bit) of the whole content; the stream's position is kept.
uint32_t StreamHash(TStream& Stream, uint32_t Seed);
bool IsWhiteSpaceChar(int C);
// From 1-based From: skips NUL, TAB, LF, CR and spaces, then takes up to the next NUL, TAB,
// LF or CR (spaces stay in the token).
AnsiString ExtractTokenAt(const AnsiString& S, int64_t From);
// Every occurrence of Old replaced; the search resumes after each inserted text.
AnsiString ReplaceAllAnsi(const AnsiString& S, const AnsiString& Old, const AnsiString& New);

// Clears the holder first, then frees what it held.
template <class T>
void FreeAndNilObject(T*& Obj)
{
    T* held = Obj;
    Obj = nullptr;
    delete held;
}
template <class T>
void FreeAndNilObject(std::unique_ptr<T>& Obj)
{
    std::unique_ptr<T> held = std::move(Obj);
    held.reset();
}

// ---- Certificates ----

// "Subject name [0A1B...]" into the name and the serial bytes (a final odd digit is a byte of
// its own). Text not ending in "[...]" gives two empty results.
void SplitCertificateName(const WideString& Text, WideString& Name, TqvBytes& Serial);
// The first certificate whose subject contains the name (ignoring letter case) and whose serial
// bytes equal the given ones; null when none.
const TCertificate* FindCertificateBySerial(const TCertStore& Store, const WideString& Text);

} // namespace qv
