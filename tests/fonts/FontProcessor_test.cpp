// The installed-font processor against FreeType read directly (outlines) and fontTools (metrics),
// and the installed faces read by our own TrueType reader against FreeType.
#include <gtest/gtest.h>

#include <cmath>
#include <filesystem>
#include <sstream>

#include "FontOracle.h"
#include "fonts/FontProcessor.h"
#include "fonts/qvFont.h"
#include "fonts/TTFHandler.h"
#include "platform/base/RtlStreams.h"

namespace {

using namespace qvtest;
using qv::TqvFontProcessor;
namespace FP = qv::FontProcessor;
using Enc = qv::qvFontEngine::TqvFontEncoding;

const char* const kDejaVu = "/usr/share/fonts/truetype/dejavu/DejaVuSans.ttf";
const char* const kLiberation = "/usr/share/fonts/truetype/liberation2/LiberationSerif-Italic.ttf";
const char* const kNoto = "/usr/share/fonts/truetype/noto/NotoSans-Regular.ttf";
const char* const kNotoCJK = "/usr/share/fonts/opentype/noto/NotoSansCJK-Regular.ttc";

// Glyphs 0, 1, ... up to Count, spread over the whole face.
std::vector<unsigned> SomeGlyphs(unsigned GlyphCount, unsigned Count)
{
    std::vector<unsigned> R;
    const unsigned Step = std::max(1u, GlyphCount / Count);
    for (unsigned G = 0; G < GlyphCount; G += Step)
        R.push_back(G);
    return R;
}

// Outline coordinates divided by Scale.
void Shrink(Outline& O, double Scale)
{
    for (auto& C : O) {
        C.sx /= Scale;
        C.sy /= Scale;
        for (auto& S : C.segs)
            for (double& V : S.pts)
                V /= Scale;
    }
}

// The processor at one pixel per font unit answers FreeType's outline at that size (where the
// implied on-curve points are exact), its conics raised to cubics exactly by the instructions
// the devices draw.
TEST(FontProcessor, OutlinesEqualFreeType)
{
    for (const char* Path : {kDejaVu, kLiberation, kNoto, kNotoCJK}) {
        ASSERT_TRUE(qvtest::RequireFile(Path));
        SCOPED_TRACE(Path);
        const int Face = Path == kNotoCJK ? 2 : 0;
        uint8_t Err = 255;
        TqvFontProcessor P(Path, 1000, 72, 72, Err, Face);
        ASSERT_EQ(Err, FP::kOk);
        FreeTypeLib Lib;
        FT_Face F = nullptr;
        ASSERT_EQ(FT_New_Face(Lib.lib, Path, Face, &F), 0);
        const int Upem = F->units_per_EM;
        ASSERT_EQ(FT_Set_Char_Size(F, 0, FT_F26Dot6(Upem) * 64, 72, 72), 0);
        int Compared = 0;
        for (unsigned G : SomeGlyphs(unsigned(F->num_glyphs), 300)) {
            if (FT_Load_Glyph(F, G, FT_LOAD_NO_HINTING | FT_LOAD_NO_BITMAP) != 0)
                continue;
            Outline Theirs = FreeTypeOutline(&F->glyph->outline);
            Shrink(Theirs, 64);
            qv::TqvPointsList Pts;
            double Ax = 0, Ay = 0;
            bool Eo = false, Rev = false;
            ASSERT_EQ(P.DecomposeOutlineGlyph(0, G, {}, Upem, Pts, Ax, Ay, Eo, Rev, FP::kByGlyphIndex), FP::kOk) << G;
            qv::TqvGlyphDrawingData D;
            qv::PointsToDrawingData(Pts, D);
            const std::string Diff = CompareOutlines(ReplayOutline(&D), Theirs, 1e-6);
            EXPECT_EQ(Diff, "") << "glyph " << G;
            EXPECT_DOUBLE_EQ(Ax, F->glyph->advance.x / 64.0) << G;
            ++Compared;
        }
        EXPECT_GT(Compared, 100);
        FT_Done_Face(F);
    }
}

// Our TrueType reader on installed faces draws what FreeType draws.
TEST(FontProcessor, InstalledTrueTypeFacesReadByOurReader)
{
    for (const char* Path : {kDejaVu, kLiberation, kNoto}) {
        ASSERT_TRUE(qvtest::RequireFile(Path));
        SCOPED_TRACE(Path);
        const qv::Bytes Data = ReadFileBytes(Path);
        qv::TMemoryStream S(Data);
        qv::TqvTTFHandler H;
        ASSERT_TRUE(H.Check(&S));
        FreeTypeLib Lib;
        FreeTypeFace Face(Lib.lib, Data);
        ASSERT_NE(Face.face, nullptr);
        const int Upem = Face.face->units_per_EM;
        int Compared = 0;
        for (unsigned G : SomeGlyphs(unsigned(Face.face->num_glyphs), 400)) {
            if (FT_Load_Glyph(Face.face, G, FT_LOAD_NO_SCALE | FT_LOAD_NO_HINTING) != 0 ||
                Face.face->glyph->outline.n_contours == 0)
                continue;
            Outline Theirs = FreeTypeOutline(&Face.face->glyph->outline);
            Outline Ours = ReplayOutline(H.GetOutlineForGlyphID(int(G), float(Upem), 72, Enc::None));
            // Implied on-curve points are halves that FreeType computes in integers.
            EXPECT_EQ(CompareOutlines(Ours, Theirs, 0.5), "") << "glyph " << G;
            ++Compared;
        }
        EXPECT_GT(Compared, 100);
    }
}

// fontTools' reading of one face of a collection (not the first), one value per line. Ascent
// and descent are the typographic ones when the face asks for them (USE_TYPO_METRICS).
std::map<std::string, double> FontToolsMetrics(const std::string& Path, int Face)
{
    const std::string Script = "from fontTools.ttLib import TTFont\n"
                               "f = TTFont('" + Path + "', fontNumber=" + std::to_string(Face) + ", lazy=True)\n"
                               "h = f['hhea']; d = f['head']; p = f['post']\n"
                               "g = f.getBestCmap(); m = f['hmtx']\n"
                               "o = f['OS/2']; typo = o.fsSelection & 128\n"
                               "print('upem', d.unitsPerEm)\n"
                               "print('ascent', o.sTypoAscender if typo else h.ascent)\n"
                               "print('descent', o.sTypoDescender if typo else h.descent)\n"
                               "print('maxw', h.advanceWidthMax); print('xmin', d.xMin); print('ymin', d.yMin)\n"
                               "print('xmax', d.xMax); print('ymax', d.yMax); print('glyphs', f['maxp'].numGlyphs)\n"
                               "print('ulpos', p.underlinePosition); print('ulsize', p.underlineThickness)\n"
                               "print('widthA', m[g[65]][0]); print('widthz', m[g[122]][0])\n";
    const std::string Dir = MakeTempDir();
    WriteFileBytes(Dir + "/m.py", qv::Bytes(Script.begin(), Script.end()));
    std::string Out;
    std::map<std::string, double> R;
    if (RunCommand("/usr/bin/python3 " + Dir + "/m.py", &Out) != 0)
        return R;
    std::istringstream In(Out);
    std::string Key;
    double V;
    while (In >> Key >> V)
        R[Key] = V;
    return R;
}

TEST(FontProcessor, MetricsOfACollectionFaceEqualFontTools)
{
    ASSERT_TRUE(qvtest::RequireFile(kNotoCJK));
    ASSERT_EQ(RunCommand("/usr/bin/python3 -c 'import fontTools'"), 0) << "python3 cannot import fontTools";
    const int Face = 3;
    auto T = FontToolsMetrics(kNotoCJK, Face);
    ASSERT_EQ(T.size(), 13u);
    uint8_t Err = 255;
    TqvFontProcessor P(kNotoCJK, 12, 96, 96, Err, Face);
    ASSERT_EQ(Err, FP::kOk);
    EXPECT_GT(P.GetFaceCount(), Face);
    const double U = T["upem"] / 1000.0;
    auto R = [](double V) { return std::nearbyint(V); };
    EXPECT_DOUBLE_EQ(P.GetUnitsPerEm(), U);
    EXPECT_EQ(P.GetAscent(), R(T["ascent"] / U));
    EXPECT_EQ(P.GetDescent(), R(T["descent"] / U));
    EXPECT_EQ(P.GetMaxWidth(), R(T["maxw"] / U));
    EXPECT_EQ(P.GetGlobalBBox().Left, R(T["xmin"] / U));
    EXPECT_EQ(P.GetGlobalBBox().Top, R(T["ymin"] / U));
    EXPECT_EQ(P.GetGlobalBBox().Right, R(T["xmax"] / U));
    EXPECT_EQ(P.GetGlobalBBox().Bottom, R(T["ymax"] / U));
    EXPECT_EQ(P.GetGlyphCount(), T["glyphs"]);
    // The position is the middle of the line: "post" gives its top.
    EXPECT_EQ(P.GetUnderscorePosition(), T["ulpos"] - std::floor(T["ulsize"] / 2));
    EXPECT_EQ(P.GetUnderscoreSize(), T["ulsize"]);
    ASSERT_EQ(P.GetGlyphWidths().size(), 256u);
    EXPECT_EQ(P.GetGlyphWidths()[65], R(T["widthA"] / U));
    EXPECT_EQ(P.GetGlyphWidths()[122], R(T["widthz"] / U));
    EXPECT_EQ(P.GetGlyphWidths()[31], 0);
    EXPECT_EQ(P.GetFirstCharCode(), 32);
    EXPECT_EQ(P.GetLastCharCode(), 255);
    // Flags come from the face: a sans face is Nonsymbolic alone, a fixed-pitch one adds
    // FixedPitch, serif and italic faces add Serif and Italic.
    EXPECT_EQ(P.GetFlag(), 32);
    const struct {
        const char* File;
        int Flags;
        int ItalicAngle;
    } faces[] = {
        {"/usr/share/fonts/truetype/dejavu/DejaVuSansMono.ttf", 33, 0},
        {"/usr/share/fonts/truetype/dejavu/DejaVuSerif.ttf", 34, 0},
        {"/usr/share/fonts/truetype/liberation2/LiberationSerif-Regular.ttf", 34, 0},
        {"/usr/share/fonts/truetype/liberation2/LiberationSans-Italic.ttf", 32 + 64, -12},
    };
    for (const auto& F : faces) {
        uint8_t FaceErr = 255;
        TqvFontProcessor Face(F.File, 12, 96, 96, FaceErr);
        if (FaceErr != FP::kOk)
            continue;
        EXPECT_EQ(Face.GetFlag(), F.Flags) << F.File;
        EXPECT_EQ(Face.GetItalicAngle(), F.ItalicAngle) << F.File;
    }
}

TEST(FontProcessor, PlacementKerningAndFailures)
{
    ASSERT_TRUE(qvtest::RequireFile(kDejaVu));
    uint8_t Err = 255;
    TqvFontProcessor P(kDejaVu, 50, 72, 72, Err);
    ASSERT_EQ(Err, FP::kOk);
    // One glyph placed at (100, 200): every point moves by it, AX by the advance.
    qv::TqvPointsList Alone;
    double Ax = 0, Ay = 0;
    bool Eo, Rev;
    ASSERT_EQ(P.DecomposeOutlineGlyph(65, 0, {}, 50, Alone, Ax, Ay, Eo, Rev, FP::kByCharCode), FP::kOk);
    double X = 100, Y = 200;
    qv::TqvPointsList Placed;
    ASSERT_EQ(P.DecomposeOutlineGlyph(u"A", 50, X, Y, false,
                                      [&](const qv::TqvPointsList& Pts, bool, double, double, bool) { Placed = Pts; },
                                      FP::kByCharCode),
              FP::kOk);
    ASSERT_EQ(Placed.size(), Alone.size());
    EXPECT_EQ(Placed[1], Alone[1] + 100);
    EXPECT_EQ(Placed[2], Alone[2] + 200);
    EXPECT_DOUBLE_EQ(X, 100 + Ax);
    EXPECT_EQ(Y, 200);
    // "AV" with kerning: the second glyph moves by the pair's kerning.
    std::vector<qv::TqvPointsList> Runs[2];
    for (int Kern = 0; Kern < 2; ++Kern) {
        TqvFontProcessor Q(kDejaVu, 50, 72, 72, Err);
        Q.DecomposeOutlineGlyph(u"AV", 50, Kern == 1,
                                [&](const qv::TqvPointsList& Pts, bool, double, double, bool) { Runs[Kern].push_back(Pts); },
                                FP::kByCharCode);
        ASSERT_EQ(Runs[Kern].size(), 2u);
    }
    EXPECT_EQ(Runs[0][0], Runs[1][0]);
    EXPECT_LT(Runs[1][1][1], Runs[0][1][1]) << "DejaVu Sans kerns A V together";
    // Unknown code, bad face index, missing file, bytes that are no font.
    qv::TqvPointsList None;
    EXPECT_EQ(P.DecomposeOutlineGlyph(0x10FFFD, 0, {}, 50, None, Ax, Ay, Eo, Rev, FP::kByCharCode), FP::kNoGlyph);
    EXPECT_EQ(P.DecomposeOutlineGlyph(0, 0, "no-such-name", 50, None, Ax, Ay, Eo, Rev, FP::kByGlyphName), FP::kNoGlyph);
    EXPECT_EQ(P.GetTextWidth(u"\U0010FFFD"), 0);
    EXPECT_GT(P.GetTextWidth(u"AV"), 50);
    TqvFontProcessor BadIndex(kDejaVu, 50, 72, 72, Err, 7);
    EXPECT_EQ(Err, FP::kCannotOpen);
    TqvFontProcessor Missing("/nonexistent.ttf", 50, 72, 72, Err);
    EXPECT_EQ(Err, FP::kCannotOpen);
    qv::TMemoryStream Junk(qv::Bytes(100, 7));
    TqvFontProcessor FromJunk(&Junk, 50, 72, 72, Err);
    EXPECT_EQ(Err, FP::kCannotOpen);
    // A processor over bytes has no metrics but outlines, and hands the bytes back.
    qv::TMemoryStream Bytes(ReadFileBytes(kDejaVu));
    TqvFontProcessor FromBytes(&Bytes, 50, 72, 72, Err);
    ASSERT_EQ(Err, FP::kOk);
    EXPECT_EQ(FromBytes.GetAscent(), 0);
    EXPECT_EQ(FromBytes.DecomposeOutlineGlyph(65, 0, {}, 50, None, Ax, Ay, Eo, Rev, FP::kByCharCode), FP::kOk);
    ASSERT_NE(FromBytes.GetFontStream(), nullptr);
    EXPECT_EQ(FromBytes.GetFontStream()->GetSize(), Bytes.GetSize());
    // A font description goes to the installed face fontconfig picks.
    qv::TqvFont Desc("DejaVu Sans", 10, {qv::fsBold}, 0);
    TqvFontProcessor ByName(&Desc, Err);
    ASSERT_EQ(Err, FP::kOk);
    EXPECT_EQ(ByName.GetFamilyName(), "DejaVu Sans");
    EXPECT_EQ(ByName.GetStyleName(), "Bold");
    EXPECT_EQ(ByName.GetPostscriptName(), "DejaVuSans-Bold");
    TqvFontProcessor Nothing(static_cast<const qv::TqvFont*>(nullptr), Err);
    EXPECT_EQ(Err, FP::kOk);
}

} // namespace
