#include "graphics/PDImageDevice.h"

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <limits>
#include <utility>

#include "core/PDArray.h"
#include "core/PDDictionary.h"
#include "core/PDRect.h"
#include "fonts/CFFHandler.h"
#include "fonts/FontProgramCache.h"
#include "fonts/OTFHandler.h"
#include "fonts/PD8bitFont.h"
#include "fonts/PDCIDFont.h"
#include "fonts/TTFHandler.h"
#include "fonts/PDAdobeGlyphList.h"
#include "fonts/PDSystemFonts.h"
#include "fonts/PDFont.h"
#include "fonts/qvFontEngine.h"
#include "graphics/PDColorSpace.h"
#include "graphics/PDFunction.h"
#include "graphics/PDGState.h"
#include "graphics/DecodedImageCache.h"
#include "graphics/PDImage.h"
#include "graphics/PDResource.h"
#include "graphics/PDSearchDev.h"
#include "graphics/PDContentStream.h"
#include "graphics/PDForm.h"
#include "graphics/PDMatrix.h"
#include "graphics/PDPath.h"
#include "graphics/PDPattern.h"
#include "graphics/PDState.h"
#include "graphics/PDSubPath.h"
#include "platform/base/AnsiCodePage.h"
#include "platform/base/ImageBitmap.h"
#include "platform/base/RtlStreams.h"
#include "platform/qt/GPGraphics.h"

namespace qv {

namespace {

// A 16.16 component as a byte, rounded half to even.
uint8_t ComponentByte(int64_t V)
{
    const double b = std::nearbyint(static_cast<double>(V) * 255.0 / 65536.0);
    return static_cast<uint8_t>(std::clamp(b, 0.0, 255.0));
}

// One paint operation composed with the state's blend mode, which goes back to normal after it.
class TBlendScope {
public:
    TBlendScope(TGPGraphics* G, const TqvPDState* State)
        : FG(G && State && State->GetBlendMode() > 0 && State->GetBlendMode() < kBlendModeCount ? G : nullptr)
    {
        if (FG)
            FG->SetBlendMode(TGPBlendMode(State->GetBlendMode()));
    }
    ~TBlendScope()
    {
        if (FG)
            FG->SetBlendMode(BlendModeNormal);
    }
    TBlendScope(const TBlendScope&) = delete;
    TBlendScope& operator=(const TBlendScope&) = delete;

private:
    TGPGraphics* FG;
};

// Opacities beyond 0..1 (or NaN) from a damaged ExtGState would wrap the alpha byte.
double AlphaScale(double Opacity)
{
    if (!(Opacity > 0))
        return 0;
    return std::min(Opacity, 1.0) * 255.0;
}

uint8_t AlphaByte(double Alpha)
{
    return static_cast<uint8_t>(std::clamp(std::nearbyint(Alpha), 0.0, 255.0));
}

TGPARGB ColorOf(const TqvRGB& RGB, double Alpha)
{
    return MakeARGB(AlphaByte(Alpha), ComponentByte(RGB.R), ComponentByte(RGB.G), ComponentByte(RGB.B));
}

TGPMatrix Flipped(const TqvPDMatrix& M, double Dy)
{
    return TGPMatrix(float(M.GetM11()), float(-M.GetM12()), float(-M.GetM21()), float(M.GetM22()), float(M.GetDx()),
                     float(Dy));
}

// How a soft mask turns its group into coverage: /S, the backdrop /BC and the transfer /TR.
struct TMaskParams {
    TGPMaskKind Kind = MaskKindLuminosity;
    TGPARGB Backdrop = MakeARGB(255, 0, 0, 0);
    bool HasTransfer = false;
    uint8_t Transfer[256] = {};
};

// The soft-mask dictionary whose /G is Form, among the ExtGStates of the resources the form was
// made for (the device is handed only the form).
TqvPDDictionary* SMaskDictOf(TqvPDForm* Form)
{
    auto* resources = dynamic_cast<TqvPDResource*>(Form->GetParentElement());
    if (!resources || !Form->GetBaseObject())
        return nullptr;
    for (int i = 0, n = resources->GetGStateCount(); i < n; ++i) {
        TqvPDGState* gs = resources->GetGState(i);
        TqvPDBaseObject* mask = gs ? gs->GetSMask() : nullptr;
        if (mask && mask->IsDict() && static_cast<TqvPDDictionary*>(mask)->LookUp("G") == Form->GetBaseObject())
            return static_cast<TqvPDDictionary*>(mask);
    }
    return nullptr;
}

TMaskParams MaskParamsOf(TqvPDForm* Form)
{
    TMaskParams p;
    TqvPDDictionary* mask = SMaskDictOf(Form);
    if (!mask)
        return p;
    if (TqvPDBaseObject* s = mask->LookUp("S"); s && s->IsName("Alpha"))
        p.Kind = MaskKindAlpha;
    if (TqvPDBaseObject* bc = mask->LookUp("BC"); bc && bc->IsArray()) {
        auto* a = static_cast<TqvPDArray*>(bc);
        const int n = a->GetLength();
        double c[4] = {0, 0, 0, 0};
        for (int i = 0; i < n && i < 4; ++i) {
            TqvPDBaseObject* v = a->GetRefObj(i);
            c[i] = v && v->IsNumber() && std::isfinite(v->GetNumberValue()) ? std::clamp(v->GetNumberValue(), 0.0, 1.0)
                                                                            : 0.0;
        }
        // The group's colour space by its number of components: grey, RGB or CMYK.
        double r = c[0], g = c[0], b = c[0];
        if (n == 3)
            r = c[0], g = c[1], b = c[2];
        else if (n == 4)
            r = (1 - c[0]) * (1 - c[3]), g = (1 - c[1]) * (1 - c[3]), b = (1 - c[2]) * (1 - c[3]);
        if (n == 1 || n == 3 || n == 4)
            p.Backdrop = MakeARGB(255, AlphaByte(r * 255), AlphaByte(g * 255), AlphaByte(b * 255));
    }
    TqvPDBaseObject* tr = mask->LookUp("TR");
    if (tr && !tr->IsName()) {
        std::unique_ptr<TqvPDFunction> f = TqvPDFunction::MakeFunction(tr);
        if (f && f->GetOutputSize() >= 1) {
            TqvDoubleArray in{}, out{};
            for (int i = 0; i < 256; ++i) {
                in[0] = i / 255.0;
                out[0] = in[0];
                f->Transform(in, out);
                p.Transfer[i] = AlphaByte(std::isfinite(out[0]) ? std::clamp(out[0], 0.0, 1.0) * 255 : 0);
            }
            p.HasTransfer = true;
        }
    }
    return p;
}

using qvFontEngine::TqvFontEncoding;

constexpr float kOutlineSize = TqvPDImageDevice::kGlyphOutlineSize;
constexpr int kOutlineDpi = 72;

// Appends an outline (device units of the handler, y downwards) to Out through M, which maps it
// onto the drawing layer's coordinates. Composite glyphs come as parts, each ended by an
// add-shape and placed by the transform given before it.
void AppendGlyphOutline(const TqvGlyphDrawingData& D, const double (&M)[6], TGPPath& Out)
{
    using C = TqvGlyphDrawingCommand;
    const auto& items = D.Items();
    double part[6] = {1, 0, 0, 1, 0, 0};
    size_t shapeStart = 0;
    auto emit = [&](size_t From, size_t To) {
        double T[6];
        T[0] = part[0] * M[0] + part[1] * M[2];
        T[1] = part[0] * M[1] + part[1] * M[3];
        T[2] = part[2] * M[0] + part[3] * M[2];
        T[3] = part[2] * M[1] + part[3] * M[3];
        T[4] = part[4] * M[0] + part[5] * M[2] + M[4];
        T[5] = part[4] * M[1] + part[5] * M[3] + M[5];
        // Hostile sizes and outlines must not overflow the layer's single precision.
        auto narrow = [](double V) { return std::isfinite(V) ? float(std::clamp(V, -1e9, 1e9)) : 0.0f; };
        auto x = [&](const double* A, int I) { return narrow(T[0] * A[I] + T[2] * A[I + 1] + T[4]); };
        auto y = [&](const double* A, int I) { return narrow(T[1] * A[I] + T[3] * A[I + 1] + T[5]); };
        Out.StartFigure();
        for (size_t i = From; i < To; ++i) {
            const double* a = items[i].Arguments;
            switch (items[i].Command) {
            case C::otMoveTo:
                Out.CloseFigure();
                break;
            case C::otLineTo:
                Out.AddLine(x(a, 0), y(a, 0), x(a, 2), y(a, 2));
                break;
            case C::otCurveTo:
                Out.AddBezier(x(a, 0), y(a, 0), x(a, 2), y(a, 2), x(a, 4), y(a, 4), x(a, 6), y(a, 6));
                break;
            case C::otClosePath:
                Out.CloseFigure();
                break;
            default:
                break;
            }
        }
        Out.CloseFigure();
    };
    for (size_t i = 0; i < items.size(); ++i) {
        if (items[i].Command == C::otTransform) {
            std::copy(items[i].Arguments, items[i].Arguments + 6, part);
        } else if (items[i].Command == C::otAddShape) {
            emit(shapeStart, i);
            std::fill(part, part + 6, 0.0);
            part[0] = part[3] = 1;
            shapeStart = i + 1;
        }
    }
    emit(shapeStart, items.size());
}

bool IsType1Family(TqvPDFontType T)
{
    return T == Type1 || T == Type1C || T == Type1COT;
}

// An opaque gray bitmap shrinks to one byte a pixel: the page then holds four times the images.
bool ToGray(const TqvBitmap& Bitmap, std::vector<uint8_t>& Gray)
{
    const size_t n = size_t(Bitmap.Width()) * size_t(Bitmap.Height());
    const uint8_t* px = Bitmap.Pixels().data();
    for (size_t i = 0; i < n; ++i, px += 4)
        if (px[3] != 255 || px[0] != px[1] || px[1] != px[2])
            return false;
    Gray.resize(n);
    px = Bitmap.Pixels().data();
    for (size_t i = 0; i < n; ++i, px += 4)
        Gray[i] = px[0];
    return true;
}

} // namespace

TqvPDImageDevice::TFontProgram::~TFontProgram() = default;

namespace {

// The fill colour is a pattern.
bool PatternSpace(TqvPDState* State)
{
    TqvPDColorSpace* space = State->GetFillColorSpace();
    return space && space->GetMode() == csPattern;
}

// The stroke colour is a pattern.
bool StrokePatternSpace(TqvPDState* State)
{
    TqvPDColorSpace* space = State->GetStrokeColorSpace();
    return space && space->GetMode() == csPattern;
}

} // namespace

void TqvPDImageDevice::DrawImage(TqvPDState* State, TqvPDImage* Image)
{
    if (!FGraphics || !Image || Image->GetImageType() == stJPX)
        return;
    // A record played at a known size shows a picture on the pixels its square spans there:
    // one of many more pixels may be decoded smaller (never inside a cell, which is drawn at its
    // fill's scale).
    // Device pixels the unit square spans each way.
    const TGPMatrix& w = FGraphics->GetWorldTransform();
    const double sx = std::hypot(double(w.E[0]), double(w.E[1]));
    const double sy = std::hypot(double(w.E[2]), double(w.E[3]));
    int shownWidth = 0, shownHeight = 0;
    const double scale = FGraphics->GetImageScale();
    if (scale > 0 && FGraphics->GetCellContext() < 0 && std::isfinite(sx) && std::isfinite(sy)) {
        shownWidth = int(std::clamp(std::ceil(sx * scale), 1.0, double(INT32_MAX)));
        shownHeight = int(std::clamp(std::ceil(sy * scale), 1.0, double(INT32_MAX)));
    }
    // Nothing of its square can show (outside the clip, the page or, for a large picture, the
    // picture area): not decoded. Its size as made, at most, four bytes a pixel.
    const int64_t madeWidth = std::min<int64_t>(std::max(Image->GetWidth(), 0), shownWidth > 0 ? shownWidth : INT32_MAX);
    const int64_t madeHeight = std::min<int64_t>(std::max(Image->GetHeight(), 0), shownHeight > 0 ? shownHeight : INT32_MAX);
    const uint64_t madeBytes = uint64_t(madeWidth) * uint64_t(madeHeight) * 4;
    if (FGraphics->ImageMissesView(TGPMatrix(1, 0, 0, 1, 0, -1), madeBytes))
        return;
    // Of a picture whose lower part cannot show, the rows down to what shows are made.
    const double rowsShown = FGraphics->ImageRowsShown(TGPMatrix(1, 0, 0, 1, 0, -1), madeBytes);
    const TBlendScope blend(FGraphics.get(), State);
    // Stencils take the fill colour of this state; the pointer is not kept past the decoding.
    Image->SetState(State);
    // Decoded once for the pages that draw it alike (the document keeps it).
    const std::shared_ptr<const TqvDecodedImage> picture = Image->DecodedPicture(true, shownWidth, shownHeight, rowsShown);
    Image->SetState(nullptr);
    if (!picture) {
        if (Image->SizeBeyondBound())
            NotePicture(Image, TPictureShort::TooLarge);
        return;
    }
    const TqvBitmap& bitmap = picture->Bitmap;
    TGPImage image;
    image.Width = bitmap.Width();
    image.Height = bitmap.Height();
    std::vector<uint8_t> gray;
    if (bitmap.BitsPerPixel() == 8) {
        image.Format = PixelFormatGray8;
        image.Pixels = bitmap.Pixels().data();
    } else if (ToGray(bitmap, gray)) {
        image.Format = PixelFormatGray8;
        image.Pixels = gray.data();
    } else {
        image.Format = PixelFormatBGRA32;
        image.Pixels = bitmap.Pixels().data();
    }
    // An image whose data ended well short holds its top rows only: they keep their place and
    // the rest of the square is left as it was.
    const int fullRows = std::max(picture->FullRows, image.Height);
    const double share = double(image.Height) / double(fullRows);
    // An image enlarged in both directions keeps its pixels sharp, one reduced in either is
    // smoothed.
    const bool smooth = !(image.Width <= sx && fullRows <= sy);
    // A stencil painted with a pattern: the stencil masks the pattern over the image's square.
    const bool stencil = Image->GetImageMask() && !Image->HasColorKeyMask();
    TqvPDPattern* pattern = stencil ? State->GetFillPattern() : nullptr;
    if (stencil && !pattern && PatternSpace(State))
        return;
    const uint32_t layer = pattern ? FGraphics->BeginMaskLayer(MaskKindAlpha, 0) : 0;
    if (pattern && !layer)
        return;
    // An image with a soft mask of its own is masked by it alone, not by the state's soft mask
    // (one set in this run; a mask around a form still masks the form's whole content).
    struct TSuspension {
        TGPGraphics* G = nullptr;
        uint32_t Layer = 0;
        ~TSuspension()
        {
            if (G)
                G->ResumeMask(Layer);
        }
    } suspension;
    if (!pattern && Image->GetSoftMask())
        if (auto* mask = static_cast<TqvPDSMaskState*>(State->GetSMaskStateRef()); mask && mask->FLayer &&
                                                                                 FGraphics->SuspendMask(mask->FLayer)) {
            suspension.G = FGraphics.get();
            suspension.Layer = mask->FLayer;
        }
    // The unit square under the device's flipped y: user (u, 1 - v) is drawn at (u, v - 1).
    bool thinned = false;
    const bool drawn = FGraphics->DrawImage(image, TGPMatrix(1, 0, 0, float(share), 0, -1),
                                            pattern ? 1.0f : float(FFillOpacity / 255.0), smooth, &thinned);
    if (!drawn || thinned)
        NotePicture(Image, drawn ? TPictureShort::Thinned : TPictureShort::LeftOut);
    // Decoded at the size it shows: the record is good for that size only.
    if (drawn && shownWidth > 0 && picture->Reduced)
        FGraphics->MarkImageReduced();
    if (!layer)
        return;
    if (FGraphics->BeginMaskedContent(layer)) {
        TGPPath square(FillModeWinding);
        square.AddRectangle(0, -1, 1, 1);
        FillWithPattern(State, pattern, square);
    }
    FGraphics->EndLayer(layer);
}

void TqvPDImageDevice::NotePicture(TqvPDImage* Image, TPictureShort Why)
{
    const TqvPDBaseObject* object = Image->GetBaseObject();
    const bool numbered = object && !Image->GetIsInlineImage() && !object->IsDirect();
    const uint32_t number = numbered ? object->GetObjNumber() : 0;
    const uint32_t generation = numbered ? object->GetGenNumber() : 0;
    const auto key = std::make_tuple(number, generation, int(Why));
    if (auto at = FPictureNoteAt.find(key); at != FPictureNoteAt.end()) {
        ++FPictureNotes[at->second].Count;
        return;
    }
    FPictureNoteAt.emplace(key, FPictureNotes.size());
    FPictureNotes.push_back(TPictureNote{number, generation, Why, 1});
}

void TqvPDImageDevice::NoteDamage(const std::string& What)
{
    // A bound keeps a page of damage from growing the list without end.
    constexpr size_t kMaxDamageNotes = 64;
    if (FDamageNotes.size() < kMaxDamageNotes &&
        std::find(FDamageNotes.begin(), FDamageNotes.end(), What) == FDamageNotes.end())
        FDamageNotes.push_back(What);
}

void TqvPDImageDevice::WriteNotes()
{
    for (const std::string& what : FDamageNotes)
        FNotes.push_back("Page " + std::to_string(FPageNum) + ": " + what);
    FDamageNotes.clear();
    FRefusedFontsNoted.clear();
    static const std::string pageRoom =
        "a page holds at most " + std::to_string(TGPGraphics::kMaxPageImageBytes >> 20) + " MiB of pictures, " +
        std::to_string(TGPGraphics::kMaxImageSide) + " pixels a side";
    for (const TPictureNote& n : FPictureNotes) {
        const std::string picture = n.Number ? "picture " + std::to_string(n.Number) + " " +
                                                   std::to_string(n.Generation) + " R"
                                             : "an inline picture";
        const std::string times = n.Count > 1 ? " (" + std::to_string(n.Count) + " times)" : "";
        std::string what;
        switch (n.Why) {
        case TPictureShort::LeftOut:
            what = picture + " left out" + times + ": " + pageRoom;
            break;
        case TPictureShort::Thinned:
            what = picture + " drawn from fewer pixels" + times + ": " + pageRoom;
            break;
        case TPictureShort::TooLarge:
            what = picture + " left out" + times + ": a picture has at most " +
                   std::to_string(TqvPDImage::kMaxDeclaredPixels) + " pixels, " +
                   std::to_string(TqvPDImage::kMaxImagePixels) + " a side";
            break;
        }
        FNotes.push_back("Page " + std::to_string(FPageNum) + ": " + what);
    }
    FPictureNotes.clear();
    FPictureNoteAt.clear();
}

TqvPDImageDevice::TqvPDImageDevice(TStream* aImage, bool allowAntiAlias, bool aUseGDI, bool aUseDualEMFPlus)
    : FImage(aImage), FAllowAntiAlias(allowAntiAlias), FUseDualEMFPLus(aUseDualEMFPlus)
{
    FCIDToGIDNeeded = true;
    FUseShadedFill = true;
    FNeedNonText = true;
    FInterpretType3Chars = true;
    FUseDrawChar = true;
    FUseDrawForm = true;
    FUseTillingPatternFill = true;
    FUpsideDown = true;
    FCurrentDrawingIsSMask = false;
}

TqvPDImageDevice::~TqvPDImageDevice() = default;

void RecordPageWithinRoom(TStream* AImage, bool AllowAntiAlias, bool UseDualEMFPlus,
                          const std::function<void(TqvPDImageDevice&)>& Prepare,
                          const std::function<void(TqvPDImageDevice&)>& Display, std::vector<std::string>& Notes)
{
    // The share of the room that pictures averaged down alike are made to fill: a little is left
    // for sides rounded.
    constexpr double kRoomShare = 0.9;
    // True when the record was handed over; Wanted gets the bytes its pictures took.
    auto record = [&](double Shrink, bool Trial, uint64_t& Wanted) {
        TqvPDImageDevice device(AImage, AllowAntiAlias, false, UseDualEMFPlus);
        Prepare(device);
        device.SetImageShrink(Shrink);
        device.SetRoomTrial(Trial);
        Display(device);
        Notes = device.GetNotes();
        Wanted = device.GetImageBytesWanted();
        return !(Trial && device.GetImageRoomShort());
    };
    uint64_t wanted = 0;
    if (record(1, true, wanted) || wanted == 0)
        return;
    record(std::sqrt(kRoomShare * double(TGPGraphics::kMaxPageImageBytes) / double(wanted)), false, wanted);
}

bool TqvPDImageDevice::CheckPageSlice(TqvObject*, double, double, int, bool, bool, double, double, double, double)
{
    return true;
}

void TqvPDImageDevice::StartPage(int nPage, TqvPDState* State)
{
    if (!State)
        return;
    FWidth = State->GetPageWidth();
    FPageHeight = State->GetPageHeight();
    if (State->GetPageHeight() < 0)
        State->SetPageHeight(-State->GetPageHeight());
    if (State->GetPageWidth() < 0)
        State->SetPageWidth(-State->GetPageWidth());
    const float width = float(State->GetPageWidth());
    const float height = float(State->GetPageHeight());
    FPageNum = nPage;
    FNotes.clear();
    FDamageNotes.clear();
    FRefusedFontsNoted.clear();
    FPictureNotes.clear();
    FPictureNoteAt.clear();
    FCurrentMatrix.reset();
    FStateStack.clear();
    FTextClip.reset();
    FPendingMask = 0;
    FMaskChanges.clear();
    FSMaskStates.clear();
    FPatternBases.clear();
    FCells.clear();
    ClearGlyphShapes();
    FGraphics = std::make_unique<TGPGraphics>(width, height,
                                              FUseDualEMFPLus ? EmfTypeEmfPlusDual : EmfTypeEmfPlusOnly);
    // Played into a painter's pixels: the pictures keep what shows there.
    const double frameArea = double(width) * double(height);
    FGraphics->SetImageScale(FShownArea > 0 && frameArea > 0 ? FImageScale * std::sqrt(FShownArea / frameArea)
                                                             : FImageScale);
    FGraphics->SetPictureArea(FPictureArea[0], FPictureArea[1], FPictureArea[2], FPictureArea[3]);
    FGraphics->SetImageShrink(FImageShrink);
    FGraphics->SetRoomTrial(FRoomTrial);
    FImageRoomShort = false;
    FImageBytesWanted = 0;
    FGraphics->SetInterpolationMode(InterpolationModeHighQuality);
    FGraphics->SetPageUnit(UnitPixel);
    FGraphics->SetPixelOffsetMode(PixelOffsetModeDefault);
    FGraphics->SetTextContrast(4);
    FGraphics->SetPixelOffsetMode(PixelOffsetModeHighQuality);
    FPen = std::make_unique<TGPPen>();
    FPen->Color = MakeARGB(255, 0, 0, 0);
    FPen->Width = 1.0f;
    FBrush = std::make_unique<TGPSolidBrush>();
    FBrush->Color = MakeARGB(255, 255, 255, 255);
    if (!FTransparantBackground)
        FGraphics->FillRectangle(*FBrush, 0, 0, width, height);
    if (FAllowAntiAlias) {
        FGraphics->SetSmoothingMode(SmoothingModeAntiAlias);
        FGraphics->SetTextRenderingHint(TextRenderingHintAntiAlias);
    } else {
        FGraphics->SetTextRenderingHint(TextRenderingHintSingleBitPerPixel);
        FGraphics->SetSmoothingMode(SmoothingModeHighQuality);
    }
    // Blend modes compose with the page group's transparent backdrop, not with the white paper.
    FGraphics->BeginPageGroup();
    FFillOpacity = 255.0;
    FStrokeOpacity = 255.0;
    UpdateCTM(State, *State->GetCTM());
    FPageWorld = std::make_unique<TGPMatrix>(FGraphics->GetWorldTransform());
}

void TqvPDImageDevice::EndPage()
{
    // Masks still active are composed by Finish.
    FPendingMask = 0;
    FMaskChanges.clear();
    FSMaskStates.clear();
    FPen.reset();
    FBrush.reset();
    FCurrentMatrix.reset();
    FPageWorld.reset();
    FStateStack.clear();
    // The glyph shapes belong to the page's record.
    ClearGlyphShapes();
    WriteNotes();
    if (!FGraphics)
        return;
    FImageRoomShort = FGraphics->GetImageRoomShort();
    FImageBytesWanted = FGraphics->GetImageBytesWanted();
    // A trial whose pictures outgrew the room is made again; its record is not handed over.
    if (FImage && !(FRoomTrial && FImageRoomShort))
        FGraphics->FinishInto(*FImage);
    FGraphics.reset();
}

void TqvPDImageDevice::SaveState(TqvPDState*)
{
    if (FGraphics)
        FStateStack.push_back(FGraphics->Save());
}

void TqvPDImageDevice::RestoreState(TqvPDState* State)
{
    if (FGraphics && !FStateStack.empty()) {
        // Layers begun after this save end with it.
        FGraphics->Restore(FStateStack.back());
        FStateStack.pop_back();
        ForgetEndedMasks();
        const TGPMatrix& w = FGraphics->GetWorldTransform();
        FCurrentMatrix = std::make_unique<TGPMatrix>(w);
    }
    if (State)
        UpdateAll(State);
}

void TqvPDImageDevice::ResetDevice(TqvPDState* State)
{
    do
        RestoreState(State);
    while (!FStateStack.empty());
}

void TqvPDImageDevice::UpdateCTM(TqvPDState* /*State*/, const TqvPDMatrix& CTM)
{
    if (!FGraphics)
        return;
    const double dy = CTM.GetDy();
    if (!FCurrentMatrix) {
        FCurrentMatrix = std::make_unique<TGPMatrix>(Flipped(CTM, dy));
        FGraphics->SetWorldTransform(Flipped(CTM, FPageHeight - dy));
    } else {
        *FCurrentMatrix = Flipped(CTM, dy);
        FGraphics->MultiplyWorldTransform(Flipped(CTM, -dy));
    }
}

void TqvPDImageDevice::Fortest(float X, float Y)
{
    if (FGraphics)
        FGraphics->TranslateWorldTransform(X, -Y);
}

void TqvPDImageDevice::UpdateLineWidth(TqvPDState* State)
{
    if (!FPen)
        return;
    const double w = State->GetLineWidth();
    // A negative or non-finite width is no width: the thinnest line.
    FPen->Width = std::isfinite(w) && w > 0 ? float(w) : 0.0f;
}

void TqvPDImageDevice::UpdateLineCap(TqvPDState* State)
{
    if (!FPen)
        return;
    switch (State->GetLineCap()) {
    case 0:
        FPen->StartCap = FPen->EndCap = LineCapFlat;
        FPen->DashCap = DashCapFlat;
        break;
    case 1:
        FPen->StartCap = FPen->EndCap = LineCapRound;
        FPen->DashCap = DashCapRound;
        break;
    case 2:
        FPen->StartCap = FPen->EndCap = LineCapSquare;
        FPen->DashCap = DashCapRound;
        break;
    default:
        break;
    }
}

void TqvPDImageDevice::UpdateLineJoin(TqvPDState* State)
{
    if (!FPen)
        return;
    switch (State->GetLineJoin()) {
    case 0:
        FPen->Join = LineJoinMiter;
        break;
    case 1:
        FPen->Join = LineJoinRound;
        break;
    case 2:
        FPen->Join = LineJoinBevel;
        break;
    default:
        break;
    }
}

void TqvPDImageDevice::UpdateMiterLimit(TqvPDState* State)
{
    if (FPen)
        FPen->MiterLimit = float(State->GetMiterLimit());
}

void TqvPDImageDevice::UpdateFillColor(TqvPDState* State)
{
    if (!FBrush)
        return;
    TqvRGB rgb;
    State->GetFillRGB(rgb);
    FBrush->Color = ColorOf(rgb, FFillOpacity);
}

void TqvPDImageDevice::UpdateStrokeColor(TqvPDState* State)
{
    if (!FPen)
        return;
    TqvRGB rgb;
    State->GetStrokeRGB(rgb);
    FPen->Color = ColorOf(rgb, FStrokeOpacity);
}

void TqvPDImageDevice::UpdateFillOpacity(TqvPDState* State)
{
    FFillOpacity = AlphaScale(State->GetFillOpacity());
    UpdateFillColor(State);
}

void TqvPDImageDevice::UpdateStrokeOpacity(TqvPDState* State)
{
    FStrokeOpacity = AlphaScale(State->GetStrokeOpacity());
    UpdateStrokeColor(State);
}

void TqvPDImageDevice::BuildPath(TqvPDState* State, TGPPath& Path) const
{
    const TqvPDPath* path = State->GetPath();
    const int count = path->SubPathCount();
    for (int s = 0; s < count; ++s) {
        const TqvPDSubPath* sub = path->GetSubPath(s);
        if (!sub)
            continue;
        Path.StartFigure();
        // A lone point is given a length so that it shows (a dot with round caps); only a sub-path
        // that is nothing but that point, so real outlines with repeated points keep their shape.
        bool lonePoint = count == 1;
        for (int i = 1; lonePoint && i < sub->PointCount(); ++i)
            lonePoint = sub->X(i) == sub->X(0) && sub->Y(i) == sub->Y(0);
        int i = 0;
        for (int step = 0; step < sub->NumPoints(); ++step) {
            const float x0 = float(sub->X(i)), y0 = float(-sub->Y(i));
            if (sub->Curve(i + 1)) {
                Path.AddBezier(x0, y0, float(sub->X(i + 1)), float(-sub->Y(i + 1)), float(sub->X(i + 2)),
                               float(-sub->Y(i + 2)), float(sub->X(i + 3)), float(-sub->Y(i + 3)));
                i += 3;
            } else {
                const float x1 = float(sub->X(i + 1)), y1 = float(-sub->Y(i + 1));
                if (lonePoint && x0 == x1 && y0 == y1)
                    Path.AddLine(x0, y0, x0, y0 - 1);
                else
                    Path.AddLine(x0, y0, x1, y1);
                i += 1;
            }
        }
        // Every closed sub-path closes its figure, so its first corner is joined, not capped.
        if (sub->IsClosed())
            Path.CloseFigure();
    }
}

void TqvPDImageDevice::ApplyDash(TqvPDState* State)
{
    TqvDashArray dash;
    int length = 0;
    double phase = 0;
    State->GetLineDash(dash, length, phase);
    FPen->DashStyle = DashStyleSolid;
    FPen->DashPattern.clear();
    FPen->DashOffset = 0;
    if (length <= 0)
        return;
    const double width = State->GetLineWidth();
    const double unit = width != 0 && std::isfinite(width) ? width : 1.0;
    std::vector<float> entries;
    for (int i = 0; i < length; ++i) {
        const double v = dash[size_t(i)] / unit;
        // Negative or non-finite entries make no dash pattern: the line is drawn solid.
        if (!std::isfinite(v) || v < 0)
            return;
        entries.push_back(float(v));
    }
    if (entries.size() % 2 == 1)
        entries.insert(entries.end(), entries.begin(), entries.end());
    // The pen measures its pattern and phase in line widths.
    float offset = std::isfinite(phase) ? float(phase / unit) : 0.0f;
    // The pen drops what has no length. A gap of none becomes a sliver; a dash of none (a dot
    // with round caps) becomes a sliver centred where it lies, taken from the gaps around it, so
    // the pattern keeps its period and the dots their places.
    constexpr float kSliver = 0.001f;
    const size_t n = entries.size();
    for (size_t i = 1; i < n; i += 2)
        if (entries[i] == 0)
            entries[i] = kSliver;
    for (size_t i = 0; i < n; i += 2) {
        if (entries[i] != 0)
            continue;
        entries[i] = kSliver;
        float& before = entries[(i + n - 1) % n];
        float& after = entries[i + 1];
        if (before < kSliver || after < kSliver)
            continue;
        before -= kSliver / 2;
        after -= kSliver / 2;
        // The pattern now starts half a sliver before the first dot.
        if (i == 0)
            offset += kSliver / 2;
    }
    FPen->DashStyle = DashStyleCustom;
    FPen->DashOffset = offset;
    FPen->DashPattern = std::move(entries);
}

void TqvPDImageDevice::FillWith(TqvPDState* State, bool EvenOdd)
{
    if (!FGraphics || !FBrush)
        return;
    TGPPath path(EvenOdd ? FillModeAlternate : FillModeWinding);
    TqvPDPattern* pattern = State->GetFillPattern();
    // A pattern colour whose pattern could not be made paints nothing.
    if (!pattern && PatternSpace(State))
        return;
    BuildPath(State, path);
    if (pattern)
        FillWithPattern(State, pattern, path, false, true);
    else
        FGraphics->FillPath(*FBrush, path);
}

void TqvPDImageDevice::Fill(TqvPDState* State)
{
    const TBlendScope blend(FGraphics.get(), State);
    FillWith(State, false);
}

void TqvPDImageDevice::EvenOddFill(TqvPDState* State)
{
    const TBlendScope blend(FGraphics.get(), State);
    FillWith(State, true);
}

void TqvPDImageDevice::StrokeOutline(TqvPDState* State, const TGPPath& Path)
{
    if (!StrokePatternSpace(State)) {
        FGraphics->DrawPath(*FPen, Path);
        return;
    }
    // A pattern paints the area the pen covers; one that could not be made paints nothing.
    if (TqvPDPattern* pattern = State->GetStrokePattern())
        FillWithPattern(State, pattern, FGraphics->WidenPath(*FPen, Path), true);
}

bool TqvPDImageDevice::StrokeWith(TqvPDState* State, TGPPath& Path)
{
    if (!FGraphics || !FPen)
        return false;
    BuildPath(State, Path);
    ApplyDash(State);
    StrokeOutline(State, Path);
    return true;
}

void TqvPDImageDevice::Stroke(TqvPDState* State)
{
    const TBlendScope blend(FGraphics.get(), State);
    TGPPath path(FillModeAlternate);
    StrokeWith(State, path);
}

void TqvPDImageDevice::ClipWith(TqvPDState* State, bool EvenOdd)
{
    if (!FGraphics)
        return;
    TGPPath path(EvenOdd ? FillModeAlternate : FillModeWinding);
    BuildPath(State, path);
    FGraphics->SetClip(path, CombineModeIntersect);
}

void TqvPDImageDevice::Clip(TqvPDState* State)
{
    ClipWith(State, false);
}

void TqvPDImageDevice::EvenOddClip(TqvPDState* State)
{
    ClipWith(State, true);
}

void TqvPDImageDevice::ClipToStrokePath(TqvPDState* State)
{
    TGPPath path(FillModeAlternate);
    if (!StrokeWith(State, path))
        return;
    // Intersected, so the clip never grows past the one the saved states bound.
    FGraphics->SetClip(path, CombineModeIntersect);
}

void TqvPDImageDevice::ClipFormXObject(TqvPDForm* Form)
{
    TqvPDRect* box = Form ? Form->GetBBox() : nullptr;
    if (!box || !FGraphics)
        return;
    const double l = std::min(box->GetLeft(), box->GetRight()), r = std::max(box->GetLeft(), box->GetRight());
    const double b = std::min(box->GetTop(), box->GetBottom()), t = std::max(box->GetTop(), box->GetBottom());
    if (!std::isfinite(l) || !std::isfinite(r) || !std::isfinite(b) || !std::isfinite(t))
        return;
    // Intersected: a form never paints outside the clip it was drawn under.
    TGPPath path(FillModeWinding);
    path.AddRectangle(float(l), float(-t), float(r - l), float(t - b));
    FGraphics->SetClip(path, CombineModeIntersect);
}

void TqvPDImageDevice::DrawFormXObject(TqvPDState* State, TqvPDForm* AForm)
{
    const bool asMask = FCurrentDrawingIsSMask;
    FCurrentDrawingIsSMask = false;
    DropPendingMask();
    if (!State || !AForm || !FGraphics)
        return;
    // The mask layer opens before the save, so that restoring the save leaves it open.
    uint32_t maskLayer = 0;
    if (asMask) {
        const TMaskParams params = MaskParamsOf(AForm);
        // What the mask shows is composed onto the backdrop in the blend mode the mask was set
        // with; inside the layer it has nothing beneath it to blend with.
        const int blend = State->GetBlendMode();
        maskLayer = FGraphics->BeginMaskLayer(params.Kind, params.Backdrop, params.HasTransfer ? params.Transfer : nullptr,
                                              blend > 0 && blend < kBlendModeCount ? TGPBlendMode(blend)
                                                                                   : BlendModeNormal);
        if (!maskLayer)
            return; // no room for another layer: the masked content is drawn unmasked
    }
    const size_t stackMark = FStateStack.size();
    const size_t maskMark = FMaskChanges.size();
    SaveState(State);
    std::unique_ptr<TqvPDState> copy = State->Copy();
    TqvPDGroup* group = AForm->GetGroup();
    const bool transparencyGroup = group && group->GetGroupSubtype() == transparency;
    // The mask in force masks a transparency group's result as a whole, so the group's content
    // starts without one; a form without a group paints each object under the state's mask, which
    // its content may take away or replace.
    if (maskLayer || transparencyGroup)
        copy->SetSMaskStateRef(nullptr);
    // A mask's colours are its values, even when an uncoloured glyph sets it.
    if (maskLayer)
        copy->SetColorsFixed(false);
    if (TqvPDMatrix* matrix = AForm->GetMatrix()) {
        UpdateCTM(State, *matrix);
        copy->ConcatCTM(*matrix);
    }
    // A luminosity mask is drawn inside its group's box only; outside it the backdrop counts as
    // it is (both common readers agree).
    if (maskLayer)
        if (TqvPDRect* box = AForm->GetBBox()) {
            const double l = std::min(box->GetLeft(), box->GetRight()), r = std::max(box->GetLeft(), box->GetRight());
            const double b = std::min(box->GetTop(), box->GetBottom()), t = std::max(box->GetTop(), box->GetBottom());
            if (std::isfinite(l) && std::isfinite(r) && std::isfinite(b) && std::isfinite(t)) {
                TGPPath path(FillModeWinding);
                path.AddRectangle(float(l), float(-t), float(r - l), float(t - b));
                FGraphics->SetMaskBox(maskLayer, path);
            }
        }
    // Patterns the form's content fills with are placed in the form's space.
    struct TBaseGuard {
        std::vector<TGPMatrix>& Bases;
        size_t Count;
        ~TBaseGuard() { Bases.resize(Count); }
    } baseGuard{FPatternBases, FPatternBases.size()};
    FPatternBases.push_back(FGraphics->GetWorldTransform());
    uint32_t groupLayer = 0;
    bool groupBlended = false;
    if (maskLayer) {
        DrawGroupFormXObjectInsideSMask(copy.get(), group, AForm);
    } else {
        ClipFormXObject(AForm);
        // A group is composed as a whole: its objects start opaque and the group takes the
        // fill opacity, so where they overlap they do not show through one another; the
        // result is blended onto the backdrop with the blend mode in force at Do. An isolated
        // group's objects blend with its own transparent backdrop, not with what lies beneath.
        const int blend = State->GetBlendMode();
        const bool blended = blend > 0 && blend < kBlendModeCount;
        const double opacity = AlphaScale(State->GetFillOpacity());
        if (transparencyGroup && (opacity < 255 || blended || group->GetIsIsolatedGroup())) {
            // The layer is composed by the painter beneath it, in that painter's mode.
            if (blended)
                FGraphics->SetBlendMode(TGPBlendMode(blend));
            groupLayer = FGraphics->BeginGroupLayer(float(opacity / 255));
            if (!groupLayer && blended)
                FGraphics->SetBlendMode(BlendModeNormal);
            if (groupLayer) {
                copy->SetFillOpacity(1);
                copy->SetStrokeOpacity(1);
                copy->SetBlendMode(0);
                UpdateFillOpacity(copy.get());
                UpdateStrokeOpacity(copy.get());
            }
            groupBlended = groupLayer && blended;
        }
        TqvPDContentStream::DisplayForm(this, copy.get(), AForm);
    }
    EndMasksAbove(maskMark);
    if (groupLayer)
        FGraphics->EndLayer(groupLayer);
    if (groupBlended)
        FGraphics->SetBlendMode(BlendModeNormal);
    if (FStateStack.size() > stackMark + 1)
        FStateStack.resize(stackMark + 1);
    RestoreState(State);
    if (maskLayer && FGraphics->IsLayerOpen(maskLayer))
        FPendingMask = maskLayer;
}

void TqvPDImageDevice::DrawGroupFormXObjectInsideSMask(TqvPDState* State, TqvPDGroup*, TqvPDForm* Form)
{
    // The mask is drawn fully opaque, in normal mode and without the mask it belongs to.
    State->SetFillOpacity(1);
    State->SetStrokeOpacity(1);
    State->SetBlendMode(0);
    UpdateFillOpacity(State);
    UpdateStrokeOpacity(State);
    State->SetSMaskStateRef(nullptr);
    ClipFormXObject(Form);
    TqvPDContentStream::DisplayForm(this, State, Form);
}

void TqvPDImageDevice::UpdateExGStateforGroup(TqvPDState* State)
{
    const uint32_t layer = std::exchange(FPendingMask, 0);
    // No mask was drawn: nothing is redirected.
    if (!State || !FGraphics || !layer)
        return;
    if (!FGraphics->BeginMaskedContent(layer)) {
        FGraphics->EndLayer(layer);
        return;
    }
    auto mask = std::make_unique<TqvPDSMaskState>();
    mask->FLayer = layer;
    mask->FOwner = State;
    State->SetSMaskStateRef(mask.get());
    FMaskChanges.push_back({mask.get(), State, false});
    FSMaskStates.push_back(std::move(mask));
}

void TqvPDImageDevice::ClearSoftMask(TqvPDState* State)
{
    DropPendingMask();
    if (!State || !FGraphics)
        return;
    auto* mask = static_cast<TqvPDSMaskState*>(State->GetSMaskStateRef());
    State->SetSMaskStateRef(nullptr);
    if (!mask || !mask->FLayer)
        return;
    const auto own = std::find_if(FMaskChanges.begin(), FMaskChanges.end(), [&](const TMaskChange& C) {
        return C.Mask == mask && C.Owner == State && !C.Suspended;
    });
    if (own != FMaskChanges.end()) {
        // Set on this state: what it masked is composed now, and nothing brings it back.
        EndMasksAbove(size_t(own - FMaskChanges.begin()));
    } else if (FGraphics->SuspendMask(mask->FLayer)) {
        // Inherited: the saved state still has it, so it masks again at this state's Q. (A mask
        // that is not the innermost layer, such as one begun outside the cell being recorded,
        // keeps masking.)
        FMaskChanges.push_back({mask, State, true});
    }
}

void TqvPDImageDevice::EndExGState(TqvPDState* State)
{
    DropPendingMask();
    if (!State || !FGraphics)
        return;
    const auto first = std::find_if(FMaskChanges.begin(), FMaskChanges.end(),
                                     [&](const TMaskChange& C) { return C.Owner == State; });
    // What was changed after this state's first change belongs to it or to states above it,
    // which have ended.
    if (first != FMaskChanges.end())
        EndMasksAbove(size_t(first - FMaskChanges.begin()));
    State->SetSMaskStateRef(nullptr);
}

void TqvPDImageDevice::EndMasksAbove(size_t Count)
{
    if (!FGraphics)
        return;
    while (FMaskChanges.size() > Count) {
        const TMaskChange change = FMaskChanges.back();
        FMaskChanges.pop_back();
        if (!change.Mask->FLayer)
            continue;
        if (change.Suspended) {
            FGraphics->ResumeMask(change.Mask->FLayer);
        } else {
            FGraphics->EndLayer(change.Mask->FLayer);
            change.Mask->FLayer = 0;
        }
        ForgetEndedMasks();
    }
}

void TqvPDImageDevice::DropPendingMask()
{
    if (FPendingMask && FGraphics)
        FGraphics->EndLayer(FPendingMask);
    FPendingMask = 0;
}

void TqvPDImageDevice::ForgetEndedMasks()
{
    if (!FGraphics)
        return;
    while (!FMaskChanges.empty() && !FGraphics->IsLayerOpen(FMaskChanges.back().Mask->FLayer)) {
        FMaskChanges.back().Mask->FLayer = 0;
        FMaskChanges.pop_back();
    }
}


std::vector<std::string>& TqvPDImageDevice::FontListNow()
{
    if (FFontList.empty() && FFontListSource)
        FFontList = FFontListSource();
    return FFontList;
}

void TqvPDImageDevice::ClearFonts()
{
    FFontHandler = nullptr;
    FFontIsStandIn = false;
    FFontPrograms.clear();
    FDirectFontProgram.reset();
    FStandInFonts.clear();
    ClearGlyphShapes();
}

void TqvPDImageDevice::UpdateFont(TqvPDState* State)
{
    FFontHandler = nullptr;
    FFontIsStandIn = false;
    FEncodingType = uint8_t(TqvFontEncoding::None);
    FGlyphFont = FNextGlyphFont++;
    TqvPDFont* font = State ? State->GetFont() : nullptr;
    if (!font || font->GetFontType() == Type3)
        return;
    std::string key;
    std::shared_ptr<TqvFontProgram> program = font->GetEmbeddedProgram();
    if (program) {
        // A direct font dictionary has no number of its own: its program is taken up for each
        // selection and kept only while selected (a key by address could outlive the font).
        const TqvPDBaseObject* dict = font->GetBaseObject();
        if (dict && !dict->IsDirect())
            key = std::to_string(dict->GetObjNumber()) + "/" + font->GetTag();
    } else {
        // Noted once a font and page, not at each selection of it.
        const TqvPDBaseObject* dict = font->GetBaseObject();
        const bool numbered = dict && !dict->IsDirect();
        if (font->IsEmbeddedProgramRefused() &&
            FRefusedFontsNoted
                .emplace(numbered, numbered ? dict->GetObjNumber() : 0, numbered ? dict->GetGenNumber() : 0,
                         font->GetTag())
                .second) {
            const std::string number =
                numbered ? " (" + std::to_string(dict->GetObjNumber()) + " " + std::to_string(dict->GetGenNumber()) + " R)"
                         : "";
            NoteDamage("font " + std::string(font->GetTag()) + number + " drawn with a stand-in: its program decodes to more than " +
                       std::to_string(TqvPDFont::kMaxFontProgramBytes >> 20) + " MiB");
        }
        // No program: an installed face stands in (fontconfig starts with the first such font).
        if (!FSystemFonts)
            FSystemFonts = std::make_unique<TqvSystemFontGlyphs>();
        FFontIsStandIn = FSystemFonts->Select(*font, FontListNow());
        if (numbered) {
            if (FStandInFonts.size() >= kMaxCachedFonts)
                FStandInFonts.clear();
            FGlyphFont = FStandInFonts.emplace(std::to_string(dict->GetObjNumber()) + "/" + font->GetTag(), FGlyphFont)
                             .first->second;
        }
        return;
    }
    auto found = key.empty() ? FFontPrograms.end() : FFontPrograms.find(key);
    TFontProgram* selected = nullptr;
    if (found != FFontPrograms.end()) {
        selected = found->second.get();
    } else {
        auto entry = std::make_unique<TFontProgram>();
        entry->Program = std::move(program);
        entry->Handler = entry->Program->GetHandler();
        entry->GlyphFont = FGlyphFont;
        ++FParsedFonts;
        selected = entry.get();
        if (key.empty()) {
            FDirectFontProgram = std::move(entry);
        } else {
            if (FFontPrograms.size() >= kMaxCachedFonts)
                FFontPrograms.clear();
            FFontPrograms.emplace(key, std::move(entry));
        }
    }
    FFontHandler = selected->Handler;
    FGlyphFont = selected->GlyphFont;
    if (!FFontHandler) {
        // A program none of our readers takes: draw the font as if it were not embedded.
        if (!FSystemFonts)
            FSystemFonts = std::make_unique<TqvSystemFontGlyphs>();
        FFontIsStandIn = FSystemFonts->Select(*font, FontListNow());
        return;
    }
    FEncodingType = uint8_t(CharMapEncoding(*font));
}

qvFontEngine::TqvFontEncoding TqvPDImageDevice::CharMapEncoding(TqvPDFont& Font)
{
    const AnsiString& encName = Font.GetEncodingName();
    if (Font.GetFontType() == TrueType) {
        if (Font.IsSymbolic())
            return TqvFontEncoding::None;
        if (encName == "WinAnsiEncoding")
            return TqvFontEncoding::Microsoft_Unicode_BMPonly;
        if (encName == "CustomEncoding")
            return Font.GetBaseEncoding() == "WinAnsiEncoding" ? TqvFontEncoding::Microsoft_Unicode_BMPonly
                                                               : TqvFontEncoding::Macintosh_Roman;
        return TqvFontEncoding::Macintosh_Roman;
    }
    return encName == "MacRomanEncoding" ? TqvFontEncoding::Macintosh_Roman : TqvFontEncoding::None;
}

namespace {

// A simple TrueType font's glyph for the byte shown. A non-symbolic font whose encoding has
// /Differences goes by the glyph name: the Unicode value the list gives it in the (3,1) or (3,10)
// map, then the name in the 'post' table, then the value the full glyph-name rules give it
// ("uni0041", "u1D434", "A.sc"); the table comes before those rules as only it knows variants.
// nullptr leaves the choice to the character-code rules.
TqvGlyphDrawingData* TrueTypeGlyphByName(TqvTTFHandler& H, TqvPD8bitFont& Font, int Byte)
{
    if (Byte < 0 || Byte > 255 || Font.IsSymbolic() || !Font.GetHasDifferences())
        return nullptr;
    const AnsiString& name = Font.GetEncoding()[size_t(Byte)];
    if (name.empty() || name == ".notdef")
        return nullptr;
    auto byUnicode = [&H](uint32_t U) {
        int gid = 0;
        if (U > 0 && U <= 0xFFFF)
            gid = H.GetGlyphID(int(U), TqvFontEncoding::Microsoft_Unicode_BMPonly);
        if (gid <= 0 && U > 0)
            gid = H.GetGlyphID(int(U), TqvFontEncoding::Microsoft_Unicode_Full);
        return gid;
    };
    const uint32_t listed = GlyphNameToUnicode(name, false);
    int gid = byUnicode(listed);
    if (gid <= 0)
        gid = H.GetGlyphID(name);
    // A name of the list gives the same value again: its maps were asked already.
    if (gid <= 0)
        if (const uint32_t ruled = GlyphNameToCharacter(name); ruled != listed)
            gid = byUnicode(ruled);
    return gid > 0 ? H.GetOutlineForGlyphID(gid, kOutlineSize, kOutlineDpi, TqvFontEncoding::None) : nullptr;
}

// When the character map gives nothing to go by (none, or none we could read): the encoding's
// name in the 'post' table, then the byte as the glyph index.
TqvGlyphDrawingData* TrueTypeGlyphWithoutCharMap(TqvTTFHandler& H, TqvPD8bitFont& Font, int Byte)
{
    if (Byte < 0 || Byte > 255)
        return nullptr;
    if (const TqvTrueTypeCmapTable* cmap = H.GetCmapTable())
        for (const auto& sub : cmap->FEncodingTables)
            if (!sub->FCharacterCodeToGlyphId.empty())
                return nullptr;
    const AnsiString& name = Font.GetEncoding()[size_t(Byte)];
    if (!name.empty() && name != ".notdef")
        if (const int gid = H.GetGlyphID(name); gid > 0)
            return H.GetOutlineForGlyphID(gid, kOutlineSize, kOutlineDpi, TqvFontEncoding::None);
    return H.GetOutlineForGlyphID(Byte, kOutlineSize, kOutlineDpi, TqvFontEncoding::None);
}

// The glyph an OpenType CFF program's charset names by the simple font's encoding name for the
// byte shown; nullptr when the name is not there (or the outlines are CID-keyed).
TqvGlyphDrawingData* CharsetGlyphByName(TqvOTFHandler& H, TqvPDFont& Font, int Byte)
{
    auto* simple = dynamic_cast<TqvPD8bitFont*>(&Font);
    TqvType1CFFHandler* cff = H.GetCFFHandler();
    const TqvCFFDataLayout* layout = cff ? cff->FirstLayout() : nullptr;
    if (!simple || !layout || layout->FIsCID)
        return nullptr;
    const AnsiString& name = simple->GetEncoding()[size_t(Byte)];
    if (name.empty() || name == ".notdef")
        return nullptr;
    const int glyph = cff->GlyphIndexOfName(name);
    return glyph > 0 ? cff->GetOutlineForGlyphIndex(glyph, kOutlineSize, kOutlineDpi) : nullptr;
}

// An upright glyph whose em spans this many device pixels or more starts on a whole pixel, as
// the peers place such glyphs (their edges then fall where theirs do); smaller and turned glyphs
// keep their exact place.
constexpr double kSnappedEm = 48;

// M places a glyph's outline (at the outline size) in the space of World, which maps to device
// pixels; its translation is moved so that the glyph's origin lands on a whole pixel.
void SnapGlyphOrigin(const TGPMatrix& World, double (&M)[6])
{
    const double w0 = World.E[0], w1 = World.E[1], w2 = World.E[2], w3 = World.E[3];
    const double g0 = M[0] * w0 + M[1] * w2, g1 = M[0] * w1 + M[1] * w3;
    const double g2 = M[2] * w0 + M[3] * w2, g3 = M[2] * w1 + M[3] * w3;
    const double scale = std::max(std::fabs(g0), std::fabs(g3));
    if (std::fabs(g1) > 1e-6 * scale || std::fabs(g2) > 1e-6 * scale || std::fabs(g3) * kOutlineSize < kSnappedEm)
        return;
    const double x = M[4] * w0 + M[5] * w2 + World.E[4], y = M[4] * w1 + M[5] * w3 + World.E[5];
    const double dx = std::nearbyint(x) - x, dy = std::nearbyint(y) - y;
    const double det = w0 * w3 - w1 * w2;
    if (!std::isfinite(dx) || !std::isfinite(dy) || det == 0 || !std::isfinite(det))
        return;
    M[4] += (dx * w3 - dy * w2) / det;
    M[5] += (dy * w0 - dx * w1) / det;
}

} // namespace

void TqvPDImageDevice::BeginString(TqvPDState*, const AnsiString& Str)
{
    FShownString = Str;
    FShownPos = 0;
}

TqvGlyphDrawingData* TqvPDImageDevice::ProgramGlyphOutline(TqvBaseFontHandler* h, TqvFontEncoding enc,
                                                           TqvPDFont* font, int Code, const AnsiString& CharName,
                                                           int Byte)
{
    const int code = Code & 0xFFFF;
    auto byName = [&](const AnsiString& N) {
        return N.empty() ? nullptr : h->GetOutlineForGlyphName(N, kOutlineSize, kOutlineDpi, enc);
    };
    auto byCode = [&](int C, TqvFontEncoding E) { return h->GetOutlineForCharCode(C, kOutlineSize, kOutlineDpi, E); };
    if (IsType1Family(font->GetFontType())) {
        TqvGlyphDrawingData* d = byName(CharName);
        return d ? d : byCode(code, enc);
    }
    if (font->IsCIDFont()) {
        auto* ot = dynamic_cast<TqvOTFHandler*>(h);
        TqvType1CFFHandler* cff = ot ? ot->GetCFFHandler() : dynamic_cast<TqvType1CFFHandler*>(h);
        const TqvCFFDataLayout* layout = cff ? cff->FirstLayout() : nullptr;
        // A name-keyed CFF program, bare or in OpenType, has no CIDs in its charset: a CID is the
        // glyph's index, as both common readers take it. An OpenType CFF program's glyph comes by
        // index too through a CIDToGIDMap stream, and under a CIDFontType2, whose CIDs are glyph
        // indexes when the map is /Identity (or missing). A code the font mapped is a glyph index
        // whatever the program.
        const TqvPDFontType type = font->GetFontType();
        auto* composite = dynamic_cast<TqvPDCIDFont*>(font);
        if (layout && (!layout->FIsCID || (composite && composite->MapsCIDsToGlyphs()) ||
                       (ot && (type == CIDType2 || type == CIDType2OT || (composite && composite->GetCIDToGID())))))
            return cff->GetOutlineForGlyphIndex(code, kOutlineSize, kOutlineDpi);
        return h->GetOutlineForGlyphID(code, kOutlineSize, kOutlineDpi, enc);
    }
    // An OpenType program with name-keyed CFF outlines under a simple font: the encoding's names
    // find their glyphs in the CFF charset before any character map, as names such as 'o.sc'
    // have no character a map could give.
    if (auto* ot = dynamic_cast<TqvOTFHandler*>(h); ot && Byte >= 0 && Byte <= 255)
        if (TqvGlyphDrawingData* g = CharsetGlyphByName(*ot, *font, Byte))
            return g;
    // Only a TrueType outline program: an OpenType handler answers glyph ids from its CFF data.
    auto* tt = font->GetFontType() == TrueType && !dynamic_cast<TqvOTFHandler*>(h) ? dynamic_cast<TqvTTFHandler*>(h)
                                                                                    : nullptr;
    auto* simple = dynamic_cast<TqvPD8bitFont*>(font);
    if (tt && simple)
        if (TqvGlyphDrawingData* g = TrueTypeGlyphByName(*tt, *simple, Byte))
            return g;
    TqvGlyphDrawingData* d = nullptr;
    // A name from /Differences finds the glyph through its Unicode value.
    if (!CharName.empty() && enc == TqvFontEncoding::Microsoft_Unicode_BMPonly) {
        if (const uint32_t u = GlyphNameToUnicode(CharName, false); u > 0 && u <= 0xFFFF)
            d = byCode(int(u), enc);
    }
    if (!d)
        d = byCode(code, enc);
    if (!d)
        d = byName(CharName);
    if (!d)
        d = byCode(code, TqvFontEncoding::None);
    if (!d)
        d = byCode(int(AnsiCharToWide(uint8_t(code & 0xFF))), enc);
    if (!d && tt && simple)
        d = TrueTypeGlyphWithoutCharMap(*tt, *simple, Byte);
    return d;
}

const TqvGlyphDrawingData* TqvPDImageDevice::CurrentOutline(TqvPDState* State, int Code, const AnsiString& CharName,
                                                          int Byte, double& Stretch)
{
    Stretch = 1;
    return FFontIsStandIn ? FSystemFonts->Outline(*State->GetFont(), Code, CharName, Stretch)
                          : ProgramGlyphOutline(FFontHandler, TqvFontEncoding(FEncodingType), State->GetFont(), Code,
                                                CharName, Byte);
}

void TqvPDImageDevice::ClearGlyphShapes()
{
    // Their memory goes too: a page's end frees it before the record is handed over.
    std::deque<TGlyphEntry>().swap(FGlyphEntries);
    std::vector<uint32_t>().swap(FGlyphIndex);
    std::unordered_map<AnsiString, uint32_t>().swap(FGlyphNames);
}

namespace {

size_t GlyphKeySlot(uint64_t Font, uint64_t Code)
{
    uint64_t h = Font * 0x9E3779B97F4A7C15ull ^ (Code + 0x632BE59BD9B4E019ull);
    h ^= h >> 31;
    h *= 0xBF58476D1CE4E5B9ull;
    return size_t(h ^ (h >> 29));
}

} // namespace

const TqvPDImageDevice::TGlyphShape& TqvPDImageDevice::GlyphShape(TqvPDState* State, int Code,
                                                                 const AnsiString& CharName, int Byte)
{
    if (FGlyphEntries.size() >= kMaxGlyphShapes)
        ClearGlyphShapes();
    uint32_t name = 0;
    if (!CharName.empty())
        name = FGlyphNames.try_emplace(CharName, uint32_t(FGlyphNames.size() + 1)).first->second;
    const uint64_t font = uint64_t(FGlyphFont) << 32 | name, code = uint64_t(uint32_t(Code)) << 32 | uint32_t(Byte);
    if (FGlyphIndex.empty())
        FGlyphIndex.assign(256, 0);
    size_t mask = FGlyphIndex.size() - 1, slot = GlyphKeySlot(font, code) & mask;
    for (; FGlyphIndex[slot] != 0; slot = (slot + 1) & mask) {
        TGlyphEntry& e = FGlyphEntries[FGlyphIndex[slot] - 1];
        if (e.Font == font && e.Code == code)
            return e.Glyph;
    }
    FGlyphEntries.push_back({font, code, {}});
    FGlyphIndex[slot] = uint32_t(FGlyphEntries.size());
    if (FGlyphEntries.size() * 2 > FGlyphIndex.size()) {
        FGlyphIndex.assign(FGlyphIndex.size() * 2, 0);
        mask = FGlyphIndex.size() - 1;
        for (size_t i = 0; i < FGlyphEntries.size(); ++i) {
            size_t at = GlyphKeySlot(FGlyphEntries[i].Font, FGlyphEntries[i].Code) & mask;
            while (FGlyphIndex[at] != 0)
                at = (at + 1) & mask;
            FGlyphIndex[at] = uint32_t(i + 1);
        }
    }
    TGlyphShape& glyph = FGlyphEntries.back().Glyph;
    const TqvGlyphDrawingData* outline = CurrentOutline(State, Code, CharName, Byte, glyph.Stretch);
    if (!outline)
        return glyph;
    // The outline as it stands, in outline units; each showing maps it into place.
    static constexpr double kIdentity[6] = {1, 0, 0, 1, 0, 0};
    TGPPath path(FillModeWinding);
    AppendGlyphOutline(*outline, kIdentity, path);
    if (path.GetPointCount() == 0)
        return glyph;
    const auto& points = path.Points();
    glyph.X0 = glyph.X1 = points[0].X;
    glyph.Y0 = glyph.Y1 = points[0].Y;
    for (const TGPPathPoint& p : points) {
        glyph.X0 = std::min(glyph.X0, p.X), glyph.X1 = std::max(glyph.X1, p.X);
        glyph.Y0 = std::min(glyph.Y0, p.Y), glyph.Y1 = std::max(glyph.Y1, p.Y);
    }
    glyph.Shape = FGraphics->DefineShape(path);
    return glyph;
}

void TqvPDImageDevice::DrawChar(TqvPDState* State, double X, double Y, double, double, int Code,
                                const AnsiString& CharName)
{
    // Every glyph of a simple font moves along the shown bytes, drawn or not.
    TqvPDFont* shownFont = State ? State->GetFont() : nullptr;
    const int byte = shownFont && !shownFont->IsCIDFont() ? NextShownByte(shownFont, FShownString, FShownPos) : -1;
    if (FFontIsStandIn && shownFont)
        Code = StandInCode(*shownFont, Code, FShownString, FShownPos);
    if (!FGraphics || !State || (!FFontHandler && !FFontIsStandIn) || !State->GetFont() || !State->GetTextMatrix())
        return;
    const TBlendScope blend(FGraphics.get(), State);
    const double r = State->GetRender();
    const int mode = std::isfinite(r) && r >= 0 && r <= 7 ? int(r) : 0;
    // Clipping text clips even where its glyphs have no outline (a space): to what they add,
    // which may be nothing.
    if (mode >= 4 && !FTextClip)
        FTextClip = std::make_unique<TGPPath>(FillModeWinding);
    // Invisible and zero-size text paints nothing.
    if (mode == 3 || State->GetFontSize() == 0)
        return;
    // Each glyph's outline is recorded once per page and placed at each showing.
    const TGlyphShape& glyph = GlyphShape(State, Code, CharName, byte);
    if (glyph.Shape < 0)
        return;
    // A stand-in glyph is stretched to the width the PDF gives the code.
    const double stretch = glyph.Stretch;
    // Handler units to text space (the outline's y grows downwards), then through the text
    // matrix to user space, then to the drawing layer's flipped y.
    const double s = State->GetFontSize() / kOutlineSize;
    const double th = State->GetHorizScaling() * stretch;
    const TqvPDMatrix& tm = *State->GetTextMatrix();
    // In vertical writing the glyph hangs from the position by its position vector.
    X -= State->GetCurCharOX();
    const double ty = Y - State->GetCurCharOY() + State->GetRise();
    const double a = tm.GetM11(), b = tm.GetM12(), c = tm.GetM21(), d = tm.GetM22();
    double M[6] = {s * th * a,
                   -(s * th * b),
                   -s * c,
                   s * d,
                   a * X + c * ty + tm.GetDx(),
                   -(b * X + d * ty + tm.GetDy())};
    for (double v : M)
        if (!std::isfinite(v))
            return;
    SnapGlyphOrigin(FGraphics->GetWorldTransform(), M);
    const int paint = mode & 3;
    // A glyph that lies wholly outside the clip (or the page) costs only this test; a stroke
    // reaches out by its width, and a miter further.
    double x0 = std::numeric_limits<double>::max(), y0 = x0;
    double x1 = std::numeric_limits<double>::lowest(), y1 = x1;
    for (const double gx : {double(glyph.X0), double(glyph.X1)})
        for (const double gy : {double(glyph.Y0), double(glyph.Y1)}) {
            const double px = M[0] * gx + M[2] * gy + M[4], py = M[1] * gx + M[3] * gy + M[5];
            x0 = std::min(x0, px), x1 = std::max(x1, px);
            y0 = std::min(y0, py), y1 = std::max(y1, py);
        }
    if ((paint == 1 || paint == 2) && FPen) {
        const double reach = double(FPen->Width) * std::max(1.0, double(FPen->MiterLimit));
        x0 -= reach, y0 -= reach, x1 += reach, y1 += reach;
    }
    if (FGraphics->MissesView(x0, y0, x1, y1))
        return;
    const bool patternFill = State->GetFillPattern() || PatternSpace(State);
    if ((paint == 0 || paint == 2) && FBrush && !patternFill)
        FGraphics->FillShape(*FBrush, glyph.Shape, M);
    // Pattern fills, strokes and clips take the glyph as a path of its own.
    const bool patternPaint = (paint == 0 || paint == 2) && FBrush && patternFill;
    const bool stroke = (paint == 1 || paint == 2) && FPen;
    if (!patternPaint && !stroke && mode < 4)
        return;
    double unused = 1;
    const TqvGlyphDrawingData* outline = CurrentOutline(State, Code, CharName, byte, unused);
    if (!outline)
        return;
    // Overlapping contours of one glyph add up: glyph programs fill by the non-zero rule.
    TGPPath path(FillModeWinding);
    AppendGlyphOutline(*outline, M, path);
    if (path.GetPointCount() == 0)
        return;
    if (patternPaint) {
        if (TqvPDPattern* pattern = State->GetFillPattern())
            FillWithPattern(State, pattern, path);
    }
    if (stroke) {
        ApplyDash(State);
        StrokeOutline(State, path);
    }
    if (mode >= 4)
        AppendGlyphOutline(*outline, M, *FTextClip);
}

void TqvPDImageDevice::EndTextObject(TqvPDState* State)
{
    std::unique_ptr<TGPPath> clip = std::move(FTextClip);
    if (FGraphics && clip)
        FGraphics->SetClip(*clip, CombineModeIntersect);
}

namespace {

// An affine map in doubles, (x, y) to (A·x + C·y + E, B·x + D·y + F).
struct TAffine {
    double A = 1, B = 0, C = 0, D = 1, E = 0, F = 0;
    double X(double x, double y) const { return A * x + C * y + E; }
    double Y(double x, double y) const { return B * x + D * y + F; }
    // This map followed by Next.
    TAffine Then(const TAffine& N) const
    {
        return {A * N.A + B * N.C, A * N.B + B * N.D, C * N.A + D * N.C,
                C * N.B + D * N.D, E * N.A + F * N.C + N.E, E * N.B + F * N.D + N.F};
    }
    bool Finite() const
    {
        return std::isfinite(A) && std::isfinite(B) && std::isfinite(C) && std::isfinite(D) && std::isfinite(E) &&
               std::isfinite(F);
    }
    bool Invert(TAffine& Out) const
    {
        const double det = A * D - B * C;
        if (!std::isfinite(det) || std::abs(det) < 1e-12)
            return false;
        Out = {D / det, -B / det, -C / det, A / det, (C * F - D * E) / det, (B * E - A * F) / det};
        return Out.Finite();
    }
};

TAffine AffineOf(const TqvPDMatrix& M)
{
    return {M.GetM11(), M.GetM12(), M.GetM21(), M.GetM22(), M.GetDx(), M.GetDy()};
}

TAffine AffineOf(const TGPMatrix& M)
{
    return {M.E[0], M.E[1], M.E[2], M.E[3], M.E[4], M.E[5]};
}

// Shading geometry from the file: far-out values would overflow the layer's single precision.
constexpr double kMaxShadingCoord = 1e7;
// Bands across the axis or between the circles, by the device length they cover.
constexpr int kMinShadingBands = 256;
constexpr int kMaxShadingBands = 1024;
// Rings of one radial extension (all in one colour).
constexpr int kExtensionRings = 128;

float Narrow(double V)
{
    return std::isfinite(V) ? float(std::clamp(V, -1e9, 1e9)) : 0.0f;
}

int BandCount(double DeviceLength)
{
    if (!(DeviceLength > kMinShadingBands))
        return kMinShadingBands;
    return int(std::min<double>(std::ceil(DeviceLength), kMaxShadingBands));
}

// The shading's colour at t: its function (or one function per component) gives components of
// the shading's colour space, converted as every colour of that space is; without a space, one
// output is gray, three RGB, four CMYK. A missing or failing function gives black.
class TShadingColors {
public:
    TShadingColors(TqvPDShadingPattern& Shading, double Alpha)
        : FFunction(Shading.GetFunction()), FParts(Shading.GetComponentFunctions()), FSpace(Shading.GetColorSpace()),
          FAlpha(Alpha)
    {
        const TqvDoubleArray domain = Shading.GetDomain();
        FT0 = std::isfinite(domain[0]) ? domain[0] : 0;
        FT1 = std::isfinite(domain[1]) ? domain[1] : 1;
        if (FSpace && FSpace->GetMode() == csPattern)
            FSpace = nullptr;
    }
    // Colour at axis position S (0 at the start, 1 at the end; clamped to the axis).
    TGPARGB At(double S) const
    {
        const double s = std::isfinite(S) ? std::clamp(S, 0.0, 1.0) : 0.0;
        TqvDoubleArray in{}, out{};
        in[0] = FT0 + (FT1 - FT0) * s;
        int n = 0;
        if (!FParts.empty()) {
            for (const auto& f : FParts) {
                TqvDoubleArray one{};
                f->Transform(in, one);
                out[size_t(n++)] = one[0];
            }
        } else if (FFunction) {
            FFunction->Transform(in, out);
            n = std::min<int>(FFunction->GetOutputSize(), kMaxColorComps);
        }
        auto c = [&](int I) { return std::isfinite(out[size_t(I)]) ? out[size_t(I)] : 0.0; };
        double rgb[3] = {0, 0, 0};
        if (FSpace && n > 0) {
            TqvColor color;
            for (int i = 0; i < n; ++i)
                color.Comps[i] = int64_t(std::clamp(c(i), -1e6, 1e6) * 65536.0);
            TqvRGB converted;
            FSpace->GetRGB(color, converted);
            rgb[0] = double(converted.R) / 65536, rgb[1] = double(converted.G) / 65536, rgb[2] = double(converted.B) / 65536;
        } else if (n == 1) {
            rgb[0] = rgb[1] = rgb[2] = c(0);
        } else if (n == 3) {
            rgb[0] = c(0), rgb[1] = c(1), rgb[2] = c(2);
        } else if (n == 4) {
            for (int i = 0; i < 3; ++i)
                rgb[i] = (1 - std::clamp(c(i), 0.0, 1.0)) * (1 - std::clamp(c(3), 0.0, 1.0));
        }
        auto byte = [](double V) { return AlphaByte(std::clamp(V, 0.0, 1.0) * 255); };
        return MakeARGB(AlphaByte(FAlpha), byte(rgb[0]), byte(rgb[1]), byte(rgb[2]));
    }

private:
    TqvPDFunction* FFunction;
    const std::vector<std::unique_ptr<TqvPDFunction>>& FParts;
    TqvPDColorSpace* FSpace;
    double FAlpha;
    double FT0 = 0, FT1 = 1;
};

// A circle of shading space as four Béziers in device space (an affine map keeps them exact).
void AddCircle(TGPPath& Path, const TAffine& M, double Cx, double Cy, double R)
{
    constexpr double k = 0.5522847498307936;
    const double px[13] = {1, 1, k, 0, -k, -1, -1, -1, -k, 0, k, 1, 1};
    const double py[13] = {0, k, 1, 1, 1, k, 0, -k, -1, -1, -1, -k, 0};
    float x[13], y[13];
    for (int i = 0; i < 13; ++i) {
        x[i] = Narrow(M.X(Cx + R * px[i], Cy + R * py[i]));
        y[i] = Narrow(M.Y(Cx + R * px[i], Cy + R * py[i]));
    }
    Path.StartFigure();
    for (int i = 0; i < 12; i += 3)
        Path.AddBezier(x[i], y[i], x[i + 1], y[i + 1], x[i + 2], y[i + 2], x[i + 3], y[i + 3]);
    Path.CloseFigure();
}

bool FiniteCoords(const TqvDoubleArray& C, int N)
{
    for (int i = 0; i < N; ++i)
        if (!std::isfinite(C[i]) || std::abs(C[i]) > kMaxShadingCoord)
            return false;
    return true;
}

} // namespace

void TqvPDImageDevice::DoPathShade(TqvPDState* State)
{
    if (!FGraphics || !State)
        return;
    const TBlendScope blend(FGraphics.get(), State);
    TqvPDPattern* pattern = State->GetFillPattern();
    if (pattern && pattern->GetPatternType() == ptShading)
        PaintShading(static_cast<TqvPDShadingPattern*>(pattern), false, !FGraphics->IsClipRectangular());
}

void TqvPDImageDevice::PaintShading(TqvPDShadingPattern* Shading, bool PatternFill, bool SmoothClip)
{
    if (!FGraphics || !Shading)
        return;
    const TqvShadingPatternType type = Shading->GetShadingPatternType();
    if (type != ptSHADING_TYPE_2_AXIAL && type != ptSHADING_TYPE_3_RADIAL)
        return;
    // Shading space to device pixels: the shading's (or pattern's) matrix, the drawing layer's
    // flipped y, then the world transform of the page (pattern fill) or of the CTM (sh).
    const TGPMatrix world = PatternFill ? PatternBase() : FGraphics->GetWorldTransform();
    const TqvPDMatrix* matrix = Shading->GetMatrix();
    const TAffine flip{1, 0, 0, -1, 0, 0};
    const TAffine toDevice = (matrix ? AffineOf(*matrix) : TAffine{}).Then(flip).Then(AffineOf(world));
    TAffine fromDevice;
    if (!toDevice.Finite() || !toDevice.Invert(fromDevice))
        return;
    const TqvDoubleArray coords = Shading->GetCoords();
    const bool radial = type == ptSHADING_TYPE_3_RADIAL;
    if (!FiniteCoords(coords, radial ? 6 : 4))
        return;
    const TqvBooleanArray ext = Shading->GetExtend();
    const bool extStart = ext.size() > 0 && ext[0];
    const bool extEnd = ext.size() > 1 && ext[1];
    // The clip's bounds (within the frame on the page) in shading space bound what can be seen.
    double bx0 = 0, by0 = 0, bx1 = std::abs(FWidth), by1 = std::abs(FPageHeight);
    float cx0, cy0, cx1, cy1;
    const bool inCell = FGraphics->GetCellContext() >= 0;
    if (FGraphics->GetClipBounds(cx0, cy0, cx1, cy1)) {
        if (inCell)
            bx0 = cx0, by0 = cy0, bx1 = cx1, by1 = cy1;
        else
            bx0 = std::max(bx0, double(cx0)), by0 = std::max(by0, double(cy0)), bx1 = std::min(bx1, double(cx1)),
            by1 = std::min(by1, double(cy1));
    } else if (inCell) {
        return;
    }
    if (!(bx1 > bx0) || !(by1 > by0))
        return;
    // Bands filled without smoothing cover the pixels whose centres they hold: they reach a pixel
    // past the bounds, so the clip's partly covered pixels along them are painted too.
    bx0 -= 1, by0 -= 1, bx1 += 1, by1 += 1;
    // Bands overlap, so a shading at a fill opacity below 1 or under a blend mode is painted
    // opaque into a group layer, which is composed at that opacity and in that mode (else each
    // overlap would be composed again: darker stripes, or a blend applied several times). Bands
    // are filled without smoothing, which leaves the painter's clip hard-edged too: under a clip
    // with smoothed edges (SmoothClip) they go into a layer of their own, which is composed
    // through the clip with its edges smoothed as a fill's are.
    uint32_t group = 0;
    if (FFillOpacity < 255 || SmoothClip || FGraphics->GetBlendMode() != BlendModeNormal)
        group = FGraphics->BeginGroupLayer(float(FFillOpacity / 255));
    const TShadingColors colors(*Shading, group ? 255.0 : FFillOpacity);
    const double cornerX[4] = {bx0, bx1, bx0, bx1}, cornerY[4] = {by0, by0, by1, by1};
    double sx[4], sy[4];
    for (int i = 0; i < 4; ++i) {
        sx[i] = fromDevice.X(cornerX[i], cornerY[i]);
        sy[i] = fromDevice.Y(cornerX[i], cornerY[i]);
    }

    const uint32_t saved = FGraphics->Save();
    FGraphics->SetWorldTransform(TGPMatrix(1, 0, 0, 1, 0, 0));
    // A shading with a box paints only inside it.
    if (double x0, y0, x1, y1; Shading->GetBBox(x0, y0, x1, y1)) {
        TGPPath box(FillModeWinding);
        const double px[4] = {x0, x1, x1, x0}, py[4] = {y0, y0, y1, y1};
        box.StartFigure();
        for (int i = 0; i < 3; ++i)
            box.AddLine(Narrow(toDevice.X(px[i], py[i])), Narrow(toDevice.Y(px[i], py[i])),
                        Narrow(toDevice.X(px[i + 1], py[i + 1])), Narrow(toDevice.Y(px[i + 1], py[i + 1])));
        box.CloseFigure();
        FGraphics->SetClip(box, CombineModeIntersect);
    }
    // Bands and rings are filled with hard edges: each overlaps the next, which is painted over
    // it, and a layer composed through the clip (above) smooths the clip's edges. Anti-aliasing
    // long thin bands costs Qt far more than the whole rest of a page. The restore below gives
    // smoothing back.
    if (saved)
        FGraphics->SetSmoothingMode(SmoothingModeNone);
    TGPSolidBrush brush;
    if (!radial) {
        const double x0 = coords[0], y0 = coords[1], dx = coords[2] - x0, dy = coords[3] - y0;
        const double len2 = dx * dx + dy * dy;
        if (len2 > 0) {
            // Axis position s and the offset across it of every corner; bands wholly outside
            // the corners' span are not drawn.
            double sLo = 0, sHi = 1, pLo = 0, pHi = 0;
            double seenLo = std::numeric_limits<double>::infinity(), seenHi = -seenLo;
            for (int i = 0; i < 4; ++i) {
                const double s = ((sx[i] - x0) * dx + (sy[i] - y0) * dy) / len2;
                const double p = ((sx[i] - x0) * -dy + (sy[i] - y0) * dx) / len2;
                sLo = std::min(sLo, s), sHi = std::max(sHi, s);
                seenLo = std::min(seenLo, s), seenHi = std::max(seenHi, s);
                pLo = i ? std::min(pLo, p) : p, pHi = i ? std::max(pHi, p) : p;
            }
            const double devLen = std::hypot(toDevice.X(x0 + dx, y0 + dy) - toDevice.X(x0, y0),
                                             toDevice.Y(x0 + dx, y0 + dy) - toDevice.Y(x0, y0));
            const int n = BandCount(devLen);
            auto band = [&](double S0, double S1, TGPARGB Color) {
                TGPPath path(FillModeWinding);
                const double qs[4] = {S0, S1, S1, S0}, qp[4] = {pLo, pLo, pHi, pHi};
                float x[4], y[4];
                for (int i = 0; i < 4; ++i) {
                    const double ux = x0 + qs[i] * dx - qp[i] * dy, uy = y0 + qs[i] * dy + qp[i] * dx;
                    x[i] = Narrow(toDevice.X(ux, uy)), y[i] = Narrow(toDevice.Y(ux, uy));
                }
                path.StartFigure();
                for (int i = 0; i < 3; ++i)
                    path.AddLine(x[i], y[i], x[i + 1], y[i + 1]);
                path.CloseFigure();
                brush.Color = Color;
                FGraphics->FillPath(brush, path);
            };
            // Anti-aliased edges of abutting bands would let the background through: every band
            // reaches two pixels into the next, which is painted over it.
            const double overlap = std::max(0.5 / n, 2 / std::max(devLen, 1e-9));
            if (extStart && sLo < 0)
                band(sLo, overlap, colors.At(0));
            if (extEnd && sHi > 1)
                band(1 - overlap, sHi, colors.At(1));
            for (int i = 0; i < n; ++i) {
                const double s0 = double(i) / n, s1 = std::min(1.0, (i + 1.0) / n + overlap);
                if (s1 < seenLo || s0 > seenHi)
                    continue;
                band(s0, s1, colors.At((i + 0.5) / n));
            }
        }
    } else {
        const double cx0 = coords[0], cy0 = coords[1], r0 = std::max(0.0, coords[2]);
        const double dcx = coords[3] - cx0, dcy = coords[4] - cy0, dr = std::max(0.0, coords[5]) - r0;
        auto cx = [&](double S) { return cx0 + S * dcx; };
        auto cy = [&](double S) { return cy0 + S * dcy; };
        auto rad = [&](double S) { return r0 + S * dr; };
        if (r0 > 0 || dr != 0) {
            // The frame as a disc around its centre in shading space.
            double mx = 0, my = 0, big = 0;
            for (int i = 0; i < 4; ++i)
                mx += sx[i] / 4, my += sy[i] / 4;
            for (int i = 0; i < 4; ++i)
                big = std::max(big, std::hypot(sx[i] - mx, sy[i] - my));
            // How far an extension runs: to a circle that covers the frame, to a radius of 0,
            // or to circles that leave the frame for good (the gap to it is convex in s).
            auto gap = [&](double S) { return std::hypot(cx(S) - mx, cy(S) - my) - rad(S) - big; };
            auto reach = [&](double Sign) {
                const double base = Sign > 0 ? 1 : 0;
                double limit = std::numeric_limits<double>::infinity();
                if (Sign * dr < 0)
                    limit = std::abs(rad(base) / dr);
                double step = 1;
                for (int k = 0; k < 48; ++k, step *= 2) {
                    if (step >= limit)
                        return base + Sign * limit;
                    const double s = base + Sign * step;
                    if (std::hypot(cx(s) - mx, cy(s) - my) + big <= rad(s))
                        return s;
                    if (gap(s) > 0 && gap(s + Sign * step) > gap(s))
                        return s;
                }
                return base + Sign * step;
            };
            const double devScale = std::sqrt(std::abs(toDevice.A * toDevice.D - toDevice.B * toDevice.C));
            // Each ring reaches two device pixels on into the next one, which is painted over it,
            // so no anti-aliased seam lets the background through.
            const double overlap = 2 / std::max((std::hypot(dcx, dcy) + std::abs(dr)) * devScale, 1e-9);
            std::vector<double> steps;
            if (extStart) {
                const double s = reach(-1);
                for (int i = 0; i < kExtensionRings; ++i)
                    steps.push_back(s * (1.0 - double(i) / kExtensionRings));
            }
            const int n = BandCount(std::hypot(dcx, dcy) * devScale + std::max(r0, r0 + dr) * devScale);
            for (int i = 0; i <= n; ++i)
                steps.push_back(double(i) / n);
            if (extEnd) {
                const double s = reach(1);
                for (int i = 1; i <= kExtensionRings; ++i)
                    steps.push_back(1 + (s - 1) * double(i) / kExtensionRings);
            }
            // A point takes the colour of the circle it lies on (the later one where circles
            // cross): each step paints the two circles' symmetric difference. Inside the first circle only an
            // extended start paints (the extension's first circle covers the frame or is a point).
            for (size_t i = 0; i < steps.size(); ++i) {
                const double s = steps[i];
                if (rad(s) < 0 || (i == 0 && !extStart))
                    continue;
                TGPPath path(FillModeAlternate);
                const double outer = i == 0 ? s : std::min(steps.back(), s + overlap);
                AddCircle(path, toDevice, cx(outer), cy(outer), rad(outer));
                if (i > 0 && rad(steps[i - 1]) > 0)
                    AddCircle(path, toDevice, cx(steps[i - 1]), cy(steps[i - 1]), rad(steps[i - 1]));
                brush.Color = colors.At(i > 0 ? (s + steps[i - 1]) / 2 : s);
                FGraphics->FillPath(brush, path);
            }
        }
    }
    FGraphics->Restore(saved);
    FGraphics->EndLayer(group);
}

} // namespace qv
