// The PDF name: its own bytes, without "/" and with the file's "#" escapes decoded.
#pragma once

#include "core/PDBaseObject.h"

namespace qv {

class TqvPDName : public TqvPDBaseObject {
public:
    // The value is the name's own bytes: a "#" in it is a byte like any other. Only the lexer
    // reads the file's escapes (DecodeName), so a value read back and set again stays the same.
    explicit TqvPDName(const AnsiString& AValue);
    TqvPDName(const AnsiString& AValue, TqvObjNum AObjNumber, TqvGenNum AGenNumber);

    using TqvPDBaseObject::IsName;
    bool IsName() const override { return true; }
    // Exact comparison of the bytes.
    bool IsName(const AnsiString& AName) const override;
    const AnsiString& GetValue() const { return FValue; }
    void SetName(const AnsiString& Value) { FValue = Value; }

    std::unique_ptr<TqvPDBaseObject> Clone() override;
    void Assign(TqvPDBaseObject* ASourceObj) override;
    uint64_t SaveToStream(TqvStream* Stream, bool OnlyChanged, TqvPDXRef* XRef) override;

    // Resolves "#hh" escapes in one pass from left to right; a "#" not followed by two hex
    // digits stays as it is.
    static AnsiString DecodeName(const AnsiString& AText);
    // Escapes as "#hh" every byte outside 33..126, "#" and the delimiters, so that the name
    // reads back unchanged. A name of white space only is kept as it is (the signature
    // placeholder reserves room with one).
    static AnsiString EncodeName(const AnsiString& AValue);
    // The name as an operand of content or object text: "/" and its escaped bytes.
    static AnsiString Operand(const AnsiString& AValue) { return "/" + EncodeName(AValue); }

private:
    AnsiString FValue;
};

} // namespace qv
