#include "fonts/FontProcessor.h"

#include <ft2build.h>
#include FT_FREETYPE_H
#include FT_OUTLINE_H
#include FT_TYPE1_TABLES_H
#include FT_TRUETYPE_TABLES_H
#include FT_TRUETYPE_IDS_H

#include <cmath>

#include "fonts/qvFont.h"
#include "fonts/qvFontEngine.h"
#include "platform/base/InstalledFonts.h"
#include "platform/base/RtlStreams.h"

namespace qv {

using namespace FontProcessor;

struct TqvFontProcessor::TFace {
    FT_Library Library = nullptr;
    FT_Face Face = nullptr;
    // The pixels per em the face is set to; 0 before the first size.
    uint32_t Size = 0;
    ~TFace()
    {
        if (Face)
            FT_Done_Face(Face);
        if (Library)
            FT_Done_FreeType(Library);
    }
};

namespace {

double RoundEven(double V) { return std::nearbyint(V); }

// Outline decomposition into a point list: 26.6 values to pixels, y downwards.
struct TDecomposer {
    TqvPointsList* Out;
    void Add(double Op, std::initializer_list<const FT_Vector*> Points)
    {
        Out->push_back(Op);
        for (const FT_Vector* P : Points) {
            Out->push_back(double(P->x) / 64.0);
            Out->push_back(-double(P->y) / 64.0);
        }
    }
};

int MoveTo(const FT_Vector* To, void* U)
{
    static_cast<TDecomposer*>(U)->Add(kMoveTo, {To});
    return 0;
}
int LineTo(const FT_Vector* To, void* U)
{
    static_cast<TDecomposer*>(U)->Add(kLineTo, {To});
    return 0;
}
int ConicTo(const FT_Vector* C, const FT_Vector* To, void* U)
{
    static_cast<TDecomposer*>(U)->Add(kConicTo, {C, To});
    return 0;
}
int CubicTo(const FT_Vector* C1, const FT_Vector* C2, const FT_Vector* To, void* U)
{
    static_cast<TDecomposer*>(U)->Add(kCubicTo, {C1, C2, To});
    return 0;
}

// Moves every point of a point list, walking the records by their operation codes.
void Translate(TqvPointsList& P, double X, double Y)
{
    for (size_t i = 0; i < P.size();) {
        const int op = int(P[i]);
        const size_t n = op == 1 || op == 2 ? 1 : op == 3 ? 2 : 3;
        for (size_t k = 0; k < n && i + 2 + 2 * k < P.size(); ++k) {
            P[i + 1 + 2 * k] += X;
            P[i + 2 + 2 * k] += Y;
        }
        i += 1 + 2 * n;
    }
}

// Installed glyphs are scaled to any text size afterwards: hinting for one size would distort them.
constexpr FT_Int32 kLoadFlags = FT_LOAD_NO_HINTING | FT_LOAD_NO_BITMAP;

} // namespace

TqvFontProcessor::TqvFontProcessor(const AnsiString& AFileName, int ASize, uint32_t AHorzRes, uint32_t AVertRes,
                                   uint8_t& AError, int AFaceIndex)
{
    if (!InitLibrary(AError))
        return;
    FFontFileName = AFileName;
    // A program held in memory under the name is read from there.
    if (auto held = HeldFontData(AFileName))
        FFontStreamArray = *held;
    FFontSize = uint32_t(std::abs(int64_t(ASize)));
    FHorzRes = AHorzRes;
    FVertRes = AVertRes;
    AError = LoadFace(AFaceIndex);
}

TqvFontProcessor::TqvFontProcessor(TStream* AStream, int ASize, uint32_t AHorzRes, uint32_t AVertRes,
                                   uint8_t& AError)
{
    if (!InitLibrary(AError))
        return;
    if (AStream) {
        const int64_t size = AStream->GetSize();
        AStream->SetPosition(0);
        FFontStreamArray.resize(size_t(std::max<int64_t>(size, 0)));
        const int64_t got = size > 0 ? AStream->Read(FFontStreamArray.data(), size) : 0;
        FFontStreamArray.resize(size_t(std::max<int64_t>(got, 0)));
    }
    FFontSize = uint32_t(std::abs(int64_t(ASize)));
    FHorzRes = AHorzRes;
    FVertRes = AVertRes;
    AError = OpenFace(0);
}

TqvFontProcessor::TqvFontProcessor(const TqvFont* AFont, uint8_t& AError)
{
    AError = kOk;
    if (!AFont)
        return;
    const auto match = FindInstalledFont(AFont->GetName(), AFont->GetStyle().Contains(fsBold),
                                         AFont->GetStyle().Contains(fsItalic));
    if (!match) {
        AError = kNoFontData;
        return;
    }
    if (!InitLibrary(AError))
        return;
    FFontFileName = match->File;
    FFontSize = uint32_t(std::abs(int64_t(AFont->GetSize())));
    AError = LoadFace(match->Index);
}

TqvFontProcessor::~TqvFontProcessor() = default;

bool TqvFontProcessor::InitLibrary(uint8_t& AError)
{
    FFace = std::make_unique<TFace>();
    if (FT_Init_FreeType(&FFace->Library) != 0) {
        FFace->Library = nullptr;
        AError = kNoFreeType;
        return false;
    }
    AError = kOk;
    return true;
}

uint8_t TqvFontProcessor::OpenFace(int AFaceIndex)
{
    if (!FFace || !FFace->Library)
        return kNoFreeType;
    if (FFace->Face) {
        FT_Done_Face(FFace->Face);
        FFace->Face = nullptr;
    }
    FFace->Size = 0;
    if (AFaceIndex < 0)
        return kCannotOpen;
    FT_Error err;
    if (!FFontFileName.empty() && FFontStreamArray.empty())
        err = FT_New_Face(FFace->Library, FFontFileName.c_str(), AFaceIndex, &FFace->Face);
    else
        err = FT_New_Memory_Face(FFace->Library, FFontStreamArray.data(), FT_Long(FFontStreamArray.size()),
                                 AFaceIndex, &FFace->Face);
    if (err != 0) {
        FFace->Face = nullptr;
        return kCannotOpen;
    }
    FFaceIndex = AFaceIndex;
    FFaceCount = int(FFace->Face->num_faces);
    return kOk;
}

uint8_t TqvFontProcessor::LoadFace(int AFaceIndex)
{
    if (FFaceCount > 0 && AFaceIndex >= FFaceCount)
        return kCannotOpen;
    FpsName.clear();
    FstyleName.clear();
    FFamilyName.clear();
    FAscent = FDescent = FLeading = FunderscorePosition = FunderscoreSize = FunitsPerEm = 0;
    FCapHeight = FStemV = 0;
    FMaxWidth = FFlag = 0;
    FBBox = {};
    if (const uint8_t r = OpenFace(AFaceIndex); r != kOk)
        return r;
    ReadFaceMetrics();
    return kOk;
}

bool TqvFontProcessor::SizeFace(int ASize)
{
    if (!FFace || !FFace->Face)
        return false;
    const uint32_t size = uint32_t(std::abs(int64_t(ASize)));
    FFontSize = size;
    if (FFace->Size == size)
        return true;
    if (!FT_IS_SCALABLE(FFace->Face) || size == 0)
        return false;
    if (FT_Set_Char_Size(FFace->Face, 0, FT_F26Dot6(size) * 64, 72, 72) != 0)
        return false;
    FFace->Size = size;
    return true;
}

void TqvFontProcessor::ReadFaceMetrics()
{
    FT_Face f = FFace->Face;
    if (const char* ps = FT_Get_Postscript_Name(f))
        FpsName = ps;
    if (f->style_name)
        FstyleName = f->style_name;
    if (f->family_name)
        FFamilyName = f->family_name;
    FFaceCount = int(f->num_faces);
    double u = 1;
    if (FT_IS_SCALABLE(f) && f->units_per_EM > 0) {
        u = f->units_per_EM / 1000.0;
        FunitsPerEm = u;
        FAscent = RoundEven(f->ascender / u);
        FDescent = RoundEven(f->descender / u);
        FLeading = f->height;
        FMaxWidth = int(RoundEven(f->max_advance_width / u));
        FunderscorePosition = f->underline_position;
        FunderscoreSize = f->underline_thickness;
        FBBox = {RoundEven(f->bbox.xMin / u), RoundEven(f->bbox.yMin / u), RoundEven(f->bbox.xMax / u),
                 RoundEven(f->bbox.yMax / u)};
    }
    if (!f->charmap && f->num_charmaps > 0)
        FT_Set_Charmap(f, f->charmaps[0]);
    FEncodingType = f->charmap ? int(f->charmap->encoding) : 0;
    FGlyphCount = int(f->num_glyphs);

    // Cap height and stem width from the unscaled boxes of "H" and "1", per 1000 units.
    auto unscaledBox = [&](int Code, FT_BBox& Box) {
        uint32_t g = 0;
        if (GetGlyphIndex(Code, g) != kOk || FT_Load_Glyph(f, g, FT_LOAD_NO_SCALE | FT_LOAD_NO_BITMAP) != 0 ||
            f->glyph->format != FT_GLYPH_FORMAT_OUTLINE)
            return false;
        FT_Outline_Get_CBox(&f->glyph->outline, &Box);
        return true;
    };
    FT_BBox box;
    FCapHeight = unscaledBox('H', box) ? RoundEven((box.yMax - box.yMin) / u) : 0;
    FStemV = unscaledBox('1', box) ? RoundEven((box.xMax - box.xMin) / u) : RoundEven(f->bbox.xMax * 0.15 / u);

    // Descriptor flags from the face itself: FixedPitch; Serif from the OS/2 family class (or,
    // unclassified, a family named Serif); Symbolic for a face whose only Windows map is the
    // symbol one, else Nonsymbolic; Italic from the slant.
    FItalicAngle = 0;
    if (const auto* post = static_cast<const TT_Postscript*>(FT_Get_Sfnt_Table(f, FT_SFNT_POST)))
        FItalicAngle = int(RoundEven(post->italicAngle / 65536.0));
    FFlag = 0;
    if (FT_IS_FIXED_WIDTH(f))
        FFlag |= 1;
    const auto* os2 = static_cast<const TT_OS2*>(FT_Get_Sfnt_Table(f, FT_SFNT_OS2));
    const int familyClass = os2 && os2->version != 0xFFFF ? (os2->sFamilyClass >> 8) & 0xFF : 0;
    const std::string family = FFamilyName;
    if ((familyClass >= 1 && familyClass <= 5) || familyClass == 7 ||
        (familyClass == 0 && family.find("Serif") != std::string::npos && family.find("Sans") == std::string::npos))
        FFlag |= 2;
    bool symbolMap = false, unicodeMap = false;
    for (int i = 0; i < f->num_charmaps; ++i) {
        const FT_CharMap m = f->charmaps[i];
        if (m->platform_id == TT_PLATFORM_MICROSOFT && m->encoding_id == TT_MS_ID_SYMBOL_CS)
            symbolMap = true;
        else if (m->platform_id == TT_PLATFORM_APPLE_UNICODE ||
                 (m->platform_id == TT_PLATFORM_MICROSOFT &&
                  (m->encoding_id == TT_MS_ID_UNICODE_CS || m->encoding_id == TT_MS_ID_UCS_4)))
            unicodeMap = true;
    }
    FFlag |= symbolMap && !unicodeMap ? 4 : 32;
    if (FItalicAngle != 0 || (f->style_flags & FT_STYLE_FLAG_ITALIC))
        FFlag |= 64;
    PS_PrivateRec priv;
    if (FT_Get_PS_Font_Private(f, &priv) == 0 && priv.force_bold)
        FFlag |= 262144;
    ReadGlyphWidths();
}

void TqvFontProcessor::ReadGlyphWidths()
{
    FFirstCharCode = 32;
    FLastCharCode = 255;
    FGlyphWidths.assign(256, 0.0);
    FT_Face f = FFace->Face;
    uint32_t g = 0;
    if (!f || FunitsPerEm <= 0 || GetGlyphIndex(32, g) != kOk)
        return;
    for (int c = 32; c <= 255; ++c) {
        if (GetGlyphIndex(c, g) != kOk)
            g = 0;
        if (FT_Load_Glyph(f, g, FT_LOAD_NO_SCALE | FT_LOAD_NO_BITMAP) == 0)
            FGlyphWidths[size_t(c)] = RoundEven(f->glyph->advance.x / FunitsPerEm);
    }
}

uint8_t TqvFontProcessor::GetGlyphIndex(int ACharCode, uint32_t& AGlyph)
{
    AGlyph = 0;
    FT_Face f = FFace ? FFace->Face : nullptr;
    if (!f)
        return kNoGlyph;
    if (f->num_charmaps == 0)
        FT_Select_Charmap(f, FT_ENCODING_UNICODE);
    for (int i = 0; i < f->num_charmaps; ++i) {
        if (const FT_Error err = FT_Set_Charmap(f, f->charmaps[i]); err != 0)
            return uint8_t(err);
        if (const FT_UInt g = FT_Get_Char_Index(f, FT_ULong(uint32_t(ACharCode))); g != 0) {
            AGlyph = g;
            return kOk;
        }
    }
    return kNoGlyph;
}

TMemoryStream* TqvFontProcessor::GetFontStream()
{
    if (!FFontStream && !FFontStreamArray.empty()) {
        FFontStream = std::make_unique<TMemoryStream>();
        FFontStream->Write(FFontStreamArray.data(), int64_t(FFontStreamArray.size()));
    }
    return FFontStream.get();
}

uint32_t TqvFontProcessor::GlyphForUnicode(uint32_t AChar)
{
    FT_Face f = FFace ? FFace->Face : nullptr;
    if (!f)
        return 0;
    if (FT_Select_Charmap(f, FT_ENCODING_UNICODE) != 0)
        return 0;
    return FT_Get_Char_Index(f, FT_ULong(AChar));
}

uint32_t TqvFontProcessor::GlyphForName(const AnsiString& AName)
{
    FT_Face f = FFace ? FFace->Face : nullptr;
    if (!f || AName.empty() || !FT_HAS_GLYPH_NAMES(f))
        return 0;
    return FT_Get_Name_Index(f, AName.c_str());
}

double TqvFontProcessor::GlyphWidth(uint32_t AGlyphIndex)
{
    FT_Face f = FFace ? FFace->Face : nullptr;
    if (!f || f->units_per_EM == 0 || FT_Load_Glyph(f, AGlyphIndex, FT_LOAD_NO_SCALE | FT_LOAD_NO_BITMAP) != 0)
        return -1;
    // Loading unscaled leaves the face sized for the wrong glyph data; the next outline resizes.
    FFace->Size = 0;
    return double(f->glyph->advance.x) * 1000.0 / f->units_per_EM;
}

double TqvFontProcessor::GetTextWidth(const WideString& AText)
{
    if (!SizeFace(int(FFontSize)))
        return 0;
    double w = 0;
    for (char16_t ch : AText) {
        uint32_t g = 0;
        if (GetGlyphIndex(ch, g) != kOk)
            continue;
        if (FT_Load_Glyph(FFace->Face, g, FT_LOAD_DEFAULT) == 0)
            w += std::round(FFace->Face->glyph->advance.x / 64.0);
    }
    return w;
}

double TqvFontProcessor::GetTextHeight(const AnsiString& AText)
{
    if (AText.empty() || !SizeFace(int(FFontSize)))
        return 0;
    uint32_t g = 0;
    if (GetGlyphIndex(uint8_t(AText[0]), g) != kOk || FT_Load_Glyph(FFace->Face, g, FT_LOAD_DEFAULT) != 0)
        return 0;
    return std::round(FFace->Face->glyph->advance.y / 64.0);
}

uint8_t TqvFontProcessor::LoadGlyphOutline(uint32_t AGlyph, TqvPointsList& APoints, double& AAdvanceX,
                                           double& AAdvanceY, bool& AEvenOddFill, bool& AReverseFill)
{
    FT_Face f = FFace->Face;
    if (FUseKerning && FPreviousGlyphIndex != 0 && AGlyph != 0 && FT_HAS_KERNING(f)) {
        FT_Vector k{};
        if (FT_Get_Kerning(f, FPreviousGlyphIndex, AGlyph, FT_KERNING_DEFAULT, &k) == 0)
            FKerningValue += k.x / 64.0;
    }
    FPreviousGlyphIndex = AGlyph;
    if (const FT_Error err = FT_Load_Glyph(f, AGlyph, kLoadFlags); err != 0)
        return uint8_t(err);
    FT_GlyphSlot slot = f->glyph;
    if (slot->format != FT_GLYPH_FORMAT_OUTLINE)
        return kNotOutline;
    FT_Outline_Funcs funcs{};
    funcs.move_to = MoveTo;
    funcs.line_to = LineTo;
    funcs.conic_to = ConicTo;
    funcs.cubic_to = CubicTo;
    TDecomposer d{&APoints};
    if (const FT_Error err = FT_Outline_Decompose(&slot->outline, &funcs, &d); err != 0) {
        APoints.clear();
        return uint8_t(err);
    }
    if (FKerningValue != 0)
        Translate(APoints, FKerningValue, 0);
    AAdvanceX = slot->advance.x / 64.0;
    AAdvanceY = slot->advance.y / 64.0;
    AEvenOddFill = (slot->outline.flags & FT_OUTLINE_EVEN_ODD_FILL) != 0;
    AReverseFill = (slot->outline.flags & FT_OUTLINE_REVERSE_FILL) != 0;
    return kOk;
}

uint8_t TqvFontProcessor::DecomposeOutlineGlyph(int ACharCode, uint32_t AGlyphIndex, const AnsiString& AGlyphName,
                                                int ASize, TqvPointsList& APoints, double& AAdvanceX,
                                                double& AAdvanceY, bool& AEvenOddFill, bool& AReverseFill,
                                                uint8_t AKind)
{
    APoints.clear();
    AAdvanceX = AAdvanceY = 0;
    AEvenOddFill = AReverseFill = false;
    if (!SizeFace(ASize))
        return kNoGlyph;
    FT_Face f = FFace->Face;
    uint32_t glyph = 0;
    if (AKind == kByGlyphIndex) {
        glyph = AGlyphIndex;
    } else if (AKind == kByGlyphName) {
        glyph = GlyphForName(AGlyphName);
    } else {
        if (f->num_charmaps == 0)
            FT_Select_Charmap(f, FT_ENCODING_UNICODE);
        for (int i = 0; i < f->num_charmaps && glyph == 0; ++i) {
            const int enc = int(f->charmaps[i]->encoding);
            if (FEncodingType != 0 && FEncodingType != enc && i != f->num_charmaps - 1)
                continue;
            if (const FT_Error err = FT_Set_Charmap(f, f->charmaps[i]); err != 0)
                return uint8_t(err);
            glyph = FT_Get_Char_Index(f, FT_ULong(uint32_t(ACharCode)));
        }
    }
    if (glyph == 0 && AKind != kByGlyphIndex)
        return kNoGlyph;
    if (glyph >= uint32_t(f->num_glyphs))
        return kNoGlyph;
    return LoadGlyphOutline(glyph, APoints, AAdvanceX, AAdvanceY, AEvenOddFill, AReverseFill);
}

uint8_t TqvFontProcessor::DecomposeOutlineGlyph(const WideString& AText, int ASize, double& AX, double& AY,
                                                bool AUseKerning, const TqvOutlineCallback& ACallback, uint8_t AKind)
{
    FUseKerning = AUseKerning;
    FKerningValue = 0;
    TqvPointsList points;
    double ax = 0, ay = 0;
    bool eo = false, rev = false;
    const int code = AText.empty() ? 0 : int(AText[0]);
    AnsiString name;
    if (AKind == kByGlyphName)
        for (char16_t ch : AText)
            name += char(ch & 0xFF);
    const uint8_t r = DecomposeOutlineGlyph(code, uint32_t(code), name, ASize, points, ax, ay, eo, rev, AKind);
    if (r != kOk)
        return r;
    Translate(points, AX, AY);
    if (ACallback)
        ACallback(points, eo, ax, ay, rev);
    AX += ax;
    return kOk;
}

uint8_t TqvFontProcessor::DecomposeOutlineGlyph(const WideString& AText, int ASize, bool AUseKerning,
                                                const TqvOutlineCallback& ACallback, uint8_t AKind)
{
    FUseKerning = AUseKerning;
    uint8_t r = kOk;
    for (char16_t ch : AText) {
        TqvPointsList points;
        double ax = 0, ay = 0;
        bool eo = false, rev = false;
        r = DecomposeOutlineGlyph(int(ch), uint32_t(ch), AnsiString(1, char(ch & 0xFF)), ASize, points, ax, ay, eo,
                                  rev, AKind);
        if (r != kOk)
            continue;
        Translate(points, FNextXPos, 0);
        if (ACallback)
            ACallback(points, eo, ax, ay, rev);
        FNextXPos += ax;
    }
    return r;
}

uint8_t TqvFontProcessor::DecomposeOutlineGlyph(const WideString& AText, int ASize, double& AX, double& AY,
                                                const TqvOutlineCallback& ACallback)
{
    uint8_t r = kOk;
    for (char16_t ch : AText) {
        TqvPointsList points;
        double ax = 0, ay = 0;
        bool eo = false, rev = false;
        r = DecomposeOutlineGlyph(int(ch), 0, {}, ASize, points, ax, ay, eo, rev, kByCharCode);
        if (r != kOk)
            continue;
        Translate(points, AX, AY);
        if (ACallback)
            ACallback(points, eo, ax, ay, rev);
        AX += ax;
    }
    return r;
}

void PointsToDrawingData(const TqvPointsList& APoints, TqvGlyphDrawingData& AOut)
{
    using C = TqvGlyphDrawingCommand;
    double cx = 0, cy = 0;
    bool open = false;
    auto add = [&](C Cmd, std::initializer_list<double> Args) {
        TqvGlyphDrawingInstruction I;
        I.Command = Cmd;
        size_t k = 0;
        for (double a : Args)
            I.Arguments[k++] = a;
        AOut.Add(I);
    };
    for (size_t i = 0; i < APoints.size();) {
        const int op = int(APoints[i]);
        const size_t n = op == 1 || op == 2 ? 1 : op == 3 ? 2 : op == 4 ? 3 : 0;
        if (n == 0 || i + 2 * n >= APoints.size())
            break;
        const double* p = &APoints[i + 1];
        switch (op) {
        case 1:
            if (open)
                add(C::otClosePath, {});
            add(C::otMoveTo, {p[0], p[1]});
            open = true;
            break;
        case 2:
            add(C::otLineTo, {cx, cy, p[0], p[1]});
            break;
        case 3:
            // The quadratic S, C, E is the cubic S, S + 2/3 (C - S), E + 2/3 (C - E), E.
            add(C::otCurveTo, {cx, cy, cx + 2.0 / 3.0 * (p[0] - cx), cy + 2.0 / 3.0 * (p[1] - cy),
                               p[2] + 2.0 / 3.0 * (p[0] - p[2]), p[3] + 2.0 / 3.0 * (p[1] - p[3]), p[2], p[3]});
            break;
        case 4:
            add(C::otCurveTo, {cx, cy, p[0], p[1], p[2], p[3], p[4], p[5]});
            break;
        }
        cx = p[2 * n - 2];
        cy = p[2 * n - 1];
        i += 1 + 2 * n;
    }
    if (open)
        add(C::otClosePath, {});
}

} // namespace qv
