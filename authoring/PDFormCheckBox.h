// The check box (/FT /Btn without the Radio and Pushbutton bits): the appearance state names,
// the checked state through /AS, /V and /DV, and the ZapfDingbats symbol of /MK /CA.
#pragma once

#include <optional>
#include <vector>

#include "authoring/PDFormField.h"

namespace qv {

enum TqvSelectionSymbol { csCheck, csCircle, csCross, csDiamond, csSquare, csStar };

// The /MK /CA character of a symbol, and the symbol of a character ("6" and "8" are crosses).
AnsiString SelectionSymbolChar(TqvSelectionSymbol Symbol);
std::optional<TqvSelectionSymbol> SelectionSymbolOf(const AnsiString& Char);
// The appearance state names of a widget (the keys of its /AP /N), in dictionary order.
void AppendStateNames(TqvPDDictionary* Dict, std::vector<AnsiString>& Out, bool SkipOff);
// State names as text (PDNameText), their ASCII letters compared without case.
bool StateNamesMatch(const WideString& A, const WideString& B);
// The bytes of the first of States whose name reads as Text, else Text made a name (PDNameBytes).
AnsiString StateNameBytes(const std::vector<AnsiString>& States, const WideString& Text);

class TqvPDFormCheckBox : public TqvPDFormField {
public:
    TqvPDFormCheckBox(TqvPDElementDoc* AParentDoc, TqvPDElement* AParentElement, TqvPDBaseObject* ABaseObject);
    TqvPDFormCheckBox();

    std::unique_ptr<TqvPDFormField> Clone() override;

    // State name N as text (the keys of /AP /N, "Off" included; of the kids without /AP); empty
    // out of range.
    WideString GetOption(int N);
    int GetOptionCount();
    bool GetIsChecked();
    void SetIsChecked(bool Value);
    TqvSelectionSymbol GetSymbol();
    void SetSymbol(TqvSelectionSymbol Value);

protected:
    void WriteValue(const WideString& Value) override;
    bool NormalizeValue(WideString& Value) override;

private:
    void FillOptions();

    TqvSelectionSymbol FSymbol = csCheck;
    bool FIsChecked = false;
    bool FOptionsRead = false;
    std::vector<AnsiString> FOption;
};

} // namespace qv
