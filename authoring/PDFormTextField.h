// The text field (/FT /Tx): the text-field flags of /Ff and the maximum length /MaxLen.
#pragma once

#include "authoring/PDFormField.h"

namespace qv {

class TqvPDFormTextField : public TqvPDFormField {
public:
    TqvPDFormTextField(TqvPDElementDoc* AParentDoc, TqvPDElement* AParentElement, TqvPDBaseObject* ABaseObject);
    TqvPDFormTextField();

    std::unique_ptr<TqvPDFormField> Clone() override;

    // Each reads its bit of the flag word; writing sets or clears the bit and writes /Ff.
    bool GetIsMultiLine();
    void SetIsMultiLine(bool Value);
    bool GetIsPasswordField();
    void SetIsPasswordField(bool Value);
    bool GetIsFileSelect();
    void SetIsFileSelect(bool Value);
    bool GetIsDoNotSpellCheck();
    void SetIsDoNotSpellCheck(bool Value);
    bool GetIsDoNotScroll();
    void SetIsDoNotScroll(bool Value);
    // The Comb bit together with a positive /MaxLen.
    bool GetIsComb();
    void SetIsComb(bool Value);
    int GetMaxLength();
    void SetMaxLength(int Value);
    // A password field's value lives only in this session: it is shown masked and never
    // written into the file.
    bool WithholdsValue() override;

protected:
    // A value longer than /MaxLen is cut to its first MaxLen characters.
    bool NormalizeValue(WideString& Value) override;
    // A password field removes /V instead of writing it.
    void WriteValue(const WideString& Value) override;

private:
    bool ReadBit(int Mask, bool& Field);
    void WriteBit(int Mask, bool Value, bool& Field);

    bool FisPasswordField = false;
    bool FIsMultiLine = false;
    bool FIsComb = false;
    int FMaxLen = 0;
    bool FIsFileSelect = false;
    bool FIsDoNotSpellCheck = false;
    bool FIsDoNotScroll = false;
};

} // namespace qv
