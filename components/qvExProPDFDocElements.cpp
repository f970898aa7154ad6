// Page element enumeration: the element device and the component's entry points.
#include "components/qvEnumElementsDev.h"

#include <algorithm>
#include <climits>
#include <cmath>

#include "components/qvExProPDFDoc.h"
#include "core/PDDocument.h"
#include "fonts/FontProgramCache.h"
#include "fonts/PDCMapParser.h"
#include "fonts/PDFont.h"
#include "fonts/PDSystemFonts.h"
#include "fonts/qvFontEngine.h"
#include "graphics/PDContentStream.h"
#include "graphics/PDForm.h"
#include "graphics/PDImage.h"
#include "graphics/PDImageDevice.h"
#include "graphics/PDMatrix.h"
#include "graphics/PDSearchDev.h"
#include "graphics/PDState.h"
#include "platform/base/ImageBitmap.h"

namespace qv {

using qvFontEngine::TqvFontEncoding;

// A font's program as the document parsed it, held while the font is selectable.
struct TqvEnumElementsDev::TFontProgram {
    std::shared_ptr<TqvFontProgram> Program;
    TqvBaseFontHandler* Handler = nullptr;
};

namespace {

// Outlines come at the raster device's size.
static_assert(TqvEnumElementsDev::kOutlineSize == TqvPDImageDevice::kGlyphOutlineSize);

int RoundSide(double V)
{
    if (!std::isfinite(V))
        return 0;
    return static_cast<int>(std::nearbyint(std::clamp(V, -2.0e9, 2.0e9)));
}

} // namespace

TqvEnumElementsDev::TqvEnumElementsDev(TqvElementTypes ElementTypes, TqvPDFTextType TextType,
                                       TqvMeasurementUnit aMUnit, TqvEnumPageElementCallBack CallBackEvent)
    : FElementTypes(ElementTypes), FTextType(TextType), FMMUnit(aMUnit), FCallBackEvent(std::move(CallBackEvent))
{
    FCIDToGIDNeeded = false;
    FUseShadedFill = true;
    FNeedNonText = true;
    // Type 3 codes come through DrawChar like any other, so their text is listed too.
    FInterpretType3Chars = false;
    // Glyph by glyph: the interpreter then moves the text position over every string, so the
    // strings after the first of a line are measured where they are shown.
    FUseDrawChar = true;
    FUseDrawForm = true;
    FUseTillingPatternFill = true;
    FUpsideDown = true;
}

TqvEnumElementsDev::~TqvEnumElementsDev() = default;

void TqvEnumElementsDev::StartPage(int nPage, TqvPDState* State)
{
    TqvPDExportDevice::StartPage(nPage, State);
    FPageNo = nPage;
    FTextList.clear();
    if (State)
        FPageHeight = std::fabs(State->GetPageHeight());
}

void TqvEnumElementsDev::ToPage(TqvPDState* State, double Ux, double Uy, double& Px, double& Py) const
{
    double dx = 0, dy = 0;
    State->Transform(Ux, Uy, dx, dy);
    Px = dx;
    Py = FPageHeight - dy;
}

void TqvEnumElementsDev::EndPage()
{
    if (!FElementTypes.Contains(etText) || !FCallBackEvent) {
        FTextList.clear();
        return;
    }
    std::vector<TPending> list = std::move(FTextList);
    FTextList.clear();
    for (const TPending& p : list) {
        auto element = std::make_unique<TqvPDFTextElement>();
        element->SetText(p.Text);
        element->SetRect(TRect{RoundSide(Unit(p.Left)), RoundSide(Unit(p.Top)), RoundSide(Unit(p.Right)),
                               RoundSide(Unit(p.Bottom))});
        element->SetX(Unit(p.X));
        element->SetY(Unit(p.Y));
        element->SetPageNum(FPageNo);
        FCallBackEvent(this, std::move(element), etText, FPageNo);
    }
}

void TqvEnumElementsDev::UpdateFont(TqvPDState* State)
{
    FFontHandler = nullptr;
    FFontIsStandIn = false;
    FEncodingType = uint8_t(TqvFontEncoding::None);
    if (!FElementTypes.Contains(etText))
        return;
    TqvPDFont* font = State ? State->GetFont() : nullptr;
    if (!font || font->GetFontType() == Type3)
        return;
    std::shared_ptr<TqvFontProgram> program = font->GetEmbeddedProgram();
    if (!program) {
        // No program: the installed face the raster device would draw with.
        if (!FSystemFonts)
            FSystemFonts = std::make_unique<TqvSystemFontGlyphs>();
        FFontIsStandIn = FSystemFonts->Select(*font, FFontList);
        return;
    }
    // Direct font dictionaries have no number: their program is taken up for each selection.
    std::string key;
    if (const TqvPDBaseObject* dict = font->GetBaseObject(); dict && !dict->IsDirect())
        key = std::to_string(dict->GetObjNumber()) + font->GetTag();
    auto found = key.empty() ? FFontPrograms.end() : FFontPrograms.find(key);
    TFontProgram* selected = nullptr;
    if (found != FFontPrograms.end()) {
        selected = found->second.get();
    } else {
        auto entry = std::make_unique<TFontProgram>();
        entry->Program = std::move(program);
        entry->Handler = entry->Program->GetHandler();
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
    if (!FFontHandler) {
        if (!FSystemFonts)
            FSystemFonts = std::make_unique<TqvSystemFontGlyphs>();
        FFontIsStandIn = FSystemFonts->Select(*font, FFontList);
        return;
    }
    FEncodingType = uint8_t(TqvPDImageDevice::CharMapEncoding(*font));
}

const TqvGlyphDrawingData* TqvEnumElementsDev::GlyphOutline(TqvPDState* State, int Code, const AnsiString& CharName,
                                                            int Byte, double& Stretch)
{
    Stretch = 1;
    TqvPDFont* font = State->GetFont();
    if (FFontIsStandIn)
        return FSystemFonts->Outline(*font, Code, CharName, Stretch);
    if (!FFontHandler)
        return nullptr;
    // The glyph the page draws, found as the raster device finds it.
    return TqvPDImageDevice::ProgramGlyphOutline(FFontHandler, TqvFontEncoding(FEncodingType), font, Code, CharName,
                                                 Byte);
}

bool TqvEnumElementsDev::GlyphBox(TqvPDState* State, double X, double Y, int Code, const AnsiString& CharName,
                                  int Byte, double& L, double& T, double& R, double& B)
{
    const TqvPDMatrix* tm = State->GetTextMatrix();
    if (!tm)
        return false;
    double stretch = 1;
    const TqvGlyphDrawingData* outline = GlyphOutline(State, Code, CharName, Byte, stretch);
    const double s = State->GetFontSize() / kOutlineSize;
    const double th = State->GetHorizScaling() * stretch;
    const double ty = Y + State->GetRise();
    bool any = false;
    auto add = [&](double gx, double gy) {
        // Outline units (y down) to text space, through the text matrix, then onto the page.
        const double px = X + s * th * gx, py = ty - s * gy;
        const double ux = tm->GetM11() * px + tm->GetM21() * py + tm->GetDx();
        const double uy = tm->GetM12() * px + tm->GetM22() * py + tm->GetDy();
        double dx = 0, dy = 0;
        ToPage(State, ux, uy, dx, dy);
        if (!std::isfinite(dx) || !std::isfinite(dy))
            return;
        if (!any) {
            L = R = dx;
            T = B = dy;
            any = true;
        } else {
            L = std::min(L, dx);
            R = std::max(R, dx);
            T = std::min(T, dy);
            B = std::max(B, dy);
        }
    };
    if (outline) {
        using C = TqvGlyphDrawingCommand;
        // Parts of composite glyphs carry their own placement until the next shape.
        double part[6] = {1, 0, 0, 1, 0, 0};
        for (const TqvGlyphDrawingInstruction& item : outline->Items()) {
            const double* a = item.Arguments;
            auto point = [&](int I) {
                add(part[0] * a[I] + part[2] * a[I + 1] + part[4], part[1] * a[I] + part[3] * a[I + 1] + part[5]);
            };
            switch (item.Command) {
            case C::otTransform:
                std::copy(a, a + 6, part);
                break;
            case C::otAddShape:
                std::fill(part, part + 6, 0.0);
                part[0] = part[3] = 1;
                break;
            case C::otLineTo:
                point(0);
                point(2);
                break;
            case C::otCurveTo:
                for (int i = 0; i < 8; i += 2)
                    point(i);
                break;
            default:
                break;
            }
        }
    }
    return any;
}

int TqvEnumElementsDev::NextStringByte(TqvPDFont* Font)
{
    return NextShownByte(Font, FString, FStringPos);
}

int TqvEnumElementsDev::NextProgramCode(TqvPDFont* Font)
{
    // Stepped as the interpreter steps: a position the font cuts no code at passes one byte.
    while (FStringPos < FString.size() && FStringPos < size_t(INT_MAX - 1)) {
        int processed = 0, code = 0;
        AnsiString name;
        double dx = 0, dy = 0, ox = 0, oy = 0;
        const int found = Font->GetNextChar(FString, static_cast<int>(FStringPos) + 1, processed, code, name, dx, dy,
                                            ox, oy);
        if (found == 0 || processed < 1) {
            ++FStringPos;
            continue;
        }
        FStringPos = std::min(FString.size(), FStringPos + size_t(processed));
        return code;
    }
    return -1;
}

void TqvEnumElementsDev::BeginString(TqvPDState*, const AnsiString& Str)
{
    FString = Str;
    FStringPos = 0;
    // A string of the single byte 3 is a marker some writers leave, not text.
    FInString = FElementTypes.Contains(etText) && Str != AnsiString(1, '\x03');
    FPending = TPending();
}

void TqvEnumElementsDev::EndString(TqvPDState*)
{
    if (FInString && !FPending.Text.empty())
        FTextList.push_back(std::move(FPending));
    FPending = TPending();
    FInString = false;
}

void TqvEnumElementsDev::DrawChar(TqvPDState* State, double X, double Y, double, double, int Code,
                                  const AnsiString& CharName)
{
    if (!FInString || !State || !State->GetFont())
        return;
    TqvPDFont* font = State->GetFont();
    const int byte = !font->IsCIDFont() ? NextStringByte(font) : -1;
    // The glyph as the raster device draws it (an installed face may ask for another code, a
    // composite font's program its CID or glyph index rather than the code shown).
    int glyphCode = Code;
    if (FFontIsStandIn) {
        glyphCode = StandInCode(*font, Code, FString, FStringPos);
    } else if (font->IsCIDFont() && FFontHandler) {
        if (const int program = NextProgramCode(font); program >= 0)
            glyphCode = program;
    }
    if (FPending.Text.empty() && !FPending.HasBox) {
        // The string's origin: where its first glyph sits on the baseline.
        const TqvPDMatrix* tm = State->GetTextMatrix();
        const double ty = Y + State->GetRise();
        const double ux = tm ? tm->GetM11() * X + tm->GetM21() * ty + tm->GetDx() : X;
        const double uy = tm ? tm->GetM12() * X + tm->GetM22() * ty + tm->GetDy() : ty;
        ToPage(State, ux, uy, FPending.X, FPending.Y);
    }
    double l = 0, t = 0, r = 0, b = 0;
    if (State->GetRender() != 3 && State->GetFontSize() != 0 && GlyphBox(State, X, Y, glyphCode, CharName, byte, l, t, r, b)) {
        if (!FPending.HasBox) {
            FPending.Left = l;
            FPending.Top = t;
            FPending.Right = r;
            FPending.Bottom = b;
            FPending.HasBox = true;
        } else {
            FPending.Left = std::min(FPending.Left, l);
            FPending.Top = std::min(FPending.Top, t);
            FPending.Right = std::max(FPending.Right, r);
            FPending.Bottom = std::max(FPending.Bottom, b);
        }
    }
    // Code 0 is no character, but a simple font's byte 0 that is shown may have one in ToUnicode.
    if (Code == 0 && byte != 0)
        return;
    // ToUnicode is keyed by the shown byte for simple fonts and by the raw code for CID fonts.
    if (const TqvPDCMapParser* toUnicode = font->GetToUnicode(); toUnicode && Code != 32) {
        const WideString text = toUnicode->GetUnicodeString(byte >= 0 ? byte : Code);
        if (!text.empty()) {
            FPending.Text += text;
            return;
        }
        // A CID-keyed code is no character: without text from the map it shows none (marks
        // and spaces of a shaped run are often mapped to nothing).
        if (font->IsCIDFont())
            return;
    }
    if (Code != 0)
        FPending.Text += static_cast<char16_t>(static_cast<uint32_t>(Code) & 0xFFFF);
}

void TqvEnumElementsDev::DrawImage(TqvPDState* State, TqvPDImage* Image)
{
    if (!FElementTypes.Contains(etImage) || !State || !Image || !FCallBackEvent)
        return;
    Image->SetState(State);
    auto element = std::make_unique<TqvPDFImageElement>();
    // The image fills the unit square of its user space.
    double left = 0, top = 0, right = 0, bottom = 0;
    bool first = true;
    for (const auto& [ux, uy] : {std::pair{0.0, 0.0}, std::pair{1.0, 0.0}, std::pair{0.0, 1.0}, std::pair{1.0, 1.0}}) {
        double px = 0, py = 0;
        ToPage(State, ux, uy, px, py);
        if (first) {
            left = right = px;
            top = bottom = py;
            first = false;
        } else {
            left = std::min(left, px);
            right = std::max(right, px);
            top = std::min(top, py);
            bottom = std::max(bottom, py);
        }
    }
    element->SetX(Unit(left));
    element->SetY(Unit(top));
    element->SetScaledWidth(Unit(right - left));
    element->SetScaledHeight(Unit(bottom - top));
    element->SetWidth(Unit(Image->GetWidth()));
    element->SetHeight(Unit(Image->GetHeight()));
    TMemoryStream* data = element->GetImage();
    if (Image->GetImageType() == stDCT && Image->CopyJpeg(*data) && data->GetSize() > 0) {
        element->SetisJPEG(true);
    } else {
        data->Clear();
        TqvBitmap bitmap;
        if (Image->SaveToBitmap(bitmap))
            bitmap.WriteBmp(*data);
    }
    data->SetPosition(0);
    FCallBackEvent(this, std::move(element), etImage, FPageNo);
}

void TqvEnumElementsDev::DrawFormXObject(TqvPDState* State, TqvPDForm* Form)
{
    if (!State || !Form)
        return;
    std::unique_ptr<TqvPDState> copy = State->Copy();
    if (TqvPDMatrix* matrix = Form->GetMatrix())
        copy->ConcatCTM(*matrix);
    TqvPDContentStream::DisplayForm(this, copy.get(), Form);
}

// ---- The component's entry points ----

void TqvExProPDFDocument::EnumPageElements(int aPageNumber, TqvElementTypes aElementTypes, TqvMeasurementUnit aMUnit,
                                           TqvPDFTextType TextType, const TqvEnumPageElementCallBack& CallBackEvent)
{
    const auto lock = LockDocument();
    PageOf(aPageNumber);
    TqvEnumElementsDev device(aElementTypes, TextType, aMUnit, CallBackEvent);
    device.SetFontList(Facade().GetFontList());
    Facade().DisplayPage(&device, aPageNumber, 72, 72, 0, false, false, false, false);
}

std::unique_ptr<TqvPDFPageElementList> TqvExProPDFDocument::GetPageElements(int APageNo, TqvElementTypes ElementTypes,
                                                                           TqvMeasurementUnit MMUnit)
{
    auto list = std::make_unique<TqvPDFPageElementList>();
    TqvPDFPageElementList* target = list.get();
    EnumPageElements(APageNo, ElementTypes, MMUnit, ttLine,
                     [target](TqvObject*, std::unique_ptr<TqvPDFPageElement> Element, TqvPDFElementType, int) {
                         target->Add(std::move(Element));
                     });
    return list;
}

} // namespace qv
