/*
 * Checks the starting values of the highlight and region selection widgets and the colours they
 * paint over a page. The painting tests make a shape a child of a small painted page, grab that
 * page into an image and compare single pixels inside and outside the shape. Transparency works
 * through the pen mode: the mask pen tints white and leaves black alone, the copy pen covers both.
 */
#include <gtest/gtest.h>

#include <QPainter>
#include <QTest>

#include "viewer/qvViewerWidgets.h"

namespace {

using namespace qv;

// A page stand-in: white with a black bar across it.
class TPage : public QWidget {
public:
    TPage() { resize(100, 60); }
    void paintEvent(QPaintEvent*) override
    {
        QPainter p(this);
        p.fillRect(rect(), Qt::white);
        p.fillRect(QRect(0, 20, 100, 10), Qt::black);
    }
};

TEST(RegionShape, DefaultsOfTheShapes)
{
    TqvHighlightWidget highlight;
    EXPECT_EQ(highlight.PenMode(), pmMask);
    EXPECT_EQ(highlight.PenStyle(), psClear);
    EXPECT_EQ(highlight.size(), QSize(0, 0));
    EXPECT_EQ(highlight.BrushColor(), clGray);

    TqvRegionSelectionWidget region;
    EXPECT_EQ(region.Shape(), stRectangle);
    EXPECT_EQ(region.PenColor(), clBlue);
    EXPECT_EQ(region.PenStyle(), psSolid);
    EXPECT_EQ(region.LabelColor(), clAqua);
    EXPECT_EQ(region.LabelFontColor(), clRed);
    EXPECT_EQ(region.LabelFont().family(), "Arial");
    EXPECT_EQ(region.LabelFont().pointSize(), 7);
    EXPECT_EQ(region.SelectionType(), stText);
    region.SetSelectionType(stImage);
    EXPECT_EQ(region.Shape(), stRectangle);
    EXPECT_EQ(region.PenStyle(), psClear);

    // Transparency switches pen mode and pen style together, so turning it off also brings back
    // the outline that the image type cleared above.
    region.SetTransparent(false);
    EXPECT_EQ(region.PenMode(), pmCopy);
    EXPECT_EQ(region.PenStyle(), psSolid);
    region.SetTransparent(true);
    EXPECT_EQ(region.PenMode(), pmMask);
    EXPECT_EQ(region.PenStyle(), psClear);
}

TEST(RegionShape, MaskPenTintsWhiteAndKeepsBlack)
{
    TPage page;
    auto* highlight = new TqvHighlightWidget(&page);
    highlight->SetBrushColor(clYellow);
    highlight->setGeometry(20, 10, 40, 30);
    highlight->show();

    struct TCase {
        bool Transparent;
        QRgb OnWhite;
        QRgb OnBlack;
    };
    const TCase cases[] = {{true, qRgb(255, 255, 0), qRgb(0, 0, 0)}, {false, qRgb(255, 255, 0), qRgb(255, 255, 0)}};
    for (const TCase& c : cases) {
        highlight->SetTransparent(c.Transparent);
        // The outline of the copy pen is black; look inside it.
        const QImage image = page.grab().toImage();
        // The highlight spans x 20 to 59 and y 10 to 39 and the bar y 20 to 29, so x 40 lies on
        // the shape over white and then over black, while x 5 is beside it and keeps the page's
        // colours.
        EXPECT_EQ(image.pixel(40, 15), c.OnWhite) << c.Transparent;
        EXPECT_EQ(image.pixel(40, 25), c.OnBlack) << c.Transparent;
        EXPECT_EQ(image.pixel(5, 15), qRgb(255, 255, 255));
        EXPECT_EQ(image.pixel(5, 25), qRgb(0, 0, 0));
    }
}

TEST(RegionShape, SelectionOutlineUntilTheTypeIsSet)
{
    TPage page;
    auto* region = new TqvRegionSelectionWidget(&page);
    region->SetBrushColor(clWhite);
    region->setGeometry(10, 5, 50, 10);
    region->show();
    QImage image = page.grab().toImage();
    // A 50 by 10 region at (10, 5) ends at (59, 14); these are two opposite corners of its
    // outline.
    EXPECT_EQ(image.pixel(10, 5), qRgb(0, 0, 255));
    EXPECT_EQ(image.pixel(59, 14), qRgb(0, 0, 255));
    EXPECT_EQ(image.pixel(30, 10), qRgb(255, 255, 255));

    region->SetSelectionType(stText);
    image = page.grab().toImage();
    EXPECT_EQ(image.pixel(10, 5), qRgb(255, 255, 255));
}

} // namespace
