/*
 * Keeps the options of a choice field as parallel lists and uses them to translate between shown
 * texts, stored values and indexes. FillOptions reads /Opt once; adding or editing an option then
 * updates the array, where there is one, and the lists together. A new value is matched by
 * NormalizeValue, which turns it into export values or refuses it, and WriteValue stores the
 * result in /V and /I. Several widgets can share one /Opt, so an edit makes the field above drop
 * its list, and a widget rereads its own when the array's length has changed.
 */
#include "authoring/PDFormChoiceBox.h"

#include <algorithm>

#include "core/PDArray.h"
#include "core/PDDictionary.h"
#include "core/PDInteger.h"
#include "core/PDString.h"
#include "platform/base/AnsiCodePage.h"

namespace qv {

namespace {

TqvPDArray* OptArray(TqvPDDictionary* Dict, TqvPDDictionary** Holder = nullptr)
{
    // A widget of a field with several widgets finds the options on the field above it.
    TqvPDBaseObject* opt =
        Dict ? InheritedFieldEntry(Dict, "Opt", [](const TqvPDBaseObject* V) { return V->IsArray(); }) : nullptr;
    if (!opt || !opt->IsArray())
        return nullptr;
    if (Holder) {
        // The dictionary that holds it: a direct array is written with it, so it is what an
        // edit marks changed.
        *Holder = Dict;
        // Climbs through /Parent until a dictionary's /Opt is the very object found above. The
        // limit of 64 steps ends the walk if the parents form a loop.
        for (int i = 0; i < 64 && *Holder; ++i) {
            if ((*Holder)->LookUp("Opt") == opt)
                break;
            TqvPDBaseObject* parent = (*Holder)->LookUp("Parent");
            *Holder = parent && parent->IsDict() ? static_cast<TqvPDDictionary*>(parent) : nullptr;
        }
        // No holder was found on the way up, so the starting dictionary takes its place.
        if (!*Holder)
            *Holder = Dict;
    }
    return static_cast<TqvPDArray*>(opt);
}

// A value's lines (CR, LF or CR LF end one); a break at the end adds no empty line, as a value
// read from an array ends each string with one.
std::vector<WideString> ValueLines(const WideString& Value)
{
    // "a\r\nb\r" gives "a" and "b". The result has at least one line: an empty value gives a
    // single empty one, so callers that treat empty as nothing chosen must test for it first.
    std::vector<WideString> lines;
    WideString line;
    for (size_t i = 0; i < Value.size(); ++i) {
        if (Value[i] == u'\r' || Value[i] == u'\n') {
            lines.push_back(line);
            line.clear();
            // Steps over the LF of a CR LF pair, which would otherwise add an empty line.
            if (Value[i] == u'\r' && i + 1 < Value.size() && Value[i + 1] == u'\n')
                ++i;
        } else
            line += Value[i];
    }
    if (!line.empty() || lines.empty())
        lines.push_back(line);
    return lines;
}

// A text as a string object, in the encoding text strings are read back in.
std::unique_ptr<TqvPDString> TextString(const WideString& Text)
{
    return TqvPDString::CreateForText(Text);
}

std::unique_ptr<TqvPDArray> Pair(const AnsiString& Export, const AnsiString& Display)
{
    // The export value comes first and the display text second, the order in which FillOptions
    // reads a pair.
    auto pair = std::make_unique<TqvPDArray>(nullptr);
    pair->Add(std::make_unique<TqvPDString>(Export, false));
    pair->Add(std::make_unique<TqvPDString>(Display, false));
    return pair;
}

void SetEntry(TqvPDDictionary* Dict, const char* Key, std::unique_ptr<TqvPDBaseObject> Value)
{
    Dict->SetKeyValue(Key, std::move(Value));
    Dict->SetIsChanged(true);
}

} // namespace

TqvPDFormChoiceBox::TqvPDFormChoiceBox(TqvPDElementDoc* AParentDoc, TqvPDElement* AParentElement,
                                       TqvPDBaseObject* ABaseObject)
    : TqvPDFormField(AParentDoc, AParentElement, ABaseObject)
{
}

TqvPDFormChoiceBox::TqvPDFormChoiceBox()
{
    // There is no /Opt to read for a new field, so its lists start empty and count as read.
    FOptionsRead = true;
}

void TqvPDFormChoiceBox::FillOptions()
{
    if (FOptionsRead || !Dict())
        return;
    FOptionsRead = true;
    TqvPDArray* opt = OptArray(Dict());
    // This is the raw length of /Opt, including entries skipped below, so that it can be compared
    // with the array later.
    FOptLength = opt ? opt->GetLength() : 0;
    // Entries that are neither array nor string are left out of all three lists, which keeps them
    // parallel. For [(A) 7 [(b) (B)]] the display texts are A and B, the export values A and b,
    // and the positions 0 and 2.
    for (int i = 0; opt && i < opt->GetLength(); ++i) {
        TqvPDBaseObject* entry = opt->Get(i);
        if (entry && entry->IsArray()) {
            auto* pair = static_cast<TqvPDArray*>(entry);
            FExportOptions.push_back(PDTextOf(pair->Get(0)));
            // An array with a single element serves as export value and display text alike.
            FValueList.push_back(PDTextOf(pair->GetLength() > 1 ? pair->Get(1) : pair->Get(0)));
        } else if (entry && entry->IsString()) {
            FExportOptions.push_back(PDTextOf(entry));
            FValueList.push_back(FExportOptions.back());
        } else
            continue;
        FOptPosition.push_back(i);
    }
}

WideString TqvPDFormChoiceBox::GetOption(int N)
{
    FillOptions();
    return N >= 0 && N < static_cast<int>(FValueList.size()) ? FValueList[static_cast<size_t>(N)] : WideString();
}

WideString TqvPDFormChoiceBox::GetExportOption(int N)
{
    FillOptions();
    return N >= 0 && N < static_cast<int>(FExportOptions.size()) ? FExportOptions[static_cast<size_t>(N)]
                                                                  : WideString();
}

int TqvPDFormChoiceBox::GetOptionCount()
{
    FillOptions();
    return static_cast<int>(FValueList.size());
}

int TqvPDFormChoiceBox::AddItem(const AnsiString& Item)
{
    return AddItem(Item, Item);
}

int TqvPDFormChoiceBox::AddItem(const AnsiString& DisplayValue, const AnsiString& Value)
{
    // The list must be read before /Opt grows; otherwise the new entry would be read from the
    // array and then appended a second time below.
    FillOptions();
    // Stays -1 when there is no /Opt, which tells SetOption that the option has no array element.
    int position = -1;
    if (TqvPDArray* opt = OptArray(Dict())) {
        // The length before the addition is the index the new pair will have.
        position = opt->GetLength();
        opt->Add(Pair(Value, DisplayValue));
        OptionsEdited(opt);
    }
    FValueList.push_back(AnsiToWide(DisplayValue));
    FExportOptions.push_back(AnsiToWide(Value));
    FOptPosition.push_back(position);
    FOptions.push_back(AnsiToWide(DisplayValue));
    return static_cast<int>(FOptions.size());
}

int TqvPDFormChoiceBox::AddItem(const WideString& Item)
{
    // Read first for the same reason as in the other overload: the entry added below must not be
    // listed twice.
    FillOptions();
    int position = -1;
    if (TqvPDArray* opt = OptArray(Dict())) {
        position = opt->GetLength();
        auto pair = std::make_unique<TqvPDArray>(nullptr);
        pair->Add(TextString(Item));
        pair->Add(TextString(Item));
        opt->Add(std::move(pair));
        OptionsEdited(opt);
    }
    FValueList.push_back(Item);
    FExportOptions.push_back(Item);
    FOptPosition.push_back(position);
    FOptions.push_back(Item);
    return static_cast<int>(FOptions.size());
}

void TqvPDFormChoiceBox::SetOption(int Index, const AnsiString& AText)
{
    FillOptions();
    TqvPDArray* opt = OptArray(Dict());
    if (!opt || Index < 0)
        return;
    if (Index < static_cast<int>(FValueList.size())) {
        // The list index is not the array index once entries were skipped or the list was sorted,
        // so the stored position is used: with positions 0 and 2, option 1 edits element 2.
        const int position = FOptPosition[static_cast<size_t>(Index)];
        TqvPDBaseObject* entry = position >= 0 && position < opt->GetLength() ? opt->Get(position) : nullptr;
        // In a pair only the second element changes, so the export value, and with it any stored
        // /V, still fits. A one-element array gains a second element instead of losing its export
        // value.
        if (entry && entry->IsArray()) {
            auto* pair = static_cast<TqvPDArray*>(entry);
            // The display text is the element the option list reads.
            if (pair->GetLength() > 1)
                pair->SetValue(std::make_unique<TqvPDString>(AText, false), 1);
            else
                pair->Add(std::make_unique<TqvPDString>(AText, false));
            pair->SetIsChanged(true);
        } else if (entry && entry->IsString()) {
            // A plain string is export value and text at once.
            opt->SetValue(std::make_unique<TqvPDString>(AText, false), position);
            FExportOptions[static_cast<size_t>(Index)] = AnsiToWide(AText);
        } else
            return;
        FValueList[static_cast<size_t>(Index)] = AnsiToWide(AText);
    } else if (Index == static_cast<int>(FValueList.size())) {
        // The position is taken before the string is added, while the length still equals the new
        // element's index.
        FOptPosition.push_back(opt->GetLength());
        opt->Add(std::make_unique<TqvPDString>(AText, false));
        FValueList.push_back(AnsiToWide(AText));
        FExportOptions.push_back(AnsiToWide(AText));
    } else
        return;
    OptionsEdited(opt);
}

void TqvPDFormChoiceBox::OptionsEdited(TqvPDArray* Opt)
{
    TqvPDDictionary* holder = nullptr;
    OptArray(Dict(), &holder);
    Opt->SetIsChanged(true);
    // Keeps this widget's own edit from looking like one made elsewhere when NormalizeValue
    // compares lengths.
    FOptLength = Opt->GetLength();
    // Callers get here only after finding an /Opt through Dict(), so it is not null.
    Dict()->SetIsChanged(true);
    if (holder)
        holder->SetIsChanged(true);
    // The field above reads the options again when next asked.
    if (auto* parent = dynamic_cast<TqvPDFormChoiceBox*>(FGroupParent); parent && parent != this)
        parent->DropOptions();
}

void TqvPDFormChoiceBox::DropOptions()
{
    // Without a dictionary the lists are the only copy of the options and could not be read again.
    if (!Dict())
        return;
    FOptionsRead = false;
    FValueList.clear();
    FExportOptions.clear();
    FOptPosition.clear();
}

bool TqvPDFormChoiceBox::ReadBit(int Mask, bool& Field)
{
    // The dictionary's flag takes precedence and refreshes the member; without a dictionary the
    // member is the flag.
    if (Dict())
        Field = FlagBit(Mask);
    return Field;
}

void TqvPDFormChoiceBox::WriteBit(int Mask, bool Value, bool& Field)
{
    Field = Value;
    WriteFlagBit(Mask, Value);
}

bool TqvPDFormChoiceBox::GetIsSortedList() { return ReadBit(FieldFlags::Sort, FIsSortedList); }
void TqvPDFormChoiceBox::SetIsSortedList(bool Value) { WriteBit(FieldFlags::Sort, Value, FIsSortedList); }
void TqvPDFormChoiceBox::SortValueList()
{
    FillOptions();
    // An index list is sorted instead of the texts, so that one order can be applied to all three
    // lists. /Opt itself is not rearranged; the positions move along so that SetOption still finds
    // the right element.
    std::vector<size_t> order(FValueList.size());
    for (size_t i = 0; i < order.size(); ++i)
        order[i] = i;
    auto fold = [](char16_t C) { return C >= u'A' && C <= u'Z' ? char16_t(C - u'A' + u'a') : C; };
    // Compares without case, then puts the shorter text first, then falls back on the plain code
    // units: "b", "a", "A" becomes "A", "a", "b". The last step fixes the order of texts that
    // differ only in case.
    auto less = [&](size_t A, size_t B) {
        const WideString &a = FValueList[A], &b = FValueList[B];
        for (size_t i = 0; i < a.size() && i < b.size(); ++i)
            if (fold(a[i]) != fold(b[i]))
                return fold(a[i]) < fold(b[i]);
        if (a.size() != b.size())
            return a.size() < b.size();
        return a < b;
    };
    // The stable sort keeps options with identical display texts in their previous order, so their
    // export values do not change places.
    std::stable_sort(order.begin(), order.end(), less);
    auto reorder = [&](auto& List) {
        if (List.size() != order.size())
            return;
        // Reads come from a copy because assigning in place would overwrite elements that are
        // still needed.
        auto copy = List;
        for (size_t i = 0; i < order.size(); ++i)
            List[i] = copy[order[i]];
    };
    reorder(FValueList);
    reorder(FExportOptions);
    reorder(FOptPosition);
}

bool TqvPDFormChoiceBox::GetIsMultiSelect() { return ReadBit(FieldFlags::MultiSelect, FIsMultiSelect); }
void TqvPDFormChoiceBox::SetIsMultiSelect(bool Value) { WriteBit(FieldFlags::MultiSelect, Value, FIsMultiSelect); }
bool TqvPDFormChoiceBox::GetIsDoNotSpellCheck() { return ReadBit(FieldFlags::DoNotSpellCheck, FIsDoNotSpellCheck); }
void TqvPDFormChoiceBox::SetIsDoNotSpellCheck(bool Value)
{
    WriteBit(FieldFlags::DoNotSpellCheck, Value, FIsDoNotSpellCheck);
}

int TqvPDFormChoiceBox::OptionOf(const WideString& AText)
{
    FillOptions();
    // All export values are tried before any display text. With export values 1, 2 shown as 2, 1,
    // the text "2" means option 1, not option 0.
    for (size_t i = 0; i < FExportOptions.size(); ++i)
        if (FExportOptions[i] == AText)
            return static_cast<int>(i);
    for (size_t i = 0; i < FValueList.size(); ++i)
        if (FValueList[i] == AText)
            return static_cast<int>(i);
    return -1;
}

WideString TqvPDFormChoiceBox::DisplayOf(const WideString& AValue)
{
    if (AValue.empty())
        return AValue;
    WideString shown;
    for (const WideString& line : ValueLines(AValue)) {
        // With "de" shown as "Germany", the value "de\rxx" becomes "Germany\rxx", as the unknown
        // line passes through unchanged.
        const int i = OptionOf(line);
        if (!shown.empty())
            shown += u'\r';
        shown += i >= 0 && i < static_cast<int>(FValueList.size()) ? FValueList[static_cast<size_t>(i)] : line;
    }
    return shown;
}

std::vector<int> TqvPDFormChoiceBox::ChosenOptions(const WideString& AValue)
{
    std::vector<int> chosen;
    if (AValue.empty())
        return chosen;
    // A line may be an export value or a display text, so two different lines can name the same
    // option; it is listed once. With options a, b, c the value "c\ra\rc" gives 0 and 2.
    for (const WideString& line : ValueLines(AValue))
        if (const int i = OptionOf(line); i >= 0 && std::find(chosen.begin(), chosen.end(), i) == chosen.end())
            chosen.push_back(i);
    std::sort(chosen.begin(), chosen.end());
    return chosen;
}

bool TqvPDFormChoiceBox::NormalizeValue(WideString& Value)
{
    if (!Dict() || Value.empty())
        return true;
    // Another widget of the field may have added options since this one listed them.
    if (TqvPDArray* opt = OptArray(Dict()); opt && FOptionsRead && FOptLength != opt->GetLength())
        DropOptions();
    // A combo's value is looked up as a whole and not split into lines. A text that matches no
    // option is accepted unchanged only when both the Combo and Edit flags are set.
    if (FFieldType == ftComboBox) {
        if (const int i = OptionOf(Value); i >= 0)
            Value = FExportOptions[static_cast<size_t>(i)];
        else
            return FlagBit(FieldFlags::Combo) && FlagBit(FieldFlags::Edit);
        return true;
    }
    const std::vector<WideString> lines = ValueLines(Value);
    // A list without MultiSelect holds one option.
    if (lines.size() > 1 && !FlagBit(FieldFlags::MultiSelect))
        return false;
    // One unknown line refuses the whole value, so a selection is never stored in part.
    for (const WideString& line : lines)
        if (OptionOf(line) < 0)
            return false;
    // Stored in option order, each option once, as /I lists them.
    WideString stored;
    for (const int i : ChosenOptions(Value))
        stored += (stored.empty() ? u"" : u"\r") + FExportOptions[static_cast<size_t>(i)];
    // The caller gets the rewritten value: for options a, b, c shown as A, B, C, "C\rA" becomes
    // "a\rc".
    Value = stored;
    return true;
}

void TqvPDFormChoiceBox::WriteValue(const WideString& Value)
{
    // A dictionary is required here, as the pointer is used without a test.
    TqvPDDictionary* dict = Dict();
    FillOptions();
    if (Value.empty()) {
        // Nothing chosen.
        dict->Remove("V");
        // /I goes together with /V, or the old indexes would still point at a choice.
        dict->Remove("I");
        dict->SetIsChanged(true);
        return;
    }
    // A combo's value is one option or an editable combo's own text (which no /I points at); a
    // list's, its options in option order, each once.
    const std::vector<int> chosen =
        FFieldType == ftComboBox ? std::vector<int>{OptionOf(Value)} : ChosenOptions(Value);
    // No line of a list's value matched an option, so /V and /I stay as they are.
    if (chosen.empty())
        return;
    if (chosen.size() == 1) {
        // The index can be -1 only for a combo, whose single entry comes straight from OptionOf;
        // ChosenOptions leaves unmatched lines out.
        const int i = chosen[0];
        SetEntry(dict, "V", TextString(i >= 0 ? FExportOptions[static_cast<size_t>(i)] : Value));
        if (i >= 0)
            SetEntry(dict, "I", std::make_unique<TqvPDInteger>(i));
        else {
            // Free text has no index, and one left from an earlier choice would contradict the new
            // /V.
            dict->Remove("I");
            dict->SetIsChanged(true);
        }
        return;
    }
    // Both arrays are filled in one loop so that their elements correspond: options 0 and 2 of a,
    // b, c give /V [(a) (c)] and /I [0 2].
    auto values = std::make_unique<TqvPDArray>(nullptr);
    auto indexes = std::make_unique<TqvPDArray>(nullptr);
    for (const int j : chosen) {
        values->Add(TextString(FExportOptions[static_cast<size_t>(j)]));
        indexes->Add(std::make_unique<TqvPDInteger>(j));
    }
    SetEntry(dict, "V", std::move(values));
    SetEntry(dict, "I", std::move(indexes));
}

} // namespace qv
