// The Type 1 handler against FreeType over the corpus's embedded Type 1 programs: every
// charstring's outline and advance width, and the font's own encoding.
#include <gtest/gtest.h>

#include "fonts/FontOracle.h"
#include "fonts/Type1PFBHandler.h"

using namespace qv;
using namespace qvtest;
using Enc = qvFontEngine::TqvFontEncoding;

TEST(Type1Corpus, OutlinesAndWidthsMatchFreeType)
{
    QV_REQUIRE_CORPUS();
    ASSERT_TRUE(qvtest::RequireTool("qpdf"));
    const auto& Fonts = CorpusFonts(FontKind::Type1);
    ASSERT_GT(Fonts.size(), 3u) << "expected embedded Type 1 programs in the corpus";
    FreeTypeLib Ft;
    size_t Glyphs = 0, FontsCompared = 0;
    for (const auto& F : Fonts) {
        SCOPED_TRACE(F.pdf + " " + F.key);
        FreeTypeFace Face(Ft.lib, F.data);
        TMemoryStream S(F.data);
        TqvType1PFBHandler H;
        ASSERT_TRUE(H.Check(&S));
        ASSERT_FALSE(H.GetCharStringsDict().empty());
        if (!Face.face)
            continue;
        ++FontsCompared;
        const double Upem = H.Units_per_em();
        EXPECT_EQ(Upem, Face.face->units_per_EM);
        int Mismatches = 0;
        // A name defined twice: PostScript keeps the later definition, FreeType's name lookup the
        // first; such names are not compared.
        std::map<std::string, int> Defined;
        for (FT_Long I = 0; I < Face.face->num_glyphs; ++I) {
            char Buf[256];
            if (FT_Get_Glyph_Name(Face.face, static_cast<FT_UInt>(I), Buf, sizeof Buf) == 0)
                ++Defined[Buf];
        }
        for (const auto& [Name, Cs] : H.GetCharStringsDict()) {
            if (Defined[Name] != 1)
                continue;
            FT_UInt Index = FT_Get_Name_Index(Face.face, Name.c_str());
            if (Index == 0 && Name != ".notdef")
                continue;
            if (FT_Load_Glyph(Face.face, Index, FT_LOAD_NO_SCALE | FT_LOAD_NO_HINTING) != 0)
                continue;
            Outline Theirs = FreeTypeOutline(&Face.face->glyph->outline);
            Outline Ours = ReplayOutline(H.GetOutlineForGlyphName(Name, static_cast<float>(Upem), 72, Enc::None));
            // FreeType keeps unscaled points in whole units (fractions from div are cut).
            std::string Diff = CompareOutlines(Ours, Theirs, 1.0);
            if (!Diff.empty() && ++Mismatches <= 3) {
                ADD_FAILURE() << "glyph " << Name << ": " << Diff;
                if (getenv("QV_DUMP")) {
                    for (auto* O : {&Ours, &Theirs}) {
                        fprintf(stderr, "---\n");
                        for (auto& C : *O) {
                            fprintf(stderr, "M %g %g\n", C.sx, C.sy);
                            for (auto& Sg : C.segs) {
                                fprintf(stderr, " %d:", Sg.degree);
                                for (double V : Sg.pts) fprintf(stderr, " %g", V);
                                fprintf(stderr, "\n");
                            }
                        }
                    }
                }
            }
            if (std::fabs(H.GetAdvanceWidth(Name) - Face.face->glyph->metrics.horiAdvance) > 0.5 && ++Mismatches <= 3)
                ADD_FAILURE() << "glyph " << Name << " advance " << H.GetAdvanceWidth(Name) << " vs "
                              << Face.face->glyph->metrics.horiAdvance;
            ++Glyphs;
        }
        // Codes of the font's encoding reach the same charstrings.
        for (const auto& [Code, Name] : H.GetGlyphIdNameDict())
            if (H.GetCharStringsDict().count(Name))
                EXPECT_EQ(H.GetOutlineForCharCode(Code, 50, 72, Enc::None),
                          H.GetOutlineForGlyphName(Name, 50, 72, Enc::None));
    }
    EXPECT_GT(FontsCompared, 3u);
    EXPECT_GT(Glyphs, 100u);
    std::printf("compared %zu fonts, %zu glyphs\n", FontsCompared, Glyphs);
}
