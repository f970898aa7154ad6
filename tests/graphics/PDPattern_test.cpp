// Patterns and shadings: the two factories, matrices, tiling parameters and the shading
// parameters read on first request.
#include <gtest/gtest.h>

#include "support/GraphicsSupport.h"
#include "core/PDRect.h"
#include "graphics/PDPattern.h"
#include "graphics/PDResource.h"

using namespace qv;
using namespace qvtest;

namespace {

struct TPatterns {
    TGraphicsDoc Doc;

    std::unique_ptr<TqvPDPattern> Pattern(const std::string& Text)
    {
        return TqvPDPattern::MakePattern(&Doc, nullptr, u"P0", Doc.Kept(Text));
    }
    std::unique_ptr<TqvPDPattern> Shading(const std::string& Text)
    {
        return TqvPDPattern::MakeShaddingPattern(&Doc, nullptr, u"Sh0", Doc.Kept(Text));
    }
};

std::vector<double> Values(const TqvPDMatrix* M)
{
    return {M->GetM11(), M->GetM12(), M->GetM21(), M->GetM22(), M->GetDx(), M->GetDy()};
}

TqvPDShadingPattern* AsShading(const std::unique_ptr<TqvPDPattern>& P)
{
    return static_cast<TqvPDShadingPattern*>(P.get());
}

} // namespace

TEST(PDPattern, ShadingFactory)
{
    TPatterns p;
    for (int type = 1; type <= 7; ++type) {
        auto shading = p.Shading("<< /ShadingType " + std::to_string(type) + " >>");
        ASSERT_NE(shading, nullptr) << type;
        EXPECT_EQ(shading->GetPatternType(), ptShading);
        EXPECT_EQ(AsShading(shading)->GetShadingPatternType(), static_cast<TqvShadingPatternType>(type - 1));
        EXPECT_EQ(shading->GetTag(), u"Sh0");
    }
    EXPECT_NE(dynamic_cast<TqvPDShadingPatternRadial*>(p.Shading("<< /ShadingType 3 >>").get()), nullptr);
    EXPECT_EQ(p.Shading("<< /ShadingType 8 >>"), nullptr);
    EXPECT_EQ(p.Shading("<< /ShadingType 2.0 >>"), nullptr);
    EXPECT_EQ(p.Shading("<< >>"), nullptr);
    EXPECT_EQ(p.Shading("[/ShadingType 2]"), nullptr);
    // Mesh shadings are streams: not built.
    TqvPDBaseObject* mesh = p.Doc.StreamObj(5, "<< /ShadingType 4 /BitsPerCoordinate 8 >>", "data");
    EXPECT_EQ(TqvPDPattern::MakeShaddingPattern(&p.Doc, nullptr, u"", mesh), nullptr);
}

TEST(PDPattern, ShadingPatternsTakeThePatternMatrix)
{
    TPatterns p;
    auto axial = p.Pattern("<< /PatternType 2 /Matrix [2 0 0 2 10 20] /Shading << /ShadingType 2 /Matrix [9 9 9 9 9 9] >> >>");
    ASSERT_NE(axial, nullptr);
    EXPECT_EQ(AsShading(axial)->GetShadingPatternType(), ptSHADING_TYPE_2_AXIAL);
    EXPECT_EQ(Values(axial->GetMatrix()), (std::vector<double>{2, 0, 0, 2, 10, 20}));
    EXPECT_EQ(axial->GetTag(), u"P0");
    auto identity = p.Pattern("<< /PatternType 2 /Shading << /ShadingType 3 >> >>");
    ASSERT_NE(identity, nullptr);
    EXPECT_TRUE(identity->GetMatrix()->IsIdentity());
    auto shortMatrix = p.Pattern("<< /PatternType 2 /Matrix [2 0 0 2] /Shading << /ShadingType 2 >> >>");
    EXPECT_EQ(Values(shortMatrix->GetMatrix()), (std::vector<double>{2, 0, 0, 2, 0, 0}));
    auto mixed = p.Pattern("<< /PatternType 2 /Matrix [2 /x 0 (s) 3 4] /Shading << /ShadingType 2 >> >>");
    EXPECT_EQ(Values(mixed->GetMatrix()), (std::vector<double>{2, 0, 0, 1, 3, 4}));

    p.Doc.StreamObj(6, "<< /ShadingType 6 >>", "");
    EXPECT_EQ(p.Pattern("<< /PatternType 2 /Shading 6 0 R >>"), nullptr);
    EXPECT_EQ(p.Pattern("<< /PatternType 2 >>"), nullptr);
    EXPECT_EQ(p.Pattern("<< /PatternType 3 >>"), nullptr);
    EXPECT_EQ(p.Pattern("<< /PatternType 1.0 >>"), nullptr);
    EXPECT_EQ(p.Pattern("/Pattern"), nullptr);
}

TEST(PDPattern, ShadingParameters)
{
    TPatterns p;
    auto axial = p.Shading("<< /ShadingType 2 /Coords [0 0.5 100 (x) 7] /Domain [0 2] /Extend [true 1] "
                           "/Function << /FunctionType 2 /Domain [0 1] /C0 [1 0 0] /C1 [0 0 1] /N 1 >> >>");
    auto* s = AsShading(axial);
    const TqvDoubleArray coords = s->GetCoords();
    EXPECT_EQ(coords[1], 0.5);
    EXPECT_EQ(coords[2], 100);
    EXPECT_EQ(coords[3], 0);
    EXPECT_EQ(coords[4], 7);
    EXPECT_EQ(coords[5], 0);
    EXPECT_EQ(s->GetDomain()[1], 2);
    EXPECT_EQ(s->GetExtend(), (TqvBooleanArray{true, false}));
    ASSERT_NE(s->GetFunction(), nullptr);
    EXPECT_EQ(s->GetFunction()->GetOutputSize(), 3);
    EXPECT_EQ(s->GetFunction(), s->GetFunction());

    // Defaults.
    auto bare = p.Shading("<< /ShadingType 2 >>");
    auto* b = AsShading(bare);
    EXPECT_EQ(b->GetExtend(), (TqvBooleanArray{false, false}));
    const TqvDoubleArray domain = b->GetDomain();
    EXPECT_EQ(domain[0], 0);
    EXPECT_EQ(domain[1], 1);
    EXPECT_EQ(domain[2], 0);
    EXPECT_EQ(b->GetFunction(), nullptr);
    EXPECT_EQ(b->GetCoords()[0], 0);
    // An array of functions builds none.
    auto several = p.Shading("<< /ShadingType 2 /Function [<< /FunctionType 2 /Domain [0 1] /N 1 >>] >>");
    EXPECT_EQ(AsShading(several)->GetFunction(), nullptr);

    // The device's page-border points.
    EXPECT_EQ(b->GetCoordsForAxisAcrossThePage()[0], 0);
    b->SetStartPointTillPageBorder(std::make_unique<TqvDoublePointClass>(1, 2));
    EXPECT_EQ(b->GetCoordsForAxisAcrossThePage()[0], 0);
    b->SetEndPointTillPageBorder(std::make_unique<TqvDoublePointClass>(3, 4));
    const TqvDoubleArray page = b->GetCoordsForAxisAcrossThePage();
    EXPECT_EQ(page[0], 1);
    EXPECT_EQ(page[3], 4);
    EXPECT_EQ(page[4], 0);
    b->SetColors({0.1, 0.2});
    EXPECT_EQ(b->GetColors().size(), 2u);
}

TEST(PDPattern, TilingPatterns)
{
    TPatterns p;
    p.Doc.Obj(3, "<< /ProcSet [/PDF] >>");
    TqvPDBaseObject* stream = p.Doc.StreamObj(
        4, "<< /PatternType 1 /PaintType 2 /TilingType 1 /BBox [0 0 10 20] /XStep 12 /Matrix [1 0 0 1 5 5] "
           "/Resources 3 0 R >>",
        "0 0 5 5 re f");
    auto tiling = TqvPDPattern::MakePattern(&p.Doc, nullptr, u"P1", stream);
    ASSERT_NE(tiling, nullptr);
    EXPECT_EQ(tiling->GetPatternType(), ptTiling);
    auto* t = static_cast<TqvPDTilingPattern*>(tiling.get());
    EXPECT_EQ(t->GetPaintType(), 2);
    ASSERT_NE(t->GetBBox(), nullptr);
    EXPECT_EQ(t->GetBBox()->GetBottom(), 20);
    EXPECT_EQ(t->GetBBox(), t->GetBBox());
    EXPECT_EQ(t->GetCellXSpacing(), 12);
    EXPECT_EQ(t->GetCellYSpacing(), -1);
    EXPECT_EQ(t->GetCellYSpacing(), -1);
    EXPECT_EQ(Values(t->GetMatrix()), (std::vector<double>{1, 0, 0, 1, 5, 5}));
    ASSERT_NE(t->GetResources(), nullptr);
    EXPECT_EQ(t->GetResources()->GetBaseObject(), p.Doc.Objects.GetObject(3));
    EXPECT_EQ(t->GetResources()->GetParentElement(), t);
    EXPECT_EQ(t->GetTag(), u"P1");

    auto loose = p.Pattern("<< /PatternType 1 /PaintType /x >>");
    auto* l = static_cast<TqvPDTilingPattern*>(loose.get());
    EXPECT_EQ(l->GetPaintType(), 1);
    EXPECT_EQ(l->GetBBox(), nullptr);
    EXPECT_EQ(l->GetResources(), nullptr); // not a stream
    EXPECT_EQ(l->GetContent(), nullptr);   // no content maker installed
}

namespace {

struct TFakeContent : TqvObject {
    int Marks = 0;
    TqvPDBaseObject* Stream = nullptr;
};

} // namespace

TEST(PDPattern, ContentThroughTheInterpretersHooks)
{
    TPatterns p;
    TqvPDBaseObject* stream = p.Doc.StreamObj(4, "<< /PatternType 1 /PaintType 1 >>", "");
    auto tiling = TqvPDPattern::MakePattern(&p.Doc, nullptr, u"", stream);
    TqvPatternContentHooks hooks;
    hooks.Make = [](TqvPDElementDoc*, TqvPDPattern*, TqvPDBaseObject* S) -> std::unique_ptr<TqvObject> {
        auto content = std::make_unique<TFakeContent>();
        content->Stream = S;
        return content;
    };
    hooks.Mark = [](TqvObject* C) { ++static_cast<TFakeContent*>(C)->Marks; };
    TqvPDPattern::SetContentHooks(hooks);
    TqvObject* first = tiling->GetContent();
    TqvObject* second = tiling->GetContent();
    TqvPDPattern::SetContentHooks({});
    ASSERT_NE(first, nullptr);
    EXPECT_EQ(first, second);
    EXPECT_EQ(static_cast<TFakeContent*>(first)->Marks, 2);
    EXPECT_EQ(static_cast<TFakeContent*>(first)->Stream, stream);
}
