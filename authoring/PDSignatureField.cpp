/*
 * Reads the signature of /V into an object, and prepares an unsigned field so that the next save
 * signs it. The fill calls gather credentials and texts in a fresh signature object for FillWith,
 * which settles the time, has the appearance drawn when the field has an area, and puts a
 * placeholder in /V. CreateSignatureValue also hands the credentials to the document, where the
 * save finds them. FSignature is the state both directions share: GetSignature answers from it
 * once it is set, and a base object in it marks the field as taken.
 */
#include "authoring/PDSignatureField.h"

#include <cmath>

#include "authoring/PDFieldAppearance.h"
#include "authoring/PDSignatureAppearance.h"
#include "core/MemoryStream.h"
#include "core/PDArray.h"
#include "core/PDBaseDoc.h"
#include "core/PDDictionary.h"
#include "core/PDElementDoc.h"
#include "core/PDIndirectRef.h"
#include "core/PDInteger.h"
#include "core/PDName.h"
#include "core/PDReal.h"
#include "core/PDRect.h"
#include "core/PDStream.h"
#include "core/PDString.h"
#include "core/PDWriter.h"
#include "filters/PDFilterManager.h"
#include "fonts/PD8bitFont.h"
#include "fonts/qvFont.h"
#include "graphics/PDPage.h"
#include "graphics/PDResource.h"
#include "platform/base/AnsiCodePage.h"

namespace qv {

using namespace FieldAppearance;

namespace {

// Two upper-case digits per byte, high half first: 0x3A gives '3' (0x3A >> 4 is 3) and 'A' (0x3A &
// 15 is 10). The loop variable is unsigned because a negative char would index before the digit
// table.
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

// A missing entry and one of another type both give an empty text, so an odd dictionary still
// yields a signature object.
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

// The signature object made here gets no base object, so GetSignature returns it without looking
// at /V and FillWith still treats the field as unfilled.
TqvPDSignatureField::TqvPDSignatureField(bool) : FSignature(std::make_unique<TqvPDSignature>())
{
    FFieldType = ftSignature;
}

TqvPDSignatureField::~TqvPDSignatureField() = default;

// The result is an empty signature field: no dictionary, caption or signature of this one is
// carried over.
std::unique_ptr<TqvPDFormField> TqvPDSignatureField::Clone()
{
    return std::make_unique<TqvPDSignatureField>();
}

// Reads /V once and keeps the result, so later changes to the dictionary do not show in it.
// Finding no dictionary is not remembered; the next call looks again.
TqvPDSignature* TqvPDSignatureField::GetSignature()
{
    if (FSignature)
        return FSignature.get();
    TqvPDDictionary* dict = Dict();
    TqvPDDictionary* v = dict ? FieldDictOf(dict->LookUp("V")) : nullptr;
    if (!v)
        return nullptr;
    // The base object handed over is the field's dictionary, not that of /V. FillWith relies on
    // its being set to recognise a field that is already signed.
    FSignature = std::make_unique<TqvPDSignature>(FParentDoc, FParentElement, dict);
    TqvPDSignature& s = *FSignature;
    s.Author = TextEntry(v, "Name");
    s.Reason = TextEntry(v, "Reason");
    s.Location = TextEntry(v, "Location");
    s.ContactInfo = TextEntry(v, "ContactInfo");
    if (TqvPDBaseObject* f = v->LookUp("Filter"); f && f->IsName())
        s.Handler = static_cast<TqvPDName*>(f)->GetValue();
    if (TqvPDBaseObject* m = v->LookUp("M"); m && m->IsString()) {
        // The raw text is kept beside the parsed date, and the parser's result is not checked, so
        // DateText holds the entry even when it is no valid date.
        s.DateText = PDBytesOf(m);
        ParsePDFDate(s.DateText, s.DateTime);
    }
    if (TqvPDBaseObject* c = v->LookUp("Contents"); c && c->IsString()) {
        auto* str = static_cast<TqvPDString*>(c);
        // Contents holds hex digits either way: a hex string is taken as it stands, a literal one
        // is converted.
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
        // -1 stands for an offset that was not read, either because the array is too short or
        // because the element is no integer. For [0 840 960] the first three are read, then the
        // length check below turns the first into -1.
        int64_t o[4] = {-1, -1, -1, -1};
        for (int i = 0; i < 4 && i < range->GetLength(); ++i)
            if (TqvPDBaseObject* n = range->Get(i); n && n->IsInteger())
                o[i] = static_cast<TqvPDInteger*>(n)->GetValue();
        // A range array of another length describes no two ranges.
        if (range->GetLength() != 4)
            o[0] = -1;
        s.SetByteOffset(o[0], o[1], o[2], o[3]);
    }
    // Last, because the check should see the contents, subfilter and byte range read above.
    s.Validate();
    return FSignature.get();
}

TqvPDResource* TqvPDSignatureField::GetResource()
{
    if (FResource)
        return FResource.get();
    TqvPDDictionary* dict = Dict();
    TqvPDBaseObject* ap = dict ? dict->LookUp("AP") : nullptr;
    TqvPDBaseObject* normal = ap && ap->IsDict() ? static_cast<TqvPDDictionary*>(ap)->LookUp("N") : nullptr;
    if (!normal || !normal->IsStream())
        return nullptr;
    TqvPDBaseObject* formDict = static_cast<TqvPDStream*>(normal)->GetDict();
    TqvPDBaseObject* res =
        formDict && formDict->IsDict() ? static_cast<TqvPDDictionary*>(formDict)->LookUp("Resources") : nullptr;
    if (res && res->IsDict()) {
        FResource = std::make_unique<TqvPDResource>(FParentDoc, this, res);
        return FResource.get();
    }
    // A form without resources of its own draws with those of the page it lies on.
    auto* page = dynamic_cast<TqvPDPage*>(GetPage());
    // Not stored in FResource, which owns what it holds, while these resources belong to the page.
    return page ? page->GetResource() : nullptr;
}

// A store certificate needs both the store's name and its own; otherwise a PFX file name is
// enough. An empty password does not count as missing.
bool TqvPDSignatureField::NamesCredentials(const TqvPDSignature& ASignature)
{
    if (ASignature.CertificateMode == qvcmCertStore)
        return !ASignature.CertificateStorageName.empty() && !ASignature.CertificateName.empty();
    return !ASignature.PFXFileName.empty();
}

void TqvPDSignatureField::Fill(const AnsiString& APFXFileName, const AnsiString& APFXPassword,
                               const TqvPDFDateFields& ADateTime, const AnsiString& AReason,
                               const AnsiString& ALocation, const AnsiString& AContactInfo)
{
    auto sig = std::make_unique<TqvPDSignature>(FParentDoc, FParentElement, Dict());
    sig->PFXFileName = APFXFileName;
    sig->PFXPassword = APFXPassword;
    sig->Reason = AReason;
    sig->Location = ALocation;
    sig->ContactInfo = AContactInfo;
    sig->DateTime = ADateTime;
    FillWith(std::move(sig));
}

void TqvPDSignatureField::Fill(const AnsiString& APFXFileName, const AnsiString& APFXPassword,
                               const AnsiString& AReason, const AnsiString& ALocation, const AnsiString& AContactInfo)
{
    // The empty date fields are the date-time 0, which FillWith replaces by the current local
    // time.
    Fill(APFXFileName, APFXPassword, TqvPDFDateFields{}, AReason, ALocation, AContactInfo);
}

void TqvPDSignatureField::FillUsingCertStore(const WideString& ACertificateStorageName,
                                             const WideString& ACertificateName, const TqvPDFDateFields& ADateTime,
                                             const AnsiString& AReason, const AnsiString& ALocation,
                                             const AnsiString& AContactInfo)
{
    auto sig = std::make_unique<TqvPDSignature>(FParentDoc, FParentElement, Dict());
    sig->CertificateMode = qvcmCertStore;
    sig->CertificateStorageName = ACertificateStorageName;
    sig->CertificateName = ACertificateName;
    sig->Reason = AReason;
    sig->Location = ALocation;
    sig->ContactInfo = AContactInfo;
    sig->DateTime = ADateTime;
    FillWith(std::move(sig));
}

void TqvPDSignatureField::FillUsingCertStore(const WideString& ACertificateStorageName,
                                             const WideString& ACertificateName, const AnsiString& AReason,
                                             const AnsiString& ALocation, const AnsiString& AContactInfo)
{
    FillUsingCertStore(ACertificateStorageName, ACertificateName, TqvPDFDateFields{}, AReason, ALocation,
                       AContactInfo);
}

// Takes ownership of the signature and drops it when there is no dictionary or document, or when
// the field is already taken; the caller is not told. On success /V, FSignature and the document's
// signing request are set together.
void TqvPDSignatureField::FillWith(std::unique_ptr<TqvPDSignature> ASignature)
{
    TqvPDDictionary* dict = Dict();
    TqvPDBaseDoc* core = FParentDoc ? FParentDoc->GetBaseDoc() : nullptr;
    if (!dict || !core)
        return;
    core->SetIsSigned(FParentDoc->GetIsSigned());
    // Signed, or filled before: the signature object stands for a value dictionary.
    if (TqvPDSignature* existing = GetSignature(); existing && existing->GetBaseObject())
        return;

    // Has to precede both the appearance and the signature value, so that the date shown and the
    // date signed are the same.
    ChooseSignatureTime(ASignature->DateTime);
    const TqvPDRect* r = GetRect();
    // Only equal sides make a field invisible. Swapped corners are allowed: left 300 and right 100
    // give a width of 200 through fabs below.
    const bool visible = r && r->GetLeft() != r->GetRight() && r->GetTop() != r->GetBottom();
    ASignature->Visible = visible;
    // Everything that can fail comes first: the field changes only once the appearance exists.
    std::unique_ptr<TqvPDIndirectRef> appearance;
    if (visible)
        appearance = CreateAppearanceStream(FParentDoc, *ASignature, std::fabs(r->GetRight() - r->GetLeft()),
                                            std::fabs(r->GetBottom() - r->GetTop()));
    if (appearance) {
        auto ap = std::make_unique<TqvPDDictionary>(dict->GetParentDoc());
        ap->Add("N", std::move(appearance));
        dict->SetKeyValue("AP", std::move(ap));
    }
    dict->SetKeyValue("V", CreateSignatureValue(core, *ASignature));
    dict->SetIsChanged(true);
    // Moved only now, since the appearance and /V were made from it. From here on GetSignature
    // returns this object and a second fill stops at the check above.
    FSignature = std::move(ASignature);
    core->SetSignDoc(true);
}

// Works in the order of risk: font defaults, then the certificate texts, and only then objects in
// the document. The field font is changed on the way, as defaults fill an empty name or size and
// the fitting may lower the size.
std::unique_ptr<TqvPDIndirectRef> TqvPDSignatureField::CreateAppearanceStream(TqvPDElementDoc* ADoc,
                                                                              TqvPDSignature& ASignature,
                                                                              double AWidth, double AHeight)
{
    if (!ADoc || !ADoc->GetBaseDoc())
        return nullptr;
    if (!FFont)
        FFont = std::make_unique<TqvFont>();
    if (FFont->GetName().empty())
        FFont->SetName("Arial");
    // Size 0 (automatic in /DA) would write text nobody sees.
    if (FFont->GetSize() <= 0)
        FFont->SetSize(10);
    // The lines first: reading the certificate is what can fail.
    TqvSignatureAppearanceOptions options;
    // Without credentials there is no certificate to take a name from, so the lines stay empty and
    // only the background is drawn.
    if (NamesCredentials(ASignature))
        options.Lines = SignatureTextLines(ASignature);

    // The font goes into the page's resources (one per page and description), made first, so a
    // page without resources still gets one; without a page the font is the stream's alone.
    AnsiString tag = "F1";
    TqvPDBaseObject* fontObj = nullptr;
    std::unique_ptr<TqvPD8bitFont> own;
    auto* page = dynamic_cast<TqvPDPage*>(GetPage());
    // FieldFont supplies the tag and font object of the page. When it fails or there is no page, a
    // font dictionary is built here under the current tag.
    if (!page || !FieldFont(page, *FFont, tag, fontObj)) {
        own = std::make_unique<TqvPD8bitFont>(ADoc, nullptr, *FFont);
        own->SetTag(tag);
        own->CreateFontDict();
        fontObj = own->GetBaseObject();
    }
    const TqvFieldBox box = BoxOf(AWidth, AHeight, GetOrientation());
    options.Width = box.BW();
    options.Height = box.BH();
    options.BackGround = GetBackGroundColor();
    options.Border = GetBorderColor();
    options.FontTag = tag;
    // The content stream names the font by the same tag under which the font object is registered
    // in the next step; the two must agree or the text has no font.
    const AnsiString content = BuildSignatureAppearance(options, *FFont);
    TqvPDBaseObject* stream = AddFormXObject(ADoc, ADoc->GetBaseDoc(), box, fontObj ? tag : AnsiString(), fontObj, content);
    return stream ? RefTo(stream) : nullptr;
}

// Makes the placeholder, then copies the parameters into the document's signature object, where
// the save picks them up. The PFX password and store names travel this way only and are not added
// to the dictionary here.
std::unique_ptr<TqvPDIndirectRef> CreateSignatureValue(TqvPDBaseDoc* ADoc, const TqvPDSignature& ASignature)
{
    TqvPDDictionary* value = TqvPDWriter::MakeSignaturePlaceholder(ADoc);
    TqvSignature* params = ADoc->GetSignature();
    params->Author = ASignature.Author;
    params->ContactInfo = ASignature.ContactInfo;
    params->Location = ASignature.Location;
    params->Reason = ASignature.Reason;
    params->Filter = ASignature.Handler;
    params->CertificateMode = ASignature.CertificateMode;
    params->PFXFileName = ASignature.PFXFileName;
    params->PFXPassword = ASignature.PFXPassword;
    params->CertificateStorageName = ASignature.CertificateStorageName;
    params->CertificateName = ASignature.CertificateName;
    params->Subfilter = SigSubfilterName(ASignature.SubFilter);
    // The save gets the time as a day count: 2019.08.09 14:03:00 becomes about 43686.585, as 14:03
    // is 843 of 1440 minutes.
    params->DateTime = SignatureDateTimeValue(ASignature.DateTime);
    params->Visible = ASignature.Visible;
    return RefTo(value);
}

// /CA of the field's /MK wins and refreshes the member; without such an entry the last caption
// read or set is returned.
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
    // Passing true asks for an /MK to write to where reading passes false, so that merely asking
    // for the caption adds nothing to the field.
    if (TqvPDDictionary* mk = OwnMK(true)) {
        mk->SetKeyValue("CA", std::make_unique<TqvPDString>(Value, false));
        mk->SetIsChanged(true);
    }
}

} // namespace qv
