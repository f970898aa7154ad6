#include "platform/base/SignedMessage.h"

#include <climits>

#include <openssl/err.h>

#include "platform/base/OpenSslHandles.h"

namespace qv {

namespace {

using namespace OpenSsl;

// OpenSSL's memory BIOs and DER readers take int lengths.
bool FitsOpenSsl(const uint8_t* Data, uint64_t Size)
{
    return Size <= static_cast<uint64_t>(INT_MAX) && (Data || Size == 0);
}

TBio ReadOnlyBio(const uint8_t* Data, uint64_t Size)
{
    static const uint8_t kNothing = 0;
    return TBio(BIO_new_mem_buf(Size ? Data : &kNothing, static_cast<int>(Size)));
}

} // namespace

bool Sha1Digest(const uint8_t* Data, uint64_t Size, Bytes& Digest)
{
    Digest.clear();
    static const uint8_t kNothing = 0;
    if (!Data && Size != 0)
        return false;
    Bytes value(EVP_MAX_MD_SIZE);
    unsigned int length = 0;
    if (EVP_Digest(Size ? Data : &kNothing, static_cast<size_t>(Size), value.data(), &length, EVP_sha1(), nullptr) != 1 ||
        length != 20) {
        ERR_clear_error();
        return false;
    }
    value.resize(length);
    Digest = std::move(value);
    return true;
}

Bytes SignPkcs7(const TCertificate& Signer, const uint8_t* Data, uint64_t Size, bool Detached)
{
    EVP_PKEY* key = Signer.PrivateKey();
    if (!key || EVP_PKEY_is_a(key, "RSA") != 1 || !FitsOpenSsl(Data, Size))
        return {};
    // Binary content, no S/MIME capabilities and no signed attributes: the signature is made
    // over the content's digest itself.
    const unsigned int flags = CMS_BINARY | CMS_PARTIAL | CMS_NOSMIMECAP | CMS_NOATTR | (Detached ? CMS_DETACHED : 0);
    Bytes out;
    TBio content = ReadOnlyBio(Data, Size);
    TCms cms(CMS_sign(nullptr, nullptr, nullptr, nullptr, flags));
    if (content && cms && CMS_add1_signer(cms.get(), Signer.Handle(), key, EVP_sha1(), flags) &&
        CMS_final(cms.get(), content.get(), nullptr, flags) == 1) {
        unsigned char* der = nullptr;
        int length = i2d_CMS_ContentInfo(cms.get(), &der);
        TBuffer owner(der);
        if (length > 0)
            out.assign(der, der + length);
    }
    ERR_clear_error();
    return out;
}

bool VerifyPkcs7(const uint8_t* Signed, uint64_t SignedSize, const uint8_t* Content, uint64_t ContentSize,
                 Bytes* ContentOut, TCertContext* Signer)
{
    if (ContentOut)
        ContentOut->clear();
    if (Signer)
        Signer->reset();
    if (!Signed || SignedSize == 0 || !FitsOpenSsl(Signed, SignedSize) || (Content && !FitsOpenSsl(Content, ContentSize)))
        return false;
    const unsigned char* p = Signed;
    TCms cms(d2i_CMS_ContentInfo(nullptr, &p, static_cast<long>(SignedSize)));
    if (!cms || OBJ_obj2nid(CMS_get0_type(cms.get())) != NID_pkcs7_signed) {
        ERR_clear_error();
        return false;
    }
    // Detached content goes in behind a pass-through filter: CMS_verify copies a bare memory BIO
    // and loses that copy when the message names a digest it does not know.
    TBioChain detached;
    if (Content) {
        TBio memory = ReadOnlyBio(Content, ContentSize);
        TBio filter(BIO_new(BIO_f_null()));
        if (memory && filter)
            detached.reset(BIO_push(filter.release(), memory.release()));
    }
    TBio out(BIO_new(BIO_s_mem()));
    // The signer's certificate comes from the message and is not chained to any trust anchor.
    const unsigned int flags = CMS_BINARY | CMS_NO_SIGNER_CERT_VERIFY;
    bool valid = out && (!Content || detached) &&
                 CMS_verify(cms.get(), nullptr, nullptr, detached.get(), out.get(), flags) == 1;
    if (valid && ContentOut && !Content) {
        char* data = nullptr;
        long length = BIO_get_mem_data(out.get(), &data);
        if (data && length > 0)
            ContentOut->assign(data, data + length);
    }
    if (valid && Signer) {
        TX509List signers(CMS_get0_signers(cms.get()));
        if (signers && sk_X509_num(signers.get()) > 0)
            *Signer = std::make_unique<TCertificate>(sk_X509_value(signers.get(), 0), nullptr);
    }
    ERR_clear_error();
    return valid;
}

} // namespace qv
