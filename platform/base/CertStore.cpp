#include "platform/base/CertStore.h"

#include <algorithm>
#include <cerrno>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <ctime>
#include <filesystem>
#include <system_error>
#include <sys/stat.h>

#include <openssl/err.h>
#include <openssl/pem.h>
#include <openssl/provider.h>
#include <openssl/x509v3.h>

#include "platform/base/OpenSslHandles.h"
#include "platform/base/RtlStreams.h"

namespace qv {

namespace {

using namespace OpenSsl;

std::string SubjectLine(X509* Cert)
{
    std::string text;
    TBio bio(BIO_new(BIO_s_mem()));
    if (!bio)
        return text;
    // RFC 2253 form, but UTF-8 kept as it is instead of escaped.
    unsigned long flags = XN_FLAG_RFC2253 & ~ASN1_STRFLGS_ESC_MSB;
    if (X509_NAME_print_ex(bio.get(), X509_get_subject_name(Cert), 0, flags) >= 0) {
        char* data = nullptr;
        long len = BIO_get_mem_data(bio.get(), &data);
        if (data && len > 0)
            text.assign(data, static_cast<size_t>(len));
    }
    return text;
}

std::string NameLine(const X509_NAME* Name)
{
    std::string text;
    TBio bio(BIO_new(BIO_s_mem()));
    if (!bio || !Name)
        return text;
    const unsigned long flags =
        ((XN_FLAG_RFC2253 & ~XN_FLAG_SEP_MASK) | XN_FLAG_SEP_CPLUS_SPC) & ~ASN1_STRFLGS_ESC_MSB;
    if (X509_NAME_print_ex(bio.get(), Name, 0, flags) >= 0) {
        char* data = nullptr;
        long len = BIO_get_mem_data(bio.get(), &data);
        if (data && len > 0)
            text.assign(data, static_cast<size_t>(len));
    }
    return text;
}

bool Asn1Seconds(const ASN1_TIME* Time, int64_t& Seconds)
{
    struct tm parts = {};
    if (!Time || ASN1_TIME_to_tm(Time, &parts) != 1)
        return false;
    Seconds = static_cast<int64_t>(timegm(&parts));
    return true;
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

std::string Utf8Of(const ASN1_STRING* Value)
{
    unsigned char* utf8 = nullptr;
    int len = Value ? ASN1_STRING_to_UTF8(&utf8, Value) : -1;
    TBuffer owner(utf8);
    return len > 0 ? std::string(reinterpret_cast<const char*>(utf8), static_cast<size_t>(len)) : std::string();
}

// The first subject entry of that kind, as UTF-8; empty when absent.
std::string SubjectEntry(X509* Cert, int Nid)
{
    X509_NAME* name = X509_get_subject_name(Cert);
    int index = X509_NAME_get_index_by_NID(name, Nid, -1);
    if (index < 0)
        return {};
    return Utf8Of(X509_NAME_ENTRY_get_data(X509_NAME_get_entry(name, index)));
}

std::string AsciiLower(std::string S)
{
    for (char& c : S)
        if (c >= 'A' && c <= 'Z')
            c = static_cast<char>(c - 'A' + 'a');
    return S;
}

// PEM pass phrase callback: the password given to the load.
int PasswordCallback(char* Buf, int Size, int, void* UserData)
{
    const std::string* password = static_cast<const std::string*>(UserData);
    int n = static_cast<int>(std::min<size_t>(password->size(), static_cast<size_t>(Size)));
    std::memcpy(Buf, password->data(), static_cast<size_t>(n));
    return n;
}

// Older PKCS#12 files encrypt with RC2 or other ciphers OpenSSL 3 keeps in its legacy provider.
// Loaded once, on the first file that needs it, and unloaded at exit.
bool LoadLegacyCiphers()
{
    static struct Providers {
        OSSL_PROVIDER* base = OSSL_PROVIDER_load(nullptr, "default");
        OSSL_PROVIDER* legacy = OSSL_PROVIDER_load(nullptr, "legacy");
        ~Providers()
        {
            if (legacy)
                OSSL_PROVIDER_unload(legacy);
            if (base)
                OSSL_PROVIDER_unload(base);
        }
    } providers;
    ERR_clear_error();
    return providers.legacy != nullptr;
}

// The password opens the file's MAC (or the file has none).
bool MacAccepts(PKCS12* P12, const std::string& Password)
{
    if (!PKCS12_mac_present(P12))
        return true;
    if (PKCS12_verify_mac(P12, Password.c_str(), -1) == 1)
        return true;
    return Password.empty() && PKCS12_verify_mac(P12, nullptr, 0) == 1;
}

constexpr uintmax_t kMaxCertificateFileSize = 16u << 20;
constexpr size_t kMaxStoreFiles = 4096;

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

std::unique_ptr<TCertificate> TCertificate::Duplicate() const
{
    return std::make_unique<TCertificate>(FCert, FKey);
}

bool TCertificate::SubjectContains(const std::string& Text) const
{
    return AsciiLower(FSubject).find(AsciiLower(Text)) != std::string::npos;
}

std::string TCertificate::SimpleDisplayName() const
{
    for (int nid : {NID_commonName, NID_organizationalUnitName, NID_organizationName}) {
        std::string value = SubjectEntry(FCert, nid);
        if (!value.empty())
            return value;
    }
    std::string email = EmailName();
    if (!email.empty())
        return email;
    X509_NAME* name = X509_get_subject_name(FCert);
    if (X509_NAME_entry_count(name) > 0)
        return Utf8Of(X509_NAME_ENTRY_get_data(X509_NAME_get_entry(name, 0)));
    return {};
}

std::string TCertificate::EmailName() const
{
    std::string email;
    auto* names = static_cast<GENERAL_NAMES*>(X509_get_ext_d2i(FCert, NID_subject_alt_name, nullptr, nullptr));
    for (int i = 0; names && i < sk_GENERAL_NAME_num(names) && email.empty(); ++i) {
        const GENERAL_NAME* name = sk_GENERAL_NAME_value(names, i);
        if (name->type == GEN_EMAIL)
            email = Utf8Of(name->d.rfc822Name);
    }
    GENERAL_NAMES_free(names);
    if (email.empty())
        email = SubjectEntry(FCert, NID_pkcs9_emailAddress);
    return email;
}

void TCertStore::Add(X509* Cert, EVP_PKEY* Key)
{
    if (Cert)
        FItems.push_back(std::make_unique<TCertificate>(Cert, Key));
}

size_t TCertStore::LoadFromFile(const std::string& FileName, const std::string& Password)
{
    Bytes data;
    return ReadCertificateFile(FileName, data) ? LoadFromMemory(data, Password) : 0;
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
        if (TX509 cert{d2i_X509(nullptr, &p, static_cast<long>(Data.size()))}) {
            Add(cert.get());
            added = 1;
        }
    }
    if (added == 0) {
        const size_t before = Count();
        ImportPkcs12(Data, Password);
        added = Count() - before;
    }
    ERR_clear_error();
    return added;
}

size_t TCertStore::LoadPem(const Bytes& Data, const std::string& Password)
{
    std::string pass = Password;
    std::vector<TX509> certs;
    TBio bio(BIO_new_mem_buf(Data.data(), static_cast<int>(Data.size())));
    if (!bio)
        return 0;
    while (X509* cert = PEM_read_bio_X509(bio.get(), nullptr, nullptr, nullptr))
        certs.emplace_back(cert);

    TKey key;
    bio.reset(BIO_new_mem_buf(Data.data(), static_cast<int>(Data.size())));
    if (bio)
        key.reset(PEM_read_bio_PrivateKey(bio.get(), nullptr, PasswordCallback, &pass));
    for (const TX509& cert : certs) {
        bool matches = key && X509_check_private_key(cert.get(), key.get()) == 1;
        Add(cert.get(), matches ? key.get() : nullptr);
    }
    return certs.size();
}

bool TCertStore::ImportPkcs12(const Bytes& Data, const std::string& Password)
{
    if (Data.empty() || Data.size() > static_cast<size_t>(INT32_MAX))
        return false;
    const unsigned char* p = Data.data();
    TPkcs12 p12(d2i_PKCS12(nullptr, &p, static_cast<long>(Data.size())));
    if (!p12)
        return false;
    EVP_PKEY* key = nullptr;
    X509* cert = nullptr;
    STACK_OF(X509)* others = nullptr;
    bool parsed = PKCS12_parse(p12.get(), Password.c_str(), &key, &cert, &others) == 1;
    if (!parsed && MacAccepts(p12.get(), Password) && LoadLegacyCiphers())
        parsed = PKCS12_parse(p12.get(), Password.c_str(), &key, &cert, &others) == 1;
    TKey keyOwner(key);
    TX509 certOwner(cert);
    TX509Stack othersOwner(others);
    ERR_clear_error();
    if (!parsed)
        return false;
    Add(cert, key);
    for (int i = 0; i < sk_X509_num(others); ++i)
        Add(sk_X509_value(others, i));
    return true;
}

std::string TCertStore::SystemStoreFolder(const std::string& StoreName)
{
    if (StoreName.empty() || StoreName == "." || StoreName == ".." ||
        StoreName.find_first_of(std::string("/\0", 2)) != std::string::npos)
        return {};
    std::string root;
    if (const char* dir = std::getenv("QV_CERT_STORE_DIR"); dir && *dir)
        root = dir;
    else if (const char* data = std::getenv("XDG_DATA_HOME"); data && *data)
        root = std::string(data) + "/velquor/certstores";
    else if (const char* home = std::getenv("HOME"); home && *home)
        root = std::string(home) + "/.local/share/velquor/certstores";
    else
        return {};
    return root + "/" + StoreName;
}

std::unique_ptr<TCertStore> TCertStore::OpenSystemStore(const std::string& StoreName)
{
    namespace fs = std::filesystem;
    std::error_code ec;
    fs::path folder = SystemStoreFolder(StoreName);
    if (folder.empty())
        return nullptr;
    if (!fs::is_directory(folder, ec)) {
        // Store names are not case-sensitive where they come from ("MY", "My").
        const std::string wanted = AsciiLower(StoreName);
        fs::path found;
        for (fs::directory_iterator it(folder.parent_path(), ec), end; !ec && it != end; it.increment(ec))
            if (AsciiLower(it->path().filename().string()) == wanted && it->is_directory(ec)) {
                found = it->path();
                break;
            }
        if (found.empty())
            return nullptr;
        folder = found;
    }

    std::vector<fs::path> files;
    for (fs::directory_iterator it(folder, ec), end; !ec && it != end && files.size() < kMaxStoreFiles;
         it.increment(ec)) {
        std::error_code fileEc;
        if (it->is_regular_file(fileEc))
            files.push_back(it->path());
    }
    std::sort(files.begin(), files.end());
    auto store = std::make_unique<TCertStore>();
    for (const fs::path& file : files)
        store->LoadFromFile(file.string());
    return store;
}

bool ReadCertificateFile(const std::string& FileName, Bytes& Data, TFileReadFailure& Failure)
{
    Data.clear();
    Failure = {};
    struct stat st {};
    if (::stat(FileName.c_str(), &st) != 0) {
        Failure.Missing = errno == ENOENT || errno == ENOTDIR;
        Failure.Reason = std::strerror(errno);
        return false;
    }
    // A folder opens for reading too, and its reported size is meaningless.
    if (!S_ISREG(st.st_mode)) {
        Failure.Reason = S_ISDIR(st.st_mode) ? std::strerror(EISDIR) : "not a regular file";
        return false;
    }
    constexpr const char* kTooLarge = "larger than 16 MiB";
    if (static_cast<uintmax_t>(st.st_size) > kMaxCertificateFileSize) {
        Failure.Reason = kTooLarge;
        return false;
    }
    TMemoryStream file;
    try {
        file.LoadFromFile(FileName);
    } catch (const EFOpenError& e) {
        Failure.Missing = e.Code() == ENOENT;
        Failure.Reason = std::strerror(e.Code());
        return false;
    }
    if (file.Data().size() > kMaxCertificateFileSize) {
        Failure.Reason = kTooLarge;
        return false;
    }
    Data = std::move(file.Data());
    return true;
}

bool ReadCertificateFile(const std::string& FileName, Bytes& Data)
{
    TFileReadFailure failure;
    return ReadCertificateFile(FileName, Data, failure);
}

std::string TCertificate::SubjectNameText() const
{
    return NameLine(X509_get_subject_name(FCert));
}

std::string TCertificate::IssuerNameText() const
{
    return NameLine(X509_get_issuer_name(FCert));
}

bool TCertificate::ValidityPeriod(int64_t& NotBefore, int64_t& NotAfter) const
{
    return Asn1Seconds(X509_get0_notBefore(FCert), NotBefore) && Asn1Seconds(X509_get0_notAfter(FCert), NotAfter);
}

} // namespace qv
