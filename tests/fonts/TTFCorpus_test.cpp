// The TrueType handler against FreeType over the corpus's embedded TrueType programs: outlines,
// advance widths and character maps, glyph by glyph.
#include <gtest/gtest.h>

#include "fonts/FontOracle.h"

#include FT_TRUETYPE_TABLES_H
#include "fonts/TTFHandler.h"

using namespace qv;
using namespace qvtest;
using Enc = qvFontEngine::TqvFontEncoding;

namespace {

// Turns a cmap platform and encoding ID into the handler's enum by arithmetic, so it depends on
// the order of the enum's values. Platform 1 starts at 5 and the last branch at 37: the pair 3/1
// gives 38.
Enc EncodingOf(int Platform, int Id)
{
    // IDs above 4 on platform 0 fall back to value 0.
    if (Platform == 0)
        return static_cast<Enc>(Id <= 4 ? Id : 0);
    if (Platform == 1)
        return static_cast<Enc>(5 + Id);
    // ID 10 does not follow the 37 + Id rule and is named outright.
    return Id == 10 ? Enc::Microsoft_Unicode_Full : static_cast<Enc>(37 + Id);
}

} // namespace

// Both readers get the same bytes, and FreeType's answers are taken as the reference. For each
// font, names, outlines and advances are compared glyph by glyph, then the character maps code by
// code. The totals are checked at the end, so that a run in which nearly everything was skipped
// does not pass.
TEST(TTFCorpus, OutlinesAdvancesAndCmapsMatchFreeType)
{
    QV_REQUIRE_CORPUS();
    ASSERT_TRUE(qvtest::RequireTool("qpdf"));
    const auto& Fonts = CorpusFonts(FontKind::TrueType);
    ASSERT_GT(Fonts.size(), 10u) << "expected embedded TrueType programs in the corpus";
    // Declared outside the loop so that the library outlives each face opened from it.
    FreeTypeLib Ft;
    size_t Glyphs = 0, Composite = 0, CmapCodes = 0, FontsCompared = 0;
    std::map<long, int> Formats;
    size_t NamesCompared = 0;
    for (const auto& F : Fonts) {
        SCOPED_TRACE(F.pdf + " " + F.key);
        FreeTypeFace Face(Ft.lib, F.data);
        TMemoryStream S(F.data);
        TqvTTFHandler H;
        ASSERT_TRUE(H.Check(&S));
        if (!Face.face)
            continue; // FreeType refuses it too: nothing to compare
        ++FontsCompared;
        const int Upem = Face.face->units_per_EM;
        ASSERT_EQ(H.GetUnits_per_em(), Upem);
        // One count per font, shared by names, outlines and advances. It goes up only on a
        // mismatch, as the increment stands after the test, and from the fourth on nothing more is
        // reported; by then the test has failed anyway.
        int Mismatches = 0;
        // Glyph names of "post" format 2 as FreeType reads them.
        const bool Names = FT_HAS_GLYPH_NAMES(Face.face) && H.GetPostTable() && H.GetPostTable()->FFormat == 2.0f;
        const auto NameDict = H.GetGlyphIdNameDict();
        for (FT_Long G = 0; G < Face.face->num_glyphs; ++G) {
            if (Names) {
                char Buf[256] = {};
                FT_Get_Glyph_Name(Face.face, static_cast<FT_UInt>(G), Buf, sizeof Buf);
                // A glyph missing from the dictionary counts as having an empty name, which must
                // then be what FreeType gives.
                auto It = NameDict.find(static_cast<int>(G));
                if ((It == NameDict.end() ? std::string() : It->second) != Buf && ++Mismatches <= 3)
                    ADD_FAILURE() << "glyph " << G << " name " << (It == NameDict.end() ? "" : It->second)
                                  << " vs " << Buf;
                ++NamesCompared;
            }
            // A glyph FreeType cannot load has no reference outline or advance. Its name has
            // already been compared, but it is not counted in Glyphs.
            if (FT_Load_Glyph(Face.face, static_cast<FT_UInt>(G), FT_LOAD_NO_SCALE | FT_LOAD_NO_HINTING) != 0)
                continue;
            Outline Theirs = FreeTypeOutline(&Face.face->glyph->outline);
            // A size of Upem points at 72 dpi makes the scale 1, so our outline is in font units
            // like the unscaled one from FreeType.
            Outline Ours = ReplayOutline(H.GetOutlineForGlyphID(static_cast<int>(G), static_cast<float>(Upem), 72, Enc::None));
            // FreeType computes implied on-curve midpoints in integers: half a unit may differ.
            std::string Diff = CompareOutlines(Ours, Theirs, 0.5);
            // FreeType may move a simple glyph so that the left side bearing of "hmtx" holds (the
            // outline shifts by lsb - xMin); we keep the glyph's own coordinates.
            if (!Diff.empty() && !H.GetGlyfInfo(static_cast<int>(G))->FIsComposite && H.GetHmtxTable() &&
                !H.GetHmtxTable()->FHMetrics.empty()) {
                const auto& Hm = H.GetHmtxTable()->FHMetrics;
                auto Info = H.GetGlyfInfo(static_cast<int>(G));
                // Glyphs past the end of the metrics use the last entry: with 600 entries, glyph
                // 800 reads index 599. A bearing of 50 and an xMin of 30 give a shift of 20, which
                // is then taken off FreeType's x values.
                double Shift = Hm[std::min<size_t>(static_cast<size_t>(G), Hm.size() - 1)].FLeftSideBearing - Info->FXMin;
                for (auto& C : Theirs) {
                    C.sx -= Shift;
                    // Points are stored as x, y pairs in one flat array, so steps of two change x
                    // and leave y alone.
                    for (auto& Sg : C.segs)
                        for (size_t K = 0; K < Sg.pts.size(); K += 2)
                            Sg.pts[K] -= Shift;
                }
                // The difference is forgiven only if the shift explains all of it; otherwise the
                // text from the first comparison is reported.
                if (CompareOutlines(Ours, Theirs, 0.5).empty())
                    Diff.clear();
            }
            if (!Diff.empty() && ++Mismatches <= 3)
                ADD_FAILURE() << "glyph " << G << ": " << Diff;
            if (H.GetAdvanceWidth(static_cast<int>(G)) != Face.face->glyph->metrics.horiAdvance && ++Mismatches <= 3)
                ADD_FAILURE() << "glyph " << G << " advance " << H.GetAdvanceWidth(static_cast<int>(G)) << " vs "
                              << Face.face->glyph->metrics.horiAdvance << " hmetrics " << H.GetHmtxTable()->FHMetrics.size();
            ++Glyphs;
            if (H.GetGlyfInfo(static_cast<int>(G))->FIsComposite)
                ++Composite;
        }
        // Each decoded subtable maps every code as FreeType's lookup does.
        const auto* Cmap = H.GetCmapTable();
        for (int M = 0; M < Face.face->num_charmaps; ++M) {
            FT_CharMap CM = Face.face->charmaps[M];
            long Format = FT_Get_CMap_Format(CM);
            // Counted before the format is checked, so the summary also lists formats that are not
            // compared.
            ++Formats[Format];
            if (Format != 0 && Format != 2 && Format != 4 && Format != 6)
                continue;
            // There is no break in the search: if several subtables share platform, encoding and
            // format, the last one is compared.
            const TqvTrueTypeCmapEncodingTable* Ours = nullptr;
            for (const auto& E : Cmap->FEncodingTables)
                if (E->FPlatformID == CM->platform_id && E->FEncodingID == CM->encoding_id &&
                    E->FFormat == Format)
                    Ours = E.get();
            ASSERT_NE(Ours, nullptr) << "subtable " << CM->platform_id << "/" << CM->encoding_id;
            EXPECT_EQ(Ours->FEncoding, EncodingOf(CM->platform_id, CM->encoding_id));
            // FT_Get_Char_Index looks in the face's active map, so the map must be set before the
            // codes are tried.
            FT_Set_Charmap(Face.face, CM);
            // 0xFFFF is the end marker of format 4, never a character.
            const int Top = Format == 0 ? 255 : 0xFFFE;
            for (int Code = 0; Code <= Top; ++Code) {
                auto It = Ours->FCharacterCodeToGlyphId.find(Code);
                // FreeType returns 0 for a code it does not map, so a code missing from our map is
                // read as 0 too.
                int Mine = It == Ours->FCharacterCodeToGlyphId.end() ? 0 : It->second;
                FT_UInt Theirs = FT_Get_Char_Index(Face.face, static_cast<FT_ULong>(Code));
                if (static_cast<FT_UInt>(Mine) != Theirs) {
                    ADD_FAILURE() << "format " << Format << " code " << Code << ": " << Mine << " vs " << Theirs;
                    // Stops at the first wrong code of a subtable; a map that is off throughout
                    // would otherwise report tens of thousands of failures.
                    break;
                }
                ++CmapCodes;
            }
        }
    }
    EXPECT_GT(FontsCompared, 10u);
    EXPECT_GT(Glyphs, 1000u);
    std::printf("compared %zu fonts, %zu glyphs (%zu composite), %zu cmap codes\n", FontsCompared, Glyphs,
                Composite, CmapCodes);
    std::printf("%zu glyph names compared\n", NamesCompared);
    EXPECT_GT(NamesCompared, 100u);
    for (const auto& [Format, Count] : Formats)
        std::printf("cmap format %ld: %d subtables\n", Format, Count);
}
