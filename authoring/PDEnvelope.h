// Signers of documents: a certificate with its private key from a PKCS#12 (PFX) file, or from one
// of the current user's certificate stores, and the PKCS#7 messages they make.
#pragma once

#include <cstdint>
#include <span>

#include "core/qvObject.h"
#include "core/qvTypes.h"
#include "platform/base/CertStore.h"

namespace qv {

// Signer whose certificate and private key come from a password-protected PFX file.
class TqvPKCS7 : public TqvObject {
public:
    // The certificates of the PFX file; null when the file is missing, is not PKCS#12, or the
    // password does not open it.
    TCertStoreHandle GetPFXCertStore(const AnsiString& pfxFileName, const AnsiString& Password);
    // The file's first certificate that has a private key, null when none has. Raises
    // ExFileNotFound "File Not Found: NAME" when there is no such file, ExFileOpenError "File Open
    // error: NAME: REASON" when it cannot be read, and ExInvalidPassword "Invalid password!" when
    // it cannot be imported (not PKCS#12, or another password).
    TCertContext GetPFXCertWithPvtKey(const AnsiString& pfxFileName, const AnsiString& Password);
    // The certificate's simple display name in the ANSI code page, at most 255 characters.
    AnsiString GetCertificateName(const TCertificate* CertContext);
    // The current user's store of that name; null when it does not exist.
    TCertStoreHandle OpenCertificateStorage(const AnsiString& AStoreName);
    // The 20-byte SHA-1 digest of the bytes; empty on failure.
    AnsiString ComputeHash(const uint8_t* pMessage, uint64_t cbMessage);
    // DER PKCS#7 SignedData over the bytes (SHA-1 with RSA, the certificate included, no signed
    // attributes, the bytes carried inside unless AIsDetached); empty on failure.
    AnsiString SignMessage(const TCertificate* certContext, const uint8_t* pMessage, uint64_t cbMessage,
                           bool AIsDetached);
    void CloseCertificateStorage(TCertStoreHandle& hStore);
    void CloseCertificate(TCertContext& hCert);
};

// Signer whose certificate comes from a store, named "subject text [SERIAL HEX]".
class TqvPKCS1 : public TqvObject {
public:
    TCertStoreHandle OpenCertificateStorage(const WideString& AStoreName);
    // The store's certificate whose subject contains the name and whose serial has exactly the
    // bracketed bytes; null without a store or a match.
    TCertContext GetCertificateFromStore(const TCertStore* hStore, const WideString& ACertName);
    AnsiString ComputeHash(const uint8_t* pMessage, uint64_t cbMessage);
    AnsiString SignMessage(const TCertificate* certContext, const uint8_t* pMessage, uint64_t cbMessage,
                           bool AIsDetached);
    void CloseCertificateStorage(TCertStoreHandle& hStore);
    void CloseCertificate(TCertContext& hCert);
};

// The bytes a signature's /ByteRange covers (offset, length pairs) taken from Data in order.
// False, with Out empty, when the list is empty or not made of pairs, a value is negative, a
// range runs past Size, or a range starts before the previous one ends.
bool CollectByteRanges(const uint8_t* Data, uint64_t Size, std::span<const int64_t> ByteRange, Bytes& Out);

// The signature of a prepared file: with AIsDetached false the SHA-1 digest of the covered bytes
// signed as attached content, else the covered bytes signed detached. A signing time (seconds
// since 1970, UTC) other than 0 goes into the signed attributes. Empty when the ranges do not fit
// the buffer or signing fails.
AnsiString SignByteRanges(const TCertificate* Cert, const uint8_t* Data, uint64_t Size,
                          std::span<const int64_t> ByteRange, bool AIsDetached, int64_t ASigningTime = 0);

} // namespace qv
