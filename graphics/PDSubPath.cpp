#include "graphics/PDSubPath.h"

#include <algorithm>

namespace qv {

TqvPDSubPath::TqvPDSubPath(double X1, double Y1)
{
    AddPoint(X1, Y1, false);
}

std::unique_ptr<TqvPDSubPath> TqvPDSubPath::Copy() const
{
    std::unique_ptr<TqvPDSubPath> copy(new TqvPDSubPath());
    copy->FX = FX;
    copy->FY = FY;
    copy->FClosed = FClosed;
    copy->FCurve = FCurve;
    copy->FCount = FCount;
    copy->FIsIncreased = FIsIncreased;
    return copy;
}

void TqvPDSubPath::AddPoint(double X1, double Y1, bool ACurve)
{
    FX.push_back(X1);
    FY.push_back(Y1);
    FCurve.push_back(ACurve ? 1 : 0);
}

void TqvPDSubPath::CountSegment()
{
    if (FIsIncreased)
        ++FCount;
    FIsIncreased = true;
}

void TqvPDSubPath::LineTo(double X1, double Y1)
{
    AddPoint(X1, Y1, false);
    CountSegment();
}

void TqvPDSubPath::CurveTo(double X1, double Y1, double X2, double Y2, double X3, double Y3)
{
    AddPoint(X1, Y1, true);
    AddPoint(X2, Y2, true);
    AddPoint(X3, Y3, false);
    CountSegment();
}

void TqvPDSubPath::ClosePath()
{
    if (FX.back() != FX.front() || FY.back() != FY.front())
        LineTo(FX.front(), FY.front());
    FClosed = true;
}

double TqvPDSubPath::X(int Index) const
{
    return FX[std::clamp<size_t>(Index < 0 ? 0 : Index, 0, FX.size() - 1)];
}

double TqvPDSubPath::Y(int Index) const
{
    return FY[std::clamp<size_t>(Index < 0 ? 0 : Index, 0, FY.size() - 1)];
}

bool TqvPDSubPath::Curve(int Index) const
{
    return Index >= 0 && static_cast<size_t>(Index) < FCurve.size() && FCurve[Index] != 0;
}

void TqvPDSubPath::AddOffset(double Dx, double Dy)
{
    for (double& x : FX)
        x += Dx;
    for (double& y : FY)
        y += Dy;
}

} // namespace qv
