#include <gtest/gtest.h>

#include <QImage>

#include <string>

#include "platform/qt/TiffWriter.h"
#include "support/RenderSupport.h"
#include "support/SaveTargetSupport.h"
#include "support/TestSupport.h"

namespace {

TEST(TiffWriter, WritesRgbWithResolutionAndRefusesWhatItCannot)
{
    const std::string dir = qvtest::MakeTempDir();
    QImage image(31, 17, QImage::Format_RGB32);
    image.fill(qRgb(10, 200, 30));
    image.setPixel(0, 0, qRgb(255, 0, 0));
    // 150 dpi the way page bitmaps carry it (a little above the metre figure).
    image.setDotsPerMeterX(5906);
    image.setDotsPerMeterY(5906);
    const std::string path = dir + "/out.tiff";
    ASSERT_TRUE(qv::SaveTiff(image, path));
    if (qvtest::NeedTool("tiffinfo")) {
        std::string info;
        ASSERT_EQ(qvtest::RunCommand("tiffinfo " + qvtest::ShellQuote(path) + " 2>&1", &info), 0);
        EXPECT_NE(info.find("Image Width: 31 Image Length: 17"), std::string::npos) << info;
        EXPECT_NE(info.find("Resolution: 150, 150 pixels/inch"), std::string::npos) << info;
    }
    if (qvtest::NeedTool("convert")) {
        ASSERT_EQ(qvtest::RunCommand("convert " + qvtest::ShellQuote(path) + " " + qvtest::ShellQuote(dir + "/back.png")),
                  0);
        const QImage back(QString::fromStdString(dir + "/back.png"));
        ASSERT_EQ(back.size(), image.size());
        EXPECT_EQ(back.pixel(0, 0), qRgb(255, 0, 0));
        EXPECT_EQ(back.pixel(30, 16), qRgb(10, 200, 30));
    }
    EXPECT_FALSE(qv::SaveTiff(QImage(), dir + "/null.tiff"));
    EXPECT_FALSE(qv::SaveTiff(image, dir + "/missing/out.tiff"));
    // A TIFF is written out of order: a pipe cannot take one, and is not replaced by a file.
    qvtest::TPipeReader pipe(dir + "/pipe");
    EXPECT_FALSE(qv::SaveTiff(image, pipe.Path()));
    EXPECT_EQ(qvtest::FileKind(pipe.Path()), "fifo");
}

} // namespace
