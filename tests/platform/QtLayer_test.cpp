#include <gtest/gtest.h>

#include <QGuiApplication>
#include <QImage>
#include <QPainter>

#include "platform/qt/QtLayer.h"

// The GUI layers need a running application object; painting must work without a display.
TEST(QtLayer, PaintsOffscreenWithAnApplication)
{
    EXPECT_FALSE(qv::QtGuiAvailable());
    int argc = 1;
    char name[] = "test";
    char* argv[] = {name, nullptr};
    {
        QGuiApplication app(argc, argv);
        EXPECT_TRUE(qv::QtGuiAvailable());
        QImage image(8, 8, QImage::Format_RGB32);
        image.fill(Qt::white);
        QPainter painter(&image);
        painter.fillRect(2, 2, 4, 4, Qt::black);
        painter.end();
        EXPECT_EQ(image.pixel(3, 3), qRgb(0, 0, 0));
        EXPECT_EQ(image.pixel(0, 0), qRgb(255, 255, 255));
    }
    EXPECT_FALSE(qv::QtGuiAvailable());
}

// Fresh images are white in every 32-bit format, small or large (the large ones in memory of
// their own that the next image of that size takes over), and other formats through Qt.
TEST(QtLayer, NewWhiteImagesAreWhiteWhateverCameBefore)
{
    struct TCase {
        int Width, Height;
        QImage::Format Format;
    } const cases[] = {{7, 3, QImage::Format_RGB32},
                       {1200, 900, QImage::Format_RGB32},
                       {1200, 900, QImage::Format_ARGB32},
                       {1201, 901, QImage::Format_ARGB32_Premultiplied},
                       {300, 200, QImage::Format_Grayscale8}};
    for (const TCase& c : cases) {
        for (int round = 0; round < 3; ++round) {
            SCOPED_TRACE(testing::Message() << c.Width << "x" << c.Height << " format " << int(c.Format) << " round "
                                            << round);
            QImage image = qv::NewWhiteImage(c.Width, c.Height, c.Format);
            ASSERT_EQ(image.size(), QSize(c.Width, c.Height));
            ASSERT_EQ(image.format(), c.Format);
            QImage white(c.Width, c.Height, c.Format);
            white.fill(Qt::white);
            EXPECT_EQ(image, white);
            // Ink left behind must not show in the next image.
            QPainter painter(&image);
            painter.fillRect(0, 0, c.Width, c.Height, Qt::black);
            painter.end();
            EXPECT_EQ(image.pixel(c.Width - 1, c.Height - 1) & 0xFFFFFF, 0u);
            // A copy lives on after the image it came from.
            const QImage copy = image;
            image = QImage();
            EXPECT_EQ(copy.pixel(0, 0) & 0xFFFFFF, 0u);
        }
    }
    EXPECT_TRUE(qv::NewWhiteImage(0, 5, QImage::Format_RGB32).isNull());
}
