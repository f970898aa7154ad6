// Damaged files that both peers draw alike: path points written with two decimal points, a font
// dictionary without /Subtype, a page-tree leaf whose /Type is wrong. Each fixture is drawn as the
// peers draw it, with probes where the fault showed.
#include <gtest/gtest.h>

#include <QImage>

#include <algorithm>
#include <string>

#include "core/PDDocument.h"
#include "graphics/PDPage.h"
#include "support/RenderSupport.h"
#include "support/TestSupport.h"

using namespace qv;

// Named, so that no helper here meets a neighbour's namesake in a batched build.
namespace damaged_files {

// Page 1 of File at 72 dpi; null when the file has no page.
QImage OursAt72(const std::string& File)
{
    TqvPDDocument doc;
    doc.LoadDocument(File);
    TqvPDPage* page = doc.GetPageCount() > 0 ? doc.GetPage(1) : nullptr;
    if (!page)
        return {};
    return qvtest::PlayRecord(qvtest::RecordPage(page, 72));
}

// Pixels with ink (any channel below 128) in the box [X0, X1) × [Y0, Y1) of the picture.
int InkIn(const QImage& Image, int X0, int Y0, int X1, int Y1)
{
    int ink = 0;
    for (int y = Y0; y < Y1 && y < Image.height(); ++y)
        for (int x = X0; x < X1 && x < Image.width(); ++x) {
            const QRgb p = Image.pixel(x, y);
            ink += std::min({qRed(p), qGreen(p), qBlue(p)}) < 128;
        }
    return ink;
}

// mutool's picture counts even when mutool ends with an error status: it reports the damage it
// passes over as an error.
QImage MutoolAt72(const std::string& File)
{
    const std::string out = qvtest::MakeTempDir() + "/mutool.png";
    qvtest::RunCommand("timeout 120 mutool draw -q -r 72 -o " + qvtest::ShellQuote(out) + " " +
                       qvtest::ShellQuote(File) + " 1 >/dev/null 2>&1");
    return QImage(QString::fromStdString(out));
}

void ExpectPeersAgree(const std::string& File)
{
    const qvtest::PeerVerdict v = qvtest::JudgeAgainstPeers(
        OursAt72(File), qvtest::RenderPoppler(File, qvtest::MakeTempDir()), MutoolAt72(File));
    ASSERT_TRUE(v.Judged) << File << ": " << v.Note;
    EXPECT_TRUE(v.Agree) << File << ": ours/mutool " << v.OursVsMutool << ", ours/poppler " << v.OursVsPoppler
                         << ", peers " << v.PeerVsPeer;
}

class DamagedFiles : public ::testing::Test {
protected:
    void SetUp() override { ASSERT_TRUE(qvtest::RequireTools({"mutool", "pdftoppm"})); }
};

// "20 20 m 180 20 l 1.2.3 180 180 l 20 180 l h f": the damaged number is dropped and the line
// goes to (180, 180), so the fill is the 160 × 160 square (read as 1.2 and .3 it is a sliver).
TEST_F(DamagedFiles, NumberWithTwoPointsIsDropped)
{
    const std::string file = qvtest::DataFile("number-two-points.pdf");
    ExpectPeersAgree(file);
    const QImage ours = OursAt72(file);
    qvtest::ExpectColours(ours, {{100, 100, 0x000000}, {170, 170, 0x000000}, {30, 170, 0x000000}, {10, 10, 0xFFFFFF},
                                 {190, 190, 0xFFFFFF}},
                          200, "square");
    EXPECT_NEAR(InkIn(ours, 0, 0, 200, 200), 160 * 160, 400);
}

// "20 20 m 180 20 l 180 180 1.2.3 l 20 180 l h f": the operands before the damaged number go with
// it, and the l after it takes 0 for both, as the peers draw it: the path runs back to the corner,
// so two slivers along the edges are filled, not the square (nor the triangle of the other points).
TEST_F(DamagedFiles, OperandsBeforeADamagedNumberGoWithIt)
{
    const std::string file = qvtest::DataFile("number-two-points-operands.pdf");
    ExpectPeersAgree(file);
    const QImage ours = OursAt72(file);
    // The slivers lie below y 20 and left of x 20; the triangle and the square's corner stay white.
    qvtest::ExpectColours(ours, {{100, 16, 0x000000}, {16, 100, 0x000000}, {50, 100, 0xFFFFFF},
                                 {170, 170, 0xFFFFFF}, {100, 5, 0xFFFFFF}},
                          200, "slivers");
    EXPECT_NEAR(InkIn(ours, 0, 0, 200, 200), 2 * 1600, 400);
}

// A font without /Subtype shows its text in the Type 1 font it names (Times-Italic).
TEST_F(DamagedFiles, FontWithoutSubtypeShowsItsText)
{
    const std::string file = qvtest::DataFile("font-without-subtype.pdf");
    ExpectPeersAgree(file);
    const QImage ours = OursAt72(file);
    ASSERT_FALSE(ours.isNull());
    // The line's ink, about as much as mutool's picture of it holds.
    const QImage mutool = MutoolAt72(file);
    const int want = InkIn(mutool, 0, 0, 300, 100);
    ASSERT_GT(want, 300);
    EXPECT_NEAR(InkIn(ours, 0, 0, 300, 100), want, want / 5);
}

// A leaf typed /Font that holds /MediaBox and /Contents is the document's one page.
TEST_F(DamagedFiles, LeafTypedWrongIsDrawnAsAPage)
{
    const std::string file = qvtest::DataFile("page-leaf-wrong-type.pdf");
    TqvPDDocument doc;
    doc.LoadDocument(file);
    ASSERT_EQ(doc.GetPageCount(), 1);
    ExpectPeersAgree(file);
    const QImage ours = OursAt72(file);
    ASSERT_EQ(ours.size(), QSize(300, 100));
    EXPECT_GT(InkIn(ours, 0, 0, 300, 100), 300);
}

} // namespace damaged_files
