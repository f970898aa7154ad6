// A small drawing layer in the shape the raster device expects: a graphics object with a world
// transform, clip, save/restore by token, paths, pens and solid brushes, which records every
// operation into a page record that can be played back onto any QPainter at any scale.
//
// Recorded page format, version 10 (all numbers little-endian, reals IEEE-754 single):
//   header, 20 bytes: "QVRP", u16 version (1 to 10), u16 record kind (4 plain, 5 dual; informative),
//                     f32 frame width, f32 frame height (device pixels), u32 body length
//   body: records, each u8 opcode, u32 payload length, payload:
//     1 set world transform     6 × f32 (m11 m12 m21 m22 dx dy; points are row vectors)
//     2 multiply world (prepend) 6 × f32
//     3 translate world (prepend) 2 × f32
//     4 save                    u32 token
//     5 restore                 u32 token (restores that save and drops every later one)
//     6 clip to path            u8 combine mode (0 replace, 1 intersect), path
//     7 fill path               u32 ARGB, path
//     8 draw path               pen, path; played onto pixels, a stroke thinner than one device
//                               pixel (no width, or thin along the pixel axes) covers whole pixels
//                               along the grid at full strength, one pixel wide for no width
//     9 fill rectangle          u32 ARGB, 4 × f32 (x y width height)
//     10..15 settings           one u32 each: smoothing, text hint, interpolation, pixel offset,
//                               text contrast, page unit
//   version 2 adds offscreen layers, each the size of the target and nested at most kMaxLayerDepth:
//     16 begin mask layer       u8 kind (0 luminosity, 1 alpha), u32 backdrop ARGB, u8 transfer
//                               (0 none, 1 a table of 256 u8 follows: mask value → coverage);
//                               what follows draws the mask
//     17 begin masked content   no payload; only on a mask layer still drawing its mask; what
//                               follows draws the content the mask is applied to
//     18 end layer              no payload; a masked layer is drawn through its mask, a group layer
//                               with its opacity, onto the layer beneath
//     19 begin group layer      f32 opacity (0..1)
//   version 3 adds images:
//     20 draw image             u8 pixel format (0 gray, 1 BGRA with straight alpha), u8 smooth (0 nearest,
//                               1 smooth), u32 width, u32 height (1..kMaxImageSide), f32 opacity (0..1),
//                               6 × f32 destination (maps the unit square, first row at y 0, into world
//                               space), then the rows top-down, packed: exactly width × height × 1 or 4
//                               bytes; all images of a page hold at most kMaxPageImageBytes together.
//                               Played, a square that lands along the painter's pixel axes (any flip or
//                               quarter turn) is stretched over the whole pixels it touches and drawn
//                               without smoothing its edges, so images placed edge to edge meet
//                               without a seam; turned and skewed squares keep smoothed edges
//   version 4 adds tiling cells, nested at most kMaxCellDepth:
//     21 begin cell             4 × f32 box (x y width height, both > 0), f32 x step, f32 y step (both > 0),
//                               6 × f32 matrix (cell space to the space the cell is begun in);
//                               what follows up to its end cell draws one cell in cell space
//     22 end cell               no payload
//     23 fill path with cell    u32 cell (numbered from 0 in the order cells begin), 2 × f32 offset added
//                               to the cell's matrix, path; the cell must have ended, and have been
//                               begun where the fill is (on the page, or in the same enclosing cell)
//   version 5 adds blend modes:
//     24 set blend mode         u8 mode (0 normal, 1 multiply, 2 screen, 3 overlay, 4 darken, 5 lighten,
//                               6 colour dodge, 7 colour burn, 8 hard light, 9 soft light, 10 difference,
//                               11 exclusion); how what follows is composed onto the painter's
//                               target until the next one (a restore brings back the saved mode)
//     25 mask box               path (world space); only on a mask layer still drawing its mask, at
//                               most once: outside the path the coverage is the backdrop's own,
//                               without the transfer
//   version 6 adds the page group and suspended masks:
//     26 page group             u8 on (0 or 1); at most once, before any layer: when on, a group
//                               layer of opacity 1 begins, which the record's end ends (after every
//                               other layer), so what is drawn blends with a transparent backdrop
//                               and the whole lies over what was drawn before it; it does not
//                               count towards kMaxLayerDepth
//     27 suspend mask           no payload; only on a mask layer showing its content: what it holds
//                               is drawn through the mask onto the layer beneath and the layer is
//                               emptied; what follows is drawn without the mask
//     28 resume mask            no payload; only on a suspended mask: what it holds is drawn as it
//                               is onto the layer beneath, the layer is emptied and masks again
//   version 7 adds shapes, outlines recorded once and filled many times (glyphs):
//     29 define shape           path (in the shape's own space); shapes are numbered from 0 in the
//                               order they are defined, anywhere in the body (cells included)
//     30 fill shapes            u32 ARGB, 4 × f64 (m11 m12 m21 m22, finite), then one or more
//                               placements, each u32 shape (defined before) and 2 × f64 (dx dy,
//                               finite): each shape in turn is mapped by that matrix from its own
//                               space into world space, each point in double precision, then
//                               narrowed to f32 (clamped to ±1e9) as a path's points are, and filled
//   version 8 adds compact forms of both, in which a page of many glyphs takes under a third of
//   the room; a shape or a placement that does not fit them keeps the full form:
//     31 define compact shape   u8 0x80 + fill mode, varint segment count n, varint grid (1 to
//                               65536), varint step (1 to 2^31), then n segments of 4 bits, two
//                               to a byte, the first in the low bits (an odd n pads with 0): bits
//                               0-1 the kind (0 start, 1 line, 2 quadratic: a control and the end,
//                               played as the cubic of the same curve, 3 cubic: two controls and
//                               the end), bit 2 closes the figure after it, bit 3 is 0; the first
//                               is a start. Then each point's x and y, each a zigzag varint: the
//                               change in steps (of 1/grid of the shape's unit) from the point
//                               before (from 0 for the first), every coordinate within ±2^31 of
//                               1/grid; played narrowed to f32, as a path's points are. Numbered
//                               along with op 29's shapes
//     32 fill compact shapes    as 30, but each placement is the change of the shape number, of dx
//                               and of dy (in 2^-24) from the placement before (from 0 for the
//                               first), each a zigzag varint; every position within ±2^51 of those
//   version 9 says what a page recorded for one resolution holds of its pictures:
//     33 image scale            f32 scale (finite, above 0, at most 65536); at most once, on the page
//                               (not in a cell): some pictures were recorded averaged down to the
//                               pixels they span at scale × the frame's size; played larger, they
//                               show fewer pixels than they have. Without it every picture holds
//                               the pixels it was drawn from (or as many as kMaxPageImageBytes left)
//   version 10 holds pictures only as far as they can show:
//     34 picture area           4 × f32 (x0 y0 x1 y1 in frame pixels, x0 <= x1, y0 <= y1); at most once,
//                               on the page (not in a cell): the record was made to be played within
//                               that part of the frame, and pictures that lie wholly outside it were
//                               left out, those across its edges held only in part. Without it every
//                               picture is held as far as it can show anywhere in the frame
//     35 draw image part        as 20 up to the destination, then u32 whole width, u32 whole height
//                               (1..kMaxImageSide), u32 x, u32 y: the rows are the part at (x, y) of
//                               a picture of whole width × height (x + width and y + height within
//                               it) that the destination maps whole into the unit square; it is
//                               played as that picture would be, and the rest of it shows nothing
//                               (it lay outside the clip, the frame or the picture area, or was wholly
//                               transparent)
//   varint: unsigned LEB128, low group first, at most 5 bytes (9 for a placement's position);
//   zigzag: 2v for v >= 0, -2v - 1 for v < 0
//   A cell is played by rendering it once at the painter's scale into an image one step by one
//   step (every grid position that reaches into the step drawn there, at most kMaxCellCopies a
//   side; the gaps transparent) of at most kMaxCellPixels, which a brush then repeats over the
//   path; a step larger than that at the painter's scale is drawn instead at each grid position
//   the path's visible part reaches (at most 64 of them) at full resolution. A cell starts with no clip, no saves and no layers of its own, and ends its layers.
//   Saves made inside a layer end with it (the world transform stays); a restore of a save made
//   before the innermost open layer began is a fault, as is a layer left open at the end.
//   path: u8 fill mode (0 alternate, 1 winding), u32 point count, then per point u8 type
//         (0 start, 1 line, 3 Bézier; 0x80 closes the figure) and f32 x, f32 y
//   pen:  u32 ARGB, f32 width, u8 start cap, u8 end cap, u8 dash cap, u8 join, f32 miter limit,
//         u8 dash style (0 solid, 5 custom), f32 dash offset, u32 dash count, dash count × f32
// A reader refuses the whole record on any inconsistency: wrong magic or version, a payload that
// overruns the body or is not used up exactly, counts beyond the room left, non-finite reals,
// unknown opcodes or values, saves nested deeper than kMaxSaveDepth.
#pragma once

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <iterator>
#include <memory>
#include <optional>
#include <vector>

#include "platform/base/RtlStreams.h"

class QPainter;
class QRectF;

namespace qv {

// The enumeration values of the drawing layer this one stands in for.
enum TGPFillMode : uint8_t { FillModeAlternate = 0, FillModeWinding = 1 };
enum TGPLineCap : uint8_t { LineCapFlat = 0, LineCapSquare = 1, LineCapRound = 2, LineCapTriangle = 3 };
enum TGPDashCap : uint8_t { DashCapFlat = 0, DashCapRound = 2, DashCapTriangle = 3 };
enum TGPLineJoin : uint8_t { LineJoinMiter = 0, LineJoinBevel = 1, LineJoinRound = 2, LineJoinMiterClipped = 3 };
enum TGPDashStyle : uint8_t { DashStyleSolid = 0, DashStyleCustom = 5 };
enum TGPCombineMode : uint8_t { CombineModeReplace = 0, CombineModeIntersect = 1 };
enum TGPSmoothingMode : uint8_t {
    SmoothingModeDefault = 0,
    SmoothingModeHighSpeed = 1,
    SmoothingModeHighQuality = 2,
    SmoothingModeNone = 3,
    SmoothingModeAntiAlias = 4
};
enum TGPTextRenderingHint : uint8_t {
    TextRenderingHintSystemDefault = 0,
    TextRenderingHintSingleBitPerPixelGridFit = 1,
    TextRenderingHintSingleBitPerPixel = 2,
    TextRenderingHintAntiAliasGridFit = 3,
    TextRenderingHintAntiAlias = 4,
    TextRenderingHintClearTypeGridFit = 5
};
enum TGPInterpolationMode : uint8_t {
    InterpolationModeDefault = 0,
    InterpolationModeHighQuality = 2,
    InterpolationModeNearestNeighbor = 5
};
// The separable blend modes, composed per colour channel.
enum TGPBlendMode : uint8_t {
    BlendModeNormal = 0,
    BlendModeMultiply = 1,
    BlendModeScreen = 2,
    BlendModeOverlay = 3,
    BlendModeDarken = 4,
    BlendModeLighten = 5,
    BlendModeColorDodge = 6,
    BlendModeColorBurn = 7,
    BlendModeHardLight = 8,
    BlendModeSoftLight = 9,
    BlendModeDifference = 10,
    BlendModeExclusion = 11,
};
constexpr int kBlendModeCount = 12;
enum TGPPixelFormat : uint8_t { PixelFormatGray8 = 0, PixelFormatBGRA32 = 1 };

// Pixels to draw, not owned: rows top-down and packed, 1 byte (gray) or 4 (blue, green, red,
// straight alpha) per pixel.
struct TGPImage {
    TGPPixelFormat Format = PixelFormatBGRA32;
    int Width = 0;
    int Height = 0;
    const uint8_t* Pixels = nullptr;
};
enum TGPPixelOffsetMode : uint8_t { PixelOffsetModeDefault = 0, PixelOffsetModeHighQuality = 2 };
enum TGPUnit : uint8_t { UnitPixel = 2 };
enum TGPEmfType : uint8_t { EmfTypeEmfPlusOnly = 4, EmfTypeEmfPlusDual = 5 };
enum TGPPathPointType : uint8_t {
    PathPointTypeStart = 0,
    PathPointTypeLine = 1,
    PathPointTypeBezier = 3,
    PathPointTypeCloseSubpath = 0x80
};

using TGPARGB = uint32_t;
inline TGPARGB MakeARGB(uint8_t A, uint8_t R, uint8_t G, uint8_t B)
{
    return (uint32_t(A) << 24) | (uint32_t(R) << 16) | (uint32_t(G) << 8) | uint32_t(B);
}

// Single-precision affine matrix; a point (x, y) maps to (m11·x + m21·y + dx, m12·x + m22·y + dy).
class TGPMatrix {
public:
    TGPMatrix() = default;
    TGPMatrix(float M11, float M12, float M21, float M22, float Dx, float Dy) : E{M11, M12, M21, M22, Dx, Dy} {}
    // Self := M × Self (M applied first).
    void Prepend(const TGPMatrix& M);
    float E[6] = {1, 0, 0, 1, 0, 0};
};

struct TGPPathPoint {
    float X;
    float Y;
    uint8_t Type;
};

class TGPPath {
public:
    explicit TGPPath(TGPFillMode Mode = FillModeAlternate) : FFillMode(Mode) {}
    // The next point added starts a new figure.
    void StartFigure() { FNewFigure = true; }
    // Joined to the figure: a start point that differs from the figure's last point is reached
    // by a line first.
    void AddLine(float X1, float Y1, float X2, float Y2);
    void AddBezier(float X1, float Y1, float X2, float Y2, float X3, float Y3, float X4, float Y4);
    void AddRectangle(float X, float Y, float Width, float Height);
    void CloseFigure();
    TGPFillMode GetFillMode() const { return FFillMode; }
    void SetFillMode(TGPFillMode Mode) { FFillMode = Mode; }
    const std::vector<TGPPathPoint>& Points() const { return FPoints; }
    int GetPointCount() const { return static_cast<int>(FPoints.size()); }
    // True when the path through World is one rectangle with some area and sides along the
    // axes; Box then gets its bounds (x0, y0, x1, y1).
    bool IsAxisRectangle(const TGPMatrix& World, double Box[4]) const;

private:
    void Reach(float X, float Y);
    std::vector<TGPPathPoint> FPoints;
    TGPFillMode FFillMode;
    bool FNewFigure = true;
};

struct TGPPen {
    TGPARGB Color = 0xFF000000;
    float Width = 1;
    TGPLineCap StartCap = LineCapFlat;
    TGPLineCap EndCap = LineCapFlat;
    TGPDashCap DashCap = DashCapFlat;
    TGPLineJoin Join = LineJoinMiter;
    float MiterLimit = 10;
    TGPDashStyle DashStyle = DashStyleSolid;
    float DashOffset = 0;
    // In units of the pen width.
    std::vector<float> DashPattern;
};

struct TGPSolidBrush {
    TGPARGB Color = 0xFF000000;
};

enum TGPMaskKind : uint8_t { MaskKindLuminosity = 0, MaskKindAlpha = 1 };

// A tiling cell: its box and steps in cell space, and where cell space lies.
struct TGPCell {
    float X = 0, Y = 0, Width = 0, Height = 0;
    float XStep = 0, YStep = 0;
    TGPMatrix Matrix;
};

// The body a graphics object records into, in blocks of a fixed size: it grows without moving
// what it holds, so a page of large images is neither copied at each doubling nor held twice
// while it grows.
class TGPRecordBuffer {
public:
    static constexpr size_t kBlockSize = size_t(1) << 20;
    size_t size() const { return FSize; }
    bool empty() const { return FSize == 0; }
    void push_back(uint8_t V)
    {
        if (FSize == FBlocks.size() * kBlockSize)
            FBlocks.push_back(NewBlock());
        FBlocks[FSize / kBlockSize][FSize % kBlockSize] = V;
        ++FSize;
    }
    void append(const uint8_t* Data, size_t Count)
    {
        // Most appends are a few bytes that fit in the present block.
        if (const size_t at = FSize % kBlockSize; FSize < FBlocks.size() * kBlockSize && Count <= kBlockSize - at) {
            std::memcpy(FBlocks[FSize / kBlockSize].get() + at, Data, Count);
            FSize += Count;
        } else {
            AppendSpread(Data, Count);
        }
    }
    uint8_t& operator[](size_t I) { return FBlocks[I / kBlockSize][I % kBlockSize]; }
    uint8_t operator[](size_t I) const { return FBlocks[I / kBlockSize][I % kBlockSize]; }
    // Drops the bytes from Size on (Size at most size()).
    void truncate(size_t Size) { FSize = Size; }
    // Appends the bytes to Out; with Release the blocks are freed piece by piece as they are
    // written.
    void WriteTo(TStream& Out, bool Release);
    void CopyTo(std::vector<uint8_t>& Out) const;

private:
    // Blocks are mapped apart from the heap, so that each one freed goes back to the system at
    // once (a heap keeps freed memory below its top).
    struct TUnmap {
        void operator()(uint8_t* P) const;
    };
    using TBlock = std::unique_ptr<uint8_t[], TUnmap>;
    static TBlock NewBlock();
    void AppendSpread(const uint8_t* Data, size_t Count);
    std::vector<TBlock> FBlocks;
    size_t FSize = 0;
};

// A graphics object that records. Its world transform and save stack are tracked so that they
// can be read back; the clip is only recorded.
class TGPGraphics {
public:
    static constexpr int kMaxLayerDepth = 8;
    // Image pixels one page may hold; an image beyond the room left is drawn from fewer pixels.
    static constexpr uint64_t kMaxPageImageBytes = uint64_t(1) << 27;
    static constexpr uint32_t kMaxImageSide = 1u << 16;
    static constexpr int kMaxCellDepth = 8;
    static constexpr int64_t kMaxCellPixels = int64_t(1) << 22;
    static constexpr int kMaxCellCopies = 16;
    // Strokes of pens this wide or wider are not recorded.
    static constexpr float kMaxPenWidth = 1e10f;

    TGPGraphics(float FrameWidth, float FrameHeight, TGPEmfType Kind);

    // Layers answer an id for EndLayer, 0 when no layer was begun (too deep, or the page is
    // full): the caller then draws straight onto the page.
    // Transfer, when given, holds 256 entries mapping each mask value to a coverage. The masked
    // content is composed onto the layer beneath in the mode in force there, or in Compose when
    // given (the mode in force comes back when the layer ends).
    uint32_t BeginMaskLayer(TGPMaskKind Kind, TGPARGB Backdrop, const uint8_t* Transfer = nullptr,
                            std::optional<TGPBlendMode> Compose = std::nullopt);
    // Bounds the mask the innermost layer (Layer, still drawing its mask) draws to Path (world
    // space): outside it the backdrop counts as it is, without the transfer. False when Layer
    // is not that layer or already has a box.
    bool SetMaskBox(uint32_t Layer, const TGPPath& Path);
    // Switches the innermost layer, when it is Layer and still drawing its mask, to its content.
    bool BeginMaskedContent(uint32_t Layer);
    uint32_t BeginGroupLayer(float Opacity);
    // While the innermost layer is Layer, a mask begun in the present cell context and showing
    // its content: what was drawn in it so far is composed with the mask, and what is drawn
    // until ResumeMask is composed without it. False when nothing was suspended.
    bool SuspendMask(uint32_t Layer);
    void ResumeMask(uint32_t Layer);
    // Begins the page's own group, before anything but the page's background is drawn: what is
    // drawn after it blends with a transparent backdrop, and the whole is then laid over the
    // background. The group costs nothing until a blend mode other than Normal is set (it is
    // played only then) and ends with the record; it is not counted among the layers.
    void BeginPageGroup();
    // Ends Layer and every layer begun after it; an id not open changes nothing.
    void EndLayer(uint32_t Layer);
    bool IsLayerOpen(uint32_t Layer) const;
    int GetLayerDepth() const { return static_cast<int>(FLayers.size()); }

    void SetWorldTransform(const TGPMatrix& M);
    // Prepend order: M is applied before the present transform.
    void MultiplyWorldTransform(const TGPMatrix& M);
    void TranslateWorldTransform(float Dx, float Dy);
    const TGPMatrix& GetWorldTransform() const { return FWorld; }
    uint32_t Save();
    // An unknown token changes nothing; layers begun after that save end first.
    void Restore(uint32_t Token);
    // Cells: BeginCell answers the cell's number, -1 when none was begun (bad box or steps, too
    // deep, page full); the world transform, saves and clip start afresh in cell space until the
    // matching EndCell. Layers begun in a cell end with it, and those begun outside stay open.
    int BeginCell(const TGPCell& Cell);
    void EndCell();
    // The cell being recorded, -1 on the page.
    int GetCellContext() const { return FCells.empty() ? -1 : FCells.back().Id; }
    // Fills Path (world space) with copies of a cell that ended in the present context, its
    // matrix moved by (Dx, Dy).
    void FillPathWithCell(int Cell, float Dx, float Dy, const TGPPath& Path);

    void SetClip(const TGPPath& Path, TGPCombineMode Mode);
    // The bounds of the clip in the space of the page (or of the cell being recorded), from the
    // bounds of the paths that made it; false while nothing clips.
    bool GetClipBounds(float& X0, float& Y0, float& X1, float& Y1) const;
    // Every path that made the clip is a rectangle along the axes of the page (or cell) space, or
    // nothing clips: the clip then has no smoothed edges to lose.
    bool IsClipRectangular() const { return FClip.Rectangles; }
    void FillPath(const TGPSolidBrush& Brush, const TGPPath& Path);
    // Records Path as a shape to fill later by number, or -1 when the page is full.
    int DefineShape(const TGPPath& Path);
    // Fills a shape defined before, through M (shape space to world space: x' = M[0]·x + M[2]·y
    // + M[4], y' = M[1]·x + M[3]·y + M[5]); the points land where the same outline appended to a
    // path through M would lie. Fills in a row of one colour and linear part share one record.
    void FillShape(const TGPSolidBrush& Brush, int Shape, const double (&M)[6]);
    // True when a box of world space (X0, Y0) - (X1, Y1) lies wholly outside the clip or, on the
    // page, outside the frame, with a pixel to spare: what is drawn there cannot show.
    bool MissesView(double X0, double Y0, double X1, double Y1) const;
    // The same for the bounds of a path's points (Bézier controls included), Reach more each way.
    bool PathMissesView(const TGPPath& Path, double Reach) const;
    // Strokes Path; nothing is recorded when its ink cannot reach the view or the pen is
    // kMaxPenWidth wide or wider.
    void DrawPath(const TGPPen& Pen, const TGPPath& Path);
    // The area Pen covers along Path (world space), with its dash, caps and joins, as a path to
    // fill by the non-zero rule: what a stroke paints when something other than a colour paints
    // it. A pen of width 0 is one device pixel wide.
    TGPPath WidenPath(const TGPPen& Pen, const TGPPath& Path) const;
    void FillRectangle(const TGPSolidBrush& Brush, float X, float Y, float Width, float Height);
    // Draws Image into the unit square under Dest (prepended to the world transform), only as far as
    // it can show: what lies outside the clip, the frame or the picture area, and transparent
    // borders, are left out. False when it was left out for want of room (or had no pixels); true
    // also when nothing of it could show. Thinned, when given, says whether it was recorded from
    // fewer of its pixels than shown, averaged down for want of room (SetImageShrink, or the room
    // left) or of sides a reader takes (never for the image scale).
    bool DrawImage(const TGPImage& Image, const TGPMatrix& Dest, float Opacity, bool Smooth,
                   bool* Thinned = nullptr);
    // True when nothing of the unit square under Dest (prepended to the world transform) can show:
    // it lies outside the clip, or on the page outside the frame or, for a picture of Bytes or
    // more (kMinAreaPictureBytes), the picture area.
    bool ImageMissesView(const TGPMatrix& Dest, uint64_t Bytes);
    // The share of the unit square's rows under Dest, from its first (y 0), down to the last that
    // can show (as ImageMissesView counts what shows): the rest of a picture need not be made. 1 in
    // a cell, or when that cannot be told.
    double ImageRowsShown(const TGPMatrix& Dest, uint64_t Bytes) const;
    // The record is made to be played within this part of the frame (frame pixels): pictures of
    // kMinAreaPictureBytes or more are held only as far as they reach into it (and the record says
    // so, op 34, when that left any out). Set before anything is drawn; a part that holds the whole
    // frame changes nothing.
    // Smaller pictures are held whole wherever they lie: leaving them out saves little, and a
    // record that holds them plays further.
    static constexpr uint64_t kMinAreaPictureBytes = uint64_t(1) << 20;
    void SetPictureArea(double X0, double Y0, double X1, double Y1);
    // Every picture is averaged down by Factor (0 < Factor <= 1) each way before it is recorded,
    // so that a page whose pictures outgrow its room holds all of them alike.
    void SetImageShrink(double Factor);
    // Some picture did not fit the room left as it came (it was averaged down further, or left out).
    bool GetImageRoomShort() const { return FImageRoomShort; }
    // The bytes the pictures drawn so far take as they come, before any falls short of the room.
    uint64_t GetImageBytesWanted() const { return FImageBytesWanted; }
    // Once the room falls short, pictures are only counted, never recorded: the record is to be
    // made again with a shrink (SetImageShrink) that the bytes wanted give.
    void SetRoomTrial(bool On) { FRoomTrial = On; }
    // For a record played at a known size, Scale × its frame's: an opaque image of more pixels
    // than it spans there (either way) is recorded averaged down to them, so the page's record
    // holds what shows of it; the record then says so (op 33). Played larger, such images show
    // fewer. 0 (the default) keeps every image's pixels.
    void SetImageScale(double Scale);
    double GetImageScale() const { return FImageScale; }
    // SetImageScale(1) or SetImageScale(0): a record played once at its own frame's size.
    void SetImagesAtFrameResolution(bool On) { SetImageScale(On ? 1 : 0); }
    // An image drawn was made smaller for the present image scale before it was handed over
    // (decoded at the size it shows): the record says so as for those reduced here.
    void MarkImageReduced();
    // The smallest image scale an image was recorded averaged down for, 0 when none was.
    double GetReducedScale() const { return FReducedScale; }
    uint64_t GetImageBytes() const { return FImageBytes; }
    void SetBlendMode(TGPBlendMode Mode);
    // The mode what is drawn now is composed with: the last one set, as saves bring it back; a
    // layer or cell begins in normal mode (its own painter), and its end gives back the mode
    // outside it.
    TGPBlendMode GetBlendMode() const { return FBlend; }
    void SetSmoothingMode(TGPSmoothingMode Mode);
    void SetTextRenderingHint(TGPTextRenderingHint Hint);
    void SetInterpolationMode(TGPInterpolationMode Mode);
    void SetPixelOffsetMode(TGPPixelOffsetMode Mode);
    void SetTextContrast(uint32_t Contrast);
    void SetPageUnit(TGPUnit Unit);

    // The finished record: header and body, with the layers still open ended.
    std::vector<uint8_t> Finish() const;
    // The same bytes written at the stream's position, without a copy of the body in between.
    void FinishTo(TStream& Out) const;
    // As FinishTo, but the recorded body is handed over: its memory is freed while it is written,
    // and the object records nothing more.
    void FinishInto(TStream& Out);

private:
    // The header (body length included) and the records that end what is still open.
    void FinishParts(std::vector<uint8_t>& Head, std::vector<uint8_t>& Closing) const;
    void WriteFinished(TStream& Out, bool Release);
    void Begin(uint8_t Op);
    // False when the record was dropped because the page is full.
    bool End();
    void PopLayer();
    void PutU8(uint8_t V) { FBody.push_back(V); }
    void PutU32(uint32_t V);
    void PutF32(float V);
    void PutMatrix(const TGPMatrix& M);
    void PutPath(const TGPPath& Path);
    void SetU32(uint8_t Op, uint32_t V);
    void FlushRun();

    TGPRecordBuffer FBody;
    size_t FRecordStart = 0;
    float FFrameWidth;
    float FFrameHeight;
    TGPEmfType FKind;
    TGPMatrix FWorld;
    uint64_t FImageBytes = 0;
    uint64_t FImageBytesWanted = 0;
    bool FImageRoomShort = false;
    bool FRoomTrial = false;
    double FImageShrink = 1;
    // The picture area (frame pixels), and whether it left out any picture or part of one.
    bool FPictureAreaSet = false;
    double FPictureArea[4] = {0, 0, 0, 0};
    bool FPictureAreaUsed = false;
    // The part of Image under Dest that can show (its pixels), empty when none can; the picture area
    // is counted as used when it made the part smaller.
    void ShownPart(const TGPImage& Image, const TGPMatrix& Dest, int (&Part)[4]);
    double FImageScale = 0;
    double FReducedScale = 0;
    uint32_t FNextToken = 1;
    TGPBlendMode FBlend = BlendModeNormal;
    struct TClipBounds {
        bool Set = false;
        float X0 = 0, Y0 = 0, X1 = 0, Y1 = 0;
        bool Rectangles = true;
    };
    TClipBounds FClip;
    struct TSaved {
        uint32_t Token;
        TGPMatrix World;
        TClipBounds Clip;
        TGPBlendMode Blend;
    };
    std::vector<TSaved> FSaved;
    // Where the page group's switch lies in the body (0: no page group), and whether it is on.
    size_t FPageGroupSwitch = 0;
    bool FPageGroupOn = false;
    struct TLayer {
        uint32_t Id;
        size_t SaveBase;
        bool Mask;
        bool Content;
        // Cells open when the layer began.
        size_t CellDepth;
        // A mask box was set.
        bool Boxed = false;
        // The mask is suspended (SuspendMask).
        bool Suspended = false;
        // The mode the layer is composed in, and the one to set again after it.
        TGPBlendMode ParentBlend = BlendModeNormal;
        TGPBlendMode RestoreBlend = BlendModeNormal;
    };
    std::vector<TLayer> FLayers;
    uint32_t FNextLayer = 1;
    // What a cell's end gives back.
    struct TCellFrame {
        int Id;
        TGPMatrix World;
        std::vector<TSaved> Saved;
        TClipBounds Clip;
        size_t LayerBase;
        TGPBlendMode Blend;
    };
    std::vector<TCellFrame> FCells;
    int FNextCell = 0;
    int FNextShape = 0;
    // The fill of shapes still open, which later fills of its colour and linear part extend: a
    // whole record, held apart so that shapes defined meanwhile go before it, and written at the
    // next other record (or when it reaches kMaxRunBytes, or at the end).
    static constexpr size_t kMaxRunBytes = size_t(16) << 10;
    std::vector<uint8_t> FRun;
    TGPARGB FRunColor = 0;
    double FRunLinear[4] = {0, 0, 0, 0};
    // The run is in the compact form, and its last placement: shape, then position in quanta.
    bool FRunCompact = false;
    int64_t FRunLast[3] = {0, 0, 0};
    // A shape's compact form, kept from shape to shape.
    std::vector<uint8_t> FShapeBytes;
    // Layers the present context may end: those begun since the innermost cell began.
    size_t LayerBase() const { return FCells.empty() ? 0 : FCells.back().LayerBase; }
};

// A recorded page read back, checked as a whole before anything is drawn.
class TGPMetafile {
public:
    static constexpr int kMaxSaveDepth = 4096;
    static constexpr uint32_t kMaxBodyLength = 1u << 30;
    static constexpr size_t kHeaderSize = 20;
    // A cell read back: where its records lie in the body and how it tiles.
    struct TCellEntry {
        size_t Record; // offset of its begin record
        size_t Begin;  // its records
        size_t End;
        size_t After;  // past its end record
        int Parent;    // enclosing cell, -1 on the page
        TGPCell Cell;
    };
    // A shape read back: where its path lies in the body.
    struct TShapeEntry {
        size_t Path;
        size_t Length;
    };

    // nullptr when the data does not hold one sound record at its start; Used gets the record's
    // length (later records may follow back to back).
    static std::unique_ptr<TGPMetafile> Read(const uint8_t* Data, size_t Size, size_t* Used = nullptr);
    // As Read, but the record is played from Data itself, which must outlive the result.
    static std::unique_ptr<TGPMetafile> ReadInPlace(const uint8_t* Data, size_t Size, size_t* Used = nullptr);

    float GetFrameWidth() const { return FFrameWidth; }
    float GetFrameHeight() const { return FFrameHeight; }
    int GetKind() const { return FKind; }
    // Number of records in the body.
    size_t GetRecordCount() const { return FRecordCount; }
    // The scale (of the frame's size) some pictures were averaged down to, 0 when every picture
    // keeps its pixels: played larger than this, the record shows less than the page has.
    float GetImageScale() const { return FImageScale; }
    // The part of the frame the record holds its pictures for (op 34): false when it holds them for
    // the whole frame.
    bool GetPictureArea(float (&Area)[4]) const
    {
        std::copy(std::begin(FPictureArea), std::end(FPictureArea), std::begin(Area));
        return FHasPictureArea;
    }
    // Draws the page with its frame mapped onto Target (in the painter's present world
    // coordinates); the painter's state is left as found.
    void Play(QPainter& Painter, const QRectF& Target) const;

private:
    TGPMetafile() = default;
    TGPMetafile(const TGPMetafile&) = delete;
    TGPMetafile& operator=(const TGPMetafile&) = delete;
    static std::unique_ptr<TGPMetafile> Read(const uint8_t* Data, size_t Size, size_t* Used, bool InPlace);
    std::vector<uint8_t> FBody; // empty when read in place
    const uint8_t* FData = nullptr;
    size_t FSize = 0;
    float FFrameWidth = 0;
    float FFrameHeight = 0;
    int FKind = 0;
    uint16_t FVersion = 0;
    size_t FRecordCount = 0;
    float FImageScale = 0;
    bool FHasPictureArea = false;
    float FPictureArea[4] = {0, 0, 0, 0};
    std::vector<TCellEntry> FCells;
    std::vector<TShapeEntry> FShapes;
};


} // namespace qv
