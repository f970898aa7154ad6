// The shape operations of the page canvas: the documented figures, paint rules and counts, with
// state operators always ahead of the path they apply to.
#include <gtest/gtest.h>

#include <algorithm>
#include <set>
#include <sstream>
#include <string>
#include <vector>

#include "graphics/PDPage.h"
#include "support/CanvasSupport.h"

using namespace qv;
using namespace qvtest;

namespace {

// The box is 792 high and the drawing calls measure y from the top, so each expected height below
// is 792 minus y: a point at y = 50 is written as 742.
const std::string kLetter = "/MediaBox [0 0 612 792]";

// The operator of each line (its last token).
std::vector<std::string> Ops(const std::string& Text)
{
    std::vector<std::string> ops;
    std::istringstream in(Text);
    std::string line;
    while (std::getline(in, line)) {
        if (!line.empty() && line.back() == '\r')
            line.pop_back();
        // A line without a blank is itself the operator, as with S or B*. An empty line gives an
        // empty entry.
        const size_t blank = line.find_last_of(' ');
        ops.push_back(blank == std::string::npos ? line : line.substr(blank + 1));
    }
    return ops;
}

// Keeps whole lines with their operands, where Ops keeps just the operators. The bool in the
// length counts as 1, so exactly one trailing carriage return is cut, and the empty() test keeps
// back() off an empty line.
std::vector<std::string> LinesOf(const std::string& Text)
{
    std::vector<std::string> lines;
    std::istringstream in(Text);
    std::string line;
    while (std::getline(in, line))
        lines.push_back(line.substr(0, line.size() - (!line.empty() && line.back() == '\r')));
    return lines;
}

// No state operator between the first path operator and the paint that ends the path.
bool StateBeforePath(const std::vector<std::string>& Ops)
{
    static const std::set<std::string> path = {"m", "l", "c", "re", "h"};
    static const std::set<std::string> state = {"w", "gs", "RG", "rg", "d", "j", "J"};
    // Set by a path operator and reset by one that is in neither set, such as S or n. So "w m l S
    // w" passes, while "m w l" fails at the w.
    bool inPath = false;
    for (const std::string& op : Ops) {
        if (path.count(op))
            inPath = true;
        else if (state.count(op) && inPath)
            return false;
        else if (!path.count(op))
            inPath = false;
    }
    return true;
}

int Count(const std::vector<std::string>& Ops, const std::string& Op)
{
    return int(std::count(Ops.begin(), Ops.end(), Op));
}

} // namespace

TEST(CanvasShapes, DocumentedFigures)
{
    const TPen pen{clBlack, 2, psSolid};
    const TBrush brush{RGBToColor(0, 0, 255), bsSolid};
    {
        TDrawPage d(kLetter);
        // Centre (100, 100) with radii 50 and 25. The curve leaves the point 25 below the centre,
        // so its first control point lies at x = 100 + 50 * 0.5522847 = 127.614237 and y = 125,
        // which is written as 792 - 125 = 667.
        d.Page->DrawEllipse(100, 100, 50, 25, &pen, &brush, 100, 100);
        const auto ops = Ops(d.Drawn());
        EXPECT_EQ(Count(ops, "m"), 1);
        EXPECT_EQ(Count(ops, "c"), 4);
        EXPECT_EQ(ops.back(), "B*");
        EXPECT_TRUE(StateBeforePath(ops));
        // The first control point (127.6142.., 125) from the top.
        const auto lines = LinesOf(d.Drawn());
        const auto first = std::find_if(lines.begin(), lines.end(), [](auto& L) { return L.back() == 'c'; });
        EXPECT_EQ(first->substr(0, 15), "127.614237 667 ");
    }
    // The third and fourth coordinates give the rays from the centre (50, 50) on which the arc
    // starts and ends. Curves is the number of Bezier pieces expected, one for each quarter turn
    // begun.
    struct Arc {
        double X3, Y3, X4, Y4;
        int Curves;
    };
    // Box (0,0)-(100,100): the ray at 0 degrees points right, 90 up, 270 down, as seen on the page.
    for (const Arc& a : {Arc{100, 50, 50, 100, 3}, Arc{100, 50, 41.3176, 0.7596, 2}, Arc{100, 50, 100, 50, 4}}) {
        TDrawPage d(kLetter);
        // The sweep runs counter-clockwise from the ray at 0 degrees. An end at (50, 100) is 270
        // degrees and takes 3 curves, (41.3176, 0.7596) is 100 degrees and takes 2, and an end
        // equal to the start is the full ellipse with 4, not an empty arc.
        d.Page->DrawArc(0, 0, 100, 100, a.X3, a.Y3, a.X4, a.Y4, &pen);
        const auto ops = Ops(d.Drawn());
        EXPECT_EQ(Count(ops, "c"), a.Curves) << a.X4 << "," << a.Y4;
        EXPECT_EQ(ops.back(), "S");
        // Starting at the right edge of the ellipse.
        const auto lines = LinesOf(d.Drawn());
        const std::string move = *std::find_if(lines.begin(), lines.end(), [](auto& L) { return L.back() == 'm'; });
        EXPECT_EQ(move.substr(move.size() - 9), "100 742 m");
    }
    {
        // The chord closes with a straight line back to its start; the pie draws the radius first.
        TDrawPage c(kLetter);
        c.Page->DrawChord(0, 0, 100, 100, 100, 50, 50, 100, &pen, &brush, 100, 100);
        const auto lines = LinesOf(c.Drawn());
        // The last line is the paint operator, so the one before it holds the closing side,
        // written out as a line to the arc's start.
        EXPECT_EQ(lines[lines.size() - 2], "100 742 l");
        TDrawPage p(kLetter);
        p.Page->DrawPie(0, 0, 100, 100, 100, 50, 50, 100, &pen, &brush, 100, 100);
        const auto pie = LinesOf(p.Drawn());
        const auto m = std::find_if(pie.begin(), pie.end(), [](auto& L) { return L.back() == 'm'; });
        // The radius runs from the arc's start to the centre, then a second move returns to the
        // start for the curves. The final line to the centre, checked next, supplies the other
        // radius.
        EXPECT_EQ(std::vector<std::string>(m, m + 3), (std::vector<std::string>{"100 742 m", "50 742 l", "100 742 m"}));
        EXPECT_EQ(pie[pie.size() - 2], "50 742 l");
        EXPECT_TRUE(StateBeforePath(Ops(p.Drawn())));
    }
    {
        // A corner ellipse larger than the rectangle takes the rectangle's size plus one.
        TDrawPage d(kLetter);
        // The corner width of 50 is cut to 20 + 1 = 21. Half of that, 10.5, is where the outline
        // starts on the top edge, at 792.
        d.Page->DrawRoundRect(0, 0, 20, 10, 50, 50, &pen, &brush, 100, 100);
        const auto lines = LinesOf(d.Drawn());
        EXPECT_EQ(*std::find_if(lines.begin(), lines.end(), [](auto& L) { return L.back() == 'm'; }), "10.5 792 m");
    }
    {
        // Four sides of 10: the top vertex 7.0710678 above the centre.
        TDrawPage d(kLetter);
        // The 10 is the length of a side, not the radius. The radius is 10 / (2 * sin 45) =
        // 7.0710678, so the top vertex is at 792 - 100 + 7.071068 = 699.071068.
        d.Page->DrawPolygon(100, 100, 10, 4, 1, clBlack, clNone, 100, 100);
        const auto lines = LinesOf(d.Drawn());
        EXPECT_EQ(*std::find_if(lines.begin(), lines.end(), [](auto& L) { return L.back() == 'm'; }),
                  "100 699.071068 m");
        EXPECT_EQ(Ops(d.Drawn()).back(), "S");
    }
    {
        TDrawPage d(kLetter);
        // The first point starts the path and each curve takes three more. Six points give one
        // curve, and the two left over are not drawn.
        d.Page->DrawPolyBezier(TPDPoints{{0, 0}, {1, 1}, {2, 2}, {3, 3}, {4, 4}, {5, 5}}, &pen);
        EXPECT_EQ(Count(Ops(d.Drawn()), "c"), 1);
    }
    {
        TDrawPage d(kLetter);
        TqvPolyDrawItem item;
        item.FNoPoints = 6;
        item.SetPoints();
        // Here 6 gives the move, 2 a line, the three 4s together one curve and 3 another line. No
        // h is expected after that last line.
        item.FOperations = {6, 2, 4, 4, 4, 3};
        d.Page->PolyDraw(item);
        EXPECT_EQ(Ops(d.Drawn()), (std::vector<std::string>{"m", "l", "c", "l", "S"}));
    }
}

TEST(CanvasShapes, PaintRules)
{
    const TPen pen{clBlack, 1, psSolid};
    const TPen clear{clBlack, 1, psClear};
    const TBrush brush{clWhite, bsSolid};
    const TBrush none{clWhite, bsClear};
    struct Case {
        const char* Name;
        // A plain function pointer, so the lambdas assigned to it below must not capture anything.
        void (*Draw)(TqvPDPage*, const TPen*, const TBrush*);
        const TPen* Pen;
        const TBrush* Brush;
        const char* Last;
    };
    // The overload that takes colours has no pen or brush to be null, so a missing one is passed
    // as clNone.
    auto ellipseColours = [](TqvPDPage* P, const TPen* Pen, const TBrush* Brush) {
        P->DrawEllipse(50, 50, 10, 10, 1, Pen ? Pen->Color : clNone, Brush ? Brush->Color : clNone, 100, 100);
    };
    auto rect = [](TqvPDPage* P, const TPen* Pen, const TBrush* Brush) {
        P->DrawRectangle(10, 10, 20, 20, Pen, Brush, 100, 100);
    };
    auto line = [](TqvPDPage* P, const TPen* Pen, const TBrush*) { P->DrawLine(10, 10, 20, 20, Pen, 100, 100); };
    auto polyline = [](TqvPDPage* P, const TPen* Pen, const TBrush* Brush) {
        P->DrawPolyline(Pen, Brush, TPDPoints{{1, 1}, {5, 5}}, 100, 100);
    };
    // Three rules differ in what happens when there is nothing to paint with: the colour overload
    // and the polyline still stroke, while the rectangle and the line end the path with n. The
    // colour overload also fills by the even-odd rule (f*, B*), the rectangle by the nonzero one
    // (f, B).
    const std::vector<Case> cases = {
        {"colours: neither strokes", ellipseColours, nullptr, nullptr, "S"},
        {"colours: only a brush fills", ellipseColours, nullptr, &brush, "f*"},
        {"colours: both", ellipseColours, &pen, &brush, "B*"},
        {"rule A: both", rect, &pen, &brush, "B"},
        {"rule A: pen", rect, &pen, &none, "S"},
        {"rule A: brush", rect, &clear, &brush, "f"},
        // Mended: a path nobody paints is ended, not left open.
        {"rule A: neither", rect, &clear, nullptr, "n"},
        {"line without a pen", line, nullptr, nullptr, "n"},
        {"line with a clear pen", line, &clear, nullptr, "n"},
        {"line", line, &pen, nullptr, "S"},
        {"rule B: neither strokes", polyline, &clear, &none, "S"},
    };
    for (const Case& c : cases) {
        TDrawPage d(kLetter);
        c.Draw(d.Page, c.Pen, c.Brush);
        const auto ops = Ops(d.Drawn());
        // Must be fatal, because back() on an empty vector is undefined.
        ASSERT_FALSE(ops.empty()) << c.Name;
        EXPECT_EQ(ops.back(), c.Last) << c.Name;
        EXPECT_TRUE(StateBeforePath(ops)) << c.Name;
    }
}

TEST(CanvasShapes, CountsStayInsideTheirArrays)
{
    const TPen pen{clBlack, 1, psSolid};
    // Mended: nothing for fewer than three sides or no points; counts beyond the arrays clamp.
    for (int sides : {0, 1, 2}) {
        TDrawPage d(kLetter);
        d.Page->DrawPolygon(100, 100, 10, sides, 1, clBlack, clNone, 100, 100);
        // The page has no current content stream until something is drawn, so null shows that the
        // call wrote nothing, not even a state operator.
        EXPECT_EQ(d.Page->GetCurrentCS(), nullptr) << sides;
    }
    {
        TDrawPage d(kLetter);
        d.Page->DrawPolygon(TPDPoints{{1, 1}, {2, 2}}, 50, &pen, nullptr, 100, 100);
        // The count of 50 is cut to the two points given, and the outline has one line per point.
        EXPECT_EQ(Count(Ops(d.Drawn()), "l"), 2);
        TDrawPage e(kLetter);
        e.Page->DrawPolygon(TPDPoints{}, 3, 1, clBlack, clNone, 100, 100);
        e.Page->DrawPolyBezier(TPDPoints{}, &pen);
        EXPECT_EQ(e.Page->GetCurrentCS(), nullptr);
    }
    {
        // A curve code with fewer than three points left is dropped; the count is the smallest size.
        TDrawPage d(kLetter);
        TqvPolyDrawItem item;
        // The sizes are 9, 4 and 3, so three entries are used. Codes 6 and 2 take the first two
        // points, and the 4 then has one point left where a curve needs three.
        item.FNoPoints = 9;
        item.FOperations = {6, 2, 4, 4};
        item.FPoints = TPDPoints(3);
        d.Page->PolyDraw(item);
        EXPECT_EQ(Ops(d.Drawn()), (std::vector<std::string>{"m", "l", "S"}));
    }
    {
        TqvPolyPolygonItem item;
        item.SetNoPoly(2);
        item.SetNoPoints();
        item.FNoPoints = {3, 40};
        item.SetPoints();
        // Leaves five points whatever the counts say. The first polygon takes its 3, and the
        // second asks for 40 and gets the remaining 2, hence the 3 + 2 lines below.
        item.FPoints.resize(5);
        item.SetPen({clBlack, 1, psSolid});
        TDrawPage d(kLetter);
        d.Page->DrawPolyPolygon(item);
        const auto ops = Ops(d.Drawn());
        EXPECT_EQ(Count(ops, "m"), 2);
        EXPECT_EQ(Count(ops, "l"), 3 + 2);
        EXPECT_EQ(ops.back(), "B");
        EXPECT_EQ(item.GetPoints(4).X, 0);
        // An index past the five points gives a zero point instead of reading outside the array.
        EXPECT_EQ(item.GetPoints(99).X, 0);
    }
    {
        // A first entry with a pen of width 0 draws nothing unless a closed brush fills it.
        TqvPolyShapeItem item;
        auto entry = std::make_unique<TqvPolyShapeEntry>();
        entry->Pen = {clBlack, 0, psSolid};
        entry->Brush = {clWhite, bsSolid};
        entry->Points = {{1, 1}, {2, 2}, {3, 1}};
        entry->Count = 3;
        item.GetShapes().push_back(std::move(entry));
        auto second = std::make_unique<TqvPolyShapeEntry>();
        second->Points = {{5, 5}, {6, 6}};
        second->Count = 10;
        item.GetShapes().push_back(std::move(second));
        TDrawPage d(kLetter);
        // The first entry decides for the whole item: the second is not drawn either, although its
        // own pen was left at the default.
        d.Page->DrawPolyPolyline(item, false);
        EXPECT_EQ(d.Page->GetCurrentCS(), nullptr);
        // Uses the same page, so the counts below hold only because the call before wrote nothing.
        // Each shape is painted by its own B, and the second's count of 10 is cut to its two
        // points.
        d.Page->DrawPolyPolyline(item, true);
        const auto ops = Ops(d.Drawn());
        EXPECT_EQ(Count(ops, "m"), 2);
        EXPECT_EQ(Count(ops, "B"), 2);
    }
}
