// The current path of the graphics state: sub-paths in drawing order. A move alone creates no
// sub-path; the first line or curve after it does.
#pragma once

#include <memory>
#include <vector>

#include "graphics/PDSubPath.h"

namespace qv {

class TqvPDPath {
public:
    TqvPDPath() = default;
    TqvPDPath(const TqvPDPath&) = delete;
    TqvPDPath& operator=(const TqvPDPath&) = delete;

    std::unique_ptr<TqvPDPath> Copy() const;
    void MoveTo(double X, double Y);
    // LineTo, CurveTo, Close, LastX and LastY need a current point (IsCurrentPoint); without
    // one, the drawing calls do nothing and the last point is (FirstX, FirstY).
    void LineTo(double X, double Y);
    void CurveTo(double X1, double Y1, double X2, double Y2, double X3, double Y3);
    // Closes the current sub-path (one that already ends at its start too, so its corner is
    // joined); the current point becomes its start.
    void Close();
    double LastX() const;
    double LastY() const;
    bool IsCurrentPoint() const { return FJustMoved || !FSubPathList.empty(); }
    bool IsPath() const { return !FSubPathList.empty(); }
    // nullptr out of range.
    TqvPDSubPath* GetSubPath(int Index) const;
    int SubPathCount() const { return static_cast<int>(FSubPathList.size()); }
    // Appends copies of Path's sub-paths.
    void Append(const TqvPDPath& Path);
    void AddOffset(double Dx, double Dy);
    double FirstX() const { return FFirstX; }
    double FirstY() const { return FFirstY; }

private:
    // Starts the sub-path of a pending move.
    void StartPending();

    bool FJustMoved = false;
    double FFirstX = 0;
    double FFirstY = 0;
    std::vector<std::unique_ptr<TqvPDSubPath>> FSubPathList;
};

} // namespace qv
