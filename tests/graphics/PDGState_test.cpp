// ExtGState dictionaries: opacities and soft masks, read on first use.
#include <gtest/gtest.h>

#include "support/PagesSupport.h"
#include "core/PDDictionary.h"
#include "core/PDReal.h"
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
        {"<< /LW 5 >>", -1, -1},
        {"[/CA 0.5]", -1, -1},
    };
    TPagesDoc doc;
    for (const Case& c : cases) {
        auto obj = doc.Direct(c.dict);
        TqvPDGState gs(&doc, nullptr, obj.get(), "GS1");
        EXPECT_EQ(gs.GetStrokeAlpha(), c.stroke) << c.dict;
        EXPECT_EQ(gs.GetNonStrokeAlpha(), c.fill) << c.dict;
        EXPECT_EQ(gs.GetStrokeAlpha(), c.stroke) << c.dict;
        EXPECT_EQ(gs.GetLineWidth(), 0);
        EXPECT_EQ(gs.GetLineCapStyle(), 0);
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
