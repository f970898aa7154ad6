#include "authoring/PDFormChoiceBox.h"

#include <algorithm>

#include "core/PDArray.h"
#include "core/PDDictionary.h"
#include "core/PDInteger.h"
#include "core/PDString.h"
#include "platform/base/AnsiCodePage.h"

namespace qv {

namespace {

TqvPDArray* OptArray(TqvPDDictionary* Dict)
{
    TqvPDBaseObject* opt = Dict ? Dict->LookUp("Opt") : nullptr;
    return opt && opt->IsArray() ? static_cast<TqvPDArray*>(opt) : nullptr;
}

// A text as a string object: a literal in the ANSI code page when it holds, else UTF-16BE.
std::unique_ptr<TqvPDString> TextString(const WideString& Text)
{
    const AnsiString ansi = WideToAnsi(Text);
    if (AnsiToWide(ansi) == Text)
        return std::make_unique<TqvPDString>(ansi, false);
    return TqvPDString::CreateForHex(Text);
}

std::unique_ptr<TqvPDArray> Pair(const AnsiString& Export, const AnsiString& Display)
{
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
    FOptionsRead = true;
}

void TqvPDFormChoiceBox::FillOptions()
{
    if (FOptionsRead || !Dict())
        return;
    FOptionsRead = true;
    TqvPDArray* opt = OptArray(Dict());
    for (int i = 0; opt && i < opt->GetLength(); ++i) {
        TqvPDBaseObject* entry = opt->Get(i);
        if (entry && entry->IsArray()) {
            auto* pair = static_cast<TqvPDArray*>(entry);
            FExportOptions.push_back(PDTextOf(pair->Get(0)));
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
    FillOptions();
    int position = -1;
    if (TqvPDArray* opt = OptArray(Dict())) {
        position = opt->GetLength();
        opt->Add(Pair(Value, DisplayValue));
        opt->SetIsChanged(true);
        Dict()->SetIsChanged(true);
    }
    FValueList.push_back(AnsiToWide(DisplayValue));
    FExportOptions.push_back(AnsiToWide(Value));
    FOptPosition.push_back(position);
    FOptions.push_back(AnsiToWide(DisplayValue));
    return static_cast<int>(FOptions.size());
}

int TqvPDFormChoiceBox::AddItem(const WideString& Item)
{
    FillOptions();
    int position = -1;
    if (TqvPDArray* opt = OptArray(Dict())) {
        position = opt->GetLength();
        auto pair = std::make_unique<TqvPDArray>(nullptr);
        pair->Add(TextString(Item));
        pair->Add(TextString(Item));
        opt->Add(std::move(pair));
        opt->SetIsChanged(true);
        Dict()->SetIsChanged(true);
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
        const int position = FOptPosition[static_cast<size_t>(Index)];
        TqvPDBaseObject* entry = position >= 0 && position < opt->GetLength() ? opt->Get(position) : nullptr;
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
        FOptPosition.push_back(opt->GetLength());
        opt->Add(std::make_unique<TqvPDString>(AText, false));
        FValueList.push_back(AnsiToWide(AText));
        FExportOptions.push_back(AnsiToWide(AText));
    } else
        return;
    opt->SetIsChanged(true);
    Dict()->SetIsChanged(true);
}

bool TqvPDFormChoiceBox::ReadBit(int Mask, bool& Field)
{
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
    std::vector<size_t> order(FValueList.size());
    for (size_t i = 0; i < order.size(); ++i)
        order[i] = i;
    auto fold = [](char16_t C) { return C >= u'A' && C <= u'Z' ? char16_t(C - u'A' + u'a') : C; };
    auto less = [&](size_t A, size_t B) {
        const WideString &a = FValueList[A], &b = FValueList[B];
        for (size_t i = 0; i < a.size() && i < b.size(); ++i)
            if (fold(a[i]) != fold(b[i]))
                return fold(a[i]) < fold(b[i]);
        if (a.size() != b.size())
            return a.size() < b.size();
        return a < b;
    };
    std::stable_sort(order.begin(), order.end(), less);
    auto reorder = [&](auto& List) {
        if (List.size() != order.size())
            return;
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

void TqvPDFormChoiceBox::WriteValue(const WideString& Value)
{
    TqvPDDictionary* dict = Dict();
    FillOptions();
    const int count = static_cast<int>(FValueList.size());
    if (FFieldType == ftComboBox) {
        for (int i = 0; i < count; ++i)
            if (FValueList[static_cast<size_t>(i)] == Value || FExportOptions[static_cast<size_t>(i)] == Value) {
                SetEntry(dict, "V", TextString(Value));
                SetEntry(dict, "I", std::make_unique<TqvPDInteger>(i));
            }
        return;
    }
    // A list box: one option per line.
    std::vector<WideString> lines;
    WideString line;
    for (size_t i = 0; i < Value.size(); ++i) {
        if (Value[i] == u'\r' || Value[i] == u'\n') {
            lines.push_back(line);
            line.clear();
            if (Value[i] == u'\r' && i + 1 < Value.size() && Value[i + 1] == u'\n')
                ++i;
        } else
            line += Value[i];
    }
    // The value read from an array ends each string with a line break: no empty line follows.
    if (!line.empty() || lines.empty())
        lines.push_back(line);
    auto indexOf = [&](const WideString& Text) {
        auto it = std::find(FValueList.begin(), FValueList.end(), Text);
        return it == FValueList.end() ? -1 : static_cast<int>(it - FValueList.begin());
    };
    if (lines.size() > 1) {
        auto values = std::make_unique<TqvPDArray>(nullptr);
        auto indexes = std::make_unique<TqvPDArray>(nullptr);
        for (const WideString& l : lines)
            if (const int j = indexOf(l); j >= 0) {
                values->Add(TextString(l));
                indexes->Add(std::make_unique<TqvPDInteger>(j));
            }
        SetEntry(dict, "V", std::move(values));
        SetEntry(dict, "I", std::move(indexes));
    } else if (const int i = indexOf(lines.empty() ? Value : lines[0]); i >= 0) {
        SetEntry(dict, "V", TextString(lines[0]));
        SetEntry(dict, "I", std::make_unique<TqvPDInteger>(i));
    }
}

} // namespace qv
