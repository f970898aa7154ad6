#include "core/PDTypes.h"

#include "core/PDString.h"
#include "core/Utils/qvMethods.h"
#include "platform/base/AnsiCodePage.h"

namespace qv {

AnsiString PDBytesOf(const TqvPDBaseObject* Obj)
{
    if (!Obj || !Obj->IsString())
        return {};
    auto* s = static_cast<const TqvPDString*>(Obj);
    if (!s->IsHexString())
        return s->GetString();
    // The digits as bytes, whatever they hold (a text's byte-order mark included).
    Bytes raw;
    HexTextToBytes(s->GetString(), raw);
    return BytesToAnsi(raw);
}

WideString PDTextOf(const TqvPDBaseObject* Obj)
{
    const AnsiString bytes = PDBytesOf(Obj);
    if (bytes.size() >= 2 && static_cast<uint8_t>(bytes[0]) == 0xFE && static_cast<uint8_t>(bytes[1]) == 0xFF)
        return UTF16BEToWide(bytes);
    if (bytes.size() >= 3 && bytes.compare(0, 3, "\xEF\xBB\xBF") == 0)
        return Utf8ToWide(bytes.substr(3));
    WideString out;
    out.reserve(bytes.size());
    for (char c : bytes)
        out.push_back(PDFDocCharToWide(static_cast<uint8_t>(c)));
    return out;
}

} // namespace qv
