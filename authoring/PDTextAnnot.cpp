/*
 * Gives access to the open flag and the state texts of a note. The dictionary entry wins over the
 * member on reading, and writing sets both, so a note without a dictionary still remembers its
 * values.
 */
#include "authoring/PDTextAnnot.h"

#include "core/PDBoolean.h"
#include "core/PDDictionary.h"
#include "core/PDModelException.h"
#include "core/PDString.h"
#include "platform/base/AnsiCodePage.h"

namespace qv {

bool TqvPDTextAnnot::GetOpen()
{
    if (TqvPDDictionary* dict = Dict())
        if (TqvPDBaseObject* open = dict->LookUp("Open")) {
            // The type test must come before the cast, which is unchecked.
            if (!open->IsBoolean())
                throw PDModelException::ExBadAnnot();
            FOpen = static_cast<TqvPDBoolean*>(open)->GetValue();
        }
    return FOpen;
}

void TqvPDTextAnnot::SetOpen(bool Value)
{
    if (TqvPDDictionary* dict = Dict())
        dict->SetKeyValue("Open", std::make_unique<TqvPDBoolean>(Value));
    FOpen = Value;
}

// Field is both fallback and cache: an entry found overwrites it, a missing one leaves the last
// value read or set as the answer.
AnsiString TqvPDTextAnnot::ReadString(const char* Key, AnsiString& Field)
{
    if (TqvPDDictionary* dict = Dict())
        if (TqvPDBaseObject* value = dict->LookUp(Key)) {
            if (!value->IsString())
                throw PDModelException::ExBadAnnot();
            Field = WideToAnsi(PDTextOf(value));
        }
    return Field;
}

void TqvPDTextAnnot::WriteString(const char* Key, const AnsiString& Value, AnsiString& Field)
{
    if (TqvPDDictionary* dict = Dict())
        dict->SetKeyValue(Key, std::make_unique<TqvPDString>(Value, false));
    // Done even without a dictionary; otherwise the next ReadString would return the old text.
    Field = Value;
}

AnsiString TqvPDTextAnnot::GetState()
{
    return ReadString("State", FState);
}

void TqvPDTextAnnot::SetState(const AnsiString& Value)
{
    WriteString("State", Value, FState);
}

AnsiString TqvPDTextAnnot::GetStateModel()
{
    return ReadString("StateModel", FStateModel);
}

void TqvPDTextAnnot::SetStateModel(const AnsiString& Value)
{
    WriteString("StateModel", Value, FStateModel);
}

} // namespace qv
