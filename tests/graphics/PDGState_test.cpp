// ExtGState dictionaries: opacities and soft masks, read on first use; line and font entries.
#include <gtest/gtest.h>

#include "support/PagesSupport.h"
#include "core/PDArray.h"
#include "core/PDDictionary.h"
#include "core/PDReal.h"
#include "fonts/PDFont.h"
#include "graphics/PDGState.h"

using namespace qv;
using namespace qvtest;

TEST(PDGState, Opacities)
{
    struct Case {
        const char* dict;
        double stroke, fill;
    };
    const Case cases[] = {
        {"<< /CA 0.5 /ca 1 >>", 0.5, 1},
        {"<< /CA 0 >>", 0, -1},
        {"<< /ca 0.25 >>", -1, 0.25},   // the fill opacity is not the stroke opacity
        {"<< /CA (s) /ca /x >>", -1, -1},
        {"<< /LW 5 /LC 1 >>", -1, -1},
        {"[/CA 0.5]", -1, -1},
    };
    TPagesDoc doc;
    for (const Case& c : cases) {
        auto obj = doc.Direct(c.dict);
        TqvPDGState gs(&doc, nullptr, obj.get(), "GS1");
        EXPECT_EQ(gs.GetStrokeAlpha(), c.stroke) << c.dict;
        EXPECT_EQ(gs.GetNonStrokeAlpha(), c.fill) << c.dict;
        EXPECT_EQ(gs.GetStrokeAlpha(), c.stroke) << c.dict;
        EXPECT_EQ(gs.GetTag(), "GS1");
    }
    TqvPDGState none(&doc, nullptr, nullptr, "");
    EXPECT_EQ(none.GetStrokeAlpha(), -1);
    EXPECT_EQ(none.GetSMask(), nullptr);

    // A found value is kept; a missing one is looked up again.
    auto obj = doc.Direct("<< /CA 0.5 >>");
    auto* dict = static_cast<TqvPDDictionary*>(obj.get());
    TqvPDGState gs(&doc, nullptr, dict, "");
    EXPECT_EQ(gs.GetNonStrokeAlpha(), -1);
    EXPECT_EQ(gs.GetStrokeAlpha(), 0.5);
    dict->SetKeyValue("CA", std::make_unique<TqvPDReal>(0.9));
    dict->SetKeyValue("ca", std::make_unique<TqvPDReal>(0.1));
    EXPECT_EQ(gs.GetStrokeAlpha(), 0.5);
    EXPECT_EQ(gs.GetNonStrokeAlpha(), 0.1);
}

TEST(PDGState, SoftMask)
{
    TPagesDoc doc;
    doc.Obj(12, "<< /Type /XObject >>");
    auto none = doc.Direct("<< /SMask /None >>");
    EXPECT_EQ(TqvPDGState(&doc, nullptr, none.get(), "").GetSMask(), nullptr);
    auto mask = doc.Direct("<< /SMask << /S /Luminosity /G 12 0 R >> >>");
    TqvPDGState gs(&doc, nullptr, mask.get(), "");
    TqvPDBaseObject* smask = gs.GetSMask();
    ASSERT_NE(smask, nullptr);
    EXPECT_EQ(smask, static_cast<TqvPDDictionary*>(mask.get())->LookUp("SMask"));
    EXPECT_TRUE(static_cast<TqvPDDictionary*>(smask)->LookUp("S")->IsName("Luminosity"));
    EXPECT_EQ(gs.GetSMask(), smask);
}

TEST(PDGState, BlendModes)
{
    const std::pair<const char*, int> cases[] = {
        {"<< >>", -1},
        {"<< /BM /Normal >>", 0},
        {"<< /BM /Compatible >>", 0},
        {"<< /BM /Multiply >>", 1},
        {"<< /BM /Darken >>", 4},
        {"<< /BM /Exclusion >>", 11},
        // Non-separable and unknown modes compose normally; an array gives its first known mode.
        {"<< /BM /Luminosity >>", 0},
        {"<< /BM [/Foo /Screen /Multiply] >>", 2},
        {"<< /BM [/Foo] >>", 0},
        {"<< /BM 3 >>", 0},
    };
    TPagesDoc doc;
    for (const auto& [dict, mode] : cases) {
        auto obj = doc.Direct(dict);
        TqvPDGState gs(&doc, nullptr, obj.get(), "GS1");
        EXPECT_EQ(gs.GetBlendMode(), mode) << dict;
    }
}

// The entries gs sets as w, J, j, M and d would: a value of the wrong kind or out of range
// reads as absent (-1, no dash).
TEST(PDGState, LineEntries)
{
    struct Case {
        const char* dict;
        double width;
        int cap, join;
        double limit;
        int dashes; // elements of the dash array; -1: none
        double phase;
    };
    const Case cases[] = {
        {"<< /LW 10 /LC 1 /LJ 2 /ML 2.5 /D [[0 20] 3] >>", 10, 1, 2, 2.5, 2, 3},
        {"<< /LW 0 /LC 0 /LJ 0 /ML 0 /D [[] 0] >>", 0, 0, 0, 0, 0, 0},
        {"<< /LW 0.25 /D [[3 /x 2] 1.5 /extra] >>", 0.25, -1, -1, -1, 3, 1.5},
        // Negative lengths, styles past 2 or given as reals, other kinds of value.
        {"<< /LW -3 /LC 3 /LJ -1 /ML -2 >>", -1, -1, -1, -1, -1, 0},
        {"<< /LW (10) /LC 1.0 /LJ /Round /ML [2] >>", -1, -1, -1, -1, -1, 0},
        {"<< /LC 4294967297 /LJ 4294967296 >>", -1, -1, -1, -1, -1, 0},
        // A dash entry must be an array and a phase number.
        {"<< /D [3 0] >>", -1, -1, -1, -1, -1, 0},
        {"<< /D [[3 2]] >>", -1, -1, -1, -1, -1, 0},
        {"<< /D [[3 2] /p] >>", -1, -1, -1, -1, -1, 0},
        {"<< /D (dash) >>", -1, -1, -1, -1, -1, 0},
        {"<< >>", -1, -1, -1, -1, -1, 0},
    };
    TPagesDoc doc;
    for (const Case& c : cases) {
        auto obj = doc.Direct(c.dict);
        TqvPDGState gs(&doc, nullptr, obj.get(), "GS1");
        EXPECT_EQ(gs.GetLineWidth(), c.width) << c.dict;
        EXPECT_EQ(gs.GetLineCapStyle(), c.cap) << c.dict;
        EXPECT_EQ(gs.GetLineJoinStyle(), c.join) << c.dict;
        EXPECT_EQ(gs.GetMiterLimit(), c.limit) << c.dict;
        double phase = 0;
        TqvPDArray* dash = gs.GetDash(phase);
        EXPECT_EQ(dash ? dash->GetLength() : -1, c.dashes) << c.dict;
        EXPECT_EQ(phase, c.phase) << c.dict;
    }
    TqvPDGState none(&doc, nullptr, nullptr, "");
    EXPECT_EQ(none.GetLineWidth(), -1);
    double phase = 0;
    EXPECT_EQ(none.GetDash(phase), nullptr);
}

// /Font [font size]: the font is made once from a font dictionary, direct or referenced; what
// is no font dictionary, or lacks a size, gives no font.
TEST(PDGState, FontEntry)
{
    TPagesDoc doc;
    doc.Obj(6, "<< /Type /Font /Subtype /Type1 /BaseFont /Courier >>");
    doc.Obj(7, "<< /Type /XObject /Subtype /Form /BBox [0 0 1 1] >>");
    doc.Obj(8, "<< /Type /ExtGState /Font [8 0 R 12] >>");
    doc.Obj(9, "12");
    const std::pair<const char*, double> fonts[] = {
        {"<< /Font [6 0 R 36] >>", 36},
        {"<< /Font [6 0 R -7.5 0] >>", -7.5},
        {"<< /Font [<< /Subtype /TrueType /BaseFont /Arial >> 10] >>", 10},
        {"<< /Font [<< /Subtype /Type3 /FontMatrix [0.001 0 0 0.001 0 0] /CharProcs << >> >> 10] >>", 10},
    };
    for (const auto& [text, size] : fonts) {
        auto obj = doc.Direct(text);
        TqvPDGState gs(&doc, nullptr, obj.get(), "GS1");
        double got = 0;
        TqvPDFont* font = gs.GetFont(got);
        ASSERT_NE(font, nullptr) << text;
        EXPECT_EQ(got, size) << text;
        EXPECT_EQ(gs.GetFont(got), font) << "made once: " << text;
    }
    auto courier = doc.Direct("<< /Font [6 0 R 36] >>");
    TqvPDGState gs(&doc, nullptr, courier.get(), "GS1");
    double size = 0;
    ASSERT_NE(gs.GetFont(size), nullptr);
    EXPECT_EQ(gs.GetFont(size)->GetOrginalName(), "Courier");

    const char* const others[] = {
        "<< /Font [7 0 R 36] >>",       // a form
        "<< /Font [8 0 R 12] >>",       // the ExtGState itself
        "<< /Font [9 0 R 12] >>",       // a number
        "<< /Font [<< /Type /Font >> 12] >>",
        "<< /Font [<< /Type /FontX /Subtype /Type1 /BaseFont /Courier >> 12] >>",
        "<< /Font [<< /Subtype /CIDFontType2 /BaseFont /Courier >> 12] >>",
        "<< /Font [6 0 R] >>",
        "<< /Font [6 0 R /F1] >>",
        "<< /Font [/F1 12] >>",
        "<< /Font 6 0 R >>",
        "<< /Font [] >>",
    };
    for (const char* text : others) {
        auto obj = doc.Direct(text);
        TqvPDGState bad(&doc, nullptr, obj.get(), "GS1");
        double untouched = 99;
        EXPECT_EQ(bad.GetFont(untouched), nullptr) << text;
        EXPECT_EQ(untouched, 99) << text;
    }
}
