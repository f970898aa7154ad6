#include "core/PDDocInfo.h"

#include <string>

#include "core/PDDictionary.h"
#include "core/PDElement.h"
#include "core/PDString.h"
#include "core/Utils/qvMethods.h"
#include "platform/base/AnsiCodePage.h"

namespace qv {

namespace {

bool IsHexText(const WideString& W)
{
    for (char16_t c : W)
        if (!((c >= u'0' && c <= u'9') || (c >= u'A' && c <= u'F') || (c >= u'a' && c <= u'f')))
            return false;
    return true;
}

AnsiString Narrow(const WideString& W)
{
    AnsiString out;
    out.reserve(W.size());
    for (char16_t c : W)
        out.push_back(c < 0x80 ? static_cast<char>(c) : '?');
    return out;
}

WideString Widen(const std::string& S)
{
    return WideString(S.begin(), S.end());
}

} // namespace

TqvPDDocInfo::TqvPDDocInfo(TqvPDElementDoc* AParentDoc, TqvPDElement* ACatalog)
    : FParentDoc(AParentDoc), FCatalog(ACatalog)
{
    TqvPDBaseObject* catalog = ACatalog ? ACatalog->GetBaseObject() : nullptr;
    TqvPDObjectDoc* doc = catalog && catalog->IsDict() ? static_cast<TqvPDDictionary*>(catalog)->GetParentDoc() : nullptr;
    FPDFInfoObj = doc ? doc->GetDocInfo() : nullptr;
    GetProducer();
    SetProducer(Widen(kProducer));
}

TqvPDDictionary* TqvPDDocInfo::InfoDict() const
{
    return FPDFInfoObj && FPDFInfoObj->IsDict() ? static_cast<TqvPDDictionary*>(FPDFInfoObj) : nullptr;
}

WideString TqvPDDocInfo::ReadText(const char* AKey, WideString& ACache)
{
    TqvPDDictionary* d = InfoDict();
    if (ACache.empty() && d) {
        TqvPDBaseObject* v = d->LookUp(AKey);
        if (v && v->IsString())
            ACache = static_cast<TqvPDString*>(v)->GetText();
    }
    return ACache;
}

WideString TqvPDDocInfo::ReadDate(const char* AKey, WideString& ACache)
{
    TqvPDDictionary* d = InfoDict();
    if (ACache.empty() && d) {
        TqvPDBaseObject* v = d->LookUp(AKey);
        if (v && v->IsString()) {
            // Dates written as UTF-16 text strings read like plain ones.
            AnsiString text = Narrow(static_cast<TqvPDString*>(v)->GetText());
            // The "D:" prefix is optional in a date string; without it the digits still count.
            if (text.find("D:") == AnsiString::npos && !text.empty() && text[0] >= '0' && text[0] <= '9')
                text = "D:" + text;
            TqvPDFDateFields f;
            ParsePDFDate(text, f);
            ACache = Widen(std::to_string(f.Day) + "/" + std::to_string(f.Month) + "/" + std::to_string(f.Year) + " " +
                           std::to_string(f.Hour) + ":" + std::to_string(f.Minute) + ":" + std::to_string(f.Second));
        }
    }
    return ACache;
}

void TqvPDDocInfo::WriteHex(const char* AKey, const WideString& Value, WideString& ACache)
{
    TqvPDDictionary* d = InfoDict();
    if (!d)
        return;
    // Digits that are not hex would make a broken string: such a value is the text itself.
    const AnsiString digits = IsHexText(Value) ? Narrow(Value) : WideToUTF16Hex(Value);
    auto s = std::make_unique<TqvPDString>(digits, true);
    ACache = s->GetText();
    d->SetKeyValue(AKey, std::move(s));
}

void TqvPDDocInfo::WriteLiteral(const char* AKey, const WideString& Value, WideString& ACache)
{
    TqvPDDictionary* d = InfoDict();
    if (!d)
        return;
    d->SetKeyValue(AKey, std::make_unique<TqvPDString>(WideToPDFTextBytes(Value), false));
    ACache = Value;
}

WideString TqvPDDocInfo::GetAuthor() { return ReadText("Author", FAuthor); }
WideString TqvPDDocInfo::GetCreator() { return ReadText("Creator", FCreator); }
WideString TqvPDDocInfo::GetKeyword() { return ReadText("Keywords", FKeyword); }
WideString TqvPDDocInfo::GetSubject() { return ReadText("Subject", FSubject); }
WideString TqvPDDocInfo::GetTitle() { return ReadText("Title", FTitle); }
WideString TqvPDDocInfo::GetProducer() { return ReadText("Producer", FProducer); }
WideString TqvPDDocInfo::GetCreateDate() { return ReadDate("CreationDate", FCreateDate); }
WideString TqvPDDocInfo::GetModeDate() { return ReadDate("ModDate", FModDate); }

void TqvPDDocInfo::SetAuthor(const WideString& Value) { WriteHex("Author", Value, FAuthor); }
void TqvPDDocInfo::SetCreator(const WideString& Value) { WriteHex("Creator", Value, FCreator); }
void TqvPDDocInfo::SetKeyword(const WideString& Value) { WriteHex("Keywords", Value, FKeyword); }
void TqvPDDocInfo::SetSubject(const WideString& Value) { WriteHex("Subject", Value, FSubject); }
void TqvPDDocInfo::SetTitle(const WideString& Value) { WriteHex("Title", Value, FTitle); }
void TqvPDDocInfo::SetCreateDate(const WideString& Value) { WriteLiteral("CreationDate", Value, FCreateDate); }
void TqvPDDocInfo::SetModeDate(const WideString& Value) { WriteLiteral("ModDate", Value, FModDate); }
void TqvPDDocInfo::SetProducer(const WideString& Value) { WriteLiteral("Producer", Value, FProducer); }

void TqvPDDocInfo::GetInfo(const AnsiString& InfoKey, WideString& Value)
{
    if (InfoKey == "Author")
        Value = GetAuthor();
    else if (InfoKey == "Subject")
        Value = GetSubject();
    else if (InfoKey == "Producer")
        Value = GetProducer();
    else if (InfoKey == "Title")
        Value = GetTitle();
    else if (InfoKey == "Creator")
        Value = GetCreator();
    else if (InfoKey == "Keywords")
        Value = GetKeyword();
    else if (InfoKey == "ModDate")
        Value = GetModeDate();
    else if (InfoKey == "CreationDate")
        Value = GetCreateDate();
}

void TqvPDDocInfo::SetDocInfo(const AnsiString& InfoKey, const WideString& Value)
{
    if (InfoKey == "Author")
        SetAuthor(Value);
    else if (InfoKey == "Producer")
        SetProducer(Value);
    else if (InfoKey == "Subject")
        SetSubject(Value);
    else if (InfoKey == "Keywords")
        SetKeyword(Value);
    else if (InfoKey == "Title")
        SetTitle(Value);
    else if (InfoKey == "Creator")
        SetCreator(Value);
    else if (InfoKey == "CreationDate")
        SetCreateDate(Value);
    else if (InfoKey == "ModDate")
        SetModeDate(Value);
}

WideString TqvPDDocInfo::GetXMLMetaData()
{
    return FParentDoc ? Utf8ToWide(FParentDoc->GetXMPMetadata()) : WideString();
}

} // namespace qv
