#include "platform/qt/GPGraphics.h"
#include "platform/qt/GPDirectFill.h"
#include "platform/qt/QtLayer.h"

#include <QImage>
#include <QPaintEngine>
#include <QPainter>
#include <QPainterPath>
#include <QPen>
#include <QRectF>
#include <QTransform>

#include <QBrush>

#include <sys/mman.h>

#include <algorithm>
#include <cmath>
#include <cstring>
#include <limits>
#include <map>
#include <new>
#include <optional>
#include <tuple>
#include <utility>

namespace qv {

namespace {

enum TGPOp : uint8_t {
    opSetWorld = 1,
    opMultiplyWorld = 2,
    opTranslateWorld = 3,
    opSave = 4,
    opRestore = 5,
    opClipPath = 6,
    opFillPath = 7,
    opDrawPath = 8,
    opFillRect = 9,
    opSmoothing = 10,
    opTextHint = 11,
    opInterpolation = 12,
    opPixelOffset = 13,
    opTextContrast = 14,
    opPageUnit = 15,
    opBeginMask = 16,
    opBeginContent = 17,
    opEndLayer = 18,
    opBeginGroup = 19,
    opDrawImage = 20,
    opBeginCell = 21,
    opEndCell = 22,
    opFillCell = 23,
    opBlendMode = 24,
    opMaskBox = 25,
    opPageGroup = 26,
    opSuspendMask = 27,
    opResumeMask = 28,
    opDefineShape = 29,
    opFillShape = 30,
    opDefineCompactShape = 31,
    opFillCompactShapes = 32,
    opImageScale = 33,
    opPictureArea = 34,
    opDrawImagePart = 35,
};

constexpr char kMagic[4] = {'Q', 'V', 'R', 'P'};
constexpr uint16_t kVersion = 10;
// Records of this version and later may hold layers.
constexpr uint16_t kLayerVersion = 2;
// Records of this version and later may hold images.
constexpr uint16_t kImageVersion = 3;
// Records of this version and later may hold tiling cells.
constexpr uint16_t kCellVersion = 4;
// Records of this version and later may hold blend modes.
constexpr uint16_t kBlendVersion = 5;
// Records of this version and later may hold a page group.
constexpr uint16_t kPageGroupVersion = 6;
// Records of this version and later may hold shapes.
constexpr uint16_t kShapeVersion = 7;
// Records of this version and later may hold compact shapes and fills.
constexpr uint16_t kCompactShapeVersion = 8;
// Records of this version and later may say their pictures were recorded for a scale.
constexpr uint16_t kImageScaleVersion = 9;
// Records of this version and later may hold a picture area and parts of pictures.
constexpr uint16_t kPictureAreaVersion = 10;
// The largest scale a record says its pictures were recorded for.
constexpr float kMaxImageScale = 65536;
// A compact shape's coordinates are whole multiples of 1/grid of its unit (the grid 1 to
// kMaxShapeGrid), at most kMaxShapeQuanta of those from the origin; kFineShapeGrid is the finest
// the recorder uses.
constexpr int64_t kFineShapeGrid = 2048;
constexpr int64_t kMaxShapeGrid = int64_t(1) << 16;
constexpr int64_t kMaxShapeQuanta = int64_t(1) << 31;
// A compact fill's positions are whole multiples of 2^-24 (well within 1e-6 of the exact
// value), at most kMaxPlaceQuanta from the origin, where doubles still hold them exactly.
constexpr double kPlaceQuanta = double(1 << 24);
constexpr int64_t kMaxPlaceQuanta = int64_t(1) << 51;
// The first byte of a compact shape's payload: this flag over the fill mode, which tells it
// from a path's payload wherever shapes are read.
constexpr uint8_t kCompactShapeFlag = 0x80;
// Segments of a compact shape, one nibble each: the kind in the low two bits, the close flag above.
enum TCompactSegment : uint8_t { csStart = 0, csLine = 1, csQuadratic = 2, csCubic = 3, csClose = 4 };
// Pixels the rendered tiles of one play may keep for reuse.
constexpr int64_t kMaxKeptTilePixels = int64_t(1) << 25;
// Work all tile renders of one play may take: a render costs its pixels and a charge per grid
// position it walks. Tiles past the keep budget are rendered again at each fill, and nested
// cells would multiply those renders without this bound.
constexpr int64_t kMaxTileRenderWork = int64_t(1) << 30;
constexpr int64_t kTileCopyWork = int64_t(1) << 14;
// Room kept below the body limit for the end-layer records Finish may append.
constexpr size_t kLayerSlack = 10 * TGPGraphics::kMaxLayerDepth;
// Pixels all open layer images may hold together while a page plays; beyond it a layer is
// drawn straight onto the one beneath (masks then have no effect).
constexpr int64_t kMaxLayerPixels = int64_t(1) << 26;

void PutLE32(std::vector<uint8_t>& Out, uint32_t V)
{
    for (int i = 0; i < 4; ++i)
        Out.push_back(uint8_t(V >> (8 * i)));
}

// Signed numbers as unsigned ones, small magnitudes small: 2v for v >= 0, -2v - 1 for v < 0.
uint64_t ZigzagOf(int64_t V)
{
    return (uint64_t(V) << 1) ^ uint64_t(V >> 63);
}

int64_t FromZigzag(uint64_t V)
{
    return int64_t(V >> 1) ^ -int64_t(V & 1);
}

uint32_t FloatBits(float V)
{
    uint32_t bits;
    std::memcpy(&bits, &V, 4);
    return bits;
}

// A checked cursor over one payload; any overrun or non-finite real marks it bad.
class TReader {
public:
    TReader(const uint8_t* Data, size_t Size) : FData(Data), FEnd(Size) {}
    bool Ok() const { return FOk; }
    size_t Pos() const { return FPos; }
    const uint8_t* Data() const { return FData; }
    bool AtEnd() const { return FPos == FEnd; }
    size_t Left() const { return FEnd - FPos; }
    uint8_t U8()
    {
        if (!Need(1))
            return 0;
        return FData[FPos++];
    }
    uint16_t U16()
    {
        if (!Need(2))
            return 0;
        const uint16_t v = uint16_t(FData[FPos] | (FData[FPos + 1] << 8));
        FPos += 2;
        return v;
    }
    uint32_t U32()
    {
        if (!Need(4))
            return 0;
        uint32_t v = 0;
        for (int i = 0; i < 4; ++i)
            v |= uint32_t(FData[FPos + i]) << (8 * i);
        FPos += 4;
        return v;
    }
    float F32()
    {
        const uint32_t bits = U32();
        float v;
        std::memcpy(&v, &bits, 4);
        if (!std::isfinite(v)) {
            FOk = false;
            return 0;
        }
        return v;
    }
    double F64()
    {
        if (!Need(8))
            return 0;
        uint64_t bits = 0;
        for (int i = 0; i < 8; ++i)
            bits |= uint64_t(FData[FPos + i]) << (8 * i);
        FPos += 8;
        double v;
        std::memcpy(&v, &bits, 8);
        if (!std::isfinite(v)) {
            FOk = false;
            return 0;
        }
        return v;
    }
    void Skip(size_t N)
    {
        if (Need(N))
            FPos += N;
    }
    // An unsigned LEB128 number of at most MaxBytes (at most 9) bytes.
    uint64_t Varint(int MaxBytes)
    {
        uint64_t v = 0;
        for (int i = 0; i < MaxBytes; ++i) {
            if (!Need(1))
                return 0;
            const uint8_t b = FData[FPos++];
            v |= uint64_t(b & 0x7F) << (7 * i);
            if ((b & 0x80) == 0)
                return v;
        }
        FOk = false;
        return 0;
    }
    int64_t Zigzag(int MaxBytes) { return FromZigzag(Varint(MaxBytes)); }
    void Fail() { FOk = false; }

private:
    bool Need(size_t N)
    {
        if (!FOk || FEnd - FPos < N) {
            FOk = false;
            return false;
        }
        return true;
    }
    const uint8_t* FData;
    size_t FPos = 0;
    size_t FEnd;
    bool FOk = true;
};

// A cursor over a payload the record's check has passed: the same reads as TReader's, with only
// the bound of the data checked (past it everything reads as 0).
class TCheckedPayload {
public:
    TCheckedPayload(const uint8_t* Data, size_t Size) : FData(Data), FEnd(Size) {}
    bool Ok() const { return true; }
    size_t Pos() const { return FPos; }
    const uint8_t* Data() const { return FData; }
    size_t Left() const { return FEnd - FPos; }
    uint8_t U8() { return FPos < FEnd ? FData[FPos++] : 0; }
    uint64_t Varint(int MaxBytes)
    {
        // Most numbers of a shape take one or two bytes.
        if (FEnd - FPos >= 2) {
            const uint8_t b0 = FData[FPos], b1 = FData[FPos + 1];
            if (b0 < 0x80)
                return FPos += 1, b0;
            if (b1 < 0x80)
                return FPos += 2, uint64_t(b0 & 0x7F) | uint64_t(b1) << 7;
        }
        uint64_t v = 0;
        for (int i = 0; i < MaxBytes && FPos < FEnd; ++i) {
            const uint8_t b = FData[FPos++];
            v |= uint64_t(b & 0x7F) << (7 * i);
            if ((b & 0x80) == 0)
                break;
        }
        return v;
    }
    int64_t Zigzag(int MaxBytes) { return FromZigzag(Varint(MaxBytes)); }
    void Skip(size_t N) { FPos += std::min(N, FEnd - FPos); }
    void Fail() {}

private:
    const uint8_t* FData;
    size_t FPos = 0;
    size_t FEnd;
};

QTransform ToQt(const TGPMatrix& M)
{
    return QTransform(M.E[0], M.E[1], M.E[2], M.E[3], M.E[4], M.E[5]);
}

TGPMatrix ReadMatrix(TReader& R)
{
    TGPMatrix m;
    for (float& e : m.E)
        e = R.F32();
    return m;
}

// A point of a shape through a fill's matrix, narrowed as the recorder narrows path points.
float ShapeCoordinate(double V)
{
    return std::isfinite(V) ? float(std::clamp(V, -1e9, 1e9)) : 0.0f;
}

// A path as Qt sees it; Out may be nullptr (checking only).
void ReadPath(TReader& R, QPainterPath* Out)
{
    const uint8_t mode = R.U8();
    if (mode > FillModeWinding)
        R.Fail();
    const uint32_t count = R.U32();
    if (!R.Ok() || count > R.Left() / 9) {
        R.Fail();
        return;
    }
    if (Out) {
        Out->setFillRule(mode == FillModeWinding ? Qt::WindingFill : Qt::OddEvenFill);
        Out->reserve(int(count));
    }
    QPointF bezier[3];
    int pending = 0;
    for (uint32_t i = 0; i < count && R.Ok(); ++i) {
        const uint8_t type = R.U8();
        const float x = R.F32();
        const float y = R.F32();
        const uint8_t kind = type & 0x7F;
        if ((type & 0x70) != 0 || (kind != PathPointTypeStart && kind != PathPointTypeLine &&
                                   kind != PathPointTypeBezier)) {
            R.Fail();
            return;
        }
        // A path must begin with a start point, and Bézier points come in threes.
        if ((i == 0 && kind != PathPointTypeStart) || (pending > 0 && kind != PathPointTypeBezier)) {
            R.Fail();
            return;
        }
        if (kind == PathPointTypeStart) {
            if (Out)
                Out->moveTo(x, y);
        } else if (kind == PathPointTypeLine) {
            if (Out)
                Out->lineTo(x, y);
        } else {
            bezier[pending++] = QPointF(x, y);
            if (pending == 3) {
                if (Out)
                    Out->cubicTo(bezier[0], bezier[1], bezier[2]);
                pending = 0;
            }
        }
        if (type & PathPointTypeCloseSubpath) {
            if (pending > 0) {
                R.Fail();
                return;
            }
            if (Out)
                Out->closeSubpath();
        }
    }
    if (pending > 0)
        R.Fail();
}

// A compact shape's grid: coordinate Q stands for Q / Den, narrowed to single precision as a
// path's points are. A power of two divides as fast by its inverse, with the same result.
class TShapeGrid {
public:
    explicit TShapeGrid(int64_t Den) : FDen(double(Den)), FInverse(1.0 / double(Den)), FBinary((Den & (Den - 1)) == 0) {}
    double operator()(int64_t Q) const { return float(FBinary ? double(Q) * FInverse : double(Q) / FDen); }
    double Den() const { return FDen; }

private:
    double FDen;
    double FInverse;
    bool FBinary;
};

// The two inner controls of the cubic that draws the quadratic from (X0, Y0) through control
// (QX, QY) to (X3, Y3); the recorder and the reader both derive them here, so they agree. They
// are narrowed to single precision, as the points of a path are.
void ElevatedControls(double X0, double Y0, double QX, double QY, double X3, double Y3, double (&Out)[4])
{
    constexpr double kTwoThirds = 2.0 / 3.0;
    Out[0] = float(X0 + kTwoThirds * (QX - X0));
    Out[1] = float(Y0 + kTwoThirds * (QY - Y0));
    Out[2] = float(X3 + kTwoThirds * (QX - X3));
    Out[3] = float(Y3 + kTwoThirds * (QY - Y3));
}

// A compact shape's points, as VisitShapePoints gives them; any fault fails R and ends the walk.
// The payload: u8 (flag and fill mode), varint segment count, varint grid, varint step (in 1/grid),
// the segments' nibbles two to a byte (low first, an odd count padded with 0), then each point's
// x and y as zigzag varints in steps, each the change from the point before.
template <class TCursor, class F> void DecodeCompactShape(TCursor& R, F&& Visit)
{
    R.U8();
    const uint64_t count = R.Varint(5);
    const int64_t grid = int64_t(R.Varint(5));
    const int64_t step = int64_t(R.Varint(5));
    // Each segment takes half a byte and at least two bytes of coordinates.
    if (!R.Ok() || count > R.Left() / 2 || grid < 1 || grid > kMaxShapeGrid || step < 1 || step > kMaxShapeQuanta) {
        R.Fail();
        return;
    }
    const size_t tagBytes = size_t((count + 1) / 2);
    const uint8_t* tags = R.Data() + R.Pos();
    R.Skip(tagBytes);
    if (count % 2 == 1 && (tags[tagBytes - 1] >> 4) != 0)
        R.Fail();
    // Coordinates in steps, within the bound in quanta.
    const int64_t bound = kMaxShapeQuanta / step;
    const TShapeGrid coordinate(grid);
    int64_t qx = 0, qy = 0;
    double at[3][2];
    double lastX = 0, lastY = 0;
    for (uint64_t i = 0; i < count && R.Ok(); ++i) {
        const uint8_t tag = uint8_t(tags[i / 2] >> (4 * (i % 2))) & 0x0F;
        const uint8_t kind = tag & 3;
        const bool close = (tag & csClose) != 0;
        if ((tag & 8) != 0 || (i == 0 && kind != csStart)) {
            R.Fail();
            return;
        }
        const int points = kind == csCubic ? 3 : kind == csQuadratic ? 2 : 1;
        for (int k = 0; k < points; ++k) {
            qx += R.Zigzag(5);
            qy += R.Zigzag(5);
            if (!R.Ok() || qx < -bound || qx > bound || qy < -bound || qy > bound) {
                R.Fail();
                return;
            }
            at[k][0] = coordinate(qx * step);
            at[k][1] = coordinate(qy * step);
        }
        const double* end = at[points - 1];
        // A visitor that takes quadratics whole gets them so.
        if constexpr (requires { Visit.Quadratic(0.0, 0.0, 0.0, 0.0, false); }) {
            if (kind == csQuadratic) {
                Visit.Quadratic(at[0][0], at[0][1], end[0], end[1], close);
                lastX = end[0], lastY = end[1];
                continue;
            }
        }
        if (kind == csStart || kind == csLine) {
            Visit(uint8_t(kind == csStart ? PathPointTypeStart : PathPointTypeLine), close, end[0], end[1]);
        } else {
            double c[4] = {at[0][0], at[0][1], at[1][0], at[1][1]};
            if (kind == csQuadratic)
                ElevatedControls(lastX, lastY, at[0][0], at[0][1], end[0], end[1], c);
            Visit(uint8_t(PathPointTypeBezier), false, c[0], c[1]);
            Visit(uint8_t(PathPointTypeBezier), false, c[2], c[3]);
            Visit(uint8_t(PathPointTypeBezier), close, end[0], end[1]);
        }
        lastX = end[0], lastY = end[1];
    }
}

// Each point of a shape (checked when the record was read) in its own space, in order: Visit
// takes the point's kind (PathPointType*), whether it closes its figure, and x and y.
template <class F> void VisitShapePoints(const uint8_t* Data, size_t Length, F&& Visit)
{
    if (Length > 0 && (Data[0] & kCompactShapeFlag) != 0) {
        TCheckedPayload r(Data, Length);
        DecodeCompactShape(r, Visit);
        return;
    }
    if (Length < 5)
        return;
    auto u32 = [](const uint8_t* P) {
        return uint32_t(P[0]) | uint32_t(P[1]) << 8 | uint32_t(P[2]) << 16 | uint32_t(P[3]) << 24;
    };
    auto f32 = [&](const uint8_t* P) {
        const uint32_t bits = u32(P);
        float v;
        std::memcpy(&v, &bits, 4);
        return double(v);
    };
    const uint32_t count = std::min<uint32_t>(u32(Data + 1), uint32_t((Length - 5) / 9));
    for (const uint8_t* p = Data + 5; p < Data + 5 + size_t(count) * 9; p += 9)
        Visit(uint8_t(p[0] & 0x7F), (p[0] & PathPointTypeCloseSubpath) != 0, f32(p + 1), f32(p + 5));
}

bool ShapeFillsWinding(const uint8_t* Data, size_t Length)
{
    return Length > 0 && (Data[0] & ~kCompactShapeFlag) == FillModeWinding;
}

// Where a compact fill's placements have come to: the last shape and position (in quanta).
struct TPlacementCursor {
    int64_t Shape = 0;
    int64_t At[2] = {0, 0};
};

// A fill's next placement: its shape number is returned and its position goes into M[4], M[5].
// A compact placement is the change of the shape number and of the position (in quanta) from the
// previous placement of the fill, three zigzag varints; Cursor carries them from one to the next.
uint32_t ReadPlacement(TReader& R, bool Compact, TPlacementCursor& Cursor, double (&M)[6])
{
    if (!Compact) {
        const uint32_t shape = R.U32();
        M[4] = R.F64();
        M[5] = R.F64();
        return shape;
    }
    Cursor.Shape += R.Zigzag(5);
    if (Cursor.Shape < 0 || Cursor.Shape > int64_t(std::numeric_limits<uint32_t>::max()))
        R.Fail();
    for (int i = 0; i < 2; ++i) {
        Cursor.At[i] += R.Zigzag(9);
        if (Cursor.At[i] < -kMaxPlaceQuanta || Cursor.At[i] > kMaxPlaceQuanta)
            R.Fail();
        M[4 + i] = double(Cursor.At[i]) / kPlaceQuanta;
    }
    return R.Ok() ? uint32_t(Cursor.Shape) : 0;
}

// Appends V as an unsigned LEB128 number; answers its byte count.
size_t PutVarint(uint8_t* Out, uint64_t V)
{
    size_t n = 0;
    for (; V >= 0x80; V >>= 7)
        Out[n++] = uint8_t(V | 0x80);
    Out[n++] = uint8_t(V);
    return n;
}

// Path in the compact form of a shape on a grid of 1/Den into Out; false (Out undefined) when
// some point does not fit it: a coordinate too far out, off the grid when Exact, or points the
// path format would not take.
bool EncodeShapeOnGrid(const TGPPath& Path, int64_t Den, bool Exact, std::vector<uint8_t>& Out)
{
    const TShapeGrid grid(Den);
    const std::vector<TGPPathPoint>& points = Path.Points();
    if (points.empty() || (points[0].Type & 0x7F) != PathPointTypeStart)
        return false;
    // Segments and coordinates are gathered apart: the segments' count and the coordinates'
    // common step come first.
    // Kept from shape to shape, as a page defines thousands, unless a big one left them large.
    thread_local std::vector<uint8_t> tags;
    thread_local std::vector<int64_t> coords;
    if (coords.capacity() > (size_t(1) << 16)) {
        std::vector<uint8_t>().swap(tags);
        std::vector<int64_t>().swap(coords);
    }
    tags.clear();
    coords.clear();
    int64_t qx = 0, qy = 0;
    auto quantize = [&](float V, int64_t& Q) {
        const double scaled = double(V) * grid.Den();
        if (!(std::fabs(scaled) <= double(kMaxShapeQuanta)))
            return false;
        Q = int64_t(scaled + (scaled < 0 ? -0.5 : 0.5));
        return !Exact || grid(Q) == double(V);
    };
    auto put = [&](int64_t X, int64_t Y) {
        coords.push_back(X);
        coords.push_back(Y);
        qx = X, qy = Y;
    };
    size_t count = 0;
    auto tag = [&](uint8_t T) {
        if (count % 2 == 0)
            tags.push_back(T);
        else
            tags.back() |= uint8_t(T << 4);
        ++count;
    };
    for (size_t i = 0; i < points.size();) {
        const uint8_t type = points[i].Type, kind = type & 0x7F;
        if ((type & 0x70) != 0)
            return false;
        int64_t x, y;
        if (kind == PathPointTypeStart || kind == PathPointTypeLine) {
            if (!quantize(points[i].X, x) || !quantize(points[i].Y, y))
                return false;
            tag(uint8_t((kind == PathPointTypeStart ? csStart : csLine) | (type & PathPointTypeCloseSubpath ? csClose : 0)));
            put(x, y);
            ++i;
            continue;
        }
        // Bézier points come in threes, and only the last may close the figure.
        if (type != PathPointTypeBezier || i + 2 >= points.size() || points[i + 1].Type != PathPointTypeBezier ||
            (points[i + 2].Type & 0x7F) != PathPointTypeBezier || (points[i + 2].Type & 0x70) != 0)
            return false;
        const TGPPathPoint &c1 = points[i], &c2 = points[i + 1], &p3 = points[i + 2];
        const uint8_t close = p3.Type & PathPointTypeCloseSubpath ? csClose : 0;
        int64_t q[6];
        if (!quantize(p3.X, q[4]) || !quantize(p3.Y, q[5]))
            return false;
        // A quadratic raised to a cubic keeps only its one control: both controls name it.
        const double x0 = grid(qx), y0 = grid(qy), x3 = grid(q[4]), y3 = grid(q[5]);
        const double cx = ((3.0 * c1.X - x0) / 2 + (3.0 * c2.X - x3) / 2) / 2;
        const double cy = ((3.0 * c1.Y - y0) / 2 + (3.0 * c2.Y - y3) / 2) / 2;
        if (std::fabs(cx) * grid.Den() <= double(kMaxShapeQuanta) && std::fabs(cy) * grid.Den() <= double(kMaxShapeQuanta)) {
            const int64_t qcx = std::llround(cx * grid.Den()), qcy = std::llround(cy * grid.Den());
            double c[4];
            ElevatedControls(x0, y0, grid(qcx), grid(qcy), x3, y3, c);
            // As close as the cubic's own controls would come on the finest grid, with room for
            // their rounding.
            constexpr double kSlack = 0.75 / kFineShapeGrid;
            if (std::fabs(c[0] - c1.X) <= kSlack && std::fabs(c[1] - c1.Y) <= kSlack && std::fabs(c[2] - c2.X) <= kSlack &&
                std::fabs(c[3] - c2.Y) <= kSlack) {
                tag(uint8_t(csQuadratic | close));
                put(qcx, qcy);
                put(q[4], q[5]);
                i += 3;
                continue;
            }
        }
        if (!quantize(c1.X, q[0]) || !quantize(c1.Y, q[1]) || !quantize(c2.X, q[2]) || !quantize(c2.Y, q[3]))
            return false;
        tag(uint8_t(csCubic | close));
        put(q[0], q[1]);
        put(q[2], q[3]);
        put(q[4], q[5]);
        i += 3;
    }
    // Outlines from a grid of font units share a step of many quanta.
    int64_t step = 0;
    for (const int64_t v : coords)
        for (int64_t a = v < 0 ? -v : v; a != 0;) {
            const int64_t rest = step % a;
            step = a, a = rest;
        }
    step = std::max<int64_t>(step, 1);
    // Written in place: at most ten bytes a number.
    Out.resize(1 + 3 * 10 + tags.size() + 10 * coords.size());
    uint8_t* at = Out.data();
    *at++ = uint8_t(kCompactShapeFlag | Path.GetFillMode());
    at += PutVarint(at, count);
    at += PutVarint(at, uint64_t(Den));
    at += PutVarint(at, uint64_t(step));
    at = std::copy(tags.begin(), tags.end(), at);
    int64_t last[2] = {0, 0};
    for (size_t i = 0; i < coords.size(); ++i) {
        const int64_t v = step == 1 ? coords[i] : coords[i] / step;
        at += PutVarint(at, ZigzagOf(v - last[i % 2]));
        last[i % 2] = v;
    }
    Out.resize(size_t(at - Out.data()));
    return true;
}

// Path in the compact form of a shape: on a grid that holds every point as it is where one does
// (1/2048 holds outlines of 1024, 2048 or 4096 units to an em of 50, their midpoints included;
// 1/40 those of 1000 or 2000 units), else on the finest grid, rounded.
bool EncodeCompactShape(const TGPPath& Path, std::vector<uint8_t>& Out)
{
    for (const int64_t den : {kFineShapeGrid, int64_t(40)})
        if (EncodeShapeOnGrid(Path, den, true, Out))
            return true;
    return EncodeShapeOnGrid(Path, kFineShapeGrid, false, Out);
}

// A shape's path through a fill's matrix M, as ReadPath would give it, without the checks.
void ShapePath(const uint8_t* Data, size_t Length, const double* M, QPainterPath& Out)
{
    Out.setFillRule(ShapeFillsWinding(Data, Length) ? Qt::WindingFill : Qt::OddEvenFill);
    QPointF bezier[3];
    int pending = 0;
    VisitShapePoints(Data, Length, [&](uint8_t Kind, bool Close, double X, double Y) {
        const QPointF at(ShapeCoordinate(M[0] * X + M[2] * Y + M[4]), ShapeCoordinate(M[1] * X + M[3] * Y + M[5]));
        if (Kind == PathPointTypeStart) {
            Out.moveTo(at);
        } else if (Kind == PathPointTypeLine) {
            Out.lineTo(at);
        } else {
            bezier[pending++] = at;
            if (pending == 3) {
                Out.cubicTo(bezier[0], bezier[1], bezier[2]);
                pending = 0;
            }
        }
        if (Close)
            Out.closeSubpath();
    });
}

// A shape filled straight into the painter's pixels, mapped by M and then by the painter's
// transform; false when the painter must fill it.
bool FillShapeDirect(TGPDirectFill& Fill, const uint8_t* Data, size_t Length, const double* M, uint32_t Color)
{
    const QTransform& d = Fill.Device();
    // Far-out or non-finite points come out as such, and Fill leaves them to the painter.
    const double a = M[0] * d.m11() + M[1] * d.m21(), b = M[0] * d.m12() + M[1] * d.m22();
    const double c = M[2] * d.m11() + M[3] * d.m21(), e = M[2] * d.m12() + M[3] * d.m22();
    const double tx = M[4] * d.m11() + M[5] * d.m21() + d.dx(), ty = M[4] * d.m12() + M[5] * d.m22() + d.dy();
    // Points one by one, and a compact shape's quadratics whole (the rasterizer draws them as they
    // are, with fewer points than their cubic form).
    struct TVisitor {
        TGPDirectFill& Fill;
        double A, B, C, E, X, Y;
        double Bezier[6] = {0, 0, 0, 0, 0, 0};
        int Pending = 0;
        void operator()(uint8_t Kind, bool, double PX, double PY)
        {
            const double x = A * PX + C * PY + X, y = B * PX + E * PY + Y;
            if (Kind == PathPointTypeStart) {
                Fill.MoveTo(x, y);
            } else if (Kind == PathPointTypeLine) {
                Fill.LineTo(x, y);
            } else {
                Bezier[2 * Pending] = x;
                Bezier[2 * Pending + 1] = y;
                if (++Pending == 3) {
                    Fill.CubicTo(Bezier[0], Bezier[1], Bezier[2], Bezier[3], Bezier[4], Bezier[5]);
                    Pending = 0;
                }
            }
        }
        void Quadratic(double CX, double CY, double PX, double PY, bool)
        {
            Fill.ConicTo(A * CX + C * CY + X, B * CX + E * CY + Y, A * PX + C * PY + X, B * PX + E * PY + Y);
        }
    };
    Fill.Clear();
    VisitShapePoints(Data, Length, TVisitor{Fill, a, b, c, e, tx, ty});
    return Fill.Fill(Color, ShapeFillsWinding(Data, Length));
}

QColor ToColor(uint32_t ARGB)
{
    return QColor::fromRgba(ARGB);
}

// The Qt pen that draws Pen.
// Qt takes pen widths below this only; a wider pen is drawn narrower through a scale.
constexpr double kQtPenWidths = 32768;

// Saves a painter's state for a scope.
struct TPainterSave {
    explicit TPainterSave(QPainter& P) : Painter(P) { P.save(); }
    ~TPainterSave() { Painter.restore(); }
    TPainterSave(const TPainterSave&) = delete;
    TPainterSave& operator=(const TPainterSave&) = delete;
    QPainter& Painter;
};

QPen ToQPen(const TGPPen& Pen)
{
    QPen pen(ToColor(Pen.Color));
    pen.setWidthF(Pen.Width < kQtPenWidths ? Pen.Width : kQtPenWidths / 2);
    pen.setCosmetic(Pen.Width == 0);
    pen.setCapStyle(Pen.StartCap == LineCapRound    ? Qt::RoundCap
                    : Pen.StartCap == LineCapSquare ? Qt::SquareCap
                                                    : Qt::FlatCap);
    pen.setJoinStyle(Pen.Join == LineJoinRound   ? Qt::RoundJoin
                     : Pen.Join == LineJoinBevel ? Qt::BevelJoin
                                                 : Qt::SvgMiterJoin);
    pen.setMiterLimit(Pen.MiterLimit);
    // Qt wants pairs; a pattern with no length would dash forever.
    double dashSum = 0;
    for (float d : Pen.DashPattern)
        dashSum += d;
    if (Pen.DashStyle == DashStyleCustom && Pen.DashPattern.size() >= 2 && Pen.DashPattern.size() % 2 == 0 &&
        dashSum > 1e-3) {
        pen.setDashPattern(QList<qreal>(Pen.DashPattern.begin(), Pen.DashPattern.end()));
        pen.setDashOffset(Pen.DashOffset);
    }
    return pen;
}

// A pen's layout in the record; Out may be nullptr.
// Width, when given, gets the pen's width as recorded.
void ReadPen(TReader& R, QPen* Out, float* Width = nullptr)
{
    TGPPen pen;
    pen.Color = R.U32();
    pen.Width = R.F32();
    const uint8_t startCap = R.U8();
    R.U8(); // end cap: the same cap ends every line here
    R.U8(); // dash cap: dashes take the line cap, as PDF asks
    const uint8_t join = R.U8();
    pen.MiterLimit = R.F32();
    const uint8_t dashStyle = R.U8();
    pen.DashOffset = R.F32();
    const uint32_t dashCount = R.U32();
    if (!R.Ok() || dashCount > R.Left() / 4 || startCap > LineCapTriangle || join > LineJoinMiterClipped ||
        (dashStyle != DashStyleSolid && dashStyle != DashStyleCustom) || pen.Width < 0) {
        R.Fail();
        return;
    }
    pen.StartCap = TGPLineCap(startCap);
    pen.Join = TGPLineJoin(join);
    pen.DashStyle = TGPDashStyle(dashStyle);
    for (uint32_t i = 0; i < dashCount && R.Ok(); ++i) {
        const float d = R.F32();
        if (d < 0)
            R.Fail();
        if (Out)
            pen.DashPattern.push_back(d);
    }
    if (!R.Ok() || !Out)
        return;
    *Out = ToQPen(pen);
    if (Width)
        *Width = pen.Width;
}

// How far a pen's width stretches on the painter's device: half the longer diagonal of the
// unit square, so a uniform scale gives itself.
double PenStretch(const QTransform& Device)
{
    const double a = std::hypot(Device.m11() + Device.m21(), Device.m12() + Device.m22());
    const double b = std::hypot(Device.m11() - Device.m21(), Device.m12() - Device.m22());
    return std::max(a, b) / std::sqrt(2.0);
}

// Every piece of the path is a straight line along the device's pixel rows or columns.
bool AlongPixelAxes(const QPainterPath& Path, const QTransform& Device)
{
    QPointF from;
    for (int i = 0; i < Path.elementCount(); ++i) {
        const QPainterPath::Element e = Path.elementAt(i);
        const QPointF at = Device.map(QPointF(e.x, e.y));
        if (e.isCurveTo() || e.type == QPainterPath::CurveToDataElement)
            return false;
        // What the reals of the record lose leaves a straight line a hair off its axis.
        if (e.isLineTo() && std::abs(at.x() - from.x()) > 0.01 && std::abs(at.y() - from.y()) > 0.01)
            return false;
        from = at;
    }
    return true;
}

// The part of the segment A-B inside Room: parameters T0 <= T1 of [0, 1], with U0 = 1 - T0 and
// U1 = 1 - T1 measured from B, which stay exact where a far A leaves 1 - T nothing but rounding.
struct TSegmentSpan {
    double T0 = 0, U0 = 1, T1 = 1, U1 = 0;
};

// False when no part of A-B lies in Room.
bool ClipSegment(const QPointF& A, const QPointF& B, const QRectF& Room, TSegmentSpan& Span)
{
    Span = TSegmentSpan();
    const double dx = B.x() - A.x(), dy = B.y() - A.y();
    const double p[4] = {-dx, dx, -dy, dy};
    const double q[4] = {A.x() - Room.left(), Room.right() - A.x(), A.y() - Room.top(), Room.bottom() - A.y()};
    const double r[4] = {Room.left() - B.x(), B.x() - Room.right(), Room.top() - B.y(), B.y() - Room.bottom()};
    for (int i = 0; i < 4; ++i) {
        if (p[i] == 0) {
            if (q[i] < 0)
                return false;
            continue;
        }
        const double t = q[i] / p[i];
        if (p[i] < 0 && t > Span.T0)
            Span.T0 = t, Span.U0 = r[i] / p[i];
        else if (p[i] > 0 && t < Span.T1)
            Span.T1 = t, Span.U1 = r[i] / p[i];
    }
    return Span.T0 <= Span.T1;
}

// The point at T (U = 1 - T) along A-B, taken from the nearer end: from a far one, the rounding
// of its coordinates would move the point across the device.
QPointF PointAt(const QPointF& A, const QPointF& B, double T, double U)
{
    return T <= 0.5 ? A + (B - A) * T : B + (A - B) * U;
}

// Where a dash pattern stands along a line: the entry, and what is left of it.
struct TDashWalk {
    std::vector<double> Lengths; // device pixels, dash and gap in turn
    double Period = 0;
    size_t Entry = 0;
    double Left = 0;

    bool On() const { return Lengths.empty() || Entry % 2 == 0; }
    void Next()
    {
        Entry = (Entry + 1) % Lengths.size();
        Left = Lengths[Entry];
    }
    // Goes Len further along the pattern.
    void Advance(double Len)
    {
        if (Lengths.empty() || !(Len > 0) || !std::isfinite(Len))
            return;
        if (Len >= Left + Period)
            Len = Left + std::fmod(Len - Left, Period);
        while (Len >= Left) {
            Len -= Left;
            Next();
        }
        Left -= Len;
    }
};

// Points a hairline may take on a page; a stroke that needs more is drawn as a plain one.
constexpr size_t kMaxHairlinePoints = size_t(1) << 20;

// The stretches of the path (in device pixels) a thin pen inks: whole subpaths, or their dashes,
// each a run of points. Dashes keep their lengths in the pen's space; lines are cut to Room.
// False when they would take more than kMaxHairlinePoints.
bool InkedRuns(const QPainterPath& Path, const QTransform& Device, const QPen& Pen, double Stretch, const QRectF& Room,
               std::vector<QPolygonF>& Runs)
{
    const double unit = (Pen.widthF() > 0 ? Pen.widthF() : 1.0) * Stretch;
    TDashWalk dash;
    if (Pen.style() == Qt::CustomDashLine) {
        for (qreal d : Pen.dashPattern()) {
            dash.Lengths.push_back(d * unit);
            dash.Period += d * unit;
        }
        // A pattern finer than a quarter pixel would only grey the line: it is drawn whole.
        if (!std::isfinite(dash.Period) || dash.Period < 0.25 || dash.Lengths.size() % 2 != 0)
            dash.Lengths.clear();
    }
    const double phase = Pen.dashOffset() * unit;
    std::vector<QPolygonF>& runs = Runs;
    size_t points = 0;
    QPolygonF run;
    auto flush = [&]() {
        points += size_t(run.size());
        if (!run.isEmpty())
            runs.push_back(std::move(run));
        run = QPolygonF();
    };
    for (const QPolygonF& line : Path.toSubpathPolygons(Device)) {
        // Each subpath starts the pattern afresh.
        if (!dash.Lengths.empty()) {
            dash.Entry = 0;
            dash.Left = dash.Lengths[0];
            dash.Advance(phase);
        }
        for (qsizetype i = 1; i < line.size(); ++i) {
            const QPointF a = line[i - 1], b = line[i];
            const double length = std::hypot(b.x() - a.x(), b.y() - a.y());
            TSegmentSpan span;
            if (!std::isfinite(length) || !ClipSegment(a, b, Room, span)) {
                flush();
                dash.Advance(length);
                continue;
            }
            if (span.T0 > 0)
                flush();
            dash.Advance(span.T0 * length);
            // Along the visible part, dash by dash, measured from where it starts (a line far
            // longer than the device would leave no room in a double for a pixel's steps).
            const QPointF from = PointAt(a, b, span.T0, span.U0), to = PointAt(a, b, span.T1, span.U1);
            const double end = std::hypot(to.x() - from.x(), to.y() - from.y());
            auto add = [&](double D) {
                const QPointF p = end > 0 ? from + (to - from) * (D / end) : from;
                if (run.isEmpty() || run.back() != p)
                    run.append(p);
            };
            double at = 0;
            if (dash.On())
                add(at);
            while (!dash.Lengths.empty() && end - at >= dash.Left) {
                at += dash.Left;
                if (dash.On()) {
                    add(at);
                    flush();
                }
                // An entry of no length is passed too: a dash of none is a dot.
                dash.Next();
                if (dash.On())
                    add(at);
            }
            dash.Advance(end - at);
            if (dash.On())
                add(end);
            if (span.T1 < 1) {
                flush();
                dash.Advance(span.U1 * length);
            }
            if (points + size_t(run.size()) > kMaxHairlinePoints)
                return false;
        }
        flush();
    }
    return points <= kMaxHairlinePoints;
}

// A stroke thinner than a device pixel, drawn as other readers draw such lines: at full coverage
// along the pixel grid. The thinnest line (no width) is one pixel wide in any direction, each
// point in the pixel that holds it, both ends included. A thin line along the pixel axes covers
// the whole pixels its edges round to, at least one across. Only for painters onto pixels.
void StrokeHairline(QPainter& P, const QPainterPath& Path, const QPen& Pen, double Stretch)
{
    const QTransform device = P.deviceTransform();
    // Lines are cut to the device (and a margin), which also keeps pixel numbers within int.
    const double ratio = std::max(1.0, P.device()->devicePixelRatio());
    const QRectF room(-4, -4, P.device()->width() * ratio + 8, P.device()->height() * ratio + 8);
    std::vector<QPolygonF> runs;
    if (!InkedRuns(Path, device, Pen, Stretch, room, runs)) {
        P.strokePath(Path, Pen);
        return;
    }
    if (runs.empty())
        return;

    P.save();
    bool invertible = false;
    const QTransform toDevice = device.inverted(&invertible) * P.worldTransform();
    P.setWorldTransform(invertible ? toDevice : QTransform());
    P.setRenderHint(QPainter::Antialiasing, false);
    if (Pen.isCosmetic()) {
        QPen pen(Pen.brush(), 0, Qt::SolidLine, Qt::SquareCap, Qt::MiterJoin);
        pen.setCosmetic(true);
        P.setPen(pen);
        P.setBrush(Qt::NoBrush);
        // A line a hair short of a pixel boundary is on it.
        auto pixel = [](const QPointF& V) {
            return QPoint(int(std::floor(V.x() + 1e-3)), int(std::floor(V.y() + 1e-3)));
        };
        for (const QPolygonF& run : runs) {
            QPolygon pixels;
            for (const QPointF& v : run)
                if (const QPoint at = pixel(v); pixels.isEmpty() || pixels.back() != at)
                    pixels.append(at);
            if (pixels.size() == 1)
                P.drawPoint(pixels[0]);
            else
                P.drawPolyline(pixels);
        }
    } else {
        // Each piece a rectangle of whole pixels; one path, so pieces that meet are inked once.
        const double half = Pen.widthF() * Stretch / 2;
        const double cap = Pen.capStyle() == Qt::FlatCap ? 0 : half;
        auto round = [](double V) { return std::floor(V + 0.5); };
        auto span = [&](double From, double To, double& Low, double& High) {
            Low = round(From), High = std::max(round(To), Low + 1);
        };
        QPainterPath area;
        area.setFillRule(Qt::WindingFill);
        for (const QPolygonF& run : runs) {
            for (qsizetype i = 0; i + 1 < run.size() || (run.size() == 1 && i == 0); ++i) {
                const QPointF a = run[i], b = run.size() == 1 ? run[0] : run[i + 1];
                // Ends of the run take the cap, joins half the width.
                const double before = i == 0 ? cap : half, after = i + 2 >= run.size() ? cap : half;
                double x0, x1, y0, y1;
                if (std::abs(b.y() - a.y()) <= std::abs(b.x() - a.x())) {
                    const bool forward = a.x() <= b.x();
                    span(std::min(a.x(), b.x()) - (forward ? before : after),
                         std::max(a.x(), b.x()) + (forward ? after : before), x0, x1);
                    span(a.y() - half, a.y() + half, y0, y1);
                } else {
                    const bool forward = a.y() <= b.y();
                    span(std::min(a.y(), b.y()) - (forward ? before : after),
                         std::max(a.y(), b.y()) + (forward ? after : before), y0, y1);
                    span(a.x() - half, a.x() + half, x0, x1);
                }
                area.addRect(QRectF(x0, y0, x1 - x0, y1 - y0));
            }
        }
        P.fillPath(area, Pen.brush());
    }
    P.restore();
}

// Device pixels a wide stroke may reach past its device before what lies beyond is cut away:
// the rasteriser walks every pixel of an edge out to millions of pixels, so a damaged page of
// far points would take minutes for the little that shows.
constexpr double kStrokeSlack = 16384;
// A curve piece that straddles the room's edge is halved until it is this small (device pixels).
constexpr double kCutPieceSize = 256;
// Halvings of one curve, deep and in all, before its pieces are laid as chords: points so far
// out that their rounding is wider than a piece never shrink, and a damaged page must not split
// such a curve without end.
constexpr int kMaxCutDepth = 64;
constexpr int kMaxCutSplits = 4096;
// Points a stroke cut to its device may take when its dashes are laid out here.
constexpr size_t kMaxCutDashPoints = size_t(1) << 20;

// How far (device pixels) a pen's ink reaches from its path: the half width, a miter's spike,
// a square cap's corner.
double PenReach(const QPen& Pen, double Stretch)
{
    const double half = (Pen.widthF() > 0 ? Pen.widthF() : 1.0) * (Pen.isCosmetic() ? 1.0 : Stretch) / 2;
    double factor = std::sqrt(2.0);
    if (Pen.joinStyle() == Qt::SvgMiterJoin || Pen.joinStyle() == Qt::MiterJoin)
        factor = std::max(factor, 2 * Pen.miterLimit());
    return half * factor + 4;
}

bool IsFinitePoint(const QPointF& P)
{
    return std::isfinite(P.x()) && std::isfinite(P.y());
}

// Chord(From, To) for each of N equal steps along the cubic A B C D.
template <typename TChord>
void ForEachChord(const QPointF& A, const QPointF& B, const QPointF& C, const QPointF& D, int N, TChord&& Chord)
{
    QPointF from = A;
    for (int i = 1; i <= N; ++i) {
        const double t = double(i) / N, s = 1 - t;
        const QPointF to = A * (s * s * s) + B * (3 * s * s * t) + C * (3 * s * t * t) + D * (t * t * t);
        Chord(from, to);
        from = to;
    }
}

// Lays out the pieces of a stroke that lie in Room (device space), in the path's own
// coordinates; with Dash, each dash of the pattern along them becomes a subpath of its own.
class TStrokeCutter {
public:
    TStrokeCutter(const QTransform& Device, const QRectF& Room, QPainterPath& Out, TDashWalk* Dash)
        : FDevice(Device), FRoom(Room), FOut(Out), FDash(Dash)
    {
    }
    // A subpath begins: the pattern starts afresh at Phase.
    void Begin(double Phase)
    {
        FDown = false;
        if (FDash && !FDash->Lengths.empty()) {
            FDash->Entry = 0;
            FDash->Left = FDash->Lengths[0];
            FDash->Advance(Phase);
        }
    }
    void Line(const QPointF& A, const QPointF& B)
    {
        const double length = std::hypot(B.x() - A.x(), B.y() - A.y());
        TSegmentSpan span;
        if (!ClipSegment(FDevice.map(A), FDevice.map(B), FRoom, span)) {
            Skip(length);
            return;
        }
        if (span.T0 > 0)
            Skip(span.T0 * length);
        Along(span.T0 > 0 ? PointAt(A, B, span.T0, span.U0) : A, span.T1 < 1 ? PointAt(A, B, span.T1, span.U1) : B);
        if (span.T1 < 1)
            Skip(span.U1 * length);
    }
    void Curve(const QPointF& A, const QPointF& B, const QPointF& C, const QPointF& D)
    {
        FSplits = 0;
        Piece(A, B, C, D, 0);
    }
    size_t Points() const { return FPoints; }

private:
    void Piece(const QPointF& A, const QPointF& B, const QPointF& C, const QPointF& D, int Depth)
    {
        const QPointF d[4] = {FDevice.map(A), FDevice.map(B), FDevice.map(C), FDevice.map(D)};
        // A piece with a point that names no place draws nothing.
        if (!IsFinitePoint(d[0]) || !IsFinitePoint(d[1]) || !IsFinitePoint(d[2]) || !IsFinitePoint(d[3])) {
            FDown = false;
            return;
        }
        double x0 = d[0].x(), x1 = x0, y0 = d[0].y(), y1 = y0;
        for (const QPointF& p : d) {
            x0 = std::min(x0, p.x()), x1 = std::max(x1, p.x());
            y0 = std::min(y0, p.y()), y1 = std::max(y1, p.y());
        }
        if (x1 < FRoom.left() || x0 > FRoom.right() || y1 < FRoom.top() || y0 > FRoom.bottom()) {
            // Chord and control polygon bound the curve's length from both sides.
            const double chord = std::hypot(D.x() - A.x(), D.y() - A.y());
            const double hull = std::hypot(B.x() - A.x(), B.y() - A.y()) + std::hypot(C.x() - B.x(), C.y() - B.y()) +
                                std::hypot(D.x() - C.x(), D.y() - C.y());
            Skip((chord + hull) / 2);
            return;
        }
        const bool inside = x0 >= FRoom.left() && x1 <= FRoom.right() && y0 >= FRoom.top() && y1 <= FRoom.bottom();
        if (inside || std::max(x1 - x0, y1 - y0) <= kCutPieceSize) {
            Whole(A, B, C, D, std::hypot(x1 - x0, y1 - y0));
            return;
        }
        if (Depth >= kMaxCutDepth || ++FSplits > kMaxCutSplits) {
            ForEachChord(A, B, C, D, 64, [this](const QPointF& From, const QPointF& To) { Line(From, To); });
            return;
        }
        const QPointF ab = (A + B) / 2, bc = (B + C) / 2, cd = (C + D) / 2;
        const QPointF abc = (ab + bc) / 2, bcd = (bc + cd) / 2, mid = (abc + bcd) / 2;
        Piece(A, ab, abc, mid, Depth + 1);
        Piece(mid, bcd, cd, D, Depth + 1);
    }
    void Skip(double Len)
    {
        FDown = false;
        if (FDash)
            FDash->Advance(Len);
    }
    void Start(const QPointF& P)
    {
        if (!FDown)
            FOut.moveTo(P), ++FPoints;
        FDown = true;
    }
    void To(const QPointF& P) { FOut.lineTo(P), ++FPoints; }
    // A curve piece kept: whole, or through its dashes as lines.
    void Whole(const QPointF& A, const QPointF& B, const QPointF& C, const QPointF& D, double Size)
    {
        if (!FDash) {
            Start(A);
            FOut.cubicTo(B, C, D);
            FPoints += 3;
            return;
        }
        const int n = int(std::clamp(std::ceil(std::sqrt(Size * 2)), 4.0, 1024.0));
        ForEachChord(A, B, C, D, n, [this](const QPointF& From, const QPointF& To) { Along(From, To); });
    }
    // A visible stretch from A to B, dash by dash.
    void Along(const QPointF& A, const QPointF& B)
    {
        if (!FDash || FDash->Lengths.empty()) {
            Start(A);
            To(B);
            return;
        }
        const double end = std::hypot(B.x() - A.x(), B.y() - A.y());
        auto at = [&](double D) { return end > 0 ? A + (B - A) * (D / end) : A; };
        double pos = 0;
        if (FDash->On())
            Start(A);
        while (end - pos >= FDash->Left && FPoints <= kMaxCutDashPoints) {
            pos += FDash->Left;
            if (FDash->On())
                To(at(pos)), FDown = false;
            FDash->Next();
            if (FDash->On())
                Start(at(pos));
        }
        FDash->Advance(end - pos);
        if (FDash->On() && FDown)
            To(B);
    }

    const QTransform& FDevice;
    QRectF FRoom;
    QPainterPath& FOut;
    TDashWalk* FDash;
    bool FDown = false;
    size_t FPoints = 0;
    int FSplits = 0;
};

// Some point of Path lies more than Reach and kStrokeSlack past Bounds (device pixels).
bool ReachesFarPast(const QPainterPath& Path, const QTransform& Device, const QRectF& Bounds, double Reach)
{
    const double by = Reach + kStrokeSlack;
    const QRectF far = Bounds.adjusted(-by, -by, by, by);
    // The box of the control points, which the path keeps, settles the common case without
    // mapping every point.
    if (far.contains(Device.mapRect(Path.controlPointRect())))
        return false;
    for (int i = 0; i < Path.elementCount(); ++i) {
        const QPainterPath::Element e = Path.elementAt(i);
        if (!far.contains(Device.map(QPointF(e.x, e.y))))
            return true;
    }
    return false;
}

// A wide stroke reaching far past the device (Bounds, device pixels) is cut to what can show:
// the pieces of Path within the pen's reach of the device go to Out, and a dashed pen has its
// dashes laid out there (the phase carried over what was cut away) and becomes solid. False
// when the path stays near the device, or the pen draws its own thin lines: nothing changes.
bool CutStrokeToDevice(const QPainterPath& Path, const QTransform& Device, const QRectF& Bounds, QPen& Pen,
                       QPainterPath& Out)
{
    if (Pen.isCosmetic() || Path.isEmpty())
        return false;
    const double stretch = PenStretch(Device);
    const double reach = std::min(PenReach(Pen, stretch), double(1 << 22));
    if (!ReachesFarPast(Path, Device, Bounds, reach))
        return false;
    const QRectF room = Bounds.adjusted(-reach, -reach, reach, reach);
    // Dashes in the path's units, as the pen lays them; a pattern finer than half a pixel is
    // left to the pen, which draws it as a faint solid line.
    TDashWalk dash;
    const double unit = Pen.widthF();
    if (Pen.style() == Qt::CustomDashLine) {
        for (qreal d : Pen.dashPattern()) {
            dash.Lengths.push_back(d * unit);
            dash.Period += d * unit;
        }
        if (!std::isfinite(dash.Period) || dash.Period * stretch < 0.5 || dash.Lengths.size() % 2 != 0)
            dash.Lengths.clear();
    }
    const double phase = Pen.dashOffset() * unit;
    auto cut = [&](TDashWalk* Dash) {
        Out = QPainterPath();
        Out.setFillRule(Path.fillRule());
        TStrokeCutter cutter(Device, room, Out, Dash);
        QPointF at;
        for (int i = 0; i < Path.elementCount(); ++i) {
            const QPainterPath::Element e = Path.elementAt(i);
            if (e.isMoveTo()) {
                cutter.Begin(phase);
                at = QPointF(e.x, e.y);
            } else if (e.isCurveTo() && i + 2 < Path.elementCount()) {
                const QPointF c1(e.x, e.y), c2 = Path.elementAt(i + 1), end = Path.elementAt(i + 2);
                cutter.Curve(at, c1, c2, end);
                at = end;
                i += 2;
            } else {
                const QPointF to(e.x, e.y);
                cutter.Line(at, to);
                at = to;
            }
        }
        return cutter.Points() <= kMaxCutDashPoints;
    };
    if (!dash.Lengths.empty() && cut(&dash)) {
        Pen.setStyle(Qt::SolidLine);
        return true;
    }
    cut(nullptr);
    return true;
}

// Lays out a fill's outline within Room (device space), in the path's own coordinates: every
// point goes to the nearest point of Room, a line first split where it crosses the lines of
// Room's sides, so that the mapping is straight on each piece. What lies inside Room is kept as
// it was, and so is the winding around each of its points.
class TFillCutter {
public:
    TFillCutter(const QTransform& Device, const QTransform& Back, const QRectF& Room, QPainterPath& Out)
        : FDevice(Device), FBack(Back), FRoom(Room), FOut(Out)
    {
    }
    void Move(const QPointF& A) { FOut.moveTo(FBack.map(Near(FDevice.map(A)))); }
    void Line(const QPointF& A, const QPointF& B) { DeviceLine(FDevice.map(A), FDevice.map(B)); }
    void Curve(const QPointF& A, const QPointF& B, const QPointF& C, const QPointF& D)
    {
        FSplits = 0;
        DeviceCurve(FDevice.map(A), FDevice.map(B), FDevice.map(C), FDevice.map(D), 0);
    }

private:
    QPointF Near(const QPointF& P) const
    {
        return QPointF(std::clamp(P.x(), FRoom.left(), FRoom.right()), std::clamp(P.y(), FRoom.top(), FRoom.bottom()));
    }
    void To(const QPointF& P) { FOut.lineTo(FBack.map(Near(P))); }
    void DeviceLine(const QPointF& A, const QPointF& B)
    {
        std::pair<double, QPointF> cross[4];
        int n = 0;
        for (const auto& [from, to, edge] : {std::tuple{A.x(), B.x(), FRoom.left()}, {A.x(), B.x(), FRoom.right()},
                                             {A.y(), B.y(), FRoom.top()}, {A.y(), B.y(), FRoom.bottom()}})
            if ((from - edge) * (to - edge) < 0) {
                const double t = (edge - from) / (to - from);
                cross[n++] = {t, PointAt(A, B, t, (to - edge) / (to - from))};
            }
        std::sort(cross, cross + n, [](const auto& L, const auto& R) { return L.first < R.first; });
        for (int i = 0; i < n; ++i)
            To(cross[i].second);
        To(B);
    }
    void DeviceCurve(const QPointF& A, const QPointF& B, const QPointF& C, const QPointF& D, int Depth)
    {
        // A piece with a point that names no place is left out: the outline goes on from where it
        // stands to the next piece.
        if (!IsFinitePoint(A) || !IsFinitePoint(B) || !IsFinitePoint(C) || !IsFinitePoint(D))
            return;
        double x0 = A.x(), x1 = x0, y0 = A.y(), y1 = y0;
        for (const QPointF& p : {B, C, D}) {
            x0 = std::min(x0, p.x()), x1 = std::max(x1, p.x());
            y0 = std::min(y0, p.y()), y1 = std::max(y1, p.y());
        }
        // Inside Room every point is its own nearest point.
        if (x0 >= FRoom.left() && x1 <= FRoom.right() && y0 >= FRoom.top() && y1 <= FRoom.bottom()) {
            FOut.cubicTo(FBack.map(B), FBack.map(C), FBack.map(D));
            return;
        }
        // Wholly past one of Room's sides, the nearest points all lie on that side, outside the
        // device: a straight line along it to where the piece ends winds every pixel as the curve
        // does, however far out the curve goes.
        if (x1 < FRoom.left() || x0 > FRoom.right() || y1 < FRoom.top() || y0 > FRoom.bottom()) {
            To(D);
            return;
        }
        if (std::max(x1 - x0, y1 - y0) <= kCutPieceSize || Depth >= kMaxCutDepth || ++FSplits > kMaxCutSplits) {
            // Chords of n equal steps stray from the curve by at most 3/4 of the control
            // polygon's larger second difference over n squared: a quarter of a pixel for a
            // small piece.
            const double bend = std::max(std::hypot((A - 2 * B + C).x(), (A - 2 * B + C).y()),
                                         std::hypot((B - 2 * C + D).x(), (B - 2 * C + D).y()));
            const int n = int(std::clamp(std::ceil(std::sqrt(3 * bend)), 1.0, 64.0));
            ForEachChord(A, B, C, D, n, [this](const QPointF& From, const QPointF& To) { DeviceLine(From, To); });
            return;
        }
        const QPointF ab = (A + B) / 2, bc = (B + C) / 2, cd = (C + D) / 2;
        const QPointF abc = (ab + bc) / 2, bcd = (bc + cd) / 2, mid = (abc + bcd) / 2;
        DeviceCurve(A, ab, abc, mid, Depth + 1);
        DeviceCurve(mid, bcd, cd, D, Depth + 1);
    }

    const QTransform& FDevice;
    const QTransform& FBack;
    QRectF FRoom;
    QPainterPath& FOut;
    int FSplits = 0;
};

// Device pixels a fill's outline is kept within, past the device, when it reaches far beyond it.
constexpr double kFillMargin = 64;

// A fill or clip reaching far past the device (Bounds, device pixels) is cut to what can show,
// as a stroke is: the rasteriser would walk each of its edges out there. False when the path
// stays near the device: nothing changes.
bool CutFillToDevice(const QPainterPath& Path, const QTransform& Device, const QRectF& Bounds, QPainterPath& Out)
{
    if (!ReachesFarPast(Path, Device, Bounds, 0))
        return false;
    bool invertible = false;
    const QTransform back = Device.inverted(&invertible);
    if (!invertible)
        return false;
    Out = QPainterPath();
    Out.setFillRule(Path.fillRule());
    TFillCutter cutter(Device, back, Bounds.adjusted(-kFillMargin, -kFillMargin, kFillMargin, kFillMargin), Out);
    // A subpath is closed here, as the fill would close it: its closing line may cross the room
    // between two far ends, where the line between their nearest points would not.
    QPointF at, start;
    for (int i = 0; i < Path.elementCount(); ++i) {
        const QPainterPath::Element e = Path.elementAt(i);
        if (e.isMoveTo()) {
            if (i > 0 && at != start)
                cutter.Line(at, start);
            cutter.Move(e);
            at = start = e;
        } else if (e.isCurveTo() && i + 2 < Path.elementCount()) {
            const QPointF end = Path.elementAt(i + 2);
            cutter.Curve(at, e, Path.elementAt(i + 1), end);
            at = end;
            i += 2;
        } else {
            cutter.Line(at, e);
            at = e;
        }
    }
    if (at != start)
        cutter.Line(at, start);
    return true;
}

// The device pixels P draws onto, or an empty rectangle.
QRectF DeviceBounds(const QPainter& P)
{
    const QPaintDevice* device = P.device();
    if (!device)
        return {};
    const double ratio = std::max(1.0, device->devicePixelRatio());
    return QRectF(0, 0, device->width() * ratio, device->height() * ratio);
}

// Path as P fills or clips with it: Cut, when it had to be cut to P's device.
const QPainterPath& NearDevice(const QPainter& P, const QPainterPath& Path, QPainterPath& Cut)
{
    const QRectF bounds = DeviceBounds(P);
    return !bounds.isEmpty() && CutFillToDevice(Path, P.deviceTransform(), bounds, Cut) ? Cut : Path;
}

// One offscreen layer while a page plays: a mask with the content it applies to, or a group.
struct TPlayLayer {
    bool Mask = false;
    bool Content = false;
    // Drawing without the mask (between a suspension and its resumption).
    bool Suspended = false;
    uint8_t Kind = MaskKindLuminosity;
    bool HasTransfer = false;
    uint8_t Transfer[256] = {};
    // The mask box in device pixels, and the backdrop that counts outside it.
    bool HasBox = false;
    QPainterPath Box;
    QRgb Backdrop = 0;
    float Opacity = 1;
    size_t SaveBase = 0;
    QPainter* Parent = nullptr;
    QTransform ParentBase;
    // No images (too large, or nothing to paint on): the mask is not drawn and the content goes
    // straight onto the parent.
    bool Direct = true;
    QTransform Base;
    // The part of the parent's device the images cover (both the same for a mask and its
    // content), set when the first is made.
    QRect Area;
    QImage MaskImage;
    QImage ContentImage;
    std::unique_ptr<QPainter> Painter;
    int64_t Pixels = 0;
};

// An image over Parent's device, or the part of it that Parent's clip leaves (the layer is drawn
// back through that clip, so nothing beyond it could show), with a painter whose world transform
// continues Parent's; false when the layer cannot be made.
bool OpenLayerImage(QPainter& Parent, const QTransform& World, const QTransform& ParentBase, int64_t& Budget,
                    uint32_t Fill, QImage& Image, TPlayLayer& L)
{
    const QPaintDevice* dev = Parent.device();
    if (!dev)
        return false;
    bool invertible = false;
    const QTransform view = Parent.worldTransform().inverted(&invertible) * Parent.deviceTransform();
    if (!invertible || dev->width() <= 0 || dev->height() <= 0)
        return false;
    if (L.Area.isEmpty()) {
        QRect area(0, 0, dev->width(), dev->height());
        if (Parent.hasClipping()) {
            // Whole pixels around the clip's bounds, one more for its smoothed edge.
            const QRectF clip = Parent.deviceTransform().mapRect(Parent.clipBoundingRect());
            if (clip.isValid() && std::isfinite(clip.left()) && std::isfinite(clip.right()) &&
                std::isfinite(clip.top()) && std::isfinite(clip.bottom())) {
                const double x0 = std::floor(clip.left()) - 1, y0 = std::floor(clip.top()) - 1;
                const double x1 = std::ceil(clip.right()) + 1, y1 = std::ceil(clip.bottom()) + 1;
                const QRect bounds(QPoint(int(std::clamp(x0, -1.0, double(area.width()))),
                                          int(std::clamp(y0, -1.0, double(area.height())))),
                                   QPoint(int(std::clamp(x1, -1.0, double(area.width()))) - 1,
                                          int(std::clamp(y1, -1.0, double(area.height()))) - 1));
                area &= bounds;
            }
        }
        if (area.isEmpty())
            area = QRect(0, 0, 1, 1);
        L.Area = area;
    }
    const int w = L.Area.width(), h = L.Area.height();
    const int64_t pixels = int64_t(w) * h;
    if (w <= 0 || h <= 0 || pixels > Budget)
        return false;
    Image = NewFilledImage(w, h, QImage::Format_ARGB32_Premultiplied, 0);
    if (Image.isNull())
        return false;
    if (Fill != 0)
        Image.fill(Fill);
    Budget -= pixels;
    L.Pixels += pixels;
    L.Base = ParentBase * view * QTransform::fromTranslate(-L.Area.x(), -L.Area.y());
    const QPainter::RenderHints hints = Parent.renderHints();
    L.Painter = std::make_unique<QPainter>(&Image);
    L.Painter->setRenderHints(hints);
    L.Painter->setWorldTransform(World * L.Base);
    return true;
}

// The coverage a mask pixel gives: its luminosity or its alpha.
uint8_t CoverageOf(QRgb V, uint8_t Kind)
{
    return Kind == MaskKindAlpha ? uint8_t(qAlpha(V))
                                 : uint8_t(std::lround(0.2126 * qRed(V) + 0.7152 * qGreen(V) + 0.0722 * qBlue(V)));
}

// A drawn mask as one byte of coverage a pixel: made when the mask ends, so that its 32-bit
// image is gone before the content's is made.
QImage MaskCoverage(const QImage& Mask, uint8_t Kind)
{
    if (Mask.format() == QImage::Format_Grayscale8)
        return Mask;
    QImage out(Mask.width(), Mask.height(), QImage::Format_Grayscale8);
    if (out.isNull())
        return out;
    for (int y = 0; y < Mask.height(); ++y) {
        const auto* m = reinterpret_cast<const QRgb*>(Mask.constScanLine(y));
        uint8_t* o = out.scanLine(y);
        for (int x = 0; x < Mask.width(); ++x)
            o[x] = CoverageOf(m[x], Kind);
    }
    return out;
}

// Content (premultiplied) takes the mask's coverage (luminosity or alpha) as its own.
void ApplyMask(const QImage& Drawn, const TPlayLayer& L, QImage& Content)
{
    const QImage Mask = MaskCoverage(Drawn, L.Kind);
    const int w = std::min(Mask.width(), Content.width()), h = std::min(Mask.height(), Content.height());
    // Pixels whose centre lies in the box (all when there is none).
    QImage inside;
    if (L.HasBox) {
        inside = QImage(w, h, QImage::Format_Grayscale8);
        inside.fill(0);
        QPainter painter(&inside);
        painter.fillPath(L.Box, Qt::white);
    }
    const int outside = CoverageOf(L.Backdrop, L.Kind);
    for (int y = 0; y < h; ++y) {
        const uint8_t* m = Mask.constScanLine(y);
        const uint8_t* in = L.HasBox ? inside.constScanLine(y) : nullptr;
        auto* c = reinterpret_cast<QRgb*>(Content.scanLine(y));
        for (int x = 0; x < w; ++x) {
            if (c[x] == 0)
                continue;
            // Luminosity masks are opaque (drawn over an opaque backdrop), so premultiplied
            // components are the colour itself.
            int a = m[x];
            if (in && in[x] < 128)
                a = outside;
            else if (L.HasTransfer)
                a = L.Transfer[std::clamp(a, 0, 255)];
            if (a >= 255)
                continue;
            auto scale = [a](int v) { return (v * a + 127) / 255; };
            c[x] = qRgba(scale(qRed(c[x])), scale(qGreen(c[x])), scale(qBlue(c[x])), scale(qAlpha(c[x])));
        }
    }
}

// True when every one of Count BGRA pixels has alpha 255.
bool AllOpaque(const uint8_t* Bgra, uint64_t Count)
{
    uint8_t all = 0xFF;
    for (uint64_t i = 0; i < Count; ++i)
        all &= Bgra[i * 4 + 3];
    return all == 0xFF;
}

int BytesPerPixel(uint8_t Format)
{
    return Format == PixelFormatGray8 ? 1 : 4;
}

// When Unit (the unit square to device pixels) gives a rectangle along the device's axes (any
// flip or quarter turn), Snap stretches it over the whole pixels it touches: images placed edge
// to edge then share the pixel they meet in, where two smoothed edges would each let part of the
// background through. False for turned and skewed images.
bool SnapImageToPixels(const QTransform& Unit, QTransform& Snap)
{
    // Off-axis terms are the drift across the whole image, in device pixels.
    const bool straight = std::abs(Unit.m12()) < 0.01 && std::abs(Unit.m21()) < 0.01;
    const bool quarter = std::abs(Unit.m11()) < 0.01 && std::abs(Unit.m22()) < 0.01;
    if (!(straight || quarter) || Unit.type() == QTransform::TxProject)
        return false;
    const QRectF r = Unit.mapRect(QRectF(0, 0, 1, 1));
    if (!(r.width() > 1e-6) || !(r.height() > 1e-6) || !std::isfinite(r.left()) || !std::isfinite(r.right()) ||
        !std::isfinite(r.top()) || !std::isfinite(r.bottom()) ||
        std::max({std::abs(r.left()), std::abs(r.right()), std::abs(r.top()), std::abs(r.bottom())}) > 1e9)
        return false;
    // An edge a hair past a pixel boundary stays on it.
    auto edges = [](double A, double B, double& SA, double& SB) {
        SA = std::floor(A + 1e-3), SB = std::max(SA + 1, std::ceil(B - 1e-3));
    };
    double x0, x1, y0, y1;
    edges(r.left(), r.right(), x0, x1);
    edges(r.top(), r.bottom(), y0, y1);
    Snap = QTransform::fromTranslate(-r.left(), -r.top()) *
           QTransform::fromScale((x1 - x0) / r.width(), (y1 - y0) / r.height()) * QTransform::fromTranslate(x0, y0);
    return true;
}

// What of the painter's device can show anything: its pixels, within the clip's bounds.
QRectF PaintableArea(const QPainter& P)
{
    const QPaintDevice* dev = P.device();
    if (!dev)
        return QRectF();
    const double dpr = std::max(1.0, dev->devicePixelRatioF());
    QRectF area(0, 0, dev->width() * dpr, dev->height() * dpr);
    if (P.hasClipping())
        area &= P.deviceTransform().mapRect(P.clipBoundingRect());
    return area;
}

// True when every pixel of a Width x Height part of BGRA rows Stride bytes apart has alpha 255.
bool PartOpaque(const uint8_t* Bgra, int Width, int Height, size_t Stride)
{
    for (int y = 0; y < Height; ++y)
        if (!AllOpaque(Bgra + size_t(y) * Stride, uint64_t(Width)))
            return false;
    return true;
}

// An image record (Part: of a part of a picture): checked in full; drawn when P is given.
// Budget is what the page's images may still hold.
void ReadImage(TReader& R, QPainter* P, const QTransform& World, uint64_t& Budget, bool Part)
{
    const uint8_t format = R.U8();
    const uint8_t smooth = R.U8();
    const uint32_t w = R.U32(), h = R.U32();
    const float opacity = R.F32();
    const QTransform dest = ToQt(ReadMatrix(R));
    // The picture the pixels belong to, and where they lie in it.
    uint32_t wholeW = w, wholeH = h, partX = 0, partY = 0;
    if (Part) {
        wholeW = R.U32();
        wholeH = R.U32();
        partX = R.U32();
        partY = R.U32();
    }
    if (!R.Ok() || format > PixelFormatBGRA32 || smooth > 1 || opacity < 0 || opacity > 1 || w == 0 || h == 0 ||
        w > TGPGraphics::kMaxImageSide || h > TGPGraphics::kMaxImageSide || wholeW > TGPGraphics::kMaxImageSide ||
        wholeH > TGPGraphics::kMaxImageSide || uint64_t(partX) + w > wholeW || uint64_t(partY) + h > wholeH) {
        R.Fail();
        return;
    }
    // Sides are at most 2^16, so the product stays far below 2^64.
    const uint64_t bpp = uint64_t(BytesPerPixel(format));
    const uint64_t bytes = uint64_t(w) * h * bpp;
    if (bytes > Budget || bytes != R.Left()) {
        R.Fail();
        return;
    }
    Budget -= bytes;
    const size_t start = R.Pos();
    R.Skip(size_t(bytes));
    if (!P || !R.Ok())
        return;
    const uint8_t* src = R.Data() + start;
    // The whole picture's unit square in device pixels, and the part's pixels there.
    const QTransform unit = dest * World * (P->worldTransform().inverted() * P->deviceTransform());
    const QTransform pixels = QTransform::fromScale(1.0 / wholeW, 1.0 / wholeH) * unit;
    const QRectF area = PaintableArea(*P);
    // Nothing of it can show: no pixel is read or converted.
    if (!pixels.mapRect(QRectF(partX, partY, w, h)).adjusted(-2, -2, 2, 2).intersects(area))
        return;
    // An image reduced to well under half its pixels either way is first averaged down to about
    // the device pixels it covers: sampling alone would pick a few source pixels and drop the rest.
    const double across = std::hypot(unit.m11(), unit.m12()), down = std::hypot(unit.m21(), unit.m22());
    const bool average = smooth == 1 && std::isfinite(across) && std::isfinite(down) &&
                         (across * 2 < wholeW || down * 2 < wholeH);
    // Only the pixels that can show (and two more each way, which smoothing reads) are converted
    // and scaled, when that is well under the whole: a part of a large picture in the view.
    QRect take(0, 0, int(w), int(h));
    if (bool invertible = false; !average) {
        const QTransform back = pixels.inverted(&invertible);
        const QRectF seen = back.mapRect(area & pixels.mapRect(QRectF(partX, partY, w, h)));
        if (invertible && std::isfinite(seen.left()) && std::isfinite(seen.right()) && std::isfinite(seen.top()) &&
            std::isfinite(seen.bottom())) {
            const QRect cut = QRect(QPoint(int(std::max(0.0, std::floor(seen.left() - partX) - 2)),
                                           int(std::max(0.0, std::floor(seen.top() - partY) - 2))),
                                    QPoint(int(std::min(double(w), std::ceil(seen.right() - partX) + 2)) - 1,
                                           int(std::min(double(h), std::ceil(seen.bottom() - partY) + 2)) - 1)) &
                              take;
            if (!cut.isEmpty() && int64_t(cut.width()) * cut.height() * 2 < int64_t(w) * h)
                take = cut;
        }
    }
    const size_t stride = size_t(w) * size_t(bpp);
    const uint8_t* first = src + size_t(take.y()) * stride + size_t(take.x()) * size_t(bpp);
    QImage image;
    // Recorded BGRA is ARGB32 in memory on a little-endian machine, and recorded gray is
    // Grayscale8 anywhere: the record's pixels are drawn where they lie (read-only), not copied.
    const bool gray = format == PixelFormatGray8;
    const bool inPlace =
        gray || (Q_BYTE_ORDER == Q_LITTLE_ENDIAN && reinterpret_cast<uintptr_t>(src) % alignof(QRgb) == 0);
    // Opaque pixels are taken as RGB32, the same bytes: Qt scales and draws those directly, where
    // ARGB32 is first copied into a premultiplied image.
    if (gray)
        image = QImage(first, take.width(), take.height(), qsizetype(stride), QImage::Format_Grayscale8);
    else if (inPlace)
        image = QImage(first, take.width(), take.height(), qsizetype(stride),
                       PartOpaque(first, take.width(), take.height(), stride) ? QImage::Format_RGB32
                                                                                 : QImage::Format_ARGB32);
    else
        image = QImage(take.width(), take.height(), QImage::Format_ARGB32);
    if (image.isNull())
        return;
    for (int y = 0; y < take.height() && !inPlace; ++y) {
        auto* line = reinterpret_cast<QRgb*>(image.scanLine(y));
        const uint8_t* from = first + size_t(y) * stride;
        for (int x = 0; x < take.width(); ++x, from += 4)
            line[x] = qRgba(from[2], from[1], from[0], from[3]);
    }
    if (average) {
        const int sw = int(std::clamp(std::ceil(across * w / wholeW), 1.0, double(w)));
        const int sh = int(std::clamp(std::ceil(down * h / wholeH), 1.0, double(h)));
        const QImage reduced = image.scaled(sw, sh, Qt::IgnoreAspectRatio, Qt::SmoothTransformation);
        if (!reduced.isNull())
            image = reduced;
    }
    P->save();
    QTransform place = dest * World;
    // Straight images cover the whole pixels they touch, unsmoothed, as other readers draw them;
    // turned and skewed ones keep smoothed edges.
    bool worldInvertible = false, viewInvertible = false;
    const QTransform view = P->worldTransform().inverted(&worldInvertible) * P->deviceTransform();
    const QTransform fromDevice = view.inverted(&viewInvertible);
    if (QTransform snap; worldInvertible && viewInvertible && SnapImageToPixels(unit, snap)) {
        place = place * view * snap * fromDevice;
        P->setRenderHint(QPainter::Antialiasing, false);
    }
    P->setWorldTransform(QTransform::fromScale(1.0 / wholeW, 1.0 / wholeH) * place, false);
    P->setRenderHint(QPainter::SmoothPixmapTransform, smooth == 1);
    P->setOpacity(P->opacity() * opacity);
    const QRectF target(double(partX) + take.x(), double(partY) + take.y(), take.width(), take.height());
    if (image.width() == take.width() && image.height() == take.height())
        P->drawImage(target.topLeft(), image);
    else
        P->drawImage(target, image);
    P->restore();
}

// Gray pixels (W x H) averaged down to Out (SW x SH, SW <= W, SH <= H): each output pixel is the
// mean of the source area it covers, the pixels cut by its edges weighted by the part inside.
// One pass and one row of sums, where Qt would first widen the whole image to 32 bits a pixel.
void AverageGray(const uint8_t* Src, int W, int H, int SW, int SH, uint8_t* Out)
{
    struct TSpan {
        int First = 0;
        int Last = 0; // inclusive
        float FirstWeight = 0;
        float LastWeight = 0;
    };
    auto spans = [](int Size, int Count) {
        std::vector<TSpan> out(static_cast<size_t>(Count));
        const double step = double(Size) / Count;
        for (int i = 0; i < Count; ++i) {
            const double a = i * step, b = std::min(double(Size), (i + 1) * step);
            TSpan& s = out[size_t(i)];
            s.First = std::min(Size - 1, int(a));
            s.Last = std::max(s.First, std::min(Size - 1, int(std::ceil(b)) - 1));
            s.FirstWeight = float(std::min(b, s.First + 1.0) - a);
            s.LastWeight = s.Last > s.First ? float(b - s.Last) : s.FirstWeight;
        }
        return out;
    };
    const std::vector<TSpan> across = spans(W, SW), down = spans(H, SH);
    const float cellW = float(double(W) / SW), cellH = float(double(H) / SH);
    std::vector<float> sums(static_cast<size_t>(SW));
    for (int oy = 0; oy < SH; ++oy) {
        std::fill(sums.begin(), sums.end(), 0.0f);
        const TSpan& v = down[size_t(oy)];
        for (int sy = v.First; sy <= v.Last; ++sy) {
            const float wy = sy == v.First ? v.FirstWeight : sy == v.Last ? v.LastWeight : 1.0f;
            const uint8_t* row = Src + size_t(sy) * size_t(W);
            for (int ox = 0; ox < SW; ++ox) {
                const TSpan& h = across[size_t(ox)];
                float sum = h.FirstWeight * row[h.First];
                for (int sx = h.First + 1; sx < h.Last; ++sx)
                    sum += row[sx];
                if (h.Last > h.First)
                    sum += h.LastWeight * row[h.Last];
                sums[size_t(ox)] += wy * sum;
            }
        }
        uint8_t* out = Out + size_t(oy) * size_t(SW);
        const float area = cellW * cellH;
        for (int ox = 0; ox < SW; ++ox)
            out[ox] = uint8_t(std::clamp(std::lround(sums[size_t(ox)] / area), 0L, 255L));
    }
}

using TCellEntry = TGPMetafile::TCellEntry;

// What the walks of one check or play share: the cells (found while checking, looked up while
// playing) and the tiles rendered so far.
struct TWalkShared {
    std::vector<TCellEntry>& Cells;
    // Filled in body order while checking.
    std::vector<TGPMetafile::TShapeEntry>& Shapes;
    bool Checking;
    std::map<std::tuple<int, int, int>, QImage> Tiles;
    int64_t TileBudget = kMaxKeptTilePixels;
    int64_t RenderBudget = kMaxTileRenderWork;
    // The page's image scale record, when met (0 before).
    float ImageScale = 0;
    // The page's picture area record, when met.
    bool HasPictureArea = false;
    float PictureArea[4] = {0, 0, 0, 0};
};

bool Walk(const uint8_t* Body, size_t From, size_t To, uint16_t Version, QPainter* Root,
          const QTransform& Base, TWalkShared& Shared, int Context, int Depth, size_t* Records);

bool Finite(const TGPMatrix& M)
{
    return std::all_of(std::begin(M.E), std::end(M.E), [](float V) { return std::isfinite(V); });
}

bool SoundCell(const TGPCell& C)
{
    auto positive = [](float V) { return std::isfinite(V) && V > 0; };
    return std::isfinite(C.X) && std::isfinite(C.Y) && positive(C.Width) && positive(C.Height) && positive(C.XStep) &&
           positive(C.YStep) && Finite(C.Matrix);
}

// Grid positions along one axis that reach into a step: a box of Size over steps of Step.
int Copies(float Size, float Step)
{
    return std::min(int(std::min(std::ceil(double(Size) / Step - 1e-6), 1e6)), TGPGraphics::kMaxCellCopies);
}

// One step of the cell's grid as an image of W × H pixels: every grid position whose box reaches
// into the step is drawn there, so the image repeats seamlessly.
QImage RenderTile(const uint8_t* Body, uint16_t Version, const QPainter& Like, TWalkShared& Shared,
                  int Id, int Depth, int W, int H)
{
    const TCellEntry e = Shared.Cells[size_t(Id)];
    const TGPCell& c = e.Cell;
    const int across = Copies(c.Width, c.XStep), down = Copies(c.Height, c.YStep);
    const int64_t work = int64_t(W) * H + int64_t(across) * down * kTileCopyWork;
    if (work > Shared.RenderBudget)
        return QImage();
    Shared.RenderBudget -= work;
    QImage tile(W, H, QImage::Format_ARGB32_Premultiplied);
    if (tile.isNull())
        return tile;
    tile.fill(0);
    QPainter painter(&tile);
    painter.setRenderHints(Like.renderHints());
    const QTransform toTile = QTransform::fromTranslate(-c.X, -c.Y) * QTransform::fromScale(W / c.XStep, H / c.YStep);
    // Later grid positions are drawn over earlier ones, rows upwards in pattern space (downwards
    // in cell space).
    for (int j = 0; j > -down; --j)
        for (int i = 1 - across; i <= 0; ++i) {
            const QTransform t = QTransform::fromTranslate(double(i) * c.XStep, double(j) * c.YStep) * toTile;
            painter.save();
            painter.setWorldTransform(t);
            painter.setClipRect(QRectF(c.X, c.Y, c.Width, c.Height));
            Walk(Body, e.Begin, e.End, Version, &painter, t, Shared, Id, Depth + 1, nullptr);
            painter.restore();
        }
    return tile;
}

// Grid positions drawn one by one at most, in place of a tile.
constexpr int kMaxCellsInPlace = 64;

// Path (world space of P, which ToWorld maps to P's device) filled with the cell drawn at each
// grid position it reaches, under ToDevice (cell space to P's device); false, with nothing drawn,
// when that takes more positions than kMaxCellsInPlace or more work than the budget left.
bool DrawCellsInPlace(QPainter& P, const uint8_t* Body, uint16_t Version, TWalkShared& Shared, int Id, int Depth,
                      const QTransform& ToDevice, const QTransform& ToWorld, const QPainterPath& Path)
{
    const TCellEntry e = Shared.Cells[size_t(Id)];
    const TGPCell& c = e.Cell;
    const QPaintDevice* dev = P.device();
    bool invertible = false;
    const QTransform fromDevice = ToDevice.inverted(&invertible);
    if (!dev || !invertible)
        return false;
    QRectF reach = ToWorld.mapRect(Path.boundingRect()) & QRectF(0, 0, dev->width(), dev->height());
    if (P.hasClipping())
        reach &= P.deviceTransform().mapRect(P.clipBoundingRect());
    if (reach.isEmpty())
        return true;
    const QRectF cell = fromDevice.mapRect(reach);
    const double i0 = std::floor((cell.left() - c.X - c.Width) / c.XStep), i1 = std::ceil((cell.right() - c.X) / c.XStep);
    const double j0 = std::floor((cell.top() - c.Y - c.Height) / c.YStep), j1 = std::ceil((cell.bottom() - c.Y) / c.YStep);
    if (!std::isfinite(i0) || !std::isfinite(i1) || !std::isfinite(j0) || !std::isfinite(j1) ||
        (i1 - i0 + 1) * (j1 - j0 + 1) > kMaxCellsInPlace)
        return false;
    const int64_t work = int64_t(reach.width() * reach.height()) + int64_t((i1 - i0 + 1) * (j1 - j0 + 1)) * kTileCopyWork;
    if (work > Shared.RenderBudget)
        return false;
    Shared.RenderBudget -= work;
    P.save();
    QPainterPath cut;
    P.setClipPath(NearDevice(P, Path, cut), Qt::IntersectClip);
    // Later grid positions over earlier ones, rows upwards in pattern space.
    for (double j = j1; j >= j0; --j)
        for (double i = i0; i <= i1; ++i) {
            const QTransform t = QTransform::fromTranslate(i * c.XStep, j * c.YStep) * ToDevice;
            P.save();
            P.setWorldTransform(t);
            P.setClipRect(QRectF(c.X, c.Y, c.Width, c.Height), Qt::IntersectClip);
            Walk(Body, e.Begin, e.End, Version, &P, t, Shared, Id, Depth + 1, nullptr);
            P.restore();
        }
    P.restore();
    return true;
}

// Path (world space of P) filled with the cell's tile repeated under the cell's matrix.
void FillWithCell(QPainter& P, const uint8_t* Body, uint16_t Version, TWalkShared& Shared, int Id,
                  int Depth, float Dx, float Dy, const QTransform& World, const QTransform& Base,
                  const QPainterPath& Path)
{
    const TGPCell& c = Shared.Cells[size_t(Id)].Cell;
    const TGPMatrix& m = c.Matrix;
    const QTransform toDevice =
        QTransform(m.E[0], m.E[1], m.E[2], m.E[3], double(m.E[4]) + Dx, double(m.E[5]) + Dy) * Base;
    // The tile takes the painter's scale along each cell axis, within the pixel cap.
    double w = c.XStep * std::hypot(toDevice.m11(), toDevice.m12());
    double h = c.YStep * std::hypot(toDevice.m21(), toDevice.m22());
    if (!std::isfinite(w) || !std::isfinite(h))
        return;
    w = std::max(w, 1.0), h = std::max(h, 1.0);
    const double fit = std::min(1.0, std::sqrt(double(TGPGraphics::kMaxCellPixels) / (w * h)));
    // A step too large for a tile at the painter's scale would be drawn blurred: the cell is
    // drawn instead at each of the few grid positions the filled part reaches.
    if (fit < 1 && DrawCellsInPlace(P, Body, Version, Shared, Id, Depth, toDevice, World * Base, Path))
        return;
    const int W = int(std::clamp(std::lround(w * fit), 1L, long(TGPGraphics::kMaxCellPixels)));
    const int H = int(std::clamp(std::lround(h * fit), 1L, long(TGPGraphics::kMaxCellPixels) / W));
    const auto key = std::make_tuple(Id, W, H);
    QImage tile;
    if (auto found = Shared.Tiles.find(key); found != Shared.Tiles.end()) {
        tile = found->second;
    } else {
        tile = RenderTile(Body, Version, P, Shared, Id, Depth, W, H);
        if (tile.isNull())
            return;
        if (int64_t(W) * H <= Shared.TileBudget) {
            Shared.TileBudget -= int64_t(W) * H;
            Shared.Tiles.emplace(key, tile);
        }
    }
    bool invertible = false;
    const QTransform fromWorld = (World * Base).inverted(&invertible);
    if (!invertible)
        return;
    QBrush brush(tile);
    brush.setTransform(QTransform::fromScale(c.XStep / W, c.YStep / H) * QTransform::fromTranslate(c.X, c.Y) *
                       toDevice * fromWorld);
    // The tile is sampled, never stepped: a rotated or rescaled grid keeps its edges.
    P.save();
    P.setRenderHint(QPainter::SmoothPixmapTransform, true);
    QPainterPath cut;
    P.fillPath(NearDevice(P, Path, cut), brush);
    P.restore();
}

// Walks the records between From and To once; without a painter it only checks (and, on the
// page, finds the cells). Answers false at the first fault.
bool Walk(const uint8_t* Body, size_t From, size_t To, uint16_t Version, QPainter* Root,
          const QTransform& Base, TWalkShared& Shared, int Context, int Depth, size_t* Records)
{
    TReader body(Body + From, To - From);
    std::vector<TCellEntry>& cells = Shared.Cells;
    QTransform world;
    struct TSaved {
        uint32_t Token;
        QTransform World;
        QPainter* Painter;
    };
    std::vector<TSaved> saves;
    // Held by pointer: each layer's painter points at the layer's images.
    std::vector<std::unique_ptr<TPlayLayer>> layers;
    QPainter* P = Root;
    QTransform base = Base;
    int64_t budget = kMaxLayerPixels;
    uint64_t imageBudget = TGPGraphics::kMaxPageImageBytes;
    size_t records = 0;
    // Moves on whenever a painter's clip may have changed: direct glyph fills keep what the clip
    // allows until then.
    uint64_t clipEpoch = 0;
    TGPDirectFill::TClip directClip;
    auto apply = [&]() {
        if (P)
            P->setWorldTransform(world * base);
    };
    // Saves above Keep end; each restores the painter that made it.
    auto dropSaves = [&](size_t Keep) {
        ++clipEpoch;
        while (saves.size() > Keep) {
            if (saves.back().Painter)
                saves.back().Painter->restore();
            saves.pop_back();
        }
    };
    // The page group is a layer beneath the others.
    bool pageGroup = false, pageGroupSeen = false;
    auto maxLayers = [&]() { return size_t(TGPGraphics::kMaxLayerDepth) + (pageGroup ? 1 : 0); };
    auto beginLayer = [&](std::unique_ptr<TPlayLayer> Layer, uint32_t Fill) {
        ++clipEpoch;
        layers.push_back(std::move(Layer));
        TPlayLayer& L = *layers.back();
        L.SaveBase = saves.size();
        L.Parent = P;
        L.ParentBase = base;
        if (P && OpenLayerImage(*P, world, base, budget, Fill, L.Mask ? L.MaskImage : L.ContentImage, L))
            L.Direct = false;
        if (!L.Direct) {
            P = L.Painter.get();
            base = L.Base;
        } else if (L.Mask) {
            P = nullptr; // the mask is not drawn
        }
    };
    auto endLayer = [&]() {
        TPlayLayer& L = *layers.back();
        dropSaves(L.SaveBase);
        L.Painter.reset();
        if (!L.Direct && L.Parent && !L.ContentImage.isNull()) {
            if (L.Mask && !L.Suspended)
                ApplyMask(L.MaskImage, L, L.ContentImage);
            L.Parent->save();
            L.Parent->setViewTransformEnabled(false);
            L.Parent->resetTransform();
            if (!L.Mask)
                L.Parent->setOpacity(L.Parent->opacity() * L.Opacity);
            L.Parent->drawImage(L.Area.topLeft(), L.ContentImage);
            L.Parent->restore();
        }
        budget += L.Pixels;
        P = L.Parent;
        base = L.ParentBase;
        layers.pop_back();
        apply();
    };
    bool ok = true;
    while (ok && !body.AtEnd()) {
        const size_t recordStart = From + body.Pos();
        const uint8_t op = body.U8();
        const uint32_t len = body.U32();
        if (!body.Ok() || len > body.Left())
            return false;
        const size_t start = From + body.Pos();
        TReader r(Body + start, len);
        body.Skip(len);
        ++records;
        if (op >= opBeginMask && op <= opBeginGroup && Version < kLayerVersion)
            return false;
        if (op == opDrawImage && Version < kImageVersion)
            return false;
        if (op >= opBeginCell && op <= opFillCell && Version < kCellVersion)
            return false;
        if ((op == opPageGroup || op == opSuspendMask || op == opResumeMask) && Version < kPageGroupVersion)
            return false;
        if ((op == opBlendMode || op == opMaskBox) && Version < kBlendVersion)
            return false;
        if ((op == opDefineShape || op == opFillShape) && Version < kShapeVersion)
            return false;
        if ((op == opDefineCompactShape || op == opFillCompactShapes) && Version < kCompactShapeVersion)
            return false;
        if (op == opImageScale && Version < kImageScaleVersion)
            return false;
        if ((op == opPictureArea || op == opDrawImagePart) && Version < kPictureAreaVersion)
            return false;
        switch (op) {
        case opPictureArea: {
            // Said once, on the page; it changes nothing drawn.
            float a[4];
            for (float& v : a)
                v = r.F32();
            if (!r.Ok() || !r.AtEnd() || Context >= 0 || !(a[0] <= a[2] && a[1] <= a[3]) ||
                (Shared.Checking && Shared.HasPictureArea)) {
                ok = false;
                break;
            }
            Shared.HasPictureArea = true;
            std::copy(std::begin(a), std::end(a), std::begin(Shared.PictureArea));
            break;
        }
        case opImageScale: {
            // Said once, on the page; it changes nothing drawn.
            const float scale = r.F32();
            if (!r.Ok() || !r.AtEnd() || Context >= 0 || !(scale > 0 && scale <= kMaxImageScale) ||
                (Shared.Checking && Shared.ImageScale > 0)) {
                ok = false;
                break;
            }
            Shared.ImageScale = scale;
            break;
        }
        case opBeginCell: {
            TGPCell c;
            c.X = r.F32(), c.Y = r.F32(), c.Width = r.F32(), c.Height = r.F32();
            c.XStep = r.F32(), c.YStep = r.F32();
            c.Matrix = ReadMatrix(r);
            if (!r.Ok() || !r.AtEnd() || !SoundCell(c)) {
                ok = false;
                break;
            }
            size_t after = 0;
            if (Shared.Checking) {
                if (Depth >= TGPGraphics::kMaxCellDepth) {
                    ok = false;
                    break;
                }
                // The matching end: cells begun in between end first.
                const size_t cellBegin = start + len;
                TReader scan(Body + cellBegin, To - cellBegin);
                size_t end = 0;
                for (int nest = 0; !scan.AtEnd();) {
                    const size_t at = cellBegin + scan.Pos();
                    const uint8_t o = scan.U8();
                    const uint32_t l = scan.U32();
                    if (!scan.Ok() || l > scan.Left())
                        break;
                    scan.Skip(l);
                    if (o == opBeginCell) {
                        ++nest;
                    } else if (o == opEndCell && nest-- == 0) {
                        if (l == 0)
                            end = at;
                        break;
                    }
                }
                if (end == 0) {
                    ok = false;
                    break;
                }
                const int id = int(cells.size());
                after = end + 5;
                cells.push_back({recordStart, cellBegin, end, after, Context, c});
                size_t inner = 0;
                if (!Walk(Body, cellBegin, end, Version, nullptr, QTransform(), Shared, id, Depth + 1, &inner)) {
                    ok = false;
                    break;
                }
                records += inner;
            } else {
                auto it = std::lower_bound(cells.begin(), cells.end(), recordStart,
                                           [](const TCellEntry& E, size_t At) { return E.Record < At; });
                if (it == cells.end() || it->Record != recordStart) {
                    ok = false;
                    break;
                }
                after = it->After;
            }
            body.Skip(after - (From + body.Pos()));
            continue;
        }
        case opEndCell:
            // Only an end that matches no begin is met here.
            ok = false;
            break;
        case opFillCell: {
            const uint32_t id = r.U32();
            const float dx = r.F32(), dy = r.F32();
            QPainterPath path;
            ReadPath(r, P ? &path : nullptr);
            if (!r.Ok() || id >= cells.size() || cells[id].Parent != Context || cells[id].After > recordStart) {
                ok = false;
                break;
            }
            if (P)
                FillWithCell(*P, Body, Version, Shared, int(id), Depth, dx, dy, world, base, path);
            break;
        }
        case opSetWorld:
        case opMultiplyWorld: {
            const QTransform m = ToQt(ReadMatrix(r));
            if (r.Ok()) {
                world = op == opSetWorld ? m : m * world;
                apply();
            }
            break;
        }
        case opTranslateWorld: {
            const float dx = r.F32(), dy = r.F32();
            if (r.Ok()) {
                world = QTransform::fromTranslate(dx, dy) * world;
                apply();
            }
            break;
        }
        case opSave: {
            const uint32_t token = r.U32();
            if (!r.Ok() || saves.size() >= size_t(TGPMetafile::kMaxSaveDepth)) {
                ok = false;
                break;
            }
            saves.push_back({token, world, P});
            if (P)
                P->save();
            break;
        }
        case opRestore: {
            const uint32_t token = r.U32();
            auto it = std::find_if(saves.begin(), saves.end(), [&](const TSaved& s) { return s.Token == token; });
            if (r.Ok() && it != saves.end()) {
                const size_t keep = size_t(it - saves.begin());
                // A layer ends before any save older than it is restored.
                if (!layers.empty() && keep < layers.back()->SaveBase) {
                    ok = false;
                    break;
                }
                world = it->World;
                dropSaves(keep);
                apply();
            }
            break;
        }
        case opClipPath: {
            const uint8_t mode = r.U8();
            QPainterPath path;
            ReadPath(r, P ? &path : nullptr);
            if (mode > CombineModeIntersect)
                r.Fail();
            QPainterPath cut;
            if (r.Ok() && P)
                P->setClipPath(NearDevice(*P, path, cut), mode == CombineModeReplace ? Qt::ReplaceClip : Qt::IntersectClip);
            ++clipEpoch;
            break;
        }
        case opFillPath: {
            const uint32_t color = r.U32();
            QPainterPath path;
            ReadPath(r, P ? &path : nullptr);
            QPainterPath cut;
            if (r.Ok() && P)
                P->fillPath(NearDevice(*P, path, cut), ToColor(color));
            break;
        }
        case opDefineShape:
        case opDefineCompactShape: {
            if (op == opDefineShape)
                ReadPath(r, nullptr);
            else if (len == 0 || (Body[start] & ~1) != kCompactShapeFlag)
                r.Fail();
            else
                DecodeCompactShape(r, [](uint8_t, bool, double, double) {});
            if (r.Ok() && Shared.Checking)
                Shared.Shapes.push_back({start, len});
            break;
        }
        case opFillShape:
        case opFillCompactShapes: {
            const bool compact = op == opFillCompactShapes;
            const uint32_t color = r.U32();
            double m[6];
            for (int i = 0; i < 4; ++i)
                m[i] = r.F64();
            if (!r.Ok() || r.Left() == 0 || (!compact && r.Left() % 20 != 0))
                r.Fail();
            TPlacementCursor at;
            const QBrush brush(ToColor(color));
            // One path for the run: its memory is kept from shape to shape.
            QPainterPath path;
            std::optional<TGPDirectFill> direct;
            if (P)
                direct.emplace(*P, directClip, clipEpoch);
            while (r.Ok() && r.Left() > 0) {
                const uint32_t shape = ReadPlacement(r, compact, at, m);
                if (shape >= Shared.Shapes.size())
                    r.Fail();
                if (r.Ok() && P) {
                    const TGPMetafile::TShapeEntry& e = Shared.Shapes[shape];
                    if (direct->Ready() && FillShapeDirect(*direct, Body + e.Path, e.Length, m, color))
                        continue;
                    path.clear();
                    ShapePath(Body + e.Path, e.Length, m, path);
                    // A glyph set at a huge size reaches as far as a damaged path does.
                    QPainterPath cut;
                    P->fillPath(NearDevice(*P, path, cut), brush);
                }
            }
            break;
        }
        case opDrawPath: {
            QPen pen;
            float width = 0;
            ReadPen(r, P ? &pen : nullptr, &width);
            QPainterPath path;
            ReadPath(r, P ? &path : nullptr);
            if (!r.Ok() || !P)
                break;
            // A pen wider than Qt takes draws the same stroke at half that width, the path
            // shrunk to match and the painter scaled back up.
            std::optional<TPainterSave> scaled;
            if (width >= kQtPenWidths) {
                const double k = width / (kQtPenWidths / 2);
                path = QTransform::fromScale(1 / k, 1 / k).map(path);
                scaled.emplace(*P);
                P->scale(k, k);
            }
            // Onto pixels, the thinnest line is a hairline, and so is a thin one along the pixel
            // axes, as other readers draw them; thin slanted lines keep their faint coverage,
            // and other devices draw their own thinnest lines.
            const double stretch = PenStretch(P->deviceTransform());
            // What lies far past the device is cut away before the stroker sees it.
            if (const QRectF bounds = DeviceBounds(*P); !bounds.isEmpty()) {
                QPainterPath cut;
                if (CutStrokeToDevice(path, P->deviceTransform(), bounds, pen, cut))
                    path = std::move(cut);
            }
            if (P->paintEngine() && P->paintEngine()->type() == QPaintEngine::Raster &&
                (pen.isCosmetic() || (pen.widthF() * stretch < 1 && AlongPixelAxes(path, P->deviceTransform()))))
                StrokeHairline(*P, path, pen, stretch);
            else
                P->strokePath(path, pen);
            break;
        }
        case opFillRect: {
            const uint32_t color = r.U32();
            const float x = r.F32(), y = r.F32(), w = r.F32(), h = r.F32();
            if (r.Ok() && P)
                P->fillRect(QRectF(x, y, w, h), ToColor(color));
            break;
        }
        case opDrawImage:
        case opDrawImagePart:
            ReadImage(r, P, world * base, imageBudget, op == opDrawImagePart);
            break;
        case opSmoothing: {
            const uint32_t mode = r.U32();
            // High quality smooths as anti-aliasing does; the other modes draw hard edges.
            if (r.Ok() && P)
                P->setRenderHint(QPainter::Antialiasing,
                                 mode == SmoothingModeHighQuality || mode == SmoothingModeAntiAlias || mode == 5);
            break;
        }
        case opTextHint: {
            const uint32_t hint = r.U32();
            if (r.Ok() && P)
                P->setRenderHint(QPainter::TextAntialiasing, hint >= TextRenderingHintAntiAliasGridFit);
            break;
        }
        case opInterpolation: {
            const uint32_t mode = r.U32();
            if (r.Ok() && P)
                P->setRenderHint(QPainter::SmoothPixmapTransform, mode != 5);
            break;
        }
        case opMaskBox: {
            QPainterPath path;
            ReadPath(r, &path);
            if (!r.Ok() || layers.empty() || !layers.back()->Mask || layers.back()->Content || layers.back()->HasBox) {
                ok = false;
                break;
            }
            layers.back()->HasBox = true;
            layers.back()->Box = (world * base).map(path);
            break;
        }
        case opBlendMode: {
            static constexpr QPainter::CompositionMode kModes[kBlendModeCount] = {
                QPainter::CompositionMode_SourceOver, QPainter::CompositionMode_Multiply,
                QPainter::CompositionMode_Screen,     QPainter::CompositionMode_Overlay,
                QPainter::CompositionMode_Darken,     QPainter::CompositionMode_Lighten,
                QPainter::CompositionMode_ColorDodge, QPainter::CompositionMode_ColorBurn,
                QPainter::CompositionMode_HardLight,  QPainter::CompositionMode_SoftLight,
                QPainter::CompositionMode_Difference, QPainter::CompositionMode_Exclusion};
            const uint8_t mode = r.U8();
            if (!r.Ok() || mode >= kBlendModeCount)
                ok = false;
            else if (P)
                P->setCompositionMode(kModes[mode]);
            break;
        }
        case opPixelOffset:
        case opTextContrast:
        case opPageUnit:
            // Kept for the record; Qt's anti-aliased geometry already samples pixel centres.
            r.U32();
            break;
        case opBeginMask: {
            const uint8_t kind = r.U8();
            const uint32_t backdrop = r.U32();
            const uint8_t transfer = r.U8();
            auto layer = std::make_unique<TPlayLayer>();
            if (transfer == 1)
                for (uint8_t& t : layer->Transfer)
                    t = r.U8();
            layer->HasTransfer = transfer == 1;
            if (!r.Ok() || transfer > 1 || kind > MaskKindAlpha || layers.size() >= maxLayers()) {
                ok = false;
                break;
            }
            layer->Mask = true;
            layer->Kind = kind;
            layer->Backdrop = kind == MaskKindAlpha ? 0u : (backdrop | 0xFF000000u);
            // Outside what the mask draws its backdrop decides: its luminosity, or no coverage.
            beginLayer(std::move(layer), kind == MaskKindAlpha ? 0u : (backdrop | 0xFF000000u));
            break;
        }
        case opBeginContent: {
            if (layers.empty() || !layers.back()->Mask || layers.back()->Content) {
                ok = false;
                break;
            }
            TPlayLayer& L = *layers.back();
            dropSaves(L.SaveBase);
            L.Content = true;
            L.Painter.reset();
            if (!L.Direct && !L.MaskImage.isNull())
                L.MaskImage = MaskCoverage(L.MaskImage, L.Kind);
            if (!L.Direct && L.Parent &&
                OpenLayerImage(*L.Parent, world, L.ParentBase, budget, 0, L.ContentImage, L)) {
                P = L.Painter.get();
                base = L.Base;
            } else {
                // No room for the content: it is drawn unmasked.
                L.Direct = true;
                P = L.Parent;
                base = L.ParentBase;
            }
            apply();
            break;
        }
        case opSuspendMask:
        case opResumeMask: {
            const bool suspend = op == opSuspendMask;
            if (layers.empty() || !layers.back()->Mask || !layers.back()->Content ||
                layers.back()->Suspended == suspend) {
                ok = false;
                break;
            }
            // What the layer holds is composed now, masked unless a suspension drew it, and the
            // layer starts empty again under the same clip and transform.
            TPlayLayer& L = *layers.back();
            if (!L.Direct && L.Parent && !L.ContentImage.isNull()) {
                if (suspend)
                    ApplyMask(L.MaskImage, L, L.ContentImage);
                L.Parent->save();
                L.Parent->setViewTransformEnabled(false);
                L.Parent->resetTransform();
                L.Parent->drawImage(L.Area.topLeft(), L.ContentImage);
                L.Parent->restore();
                L.ContentImage.fill(0);
            }
            L.Suspended = suspend;
            break;
        }
        case opPageGroup: {
            const uint8_t on = r.U8();
            // Once, before any other layer.
            if (!r.Ok() || on > 1 || pageGroupSeen || !layers.empty()) {
                ok = false;
                break;
            }
            pageGroupSeen = true;
            if (on) {
                pageGroup = true;
                beginLayer(std::make_unique<TPlayLayer>(), 0);
            }
            break;
        }
        case opBeginGroup: {
            const float opacity = r.F32();
            if (!r.Ok() || opacity < 0 || opacity > 1 || layers.size() >= maxLayers()) {
                ok = false;
                break;
            }
            auto layer = std::make_unique<TPlayLayer>();
            layer->Opacity = opacity;
            beginLayer(std::move(layer), 0);
            break;
        }
        case opEndLayer:
            if (layers.empty() || (layers.back()->Mask && !layers.back()->Content)) {
                ok = false;
                break;
            }
            endLayer();
            break;
        default:
            return false;
        }
        ok = ok && r.Ok() && r.AtEnd();
    }
    if (!layers.empty())
        ok = false;
    // Unwound innermost first, so every painter's saves are restored before it ends.
    while (!layers.empty()) {
        dropSaves(layers.back()->SaveBase);
        layers.back()->Painter.reset();
        layers.pop_back();
    }
    dropSaves(0);
    if (Records)
        *Records = records;
    return ok;
}

} // namespace

void TGPMatrix::Prepend(const TGPMatrix& M)
{
    const float* a = M.E;
    const float* b = E;
    const TGPMatrix r(a[0] * b[0] + a[1] * b[2], a[0] * b[1] + a[1] * b[3], a[2] * b[0] + a[3] * b[2],
                      a[2] * b[1] + a[3] * b[3], a[4] * b[0] + a[5] * b[2] + b[4], a[4] * b[1] + a[5] * b[3] + b[5]);
    *this = r;
}

void TGPPath::Reach(float X, float Y)
{
    if (FNewFigure || FPoints.empty()) {
        FPoints.push_back({X, Y, PathPointTypeStart});
        FNewFigure = false;
    } else if (FPoints.back().X != X || FPoints.back().Y != Y) {
        FPoints.push_back({X, Y, PathPointTypeLine});
    }
}

void TGPPath::AddLine(float X1, float Y1, float X2, float Y2)
{
    Reach(X1, Y1);
    FPoints.push_back({X2, Y2, PathPointTypeLine});
}

void TGPPath::AddBezier(float X1, float Y1, float X2, float Y2, float X3, float Y3, float X4, float Y4)
{
    Reach(X1, Y1);
    FPoints.push_back({X2, Y2, PathPointTypeBezier});
    FPoints.push_back({X3, Y3, PathPointTypeBezier});
    FPoints.push_back({X4, Y4, PathPointTypeBezier});
}

void TGPPath::AddRectangle(float X, float Y, float Width, float Height)
{
    StartFigure();
    AddLine(X, Y, X + Width, Y);
    AddLine(X + Width, Y, X + Width, Y + Height);
    AddLine(X + Width, Y + Height, X, Y + Height);
    CloseFigure();
}

bool TGPPath::IsAxisRectangle(const TGPMatrix& World, double Box[4]) const
{
    size_t n = FPoints.size();
    if (n < 4 || n > 5)
        return false;
    const float* m = World.E;
    double x[5], y[5];
    for (size_t i = 0; i < n; ++i) {
        const uint8_t type = FPoints[i].Type & ~PathPointTypeCloseSubpath;
        if (type != (i == 0 ? PathPointTypeStart : PathPointTypeLine) ||
            (i + 1 < n && (FPoints[i].Type & PathPointTypeCloseSubpath)))
            return false;
        x[i] = double(m[0]) * FPoints[i].X + double(m[2]) * FPoints[i].Y + m[4];
        y[i] = double(m[1]) * FPoints[i].X + double(m[3]) * FPoints[i].Y + m[5];
    }
    // A fifth point only returns to the first.
    if (n == 5 && (std::abs(x[4] - x[0]) > 1e-3 || std::abs(y[4] - y[0]) > 1e-3))
        return false;
    n = 4;
    const double x0 = std::min({x[0], x[1], x[2], x[3]}), x1 = std::max({x[0], x[1], x[2], x[3]});
    const double y0 = std::min({y[0], y[1], y[2], y[3]}), y1 = std::max({y[0], y[1], y[2], y[3]});
    if (!(x1 - x0 > 1e-3) || !(y1 - y0 > 1e-3) ||
        std::max({std::abs(x0), std::abs(x1), std::abs(y0), std::abs(y1)}) > 1e9)
        return false;
    auto at = [](double V, double A, double B) { return std::abs(V - A) <= 1e-3 || std::abs(V - B) <= 1e-3; };
    for (size_t i = 0; i < n; ++i) {
        const size_t j = (i + 1) % n;
        // Every point a corner, every side along an axis.
        if (!at(x[i], x0, x1) || !at(y[i], y0, y1) || (std::abs(x[i] - x[j]) > 1e-3) == (std::abs(y[i] - y[j]) > 1e-3))
            return false;
    }
    Box[0] = x0, Box[1] = y0, Box[2] = x1, Box[3] = y1;
    return true;
}

void TGPPath::CloseFigure()
{
    if (!FPoints.empty() && !FNewFigure)
        FPoints.back().Type |= PathPointTypeCloseSubpath;
    FNewFigure = true;
}

TGPGraphics::TGPGraphics(float FrameWidth, float FrameHeight, TGPEmfType Kind)
    : FFrameWidth(FrameWidth), FFrameHeight(FrameHeight), FKind(Kind)
{
}

void TGPGraphics::Begin(uint8_t Op)
{
    // Shapes defined while a run of fills is open go before it: the run goes on after them.
    if (!FRun.empty() && Op != opDefineShape && Op != opDefineCompactShape)
        FlushRun();
    FBody.push_back(Op);
    FRecordStart = FBody.size();
    PutU32(0);
}

bool TGPGraphics::End()
{
    // A page past the readable size keeps what it had; later records are dropped. The records
    // that close an open layer are never dropped: room for those is kept.
    const uint8_t op = FBody[FRecordStart - 1];
    const bool closesLayer = ((op == opEndLayer || op == opBeginContent || op == opResumeMask) && !FLayers.empty()) ||
                             (op == opEndCell && !FCells.empty());
    if (!closesLayer && FBody.size() + FRun.size() > TGPMetafile::kMaxBodyLength - kLayerSlack) {
        FBody.truncate(FRecordStart - 1);
        return false;
    }
    const uint32_t len = uint32_t(FBody.size() - FRecordStart - 4);
    for (int i = 0; i < 4; ++i)
        FBody[FRecordStart + i] = uint8_t(len >> (8 * i));
    return true;
}

uint32_t TGPGraphics::BeginMaskLayer(TGPMaskKind Kind, TGPARGB Backdrop, const uint8_t* Transfer,
                                     std::optional<TGPBlendMode> Compose)
{
    if (FLayers.size() >= size_t(kMaxLayerDepth))
        return 0;
    // The layer beneath composes the layer in its own mode.
    const TGPBlendMode outside = FBlend;
    if (Compose && *Compose != outside)
        SetBlendMode(*Compose);
    Begin(opBeginMask);
    PutU8(Kind);
    PutU32(Backdrop);
    PutU8(Transfer ? 1 : 0);
    if (Transfer)
        FBody.append(Transfer, 256);
    if (!End()) {
        if (FBlend != outside)
            SetBlendMode(outside);
        return 0;
    }
    FLayers.push_back({FNextLayer, FSaved.size(), true, false, FCells.size()});
    FLayers.back().ParentBlend = std::exchange(FBlend, BlendModeNormal);
    FLayers.back().RestoreBlend = outside;
    return FNextLayer++;
}

bool TGPGraphics::BeginMaskedContent(uint32_t Layer)
{
    if (FLayers.size() <= LayerBase() || FLayers.back().Id != Layer || !FLayers.back().Mask || FLayers.back().Content)
        return false;
    Begin(opBeginContent);
    if (!End())
        return false;
    FSaved.resize(std::min(FSaved.size(), FLayers.back().SaveBase));
    FLayers.back().Content = true;
    // The content has a painter of its own.
    FBlend = BlendModeNormal;
    return true;
}

bool TGPGraphics::SetMaskBox(uint32_t Layer, const TGPPath& Path)
{
    if (FLayers.size() <= LayerBase() || FLayers.back().Id != Layer || !FLayers.back().Mask ||
        FLayers.back().Content || FLayers.back().Boxed)
        return false;
    Begin(opMaskBox);
    PutPath(Path);
    if (!End())
        return false;
    FLayers.back().Boxed = true;
    return true;
}

void TGPGraphics::BeginPageGroup()
{
    if (FPageGroupSwitch || !FLayers.empty() || !FCells.empty())
        return;
    Begin(opPageGroup);
    const size_t at = FBody.size();
    PutU8(0);
    if (End())
        FPageGroupSwitch = at;
}

uint32_t TGPGraphics::BeginGroupLayer(float Opacity)
{
    if (FLayers.size() >= size_t(kMaxLayerDepth))
        return 0;
    Begin(opBeginGroup);
    PutF32(std::isfinite(Opacity) ? std::clamp(Opacity, 0.0f, 1.0f) : 1.0f);
    if (!End())
        return 0;
    FLayers.push_back({FNextLayer, FSaved.size(), false, false, FCells.size()});
    FLayers.back().ParentBlend = FLayers.back().RestoreBlend = std::exchange(FBlend, BlendModeNormal);
    return FNextLayer++;
}

bool TGPGraphics::SuspendMask(uint32_t Layer)
{
    if (FLayers.size() <= LayerBase() || FLayers.back().Id != Layer || !FLayers.back().Mask ||
        !FLayers.back().Content || FLayers.back().Suspended)
        return false;
    Begin(opSuspendMask);
    if (!End())
        return false;
    FLayers.back().Suspended = true;
    return true;
}

void TGPGraphics::ResumeMask(uint32_t Layer)
{
    if (FLayers.empty() || FLayers.back().Id != Layer || !FLayers.back().Suspended)
        return;
    Begin(opResumeMask);
    End();
    FLayers.back().Suspended = false;
}

void TGPGraphics::PopLayer()
{
    if (FLayers.back().Suspended) {
        Begin(opResumeMask);
        End();
        FLayers.back().Suspended = false;
    }
    // A mask whose content never began is given an empty content, so the record stays sound.
    if (FLayers.back().Mask && !FLayers.back().Content) {
        Begin(opBeginContent);
        End();
    }
    Begin(opEndLayer);
    End();
    FSaved.resize(std::min(FSaved.size(), FLayers.back().SaveBase));
    FBlend = FLayers.back().ParentBlend;
    const TGPBlendMode restore = FLayers.back().RestoreBlend;
    FLayers.pop_back();
    if (restore != FBlend)
        SetBlendMode(restore);
}

void TGPGraphics::EndLayer(uint32_t Layer)
{
    if (!IsLayerOpen(Layer))
        return;
    // A layer begun outside the cell being recorded outlives the cell.
    for (size_t i = 0; i < LayerBase(); ++i)
        if (FLayers[i].Id == Layer)
            return;
    while (FLayers.back().Id != Layer)
        PopLayer();
    PopLayer();
}

bool TGPGraphics::IsLayerOpen(uint32_t Layer) const
{
    return Layer != 0 &&
           std::any_of(FLayers.begin(), FLayers.end(), [Layer](const TLayer& L) { return L.Id == Layer; });
}

void TGPGraphics::PutU32(uint32_t V)
{
    const uint8_t bytes[4] = {uint8_t(V), uint8_t(V >> 8), uint8_t(V >> 16), uint8_t(V >> 24)};
    FBody.append(bytes, 4);
}

// Non-finite values would make the record unreadable; they become 0.
void TGPGraphics::PutF32(float V)
{
    PutU32(FloatBits(std::isfinite(V) ? V : 0.0f));
}

void TGPGraphics::PutMatrix(const TGPMatrix& M)
{
    for (float e : M.E)
        PutF32(e);
}

void TGPGraphics::PutPath(const TGPPath& Path)
{
    PutU8(Path.GetFillMode());
    PutU32(uint32_t(Path.Points().size()));
    for (const TGPPathPoint& p : Path.Points()) {
        PutU8(p.Type);
        PutF32(p.X);
        PutF32(p.Y);
    }
}

void TGPGraphics::SetU32(uint8_t Op, uint32_t V)
{
    Begin(Op);
    PutU32(V);
    End();
}

void TGPGraphics::SetWorldTransform(const TGPMatrix& M)
{
    FWorld = M;
    Begin(opSetWorld);
    PutMatrix(M);
    End();
}

void TGPGraphics::MultiplyWorldTransform(const TGPMatrix& M)
{
    FWorld.Prepend(M);
    Begin(opMultiplyWorld);
    PutMatrix(M);
    End();
}

void TGPGraphics::TranslateWorldTransform(float Dx, float Dy)
{
    FWorld.Prepend(TGPMatrix(1, 0, 0, 1, Dx, Dy));
    Begin(opTranslateWorld);
    PutF32(Dx);
    PutF32(Dy);
    End();
}

uint32_t TGPGraphics::Save()
{
    const uint32_t token = FNextToken++;
    // Beyond the reader's depth the save is not recorded; its restore then finds no token.
    if (FSaved.size() >= size_t(TGPMetafile::kMaxSaveDepth))
        return 0;
    FSaved.push_back({token, FWorld, FClip, FBlend});
    SetU32(opSave, token);
    return token;
}

void TGPGraphics::Restore(uint32_t Token)
{
    auto it = std::find_if(FSaved.begin(), FSaved.end(), [&](const TSaved& s) { return s.Token == Token; });
    if (it == FSaved.end())
        return;
    const size_t index = size_t(it - FSaved.begin());
    while (FLayers.size() > LayerBase() && FLayers.back().SaveBase > index)
        PopLayer();
    it = FSaved.begin() + std::ptrdiff_t(index);
    FWorld = it->World;
    FClip = it->Clip;
    FBlend = it->Blend;
    FSaved.erase(it, FSaved.end());
    SetU32(opRestore, Token);
}

int TGPGraphics::BeginCell(const TGPCell& Cell)
{
    if (!SoundCell(Cell) || FCells.size() >= size_t(kMaxCellDepth))
        return -1;
    Begin(opBeginCell);
    for (float v : {Cell.X, Cell.Y, Cell.Width, Cell.Height, Cell.XStep, Cell.YStep})
        PutF32(v);
    PutMatrix(Cell.Matrix);
    if (!End())
        return -1;
    FCells.push_back({FNextCell, FWorld, std::move(FSaved), FClip, FLayers.size(), FBlend});
    FSaved.clear();
    FWorld = TGPMatrix();
    FClip = TClipBounds();
    FBlend = BlendModeNormal;
    return FNextCell++;
}

void TGPGraphics::EndCell()
{
    if (FCells.empty())
        return;
    while (FLayers.size() > FCells.back().LayerBase)
        PopLayer();
    Begin(opEndCell);
    End();
    TCellFrame& frame = FCells.back();
    FWorld = frame.World;
    FSaved = std::move(frame.Saved);
    FClip = frame.Clip;
    FBlend = frame.Blend;
    FCells.pop_back();
}

void TGPGraphics::FillPathWithCell(int Cell, float Dx, float Dy, const TGPPath& Path)
{
    if (Cell < 0 || Cell >= FNextCell)
        return;
    Begin(opFillCell);
    PutU32(uint32_t(Cell));
    PutF32(Dx);
    PutF32(Dy);
    PutPath(Path);
    End();
}

bool TGPGraphics::GetClipBounds(float& X0, float& Y0, float& X1, float& Y1) const
{
    if (!FClip.Set)
        return false;
    X0 = FClip.X0, Y0 = FClip.Y0, X1 = FClip.X1, Y1 = FClip.Y1;
    return true;
}

void TGPGraphics::SetClip(const TGPPath& Path, TGPCombineMode Mode)
{
    // Bounds of the points (Bézier controls included) through the world transform.
    TClipBounds b;
    b.Set = true;
    b.X0 = b.Y0 = std::numeric_limits<float>::max();
    b.X1 = b.Y1 = std::numeric_limits<float>::lowest();
    const float* m = FWorld.E;
    for (const TGPPathPoint& p : Path.Points()) {
        const float x = m[0] * p.X + m[2] * p.Y + m[4], y = m[1] * p.X + m[3] * p.Y + m[5];
        b.X0 = std::min(b.X0, x), b.X1 = std::max(b.X1, x);
        b.Y0 = std::min(b.Y0, y), b.Y1 = std::max(b.Y1, y);
    }
    if (Path.Points().empty())
        b.X0 = b.Y0 = b.X1 = b.Y1 = 0;
    if (Mode == CombineModeIntersect && FClip.Set) {
        b.X0 = std::max(b.X0, FClip.X0), b.Y0 = std::max(b.Y0, FClip.Y0);
        b.X1 = std::min(b.X1, FClip.X1), b.Y1 = std::min(b.Y1, FClip.Y1);
    }
    if (b.X1 < b.X0 || b.Y1 < b.Y0)
        b.X1 = b.X0, b.Y1 = b.Y0;
    double box[4];
    b.Rectangles = (Mode == CombineModeReplace || FClip.Rectangles) && Path.IsAxisRectangle(FWorld, box);
    FClip = b;
    Begin(opClipPath);
    PutU8(Mode);
    PutPath(Path);
    End();
}

bool TGPGraphics::PathMissesView(const TGPPath& Path, double Reach) const
{
    const auto& points = Path.Points();
    if (points.empty())
        return false;
    float x0 = points[0].X, x1 = x0, y0 = points[0].Y, y1 = y0;
    for (const TGPPathPoint& p : points) {
        x0 = std::min(x0, p.X), x1 = std::max(x1, p.X);
        y0 = std::min(y0, p.Y), y1 = std::max(y1, p.Y);
    }
    return MissesView(x0 - Reach, y0 - Reach, x1 + Reach, y1 + Reach);
}

void TGPGraphics::FillPath(const TGPSolidBrush& Brush, const TGPPath& Path)
{
    if (PathMissesView(Path, 0))
        return;
    Begin(opFillPath);
    PutU32(Brush.Color);
    PutPath(Path);
    End();
}

int TGPGraphics::DefineShape(const TGPPath& Path)
{
    if (EncodeCompactShape(Path, FShapeBytes)) {
        Begin(opDefineCompactShape);
        FBody.append(FShapeBytes.data(), FShapeBytes.size());
    } else {
        Begin(opDefineShape);
        PutPath(Path);
    }
    return End() ? FNextShape++ : -1;
}

void TGPGraphics::FillShape(const TGPSolidBrush& Brush, int Shape, const double (&M)[6])
{
    if (Shape < 0 || Shape >= FNextShape || !std::all_of(std::begin(M), std::end(M), [](double V) {
            return std::isfinite(V);
        }))
        return;
    // Positions held in quanta take the compact form; those too far out the full one.
    int64_t at[2] = {0, 0};
    bool compact = true;
    for (int i = 0; i < 2; ++i) {
        const double scaled = M[4 + i] * kPlaceQuanta;
        compact = compact && std::fabs(scaled) <= double(kMaxPlaceQuanta);
        if (compact)
            at[i] = std::llround(scaled);
    }
    // One placement; in a compact fill, told from the one before (Shape, x, y in From).
    uint8_t place[24];
    auto placement = [&](const int64_t (&From)[3]) {
        if (compact) {
            size_t n = PutVarint(place, ZigzagOf(Shape - From[0]));
            n += PutVarint(place + n, ZigzagOf(at[0] - From[1]));
            return n + PutVarint(place + n, ZigzagOf(at[1] - From[2]));
        }
        uint64_t bits[2];
        std::memcpy(&bits[0], &M[4], 8);
        std::memcpy(&bits[1], &M[5], 8);
        for (int i = 0; i < 4; ++i)
            place[i] = uint8_t(uint32_t(Shape) >> (8 * i));
        for (int i = 0; i < 16; ++i)
            place[4 + i] = uint8_t(bits[i / 8] >> (8 * (i % 8)));
        return size_t(20);
    };
    if (!FRun.empty() && (FRunColor != Brush.Color || FRunCompact != compact || !std::equal(M, M + 4, FRunLinear) ||
                          FRun.size() >= kMaxRunBytes))
        FlushRun();
    constexpr size_t kRoom = TGPMetafile::kMaxBodyLength - kLayerSlack;
    if (!FRun.empty()) {
        const size_t n = placement(FRunLast);
        // Past the readable size the placement is dropped, as a record would be.
        if (FBody.size() + FRun.size() + n > kRoom)
            return;
        FRun.insert(FRun.end(), place, place + n);
        const uint32_t len = uint32_t(FRun.size() - 5); // all but the op and the length
        for (int i = 0; i < 4; ++i)
            FRun[1 + i] = uint8_t(len >> (8 * i));
        FRunLast[0] = Shape, FRunLast[1] = at[0], FRunLast[2] = at[1];
        return;
    }
    const int64_t origin[3] = {0, 0, 0};
    const size_t n = placement(origin);
    // The record: op and length, then colour and linear part ahead of the placements.
    constexpr size_t kRecordHead = 5, kFillHead = 4 + 4 * 8;
    if (FBody.size() + kRecordHead + kFillHead + n > kRoom)
        return;
    FRun.push_back(compact ? opFillCompactShapes : opFillShape);
    PutLE32(FRun, uint32_t(kFillHead + n));
    PutLE32(FRun, Brush.Color);
    for (int i = 0; i < 4; ++i) {
        uint64_t bits;
        std::memcpy(&bits, &M[i], 8);
        PutLE32(FRun, uint32_t(bits));
        PutLE32(FRun, uint32_t(bits >> 32));
    }
    FRun.insert(FRun.end(), place, place + n);
    FRunColor = Brush.Color;
    FRunCompact = compact;
    FRunLast[0] = Shape, FRunLast[1] = at[0], FRunLast[2] = at[1];
    std::copy(M, M + 4, FRunLinear);
}

void TGPGraphics::FlushRun()
{
    FBody.append(FRun.data(), FRun.size());
    FRun.clear();
}

bool TGPGraphics::MissesView(double X0, double Y0, double X1, double Y1) const
{
    // Corners through the world transform; a pixel is spared for smoothed edges and rounding.
    const float* m = FWorld.E;
    double bx0 = std::numeric_limits<double>::max(), by0 = bx0;
    double bx1 = std::numeric_limits<double>::lowest(), by1 = bx1;
    for (const double x : {X0, X1})
        for (const double y : {Y0, Y1}) {
            const double px = m[0] * x + m[2] * y + m[4], py = m[1] * x + m[3] * y + m[5];
            bx0 = std::min(bx0, px), bx1 = std::max(bx1, px);
            by0 = std::min(by0, py), by1 = std::max(by1, py);
        }
    if (!std::isfinite(bx0) || !std::isfinite(bx1) || !std::isfinite(by0) || !std::isfinite(by1))
        return false;
    constexpr double kSpare = 2;
    bx0 -= kSpare, by0 -= kSpare, bx1 += kSpare, by1 += kSpare;
    if (FClip.Set && (bx1 < FClip.X0 || bx0 > FClip.X1 || by1 < FClip.Y0 || by0 > FClip.Y1))
        return true;
    // Cells repeat over any area; only the page has a frame.
    return FCells.empty() && FFrameWidth > 0 && FFrameHeight > 0 &&
           (bx1 < 0 || by1 < 0 || bx0 > FFrameWidth || by0 > FFrameHeight);
}

void TGPGraphics::DrawPath(const TGPPen& Pen, const TGPPath& Path)
{
    // A pen wider than any page (a damaged width) draws nothing, as the peers draw it.
    if (!(Pen.Width < kMaxPenWidth))
        return;
    // A stroke whose ink cannot reach the view is not recorded: the half width, stretched at a
    // miter's spike or a square cap's corner.
    const double spike = Pen.Join == LineJoinMiter || Pen.Join == LineJoinMiterClipped ? 2.0 * Pen.MiterLimit : 0.0;
    if (PathMissesView(Path, double(Pen.Width) / 2 * std::max(spike, std::sqrt(2.0))))
        return;
    Begin(opDrawPath);
    PutU32(Pen.Color);
    PutF32(Pen.Width);
    PutU8(Pen.StartCap);
    PutU8(Pen.EndCap);
    PutU8(Pen.DashCap);
    PutU8(Pen.Join);
    PutF32(Pen.MiterLimit);
    PutU8(Pen.DashStyle);
    PutF32(Pen.DashOffset);
    PutU32(uint32_t(Pen.DashPattern.size()));
    for (float d : Pen.DashPattern)
        PutF32(d);
    PutPath(Path);
    End();
}

TGPPath TGPGraphics::WidenPath(const TGPPen& Pen, const TGPPath& Path) const
{
    TGPPath out(FillModeWinding);
    // As DrawPath: a pen wider than any page draws nothing.
    if (!(Pen.Width < kMaxPenWidth))
        return out;
    QPainterPath path;
    const auto& points = Path.Points();
    for (size_t i = 0; i < points.size(); ++i) {
        const TGPPathPoint& p = points[i];
        const uint8_t kind = p.Type & 0x7F;
        if (kind == PathPointTypeStart)
            path.moveTo(p.X, p.Y);
        else if (kind == PathPointTypeBezier && i + 2 < points.size()) {
            path.cubicTo(p.X, p.Y, points[i + 1].X, points[i + 1].Y, points[i + 2].X, points[i + 2].Y);
            i += 2;
        } else
            path.lineTo(p.X, p.Y);
        if (points[i].Type & PathPointTypeCloseSubpath)
            path.closeSubpath();
    }
    const float* m = FWorld.E;
    const double det = std::abs(double(m[0]) * m[3] - double(m[1]) * m[2]);
    // World units per device pixel: a thin pen is at least one pixel, curves are flattened to a
    // quarter of one.
    const double pixel = std::isfinite(det) && det > 1e-12 ? 1 / std::sqrt(det) : 1;
    QPen pen = ToQPen(Pen);
    pen.setCosmetic(false);
    if (!(pen.widthF() > 0))
        pen.setWidthF(pixel);
    // A pen wider than Qt takes strokes the path shrunk to match the width it was given, and
    // the outline grows back, as a played stroke is drawn.
    const double k = Pen.Width >= kQtPenWidths ? Pen.Width / pen.widthF() : 1.0;
    QTransform device = ToQt(FWorld);
    if (k != 1) {
        path = QTransform::fromScale(1 / k, 1 / k).map(path);
        device = QTransform::fromScale(k, k) * device;
    }
    // What lies far past the page is cut away before the stroker lays out its dashes (a cell
    // repeats, so all of it may show).
    if (GetCellContext() < 0 && FFrameWidth > 0 && FFrameHeight > 0) {
        QPainterPath cut;
        if (CutStrokeToDevice(path, device, QRectF(0, 0, FFrameWidth, FFrameHeight), pen, cut))
            path = std::move(cut);
    }
    QPainterPathStroker stroker(pen);
    stroker.setCurveThreshold(std::clamp(pixel / 4 / k, 1e-4, 1.0));
    QPainterPath outline = stroker.createStroke(path);
    if (k != 1)
        outline = QTransform::fromScale(k, k).map(outline);
    for (int i = 0; i < outline.elementCount(); ++i) {
        const QPainterPath::Element e = outline.elementAt(i);
        if (e.isMoveTo()) {
            out.StartFigure();
            continue;
        }
        const QPointF from = i > 0 ? QPointF(outline.elementAt(i - 1)) : QPointF(e);
        if (e.isCurveTo() && i + 2 < outline.elementCount()) {
            const QPainterPath::Element c2 = outline.elementAt(i + 1), end = outline.elementAt(i + 2);
            out.AddBezier(float(from.x()), float(from.y()), float(e.x), float(e.y), float(c2.x), float(c2.y),
                          float(end.x), float(end.y));
            i += 2;
        } else
            out.AddLine(float(from.x()), float(from.y()), float(e.x), float(e.y));
    }
    return out;
}

void TGPGraphics::FillRectangle(const TGPSolidBrush& Brush, float X, float Y, float Width, float Height)
{
    Begin(opFillRect);
    PutU32(Brush.Color);
    PutF32(X);
    PutF32(Y);
    PutF32(Width);
    PutF32(Height);
    End();
}

namespace {

// Image averaged down to SW x SH pixels (at most its own each way), packed: gray by AverageGray,
// colour by Qt's area averaging, with alpha by premultiplied colours (what a transparent pixel
// holds does not bleed into its neighbours). Empty when that failed.
std::vector<uint8_t> AveragedImage(const TGPImage& Image, int SW, int SH)
{
    std::vector<uint8_t> out;
    if (Image.Format == PixelFormatGray8) {
        out.resize(size_t(SW) * size_t(SH));
        AverageGray(Image.Pixels, Image.Width, Image.Height, SW, SH, out.data());
        return out;
    }
    const bool opaque = AllOpaque(Image.Pixels, uint64_t(Image.Width) * uint64_t(Image.Height));
    const QImage source(Image.Pixels, Image.Width, Image.Height, qsizetype(Image.Width) * 4,
                        opaque ? QImage::Format_RGB32 : QImage::Format_ARGB32);
    QImage reduced = source.scaled(SW, SH, Qt::IgnoreAspectRatio, Qt::SmoothTransformation);
    // RGB32 keeps its 0xFF alpha bytes; a premultiplied result goes back to straight alpha.
    if (!opaque && !reduced.isNull())
        reduced = reduced.convertToFormat(QImage::Format_ARGB32);
    if (reduced.isNull() || reduced.depth() != 32 || reduced.width() != SW || reduced.height() != SH)
        return out;
    out.resize(size_t(SW) * size_t(SH) * 4);
    for (int y = 0; y < SH; ++y)
        std::memcpy(out.data() + size_t(y) * size_t(SW) * 4, reduced.constScanLine(y), size_t(SW) * 4);
    return out;
}

// Rect (x0 y0 x1 y1 of Image's pixels, ends excluded) cut to the pixels that are not wholly
// transparent; emptied when none is.
void TrimTransparent(const TGPImage& Image, int (&Rect)[4])
{
    if (Image.Format != PixelFormatBGRA32 || Rect[0] >= Rect[2] || Rect[1] >= Rect[3])
        return;
    const size_t stride = size_t(Image.Width) * 4;
    auto alpha = [&](int X, int Y) { return Image.Pixels[size_t(Y) * stride + size_t(X) * 4 + 3]; };
    auto rowEmpty = [&](int Y) {
        for (int x = Rect[0]; x < Rect[2]; ++x)
            if (alpha(x, Y))
                return false;
        return true;
    };
    while (Rect[1] < Rect[3] && rowEmpty(Rect[1]))
        ++Rect[1];
    while (Rect[3] > Rect[1] && rowEmpty(Rect[3] - 1))
        --Rect[3];
    if (Rect[1] >= Rect[3]) {
        Rect[2] = Rect[0];
        return;
    }
    int left = Rect[2], right = Rect[0];
    for (int y = Rect[1]; y < Rect[3]; ++y) {
        for (int x = Rect[0]; x < left; ++x)
            if (alpha(x, y)) {
                left = x;
                break;
            }
        for (int x = Rect[2] - 1; x >= right; --x)
            if (alpha(x, y)) {
                right = x + 1;
                break;
            }
    }
    Rect[0] = left;
    Rect[2] = right;
}

bool FiniteRect(const QRectF& R)
{
    return std::isfinite(R.left()) && std::isfinite(R.right()) && std::isfinite(R.top()) && std::isfinite(R.bottom());
}

} // namespace

bool TGPGraphics::ImageMissesView(const TGPMatrix& Dest, uint64_t Bytes)
{
    const QRectF box = (ToQt(Dest) * ToQt(FWorld)).mapRect(QRectF(0, 0, 1, 1));
    if (!FiniteRect(box))
        return false;
    // A pixel is spared for smoothed edges and rounding, as for paths.
    constexpr double kSpare = 2;
    const QRectF near = box.adjusted(-kSpare, -kSpare, kSpare, kSpare);
    auto outside = [&](double X0, double Y0, double X1, double Y1) {
        return near.right() < X0 || near.left() > X1 || near.bottom() < Y0 || near.top() > Y1;
    };
    if (FClip.Set && outside(FClip.X0, FClip.Y0, FClip.X1, FClip.Y1))
        return true;
    // Cells repeat over any area; only the page has a frame and a picture area.
    if (!FCells.empty())
        return false;
    if (FFrameWidth > 0 && FFrameHeight > 0 && outside(0, 0, FFrameWidth, FFrameHeight))
        return true;
    if (FPictureAreaSet && Bytes >= kMinAreaPictureBytes &&
        outside(FPictureArea[0], FPictureArea[1], FPictureArea[2], FPictureArea[3])) {
        FPictureAreaUsed = true;
        return true;
    }
    return false;
}

double TGPGraphics::ImageRowsShown(const TGPMatrix& Dest, uint64_t Bytes) const
{
    if (!FCells.empty() || !(FFrameWidth > 0 && FFrameHeight > 0))
        return 1;
    bool invertible = false;
    const QTransform back = (ToQt(Dest) * ToQt(FWorld)).inverted(&invertible);
    QRectF view(0, 0, FFrameWidth, FFrameHeight);
    if (FClip.Set)
        view &= QRectF(QPointF(FClip.X0, FClip.Y0), QPointF(FClip.X1, FClip.Y1));
    if (FPictureAreaSet && Bytes >= kMinAreaPictureBytes)
        view &= QRectF(QPointF(FPictureArea[0], FPictureArea[1]), QPointF(FPictureArea[2], FPictureArea[3]));
    const QRectF unit = back.mapRect(view);
    if (!invertible || view.isEmpty() || !FiniteRect(unit))
        return 1;
    return std::clamp(unit.bottom(), 0.0, 1.0);
}

void TGPGraphics::ShownPart(const TGPImage& Image, const TGPMatrix& Dest, int (&Part)[4])
{
    Part[0] = Part[1] = 0;
    Part[2] = Image.Width;
    Part[3] = Image.Height;
    // Pixels to page (or cell) space, and back.
    const QTransform toView =
        QTransform::fromScale(1.0 / Image.Width, 1.0 / Image.Height) * ToQt(Dest) * ToQt(FWorld);
    bool invertible = false;
    const QTransform back = toView.inverted(&invertible);
    // Rect cut to the pixels that reach into Seen, with two more each way that smoothing reads.
    auto cutTo = [&](const QRectF& Seen, int (&Rect)[4]) {
        const QRectF px = back.mapRect(Seen);
        if (!FiniteRect(px))
            return;
        auto at = [](double V, int Size) { return int(std::clamp(V, 0.0, double(Size))); };
        Rect[0] = std::max(Rect[0], at(std::floor(px.left()) - 2, Image.Width));
        Rect[1] = std::max(Rect[1], at(std::floor(px.top()) - 2, Image.Height));
        Rect[2] = std::min(Rect[2], at(std::ceil(px.right()) + 2, Image.Width));
        Rect[3] = std::min(Rect[3], at(std::ceil(px.bottom()) + 2, Image.Height));
    };
    if (invertible && FiniteRect(toView.mapRect(QRectF(0, 0, Image.Width, Image.Height)))) {
        std::optional<QRectF> view;
        if (FCells.empty() && FFrameWidth > 0 && FFrameHeight > 0)
            view = QRectF(0, 0, FFrameWidth, FFrameHeight);
        if (FClip.Set) {
            const QRectF clip(QPointF(FClip.X0, FClip.Y0), QPointF(FClip.X1, FClip.Y1));
            view = view ? *view & clip : clip;
        }
        if (view)
            cutTo(*view, Part);
        if (FPictureAreaSet && FCells.empty() &&
            uint64_t(Image.Width) * uint64_t(Image.Height) * uint64_t(BytesPerPixel(Image.Format)) >=
                kMinAreaPictureBytes) {
            int inArea[4] = {Part[0], Part[1], Part[2], Part[3]};
            cutTo(QRectF(QPointF(FPictureArea[0], FPictureArea[1]), QPointF(FPictureArea[2], FPictureArea[3])),
                  inArea);
            if (!std::equal(std::begin(inArea), std::end(inArea), std::begin(Part))) {
                FPictureAreaUsed = true;
                std::copy(std::begin(inArea), std::end(inArea), std::begin(Part));
            }
        }
    }
    if (Part[0] >= Part[2] || Part[1] >= Part[3]) {
        Part[2] = Part[0];
        return;
    }
    const int cut[4] = {Part[0], Part[1], Part[2], Part[3]};
    TrimTransparent(Image, Part);
    if (Part[0] >= Part[2])
        return;
    // Two transparent pixels more each way, which smoothing reads beside the edge.
    Part[0] = std::max(cut[0], Part[0] - 2);
    Part[1] = std::max(cut[1], Part[1] - 2);
    Part[2] = std::min(cut[2], Part[2] + 2);
    Part[3] = std::min(cut[3], Part[3] + 2);
}

bool TGPGraphics::DrawImage(const TGPImage& Image, const TGPMatrix& Dest, float Opacity, bool Smooth, bool* Thinned)
{
    if (Thinned)
        *Thinned = false;
    if (!Image.Pixels || Image.Width <= 0 || Image.Height <= 0)
        return false;
    // Nothing of it can show: nothing is recorded.
    if (ImageMissesView(Dest, uint64_t(Image.Width) * uint64_t(Image.Height) * uint64_t(BytesPerPixel(Image.Format))))
        return true;
    // The pixels as they go on: the caller's, or averaged down here.
    TGPImage image = Image;
    std::vector<uint8_t> held;
    auto averageTo = [&](int SW, int SH) {
        std::vector<uint8_t> reduced = AveragedImage(image, SW, SH);
        if (reduced.empty())
            return false;
        held = std::move(reduced);
        image = TGPImage{image.Format, SW, SH, held.data()};
        return true;
    };
    // Averaged down to the pixels the unit square spans at the image scale, when the image has
    // more either way: what shows of it where the record is played. Cells are drawn at their
    // fill's scale, and translucent images come decoded at that size already.
    bool reducedForScale = false;
    if (FImageScale > 0 && Smooth && GetCellContext() < 0) {
        const QTransform unit = ToQt(Dest) * ToQt(FWorld);
        const double across = std::hypot(unit.m11(), unit.m12()) * FImageScale;
        const double down = std::hypot(unit.m21(), unit.m22()) * FImageScale;
        const int sw = std::isfinite(across) ? int(std::clamp(std::ceil(across), 1.0, double(image.Width))) : image.Width;
        const int sh = std::isfinite(down) ? int(std::clamp(std::ceil(down), 1.0, double(image.Height))) : image.Height;
        // Shown on more than two thirds of its pixels each way, it keeps them (as pictures are made).
        if ((int64_t(image.Width) * 2 > int64_t(sw) * 3 || int64_t(image.Height) * 2 > int64_t(sh) * 3) &&
            (image.Format == PixelFormatGray8 ||
             AllOpaque(image.Pixels, uint64_t(image.Width) * uint64_t(image.Height))))
            reducedForScale = averageTo(sw, sh);
    }
    // For want of room, or of sides a reader takes: averaged down, never picked.
    bool thinned = false;
    double shrink = FImageShrink;
    if (const int side = std::max(image.Width, image.Height); side > int(kMaxImageSide))
        shrink = std::min(shrink, double(kMaxImageSide) / side);
    auto shrunk = [](int Side, double F) { return int(std::clamp(std::floor(Side * F), 1.0, double(Side))); };
    if (shrink < 1 && (shrunk(image.Width, shrink) < image.Width || shrunk(image.Height, shrink) < image.Height)) {
        if (!averageTo(shrunk(image.Width, shrink), shrunk(image.Height, shrink)))
            return false;
        thinned = true;
    }
    int part[4];
    ShownPart(image, Dest, part);
    if (part[0] >= part[2] || part[1] >= part[3])
        return true;
    const uint64_t bpp = uint64_t(BytesPerPixel(image.Format));
    auto partBytes = [&]() { return uint64_t(part[2] - part[0]) * uint64_t(part[3] - part[1]) * bpp; };
    FImageBytesWanted += partBytes();
    const uint64_t room = kMaxPageImageBytes - std::min(FImageBytes, kMaxPageImageBytes);
    if (partBytes() > room) {
        FImageRoomShort = true;
        if (FRoomTrial)
            return true;
        // Averaged down further, to what the room left holds.
        for (int tries = 0; partBytes() > room; ++tries) {
            if (room < bpp || tries == 8 || (image.Width == 1 && image.Height == 1))
                return false;
            const double f = std::sqrt(double(room) / double(partBytes())) * 0.95;
            if (!averageTo(shrunk(image.Width, f), shrunk(image.Height, f)))
                return false;
            thinned = true;
            ShownPart(image, Dest, part);
            if (part[0] >= part[2] || part[1] >= part[3])
                return true;
        }
    }
    const bool whole = part[0] == 0 && part[1] == 0 && part[2] == image.Width && part[3] == image.Height;
    const int pw = part[2] - part[0], ph = part[3] - part[1];
    Begin(whole ? opDrawImage : opDrawImagePart);
    PutU8(image.Format);
    PutU8(Smooth ? 1 : 0);
    PutU32(uint32_t(pw));
    PutU32(uint32_t(ph));
    PutF32(std::isfinite(Opacity) ? std::clamp(Opacity, 0.0f, 1.0f) : 1.0f);
    PutMatrix(Dest);
    if (!whole) {
        PutU32(uint32_t(image.Width));
        PutU32(uint32_t(image.Height));
        PutU32(uint32_t(part[0]));
        PutU32(uint32_t(part[1]));
    }
    const size_t rowBytes = size_t(image.Width) * size_t(bpp);
    if (whole) {
        FBody.append(image.Pixels, rowBytes * size_t(image.Height));
    } else {
        for (int y = part[1]; y < part[3]; ++y)
            FBody.append(image.Pixels + size_t(y) * rowBytes + size_t(part[0]) * size_t(bpp), size_t(pw) * size_t(bpp));
    }
    if (!End())
        return false;
    FImageBytes += partBytes();
    if (reducedForScale)
        MarkImageReduced();
    if (Thinned)
        *Thinned = thinned;
    return true;
}

void TGPGraphics::SetPictureArea(double X0, double Y0, double X1, double Y1)
{
    FPictureAreaSet = std::isfinite(X0) && std::isfinite(Y0) && std::isfinite(X1) && std::isfinite(Y1) && X0 < X1 &&
                      Y0 < Y1 && !(X0 <= 0 && Y0 <= 0 && X1 >= FFrameWidth && Y1 >= FFrameHeight);
    if (!FPictureAreaSet)
        return;
    FPictureArea[0] = std::max(X0, 0.0);
    FPictureArea[1] = std::max(Y0, 0.0);
    FPictureArea[2] = std::min(X1, double(FFrameWidth));
    FPictureArea[3] = std::min(Y1, double(FFrameHeight));
    FPictureAreaSet = FPictureArea[0] < FPictureArea[2] && FPictureArea[1] < FPictureArea[3];
}

void TGPGraphics::SetImageShrink(double Factor)
{
    FImageShrink = std::isfinite(Factor) && Factor > 0 ? std::min(Factor, 1.0) : 1.0;
}

void TGPGraphics::SetImageScale(double Scale)
{
    FImageScale = std::isfinite(Scale) && Scale > 0 ? std::min(Scale, double(kMaxImageScale)) : 0.0;
}

void TGPGraphics::MarkImageReduced()
{
    if (FImageScale > 0 && (FReducedScale == 0 || FImageScale < FReducedScale))
        FReducedScale = FImageScale;
}

void TGPGraphics::SetBlendMode(TGPBlendMode Mode)
{
    if (Mode != BlendModeNormal && FPageGroupSwitch && !FPageGroupOn) {
        FBody[FPageGroupSwitch] = 1;
        FPageGroupOn = true;
    }
    Begin(opBlendMode);
    const TGPBlendMode mode = uint8_t(Mode) < kBlendModeCount ? Mode : BlendModeNormal;
    PutU8(uint8_t(mode));
    if (End())
        FBlend = mode;
}

void TGPGraphics::SetSmoothingMode(TGPSmoothingMode Mode)
{
    SetU32(opSmoothing, Mode);
}

void TGPGraphics::SetTextRenderingHint(TGPTextRenderingHint Hint)
{
    SetU32(opTextHint, Hint);
}

void TGPGraphics::SetInterpolationMode(TGPInterpolationMode Mode)
{
    SetU32(opInterpolation, Mode);
}

void TGPGraphics::SetPixelOffsetMode(TGPPixelOffsetMode Mode)
{
    SetU32(opPixelOffset, Mode);
}

void TGPGraphics::SetTextContrast(uint32_t Contrast)
{
    SetU32(opTextContrast, Contrast);
}

void TGPGraphics::SetPageUnit(TGPUnit Unit)
{
    SetU32(opPageUnit, Unit);
}

void TGPGraphics::FinishParts(std::vector<uint8_t>& Head, std::vector<uint8_t>& Closing) const
{
    Head.clear();
    Closing.clear();
    Head.insert(Head.end(), kMagic, kMagic + 4);
    Head.push_back(uint8_t(kVersion));
    Head.push_back(uint8_t(kVersion >> 8));
    Head.push_back(FKind);
    Head.push_back(0);
    PutLE32(Head, FloatBits(std::isfinite(FFrameWidth) ? FFrameWidth : 0.0f));
    PutLE32(Head, FloatBits(std::isfinite(FFrameHeight) ? FFrameHeight : 0.0f));
    // Layers and cells still open end here, innermost first; a mask that never reached its
    // content gets an empty one.
    for (size_t layers = FLayers.size(), cells = FCells.size(); layers > 0 || cells > 0;) {
        if (cells > 0 && FCells[cells - 1].LayerBase >= layers) {
            Closing.push_back(opEndCell);
            PutLE32(Closing, 0);
            --cells;
            continue;
        }
        const TLayer& layer = FLayers[--layers];
        if (layer.Suspended) {
            Closing.push_back(opResumeMask);
            PutLE32(Closing, 0);
        }
        if (layer.Mask && !layer.Content) {
            Closing.push_back(opBeginContent);
            PutLE32(Closing, 0);
        }
        Closing.push_back(opEndLayer);
        PutLE32(Closing, 0);
    }
    if (FPageGroupOn) {
        Closing.push_back(opEndLayer);
        PutLE32(Closing, 0);
    }
    if (FPictureAreaSet && FPictureAreaUsed) {
        Closing.push_back(opPictureArea);
        PutLE32(Closing, 16);
        for (const double v : FPictureArea)
            PutLE32(Closing, FloatBits(float(v)));
    }
    // Said only when it matters: a record that holds every picture whole plays at any size.
    if (FReducedScale > 0) {
        Closing.push_back(opImageScale);
        PutLE32(Closing, 4);
        PutLE32(Closing, FloatBits(float(FReducedScale)));
    }
    PutLE32(Head, uint32_t(FBody.size() + FRun.size() + Closing.size()));
}

std::vector<uint8_t> TGPGraphics::Finish() const
{
    std::vector<uint8_t> head, closing;
    FinishParts(head, closing);
    std::vector<uint8_t> out;
    out.reserve(head.size() + FBody.size() + FRun.size() + closing.size());
    out.insert(out.end(), head.begin(), head.end());
    FBody.CopyTo(out);
    out.insert(out.end(), FRun.begin(), FRun.end());
    out.insert(out.end(), closing.begin(), closing.end());
    return out;
}

void TGPGraphics::FinishTo(TStream& Out) const
{
    const_cast<TGPGraphics*>(this)->WriteFinished(Out, false);
}

void TGPGraphics::FinishInto(TStream& Out)
{
    WriteFinished(Out, true);
}

void TGPGraphics::WriteFinished(TStream& Out, bool Release)
{
    std::vector<uint8_t> head, closing;
    FinishParts(head, closing);
    // Sized once: a memory stream that grew write by write would copy the body again.
    const int64_t at = Out.Seek(0, TSeekOrigin::soCurrent);
    const int64_t total = int64_t(head.size() + FBody.size() + FRun.size() + closing.size());
    if (auto* memory = dynamic_cast<TMemoryStream*>(&Out); memory && at == memory->GetSize())
        memory->Data().reserve(size_t(at + total));
    else if (Out.GetSize() < at + total) {
        Out.SetSize(at + total);
        Out.Seek(at, TSeekOrigin::soBeginning);
    }
    Out.Write(head.data(), int64_t(head.size()));
    FBody.WriteTo(Out, Release);
    if (!FRun.empty())
        Out.Write(FRun.data(), int64_t(FRun.size()));
    if (Release)
        std::vector<uint8_t>().swap(FRun);
    if (!closing.empty())
        Out.Write(closing.data(), int64_t(closing.size()));
}

void TGPRecordBuffer::TUnmap::operator()(uint8_t* P) const
{
    munmap(P, kBlockSize);
}

TGPRecordBuffer::TBlock TGPRecordBuffer::NewBlock()
{
    void* p = mmap(nullptr, kBlockSize, PROT_READ | PROT_WRITE, MAP_PRIVATE | MAP_ANONYMOUS, -1, 0);
    if (p == MAP_FAILED)
        throw std::bad_alloc();
    return TBlock(static_cast<uint8_t*>(p));
}

void TGPRecordBuffer::AppendSpread(const uint8_t* Data, size_t Count)
{
    while (Count > 0) {
        if (FSize == FBlocks.size() * kBlockSize)
            FBlocks.push_back(NewBlock());
        const size_t at = FSize % kBlockSize, n = std::min(Count, kBlockSize - at);
        std::memcpy(FBlocks[FSize / kBlockSize].get() + at, Data, n);
        FSize += n, Data += n, Count -= n;
    }
}

void TGPRecordBuffer::WriteTo(TStream& Out, bool Release)
{
    // Appended to memory, the room is taken once: growing piece by piece would copy the record
    // several times over (its pages are touched only as they are written).
    if (auto* memory = dynamic_cast<TMemoryStream*>(&Out); memory && memory->GetPosition() == memory->GetSize())
        memory->Data().reserve(memory->Data().size() + FSize);
    // Handed over, each block is unmapped once written, so the body and its copy overlap by one
    // block. Its pages are not given back piece by piece: each madvise flushes the TLB of every
    // core the process ran on, which cost more than the copy itself.
    for (size_t i = 0, left = FSize; left > 0; ++i) {
        const size_t n = std::min(left, kBlockSize);
        Out.Write(FBlocks[i].get(), int64_t(n));
        left -= n;
        if (Release)
            FBlocks[i].reset();
    }
    if (Release) {
        FBlocks.clear();
        FSize = 0;
    }
}

void TGPRecordBuffer::CopyTo(std::vector<uint8_t>& Out) const
{
    for (size_t i = 0, left = FSize; left > 0; ++i) {
        const size_t n = std::min(left, kBlockSize);
        Out.insert(Out.end(), FBlocks[i].get(), FBlocks[i].get() + n);
        left -= n;
    }
}

std::unique_ptr<TGPMetafile> TGPMetafile::Read(const uint8_t* Data, size_t Size, size_t* Used)
{
    return Read(Data, Size, Used, false);
}

std::unique_ptr<TGPMetafile> TGPMetafile::ReadInPlace(const uint8_t* Data, size_t Size, size_t* Used)
{
    return Read(Data, Size, Used, true);
}

std::unique_ptr<TGPMetafile> TGPMetafile::Read(const uint8_t* Data, size_t Size, size_t* Used, bool InPlace)
{
    if (Used)
        *Used = 0;
    if (!Data || Size < kHeaderSize || std::memcmp(Data, kMagic, 4) != 0)
        return nullptr;
    TReader head(Data + 4, kHeaderSize - 4);
    const uint16_t version = head.U16();
    const uint16_t kind = head.U16();
    const float width = head.F32();
    const float height = head.F32();
    const uint32_t length = head.U32();
    if (!head.Ok() || version < 1 || version > kVersion || width < 0 || height < 0 || length > kMaxBodyLength ||
        length > Size - kHeaderSize)
        return nullptr;
    std::unique_ptr<TGPMetafile> file(new TGPMetafile());
    if (InPlace) {
        file->FData = Data + kHeaderSize;
    } else {
        file->FBody.assign(Data + kHeaderSize, Data + kHeaderSize + length);
        file->FData = file->FBody.data();
    }
    file->FSize = length;
    file->FFrameWidth = width;
    file->FFrameHeight = height;
    file->FKind = kind;
    file->FVersion = version;
    TWalkShared shared{file->FCells, file->FShapes, true, {}};
    if (!Walk(file->FData, 0, file->FSize, version, nullptr, QTransform(), shared, -1, 0,
              &file->FRecordCount))
        return nullptr;
    file->FImageScale = shared.ImageScale;
    file->FHasPictureArea = shared.HasPictureArea;
    std::copy(std::begin(shared.PictureArea), std::end(shared.PictureArea), std::begin(file->FPictureArea));
    if (Used)
        *Used = kHeaderSize + length;
    return file;
}

void TGPMetafile::Play(QPainter& Painter, const QRectF& Target) const
{
    if (FFrameWidth <= 0 || FFrameHeight <= 0)
        return;
    // Target is in the painter's present coordinates: a caller may have turned or moved them.
    const QTransform base = QTransform(Target.width() / FFrameWidth, 0, 0, Target.height() / FFrameHeight, Target.x(),
                                       Target.y()) *
                            Painter.worldTransform();
    Painter.save();
    Painter.setWorldTransform(base);
    std::vector<TCellEntry> cells = FCells;
    std::vector<TShapeEntry> shapes = FShapes;
    TWalkShared shared{cells, shapes, false, {}};
    Walk(FData, 0, FSize, FVersion, &Painter, base, shared, -1, 0, nullptr);
    Painter.restore();
}

} // namespace qv
