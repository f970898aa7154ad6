#include <gtest/gtest.h>

#include <QGuiApplication>
#include <QImage>
#include <QPainter>

#include <memory>
#include <string>

#include "support/ContentSupport.h"
#include "support/PaintingTest.h"
#include "support/RenderSupport.h"
#include "core/PDRect.h"
#include "graphics/PDContentStream.h"
#include "graphics/PDDeviceRGBColorSpace.h"
#include "graphics/PDImageDevice.h"
#include "graphics/PDState.h"
#include "platform/base/RtlStreams.h"
#include "platform/qt/GPGraphics.h"

using namespace qv;

namespace {

using ImageDevice = qvtest::TQtPaintingTest;

// Records Content on a page of the given box and rotation at 72 dpi, the way the page display
// runs it (state, StartPage, SaveState, interpretation, RestoreState, EndPage).
std::vector<uint8_t> Record(const std::string& Content, const TqvPDRect& Box = TqvPDRect(0, 0, 100, 100),
                            int Rotate = 0, bool Transparent = false, bool AntiAlias = false)
{
    TMemoryStream out;
    TqvPDImageDevice device(&out, AntiAlias, false, false);
    device.SetTransparantBackground(Transparent);
    auto stream = qvtest::MemoryContent(Content);
    TqvPDContentStream cs(nullptr, nullptr, stream.get());
    auto* state = new TqvPDState(72, 72, Rotate, &Box);
    cs.SetState(state);
    device.StartPage(1, state);
    device.SaveState(state);
    cs.Display(&device, 72, 72, 1, Rotate, Box, Box);
    device.RestoreState(cs.GetState());
    device.EndPage();
    return out.Data();
}

// Plays a record onto an image of its frame size (times Scale), first filled grey.
QImage Play(const std::vector<uint8_t>& Record, double Scale = 1)
{
    auto file = TGPMetafile::Read(Record.data(), Record.size());
    EXPECT_TRUE(file);
    if (!file)
        return {};
    QImage image(int(file->GetFrameWidth() * Scale + 0.5), int(file->GetFrameHeight() * Scale + 0.5),
                 QImage::Format_ARGB32);
    image.fill(qRgb(128, 128, 128));
    QPainter painter(&image);
    file->Play(painter, QRectF(0, 0, image.width(), image.height()));
    painter.end();
    return image;
}

QImage Render(const std::string& Content, const TqvPDRect& Box = TqvPDRect(0, 0, 100, 100), int Rotate = 0)
{
    return Play(Record(Content, Box, Rotate));
}

// The pixel at device (X, Y) counted from the top-left corner, as 0xRRGGBB.
uint32_t At(const QImage& Image, int X, int Y)
{
    return Image.pixel(X, Y) & 0xFFFFFF;
}

constexpr uint32_t kWhite = 0xFFFFFF, kBlack = 0, kRed = 0xFF0000, kBlue = 0x0000FF, kGrey = 0x808080;

TEST_F(ImageDevice, PageStartsWhiteUnlessTransparent)
{
    QImage page = Render("");
    ASSERT_EQ(page.size(), QSize(100, 100));
    EXPECT_EQ(At(page, 0, 0), kWhite);
    EXPECT_EQ(At(page, 99, 99), kWhite);
    QImage clear = Play(Record("", TqvPDRect(0, 0, 100, 100), 0, true));
    EXPECT_EQ(At(clear, 50, 50), kGrey);
}

// The y axis is flipped: PDF y grows upwards, device y downwards.
TEST_F(ImageDevice, FillsLandWithPdfYUp)
{
    QImage page = Render("1 0 0 rg 10 60 30 30 re f");
    EXPECT_EQ(At(page, 25, 25), kRed);   // PDF (25, 75)
    EXPECT_EQ(At(page, 25, 75), kWhite); // PDF (25, 25)
    EXPECT_EQ(At(page, 5, 25), kWhite);
}

// Two nested squares drawn as one path: winding fills the hole, even-odd leaves it.
TEST_F(ImageDevice, WindingAndEvenOddFills)
{
    const std::string path = "10 10 m 90 10 l 90 90 l 10 90 l h 30 30 m 70 30 l 70 70 l 30 70 l h ";
    QImage winding = Render("0 0 1 rg " + path + "f");
    QImage evenOdd = Render("0 0 1 rg " + path + "f*");
    EXPECT_EQ(At(winding, 50, 50), kBlue);
    EXPECT_EQ(At(winding, 20, 20), kBlue);
    EXPECT_EQ(At(evenOdd, 50, 50), kWhite);
    EXPECT_EQ(At(evenOdd, 20, 20), kBlue);
}

TEST_F(ImageDevice, ClipsIntersectAndRestore)
{
    // Clip to the left half, then to the top half: only the top-left quarter is painted.
    QImage page = Render("q 0 0 50 100 re W n 0 50 100 50 re W n 0 g 0 0 100 100 re f Q "
                         "1 0 0 rg 0 0 10 10 re f");
    EXPECT_EQ(At(page, 25, 25), kBlack);
    EXPECT_EQ(At(page, 75, 25), kWhite);
    EXPECT_EQ(At(page, 25, 75), kWhite);
    // After Q the clip is gone again.
    EXPECT_EQ(At(page, 5, 95), kRed);
    // Even-odd clip with a hole.
    QImage hole = Render("10 10 m 90 10 l 90 90 l 10 90 l h 30 30 m 70 30 l 70 70 l 30 70 l h W* n "
                         "0 g 0 0 100 100 re f");
    EXPECT_EQ(At(hole, 50, 50), kWhite);
    EXPECT_EQ(At(hole, 20, 50), kBlack);
}

TEST_F(ImageDevice, TransformsFollowSaveAndRestore)
{
    // cm after q is undone by Q; the next cm multiplies onto the restored transform.
    QImage page = Render("q 1 0 0 1 50 50 cm Q 1 0 0 1 10 0 cm 0 0 1 rg 0 0 10 10 re f");
    EXPECT_EQ(At(page, 15, 95), kBlue);
    EXPECT_EQ(At(page, 65, 45), kWhite);
    // Scaling and rotation by cm.
    QImage scaled = Render("2 0 0 2 0 0 cm 1 0 0 rg 10 10 10 10 re f");
    EXPECT_EQ(At(scaled, 30, 70), kRed);
    QImage turned = Render("0 1 -1 0 100 0 cm 1 0 0 rg 0 0 20 10 re f"); // x axis now points up
    EXPECT_EQ(At(turned, 95, 90), kRed);
    EXPECT_EQ(At(turned, 80, 95), kWhite);
}

// A mark at PDF (5..15, 5..15) on a 200 × 100 page lands in the corner that the rotation makes
// of the lower-left one.
TEST_F(ImageDevice, PageRotations)
{
    const TqvPDRect box(0, 0, 200, 100);
    const std::string mark = "1 0 0 rg 5 5 10 10 re f";
    struct Case {
        int Rotate;
        int W, H, X, Y;
    } cases[] = {{0, 200, 100, 10, 90}, {90, 100, 200, 10, 10}, {180, 200, 100, 190, 10}, {270, 100, 200, 90, 190}};
    for (const Case& c : cases) {
        QImage page = Render(mark, box, c.Rotate);
        ASSERT_EQ(page.size(), QSize(c.W, c.H)) << c.Rotate;
        EXPECT_EQ(At(page, c.X, c.Y), kRed) << c.Rotate;
        EXPECT_EQ(At(page, c.W / 2, c.H / 2), kWhite) << c.Rotate;
    }
}

TEST_F(ImageDevice, StrokesWithCapsAndJoins)
{
    // Butt caps end at the end points; square caps reach half the width beyond.
    QImage butt = Render("10 w 0 J 20 50 m 80 50 l S");
    QImage square = Render("10 w 2 J 20 50 m 80 50 l S");
    QImage round = Render("10 w 1 J 20 50 m 80 50 l S");
    EXPECT_EQ(At(butt, 50, 50), kBlack);
    EXPECT_EQ(At(butt, 17, 50), kWhite);
    EXPECT_EQ(At(square, 17, 50), kBlack);
    EXPECT_EQ(At(square, 17, 46), kBlack);
    EXPECT_EQ(At(round, 16, 50), kBlack);
    EXPECT_EQ(At(round, 15, 45), kWhite); // outside the round cap's corner
    // Miter, round and bevel joins at a right angle corner (20,20)-(80,20)-(80,80) in PDF space:
    // the outer corner pixel (near device 84, 84) is covered by the miter only.
    QImage miter = Render("10 w 0 j 20 20 m 80 20 l 80 80 l S");
    QImage roundJ = Render("10 w 1 j 20 20 m 80 20 l 80 80 l S");
    QImage bevel = Render("10 w 2 j 20 20 m 80 20 l 80 80 l S");
    EXPECT_EQ(At(miter, 84, 84), kBlack);
    EXPECT_EQ(At(roundJ, 84, 84), kWhite);
    EXPECT_EQ(At(bevel, 84, 84), kWhite);
    EXPECT_EQ(At(roundJ, 82, 82), kBlack);
    EXPECT_EQ(At(bevel, 83, 83), kWhite);
    // A tight miter limit turns the miter into a bevel.
    QImage limited = Render("10 w 0 j 1 M 20 20 m 80 20 l 80 80 l S");
    EXPECT_EQ(At(limited, 84, 84), kWhite);
}

// Closing every closed sub-path joins the first corner of each rectangle.
TEST_F(ImageDevice, ClosedSubPathsAreJoined)
{
    QImage page = Render("10 w 10 10 30 30 re 60 60 30 30 re S");
    EXPECT_EQ(At(page, 6, 94), kBlack); // outer corner of the first rectangle's start point
    EXPECT_EQ(At(page, 56, 44), kBlack);
}

TEST_F(ImageDevice, DashesAreDrawn)
{
    // 10 on, 10 off along y = 50 from x = 0.
    QImage page = Render("2 w [10 10] 0 d 0 50 m 100 50 l S");
    EXPECT_EQ(At(page, 5, 50), kBlack);
    EXPECT_EQ(At(page, 15, 50), kWhite);
    EXPECT_EQ(At(page, 25, 50), kBlack);
    // A phase of 5 shifts the pattern.
    QImage shifted = Render("2 w [10 10] 5 d 0 50 m 100 50 l S");
    EXPECT_EQ(At(shifted, 2, 50), kBlack);
    EXPECT_EQ(At(shifted, 7, 50), kWhite);
    // An odd count repeats: [5] is 5 on 5 off.
    QImage odd = Render("2 w [5] 0 d 0 50 m 100 50 l S");
    EXPECT_EQ(At(odd, 2, 50), kBlack);
    EXPECT_EQ(At(odd, 12, 50), kBlack);
    EXPECT_EQ(At(odd, 7, 50), kWhite);
}

TEST_F(ImageDevice, PenFollowsTheState)
{
    TMemoryStream out;
    TqvPDImageDevice device(&out, true, false, false);
    TqvPDRect box(0, 0, 100, 100);
    TqvPDState state(72, 72, 0, &box);
    device.StartPage(1, &state);
    state.SetLineCap(2);
    device.UpdateLineCap(&state);
    EXPECT_EQ(device.GetPen()->StartCap, LineCapSquare);
    EXPECT_EQ(device.GetPen()->DashCap, DashCapRound);
    state.SetLineCap(5);
    device.UpdateLineCap(&state);
    EXPECT_EQ(device.GetPen()->StartCap, LineCapSquare);
    // Stroke colour (1, 0, 0) at opacity 0.5.
    auto rgb = std::make_unique<TqvPDDeviceRGBColorSpace>();
    state.SetOwnedStrokeColorSpace(std::move(rgb));
    TqvColor red;
    red.Comps[0] = 65536;
    state.SetStrokeColor(red);
    state.SetStrokeOpacity(0.5);
    device.UpdateStrokeOpacity(&state);
    EXPECT_EQ(device.GetPen()->Color, MakeARGB(128, 255, 0, 0));
    // Out-of-range opacity stays a full alpha instead of wrapping.
    state.SetStrokeOpacity(3);
    device.UpdateStrokeOpacity(&state);
    EXPECT_EQ(device.GetPen()->Color >> 24, 255u);
    // Dash [3] at width 2 gives [1.5 1.5]; [0 2] at width 1 gives a sliver centred on each dot,
    // the period kept at 2; the phase is in line widths too: 6 at width 1 is 6 (and half the
    // sliver), at width 4 it is 1.5.
    state.SetLineWidth(2);
    state.SetLineDash({3}, 1, 0);
    state.MoveTo(0, 0);
    state.LineTo(10, 0);
    device.Stroke(&state);
    EXPECT_EQ(device.GetPen()->DashPattern, (std::vector<float>{1.5f, 1.5f}));
    state.SetLineWidth(1);
    state.SetLineDash({0, 2}, 2, 6);
    device.Stroke(&state);
    const std::vector<float> dots = device.GetPen()->DashPattern;
    ASSERT_EQ(dots.size(), 2u);
    EXPECT_GT(dots[0], 0);
    EXPECT_LT(dots[0], 0.01);
    EXPECT_NEAR(dots[0] + dots[1], 2, 1e-6);
    EXPECT_NEAR(device.GetPen()->DashOffset, 6 + dots[0] / 2, 1e-6);
    state.SetLineWidth(4);
    device.Stroke(&state);
    EXPECT_NEAR(device.GetPen()->DashOffset, 1.5 + dots[0] / 2, 1e-6);
    // Dots among dashes: [2 1 0 3] keeps its period of 6, each dot centred where it lies.
    state.SetLineWidth(1);
    state.SetLineDash({2, 1, 0, 3}, 4, 0);
    device.Stroke(&state);
    const std::vector<float> mixed = device.GetPen()->DashPattern;
    ASSERT_EQ(mixed.size(), 4u);
    EXPECT_EQ(mixed[0], 2);
    EXPECT_NEAR(mixed[1] + mixed[2] / 2, 1, 1e-6);
    EXPECT_NEAR(mixed[0] + mixed[1] + mixed[2] + mixed[3], 6, 1e-6);
    EXPECT_FLOAT_EQ(device.GetPen()->DashOffset, 0);
    state.SetLineDash({}, 0, 0);
    device.Stroke(&state);
    EXPECT_EQ(device.GetPen()->DashStyle, DashStyleSolid);
    device.EndPage();
}

// A sub-path of one repeated point shows as a short line (a dot with round caps); repeated
// points inside a real outline do not bend it.
TEST_F(ImageDevice, LonePointsShow)
{
    QImage dot = Render("6 w 1 J 50 50 m 50 50 l S");
    EXPECT_EQ(At(dot, 50, 50), kBlack);
    QImage line = Render("6 w 0 J 20 50 m 20 50 l 80 50 l S");
    EXPECT_EQ(At(line, 20, 48), kBlack);
    EXPECT_EQ(At(line, 21, 52), kBlack);
    EXPECT_EQ(At(line, 22, 45), kWhite); // no spike towards the top
}

TEST_F(ImageDevice, OpacityBlends)
{
    QImage page = Render("/GS0 gs 1 0 0 rg 0 0 100 100 re f"); // no resources: gs is skipped
    EXPECT_EQ(At(page, 50, 50), kRed);
    TMemoryStream out;
    TqvPDImageDevice device(&out, true, false, false);
    TqvPDRect box(0, 0, 10, 10);
    TqvPDState state(72, 72, 0, &box);
    device.StartPage(1, &state);
    state.SetFillOpacity(0.5);
    device.UpdateFillOpacity(&state); // black at half alpha over white
    state.MoveTo(0, 0);
    state.LineTo(10, 0);
    state.LineTo(10, 10);
    state.ClosePath();
    device.Fill(&state);
    device.EndPage();
    QImage half = Play(out.Data());
    EXPECT_NEAR(qRed(half.pixel(8, 5)), 127, 2);
}

TEST_F(ImageDevice, PagesAppendBackToBackAndScale)
{
    TMemoryStream out;
    TqvPDImageDevice device(&out, true, false, false);
    for (int page = 1; page <= 2; ++page) {
        TqvPDRect box(0, 0, 50.0 * page, 40);
        TqvPDState state(72, 72, 0, &box);
        device.StartPage(page, &state);
        device.EndPage();
    }
    const std::vector<uint8_t>& data = out.Data();
    size_t used = 0;
    auto first = TGPMetafile::Read(data.data(), data.size(), &used);
    ASSERT_TRUE(first);
    EXPECT_FLOAT_EQ(first->GetFrameWidth(), 50);
    auto second = TGPMetafile::Read(data.data() + used, data.size() - used);
    ASSERT_TRUE(second);
    EXPECT_FLOAT_EQ(second->GetFrameWidth(), 100);
    // At twice the size a fill keeps its place.
    QImage big = Play(Record("1 0 0 rg 50 50 50 50 re f"), 2);
    ASSERT_EQ(big.size(), QSize(200, 200));
    EXPECT_EQ(At(big, 150, 50), kRed);
    EXPECT_EQ(At(big, 50, 150), kWhite);
}

// Damaged records are refused whole: every truncation, and bytes changed one at a time.
TEST_F(ImageDevice, DamagedRecordsAreRefused)
{
    const std::vector<uint8_t> good = Record("q 2 w [3 1] 0 d 1 0 0 RG 10 10 m 50 80 l 90 10 30 40 20 20 c S "
                                             "5 5 90 90 re W n 0 0 1 rg 20 20 60 60 re f Q");
    ASSERT_TRUE(TGPMetafile::Read(good.data(), good.size()));
    for (size_t n = 0; n < good.size(); ++n)
        EXPECT_FALSE(TGPMetafile::Read(good.data(), n)) << n;
    int refused = 0;
    for (size_t i = 0; i < good.size(); ++i) {
        for (uint8_t v : {uint8_t(0xFF), uint8_t(0x7F), uint8_t(0x00)}) {
            std::vector<uint8_t> bad = good;
            if (bad[i] == v)
                continue;
            bad[i] = v;
            auto file = TGPMetafile::Read(bad.data(), bad.size());
            if (!file) {
                ++refused;
                continue;
            }
            // What is accepted must still play without harm.
            QImage image(64, 64, QImage::Format_ARGB32);
            QPainter painter(&image);
            file->Play(painter, QRectF(0, 0, 64, 64));
        }
    }
    EXPECT_GT(refused, 0);
    // Specific faults: wrong magic, future version, body longer than the data, huge point count.
    std::vector<uint8_t> bad = good;
    bad[0] = 'X';
    EXPECT_FALSE(TGPMetafile::Read(bad.data(), bad.size()));
    bad = good;
    bad[4] = 0xFE;
    EXPECT_FALSE(TGPMetafile::Read(bad.data(), bad.size()));
    bad = good;
    bad[16] = 0xFF, bad[17] = 0xFF, bad[18] = 0xFF, bad[19] = 0x0F;
    EXPECT_FALSE(TGPMetafile::Read(bad.data(), bad.size()));
    // A record of 5000 nested saves exceeds the depth a reader accepts.
    std::vector<uint8_t> deep(good.begin(), good.begin() + TGPMetafile::kHeaderSize);
    for (uint32_t t = 1; t <= 5000; ++t) {
        const uint8_t rec[9] = {4, 4, 0, 0, 0, uint8_t(t), uint8_t(t >> 8), 0, 0};
        deep.insert(deep.end(), rec, rec + 9);
    }
    const uint32_t len = uint32_t(deep.size() - TGPMetafile::kHeaderSize);
    for (int i = 0; i < 4; ++i)
        deep[16 + i] = uint8_t(len >> (8 * i));
    EXPECT_FALSE(TGPMetafile::Read(deep.data(), deep.size()));
    EXPECT_FALSE(TGPMetafile::Read(nullptr, 0));
}

} // namespace
