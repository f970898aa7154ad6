// Text operators and text showing in the interpreter: positions and advances of the glyphs
// reported to the device (kerning, spacing, scaling, leading, matrices, rise, render modes), raw
// text, Type 3 glyph procedures (re-entry included), hostile values, and corpus pages compared
// with pdftotext's word boxes.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstdlib>
#include <cstdio>
#include <functional>
#include <string>
#include <vector>

#include "support/ContentSupport.h"
#include "support/GraphicsSupport.h"
#include "support/TestSupport.h"
#include "core/PDDocument.h"
#include "core/PDRect.h"
#include "graphics/PDPage.h"
#include "fonts/PDFont.h"
#include "graphics/PDContentStream.h"
#include "graphics/PDMatrix.h"
#include "graphics/PDResource.h"
#include "graphics/PDState.h"

using namespace qv;
using namespace qvtest;

namespace {

const TqvPDRect kLetter(0, 792, 612, 0);

// Records the text operations; the flags choose glyph-by-glyph reports and Type 3 procedures.
class TTextDevice : public TRecordingDevice {
public:
    explicit TTextDevice(bool UseDrawChar = true, bool Type3 = true)
    {
        FUseDrawChar = UseDrawChar;
        FInterpretType3Chars = Type3;
    }

    void UpdateFont(TqvPDState* S) override { Note("UpdateFont " + FormatNumber(S->GetFontSize())); }
    void UpdateTextMatrix(TqvPDState*) override { Note("UpdateTextMatrix"); }
    void UpdateTextPos(TqvPDState* S) override { Note("UpdateTextPos " + FormatNumber(S->GetCurX()) + " " + FormatNumber(S->GetCurY())); }
    void UpdateCharSpace(TqvPDState* S) override { Note("UpdateCharSpace " + FormatNumber(S->GetCharSpace())); }
    void UpdateWordSpace(TqvPDState* S) override { Note("UpdateWordSpace " + FormatNumber(S->GetWordSpace())); }
    void UpdateHorizScaling(TqvPDState* S) override { Note("UpdateHorizScaling " + FormatNumber(S->GetHorizScaling())); }
    void UpdateRender(TqvPDState* S) override { Note("UpdateRender " + FormatNumber(S->GetRender())); }
    void UpdateRise(TqvPDState* S) override { Note("UpdateRise " + FormatNumber(S->GetRise())); }
    void UpdateTextShift(TqvPDState*, double Shift) override { Note("UpdateTextShift " + FormatNumber(Shift)); }
    void BeginStringOp(TqvPDState*) override { Note("BeginStringOp"); }
    void EndStringOp(TqvPDState*) override { Note("EndStringOp"); }
    void BeginString(TqvPDState*, const AnsiString& Str) override { Note("BeginString " + std::to_string(Str.size())); }
    void EndString(TqvPDState*) override { Note("EndString"); }
    void EndTextObject(TqvPDState*) override { Note("EndTextObject"); }
    void DrawChar(TqvPDState*, double X, double Y, double Dx, double Dy, int Code, const AnsiString& Name) override
    {
        ++Glyphs;
        Note("DrawChar " + FormatNumber(X) + " " + FormatNumber(Y) + " " + FormatNumber(Dx) + " " + FormatNumber(Dy) + " " + std::to_string(Code) + " " +
             Name);
    }
    void RawTextOut(TqvPDState*, double X, double Y, const AnsiString& Text) override
    {
        Note("RawTextOut " + FormatNumber(X) + " " + FormatNumber(Y) + " " + Text);
    }

    long long Glyphs = 0;
};

// Only the lines that start with one of the prefixes.
std::string Only(const std::string& Log, const std::vector<std::string>& Prefixes)
{
    std::string out;
    size_t start = 0;
    while (start < Log.size()) {
        const size_t end = Log.find('\n', start);
        const std::string line = Log.substr(start, end - start);
        for (const auto& p : Prefixes)
            if (line.compare(0, p.size(), p) == 0) {
                out += line + "\n";
                break;
            }
        start = end == std::string::npos ? Log.size() : end + 1;
    }
    return out;
}

// Resources with a standard Helvetica (A and B 667, space 278 thousandths), a font with its own
// widths, a Type 3 font and one whose procedures show glyphs of the same font.
struct TTextPage {
    TGraphicsDoc Doc;
    std::unique_ptr<TqvPDResource> Res;

    TTextPage()
    {
        Doc.Obj(2, "<< /Type /Font /Subtype /Type1 /BaseFont /Helvetica >>");
        // Widths from code 32: the space, nothing for 33..64, then the letters.
        std::string zeros;
        for (int c = 33; c < 65; ++c)
            zeros += " 0";
        Doc.Obj(3, "<< /Type /Font /Subtype /TrueType /BaseFont /Narrow /FirstChar 32 /LastChar 66 /Widths [250" +
                       zeros + " 500 600] >>");
        // Glyph a: a 10 × 10 square, 500 wide; b: 600 wide, draws with a path of its own; c
        // shows the glyph a of the same font, d shows itself (refused), e is empty.
        Doc.StreamObj(20, "<< >>", "500 0 0 0 10 10 d1 0 0 10 10 re f");
        Doc.StreamObj(21, "<< >>", "600 0 d0 0 0 m 700 300 l S");
        Doc.StreamObj(22, "<< >>", "BT /T3 2 Tf (A) Tj ET");
        Doc.StreamObj(23, "<< >>", "BT /T3 1 Tf (D) Tj ET 0 0 m 1 1 l S");
        Doc.StreamObj(24, "<< >>", "");
        Doc.Obj(4, "<< /Type /Font /Subtype /Type3 /FontBBox [0 0 1000 1000] /FontMatrix [0.001 0 0 0.001 0 0]"
                   " /CharProcs << /a 20 0 R /b 21 0 R /c 22 0 R /d 23 0 R /space 24 0 R >>"
                   " /Encoding << /Type /Encoding /Differences [32 /space 65 /a /b /c /d] >>"
                   " /FirstChar 32 /LastChar 68 /Widths [250" + zeros + " 500 600 700 800]"
                   " /Resources << /Font << /T3 4 0 R >> >> >>");
        // Names from the base encoding alone.
        Doc.Obj(5, "<< /Type /Font /Subtype /Type3 /FontBBox [0 0 1000 1000] /FontMatrix [0.001 0 0 0.001 0 0]"
                   " /CharProcs << /A 20 0 R >> /Encoding << /BaseEncoding /WinAnsiEncoding /Differences [] >>"
                   " /FirstChar 32 /LastChar 66 /Widths [250" + zeros + " 500 600] >>");
        Doc.Obj(6, "<< /Type /Font /Subtype /Type0 /BaseFont /Vert /Encoding /Identity-V /DescendantFonts [<< /Type "
                   "/Font /Subtype /CIDFontType2 /BaseFont /Vert /CIDSystemInfo << /Registry (Adobe) /Ordering "
                   "(Identity) /Supplement 0 >> >>] >>");
        // Code 0 that only ToUnicode gives a character, 400 wide.
        Doc.StreamObj(8, "<< >>",
                      "/CIDInit /ProcSet findresource begin 12 dict begin begincmap /CMapName /Zero def "
                      "1 begincodespacerange <00> <FF> endcodespacerange 1 beginbfchar <00> <0393> endbfchar "
                      "endcmap CMapName currentdict /CMap defineresource pop end end");
        Doc.Obj(7, "<< /Type /Font /Subtype /TrueType /BaseFont /Narrow /FirstChar 0 /LastChar 0 /Widths [400] "
                   "/ToUnicode 8 0 R >>");
        Doc.Obj(1, "<< /Font << /F1 2 0 R /F2 3 0 R /F3 7 0 R /T3 4 0 R /T3W 5 0 R /V 6 0 R /Bad 99 0 R >> >>");
        Res = std::make_unique<TqvPDResource>(&Doc, nullptr, Doc.Dict(1));
    }

    std::string Run(const std::string& Content, TTextDevice* Dev = nullptr,
                    const std::function<void(TqvPDContentStream&)>& Inspect = {})
    {
        TTextDevice local;
        TTextDevice& dev = Dev ? *Dev : local;
        auto stream = MemoryContent(Content);
        TqvPDContentStream cs(&Doc, nullptr, stream.get());
        cs.DispalyObject(&dev, new TqvPDState(72, 72, 0, &kLetter), Res.get());
        if (Inspect)
            Inspect(cs);
        return dev.Joined();
    }
};

struct TCase {
    const char* Content;
    const char* Log;
};

} // namespace

TEST(TextShowing, ObjectAndStateOperators)
{
    TTextPage p;
    EXPECT_EQ(p.Run("BT 2 Tc 3 Tw 50 Tz 14 TL 2 Tr 5 Ts ET"),
              "UpdateTextMatrix\nUpdateTextPos 0 0\nUpdateCharSpace 2\nUpdateWordSpace 3\nUpdateHorizScaling 0.5\n"
              "UpdateRender 2\nUpdateRise 5\nEndTextObject\n");
    const TCase moves[] = {
        {"100 700 Td 10 -20 Td", "UpdateTextPos 100 700\nUpdateTextPos 110 680\n"},
        // TD sets the leading that T* and ' use.
        {"100 700 TD 10 -20 TD T*", "UpdateTextPos 100 700\nUpdateTextPos 110 680\nUpdateTextPos 110 660\n"},
        {"15 TL 50 600 Td T* T*", "UpdateTextPos 50 600\nUpdateTextPos 50 585\nUpdateTextPos 50 570\n"},
        // Tm replaces the matrix and starts the line at its origin; Td moves in its space.
        {"2 0 0 2 300 400 Tm 5 5 Td", "UpdateTextMatrix\nUpdateTextPos 0 0\nUpdateTextPos 5 5\n"},
    };
    for (const auto& c : moves)
        EXPECT_EQ(Only(p.Run(c.Content), {"UpdateTextPos", "UpdateTextMatrix"}), c.Log) << c.Content;
    p.Run("BT 2 0 0 3 300 400 Tm 5 5 Td ET", nullptr, [](TqvPDContentStream& cs) {
        const TqvPDMatrix* m = cs.GetState()->GetTextMatrix();
        EXPECT_EQ((std::vector<double>{m->GetM11(), m->GetM22(), m->GetDx(), m->GetDy()}),
                  (std::vector<double>{2, 3, 300, 400}));
        EXPECT_EQ(cs.GetState()->GetLineX(), 5);
    });
    // Tf of an unknown or unreadable font keeps the font there was.
    p.Run("/F1 12 Tf /Nope 30 Tf /Bad 40 Tf", nullptr, [](TqvPDContentStream& cs) {
        ASSERT_NE(cs.GetState()->GetFont(), nullptr);
        EXPECT_EQ(cs.GetState()->GetFont()->GetTag(), "F1");
        EXPECT_EQ(cs.GetState()->GetFontSize(), 12);
    });
}

TEST(TextShowing, GlyphPositions)
{
    TTextPage p;
    const TCase cases[] = {
        // 667 / 1000 × 12 = 8.004 per glyph.
        {"BT /F1 12 Tf 100 700 Td (AB) Tj ET",
         "DrawChar 100 700 8.004 0 65 A\nDrawChar 108 700 8.004 0 66 B\n"},
        // Character spacing on every glyph, word spacing only on the space.
        {"BT /F1 10 Tf 1 Tc 5 Tw (A B) Tj ET",
         "DrawChar 0 0 7.67 0 65 A\nDrawChar 7.67 0 8.78 0 32 space\nDrawChar 16.45 0 7.67 0 66 B\n"},
        // 200 Tz doubles glyph advances and the TJ adjustment.
        {"BT /F2 10 Tf 200 Tz [(A) -500 (B)] TJ ET", "DrawChar 0 0 10 0 65 \nDrawChar 20 0 12 0 66 \n"},
        {"BT /F2 10 Tf [(A) -500 (B) 250 (A)] TJ ET",
         "DrawChar 0 0 5 0 65 \nDrawChar 10 0 6 0 66 \nDrawChar 13.5 0 5 0 65 \n"},
        // ' and " start the next line first; " sets both spacings.
        {"BT /F2 10 Tf 20 TL 0 100 Td (A) ' 3 1 (  B) \" ET",
         "DrawChar 0 80 5 0 65 \nDrawChar 0 60 6.5 0 32 \nDrawChar 6.5 60 6.5 0 32 \nDrawChar 13 60 7 0 66 \n"},
        // The text position is in text space: Tm does not move it, the rise is not added.
        {"BT /F2 10 Tf 5 0 0 5 100 100 Tm 3 Ts 7 Tr (A) Tj ET", "DrawChar 0 0 5 0 65 \n"},
        // Negative and huge sizes, the position follows the size as written.
        {"BT /F2 -10 Tf (AA) Tj ET", "DrawChar 0 0 -5 0 65 \nDrawChar -5 0 -5 0 65 \n"},
        // A hex string shows its bytes; <4> is 0x40, codes without glyph name or value skip NUL.
        {"BT /F2 10 Tf <4142> Tj <41 4> Tj <00> Tj ET",
         "DrawChar 0 0 5 0 65 \nDrawChar 5 0 6 0 66 \nDrawChar 11 0 5 0 65 \nDrawChar 16 0 0 0 64 \n"},
        // A NUL the font maps to a character is a glyph: drawn and advanced.
        {"BT /F3 10 Tf <00 00> Tj ET", "DrawChar 0 0 4 0 0 \nDrawChar 4 0 4 0 0 \n"},
    };
    for (const auto& c : cases)
        EXPECT_EQ(Only(p.Run(c.Content), {"DrawChar"}), c.Log) << c.Content;

    // Td moves in text space in vertical writing too: y up is up.
    p.Run("BT /V 10 Tf 5 7 Td", nullptr, [](TqvPDContentStream& cs) {
        EXPECT_EQ(cs.GetState()->GetLineX(), 5);
        EXPECT_EQ(cs.GetState()->GetLineY(), 7);
    });

    // The sequence around a string and the text position after it.
    EXPECT_EQ(p.Run("BT /F2 10 Tf (A) Tj (B) Tj 2 Tz (A) Tj ET"),
              "UpdateTextMatrix\nUpdateTextPos 0 0\nUpdateFont 10\nBeginStringOp\nBeginString 1\n"
              "DrawChar 0 0 5 0 65 \nEndString\nEndStringOp\nBeginStringOp\nBeginString 1\nDrawChar 5 0 6 0 66 \n"
              "EndString\nEndStringOp\nUpdateHorizScaling 0.02\nUpdateFont 10\nBeginStringOp\nBeginString 1\n"
              "DrawChar 11 0 0.1 0 65 \nEndString\nEndStringOp\nEndTextObject\n");
    EXPECT_EQ(Only(p.Run("BT /F2 10 Tf [(A) -1000 (B)] TJ ET"), {"SaveState", "RestoreState", "UpdateTextShift", "Begin", "End"}),
              "BeginStringOp\nSaveState\nBeginString 1\nEndString\nUpdateTextShift -1000\nBeginString 1\nEndString\n"
              "EndExGState\nRestoreState\nEndStringOp\nEndTextObject\n");
    p.Run("BT /F2 10 Tf [(A) -1000 (B)] TJ", nullptr, [](TqvPDContentStream& cs) {
        EXPECT_EQ(cs.GetState()->GetCurX(), 21) << "the position carries over the TJ restore";
    });
}

TEST(TextShowing, NoFontAndRawText)
{
    TTextPage p;
    // Without a font nothing is shown and ' and " do not move to the next line.
    EXPECT_EQ(p.Run("BT 20 TL (A) Tj (B) ' 1 2 (C) \" [(D)] TJ /Nope 10 Tf (E) Tj ET"),
              "UpdateTextMatrix\nUpdateTextPos 0 0\nEndTextObject\n");
    // A device without DrawChar gets each string once, the position stays.
    TTextDevice raw(false);
    EXPECT_EQ(Only(p.Run("BT /F2 10 Tf 7 8 Td (AB) Tj [(C) 100 (D)] TJ ET", &raw), {"RawTextOut", "BeginString ", "DrawChar"}),
              "RawTextOut 7 8 AB\nRawTextOut 7 8 C\nRawTextOut 6 8 D\n");
}

TEST(TextShowing, Type3Procedures)
{
    TTextPage p;
    // Each glyph runs under a save of its own with glyph space placed at the text position:
    // font matrix × size × position × text matrix, and the page's CTM beneath.
    EXPECT_EQ(Only(p.Run("BT /T3 10 Tf 100 200 Td (AB) Tj ET"), {"SaveState", "RestoreState", "UpdateCTM", "Fill", "Stroke", "DrawChar"}),
              "SaveState\nUpdateCTM 0.01 0 0 0.01 100 200\nFill 1\nRestoreState\n"
              "SaveState\nUpdateCTM 0.01 0 0 0.01 105 200\nStroke 1\nRestoreState\n");
    // The text position advances in text space (500 × 0.001 × 10 = 5) and is not moved by the
    // procedures' own paths; spacing, scaling and rise apply as to any glyph.
    p.Run("BT /T3 10 Tf 1 Tc 4 Tw (A B) Tj", nullptr,
          [](TqvPDContentStream& cs) { EXPECT_DOUBLE_EQ(cs.GetState()->GetCurX(), 5 + 1 + 2.5 + 1 + 4 + 6 + 1); });
    EXPECT_EQ(Only(p.Run("BT /T3 10 Tf 50 Tz 3 Ts 2 0 0 2 0 0 Tm (AA) Tj ET"), {"UpdateCTM"}),
              "UpdateCTM 0.01 0 0 0.02 0 6\nUpdateCTM 0.01 0 0 0.02 5 6\n");
    EXPECT_EQ(Only(p.Run("BT /T3 10 Tf [(A) -1000 (A)] TJ ET"), {"UpdateCTM"}),
              "UpdateCTM 0.01 0 0 0.01 0 0\nUpdateCTM 0.01 0 0 0.01 15 0\n");
    EXPECT_EQ(Only(p.Run("BT /T3W 10 Tf (AB) Tj ET"), {"UpdateCTM", "Fill"}), "UpdateCTM 0.01 0 0 0.01 0 0\nFill 1\n")
        << "a code outside /Differences takes the base encoding's name";
    // Invisible text runs no procedure but still advances.
    EXPECT_EQ(Only(p.Run("BT /T3 10 Tf 3 Tr (AB) Tj ET"), {"UpdateCTM", "Fill", "Stroke"}), "");
    p.Run("BT /T3 10 Tf 3 Tr (AB) Tj", nullptr, [](TqvPDContentStream& cs) { EXPECT_DOUBLE_EQ(cs.GetState()->GetCurX(), 11); });
    // Codes without a procedure draw nothing but advance by their widths, Tc and Tw included:
    // B (6 + 1), the space (2.5 + 1 + 4), then A at 14.5.
    EXPECT_EQ(Only(p.Run("BT /T3W 10 Tf 1 Tc 4 Tw (B A) Tj ET"), {"UpdateCTM", "Fill"}),
              "UpdateCTM 0.01 0 0 0.01 14.5 0\nFill 1\n");
    p.Run("BT /T3W 10 Tf 1 Tc 4 Tw (B A) Tj", nullptr,
          [](TqvPDContentStream& cs) { EXPECT_DOUBLE_EQ(cs.GetState()->GetCurX(), 20.5); });

    // A procedure showing another glyph of its own font runs it with the font's resources; one
    // that shows itself is not run again.
    EXPECT_EQ(Only(p.Run("BT /T3 10 Tf (C) Tj ET"), {"UpdateCTM", "Fill", "Stroke"}),
              "UpdateCTM 0.01 0 0 0.01 0 0\nUpdateCTM 0.002 0 0 0.002 0 0\nFill 1\n");
    EXPECT_EQ(Only(p.Run("BT /T3 10 Tf (D) Tj ET"), {"UpdateCTM", "Fill", "Stroke"}),
              "UpdateCTM 0.01 0 0 0.01 0 0\nUpdateCTM 0.001 0 0 0.001 0 0\nStroke 1\n");

    // Devices that do not run procedures get the glyphs reported like any other, the widths
    // taken from glyph space through the font matrix.
    TTextDevice plain(true, false);
    EXPECT_EQ(Only(p.Run("BT /T3 10 Tf (AB) Tj ET", &plain), {"DrawChar", "Fill"}),
              "DrawChar 0 0 5 0 97 a\nDrawChar 5 0 6 0 98 b\n");
}

TEST(TextShowing, HostileValuesAndSizes)
{
    TTextPage p;
    // Far-out values give far-out positions, never a failure.
    for (const char* content : {"BT /F2 1e308 Tf 1e308 Tz 1e308 Tc 1e308 Tw 1e308 TL T* (A B) Tj [(A) 1e308 (B)] TJ ET",
                                "BT /T3 1e308 Tf -1e308 Tz 1e308 Ts (AB C) Tj [(A) -1e308 (B)] TJ ET",
                                "BT /T3 0 Tf 0 Tz 0 0 0 0 0 0 Tm (AB) Tj ET",
                                "BT /F2 10 Tf 2147483648 Tr 99999999999 Tr (A) Tj ET"}) {
        TTextDevice dev;
        p.Run(content, &dev);
        EXPECT_GT(dev.Glyphs + dev.Count, 0) << content;
    }

    // A megabyte string is shown glyph by glyph in linear time, and as Type 3 glyphs within the
    // page's run budget.
    const std::string big(1 << 20, 'A');
    TTextDevice counting;
    counting.Counting = true;
    p.Run("BT /F2 10 Tf (" + big + ") Tj ET", &counting);
    EXPECT_EQ(counting.Glyphs, 1 << 20);
    TTextDevice t3;
    t3.Counting = true;
    p.Run("BT /T3 1 Tf (" + big + ") Tj ET", &t3, [](TqvPDContentStream& cs) {
        EXPECT_DOUBLE_EQ(cs.GetState()->GetCurX(), 0.5 * (1 << 20)) << "every glyph advances";
    });
    EXPECT_LT(t3.Count, 8 * TqvPDContentStream::kMaxRunsPerPage);

    // Deep saves: glyphs past the save cap are not drawn, and leave the CTM as it was.
    std::string deep;
    for (int i = 0; i < TqvPDContentStream::kMaxSaveDepth; ++i)
        deep += "q ";
    p.Run(deep + "BT /T3 10 Tf (AB) Tj ET", nullptr, [](TqvPDContentStream& cs) {
        EXPECT_EQ(cs.GetState()->GetCTM()->GetM11(), 1);
        EXPECT_DOUBLE_EQ(cs.GetState()->GetCurX(), 11);
    });
}

namespace {

// Where each glyph starts on the page, in points from the top-left corner (pdftotext's frame).
class TGlyphPlaces : public TRecordingDevice {
public:
    struct TPlace {
        double X, Y;
    };
    std::vector<TPlace> Places;

    TGlyphPlaces() { FUseDrawChar = true; }
    void DrawChar(TqvPDState* S, double X, double Y, double, double, int Code, const AnsiString& Name) override
    {
        if (Code == 32 || Name == "space")
            return;
        double tx = 0, ty = 0, dx = 0, dy = 0;
        S->GetTextMatrix()->Transform(X, Y + S->GetRise(), tx, ty);
        S->Transform(tx, ty, dx, dy);
        Places.push_back({dx, S->GetPageHeight() - dy});
    }
};

struct TWord {
    double XMin, YMin, XMax, YMax;
    int Chars;
};

double Attr(const std::string& Line, const std::string& Name)
{
    const size_t at = Line.find(Name + "=\"");
    return at == std::string::npos ? 0 : std::atof(Line.c_str() + at + Name.size() + 2);
}

// pdftotext's words of page Page: boxes and character counts (entities count one).
std::vector<TWord> PopplerWords(const std::string& File, int Page)
{
    std::string out;
    const std::string page = std::to_string(Page);
    if (RunCommand("pdftotext -q -bbox -f " + page + " -l " + page + " '" + File + "' -", &out) != 0)
        return {};
    std::vector<TWord> words;
    size_t start = 0;
    while ((start = out.find("<word ", start)) != std::string::npos) {
        const size_t end = out.find("</word>", start);
        if (end == std::string::npos)
            break;
        const std::string line = out.substr(start, end - start);
        const std::string text = line.substr(line.find('>') + 1);
        int chars = 0;
        for (size_t i = 0; i < text.size(); ++i) {
            const auto c = static_cast<unsigned char>(text[i]);
            if (c == '&')
                i = std::min(text.find(';', i), text.size());
            if ((c & 0xC0) != 0x80)
                ++chars;
        }
        words.push_back({Attr(line, "xMin"), Attr(line, "yMin"), Attr(line, "xMax"), Attr(line, "yMax"), chars});
        start = end;
    }
    return words;
}

} // namespace

// Glyph origins of pages with simple fonts against pdftotext's word boxes: the words are found
// in order among the glyphs, each starting inside its box, and the glyph count matches the
// character count within ligatures.
TEST(TextShowing, CorpusPagesMatchPopplerWords)
{
    QV_REQUIRE_CORPUS();
    ASSERT_TRUE(qvtest::RequireTool("pdftotext"));
    const char* files[] = {"files/sample-002-trivial-libre-office-writer.pdf", "files/sample-pdflatex-4-pages.pdf",
                           "files/sample-crazyones-pdfa.pdf", "files/sample-with-attachment.pdf",
                           "files/sample-mistitled_outlines_example.pdf", "files/sample-multicolumn.pdf",
                           // Type 3 glyphs reported like others, their widths through the font matrix.
                           "files/pdfjs-issue918.pdf"};
    for (const char* name : files) {
        const std::string file = CorpusFile(name);
        TqvPDDocument doc;
        doc.LoadDocument(file);
        for (int pageNum = 1; pageNum <= std::min(doc.GetPageCount(), 2); ++pageNum) {
            const std::vector<TWord> words = PopplerWords(file, pageNum);
            TGlyphPlaces dev;
            doc.GetPage(pageNum)->Display(&dev, 72, 72, 0, false, true, false, false);
            const std::string where = std::string(name) + " page " + std::to_string(pageNum);
            ASSERT_FALSE(words.empty()) << where;
            // Each word's first glyph: a glyph starting at its left edge within its height (a point of
            // slack). Along a line the words come in the order of the content.
            int chars = 0, found = 0, inOrder = 0, sameLine = 0;
            const TWord* last = nullptr;
            size_t lastGlyph = 0;
            for (const TWord& w : words) {
                chars += w.Chars;
                size_t match = SIZE_MAX;
                for (size_t g = 0; g < dev.Places.size() && match == SIZE_MAX; ++g) {
                    const auto& p = dev.Places[g];
                    if (std::fabs(p.X - w.XMin) <= 1 && p.Y >= w.YMin - 1 && p.Y <= w.YMax + 1)
                        match = g;
                }
                if (match == SIZE_MAX)
                    continue;
                ++found;
                if (last && last->YMin == w.YMin && last->XMin < w.XMin) {
                    ++sameLine;
                    inOrder += lastGlyph < match ? 1 : 0;
                }
                last = &w;
                lastGlyph = match;
            }
            EXPECT_GT(sameLine, 0) << where;
            EXPECT_GE(inOrder, 0.95 * sameLine) << where;
            const double glyphs = static_cast<double>(dev.Places.size());
            // Ligatures draw fewer glyphs than characters, and fonts without a code 32 draw spaces.
            EXPECT_GE(glyphs, 0.97 * chars - 2) << where;
            EXPECT_LE(glyphs, chars + static_cast<double>(words.size())) << where;
            EXPECT_GE(found, 0.95 * static_cast<double>(words.size())) << where << ": " << found << " of " << words.size();
        }
    }
}

// Pages with Type 3 fonts (glyphs that draw glyphs of their own font, in a cycle too) run their
// procedures: the glyphs paint, and every page ends.
TEST(TextShowing, CorpusType3GlyphsPaint)
{
    QV_REQUIRE_CORPUS();
    for (const ManifestRow& row : ReadManifest()) {
        if (row.features.find("t3") == std::string::npos || row.file.find("GeoTopo") != std::string::npos ||
            !row.password.empty())
            continue;
        TqvPDDocument doc;
        try {
            doc.LoadDocument(CorpusFile(row.file));
        } catch (const std::exception&) {
            continue;
        }
        TTextDevice dev;
        dev.Counting = true;
        doc.GetPage(1)->Display(&dev, 72, 72, 0, false, true, false, false);
        TTextDevice none(true, false);
        none.Counting = true;
        doc.GetPage(1)->Display(&none, 72, 72, 0, false, true, false, false);
        // Procedures add saves, matrices and painting to what the page reports; invisible text
        // (this file's page is all Tr 3) runs none of them.
        if (row.file.find("pdfjs-issue5421") != std::string::npos)
            EXPECT_LT(dev.Count, none.Count) << row.file;
        else
            EXPECT_GT(dev.Count, none.Count) << row.file;
    }
}
