/*
 * Ties the checked state of a box to the names of its appearance states. The names are gathered
 * once, from the field's own /AP /N or from those of its kids, and serve both for checking the box
 * and for interpreting a value given as text. NormalizeValue turns such a text into the spelling
 * of a known state, and WriteValue stores it as a name with that state's own bytes. SetIsChecked
 * writes the state keys itself and, for a grouped box, first clears the boxes of the same name on
 * the page.
 */
#include "authoring/PDFormCheckBox.h"

#include <algorithm>

#include "core/PDArray.h"
#include "core/PDDictionary.h"
#include "core/PDName.h"
#include "core/PDString.h"
#include "graphics/PDPage.h"

namespace qv {

namespace {

// Indexed by TqvSelectionSymbol, so the order must follow the enum: csCheck gives "4", csStar
// gives "H".
constexpr const char* kSymbolChars[] = {"4", "l", "6", "u", "n", "H"};

void PutName(TqvPDDictionary* Dict, const char* Key, const AnsiString& Value)
{
    Dict->SetKeyValue(Key, std::make_unique<TqvPDName>(Value));
    Dict->SetIsChanged(true);
}

} // namespace

// A null dictionary, or one without /AP or /N, adds nothing. Names are appended to what Out
// already holds, and duplicates are kept.
void AppendStateNames(TqvPDDictionary* Dict, std::vector<AnsiString>& Out, bool SkipOff)
{
    TqvPDDictionary* ap = Dict ? FieldDictOf(Dict->LookUp("AP")) : nullptr;
    TqvPDDictionary* n = ap ? FieldDictOf(ap->LookUp("N")) : nullptr;
    if (!n)
        return;
    for (int i = 0; i < n->GetLength(); ++i)
        if (!SkipOff || n->GetKey(i) != "Off")
            Out.push_back(n->GetKey(i));
}

bool StateNamesMatch(const WideString& A, const WideString& B)
{
    auto fold = [](char16_t C) { return C >= u'A' && C <= u'Z' ? char16_t(C - u'A' + u'a') : C; };
    // The sizes are compared first because std::equal reads as many characters from B as A has.
    // Only A to Z are folded: "YES" matches "yes", but accented letters must be identical.
    return A.size() == B.size() && std::equal(A.begin(), A.end(), B.begin(),
                                              [&](char16_t X, char16_t Y) { return fold(X) == fold(Y); });
}

AnsiString StateNameBytes(const std::vector<AnsiString>& States, const WideString& Text)
{
    // The comparison is exact, unlike StateNamesMatch. Returning the stored bytes keeps the
    // written name identical to the key in /AP /N, even where encoding the text anew would give
    // other bytes.
    for (const AnsiString& state : States)
        if (PDNameText(state) == Text)
            return state;
    return PDNameBytes(Text);
}

AnsiString SelectionSymbolChar(TqvSelectionSymbol Symbol)
{
    return kSymbolChars[Symbol];
}

std::optional<TqvSelectionSymbol> SelectionSymbolOf(const AnsiString& Char)
{
    // The table holds only "6" for a cross, so "8" is handled apart. A symbol read from "8" is
    // therefore written back as "6".
    if (Char == "8")
        return csCross;
    for (int i = 0; i < 6; ++i)
        if (Char == kSymbolChars[i])
            return static_cast<TqvSelectionSymbol>(i);
    return std::nullopt;
}

TqvPDFormCheckBox::TqvPDFormCheckBox(TqvPDElementDoc* AParentDoc, TqvPDElement* AParentElement,
                                     TqvPDBaseObject* ABaseObject)
    : TqvPDFormField(AParentDoc, AParentElement, ABaseObject)
{
    FFieldType = ftCheckBox;
}

TqvPDFormCheckBox::TqvPDFormCheckBox()
{
    FFieldType = ftCheckBox;
    FOptionsRead = true;
}

std::unique_ptr<TqvPDFormField> TqvPDFormCheckBox::Clone()
{
    return std::make_unique<TqvPDFormCheckBox>();
}

void TqvPDFormCheckBox::FillOptions()
{
    TqvPDDictionary* dict = Dict();
    // Without a dictionary the read mark stays unset, so the names can still be read later.
    if (FOptionsRead || !dict)
        return;
    FOptionsRead = true;
    // An /AP on the field itself settles the list, and the kids are then not consulted.
    if (dict->LookUp("AP")) {
        AppendStateNames(dict, FOption, false);
        return;
    }
    if (TqvPDBaseObject* kids = dict->LookUp("Kids"); kids && kids->IsArray()) {
        auto* list = static_cast<TqvPDArray*>(kids);
        // The kids' names are strung together without removing repeats: two widgets with Off, A
        // and Off, B give Off, A, Off, B, which is an option count of 4.
        for (int i = 0; i < list->GetLength(); ++i)
            AppendStateNames(FieldDictOf(list->Get(i)), FOption, false);
    }
}

WideString TqvPDFormCheckBox::GetOption(int N)
{
    FillOptions();
    return N >= 0 && N < static_cast<int>(FOption.size()) ? PDNameText(FOption[static_cast<size_t>(N)]) : WideString();
}

int TqvPDFormCheckBox::GetOptionCount()
{
    FillOptions();
    return static_cast<int>(FOption.size());
}

bool TqvPDFormCheckBox::GetIsChecked()
{
    TqvPDDictionary* dict = Dict();
    if (!dict)
        return FIsChecked;
    // The field's value decides first, and any text but "Off" means checked. /AS is asked only
    // when the value is empty; if that is no name either, the last known state stands.
    const WideString value = GetValue();
    if (!value.empty())
        FIsChecked = value != u"Off";
    else if (TqvPDBaseObject* as = dict->LookUp("AS"); as && as->IsName())
        FIsChecked = static_cast<TqvPDName*>(as)->GetValue() != "Off";
    return FIsChecked;
}

void TqvPDFormCheckBox::SetIsChecked(bool Value)
{
    FIsChecked = Value;
    TqvPDDictionary* dict = Dict();
    if (dict && Value) {
        auto* page = dynamic_cast<TqvPDPage*>(GetPage());
        if (FGroupParent && page && !FLockValueBroadcast) {
            const AnsiString name = GetFieldName();
            // Form fields of a page are numbered from 1 to the count inclusive.
            for (int i = 1; i <= page->GetFormFieldCount(); ++i) {
                auto* other = dynamic_cast<TqvPDFormCheckBox*>(page->GetFormField(i));
                // An object that shares this dictionary is skipped too, since clearing it would
                // write Off into the box being checked.
                if (!other || other == this || other->Dict() == dict || other->GetFieldName() != name)
                    continue;
                // While the lock is set, the other box cannot start a round of its own, for
                // instance when its OnValueChange handler checks it again.
                other->FLockValueBroadcast = true;
                other->SetIsChecked(false);
                other->FLockValueBroadcast = false;
            }
        }
        if (GetOptionCount() > 0) {
            // The first name other than "Off" is taken as the on state: with Off and Yes, the keys
            // /AS, /V and /DV all become /Yes.
            AnsiString on;
            for (const AnsiString& option : FOption)
                if (option != "Off") {
                    on = option;
                    break;
                }
            if (!on.empty()) {
                for (const char* key : {"AS", "V", "DV"})
                    PutName(dict, key, on);
                if (TqvPDBaseObject* kids = dict->LookUp("Kids"); kids && kids->IsArray()) {
                    auto* list = static_cast<TqvPDArray*>(kids);
                    // A kid has only those keys overwritten that it already carries, so a widget
                    // with /AS alone gains no /V or /DV.
                    for (int i = 0; i < list->GetLength(); ++i)
                        if (TqvPDDictionary* kid = FieldDictOf(list->Get(i)))
                            for (const char* key : {"AS", "V", "DV"})
                                if (kid->LookUp(key))
                                    PutName(kid, key, on);
                }
            }
        } else
            for (const char* key : {"AS", "V", "DV"})
                PutName(dict, key, PDNameBytes(GetFieldNameText()));
    } else if (dict) {
        for (const char* key : {"AS", "V", "DV"})
            PutName(dict, key, "Off");
        SetValue(u"Off");
    }
    // Runs on every call, even when the state did not change, and also for each box cleared by the
    // loop above.
    if (OnValueChange)
        OnValueChange(this);
}

bool TqvPDFormCheckBox::NormalizeValue(WideString& Value)
{
    if (!Dict())
        return true;
    FillOptions();
    // Without states the box is checked under a name made of the value.
    if (Value == u"Off" || FOption.empty())
        return true;
    // The box's own names are tried before the usual words, so a box with a state named "1" or
    // "True" gets exactly that state. "yes" becomes "Yes" when that is the state's spelling.
    for (const AnsiString& option : FOption)
        if (StateNamesMatch(PDNameText(option), Value)) {
            Value = PDNameText(option);
            return true;
        }
    // The usual words for "checked" select the box's own on state.
    if (StateNamesMatch(Value, u"on") || StateNamesMatch(Value, u"true") || Value == u"1")
        for (const AnsiString& option : FOption)
            if (option != "Off") {
                Value = PDNameText(option);
                return true;
            }
    // No state fits, so the value is refused: with states Off and Choice1, "on" becomes "Choice1"
    // while "maybe" ends here.
    return false;
}

void TqvPDFormCheckBox::WriteValue(const WideString& Value)
{
    // The pointer is used without a test, so this may be called only on a field with a dictionary.
    TqvPDDictionary* dict = Dict();
    // The value is a state's text: the state is written with its own bytes.
    FillOptions();
    const AnsiString text = StateNameBytes(FOption, Value);
    // A field with widget kids: /V on the field, and each widget shows the value when it has
    // that state, else Off.
    if (TqvPDBaseObject* kids = dict->LookUp("Kids"); kids && kids->IsArray() && !dict->LookUp("AP")) {
        auto* list = static_cast<TqvPDArray*>(kids);
        for (int i = 0; i < list->GetLength(); ++i)
            if (TqvPDDictionary* kid = FieldDictOf(list->Get(i)); kid && kid->LookUp("AP")) {
                std::vector<AnsiString> states;
                // "Off" is left out of the list, but the result is the same: a value of Off is not
                // found and falls back to "Off". With widgets A and B and the value B, the first
                // gets /AS /Off and the second /AS /B.
                AppendStateNames(kid, states, true);
                const bool has = std::find(states.begin(), states.end(), text) != states.end();
                PutName(kid, "AS", has ? text : AnsiString("Off"));
            }
        PutName(dict, "V", text);
        return;
    }
    // One dictionary serves as field and widget here, so the shown state and the value are written
    // together. /DV is not touched, unlike in SetIsChecked.
    PutName(dict, "AS", text);
    PutName(dict, "V", text);
}

TqvSelectionSymbol TqvPDFormCheckBox::GetSymbol()
{
    TqvPDDictionary* dict = Dict();
    if (!dict)
        return FSymbol;
    TqvPDDictionary* mk = nullptr;
    if (TqvPDBaseObject* kids = dict->LookUp("Kids"); kids && kids->IsArray()) {
        // For a field with kids the first widget speaks for all of them.
        TqvPDDictionary* kid = FieldDictOf(static_cast<TqvPDArray*>(kids)->Get(0));
        mk = kid ? FieldDictOf(kid->LookUp("MK")) : nullptr;
    } else
        mk = FieldDictOf(dict->LookUp("MK"));
    // A missing or unknown character leaves the symbol last set or read.
    if (TqvPDBaseObject* ca = mk ? mk->LookUp("CA") : nullptr)
        if (auto symbol = SelectionSymbolOf(PDBytesOf(ca)))
            FSymbol = *symbol;
    return FSymbol;
}

void TqvPDFormCheckBox::SetSymbol(TqvSelectionSymbol Value)
{
    // The member is set first, so the symbol is kept even when no /MK is available to write to.
    FSymbol = Value;
    if (TqvPDDictionary* mk = OwnMK(true)) {
        mk->SetKeyValue("CA", std::make_unique<TqvPDString>(SelectionSymbolChar(Value), false));
        mk->SetIsChanged(true);
    }
}

} // namespace qv
