#include <gtest/gtest.h>

#include <ft2build.h>
#include FT_FREETYPE_H
#include FT_ADVANCES_H
#include FT_CID_H

#include <cmath>
#include <map>
#include <memory>
#include <set>

#include "core/MemoryStream.h"
#include "core/PDArray.h"
#include "core/PDDictionary.h"
#include "core/PDDocument.h"
#include "core/PDInteger.h"
#include "core/PDName.h"
#include "core/PDRect.h"
#include "core/PDStream.h"
#include "fonts/PDCIDFont.h"
#include "fonts/PDCMapParser.h"
#include "fonts/qvFont.h"
#include "platform/base/RtlStreams.h"
#include "platform/base/Shaper.h"

namespace qv {
namespace {

const char* const kDejaVu = "/usr/share/fonts/truetype/dejavu/DejaVuSans.ttf";
const char* const kCJK = "/usr/share/fonts/opentype/noto/NotoSansCJK-Regular.ttc";

std::unique_ptr<TqvPDCMapParser> Parse(const AnsiString& Text)
{
    TMemoryStream s(Bytes(Text.begin(), Text.end()));
    s.SetPosition(0);
    return std::make_unique<TqvPDCMapParser>(&s);
}

std::unique_ptr<TqvGlyphInfo> Glyph(uint32_t Gid, int Start, int Length, const ShaperFace& Face)
{
    auto g = std::make_unique<TqvGlyphInfo>(Gid, 10, TqvABC{}, 0, "");
    g->FClusterStart = Start;
    g->FClusterLength = Length;
    g->SetFace(Face);
    return g;
}

// FreeType's advance of a glyph in 1/1000 em, the oracle of /W.
int FtWidth(const char* File, int Index, uint32_t Gid)
{
    FT_Library lib;
    FT_Init_FreeType(&lib);
    FT_Face face;
    int w = -1;
    if (FT_New_Face(lib, File, Index, &face) == 0) {
        FT_Fixed adv = 0;
        if (FT_Get_Advance(face, Gid, FT_LOAD_NO_SCALE, &adv) == 0)
            w = int(std::nearbyint(adv * 1000.0 / face->units_per_EM));
        FT_Done_Face(face);
    }
    FT_Done_FreeType(lib);
    return w;
}

TEST(ToUnicodeWriter, ParsesBackToEveryTextInBlocksOfAtMostHundred)
{
    std::map<uint32_t, std::u16string> entries;
    for (uint32_t c = 0; c < 150; ++c)
        entries[c * 3 + 1] = std::u16string(1, char16_t(0x0400 + c));
    entries[0x1000] = u"fi";                  // ligature
    entries[0x1001] = u"\U0001D400";          // surrogate pair
    entries[0x1002] = u"";                    // nothing to say: left out
    const AnsiString text = WriteToUnicodeCMap(entries);
    size_t blocks = 0, pos = 0;
    while ((pos = text.find("beginbfchar", pos)) != AnsiString::npos) {
        const size_t count = std::stoul(text.substr(text.rfind("\n", pos) + 1));
        EXPECT_LE(count, 100u);
        ++blocks;
        ++pos;
    }
    EXPECT_EQ(blocks, 2u);
    const auto parser = Parse(text);
    for (const auto& [code, value] : entries)
        EXPECT_EQ(parser->GetUnicodeString(int32_t(code)), value) << code;
}

TEST(ToUnicodeWriter, GlyphTextsFollowClusters)
{
    const ShaperFace face{kDejaVu, 0};
    const uint32_t e = FaceGlyphOf(face, U'e'), acute = FaceGlyphOf(face, 0x0301);
    ASSERT_NE(e, 0u);
    ASSERT_NE(acute, 0u);
    TqvGlyphList glyphs;
    glyphs.push_back(Glyph(5000, 0, 2, face));  // one glyph for two units (a ligature)
    glyphs.push_back(Glyph(e, 2, 2, face));     // base and mark: each its own character
    glyphs.push_back(Glyph(acute, 2, 2, face));
    glyphs.push_back(Glyph(4000, 4, 2, face));  // two glyphs the face maps to nothing: first takes all
    glyphs.push_back(Glyph(4001, 4, 2, face));
    glyphs.push_back(Glyph(e, 6, 2, face));     // a bidi control is no text
    const std::vector<std::u16string> texts = GlyphTexts(u"fie\u0301xye\u200f", glyphs);
    EXPECT_EQ(texts, (std::vector<std::u16string>{u"fi", u"e", u"\u0301", u"xy", u"", u"e"}));
}

struct WrittenFont {
    TqvPDDocument Doc;
    std::unique_ptr<TqvPDCIDFont> Font;

    WrittenFont(const char* File, int Index)
    {
        Doc.NewDocument(TqvPDRect(0, 0, 612, 792));
        TqvFont desc;
        desc.SetFileName(File);
        desc.SetFaceIndex(Index);
        Font = std::make_unique<TqvPDCIDFont>(&Doc, nullptr, desc);
        Font->SetTag("F1");
        Font->CreateFontDict();
    }

    void Show(const std::u16string& Text)
    {
        PlatformFont pf;
        pf.File = Font->GetWriteFace().File;
        pf.Index = Font->GetWriteFace().Index;
        pf.Size = 1000;
        TqvGlyphInfo::StringAnalyze(Text, pf, [&](const std::u16string& T, int, int, bool, TqvGlyphList& L) {
            Font->ProcessUniscribe(T, L);
        });
    }

    TqvPDDictionary* Dict(TqvPDDictionary* D, const char* Key) const
    {
        TqvPDBaseObject* o = D->LookUp(Key);
        if (o && o->IsArray())
            o = static_cast<TqvPDArray*>(o)->Get(0);
        return o && o->IsDict() ? static_cast<TqvPDDictionary*>(o) : nullptr;
    }
    TqvPDDictionary* Type0() const { return static_cast<TqvPDDictionary*>(Font->GetBaseObject()); }
    TqvPDDictionary* Descendant() const { return Dict(Type0(), "DescendantFonts"); }
    TqvPDDictionary* Descriptor() const { return Dict(Descendant(), "FontDescriptor"); }
};

TEST(CompositeFontWriting, UpdatesRebuildWidthsToUnicodeAndTheSubset)
{
    WrittenFont w(kDejaVu, 0);
    ASSERT_EQ(w.Font->GetStatus(), 0);
    w.Show(u"office fifty \u05e9\u05dc\u05d5\u05dd");
    w.Font->Update();
    w.Show(u"Zebra");
    w.Font->Update();

    const auto& shown = w.Font->GetShownGlyphs();
    ASSERT_FALSE(shown.empty());
    // /W: one entry per shown CID, each with FreeType's advance, consecutive CIDs sharing an array.
    auto* W = static_cast<TqvPDArray*>(w.Descendant()->LookUp("W"));
    ASSERT_TRUE(W && W->IsArray());
    std::map<uint32_t, int> listed;
    for (int i = 0; i + 1 < W->GetLength(); i += 2) {
        const auto first = uint32_t(W->Get(i)->GetNumberValue());
        auto* inner = static_cast<TqvPDArray*>(W->Get(i + 1));
        ASSERT_TRUE(inner->IsArray());
        for (int k = 0; k < inner->GetLength(); ++k)
            EXPECT_TRUE(listed.emplace(first + uint32_t(k), int(inner->Get(k)->GetNumberValue())).second);
    }
    ASSERT_EQ(listed.size(), shown.size());
    for (const auto& [gid, g] : shown) {
        EXPECT_EQ(listed[g.CID], FtWidth(kDejaVu, 0, gid)) << gid;
        EXPECT_EQ(g.CID, gid);
    }
    EXPECT_EQ(w.Descendant()->LookUp("DW")->GetNumberValue(), 1000);

    // ToUnicode: the ligature gives both letters, the Hebrew letters their own characters.
    const auto parser = Parse(w.Font->ToUnicodeText());
    std::u16string all;
    for (const auto& [gid, g] : shown) {
        EXPECT_EQ(parser->GetUnicodeString(int32_t(g.CID)), g.Text);
        all += g.Text + u"|";
    }
    EXPECT_NE(all.find(u"|fi|"), std::u16string::npos);
    EXPECT_NE(all.find(u"|ffi|"), std::u16string::npos);
    EXPECT_NE(all.find(u"\u05e9"), std::u16string::npos);

    // The subset is one face with the shown glyphs (ids kept) and no other outlines.
    const Bytes subset = w.Font->SubsetProgram();
    ASSERT_GT(subset.size(), 12u);
    FT_Library lib;
    FT_Init_FreeType(&lib);
    FT_Face face;
    ASSERT_EQ(FT_New_Memory_Face(lib, subset.data(), FT_Long(subset.size()), 0, &face), 0);
    EXPECT_EQ(face->num_faces, 1);
    for (const auto& [gid, g] : shown) {
        ASSERT_EQ(FT_Load_Glyph(face, gid, FT_LOAD_NO_SCALE), 0);
        if (g.Text != u" ")
            EXPECT_GT(face->glyph->outline.n_points, 0) << gid;
    }
    const uint32_t unshown = FaceGlyphOf({kDejaVu, 0}, U'Q');
    ASSERT_EQ(FT_Load_Glyph(face, unshown, FT_LOAD_NO_SCALE), 0);
    EXPECT_EQ(face->glyph->outline.n_points, 0);
    FT_Done_Face(face);
    FT_Done_FreeType(lib);

    // The name carries a tag of the glyph set: the same glyphs give the same name.
    const AnsiString base = w.Font->GetBaseFont();
    EXPECT_EQ(base.size(), 7 + std::string("DejaVuSans").size());
    EXPECT_EQ(base.substr(6), "+DejaVuSans");
    w.Font->Update();
    EXPECT_EQ(w.Font->GetBaseFont(), base);
    EXPECT_EQ(static_cast<TqvPDName*>(w.Descriptor()->LookUp("FontName"))->GetValue(), base);
}

// Glyph 0 is the face's box for characters it lacks: recorded, its CID would read back as the
// first of them wherever it stands. It gets neither a width nor a ToUnicode entry.
TEST(CompositeFontWriting, TheMissingGlyphStandsForNothing)
{
    WrittenFont w(kDejaVu, 0);
    const ShaperFace face{kDejaVu, 0};
    const uint32_t e = FaceGlyphOf(face, U'e');
    ASSERT_NE(e, 0u);
    TqvGlyphList glyphs;
    glyphs.push_back(Glyph(0, 0, 1, face));
    glyphs.push_back(Glyph(e, 1, 1, face));
    glyphs.push_back(Glyph(0, 2, 1, face));
    w.Font->ProcessUniscribe(u"\u0378e\u0379", glyphs);
    w.Font->Update();
    ASSERT_EQ(w.Font->GetShownGlyphs().size(), 1u);
    EXPECT_EQ(w.Font->GetShownGlyphs().begin()->first, e);
    const auto parser = Parse(w.Font->ToUnicodeText());
    EXPECT_EQ(parser->GetUnicodeString(0), u"");
    EXPECT_EQ(parser->GetUnicodeString(int32_t(e)), u"e");
}

TEST(CompositeFontWriting, CollectionFaceBecomesOneStandaloneCFFFace)
{
    WrittenFont w(kCJK, 2);
    ASSERT_EQ(w.Font->GetStatus(), 0);
    w.Show(u"\u4e2d\u6587");
    w.Font->Update();
    EXPECT_EQ(static_cast<TqvPDName*>(w.Descendant()->LookUp("Subtype"))->GetValue(), "CIDFontType0");
    EXPECT_TRUE(w.Descriptor()->LookUp("FontFile3"));
    EXPECT_FALSE(w.Descriptor()->LookUp("FontFile2"));
    const Bytes subset = w.Font->SubsetProgram();
    ASSERT_GT(subset.size(), 4u);
    // The bare CFF program (major version 1): its charset takes every reader from CID to glyph.
    EXPECT_EQ(subset[0], 1);
    EXPECT_EQ(static_cast<TqvPDName*>(static_cast<TqvPDStream*>(w.Descriptor()->LookUp("FontFile3"))->Dict()->LookUp(
                  "Subtype"))->GetValue(),
              "CIDFontType0C");
    EXPECT_FALSE(w.Descendant()->LookUp("CIDToGIDMap"));
    EXPECT_NE(w.Font->GetBaseFont().find("+NotoSansCJKsc"), AnsiString::npos) << w.Font->GetBaseFont();

    // Renumbered: glyph 0 and the shown glyphs only, each still named by its CID, the code shown.
    // FreeType, like the readers, takes a CID-keyed program's glyphs by CID.
    EXPECT_LT(subset.size(), 20000u);
    FT_Library lib;
    FT_Init_FreeType(&lib);
    FT_Face face;
    ASSERT_EQ(FT_New_Memory_Face(lib, subset.data(), FT_Long(subset.size()), 0, &face), 0);
    const auto& shown = w.Font->GetShownGlyphs();
    std::set<uint32_t> expected;
    for (const auto& [gid, g] : shown) {
        expected.insert(g.CID);
        ASSERT_EQ(FT_Load_Glyph(face, g.CID, FT_LOAD_NO_SCALE), 0) << g.CID;
        EXPECT_GT(face->glyph->outline.n_points, 0) << g.CID;
    }
    // A CID that was not shown has no outline in the program.
    uint32_t other = 1;
    while (expected.count(other))
        ++other;
    if (FT_Load_Glyph(face, other, FT_LOAD_NO_SCALE) == 0)
        EXPECT_EQ(face->glyph->outline.n_points, 0) << other;
    FT_Done_Face(face);
    FT_Done_FreeType(lib);
}

} // namespace
} // namespace qv
