#include "graphics/PDPath.h"

namespace qv {

std::unique_ptr<TqvPDPath> TqvPDPath::Copy() const
{
    auto copy = std::make_unique<TqvPDPath>();
    copy->FJustMoved = FJustMoved;
    copy->FFirstX = FFirstX;
    copy->FFirstY = FFirstY;
    for (const auto& sub : FSubPathList)
        copy->FSubPathList.push_back(sub->Copy());
    return copy;
}

void TqvPDPath::MoveTo(double X, double Y)
{
    FJustMoved = true;
    FFirstX = X;
    FFirstY = Y;
}

void TqvPDPath::StartPending()
{
    if (FJustMoved) {
        FSubPathList.push_back(std::make_unique<TqvPDSubPath>(FFirstX, FFirstY));
        FJustMoved = false;
    }
}

void TqvPDPath::LineTo(double X, double Y)
{
    StartPending();
    if (!FSubPathList.empty())
        FSubPathList.back()->LineTo(X, Y);
}

void TqvPDPath::CurveTo(double X1, double Y1, double X2, double Y2, double X3, double Y3)
{
    StartPending();
    if (!FSubPathList.empty())
        FSubPathList.back()->CurveTo(X1, Y1, X2, Y2, X3, Y3);
}

void TqvPDPath::Close()
{
    if (FJustMoved)
        StartPending();
    if (!FSubPathList.empty())
        FSubPathList.back()->ClosePath();
}

double TqvPDPath::LastX() const
{
    return FSubPathList.empty() ? FFirstX : FSubPathList.back()->LastX();
}

double TqvPDPath::LastY() const
{
    return FSubPathList.empty() ? FFirstY : FSubPathList.back()->LastY();
}

TqvPDSubPath* TqvPDPath::GetSubPath(int Index) const
{
    if (Index < 0 || Index >= SubPathCount())
        return nullptr;
    return FSubPathList[Index].get();
}

void TqvPDPath::Append(const TqvPDPath& Path)
{
    // Copies are taken first so that appending a path to itself doubles it once.
    std::vector<std::unique_ptr<TqvPDSubPath>> copies;
    for (const auto& sub : Path.FSubPathList)
        copies.push_back(sub->Copy());
    for (auto& sub : copies)
        FSubPathList.push_back(std::move(sub));
    FJustMoved = false;
}

void TqvPDPath::AddOffset(double Dx, double Dy)
{
    for (auto& sub : FSubPathList)
        sub->AddOffset(Dx, Dy);
}

} // namespace qv
