// A small certificate store over OpenSSL: certificates loaded from PEM, DER or PKCS#12 files,
// each with its subject text, its serial-number bytes and, when the file had one, its private key.
#pragma once

#include <memory>
#include <string>
#include <vector>

#include <openssl/types.h>

#include "core/qvTypes.h"

namespace qv {

class TCertificate {
public:
    // Takes its own references to Cert and Key (Key may be null).
    TCertificate(X509* Cert, EVP_PKEY* Key);
    ~TCertificate();
    TCertificate(const TCertificate&) = delete;
    TCertificate& operator=(const TCertificate&) = delete;

    X509* Handle() const { return FCert; }
    EVP_PKEY* PrivateKey() const { return FKey; }
    // The subject as one line of UTF-8, "CN=...,O=...,C=..." (most specific part first).
    const std::string& SubjectText() const { return FSubject; }
    // The serial number's magnitude, most significant byte first, as tools print it.
    const Bytes& SerialNumber() const { return FSerial; }

private:
    X509* FCert = nullptr;
    EVP_PKEY* FKey = nullptr;
    std::string FSubject;
    Bytes FSerial;
};

class TCertStore {
public:
    // Adds every certificate of a PEM, DER or PKCS#12 file (Password opens PKCS#12 files and
    // encrypted PEM keys). Answers the number added; an unreadable file adds none.
    size_t LoadFromFile(const std::string& FileName, const std::string& Password = "");
    size_t LoadFromMemory(const Bytes& Data, const std::string& Password = "");
    // Adds one certificate; the store takes its own references.
    void Add(X509* Cert, EVP_PKEY* Key = nullptr);
    void Clear() { FItems.clear(); }

    size_t Count() const { return FItems.size(); }
    const TCertificate& Item(size_t Index) const { return *FItems[Index]; }

private:
    size_t LoadPem(const Bytes& Data, const std::string& Password);
    size_t LoadPkcs12(const Bytes& Data, const std::string& Password);
    std::vector<std::unique_ptr<TCertificate>> FItems;
};

} // namespace qv
