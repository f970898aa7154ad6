// One digital signature: the values of a signature dictionary (or those given for a signature
// still to be made), and for a read signature the check of its byte ranges against the
// PKCS #7 data of /Contents, with the signer certificate's names and validity.
#pragma once

#include <cstdint>
#include <memory>
#include <vector>

#include "core/PDBaseDoc.h"
#include "core/PDElement.h"
#include "core/Utils/qvMethods.h"
#include "platform/base/CertStore.h"

namespace qv {

enum TqvSigSubfilter { sfX509RsaSha1, sfPkcs7Detached, sfPkcs7Sha1 };
enum TqvSigDisplayOption { sdoReason, sdoName, sdoDate, sdoLogo, sdoLabels, sdoLocation };
using TqvSigDisplayOptions = int; // bit i for option i
constexpr TqvSigDisplayOptions kAllSigDisplayOptions = 63;
enum TqvSigPropertyValueSource { pvsSignature, pvsCertificate, pvsDerived };

// The /SubFilter name of a sub-filter.
AnsiString SigSubfilterName(TqvSigSubfilter Value);

class TqvSigCertificate {
public:
    // Without a certificate the names are empty, the dates 0 and IsExpired false.
    AnsiString GetSigner();
    AnsiString GetSubject();
    AnsiString GetIssuer();
    // Seconds since 1970 (UTC), 0 without a certificate.
    int64_t GetValidFrom();
    int64_t GetValidTill();
    bool GetIsExpired();
    const TCertificate* GetCertContext() const { return FCertContext.get(); }
    void SetCertContext(TCertContext Value) { FCertContext = std::move(Value); }
    // The DER message decoded from /Contents at the last validation.
    const Bytes& GetContentString() const { return FContentString; }
    void SetContentString(Bytes Value) { FContentString = std::move(Value); }

private:
    TCertContext FCertContext;
    AnsiString FSigner;
    AnsiString FSubject;
    AnsiString FIssuer;
    Bytes FContentString;
    int64_t FNotBeforeDate = 0;
    int64_t FNotAfterDate = 0;
};

class TqvPDSignature : public TqvPDElement {
public:
    TqvPDSignature();
    TqvPDSignature(TqvPDElementDoc* AParentDoc, TqvPDElement* AParentElement, TqvPDBaseObject* ABaseObject);
    TqvPDSignature(const AnsiString& AAuthorName, const AnsiString& AReason, const AnsiString& ALocation,
                   const AnsiString& AContactInfo, bool ACertifyDoc);
    ~TqvPDSignature() override;

    void GetByteOffset(int64_t& Offset1, int64_t& Offset2, int64_t& Offset3, int64_t& Offset4) const;
    void SetByteOffset(int64_t Offset1, int64_t Offset2, int64_t Offset3, int64_t Offset4);
    // Checks the signed byte ranges of the document's file against /Contents and keeps the
    // answer in IsValid and the signer in Certificate. Ranges must lie in order inside the file;
    // they are read in pieces, never as one buffer.
    void Validate();
    // The same over another source of the file's bytes (Size bytes, read at a position).
    void Validate(TStream& AFile);

    bool GetIsValid() const { return FIsValid; }
    TqvSigCertificate* GetCertificate() const { return FCertificate.get(); }
    // The ranges hold every byte of the file but the /Contents string.
    bool CoversWholeFile(uint64_t FileSize) const;

    AnsiString Author;
    AnsiString ContactInfo;
    AnsiString Location;
    AnsiString Reason;
    AnsiString Name;
    bool CertifyDocument = false;
    AnsiString Handler;
    TqvSigSubfilter SubFilter = sfPkcs7Sha1;
    TqvSigCertLevel CertLevel = clFillFormFields;
    TqvPDSignatureCertificateMode CertificateMode = qvcmPFXFile;
    AnsiString PFXPassword;
    AnsiString PFXFileName;
    WideString CertificateStorageName;
    WideString CertificateName;
    TqvPDFDateFields DateTime;
    // The /M text as read.
    AnsiString DateText;
    TqvSigDisplayOptions SigDispOptions = kAllSigDisplayOptions;
    // The /Contents hex digits (a literal /Contents as hex digits of its bytes).
    AnsiString Contents;
    bool Visible = false;

private:
    void SetDefaults();

    int64_t FOffset[4] = {0, 0, 0, 0};
    bool FIsValid = false;
    TqvSigPropertyValueSource FPropertyValueSource = pvsSignature;
    std::unique_ptr<TqvSigCertificate> FCertificate;
};

using TqvPDSignatures = std::vector<std::unique_ptr<TqvPDSignature>>;

// The DER value at the start of Bytes (its header's length), or the whole when it is no DER
// SEQUENCE of definite length that fits.
Bytes DerPrefix(const Bytes& Data);

} // namespace qv
