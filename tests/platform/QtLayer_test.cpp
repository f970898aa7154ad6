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
