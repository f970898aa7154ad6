// Tiling cells, blend modes and shapes of the recorded page: playback against the same picture drawn
// straight with QPainter, and records with unsound cells or modes refused whole.
#include <gtest/gtest.h>

#include <QImage>
#include <QPainter>
#include <QPainterPath>

#include <cmath>
#include <cstring>
#include <functional>
#include <iterator>
#include <limits>
#include <utility>
#include <string>
#include <tuple>
#include <vector>

#include "platform/qt/GPGraphics.h"
#include "support/RenderSupport.h"
#include "support/TestSupport.h"

using namespace qv;

namespace {

// A record played as it would be at a frame of FrameW x FrameH mapped 1:1 onto an image of
// W x H, whose origin lies at (X, Y) of the frame.
QImage PlayAt(const std::vector<uint8_t>& Record, double FrameW, double FrameH, int X, int Y, int W, int H)
{
    auto file = TGPMetafile::Read(Record.data(), Record.size());
    if (!file)
        return {};
    QImage image(W, H, QImage::Format_ARGB32);
    image.fill(Qt::white);
    QPainter p(&image);
    p.setRenderHint(QPainter::Antialiasing);
    p.translate(-X, -Y);
    file->Play(p, QRectF(0, 0, FrameW, FrameH));
    return image;
}

QImage Play(const std::vector<uint8_t>& Record, int W, int H)
{
    return PlayAt(Record, W, H, 0, 0, W, H);
}

// A cell of two squares (red at the origin, blue diagonal to it) in a Size × Size box.
void DrawCellContent(TGPGraphics& G, float Size)
{
    TGPSolidBrush red{MakeARGB(255, 255, 0, 0)}, blue{MakeARGB(255, 0, 0, 255)};
    G.FillRectangle(red, 0, 0, Size / 2, Size / 2);
    G.FillRectangle(blue, Size / 2, Size / 2, Size / 2, Size / 2);
}

// The same grid painted square by square inside Clip, under Matrix (cell to page).
QImage DrawDirect(int W, int H, const QTransform& Matrix, float Size, float XStep, float YStep, const QPainterPath& Clip)
{
    QImage image(W, H, QImage::Format_ARGB32);
    image.fill(Qt::white);
    QPainter p(&image);
    p.setRenderHint(QPainter::Antialiasing);
    p.setClipPath(Clip);
    for (int j = -40; j <= 40; ++j)
        for (int i = -40; i <= 40; ++i) {
            p.setTransform(QTransform::fromTranslate(i * XStep, j * YStep) * Matrix);
            p.fillRect(QRectF(0, 0, Size / 2, Size / 2), QColor(255, 0, 0));
            p.fillRect(QRectF(Size / 2, Size / 2, Size / 2, Size / 2), QColor(0, 0, 255));
        }
    return image;
}

TEST(GPGraphicsCells, PlayedCellsEqualDirectDrawing)
{
    struct Case {
        const char* Name;
        float XStep, YStep;
        TGPMatrix Matrix;
        double Scale; // playback size over the frame
    } cases[] = {
        {"abutting", 10, 10, TGPMatrix(1, 0, 0, 1, 3, 5), 1},
        {"gapped", 16, 13, TGPMatrix(1, 0, 0, 1, 0, 0), 1},
        {"rotated and scaled", 10, 10, TGPMatrix(1.2f, 0.7f, -0.7f, 1.2f, 20, 4), 1},
        {"played at twice the size", 12, 10, TGPMatrix(1, 0, 0, 1, 1, 1), 2},
    };
    for (const Case& c : cases) {
        TGPGraphics g(120, 100, EmfTypeEmfPlusOnly);
        g.SetSmoothingMode(SmoothingModeAntiAlias);
        TGPCell cell;
        cell.Width = cell.Height = 10;
        cell.XStep = c.XStep, cell.YStep = c.YStep;
        cell.Matrix = c.Matrix;
        const int id = g.BeginCell(cell);
        ASSERT_EQ(id, 0) << c.Name;
        DrawCellContent(g, 10);
        g.EndCell();
        TGPPath path(FillModeWinding);
        path.AddRectangle(10, 10, 90, 70);
        g.FillPathWithCell(id, 0, 0, path);
        const int w = int(120 * c.Scale), h = int(100 * c.Scale);
        const QImage played = Play(g.Finish(), w, h);
        ASSERT_FALSE(played.isNull()) << c.Name;
        const QTransform scale = QTransform::fromScale(c.Scale, c.Scale);
        const TGPMatrix& m = c.Matrix;
        QPainterPath clip;
        clip.addRect(10, 10, 90, 70);
        const QImage direct = DrawDirect(w, h, QTransform(m.E[0], m.E[1], m.E[2], m.E[3], m.E[4], m.E[5]) * scale, 10,
                                         c.XStep, c.YStep, scale.map(clip));
        // Only anti-aliased seams may differ.
        EXPECT_LT(qvtest::DifferShare(played, direct), 0.02) << c.Name;
        EXPECT_EQ(played.pixel(int(2 * c.Scale), int(2 * c.Scale)), qRgb(255, 255, 255)) << c.Name << ": outside";
    }
}

// Overlapping cells, a cell begun in a cell, and a fill moved by an offset: the same picture as
// the cells drawn one by one.
TEST(GPGraphicsCells, OverlapsNestingAndOffsets)
{
    TGPGraphics g(100, 100, EmfTypeEmfPlusOnly);
    TGPCell outer;
    outer.Width = outer.Height = 20;
    outer.XStep = outer.YStep = 20;
    outer.Matrix = TGPMatrix(1, 0, 0, 1, 0, 0);
    const int o = g.BeginCell(outer);
    TGPCell inner;
    inner.Width = inner.Height = 4;
    inner.XStep = inner.YStep = 3; // overlapping
    const int in = g.BeginCell(inner);
    EXPECT_EQ(g.GetCellContext(), in);
    g.FillRectangle(TGPSolidBrush{MakeARGB(255, 0, 128, 0)}, 0, 0, 4, 4);
    g.EndCell();
    TGPPath square(FillModeWinding);
    square.AddRectangle(0, 0, 10, 10);
    g.FillPathWithCell(in, 0, 0, square);
    g.EndCell();
    EXPECT_EQ(g.GetCellContext(), -1);
    TGPPath page(FillModeWinding);
    page.AddRectangle(0, 0, 50, 50);
    g.FillPathWithCell(o, 0, 0, page);
    TGPPath moved(FillModeWinding);
    moved.AddRectangle(60, 60, 40, 40);
    g.FillPathWithCell(o, 5, 5, moved);
    const QImage image = Play(g.Finish(), 100, 100);
    ASSERT_FALSE(image.isNull());
    const QRgb green = qRgb(0, 128, 0), white = qRgb(255, 255, 255);
    EXPECT_EQ(image.pixel(1, 1), green);
    EXPECT_EQ(image.pixel(8, 8), green);     // overlapping inner cells cover their steps
    EXPECT_EQ(image.pixel(15, 15), white);   // outside the inner fill, inside the outer cell
    EXPECT_EQ(image.pixel(21, 21), green);   // the next outer cell
    EXPECT_EQ(image.pixel(55, 55), white);   // outside both fills
    EXPECT_EQ(image.pixel(62, 62), white);   // the moved grid starts at 65
    EXPECT_EQ(image.pixel(66, 66), green);
}

// Once the tiles kept for reuse fill their room, later tiles are rendered at each fill; cells
// nested in many-copy cells must not multiply those renders without end. The page still plays.
TEST(GPGraphicsCells, NestedRendersPastTheKeptTilesStayBounded)
{
    TGPGraphics g(64, 64, EmfTypeEmfPlusOnly);
    TGPPath corner(FillModeWinding);
    corner.AddRectangle(0, 0, 8, 8);
    // Tiles as large as a tile may be, more of them than are kept.
    TGPCell big;
    big.Width = big.Height = big.XStep = big.YStep = 2048;
    for (int i = 0; i <= 8; ++i) {
        const int id = g.BeginCell(big);
        ASSERT_GE(id, 0);
        g.FillRectangle(TGPSolidBrush{MakeARGB(255, 255, 0, 0)}, 0, 0, 2048, 2048);
        g.EndCell();
        g.FillPathWithCell(id, 0, 0, corner);
    }
    // A chain as deep as cells go, each drawing 16 × 16 copies of the one inside it.
    TGPCell many;
    many.Width = many.Height = 16;
    many.XStep = many.YStep = 1;
    int depth = 0;
    while (depth < TGPGraphics::kMaxCellDepth && g.BeginCell(many) >= 0)
        ++depth;
    ASSERT_EQ(depth, TGPGraphics::kMaxCellDepth);
    g.FillRectangle(TGPSolidBrush{MakeARGB(255, 0, 128, 0)}, 0, 0, 16, 16);
    TGPPath cellBox(FillModeWinding);
    cellBox.AddRectangle(0, 0, 16, 16);
    // Cells 0 to 8 are the large ones; the chain is 9 (outermost) onwards.
    for (int level = TGPGraphics::kMaxCellDepth - 1; level > 0; --level) {
        g.EndCell();
        g.FillPathWithCell(9 + level, 0, 0, cellBox);
    }
    g.EndCell();
    TGPPath right(FillModeWinding);
    right.AddRectangle(32, 32, 16, 16);
    g.FillPathWithCell(9, 0, 0, right);
    const QImage image = Play(g.Finish(), 64, 64);
    ASSERT_FALSE(image.isNull());
    EXPECT_EQ(image.pixel(4, 4), qRgb(255, 0, 0));
    EXPECT_EQ(image.pixel(40, 40), qRgb(0, 128, 0));
    EXPECT_EQ(image.pixel(20, 20), qRgb(255, 255, 255));
}

// Records with unsound cells are refused as a whole.
class TBody {
public:
    TBody& Op(uint8_t Code, const std::vector<uint8_t>& Payload = {})
    {
        Bytes.push_back(Code);
        U32(uint32_t(Payload.size()));
        Bytes.insert(Bytes.end(), Payload.begin(), Payload.end());
        return *this;
    }
    void U32(uint32_t V)
    {
        for (int i = 0; i < 4; ++i)
            Bytes.push_back(uint8_t(V >> (8 * i)));
    }
    std::vector<uint8_t> Record(uint16_t Version = 4) const
    {
        std::vector<uint8_t> out = {'Q', 'V', 'R', 'P', uint8_t(Version), uint8_t(Version >> 8), 4, 0};
        auto f32 = [&](float F) {
            uint32_t b;
            std::memcpy(&b, &F, 4);
            for (int i = 0; i < 4; ++i)
                out.push_back(uint8_t(b >> (8 * i)));
        };
        f32(50), f32(50);
        for (int i = 0; i < 4; ++i)
            out.push_back(uint8_t(Bytes.size() >> (8 * i)));
        out.insert(out.end(), Bytes.begin(), Bytes.end());
        return out;
    }
    std::vector<uint8_t> Bytes;
};

std::vector<uint8_t> Floats(std::initializer_list<float> Values, std::vector<uint8_t> Prefix = {})
{
    for (float f : Values) {
        uint32_t b;
        std::memcpy(&b, &f, 4);
        for (int i = 0; i < 4; ++i)
            Prefix.push_back(uint8_t(b >> (8 * i)));
    }
    return Prefix;
}

std::vector<uint8_t> CellPayload(float W = 10, float XStep = 10)
{
    return Floats({0, 0, W, 10, XStep, 10, 1, 0, 0, 1, 0, 0});
}

// Fill of cell Id over a one-point-triangle path.
std::vector<uint8_t> FillPayload(uint32_t Id)
{
    std::vector<uint8_t> p = {uint8_t(Id), uint8_t(Id >> 8), uint8_t(Id >> 16), uint8_t(Id >> 24)};
    p = Floats({0, 0}, p);
    p.push_back(1);                           // winding
    p.insert(p.end(), {3, 0, 0, 0});          // three points
    for (auto [type, x, y] : {std::tuple{0, 0.f, 0.f}, std::tuple{1, 10.f, 0.f}, std::tuple{1 | 0x80, 0.f, 10.f}}) {
        p.push_back(uint8_t(type));
        p = Floats({x, y}, p);
    }
    return p;
}

TEST(GPGraphicsCells, UnsoundCellsAreRefused)
{
    enum : uint8_t { Begin = 21, End = 22, Fill = 23, Save = 4 };
    const std::vector<uint8_t> token = {1, 0, 0, 0};
    ASSERT_TRUE(TGPMetafile::Read(TBody().Op(Begin, CellPayload()).Op(End).Op(Fill, FillPayload(0)).Record().data(),
                                  TBody().Op(Begin, CellPayload()).Op(End).Op(Fill, FillPayload(0)).Record().size()))
        << "the sound record the others spoil";
    struct Case {
        const char* Name;
        TBody Body;
        uint16_t Version = 4;
    } cases[] = {
        {"cells in an older version", TBody().Op(Begin, CellPayload()).Op(End).Op(Fill, FillPayload(0)), 3},
        {"no end", TBody().Op(Begin, CellPayload()).Op(Save, token)},
        {"end without begin", TBody().Op(End)},
        {"end with a payload", TBody().Op(Begin, CellPayload()).Op(End, {0})},
        {"zero step", TBody().Op(Begin, CellPayload(10, 0)).Op(End)},
        {"negative box", TBody().Op(Begin, CellPayload(-1, 10)).Op(End)},
        {"short payload", TBody().Op(Begin, Floats({0, 0, 10, 10, 10, 10})).Op(End)},
        {"fill inside its own cell", TBody().Op(Begin, CellPayload()).Op(Fill, FillPayload(0)).Op(End)},
        {"fill before the cell", TBody().Op(Fill, FillPayload(0)).Op(Begin, CellPayload()).Op(End)},
        {"unknown cell", TBody().Op(Begin, CellPayload()).Op(End).Op(Fill, FillPayload(1))},
        {"cell of another context",
         TBody().Op(Begin, CellPayload()).Op(Begin, CellPayload()).Op(End).Op(End).Op(Fill, FillPayload(1))},
    };
    for (const Case& c : cases) {
        const std::vector<uint8_t> record = c.Body.Record(c.Version);
        EXPECT_FALSE(TGPMetafile::Read(record.data(), record.size())) << c.Name;
    }
    // Nesting: as deep as the recorder goes is read, one more is refused.
    TBody deep;
    for (int i = 0; i <= TGPGraphics::kMaxCellDepth; ++i)
        deep.Op(Begin, CellPayload());
    for (int i = 0; i <= TGPGraphics::kMaxCellDepth; ++i)
        deep.Op(End);
    auto tooDeep = deep.Record();
    EXPECT_FALSE(TGPMetafile::Read(tooDeep.data(), tooDeep.size()));
    TGPGraphics g(50, 50, EmfTypeEmfPlusOnly);
    TGPCell cell;
    cell.Width = cell.Height = cell.XStep = cell.YStep = 10;
    int depth = 0;
    while (g.BeginCell(cell) >= 0)
        ++depth;
    EXPECT_EQ(depth, TGPGraphics::kMaxCellDepth);
    cell.XStep = 0;
    EXPECT_EQ(TGPGraphics(50, 50, EmfTypeEmfPlusOnly).BeginCell(cell), -1);
    // The fuzz seeds with cells hold sound records (past their first byte), but for the one whose
    // cell leaves a layer open.
    for (auto [seed, sound] : {std::pair{"record-cell", true}, std::pair{"record-cells-nested", true},
                               std::pair{"record-cell-in-mask", false}}) {
        const Bytes data = qvtest::ReadFileBytes(qvtest::SourceDir() + "/fuzz/corpus/rasterpage/" + seed);
        ASSERT_GT(data.size(), 1u) << seed;
        EXPECT_EQ(TGPMetafile::Read(data.data() + 1, data.size() - 1) != nullptr, sound) << seed;
    }
    // Cells left open are ended by Finish, and the record reads back.
    const std::vector<uint8_t> finished = g.Finish();
    EXPECT_TRUE(TGPMetafile::Read(finished.data(), finished.size()));
}

// Image pixels are played from a copy of the record (Read) or from the caller's bytes (in place),
// whatever the alignment of the pixels in memory; both equal the image drawn straight.
TEST(GPGraphicsImages, PlayedInPlaceOrFromACopyAtEveryAlignment)
{
    const uint8_t bgra[] = {0, 0, 255, 255, 0, 255, 0, 255, 255, 0, 0, 255, 0, 0, 0, 128,
                            255, 255, 0, 255, 0, 255, 255, 255, 255, 0, 255, 255, 40, 80, 120, 200};
    TGPGraphics g(40, 40, EmfTypeEmfPlusOnly);
    ASSERT_TRUE(g.DrawImage(TGPImage{PixelFormatBGRA32, 4, 2, bgra}, TGPMatrix(40, 0, 0, 20, 0, 10), 1, false));
    const std::vector<uint8_t> record = g.Finish();

    QImage source(4, 2, QImage::Format_ARGB32);
    for (int i = 0; i < 8; ++i)
        source.setPixel(i % 4, i / 4, qRgba(bgra[4 * i + 2], bgra[4 * i + 1], bgra[4 * i], bgra[4 * i + 3]));
    QImage want(40, 40, QImage::Format_ARGB32);
    want.fill(Qt::white);
    {
        QPainter p(&want);
        p.setRenderHint(QPainter::Antialiasing);
        p.drawImage(QRectF(0, 10, 40, 20), source);
    }
    EXPECT_EQ(Play(record, 40, 40), want);
    for (size_t shift = 0; shift < 4; ++shift) {
        SCOPED_TRACE(shift);
        std::vector<uint8_t> buffer(shift, 0xEE);
        buffer.insert(buffer.end(), record.begin(), record.end());
        auto file = TGPMetafile::ReadInPlace(buffer.data() + shift, record.size());
        ASSERT_TRUE(file);
        QImage got(40, 40, QImage::Format_ARGB32);
        got.fill(Qt::white);
        QPainter p(&got);
        p.setRenderHint(QPainter::Antialiasing);
        file->Play(p, QRectF(0, 0, 40, 40));
        p.end();
        EXPECT_EQ(got, want);
    }
    // In place refuses what Read refuses.
    std::vector<uint8_t> cut(record.begin(), record.end() - 1);
    EXPECT_FALSE(TGPMetafile::Read(cut.data(), cut.size()));
    EXPECT_FALSE(TGPMetafile::ReadInPlace(cut.data(), cut.size()));
}

// Images kept at the frame's resolution: gray and opaque ones of more pixels than the frame
// pixels they cover are recorded averaged down to them and play as the full image does (within
// rounding) where that is averaged too; translucent ones and images drawn enlarged are recorded
// whole.
TEST(GPGraphicsImages, AtFrameResolutionPlayAsTheFullImage)
{
    const int w = 301, h = 203;
    std::vector<uint8_t> gray(size_t(w) * h), opaque(size_t(w) * h * 4), translucent;
    for (int y = 0; y < h; ++y)
        for (int x = 0; x < w; ++x) {
            const size_t i = size_t(y) * w + x;
            gray[i] = uint8_t((x * 3 + y * 5 + (x * y) % 17 * 9) % 256);
            opaque[4 * i] = uint8_t(x % 256), opaque[4 * i + 1] = uint8_t((y * 7) % 256), opaque[4 * i + 2] = gray[i];
            opaque[4 * i + 3] = 255;
        }
    translucent = opaque;
    translucent[4 * 1000 + 3] = 128;
    struct TCase {
        const char* Name;
        TGPImage Image;
        TGPMatrix Dest;
        bool Reduced;
    } cases[] = {
        {"gray", {PixelFormatGray8, w, h, gray.data()}, TGPMatrix(60, 0, 0, 40, 3, 5), true},
        {"opaque", {PixelFormatBGRA32, w, h, opaque.data()}, TGPMatrix(0, 45, -61, 0, 66, 2), true},
        {"translucent", {PixelFormatBGRA32, w, h, translucent.data()}, TGPMatrix(60, 0, 0, 40, 3, 5), false},
        {"enlarged", {PixelFormatGray8, 20, 10, gray.data()}, TGPMatrix(60, 0, 0, 40, 3, 5), false},
    };
    for (const TCase& c : cases) {
        SCOPED_TRACE(c.Name);
        auto record = [&](bool AtFrame) {
            TGPGraphics g(70, 50, EmfTypeEmfPlusOnly);
            g.SetImagesAtFrameResolution(AtFrame);
            g.DrawImage(c.Image, c.Dest, 1.0f, c.Image.Width > 60);
            return g.Finish();
        };
        const std::vector<uint8_t> full = record(false), small = record(true);
        if (c.Reduced)
            EXPECT_LT(small.size() * 10, full.size());
        else
            EXPECT_EQ(small.size(), full.size());
        const QImage a = Play(full, 70, 50), b = Play(small, 70, 50);
        ASSERT_FALSE(a.isNull());
        ASSERT_FALSE(b.isNull());
        EXPECT_LE(qvtest::MaxChannelDiff(a, b), 2);
    }

    // Under twice the frame pixels it covers (91 x 61 on 60 x 40): averaged down all the same,
    // each frame pixel the mean of the image's area it covers, the pixels cut by its edges
    // weighed by the part inside.
    const int sw = 91, sh = 61;
    TGPGraphics g(70, 50, EmfTypeEmfPlusOnly);
    g.SetImagesAtFrameResolution(true);
    g.DrawImage({PixelFormatGray8, sw, sh, gray.data()}, TGPMatrix(60, 0, 0, 40, 3, 5), 1.0f, true);
    EXPECT_EQ(g.GetImageBytes(), uint64_t(60 * 40));
    const QImage played = Play(g.Finish(), 70, 50);
    ASSERT_FALSE(played.isNull());
    int worst = 0;
    for (int oy = 0; oy < 40; ++oy)
        for (int ox = 0; ox < 60; ++ox) {
            const double fx = double(sw) / 60, fy = double(sh) / 40;
            double sum = 0, area = 0;
            for (int y = int(oy * fy); y < sh && y < (oy + 1) * fy; ++y)
                for (int x = int(ox * fx); x < sw && x < (ox + 1) * fx; ++x) {
                    const double a = (std::min(x + 1.0, (ox + 1) * fx) - std::max(double(x), ox * fx)) *
                                     (std::min(y + 1.0, (oy + 1) * fy) - std::max(double(y), oy * fy));
                    sum += a * gray[size_t(y) * sw + x], area += a;
                }
            worst = std::max(worst, std::abs(qRed(played.pixel(3 + ox, 5 + oy)) - int(std::lround(sum / area))));
        }
    EXPECT_LE(worst, 1);
}

// Recorded for a scale, an image holds the pixels it spans at that scale and the record says
// the scale, once, only when some image was reduced; played at that scale it shows as the full
// image does.
TEST(GPGraphicsImages, ImagesRecordedForAScaleSayIt)
{
    const int w = 400, h = 300;
    std::vector<uint8_t> gray(size_t(w) * h);
    for (size_t i = 0; i < gray.size(); ++i)
        gray[i] = uint8_t((i % w) * 3 + (i / w) * 5);
    const TGPImage image{PixelFormatGray8, w, h, gray.data()};
    struct TCase {
        double Scale;
        TGPImage Image;
        uint64_t Bytes;
        float Said;
    } cases[] = {
        {0, image, uint64_t(w) * h, 0},
        {1, image, 60 * 40, 1},
        {2.5, image, 150 * 100, 2.5f},
        // Fewer pixels than the square spans at the scale: kept whole, nothing said.
        {1, {PixelFormatGray8, 20, 10, gray.data()}, 20 * 10, 0},
        // Past the largest scale said: recorded whole (the image has fewer pixels).
        {1e9, image, uint64_t(w) * h, 0},
    };
    for (const TCase& c : cases) {
        SCOPED_TRACE(c.Scale);
        TGPGraphics g(70, 50, EmfTypeEmfPlusOnly);
        g.SetImageScale(c.Scale);
        ASSERT_TRUE(g.DrawImage(c.Image, TGPMatrix(60, 0, 0, 40, 3, 5), 1.0f, true));
        EXPECT_EQ(g.GetImageBytes(), c.Bytes);
        const std::vector<uint8_t> bytes = g.Finish();
        const auto read = TGPMetafile::Read(bytes.data(), bytes.size());
        ASSERT_TRUE(read);
        EXPECT_EQ(read->GetImageScale(), c.Said);
    }
    // Played at the scale recorded for, the reduced record shows what the full one does.
    auto record = [&](double Scale) {
        TGPGraphics g(70, 50, EmfTypeEmfPlusOnly);
        g.SetImageScale(Scale);
        g.DrawImage(image, TGPMatrix(60, 0, 0, 40, 3, 5), 1.0f, true);
        return g.Finish();
    };
    const QImage full = Play(record(0), 175, 125), scaled = Play(record(2.5), 175, 125);
    ASSERT_FALSE(full.isNull());
    ASSERT_FALSE(scaled.isNull());
    EXPECT_LE(qvtest::MaxChannelDiff(full, scaled), 2);
}

TEST(GPGraphicsImages, UnsoundImageScalesAreRefused)
{
    enum : uint8_t { Scale = 33, Begin = 21, End = 22 };
    auto readable = [](const TBody& Body, uint16_t Version = 9) {
        const std::vector<uint8_t> record = Body.Record(Version);
        return TGPMetafile::Read(record.data(), record.size()) != nullptr;
    };
    EXPECT_TRUE(readable(TBody().Op(Scale, Floats({1.5f}))));
    EXPECT_TRUE(readable(TBody().Op(Scale, Floats({65536}))));
    EXPECT_FALSE(readable(TBody().Op(Scale, Floats({1.5f})), 8)) << "an older version";
    for (float bad : {0.0f, -1.0f, 65537.0f, std::numeric_limits<float>::quiet_NaN(),
                      std::numeric_limits<float>::infinity()})
        EXPECT_FALSE(readable(TBody().Op(Scale, Floats({bad})))) << bad;
    EXPECT_FALSE(readable(TBody().Op(Scale, Floats({1})).Op(Scale, Floats({1})))) << "twice";
    EXPECT_FALSE(readable(TBody().Op(Scale, {1, 0, 0}))) << "short";
    EXPECT_FALSE(readable(TBody().Op(Scale, Floats({1, 1})))) << "long";
    EXPECT_FALSE(readable(TBody().Op(Begin, CellPayload()).Op(Scale, Floats({1})).Op(End))) << "in a cell";
    // The fuzz seed holds a sound record with an image scale.
    const Bytes data = qvtest::ReadFileBytes(qvtest::SourceDir() + "/fuzz/corpus/rasterpage/record-image-scale");
    ASSERT_GT(data.size(), 1u);
    const auto seed = TGPMetafile::Read(data.data() + 1, data.size() - 1);
    ASSERT_TRUE(seed);
    EXPECT_EQ(seed->GetImageScale(), 1.5f);
}

// A record written to a stream is the finished record, at the stream's position, with the layers
// still open ended.
TEST(GPGraphicsImages, FinishedIntoAStreamEqualsTheFinishedBytes)
{
    TGPGraphics g(10, 10, EmfTypeEmfPlusOnly);
    g.FillRectangle(TGPSolidBrush{MakeARGB(255, 0, 0, 255)}, 1, 1, 5, 5);
    g.BeginGroupLayer(0.5f);
    g.FillRectangle(TGPSolidBrush{MakeARGB(255, 255, 0, 0)}, 2, 2, 5, 5);
    const std::vector<uint8_t> finished = g.Finish();
    TMemoryStream stream;
    stream.Write("abc", 3);
    g.FinishTo(stream);
    ASSERT_EQ(stream.GetSize(), int64_t(3 + finished.size()));
    EXPECT_EQ(std::vector<uint8_t>(stream.Data().begin() + 3, stream.Data().end()), finished);
    EXPECT_EQ(stream.GetPosition(), stream.GetSize());
    EXPECT_TRUE(TGPMetafile::Read(finished.data(), finished.size()));
}

// A page larger than one block of the record: records that straddle blocks, and an image larger
// than a block, come out whole, the same through Finish, FinishTo and FinishInto.
TEST(GPGraphicsImages, RecordsAcrossBlocksAreWhole)
{
    const int side = 700; // 700 × 700 × 4 bytes: almost two blocks
    static_assert(size_t(side) * side * 4 > TGPRecordBuffer::kBlockSize);
    std::vector<uint8_t> pixels(size_t(side) * side * 4);
    for (size_t i = 0; i < pixels.size(); i += 4) {
        const size_t p = i / 4;
        pixels[i] = uint8_t(p % 251), pixels[i + 1] = uint8_t(p / side % 241), pixels[i + 2] = 128,
        pixels[i + 3] = 255;
    }
    TGPGraphics g(40, 40, EmfTypeEmfPlusOnly);
    // Small records first, so the image starts inside a block and crosses two block ends.
    for (int i = 0; i < 30000; ++i)
        g.FillRectangle(TGPSolidBrush{MakeARGB(255, uint8_t(i), 0, 0)}, 0, 0, 1, 1);
    const TGPImage image{PixelFormatBGRA32, side, side, pixels.data()};
    ASSERT_TRUE(g.DrawImage(image, TGPMatrix(40, 0, 0, 40, 0, 0), 1.0f, false));
    g.FillRectangle(TGPSolidBrush{MakeARGB(255, 0, 0, 255)}, 30, 30, 10, 10);
    const std::vector<uint8_t> finished = g.Finish();
    ASSERT_GT(finished.size(), 2 * TGPRecordBuffer::kBlockSize);
    TMemoryStream copied, handed;
    g.FinishTo(copied);
    g.FinishInto(handed);
    EXPECT_TRUE(copied.Data() == finished);
    EXPECT_TRUE(handed.Data() == finished);
    auto file = TGPMetafile::Read(finished.data(), finished.size());
    ASSERT_TRUE(file);
    EXPECT_EQ(file->GetRecordCount(), size_t(30002));
    // The image's pixels survive the block ends: its top-left and a middle pixel, and the square
    // drawn after it.
    const QImage played = Play(finished, side, side);
    EXPECT_EQ(played.pixel(0, 0), qRgb(128, 0, 0));
    const size_t mid = size_t(side / 2) * side + side / 4;
    EXPECT_EQ(played.pixel(side / 4, side / 2), qRgb(128, int(mid / side % 241), int(mid % 251)));
    EXPECT_EQ(played.pixel(side - 2, side - 2), qRgb(0, 0, 255));
}

// W x H pixels of a pattern (no two neighbours alike), opaque, or transparent but for a disc.
std::vector<uint8_t> PatternPixels(int W, int H, bool Disc)
{
    std::vector<uint8_t> px(size_t(W) * H * 4);
    for (int y = 0; y < H; ++y)
        for (int x = 0; x < W; ++x) {
            uint8_t* p = px.data() + (size_t(y) * W + x) * 4;
            p[0] = uint8_t(x * 7 + y), p[1] = uint8_t(y * 5), p[2] = uint8_t(x * 3 + y * 11);
            const int dx = x - W / 2, dy = y - H / 2;
            p[3] = !Disc || dx * dx + dy * dy < (H / 4) * (H / 4) ? 255 : 0;
        }
    return px;
}

// Only what can show is recorded: an image wholly outside the clip, the frame or the picture area
// is left out (which is no failure), one across their edges is held in part, a translucent one
// without its transparent borders, and each part plays as the whole image does. The record says
// its picture area only when that area left something out; pictures too small to matter are held
// whole wherever they lie.
TEST(GPGraphicsImages, ImagesAreHeldAsFarAsTheyCanShow)
{
    const int w = 640, h = 420;
    static_assert(uint64_t(w) * h * 4 >= TGPGraphics::kMinAreaPictureBytes);
    const std::vector<uint8_t> opaque = PatternPixels(w, h, false), disc = PatternPixels(w, h, true);
    struct TCase {
        const char* Name;
        const std::vector<uint8_t>* Pixels;
        int W, H;
        TGPMatrix Dest;
        bool Clip;
        double Area[4];
        bool Held, Part, SaysArea;
    } cases[] = {
        {"inside", &opaque, w, h, TGPMatrix(w, 0, 0, h, 80, 40), false, {}, true, false, false},
        {"outside the frame", &opaque, w, h, TGPMatrix(w, 0, 0, h, 840, 40), false, {}, false, false, false},
        {"outside the clip", &opaque, w, h, TGPMatrix(w, 0, 0, h, 360, 400), true, {}, false, false, false},
        {"across the frame's edge", &opaque, w, h, TGPMatrix(w, 0, 0, h, 600, 520), false, {}, true, true, false},
        {"across the frame's edge, smaller", &opaque, w, h, TGPMatrix(480, 0, 0, 315, 600.5f, 520.25f), false, {},
         true, true, false},
        {"across the clip's edge", &opaque, w, h, TGPMatrix(w, 0, 0, h, 80, 120), true, {}, true, true, false},
        {"turned across the edge", &opaque, w, h, TGPMatrix(0, h, -w, 0, 240, 600), false, {}, true, true, false},
        {"transparent borders", &disc, w, h, TGPMatrix(w, 0, 0, h, 80, 40), false, {}, true, true, false},
        {"transparent borders, smaller", &disc, w, h, TGPMatrix(480, 0, 0, 315, 80.5f, 40.25f), false, {}, true,
         true, false},
        {"outside the picture area", &opaque, w, h, TGPMatrix(w, 0, 0, h, 80, 40), false, {0, 500, 800, 640}, false,
         false, true},
        {"across the picture area", &opaque, w, h, TGPMatrix(w, 0, 0, h, 80, 40), false, {0, 0, 240, 640}, true, true,
         true},
        {"within the picture area", &opaque, w, h, TGPMatrix(w, 0, 0, h, 80, 40), false, {0, 0, 760, 640}, true,
         false, false},
        {"small, outside the picture area", &opaque, 100, 60, TGPMatrix(100, 0, 0, 60, 80, 40), false,
         {0, 500, 800, 640}, true, false, false},
    };
    for (const TCase& c : cases) {
        SCOPED_TRACE(c.Name);
        auto record = [&](bool Cut) {
            // Uncut: a frame that holds the image whole, with no clip or area.
            TGPGraphics g(Cut ? 800 : 1600, Cut ? 640 : 1600, EmfTypeEmfPlusOnly);
            if (Cut && c.Clip) {
                TGPPath clip(FillModeWinding);
                clip.AddRectangle(0, 0, 400, 240);
                g.SetClip(clip, CombineModeReplace);
            }
            if (Cut)
                g.SetPictureArea(c.Area[0], c.Area[1], c.Area[2], c.Area[3]);
            EXPECT_TRUE(g.DrawImage(TGPImage{PixelFormatBGRA32, c.W, c.H, c.Pixels->data()}, c.Dest, 1.0f, true));
            if (Cut) {
                EXPECT_EQ(g.GetImageBytes() == uint64_t(c.W) * c.H * 4, c.Held && !c.Part);
                EXPECT_EQ(g.GetImageBytes() > 0, c.Held);
            }
            return g.Finish();
        };
        const std::vector<uint8_t> cut = record(true), full = record(false);
        const auto read = TGPMetafile::Read(cut.data(), cut.size());
        ASSERT_TRUE(read);
        float area[4];
        EXPECT_EQ(read->GetPictureArea(area), c.SaysArea);
        if (c.SaysArea) {
            for (int i = 0; i < 4; ++i)
                EXPECT_FLOAT_EQ(area[i], float(c.Area[i]));
        }
        if (!c.Held)
            continue;
        // Played over what can show (the clip drawn through by hand), as the whole image.
        const QImage got = PlayAt(cut, 800, 640, 0, 0, 800, 640), want = PlayAt(full, 1600, 1600, 0, 0, 800, 640);
        const QRect shows = c.Clip       ? QRect(0, 0, 400, 240)
                            : c.SaysArea ? QRect(0, 0, int(c.Area[2]), 640)
                                         : got.rect();
        EXPECT_LE(qvtest::MaxChannelDiff(got.copy(shows), want.copy(shows)), 1);
    }
}

// A record played in parts, as page surfaces play what scrolls into view, draws a large image as
// played whole does: each part takes only the pixels it shows (and those smoothing reads beside
// them), cut from the image, turned or not.
TEST(GPGraphicsImages, PartsOfALargeImagePlayAsTheWhole)
{
    const int w = 600, h = 400;
    const std::vector<uint8_t> pixels = PatternPixels(w, h, true);
    for (const TGPMatrix& dest : {TGPMatrix(900, 0, 0, 600, 10, 20), TGPMatrix(0, 700, -1000, 0, 1030, 5),
                                  TGPMatrix(500, 0, 0, 340, 3.3f, 7.6f)}) {
        TGPGraphics g(1100, 720, EmfTypeEmfPlusOnly);
        ASSERT_TRUE(g.DrawImage(TGPImage{PixelFormatBGRA32, w, h, pixels.data()}, dest, 0.8f, true));
        const std::vector<uint8_t> record = g.Finish();
        const QImage whole = PlayAt(record, 1100, 720, 0, 0, 1100, 720);
        ASSERT_FALSE(whole.isNull());
        for (const QRect part : {QRect(0, 0, 200, 150), QRect(333, 217, 120, 90), QRect(900, 600, 200, 120)}) {
            SCOPED_TRACE(std::to_string(part.x()) + "," + std::to_string(part.y()));
            const QImage played = PlayAt(record, 1100, 720, part.x(), part.y(), part.width(), part.height());
            EXPECT_LE(qvtest::MaxChannelDiff(played, whole.copy(part)), 2);
        }
    }
}

// Pictures that outgrow the page's room are averaged down, never made from every k-th pixel: a
// yellow picture with a black cross and a fine checker of black and white (which picked pixels
// show black, white or grey), drawn 16 times at its own pixels, shows yellow and a grey checker
// everywhere. Drawn as they come, the pictures past the room are averaged down to what is left;
// a trial says the room fell short and the bytes wanted, and with the shrink those give, every
// picture fits alike.
TEST(GPGraphicsImages, PicturesBeyondTheRoomAreAveragedNotPicked)
{
    const int side = 1500;
    static_assert(uint64_t(side) * side * 4 * 16 > TGPGraphics::kMaxPageImageBytes);
    std::vector<uint8_t> pixels(size_t(side) * side * 4);
    for (int y = 0; y < side; ++y)
        for (int x = 0; x < side; ++x) {
            uint8_t* p = pixels.data() + (size_t(y) * side + x) * 4;
            const bool cross = std::abs(x - y) < side / 100 || std::abs(x + y - side) < side / 100;
            const bool checker = std::abs(x - side / 2) < side / 8 && std::abs(y - side / 2) < side / 8;
            const uint8_t ink = checker ? ((x + y) % 2 ? 255 : 0) : 0;
            p[0] = cross || checker ? ink : 0, p[1] = cross || checker ? ink : 240, p[2] = cross || checker ? ink : 255;
            // Translucent pictures keep four bytes a pixel: a transparent corner.
            p[3] = x < side / 10 && y < side / 10 ? 0 : 255;
        }
    const TGPImage image{PixelFormatBGRA32, side, side, pixels.data()};
    // The 16 pictures, 50 x 50 each, four to a row.
    auto draw = [&](TGPGraphics& G, int& Thinned) {
        Thinned = 0;
        for (int i = 0; i < 16; ++i) {
            bool thinned = false;
            EXPECT_TRUE(G.DrawImage(image, TGPMatrix(50, 0, 0, 50, float(i % 4 * 50), float(i / 4 * 50)), 1.0f,
                                    true, &thinned))
                << i;
            Thinned += thinned ? 1 : 0;
        }
    };
    // Each picture as the whole of it averaged down to the 50 x 50 pixels it shows on.
    QImage want(50, 50, QImage::Format_RGB32);
    want.fill(Qt::white);
    {
        QPainter p(&want);
        p.drawImage(0, 0, QImage(pixels.data(), side, side, side * 4, QImage::Format_ARGB32)
                              .scaled(50, 50, Qt::IgnoreAspectRatio, Qt::SmoothTransformation));
    }
    auto expectDrawnAlike = [&](const std::vector<uint8_t>& Record) {
        const QImage played = Play(Record, 200, 200);
        ASSERT_FALSE(played.isNull());
        for (int i = 0; i < 16; ++i) {
            SCOPED_TRACE(i);
            EXPECT_LE(qvtest::MaxChannelDiff(played.copy(i % 4 * 50, i / 4 * 50, 50, 50), want), 16);
            const QRgb yellow = played.pixel(i % 4 * 50 + 25, i / 4 * 50 + 10);
            EXPECT_GE(qRed(yellow), 235);
            EXPECT_GE(qGreen(yellow), 220);
            EXPECT_LE(qBlue(yellow), 40);
        }
    };
    int thinned = 0;
    {
        TGPGraphics asTheyCome(200, 200, EmfTypeEmfPlusOnly);
        draw(asTheyCome, thinned);
        EXPECT_TRUE(asTheyCome.GetImageRoomShort());
        EXPECT_GT(thinned, 0);
        EXPECT_LE(asTheyCome.GetImageBytes(), TGPGraphics::kMaxPageImageBytes);
        expectDrawnAlike(asTheyCome.Finish());
    }
    TGPGraphics trial(200, 200, EmfTypeEmfPlusOnly);
    trial.SetRoomTrial(true);
    draw(trial, thinned);
    EXPECT_TRUE(trial.GetImageRoomShort());
    EXPECT_EQ(trial.GetImageBytesWanted(), 16 * (uint64_t(side) * side * 4));
    TGPGraphics shrunk(200, 200, EmfTypeEmfPlusOnly);
    shrunk.SetImageShrink(std::sqrt(0.9 * double(TGPGraphics::kMaxPageImageBytes) / double(trial.GetImageBytesWanted())));
    draw(shrunk, thinned);
    EXPECT_FALSE(shrunk.GetImageRoomShort());
    EXPECT_EQ(thinned, 16);
    const std::vector<uint8_t> page = shrunk.Finish();
    expectDrawnAlike(page);
    // The checker as each picture holds it: averaged, its black and white come out grey; picked,
    // they would stay black and white.
    int images = 0;
    for (size_t at = TGPMetafile::kHeaderSize; at + 5 <= page.size();) {
        uint32_t length;
        std::memcpy(&length, &page[at + 1], 4);
        if (page[at] == 20) {
            const uint8_t* payload = page.data() + at + 5;
            uint32_t w, h;
            std::memcpy(&w, payload + 2, 4);
            std::memcpy(&h, payload + 6, 4);
            const uint8_t* px = payload + 38;
            int stark = 0, all = 0;
            for (uint32_t y = h / 2 - h / 10; y < h / 2 + h / 10; ++y)
                for (uint32_t x = w / 2 - w / 10; x < w / 2 + w / 10; ++x, ++all) {
                    const uint8_t* q = px + (size_t(y) * w + x) * 4;
                    stark += (q[0] < 40 && q[1] < 40 && q[2] < 40) || (q[0] > 215 && q[1] > 215 && q[2] > 215);
                }
            EXPECT_LT(stark * 4, all) << "picture " << images;
            ++images;
        }
        at += 5 + length;
    }
    EXPECT_EQ(images, 16);
}

// Picture areas and parts of pictures as the format says, or the whole record refused.
TEST(GPGraphicsImages, UnsoundPictureAreasAndPartsAreRefused)
{
    enum : uint8_t { Area = 34, Part = 35, Begin = 21, End = 22 };
    auto readable = [](const TBody& Body, uint16_t Version = 10) {
        const std::vector<uint8_t> record = Body.Record(Version);
        return TGPMetafile::Read(record.data(), record.size()) != nullptr;
    };
    // A gray part of W x H at (X, Y) of a picture of WholeW x WholeH.
    auto part = [](uint32_t W, uint32_t H, uint32_t WholeW, uint32_t WholeH, uint32_t X, uint32_t Y,
                   int Extra = 0) {
        std::vector<uint8_t> p = {0, 1};
        for (uint32_t v : {W, H})
            for (int i = 0; i < 4; ++i)
                p.push_back(uint8_t(v >> (8 * i)));
        p = Floats({1, 10, 0, 0, 10, 0, 0}, p);
        for (uint32_t v : {WholeW, WholeH, X, Y})
            for (int i = 0; i < 4; ++i)
                p.push_back(uint8_t(v >> (8 * i)));
        p.insert(p.end(), size_t(int64_t(W) * H + Extra), uint8_t(90));
        return p;
    };
    EXPECT_TRUE(readable(TBody().Op(Area, Floats({1, 2, 30, 40}))));
    EXPECT_TRUE(readable(TBody().Op(Part, part(3, 2, 10, 8, 7, 6))));
    EXPECT_FALSE(readable(TBody().Op(Area, Floats({1, 2, 30, 40})), 9)) << "an area in an older version";
    EXPECT_FALSE(readable(TBody().Op(Part, part(3, 2, 10, 8, 7, 6)), 9)) << "a part in an older version";
    EXPECT_FALSE(readable(TBody().Op(Area, Floats({1, 2, 30, 40})).Op(Area, Floats({1, 2, 30, 40})))) << "twice";
    EXPECT_FALSE(readable(TBody().Op(Area, Floats({30, 2, 1, 40})))) << "turned over";
    EXPECT_FALSE(readable(TBody().Op(Area, Floats({1, 2, 30})))) << "short";
    EXPECT_FALSE(readable(TBody().Op(Area, Floats({1, 2, 30, std::numeric_limits<float>::infinity()}))));
    EXPECT_FALSE(readable(TBody().Op(Begin, CellPayload()).Op(Area, Floats({1, 2, 30, 40})).Op(End))) << "in a cell";
    EXPECT_FALSE(readable(TBody().Op(Part, part(3, 2, 10, 8, 8, 6)))) << "past the whole's width";
    EXPECT_FALSE(readable(TBody().Op(Part, part(3, 2, 10, 8, 7, 7)))) << "past the whole's height";
    EXPECT_FALSE(readable(TBody().Op(Part, part(3, 2, 0x10001, 8, 7, 6)))) << "a whole beyond the sides read";
    EXPECT_FALSE(readable(TBody().Op(Part, part(3, 2, 10, 8, 0xFFFFFFFF, 0)))) << "an overflowing place";
    EXPECT_FALSE(readable(TBody().Op(Part, part(3, 2, 10, 8, 7, 6, 1)))) << "pixels left over";
    EXPECT_FALSE(readable(TBody().Op(Part, part(3, 2, 10, 8, 7, 6, -1)))) << "pixels missing";
    // The fuzz seed holds a sound record with a part of a picture and a picture area.
    const Bytes data = qvtest::ReadFileBytes(qvtest::SourceDir() + "/fuzz/corpus/rasterpage/record-picture-area");
    ASSERT_GT(data.size(), 1u);
    const auto seed = TGPMetafile::Read(data.data() + 1, data.size() - 1);
    ASSERT_TRUE(seed);
    float area[4];
    EXPECT_TRUE(seed->GetPictureArea(area));
    EXPECT_EQ(area[2], 30.0f);
}

// Layers under a clip cover only what the clip leaves of the page: a group and a mask begun
// inside a clip away from the origin play as drawing straight through that clip does.
TEST(GPGraphicsLayers, LayersUnderAClipEqualDirectDrawing)
{
    TGPGraphics g(40, 40, EmfTypeEmfPlusOnly);
    g.FillRectangle(TGPSolidBrush{MakeARGB(255, 40, 200, 120)}, 0, 0, 40, 40);
    TGPPath clip(FillModeWinding);
    clip.AddRectangle(7.5f, 6.25f, 21, 25.5f);
    g.SetClip(clip, CombineModeReplace);
    const uint32_t group = g.BeginGroupLayer(0.5f);
    ASSERT_NE(group, 0u);
    g.FillRectangle(TGPSolidBrush{MakeARGB(255, 220, 30, 30)}, 0, 0, 40, 40);
    g.EndLayer(group);
    const uint32_t mask = g.BeginMaskLayer(MaskKindAlpha, 0);
    ASSERT_NE(mask, 0u);
    g.FillRectangle(TGPSolidBrush{MakeARGB(255, 255, 255, 255)}, 0, 20, 40, 20);
    ASSERT_TRUE(g.BeginMaskedContent(mask));
    g.FillRectangle(TGPSolidBrush{MakeARGB(255, 0, 0, 255)}, 0, 0, 40, 40);
    g.EndLayer(mask);
    const QImage played = Play(g.Finish(), 40, 40);
    ASSERT_FALSE(played.isNull());

    QImage direct(40, 40, QImage::Format_ARGB32);
    direct.fill(Qt::white);
    QPainter p(&direct);
    p.setRenderHint(QPainter::Antialiasing);
    p.fillRect(QRectF(0, 0, 40, 40), QColor(40, 200, 120));
    QPainterPath clipPath;
    clipPath.addRect(QRectF(7.5, 6.25, 21, 25.5));
    p.setClipPath(clipPath);
    p.setOpacity(0.5);
    p.fillRect(QRectF(0, 0, 40, 40), QColor(220, 30, 30));
    p.setOpacity(1);
    p.fillRect(QRectF(0, 20, 40, 20), QColor(0, 0, 255));
    p.end();
    EXPECT_LE(qvtest::MaxChannelDiff(played, direct), 2);
    // Inside and outside the clip, away from its edges.
    EXPECT_EQ(played.pixel(2, 2), qRgb(40, 200, 120));
    EXPECT_EQ(played.pixel(15, 25), qRgb(0, 0, 255));
    EXPECT_EQ(played.pixel(35, 30), qRgb(40, 200, 120));
}

TEST(GPGraphicsBlend, PlayedBlendModesEqualDirectDrawing)
{
    static constexpr QPainter::CompositionMode kModes[kBlendModeCount] = {
        QPainter::CompositionMode_SourceOver, QPainter::CompositionMode_Multiply,  QPainter::CompositionMode_Screen,
        QPainter::CompositionMode_Overlay,    QPainter::CompositionMode_Darken,    QPainter::CompositionMode_Lighten,
        QPainter::CompositionMode_ColorDodge, QPainter::CompositionMode_ColorBurn, QPainter::CompositionMode_HardLight,
        QPainter::CompositionMode_SoftLight,  QPainter::CompositionMode_Difference, QPainter::CompositionMode_Exclusion};
    const QColor under(40, 200, 120), over(220, 90, 30, 200);
    for (int mode = 0; mode < kBlendModeCount; ++mode) {
        // An orange square over a green one, composed by the mode; the mode ends before the
        // last (blue) square, which is drawn normally.
        TGPGraphics g(40, 40, EmfTypeEmfPlusOnly);
        g.FillRectangle(TGPSolidBrush{MakeARGB(255, 40, 200, 120)}, 0, 0, 30, 30);
        g.SetBlendMode(TGPBlendMode(mode));
        g.FillRectangle(TGPSolidBrush{MakeARGB(200, 220, 90, 30)}, 10, 10, 30, 30);
        g.SetBlendMode(BlendModeNormal);
        g.FillRectangle(TGPSolidBrush{MakeARGB(255, 0, 0, 255)}, 0, 35, 40, 5);
        const QImage played = Play(g.Finish(), 40, 40);
        ASSERT_FALSE(played.isNull()) << mode;

        QImage direct(40, 40, QImage::Format_ARGB32);
        direct.fill(Qt::white);
        QPainter p(&direct);
        p.setRenderHint(QPainter::Antialiasing);
        p.fillRect(QRectF(0, 0, 30, 30), under);
        p.setCompositionMode(kModes[mode]);
        p.fillRect(QRectF(10, 10, 30, 30), over);
        p.setCompositionMode(QPainter::CompositionMode_SourceOver);
        p.fillRect(QRectF(0, 35, 40, 5), QColor(0, 0, 255));
        p.end();
        for (auto [x, y] : {std::pair{5, 5}, std::pair{20, 20}, std::pair{35, 15}, std::pair{20, 37}})
            EXPECT_EQ(played.pixel(x, y), direct.pixel(x, y)) << "mode " << mode << " at " << x << "," << y;
    }
    // Darken over green keeps the darker channel: the overlap is neither colour alone.
    TGPGraphics g(20, 20, EmfTypeEmfPlusOnly);
    g.FillRectangle(TGPSolidBrush{MakeARGB(255, 0, 255, 0)}, 0, 0, 20, 20);
    g.SetBlendMode(BlendModeDarken);
    g.FillRectangle(TGPSolidBrush{MakeARGB(255, 255, 0, 0)}, 0, 0, 20, 20);
    EXPECT_EQ(Play(g.Finish(), 20, 20).pixel(10, 10), qRgb(0, 0, 0));
}

TEST(GPGraphicsBlend, UnsoundBlendModesAreRefused)
{
    enum : uint8_t { Blend = 24 };
    auto readable = [](const TBody& Body, uint16_t Version) {
        const std::vector<uint8_t> record = Body.Record(Version);
        return TGPMetafile::Read(record.data(), record.size()) != nullptr;
    };
    EXPECT_TRUE(readable(TBody().Op(Blend, {4}), 5));
    EXPECT_TRUE(readable(TBody().Op(Blend, {uint8_t(kBlendModeCount - 1)}), 5));
    EXPECT_FALSE(readable(TBody().Op(Blend, {4}), 4)) << "blend modes in an older version";
    EXPECT_FALSE(readable(TBody().Op(Blend, {uint8_t(kBlendModeCount)}), 5)) << "unknown mode";
    EXPECT_FALSE(readable(TBody().Op(Blend, {}), 5)) << "no payload";
    EXPECT_FALSE(readable(TBody().Op(Blend, {1, 0}), 5)) << "payload too long";
    EXPECT_FALSE(readable(TBody(), 11)) << "a version not yet made";
    // The recorder never writes an unknown mode.
    TGPGraphics g(10, 10, EmfTypeEmfPlusOnly);
    g.SetBlendMode(TGPBlendMode(200));
    const std::vector<uint8_t> record = g.Finish();
    EXPECT_TRUE(TGPMetafile::Read(record.data(), record.size()));
    // The fuzz seeds of version 5 hold sound records past their first byte.
    for (const char* name : {"record-blend", "record-mask-box", "record-page-group"}) {
        const Bytes seed = qvtest::ReadFileBytes(qvtest::SourceDir() + "/fuzz/corpus/rasterpage/" + name);
        ASSERT_GT(seed.size(), 1u) << name;
        EXPECT_TRUE(TGPMetafile::Read(seed.data() + 1, seed.size() - 1)) << name;
    }
}

// The page group: blend modes compose with a transparent backdrop (soft light alone on the page
// keeps its colour), and a page without them records the group switched off.
TEST(GPGraphicsBlend, ThePageGroupGivesBlendModesATransparentBackdrop)
{
    const TGPSolidBrush white{MakeARGB(255, 255, 255, 255)}, blue{MakeARGB(255, 0, 0, 255)};
    for (bool group : {false, true}) {
        TGPGraphics g(20, 20, EmfTypeEmfPlusOnly);
        g.FillRectangle(white, 0, 0, 20, 20);
        if (group)
            g.BeginPageGroup();
        g.SetBlendMode(BlendModeSoftLight);
        g.FillRectangle(blue, 5, 5, 10, 10);
        EXPECT_EQ(Play(g.Finish(), 20, 20).pixel(10, 10), group ? qRgb(0, 0, 255) : qRgb(255, 255, 255)) << group;
    }
    // Without a blend mode the group is never played: the record is the plain one but for it.
    TGPGraphics plain(20, 20, EmfTypeEmfPlusOnly), grouped(20, 20, EmfTypeEmfPlusOnly);
    grouped.BeginPageGroup();
    for (TGPGraphics* g : {&plain, &grouped})
        g->FillRectangle(blue, 5, 5, 10, 10);
    EXPECT_EQ(grouped.Finish().size(), plain.Finish().size() + 6);
    EXPECT_EQ(grouped.GetLayerDepth(), 0);
}

// A suspended mask: what the layer held is masked, what is drawn until the resumption is not.
TEST(GPGraphicsBlend, SuspendedMasksLetContentThrough)
{
    const TGPSolidBrush white{MakeARGB(255, 255, 255, 255)}, red{MakeARGB(255, 255, 0, 0)},
        green{MakeARGB(255, 0, 255, 0)}, blue{MakeARGB(255, 0, 0, 255)};
    TGPGraphics g(20, 20, EmfTypeEmfPlusOnly);
    const uint32_t mask = g.BeginMaskLayer(MaskKindLuminosity, MakeARGB(255, 0, 0, 0));
    ASSERT_NE(mask, 0u);
    EXPECT_FALSE(g.SuspendMask(mask)) << "still drawing the mask";
    g.FillRectangle(white, 0, 0, 10, 20); // the left half shows
    ASSERT_TRUE(g.BeginMaskedContent(mask));
    g.FillRectangle(red, 0, 0, 20, 20);
    EXPECT_FALSE(g.SuspendMask(mask + 1)) << "another layer";
    ASSERT_TRUE(g.SuspendMask(mask));
    EXPECT_FALSE(g.SuspendMask(mask)) << "suspended already";
    g.FillRectangle(green, 0, 0, 20, 10);
    g.ResumeMask(mask);
    g.FillRectangle(blue, 10, 10, 10, 10);
    ASSERT_TRUE(g.SuspendMask(mask)); // left suspended: the record's end resumes and ends it
    const QImage image = Play(g.Finish(), 20, 20);
    ASSERT_FALSE(image.isNull());
    EXPECT_EQ(image.pixel(5, 5), qRgb(0, 255, 0));
    EXPECT_EQ(image.pixel(15, 5), qRgb(0, 255, 0));
    EXPECT_EQ(image.pixel(5, 15), qRgb(255, 0, 0));
    EXPECT_EQ(image.pixel(15, 15), qRgb(255, 255, 255));
}

// The mode in force: layers and cells begin in normal mode and give back the mode outside them
// at their end, as saves do; a mask layer may be composed in a mode of its own, after which the
// mode outside comes back. Over gray, a group of two overlapping grays multiplied once gives 64
// (not 32), red screened gives (255, 128, 128), and gray multiplied after the mask gives 64.
TEST(GPGraphicsBlend, LayersBeginInNormalModeAndComposeInTheirOwn)
{
    const TGPSolidBrush gray{MakeARGB(255, 128, 128, 128)}, red{MakeARGB(255, 255, 0, 0)},
        white{MakeARGB(255, 255, 255, 255)};
    TGPGraphics g(30, 10, EmfTypeEmfPlusOnly);
    g.FillRectangle(gray, 0, 0, 30, 10);
    g.SetBlendMode(BlendModeMultiply);
    const uint32_t token = g.Save();
    g.SetBlendMode(BlendModeScreen);
    g.Restore(token);
    EXPECT_EQ(int(g.GetBlendMode()), BlendModeMultiply) << "after a restore";
    const uint32_t group = g.BeginGroupLayer(1);
    ASSERT_NE(group, 0u);
    EXPECT_EQ(int(g.GetBlendMode()), BlendModeNormal) << "in a group";
    g.FillRectangle(gray, 0, 0, 10, 10);
    g.FillRectangle(gray, 0, 0, 10, 10);
    g.EndLayer(group);
    EXPECT_EQ(int(g.GetBlendMode()), BlendModeMultiply) << "after a group";
    const uint32_t mask = g.BeginMaskLayer(MaskKindAlpha, 0, nullptr, BlendModeScreen);
    ASSERT_NE(mask, 0u);
    EXPECT_EQ(int(g.GetBlendMode()), BlendModeNormal) << "drawing a mask";
    g.FillRectangle(white, 10, 0, 10, 10);
    ASSERT_TRUE(g.BeginMaskedContent(mask));
    EXPECT_EQ(int(g.GetBlendMode()), BlendModeNormal) << "in masked content";
    g.FillRectangle(red, 0, 0, 30, 10);
    g.EndLayer(mask);
    EXPECT_EQ(int(g.GetBlendMode()), BlendModeMultiply) << "after a mask composed in its own mode";
    g.FillRectangle(gray, 20, 0, 10, 10);
    TGPCell cell;
    cell.Width = cell.Height = cell.XStep = cell.YStep = 10;
    ASSERT_GE(g.BeginCell(cell), 0);
    EXPECT_EQ(int(g.GetBlendMode()), BlendModeNormal) << "in a cell";
    g.EndCell();
    EXPECT_EQ(int(g.GetBlendMode()), BlendModeMultiply) << "after a cell";
    const QImage image = Play(g.Finish(), 30, 10);
    ASSERT_FALSE(image.isNull());
    EXPECT_EQ(image.pixel(5, 5), qRgb(64, 64, 64));
    EXPECT_EQ(image.pixel(15, 5), qRgb(255, 128, 128));
    EXPECT_EQ(image.pixel(25, 5), qRgb(64, 64, 64));
}

TEST(GPGraphicsBlend, UnsoundPageGroupsAndSuspensionsAreRefused)
{
    enum : uint8_t { Mask = 16, Content = 17, End = 18, Group = 19, PageGroup = 26, Suspend = 27, Resume = 28 };
    auto readable = [](const TBody& Body, uint16_t Version = 6) {
        const std::vector<uint8_t> record = Body.Record(Version);
        return TGPMetafile::Read(record.data(), record.size()) != nullptr;
    };
    const std::vector<uint8_t> mask = {0, 0, 0, 0, 0, 0}, opaque = Floats({1});
    EXPECT_TRUE(readable(TBody().Op(PageGroup, {1}).Op(Group, opaque).Op(End).Op(End)));
    EXPECT_TRUE(readable(TBody().Op(PageGroup, {0})));
    EXPECT_TRUE(readable(TBody().Op(Mask, mask).Op(Content).Op(Suspend).Op(Resume).Op(End)));
    EXPECT_FALSE(readable(TBody().Op(PageGroup, {1}).Op(End), 5)) << "an older version";
    EXPECT_FALSE(readable(TBody().Op(PageGroup, {1}))) << "left open";
    EXPECT_FALSE(readable(TBody().Op(PageGroup, {2}).Op(End))) << "not a switch";
    EXPECT_FALSE(readable(TBody().Op(PageGroup, {0}).Op(PageGroup, {0}))) << "twice";
    EXPECT_FALSE(readable(TBody().Op(Group, opaque).Op(PageGroup, {0}).Op(End))) << "inside a layer";
    EXPECT_FALSE(readable(TBody().Op(Group, opaque).Op(Suspend).Op(End))) << "suspending a group";
    EXPECT_FALSE(readable(TBody().Op(Mask, mask).Op(Suspend).Op(Content).Op(End))) << "suspending a mask's drawing";
    EXPECT_FALSE(readable(TBody().Op(Mask, mask).Op(Content).Op(Resume).Op(End))) << "resuming what runs";
    EXPECT_FALSE(readable(TBody().Op(Mask, mask).Op(Content).Op(Suspend).Op(Suspend).Op(End))) << "twice";
    EXPECT_FALSE(readable(TBody().Op(Mask, mask).Op(Content).Op(Suspend, {0}).Op(End))) << "payload";
}

} // namespace

namespace {

// A square with a square hole, as a glyph outline, in its own space.
TGPPath SquareWithHole()
{
    TGPPath p(FillModeWinding);
    p.StartFigure();
    p.AddLine(0, 0, 10, 0), p.AddLine(10, 0, 10, 10), p.AddLine(10, 10, 0, 10);
    p.CloseFigure();
    p.StartFigure();
    p.AddLine(3, 3, 3, 7), p.AddLine(3, 7, 7, 7), p.AddBezier(7, 7, 8, 5, 8, 5, 7, 3);
    p.CloseFigure();
    return p;
}

// The same outline appended point by point through M, as a glyph is placed.
TGPPath Placed(const TGPPath& Shape, const double (&M)[6])
{
    TGPPath out(Shape.GetFillMode());
    const auto& pts = Shape.Points();
    auto x = [&](const TGPPathPoint& P) { return float(M[0] * P.X + M[2] * P.Y + M[4]); };
    auto y = [&](const TGPPathPoint& P) { return float(M[1] * P.X + M[3] * P.Y + M[5]); };
    for (size_t i = 0; i < pts.size(); ++i) {
        const uint8_t kind = pts[i].Type & 0x7F;
        if (kind == PathPointTypeStart)
            out.StartFigure();
        if (kind == PathPointTypeBezier) {
            out.AddBezier(x(pts[i - 1]), y(pts[i - 1]), x(pts[i]), y(pts[i]), x(pts[i + 1]), y(pts[i + 1]),
                          x(pts[i + 2]), y(pts[i + 2]));
            i += 2;
        } else if (kind == PathPointTypeLine) {
            out.AddLine(x(pts[i - 1]), y(pts[i - 1]), x(pts[i]), y(pts[i]));
        }
        if (pts[i].Type & PathPointTypeCloseSubpath)
            out.CloseFigure();
    }
    return out;
}

} // namespace

// A shape defined once and filled at several places, turned and scaled, plays as the same outline
// filled as paths; the record holds the outline once, and fills in a row of one colour and linear
// part share a record.
TEST(GPGraphicsShapes, FilledShapesEqualPlacedPaths)
{
    const TGPSolidBrush red{MakeARGB(255, 255, 0, 0)}, blue{MakeARGB(200, 0, 0, 255)};
    const double places[][6] = {{1, 0, 0, 1, 2, 3},        {1, 0, 0, 1, 8.5, 5.25},          {1, 0, 0, 1, 14, 1},
                                {2.5, 0, 0, 2.5, 20.25, 4.5}, {0, 1.5, -1.5, 0, 45, 30},      {1.2, 0.4, -0.4, 1.2, 8.3, 32.7},
                                {1.2, 0.4, -0.4, 1.2, 23.3, 32.7}};
    const TGPSolidBrush* colours[] = {&red, &red, &blue, &blue, &red, &blue, &blue};
    TGPGraphics shapes(60, 50, EmfTypeEmfPlusOnly), paths(60, 50, EmfTypeEmfPlusOnly);
    const int shape = shapes.DefineShape(SquareWithHole());
    ASSERT_EQ(shape, 0);
    for (size_t i = 0; i < std::size(places); ++i) {
        shapes.FillShape(*colours[i], shape, places[i]);
        paths.FillPath(*colours[i], Placed(SquareWithHole(), places[i]));
    }
    // A row of the same colour and linear part adds a placement to the record before it.
    TGPGraphics row(60, 50, EmfTypeEmfPlusOnly);
    row.DefineShape(SquareWithHole());
    row.FillShape(red, 0, places[0]);
    const size_t one = row.Finish().size();
    row.FillShape(red, 0, places[1]);
    const size_t two = row.Finish().size();
    EXPECT_GT(two, one);
    EXPECT_LT(two, one + 20) << "a placement in a row takes fewer bytes than a full one";
    row.FillShape(blue, 0, places[2]);
    EXPECT_GT(row.Finish().size(), two + 40) << "another colour begins a record";
    const QImage a = Play(shapes.Finish(), 60, 50), b = Play(paths.Finish(), 60, 50);
    ASSERT_FALSE(a.isNull());
    // Shapes go straight into the image's pixels: the same within the rounding of curves.
    EXPECT_LE(qvtest::MaxChannelDiff(a, b), 40);
    EXPECT_EQ(a.pixel(3, 4), qRgb(255, 0, 0)) << "the first square is drawn";
    EXPECT_EQ(a.pixel(7, 8), qRgb(255, 255, 255)) << "its hole stays open";
    EXPECT_LT(shapes.Finish().size(), paths.Finish().size());
    // An undefined shape and a matrix that is not finite record nothing.
    TGPGraphics none(20, 20, EmfTypeEmfPlusOnly);
    const size_t empty = none.Finish().size();
    const double nan[6] = {std::nan(""), 0, 0, 1, 0, 0};
    none.FillShape(red, 0, places[0]);
    EXPECT_EQ(none.Finish().size(), empty);
    EXPECT_EQ(none.DefineShape(SquareWithHole()), 0);
    const size_t defined = none.Finish().size();
    none.FillShape(red, 0, nan);
    none.FillShape(red, 1, places[0]);
    EXPECT_EQ(none.Finish().size(), defined);
}

TEST(GPGraphicsShapes, UnsoundShapesAreRefused)
{
    enum : uint8_t { Define = 29, Fill = 30 };
    auto readable = [](const TBody& Body, uint16_t Version = 7) {
        const std::vector<uint8_t> record = Body.Record(Version);
        return TGPMetafile::Read(record.data(), record.size()) != nullptr;
    };
    // FillPayload's path after its cell number and offset is a sound path.
    const std::vector<uint8_t> cellFill = FillPayload(0);
    const std::vector<uint8_t> triangle(cellFill.begin() + 12, cellFill.end());
    auto f64 = [](std::vector<uint8_t>& P, double V) {
        uint64_t b;
        std::memcpy(&b, &V, 8);
        for (int i = 0; i < 8; ++i)
            P.push_back(uint8_t(b >> (8 * i)));
    };
    // Colour, linear part, then a placement of each shape given.
    auto fill = [&](uint32_t Shape, double Scale, std::vector<uint32_t> More = {}) {
        std::vector<uint8_t> p = {0, 0, 0, 255};
        for (double v : {Scale, 0.0, 0.0, Scale})
            f64(p, v);
        More.insert(More.begin(), Shape);
        for (uint32_t s : More) {
            for (int i = 0; i < 4; ++i)
                p.push_back(uint8_t(s >> (8 * i)));
            f64(p, 1.0), f64(p, 1.0);
        }
        return p;
    };
    EXPECT_TRUE(readable(TBody().Op(Define, triangle).Op(Fill, fill(0, 2)).Op(Fill, fill(0, 1))));
    EXPECT_TRUE(readable(TBody().Op(Define, triangle).Op(Define, triangle).Op(Fill, fill(1, 2, {0, 1, 1}))));
    EXPECT_FALSE(readable(TBody().Op(Define, triangle).Op(Fill, fill(0, 2, {0, 1})))) << "a later placement";
    const std::vector<uint8_t> whole = fill(0, 2), bare(whole.begin(), whole.begin() + 36);
    EXPECT_FALSE(readable(TBody().Op(Define, triangle).Op(Fill, bare))) << "no placement";
    EXPECT_FALSE(readable(TBody().Op(Define, triangle).Op(Fill, fill(0, 2)), 6)) << "an older version";
    EXPECT_FALSE(readable(TBody().Op(Fill, fill(0, 2)).Op(Define, triangle))) << "filled before it is defined";
    EXPECT_FALSE(readable(TBody().Op(Define, triangle).Op(Fill, fill(1, 2)))) << "no such shape";
    EXPECT_FALSE(readable(TBody().Op(Define, triangle).Op(Fill, fill(0, std::nan(""))))) << "not finite";
    std::vector<uint8_t> shortFill = fill(0, 2);
    shortFill.pop_back();
    EXPECT_FALSE(readable(TBody().Op(Define, triangle).Op(Fill, shortFill))) << "payload";
    std::vector<uint8_t> longPath = triangle;
    longPath.push_back(0);
    EXPECT_FALSE(readable(TBody().Op(Define, longPath))) << "path payload";
}

// Shapes filled after the clip changes, narrower or wider again, are clipped as paths are.
TEST(GPGraphicsShapes, ShapesFollowTheClipAsItChanges)
{
    const TGPSolidBrush black{MakeARGB(255, 0, 0, 0)};
    TGPGraphics shapes(60, 50, EmfTypeEmfPlusOnly), paths(60, 50, EmfTypeEmfPlusOnly);
    const int shape = shapes.DefineShape(SquareWithHole());
    const double before[6] = {2, 0, 0, 2, 2, 2}, across[6] = {2, 0, 0, 2, 24, 6}, inside[6] = {1, 0, 0, 1, 12, 30},
                 after[6] = {2, 0, 0, 2, 36, 26};
    TGPPath clip;
    clip.AddRectangle(10, 10, 20, 35);
    for (TGPGraphics* g : {&shapes, &paths}) {
        auto fill = [&](const double (&M)[6]) {
            if (g == &shapes)
                g->FillShape(black, shape, M);
            else
                g->FillPath(black, Placed(SquareWithHole(), M));
        };
        fill(before);
        const uint32_t token = g->Save();
        g->SetClip(clip, CombineModeIntersect);
        fill(across);
        fill(inside);
        g->Restore(token);
        fill(after);
    }
    const QImage a = Play(shapes.Finish(), 60, 50), b = Play(paths.Finish(), 60, 50);
    ASSERT_FALSE(a.isNull());
    EXPECT_LE(qvtest::MaxChannelDiff(a, b), 40);
    EXPECT_EQ(a.pixel(32, 8), qRgb(255, 255, 255)) << "clipped off";
    EXPECT_EQ(a.pixel(38, 28), qRgb(0, 0, 0)) << "drawn after the clip ended";
}

// Boxes outside the clip or the frame miss the view; a pixel is spared, and cells have no frame.
TEST(GPGraphicsShapes, BoxesOutsideTheClipMissTheView)
{
    TGPGraphics g(100, 80, EmfTypeEmfPlusOnly);
    EXPECT_FALSE(g.MissesView(10, 10, 20, 20));
    EXPECT_TRUE(g.MissesView(110, 10, 120, 20));
    EXPECT_TRUE(g.MissesView(-30, 10, -5, 20));
    EXPECT_FALSE(g.MissesView(-30, 10, -1, 20)) << "within the spared pixels";
    const uint32_t token = g.Save();
    g.TranslateWorldTransform(50, 0);
    TGPPath clip;
    clip.AddRectangle(0, 0, 10, 10); // (50, 0) - (60, 10) on the page
    g.SetClip(clip, CombineModeIntersect);
    EXPECT_TRUE(g.MissesView(-40, 0, -20, 10)) << "inside the frame, left of the clip";
    EXPECT_FALSE(g.MissesView(-40, 0, 5, 10)) << "reaching into the clip";
    EXPECT_TRUE(g.MissesView(0, 20, 10, 30)) << "below the clip";
    g.Restore(token);
    EXPECT_FALSE(g.MissesView(10, 10, 20, 20)) << "the clip ended with its save";
    TGPCell cell;
    cell.Width = cell.Height = cell.XStep = cell.YStep = 10;
    ASSERT_GE(g.BeginCell(cell), 0);
    EXPECT_FALSE(g.MissesView(500, 500, 510, 510)) << "cells have no frame";
    g.EndCell();
    // A path filled wholly outside the frame is not recorded; one reaching into it is.
    const TGPSolidBrush red{MakeARGB(255, 255, 0, 0)};
    const size_t before = g.Finish().size();
    TGPPath far, near;
    far.AddRectangle(200, 10, 10, 10);
    near.AddRectangle(95, 10, 10, 10);
    g.FillPath(red, far);
    EXPECT_EQ(g.Finish().size(), before);
    g.FillPath(red, near);
    EXPECT_GT(g.Finish().size(), before);
}

namespace {

// The records of a finished page, opcode and payload, in body order.
std::vector<std::pair<uint8_t, std::vector<uint8_t>>> RecordsOf(const std::vector<uint8_t>& Page)
{
    std::vector<std::pair<uint8_t, std::vector<uint8_t>>> out;
    for (size_t at = 20; at + 5 <= Page.size();) {
        const uint32_t len = uint32_t(Page[at + 1]) | uint32_t(Page[at + 2]) << 8 | uint32_t(Page[at + 3]) << 16 |
                             uint32_t(Page[at + 4]) << 24;
        out.push_back({Page[at], std::vector<uint8_t>(Page.begin() + long(at + 5), Page.begin() + long(at + 5 + len))});
        at += 5 + len;
    }
    return out;
}

// Numbers of the compact forms as the format describes them: LEB128, zigzag for signed ones.
struct TVarints {
    const std::vector<uint8_t>& P;
    size_t At = 0;
    uint64_t Next()
    {
        uint64_t v = 0;
        for (int shift = 0; At < P.size(); shift += 7) {
            const uint8_t b = P[At++];
            v |= uint64_t(b & 0x7F) << shift;
            if (!(b & 0x80))
                break;
        }
        return v;
    }
    int64_t Signed()
    {
        const uint64_t v = Next();
        return int64_t(v >> 1) ^ -int64_t(v & 1);
    }
};

std::vector<uint8_t> Varint(uint64_t V)
{
    std::vector<uint8_t> out;
    for (; V >= 0x80; V >>= 7)
        out.push_back(uint8_t(V | 0x80));
    out.push_back(uint8_t(V));
    return out;
}

std::vector<uint8_t> Zigzag(int64_t V)
{
    return Varint((uint64_t(V) << 1) ^ uint64_t(V >> 63));
}

std::vector<uint8_t> Cat(std::initializer_list<std::vector<uint8_t>> Parts)
{
    std::vector<uint8_t> out;
    for (const auto& p : Parts)
        out.insert(out.end(), p.begin(), p.end());
    return out;
}

std::vector<uint8_t> F64s(std::initializer_list<double> Values)
{
    std::vector<uint8_t> out;
    for (double v : Values) {
        uint64_t b;
        std::memcpy(&b, &v, 8);
        for (int i = 0; i < 8; ++i)
            out.push_back(uint8_t(b >> (8 * i)));
    }
    return out;
}

// A compact shape's points as the path format holds them, the segment kinds in Kinds.
std::vector<TGPPathPoint> CompactShapePoints(const std::vector<uint8_t>& P, std::string& Kinds)
{
    TVarints v{P, 1};
    const uint64_t count = v.Next();
    const int64_t grid = int64_t(v.Next()), step = int64_t(v.Next());
    const size_t tags = v.At;
    v.At += size_t((count + 1) / 2);
    std::vector<TGPPathPoint> out;
    int64_t x = 0, y = 0;
    auto next = [&]() {
        x += v.Signed(), y += v.Signed();
        return std::pair<double, double>(float(double(x * step) / grid), float(double(y * step) / grid));
    };
    for (uint64_t i = 0; i < count; ++i) {
        const int tag = (P[tags + i / 2] >> (4 * (i % 2))) & 0xF;
        const uint8_t close = (tag & 4) ? PathPointTypeCloseSubpath : 0;
        Kinds += char('0' + (tag & 3));
        if ((tag & 3) < 2) {
            const auto [px, py] = next();
            out.push_back({float(px), float(py), uint8_t(((tag & 3) == 0 ? PathPointTypeStart : PathPointTypeLine) | close)});
        } else if ((tag & 3) == 2) {
            const TGPPathPoint from = out.back();
            const auto [qx, qy] = next();
            const auto [ex, ey] = next();
            out.push_back({float(from.X + 2.0 / 3 * (qx - from.X)), float(from.Y + 2.0 / 3 * (qy - from.Y)), PathPointTypeBezier});
            out.push_back({float(ex + 2.0 / 3 * (qx - ex)), float(ey + 2.0 / 3 * (qy - ey)), PathPointTypeBezier});
            out.push_back({float(ex), float(ey), uint8_t(PathPointTypeBezier | close)});
        } else {
            for (int k = 0; k < 3; ++k) {
                const auto [px, py] = next();
                out.push_back({float(px), float(py), uint8_t(PathPointTypeBezier | (k == 2 ? close : 0))});
            }
        }
    }
    return out;
}

// A quadratic from (X0, Y0) through (QX, QY) to (X3, Y3), raised to a cubic as glyph outlines are.
void AddQuadratic(TGPPath& P, float X0, float Y0, float QX, float QY, float X3, float Y3)
{
    P.AddBezier(X0, Y0, float(X0 + 2.0 / 3 * (QX - X0)), float(Y0 + 2.0 / 3 * (QY - Y0)),
                float(X3 + 2.0 / 3 * (QX - X3)), float(Y3 + 2.0 / 3 * (QY - Y3)), X3, Y3);
}

} // namespace

// Shapes are defined in the compact form where every point fits it, quadratics keeping one
// control, and read back as they are when a grid of 1/2048 or 1/40 holds them, else within half
// of 1/2048; the rest keep the full form.
TEST(GPGraphicsShapes, CompactShapesRoundTrip)
{
    constexpr float kNaN = std::numeric_limits<float>::quiet_NaN();
    auto lines = [](std::initializer_list<std::pair<float, float>> Points) {
        TGPPath p(FillModeWinding);
        auto it = Points.begin();
        for (auto prev = *it++; it != Points.end(); prev = *it++)
            p.AddLine(prev.first, prev.second, it->first, it->second);
        p.CloseFigure();
        return p;
    };
    TGPPath glyph(FillModeWinding); // 2048 units to an em of 50: points and midpoints on the grid
    AddQuadratic(glyph, 0, 0, 25.0f / 1024 * 300, 25.0f / 2048 * 1001, 25.0f / 1024 * 700, 0);
    glyph.AddLine(25.0f / 1024 * 700, 0, 0, -25.0f / 1024 * 200);
    glyph.CloseFigure();
    TGPPath cubic(FillModeAlternate);
    cubic.AddBezier(0, 0, 1, 5, 9, 7, 10, 0);
    cubic.CloseFigure();
    cubic.StartFigure();
    AddQuadratic(cubic, 20, 20, 23.31f, 27.13f, 30.71f, 20.23f); // off the grids
    struct Case {
        const char* Name;
        TGPPath Path;
        uint8_t Op;           // 31 compact, 29 full
        int Grid;             // compact: the grid
        std::string Kinds;    // compact: the segments
        double Tolerance;
    } cases[] = {
        {"lines on the grid", SquareWithHole(), 31, 2048, "01110113", 0},
        {"a glyph's quadratic", glyph, 31, 2048, "021", 0},
        {"a cubic, and a quadratic off the grids", cubic, 31, 2048, "0302", 0.5 / 2048 + 1e-5},
        {"in units of 1/1000 em", lines({{0.05f, -5.85f}, {12.65f, -2.15f}, {-7.8f, 1.6f}}), 31, 40, "011", 0},
        {"off the grids", lines({{0.1f, 0.2f}, {3.3f, -4.4f}, {-7.77f, 1.01f}}), 31, 2048, "011", 0.5 / 2048 + 1e-6},
        {"far but within reach", lines({{0, 0}, {1e6f, -1e6f}, {-1e6f, 0.5f}}), 31, 2048, "011", 0},
        {"too far", lines({{0, 0}, {1e8f, 0}, {0, 1}}), 29, 0, "", 0},
        {"not finite", lines({{0, 0}, {kNaN, 0}, {0, 1}}), 29, 0, "", 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.Name);
        TGPGraphics g(100, 100, EmfTypeEmfPlusOnly);
        ASSERT_EQ(g.DefineShape(c.Path), 0);
        const std::vector<uint8_t> page = g.Finish();
        ASSERT_TRUE(TGPMetafile::Read(page.data(), page.size()));
        const auto records = RecordsOf(page);
        ASSERT_EQ(records.size(), 1u);
        ASSERT_EQ(records[0].first, c.Op);
        if (c.Op != 31)
            continue;
        EXPECT_EQ(records[0].second[0], 0x80 | c.Path.GetFillMode());
        EXPECT_EQ(TVarints({records[0].second, 2}).Next(), uint64_t(c.Grid));
        std::string kinds;
        const std::vector<TGPPathPoint> back = CompactShapePoints(records[0].second, kinds);
        EXPECT_EQ(kinds, c.Kinds);
        ASSERT_EQ(back.size(), c.Path.Points().size());
        for (size_t i = 0; i < back.size(); ++i) {
            const TGPPathPoint& p = c.Path.Points()[i];
            EXPECT_EQ(back[i].Type, p.Type) << i;
            EXPECT_LE(std::fabs(back[i].X - p.X), c.Tolerance) << i;
            EXPECT_LE(std::fabs(back[i].Y - p.Y), c.Tolerance) << i;
        }
    }
}

// Fills are placed in the compact form within 1e-6 of the exact position, each told from the
// placement before; a position too far out takes a full record of its own. A shape defined
// while a row of fills is open goes before it, and the row goes on.
TEST(GPGraphicsShapes, CompactPlacementsRoundTrip)
{
    struct Place {
        int Shape;
        double X, Y;
    };
    const Place places[] = {{0, 0, 0},           {1, 123.4567891, -2993.87}, {0, 1e-7, -1e-7},
                            {1, 1e8, -1e8},      {1, -1e8, 1e8},             {0, 2e8, 0},
                            {0, 0.5, -1e12},     {1, 17.25, 30.125},         {0, -0.3333333333, 0.6666666667}};
    TGPGraphics g(100, 100, EmfTypeEmfPlusOnly);
    g.DefineShape(SquareWithHole());
    g.DefineShape(SquareWithHole());
    const TGPSolidBrush black{MakeARGB(255, 0, 0, 0)};
    for (const Place& p : places) {
        const double m[6] = {0.375, 0, 0, 0.375, p.X, p.Y};
        g.FillShape(black, p.Shape, m);
        if (&p == &places[1])
            g.DefineShape(SquareWithHole());
    }
    const std::vector<uint8_t> page = g.Finish();
    ASSERT_TRUE(TGPMetafile::Read(page.data(), page.size()));
    std::vector<uint8_t> ops;
    std::vector<Place> back;
    for (const auto& [op, payload] : RecordsOf(page)) {
        ops.push_back(op);
        if (op != 30 && op != 32)
            continue;
        TVarints v{payload, 36};
        int64_t shape = 0, x = 0, y = 0;
        while (v.At < payload.size()) {
            if (op == 32) {
                shape += v.Signed(), x += v.Signed(), y += v.Signed();
                back.push_back({int(shape), double(x) / (1 << 24), double(y) / (1 << 24)});
                continue;
            }
            Place p{int(payload[v.At]), 0, 0};
            std::memcpy(&p.X, &payload[v.At + 4], 8);
            std::memcpy(&p.Y, &payload[v.At + 12], 8);
            back.push_back(p);
            v.At += 20;
        }
    }
    EXPECT_EQ(ops, (std::vector<uint8_t>{31, 31, 31, 32, 30, 32}));
    ASSERT_EQ(back.size(), std::size(places));
    for (size_t i = 0; i < back.size(); ++i) {
        EXPECT_EQ(back[i].Shape, places[i].Shape) << i;
        EXPECT_LE(std::fabs(back[i].X - places[i].X), 1e-6) << i;
        EXPECT_LE(std::fabs(back[i].Y - places[i].Y), 1e-6) << i;
    }
}

// A page of glyph-like shapes recorded now plays as the same page in the full forms of the
// version before, which still reads.
TEST(GPGraphicsShapes, CompactRecordsPlayAsFullOnes)
{
    TGPPath glyph(FillModeWinding);
    AddQuadratic(glyph, 0, 0, 25.0f / 1024 * 300, 25.0f / 2048 * 1001, 25.0f / 1024 * 700, 0);
    AddQuadratic(glyph, 25.0f / 1024 * 700, 0, 12.0f, -9.5f, 0, -25.0f / 1024 * 200);
    glyph.CloseFigure();
    glyph.StartFigure();
    glyph.AddLine(3, -1, 9.125f, -1.25f), glyph.AddLine(9.125f, -1.25f, 6, -4);
    glyph.CloseFigure();
    // On the grids of the compact forms, where they hold points exactly.
    const double places[][2] = {{2.5, 30.25}, {20.125, 31.5}, {37.75, 30.0625}, {8, 48.5}};
    TGPGraphics g(50, 50, EmfTypeEmfPlusOnly); // the frame TBody gives
    g.DefineShape(glyph);
    const TGPSolidBrush navy{MakeARGB(255, 0, 0, 128)};
    for (const auto& p : places) {
        const double m[6] = {0.9, 0, 0.1, 0.9, p[0], p[1]};
        g.FillShape(navy, 0, m);
    }
    // The same page in the full forms, version 7.
    std::vector<uint8_t> path = {1, uint8_t(glyph.GetPointCount()), 0, 0, 0};
    for (const TGPPathPoint& p : glyph.Points()) {
        path.push_back(p.Type);
        path = Floats({p.X, p.Y}, path);
    }
    std::vector<uint8_t> fill = {0x80, 0, 0, 0xFF};
    fill = Cat({fill, F64s({0.9, 0, 0.1, 0.9})});
    for (const auto& p : places)
        fill = Cat({fill, {0, 0, 0, 0}, F64s({p[0], p[1]})});
    const std::vector<uint8_t> full = TBody().Op(29, path).Op(30, fill).Record(7);
    const std::vector<uint8_t> compact = g.Finish();
    EXPECT_LT(compact.size(), full.size());
    // Through the painter (an image it alone fills) the same pixels; filled straight into the
    // image, quadratics are drawn as such, within the rounding of curves.
    auto playOn = [](const std::vector<uint8_t>& Record, int Side, QImage::Format Format) {
        auto file = TGPMetafile::Read(Record.data(), Record.size());
        if (!file)
            return QImage();
        QImage image(Side, Side, Format);
        image.fill(Qt::white);
        QPainter p(&image);
        p.setRenderHint(QPainter::Antialiasing);
        file->Play(p, QRectF(0, 0, Side, Side));
        return image;
    };
    for (const int scale : {1, 8}) {
        SCOPED_TRACE(scale);
        const QImage a = Play(compact, 50 * scale, 50 * scale), b = Play(full, 50 * scale, 50 * scale);
        ASSERT_FALSE(a.isNull());
        ASSERT_FALSE(b.isNull());
        EXPECT_LE(qvtest::MaxChannelDiff(a, b), 40);
        EXPECT_EQ(a.pixel(14 * scale, 29 * scale), qRgb(0, 0, 128)) << "the first glyph is drawn";
        const QImage painted = playOn(compact, 50 * scale, QImage::Format_RGB888);
        ASSERT_FALSE(painted.isNull());
        EXPECT_EQ(painted, playOn(full, 50 * scale, QImage::Format_RGB888));
        EXPECT_LE(qvtest::MaxChannelDiff(painted, a), 40);
    }
}

TEST(GPGraphicsShapes, UnsoundCompactShapesAreRefused)
{
    enum : uint8_t { Define = 31, Fill = 32 };
    auto readable = [](const TBody& Body, uint16_t Version = 8) {
        const std::vector<uint8_t> record = Body.Record(Version);
        return TGPMetafile::Read(record.data(), record.size()) != nullptr;
    };
    // A closed triangle: start, line, line and close; step 1.
    auto triangle = [](std::vector<uint8_t> Count = {3}, std::vector<uint8_t> Step = {1},
                       std::vector<uint8_t> Tags = {0x10, 0x05}, int64_t Far = 0, std::vector<uint8_t> Grid = {1}) {
        return Cat({{0x81}, Count, Grid, Step, Tags, Zigzag(0), Zigzag(0), Zigzag(20 + Far), Zigzag(0), Zigzag(-10), Zigzag(10)});
    };
    auto fill = [](std::vector<std::vector<uint8_t>> Placements) {
        std::vector<uint8_t> p = Cat({{0, 0, 0, 0xFF}, F64s({1, 0, 0, 1})});
        for (const auto& place : Placements)
            p = Cat({p, place});
        return p;
    };
    const std::vector<uint8_t> place = Cat({Zigzag(0), Zigzag(5 << 20), Zigzag(-(3 << 20))});
    const std::vector<uint8_t> again = Cat({Zigzag(0), Zigzag(1), Zigzag(-1)});
    EXPECT_TRUE(readable(TBody().Op(Define, triangle()).Op(Fill, fill({place, again}))));
    const std::vector<uint8_t> cellFill = FillPayload(0), path(cellFill.begin() + 12, cellFill.end());
    EXPECT_TRUE(readable(TBody().Op(Define, triangle()).Op(29, path).Op(Fill, fill({place, Cat({Zigzag(1), Zigzag(0), Zigzag(0)})}))))
        << "full and compact shapes are numbered together";
    std::vector<uint8_t> cut = triangle();
    cut.pop_back();
    const std::vector<uint8_t> overlong = {0x83, 0x80, 0x80, 0x80, 0x80, 0x00};
    const std::vector<uint8_t> placeCut(place.begin(), place.end() - 1), sound = triangle();
    const std::vector<uint8_t> otherFirst = Cat({{0x82}, {sound.begin() + 1, sound.end()}});
    struct Case {
        const char* Name;
        TBody Body;
        uint16_t Version;
    } cases[] = {
        {"an older version", TBody().Op(Define, triangle()).Op(Fill, fill({place})), 7},
        {"a truncated shape", TBody().Op(Define, cut), 8},
        {"a byte left over", TBody().Op(Define, Cat({triangle(), {0}})), 8},
        {"an overlong count", TBody().Op(Define, triangle(overlong)), 8},
        {"a count over the payload", TBody().Op(Define, triangle({100})), 8},
        {"a count past the room of its points", TBody().Op(Define, triangle({4})), 8},
        {"padding that is not zero", TBody().Op(Define, triangle({3}, {1}, {0x10, 0x25})), 8},
        {"no start first", TBody().Op(Define, triangle({3}, {1}, {0x11, 0x05})), 8},
        {"an unknown segment bit", TBody().Op(Define, triangle({3}, {1}, {0x18, 0x05})), 8},
        {"a step of 0", TBody().Op(Define, triangle({3}, {0})), 8},
        {"a grid of 0", TBody().Op(Define, triangle({3}, {1}, {0x10, 0x05}, 0, {0})), 8},
        {"a grid too fine", TBody().Op(Define, triangle({3}, {1}, {0x10, 0x05}, 0, Varint((1 << 16) + 1))), 8},
        {"a step too large", TBody().Op(Define, triangle({3}, Varint((uint64_t(1) << 31) + 1))), 8},
        {"a point too far", TBody().Op(Define, triangle({3}, {1}, {0x10, 0x05}, int64_t(1) << 31)), 8},
        {"another first byte", TBody().Op(Define, otherFirst), 8},
        {"an undefined shape", TBody().Op(Define, triangle()).Op(Fill, fill({Cat({Zigzag(1), Zigzag(0), Zigzag(0)})})), 8},
        {"a shape number past 32 bits", TBody().Op(Define, triangle()).Op(Fill, fill({Cat({Zigzag(int64_t(1) << 32), Zigzag(0), Zigzag(0)})})), 8},
        {"a shape number below 0", TBody().Op(Define, triangle()).Op(Fill, fill({place, Cat({Zigzag(-1), Zigzag(0), Zigzag(0)})})), 8},
        {"filled before it is defined", TBody().Op(Fill, fill({place})).Op(Define, triangle()), 8},
        {"no placement", TBody().Op(Define, triangle()).Op(Fill, fill({})), 8},
        {"a truncated placement", TBody().Op(Define, triangle()).Op(Fill, fill({placeCut})), 8},
        {"an overlong position", TBody().Op(Define, triangle()).Op(Fill, fill({Cat({Zigzag(0), std::vector<uint8_t>(9, 0x80), {0}, Zigzag(0)})})), 8},
        {"a position too far", TBody().Op(Define, triangle()).Op(Fill, fill({place, Cat({Zigzag(0), Zigzag(int64_t(1) << 51), Zigzag(0)})})), 8},
        {"a linear part not finite", TBody().Op(Define, triangle()).Op(Fill, Cat({{0, 0, 0, 0xFF}, F64s({1, 0, std::nan(""), 1}), place})), 8},
    };
    for (const Case& c : cases)
        EXPECT_FALSE(readable(c.Body, c.Version)) << c.Name;
}

// A wide stroke out to points millions of pixels past the page is cut to what can show before
// the stroker sees it (the rasteriser would walk every pixel out there): it draws as the same
// stroke out to a point near the page, which is left as it is, in the same direction, its
// dashes where they would lie. A stroke whose ink cannot reach the page is not recorded.
TEST(GPGraphicsStrokes, FarPointsDrawAsNearOnes)
{
    TGPPen solid;
    solid.Color = MakeARGB(255, 200, 0, 0);
    solid.Width = 6;
    TGPPen round = solid;
    round.StartCap = round.EndCap = LineCapRound;
    round.Join = LineJoinRound;
    TGPPen dashed = solid;
    dashed.Width = 4;
    dashed.DashStyle = DashStyleCustom;
    dashed.DashPattern = {2, 1.5f};
    dashed.DashOffset = 0.5f;
    const struct {
        const char* Name;
        TGPPen Pen;
    } pens[] = {{"solid", solid}, {"round", round}, {"dashed", dashed}};
    auto draw = [](const TGPPen& Pen, double Dx, double Dy, double Reach, bool Curve) {
        TGPGraphics g(100, 100, EmfTypeEmfPlusOnly);
        TGPPath path;
        const float x = float(30 + Dx * Reach), y = float(40 + Dy * Reach);
        if (Curve) // a curve whose far control points pull it along the line out and back
            path.AddBezier(30, 40, x, y, x, y, 70, 60);
        else
            path.AddLine(30, 40, x, y);
        g.DrawPath(Pen, path);
        return Play(g.Finish(), 100, 100);
    };
    for (const auto& p : pens)
        for (const auto& [dx, dy] : {std::pair{1.0, 0.0}, {0.8, 0.6}, {-0.6, 0.8}, {0.0, -1.0}})
            for (bool curve : {false, true}) {
                if (curve && p.Pen.DashStyle == DashStyleCustom)
                    continue; // a curve out and back is dashed along its whole length: no near twin
                const QImage near = draw(p.Pen, dx, dy, 5000, curve), far = draw(p.Pen, dx, dy, 2e7, curve);
                ASSERT_FALSE(far.isNull());
                if (!curve)
                    EXPECT_LE(qvtest::MaxChannelDiff(near, far), 24) << p.Name << " towards " << dx << "," << dy;
                else // the far curve's visible part: where it leaves, along the line
                    EXPECT_NE(far.pixel(int(30 + 4 * dx), int(40 + 4 * dy)), qRgb(255, 255, 255))
                        << p.Name << " curve " << dx << "," << dy;
            }
    // Ink that reaches the page by the pen's half width, or by a miter's spike, is recorded;
    // ink that stops short of it is not.
    auto recorded = [](float Width, TGPLineJoin Join, float Y) {
        TGPGraphics g(100, 100, EmfTypeEmfPlusOnly);
        const size_t empty = g.Finish().size();
        TGPPen pen;
        pen.Width = Width;
        pen.Join = Join;
        pen.MiterLimit = 10;
        TGPPath path;
        path.AddLine(10, Y, 50, Y - 1);
        path.AddLine(50, Y - 1, 10, Y - 2);
        g.DrawPath(pen, path);
        return g.Finish().size() > empty;
    };
    EXPECT_TRUE(recorded(30, LineJoinBevel, -10));
    EXPECT_FALSE(recorded(10, LineJoinBevel, -20));
    EXPECT_TRUE(recorded(10, LineJoinMiter, -60));
    EXPECT_FALSE(recorded(10, LineJoinMiter, -300));
}

// Paths of points so far out that their rounding is wider than the page (a damaged page's numbers
// of 20 to 30 digits): a curve that leaves the page along a line and comes back along it, filled,
// clipped to and stroked, and a line and a triangle from such a point. Once the curve's halving
// never ended (the stack overflowed) and far ends placed their lines across the page; now each
// shows what lies on the page: the curve encloses nothing there, its stroke runs right from where
// it starts, and so do the line and the triangle.
TEST(GPGraphicsFarPoints, CurvesAndLinesKeepTheirShapeOnThePage)
{
    const QRgb white = qRgb(255, 255, 255);
    // As the raster device records a page's path: y turned, the page's height added back.
    auto curve = [] {
        TGPPath path;
        path.AddBezier(86.102f, -115.445f, 7.4106294e31f, 19337, 741597059, 4423741881059.0f, 7.8175578e24f,
                       -781058319211362.0f);
        return path;
    };
    TGPSolidBrush red{MakeARGB(255, 200, 0, 0)};
    TGPPen pen;
    pen.Color = red.Color;
    pen.Width = 6;
    const struct {
        const char* Name;
        std::function<void(TGPGraphics&)> Draw;
        std::vector<std::pair<QPoint, bool>> Inked;
    } cases[] = {
        {"filled curve",
         [&](TGPGraphics& g) {
             g.TranslateWorldTransform(0, 200);
             g.FillPath(red, curve());
         },
         {{{150, 70}, false}, {{150, 100}, false}, {{50, 84}, false}, {{190, 190}, false}}},
        {"clip to the curve",
         [&](TGPGraphics& g) {
             g.TranslateWorldTransform(0, 200);
             g.SetClip(curve(), CombineModeReplace);
             g.FillRectangle(red, 0, -200, 200, 200);
         },
         {{{150, 70}, false}, {{150, 100}, false}, {{50, 84}, false}, {{10, 10}, false}}},
        {"stroked curve",
         [&](TGPGraphics& g) {
             g.TranslateWorldTransform(0, 200);
             g.DrawPath(pen, curve());
         },
         {{{150, 84}, true}, {{197, 84}, true}, {{50, 84}, false}, {{150, 100}, false}, {{150, 70}, false}}},
        {"stroked far line",
         [&](TGPGraphics& g) {
             TGPPath line;
             line.AddLine(7.8e24f, -7.8e14f, 100, 100);
             g.DrawPath(pen, line);
         },
         {{{150, 100}, true}, {{197, 100}, true}, {{50, 100}, false}, {{150, 80}, false}, {{40, 160}, false}}},
        {"filled far triangle",
         [&](TGPGraphics& g) {
             TGPPath triangle;
             triangle.AddLine(7.8e24f, -7.8e14f, 100, 100);
             triangle.AddLine(100, 100, 100, 180);
             triangle.CloseFigure();
             g.FillPath(red, triangle);
         },
         {{{150, 140}, true}, {{197, 110}, true}, {{50, 140}, false}, {{150, 60}, false}, {{150, 190}, false}}},
    };
    for (const auto& c : cases) {
        TGPGraphics g(200, 200, EmfTypeEmfPlusOnly);
        c.Draw(g);
        const QImage image = Play(g.Finish(), 200, 200);
        ASSERT_FALSE(image.isNull()) << c.Name;
        for (const auto& [at, inked] : c.Inked)
            EXPECT_EQ(image.pixel(at) != white, inked) << c.Name << " at " << at.x() << "," << at.y();
    }
}

// A pen wider than Qt takes draws its full width (a short upright segment with flat caps inks
// the band of rows it spans, right across the page, even from far beside it); one wider than any page (a damaged width,
// 1e10 and up) draws nothing, as the peers draw it. The area a pattern paints for the same stroke
// (its widened outline) is the same.
TEST(GPGraphicsStrokes, WidePensKeepTheirWidth)
{
    // The segment from (X, 40) to (X, 60) stroked, or its widened outline filled.
    auto draw = [](float Width, float X, bool Widened) {
        TGPGraphics g(100, 100, EmfTypeEmfPlusOnly);
        TGPPen pen;
        pen.Width = Width;
        TGPPath path;
        path.AddLine(X, 40, X, 60);
        if (Widened)
            g.FillPath(TGPSolidBrush{MakeARGB(255, 0, 0, 0)}, g.WidenPath(pen, path));
        else
            g.DrawPath(pen, path);
        return Play(g.Finish(), 100, 100);
    };
    for (const bool widened : {false, true}) {
        for (const float width : {1000.0f, 40000.0f, 1e6f, 1e9f, 2e10f}) {
            const QImage image = draw(width, 50, widened);
            ASSERT_FALSE(image.isNull());
            const QRgb band = width < 1e10f ? qRgb(0, 0, 0) : qRgb(255, 255, 255);
            const std::string what = std::to_string(width) + (widened ? " widened" : " stroked");
            EXPECT_EQ(image.pixel(2, 50), band) << what;
            EXPECT_EQ(image.pixel(97, 45), band) << what;
            EXPECT_EQ(image.pixel(50, 20), qRgb(255, 255, 255)) << what;
            EXPECT_EQ(image.pixel(50, 80), qRgb(255, 255, 255)) << what;
        }
        // Off the page by 20,000 pixels, a pen 60,000 wide still reaches over it.
        const QImage image = draw(60000, 20050, widened);
        EXPECT_EQ(image.pixel(2, 50), qRgb(0, 0, 0)) << widened;
        EXPECT_EQ(image.pixel(50, 20), qRgb(255, 255, 255)) << widened;
    }
}
