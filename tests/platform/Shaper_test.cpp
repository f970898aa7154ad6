#include "platform/base/Shaper.h"

#include "platform/base/InstalledFonts.h"

#include <fribidi/fribidi.h>
#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <cmath>
#include <cstdio>
#include <iterator>
#include <optional>
#include <random>
#include <regex>
#include <string>
#include <vector>

namespace qv {
namespace {

const char* const kDejaVu = "/usr/share/fonts/truetype/dejavu/DejaVuSans.ttf";
const char* const kArabic = "/usr/share/fonts/truetype/noto/NotoSansArabic-Regular.ttf";
const char* const kHebrew = "/usr/share/fonts/truetype/noto/NotoSansHebrew-Regular.ttf";
const char* const kDevanagari = "/usr/share/fonts/truetype/noto/NotoSansDevanagari-Regular.ttf";
const char* const kCJK = "/usr/share/fonts/opentype/noto/NotoSansCJK-Regular.ttc";

struct Glyph {
    uint32_t Gid;
    int Cluster; // UTF-16 unit in the whole text
    double Ax, Dx, Dy;
    ShaperFace Face;
};

struct ShapedRun {
    std::u16string Text;
    int Index, Count;
    bool Complex;
    std::vector<Glyph> Glyphs;
};

std::vector<ShapedRun> Analyze(const std::u16string& Text, const PlatformFont& Font)
{
    std::vector<ShapedRun> runs;
    TqvGlyphInfo::StringAnalyze(Text, Font, [&](const std::u16string& T, int I, int N, bool C, TqvGlyphList& L) {
        ShapedRun r{T, I, N, C, {}};
        for (const auto& g : L)
            r.Glyphs.push_back({g->GetID(), g->FRunStart + g->FClusterStart, g->GetAdvWidth(), g->FXOffset,
                                g->FYOffset, g->GetFace()});
        runs.push_back(std::move(r));
    });
    return runs;
}

// A face at one pixel per font unit, as hb-shape measures by default.
PlatformFont AtUnits(const char* File, int Index = 0)
{
    PlatformFont f;
    f.File = File;
    f.Index = Index;
    f.Size = FaceUnitsPerEm({File, Index}) * 0.75;
    return f;
}

std::string Utf8(const std::u16string& S)
{
    std::string out;
    for (size_t i = 0; i < S.size(); ++i) {
        char32_t c = S[i];
        if (c >= 0xD800 && c <= 0xDBFF && i + 1 < S.size())
            c = 0x10000 + ((c - 0xD800) << 10) + (S[++i] - 0xDC00);
        if (c < 0x80) {
            out += char(c);
        } else if (c < 0x800) {
            out += char(0xC0 | (c >> 6));
            out += char(0x80 | (c & 0x3F));
        } else if (c < 0x10000) {
            out += char(0xE0 | (c >> 12));
            out += char(0x80 | ((c >> 6) & 0x3F));
            out += char(0x80 | (c & 0x3F));
        } else {
            out += char(0xF0 | (c >> 18));
            out += char(0x80 | ((c >> 12) & 0x3F));
            out += char(0x80 | ((c >> 6) & 0x3F));
            out += char(0x80 | (c & 0x3F));
        }
    }
    return out;
}

// hb-shape's glyphs of a text in a face: gid, cluster (code point), ax, dx, dy.
std::vector<std::array<long, 5>> HbShape(const char* File, int Index, const std::u16string& Text)
{
    const std::string cmd = std::string("hb-shape --no-glyph-names --output-format=json --face-index=") +
                            std::to_string(Index) + " '" + File + "' '" + Utf8(Text) + "'";
    std::string out;
    if (FILE* p = popen(cmd.c_str(), "r")) {
        char buf[4096];
        size_t n;
        while ((n = fread(buf, 1, sizeof buf, p)) > 0)
            out.append(buf, n);
        pclose(p);
    }
    std::vector<std::array<long, 5>> glyphs;
    const std::regex re(R"(\{"g":(\d+),"cl":(\d+),"dx":(-?\d+),"dy":(-?\d+),"ax":(-?\d+))");
    for (std::sregex_iterator it(out.begin(), out.end(), re), end; it != end; ++it)
        glyphs.push_back({std::stol((*it)[1]), std::stol((*it)[2]), std::stol((*it)[5]), std::stol((*it)[3]),
                          std::stol((*it)[4])});
    return glyphs;
}

TEST(Shaper, SingleScriptRunsEqualHarfBuzzsOwnShaping)
{
    struct Case {
        const char* File;
        int Index;
        std::u16string Text;
    };
    const Case cases[] = {
        {kDejaVu, 0, u"office AV Ty \u00e9"},
        {kDejaVu, 0, u"\u1f08\u03b8\u1fc6\u03bd\u03b1\u03b9 \u041f\u0440\u0438\u0432\u0435\u0442"},
        // lam-alef ligature and vowel marks placed on their bases
        {kArabic, 0, u"\u0644\u0627 \u0628\u0650\u0633\u0652\u0645\u0650 \u0627\u0644\u0644\u0651\u064e\u0647\u0650"},
        {kHebrew, 0, u"\u05e9\u05b8\u05c1\u05dc\u05d5\u05b9\u05dd"},
        // conjuncts and a reordered vowel sign
        {kDevanagari, 0, u"\u0915\u094d\u0937 \u0915\u093f \u0926\u094d\u0935\u093e\u0930"},
        // a face of the collection other than the first
        {kCJK, 2, u"\u6f22\u5b57\u3068\u304b\u306a"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(Utf8(c.Text));
        const std::vector<ShapedRun> runs = Analyze(c.Text, AtUnits(c.File, c.Index));
        std::vector<Glyph> ours;
        for (const ShapedRun& r : runs)
            ours.insert(ours.end(), r.Glyphs.begin(), r.Glyphs.end());
        const auto theirs = HbShape(c.File, c.Index, c.Text);
        ASSERT_FALSE(theirs.empty());
        ASSERT_EQ(ours.size(), theirs.size());
        for (size_t i = 0; i < ours.size(); ++i) {
            EXPECT_EQ(ours[i].Gid, uint32_t(theirs[i][0])) << i;
            EXPECT_EQ(ours[i].Cluster, theirs[i][1]) << i; // BMP text: units are code points
            EXPECT_NEAR(ours[i].Ax, theirs[i][2], 1e-6) << i;
            EXPECT_NEAR(ours[i].Dx, theirs[i][3], 1e-6) << i;
            EXPECT_NEAR(ours[i].Dy, theirs[i][4], 1e-6) << i;
            EXPECT_EQ(ours[i].Face, (ShaperFace{c.File, c.Index}));
        }
    }
}

TEST(Shaper, LatinTextGivesOneRunWithRunningPositions)
{
    PlatformFont f;
    f.File = kDejaVu;
    f.Size = 12;
    int calls = 0;
    std::vector<int> positions;
    TqvGlyphInfo::StringAnalyze(u"Hello", f, [&](const std::u16string& T, int I, int N, bool C, TqvGlyphList& L) {
        ++calls;
        EXPECT_EQ(T, u"Hello");
        EXPECT_EQ(I, 0);
        EXPECT_EQ(N, 1);
        EXPECT_FALSE(C);
        for (const auto& g : L) {
            positions.push_back(g->GetPosition());
            // A + B + C is the advance; 12 pt at 96 dpi is 16 pixels per em.
            const TqvABC& abc = g->GetABCWidth();
            EXPECT_NEAR(abc.A + abc.B + abc.C, g->GetAdvWidth(), 1e-9);
            EXPECT_LT(g->GetAdvWidth(), 16.0);
            EXPECT_GT(g->GetAdvWidth(), 4.0);
        }
    });
    EXPECT_EQ(calls, 1);
    EXPECT_EQ(positions, (std::vector<int>{0, 1, 2, 3, 4}));
    int none = 0;
    TqvGlyphInfo::StringAnalyze(u"", f, [&](auto&&...) { ++none; });
    EXPECT_EQ(none, 0);
}

TEST(Shaper, AFontFileThatCannotBeOpenedGivesWayToItsFamily)
{
    PlatformFont f;
    f.Name = "DejaVu Sans";
    f.File = "/nonexistent/qv-missing-face.ttf";
    f.Size = 12;
    std::vector<uint32_t> ids;
    std::string file;
    TqvGlyphInfo::StringAnalyze(u"Hi", f, [&](const std::u16string&, int, int, bool, TqvGlyphList& L) {
        for (const auto& g : L) {
            ids.push_back(g->GetID());
            file = g->GetFace().File;
        }
    });
    ASSERT_EQ(ids.size(), 2u);
    EXPECT_EQ(ids, (std::vector<uint32_t>{FaceGlyphOf({kDejaVu, 0}, U'H'), FaceGlyphOf({kDejaVu, 0}, U'i')}));
    EXPECT_EQ(file, kDejaVu);
}

// A program held in memory shapes as its file does; identical programs share a name, empty and
// oversized ones are refused, one that does not open gives way to its family, and a program let
// go no longer opens.
TEST(Shaper, HeldProgramsShapeAsTheirFileAndAreBounded)
{
    const std::vector<uint8_t> data = ReadFontFile(kDejaVu);
    ASSERT_FALSE(data.empty());
    const std::string name = HoldFontData(data);
    ASSERT_FALSE(name.empty());
    EXPECT_NE(name[0], '/');
    EXPECT_EQ(HoldFontData(data), name);
    EXPECT_EQ(ReadFontFile(name), data);
    EXPECT_TRUE(HoldFontData({}).empty());
    EXPECT_TRUE(HoldFontData(std::vector<uint8_t>(kMaxHeldFontBytes + 1, 0)).empty());

    const std::u16string text = u"A\u03b1\u05e9";
    const std::vector<ShapedRun> fromFile = Analyze(text, AtUnits(kDejaVu));
    PlatformFont held = AtUnits(kDejaVu);
    held.File = name;
    const std::vector<ShapedRun> fromMemory = Analyze(text, held);
    ASSERT_EQ(fromMemory.size(), fromFile.size());
    for (size_t r = 0; r < fromFile.size(); ++r) {
        ASSERT_EQ(fromMemory[r].Glyphs.size(), fromFile[r].Glyphs.size());
        for (size_t i = 0; i < fromFile[r].Glyphs.size(); ++i) {
            EXPECT_EQ(fromMemory[r].Glyphs[i].Gid, fromFile[r].Glyphs[i].Gid);
            EXPECT_EQ(fromMemory[r].Glyphs[i].Ax, fromFile[r].Glyphs[i].Ax);
            EXPECT_EQ(fromMemory[r].Glyphs[i].Face.File, name);
        }
    }

    const std::string garbage = HoldFontData(std::vector<uint8_t>(64, 0x5A));
    ASSERT_FALSE(garbage.empty());
    EXPECT_EQ(FaceUnitsPerEm({garbage, 0}), 0);
    PlatformFont broken;
    broken.Name = "DejaVu Sans";
    broken.File = garbage;
    broken.Size = 12;
    const std::vector<ShapedRun> fallen = Analyze(u"Hi", broken);
    ASSERT_EQ(fallen.size(), 1u);
    ASSERT_EQ(fallen[0].Glyphs.size(), 2u);
    EXPECT_EQ(fallen[0].Glyphs[0].Face.File, kDejaVu);

    ReleaseFontData(name);
    ReleaseFontData(garbage);
    ForgetFace({name, 0});
    EXPECT_TRUE(ReadFontFile(name).empty());
    EXPECT_EQ(FaceUnitsPerEm({name, 0}), 0);
}

TEST(Shaper, RightToLeftRunsComeInVisualOrderWithDigitsLeftToRight)
{
    // An RTL paragraph: the number stands left of the word, its digits in reading order, the
    // Hebrew letters reversed.
    const std::u16string text = u"\u05e9\u05dc\u05d5\u05dd 123";
    const std::vector<ShapedRun> runs = Analyze(text, AtUnits(kHebrew));
    ASSERT_GE(runs.size(), 2u);
    for (size_t i = 0; i < runs.size(); ++i)
        EXPECT_EQ(runs[i].Index, int(i));
    std::vector<int> clusters;
    for (const ShapedRun& r : runs)
        for (const Glyph& g : r.Glyphs)
            clusters.push_back(g.Cluster);
    EXPECT_EQ(clusters, (std::vector<int>{5, 6, 7, 4, 3, 2, 1, 0}));
    EXPECT_TRUE(runs.back().Complex);

    // An LTR paragraph with an RTL word: the word's run is reversed in place.
    const std::vector<ShapedRun> mixed = Analyze(u"ab \u05d0\u05d1 cd", AtUnits(kDejaVu));
    std::vector<int> order;
    for (const ShapedRun& r : mixed)
        for (const Glyph& g : r.Glyphs)
            order.push_back(g.Cluster);
    EXPECT_EQ(order, (std::vector<int>{0, 1, 2, 4, 3, 5, 6, 7}));
}

// The order shaping and text extraction both show levels in: runs turned from the highest level
// down to the lowest odd one at or above the line's lowest.
TEST(Shaper, VisualOrderOfLevels)
{
    struct Case {
        std::vector<uint8_t> Levels;
        std::vector<size_t> Order;
    } cases[] = {
        {{}, {}},
        {{0, 0, 0}, {0, 1, 2}},
        {{1, 1, 1}, {2, 1, 0}},
        {{0, 1, 1, 0}, {0, 2, 1, 3}},
        {{1, 2, 2, 1}, {3, 1, 2, 0}},  // digits in a right-to-left line keep their order
        {{0, 2, 2, 0}, {0, 1, 2, 3}},  // and so do digits at level 2 of a left-to-right line
        {{0, 1, 2, 2, 1}, {0, 4, 2, 3, 1}},
        {{2, 3, 3, 1}, {3, 0, 2, 1}},
    };
    for (const Case& c : cases)
        EXPECT_EQ(BidiVisualOrder(c.Levels), c.Order) << testing::PrintToString(c.Levels);
}

TEST(Shaper, MissingCharactersFallBackPerRunAndNothingIsDropped)
{
    PlatformFont f = AtUnits(kDejaVu);
    // Han is not in DejaVu: that run takes an installed face that has it; the runs around it
    // stay in the requested face.
    const std::vector<ShapedRun> runs = Analyze(u"A\u6f22\u5b57B", f);
    ASSERT_EQ(runs.size(), 3u);
    EXPECT_EQ(runs[0].Glyphs[0].Face.File, kDejaVu);
    ASSERT_EQ(runs[1].Glyphs.size(), 2u);
    EXPECT_NE(runs[1].Glyphs[0].Face.File, kDejaVu);
    EXPECT_NE(runs[1].Glyphs[0].Gid, 0u);
    EXPECT_NE(runs[1].Glyphs[1].Gid, 0u);
    EXPECT_EQ(runs[2].Glyphs[0].Face.File, kDejaVu);

    // Characters no face has (unassigned code points, a lone surrogate) stay in the requested
    // face as its missing glyph; every character keeps a glyph and positions keep running.
    const std::u16string odd = u"x\u0378y\xD800z";
    const std::vector<ShapedRun> kept = Analyze(odd, f);
    std::vector<int> clusters;
    int pos = 0;
    bool missing = false;
    for (const ShapedRun& r : kept)
        for (const Glyph& g : r.Glyphs) {
            clusters.push_back(g.Cluster);
            missing |= g.Gid == 0 && g.Face.File == kDejaVu;
            ++pos;
        }
    EXPECT_EQ(clusters, (std::vector<int>{0, 1, 2, 3, 4}));
    EXPECT_TRUE(missing);
}

// A symbol takes an installed face that has it whatever text precedes it in its run; the
// letters around it stay in the requested face. (Each text's run is ranked as a whole, and the one
// face with the symbol stands far down that ranking.)
TEST(Shaper, SymbolsTakeAFaceThatHasThemWhateverPrecedesThem)
{
    PlatformFont f;
    f.Name = "Helvetica";
    f.Size = 12;
    const ShaperFace requested = FaceOfFont(f);
    ASSERT_FALSE(requested.File.empty());
    const std::u16string texts[] = {u"\U0001F44D", u"OK \U0001F44D", u"\u03A9\u03C9 \U0001F44D", u"Hi \U0001D11E",
                                    u"\u042F \U0001F44D", u"OK \U0001F44D \U0001D11E"};
    for (const std::u16string& text : texts) {
        SCOPED_TRACE(Utf8(text));
        std::vector<Glyph> glyphs;
        for (const ShapedRun& r : Analyze(text, f))
            glyphs.insert(glyphs.end(), r.Glyphs.begin(), r.Glyphs.end());
        ASSERT_FALSE(glyphs.empty());
        for (const Glyph& g : glyphs) {
            char32_t c = text[size_t(g.Cluster)];
            if (c >= 0xD800 && c < 0xDC00)
                c = 0x10000 + ((c - 0xD800) << 10) + (text[size_t(g.Cluster) + 1] - 0xDC00);
            SCOPED_TRACE(Utf8(text.substr(size_t(g.Cluster), c > 0xFFFF ? 2 : 1)));
            EXPECT_NE(g.Gid, 0u);
            EXPECT_EQ(FaceGlyphOf(g.Face, c), g.Gid) << g.Face.File;
            if (c < 0x2000)
                EXPECT_EQ(g.Face, requested);
        }
    }
}

// Each style of a family shapes in that style's face: bold alone and italic alone are not one.
TEST(Shaper, EachStyleOfAFamilyShapesInItsOwnFace)
{
    std::vector<std::string> files;
    for (const auto& [bold, italic] : {std::pair{true, false}, {false, true}, {false, false}, {true, true}}) {
        PlatformFont f;
        f.Name = "DejaVu Sans";
        f.Size = 12;
        if (bold)
            f.Style.Include(fsBold);
        if (italic)
            f.Style.Include(fsItalic);
        const std::optional<InstalledFontMatch> want = FindInstalledFont(f.Name, bold, italic);
        ASSERT_TRUE(want.has_value());
        const std::vector<ShapedRun> runs = Analyze(u"Hi", f);
        ASSERT_EQ(runs.size(), 1u);
        EXPECT_EQ(runs[0].Glyphs[0].Face.File, want->File) << bold << italic;
        files.push_back(want->File);
    }
    std::sort(files.begin(), files.end());
    EXPECT_EQ(std::unique(files.begin(), files.end()), files.end());
}

TEST(Shaper, ClustersCoverLigaturesAndSurrogatePairs)
{
    PlatformFont f = AtUnits(kDejaVu);
    TqvGlyphInfo::StringAnalyze(u"fi", f, [&](const std::u16string&, int, int, bool, TqvGlyphList& L) {
        ASSERT_EQ(L.size(), 1u); // the fi ligature
        EXPECT_EQ(L[0]->FClusterStart, 0);
        EXPECT_EQ(L[0]->FClusterLength, 2);
    });
    // U+1D400 (mathematical bold A) is one character of two units.
    int units = 0;
    TqvGlyphInfo::StringAnalyze(u"\U0001D400", f, [&](const std::u16string&, int, int, bool, TqvGlyphList& L) {
        for (const auto& g : L)
            units += g->FClusterLength;
    });
    EXPECT_EQ(units, 2);
}

// FriBidi's levels of the whole paragraph, the oracle of the shaper's levels.
std::vector<uint8_t> WholeParagraphLevels(const std::u32string& Text)
{
    const int n = static_cast<int>(Text.size());
    std::vector<FriBidiCharType> types(Text.size());
    std::vector<FriBidiBracketType> brackets(Text.size());
    std::vector<FriBidiLevel> levels(Text.size());
    const auto* chars = reinterpret_cast<const FriBidiChar*>(Text.data());
    fribidi_get_bidi_types(chars, n, types.data());
    fribidi_get_bracket_types(chars, n, types.data(), brackets.data());
    FriBidiParType base = FRIBIDI_PAR_ON;
    if (fribidi_get_par_embedding_levels_ex(types.data(), brackets.data(), n, &base, levels.data()) == 0)
        return std::vector<uint8_t>(Text.size(), 0);
    return {levels.begin(), levels.end()};
}

TEST(Shaper, BidiLevelsEqualFriBidisForTheWholeParagraph)
{
    // Short and long texts, left-to-right text without any bidi class that raises a level, text
    // the shaper hands to FriBidi in pieces, and text it must hand over whole.
    std::vector<std::u32string> texts = {
        U"plain ASCII 123 (with) [brackets] and 4.5%",
        U"\u0915\u094d\u0937 \u6f22\u5b57 1,2 \u200d x",
        U"abc \u05d0\u05d1\u05d2 123 def",
        U"\u05d0\u05d1 abc",
        U"x \u0661\u0662 y",
        U"a\u202bb c\u202cd",
        U"a\u2067b c\u2069d",
        U"\u200f",
    };
    std::u32string nested = U"a";
    for (int i = 0; i < 80; ++i)
        nested += U"(\u05d0 b ";
    for (int i = 0; i < 2000; ++i)
        nested += U"word \u05d0\u05d1 ";
    for (int i = 0; i < 80; ++i)
        nested += U")";
    texts.push_back(nested);
    // Random paragraphs over letters of both directions, numbers of both kinds, separators,
    // terminators, marks, joiners, spaces, tabs, and in half of them brackets; most start with an
    // L letter.
    const std::u32string alphabet = U"abcXYZ\u05d0\u05d1\u0627\u0628 0123\u0661\u0662,.:/+-$%\u0300\u064e\u200d"
                                    U"   \t!?\u00a0()[]{}\u2329\u232a";
    std::mt19937 rng(7);
    for (int t = 0; t < 80; ++t) {
        std::u32string text = t % 10 == 9 ? U"" : U"Q";
        const size_t length = 400 + rng() % 3000;
        const size_t letters = t % 2 ? alphabet.size() : alphabet.size() - 8;
        while (text.size() < length)
            text += alphabet[rng() % letters];
        texts.push_back(text);
    }
    // Words, mostly left-to-right with a right-to-left word or an Arabic number here and there:
    // the shaper hands FriBidi only the stretches around those.
    const std::u32string words[] = {U"The", U"quick", U"a", U"x", U"\u05d0\u05d1\u05d2", U"\u0627\u0644", U"123",
                                    U"\u0661\u0662", U"4.5%", U"$7", U"\u0915\u094d\u0937", U"\u6f22\u5b57", U"-",
                                    U",", U"\u0300", U"\u200d", U"\t", U"!?", U"\u064e"};
    const std::u32string gaps[] = {U" ", U"", U"  ", U", ", U"\u00a0"};
    for (int t = 0; t < 200; ++t) {
        std::u32string text = t % 7 ? U"Lead " : U"";
        for (int n = 1 + int(rng() % 200); n > 0; --n) {
            text += words[rng() % 4 ? rng() % 4 : rng() % std::size(words)];
            text += gaps[rng() % std::size(gaps)];
        }
        texts.push_back(text);
    }
    for (size_t i = 0; i < texts.size(); ++i)
        EXPECT_EQ(ParagraphBidiLevels(texts[i]), WholeParagraphLevels(texts[i])) << "text " << i;
}

} // namespace
} // namespace qv
