#include "graphics/PDGState.h"

#include "core/PDDictionary.h"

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

TqvPDBaseObject* TqvPDGState::GetSMask()
{
    if (!FSMask)
        if (TqvPDBaseObject* value = LookUp("SMask"); value && value->IsDict())
            FSMask = value;
    return FSMask;
}

} // namespace qv
