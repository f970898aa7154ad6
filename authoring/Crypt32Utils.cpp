#include "authoring/Crypt32Utils.h"

#include "authoring/PDEnvelope.h"
#include "platform/base/AnsiCodePage.h"
#include "platform/base/SignedMessage.h"

namespace qv {

namespace {

const uint8_t* BytesOf(const std::string& S)
{
    return reinterpret_cast<const uint8_t*>(S.data());
}

} // namespace

bool TqvWinCrypt::VerifyDetechedSignatureValue(const uint8_t* pSignedData, uint64_t cbSignedBlob,
                                               const uint8_t* pInputMessage, uint64_t cbInputMessageSize,
                                               TCertContext& pCertContext)
{
    static const uint8_t kNothing = 0;
    if (!pInputMessage && cbInputMessageSize != 0) {
        pCertContext.reset();
        return false;
    }
    // An empty content is still detached content, never the message's own.
    return VerifyPkcs7(pSignedData, cbSignedBlob, pInputMessage ? pInputMessage : &kNothing, cbInputMessageSize,
                       nullptr, &pCertContext);
}

int64_t TqvWinCrypt::VerifySignatureValue(const uint8_t* pSignedData, uint64_t cbSignedBlob, Bytes& pVerifiedData,
                                          TCertContext& pCertContext)
{
    if (!VerifyPkcs7(pSignedData, cbSignedBlob, nullptr, 0, &pVerifiedData, &pCertContext))
        return 0;
    return static_cast<int64_t>(pVerifiedData.size());
}

TCertStoreHandle TqvWinCrypt::CertificateStoreOpen(const WideString& AStoreName)
{
    return TCertStore::OpenSystemStore(WideToUtf8(AStoreName));
}

TCertContext TqvWinCrypt::GetCertificateFromStore(const WideString& AStoreName, const WideString& ACertName)
{
    TCertStoreHandle store = CertificateStoreOpen(AStoreName);
    if (!store)
        return nullptr;
    const std::string wanted = WideToUtf8(ACertName);
    for (size_t i = 0; i < store->Count(); ++i)
        if (store->Item(i).SubjectContains(wanted))
            return store->Item(i).Duplicate();
    return nullptr;
}

void TqvWinCrypt::FreeCertificateContext(TCertContext& certContext)
{
    certContext.reset();
}

int64_t TqvWinCrypt::SignMessage(const TCertificate* certContext, const WideString& AMessage, Bytes& pSignedBlob,
                                 bool AIsDetached)
{
    const std::string message = WideToUtf8(AMessage);
    pSignedBlob = certContext ? SignPkcs7(*certContext, BytesOf(message), message.size(), AIsDetached) : Bytes();
    return static_cast<int64_t>(pSignedBlob.size());
}

AnsiString TqvWinCrypt::SignMessage(const TCertificate* certContext, const WideString& AMessage, bool AIsDetached)
{
    const std::string message = WideToUtf8(AMessage);
    return SignMessage(certContext, BytesOf(message), message.size(), AIsDetached);
}

AnsiString TqvWinCrypt::SignMessage(const TCertificate* certContext, const uint8_t* pMessage, uint64_t cbMessage,
                                    bool AIsDetached)
{
    return TqvPKCS7().SignMessage(certContext, pMessage, cbMessage, AIsDetached);
}

int64_t TqvWinCrypt::VerifySignatureValue(const AnsiString& SignedData, uint64_t cbSignedBlob, WideString& VerifiedData)
{
    VerifiedData.clear();
    if (cbSignedBlob > SignedData.size())
        return 0;
    Bytes content;
    TCertContext signer;
    const int64_t length = VerifySignatureValue(BytesOf(SignedData), cbSignedBlob, content, signer);
    VerifiedData = Utf8ToWide(std::string(content.begin(), content.end()));
    return length;
}

bool TqvWinCrypt::VerifySha1SignedRanges(const uint8_t* pSignedData, uint64_t cbSignedBlob, const uint8_t* Data,
                                         uint64_t Size, std::span<const int64_t> ByteRange,
                                         TCertContext& pCertContext)
{
    pCertContext.reset();
    Bytes covered, content, digest;
    if (!CollectByteRanges(Data, Size, ByteRange, covered))
        return false;
    TCertContext signer;
    if (VerifySignatureValue(pSignedData, cbSignedBlob, content, signer) == 0)
        return false;
    // The certificate is kept even when the digest differs, for showing who signed.
    pCertContext = std::move(signer);
    return Sha1Digest(covered.data(), covered.size(), digest) && content == digest;
}

bool TqvWinCrypt::VerifyDetachedSignedRanges(const uint8_t* pSignedData, uint64_t cbSignedBlob, const uint8_t* Data,
                                             uint64_t Size, std::span<const int64_t> ByteRange,
                                             TCertContext& pCertContext)
{
    pCertContext.reset();
    Bytes covered;
    if (!CollectByteRanges(Data, Size, ByteRange, covered))
        return false;
    return VerifyDetechedSignatureValue(pSignedData, cbSignedBlob, covered.data(), covered.size(), pCertContext);
}

} // namespace qv
