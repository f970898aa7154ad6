// The component's rendering entry points against poppler's and mupdf's renders: sizes, the
// bitmap's resolution fields, extra quarter turns, the clipboard, recorded pages.
#include <gtest/gtest.h>

#include <QClipboard>
#include <QGuiApplication>
#include <QImage>
#include <QPainter>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <memory>
#include <string>
#include <vector>

#include "components/qvPDFDoc.h"
#include "platform/qt/BmpWriter.h"
#include "support/PaintingTest.h"
#include "support/PdfFixtures.h"
#include "support/RenderSupport.h"
#include "support/TestSupport.h"

namespace {

using namespace qv;

class DocumentRender : public qvtest::TQtPaintingTest {};

// compare's PSNR of two pictures of one size; 0 when it cannot tell, a large number when equal.
double Psnr(const std::string& A, const std::string& B)
{
    std::string out;
    qvtest::RunCommand("compare -metric PSNR '" + A + "' '" + B + "' null: 2>&1", &out);
    if (out.rfind("inf", 0) == 0)
        return 1000;
    return std::atof(out.c_str());
}

// The render tests' bar: a page drawn by two renderers agrees this well.
constexpr double kMinPsnr = 18;
// A mostly white page scores well on PSNR even when drawn blank: the ink has to agree as well.
constexpr double kMinInkShare = 0.9;

std::string Pdftoppm(const std::string& File, int Page, int Dpi, const std::string& Out)
{
    qvtest::RunCommand("pdftoppm -r " + std::to_string(Dpi) + " -f " + std::to_string(Page) + " -l " +
                       std::to_string(Page) + " -singlefile -png '" + File + "' '" + Out + "' 2>/dev/null");
    return Out + ".png";
}

TEST_F(DocumentRender, BitmapSizeAndResolutionFields)
{
    QV_REQUIRE_CORPUS();
    TqvPDFDocument doc;
    ASSERT_TRUE(doc.LoadFromFile(qvtest::CorpusFile("files/sample-crazyones-pdfa.pdf")));
    const QImage image = doc.GetBitmap(1, 150, 150, 0);
    ASSERT_FALSE(image.isNull());
    EXPECT_EQ(image.width(), 1275);
    EXPECT_EQ(image.height(), 1650);
    EXPECT_EQ(image.dotsPerMeterX(), 5907);
    EXPECT_EQ(image.dotsPerMeterY(), 5907);
    // Each field from its own axis.
    const QImage tall = doc.GetBitmap(1, 150, 300, 0);
    EXPECT_EQ(tall.width(), 1275);
    EXPECT_EQ(tall.height(), 3300);
    EXPECT_EQ(tall.dotsPerMeterX(), 5907);
    EXPECT_EQ(tall.dotsPerMeterY(), 11812);
    // An extra quarter turn puts the page's height across.
    for (int angle : {90, 270, -90}) {
        const QImage turned = doc.GetBitmap(1, 150, 150, angle);
        EXPECT_EQ(turned.width(), 1650) << angle;
        EXPECT_EQ(turned.height(), 1275) << angle;
    }
    // Pages outside the document give nothing, and raise nothing.
    EXPECT_TRUE(doc.GetBitmap(2, 150, 150, 0).isNull());
    EXPECT_TRUE(doc.GetBitmap(0, 150, 150, 0).isNull());
    TqvPDFDocument empty;
    EXPECT_TRUE(empty.GetBitmap(1, 72, 72, 0).isNull());
}

TEST_F(DocumentRender, PagesAgreeWithPdftoppm)
{
    QV_REQUIRE_CORPUS();
    ASSERT_TRUE(qvtest::RequireTools({"pdftoppm", "compare"}));
    const std::string dir = qvtest::MakeTempDir();
    const struct {
        const char* file;
        int page;
    } pages[] = {{"files/sample-crazyones-pdfa.pdf", 1}, {"files/sample-pdflatex-4-pages.pdf", 2},
                 {"files/sample-libre-office-link.pdf", 1}, {"files/sample-google-doc-document.pdf", 1}};
    for (const auto& p : pages) {
        SCOPED_TRACE(p.file);
        TqvPDFDocument doc;
        ASSERT_TRUE(doc.LoadFromFile(qvtest::CorpusFile(p.file)));
        const QImage ours = doc.GetBitmap(p.page, 150, 150, 0);
        ASSERT_FALSE(ours.isNull());
        const std::string mine = dir + "/ours.png";
        ASSERT_TRUE(ours.save(QString::fromStdString(mine)));
        const std::string theirs = Pdftoppm(qvtest::CorpusFile(p.file), p.page, 150, dir + "/ref");
        const QImage ref(QString::fromStdString(theirs));
        ASSERT_FALSE(ref.isNull());
        ASSERT_LE(std::abs(ref.width() - ours.width()), 1);
        ASSERT_LE(std::abs(ref.height() - ours.height()), 1);
        // pdftoppm rounds a fractional size up: compare the common part.
        const int w = std::min(ref.width(), ours.width()), h = std::min(ref.height(), ours.height());
        ours.copy(0, 0, w, h).save(QString::fromStdString(mine));
        ref.copy(0, 0, w, h).save(QString::fromStdString(theirs));
        const double psnr = Psnr(mine, theirs);
        std::printf("%s p%d: PSNR %.2f dB\n", p.file, p.page, psnr);
        EXPECT_GE(psnr, kMinPsnr);
        EXPECT_TRUE(qvtest::InkAgrees(ref, ours, kMinInkShare));
    }
}

// Damaged pages (numbers glued to letters, a curve whose control points lie far out) come out
// of the component as the peers draw them: the bitmap agrees with the nearer peer and inks no
// more than the peer that inks most.
TEST_F(DocumentRender, DamagedPagesPaintNoMoreThanThePeers)
{
    ASSERT_TRUE(qvtest::RequireTools({"pdftoppm", "mutool"}));
    auto ink = [](const QImage& Image) {
        const std::vector<uint8_t> mask = qvtest::InkMask(Image);
        return std::count(mask.begin(), mask.end(), uint8_t(1));
    };
    for (const char* name : {"glued-width-and-short-rect.pdf", "damaged-numbers-fill.pdf",
                             "curve-huge-control-points.pdf", "far-curve-controls.pdf"}) {
        SCOPED_TRACE(name);
        const std::string file = qvtest::DataFile(name), dir = qvtest::MakeTempDir();
        ASSERT_TRUE(qvtest::RequireFile(file));
        TqvPDFDocument doc;
        ASSERT_TRUE(doc.LoadFromFile(file));
        const QImage ours = doc.GetBitmap(1, 72, 72, 0);
        ASSERT_FALSE(ours.isNull());
        // mutool ends with an error status over the damage it passes, and still draws the page.
        const std::string mutoolFile = dir + "/mutool.png";
        qvtest::RunCommand("mutool draw -q -r 72 -o " + qvtest::ShellQuote(mutoolFile) + " " + qvtest::ShellQuote(file) +
                           " 1 >/dev/null 2>&1");
        const QImage poppler = qvtest::RenderPoppler(file, dir), mutool(QString::fromStdString(mutoolFile));
        const qvtest::PeerVerdict v = qvtest::JudgeAgainstPeers(ours, poppler, mutool);
        ASSERT_TRUE(v.Judged) << v.Note;
        EXPECT_TRUE(v.Agree) << "ours/mutool " << v.OursVsMutool << ", ours/poppler " << v.OursVsPoppler << ", peers "
                             << v.PeerVsPeer;
        const auto most = std::max(ink(poppler), ink(mutool));
        EXPECT_LE(ink(ours), most + most / 10 + 20);
    }
}

TEST_F(DocumentRender, QuarterTurnAgreesWithMutool)
{
    QV_REQUIRE_CORPUS();
    ASSERT_TRUE(qvtest::RequireTools({"mutool", "compare"}));
    const std::string dir = qvtest::MakeTempDir();
    const std::string file = qvtest::CorpusFile("files/sample-crazyones-pdfa.pdf");
    TqvPDFDocument doc;
    ASSERT_TRUE(doc.LoadFromFile(file));
    const QImage ours = doc.GetBitmap(1, 72, 72, 90);
    ASSERT_TRUE(ours.save(QString::fromStdString(dir + "/ours.png")));
    qvtest::RunCommand("mutool draw -q -r 72 -R 90 -o '" + dir + "/ref.png' '" + file + "' 1 2>/dev/null");
    const QImage ref(QString::fromStdString(dir + "/ref.png"));
    ASSERT_FALSE(ref.isNull());
    EXPECT_EQ(ours.size(), ref.size());
    const double psnr = Psnr(dir + "/ours.png", dir + "/ref.png");
    std::printf("extra 90: PSNR %.2f dB against mutool\n", psnr);
    EXPECT_GE(psnr, kMinPsnr);
    EXPECT_TRUE(qvtest::InkAgrees(ref, ours, kMinInkShare));
}

// Pages whose boxes lie below zero, turned or not, come out of both entry points in place: the
// bitmap at 150 dpi and the recorded page at 72 dpi played onto its size, each page against both
// peers.
TEST_F(DocumentRender, PagesBelowZeroComeOutInPlace)
{
    ASSERT_TRUE(qvtest::RequireTools({"pdftoppm", "mutool"}));
    for (const char* name : {"negative-mediabox.pdf", "negative-cropbox.pdf", "negative-box-rotated.pdf"}) {
        const std::string file = qvtest::DataFile(name);
        ASSERT_TRUE(qvtest::RequireFile(file));
        TqvPDFDocument doc;
        ASSERT_TRUE(doc.LoadFromFile(file));
        for (int page = 1; page <= doc.GetPageCount(); ++page) {
            SCOPED_TRACE(std::string(name) + " page " + std::to_string(page));
            const QImage bitmap = doc.GetBitmap(page, 150, 150, 0);
            const std::unique_ptr<TMemoryStream> record = doc.GetMetaFile(page, 72, 72, 0);
            const TqvPageSize size = doc.GetPageSize(page, muPoints);
            QImage played(int(std::ceil(size.Width)), int(std::ceil(size.Height)), QImage::Format_RGB32);
            {
                QPainter painter(&played);
                PlayPageMetafile(&doc, &painter, record.get(), 0, 0, played.width(), played.height(), 0);
            }
            for (const auto& [ours, dpi] : {std::pair{bitmap, 150}, std::pair{played, 72}}) {
                const qvtest::PeerVerdict v = qvtest::JudgePageAgainstPeers(ours, file, page, dpi);
                ASSERT_TRUE(v.Judged) << v.Note;
                EXPECT_TRUE(v.Agree) << dpi << " dpi: ours/poppler " << v.OursVsPoppler << ", ours/mutool "
                                     << v.OursVsMutool << ", peers " << v.PeerVsPeer;
            }
        }
    }
}

TEST_F(DocumentRender, ClipboardRegionIsACropOfThePage)
{
    QV_REQUIRE_CORPUS();
    ASSERT_TRUE(qvtest::RequireTools({"pdftoppm", "convert"}));
    const std::string file = qvtest::CorpusFile("files/sample-crazyones-pdfa.pdf");
    TqvPDFDocument doc;
    ASSERT_TRUE(doc.LoadFromFile(file));
    const TRect region{60, 80, 300, 120};  // origin, then width and height
    doc.RenderToClipBoard(1, region);
    const QImage clip = QGuiApplication::clipboard()->image();
    ASSERT_EQ(clip.width(), 300);
    ASSERT_EQ(clip.height(), 120);
    doc.RenderToClipBoard(1);
    const QImage page = QGuiApplication::clipboard()->image();
    EXPECT_EQ(page.width(), static_cast<int>(std::nearbyint(612 * ScreenDPI() / 72)));
    EXPECT_EQ(clip.convertToFormat(QImage::Format_RGB32),
              page.copy(60, 80, 300, 120).convertToFormat(QImage::Format_RGB32));

    const std::string dir = qvtest::MakeTempDir();
    const int dpi = static_cast<int>(ScreenDPI());
    const std::string ref = Pdftoppm(file, 1, dpi, dir + "/ref");
    qvtest::RunCommand("convert '" + ref + "' -crop 300x120+60+80 +repage '" + dir + "/crop.png'");
    clip.save(QString::fromStdString(dir + "/clip.png"));
    const double psnr = Psnr(dir + "/clip.png", dir + "/crop.png");
    std::printf("clipboard region: PSNR %.2f dB against a crop of pdftoppm\n", psnr);
    EXPECT_GE(psnr, kMinPsnr);
    EXPECT_TRUE(qvtest::InkAgrees(QImage(QString::fromStdString(dir + "/crop.png")), clip, kMinInkShare));
}

TEST_F(DocumentRender, RecordedPagesPlayBack)
{
    QV_REQUIRE_CORPUS();
    TqvPDFDocument doc;
    ASSERT_TRUE(doc.LoadFromFile(qvtest::CorpusFile("files/sample-crazyones-pdfa.pdf")));
    const std::unique_ptr<TMemoryStream> record = doc.GetMetaFile(1, 72, 72, 0);
    ASSERT_GT(record->GetSize(), 0);
    EXPECT_EQ(record->GetPosition(), 0);
    QImage image(612, 792, QImage::Format_RGB32);
    image.fill(Qt::red);
    {
        QPainter painter(&image);
        PlayPageMetafile(&doc, &painter, record.get(), 0, 0, 612, 792, 0);
    }
    EXPECT_EQ(image.pixel(5, 5), qRgb(255, 255, 255));
    // An empty record draws nothing.
    TMemoryStream none;
    image.fill(Qt::red);
    {
        QPainter painter(&image);
        PlayPageMetafile(&doc, &painter, &none, 0, 0, 612, 792, 0);
    }
    EXPECT_EQ(image.pixel(5, 5), qRgb(255, 0, 0));
}

// The viewer's road: a scan of 8200 x 8200 grey pixels (a dark disc on white) recorded for the
// size it is shown on holds the disc at those pixels, nothing said; it was left out.
TEST_F(DocumentRender, ScansOfMorePixelsThanAPictureAreRecordedAtTheSizeShown)
{
    const std::string file = qvtest::DataFile("big-image-8200.pdf");
    ASSERT_TRUE(qvtest::RequireFile(file));
    TqvPDFDocument doc;
    ASSERT_TRUE(doc.LoadFromFile(file));
    const std::unique_ptr<TMemoryStream> record = doc.GetMetaFile(1, 72, 72, 0, 1);
    EXPECT_TRUE(doc.GetRenderNotes().empty());
    // Its 500 x 500 pixels, not its 67 M.
    EXPECT_LT(record->GetSize(), int64_t(1) << 20);
    QImage image(500, 500, QImage::Format_RGB32);
    image.fill(Qt::red);
    {
        QPainter painter(&image);
        PlayPageMetafile(&doc, &painter, record.get(), 0, 0, 500, 500, 0);
    }
    EXPECT_LT(qGray(image.pixel(250, 250)), 40);
    EXPECT_LT(qGray(image.pixel(100, 250)), 40);
    EXPECT_GT(qGray(image.pixel(10, 10)), 250);
    EXPECT_GT(qGray(image.pixel(430, 250)), 250);
}

// The component's bitmaps: a page of 24 translucent layers over all of it (a disc each, as design
// exports stack them), 1100 x 1540 pixels each, drawn at 300 dpi: 155 MiB of pictures at the pixels
// they are shown on, past the room a page's record has. Every layer shows in its own colour, as
// mutool draws the page; the last ones were made from a few pixels or left out.
TEST_F(DocumentRender, BitmapsOfPagesOfManyLayersShowEveryLayer)
{
    const int layers = 24, w = 1100, h = 1540;
    const std::string dir = qvtest::MakeTempDir();
    const std::string file = dir + "/layers.pdf";
    const std::string pdf = qvtest::StackedLayersPdf(layers, w, h, 264, 369.6);
    qvtest::WriteFileBytes(file, Bytes(pdf.begin(), pdf.end()));
    TqvPDFDocument doc;
    ASSERT_TRUE(doc.LoadFromFile(file));
    const QImage ours = doc.GetBitmap(1, 300, 300, 0);
    ASSERT_EQ(ours.size(), QSize(w, h));
    EXPECT_TRUE(doc.GetRenderNotes().empty()) << doc.GetRenderNotes().front();
    EXPECT_LE(qvtest::DifferShare(ours, qvtest::RenderMutool(file, dir, 1, 300)), 0.005);
    EXPECT_EQ(qvtest::ExpectStackedLayers(ours, QPoint(0, 0), layers, w, h), layers);
}

// A /MediaBox of 500-digit numbers: every size is checked while it is still a double, so no road
// turns 1e500 (or the 9.2e18 pixels it was cut to) into an int. The component's bitmap and
// screen picture are refused, its record and the recorded road of pdfrender finish, and pdfrender
// says it gave no picture; the sanitizers stop the run at such a conversion.
TEST_F(DocumentRender, PageBoxesOfHugeNumbersAreRefusedBeforeConversion)
{
    const std::string file = qvtest::DataFile("media-box-huge-numbers.pdf");
    ASSERT_TRUE(qvtest::RequireFile(file));
    TqvPDFDocument doc;
    ASSERT_TRUE(doc.LoadFromFile(file));
    ASSERT_EQ(doc.GetPageCount(), 1);
    EXPECT_TRUE(doc.GetBitmap(1, 72, 72, 0).isNull());
    EXPECT_TRUE(doc.GetBitmap(1, 300, 300, 90).isNull());
    // As the viewer asks for a page: the record of the frame it computed from the page size.
    const TqvPageSize size = doc.GetPageSize(1, muPixels);
    TMemoryStream record;
    doc.RenderToStream(&record, 1, size.Width * 2, size.Height * 2, 144, 144, 0, true, false);
    doc.RenderToStream(&record, 1, -size.Width, std::nan(""), 72, 72, 0, true, false);
    doc.RenderToStream(&record, 1, 1e19, 1e300, 72, 72, 0, true, false);
    EXPECT_NE(doc.GetMetaFile(1, 72, 72, 0), nullptr);
    doc.RenderToClipBoard(1);
    for (const std::string road : {"", "--facade "}) {
        std::string out;
        qvtest::RunCommand(qvtest::ShellQuote(qvtest::ToolPath("pdfrender")) + " " + road + qvtest::ShellQuote(file) +
                               " " + qvtest::ShellQuote(qvtest::MakeTempDir() + "/page.png") + " 2>&1",
                           &out);
        EXPECT_NE(out.find("\"error\":\"page 1 gave no picture\""), std::string::npos) << road << out;
        EXPECT_EQ(out.find("runtime error"), std::string::npos) << road << out;
    }
}

} // namespace
