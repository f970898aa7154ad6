// The bitmap writer read back by ImageMagick: size, both resolution fields, every pixel.
#include <gtest/gtest.h>

#include <QImage>

#include <cstdio>
#include <string>

#include "platform/qt/BmpWriter.h"
#include "support/TestSupport.h"

namespace {

// Saves a small image whose pixels and resolutions are known, then has ImageMagick report its
// header and decode its pixels for comparison with the values set.
TEST(BmpWriter, ImageMagickReadsSizeResolutionAndPixels)
{
    ASSERT_TRUE(qvtest::RequireTools({"identify", "convert"}));
    // An odd width, so that every row needs padding.
    QImage image(7, 3, QImage::Format_RGB32);
    std::string expected;
    for (int y = 0; y < image.height(); ++y) {
        for (int x = 0; x < image.width(); ++x) {
            // The largest values are 180, 160 and 161, so no channel overflows, and each pixel has
            // its own colour, which exposes swapped rows, columns or channels.
            const QRgb c = qRgb(x * 30, y * 80, (x + y) * 20 + 1);
            image.setPixel(x, y, c);
            expected += static_cast<char>(qRed(c));
            expected += static_cast<char>(qGreen(c));
            expected += static_cast<char>(qBlue(c));
        }
    }
    // The two axes differ so that a swap shows; 5907 dots per metre must come back as 59.07 per
    // centimetre.
    image.setDotsPerMeterX(5907);
    image.setDotsPerMeterY(11812);
    const std::string file = qvtest::MakeTempDir() + "/pixels.bmp";
    ASSERT_TRUE(qv::SaveBmp(image, file));
    std::string info, raw;
    qvtest::RunCommand("identify -format '%w %h %x %y %U' '" + file + "'", &info);
    int w = 0, h = 0;
    double xres = 0, yres = 0;
    char unit[32] = {0};
    ASSERT_EQ(std::sscanf(info.c_str(), "%d %d %lf %lf %31s", &w, &h, &xres, &yres, unit), 5) << info;
    EXPECT_EQ(w, 7);
    EXPECT_EQ(h, 3);
    EXPECT_NEAR(xres, 59.07, 1e-9);
    EXPECT_NEAR(yres, 118.12, 1e-9);
    EXPECT_STREQ(unit, "PixelsPerCentimeter");
    qvtest::RunCommand("convert '" + file + "' -depth 8 rgb:-", &raw);
    EXPECT_EQ(raw, expected);
    // A null image encodes to no bytes at all, and an unwritable path is reported by the return
    // value.
    EXPECT_EQ(qv::EncodeBmp(QImage()).size(), 0u);
    EXPECT_FALSE(qv::SaveBmp(image, "/nonexistent-folder/x.bmp"));
}

} // namespace
