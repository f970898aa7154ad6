#include <gtest/gtest.h>

#include <clocale>
#include <cmath>
#include <cstring>
#include <limits>
#include <locale>

#include <openssl/evp.h>
#include <openssl/pem.h>
#include <openssl/pkcs12.h>
#include <openssl/x509.h>

#include "core/Utils/qvMethods.h"
#include "platform/base/AnsiCodePage.h"
#include "platform/base/CertStore.h"
#include "platform/base/RtlStreams.h"
#include "support/TestSupport.h"

using namespace qv;

namespace {

const double kNaN = std::numeric_limits<double>::quiet_NaN();
const double kInf = std::numeric_limits<double>::infinity();

std::string Hexify(const std::string& S)
{
    return BytesToHex(S);
}

// A stream that hands out at most three bytes per read, to exercise block carry-over.
class TrickleStream : public TMemoryStream {
public:
    using TMemoryStream::TMemoryStream;
    int64_t Read(void* Buffer, int64_t Count) override
    {
        return TMemoryStream::Read(Buffer, std::min<int64_t>(Count, 1 + (++FCalls % 3)));
    }

private:
    int FCalls = 0;
};

TMemoryStream MemOf(const std::string& Text)
{
    return TMemoryStream(std::vector<uint8_t>(Text.begin(), Text.end()));
}

} // namespace

// ---- Numbers ----

TEST(qvMethods, FloatToPDFStrWritesSixDecimalsWithoutExponent)
{
    struct Case { double value; const char* text; };
    const Case cases[] = {
        {2.0, "2"}, {0.5, "0.5"}, {-0.25, "-0.25"}, {100, "100"}, {1.2, "1.2"},
        {3.14159265, "3.141593"}, {0.1 + 0.2, "0.3"}, {1e-7, "0"}, {-1e-7, "0"}, {-0.0, "0"},
        // Half away from zero on the decimal digits.
        {0.0000005, "0.000001"}, {-0.0000005, "-0.000001"}, {1.0000005, "1.000001"},
        {0.0000004999, "0"}, {999999.9999996, "1000000"}, {-999.9999995, "-1000"},
        {123456789.123, "123456789.123"}, {1e20, "100000000000000000000"},
        {-4.5e15, "-4500000000000000"},
        // Not numbers in PDF: written as 0.
        {kNaN, "0"}, {kInf, "0"}, {-kInf, "0"},
    };
    for (const Case& c : cases)
        EXPECT_EQ(FloatToPDFStr(c.value), c.text) << c.value;
}

TEST(qvMethods, NumberTextIgnoresTheLocale)
{
    struct CommaPunct : std::numpunct<char> {
        char do_decimal_point() const override { return ','; }
    };
    std::locale saved = std::locale::global(std::locale(std::locale::classic(), new CommaPunct));
    const char* cLocale = std::setlocale(LC_NUMERIC, "de_DE.UTF-8");
    EXPECT_EQ(FloatToPDFStr(1.5), "1.5");
    EXPECT_EQ(FloatToFixedStr(2.25), "2.2500");
    EXPECT_EQ(HexToColorComponent("80"), "0.5020");
    EXPECT_DOUBLE_EQ(StrToFloatDot("1.5"), 1.5);
    EXPECT_THROW(StrToFloatDot("1,5"), EConvertError);
    if (cLocale)
        std::setlocale(LC_NUMERIC, "C");
    std::locale::global(saved);
}

TEST(qvMethods, FloatToStrFDotFormats)
{
    using F = TFloatFormat;
    struct Case { F format; int precision, digits; double value; const char* text; };
    const Case cases[] = {
        {F::ffFixed, 18, 4, 1.5, "1.5000"},
        {F::ffFixed, 18, 4, -0.00004, "0.0000"},
        {F::ffFixed, 18, 4, -0.00005, "-0.0001"},
        {F::ffFixed, 18, 0, 2.5, "3"},
        {F::ffFixed, 15, 2, 1234567.891, "1234567.89"},
        {F::ffNumber, 15, 2, 1234567.891, "1,234,567.89"},
        {F::ffNumber, 15, 0, -999.6, "-1,000"},
        {F::ffGeneral, 15, 0, 123.456, "123.456"},
        {F::ffGeneral, 15, 0, 0.0001, "0.0001"},
        {F::ffGeneral, 15, 0, 0.00001, "1E-5"},
        {F::ffGeneral, 15, 0, 1e20, "1E20"},
        {F::ffGeneral, 3, 0, 2.71828, "2.72"},
        {F::ffGeneral, 15, 0, 0, "0"},
        {F::ffExponent, 4, 2, 1234.5, "1.235E+03"},
        {F::ffExponent, 3, 0, -0.00123, "-1.23E-3"},
        {F::ffExponent, 3, 2, 0, "0.00E+00"},
        {F::ffFixed, 18, 4, kNaN, "NAN"},
        {F::ffFixed, 18, 4, -kInf, "-INF"},
    };
    for (const Case& c : cases)
        EXPECT_EQ(FloatToStrFDot(c.format, c.precision, c.digits, c.value), c.text)
            << static_cast<int>(c.format) << " " << c.precision << " " << c.digits << " " << c.value;
    EXPECT_EQ(FloatToFixedStr(3.14159), "3.1416");
}

TEST(qvMethods, StrToFloatDotReadsDecimalTextAndRejectsTheRest)
{
    struct Case { const char* text; double value; };
    const Case good[] = {
        {"1.5", 1.5}, {" 2 ", 2}, {"-0.25", -0.25}, {"+3", 3}, {".5", 0.5}, {"5.", 5},
        {"1e3", 1000}, {"1.5E-2", 0.015}, {"0", 0}, {"00012.50", 12.5}, {"1e-400", 0},
        {"0.000e999999999999", 0},
    };
    for (const Case& c : good)
        EXPECT_DOUBLE_EQ(StrToFloatDot(c.text), c.value) << c.text;
    const char* bad[] = {"", " ", "1,5", "abc", "1.2.3", "1e", "e5", ".", "-", "inf", "nan",
                         "0x10", "1 2", "1e+", "$10", "1e400", "-1e400"};
    for (const char* text : bad)
        EXPECT_THROW(StrToFloatDot(text), EConvertError) << text;
    try {
        StrToFloatDot("abc");
    } catch (const EConvertError& e) {
        EXPECT_STREQ(e.what(), "'abc' is not a valid floating point value");
    }
}

TEST(qvMethods, StrToIntSafeIs64BitAndGivesZeroOnBadText)
{
    struct Case { const char* text; int64_t value; };
    const Case cases[] = {
        {"42", 42}, {" 7", 7}, {"-13", -13}, {"+5", 5}, {"0", 0},
        {"3000000000", 3000000000LL},
        {"9223372036854775807", INT64_MAX}, {"-9223372036854775808", INT64_MIN},
        {"$FF", 255}, {"$ff", 255}, {"0x1A", 26}, {"-$10", -16}, {"$FFFFFFFF", 4294967295LL},
        {"$FFFFFFFFFFFFFFFF", -1},
        // Not integers, or out of range.
        {"9223372036854775808", 0}, {"$1FFFFFFFFFFFFFFFF", 0}, {"7 ", 0}, {"12a", 0}, {"", 0},
        {"$", 0}, {"-", 0}, {"1.5", 0}, {"$G1", 0}, {"0x", 0}, {"--1", 0},
    };
    for (const Case& c : cases)
        EXPECT_EQ(StrToIntSafe(c.text), c.value) << c.text;
    EXPECT_EQ(IntToAnsiStr(INT64_MIN), "-9223372036854775808");
    EXPECT_EQ(IntToAnsiStr(0), "0");
}

TEST(qvMethods, NormalizeRotation)
{
    const std::pair<int64_t, int64_t> cases[] = {
        {-450, 270}, {720, 0}, {-90, 270}, {90, 90}, {0, 0}, {-360, 0}, {450, 90}, {359, 359}};
    for (auto [angle, expected] : cases)
        EXPECT_EQ(NormalizeRotation(angle), expected) << angle;
}

TEST(qvMethods, ColourText)
{
    const std::pair<const char*, const char*> cases[] = {
        {"FF", "1.0000"}, {"80", "0.5020"}, {"000000FF", "1.0000"}, {"", "0.0000"},
        {"zz", "0.0000"}, {"1FE", "2.0000"}};
    for (auto [hex, text] : cases)
        EXPECT_EQ(HexToColorComponent(hex), text) << hex;
    EXPECT_EQ(RGBToColorString(255, 128, 0), "1.0000 0.5020 0.0000");
    EXPECT_EQ(RGBToColorString(1, 254, 51), "0.0039 0.9961 0.2000");
}

// ---- Hex text ----

TEST(qvMethods, BytesAndHexDigits)
{
    EXPECT_EQ(BytesToHex(std::string("\x00\xAB\xFFz", 4)), "00ABFF7A");
    EXPECT_EQ(BytesToHexText("abc", 2), "6162");
    EXPECT_EQ(BytesToHexText("abc", 99), "616263");
    EXPECT_EQ(BytesToHexText("abc", -1), "");
    EXPECT_EQ(BytesToHexText(Bytes{0x01, 0xFE}, 2), "01FE");
    EXPECT_EQ(AnsiToBytes(std::string("a\0b", 3)), (Bytes{'a', 0, 'b'}));
    EXPECT_EQ(BytesToAnsi(Bytes{'a', 0, 'b'}), std::string("a\0b", 3));

    const std::pair<const char*, bool> digits[] = {
        {"0aF9", true}, {"", true}, {"0G", false}, {" 1", false}, {"abcdefABCDEF0123456789", true}};
    for (auto [text, expected] : digits)
        EXPECT_EQ(IsHexDigits(text), expected) << text;

    struct Pair { const char* text; bool failed; uint8_t value; };
    const Pair pairs[] = {{"41", false, 0x41}, {"1FF", false, 0xFF}, {"f", false, 0x0F},
                          {"", false, 0}, {"G1", true, 0}, {"4 ", true, 0}};
    for (const Pair& p : pairs) {
        uint8_t b = 0xAA;
        EXPECT_EQ(HexPairToByte(p.text, b), p.failed) << p.text;
        EXPECT_EQ(b, p.value) << p.text;
    }
}

TEST(qvMethods, HexTextToBytesSkipsNonDigitsAndPadsALoneLastDigit)
{
    struct Case { const char* text; Bytes bytes; };
    const Case cases[] = {
        {"4142", {0x41, 0x42}}, {"41 42\n4 3", {0x41, 0x42, 0x43}}, {"414", {0x41, 0x40}},
        {"4", {0x40}}, {"", {}}, {"zz", {}}, {"4x1", {0x41}}, {"a", {0xA0}}, {"4142>", {0x41, 0x42}},
    };
    for (const Case& c : cases) {
        Bytes out{9, 9};
        HexTextToBytes(c.text, out);
        EXPECT_EQ(out, c.bytes) << c.text;
    }
}

TEST(qvMethods, HexTextToAnsiFamilies)
{
    struct Case { const char* text; std::string ansi, skip; };
    const Case cases[] = {
        // Odd text gets a leading zero in the plain form; the skipping form pads the last digit.
        {"414", std::string("\x04\x14"), std::string("\x41\x40")},
        {"4142", "AB", "AB"},
        {"4G42", std::string("\0B", 2), std::string("\x44\x20", 2)},
        {"41 42", std::string("\x04\x00\x42", 3), "AB"},
        {"feff00410042", "AB", "AB"},
        {"FEFF20AC", "\x80", "\x80"},
        {"", "", ""},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(Hexify(HexTextToAnsi(c.text)), Hexify(c.ansi)) << c.text;
        EXPECT_EQ(Hexify(HexTextToAnsiSkip(c.text)), Hexify(c.skip)) << c.text;
    }
    EXPECT_EQ(HexTextToWideString("FEFF00E9"), u"\u00E9");
    EXPECT_EQ(HexTextToWideString("80"), u"\u20AC");
    EXPECT_EQ(HexTextToWideString("414"), u"\u0004\u0014");
}

TEST(qvMethods, HexTextToWideReadsUTF16Units)
{
    struct Case { const char* text; std::u16string wide; };
    const Case cases[] = {
        {"FEFF00410042", u"AB"},
        {"feff00410042", u"AB"},
        {"FEFF0041FEFF0042", u"AB"},        // a further mark is skipped
        {"FEFF0041.FEFF0042", u"A.B"},      // joined names keep their dot
        {"FEFF 0041\n0042", u"AB"},
        {"FEFFD83DDE00", u"\U0001F600"},    // a surrogate pair passes through
        {"FEFF004", u"@"},                  // three digits: the last unit padded with 0
        {"FEFF00410", u"A"},                // one digit of a unit: dropped
        {"FEFF", u""},
        {"4142", u"AB"},
        {"80", u"\u20AC"},
    };
    for (const Case& c : cases)
        EXPECT_EQ(HexTextToWide(c.text), c.wide) << c.text;
}

TEST(qvMethods, WideToUTF16HexRoundTrips)
{
    EXPECT_EQ(WideToUTF16Hex(u"AB"), "FEFF00410042");
    EXPECT_EQ(WideToUTF16Hex(u""), "FEFF");
    EXPECT_EQ(WideToUTF16Hex(u"\u20AC\uabcd"), "FEFF20ACABCD");
    std::u16string all;
    for (char16_t c = 1; c < 0xFEFF; c += 7)
        all.push_back(c);
    EXPECT_EQ(HexTextToWide(WideToUTF16Hex(all)), all);
    EXPECT_EQ(HexTextToWide(WideToUTF16Hex(u"AB")), u"AB");
}

TEST(qvMethods, UTF16BEToWideDropsOnlyALeadingMark)
{
    struct Case { std::string bytes; std::u16string wide; };
    const Case cases[] = {
        {std::string("\xFE\xFF\x00\x41", 4), u"A"},
        {std::string("\x00\x41", 2), u"A"},
        // FE FF later on is data: a unit of its own or two halves of neighbouring units.
        {std::string("\x00\x41\xFE\xFF\x00\x42", 6), u"A\uFEFFB"},
        {std::string("\x00\xFE\xFF\x41", 4), u"\u00FE\uFF41"},
        {std::string("\xFE\xFF\xFE\xFF", 4), u"\uFEFF"},
        {std::string("\x00\x41\x42", 3), u"AB"}, // a lone last byte is one unit
        {std::string("\xFE", 1), u"\u00FE"},
        {"", u""},
    };
    for (const Case& c : cases)
        EXPECT_EQ(UTF16BEToWide(c.bytes), c.wide) << Hexify(c.bytes);
}

TEST(qvMethods, PosAfterGreaterThan)
{
    const std::pair<const char*, int64_t> cases[] = {{"<<abc>>", 6}, {"abc", 0}, {">", 1}, {"", 0}};
    for (auto [text, expected] : cases) {
        TMemoryStream s = MemOf(text);
        s.SetPosition(2);
        EXPECT_EQ(PosAfterGreaterThan(s), expected) << text;
    }
}

// ---- PDF strings ----

TEST(qvMethods, UnescapePDFString)
{
    const std::pair<std::string, std::string> cases[] = {
        {"\\101\\102", "AB"},
        {"\\0053", std::string("\x05") + "3"},
        {"\\8", "\\8"},
        {"\\q", "\\q"},
        {"a\\nb\\rc\\td\\be\\ff", "a\nb\rc\td\be\ff"},
        {"\\(\\)\\\\", "()\\"},
        {"\\777", "\xFF"},
        {"\\1x", "\x01x"},
        {"\\18", "\x01" "8"},
        {"\\\\101", "\\101"},
        {"x\\", "x\\"},
        {"a\\\nb", "a\\\nb"}, // no line continuation
        {"", ""},
    };
    for (const auto& [in, out] : cases)
        EXPECT_EQ(Hexify(UnescapePDFString(in)), Hexify(out)) << in;

    const std::pair<const char*, int> octal[] = {{"101", 65}, {"777", 255}, {"", 0}, {"8", 0}, {"1 2", 0}};
    for (auto [text, value] : octal) {
        uint8_t b = 0xAA;
        OctalToByte(text, b);
        EXPECT_EQ(b, value) << text;
    }
    EXPECT_TRUE(IsOctalDigits("01234567"));
    EXPECT_TRUE(IsOctalDigits(""));
    EXPECT_FALSE(IsOctalDigits("018"));
}

TEST(qvMethods, PDFTextStringToWide)
{
    struct Case { std::string text; std::u16string wide; };
    const Case cases[] = {
        {"", u""}, {"()", u""}, {"<>", u""},
        {"(Hello)", u"Hello"},
        {"(a\\)b)", u"a)b"},
        {"(\\376\\377\\000A\\000B)", u"AB"},
        {std::string("(\xFE\xFF\x00\x41\x00\x00\x00\x42)", 10), u"A"}, // ends at U+0000
        {std::string("(\xFE\xFF\x2E\x80\x00\x42)", 8), u"\u2E80B"},  // a 0x2E high byte is text
        {"<FEFF00410042>", u"AB"},
        {"<feff00e9>", u"\u00E9"},
        {"<4142>", u"AB"},    // a hex string's digits are its bytes
        {"<41 4>", u"A@"},
        {"FEFF0041", u"A"},   // bare UTF-16 hex text
        // PDFDocEncoding, not the ANSI code page, and no guessing UTF-16 from low bytes.
        {"(\x18\x80\x93\xA0\xE9)", u"\u02D8\u2022\uFB01\u20AC\u00E9"},
        {"( leading space)", u" leading space"},
        {std::string("(\x01\x02)", 4), u"\u0001\u0002"},
        {"plain", u"plain"},
    };
    for (const Case& c : cases)
        EXPECT_EQ(PDFTextStringToWide(c.text), c.wide) << c.text;
}

TEST(qvMethods, PDFDocEncodingTable)
{
    // Where PDFDocEncoding differs from Latin-1 (PDF Reference, Appendix D).
    const std::pair<uint8_t, char16_t> cases[] = {
        {0x18, 0x02D8}, {0x1F, 0x02DC}, {0x80, 0x2022}, {0x84, 0x2014}, {0x87, 0x2044},
        {0x8A, 0x2212}, {0x8D, 0x201C}, {0x92, 0x2122}, {0x94, 0xFB02}, {0x95, 0x0141},
        {0x98, 0x0178}, {0x9A, 0x0131}, {0x9E, 0x017E}, {0xA0, 0x20AC},
        {0x41, 0x0041}, {0x0A, 0x000A}, {0xA9, 0x00A9}, {0xFF, 0x00FF}};
    for (auto [code, unit] : cases)
        EXPECT_EQ(PDFDocCharToWide(code), unit) << int(code);
}

TEST(qvMethods, PDFTextBytes)
{
    struct Case { std::string bytes; std::u16string wide; };
    const Case decoded[] = {
        {"", u""},
        {"(paren", u"(paren"},  // bare bytes: no delimiters, no escapes
        {"\x80\x93\xA0\xE9", u"\u2022\uFB01\u20AC\u00E9"},
        {std::string("\xFE\xFF\x04\x1F\xD8\x3D\xDE\x00", 8), u"\u041F\U0001F600"},
        {std::string("\xFE\xFF\x00\x41\x00", 5), u"A"},  // a lone last byte is dropped
        {"\xEF\xBB\xBF\xC3\xA9t\xC3\xA9", u"\u00E9t\u00E9"},
    };
    for (const Case& c : decoded)
        EXPECT_EQ(PDFTextBytesToWide(c.bytes), c.wide) << c.bytes;

    const Case encoded[] = {
        {"", u""},
        {"caf\xE9 \x80 \xA0", u"caf\u00E9 \u2022 \u20AC"},
        {std::string("\xFE\xFF\x00\x41\x04\x1F", 6), u"A\u041F"},
        // Codes PDFDocEncoding leaves undefined, and controls, go as UTF-16.
        {std::string("\xFE\xFF\x00\xAD", 4), u"\u00AD"},
        {std::string("\xFE\xFF\x00\x01", 4), u"\u0001"},
        {"a\tb\n", u"a\tb\n"},
    };
    for (const Case& c : encoded)
        EXPECT_EQ(WideToPDFTextBytes(c.wide), c.bytes) << c.bytes;

    // Every code unit comes back unchanged, whichever form it was written in.
    std::u16string all;
    for (char32_t u = 1; u < 0xD800; ++u)
        all.push_back(static_cast<char16_t>(u));
    EXPECT_EQ(PDFTextBytesToWide(WideToPDFTextBytes(all)), all);
    for (char16_t u = 1; u < 0x100; ++u) {
        std::u16string one(1, u);
        EXPECT_EQ(PDFTextBytesToWide(WideToPDFTextBytes(one)), one) << int(u);
    }
}

// ---- Dates ----

TEST(qvMethods, ParsePDFDate)
{
    using D = TqvPDFDateFields;
    struct Case { const char* text; D start; D expected; };
    const D zero{};
    const Case cases[] = {
        {"D:20000809153000+02'00'", zero, {2000, 8, 9, 15, 30, 0}},
        {"D:20000809153045-05'00'", zero, {2000, 8, 9, 15, 30, 45}},
        {"D:20000809153045", zero, {2000, 8, 9, 15, 30, 45}},
        {"D:2000", zero, {2000, 1, 1, 0, 0, 0}},
        {"D:199912", zero, {1999, 12, 1, 0, 0, 0}},
        // Midnight stays 0; an absent hour keeps the caller's value.
        {"D:20000809000000Z", zero, {2000, 8, 9, 0, 0, 0}},
        {"D:20000809", zero, {2000, 8, 9, 0, 0, 0}},
        {"D:20000809", {1, 2, 3, 4, 5, 6}, {2000, 8, 9, 4, 5, 6}},
        // Minutes and seconds only where the zone mark leaves room for them.
        {"D:2000080915Z", {0, 0, 0, 0, 7, 8}, {2000, 8, 9, 15, 7, 8}},
        {"D:2000080915+01'00'", {0, 0, 0, 0, 7, 8}, {2000, 8, 9, 15, 7, 8}},
        {"D:200008091530Z", {0, 0, 0, 0, 0, 8}, {2000, 8, 9, 15, 30, 8}},
        {"D:200008091530", {0, 0, 0, 0, 0, 8}, {2000, 8, 9, 15, 30, 8}},
        // Out of range values are brought back.
        {"D:200013322561", zero, {2000, 1, 1, 0, 0, 0}},
        {"D:20000100", zero, {2000, 1, 1, 0, 0, 0}},
        {"D:20001231236059", zero, {2000, 12, 31, 23, 0, 59}},
        {"D:", {0, 13, 40, 24, 60, 61}, {0, 1, 1, 0, 0, 0}},
        {"D:-999", zero, {0, 1, 1, 0, 0, 0}},
        // Text without "D:" changes nothing.
        {"20000809153000", {1, 2, 3, 4, 5, 6}, {1, 2, 3, 4, 5, 6}},
    };
    for (const Case& c : cases) {
        D f = c.start;
        ParsePDFDate(c.text, f);
        EXPECT_EQ(std::vector<int>({f.Year, f.Month, f.Day, f.Hour, f.Minute, f.Second}),
                  std::vector<int>({c.expected.Year, c.expected.Month, c.expected.Day,
                                    c.expected.Hour, c.expected.Minute, c.expected.Second}))
            << c.text;
    }
}

TEST(qvMethods, FormatPDFDate)
{
    EXPECT_EQ(FormatPDFDate({2000, 8, 9, 5, 3, 1}), "D:20000809050301");
    EXPECT_EQ(FormatPDFDate({2024, 12, 31, 23, 59, 59}), "D:20241231235959");
    EXPECT_EQ(FormatPDFDate({999, 1, 1, 0, 0, 0}), "D:9990101000000");
    TqvPDFDateFields back;
    ParsePDFDate(FormatPDFDate({2024, 2, 29, 0, 0, 5}), back);
    EXPECT_EQ(FormatPDFDate(back), "D:20240229000005");
}

// ---- Streams and hashing ----

TEST(qvMethods, FindKeywordInStream)
{
    struct Case { std::string data; int64_t offset; int64_t expected; };
    const Case cases[] = {
        {"abc\r\nendstream", 0, 4}, {"abc\nendstream", 0, 4}, {"abcendstream", 0, 4},
        {"abc\rendstream", 0, 5}, {"endstream", 0, 1}, {"\nendstream", 0, 1},
        {"\r\nendstream", 0, 1}, {"abc", 0, 0}, {"endstrea", 0, 0},
        {"xxendstream", 2, 1}, {"endstream x endstream", 1, 12}, {"endstream", 9, 0},
        {"endstream", 100, 0}, {"endstream", -5, 1},
    };
    for (const Case& c : cases) {
        TMemoryStream s = MemOf(c.data);
        s.SetPosition(3);
        EXPECT_EQ(FindKeywordInStream(s, "endstream", c.offset), c.expected) << c.data << " @" << c.offset;
        EXPECT_EQ(s.GetPosition(), 3);
    }
    TMemoryStream s = MemOf("abc");
    EXPECT_EQ(FindKeywordInStream(s, "", 0), 0);

    // The keyword and its line end straddling the 64 KB read blocks.
    for (size_t n = 65530; n <= 65540; ++n) {
        std::string data(n, 'a');
        data += "\r\nendstream" + std::string(10, 'b');
        TMemoryStream big = MemOf(data);
        EXPECT_EQ(FindKeywordInStream(big, "endstream", 0), static_cast<int64_t>(n) + 1) << n;
        EXPECT_EQ(FindKeywordInStream(big, "endstream", 7), static_cast<int64_t>(n) - 6) << n;
    }
}

TEST(qvMethods, StreamHashIsMurmurHash2)
{
    // Published MurmurHash2 values for the seed 0x9747B28C (as signed 32-bit numbers).
    struct Case { const char* text; int32_t hash; };
    const Case cases[] = {
        {"", 275646681},
        {"21", -973932308},
        {"abc", 479470107},
        {"foobar", -790332482},
        {"a-little-bit-long-string", -985981536},
        {"a-little-bit-longer-string", -1486304829},
        {"lkjh234lh9fiuh90y23oiuhsafujhadof229phr9h19h89h8", -58897971},
    };
    for (const Case& c : cases) {
        TMemoryStream s = MemOf(c.text);
        EXPECT_EQ(static_cast<int32_t>(StreamHash(s, 0x9747B28C)), c.hash) << c.text;
        TrickleStream t(std::vector<uint8_t>(c.text, c.text + std::strlen(c.text)));
        EXPECT_EQ(static_cast<int32_t>(StreamHash(t, 0x9747B28C)), c.hash) << c.text;
    }
    TMemoryStream empty;
    EXPECT_EQ(StreamHash(empty, 0), 0u);
}

TEST(qvMethods, StreamHashReadsTheWholeStreamAndKeepsThePosition)
{
    std::vector<uint8_t> data(200003);
    for (size_t i = 0; i < data.size(); ++i)
        data[i] = static_cast<uint8_t>(i * 131 + (i >> 9));
    TMemoryStream whole(data);
    TrickleStream trickle(data);
    whole.SetPosition(12345);
    uint32_t h = StreamHash(whole, 0x9747B28C);
    EXPECT_EQ(whole.GetPosition(), 12345);
    EXPECT_EQ(StreamHash(trickle, 0x9747B28C), h);
    whole.SetPosition(whole.GetSize());
    EXPECT_EQ(StreamHash(whole, 0x9747B28C), h);
    data.back() ^= 1;
    TMemoryStream changed(data);
    EXPECT_NE(StreamHash(changed, 0x9747B28C), h);
}

// ---- Small text helpers ----

TEST(qvMethods, CharClassesAndWhiteSpace)
{
    for (int c : {0, 9, 10, 12, 13, 32})
        EXPECT_TRUE(IsWhiteSpaceChar(c)) << c;
    for (int c : {8, 11, int('a'), int('('), 0xA0, -1, 256})
        EXPECT_FALSE(IsWhiteSpaceChar(c)) << c;
    for (char c : std::string("%()/<>[]{}"))
        EXPECT_EQ(PDFCharClasses[static_cast<uint8_t>(c)], 2) << c;
    EXPECT_EQ(PDFCharClasses['a'], 0);
    EXPECT_EQ(PDFCharClasses['#'], 0);
}

TEST(qvMethods, ExtractTokenAt)
{
    struct Case { std::string text; int64_t from; std::string token; };
    const Case cases[] = {
        {"startxref\r\n 1234 \r\n%%EOF", 10, "1234 "},
        {"  a b\tc", 1, "a b"},
        {std::string("\0\0x\0y", 5), 1, "x"},
        {"abc", 2, "bc"},
        {"abc", 0, "abc"},
        {"abc", 4, ""},
        {"abc \r\n", 4, ""},
    };
    for (const Case& c : cases)
        EXPECT_EQ(ExtractTokenAt(c.text, c.from), c.token) << c.text << " @" << c.from;
}

TEST(qvMethods, ReplaceAllAnsi)
{
    struct Case { const char* s; const char* oldText; const char* newText; const char* result; };
    const Case cases[] = {
        {"aXbXc", "X", "YY", "aYYbYYc"},
        {"aa", "a", "aa", "aaaa"},   // the new text holds the old one: still ends
        {"aaa", "aa", "b", "ba"},
        {"abc", "", "z", "abc"},
        {"abc", "abc", "", ""},
        {"", "a", "b", ""},
    };
    for (const Case& c : cases)
        EXPECT_EQ(ReplaceAllAnsi(c.s, c.oldText, c.newText), c.result) << c.s;
}

namespace {
struct Watched;
Watched* gHolder = nullptr;
bool gHolderWasClear = false;
struct Watched {
    ~Watched() { gHolderWasClear = gHolder == nullptr; }
};
} // namespace

TEST(qvMethods, FreeAndNilObjectClearsBeforeFreeing)
{
    gHolder = new Watched;
    FreeAndNilObject(gHolder);
    EXPECT_EQ(gHolder, nullptr);
    EXPECT_TRUE(gHolderWasClear);
    Watched* none = nullptr;
    FreeAndNilObject(none);
    auto owned = std::make_unique<int>(3);
    FreeAndNilObject(owned);
    EXPECT_EQ(owned, nullptr);
}

// ---- Certificates ----

TEST(qvMethods, SplitCertificateName)
{
    struct Case { std::u16string text; std::u16string name; Bytes serial; };
    const Case cases[] = {
        {u"John Doe [0A1B2C]", u"John Doe", {0x0A, 0x1B, 0x2C}},
        {u"Name [ABC]", u"Name", {0xAB, 0x0C}},
        {u"a [x] [FF]", u"a [x]", {0xFF}},
        {u"Name[01]", u"Name", {0x01}},
        {u"Name []", u"Name", {}},
        {u"No serial", u"", {}},
        {u"Name [01", u"", {}},
        {u"A [B] C", u"", {}},
        {u"Name 01]", u"", {}},
        {u"", u"", {}},
    };
    for (const Case& c : cases) {
        std::u16string name = u"old";
        Bytes serial{1};
        SplitCertificateName(c.text, name, serial);
        EXPECT_EQ(name, c.name) << WideToUtf8(c.text);
        EXPECT_EQ(serial, c.serial) << WideToUtf8(c.text);
    }
}

namespace {

struct TestCert {
    X509* cert = nullptr;
    EVP_PKEY* key = nullptr;
    ~TestCert() { X509_free(cert); EVP_PKEY_free(key); }
};

std::unique_ptr<TestCert> MakeCert(const char* CommonName, const Bytes& Serial)
{
    auto tc = std::make_unique<TestCert>();
    tc->key = EVP_EC_gen("P-256");
    tc->cert = X509_new();
    X509_set_version(tc->cert, 2);
    BIGNUM* bn = BN_bin2bn(Serial.data(), static_cast<int>(Serial.size()), nullptr);
    BN_to_ASN1_INTEGER(bn, X509_get_serialNumber(tc->cert));
    BN_free(bn);
    X509_gmtime_adj(X509_getm_notBefore(tc->cert), 0);
    X509_gmtime_adj(X509_getm_notAfter(tc->cert), 3600);
    X509_NAME* name = X509_get_subject_name(tc->cert);
    X509_NAME_add_entry_by_txt(name, "O", MBSTRING_ASC, reinterpret_cast<const unsigned char*>("Test Org"), -1, -1, 0);
    X509_NAME_add_entry_by_txt(name, "CN", MBSTRING_UTF8, reinterpret_cast<const unsigned char*>(CommonName), -1, -1, 0);
    X509_set_issuer_name(tc->cert, name);
    X509_set_pubkey(tc->cert, tc->key);
    X509_sign(tc->cert, tc->key, EVP_sha256());
    return tc;
}

Bytes PemOf(const TestCert& Cert, bool WithKey)
{
    BIO* bio = BIO_new(BIO_s_mem());
    PEM_write_bio_X509(bio, Cert.cert);
    if (WithKey)
        PEM_write_bio_PrivateKey(bio, Cert.key, nullptr, nullptr, 0, nullptr, nullptr);
    char* data = nullptr;
    long len = BIO_get_mem_data(bio, &data);
    Bytes out(data, data + len);
    BIO_free(bio);
    return out;
}

} // namespace

TEST(qvMethods, CertStoreLoadsPemDerAndPkcs12)
{
    auto alice = MakeCert("Alice Example", {0x01, 0x02, 0xA3});
    auto bob = MakeCert("Bob \xC3\x89tienne", {0x7F});
    std::string dir = qvtest::MakeTempDir();

    Bytes pem = PemOf(*alice, true);
    Bytes bobPem = PemOf(*bob, false);
    pem.insert(pem.end(), bobPem.begin(), bobPem.end());
    qvtest::WriteFileBytes(dir + "/two.pem", pem);

    unsigned char* der = nullptr;
    int derLen = i2d_X509(bob->cert, &der);
    qvtest::WriteFileBytes(dir + "/bob.der", Bytes(der, der + derLen));
    OPENSSL_free(der);

    PKCS12* p12 = PKCS12_create("secret", "alice", alice->key, alice->cert, nullptr, 0, 0, 0, 0, 0);
    ASSERT_NE(p12, nullptr);
    unsigned char* p12Data = nullptr;
    int p12Len = i2d_PKCS12(p12, &p12Data);
    qvtest::WriteFileBytes(dir + "/alice.p12", Bytes(p12Data, p12Data + p12Len));
    OPENSSL_free(p12Data);
    PKCS12_free(p12);
    qvtest::WriteFileBytes(dir + "/junk.bin", Bytes{1, 2, 3, 4});

    TCertStore store;
    EXPECT_EQ(store.LoadFromFile(dir + "/two.pem"), 2u);
    ASSERT_EQ(store.Count(), 2u);
    EXPECT_EQ(store.Item(0).SubjectText(), "CN=Alice Example,O=Test Org");
    EXPECT_EQ(store.Item(0).SerialNumber(), (Bytes{0x01, 0x02, 0xA3}));
    EXPECT_NE(store.Item(0).PrivateKey(), nullptr);
    EXPECT_EQ(store.Item(1).SubjectText(), "CN=Bob \xC3\x89tienne,O=Test Org");
    EXPECT_EQ(store.Item(1).PrivateKey(), nullptr);

    EXPECT_EQ(store.LoadFromFile(dir + "/bob.der"), 1u);
    EXPECT_EQ(store.Item(2).SerialNumber(), Bytes{0x7F});
    EXPECT_EQ(store.LoadFromFile(dir + "/alice.p12", "wrong"), 0u);
    EXPECT_EQ(store.LoadFromFile(dir + "/alice.p12", "secret"), 1u);
    EXPECT_NE(store.Item(3).PrivateKey(), nullptr);
    EXPECT_EQ(store.Item(3).SerialNumber(), (Bytes{0x01, 0x02, 0xA3}));
    EXPECT_EQ(store.LoadFromFile(dir + "/junk.bin"), 0u);
    EXPECT_EQ(store.LoadFromFile(dir + "/missing.pem"), 0u);
    EXPECT_EQ(store.Count(), 4u);

    if (qvtest::NeedTool("openssl")) {
        // The serial bytes are those the openssl tool prints.
        std::string out;
        qvtest::RunCommand("openssl x509 -in " + dir + "/two.pem -noout -serial", &out);
        EXPECT_EQ(out, "serial=" + BytesToHexText(store.Item(0).SerialNumber(), 99) + "\n");
    }
}

TEST(qvMethods, FindCertificateBySerialMatchesSubjectAndEveryByte)
{
    auto alice = MakeCert("Alice Example", {0x01, 0x02, 0xA3});
    auto bob = MakeCert("Bob Builder", {0x01, 0x02, 0xA4});
    auto alice2 = MakeCert("Alice Other", {0x01, 0x02, 0xA4});
    TCertStore store;
    store.Add(alice->cert, alice->key);
    store.Add(bob->cert);
    store.Add(alice2->cert);

    struct Case { std::u16string text; int index; };
    const Case cases[] = {
        {u"Alice Example [0102A3]", 0},
        {u"alice example [0102a3]", 0},
        {u"Alice Example [0102A4]", -1}, // last byte differs
        {u"Alice Example [0102]", -1},
        {u"Alice Example [A30201]", -1}, // same bytes, other order
        {u"Alice [0102A4]", 2},
        {u"Builder [0102A4]", 1},
        {u"Test Org [0102A4]", 1},
        {u"Nobody [0102A3]", -1},
        {u"Alice Example", -1},
    };
    for (const Case& c : cases) {
        const TCertificate* found = FindCertificateBySerial(store, c.text);
        const TCertificate* expected = c.index < 0 ? nullptr : &store.Item(static_cast<size_t>(c.index));
        EXPECT_EQ(found, expected) << WideToUtf8(c.text);
    }
}
