// Signature verification over hostile /Contents bytes, content and /ByteRange values, through the
// signing layer and (selector bit 8) through the signature object.
// Input: a selector byte, four 16-bit byte-range values (high byte first, the top bit making a value
// negative), a 16-bit length of the signed message, the message, then the file the ranges cover.
#include <cstddef>
#include <cstdint>
#include <vector>

#include "authoring/Crypt32Utils.h"
#include "authoring/PDEnvelope.h"
#include "authoring/PDSignature.h"
#include "platform/base/RtlStreams.h"

using namespace qv;

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* Data, size_t Size)
{
    if (Size < 11)
        return 0;
    const uint8_t selector = Data[0];
    std::vector<int64_t> ranges;
    for (size_t i = 0; i < 4; ++i) {
        const int v = (Data[1 + 2 * i] << 8) | Data[2 + 2 * i];
        ranges.push_back(v & 0x8000 ? -(v & 0x7FFF) : v);
    }
    if (selector & 4)
        ranges.pop_back(); // an odd count
    size_t signedSize = (static_cast<size_t>(Data[9]) << 8) | Data[10];
    const uint8_t* signedData = Data + 11;
    const size_t rest = Size - 11;
    if (signedSize > rest)
        signedSize = rest;
    const uint8_t* file = signedData + signedSize;
    const size_t fileSize = rest - signedSize;

    if (selector & 8) {
        // The signature object's own check: the message as /Contents hex digits, the ranges
        // read from the file in pieces.
        static const char kDigits[] = "0123456789abcdef";
        TqvPDSignature sig;
        for (size_t i = 0; i < signedSize; ++i) {
            sig.Contents += kDigits[signedData[i] >> 4];
            sig.Contents += kDigits[signedData[i] & 15];
        }
        const TqvSigSubfilter kinds[] = {sfPkcs7Detached, sfPkcs7Sha1, sfX509RsaSha1};
        sig.SubFilter = kinds[(selector >> 4) % 3];
        ranges.resize(4, 0);
        sig.SetByteOffset(ranges[0], ranges[1], ranges[2], ranges[3]);
        TMemoryStream stream(Bytes(file, file + fileSize));
        sig.Validate(stream);
        sig.GetCertificate()->GetSigner();
        sig.GetCertificate()->GetIssuer();
        sig.GetCertificate()->GetIsExpired();
        return 0;
    }
    TqvWinCrypt crypt;
    TCertContext signer;
    switch (selector & 3) {
    case 0: {
        Bytes content;
        crypt.VerifySignatureValue(signedData, signedSize, content, signer);
        break;
    }
    case 1:
        crypt.VerifyDetechedSignatureValue(signedData, signedSize, file, fileSize, signer);
        break;
    case 2:
        crypt.VerifySha1SignedRanges(signedData, signedSize, file, fileSize, ranges, signer);
        break;
    default:
        crypt.VerifyDetachedSignedRanges(signedData, signedSize, file, fileSize, ranges, signer);
        break;
    }
    if (signer)
        TqvPKCS7().GetCertificateName(signer.get());
    return 0;
}
