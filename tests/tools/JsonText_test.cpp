// The drivers' one JSON string writer: a result line must survive readers that split lines on
// NEL, LINE SEPARATOR and the like, and still parse back to the text it was given.
#include <gtest/gtest.h>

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
        // Neighbours of the escaped ranges stay as they are.
        {"\xC2\xA0\xE2\x80\xA7\xE2\x80\xAA", "\"\xC2\xA0\xE2\x80\xA7\xE2\x80\xAA\""},
        // A lead byte cut off at the end is copied, never read past.
        {"end\xC2", "\"end\xC2\""},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.Written);
        const std::string written = qvtool::JsonText(c.Text);
        EXPECT_EQ(written, c.Written);
        EXPECT_EQ(RawBreaker(written), "");
        EXPECT_EQ(qvtest::ParseJson(written).text, c.Text);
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
