#include "core/PDFileSpec.h"

#include "core/PDBoolean.h"
#include "core/PDDictionary.h"
#include "core/PDName.h"
#include "core/PDStream.h"
#include "core/PDString.h"
#include "core/PDTypes.h"
#include "core/Stream.h"
#include "core/Utils/qvMethods.h"
#include "platform/base/AnsiCodePage.h"

namespace qv {

namespace {

// A string object as 8-bit text: UTF-16BE text in the ANSI code page, other strings as their
// bytes (a hex string's digits decoded).
AnsiString StringText(const TqvPDBaseObject* Obj)
{
    if (!Obj || !Obj->IsString())
        return {};
    const AnsiString bytes = PDBytesOf(Obj);
    if (bytes.size() >= 2 && static_cast<uint8_t>(bytes[0]) == 0xFE && static_cast<uint8_t>(bytes[1]) == 0xFF)
        return WideToAnsi(PDTextOf(Obj));
    return bytes;
}

} // namespace

TqvPDFileSpec::TqvPDFileSpec(TqvPDBaseObject* AFileSpecObj) : TqvPDElement(nullptr, nullptr, AFileSpecObj)
{
    if (TqvPDDictionary* dict = SpecDict())
        FEFObj = dict->LookUp("EF");
}

TqvPDFileSpec::TqvPDFileSpec() = default;

TqvPDFileSpec::~TqvPDFileSpec() = default;

TqvPDDictionary* TqvPDFileSpec::SpecDict() const
{
    return FBaseObject && FBaseObject->IsDict() ? static_cast<TqvPDDictionary*>(FBaseObject) : nullptr;
}

TqvPDBaseObject* TqvPDFileSpec::Entry(const char* Key) const
{
    TqvPDDictionary* dict = SpecDict();
    return dict ? dict->LookUp(Key) : nullptr;
}

AnsiString TqvPDFileSpec::GetFileName()
{
    if (FBaseObject && FBaseObject->IsString())
        FFileName = StringText(FBaseObject);
    else if (TqvPDBaseObject* f = Entry("F"); f && f->IsString())
        FFileName = StringText(f);
    return FFileName;
}

WideString TqvPDFileSpec::GetUnicodeFileName()
{
    if (TqvPDBaseObject* uf = Entry("UF"); uf && uf->IsString())
        return PDTextOf(uf);
    if (FBaseObject && FBaseObject->IsString())
        return PDTextOf(FBaseObject);
    if (TqvPDBaseObject* f = Entry("F"); f && f->IsString())
        return PDTextOf(f);
    return AnsiToWide(FFileName);
}

void TqvPDFileSpec::SetTextEntry(const char* Key, const AnsiString& Value)
{
    TqvPDDictionary* dict = SpecDict();
    if (!dict)
        return;
    TqvPDBaseObject* existing = dict->LookUp(Key);
    if (existing && existing->IsString()) {
        // A hex string takes the text as UTF-16BE digits; a literal one the bytes as they are.
        static_cast<TqvPDString*>(existing)->SetHexToString(Value);
        existing->SetIsChanged(true);
        dict->SetIsChanged(true);
    } else
        dict->SetKeyValue(Key, std::make_unique<TqvPDString>(WideToUTF16Hex(AnsiToWide(Value)), true));
}

void TqvPDFileSpec::SetFileName(const AnsiString& Value)
{
    if (FBaseObject && FBaseObject->IsString()) {
        static_cast<TqvPDString*>(FBaseObject)->SetHexToString(Value);
        FBaseObject->SetIsChanged(true);
    } else
        SetTextEntry("F", Value);
    FFileName = Value;
}

AnsiString TqvPDFileSpec::GetDescription()
{
    if (FDescription.empty())
        if (TqvPDBaseObject* d = Entry("Desc"); d && d->IsString())
            FDescription = StringText(d);
    return FDescription;
}

void TqvPDFileSpec::SetDescription(const AnsiString& Value)
{
    SetTextEntry("Desc", Value);
    FDescription = Value;
}

bool TqvPDFileSpec::GetIsVolatile()
{
    if (TqvPDBaseObject* v = Entry("V"); v && v->IsBoolean())
        FIsVolatile = static_cast<TqvPDBoolean*>(v)->GetValue();
    return FIsVolatile;
}

void TqvPDFileSpec::SetIsVolatile(bool Value)
{
    if (TqvPDDictionary* dict = SpecDict()) {
        TqvPDBaseObject* v = dict->LookUp("V");
        if (v && v->IsBoolean()) {
            static_cast<TqvPDBoolean*>(v)->SetBool(Value);
            v->SetIsChanged(true);
            dict->SetIsChanged(true);
        } else
            dict->SetKeyValue("V", std::make_unique<TqvPDBoolean>(Value));
    }
    FIsVolatile = Value;
}

TqvPDFileSystem TqvPDFileSpec::GetFileSystem()
{
    if (TqvPDBaseObject* fs = Entry("FS"); fs && fs->IsName("URL"))
        FFileSystem = fsURL;
    return FFileSystem;
}

void TqvPDFileSpec::SetFileSystem(TqvPDFileSystem Value)
{
    if (TqvPDDictionary* dict = SpecDict()) {
        if (Value == fsNone) {
            // Writing /URL here would turn a plain file name into a web address.
            if (dict->LookUp("FS"))
                dict->Remove("FS");
        } else if (TqvPDBaseObject* fs = dict->LookUp("FS"); fs && fs->IsName()) {
            static_cast<TqvPDName*>(fs)->SetName("URL");
            fs->SetIsChanged(true);
            dict->SetIsChanged(true);
        } else
            dict->SetKeyValue("FS", std::make_unique<TqvPDName>("URL"));
    }
    FFileSystem = Value;
}

bool TqvPDFileSpec::GetIsEmbedded()
{
    if (FBaseObject)
        FIsEmbedded = FEFObj != nullptr;
    return FIsEmbedded;
}

TqvPDStream* TqvPDFileSpec::GetEmbeddedFileObject()
{
    if (!FEFObj || !FEFObj->IsDict())
        return nullptr;
    auto* ef = static_cast<TqvPDDictionary*>(FEFObj);
    for (const char* key : {"F", "UF"})
        if (TqvPDBaseObject* s = ef->LookUp(key); s && s->IsStream())
            return static_cast<TqvPDStream*>(s);
    return nullptr;
}

TqvStream* TqvPDFileSpec::GetEmbeddedFileStream()
{
    if (FEmbeddedStream || !FBaseObject)
        return FEmbeddedStream;
    if (TqvPDStream* s = GetEmbeddedFileObject(); s && s->GetStream()) {
        s->Reset();
        FEmbeddedStream = s->GetStream();
    }
    return FEmbeddedStream;
}

Bytes TqvPDFileSpec::ReadEmbeddedFile(uint64_t AMax)
{
    TqvPDStream* s = GetEmbeddedFileObject();
    return s ? s->ReadAll(AMax) : Bytes{};
}

} // namespace qv
