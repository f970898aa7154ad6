// The choice fields (/FT /Ch): the option list /Opt with display texts and export values, the
// choice flags, and the writing of /V and /I. List and combo boxes derive from it.
#pragma once

#include <vector>

#include "authoring/PDFormField.h"

namespace qv {

class TqvPDArray;

class TqvPDFormChoiceBox : public TqvPDFormField {
public:
    TqvPDFormChoiceBox(TqvPDElementDoc* AParentDoc, TqvPDElement* AParentElement, TqvPDBaseObject* ABaseObject);
    TqvPDFormChoiceBox();

    // Display text and export value of option N (a plain string entry is both) as text; empty
    // out of range.
    WideString GetOption(int N);
    WideString GetExportOption(int N);
    int GetOptionCount();
    // Appends [(Item) (Item)] to /Opt (when the field has one); answers the item's position in
    // the items added plus one.
    int AddItem(const AnsiString& Item);
    // Appends [(Value) (DisplayValue)] to /Opt (when the field has one).
    int AddItem(const AnsiString& DisplayValue, const AnsiString& Value);
    // The same for text in any script, written as text strings.
    int AddItem(const WideString& Item);
    // The display text of option Index (the element GetOption reads); Index equal to the option
    // count appends a new option.
    void SetOption(int Index, const AnsiString& AText);

    // Orders the options (display texts with their export values) by display text in a fixed,
    // locale-free order: ASCII letters without regard to case, then by UTF-16 code unit.
    void SortValueList();
    bool GetIsSortedList();
    void SetIsSortedList(bool Value);
    bool GetIsMultiSelect();
    void SetIsMultiSelect(bool Value);
    bool GetIsDoNotSpellCheck();
    void SetIsDoNotSpellCheck(bool Value);

    // The text a value shows: each line's option display text when the line is an export value
    // (or a display text) of an option, else the line itself; lines joined by carriage returns.
    WideString DisplayOf(const WideString& AValue);
    // The options a value chooses, by index in option order (a line matching no option adds
    // nothing).
    std::vector<int> ChosenOptions(const WideString& AValue);

protected:
    // An option's export value stands for it: a display text given is turned into it. A closed
    // choice (a list, a combo without Edit) takes only its options, an editable combo any text,
    // every choice the empty value (nothing chosen). A field without dictionary takes any value.
    bool NormalizeValue(WideString& Value) override;
    // /V holds the export values (an array for several), /I the chosen options' indexes; the
    // empty value removes both.
    void WriteValue(const WideString& Value) override;
    // The option of a text: the first whose export value is it, else the first whose display
    // text is it; -1 for none.
    int OptionOf(const WideString& AText);
    void FillOptions();
    // Marks an edited /Opt and what holds it changed; the field above drops its option list.
    void OptionsEdited(TqvPDArray* Opt);
    // Forgets the option list read (a field without dictionary keeps its own).
    void DropOptions();
    bool ReadBit(int Mask, bool& Field);
    void WriteBit(int Mask, bool Value, bool& Field);

    bool FIsSortedList = false;
    bool FIsMultiSelect = false;
    bool FIsDoNotSpellCheck = false;
    bool FOptionsRead = false;
    // The /Opt length the option list was read from (or last edited to).
    int FOptLength = 0;
    // Display texts and export values, one per option, and each option's position in /Opt
    // (-1 for an option the field has no /Opt entry for).
    std::vector<WideString> FValueList;
    std::vector<WideString> FExportOptions;
    std::vector<int> FOptPosition;
    // The display texts of the items added.
    std::vector<WideString> FOptions;
};

} // namespace qv
