#include "platform/qt/GPDirectFill.h"

#include <QImage>
#include <QPaintEngine>
#include <QPainter>
#include <QPainterPath>

#include <ft2build.h>
#include FT_FREETYPE_H
#include FT_OUTLINE_H

#include <algorithm>
#include <cmath>
#include <limits>

namespace qv {

namespace {

static_assert(sizeof(FT_Vector) == 2 * sizeof(long) && alignof(FT_Vector) == alignof(long));
static_assert(FT_CURVE_TAG_CONIC == 0 && FT_CURVE_TAG_ON == 1 && FT_CURVE_TAG_CUBIC == 2);

// Spans carry x as a short; farther out the painter fills.
constexpr int kMaxSide = 32767;

// One library per thread: rendering outlines needs no more than the library's rasterizer.
class TFreeTypeLibrary {
public:
    TFreeTypeLibrary()
    {
        if (FT_Init_FreeType(&FLibrary) != 0)
            FLibrary = nullptr;
    }
    ~TFreeTypeLibrary()
    {
        if (FLibrary)
            FT_Done_FreeType(FLibrary);
    }
    TFreeTypeLibrary(const TFreeTypeLibrary&) = delete;
    TFreeTypeLibrary& operator=(const TFreeTypeLibrary&) = delete;
    FT_Library Get() const { return FLibrary; }

private:
    FT_Library FLibrary = nullptr;
};

FT_Library RasterLibrary()
{
    thread_local TFreeTypeLibrary library;
    return library.Get();
}

// Each channel of a premultiplied pixel times A / 255, rounded as the painter rounds.
inline uint32_t ScaleChannels(uint32_t X, uint32_t A)
{
    uint32_t t = (X & 0xff00ff) * A;
    t = ((t + ((t >> 8) & 0xff00ff) + 0x800080) >> 8) & 0xff00ff;
    uint32_t u = ((X >> 8) & 0xff00ff) * A;
    u = (u + ((u >> 8) & 0xff00ff) + 0x800080) & 0xff00ff00;
    return u | t;
}

struct TSpanTarget {
    uchar* Bits = nullptr;
    qsizetype Stride = 0;
    uint32_t Color = 0; // premultiplied
    bool Premultiplied = true;
};

void BlendSpans(int Y, int Count, const FT_Span* Spans, void* User)
{
    const auto& t = *static_cast<const TSpanTarget*>(User);
    auto* row = reinterpret_cast<uint32_t*>(t.Bits + qsizetype(Y) * t.Stride);
    for (int i = 0; i < Count; ++i) {
        const FT_Span& s = Spans[i];
        const uint32_t c = s.coverage == 255 ? t.Color : ScaleChannels(t.Color, s.coverage);
        const uint32_t keep = 255 - qAlpha(c);
        uint32_t* p = row + s.x;
        for (uint32_t* end = p + s.len; p < end; ++p) {
            if (keep == 0) {
                *p = c;
            } else if (t.Premultiplied || qAlpha(*p) == 255) {
                *p = c + ScaleChannels(*p, keep);
            } else {
                const uint32_t mixed = c + ScaleChannels(qPremultiply(*p), keep);
                *p = qAlpha(mixed) == 255 ? mixed : qUnpremultiply(mixed);
            }
        }
    }
}

// The whole pixels inside the painter's clip when that clip is a rectangle on the device (every
// pixel a span can name when there is none); false for any other clip. The image's own edges are
// left out: they only cut what is drawn, so that a page drawn in parts takes the same road for
// each fill as the page drawn whole.
bool RectangleClip(QPainter& P, QRect& Allowed)
{
    if (!P.hasClipping()) {
        Allowed = QRect(QPoint(-kMaxSide, -kMaxSide), QPoint(2 * kMaxSide, 2 * kMaxSide));
        return true;
    }
    const QPainterPath clip = P.deviceTransform().map(P.clipPath());
    const int n = clip.elementCount();
    if (n < 4)
        return false;
    constexpr double kSlack = 1e-6;
    double xs[2] = {0, 0}, ys[2] = {0, 0};
    int nx = 0, ny = 0;
    auto note = [](double V, double (&Seen)[2], int& Count) {
        for (int i = 0; i < Count; ++i)
            if (std::abs(Seen[i] - V) <= kSlack)
                return true;
        if (Count == 2)
            return false;
        Seen[Count++] = V;
        return true;
    };
    for (int i = 0; i < n; ++i) {
        const QPainterPath::Element e = clip.elementAt(i);
        if ((i == 0) != e.isMoveTo() || e.isCurveTo() || e.type == QPainterPath::CurveToDataElement)
            return false;
        if (!std::isfinite(e.x) || !std::isfinite(e.y) || !note(e.x, xs, nx) || !note(e.y, ys, ny))
            return false;
        // Sides along the axes only: four corners joined otherwise would cross.
        if (i > 0) {
            const QPainterPath::Element b = clip.elementAt(i - 1);
            if (std::abs(b.x - e.x) > kSlack && std::abs(b.y - e.y) > kSlack)
                return false;
        }
    }
    if (nx < 2 || ny < 2)
        return false;
    const double x0 = std::min(xs[0], xs[1]), x1 = std::max(xs[0], xs[1]);
    const double y0 = std::min(ys[0], ys[1]), y1 = std::max(ys[0], ys[1]);
    auto clampPixel = [](double V) { return int(std::clamp(V, -1.0 * kMaxSide, 2.0 * kMaxSide)); };
    const int l = clampPixel(std::ceil(x0 - kSlack)), t = clampPixel(std::ceil(y0 - kSlack));
    const int r = clampPixel(std::floor(x1 + kSlack)), b = clampPixel(std::floor(y1 + kSlack));
    Allowed = r > l && b > t ? QRect(l, t, r - l, b - t) : QRect();
    return true;
}

} // namespace

TGPDirectFill::TGPDirectFill(QPainter& P, TClip& Clip, uint64_t Epoch)
{
    QPaintEngine* engine = P.paintEngine();
    if (!engine || engine->type() != QPaintEngine::Raster || !engine->paintDevice() ||
        engine->paintDevice()->devType() != QInternal::Image)
        return;
    auto* image = static_cast<QImage*>(engine->paintDevice());
    const QImage::Format format = image->format();
    if (format != QImage::Format_RGB32 && format != QImage::Format_ARGB32 &&
        format != QImage::Format_ARGB32_Premultiplied)
        return;
    if (image->width() > kMaxSide || image->height() > kMaxSide || image->isNull())
        return;
    if (P.compositionMode() != QPainter::CompositionMode_SourceOver || P.opacity() != 1.0 ||
        !P.testRenderHint(QPainter::Antialiasing))
        return;
    FDevice = P.deviceTransform();
    if (FDevice.type() == QTransform::TxProject)
        return;
    if (Clip.Painter != &P || Clip.Epoch != Epoch) {
        Clip.Painter = &P;
        Clip.Epoch = Epoch;
        Clip.Usable = RectangleClip(P, Clip.Allowed);
    }
    if (!Clip.Usable || !Clip.Allowed.intersects(image->rect()))
        return;
    FAllowed = Clip.Allowed;
    FPremultiplied = format != QImage::Format_ARGB32;
    FImage = image;
}

void TGPDirectFill::Clear()
{
    FCount = 0;
    FEnds.clear();
    FBad = false;
    FX0 = FY0 = std::numeric_limits<double>::max();
    FX1 = FY1 = std::numeric_limits<double>::lowest();
}

bool TGPDirectFill::Grow()
{
    if (FTags.size() >= kMaxPoints)
        return false;
    const size_t room = std::min(kMaxPoints, std::max<size_t>(256, 2 * FTags.size()));
    FTags.resize(room);
    FXY.resize(2 * room);
    return true;
}

bool TGPDirectFill::Fill(uint32_t ARGB, bool Winding)
{
    if (!FImage || FBad)
        return false;
    if (FCount == 0)
        return true;
    // Pixels the smoothed edges reach, all of which must be allowed; the image's edges cut them
    // (the rasterizer keeps the pixels inside as the whole fill gives them).
    const int left = int(std::floor(FX0)), top = int(std::floor(FY0));
    const int right = int(std::ceil(FX1)), bottom = int(std::ceil(FY1));
    if (left < FAllowed.left() || top < FAllowed.top() || right > FAllowed.right() + 1 ||
        bottom > FAllowed.bottom() + 1)
        return false;
    const QRect image = FImage->rect();
    const int clipLeft = std::max(left, image.left()), clipTop = std::max(top, image.top());
    const int clipRight = std::min(std::max(right, left + 1), image.right() + 1);
    const int clipBottom = std::min(std::max(bottom, top + 1), image.bottom() + 1);
    if (clipLeft >= clipRight || clipTop >= clipBottom)
        return true; // wholly off the image
    FT_Library library = RasterLibrary();
    if (!library)
        return false;
    FEnds.push_back(short(FCount - 1));
    FT_Outline outline{};
    outline.n_points = short(FCount);
    outline.n_contours = short(FEnds.size());
    outline.points = reinterpret_cast<FT_Vector*>(FXY.data());
    outline.tags = FTags.data();
    outline.contours = FEnds.data();
    outline.flags = Winding ? FT_OUTLINE_NONE : FT_OUTLINE_EVEN_ODD_FILL;
    TSpanTarget target;
    // Written where the painter writes: the image is the painter's own and not shared.
    target.Bits = const_cast<uchar*>(FImage->constBits());
    target.Stride = FImage->bytesPerLine();
    target.Color = qPremultiply(ARGB);
    target.Premultiplied = FPremultiplied;
    FT_Raster_Params params{};
    params.flags = FT_RASTER_FLAG_AA | FT_RASTER_FLAG_DIRECT | FT_RASTER_FLAG_CLIP;
    params.gray_spans = BlendSpans;
    params.user = &target;
    // The rasterizer sweeps its clip box band by band: the fill's own box keeps that to the fill.
    params.clip_box = {clipLeft, clipTop, clipRight, clipBottom};
    const bool drawn = FT_Outline_Render(library, &outline, &params) == 0;
    FEnds.pop_back();
    return drawn;
}

} // namespace qv
