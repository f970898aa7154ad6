// A rectangle of four doubles, optionally tied to the four-number array it was read from so
// that setting a side writes the value back into the array.
#pragma once

#include <memory>

#include "core/qvObject.h"

namespace qv {

class TqvPDArray;

class TqvPDRect : public TqvObject {
public:
    // All sides -1, not valid, not tied.
    TqvPDRect() = default;
    // Tied to the array; sides read from elements 0..3 (integers and reals; others give 0).
    // Not valid until a side is set.
    explicit TqvPDRect(TqvPDArray* ArrayObject);
    // Valid, not tied.
    TqvPDRect(double ALeft, double ATop, double ARight, double ABottom);

    double GetLeft() const { return FLeft; }
    double GetTop() const { return FTop; }
    double GetRight() const { return FRight; }
    double GetBottom() const { return FBottom; }
    // Store the side, make the rectangle valid and update the tied array's element: a real
    // takes the value, an integer the value rounded half to even, other kinds stay.
    void SetLeft(double Value);
    void SetTop(double Value);
    void SetRight(double Value);
    void SetBottom(double Value);
    void SetValues(double ALeft, double ATop, double ARight, double ABottom);
    bool GetIsValid() const { return FIsValid; }

    // Takes the four sides of another rectangle; anything else changes nothing.
    void Assign(TqvObject* Source);
    // A new untied, valid rectangle with the same sides.
    std::unique_ptr<TqvPDRect> Clone() const;
    // The tied array (not owned), or nullptr.
    TqvPDArray* GetArray() const { return FBaseObject; }

private:
    void WriteBack(int Index, double Value);

    TqvPDArray* FBaseObject = nullptr;
    double FLeft = -1.0;
    double FTop = -1.0;
    double FRight = -1.0;
    double FBottom = -1.0;
    bool FIsValid = false;
};

} // namespace qv
