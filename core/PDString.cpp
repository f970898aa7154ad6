#include "core/PDString.h"

#include "core/Utils/qvMethods.h"
#include "platform/base/AnsiCodePage.h"

namespace qv {

std::unique_ptr<TqvPDString> TqvPDString::CreateForHex(const WideString& AText)
{
    return std::make_unique<TqvPDString>(WideToUTF16Hex(AText), true);
}

std::unique_ptr<TqvPDString> TqvPDString::CreateForText(const WideString& AText)
{
    const AnsiString bytes = WideToPDFTextBytes(AText);
    if (bytes.size() >= 2 && uint8_t(bytes[0]) == 0xFE && uint8_t(bytes[1]) == 0xFF)
        return CreateForHex(AText);
    return std::make_unique<TqvPDString>(bytes, false);
}
std::unique_ptr<TqvPDString> TqvPDString::CreateForHex(const AnsiString& AStringForHex)
{
    return CreateForHex(AnsiToWide(AStringForHex));
}

AnsiString TqvPDString::HexToString() const
{
    // The raw bytes: a UTF-16 text or binary data beginning FE FF stays as it is, and a lone last
    // digit is followed by 0 (encrypted saves re-encrypt exactly these bytes).
    if (FIsHex && IsHexDigits(FValue)) {
        Bytes raw;
        HexTextToBytes(FValue, raw);
        return BytesToAnsi(raw);
    }
    return FValue;
}

AnsiString TqvPDString::GetBytes() const
{
    if (!FIsHex)
        return FValue;
    Bytes b;
    HexTextToBytes(FValue, b);
    return BytesToAnsi(b);
}

WideString TqvPDString::GetText() const
{
    return PDFTextBytesToWide(GetBytes());
}

void TqvPDString::SetHexToString(const AnsiString& Value)
{
    FValue = FIsHex ? WideToUTF16Hex(AnsiToWide(Value)) : Value;
}

std::unique_ptr<TqvPDBaseObject> TqvPDString::Clone()
{
    auto copy = std::make_unique<TqvPDString>(FValue, TqvObjNum(FObjNumber), TqvGenNum(FGenNumber), FIsHex);
    copy->FIsChanged = FIsChanged;
    copy->FIsWritten = FIsWritten;
    return copy;
}

void TqvPDString::Assign(TqvPDBaseObject* ASourceObj)
{
    TqvPDBaseObject::Assign(ASourceObj);
    if (ASourceObj && ASourceObj->IsString()) {
        auto* source = static_cast<TqvPDString*>(ASourceObj);
        FValue = source->FValue;
        FIsHex = source->FIsHex;
    }
}

AnsiString TqvPDString::ToPDFText() const
{
    if (FIsHex)
        return "<" + FValue + ">";
    AnsiString out;
    out.reserve(FValue.size() + 2);
    out += '(';
    for (char c : FValue) {
        switch (c) {
        case '\b': out += "\\b"; break;
        case '\t': out += "\\t"; break;
        case '\n': out += "\\n"; break;
        case '\f': out += "\\f"; break;
        case '\r': out += "\\r"; break;
        case '(': out += "\\("; break;
        case ')': out += "\\)"; break;
        case '\\': out += "\\\\"; break;
        default: out += c; break;
        }
    }
    out += ')';
    return out;
}

uint64_t TqvPDString::SaveToStream(TqvStream* Stream, bool OnlyChanged, TqvPDXRef* XRef)
{
    return SaveScalar(Stream, OnlyChanged, XRef, ToPDFText());
}

} // namespace qv
