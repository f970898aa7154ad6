#include "authoring/PDSignatureField.h"

#include "core/PDArray.h"
#include "core/PDDictionary.h"
#include "core/PDInteger.h"
#include "core/PDName.h"
#include "core/PDString.h"
#include "platform/base/AnsiCodePage.h"

namespace qv {

namespace {

AnsiString HexOf(const AnsiString& Bytes)
{
    static const char kDigits[] = "0123456789ABCDEF";
    AnsiString out;
    out.reserve(Bytes.size() * 2);
    for (unsigned char c : Bytes) {
        out += kDigits[c >> 4];
        out += kDigits[c & 15];
    }
    return out;
}

AnsiString TextEntry(TqvPDDictionary* Dict, const char* Key)
{
    TqvPDBaseObject* v = Dict->LookUp(Key);
    return v && v->IsString() ? WideToAnsi(PDTextOf(v)) : AnsiString();
}

} // namespace

TqvPDSignatureField::TqvPDSignatureField(TqvPDElementDoc* AParentDoc, TqvPDElement* AParentElement,
                                         TqvPDBaseObject* ABaseObject)
    : TqvPDFormField(AParentDoc, AParentElement, ABaseObject)
{
    FFieldType = ftSignature;
}

TqvPDSignatureField::TqvPDSignatureField()
{
    FFieldType = ftSignature;
}

TqvPDSignatureField::TqvPDSignatureField(bool) : FSignature(std::make_unique<TqvPDSignature>())
{
    FFieldType = ftSignature;
}

TqvPDSignatureField::~TqvPDSignatureField() = default;

std::unique_ptr<TqvPDFormField> TqvPDSignatureField::Clone()
{
    return std::make_unique<TqvPDSignatureField>();
}

TqvPDSignature* TqvPDSignatureField::GetSignature()
{
    if (FSignature)
        return FSignature.get();
    TqvPDDictionary* dict = Dict();
    TqvPDDictionary* v = dict ? FieldDictOf(dict->LookUp("V")) : nullptr;
    if (!v)
        return nullptr;
    FSignature = std::make_unique<TqvPDSignature>(FParentDoc, FParentElement, dict);
    TqvPDSignature& s = *FSignature;
    s.Author = TextEntry(v, "Name");
    s.Reason = TextEntry(v, "Reason");
    s.Location = TextEntry(v, "Location");
    s.ContactInfo = TextEntry(v, "ContactInfo");
    if (TqvPDBaseObject* f = v->LookUp("Filter"); f && f->IsName())
        s.Handler = static_cast<TqvPDName*>(f)->GetValue();
    if (TqvPDBaseObject* m = v->LookUp("M"); m && m->IsString()) {
        s.DateText = PDBytesOf(m);
        ParsePDFDate(s.DateText, s.DateTime);
    }
    if (TqvPDBaseObject* c = v->LookUp("Contents"); c && c->IsString()) {
        auto* str = static_cast<TqvPDString*>(c);
        s.Contents = str->IsHexString() ? str->GetString() : HexOf(str->GetString());
    }
    if (TqvPDBaseObject* sf = v->LookUp("SubFilter"); sf && sf->IsName()) {
        const AnsiString& name = static_cast<TqvPDName*>(sf)->GetValue();
        if (name == "adbe.x509.rsa_sha1")
            s.SubFilter = sfX509RsaSha1;
        else if (name == "adbe.pkcs7.detached")
            s.SubFilter = sfPkcs7Detached;
        else if (name == "adbe.pkcs7.sha1")
            s.SubFilter = sfPkcs7Sha1;
    }
    if (TqvPDBaseObject* br = v->LookUp("ByteRange"); br && br->IsArray()) {
        auto* range = static_cast<TqvPDArray*>(br);
        int64_t o[4] = {-1, -1, -1, -1};
        for (int i = 0; i < 4 && i < range->GetLength(); ++i)
            if (TqvPDBaseObject* n = range->Get(i); n && n->IsInteger())
                o[i] = static_cast<TqvPDInteger*>(n)->GetValue();
        // A range array of another length describes no two ranges.
        if (range->GetLength() != 4)
            o[0] = -1;
        s.SetByteOffset(o[0], o[1], o[2], o[3]);
    }
    s.Validate();
    return FSignature.get();
}

AnsiString TqvPDSignatureField::GetNormalCaption()
{
    if (TqvPDDictionary* mk = OwnMK(false))
        if (TqvPDBaseObject* ca = mk->LookUp("CA"); ca && ca->IsString())
            FNormalCaption = WideToAnsi(PDTextOf(ca));
    return FNormalCaption;
}

void TqvPDSignatureField::SetNormalCaption(const AnsiString& Value)
{
    FNormalCaption = Value;
    if (TqvPDDictionary* mk = OwnMK(true)) {
        mk->SetKeyValue("CA", std::make_unique<TqvPDString>(Value, false));
        mk->SetIsChanged(true);
    }
}

} // namespace qv
