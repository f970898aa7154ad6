// Whole figures on the page canvas: lines, rectangles, ellipses, arcs, polygons, Bézier chains and
// the multi-figure items, each built from the canvas operations. Pen, brush and opacity are set
// before the path, so that no state operator lands inside a path object.
#include <algorithm>
#include <cmath>
#include <numbers>

#include "graphics/PDPage.h"

namespace qv {

namespace {

// Distance of a Bézier control point from its end point, as a share of the radius, that makes one
// cubic curve follow a quarter ellipse: a radius of 100 puts it 55.23 along the tangent.
constexpr double kEllipseK = 0.5522847498;
constexpr double kDegToRad = 0.017453292519943295769;

// A null pen counts as invisible, like psClear. The width is not looked at, so a pen of width 0 is
// still visible here.
bool PenVisible(const TPen* P)
{
    return P && P->Style != psClear;
}

bool BrushVisible(const TBrush* B)
{
    return B && B->Style != bsClear;
}

// Degrees of the direction from the centre to (DX, DY), in 0..360.
double Direction(double DX, double DY)
{
    // The arctangent alone spans -90 to 90, so the right half is lifted by a turn and folded back:
    // (1, -1) gives -45 + 360 = 315, and (1, 1) gives 405, then 45.
    if (DX > 0) {
        double a = std::atan(DY / DX) / kDegToRad + 360;
        return a >= 360 ? a - 360 : a;
    }
    // A vertical direction is settled before the division by DX. The centre itself, with DY 0 too,
    // yields 270.
    if (DX == 0)
        return DY > 0 ? 90 : 270;
    return std::atan(DY / DX) / kDegToRad + 180;
}

// Sets the colour only, not the style. A null brush leaves the current colour standing, and
// whether anything is filled is decided later by PaintByRule.
void ApplyBrush(TqvPDPage& Page, const TBrush* Brush)
{
    if (Brush)
        Page.SetBrushColor(GetRValue(Brush->Color), GetGValue(Brush->Color), GetBValue(Brush->Color));
}

// The first N points joined, and closed when AClose.
void PolyPath(TqvPDPage& Page, const TPDPoints& Points, size_t N, bool AClose)
{
    // The first point is read unconditionally, so callers must pass N of at least 1 and no more
    // than the size of Points.
    Page.MoveTo(Points[0].X, Points[0].Y);
    for (size_t i = 1; i < N; ++i)
        Page.LineTo(Points[i].X, Points[i].Y);
    if (AClose)
        Page.LineTo(Points[0].X, Points[0].Y);
}

} // namespace

// Sizes both arrays from FNoPoints, so that operation i belongs to point i. A negative count gives
// empty arrays.
void TqvPolyDrawItem::SetPoints()
{
    const size_t n = static_cast<size_t>(std::max(FNoPoints, 0));
    FOperations.resize(n);
    FPoints.resize(n);
}

void TqvPolyPolygonItem::SetNoPoints()
{
    FNoPoints.resize(static_cast<size_t>(std::max(FNoPoly, 0)));
}

// Run this after the counts from SetNoPoints are filled in, since it sums them. Negative counts
// add nothing: 3, -1 and 4 make room for 7 points. The sum is 64-bit because several int counts
// together may exceed an int.
void TqvPolyPolygonItem::SetPoints()
{
    int64_t total = 0;
    for (int n : FNoPoints)
        total += std::max(n, 0);
    FPoints.resize(static_cast<size_t>(total));
}

// A position outside the array returns a default point instead of reading past the end.
TPDPoint TqvPolyPolygonItem::GetPoints(int Position) const
{
    if (Position < 0 || static_cast<size_t>(Position) >= FPoints.size())
        return {};
    return FPoints[static_cast<size_t>(Position)];
}

// Width and colour are set even for a psClear pen. Callers must still test PenVisible to choose
// how the path is painted.
void TqvPDPage::ApplyPen(const TPen& APen)
{
    SetPenWidth(APen.Width);
    SetPenColor(GetRValue(APen.Color), GetGValue(APen.Color), GetBValue(APen.Color));
    SetDashPattern(APen.Style, pjsNone, pcsNone);
}

// Finishes the current path with exactly one painting operation. When neither pen nor brush is
// visible, AEndWhenNeither decides: true drops the path unpainted, false strokes it with whatever
// pen is in effect.
void TqvPDPage::PaintByRule(bool APen, bool ABrush, bool AEndWhenNeither)
{
    if (APen && ABrush)
        FillAndStrokePath();
    else if (APen)
        StrokePath();
    else if (ABrush)
        FillPath();
    else if (AEndWhenNeither)
        EndPath();
    else
        StrokePath();
}

void TqvPDPage::DrawLine(double aX1, double aY1, double aX2, double aY2, const TPen* APen, int aOpacityStroke,
                         int aOpacityFill)
{
    Canvas();
    if (APen)
        ApplyPen(*APen);
    SetOpacity(aOpacityStroke, aOpacityFill);
    MoveTo(aX1, aY1);
    LineTo(aX2, aY2);
    // With a null or clear pen the path just built still has to be finished, so it is ended
    // without paint.
    if (PenVisible(APen))
        StrokePath();
    else
        EndPath();
}

// There is no clNone test here, unlike in the ellipse and polygon overloads that take colours: the
// line is stroked whatever the colour.
void TqvPDPage::DrawLine(double aX1, double aY1, double aX2, double aY2, int aPenWidth, TColor aPenColor,
                         int aOpacityStroke, int aOpacityFill)
{
    Canvas();
    SetPenColor(GetRValue(aPenColor), GetGValue(aPenColor), GetBValue(aPenColor));
    SetOpacity(aOpacityStroke, aOpacityFill);
    SetPenWidth(aPenWidth);
    MoveTo(aX1, aY1);
    LineTo(aX2, aY2);
    StrokePath();
}

void TqvPDPage::DrawRectangle(double aX1, double aY1, double aX2, double aY2, const TPen* APen, const TBrush* aBrush,
                              int aOpacityStroke, int aOpacityFill)
{
    Canvas();
    if (APen)
        ApplyPen(*APen);
    if (aBrush) {
        SetBrushColor(GetRValue(aBrush->Color), GetGValue(aBrush->Color), GetBValue(aBrush->Color));
        // The style goes in along with the colour here, which ApplyBrush does not do.
        SetBrushStyle(*aBrush);
    }
    SetOpacity(aOpacityStroke, aOpacityFill);
    Rectangle(aX1, aY1, aX2, aY2);
    PaintByRule(PenVisible(APen), BrushVisible(aBrush), true);
}

// Both colours are always applied and the rectangle is always filled and stroked. Use the pen and
// brush overload to leave one of them out.
void TqvPDPage::DrawRectangle(double aX1, double aY1, double aX2, double aY2, int aPenWidth, TColor aPenColor,
                              TColor aBrushColor, int aOpacityStroke, int aOpacityFill)
{
    Canvas();
    SetPenColor(GetRValue(aPenColor), GetGValue(aPenColor), GetBValue(aPenColor));
    SetBrushColor(GetRValue(aBrushColor), GetGValue(aBrushColor), GetBValue(aBrushColor));
    SetOpacity(aOpacityStroke, aOpacityFill);
    SetPenWidth(aPenWidth);
    Rectangle(aX1, aY1, aX2, aY2);
    FillAndStrokePath();
}

// X3 and Y3 are the full width and height of the corner ellipse, not its radii. (X1, Y1) is taken
// as the left top corner, since the offsets to the other corners are measured from it.
void TqvPDPage::DrawRoundRect(double X1, double Y1, double X2, double Y2, double X3, double Y3, const TPen* APen,
                              const TBrush* aBrush, int aOpacityStroke, int aOpacityFill)
{
    Canvas();
    if (APen)
        ApplyPen(*APen);
    if (aBrush) {
        SetBrushColor(GetRValue(aBrush->Color), GetGValue(aBrush->Color), GetBValue(aBrush->Color));
        SetBrushStyle(*aBrush);
    }
    SetOpacity(aOpacityStroke, aOpacityFill);
    SetEvenOddFillMode(true);

    const double y1 = TopDownY(Y1);
    // A corner ellipse larger than the rectangle is cut to the side plus 1: a height of 50 with Y3
    // of 80 gives 51.
    const double ch = std::fabs(Y2 - Y1) >= Y3 ? Y3 : std::fabs(Y2 - Y1) + 1;
    const double cw = std::fabs(X2 - X1) >= X3 ? X3 : std::fabs(X2 - X1) + 1;
    const double yb = TopDownY(Y1 + ch);
    const double kappa = (std::numbers::sqrt2 - 1) * 1.3333333333333333334;
    // The geometry is that of one ellipse in the left top corner: x0, xm and x4 are its left,
    // middle and right, x1 and x3 the control points between. For X1 = 0 and X3 = 20 these are 0,
    // 10, 20, 4.48 and 15.52.
    const double x0 = std::min(X1, X1 + cw), x4 = std::max(X1, X1 + cw), xm = (X1 + X1 + cw) / 2;
    const double x1 = xm - kappa * (xm - x0), x3 = xm + kappa * (xm - x0);
    const double y0 = std::max(y1, yb), y4 = std::min(y1, yb), ym = (y1 + yb) / 2;
    const double yy1 = ym - kappa * (ym - y0), y3 = ym + kappa * (ym - y0);
    // Shifts that carry the corner ellipse to the right and bottom corners. With X1 = 0, X2 = 100
    // and a corner 20 wide, dx is 80, so dx + x4 lands on the right edge at 100.
    const double dx = (X2 - X1) - cw, dy = (Y2 - Y1) - ch;
    // The outline starts on the top edge and runs right, down, left and up, a line and a quarter
    // curve in turn, back to its start. The y values have been through TopDownY already, which the
    // trailing true goes with; raw values are passed without it.
    MoveTo(xm, y0, true);
    LineTo(dx + xm, y0, true);
    CurveTo(dx + x3, y0, dx + x4, yy1, dx + x4, ym, true);
    LineTo(dx + x4, ym - dy, true);
    CurveTo(dx + x4, y3 - dy, dx + x3, y4 - dy, dx + xm, y4 - dy, true);
    LineTo(xm, y4 - dy, true);
    CurveTo(x1, y4 - dy, x0, y3 - dy, x0, ym - dy, true);
    LineTo(x0, ym, true);
    CurveTo(x0, yy1, x1, y0, xm, y0, true);
    PaintByRule(PenVisible(APen), BrushVisible(aBrush), false);
}

// Four quarter curves that end where they began, so no closing line is needed. Coordinates are
// passed raw, without TopDownY. The caller sets the state first and paints afterwards.
void TqvPDPage::EllipsePath(double CX, double CY, double RX, double RY)
{
    const double k = kEllipseK;
    MoveTo(CX, CY + RY);
    CurveTo(CX + k * RX, CY + RY, CX + RX, CY + k * RY, CX + RX, CY);
    CurveTo(CX + RX, CY - k * RY, CX + k * RX, CY - RY, CX, CY - RY);
    CurveTo(CX - k * RX, CY - RY, CX - RX, CY - k * RY, CX - RX, CY);
    CurveTo(CX - RX, CY + k * RY, CX - k * RX, CY + RY, CX, CY + RY);
}

void TqvPDPage::DrawEllipse(double aCenterX, double aCenterY, double aMajorRadius, double aMinorRadius, int aPenWidth,
                            TColor aPenColor, TColor aBrushColor, int aOpacityStroke, int aOpacityFill)
{
    Canvas();
    SetPenWidth(aPenWidth);
    SetOpacity(aOpacityStroke, aOpacityFill);
    // clNone means the part is absent: its colour is not set and PaintByRule is told it is
    // invisible. If both are clNone, the outline is still stroked with the pen in effect.
    if (aPenColor != clNone)
        SetPenColor(GetRValue(aPenColor), GetGValue(aPenColor), GetBValue(aPenColor));
    if (aBrushColor != clNone)
        SetBrushColor(GetRValue(aBrushColor), GetGValue(aBrushColor), GetBValue(aBrushColor));
    SetEvenOddFillMode(true);
    EllipsePath(aCenterX, aCenterY, aMajorRadius, aMinorRadius);
    PaintByRule(aPenColor != clNone, aBrushColor != clNone, false);
}

void TqvPDPage::DrawEllipse(double aCenterX, double aCenterY, double aMajorRadius, double aMinorRadius,
                            const TPen* APen, const TBrush* aBrush, int aOpacityStroke, int aOpacityFill)
{
    Canvas();
    SetOpacity(aOpacityStroke, aOpacityFill);
    if (APen)
        ApplyPen(*APen);
    ApplyBrush(*this, aBrush);
    SetEvenOddFillMode(true);
    EllipsePath(aCenterX, aCenterY, aMajorRadius, aMinorRadius);
    // Unlike the overload taking colours, an ellipse with neither pen nor brush visible leaves no
    // mark.
    PaintByRule(PenVisible(APen), BrushVisible(aBrush), true);
}

// Adds an elliptical arc to the path without painting it. The ellipse fills the box (X1, Y1)-(X2,
// Y2); the directions from its centre to (X3, Y3) and (X4, Y4) give the start and end. StartX,
// StartY, CX and CY come back already converted, so callers must pass them on with the trailing
// true.
void TqvPDPage::ArcPath(double X1, double Y1, double X2, double Y2, double X3, double Y3, double X4, double Y4,
                        bool ASpoke, double& StartX, double& StartY, double& CX, double& CY)
{
    const double y1 = TopDownY(Y1), y2 = TopDownY(Y2), y3 = TopDownY(Y3), y4 = TopDownY(Y4);
    const double cx = (X1 + X2) / 2, cy = (y1 + y2) / 2;
    const double rx = std::fabs(X1 - X2) / 2, ry = std::fabs(y1 - y2) / 2;
    // The added 180 is cancelled by the minus signs in px and py: direction 0 gives s = 180, and
    // cx - rx * cos(180) is the right end of the ellipse.
    const double s = Direction(X3 - cx, y3 - cy) + 180;
    double e = Direction(X4 - cx, y4 - cy) + 180;
    // The arc runs towards growing angles, so the end must lie beyond the start. Start 90 and end
    // 0 become 270 and 180, then 540, a sweep of 270. Equal directions give the whole ellipse.
    while (e <= s)
        e += 360;
    auto px = [&](double A) { return cx - rx * std::cos(A * kDegToRad); };
    auto py = [&](double A) { return cy - ry * std::sin(A * kDegToRad); };
    StartX = px(s);
    StartY = py(s);
    CX = cx;
    CY = cy;
    MoveTo(StartX, StartY, true);
    // For a pie, the first radius is drawn as a figure of its own. Moving back to the start lets
    // the arc begin there, and DrawPie adds the second radius from its end.
    if (ASpoke) {
        LineTo(cx, cy, true);
        MoveTo(StartX, StartY, true);
    }
    auto segment = [&](double T, double U) {
        const double t = T * kDegToRad, u = U * kDegToRad;
        const double h = (u - t) / 2;
        // Control point distance for a curve spanning 2h. For a quarter, h is 45 degrees and the
        // result 0.5523, the same as kEllipseK. A zero span would divide by zero, so U must differ
        // from T.
        const double lambda = (1 - std::cos(h)) * 1.3333333333333333334 / std::sin(h);
        CurveTo(cx - rx * (std::cos(t) - lambda * std::sin(t)), cy - ry * (std::sin(t) + lambda * std::cos(t)),
                cx - rx * (std::cos(u) + lambda * std::sin(u)), cy - ry * (std::sin(u) - lambda * std::cos(u)),
                cx - rx * std::cos(u), cy - ry * std::sin(u), true);
    };
    double a = s;
    // Splits the sweep into curves of at most 90 degrees, as one cubic follows a longer arc
    // poorly. A sweep of 270 gives two quarters here and the last one below; exactly 90 is left
    // whole.
    while (e - a > 90) {
        segment(a, a + 90);
        a += 90;
    }
    if (e != a)
        segment(a, e);
}

void TqvPDPage::DrawArc(double X1, double Y1, double X2, double Y2, double X3, double Y3, double X4, double Y4,
                        const TPen* APen)
{
    Canvas();
    if (APen)
        ApplyPen(*APen);
    double sx, sy, cx, cy;
    // An open arc has no radii to join, so the start and centre handed back go unused.
    ArcPath(X1, Y1, X2, Y2, X3, Y3, X4, Y4, false, sx, sy, cx, cy);
    StrokePath();
}

void TqvPDPage::DrawChord(double X1, double Y1, double X2, double Y2, double X3, double Y3, double X4, double Y4,
                          const TPen* APen, const TBrush* aBrush, int aOpacityStroke, int aOpacityFill)
{
    Canvas();
    if (APen)
        ApplyPen(*APen);
    ApplyBrush(*this, aBrush);
    SetOpacity(aOpacityStroke, aOpacityFill);
    SetEvenOddFillMode(true);
    double sx, sy, cx, cy;
    ArcPath(X1, Y1, X2, Y2, X3, Y3, X4, Y4, false, sx, sy, cx, cy);
    // The straight line back to the arc's start is the chord itself, so it is stroked along with
    // the arc.
    LineTo(sx, sy, true);
    PaintByRule(PenVisible(APen), BrushVisible(aBrush), false);
}

void TqvPDPage::DrawPie(double X1, double Y1, double X2, double Y2, double X3, double Y3, double X4, double Y4,
                        const TPen* APen, const TBrush* aBrush, int aOpacityStroke, int aOpacityFill)
{
    Canvas();
    if (APen)
        ApplyPen(*APen);
    ApplyBrush(*this, aBrush);
    SetOpacity(aOpacityStroke, aOpacityFill);
    SetEvenOddFillMode(true);
    double sx, sy, cx, cy;
    ArcPath(X1, Y1, X2, Y2, X3, Y3, X4, Y4, true, sx, sy, cx, cy);
    // Joins the arc's end to the centre. Filling closes the figure from there to the arc's start,
    // along the radius ArcPath has already drawn.
    LineTo(cx, cy, true);
    PaintByRule(PenVisible(APen), BrushVisible(aBrush), false);
}

void TqvPDPage::DrawPolygon(double aCenterX, double aCenterY, double aSideLength, int aNumOfSides, int aPenWidth,
                            TColor aPenColor, TColor aFillColor, int aOpacityStroke, int aOpacityFill)
{
    // Fewer than three sides make no polygon (and no side count divides the circle).
    if (aNumOfSides < 3)
        return;
    TPDPoints points;
    // Radius of the circle through the corners, from the side length: six sides of 10 give 5 /
    // sin(30°) = 10.
    const double r = (aSideLength / 2) / std::sin(std::numbers::pi / aNumOfSides);
    for (int i = 0; i < aNumOfSides; ++i) {
        // The quarter turn puts the first corner straight above the centre, at aCenterY - r,
        // because y grows downwards in the coordinates passed on.
        const double theta = 2 * std::numbers::pi * i / aNumOfSides + std::numbers::pi / 2;
        points.push_back({aCenterX + r * std::cos(theta), aCenterY - r * std::sin(theta)});
    }
    DrawPolygon(points, aNumOfSides, aPenWidth, aPenColor, aFillColor, aOpacityStroke, aOpacityFill);
}

void TqvPDPage::DrawPolygon(const TPDPoints& Points, int ACount, int aPenWidth, TColor aPenColor, TColor aFillColor,
                            int aOpacityStroke, int aOpacityFill)
{
    // The count is held to the points really present, and a negative one becomes 0. Nothing on the
    // page is touched when no point is left.
    const size_t n = std::min(Points.size(), static_cast<size_t>(std::max(ACount, 0)));
    if (n == 0)
        return;
    Canvas();
    SetPenWidth(aPenWidth);
    SetOpacity(aOpacityStroke, aOpacityFill);
    if (aPenColor != clNone)
        SetPenColor(GetRValue(aPenColor), GetGValue(aPenColor), GetBValue(aPenColor));
    if (aFillColor != clNone)
        SetBrushColor(GetRValue(aFillColor), GetGValue(aFillColor), GetBValue(aFillColor));
    SetEvenOddFillMode(true);
    PolyPath(*this, Points, n, true);
    PaintByRule(aPenColor != clNone, aFillColor != clNone, false);
}

void TqvPDPage::DrawPolygon(const TPDPoints& Points, int ACount, const TPen* APen, const TBrush* aBrush,
                            int aOpacityStroke, int aOpacityFill)
{
    const size_t n = std::min(Points.size(), static_cast<size_t>(std::max(ACount, 0)));
    if (n == 0)
        return;
    Canvas();
    if (APen)
        ApplyPen(*APen);
    ApplyBrush(*this, aBrush);
    SetOpacity(aOpacityStroke, aOpacityFill);
    SetEvenOddFillMode(true);
    PolyPath(*this, Points, n, true);
    // With neither pen nor brush visible the path is dropped, whereas the overload taking colours
    // strokes it.
    PaintByRule(PenVisible(APen), BrushVisible(aBrush), true);
}

void TqvPDPage::DrawPolyline(const TPen* APen, const TBrush* aBrush, const TPDPoints& Points, int aOpacityStroke,
                             int aOpacityFill)
{
    if (Points.empty())
        return;
    Canvas();
    if (APen)
        ApplyPen(*APen);
    ApplyBrush(*this, aBrush);
    SetOpacity(aOpacityStroke, aOpacityFill);
    SetEvenOddFillMode(true);
    // The line is left open, so no stroke joins the last point to the first. A fill still closes
    // the area by itself.
    PolyPath(*this, Points, Points.size(), false);
    PaintByRule(PenVisible(APen), BrushVisible(aBrush), false);
}

void TqvPDPage::DrawPolyBezier(const TPDPoints& Points, const TPen* APen)
{
    if (Points.empty())
        return;
    Canvas();
    if (APen)
        ApplyPen(*APen);
    // The flag is raised for this first MoveTo alone and is false again before the curves are
    // added.
    FFirstPoint = true;
    MoveTo(Points[0].X, Points[0].Y);
    FFirstPoint = false;
    // After the start point each curve takes three points, and an incomplete group at the end is
    // left out: 9 points give m = 6, two curves, with the last two points unused.
    const size_t m = (Points.size() - 1) / 3 * 3;
    for (size_t i = 1; i <= m; i += 3)
        CurveTo(Points[i].X, TopDownY(Points[i].Y), Points[i + 1].X, TopDownY(Points[i + 1].Y), Points[i + 2].X,
                TopDownY(Points[i + 2].Y), true);
    StrokePath();
}

// Replays a list of points, each with an operation code, and strokes the result. No pen is set
// here, so the one in effect is used. The shortest of the count and the two arrays limits the
// walk.
void TqvPDPage::PolyDraw(const TqvPolyDrawItem& AObject)
{
    const size_t n = std::min({static_cast<size_t>(std::max(AObject.FNoPoints, 0)), AObject.FOperations.size(),
                               AObject.FPoints.size()});
    Canvas();
    const TPDPoints& p = AObject.FPoints;
    for (size_t i = 0; i < n;) {
        switch (AObject.FOperations[i]) {
        case 2:
        case 3:
            LineTo(p[i].X, p[i].Y);
            ++i;
            break;
        case 4:
            // A curve needs all three of its points.
            if (i + 2 >= n) {
                // Ends the walk, since this break leaves only the switch. With n = 3, a curve
                // starting at 1 would need point 3.
                i = n;
                break;
            }
            CurveTo(p[i].X, p[i].Y, p[i + 1].X, p[i + 1].Y, p[i + 2].X, p[i + 2].Y);
            // The codes stored with the second and third points of a curve are skipped unread.
            i += 3;
            break;
        case 6:
            MoveTo(p[i].X, p[i].Y);
            ++i;
            break;
        default:
            // An unknown code adds nothing, but its point must still be passed or the loop would
            // not end.
            ++i;
        }
    }
    StrokePath();
}

// All figures go into a single path painted once, so with the even-odd rule a figure inside
// another leaves a hole.
void TqvPDPage::DrawPolyPolygon(const TqvPolyPolygonItem& AObject)
{
    Canvas();
    const TPen& pen = AObject.GetPen();
    const TBrush& brush = AObject.GetBrush();
    ApplyPen(pen);
    SetBrushColor(GetRValue(brush.Color), GetGValue(brush.Color), GetBValue(brush.Color));
    const bool penVisible = pen.Style != psClear, brushVisible = brush.Style != bsClear;
    if (brushVisible && AObject.GetFillAlternate())
        SetEvenOddFillMode(true);
    size_t at = 0;
    for (int count : AObject.FNoPoints) {
        // at never passes the number of points, which keeps the unsigned subtraction from
        // wrapping. Counts 3 and 5 over 6 points take 3 and then the remaining 3.
        const size_t n = std::min(static_cast<size_t>(std::max(count, 0)), AObject.FPoints.size() - at);
        if (n > 0) {
            const TPDPoint& first = AObject.FPoints[at];
            MoveTo(first.X, first.Y);
            for (size_t i = 1; i < n; ++i)
                LineTo(AObject.FPoints[at + i].X, AObject.FPoints[at + i].Y);
            LineTo(first.X, first.Y);
        }
        at += n;
    }
    PaintByRule(penVisible, brushVisible, false);
}

void TqvPDPage::DrawPolyPolyline(TqvPolyShapeItem& AObject, bool IsClosed)
{
    auto& shapes = AObject.GetShapes();
    if (shapes.empty() || !shapes.front())
        return;
    const TqvPolyShapeEntry& first = *shapes.front();
    const bool firstBrush = first.HasBrush && first.Brush.Style != bsClear;
    // The first entry decides for the whole item: without a visible pen of nonzero width there,
    // nothing is drawn, unless the figures are closed and its brush is visible.
    if ((!first.HasPen || first.Pen.Width == 0 || first.Pen.Style == psClear) && !(IsClosed && firstBrush))
        return;
    Canvas();
    for (const auto& entry : shapes) {
        if (!entry)
            continue;
        const size_t n = std::min(entry->Points.size(), static_cast<size_t>(std::max(entry->Count, 0)));
        if (entry->HasPen)
            ApplyPen(entry->Pen);
        if (entry->HasBrush)
            SetBrushColor(GetRValue(entry->Brush.Color), GetGValue(entry->Brush.Color), GetBValue(entry->Brush.Color));
        // The check comes after the pen is set, so an entry without points can still pass its pen
        // on to later entries that have none.
        if (n == 0)
            continue;
        MoveTo(entry->Points[0].X, entry->Points[0].Y);
        for (size_t i = 1; i < n; ++i)
            LineTo(entry->Points[i].X, entry->Points[i].Y);
        if (IsClosed)
            LineTo(entry->Points[0].X, entry->Points[0].Y);
        const bool pen = entry->HasPen && entry->Pen.Style != psClear;
        const bool brush = entry->HasBrush && entry->Brush.Style != bsClear;
        // Each entry is painted as a path of its own, with its own pen and brush. One with neither
        // visible is stroked with the pen last set.
        PaintByRule(pen, brush, false);
        if (brush && AObject.GetFillAlternate())
            SetEvenOddFillMode(true);
    }
}

} // namespace qv
