// Paths and sub-paths: moves, lines, curves, closing, copies and how a device walks them.
#include <gtest/gtest.h>

#include <string>

#include "graphics/PDPath.h"

using namespace qv;

namespace {

// The segments a device sees, in the walk every device follows: "L x,y" or "C x,y".
std::string Walk(const TqvPDSubPath& S)
{
    std::string out;
    int i = 0;
    auto pt = [&](int k) { return std::to_string(int(S.X(k))) + "," + std::to_string(int(S.Y(k))); };
    for (int n = 0; n < S.NumPoints(); ++n) {
        if (S.Curve(i + 1)) {
            out += "C" + pt(i + 3) + " ";
            i += 3;
        } else {
            out += "L" + pt(i + 1) + " ";
            i += 1;
        }
    }
    return out + (S.IsClosed() ? "z" : "");
}

} // namespace

TEST(PDPath, ClosingAwayFromTheStart)
{
    TqvPDPath p;
    p.MoveTo(0, 0);
    p.LineTo(10, 0);
    p.LineTo(10, 10);
    p.LineTo(0, 10);
    p.Close();
    ASSERT_EQ(p.SubPathCount(), 1);
    TqvPDSubPath* s = p.GetSubPath(0);
    EXPECT_EQ(s->NumPoints(), 4);
    EXPECT_EQ(Walk(*s), "L10,0 L10,10 L0,10 L0,0 z");
    EXPECT_EQ(p.LastX(), 0);
    EXPECT_EQ(p.LastY(), 0);
}

TEST(PDPath, ClosingAtTheStartClosesThatSubPath)
{
    TqvPDPath p;
    p.MoveTo(1, 1);
    p.LineTo(5, 1);
    p.LineTo(5, 5);
    p.LineTo(1, 1);
    p.Close();
    ASSERT_EQ(p.SubPathCount(), 1);
    TqvPDSubPath* s = p.GetSubPath(0);
    EXPECT_TRUE(s->IsClosed());
    EXPECT_EQ(s->NumPoints(), 3);
    EXPECT_EQ(Walk(*s), "L5,1 L5,5 L1,1 z");
    EXPECT_EQ(p.LastX(), 1);
    EXPECT_EQ(p.LastY(), 1);
}

TEST(PDPath, MovesAndEmptySubPaths)
{
    TqvPDPath p;
    EXPECT_FALSE(p.IsCurrentPoint());
    EXPECT_FALSE(p.IsPath());
    p.MoveTo(3, 4);
    EXPECT_TRUE(p.IsCurrentPoint());
    EXPECT_FALSE(p.IsPath());
    p.MoveTo(7, 8); // only the second move starts anything
    p.Close();
    ASSERT_EQ(p.SubPathCount(), 1);
    EXPECT_EQ(p.GetSubPath(0)->X(0), 7);
    EXPECT_TRUE(p.GetSubPath(0)->IsClosed());
    EXPECT_EQ(p.GetSubPath(0)->NumPoints(), 1);
    EXPECT_EQ(p.GetSubPath(1), nullptr);
    EXPECT_EQ(p.GetSubPath(-1), nullptr);

    // Calls that need a current point do nothing without one.
    TqvPDPath empty;
    empty.LineTo(1, 1);
    empty.Close();
    EXPECT_EQ(empty.SubPathCount(), 0);
}

TEST(PDPath, CurvesFlagsAndClampedIndexes)
{
    TqvPDPath p;
    p.MoveTo(0, 0);
    p.CurveTo(1, 2, 3, 4, 5, 6);
    TqvPDSubPath* s = p.GetSubPath(0);
    ASSERT_EQ(s->PointCount(), 4);
    const bool flags[] = {false, true, true, false};
    for (int i = 0; i < 4; ++i)
        EXPECT_EQ(s->Curve(i), flags[i]) << i;
    EXPECT_EQ(s->NumPoints(), 1);
    p.LineTo(7, 7);
    EXPECT_EQ(s->NumPoints(), 2);
    EXPECT_EQ(Walk(*s), "C5,6 L7,7 ");
    EXPECT_EQ(s->X(100), 7);
    EXPECT_EQ(s->Y(100), 7);
    EXPECT_FALSE(s->Curve(100));

    TqvPDSubPath three(1, 1);
    three.LineTo(2, 2);
    three.LineTo(3, 4);
    EXPECT_EQ(three.X(100), 3);
    EXPECT_EQ(three.Y(2), 4);
}

TEST(PDPath, CopiesAppendAndOffsets)
{
    TqvPDPath p;
    p.MoveTo(0, 0);
    p.LineTo(10, 0);
    p.MoveTo(20, 20);
    p.CurveTo(21, 21, 22, 22, 23, 23);
    p.Close();
    p.MoveTo(50, 50); // pending move travels with the copy

    auto copy = p.Copy();
    p.AddOffset(100, 1000);
    ASSERT_EQ(copy->SubPathCount(), 2);
    EXPECT_EQ(copy->GetSubPath(1)->X(3), 23);
    EXPECT_TRUE(copy->GetSubPath(1)->IsClosed());
    EXPECT_EQ(p.GetSubPath(1)->X(3), 123);
    EXPECT_EQ(p.GetSubPath(1)->Y(3), 1023);
    copy->LineTo(60, 60);
    EXPECT_EQ(copy->SubPathCount(), 3);
    EXPECT_EQ(copy->GetSubPath(2)->X(0), 50);

    TqvPDPath q;
    q.MoveTo(5, 5);
    q.Append(*copy);
    q.Append(q); // appending a path to itself doubles it
    EXPECT_EQ(q.SubPathCount(), 6);
    EXPECT_EQ(copy->SubPathCount(), 3);
    q.LineTo(1, 1); // the move before Append no longer pends
    EXPECT_EQ(q.SubPathCount(), 6);
}
