// Pages written by pdfrender's PNG writer read back pixel for pixel.
#include <gtest/gtest.h>

#include <QImage>

#include <cstdint>
#include <string>

#include "support/RenderSupport.h"
#include "support/TestSupport.h"
#include "tools/pdfrender/PagePng.h"

namespace {

// Runs of one colour, as rendered pages have, broken by noise; alpha varies only in ARGB32.
QImage Pattern(int Width, int Height, QImage::Format Format)
{
    QImage image(Width, Height, Format);
    uint32_t seed = 12345;
    for (int y = 0; y < Height; ++y)
        for (int x = 0; x < Width; ++x) {
            seed = seed * 1103515245u + 12345u;
            const bool noise = (x / 7 + y / 5) % 3 == 0;
            const QRgb run = qRgba(200, 30 + y % 50, 90, 255);
            const QRgb px = noise ? QRgb(seed >> 1) | 0xff000000u : run;
            image.setPixel(x, y, Format == QImage::Format_ARGB32 ? (px & 0x00ffffffu) | ((seed >> 8) & 0xff) << 24 : px);
        }
    return image;
}

TEST(PagePng, ImagesReadBackAsWritten)
{
    const std::string dir = qvtest::MakeTempDir();
    struct Case {
        int Width, Height;
        QImage::Format Format;
    };
    // One row, one band, two uneven bands, and rounds of bands (the last one short).
    for (const Case c : {Case{1, 1, QImage::Format_RGB32}, Case{37, 97, QImage::Format_RGB32},
                         Case{600, 1000, QImage::Format_RGB32}, Case{1, 1, QImage::Format_ARGB32},
                         Case{300, 401, QImage::Format_ARGB32}, Case{1000, 1500, QImage::Format_ARGB32}}) {
        SCOPED_TRACE(std::to_string(c.Width) + "x" + std::to_string(c.Height) + " format " + std::to_string(c.Format));
        const QImage image = Pattern(c.Width, c.Height, c.Format);
        const std::string file = dir + "/page.png";
        ASSERT_TRUE(pdfrender::WritePagePng(image, file));
        QImage back(QString::fromStdString(file));
        ASSERT_FALSE(back.isNull());
        EXPECT_EQ(back.hasAlphaChannel(), c.Format == QImage::Format_ARGB32);
        back = back.convertToFormat(QImage::Format_ARGB32);
        ASSERT_EQ(back.size(), image.size());
        int differing = 0;
        for (int y = 0; y < c.Height; ++y)
            for (int x = 0; x < c.Width; ++x)
                differing += back.pixel(x, y) != image.pixel(x, y);
        EXPECT_EQ(differing, 0);
    }
}

TEST(PagePng, RefusesWhatItCannotWrite)
{
    const std::string dir = qvtest::MakeTempDir();
    EXPECT_FALSE(pdfrender::WritePagePng(Pattern(4, 4, QImage::Format_RGB32), dir + "/no/such/dir/page.png"));
    EXPECT_FALSE(pdfrender::WritePagePng(QImage(4, 4, QImage::Format_RGB888), dir + "/page.png"));
    EXPECT_FALSE(pdfrender::WritePagePng(QImage(), dir + "/page.png"));
}

} // namespace

// pdfrender draws one page per process, so what it loads at start is paid on every page: it asks
// for Qt's painting and its own libraries only, never the viewer's widgets, printing, SVG or TIFF
// (with theirs, they make up a third of its start-up).
TEST(PdfRenderProgram, LoadsNoViewerOrPrintingLibraries)
{
    const std::string program = qvtest::ToolPath("pdfrender", "QV_PDFRENDER");
    std::string needed;
    ASSERT_EQ(qvtest::RunCommand("readelf -d " + qvtest::ShellQuote(program) + " | grep NEEDED", &needed), 0) << program;
    EXPECT_NE(needed.find("libQt6Gui."), std::string::npos) << needed;
    for (const char* library : {"libQt6Widgets.", "libQt6PrintSupport.", "libQt6Svg.", "libcups.", "libtiff."})
        EXPECT_EQ(needed.find(library), std::string::npos) << library << " in\n" << needed;
}
