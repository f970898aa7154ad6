// The six-number PDF transformation matrix: a point (x, y) maps to
// (M11·x + M21·y + Dx, M12·x + M22·y + Dy).
#pragma once

#include <memory>

#include "core/qvObject.h"

namespace qv {

class TqvPDBaseObject;

class TqvPDMatrix : public TqvObject {
public:
    // Identity.
    TqvPDMatrix() = default;
    // Elements 0..5 of an array of at least six elements (integers and reals; other kinds give
    // 0); anything else gives the identity.
    explicit TqvPDMatrix(TqvPDBaseObject* ArrayObject);
    TqvPDMatrix(double aM11, double aM12, double aM21, double aM22, double aDx, double aDy);

    std::unique_ptr<TqvPDMatrix> Copy() const;
    void Assign(const TqvPDMatrix& Value);
    void SetValues(double aM11, double aM12, double aM21, double aM22, double aDx, double aDy);
    // A new direct array of six reals, owned by the caller.
    std::unique_ptr<TqvPDBaseObject> GetArray() const;

    // A new matrix AMatrix × Self: AMatrix applied first, then this one.
    std::unique_ptr<TqvPDMatrix> PreMultiply(const TqvPDMatrix& AMatrix) const;
    // A new inverse; the identity when the matrix is singular.
    std::unique_ptr<TqvPDMatrix> GetInverse() const;
    // In place; a singular matrix stays as it is.
    void Inverse();
    // Exactly 1 0 0 1 0 0.
    bool IsIdentity() const;

    // The image of a point.
    void Transform(double X, double Y, double& OutX, double& OutY) const;

    double GetM11() const { return FM11; }
    double GetM12() const { return FM12; }
    double GetM21() const { return FM21; }
    double GetM22() const { return FM22; }
    double GetDx() const { return FDx; }
    double GetDy() const { return FDy; }
    void SetM11(double Value) { FM11 = Value; }
    void SetM12(double Value) { FM12 = Value; }
    void SetM21(double Value) { FM21 = Value; }
    void SetM22(double Value) { FM22 = Value; }
    void SetDx(double Value) { FDx = Value; }
    void SetDy(double Value) { FDy = Value; }

private:
    // False for a singular matrix (Out untouched).
    bool InverseInto(TqvPDMatrix& Out) const;

    double FM11 = 1;
    double FM12 = 0;
    double FM21 = 0;
    double FM22 = 1;
    double FDx = 0;
    double FDy = 0;
};

} // namespace qv
