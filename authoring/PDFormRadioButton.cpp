/*
 * Presents the widgets of a radio group as an indexed list and keeps the selection in step across
 * them. The list is built from /Kids on first use, so the methods that work on FItems call
 * FillItems first. An entry pairs a widget with the name of its on state, and a selection is
 * written by giving the widgets their /AS and the field its /V. State names are kept as stored
 * bytes and converted where they meet text values. Without a dictionary the members hold the
 * state.
 */
#include "authoring/PDFormRadioButton.h"

#include "core/PDArray.h"
#include "core/PDDictionary.h"
#include "core/PDName.h"
#include "core/PDString.h"

namespace qv {

namespace {

void PutName(TqvPDDictionary* Dict, const char* Key, const AnsiString& Value)
{
    Dict->SetKeyValue(Key, std::make_unique<TqvPDName>(Value));
    Dict->SetIsChanged(true);
}

TqvPDArray* KidsOf(TqvPDDictionary* Dict)
{
    // A missing dictionary, a missing /Kids and a /Kids of another kind all give nullptr, so
    // callers need just one test.
    TqvPDBaseObject* kids = Dict ? Dict->LookUp("Kids") : nullptr;
    return kids && kids->IsArray() ? static_cast<TqvPDArray*>(kids) : nullptr;
}

} // namespace

TqvPDFormRadioButton::TqvPDFormRadioButton(TqvPDElementDoc* AParentDoc, TqvPDElement* AParentElement,
                                           TqvPDBaseObject* ABaseObject)
    : TqvPDFormField(AParentDoc, AParentElement, ABaseObject)
{
    FFieldType = ftRadio;
}

TqvPDFormRadioButton::TqvPDFormRadioButton()
{
    FFieldType = ftRadio;
    // With no /Kids to read, the list counts as read: it holds what AddRadioItem puts there, even
    // if a dictionary is attached later.
    FItemsRead = true;
}

TqvPDFormRadioButton::~TqvPDFormRadioButton() = default;

std::unique_ptr<TqvPDFormField> TqvPDFormRadioButton::Clone()
{
    return std::make_unique<TqvPDFormRadioButton>();
}

void TqvPDFormRadioButton::FillItems()
{
    TqvPDDictionary* dict = Dict();
    if (FItemsRead || !dict)
        return;
    // Set after the dictionary check, so a call without a dictionary does not freeze an empty
    // list. Kids that join /Kids after this point are not picked up.
    FItemsRead = true;
    TqvPDArray* kids = KidsOf(dict);
    for (int i = 0; kids && i < kids->GetLength(); ++i) {
        TqvPDDictionary* kid = FieldDictOf(kids->Get(i));
        // /P is optional in a widget: a kid with /Subtype /Widget or appearances counts too.
        TqvPDBaseObject* subtype = kid ? kid->LookUp("Subtype") : nullptr;
        const bool widget = kid && (FieldDictOf(kid->LookUp("P")) || FieldDictOf(kid->LookUp("AP")) ||
                                    (subtype && subtype->IsName() &&
                                     static_cast<TqvPDName*>(subtype)->GetValue() == "Widget"));
        if (!widget)
            continue;
        TItem item;
        item.Item = std::make_unique<TqvPDRadioItem>(FParentDoc, this, kid);
        // The position counts skipped kids too: if /Kids holds a plain field and then a widget,
        // the widget is item 0 with Kid 1.
        item.Kid = i;
        TqvPDDictionary* ap = FieldDictOf(kid->LookUp("AP"));
        // The on state is the first key of /AP /N other than Off: the keys Off and Choice1 give
        // Choice1. Without such a key OnState stays empty, and the item is listed all the same.
        if (TqvPDDictionary* n = ap ? FieldDictOf(ap->LookUp("N")) : nullptr)
            for (int k = 0; k < n->GetLength(); ++k)
                if (n->GetKey(k) != "Off") {
                    item.OnState = n->GetKey(k);
                    break;
                }
        FItems.push_back(std::move(item));
    }
}

TqvPDFormRadioButton* TqvPDFormRadioButton::OptionSource()
{
    FillItems();
    // One widget of a group has no items of its own: the group's states are its choices.
    if (FItems.empty() && !KidsOf(Dict()))
        if (auto* group = dynamic_cast<TqvPDFormRadioButton*>(FGroupParent); group && group != this)
            return group;
    return this;
}

WideString TqvPDFormRadioButton::GetOption(int N)
{
    if (TqvPDFormRadioButton* group = OptionSource(); group != this)
        return group->GetOption(N);
    return N >= 0 && N < static_cast<int>(FItems.size()) ? PDNameText(FItems[static_cast<size_t>(N)].OnState)
                                                          : WideString();
}

int TqvPDFormRadioButton::GetOptionCount()
{
    if (TqvPDFormRadioButton* group = OptionSource(); group != this)
        return group->GetOptionCount();
    return static_cast<int>(FItems.size());
}

int TqvPDFormRadioButton::GetItemCount()
{
    // Counts this button's own widgets and does not turn to the group as GetOptionCount does, so
    // one widget of a group of three can answer 0 here and 3 there.
    FillItems();
    return static_cast<int>(FItems.size());
}

TqvPDRadioItem* TqvPDFormRadioButton::GetRadioItem(int AIndex)
{
    FillItems();
    if (AIndex < 0 || AIndex >= static_cast<int>(FItems.size()))
        return nullptr;
    return FItems[static_cast<size_t>(AIndex)].Item.get();
}

int TqvPDFormRadioButton::AddRadioItem(std::unique_ptr<TqvPDRadioItem> ARadioItem)
{
    // The kids are read first so that the new item follows them. ARadioItem must not be null, and
    // its value is taken before ownership moves into the list.
    FillItems();
    TItem item;
    item.OnState = PDNameBytes(ARadioItem->GetValue());
    item.Item = std::move(ARadioItem);
    FItems.push_back(std::move(item));
    return static_cast<int>(FItems.size()) - 1;
}

void TqvPDFormRadioButton::SetItemState(int Index, const AnsiString& State)
{
    FillItems();
    TqvPDDictionary* dict = Dict();
    if (!dict || Index < 0 || Index >= static_cast<int>(FItems.size()))
        return;
    // The widget is reached through the item, not through its Kid position, so added items, whose
    // Kid is -1, work too once they have a dictionary.
    TqvPDDictionary* kid = FieldDictOf(FItems[static_cast<size_t>(Index)].Item->GetBaseObject());
    if (!kid)
        return;
    // A widget without /AS gets one: readers would otherwise pick a state of their own.
    if (TqvPDBaseObject* as = kid->LookUp("AS"); !as || !as->IsName() || static_cast<TqvPDName*>(as)->GetValue() != State)
        PutName(kid, "AS", State);
    // Off leaves /V and /DV alone, so a loop that turns the remaining widgets off does not
    // overwrite the value just written for the chosen one.
    if (State != "Off") {
        PutName(dict, "V", State);
        PutName(dict, "DV", State);
    }
}

int TqvPDFormRadioButton::GetSelectedItemIndex()
{
    // A new button (no dictionary yet) answers the index it was given.
    if (!Dict())
        return FSelectedItemIndex;
    // Worked out afresh from the field's value on each call: the first item whose on state reads
    // the same wins, and -1 means that none does.
    FSelectedItemIndex = -1;
    const WideString value = GetValue();
    FillItems();
    for (int i = 0; i < static_cast<int>(FItems.size()); ++i)
        if (PDNameText(FItems[static_cast<size_t>(i)].OnState) == value) {
            FSelectedItemIndex = i;
            break;
        }
    return FSelectedItemIndex;
}

void TqvPDFormRadioButton::SetSelectedItemIndex(int Value)
{
    FillItems();
    if (Dict())
        for (int i = 0; i < static_cast<int>(FItems.size()); ++i)
            SetItemState(i, i == Value ? FItems[static_cast<size_t>(i)].OnState : AnsiString("Off"));
    // Kept for a button without a dictionary, where GetSelectedItemIndex returns this member as it
    // is.
    FSelectedItemIndex = Value;
}

std::vector<AnsiString> TqvPDFormRadioButton::StateNames()
{
    FillItems();
    std::vector<AnsiString> states;
    // Items without an on state are skipped, so a position in this list need not be an item index.
    for (const TItem& item : FItems)
        if (!item.OnState.empty())
            states.push_back(item.OnState);
    // A radio widget that is its own field: the states of its own appearance.
    if (!KidsOf(Dict()))
        AppendStateNames(Dict(), states, true);
    return states;
}

bool TqvPDFormRadioButton::NormalizeValue(WideString& Value)
{
    if (!Dict() || Value == u"Off")
        return true;
    // An exact match anywhere in the list goes before one found by StateNamesMatch, hence two
    // passes. The second replaces Value by the state's own text, which WriteValue can turn back
    // into the stored bytes.
    const std::vector<AnsiString> states = StateNames();
    for (const AnsiString& state : states)
        if (PDNameText(state) == Value)
            return true;
    for (const AnsiString& state : states)
        if (StateNamesMatch(PDNameText(state), Value)) {
            Value = PDNameText(state);
            return true;
        }
    return false;
}

void TqvPDFormRadioButton::WriteValue(const WideString& Value)
{
    TqvPDDictionary* dict = Dict();
    // "Off" is taken without reading the states: the widgets are read here, so that each of
    // them goes off.
    FillItems();
    // The value is a state's text: the state is written with its own bytes.
    const AnsiString text = Value == u"Off" ? AnsiString("Off") : StateNameBytes(StateNames(), Value);
    // Every widget whose on state is the value is on (widgets in unison), every other off.
    int selected = -1;
    for (int i = 0; i < static_cast<int>(FItems.size()); ++i) {
        const bool on = text != "Off" && FItems[static_cast<size_t>(i)].OnState == text;
        SetItemState(i, on ? text : AnsiString("Off"));
        // The first match is remembered: with on states A, B, A and the value A, items 0 and 2 go
        // on and the index is 0.
        if (on && selected < 0)
            selected = i;
    }
    FSelectedItemIndex = selected;
    // A field that is its own widget has no kids for the loop to switch, so its own /AS is set
    // here.
    if (!KidsOf(dict) && dict->LookUp("AP"))
        PutName(dict, "AS", text);
    // Needed for Off as well, which SetItemState does not store in /V.
    PutName(dict, "V", text);
}

bool TqvPDFormRadioButton::GetAtleastOneSelectedItem()
{
    if (Dict())
        FAtleastOneSelectedItem = FlagBit(FieldFlags::NoToggleToOff);
    return FAtleastOneSelectedItem;
}

void TqvPDFormRadioButton::SetAtleastOneSelectedItem(bool Value)
{
    FAtleastOneSelectedItem = Value;
    WriteFlagBit(FieldFlags::NoToggleToOff, Value);
}

TqvSelectionSymbol TqvPDFormRadioButton::GetSymbol()
{
    // The circle is the answer unless the first kid's /MK /CA holds a character that
    // SelectionSymbolOf recognises.
    FSymbol = csCircle;
    if (TqvPDArray* kids = KidsOf(Dict()))
        if (TqvPDDictionary* kid = FieldDictOf(kids->Get(0)))
            if (TqvPDDictionary* mk = FieldDictOf(kid->LookUp("MK")))
                if (TqvPDBaseObject* ca = mk->LookUp("CA"))
                    if (auto symbol = SelectionSymbolOf(PDBytesOf(ca)))
                        FSymbol = *symbol;
    return FSymbol;
}

void TqvPDFormRadioButton::SetSymbol(TqvSelectionSymbol Value)
{
    FSymbol = Value;
    if (TqvPDDictionary* mk = OwnMK(true)) {
        mk->SetKeyValue("CA", std::make_unique<TqvPDString>(SelectionSymbolChar(Value), false));
        mk->SetIsChanged(true);
    }
}

void TqvPDFormRadioButton::SetTransparent(bool Value)
{
    FTransparent = Value;
    FillItems();
    if (Value)
        for (TItem& item : FItems)
            item.Item->TqvPDFormField::SetTransparent(true);
    MarkNeedAppearances();
}

} // namespace qv
