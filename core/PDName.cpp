#include "core/PDName.h"

#include "core/Utils/qvMethods.h"

namespace qv {

namespace {

bool NeedsEscape(uint8_t C)
{
    if (C < 33 || C > 126)
        return true;
    switch (C) {
    case '#': case '%': case '(': case ')': case '/': case '<': case '>':
    case '[': case ']': case '{': case '}':
        return true;
    default:
        return false;
    }
}

bool IsBlank(uint8_t C)
{
    return C == ' ' || C == '\t' || C == '\n' || C == '\f' || C == '\r';
}

} // namespace

TqvPDName::TqvPDName(const AnsiString& AValue) : FValue(AValue) {}

TqvPDName::TqvPDName(const AnsiString& AValue, TqvObjNum AObjNumber, TqvGenNum AGenNumber)
    : TqvPDBaseObject(AObjNumber, AGenNumber), FValue(AValue)
{
}

bool TqvPDName::IsName(const AnsiString& AName) const
{
    return FValue == AName;
}

std::unique_ptr<TqvPDBaseObject> TqvPDName::Clone()
{
    auto copy = std::make_unique<TqvPDName>(FValue, TqvObjNum(FObjNumber), TqvGenNum(FGenNumber));
    copy->FIsChanged = FIsChanged;
    return copy;
}

void TqvPDName::Assign(TqvPDBaseObject* ASourceObj)
{
    TqvPDBaseObject::Assign(ASourceObj);
    if (ASourceObj && ASourceObj->IsName())
        FValue = static_cast<TqvPDName*>(ASourceObj)->FValue;
}

uint64_t TqvPDName::SaveToStream(TqvStream* Stream, bool OnlyChanged, TqvPDXRef* XRef)
{
    return SaveScalar(Stream, OnlyChanged, XRef, Operand(FValue));
}

AnsiString TqvPDName::DecodeName(const AnsiString& AText)
{
    if (AText.find('#') == AnsiString::npos)
        return AText;
    AnsiString out;
    out.reserve(AText.size());
    for (size_t i = 0; i < AText.size(); ++i) {
        uint8_t byte = 0;
        if (AText[i] == '#' && i + 2 < AText.size() && !HexPairToByte(AText.substr(i + 1, 2), byte)) {
            out += static_cast<char>(byte);
            i += 2;
            continue;
        }
        out += AText[i];
    }
    return out;
}

AnsiString TqvPDName::EncodeName(const AnsiString& AValue)
{
    bool allBlank = true;
    bool escape = false;
    for (char c : AValue) {
        const auto b = static_cast<uint8_t>(c);
        allBlank = allBlank && IsBlank(b);
        escape = escape || NeedsEscape(b);
    }
    if (allBlank || !escape)
        return AValue;
    static const char kHex[] = "0123456789ABCDEF";
    AnsiString out;
    out.reserve(AValue.size() + 8);
    for (char c : AValue) {
        const auto b = static_cast<uint8_t>(c);
        if (NeedsEscape(b)) {
            out += '#';
            out += kHex[b >> 4];
            out += kHex[b & 15];
        } else {
            out += c;
        }
    }
    return out;
}

} // namespace qv
