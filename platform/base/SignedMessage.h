// SHA-1 digests and PKCS#7 (CMS) signed messages over OpenSSL.
#pragma once

#include <cstddef>
#include <cstdint>
#include <functional>

#include "core/qvTypes.h"
#include "platform/base/CertStore.h"

namespace qv {

// The 20-byte SHA-1 digest of the bytes; false (Digest empty) when it cannot be made.
bool Sha1Digest(const uint8_t* Data, uint64_t Size, Bytes& Digest);

// A DER SignedData over the bytes: SHA-1 digest, RSA signature (algorithm written as rsaEncryption),
// the signer's certificate included; the content is carried inside unless Detached. Without a
// SigningTime (seconds since 1970, UTC; 0 for none) there are no signed attributes and the
// signature is made over the content's digest; with one, the signed attributes are the content
// type, the message digest and that signing time. Empty when the certificate has no RSA private
// key or signing fails.
Bytes SignPkcs7(const TCertificate& Signer, const uint8_t* Data, uint64_t Size, bool Detached,
                int64_t SigningTime = 0);

// Checks a DER SignedData against the certificate it carries (the certificate itself is not
// checked against any trust store; bytes after the DER value are ignored). With Content null the
// message's own content is verified and copied to ContentOut; otherwise the message is taken as
// detached over Content. Signer receives the first signer's certificate when the signature holds.
bool VerifyPkcs7(const uint8_t* Signed, uint64_t SignedSize, const uint8_t* Content, uint64_t ContentSize,
                 Bytes* ContentOut, TCertContext* Signer);

// A source of content bytes read piece by piece: fills up to Count bytes, answers how many (0 at
// the end, -1 on a read error).
using TContentReader = std::function<int64_t(uint8_t* Buffer, int64_t Count)>;

// VerifyPkcs7 for a detached message over content pulled from Reader in pieces, so the content
// is never held in memory as a whole. False also when the reader fails. Signer receives the
// signer's certificate whenever the message names one it carries, valid or not.
bool VerifyPkcs7Detached(const uint8_t* Signed, uint64_t SignedSize, const TContentReader& Reader,
                         TCertContext* Signer);
// The SHA-1 digest of everything Reader gives; false when it fails.
bool Sha1DigestOf(const TContentReader& Reader, Bytes& Digest);

} // namespace qv
