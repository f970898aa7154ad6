/*
 * Reads and writes the symbol of a caret annotation in /Sy, with FSymbol keeping the last value so
 * that the property also works without a dictionary.
 */
#include "authoring/PDCaretAnnot.h"

#include "core/PDDictionary.h"
#include "core/PDName.h"

namespace qv {

TqvCaretSymbol TqvPDCaretAnnot::GetCaretSymbol()
{
    if (TqvPDDictionary* dict = Dict()) {
        TqvPDBaseObject* sy = dict->LookUp("Sy");
        FSymbol = sy && sy->IsName() && static_cast<TqvPDName*>(sy)->GetValue() == "P" ? csParagraph : csNone;
    }
    return FSymbol;
}

void TqvPDCaretAnnot::SetCaretSymbol(TqvCaretSymbol Value)
{
    if (TqvPDDictionary* dict = Dict())
        dict->SetKeyValue("Sy", std::make_unique<TqvPDName>(Value == csParagraph ? "P" : "None"));
    FSymbol = Value;
}

} // namespace qv
