/*
 * Builds and verifies PKCS #7 signed messages through OpenSSL's CMS functions, and computes SHA-1
 * digests, over content held in memory or pulled piece by piece from a reader callback. Memory is
 * wrapped in read-only BIOs, while a reader is wrapped in a custom BIO type so that CMS_verify can
 * draw on it without the content being loaded whole. Outputs are cleared on entry, so a failed
 * digest or a message that cannot be parsed leaves them empty. Failure is reported as false or an
 * empty result, and the OpenSSL error queue is emptied so that stale errors do not surface in
 * later calls on the thread.
 */
#include "platform/base/SignedMessage.h"

#include <algorithm>
#include <climits>

#include <openssl/asn1.h>
#include <openssl/err.h>
#include <openssl/objects.h>

#include "platform/base/OpenSslHandles.h"

namespace qv {

namespace {

using namespace OpenSsl;

// OpenSSL's memory BIOs and DER readers take int lengths.
bool FitsOpenSsl(const uint8_t* Data, uint64_t Size)
{
    // Null data is accepted only with size 0. Callers check this before narrowing a size to int or
    // long.
    return Size <= static_cast<uint64_t>(INT_MAX) && (Data || Size == 0);
}

// The BIO reads the caller's memory in place, so Data must outlive it. BIO_new_mem_buf refuses a
// null pointer, hence the dummy byte that stands in for empty content.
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
    // The buffer has room for the largest digest OpenSSL produces and is cut to the 20 bytes of
    // SHA-1 afterwards. Digest receives it only on success.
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

namespace {

// The signing time as a signed attribute of the signer (UTCTime up to 2049, as CMS wants it).
bool AddSigningTime(CMS_SignerInfo* Info, int64_t SigningTime)
{
    // The attribute call copies the time, so the stamp is freed here on both outcomes. Length -1
    // tells OpenSSL that the data is an ASN1_STRING whose own type and length apply.
    ASN1_TIME* stamp = ASN1_TIME_set(nullptr, static_cast<time_t>(SigningTime));
    const bool added =
        stamp && CMS_signed_add1_attr_by_NID(Info, NID_pkcs9_signingTime, ASN1_STRING_type(stamp), stamp, -1) == 1;
    ASN1_TIME_free(stamp);
    return added;
}

} // namespace

// Returns the DER message, or nothing on failure or when the key is missing or not RSA.
// SigningTime 0 means "no signing time", so the epoch itself cannot be recorded.
Bytes SignPkcs7(const TCertificate& Signer, const uint8_t* Data, uint64_t Size, bool Detached, int64_t SigningTime)
{
    EVP_PKEY* key = Signer.PrivateKey();
    if (!key || EVP_PKEY_is_a(key, "RSA") != 1 || !FitsOpenSsl(Data, Size))
        return {};
    // Binary content and no S/MIME capabilities; without a signing time no signed attributes
    // either, so the signature is made over the content's digest itself.
    const unsigned int flags = CMS_BINARY | CMS_PARTIAL | CMS_NOSMIMECAP | (SigningTime == 0 ? CMS_NOATTR : 0) |
                               (Detached ? CMS_DETACHED : 0);
    Bytes out;
    TBio content = ReadOnlyBio(Data, Size);
    // CMS_PARTIAL keeps the structure open: the signer and its signing time must be in place
    // before CMS_final digests the content and signs. The signer info belongs to the CMS structure
    // and is not freed separately.
    TCms cms(CMS_sign(nullptr, nullptr, nullptr, nullptr, flags));
    CMS_SignerInfo* info = cms ? CMS_add1_signer(cms.get(), Signer.Handle(), key, EVP_sha1(), flags) : nullptr;
    if (content && info && (SigningTime == 0 || AddSigningTime(info, SigningTime)) &&
        CMS_final(cms.get(), content.get(), nullptr, flags) == 1) {
        unsigned char* der = nullptr;
        // Given a null pointer, the encoder allocates the buffer itself; owner releases it after
        // the copy.
        int length = i2d_CMS_ContentInfo(cms.get(), &der);
        TBuffer owner(der);
        if (length > 0)
            out.assign(der, der + length);
    }
    ERR_clear_error();
    return out;
}

// A null Content means that the message carries its own content; a non-null Content of size 0 is
// detached content that is empty. ContentOut is filled only in the first case, and Signer only
// when the signature verifies.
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
        // The filter becomes the head of the chain and memory its source. Both are released from
        // their single owners because detached now frees the whole chain.
        if (memory && filter)
            detached.reset(BIO_push(filter.release(), memory.release()));
    }
    TBio out(BIO_new(BIO_s_mem()));
    // The signer's certificate comes from the message and is not chained to any trust anchor.
    const unsigned int flags = CMS_BINARY | CMS_NO_SIGNER_CERT_VERIFY;
    // If the detached chain could not be built, verification must not run: a null content BIO
    // would make CMS_verify use the content embedded in the message instead of the caller's.
    bool valid = out && (!Content || detached) &&
                 CMS_verify(cms.get(), nullptr, nullptr, detached.get(), out.get(), flags) == 1;
    if (valid && ContentOut && !Content) {
        char* data = nullptr;
        // The pointer refers to memory owned by the BIO, so the bytes are copied out before it
        // goes.
        long length = BIO_get_mem_data(out.get(), &data);
        if (data && length > 0)
            ContentOut->assign(data, data + length);
    }
    if (valid && Signer) {
        // Only the first signer is reported, even when the message has several.
        TX509List signers(CMS_get0_signers(cms.get()));
        if (signers && sk_X509_num(signers.get()) > 0)
            *Signer = std::make_unique<TCertificate>(sk_X509_value(signers.get(), 0), nullptr);
    }
    ERR_clear_error();
    return valid;
}

namespace {

// A read-only BIO over a content reader; its data pointer is the reader.
int ReaderRead(BIO* Bio, char* Buffer, size_t Count, size_t* Done)
{
    auto* reader = static_cast<const TContentReader*>(BIO_get_data(Bio));
    *Done = 0;
    if (!reader || Count == 0)
        return 0;
    // One request is capped at INT_MAX bytes; a 3 GiB request, for example, asks the reader for
    // 2147483647. The reader may return fewer bytes than asked.
    const int64_t got = (*reader)(reinterpret_cast<uint8_t*>(Buffer), static_cast<int64_t>(std::min<size_t>(Count, INT_MAX)));
    if (got < 0) {
        // A read error must not look like the end of the content.
        BIO_set_flags(Bio, BIO_FLAGS_READ);
        return -1;
    }
    *Done = static_cast<size_t>(got);
    // Zero bytes from the reader means the end of the content.
    return got > 0 ? 1 : 0;
}

// Only a flush succeeds. Other queries, end-of-file included, get 0, so the end is known only from
// a read that delivers nothing.
long ReaderCtrl(BIO*, int Cmd, long, void*)
{
    return Cmd == BIO_CTRL_FLUSH ? 1 : 0;
}

// OpenSSL refuses to read from a BIO that is not marked as initialised.
int ReaderCreate(BIO* Bio)
{
    BIO_set_init(Bio, 1);
    return 1;
}

// Owns the BIO type's function table. Method stays null if the allocation failed, which the
// verifier checks before use.
struct TBioMethod {
    BIO_METHOD* Method = nullptr;
    TBioMethod()
    {
        Method = BIO_meth_new(BIO_get_new_index() | BIO_TYPE_SOURCE_SINK, "qv content reader");
        if (Method) {
            BIO_meth_set_read_ex(Method, ReaderRead);
            BIO_meth_set_ctrl(Method, ReaderCtrl);
            BIO_meth_set_create(Method, ReaderCreate);
        }
    }
    ~TBioMethod() { BIO_meth_free(Method); }
};

// The table is built once, on the first call, and shared by later verifications, so a new type
// index is not used up by each of them.
BIO_METHOD* ReaderMethod()
{
    static TBioMethod method;
    return method.Method;
}

} // namespace

// Verifies detached content that the reader delivers front to back in one pass, without rewinding.
bool VerifyPkcs7Detached(const uint8_t* Signed, uint64_t SignedSize, const TContentReader& Reader,
                         TCertContext* Signer)
{
    if (Signer)
        Signer->reset();
    if (!Signed || SignedSize == 0 || !FitsOpenSsl(Signed, SignedSize) || !ReaderMethod())
        return false;
    const unsigned char* p = Signed;
    TCms cms(d2i_CMS_ContentInfo(nullptr, &p, static_cast<long>(SignedSize)));
    if (!cms || OBJ_obj2nid(CMS_get0_type(cms.get())) != NID_pkcs7_signed) {
        ERR_clear_error();
        return false;
    }
    bool failed = false;
    // Wraps the reader to remember a read error, so the result is false even if the library took
    // the error for the end of the content. It is declared before the BIO that points at it and so
    // outlives it.
    TContentReader watched = [&](uint8_t* Buffer, int64_t Count) {
        const int64_t got = Reader(Buffer, Count);
        if (got < 0)
            failed = true;
        return got;
    };
    TBio source(BIO_new(ReaderMethod()));
    if (!source) {
        ERR_clear_error();
        return false;
    }
    BIO_set_data(source.get(), &watched);
    // Verified content is discarded as it passes through, so memory use does not grow with its
    // size.
    TBio out(BIO_new(BIO_s_null()));
    const unsigned int flags = CMS_BINARY | CMS_NO_SIGNER_CERT_VERIFY;
    bool valid = out && CMS_verify(cms.get(), nullptr, nullptr, source.get(), out.get(), flags) == 1 && !failed;
    // The signer is named even when the digest does not match: callers report who signed.
    if (Signer) {
        TX509List signers(CMS_get0_signers(cms.get()));
        if (signers && sk_X509_num(signers.get()) > 0)
            *Signer = std::make_unique<TCertificate>(sk_X509_value(signers.get(), 0), nullptr);
    }
    ERR_clear_error();
    return valid;
}

// Hashes whatever the reader returns until it returns 0, so short reads are fine: pieces of 65536
// and 100 bytes give the digest of 65636 bytes. A negative return ends the work with Digest empty.
bool Sha1DigestOf(const TContentReader& Reader, Bytes& Digest)
{
    Digest.clear();
    std::unique_ptr<EVP_MD_CTX, TFree<EVP_MD_CTX_free>> ctx(EVP_MD_CTX_new());
    if (!ctx || EVP_DigestInit_ex(ctx.get(), EVP_sha1(), nullptr) != 1) {
        ERR_clear_error();
        return false;
    }
    Bytes chunk(1 << 16);
    for (;;) {
        const int64_t got = Reader(chunk.data(), static_cast<int64_t>(chunk.size()));
        if (got < 0)
            return false;
        if (got == 0)
            break;
        if (EVP_DigestUpdate(ctx.get(), chunk.data(), static_cast<size_t>(got)) != 1) {
            ERR_clear_error();
            return false;
        }
    }
    Bytes value(EVP_MAX_MD_SIZE);
    unsigned int length = 0;
    if (EVP_DigestFinal_ex(ctx.get(), value.data(), &length) != 1 || length != 20) {
        ERR_clear_error();
        return false;
    }
    value.resize(length);
    Digest = std::move(value);
    return true;
}

} // namespace qv
