#include "core/PDViewerPreference.h"

#include "core/PDBoolean.h"
#include "core/PDDictionary.h"

namespace qv {

TqvPDViewerPref::TqvPDViewerPref(TqvPDElementDoc* AParentDoc, TqvPDElement* AParentElement, TqvPDBaseObject* ABaseObject)
    : TqvPDElement(AParentDoc, AParentElement, ABaseObject)
{
}

bool TqvPDViewerPref::Get(int& Cache, const char* Key)
{
    if (Cache == -1) {
        Cache = 0;
        if (FBaseObject && FBaseObject->IsDict()) {
            TqvPDBaseObject* v = static_cast<TqvPDDictionary*>(FBaseObject)->LookUp(Key);
            if (v && v->IsBoolean() && static_cast<TqvPDBoolean*>(v)->GetValue())
                Cache = 1;
        }
    }
    return Cache == 1;
}

void TqvPDViewerPref::Set(int& Cache, const char* Key, bool Value)
{
    if (!FBaseObject || !FBaseObject->IsDict())
        return;
    auto* dict = static_cast<TqvPDDictionary*>(FBaseObject);
    TqvPDBaseObject* v = dict->LookUp(Key);
    if (v && v->IsBoolean()) {
        static_cast<TqvPDBoolean*>(v)->SetBool(Value);
        v->SetIsChanged(true);
        dict->SetIsChanged(true);
    } else
        dict->SetKeyValue(Key, std::make_unique<TqvPDBoolean>(Value));
    // A direct dictionary is written only with the object holding it (the catalog): an
    // incremental save would drop the change otherwise.
    if (dict->IsDirect() && FParentElement && FParentElement->GetBaseObject())
        FParentElement->GetBaseObject()->SetIsChanged(true);
    Cache = Value ? 1 : 0;
}

} // namespace qv
