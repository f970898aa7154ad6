// The CFF handlers against FreeType over the corpus's embedded CFF programs: every glyph's outline
// and advance width, the charset's names and the built-in encoding.
#include <gtest/gtest.h>

#include "fonts/CFFHandler.h"
#include "fonts/CFFBuilder.h"
#include "fonts/CIDFontHandler.h"
#include "fonts/FontOracle.h"
#include "fonts/OTFHandler.h"

#include FT_CID_H

using namespace qv;
using namespace qvtest;
using Enc = qvFontEngine::TqvFontEncoding;

namespace {

bool IsCIDKeyed(FT_Face Face)
{
    FT_Bool Cid = 0;
    return FT_Get_CID_Is_Internally_CID_Keyed(Face, &Cid) == 0 && Cid;
}

// Compares one glyph; answers false on a mismatch (reported for the first few).
bool SameGlyph(FT_Face Face, FT_UInt Index, const TqvGlyphDrawingData* Ours, double OurAdvance,
               const std::string& What, int& Mismatches)
{
    if (FT_Load_Glyph(Face, Index, FT_LOAD_NO_SCALE | FT_LOAD_NO_HINTING) != 0)
        return true;
    Outline Theirs = FreeTypeOutline(&Face->glyph->outline);
    std::string Diff = CompareOutlines(ReplayOutline(Ours), Theirs, 1.0);
    if (!Diff.empty()) {
        if (++Mismatches <= 3)
            ADD_FAILURE() << What << ": " << Diff;
        return false;
    }
    if (std::fabs(OurAdvance - static_cast<double>(Face->glyph->metrics.horiAdvance)) > 1.0) {
        if (++Mismatches <= 3)
            ADD_FAILURE() << What << " advance " << OurAdvance << " vs " << Face->glyph->metrics.horiAdvance;
        return false;
    }
    return true;
}

} // namespace

TEST(CFFCorpus, OutlinesWidthsNamesAndCodesMatchFreeType)
{
    QV_REQUIRE_CORPUS();
    ASSERT_TRUE(qvtest::RequireTool("qpdf"));
    const auto& Fonts = CorpusFonts(FontKind::CFF);
    ASSERT_GT(Fonts.size(), 3u) << "expected embedded CFF programs in the corpus";
    FreeTypeLib Ft;
    size_t Glyphs = 0, Plain = 0, CID = 0, Codes = 0;
    for (const auto& F : Fonts) {
        SCOPED_TRACE(F.pdf + " " + F.key);
        FreeTypeFace Face(Ft.lib, F.data);
        if (!Face.face)
            continue;
        const double Size = Face.face->units_per_EM;
        int Mismatches = 0;
        if (IsCIDKeyed(Face.face)) {
            TMemoryStream S(F.data);
            TqvType1CFFHandler Plainly;
            EXPECT_FALSE(Plainly.Check(&S)) << "CID-keyed data is not a bare CFF font";
            TqvCIDFontHandler H;
            ASSERT_TRUE(H.Check(&S));
            ++CID;
            EXPECT_EQ(H.Units_per_em(), Face.face->units_per_EM);
            for (const auto& [Key, G] : [&] {
                     std::map<int, int> M;
                     for (int I = 0; I < H.NumGlyphs(); ++I)
                         M.emplace(H.Inner()->FirstLayout()->FGlyphKeys[static_cast<size_t>(I)], I);
                     return M;
                 }()) {
                if (Key < 0)
                    continue;
                // FreeType takes glyph indexes of CID-keyed fonts as CIDs.
                SameGlyph(Face.face, static_cast<FT_UInt>(Key), H.GetOutlineForGlyphID(Key, static_cast<float>(Size), 72, Enc::None),
                          H.GetAdvanceWidth(Key), "CID " + std::to_string(Key), Mismatches);
                ++Glyphs;
            }
            continue;
        }
        TMemoryStream S(F.data);
        TqvType1CFFHandler H;
        ASSERT_TRUE(H.Check(&S));
        ++Plain;
        EXPECT_EQ(H.Units_per_em(), Face.face->units_per_EM);
        ASSERT_EQ(H.NumGlyphs(), Face.face->num_glyphs);
        for (int G = 0; G < H.NumGlyphs(); ++G) {
            char Buf[256] = "";
            FT_Get_Glyph_Name(Face.face, static_cast<FT_UInt>(G), Buf, sizeof Buf);
            const std::string Name = H.FirstLayout()->FGlyphKeys[static_cast<size_t>(G)] < 0 ? "" : Buf;
            // Names reach the glyph FreeType finds for them.
            if (!Name.empty())
                EXPECT_EQ(H.GlyphIndexOfName(Name), static_cast<int>(FT_Get_Name_Index(Face.face, Buf)))
                    << "name " << Name;
            SameGlyph(Face.face, static_cast<FT_UInt>(G), H.GetOutlineForGlyphIndex(G, static_cast<float>(Size), 72),
                      H.GetAdvanceWidth(G), "glyph " + std::to_string(G) + " " + Name, Mismatches);
            ++Glyphs;
        }
        // The font's own encoding gives the glyphs FreeType's Adobe character map gives.
        for (int I = 0; I < Face.face->num_charmaps; ++I) {
            FT_CharMap M = Face.face->charmaps[I];
            if (M->encoding != FT_ENCODING_ADOBE_STANDARD && M->encoding != FT_ENCODING_ADOBE_EXPERT &&
                M->encoding != FT_ENCODING_ADOBE_CUSTOM)
                continue;
            FT_Set_Charmap(Face.face, M);
            for (int Code = 0; Code < 256; ++Code) {
                const int Ours = std::max(H.GlyphIndexOfCode(Code), 0);
                EXPECT_EQ(Ours, static_cast<int>(FT_Get_Char_Index(Face.face, static_cast<FT_ULong>(Code))))
                    << "code " << Code;
                if (Ours > 0 && H.FirstLayout()->FGlyphKeys[static_cast<size_t>(Ours)] >= 0)
                    EXPECT_EQ(H.GetOutlineForCharCode(Code, 50, 72, Enc::None),
                              H.GetOutlineForGlyphIndex(Ours, 50, 72));
                ++Codes;
            }
        }
    }
    EXPECT_GT(Plain, 3u);
    EXPECT_GT(Glyphs, 100u);
    std::printf("compared %zu bare and %zu CID-keyed fonts, %zu glyphs, %zu codes\n", Plain, CID, Glyphs, Codes);
}

// The corpus's bare CFF programs wrapped as OpenType fonts: outlines by glyph name come from the
// "CFF " table, the same as the bare program gives and as FreeType reads the OpenType font.
TEST(CFFCorpus, OpenTypeWrappingsMatchFreeType)
{
    QV_REQUIRE_CORPUS();
    ASSERT_TRUE(qvtest::RequireTool("qpdf"));
    FreeTypeLib Ft;
    size_t Fonts = 0, Glyphs = 0;
    for (const auto& F : CorpusFonts(FontKind::CFF)) {
        SCOPED_TRACE(F.pdf + " " + F.key);
        TMemoryStream Bare(F.data);
        TqvType1CFFHandler C;
        if (!C.Check(&Bare) || Fonts >= 12)
            continue;
        const Bytes Otf = OpenTypeOf({{"CFF ", F.data}, {"maxp", MaxpOf(C.NumGlyphs())}});
        FreeTypeFace Face(Ft.lib, Otf);
        TMemoryStream S(Otf);
        TqvOTFHandler H;
        ASSERT_TRUE(H.Check(&S));
        ASSERT_NE(H.GetCFFHandler(), nullptr);
        ++Fonts;
        int Mismatches = 0;
        for (const auto& [Name, Cs] : C.GetCharStringsDict()) {
            TqvGlyphDrawingData* Ours = H.GetOutlineForGlyphName(Name, 1000, 72, Enc::None);
            ASSERT_NE(Ours, nullptr);
            EXPECT_EQ(ReplayOutline(Ours).size(),
                      ReplayOutline(C.GetOutlineForGlyphName(Name, 1000, 72, Enc::None)).size());
            if (Face.face) {
                const int G = C.GlyphIndexOfName(Name);
                SameGlyph(Face.face, static_cast<FT_UInt>(G),
                          H.GetCFFHandler()->GetOutlineForGlyphIndex(G, static_cast<float>(Face.face->units_per_EM), 72),
                          C.GetAdvanceWidth(G), "glyph " + Name, Mismatches);
            }
            ++Glyphs;
        }
    }
    EXPECT_GT(Fonts, 3u);
    std::printf("compared %zu OpenType wrappings, %zu glyphs\n", Fonts, Glyphs);
}
