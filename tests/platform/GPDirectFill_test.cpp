// Fills written straight into a raster painter's image: the same pixels as the painter's own fill,
// and only where the painter's state lets the two agree.
#include <gtest/gtest.h>

#include <QImage>
#include <QPainter>
#include <QPainterPath>
#include <QPicture>

#include <cmath>
#include <functional>
#include <iterator>
#include <string>

#include "platform/qt/GPDirectFill.h"
#include "support/RenderSupport.h"

using namespace qv;

namespace {

// The path's figures handed to Fill as they are.
void AddPath(TGPDirectFill& Fill, const QPainterPath& Path, const QTransform& Device)
{
    Fill.Clear();
    for (int i = 0; i < Path.elementCount(); ++i) {
        const QPointF e = Device.map(QPointF(Path.elementAt(i)));
        if (Path.elementAt(i).isMoveTo()) {
            Fill.MoveTo(e.x(), e.y());
        } else if (Path.elementAt(i).isLineTo()) {
            Fill.LineTo(e.x(), e.y());
        } else {
            const QPointF c2 = Device.map(QPointF(Path.elementAt(i + 1)));
            const QPointF end = Device.map(QPointF(Path.elementAt(i + 2)));
            Fill.CubicTo(e.x(), e.y(), c2.x(), c2.y(), end.x(), end.y());
            i += 2;
        }
    }
}

// Summed darkness of all channels: what a fill put down in all.
double Ink(const QImage& Image)
{
    const QImage rgb = Image.convertToFormat(QImage::Format_RGB32);
    double ink = 0;
    for (int y = 0; y < rgb.height(); ++y)
        for (int x = 0; x < rgb.width(); ++x) {
            const QRgb p = rgb.pixel(x, y);
            ink += 765 - qRed(p) - qGreen(p) - qBlue(p);
        }
    return ink;
}

QPainterPath Triangle()
{
    QPainterPath p;
    p.moveTo(3.3, 4.1), p.lineTo(30.77, 6.2), p.lineTo(20.1, 33.9);
    return p;
}

QPainterPath Drop()
{
    QPainterPath p;
    p.moveTo(5.2, 5.2), p.cubicTo(30, 2, 35, 20, 20.5, 35.3), p.cubicTo(10, 30, 2, 20, 5.2, 5.2);
    return p;
}

// Two overlapping squares drawn the same way round, and a ring (the hole drawn the other way).
QPainterPath Overlaps(Qt::FillRule Rule)
{
    QPainterPath p;
    p.addRect(4.5, 4.5, 18, 18);
    p.addRect(12.25, 12.25, 18, 18);
    p.addEllipse(QPointF(10, 30), 6.4, 6.4);
    QPainterPath hole;
    hole.addEllipse(QPointF(10, 30), 3.1, 3.1);
    p.addPath(hole.toReversed());
    p.setFillRule(Rule);
    return p;
}

} // namespace

// Lines, curves, both fill rules, a translucent colour, a turned and scaled painter, onto each image
// format taken, and onto pixels that are themselves translucent: the painter's pixels, within the
// rounding of edges and of translucent pixels (a level or so) and of flattened curves.
TEST(GPDirectFill, FillsAsThePainterFills)
{
    struct TCase {
        const char* Name;
        QPainterPath Path;
        uint32_t Colour;
        QImage::Format Format;
        QTransform World;
        QRgb Background;
        int Tolerance;
    };
    const QTransform turned = QTransform().translate(20, -4).rotate(27).scale(0.9, 1.3);
    const TCase cases[] = {
        {"triangle", Triangle(), 0xff102030, QImage::Format_ARGB32, {}, qRgb(255, 255, 255), 2},
        {"triangle, premultiplied", Triangle(), 0xff102030, QImage::Format_ARGB32_Premultiplied, {}, qRgb(255, 255, 255), 2},
        {"triangle, opaque image", Triangle(), 0xff102030, QImage::Format_RGB32, {}, qRgb(255, 255, 255), 2},
        {"translucent colour", Triangle(), 0x80c04010, QImage::Format_ARGB32, {}, qRgb(30, 200, 90), 2},
        {"translucent image", Triangle(), 0xc0c04010, QImage::Format_ARGB32, {}, qRgba(30, 200, 90, 100), 3},
        {"translucent premultiplied", Triangle(), 0xc0c04010, QImage::Format_ARGB32_Premultiplied, {},
         qRgba(30, 200, 90, 100), 3},
        {"curves", Drop(), 0xff000000, QImage::Format_ARGB32, {}, qRgb(255, 255, 255), 40},
        {"curves, turned", Drop(), 0xff2040ff, QImage::Format_ARGB32, turned, qRgb(255, 255, 255), 40},
        {"non-zero", Overlaps(Qt::WindingFill), 0xff000000, QImage::Format_ARGB32, {}, qRgb(255, 255, 255), 40},
        {"even-odd", Overlaps(Qt::OddEvenFill), 0xff000000, QImage::Format_ARGB32, {}, qRgb(255, 255, 255), 40},
    };
    for (const TCase& c : cases) {
        SCOPED_TRACE(c.Name);
        QImage painted(64, 64, c.Format), direct(64, 64, c.Format);
        painted.fill(QColor::fromRgba(c.Background));
        direct.fill(QColor::fromRgba(c.Background));
        {
            QPainter p(&painted);
            p.setRenderHint(QPainter::Antialiasing);
            p.setWorldTransform(c.World);
            p.fillPath(c.Path, QColor::fromRgba(c.Colour));
        }
        {
            QPainter p(&direct);
            p.setRenderHint(QPainter::Antialiasing);
            p.setWorldTransform(c.World);
            TGPDirectFill::TClip clip;
            TGPDirectFill fill(p, clip, 0);
            ASSERT_TRUE(fill.Ready());
            AddPath(fill, c.Path, fill.Device());
            ASSERT_TRUE(fill.Fill(c.Colour, c.Path.fillRule() == Qt::WindingFill));
        }
        EXPECT_LE(qvtest::MaxChannelDiff(painted, direct), c.Tolerance);
        EXPECT_NEAR(Ink(direct), Ink(painted), 0.01 * Ink(painted) + 1);
        QImage blank(64, 64, c.Format);
        blank.fill(QColor::fromRgba(c.Background));
        EXPECT_GT(qvtest::MaxChannelDiff(direct, blank), 40) << "something was drawn";
        // Alpha too, where the image has it.
        if (c.Format != QImage::Format_RGB32)
            EXPECT_LE(qvtest::MaxChannelDiff(painted.convertToFormat(QImage::Format_Alpha8).convertToFormat(QImage::Format_RGB32),
                                             direct.convertToFormat(QImage::Format_Alpha8).convertToFormat(QImage::Format_RGB32)),
                      c.Tolerance);
    }
}

// A painter state the direct fill cannot reproduce leaves the fill to the painter, and so does a
// fill that reaches past a rectangular clip or holds a point that is not finite.
TEST(GPDirectFill, LeavesToThePainterWhatItCannotDrawAlike)
{
    struct TState {
        const char* Name;
        std::function<void(QPainter&)> Set;
        bool Ready;
    };
    QPainterPath ellipse;
    ellipse.addEllipse(QRectF(2, 2, 30, 30));
    const TState states[] = {
        {"plain", [](QPainter&) {}, true},
        {"clip on whole pixels", [](QPainter& P) { P.setClipRect(QRectF(2, 3, 30, 30)); }, true},
        {"clip under a scale", [](QPainter& P) { P.scale(2, 2), P.setClipRect(QRectF(1.25, 1.5, 15, 15)); }, true},
        {"two clips crossed", [](QPainter& P) {
             P.setClipRect(QRectF(2, 3, 30, 30));
             P.setClipRect(QRectF(10, 0, 30, 20), Qt::IntersectClip);
         }, true},
        {"turned clip", [](QPainter& P) { P.rotate(10), P.setClipRect(QRectF(2, 3, 30, 30)); }, false},
        {"round clip", [&](QPainter& P) { P.setClipPath(ellipse); }, false},
        {"blend mode", [](QPainter& P) { P.setCompositionMode(QPainter::CompositionMode_Multiply); }, false},
        {"opacity", [](QPainter& P) { P.setOpacity(0.5); }, false},
        {"hard edges", [](QPainter& P) { P.setRenderHint(QPainter::Antialiasing, false); }, false},
        {"perspective", [](QPainter& P) { P.setTransform(QTransform(1, 0, 0.001, 0, 1, 0, 0, 0, 1)); }, false},
    };
    for (const TState& s : states) {
        SCOPED_TRACE(s.Name);
        QImage image(40, 40, QImage::Format_ARGB32);
        image.fill(Qt::white);
        QPainter p(&image);
        p.setRenderHint(QPainter::Antialiasing);
        s.Set(p);
        TGPDirectFill::TClip clip;
        EXPECT_EQ(TGPDirectFill(p, clip, 0).Ready(), s.Ready);
    }
    // Other images and other devices.
    QImage rgb888(40, 40, QImage::Format_RGB888);
    QPainter p888(&rgb888);
    TGPDirectFill::TClip clip;
    EXPECT_FALSE(TGPDirectFill(p888, clip, 0).Ready());
    QPicture picture;
    QPainter onPicture(&picture);
    onPicture.setRenderHint(QPainter::Antialiasing);
    EXPECT_FALSE(TGPDirectFill(onPicture, clip, 1).Ready());

    // Under a clip, a fill wholly inside it is drawn; one reaching past it, or with a point that is
    // not finite, is left (nothing drawn).
    QImage image(40, 40, QImage::Format_ARGB32);
    image.fill(Qt::white);
    QPainter p(&image);
    p.setRenderHint(QPainter::Antialiasing);
    p.setClipRect(QRectF(10, 10, 20, 20));
    TGPDirectFill::TClip cached;
    TGPDirectFill fill(p, cached, 7);
    ASSERT_TRUE(fill.Ready());
    auto square = [&](double X, double Y, double Size) {
        fill.Clear();
        fill.MoveTo(X, Y), fill.LineTo(X + Size, Y), fill.LineTo(X + Size, Y + Size), fill.LineTo(X, Y + Size);
    };
    square(12, 12, 6);
    EXPECT_TRUE(fill.Fill(0xff000000, true));
    EXPECT_EQ(image.pixel(14, 14), qRgb(0, 0, 0));
    const QImage before = image.copy();
    square(25.5, 12, 6);
    EXPECT_FALSE(fill.Fill(0xff000000, true)) << "past the clip's right side";
    square(12, 12, 6);
    fill.LineTo(std::nan(""), 3);
    EXPECT_FALSE(fill.Fill(0xff000000, true)) << "not finite";
    EXPECT_EQ(image, before);
}

// A page drawn in parts, each into an image of its own, gives each fill the road and the pixels it
// has on the page drawn whole: the image's edges cut a fill (nothing else refuses it), and a clip
// that lies past the part's image still refuses one that reaches beyond it.
TEST(GPDirectFill, APartOfThePageDrawsEachFillAsTheWholePage)
{
    const QPainterPath shapes[] = {Drop(), Triangle(), Overlaps(Qt::WindingFill)};
    const QRectF clips[] = {QRectF(), QRectF(2, 3, 30, 30), QRectF(8.5, 0, 40, 12.25)};
    // Parts cutting the shapes on every side, and one they miss.
    const QRect parts[] = {QRect(10, 12, 17, 9), QRect(0, 0, 12, 40), QRect(20, 25, 20, 15), QRect(36, 36, 4, 4)};
    for (size_t c = 0; c < std::size(clips); ++c)
        for (size_t k = 0; k < std::size(shapes); ++k) {
            const QPainterPath& path = shapes[k];
            auto draw = [&](QImage& Image, QPoint Origin) {
                QPainter p(&Image);
                p.setRenderHint(QPainter::Antialiasing);
                p.translate(-Origin);
                if (!clips[c].isNull())
                    p.setClipRect(clips[c]);
                TGPDirectFill::TClip clip;
                TGPDirectFill fill(p, clip, 0);
                if (!fill.Ready())
                    return -1;
                AddPath(fill, path, fill.Device());
                return fill.Fill(0xff203040, path.fillRule() == Qt::WindingFill) ? 1 : 0;
            };
            QImage whole(40, 40, QImage::Format_RGB32);
            whole.fill(Qt::white);
            const int wholeDrawn = draw(whole, QPoint());
            ASSERT_GE(wholeDrawn, 0);
            for (const QRect& r : parts) {
                SCOPED_TRACE(std::to_string(c) + " " + std::to_string(k) + " part at " + std::to_string(r.x()) + "," +
                             std::to_string(r.y()));
                QImage part(r.size(), QImage::Format_RGB32);
                part.fill(Qt::white);
                const int drawn = draw(part, r.topLeft());
                if (drawn < 0) {
                    // Not ready only where the clip leaves the part no whole pixel.
                    const QRectF& k = clips[c];
                    const QRect inside(QPoint(int(std::ceil(k.left())), int(std::ceil(k.top()))),
                                       QPoint(int(std::floor(k.right())) - 1, int(std::floor(k.bottom())) - 1));
                    EXPECT_FALSE(r.intersects(inside));
                    continue;
                }
                EXPECT_EQ(drawn, wholeDrawn);
                if (drawn == 1)
                    EXPECT_EQ(part, whole.copy(r));
            }
        }
    QImage image(40, 40, QImage::Format_RGB32);
    QPainter p(&image);
    p.setRenderHint(QPainter::Antialiasing);
    TGPDirectFill::TClip unclipped;
    TGPDirectFill whole(p, unclipped, 8);
    whole.Clear();
    whole.MoveTo(36, 0), whole.LineTo(44, 0), whole.LineTo(44, 4), whole.LineTo(36, 4);
    EXPECT_TRUE(whole.Fill(0xff000000, true)) << "past the image's edge the fill is cut";
    EXPECT_EQ(image.pixel(38, 2), qRgb(0, 0, 0));
}
