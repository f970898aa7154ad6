#include "core/PDRect.h"

#include <cmath>

#include "core/PDArray.h"
#include "core/PDInteger.h"
#include "core/PDReal.h"

namespace qv {

namespace {

double SideOf(TqvPDArray* Array, int Index)
{
    TqvPDBaseObject* element = Array->Get(Index);
    return element ? element->GetNumberValue() : 0.0;
}

} // namespace

TqvPDRect::TqvPDRect(TqvPDArray* ArrayObject) : FBaseObject(ArrayObject)
{
    if (!ArrayObject) {
        FLeft = FTop = FRight = FBottom = 0.0;
        return;
    }
    FLeft = SideOf(ArrayObject, 0);
    FTop = SideOf(ArrayObject, 1);
    FRight = SideOf(ArrayObject, 2);
    FBottom = SideOf(ArrayObject, 3);
}

TqvPDRect::TqvPDRect(double ALeft, double ATop, double ARight, double ABottom)
{
    SetValues(ALeft, ATop, ARight, ABottom);
}

void TqvPDRect::WriteBack(int Index, double Value)
{
    FIsValid = true;
    if (!FBaseObject)
        return;
    TqvPDBaseObject* element = FBaseObject->Get(Index);
    if (!element)
        return;
    if (element->IsReal()) {
        static_cast<TqvPDReal*>(element)->SetValue(Value);
    } else if (element->IsInteger()) {
        // nearbyint rounds halves to even in the default rounding mode; out-of-range values
        // saturate instead of overflowing.
        const double rounded = std::nearbyint(Value);
        int64_t v;
        if (!(rounded == rounded))
            v = 0;
        else if (rounded >= 9.2e18)
            v = INT64_MAX;
        else if (rounded <= -9.2e18)
            v = INT64_MIN;
        else
            v = static_cast<int64_t>(rounded);
        static_cast<TqvPDInteger*>(element)->SetValue(v);
    }
}

void TqvPDRect::SetLeft(double Value)
{
    FLeft = Value;
    WriteBack(0, Value);
}

void TqvPDRect::SetTop(double Value)
{
    FTop = Value;
    WriteBack(1, Value);
}

void TqvPDRect::SetRight(double Value)
{
    FRight = Value;
    WriteBack(2, Value);
}

void TqvPDRect::SetBottom(double Value)
{
    FBottom = Value;
    WriteBack(3, Value);
}

void TqvPDRect::SetValues(double ALeft, double ATop, double ARight, double ABottom)
{
    SetLeft(ALeft);
    SetTop(ATop);
    SetRight(ARight);
    SetBottom(ABottom);
}

void TqvPDRect::Assign(TqvObject* Source)
{
    auto* other = dynamic_cast<TqvPDRect*>(Source);
    if (!other || other == this)
        return;
    SetValues(other->FLeft, other->FTop, other->FRight, other->FBottom);
}

std::unique_ptr<TqvPDRect> TqvPDRect::Clone() const
{
    return std::make_unique<TqvPDRect>(FLeft, FTop, FRight, FBottom);
}

} // namespace qv
