#include <gtest/gtest.h>

#include <QBuffer>
#include <QImage>
#include <QPainter>
#include <QPicture>

#include <algorithm>
#include <cstdlib>
#include <string>
#include <vector>

#include "core/PDDocument.h"
#include "core/PDModelException.h"
#include "platform/base/RtlStreams.h"
#include "platform/qt/GPGraphics.h"
#include "support/ContentSupport.h"
#include "support/PaintingTest.h"
#include "support/RenderSupport.h"
#include "support/TestSupport.h"

using namespace qv;

namespace {

// A page whose corners tell its orientation: a red block at the top left, a blue one at the
// bottom right, a black diagonal between them.
const char* const kCornerContent =
    "1 0 0 rg 0 350 60 100 re f 0 0 1 rg 240 0 60 40 re f 0 G 4 w 0 450 m 300 0 l S";

class DocumentRender : public qvtest::TQtPaintingTest {
protected:
    std::string Fixture(const std::vector<std::string>& Streams, const std::string& Entries)
    {
        const std::string pdf = qvtest::OnePagePdf(Streams, Entries);
        const std::string file = Dir + "/f" + std::to_string(Count++) + ".pdf";
        qvtest::WriteFileBytes(file, Bytes(pdf.begin(), pdf.end()));
        return file;
    }
    static QImage Canvas(int W, int H, QRgb Fill = qRgb(128, 128, 128))
    {
        QImage image(W, H, QImage::Format_ARGB32);
        image.fill(Fill);
        return image;
    }
    // Share of pixels whose channels differ by more than 96; 1 when the sizes differ by more than a
    // pixel.
    static double Differ(const QImage& A, const QImage& B)
    {
        if (std::abs(A.width() - B.width()) > 1 || std::abs(A.height() - B.height()) > 1)
            return 1;
        const int w = std::min(A.width(), B.width()), h = std::min(A.height(), B.height());
        long differ = 0;
        for (int y = 0; y < h; ++y)
            for (int x = 0; x < w; ++x) {
                const QRgb a = A.pixel(x, y), b = B.pixel(x, y);
                differ += std::max({std::abs(qRed(a) - qRed(b)), std::abs(qGreen(a) - qGreen(b)),
                                    std::abs(qBlue(a) - qBlue(b))}) > 96;
            }
        return double(differ) / (double(w) * h);
    }
    static bool Near(QRgb P, QRgb Want) { return std::abs(qRed(P) - qRed(Want)) < 40 &&
                                                 std::abs(qGreen(P) - qGreen(Want)) < 40 &&
                                                 std::abs(qBlue(P) - qBlue(Want)) < 40; }
    std::string Dir = qvtest::MakeTempDir();
    int Count = 0;
};

TEST_F(DocumentRender, RecordsAgreeWithMutoolUnderEveryRotation)
{
    ASSERT_TRUE(qvtest::RequireTool("mutool"));
    std::vector<std::string> files = {Fixture({kCornerContent}, "/MediaBox [0 0 300 450]"),
                                      Fixture({kCornerContent}, "/MediaBox [0 0 300 450] /Rotate 90")};
    files.push_back(qvtest::CorpusFile("files/pdfjs-transparent.pdf"));
    for (const std::string& file : files) {
        TqvPDDocument doc;
        doc.LoadDocument(file);
        for (int angle : {0, 90, 180, 270}) {
            TMemoryStream record;
            doc.RenderToMetafile(&record, 1, 0, 0, 72, 72, angle, true, false);
            EXPECT_EQ(record.GetPosition(), 0);
            const QImage ours = qvtest::PlayRecord(record.Data());
            ASSERT_FALSE(ours.isNull()) << file << " " << angle;
            const std::string ref = Dir + "/m" + std::to_string(Count++) + ".png";
            ASSERT_EQ(qvtest::RunCommand("mutool draw -q -r 72 -R " + std::to_string(angle) + " -o '" + ref + "' '" +
                                         file + "' 1 2>/dev/null"),
                      0);
            const QImage expected(QString::fromStdString(ref));
            ASSERT_FALSE(expected.isNull());
            EXPECT_LT(Differ(expected.convertToFormat(QImage::Format_ARGB32), ours), 0.01) << file << " " << angle;
        }
    }
}

// The record already carries the rotation: the canvas shows it once, so a quarter turn puts the
// top-left corner at the top right (not upside down), and it matches the played record.
TEST_F(DocumentRender, CanvasTurnsThePageOnce)
{
    TqvPDDocument doc;
    doc.LoadDocument(Fixture({kCornerContent}, "/MediaBox [0 0 300 450]"));
    struct Case {
        int Angle;
        int RedX, RedY; // a point inside the red block on the turned page
    } cases[] = {{0, 20, 20}, {90, 430, 20}, {-270, 430, 20}, {180, 280, 430}, {-180, 280, 430},
                 {270, 20, 280}, {-90, 20, 280}};
    for (const Case& c : cases) {
        const bool quarter = c.Angle % 180 != 0;
        const int w = quarter ? 450 : 300, h = quarter ? 300 : 450;
        QImage canvas = Canvas(w, h);
        {
            QPainter painter(&canvas);
            doc.RenderToCanvas(&painter, 1, uint32_t(w), uint32_t(h), 72, 72, c.Angle, true, false);
        }
        EXPECT_TRUE(Near(canvas.pixel(c.RedX, c.RedY), qRgb(255, 0, 0))) << c.Angle;
        TMemoryStream record;
        doc.RenderToMetafile(&record, 1, 0, 0, 72, 72, c.Angle, true, false);
        EXPECT_LT(Differ(canvas, qvtest::PlayRecord(record.Data())), 0.002) << c.Angle;
    }
}

TEST_F(DocumentRender, OddAnglesEmptyRecordsAndUnequalResolutions)
{
    TqvPDDocument doc;
    doc.LoadDocument(Fixture({kCornerContent}, "/MediaBox [0 0 300 450]"));
    // 45 degrees: the white rectangle and nothing else.
    QImage canvas = Canvas(320, 470);
    {
        QPainter painter(&canvas);
        doc.RenderToCanvas(&painter, 1, 300, 450, 72, 72, 45, true, false);
    }
    EXPECT_EQ(canvas.pixel(20, 20), qRgb(255, 255, 255));
    EXPECT_EQ(canvas.pixel(280, 430), qRgb(255, 255, 255));
    EXPECT_EQ(canvas.pixel(310, 460), qRgb(128, 128, 128));

    // hDPI is the horizontal resolution, vDPI the vertical one.
    TMemoryStream record;
    doc.RenderToMetafile(&record, 1, 0, 0, 72, 144, 0, true, false);
    auto frame = TGPMetafile::Read(record.Data().data(), record.Data().size());
    ASSERT_TRUE(frame);
    EXPECT_NEAR(frame->GetFrameWidth(), 300, 0.5);
    EXPECT_NEAR(frame->GetFrameHeight(), 900, 0.5);

    // A page without contents is recorded as a blank page of its size.
    TqvPDDocument blank;
    blank.LoadDocument(Fixture({}, "/MediaBox [0 0 100 100]"));
    TMemoryStream blankRecord;
    blank.RenderToMetafile(&blankRecord, 1, 0, 0, 72, 72, 0, true, false);
    auto blankFrame = TGPMetafile::Read(blankRecord.Data().data(), blankRecord.Data().size());
    ASSERT_TRUE(blankFrame);
    EXPECT_NEAR(blankFrame->GetFrameWidth(), 100, 0.5);
    // A stream holding an earlier page's record is not taken for this page's: the blank page
    // shows white where the earlier page had its red corner.
    TMemoryStream reused;
    doc.RenderToMetafile(&reused, 1, 0, 0, 72, 72, 0, true, false);
    QImage replaced = Canvas(100, 100);
    {
        QPainter painter(&replaced);
        blank.DrawMetafileRotated(&painter, &reused, 1, 100, 100, 72, 72, 0, true, false, false);
    }
    EXPECT_EQ(replaced.pixel(20, 20), qRgb(255, 255, 255));
    // An empty record, or one no reader takes, draws nothing, not even the white.
    QImage untouched = Canvas(100, 100);
    {
        QPainter painter(&untouched);
        TMemoryStream empty;
        blank.RenderImageToDC(&empty, &painter, 0, 0, 100, 100, 72, 72, 0, true, false);
        TMemoryStream junk(Bytes{'E', 'M', 'F', 0, 1, 2});
        blank.RenderImageToDC(&junk, &painter, 0, 0, 100, 100, 72, 72, 0, true, false);
    }
    EXPECT_EQ(untouched.pixel(50, 50), qRgb(128, 128, 128));
}

// A page recorded for a resolution holds its pictures with the pixels they cover there (or at
// the scale asked for) and says so; played there it shows what the whole pictures show.
TEST_F(DocumentRender, RecordsHoldPicturesAtTheSizeTheyAreShown)
{
    // A 192 x 144 gray picture shown 48 x 36 pt.
    std::string hex;
    for (int i = 0; i < 192 * 144; ++i) {
        static const char digits[] = "0123456789abcdef";
        const int v = (i % 192 + i / 192) * 255 / 334;
        hex += digits[v >> 4], hex += digits[v & 15];
    }
    TqvPDDocument doc;
    doc.LoadDocument(Fixture({"q 48 0 0 36 10 10 cm BI /W 192 /H 144 /CS /G /BPC 8 /F /AHx ID " + hex + "> EI Q"},
                             "/MediaBox [0 0 100 100]"));
    struct TCase {
        double Scale;
        float Said;
        size_t Picture; // pixels held
    } cases[] = {{0, 0, 192 * 144}, {1, 1, 48 * 36}, {2, 2, 96 * 72}};
    std::vector<QImage> played;
    for (const TCase& c : cases) {
        SCOPED_TRACE(c.Scale);
        TMemoryStream record;
        doc.RenderToMetafile(&record, 1, 0, 0, 72, 72, 0, true, false, false, c.Scale);
        const auto read = TGPMetafile::Read(record.Data().data(), record.Data().size());
        ASSERT_TRUE(read);
        EXPECT_EQ(read->GetImageScale(), c.Said);
        EXPECT_GE(record.Data().size(), c.Picture);
        EXPECT_LT(record.Data().size(), c.Picture + 1024);
        QImage image = Canvas(100, 100);
        {
            QPainter painter(&image);
            doc.RenderImageToDC(&record, &painter, 0, 0, 100, 100, 72, 72, 0, true, false);
        }
        played.push_back(image);
    }
    EXPECT_LE(qvtest::MaxChannelDiff(played[0], played[1]), 3);
    // Recorded after what a stream holds, and read from where it starts.
    TMemoryStream after(Bytes{1, 2, 3});
    after.Seek(0, TSeekOrigin::soEnd);
    doc.RenderToMetafile(&after, 1, 0, 0, 72, 72, 0, true, false);
    EXPECT_EQ(after.GetPosition(), 0);
    ASSERT_GT(after.Data().size(), 3u);
    EXPECT_EQ(Bytes(after.Data().begin(), after.Data().begin() + 3), (Bytes{1, 2, 3}));
    EXPECT_TRUE(TGPMetafile::Read(after.Data().data() + 3, after.Data().size() - 3));
}

// A page drawn straight onto a painter keeps in its pictures the pixels they cover there: a
// painter larger than the page's resolution, or scaled, shows them sharper than the frame's; a
// QPicture, played later at any size, gets them whole.
TEST_F(DocumentRender, PaintersGetPicturesAtTheirOwnPixels)
{
    // A 96 x 72 checkerboard of single pixels shown 48 x 36 pt: averaged to the 72 dpi frame it
    // is a flat gray.
    std::string hex;
    for (int y = 0; y < 72; ++y)
        for (int x = 0; x < 96; ++x)
            hex += (x + y) % 2 ? "ff" : "00";
    TqvPDDocument doc;
    doc.LoadDocument(Fixture({"q 48 0 0 36 10 10 cm BI /W 96 /H 72 /CS /G /BPC 8 /F /AHx ID " + hex + "> EI Q"},
                             "/MediaBox [0 0 100 100]"));
    enum TTarget { Larger, Scaled, Picture };
    for (const TTarget target : {Larger, Scaled, Picture}) {
        SCOPED_TRACE(int(target));
        QImage image = Canvas(200, 200);
        if (target == Picture) {
            QPicture picture;
            {
                QPainter painter(&picture);
                doc.RenderToCanvas(&painter, 1, 100, 100, 72, 72, 0, true, false);
            }
            QPainter painter(&image);
            painter.scale(2, 2);
            picture.play(&painter);
        } else {
            QPainter painter(&image);
            if (target == Scaled)
                painter.scale(2, 2);
            const uint32_t side = target == Scaled ? 100 : 200;
            doc.RenderToCanvas(&painter, 1, side, side, 72, 72, 0, true, false);
        }
        // The picture lies at (20, 108) - (116, 180): its middle keeps black and white pixels.
        int extreme = 0, all = 0;
        for (int y = 116; y < 172; ++y)
            for (int x = 28; x < 108; ++x, ++all) {
                const int v = qGray(image.pixel(x, y));
                extreme += v < 64 || v > 192;
            }
        EXPECT_GT(extreme, all / 2);
    }
}

TEST_F(DocumentRender, PlaysRecordsAndBitmapsWithOffsetAndRotation)
{
    // A 4 x 2 bitmap: red left half, blue right half, stored as BMP.
    QImage bitmap(4, 2, QImage::Format_RGB32);
    for (int y = 0; y < 2; ++y)
        for (int x = 0; x < 4; ++x)
            bitmap.setPixel(x, y, x < 2 ? qRgb(255, 0, 0) : qRgb(0, 0, 255));
    QByteArray bmp;
    QBuffer buffer(&bmp);
    buffer.open(QIODevice::WriteOnly);
    ASSERT_TRUE(bitmap.save(&buffer, "BMP"));
    TqvPDDocument doc;
    TMemoryStream stream(Bytes(bmp.begin(), bmp.end()));

    QImage plain = Canvas(40, 20);
    {
        QPainter painter(&plain);
        doc.RenderImageToDC(&stream, &painter, 0, 0, 40, 20, 72, 72, 0, false, true);
    }
    EXPECT_TRUE(Near(plain.pixel(5, 10), qRgb(255, 0, 0)));
    EXPECT_TRUE(Near(plain.pixel(35, 10), qRgb(0, 0, 255)));

    // A quarter turn clockwise: the left (red) half ends on top.
    QImage turned = Canvas(20, 40);
    {
        QPainter painter(&turned);
        doc.RenderImageToDC(&stream, &painter, 0, 0, 20, 40, 72, 72, 90, false, true);
    }
    EXPECT_TRUE(Near(turned.pixel(10, 5), qRgb(255, 0, 0)));
    EXPECT_TRUE(Near(turned.pixel(10, 35), qRgb(0, 0, 255)));

    // Unturned, the picture is shifted by (-ALeft, -ATop); the white background is not.
    QImage shifted = Canvas(40, 20);
    {
        QPainter painter(&shifted);
        doc.RenderImageToDC(&stream, &painter, 20, 0, 40, 20, 72, 72, 0, false, true);
    }
    EXPECT_TRUE(Near(shifted.pixel(5, 10), qRgb(0, 0, 255)));
    EXPECT_EQ(shifted.pixel(35, 10), qRgb(255, 255, 255));

    // A page record plays the same way.
    TqvPDDocument page;
    page.LoadDocument(Fixture({kCornerContent}, "/MediaBox [0 0 300 450]"));
    TMemoryStream record;
    page.RenderToMetafile(&record, 1, 0, 0, 72, 72, 0, true, false);
    QImage played = Canvas(450, 300);
    {
        QPainter painter(&played);
        page.RenderImageToDC(&record, &painter, 0, 0, 450, 300, 72, 72, 90, true, false);
    }
    EXPECT_TRUE(Near(played.pixel(430, 20), qRgb(255, 0, 0)));
}

// Records the frames a display reaches.
class CountingDevice : public qvtest::TRecordingDevice {
public:
    std::vector<int> Pages;
    void StartPage(int nPage, TqvPDState*) override { Pages.push_back(nPage); }
};

TEST_F(DocumentRender, PagesOutsideTheDocumentRaise)
{
    TqvPDDocument doc;
    doc.LoadDocument(Fixture({kCornerContent}, "/MediaBox [0 0 300 450]"));
    TMemoryStream record;
    for (int page : {0, 2, -1})
        EXPECT_THROW(doc.RenderToMetafile(&record, page, 0, 0, 72, 72, 0, true, false), PDModelException::ExBadPage)
            << page;
    CountingDevice device;
    EXPECT_THROW(doc.DisplayPages(&device, 1, 3, 72, 72, 0, true, true, false, false), PDModelException::ExBadPage);
    EXPECT_EQ(device.Pages, std::vector<int>{1});
    device.Pages.clear();
    doc.DisplayPages(&device, 2, 1, 72, 72, 0, true, true, false, false);
    EXPECT_TRUE(device.Pages.empty());
    // Without a document there is no page either.
    TqvPDDocument none;
    EXPECT_THROW(none.DisplayPage(&device, 1, 72, 72, 0, true, true, false, false), PDModelException::ExBadPage);
}

TEST_F(DocumentRender, ScreenFontsAreListedOnceByNameWithoutBlanks)
{
    TqvPDDocument doc;
    const std::vector<std::string>& list = doc.GetFontList();
    EXPECT_EQ(&list, &doc.GetFontList());
    std::vector<std::string> names;
    for (const std::string& entry : list) {
        const size_t eq = entry.find('=');
        ASSERT_NE(eq, std::string::npos) << entry;
        std::string name = entry.substr(0, eq), value = entry.substr(eq + 1);
        EXPECT_EQ(name.find(' '), std::string::npos) << entry;
        value.erase(std::remove(value.begin(), value.end(), ' '), value.end());
        EXPECT_EQ(name, value);
        names.push_back(name);
    }
    std::sort(names.begin(), names.end());
    EXPECT_EQ(std::adjacent_find(names.begin(), names.end()), names.end());
}

// Listing the installed families costs more than many a page: a recorded page makes the list
// only at a font that needs an installed face.
TEST_F(DocumentRender, TheScreenFontListIsMadeOnlyForAFontThatNeedsIt)
{
    TqvPDDocument shapes;
    shapes.LoadDocument(Fixture({kCornerContent}, "/MediaBox [0 0 300 450]"));
    TMemoryStream record;
    shapes.RenderToMetafile(&record, 1, 0, 0, 72, 72, 0, true, false);
    EXPECT_GT(record.GetSize(), 0);
    EXPECT_FALSE(shapes.FontListMade());

    // Helvetica, not embedded.
    const std::string pdf = qvtest::SlantedGlyphsPdf("Massa", 0, false);
    const std::string file = Dir + "/helvetica.pdf";
    qvtest::WriteFileBytes(file, Bytes(pdf.begin(), pdf.end()));
    TqvPDDocument text;
    text.LoadDocument(file);
    TMemoryStream textRecord;
    text.RenderToMetafile(&textRecord, 1, 0, 0, 72, 72, 0, true, false);
    EXPECT_TRUE(text.FontListMade());
    const std::vector<std::string>* made = &text.GetFontList();
    TMemoryStream again;
    text.RenderToMetafile(&again, 1, 0, 0, 72, 72, 0, true, false);
    EXPECT_EQ(&text.GetFontList(), made);
    EXPECT_EQ(again.Data(), textRecord.Data());
}

TEST_F(DocumentRender, OnlyTheLastStopReleasesSharedCaches)
{
    static int released = 0;
    const int before = TqvPDDocument::GDIPlusUsers();
    TqvPDDocument::RegisterSharedCacheRelease([] { ++released; });
    released = 0;
    uint32_t a = 0, b = 0;
    TqvPDDocument::StartGDIPlus(a);
    TqvPDDocument::StartGDIPlus(b);
    EXPECT_NE(a, b);
    EXPECT_NE(a, 0u);
    TqvPDDocument::StopGDIPlus(a);
    TqvPDDocument::StopGDIPlus(a); // not outstanding any more
    TqvPDDocument::StopGDIPlus(0);
    EXPECT_EQ(released, 0);
    EXPECT_EQ(TqvPDDocument::GDIPlusUsers(), before + 1);
    TqvPDDocument::StopGDIPlus(b);
    EXPECT_EQ(released, before == 0 ? 1 : 0);
}

} // namespace
