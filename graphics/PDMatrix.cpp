#include "graphics/PDMatrix.h"

#include "core/PDArray.h"
#include "core/PDReal.h"

namespace qv {

TqvPDMatrix::TqvPDMatrix(TqvPDBaseObject* ArrayObject)
{
    if (!ArrayObject || !ArrayObject->IsArray())
        return;
    auto* array = static_cast<TqvPDArray*>(ArrayObject);
    if (array->GetLength() < 6)
        return;
    double v[6];
    for (int i = 0; i < 6; ++i) {
        TqvPDBaseObject* e = array->Get(i);
        v[i] = e ? e->GetNumberValue() : 0;
    }
    SetValues(v[0], v[1], v[2], v[3], v[4], v[5]);
}

TqvPDMatrix::TqvPDMatrix(double aM11, double aM12, double aM21, double aM22, double aDx, double aDy)
{
    SetValues(aM11, aM12, aM21, aM22, aDx, aDy);
}

std::unique_ptr<TqvPDMatrix> TqvPDMatrix::Copy() const
{
    return std::make_unique<TqvPDMatrix>(FM11, FM12, FM21, FM22, FDx, FDy);
}

void TqvPDMatrix::Assign(const TqvPDMatrix& Value)
{
    SetValues(Value.FM11, Value.FM12, Value.FM21, Value.FM22, Value.FDx, Value.FDy);
}

void TqvPDMatrix::SetValues(double aM11, double aM12, double aM21, double aM22, double aDx, double aDy)
{
    FM11 = aM11;
    FM12 = aM12;
    FM21 = aM21;
    FM22 = aM22;
    FDx = aDx;
    FDy = aDy;
}

std::unique_ptr<TqvPDBaseObject> TqvPDMatrix::GetArray() const
{
    auto array = std::make_unique<TqvPDArray>(nullptr);
    for (double v : {FM11, FM12, FM21, FM22, FDx, FDy})
        array->Add(std::make_unique<TqvPDReal>(v));
    return array;
}

std::unique_ptr<TqvPDMatrix> TqvPDMatrix::PreMultiply(const TqvPDMatrix& A) const
{
    return std::make_unique<TqvPDMatrix>(A.FM11 * FM11 + A.FM12 * FM21, A.FM11 * FM12 + A.FM12 * FM22,
                                         A.FM21 * FM11 + A.FM22 * FM21, A.FM21 * FM12 + A.FM22 * FM22,
                                         A.FDx * FM11 + A.FDy * FM21 + FDx, A.FDx * FM12 + A.FDy * FM22 + FDy);
}

bool TqvPDMatrix::InverseInto(TqvPDMatrix& Out) const
{
    const double d = FM11 * FM22 - FM12 * FM21;
    if (d == 0)
        return false;
    Out.SetValues(FM22 / d, -FM12 / d, -FM21 / d, FM11 / d, (FM21 * FDy - FM22 * FDx) / d,
                  -(FM11 * FDy - FM12 * FDx) / d);
    return true;
}

std::unique_ptr<TqvPDMatrix> TqvPDMatrix::GetInverse() const
{
    auto result = std::make_unique<TqvPDMatrix>();
    InverseInto(*result);
    return result;
}

void TqvPDMatrix::Inverse()
{
    TqvPDMatrix inverse;
    if (InverseInto(inverse))
        Assign(inverse);
}

bool TqvPDMatrix::IsIdentity() const
{
    return FM11 == 1 && FM12 == 0 && FM21 == 0 && FM22 == 1 && FDx == 0 && FDy == 0;
}

void TqvPDMatrix::Transform(double X, double Y, double& OutX, double& OutY) const
{
    OutX = FM11 * X + FM21 * Y + FDx;
    OutY = FM12 * X + FM22 * Y + FDy;
}

} // namespace qv
