// The drivers' one JSON string writer: a result line must survive readers that split lines on
// NEL, LINE SEPARATOR and the like, and still parse back to the text it was given; bytes that are
// no UTF-8 are escaped, so every line of every driver is UTF-8 a strict reader takes.
#include <gtest/gtest.h>

#include <cstdio>
#include <limits>
#include <string>
#include <unistd.h>

#include "support/PDObjectsSupport.h"
#include "support/PdfFixtures.h"
#include "support/TestSupport.h"
#include "tests/tools/JsonText.h"

namespace {

// Bytes no JSON line may hold raw: C0, DEL, the C1 controls (C2 80-9F) and U+2028/2029.
std::string RawBreaker(const std::string& Line)
{
    for (size_t i = 0; i < Line.size(); ++i) {
        const unsigned char c = static_cast<unsigned char>(Line[i]);
        const unsigned char next = i + 1 < Line.size() ? static_cast<unsigned char>(Line[i + 1]) : 0;
        const unsigned char third = i + 2 < Line.size() ? static_cast<unsigned char>(Line[i + 2]) : 0;
        if (c < 0x20 || c == 0x7F || (c == 0xC2 && next >= 0x80 && next <= 0x9F) ||
            (c == 0xE2 && next == 0x80 && (third == 0xA8 || third == 0xA9)))
            return "byte " + std::to_string(c) + " at " + std::to_string(i);
    }
    return {};
}

} // namespace

TEST(JsonText, NumbersAreWrittenAsPrintfWritesThem)
{
    const double values[] = {0.0, -0.0, 1, -3, 612, 595.27999999999997, 0.5, -0.25, 1e-7, 123456789,
                             999999999, 1e9, 9999999999, 1e10, 123456789012345, 1e15, 9007199254740993.0,
                             1e17, -1e20, std::numeric_limits<double>::infinity(),
                             -std::numeric_limits<double>::infinity(), std::numeric_limits<double>::quiet_NaN()};
    for (int digits : {10, 17}) {
        for (double v : values) {
            char expected[64];
            std::snprintf(expected, sizeof expected, "%.*g", digits, v);
            EXPECT_EQ(qvtool::JsonNumber(v, digits), expected) << digits << " digits";
        }
    }
}

TEST(JsonText, ControlsAndLineSeparatorsAreEscapedAndParseBack)
{
    struct Case {
        std::string Text;
        std::string Written;
    };
    const Case cases[] = {
        {"plain \xC3\xA9t\xC3\xA9", "\"plain \xC3\xA9t\xC3\xA9\""},
        {"q\"b\\", "\"q\\\"b\\\\\""},
        {std::string("nul\0x", 5), "\"nul\\u0000x\""},
        {"\x01\x1F\x7F", "\"\\u0001\\u001f\\u007f\""},
        {"\n\r\t", "\"\\n\\r\\t\""},
        {"a\xC2\x80" "b\xC2\x85" "c\xC2\x9F", "\"a\\u0080b\\u0085c\\u009f\""},
        {"\xE2\x80\xA8|\xE2\x80\xA9", "\"\\u2028|\\u2029\""},
        // Neighbours of the escaped ranges stay as they are, and so does any other UTF-8.
        {"\xC2\xA0\xE2\x80\xA7\xE2\x80\xAA", "\"\xC2\xA0\xE2\x80\xA7\xE2\x80\xAA\""},
        {"\xED\x9F\xBF\xEE\x80\x80\xEF\xBF\xBD\xF0\x9F\x98\x80\xF4\x8F\xBF\xBF",
         "\"\xED\x9F\xBF\xEE\x80\x80\xEF\xBF\xBD\xF0\x9F\x98\x80\xF4\x8F\xBF\xBF\""},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.Written);
        const std::string written = qvtool::JsonText(c.Text);
        EXPECT_EQ(written, c.Written);
        EXPECT_EQ(RawBreaker(written), "");
        EXPECT_EQ(qvtest::ParseJson(written).text, c.Text);
    }
}

// Each byte that begins no well-formed UTF-8 sequence becomes the character of its value: lone
// high bytes, stray continuation bytes, overlong forms, surrogates, values past U+10FFFF, a
// sequence cut short (at the end too, never read past).
TEST(JsonText, BytesThatAreNoUtf8AreEscaped)
{
    struct Case {
        std::string Bytes;
        std::string Written;
        std::string ReadBack; // UTF-8
    };
    const Case cases[] = {
        {"caf\xE9", "\"caf\\u00e9\"", "caf\xC3\xA9"},
        {"\x80\xFF\xFE", "\"\\u0080\\u00ff\\u00fe\"", "\xC2\x80\xC3\xBF\xC3\xBE"},
        {"\xC3\xA9\xA9", "\"\xC3\xA9\\u00a9\"", "\xC3\xA9\xC2\xA9"},
        {"\xC0\xAF\xC1\xBF", "\"\\u00c0\\u00af\\u00c1\\u00bf\"", "\xC3\x80\xC2\xAF\xC3\x81\xC2\xBF"},
        {"\xE0\x9F\xBF", "\"\\u00e0\\u009f\\u00bf\"", "\xC3\xA0\xC2\x9F\xC2\xBF"},
        {"\xED\xA0\x80", "\"\\u00ed\\u00a0\\u0080\"", "\xC3\xAD\xC2\xA0\xC2\x80"},
        {"\xF4\x90\x80\x80", "\"\\u00f4\\u0090\\u0080\\u0080\"", "\xC3\xB4\xC2\x90\xC2\x80\xC2\x80"},
        {"\xF5\x80", "\"\\u00f5\\u0080\"", "\xC3\xB5\xC2\x80"},
        {"\xE2\x82x", "\"\\u00e2\\u0082x\"", "\xC3\xA2\xC2\x82x"},
        {"end\xC2", "\"end\\u00c2\"", "end\xC3\x82"},
        {"end\xF0\x9F\x98", "\"end\\u00f0\\u009f\\u0098\"", "end\xC3\xB0\xC2\x9F\xC2\x98"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.Written);
        const std::string written = qvtool::JsonText(c.Bytes);
        EXPECT_EQ(written, c.Written);
        EXPECT_EQ(RawBreaker(written), "");
        EXPECT_EQ(qvtest::ParseJson(written).text, c.ReadBack);
    }
}

// pdfprobe --text of a page whose text maps to NEL, LINE SEPARATOR and BEL prints one line that
// holds none of them raw, and whose text field reads back with all three.
TEST(JsonText, ProbeTextLineHoldsNoRawBreaker)
{
    const std::string probe = qvtest::ToolPath("pdfprobe", "QV_PDFPROBE");
    ASSERT_EQ(access(probe.c_str(), X_OK), 0) << "pdfprobe not found at " << probe;
    const std::string cmap = "/CIDInit /ProcSet findresource begin 12 dict begin begincmap /CMapName /Breakers def "
                             "1 begincodespacerange <00> <FF> endcodespacerange 3 beginbfchar "
                             "<41> <0085> <42> <2028> <43> <0007> endbfchar endcmap "
                             "CMapName currentdict /CMap defineresource pop end end";
    const std::string content = "BT /F1 24 Tf 72 700 Td (xAyBzC) Tj ET";
    const std::string pdf = qvtest::PdfOfObjects({
        "<< /Type /Catalog /Pages 2 0 R >>",
        "<< /Type /Pages /Kids [3 0 R] /Count 1 >>",
        "<< /Type /Page /Parent 2 0 R /MediaBox [0 0 612 792] /Contents 4 0 R "
        "/Resources << /Font << /F1 5 0 R >> >> >>",
        "<< /Length " + std::to_string(content.size()) + " >>\nstream\n" + content + "\nendstream",
        "<< /Type /Font /Subtype /Type1 /BaseFont /Helvetica /ToUnicode 6 0 R >>",
        "<< /Length " + std::to_string(cmap.size()) + " >>\nstream\n" + cmap + "\nendstream",
    });
    const std::string path = qvtest::MakeTempDir() + "/breakers.pdf";
    qvtest::WriteFileBytes(path, qv::Bytes(pdf.begin(), pdf.end()));

    std::string out;
    ASSERT_EQ(qvtest::RunCommand("'" + probe + "' --text '" + path + "' 2>/dev/null", &out), 0) << out;
    ASSERT_FALSE(out.empty());
    ASSERT_EQ(out.back(), '\n');
    const std::string line = out.substr(0, out.size() - 1);
    EXPECT_EQ(RawBreaker(line), "") << line;
    const std::string text = qvtest::ParseJson(line)["text"].text;
    // The C0 control carries no text and is left out; the other two read back.
    EXPECT_NE(text.find("x\xC2\x85y\xE2\x80\xA8z"), std::string::npos) << line;
    EXPECT_EQ(text.find('\x07'), std::string::npos) << line;
}

namespace {

// "" when every line of Output is UTF-8 and a JSON object by python's strict readers, else what
// was wrong.
std::string StrictJsonProblem(const std::string& Output)
{
    const std::string dir = qvtest::MakeTempDir();
    qvtest::WriteFileBytes(dir + "/out", qv::Bytes(Output.begin(), Output.end()));
    const std::string check =
        "import json, sys\n"
        "text = open(sys.argv[1], 'rb').read().decode('utf-8', 'strict')\n"
        "for line in text.split('\\n')[:-1]:\n"
        "    assert isinstance(json.loads(line), dict), line\n"
        "assert text.endswith('\\n'), 'no line'\n";
    qvtest::WriteFileBytes(dir + "/check.py", qv::Bytes(check.begin(), check.end()));
    std::string err;
    if (qvtest::RunCommand("/usr/bin/python3 " + dir + "/check.py " + dir + "/out 2>&1", &err) != 0)
        return err.empty() ? "rejected" : err;
    return {};
}

} // namespace

// Links whose URI or file name holds bytes above 127, and names and file paths that are no UTF-8:
// every line the drivers print (results and errors) is UTF-8 JSON; URIs and file names read as
// strings are decoded (a byte-order mark, UTF-8 as written, else PDFDocEncoding), names and
// paths escaped byte for byte.
TEST(JsonText, DriversPrintUtf8JsonForBytesAbove127)
{
    ASSERT_TRUE(qvtest::RequireTool("python3"));
    const std::string probe = qvtest::ToolPath("pdfprobe", "QV_PDFPROBE");
    const std::string pdfdoc = qvtest::ToolPath("pdfdoc", "QV_PDFDOC");
    const std::string pdffont = qvtest::ToolPath("pdffont");
    for (const std::string& tool : {probe, pdfdoc, pdffont})
        ASSERT_EQ(access(tool.c_str(), X_OK), 0) << tool << " not found";
    const std::string fixture = qvtest::DataFile("link-uri-high-bytes.pdf");
    const std::string dejaVu = "/usr/share/fonts/truetype/dejavu/DejaVuSans.ttf";
    ASSERT_TRUE(qvtest::RequireFile(dejaVu));
    // Copies under names holding a Latin-1 byte.
    const std::string dir = qvtest::MakeTempDir();
    const std::string pdf = dir + "/caf\xE9.pdf", font = dir + "/f\xF6nt.ttf";
    ASSERT_EQ(qvtest::RunCommand("cp '" + fixture + "' '" + pdf + "' && cp '" + dejaVu + "' '" + font + "'"), 0);
    const std::string missing = dir + "/n\xE9" "ant\x80.pdf";

    std::string out;
    ASSERT_EQ(qvtest::RunCommand("'" + probe + "' --annots --fonts --text --pages --list '" + fixture + "' 2>/dev/null", &out), 0);
    EXPECT_EQ(StrictJsonProblem(out), "") << out;
    const qvtest::JsonValue line = qvtest::ParseJson(out);
    const qvtest::JsonValue& annots = line["annots"];
    ASSERT_EQ(annots.items.size(), 6u) << out;
    EXPECT_EQ(annots[0]["action"]["uri"].text, "http://example.org/caf\xC3\xA9/\xE2\x80\xA2\xC3\xBF");
    EXPECT_EQ(annots[1]["action"]["uri"].text, "http://example.org/\xC3\xA9t\xC3\xA9");
    EXPECT_EQ(annots[2]["action"]["uri"].text, "http://x.org/\xC3\xBC");
    EXPECT_EQ(annots[3]["action"]["file"].text, "r\xC3\xA9sum\xC3\xA9.pdf");
    EXPECT_EQ(annots[4]["action"]["type"].text, "Caf\xC3\xA9");
    EXPECT_EQ(annots[5]["subtype"].text, "Sq\xC3\xBC" "are");
    EXPECT_EQ(annots[5]["contents"].text, "Caf\xC3\xA9 \xE2\x80\xA2");
    ASSERT_EQ(line["fonts"].items.size(), 1u) << out;
    EXPECT_EQ(line["fonts"][0]["tag"].text, "F\xC3\xA9" "1");

    // Results and failures naming files that are no UTF-8, of each driver, with the escaped
    // name where the line gives it.
    const std::pair<std::string, const char*> commands[] = {
        {"'" + probe + "' --annots '" + pdf + "' '" + missing + "'", "n\\u00e9ant\\u0080.pdf"},
        {"'" + pdfdoc + "' info '" + pdf + "'", "caf\\u00e9.pdf"},
        {"'" + pdfdoc + "' text '" + pdf + "'", "caf\\u00e9.pdf"},
        {"'" + pdfdoc + "' elements '" + pdf + "'", "caf\\u00e9.pdf"},
        {"'" + pdfdoc + "' search '" + pdf + "' Caf", "caf\\u00e9.pdf"},
        {"'" + pdfdoc + "' text '" + missing + "'", "n\\u00e9ant\\u0080.pdf"},
        {"'" + pdffont + "' shape '" + font + "' abc", "f\\u00f6nt.ttf:0"},
        {"'" + pdffont + "' shape '" + missing + "' abc", "\"ok\": false"},
    };
    for (const auto& [command, expected] : commands) {
        SCOPED_TRACE(command);
        std::string printed;
        qvtest::RunCommand(command + " 2>/dev/null", &printed);
        EXPECT_EQ(StrictJsonProblem(printed), "") << printed;
        EXPECT_NE(printed.find(expected), std::string::npos) << printed;
    }
}
