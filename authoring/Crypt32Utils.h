// Verification of PKCS#7 signed messages (attached and detached), signing over text, and lookup
// of certificates in the current user's stores.
#pragma once

#include <cstdint>
#include <span>

#include "core/qvObject.h"
#include "core/qvTypes.h"
#include "platform/base/CertStore.h"

namespace qv {

class TqvWinCrypt : public TqvObject {
public:
    // A detached signature (DER SignedData, trailing padding allowed) over the content bytes,
    // checked against the signer certificate the message carries; pCertContext receives it.
    bool VerifyDetechedSignatureValue(const uint8_t* pSignedData, uint64_t cbSignedBlob, const uint8_t* pInputMessage,
                                      uint64_t cbInputMessageSize, TCertContext& pCertContext);
    // An attached signed message: on success its content goes to pVerifiedData and its length is
    // answered; 0 when the message does not verify. pCertContext receives the signer's certificate.
    int64_t VerifySignatureValue(const uint8_t* pSignedData, uint64_t cbSignedBlob, Bytes& pVerifiedData,
                                 TCertContext& pCertContext);

    TCertStoreHandle CertificateStoreOpen(const WideString& AStoreName);
    // The first certificate of the named store whose subject contains ACertName; null when the
    // store does not open or nothing matches.
    TCertContext GetCertificateFromStore(const WideString& AStoreName, const WideString& ACertName);
    void FreeCertificateContext(TCertContext& certContext);

    // Signing as the signers do. A text message is signed as its UTF-8 bytes; signed bytes are
    // handed back in pSignedBlob (answering their count, 0 on failure) or as 8-bit text.
    int64_t SignMessage(const TCertificate* certContext, const WideString& AMessage, Bytes& pSignedBlob,
                        bool AIsDetached);
    AnsiString SignMessage(const TCertificate* certContext, const WideString& AMessage, bool AIsDetached);
    AnsiString SignMessage(const TCertificate* certContext, const uint8_t* pMessage, uint64_t cbMessage,
                           bool AIsDetached);
    // Attached verification of the first cbSignedBlob bytes of SignedData (0 when that is more than
    // SignedData holds); the content, read as UTF-8, goes to VerifiedData.
    int64_t VerifySignatureValue(const AnsiString& SignedData, uint64_t cbSignedBlob, WideString& VerifiedData);

    // Whole checks of a file's signature over its /ByteRange (see CollectByteRanges): ranges that
    // do not fit the file fail. The SHA-1 form holds only when the message verifies and its
    // content is exactly the 20-byte digest of the covered bytes.
    bool VerifySha1SignedRanges(const uint8_t* pSignedData, uint64_t cbSignedBlob, const uint8_t* Data, uint64_t Size,
                                std::span<const int64_t> ByteRange, TCertContext& pCertContext);
    bool VerifyDetachedSignedRanges(const uint8_t* pSignedData, uint64_t cbSignedBlob, const uint8_t* Data,
                                    uint64_t Size, std::span<const int64_t> ByteRange, TCertContext& pCertContext);
};

} // namespace qv
