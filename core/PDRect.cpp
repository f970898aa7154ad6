#include "core/PDRect.h"

#include <cmath>
#include <memory>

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

// Tied to no array, so nothing is written back.
TqvPDRect::TqvPDRect(double ALeft, double ATop, double ARight, double ABottom)
    : FLeft(ALeft), FTop(ATop), FRight(ARight), FBottom(ABottom), FIsValid(true)
{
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
        // A whole number stays an integer; anything else becomes a real, so no side is rounded.
        if (std::isfinite(Value) && Value == std::trunc(Value) && std::abs(Value) < 9.2e18)
            static_cast<TqvPDInteger*>(element)->SetValue(static_cast<int64_t>(Value));
        else if (std::isfinite(Value))
            FBaseObject->SetValue(std::make_unique<TqvPDReal>(Value), Index);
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
