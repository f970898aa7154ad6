// Matrices: construction from arrays, product order, inverse with singular matrices, transform.
#include <gtest/gtest.h>

#include <array>

#include "support/PDObjectsSupport.h"
#include "support/PagesSupport.h"
#include "core/PDArray.h"
#include "graphics/PDMatrix.h"

using namespace qv;
using namespace qvtest;

namespace {

using Six = std::array<double, 6>;

Six Values(const TqvPDMatrix& M)
{
    return {M.GetM11(), M.GetM12(), M.GetM21(), M.GetM22(), M.GetDx(), M.GetDy()};
}

TqvPDMatrix Make(const Six& v)
{
    return TqvPDMatrix(v[0], v[1], v[2], v[3], v[4], v[5]);
}

void ExpectNear(const Six& Got, const Six& Want, const std::string& What)
{
    for (int i = 0; i < 6; ++i)
        EXPECT_NEAR(Got[i], Want[i], 1e-12) << What << " element " << i;
}

} // namespace

TEST(PDMatrix, FromArrays)
{
    const std::pair<const char*, Six> cases[] = {
        {"[2 0.5 -1 3 10 20]", {2, 0.5, -1, 3, 10, 20}},
        {"[2 0 0 2 1 1 99]", {2, 0, 0, 2, 1, 1}},   // extra elements ignored
        {"[2 0 0 2 1]", {1, 0, 0, 1, 0, 0}},       // too short: identity
        {"<< /A 1 >>", {1, 0, 0, 1, 0, 0}},
        {"[1 /x 0 1 (s) 5]", {1, 0, 0, 1, 0, 5}},  // kinds other than numbers read 0
    };
    TPagesDoc doc;
    for (const auto& [text, want] : cases) {
        auto obj = doc.Direct(text);
        EXPECT_EQ(Values(TqvPDMatrix(obj.get())), want) << text;
    }
    EXPECT_EQ(Values(TqvPDMatrix(nullptr)), (Six{1, 0, 0, 1, 0, 0}));
    EXPECT_EQ(Values(TqvPDMatrix()), (Six{1, 0, 0, 1, 0, 0}));

    // Written back as six reals, and read again unchanged.
    TqvPDMatrix m(1.5, 0, 0, -2, 3.25, 4);
    auto array = m.GetArray();
    EXPECT_EQ(SaveText(array.get()), "[ 1.5 0 0 -2 3.25 4 ]");
    EXPECT_EQ(Values(TqvPDMatrix(array.get())), Values(m));
    EXPECT_EQ(Values(*m.Copy()), Values(m));
}

TEST(PDMatrix, ProductAppliesTheArgumentFirst)
{
    const TqvPDMatrix scale(2, 0, 0, 3, 0, 0);
    const TqvPDMatrix shift(1, 0, 0, 1, 10, 20);
    // shift first, then scale: (x + 10) * 2.
    auto r = scale.PreMultiply(shift);
    ExpectNear(Values(*r), {2, 0, 0, 3, 20, 60}, "scale after shift");
    auto s = shift.PreMultiply(scale);
    ExpectNear(Values(*s), {2, 0, 0, 3, 10, 20}, "shift after scale");

    // The product maps a point as the two matrices one after the other.
    const TqvPDMatrix a(0.8, 0.6, -0.6, 0.8, 5, -7);
    const TqvPDMatrix b(1, 2, 3, 4, 5, 6);
    auto ab = b.PreMultiply(a);
    double x1, y1, x2, y2, x3, y3;
    a.Transform(3, -2, x1, y1);
    b.Transform(x1, y1, x2, y2);
    ab->Transform(3, -2, x3, y3);
    EXPECT_NEAR(x2, x3, 1e-12);
    EXPECT_NEAR(y2, y3, 1e-12);
}

TEST(PDMatrix, InverseAndSingular)
{
    const Six regular[] = {{2, 0, 0, 4, 6, 8}, {0.8, 0.6, -0.6, 0.8, 5, -7}, {1, 2, 3, 4, 5, 6}, {0, 1, 1, 0, 3, 3}};
    for (const Six& v : regular) {
        TqvPDMatrix m = Make(v);
        auto inv = m.GetInverse();
        auto product = m.PreMultiply(*inv);
        ExpectNear(Values(*product), {1, 0, 0, 1, 0, 0}, "inverse");
        TqvPDMatrix inPlace = Make(v);
        inPlace.Inverse();
        EXPECT_EQ(Values(inPlace), Values(*inv));
    }
    ExpectNear(Values(*Make({2, 0, 0, 4, 6, 8}).GetInverse()), {0.5, 0, 0, 0.25, -3, -2}, "diagonal");

    const Six singular[] = {{1, 2, 2, 4, 0, 0}, {0, 0, 0, 0, 5, 5}, {1, 0, 1, 0, 3, 4}};
    for (const Six& v : singular) {
        EXPECT_EQ(Values(*Make(v).GetInverse()), (Six{1, 0, 0, 1, 0, 0}));
        TqvPDMatrix m = Make(v);
        m.Inverse();
        EXPECT_EQ(Values(m), v);
    }
}

TEST(PDMatrix, IdentityIsExact)
{
    EXPECT_TRUE(TqvPDMatrix().IsIdentity());
    EXPECT_FALSE(Make({1, 0, 0, 1, 0, 1e-300}).IsIdentity());
    EXPECT_FALSE(Make({1 + 1e-15, 0, 0, 1, 0, 0}).IsIdentity());
    TqvPDMatrix m(3, 1, 4, 1, 5, 9);
    m.SetValues(1, 0, 0, 1, 0, 0);
    EXPECT_TRUE(m.IsIdentity());
    TqvPDMatrix t(1, 0, 0, 1, 0, 0);
    t.Assign(Make({0, 1, -1, 0, 2, 3}));
    double x, y;
    t.Transform(1, 0, x, y);
    EXPECT_EQ(x, 2);
    EXPECT_EQ(y, 4);
}
