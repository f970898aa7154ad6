// Owning handles for OpenSSL objects, so every path out of a function releases them.
#pragma once

#include <memory>

#include <openssl/bio.h>
#include <openssl/cms.h>
#include <openssl/evp.h>
#include <openssl/pkcs12.h>
#include <openssl/x509.h>

namespace qv::OpenSsl {

template <auto FreeFn>
struct TFree {
    template <typename T>
    void operator()(T* P) const { FreeFn(P); }
};

inline void FreeX509Stack(STACK_OF(X509)* S) { sk_X509_pop_free(S, X509_free); }
inline void FreeX509List(STACK_OF(X509)* S) { sk_X509_free(S); }
inline void FreeBuffer(unsigned char* P) { OPENSSL_free(P); }

using TBio = std::unique_ptr<BIO, TFree<BIO_free>>;
// A BIO with the BIOs pushed beneath it.
using TBioChain = std::unique_ptr<BIO, TFree<BIO_free_all>>;
using TX509 = std::unique_ptr<X509, TFree<X509_free>>;
using TKey = std::unique_ptr<EVP_PKEY, TFree<EVP_PKEY_free>>;
using TPkcs12 = std::unique_ptr<PKCS12, TFree<PKCS12_free>>;
using TCms = std::unique_ptr<CMS_ContentInfo, TFree<CMS_ContentInfo_free>>;
using TX509Stack = std::unique_ptr<STACK_OF(X509), TFree<FreeX509Stack>>;
// A stack whose certificates belong to someone else: only the stack is freed.
using TX509List = std::unique_ptr<STACK_OF(X509), TFree<FreeX509List>>;
// Memory OpenSSL allocated for us (i2d output and the like).
using TBuffer = std::unique_ptr<unsigned char, TFree<FreeBuffer>>;

} // namespace qv::OpenSsl
