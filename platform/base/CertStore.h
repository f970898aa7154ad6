// A small certificate store over OpenSSL: certificates loaded from PEM, DER or PKCS#12 files,
// each with its subject text, its serial-number bytes and, when the file had one, its private key.
// A user's named stores are folders of such files (see TCertStore::SystemStoreFolder).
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

    // Another owner of the same certificate and key, independent of the store it came from.
    std::unique_ptr<TCertificate> Duplicate() const;

    X509* Handle() const { return FCert; }
    EVP_PKEY* PrivateKey() const { return FKey; }
    // The subject as one line of UTF-8, "CN=...,O=...,C=..." (most specific part first).
    const std::string& SubjectText() const { return FSubject; }
    // The subject line contains Text, ASCII letters compared without case; empty Text always does.
    bool SubjectContains(const std::string& Text) const;
    // The serial number's magnitude, most significant byte first, as tools print it.
    const Bytes& SerialNumber() const { return FSerial; }
    // The name people know the certificate by (UTF-8): the subject's common name, else its
    // organisational unit, else its organisation, else the e-mail name, else the first subject part.
    std::string SimpleDisplayName() const;
    // The first e-mail address of the subject alternative names, else the subject's emailAddress.
    std::string EmailName() const;
    // Subject and issuer as "CN=..., O=..., C=..." (UTF-8, most specific part first).
    std::string SubjectNameText() const;
    std::string IssuerNameText() const;
    // The validity period in seconds since 1970 (UTC); false when the certificate has none.
    bool ValidityPeriod(int64_t& NotBefore, int64_t& NotAfter) const;

private:
    X509* FCert = nullptr;
    EVP_PKEY* FKey = nullptr;
    std::string FSubject;
    Bytes FSerial;
};

// A certificate the caller owns: the handle the signers pass around and free.
using TCertContext = std::unique_ptr<TCertificate>;

class TCertStore {
public:
    // Adds every certificate of a PEM, DER or PKCS#12 file (Password opens PKCS#12 files and
    // encrypted PEM keys). Answers the number added; an unreadable file adds none.
    size_t LoadFromFile(const std::string& FileName, const std::string& Password = "");
    size_t LoadFromMemory(const Bytes& Data, const std::string& Password = "");
    // Adds the contents of a PKCS#12 file image: true when Data is PKCS#12 and opened with the
    // password (it may hold no certificate); false for other data or a wrong password.
    bool ImportPkcs12(const Bytes& Data, const std::string& Password);
    // Adds one certificate; the store takes its own references.
    void Add(X509* Cert, EVP_PKEY* Key = nullptr);
    void Clear() { FItems.clear(); }

    size_t Count() const { return FItems.size(); }
    const TCertificate& Item(size_t Index) const { return *FItems[Index]; }

    // Folder of the current user's store of that name: $QV_CERT_STORE_DIR/<Name>, else
    // $XDG_DATA_HOME/velquor/certstores/<Name>, else ~/.local/share/velquor/certstores/<Name>.
    // Empty for a name that is not one plain folder name.
    static std::string SystemStoreFolder(const std::string& StoreName);
    // The store made of every certificate file in that folder (by file name order; PKCS#12 files
    // without password); null when the folder does not exist. A folder whose name differs only in
    // ASCII letter case is taken when no exact one exists.
    static std::unique_ptr<TCertStore> OpenSystemStore(const std::string& StoreName);

private:
    size_t LoadPem(const Bytes& Data, const std::string& Password);
    std::vector<std::unique_ptr<TCertificate>> FItems;
};

using TCertStoreHandle = std::unique_ptr<TCertStore>;

// Reads a certificate or key file: a regular file of at most 16 MiB. False (Data empty) for a
// missing, unreadable, special or larger file.
bool ReadCertificateFile(const std::string& FileName, Bytes& Data);
// Why a certificate file could not be read: there is none, or Reason (the system's text, or the
// file's kind or size).
struct TFileReadFailure {
    bool Missing = false;
    std::string Reason;
};
bool ReadCertificateFile(const std::string& FileName, Bytes& Data, TFileReadFailure& Failure);

} // namespace qv
