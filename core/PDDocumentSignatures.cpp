// The facade's signature operations: new signature fields signed at the next save, and the lists
// and counts of the document's signature fields and signatures.
#include "core/PDDocument.h"

#include <unordered_set>

#include "authoring/PDFormField.h"
#include "authoring/PDSignature.h"
#include "authoring/PDSignatureAppearance.h"
#include "authoring/PDSignatureField.h"
#include "core/PDBaseDoc.h"
#include "core/PDCatalog.h"
#include "core/PDModelException.h"
#include "core/PDRect.h"
#include "core/Utils/qvMethods.h"
#include "fonts/qvFont.h"
#include "graphics/PDPage.h"
#include "platform/base/AnsiCodePage.h"

namespace qv {

void TqvPDDocument::ForgetSignatureLists()
{
    FSignatures.clear();
    FSignatureFields.clear();
    FSignaturesMade = false;
    FSignatureFieldsMade = false;
}

AnsiString TqvPDDocument::FreeFieldName(const AnsiString& AFieldName)
{
    const AnsiString asked = AFieldName.empty() ? AnsiString("Signature") : AFieldName;
    // Full names of the form's fields; a node above a field is taken as well.
    std::unordered_set<WideString> taken;
    for (int i = 0, count = FCatalog ? FCatalog->GetFormFieldCount() : 0; i < count; ++i) {
        const WideString& name = FCatalog->GetFormField(i)->GetFullQualifiedName();
        for (size_t dot = name.find(u'.'); dot != WideString::npos; dot = name.find(u'.', dot + 1))
            taken.insert(name.substr(0, dot));
        taken.insert(name);
    }
    AnsiString name = asked;
    for (int k = 2; taken.count(AnsiToWide(name)); ++k)
        name = asked + IntToAnsiStr(k);
    return name;
}

int TqvPDDocument::AddSignatureField(TqvPDSignatureField& AField, int APageNumber, const TqvPDRect& APosition,
                                     const AnsiString& AFieldName, int ATextDisplayOptions,
                                     const TqvPDColorValue& ABackGroundColor, const TqvFont* AFont)
{
    TqvPDPage* page = GetPage(APageNumber);
    if (!page)
        throw PDModelException::ExBadPage();
    // Two fields of one name would be one field to readers, holding two signatures.
    AField.SetFieldName(FreeFieldName(AFieldName));
    AField.SetRect(APosition);
    AField.SetVisible(APosition.GetLeft() != APosition.GetRight() && APosition.GetTop() != APosition.GetBottom());
    AField.SetBackGroundColor(ABackGroundColor);
    auto font = std::make_unique<TqvFont>();
    if (AFont) {
        font->SetName(AFont->GetName());
        font->SetColor(AFont->GetColor());
        font->SetSize(AFont->GetSize());
        font->SetStyle(AFont->GetStyle());
    }
    AField.SetFont(std::move(font));
    TqvPDSignature* sig = AField.GetSignature();
    sig->SigDispOptions = ATextDisplayOptions;
    sig->Visible = AField.GetVisible();
    // The name line opens the certificate: a wrong password is raised before any object is made.
    if (AField.GetVisible() && TqvPDSignatureField::NamesCredentials(*sig))
        SignatureTextLines(*sig);
    if (TqvPDBaseDoc* core = GetBaseDoc())
        core->SetIsSigned(GetIsSigned());
    AddFormField(&AField, APageNumber);
    ForgetSignatureLists();
    return 0;
}

int TqvPDDocument::AddSignature(const AnsiString& APFXFileName, const AnsiString& APFXPassword, int APageNumber,
                                const TqvPDRect& APosition, const AnsiString& AFieldName, const AnsiString& AReason,
                                const AnsiString& ALocation, const AnsiString& AContactInfo,
                                const TqvPDFDateFields& ADateTime, int ATextDisplayOptions,
                                const TqvPDColorValue& ABackGroundColor, const TqvFont* AFont)
{
    TqvPDSignatureField field(true);
    TqvPDSignature* sig = field.GetSignature();
    sig->Reason = AReason;
    sig->Location = ALocation;
    sig->ContactInfo = AContactInfo;
    sig->CertificateMode = qvcmPFXFile;
    sig->PFXFileName = APFXFileName;
    sig->PFXPassword = APFXPassword;
    sig->DateTime = ADateTime;
    return AddSignatureField(field, APageNumber, APosition, AFieldName, ATextDisplayOptions, ABackGroundColor, AFont);
}

int TqvPDDocument::AddSignatureUsingCertStore(const WideString& ACertificateStorageName,
                                              const WideString& ACertificateName, int APageNumber,
                                              const TqvPDRect& APosition, const AnsiString& AFieldName,
                                              const AnsiString& AReason, const AnsiString& ALocation,
                                              const AnsiString& AContactInfo, const TqvPDFDateFields& ADateTime,
                                              int ATextDisplayOptions, const TqvPDColorValue& ABackGroundColor,
                                              const TqvFont* AFont)
{
    TqvPDSignatureField field(true);
    TqvPDSignature* sig = field.GetSignature();
    sig->Reason = AReason;
    sig->Location = ALocation;
    sig->ContactInfo = AContactInfo;
    sig->CertificateMode = qvcmCertStore;
    sig->CertificateStorageName = ACertificateStorageName;
    sig->CertificateName = ACertificateName;
    sig->DateTime = ADateTime;
    return AddSignatureField(field, APageNumber, APosition, AFieldName, ATextDisplayOptions, ABackGroundColor, AFont);
}

std::vector<TqvPDSignatureField*>& TqvPDDocument::GetSignatureFields()
{
    if (FSignatureFieldsMade)
        return FSignatureFields;
    FSignatureFieldsMade = true;
    FSignatureFields.clear();
    if (!FCatalog)
        return FSignatureFields;
    const int pages = GetPageCount();
    for (int p = 1; p <= pages; ++p) {
        TqvPDPage* page = GetPage(p);
        if (!page)
            continue;
        const int count = page->GetFormFieldCount();
        for (int i = 1; i <= count; ++i)
            if (auto* field = dynamic_cast<TqvPDSignatureField*>(page->GetFormField(i)))
                FSignatureFields.push_back(field);
    }
    return FSignatureFields;
}

std::vector<TqvPDSignature*>& TqvPDDocument::GetSignatures()
{
    if (FSignaturesMade)
        return FSignatures;
    FSignaturesMade = true;
    FSignatures.clear();
    for (TqvPDSignatureField* field : GetSignatureFields())
        if (TqvPDSignature* sig = field->GetSignature())
            FSignatures.push_back(sig);
    return FSignatures;
}

int TqvPDDocument::GetSignatureCount()
{
    return static_cast<int>(GetSignatures().size());
}

int TqvPDDocument::GetSignatureFieldCount()
{
    return static_cast<int>(GetSignatureFields().size());
}

bool TqvPDDocument::GetIsSigned()
{
    FSignatureFields.clear();
    FSignatureFieldsMade = false;
    for (TqvPDSignatureField* field : GetSignatureFields())
        if (TqvPDSignature* sig = field->GetSignature(); sig && !sig->Contents.empty())
            return true;
    return false;
}

} // namespace qv
