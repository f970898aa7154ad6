#include "platform/base/CertStore.h"

#include <algorithm>
#include <cstdint>
#include <cstring>

#include <openssl/bio.h>
#include <openssl/err.h>
#include <openssl/evp.h>
#include <openssl/pem.h>
#include <openssl/pkcs12.h>
#include <openssl/x509.h>

#include "platform/base/RtlStreams.h"

namespace qv {

namespace {

std::string SubjectLine(X509* Cert)
{
    std::string text;
    BIO* bio = BIO_new(BIO_s_mem());
    if (!bio)
        return text;
    // RFC 2253 form, but UTF-8 kept as it is instead of escaped.
    unsigned long flags = XN_FLAG_RFC2253 & ~ASN1_STRFLGS_ESC_MSB;
    if (X509_NAME_print_ex(bio, X509_get_subject_name(Cert), 0, flags) >= 0) {
        char* data = nullptr;
        long len = BIO_get_mem_data(bio, &data);
        if (data && len > 0)
            text.assign(data, static_cast<size_t>(len));
    }
    BIO_free(bio);
    return text;
}

Bytes SerialBytes(X509* Cert)
{
    const ASN1_INTEGER* serial = X509_get0_serialNumber(Cert);
    if (!serial)
        return {};
    const unsigned char* data = ASN1_STRING_get0_data(serial);
    int len = ASN1_STRING_length(serial);
    if (!data || len <= 0)
        return {};
    return Bytes(data, data + len);
}

// PEM pass phrase callback: the password given to the load.
int PasswordCallback(char* Buf, int Size, int, void* UserData)
{
    const std::string* password = static_cast<const std::string*>(UserData);
    int n = static_cast<int>(std::min<size_t>(password->size(), static_cast<size_t>(Size)));
    std::memcpy(Buf, password->data(), static_cast<size_t>(n));
    return n;
}

} // namespace

TCertificate::TCertificate(X509* Cert, EVP_PKEY* Key) : FCert(Cert), FKey(Key)
{
    X509_up_ref(FCert);
    if (FKey)
        EVP_PKEY_up_ref(FKey);
    FSubject = SubjectLine(FCert);
    FSerial = SerialBytes(FCert);
}

TCertificate::~TCertificate()
{
    EVP_PKEY_free(FKey);
    X509_free(FCert);
}

void TCertStore::Add(X509* Cert, EVP_PKEY* Key)
{
    if (Cert)
        FItems.push_back(std::make_unique<TCertificate>(Cert, Key));
}

size_t TCertStore::LoadFromFile(const std::string& FileName, const std::string& Password)
{
    TMemoryStream data;
    try {
        data.LoadFromFile(FileName);
    } catch (const EFOpenError&) {
        return 0;
    }
    return LoadFromMemory(data.Data(), Password);
}

size_t TCertStore::LoadFromMemory(const Bytes& Data, const std::string& Password)
{
    if (Data.empty() || Data.size() > static_cast<size_t>(INT32_MAX))
        return 0;
    static const char kPemMark[] = "-----BEGIN";
    size_t added = 0;
    if (std::search(Data.begin(), Data.end(), kPemMark, kPemMark + 10) != Data.end())
        added = LoadPem(Data, Password);
    if (added == 0) {
        const unsigned char* p = Data.data();
        if (X509* cert = d2i_X509(nullptr, &p, static_cast<long>(Data.size()))) {
            Add(cert);
            X509_free(cert);
            added = 1;
        }
    }
    if (added == 0)
        added = LoadPkcs12(Data, Password);
    ERR_clear_error();
    return added;
}

size_t TCertStore::LoadPem(const Bytes& Data, const std::string& Password)
{
    std::string pass = Password;
    std::vector<X509*> certs;
    BIO* bio = BIO_new_mem_buf(Data.data(), static_cast<int>(Data.size()));
    if (!bio)
        return 0;
    while (X509* cert = PEM_read_bio_X509(bio, nullptr, nullptr, nullptr))
        certs.push_back(cert);
    BIO_free(bio);

    EVP_PKEY* key = nullptr;
    bio = BIO_new_mem_buf(Data.data(), static_cast<int>(Data.size()));
    if (bio) {
        key = PEM_read_bio_PrivateKey(bio, nullptr, PasswordCallback, &pass);
        BIO_free(bio);
    }
    for (X509* cert : certs) {
        bool matches = key && X509_check_private_key(cert, key) == 1;
        Add(cert, matches ? key : nullptr);
        X509_free(cert);
    }
    EVP_PKEY_free(key);
    return certs.size();
}

size_t TCertStore::LoadPkcs12(const Bytes& Data, const std::string& Password)
{
    const unsigned char* p = Data.data();
    PKCS12* p12 = d2i_PKCS12(nullptr, &p, static_cast<long>(Data.size()));
    if (!p12)
        return 0;
    EVP_PKEY* key = nullptr;
    X509* cert = nullptr;
    STACK_OF(X509)* others = nullptr;
    size_t added = 0;
    if (PKCS12_parse(p12, Password.c_str(), &key, &cert, &others) == 1) {
        if (cert) {
            Add(cert, key);
            ++added;
        }
        for (int i = 0; i < sk_X509_num(others); ++i) {
            Add(sk_X509_value(others, i));
            ++added;
        }
    }
    sk_X509_pop_free(others, X509_free);
    X509_free(cert);
    EVP_PKEY_free(key);
    PKCS12_free(p12);
    return added;
}

} // namespace qv
