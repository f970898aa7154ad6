#include "graphics/PDGState.h"

#include <algorithm>
#include <iterator>

#include "core/PDArray.h"
#include "core/PDDictionary.h"
#include "core/PDName.h"

namespace qv {

TqvPDGState::TqvPDGState(TqvPDElementDoc* AParentDoc, TqvPDElement* AParentElement, TqvPDBaseObject* ABaseObject,
                         const AnsiString& ATag)
    : TqvPDElement(AParentDoc, AParentElement, ABaseObject), FTag(ATag)
{
}

TqvPDBaseObject* TqvPDGState::LookUp(const char* Key) const
{
    if (!FBaseObject || !FBaseObject->IsDict())
        return nullptr;
    // /CA and /ca are different entries: the dictionary's second, case-blind search must not
    // give the stroke opacity for the fill opacity.
    auto* dict = static_cast<TqvPDDictionary*>(FBaseObject);
    for (int i = dict->GetLength() - 1; i >= 0; --i)
        if (dict->GetKey(i) == Key)
            return dict->GetValue(i);
    return nullptr;
}

double TqvPDGState::GetStrokeAlpha()
{
    if (FStrokeAlpha == -1)
        if (TqvPDBaseObject* value = LookUp("CA"); value && value->IsNumber())
            FStrokeAlpha = value->GetNumberValue();
    return FStrokeAlpha;
}

double TqvPDGState::GetNonStrokeAlpha()
{
    if (FNonStrokeAlpha == -1)
        if (TqvPDBaseObject* value = LookUp("ca"); value && value->IsNumber())
            FNonStrokeAlpha = value->GetNumberValue();
    return FNonStrokeAlpha;
}

int TqvPDGState::GetBlendMode()
{
    static const char* const kNames[] = {"Normal",   "Multiply",   "Screen",    "Overlay",
                                         "Darken",   "Lighten",    "ColorDodge", "ColorBurn",
                                         "HardLight", "SoftLight", "Difference", "Exclusion"};
    auto modeOf = [](const TqvPDBaseObject* V) {
        if (V && V->IsName())
            for (int i = 0; i < int(std::size(kNames)); ++i)
                if (static_cast<const TqvPDName*>(V)->GetValue() == kNames[i])
                    return i;
        return -1;
    };
    TqvPDBaseObject* value = LookUp("BM");
    if (!value)
        return -1;
    if (value->IsArray()) {
        auto* array = static_cast<TqvPDArray*>(value);
        for (int i = 0; i < array->GetLength(); ++i)
            if (const int mode = modeOf(array->Get(i)); mode >= 0)
                return mode;
        return 0;
    }
    return std::max(modeOf(value), 0);
}

TqvPDBaseObject* TqvPDGState::GetSMask()
{
    if (!FSMask)
        if (TqvPDBaseObject* value = LookUp("SMask"); value && value->IsDict())
            FSMask = value;
    return FSMask;
}

} // namespace qv
