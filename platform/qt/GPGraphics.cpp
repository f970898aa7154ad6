#include "platform/qt/GPGraphics.h"

#include <QPainter>
#include <QPainterPath>
#include <QPen>
#include <QRectF>
#include <QTransform>

#include <algorithm>
#include <cmath>
#include <cstring>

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
};

constexpr char kMagic[4] = {'Q', 'V', 'R', 'P'};
constexpr uint16_t kVersion = 1;

void PutLE32(std::vector<uint8_t>& Out, uint32_t V)
{
    for (int i = 0; i < 4; ++i)
        Out.push_back(uint8_t(V >> (8 * i)));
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
    void Skip(size_t N)
    {
        if (Need(N))
            FPos += N;
    }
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
    if (Out)
        Out->setFillRule(mode == FillModeWinding ? Qt::WindingFill : Qt::OddEvenFill);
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

QColor ToColor(uint32_t ARGB)
{
    return QColor::fromRgba(ARGB);
}

// A pen's layout in the record; Out may be nullptr.
void ReadPen(TReader& R, QPen* Out)
{
    const uint32_t color = R.U32();
    const float width = R.F32();
    const uint8_t startCap = R.U8();
    R.U8(); // end cap: the same cap ends every line here
    R.U8(); // dash cap: dashes take the line cap, as PDF asks
    const uint8_t join = R.U8();
    const float miter = R.F32();
    const uint8_t dashStyle = R.U8();
    const float dashOffset = R.F32();
    const uint32_t dashCount = R.U32();
    if (!R.Ok() || dashCount > R.Left() / 4 || startCap > LineCapTriangle || join > LineJoinMiterClipped ||
        (dashStyle != DashStyleSolid && dashStyle != DashStyleCustom) || width < 0) {
        R.Fail();
        return;
    }
    QList<qreal> dashes;
    double dashSum = 0;
    for (uint32_t i = 0; i < dashCount && R.Ok(); ++i) {
        const float d = R.F32();
        if (d < 0)
            R.Fail();
        dashSum += d;
        if (Out)
            dashes.append(d);
    }
    if (!R.Ok() || !Out)
        return;
    QPen pen(ToColor(color));
    pen.setWidthF(width);
    pen.setCosmetic(width == 0);
    pen.setCapStyle(startCap == LineCapRound ? Qt::RoundCap : startCap == LineCapSquare ? Qt::SquareCap : Qt::FlatCap);
    pen.setJoinStyle(join == LineJoinRound ? Qt::RoundJoin : join == LineJoinBevel ? Qt::BevelJoin : Qt::SvgMiterJoin);
    pen.setMiterLimit(miter);
    // Qt wants pairs; a pattern with no length would dash forever.
    if (dashStyle == DashStyleCustom && dashes.size() >= 2 && dashes.size() % 2 == 0 && dashSum > 1e-3) {
        pen.setDashPattern(dashes);
        pen.setDashOffset(dashOffset);
    }
    *Out = pen;
}

// Walks the body once; without a painter it only checks. Answers false at the first fault.
bool Walk(const std::vector<uint8_t>& Body, QPainter* P, const QTransform& Base, size_t* Records)
{
    TReader body(Body.data(), Body.size());
    QTransform world;
    struct TSaved {
        uint32_t Token;
        QTransform World;
    };
    std::vector<TSaved> saves;
    size_t records = 0;
    auto apply = [&]() {
        if (P)
            P->setWorldTransform(world * Base);
    };
    bool ok = true;
    while (ok && !body.AtEnd()) {
        const uint8_t op = body.U8();
        const uint32_t len = body.U32();
        if (!body.Ok() || len > body.Left())
            return false;
        const size_t start = Body.size() - body.Left();
        TReader r(Body.data() + start, len);
        body.Skip(len);
        ++records;
        switch (op) {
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
            if (!r.Ok() || saves.size() >= size_t(TGPMetafile::kMaxSaveDepth))
                return false;
            saves.push_back({token, world});
            if (P)
                P->save();
            break;
        }
        case opRestore: {
            const uint32_t token = r.U32();
            auto it = std::find_if(saves.begin(), saves.end(), [&](const TSaved& s) { return s.Token == token; });
            if (r.Ok() && it != saves.end()) {
                while (saves.size() > size_t(it - saves.begin())) {
                    world = saves.back().World;
                    saves.pop_back();
                    if (P)
                        P->restore();
                }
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
            if (r.Ok() && P)
                P->setClipPath(path, mode == CombineModeReplace ? Qt::ReplaceClip : Qt::IntersectClip);
            break;
        }
        case opFillPath: {
            const uint32_t color = r.U32();
            QPainterPath path;
            ReadPath(r, P ? &path : nullptr);
            if (r.Ok() && P)
                P->fillPath(path, ToColor(color));
            break;
        }
        case opDrawPath: {
            QPen pen;
            ReadPen(r, P ? &pen : nullptr);
            QPainterPath path;
            ReadPath(r, P ? &path : nullptr);
            if (r.Ok() && P)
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
        case opPixelOffset:
        case opTextContrast:
        case opPageUnit:
            // Kept for the record; Qt's anti-aliased geometry already samples pixel centres.
            r.U32();
            break;
        default:
            return false;
        }
        ok = r.Ok() && r.AtEnd();
    }
    while (P && !saves.empty()) {
        saves.pop_back();
        P->restore();
    }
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
    FBody.push_back(Op);
    FRecordStart = FBody.size();
    PutU32(0);
}

void TGPGraphics::End()
{
    // A page past the readable size keeps what it had; later records are dropped.
    if (FBody.size() > TGPMetafile::kMaxBodyLength) {
        FBody.resize(FRecordStart - 1);
        return;
    }
    const uint32_t len = uint32_t(FBody.size() - FRecordStart - 4);
    for (int i = 0; i < 4; ++i)
        FBody[FRecordStart + i] = uint8_t(len >> (8 * i));
}

void TGPGraphics::PutU32(uint32_t V)
{
    PutLE32(FBody, V);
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
    FSaved.push_back({token, FWorld});
    SetU32(opSave, token);
    return token;
}

void TGPGraphics::Restore(uint32_t Token)
{
    auto it = std::find_if(FSaved.begin(), FSaved.end(), [&](const TSaved& s) { return s.Token == Token; });
    if (it == FSaved.end())
        return;
    FWorld = it->World;
    FSaved.erase(it, FSaved.end());
    SetU32(opRestore, Token);
}

void TGPGraphics::SetClip(const TGPPath& Path, TGPCombineMode Mode)
{
    Begin(opClipPath);
    PutU8(Mode);
    PutPath(Path);
    End();
}

void TGPGraphics::FillPath(const TGPSolidBrush& Brush, const TGPPath& Path)
{
    Begin(opFillPath);
    PutU32(Brush.Color);
    PutPath(Path);
    End();
}

void TGPGraphics::DrawPath(const TGPPen& Pen, const TGPPath& Path)
{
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

std::vector<uint8_t> TGPGraphics::Finish() const
{
    std::vector<uint8_t> out;
    out.reserve(TGPMetafile::kHeaderSize + FBody.size());
    out.insert(out.end(), kMagic, kMagic + 4);
    out.push_back(uint8_t(kVersion));
    out.push_back(uint8_t(kVersion >> 8));
    out.push_back(FKind);
    out.push_back(0);
    PutLE32(out, FloatBits(std::isfinite(FFrameWidth) ? FFrameWidth : 0.0f));
    PutLE32(out, FloatBits(std::isfinite(FFrameHeight) ? FFrameHeight : 0.0f));
    PutLE32(out, uint32_t(FBody.size()));
    out.insert(out.end(), FBody.begin(), FBody.end());
    return out;
}

std::unique_ptr<TGPMetafile> TGPMetafile::Read(const uint8_t* Data, size_t Size, size_t* Used)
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
    if (!head.Ok() || version != kVersion || width < 0 || height < 0 || length > kMaxBodyLength ||
        length > Size - kHeaderSize)
        return nullptr;
    std::unique_ptr<TGPMetafile> file(new TGPMetafile());
    file->FBody.assign(Data + kHeaderSize, Data + kHeaderSize + length);
    file->FFrameWidth = width;
    file->FFrameHeight = height;
    file->FKind = kind;
    if (!Walk(file->FBody, nullptr, QTransform(), &file->FRecordCount))
        return nullptr;
    if (Used)
        *Used = kHeaderSize + length;
    return file;
}

void TGPMetafile::Play(QPainter& Painter, const QRectF& Target) const
{
    if (FFrameWidth <= 0 || FFrameHeight <= 0)
        return;
    const QTransform base(Target.width() / FFrameWidth, 0, 0, Target.height() / FFrameHeight, Target.x(),
                          Target.y());
    Painter.save();
    Painter.setWorldTransform(base);
    Walk(FBody, &Painter, base, nullptr);
    Painter.restore();
}

} // namespace qv
