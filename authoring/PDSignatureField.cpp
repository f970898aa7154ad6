#include "authoring/PDSignatureField.h"

#include <algorithm>
#include <cmath>

#include "authoring/PDSignatureAppearance.h"
#include "core/MemoryStream.h"
#include "core/PDArray.h"
#include "core/PDBaseDoc.h"
#include "core/PDBoolean.h"
#include "core/PDModelException.h"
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

std::unique_ptr<TqvPDName> Name(const AnsiString& V)
{
    return std::make_unique<TqvPDName>(V);
}

std::unique_ptr<TqvPDIndirectRef> RefTo(const TqvPDBaseObject* Obj)
{
    return std::make_unique<TqvPDIndirectRef>(TqvObjNum(Obj->GetObjNumber()), TqvGenNum(Obj->GetGenNumber()));
}

std::unique_ptr<TqvPDArray> NumberArray(TqvPDObjectDoc* Doc, std::initializer_list<double> Values)
{
    auto array = std::make_unique<TqvPDArray>(Doc);
    for (double v : Values) {
        if (v == std::floor(v) && std::fabs(v) < 1e15)
            array->Add(std::make_unique<TqvPDInteger>(static_cast<int64_t>(v)));
        else
            array->Add(std::make_unique<TqvPDReal>(v));
    }
    return array;
}

TqvPDDictionary* AsDict(TqvPDBaseObject* Obj)
{
    return Obj && Obj->IsDict() ? static_cast<TqvPDDictionary*>(Obj) : nullptr;
}

TqvPDArray* AsArray(TqvPDBaseObject* Obj)
{
    return Obj && Obj->IsArray() ? static_cast<TqvPDArray*>(Obj) : nullptr;
}

// A rectangle given from the top-left corner of the page as shown (rotation applied) in user
// space: box-relative first, turned with the page, then moved by the visible box's origin.
void MapShownRect(TqvPDPage& APage, const TqvPDRect& ARect, double Out[4])
{
    TqvPDRect box(0, 0, 612, 792);
    APage.GetVisibleBox(box);
    const double x0 = std::min(box.GetLeft(), box.GetRight());
    const double y0 = std::min(box.GetTop(), box.GetBottom());
    const double x1 = std::max(box.GetLeft(), box.GetRight());
    const double y1 = std::max(box.GetTop(), box.GetBottom());
    const int rotate = APage.GetRotate();
    auto map = [&](double U, double V, double& X, double& Y) {
        switch (rotate) {
        case 90: X = x0 + V; Y = y0 + U; break;
        case 180: X = x1 - U; Y = y0 + V; break;
        case 270: X = x1 - V; Y = y1 - U; break;
        default: X = x0 + U; Y = y1 - V; break;
        }
    };
    double ax, ay, bx, by;
    map(ARect.GetLeft(), ARect.GetTop(), ax, ay);
    map(ARect.GetRight(), ARect.GetBottom(), bx, by);
    Out[0] = std::min(ax, bx);
    Out[1] = std::min(ay, by);
    Out[2] = std::max(ax, bx);
    Out[3] = std::max(ay, by);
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

    const TqvPDRect* r = GetRect();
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
    FSignature = std::move(ASignature);
    core->SetSignDoc(true);
}

std::unique_ptr<TqvPDIndirectRef> TqvPDSignatureField::CreateAppearanceStream(TqvPDElementDoc* ADoc,
                                                                              TqvPDSignature& ASignature,
                                                                              double AWidth, double AHeight)
{
    TqvPDBaseDoc* core = ADoc ? ADoc->GetBaseDoc() : nullptr;
    if (!core)
        return nullptr;
    if (!FFont)
        FFont = std::make_unique<TqvFont>();
    if (FFont->GetName().empty())
        FFont->SetName("Arial");
    // Size 0 (automatic in /DA) would write text nobody sees.
    if (FFont->GetSize() <= 0)
        FFont->SetSize(10);
    TqvSignatureAppearanceOptions options;
    options.Width = AWidth;
    options.Height = AHeight;
    options.BackGround = GetBackGroundColor();
    options.Border = GetBorderColor();
    options.FontTag = "F1";
    if (NamesCredentials(ASignature))
        options.Lines = SignatureTextLines(ASignature);
    const AnsiString content = BuildSignatureAppearance(options, *FFont);

    // The stream brings its own resources, so a field or page without any still gets its font.
    auto font = std::make_unique<TqvPD8bitFont>(ADoc, nullptr, *FFont);
    font->SetTag(options.FontTag);
    font->CreateFontDict();
    TqvPDBaseObject* fontDict = font->GetBaseObject();

    auto dict = std::make_unique<TqvPDDictionary>(core);
    dict->Add("Type", Name("XObject"));
    dict->Add("Subtype", Name("Form"));
    const double w = AWidth, h = AHeight;
    switch (GetOrientation()) {
    case ffo90:
        dict->Add("BBox", NumberArray(core, {0, 0, h, w}));
        dict->Add("Matrix", NumberArray(core, {0, 1, -1, 0, w, 0}));
        break;
    case ffo180:
        dict->Add("BBox", NumberArray(core, {0, 0, w, h}));
        dict->Add("Matrix", NumberArray(core, {-1, 0, 0, -1, w, h}));
        break;
    case ffo270:
        dict->Add("BBox", NumberArray(core, {0, 0, h, w}));
        dict->Add("Matrix", NumberArray(core, {0, -1, 1, 0, 0, h}));
        break;
    default:
        dict->Add("BBox", NumberArray(core, {0, 0, w, h}));
        dict->Add("Matrix", NumberArray(core, {1, 0, 0, 1, 0, 0}));
        break;
    }
    auto resources = std::make_unique<TqvPDDictionary>(core);
    auto procSet = std::make_unique<TqvPDArray>(core);
    procSet->Add(Name("PDF"));
    procSet->Add(Name("Text"));
    resources->Add("ProcSet", std::move(procSet));
    if (fontDict) {
        auto fonts = std::make_unique<TqvPDDictionary>(core);
        fonts->Add(options.FontTag, RefTo(fontDict));
        resources->Add("Font", std::move(fonts));
    }
    dict->Add("Resources", std::move(resources));
    dict->Add("Length", std::make_unique<TqvPDInteger>(static_cast<int64_t>(content.size())));
    auto* store = new TMemoryStream(Bytes(content.begin(), content.end()));
    auto* data = new TqvMemoryStream(store, 0, content.size(), true, true);
    std::unique_ptr<TqvPDStream> stream = TqvPDFilterManager::GetFilter(std::move(dict), data);
    if (!stream)
        return nullptr;
    stream->SetIsChanged(true);
    return RefTo(ADoc->AddNewObject(std::move(stream)));
}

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
    params->DateTime = SignatureDateTimeValue(ASignature.DateTime);
    params->Visible = ASignature.Visible;
    return RefTo(value);
}

void AddSignatureFieldToPage(TqvPDPage& APage, TqvPDSignatureField& AField)
{
    TqvPDElementDoc* doc = APage.GetParentDoc();
    TqvPDBaseDoc* core = doc ? doc->GetBaseDoc() : nullptr;
    TqvPDDictionary* pageDict = APage.PageDict();
    TqvPDDictionary* catalog = core ? AsDict(core->GetDocRoot()) : nullptr;
    if (!pageDict || !catalog)
        throw PDModelException::ExInvalidPDFFile();
    TqvPDSignature* sig = AField.GetSignature();
    TqvPDSignature none;
    switch (APage.GetRotate()) {
    case 90: AField.SetOrientation(ffo90); break;
    case 180: AField.SetOrientation(ffo180); break;
    case 270: AField.SetOrientation(ffo270); break;
    case 0: AField.SetOrientation(ffo0); break;
    default: break;
    }
    const TqvPDRect& r = *AField.GetRect();
    const bool visible = AField.GetVisible() && r.GetLeft() != r.GetRight() && r.GetTop() != r.GetBottom();
    if (sig)
        sig->Visible = visible;
    std::unique_ptr<TqvPDIndirectRef> appearance;
    if (visible)
        appearance = AField.CreateAppearanceStream(doc, sig ? *sig : none,
                                                   std::fabs(r.GetRight() - r.GetLeft()),
                                                   std::fabs(r.GetBottom() - r.GetTop()));

    TqvPDDictionary* form = AsDict(catalog->LookUp("AcroForm"));
    if (!form) {
        auto* made = static_cast<TqvPDDictionary*>(doc->AddNewObject(std::make_unique<TqvPDDictionary>(core)));
        catalog->SetKeyValue("AcroForm", RefTo(made));
        catalog->SetIsChanged(true);
        form = made;
    }
    if (!form->LookUp("SigFlags"))
        form->SetKeyValue("SigFlags", std::make_unique<TqvPDInteger>(3));
    TqvPDArray* fields = AsArray(form->LookUp("Fields"));
    if (!fields) {
        form->SetKeyValue("Fields", std::make_unique<TqvPDArray>(core));
        fields = AsArray(form->LookUp("Fields"));
    }
    // Readers draw our appearance, not one of their own.
    form->SetKeyValue("NeedAppearances", std::make_unique<TqvPDBoolean>(false));
    form->SetIsChanged(true);

    auto widget = std::make_unique<TqvPDDictionary>(core);
    widget->Add("Type", Name("Annot"));
    widget->Add("Subtype", Name("Widget"));
    double rect[4] = {0, 0, 0, 0};
    if (visible)
        MapShownRect(APage, r, rect);
    widget->Add("Rect", NumberArray(core, {rect[0], rect[1], rect[2], rect[3]}));
    widget->Add("T", std::make_unique<TqvPDString>(AField.GetFieldName(), false));
    if (visible && appearance) {
        auto mk = std::make_unique<TqvPDDictionary>(core);
        static const int kAngles[] = {0, 90, 180, 270};
        mk->Add("R", std::make_unique<TqvPDInteger>(kAngles[AField.GetOrientation()]));
        widget->Add("MK", std::move(mk));
        auto ap = std::make_unique<TqvPDDictionary>(core);
        ap->Add("N", std::move(appearance));
        widget->Add("AP", std::move(ap));
    }
    widget->Add("FT", Name("Sig"));
    widget->Add("P", RefTo(pageDict));
    if (sig && TqvPDSignatureField::NamesCredentials(*sig))
        widget->Add("V", CreateSignatureValue(core, *sig));
    widget->Add("Ff", std::make_unique<TqvPDInteger>(0));
    widget->Add("F", std::make_unique<TqvPDInteger>(4));
    TqvPDBaseObject* made = doc->AddNewObject(std::move(widget));
    fields->Add(RefTo(made));

    TqvPDArray* annots = AsArray(pageDict->LookUp("Annots"));
    if (!annots) {
        pageDict->SetKeyValue("Annots", std::make_unique<TqvPDArray>(core));
        annots = AsArray(pageDict->LookUp("Annots"));
    }
    annots->Add(RefTo(made));
    annots->SetIsChanged(true);
    fields->SetIsChanged(true);
    pageDict->SetIsChanged(true);
    if (sig && TqvPDSignatureField::NamesCredentials(*sig))
        core->SetSignDoc(true);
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
