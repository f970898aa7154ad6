/*
 * Reads and writes a stamp's /Name through a field that is filled from the dictionary only while
 * empty. Without a dictionary, setting a name changes the field alone.
 */
#include "authoring/PDRubberStampAnnot.h"

#include "core/PDDictionary.h"
#include "core/PDName.h"

namespace qv {

AnsiString TqvPDRubberStampAnnot::GetStampName()
{
    if (TqvPDDictionary* dict = Dict(); dict && FStampName.empty())
        if (TqvPDBaseObject* name = dict->LookUp("Name"); name && name->IsName())
            FStampName = static_cast<TqvPDName*>(name)->GetValue();
    return FStampName;
}

void TqvPDRubberStampAnnot::SetStampName(const AnsiString& Value)
{
    if (TqvPDDictionary* dict = Dict())
        dict->SetKeyValue("Name", std::make_unique<TqvPDName>(Value));
    FStampName = Value;
}

} // namespace qv
