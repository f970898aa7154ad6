// pdfprobe --edit: stitched pages drawn by poppler against qpdf's overlay and ImageMagick's
// appending of the two pages, insertion counted by qpdf, and the JSON fields of the edits.
#include <gtest/gtest.h>

#include <cctype>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <unistd.h>
#include <vector>

#include "support/PDObjectsSupport.h"
#include "support/PdfFixtures.h"
#include "support/TestSupport.h"

using namespace qvtest;

namespace {

std::string ProbePath()
{
    return qvtest::ToolPath("pdfprobe", "QV_PDFPROBE");
}

std::string Stream(const std::string& Data)
{
    return "<< /Length " + std::to_string(Data.size()) + " >>\nstream\n" + Data + "\nendstream";
}

// Two 300 x 200 pages. The second's /F1 is another font than the first's when Collide; the
// first leaves a matrix set when OpenCm; the second paints with a shading pattern.
std::string TwoPages(bool Collide, bool OpenCm)
{
    const std::string first = std::string(OpenCm ? "1 0 0 1 60 0 cm " : "") +
                              "0 0.6 0 rg 20 20 80 60 re f BT /F1 24 Tf 20 150 Td (Target) Tj ET";
    const std::string second = "/Pattern cs /P0 scn 150 20 120 80 re f BT /" + std::string(Collide ? "F1" : "F2") +
                               " 24 Tf 150 120 Td (Source) Tj ET";
    return PdfOfObjects({"<< /Type /Catalog /Pages 2 0 R >>",
                         "<< /Type /Pages /Kids [3 0 R 4 0 R] /Count 2 /MediaBox [0 0 300 200] >>",
                         "<< /Type /Page /Parent 2 0 R /Contents 5 0 R /Resources << /Font << /F1 7 0 R >> >> >>",
                         "<< /Type /Page /Parent 2 0 R /Contents 6 0 R /Resources << /Font << /" +
                             std::string(Collide ? "F1" : "F2") + " 8 0 R >> /Pattern << /P0 9 0 R >> >> >>",
                         Stream(first), Stream(second), "<< /Type /Font /Subtype /Type1 /BaseFont /Helvetica >>",
                         "<< /Type /Font /Subtype /Type1 /BaseFont /Courier-Bold >>",
                         "<< /PatternType 2 /Shading << /ShadingType 2 /ColorSpace /DeviceRGB /Coords [150 0 270 0] "
                         "/Function << /FunctionType 2 /Domain [0 1] /C0 [1 0 0] /C1 [0 0 1] /N 1 >> >> >>"});
}

std::string Probe(const std::string& Args)
{
    std::string out;
    RunCommand("'" + ProbePath() + "' " + Args + " 2>&1", &out);
    return out;
}

// Pixels that differ by more than 10 % between two pictures (compare -metric AE); -1 on failure.
long Differ(const std::string& A, const std::string& B)
{
    std::string out;
    RunCommand("compare -metric AE -fuzz 10% '" + A + "' '" + B + "' null: 2>&1", &out);
    return out.empty() || !std::isdigit(static_cast<unsigned char>(out[0])) ? -1 : std::atol(out.c_str());
}

testing::AssertionResult Tools()
{
    if (testing::AssertionResult tools = qvtest::RequireTools({"qpdf", "pdftoppm", "compare", "convert", "pdfinfo"});
        !tools)
        return tools;
    if (access(ProbePath().c_str(), X_OK) != 0)
        return testing::AssertionFailure() << "pdfprobe not found at " << ProbePath();
    return testing::AssertionSuccess();
}

} // namespace

TEST(PdfProbeEdit, OverlayDrawsLikeQpdfsOverlay)
{
    ASSERT_TRUE(Tools());
    const std::string dir = MakeTempDir();
    struct Case {
        bool Collide, OpenCm;
    } cases[] = {{false, false}, {true, false}, {false, true}, {true, true}};
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.Collide ? "colliding /F1" : "distinct names") + (c.OpenCm ? ", open cm" : ""));
        const std::string in = dir + "/in.pdf", out = dir + "/out.pdf", ref = dir + "/ref.pdf";
        const std::string pdf = TwoPages(c.Collide, c.OpenCm);
        WriteFileBytes(in, qv::Bytes(pdf.begin(), pdf.end()));
        const std::string line = Probe("--edit stitch:1:2 --save '" + out + "' '" + in + "'");
        EXPECT_NE(line.find("\"edits\":1"), std::string::npos) << line;
        ASSERT_EQ(RunCommand("qpdf '" + in + "' --overlay '" + in + "' --from=2 --to=1 -- '" + ref + "'"), 0);
        ASSERT_EQ(RunCommand("pdftoppm -r 72 -f 1 -l 1 -singlefile '" + out + "' '" + dir + "/o'"), 0);
        ASSERT_EQ(RunCommand("pdftoppm -r 72 -f 1 -l 1 -singlefile '" + ref + "' '" + dir + "/r'"), 0);
        EXPECT_EQ(Differ(dir + "/o.ppm", dir + "/r.ppm"), 0);
        EXPECT_EQ(RunCommand("qpdf --check '" + out + "' >/dev/null 2>&1"), 0);
    }
}

TEST(PdfProbeEdit, SideBySideAppendsTheTwoPages)
{
    QV_REQUIRE_CORPUS();
    ASSERT_TRUE(Tools());
    const std::string dir = MakeTempDir();
    const std::string in = CorpusFile("files/sample-pdflatex-4-pages.pdf"), out = dir + "/side.pdf";
    const std::string line = Probe("--edit side:1:2 --save '" + out + "' '" + in + "'");
    EXPECT_NE(line.find("\"edits\":1"), std::string::npos) << line;
    // Whole pixels per page (A4 is not a whole number of pixels at any usual resolution), so that
    // the appended halves meet where the stitched page's do.
    ASSERT_EQ(RunCommand("pdftoppm -scale-to-x 300 -scale-to-y -1 -f 1 -l 2 '" + in + "' '" + dir + "/s'"), 0);
    ASSERT_EQ(RunCommand("pdftoppm -scale-to-x 600 -scale-to-y -1 -f 1 -l 1 -singlefile '" + out + "' '" + dir +
                         "/o'"),
              0);
    ASSERT_EQ(RunCommand("convert '" + dir + "/s-1.ppm' '" + dir + "/s-2.ppm' +append '" + dir + "/ref.ppm'"), 0);
    EXPECT_EQ(Differ(dir + "/o.ppm", dir + "/ref.ppm"), 0);
    // The media box grew by the source's.
    std::string boxes;
    RunCommand("pdfinfo -box -f 1 -l 1 '" + out + "' | grep 'Page    1 MediaBox'", &boxes);
    EXPECT_NE(boxes.find(" 0.00     0.00  1190.55   841.89"), std::string::npos) << boxes;
}

TEST(PdfProbeEdit, InsertThumbTransitionAndFdf)
{
    QV_REQUIRE_CORPUS();
    ASSERT_TRUE(Tools());
    const std::string dir = MakeTempDir();
    const std::string base = CorpusFile("files/sample-libreoffice-form.pdf");
    const std::string other = CorpusFile("files/sample-pdflatex-4-pages.pdf");
    const std::string rgb = dir + "/rgb";
    WriteFileBytes(rgb, qv::Bytes(2 * 2 * 3, 0x40));
    const std::string out = dir + "/out.pdf";
    const std::string line =
        Probe("--edit insert:1:'" + other + "':2:3 --edit thumb:1:2:2:'" + rgb + "' --edit trans:2:WipeTopToBottom:2.5 "
              "--edit thumb:1:3:3:'" + rgb + "' --edit fdf:'" + dir + "/out.fdf' --edit fdf:'" + dir +
              "/no/such/folder.fdf' --save '" + out + "' '" + base + "'");
    EXPECT_NE(line.find("\"edits\":4"), std::string::npos) << line;
    // The failed export says why, in the system's words.
    EXPECT_NE(line.find("\"fdf\":false,\"fdf_error\":\"Error occured when creating the File\""), std::string::npos)
        << line;
    EXPECT_NE(line.find("\"saved\":true"), std::string::npos) << line;
    std::string pages;
    RunCommand("qpdf --show-npages '" + out + "'", &pages);
    EXPECT_EQ(std::atoi(pages.c_str()), 4);
    EXPECT_EQ(RunCommand("qpdf --check '" + out + "' >/dev/null 2>&1"), 0);
    EXPECT_EQ(access((dir + "/out.fdf").c_str(), R_OK), 0);
    // A malformed operation fails the file.
    const std::string bad = Probe("--edit spin:1 '" + base + "'");
    EXPECT_NE(bad.find("\"ok\":false"), std::string::npos) << bad;
}

// A list with two chosen options exports them as an FDF array of two strings, as qpdf reads it,
// through the core facade's export.
TEST(PdfProbeEdit, FdfOfAListOfTwoChoicesIsAnArray)
{
    ASSERT_TRUE(RequireTool("qpdf"));
    const std::string dir = MakeTempDir();
    const std::string fdf = dir + "/langs.fdf";
    const std::string line = Probe("--edit fdf:'" + fdf + "' --save '" + dir + "/out.pdf' '" +
                                   DataFile("list-multiselect-filled.pdf") + "'");
    ASSERT_NE(line.find("\"fdf\":true"), std::string::npos) << line;
    std::string json;
    RunCommand("qpdf --json=2 --json-key=qpdf '" + fdf + "' 2>/dev/null", &json);
    const JsonValue root = ParseJson(json);
    const JsonValue& fields = root["qpdf"][1]["obj:1 0 R"]["value"]["/FDF"]["/Fields"];
    ASSERT_EQ(fields.items.size(), 1u);
    EXPECT_EQ(fields[0]["/T"].text, "u:langs");
    const JsonValue& v = fields[0]["/V"];
    ASSERT_EQ(v.kind, JsonValue::Array);
    ASSERT_EQ(v.items.size(), 2u);
    EXPECT_EQ(v[0].text, "u:French");
    EXPECT_EQ(v[1].text, "u:Greek");
}
