// The PDF string. A literal string holds its bytes; a hex string holds its hex digits as read.
#pragma once

#include "core/PDBaseObject.h"

namespace qv {

class TqvPDString : public TqvPDBaseObject {
public:
    TqvPDString(const AnsiString& AValue, bool IsHex) : FValue(AValue), FIsHex(IsHex) {}
    TqvPDString(const AnsiString& AValue, TqvObjNum AObjNumber, TqvGenNum AGenNumber, bool IsHex)
        : TqvPDBaseObject(AObjNumber, AGenNumber), FValue(AValue), FIsHex(IsHex) {}
    // A direct hex string holding text as UTF-16BE with byte-order mark.
    static std::unique_ptr<TqvPDString> CreateForHex(const WideString& AText);
    // A text string: PDFDocEncoding when every character has a byte there, else UTF-16BE with its mark.
    static std::unique_ptr<TqvPDString> CreateForText(const WideString& AText);
    // The same for 8-bit text, widened through the ANSI code page.
    static std::unique_ptr<TqvPDString> CreateForHex(const AnsiString& AStringForHex);

    bool IsString() const override { return true; }
    const AnsiString& GetString() const { return FValue; }
    void SetString(const AnsiString& Value) { FValue = Value; }
    bool IsHexString() const { return FIsHex; }
    void SetIsHex(bool Value) { FIsHex = Value; }
    // The bytes: decoded hex digits for a hex string of hex digits, else the stored text.
    AnsiString HexToString() const;
    // The bytes the string stands for: a hex string's digits decoded (other characters
    // skipped, a lone last digit followed by 0), a literal string's stored bytes.
    AnsiString GetBytes() const;
    // The string as a text string: FE FF marks UTF-16BE, anything else is PDFDocEncoding.
    WideString GetText() const;
    // A hex string stores the value as UTF-16BE hex (each byte widened through the ANSI code
    // page); a literal string stores it unchanged.
    void SetHexToString(const AnsiString& Value);

    std::unique_ptr<TqvPDBaseObject> Clone() override;
    void Assign(TqvPDBaseObject* ASourceObj) override;
    uint64_t SaveToStream(TqvStream* Stream, bool OnlyChanged, TqvPDXRef* XRef) override;

    // The text written for the value: "<hex>" or "(literal)" with the escapes the lexer reads.
    AnsiString ToPDFText() const;

private:
    AnsiString FValue;
    bool FIsHex;
};

} // namespace qv
