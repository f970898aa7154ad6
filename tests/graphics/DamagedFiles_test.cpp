// Damaged files drawn as the peers draw them: path points written with two decimal points or
// glued to letters, a font dictionary without /Subtype, a page-tree leaf whose /Type is wrong.
// Each fixture is compared with the peers, with probes where the fault showed.
#include <gtest/gtest.h>

#include <QImage>

#include <algorithm>
#include <cstdio>
#include <string>
#include <utility>
#include <vector>

#include "core/PDDocument.h"
#include "graphics/PDPage.h"
#include "platform/base/RtlStreams.h"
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
QImage MutoolAt72(const std::string& File, int Dpi = 72)
{
    const std::string out = qvtest::MakeTempDir() + "/mutool.png";
    qvtest::RunCommand("timeout 120 mutool draw -q -r " + std::to_string(Dpi) + " -o " + qvtest::ShellQuote(out) + " " +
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

// Numbers glued to letters ("01127w", "0.8899g", "691.3789m", "781755779415231l") are one damaged
// token each, never a number and an operator: no stroke 1127 wide paints the page black, no grey
// fill covers it, no curve of the digits after them is drawn. As pdfrender draws each page (72
// and 150 dpi) and as the facade and the component (pdfdoc) draw it, it agrees with the nearer peer, paints no more than
// the peer that paints most, keeps what it draws (the rectangle, the lines) and leaves the rest
// white.
TEST_F(DamagedFiles, NumbersGluedToLettersAreNoOperators)
{
    const struct {
        const char* File;
        int Height;
        std::vector<qvtest::ColourProbe> White;
        QRect Kept; // pixels at 72 dpi the page still inks; empty for a blank page
    } cases[] = {
        {"glued-width-and-short-rect.pdf", 792, {{306, 396, 0xFFFFFF}, {100, 700, 0xFFFFFF}, {500, 100, 0xFFFFFF}},
         QRect(0, 402, 12, 20)},
        {"damaged-numbers-fill.pdf", 792, {{306, 600, 0xFFFFFF}, {100, 100, 0xFFFFFF}, {500, 300, 0xFFFFFF}},
         QRect(232, 413, 20, 20)},
        {"curve-huge-control-points.pdf", 650, {{100, 100, 0xFFFFFF}, {253, 325, 0xFFFFFF}, {450, 600, 0xFFFFFF}},
         QRect()},
        // A lone "S2327.30731514195 m": the m starts a figure of its own, so the fill does not
        // close the huge figure before it over the blue bar and the text.
        {"damaged-fill-paints-white.pdf", 792, {{500, 700, 0xFFFFFF}, {306, 100, 0xFFFFFF}, {550, 400, 0xFFFFFF}},
         QRect(200, 200, 20, 20)},
    };
    auto inkOf = [](const QImage& Image) { return InkIn(Image, 0, 0, Image.width(), Image.height()); };
    const std::string pdfrender = qvtest::ToolPath("pdfrender");
    for (const auto& c : cases) {
        const std::string file = qvtest::DataFile(c.File), dir = qvtest::MakeTempDir();
        ASSERT_TRUE(qvtest::RequireFile(file));
        for (int dpi : {72, 150}) {
            std::vector<std::pair<std::string, QImage>> roads;
            const std::string out = dir + "/ours.png";
            ASSERT_EQ(qvtest::RunCommand(qvtest::ShellQuote(pdfrender) + " --dpi " + std::to_string(dpi) + " " +
                                         qvtest::ShellQuote(file) + " " + qvtest::ShellQuote(out) + " >/dev/null"),
                      0)
                << c.File;
            roads.emplace_back("pdfrender", QImage(QString::fromStdString(out)));
            if (dpi == 72) {
                TqvPDDocument doc;
                doc.LoadDocument(file);
                TMemoryStream record;
                doc.RenderToMetafile(&record, 1, 0, 0, 72, 72, 0, true, false);
                roads.emplace_back("facade", qvtest::PlayRecord(record.Data()));
                const std::string component = dir + "/component.png";
                ASSERT_EQ(qvtest::RunCommand(qvtest::ShellQuote(qvtest::ToolPath("pdfdoc")) + " render " +
                                             qvtest::ShellQuote(file) + " " + qvtest::ShellQuote(component) +
                                             " >/dev/null"),
                          0)
                    << c.File;
                roads.emplace_back("component", QImage(QString::fromStdString(component)));
            }
            const QImage poppler = qvtest::RenderPoppler(file, dir, 1, dpi), mutool = MutoolAt72(file, dpi);
            const int most = std::max(inkOf(poppler), inkOf(mutool));
            for (const auto& [road, ours] : roads) {
                const std::string what = std::string(c.File) + " " + road + " " + std::to_string(dpi) + " dpi";
                ASSERT_FALSE(ours.isNull()) << what;
                const qvtest::PeerVerdict v = qvtest::JudgeAgainstPeers(ours, poppler, mutool);
                ASSERT_TRUE(v.Judged) << what << ": " << v.Note;
                EXPECT_TRUE(v.Agree) << what << ": ours/mutool " << v.OursVsMutool << ", ours/poppler "
                                     << v.OursVsPoppler << ", peers " << v.PeerVsPeer;
                std::printf("%s: ink %d, the peers' most %d\n", what.c_str(), inkOf(ours), most);
                EXPECT_LE(inkOf(ours), most + most / 10 + 20) << what;
                if (dpi != 72)
                    continue;
                qvtest::ExpectColours(ours, c.White, c.Height, what);
                if (!c.Kept.isEmpty())
                    EXPECT_GT(InkIn(ours, c.Kept.left(), c.Kept.top(), c.Kept.right() + 1, c.Kept.bottom() + 1), 0)
                        << what;
            }
        }
    }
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
