// The charstring interpreter and the Type 1 handler over charstrings and fonts made here.
#include <gtest/gtest.h>

#include <chrono>

#include "fonts/FontOracle.h"
#include "fonts/Type1Builder.h"
#include "fonts/Type1PFBHandler.h"

using namespace qv;
using namespace qvtest;
using Enc = qvFontEngine::TqvFontEncoding;
using PC = TqvPathCommand;

namespace {

struct Outcome {
    std::vector<float> coords;
    std::vector<PC> cmds;
};

// Runs one Type 2 charstring with optional local subroutines.
Outcome Type2(const std::string& Program, const TqvCharStringIndex* Local = nullptr)
{
    Outcome R;
    TqvType1Glyphs G;
    G.SetType2(Local, nullptr);
    G.InterpretCharString(Charstring(Program, true), R.coords, R.cmds);
    return R;
}

// Runs the glyph "g" of a Type 1 charstring set.
Outcome Type1(const std::string& Program, const std::vector<std::string>& Subrs = {},
          std::map<std::string, Bytes> More = {})
{
    Outcome R;
    More["g"] = Bytes(4, 0);
    auto Body = Charstring(Program);
    More["g"].insert(More["g"].end(), Body.begin(), Body.end());
    std::vector<Bytes> S;
    for (const auto& P : Subrs) {
        Bytes B(4, 0);
        auto Cs = Charstring(P);
        B.insert(B.end(), Cs.begin(), Cs.end());
        S.push_back(B);
    }
    TqvType1Glyphs G;
    G.GetTwoArrLists(R.coords, R.cmds, "g", &More, &S, false, nullptr, nullptr, nullptr);
    return R;
}

Bytes WithPrefix(const std::string& Program)
{
    Bytes B(4, 0);
    auto Cs = Charstring(Program);
    B.insert(B.end(), Cs.begin(), Cs.end());
    return B;
}

} // namespace

TEST(Charstrings, NumbersWidthsAndHints)
{
    TqvType1Glyphs G;
    G.SetType2(nullptr, nullptr);
    // 16.16 fixed point in Type 2
    EXPECT_EQ(G.GetNumber(Bytes{0xFF, 0xFF, 0xFE, 0x80, 0x00}, 0, -1), 5);
    Outcome F = Type2("#FF #FF #FE #80 #00 0 rmoveto endchar");
    ASSERT_EQ(F.coords.size(), 2u);
    EXPECT_FLOAT_EQ(F.coords[0], -1.5f);

    // A width before the first rmoveto is skipped; after a stem hint it is not a width.
    struct Case {
        const char* program;
        float x, y;
    } Cases[] = {
        {"500 10 20 rmoveto endchar", 10, 20},
        {"10 20 rmoveto endchar", 10, 20},
        {"500 30 hmoveto endchar", 30, 0},
        {"0 10 hstem 10 20 rmoveto endchar", 10, 20},
    };
    for (const auto& C : Cases) {
        Outcome R = Type2(C.program);
        ASSERT_GE(R.coords.size(), 2u) << C.program;
        EXPECT_EQ(R.coords[0], C.x) << C.program;
        EXPECT_EQ(R.coords[1], C.y) << C.program;
    }
    // Nine hints need two mask bytes (the second mask byte is 0x05, which must not be read as
    // an operator); seven hints need one.
    Outcome Nine = Type2("0 1 2 3 4 5 hstem 0 1 2 3 4 5 6 7 8 9 10 11 vstem hintmask #FF #05 10 20 rmoveto endchar");
    ASSERT_EQ(Nine.coords.size(), 2u);
    EXPECT_EQ(Nine.coords[0], 10);
    Outcome Seven = Type2("0 1 2 3 4 5 hstem 0 1 2 3 4 5 6 7 vstem hintmask #FF 10 20 rmoveto endchar");
    ASSERT_EQ(Seven.coords.size(), 2u);
    EXPECT_EQ(Seven.coords[1], 20);
    // endchar with five operands drops a width and composes; components the font lacks (no
    // charstrings here) draw nothing instead of failing the glyph.
    Outcome Accented = Type2("600 0 0 65 194 endchar");
    for (PC C : Accented.cmds)
        EXPECT_TRUE(C == PC::pcMoveTo || C == PC::pcClosePath);
}

TEST(Charstrings, SubroutinesBiasAndRecursion)
{
    std::vector<Bytes> Items(1240);
    Items[0 + 1131] = Charstring("30 40 rlineto return", true);
    TqvCharStringList Big(Items);
    Outcome R = Type2("0 0 rmoveto 0 callsubr endchar", &Big);
    EXPECT_EQ(R.cmds, (std::vector<PC>{PC::pcMoveTo, PC::pcLineTo, PC::pcClosePath}));
    Items.resize(1239);
    Items[107] = Charstring("5 6 rlineto return", true);
    TqvCharStringList Small(Items);
    R = Type2("0 0 rmoveto 0 callsubr endchar", &Small);
    ASSERT_EQ(R.coords.size(), 4u);
    EXPECT_EQ(R.coords[2], 5);

    // Subroutines that call themselves end within bounds.
    auto Start = std::chrono::steady_clock::now();
    TqvCharStringList Self({Charstring("-107 callsubr", true)});
    Type2("0 0 rmoveto -107 callsubr endchar", &Self);
    TqvCharStringList Grow({Charstring("1 1 rlineto -107 callsubr -107 callsubr", true)});
    Type2("0 0 rmoveto -107 callsubr endchar", &Grow);
    Outcome T1 = Type1("0 500 hsbw 0 callsubr endchar", {"0 callsubr 0 callsubr"});
    EXPECT_LT(std::chrono::steady_clock::now() - Start, std::chrono::seconds(10));
    // A stack pushed past its hundred slots ends the charstring.
    std::string Many = "0 0 rmoveto";
    for (int I = 0; I < 150; ++I)
        Many += " 1";
    Outcome Over = Type2(Many + " rlineto endchar");
    EXPECT_EQ(Over.cmds, (std::vector<PC>{PC::pcMoveTo}));
    // Out-of-range numbers expand nothing and leave the stack as it was (the 7 stays, so
    // rlineto sees three operands); a number cut short ends the charstring.
    EXPECT_EQ(Type1("0 500 hsbw 7 callsubr 1 2 rlineto endchar").cmds,
              (std::vector<PC>{PC::pcMoveTo, PC::pcLineTo, PC::pcLineTo, PC::pcClosePath}));
    Outcome Cut = Type2("0 0 rmoveto #FF #00");
    EXPECT_EQ(Cut.cmds.size(), 1u);
}

TEST(Charstrings, Type1PathsFlexAndAccents)
{
    // Operators before hsbw are skipped; hsbw reads the operands left on the stack.
    Outcome Pre = Type1("7 8 rlineto 50 600 hsbw 10 0 rmoveto endchar");
    ASSERT_GE(Pre.coords.size(), 4u);
    EXPECT_EQ(Pre.coords[0], 7); // hsbw's side bearing is the 7
    EXPECT_EQ(Pre.coords[2], 17);

    // closepath twice: the second adds nothing.
    Outcome Closed = Type1("0 500 hsbw 10 10 rmoveto 100 0 rlineto closepath closepath endchar");
    EXPECT_EQ(Closed.cmds, (std::vector<PC>{PC::pcMoveTo, PC::pcMoveTo, PC::pcLineTo, PC::pcLineTo,
                                            PC::pcClosePath}));

    // Flex through the other subroutines: two curves ending at the seventh point.
    std::vector<std::string> Subrs = {"3 0 callothersubr pop pop setcurrentpoint return",
                                      "0 1 callothersubr return", "0 2 callothersubr return", "return"};
    std::string Prog = "0 500 hsbw 0 0 rmoveto 1 callsubr";
    const int Pts[7][2] = {{10, 0}, {10, 20}, {10, 10}, {10, -10}, {10, -10}, {10, 10}, {10, 0}};
    for (const auto& P : Pts)
        Prog += " " + std::to_string(P[0]) + " " + std::to_string(P[1]) + " rmoveto 2 callsubr";
    Prog += " 50 70 20 0 callsubr endchar";
    Outcome Flex = Type1(Prog, Subrs);
    EXPECT_EQ(Flex.cmds, (std::vector<PC>{PC::pcMoveTo, PC::pcMoveTo, PC::pcCurveTo, PC::pcCurveTo,
                                          PC::pcClosePath}));
    ASSERT_EQ(Flex.coords.size(), 16u);
    EXPECT_EQ(Flex.coords[14], 70); // the seventh point
    EXPECT_EQ(Flex.coords[15], 20);

    // seac composes the Standard codes 65 ("A") and 194 ("acute").
    std::map<std::string, Bytes> Parts = {
        {"A", WithPrefix("20 600 hsbw 0 0 rmoveto 100 0 rlineto closepath endchar")},
        {"acute", WithPrefix("30 300 hsbw 0 500 rmoveto 50 0 rlineto closepath endchar")}};
    Outcome Acc = Type1("20 600 hsbw 30 200 100 65 194 seac", {}, Parts);
    auto Ours = ReplayOutline(TqvType1Glyphs().GetGraphicsPath("", Acc.coords, 1000, Acc.cmds, 1000).get());
    ASSERT_EQ(Ours.size(), 2u);
    EXPECT_EQ(Ours[0].sx, 20);  // the base at its own side bearing
    EXPECT_EQ(Ours[1].sx, 220); // the accent's side bearing point at adx from the composite's
    EXPECT_EQ(Ours[1].sy, 600);
    // A part the font lacks (no Standard name for code 1, no "grave" charstring) leaves the other.
    for (const char* Missing : {"20 600 hsbw 30 200 100 65 1 seac", "20 600 hsbw 30 200 100 65 193 seac"}) {
        Outcome Half = Type1(Missing, {}, Parts);
        auto Drawn = ReplayOutline(TqvType1Glyphs().GetGraphicsPath("", Half.coords, 1000, Half.cmds, 1000).get());
        ASSERT_EQ(Drawn.size(), 1u) << Missing;
        EXPECT_EQ(Drawn[0].sx, 20) << Missing;
    }
    // An accent made of itself ends.
    Parts["A"] = WithPrefix("20 600 hsbw 30 200 100 65 194 seac");
    Type1("20 600 hsbw 30 200 100 65 194 seac", {}, Parts);
}

TEST(Type1Handler, ReadsFontFormsAndEncodings)
{
    Type1Spec S;
    S.glyphs = {{"A", "20 600 hsbw 0 0 rmoveto 100 0 rlineto 0 100 rlineto closepath endchar"},
                {"currency", "0 500 hsbw 0 0 rmoveto 10 10 rlineto closepath endchar"},
                {".notdef", "0 250 hsbw endchar"}};
    struct Form {
        const char* what;
        std::string lineEnd;
        bool pfb, hex;
    } Forms[] = {{"LF", "\n", false, false}, {"CR", "\r", false, false}, {"CR LF", "\r\n", false, false},
                 {"PFB", "\r", true, false}, {"hexadecimal", "\n", false, true}};
    for (const auto& F : Forms) {
        SCOPED_TRACE(F.what);
        S.eexecLineEnd = F.lineEnd;
        S.pfb = F.pfb;
        S.hex = F.hex;
        TMemoryStream M(Type1Font(S));
        TqvType1PFBHandler H;
        ASSERT_TRUE(H.Check(&M));
        EXPECT_EQ(H.GetCharStringsDict().size(), 3u);
        EXPECT_EQ(H.GetFontType(), TqvFontType::ftType1);
        EXPECT_EQ(H.FontFullNameVa(), "Test Font");
        EXPECT_EQ(H.FontnameVa(), "/Test");
        EXPECT_EQ(H.Units_per_em(), 1000);
        auto* A = H.GetOutlineForCharCode(65, 1000, 72, Enc::None);
        ASSERT_NE(A, nullptr);
        auto O = ReplayOutline(A);
        ASSERT_EQ(O.size(), 1u);
        EXPECT_EQ(O[0].sx, 20);
        EXPECT_EQ(H.GetAdvanceWidth("A"), 600);
        EXPECT_EQ(H.GetOutlineForGlyphID(65, 1000, 72, Enc::None), A);
        EXPECT_EQ(H.GetGlyphName(168), "currency");
        EXPECT_EQ(H.GetGlyphName(66), ""); // no charstring "B"
    }
    // The font's own encoding array; codes it does not list answer nothing.
    S = Type1Spec();
    S.glyphs = {{"A", "20 600 hsbw 0 0 rmoveto 100 0 rlineto closepath endchar"}};
    S.encoding = "/Encoding 256 array\n0 1 255 {1 index exch /.notdef put} for\ndup 66 /A put dup 67 /A put\nreadonly def\n";
    S.fontMatrix = "/FontMatrix [0.0005 0 0 0.0005 0 0] readonly def\n";
    TMemoryStream M(Type1Font(S));
    TqvType1PFBHandler H;
    ASSERT_TRUE(H.Check(&M));
    EXPECT_EQ(H.GetGlyphIdNameDict(), (std::map<int, std::string>{{66, "A"}, {67, "A"}}));
    EXPECT_EQ(H.GetGlyphName(65), "");
    EXPECT_EQ(H.GetOutlineForCharCode(65, 50, 72, Enc::None), nullptr);
    EXPECT_EQ(H.Units_per_em(), 2000);
    // Another size is another outline.
    auto* Small = H.GetOutlineForGlyphName("A", 10, 72, Enc::None);
    auto* Large = H.GetOutlineForGlyphName("A", 20, 72, Enc::None);
    ASSERT_NE(Small, Large);
    EXPECT_DOUBLE_EQ(Large->GetItem(2).Arguments[2], 2 * Small->GetItem(2).Arguments[2]);
    // A slanted matrix slants the points: (120, 100) leans right by half its height.
    {
        Type1Spec Slanted = S;
        Slanted.glyphs = {{"A", "20 600 hsbw 0 0 rmoveto 100 0 rlineto 0 100 rlineto closepath endchar"}};
        Slanted.fontMatrix = "/FontMatrix [0.001 0 0.0005 0.001 0 0] readonly def\n";
        TMemoryStream SM(Type1Font(Slanted));
        TqvType1PFBHandler SH;
        ASSERT_TRUE(SH.Check(&SM));
        auto* A = SH.GetOutlineForGlyphName("A", 1000, 72, Enc::None);
        ASSERT_NE(A, nullptr);
        bool Top = false;
        for (int I = 0; I < A->Count(); ++I)
            if (A->GetItem(I).Command == TqvGlyphDrawingCommand::otLineTo && A->GetItem(I).Arguments[3] == -100) {
                Top = true;
                EXPECT_DOUBLE_EQ(A->GetItem(I).Arguments[2], 170);
            }
        EXPECT_TRUE(Top);
    }
    // A glyph without a charstring is an empty outline.
    auto* None = H.GetOutlineForGlyphName("Z", 10, 72, Enc::None);
    ASSERT_NE(None, nullptr);
    EXPECT_EQ(None->Count(), 0);
    EXPECT_FALSE(H.IsCharCodeAvailable(66, Enc::None));

    // The Standard encoding's 149 names and the 80 Latin-1 names it lacks.
    EXPECT_EQ(StdCharcodeAdobeProperties().size(), 229u);
    EXPECT_EQ(StdCharcodeAdobeProperties().at(-80), "zcaron");

    TMemoryStream Empty, Text(Bytes{'h', 'e', 'l', 'l', 'o'});
    TqvType1PFBHandler E;
    EXPECT_FALSE(E.Check(&Empty));
    EXPECT_FALSE(E.Check(&Text));
}

TEST(Type1Handler, HostileProgramsNeverCrash)
{
    Type1Spec S;
    S.glyphs = {{"A", "20 600 hsbw 0 0 rmoveto 1 callsubr 100 0 rlineto closepath endchar"},
                {"B", "20 600 hsbw 30 200 100 65 194 seac"}};
    S.subrs = {"return", "10 10 rlineto return"};
    const Bytes Good = Type1Font(S);
    auto Exercise = [](const Bytes& Data) {
        TMemoryStream M(Data);
        TqvType1PFBHandler H;
        try {
            if (!H.Check(&M))
                return;
            for (const auto& Name : {"A", "B", "C"})
                H.GetOutlineForGlyphName(Name, 50, 72, Enc::None);
            H.GetGlyphIdNameDict();
        } catch (const std::exception&) {
        }
    };
    for (size_t N = 0; N <= Good.size(); N += 3)
        Exercise(Bytes(Good.begin(), Good.begin() + static_cast<long>(N)));
    for (size_t I = 0; I < Good.size(); ++I) {
        Bytes B = Good;
        B[I] ^= 0x5A;
        Exercise(B);
    }
}
