// One sub-path of straight and cubic Bézier segments: its points in order, with a flag marking
// the two control points of each curve.
#pragma once

#include <cstdint>
#include <memory>
#include <vector>

#include "core/qvObject.h"

namespace qv {

class TqvPDSubPath : public TqvObject {
public:
    // Only the start point.
    TqvPDSubPath(double X1, double Y1);

    std::unique_ptr<TqvPDSubPath> Copy() const;
    void LineTo(double X1, double Y1);
    // Two control points and the end point.
    void CurveTo(double X1, double Y1, double X2, double Y2, double X3, double Y3);
    // Adds a line back to the start unless the last point is the start already.
    void ClosePath();

    // An index at or past the last point gives the last point.
    double X(int Index) const;
    double Y(int Index) const;
    // False past the end.
    bool Curve(int Index) const;
    double LastX() const { return FX.back(); }
    double LastY() const { return FY.back(); }
    bool IsClosed() const { return FClosed; }
    // The number of segments; 1 for a sub-path without segments. A device walks a sub-path by
    // repeating NumPoints times from point 0: a curve when the next point is a control point,
    // else a line to the next point.
    int NumPoints() const { return FCount; }
    // Number of points held.
    int PointCount() const { return static_cast<int>(FX.size()); }
    void AddOffset(double Dx, double Dy);

private:
    TqvPDSubPath() = default;
    void AddPoint(double X1, double Y1, bool ACurve);
    void CountSegment();

    std::vector<double> FX;
    std::vector<double> FY;
    bool FClosed = false;
    std::vector<uint8_t> FCurve;
    int FCount = 1;
    // The first segment does not raise the count.
    bool FIsIncreased = false;
};

} // namespace qv
