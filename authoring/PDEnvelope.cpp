/*
 * Opens certificate stores and PKCS#12 files, and makes SHA-1 digests and PKCS#7 signatures over
 * memory or over chosen byte ranges of a file. TqvPKCS7 and TqvPKCS1 are thin fronts that share
 * the same hash and signature helpers and differ mainly in how they find a certificate.
 * SignByteRanges first has CollectByteRanges check and join the ranges, then signs either the
 * joined bytes or their digest. Hashing and signing report failure by an empty string, whereas
 * loading a certificate with its key from a file throws.
 */
#include "authoring/PDEnvelope.h"

#include "core/PDModelException.h"
#include "core/Utils/qvMethods.h"
#include "platform/base/AnsiCodePage.h"
#include "platform/base/SignedMessage.h"

namespace qv {

namespace {

// The result is the 20 raw digest bytes, not hex text, or an empty string when hashing fails.
AnsiString HashOf(const uint8_t* Data, uint64_t Size)
{
    Bytes digest;
    return Sha1Digest(Data, Size, digest) ? BytesToAnsi(digest) : AnsiString();
}

// A null certificate gives an empty string. The SignMessage methods leave SigningTime at 0;
// SignByteRanges passes its caller's value.
AnsiString SignatureOf(const TCertificate* Cert, const uint8_t* Data, uint64_t Size, bool Detached,
                       int64_t SigningTime = 0)
{
    return Cert ? BytesToAnsi(SignPkcs7(*Cert, Data, Size, Detached, SigningTime)) : AnsiString();
}

// Passwords are 8-bit text in the ANSI code page; PKCS#12 keys are derived from their UTF-16
// form, which OpenSSL makes from UTF-8. A caller holding UTF-8 already is served second.
std::vector<std::string> PasswordForms(const AnsiString& Password)
{
    std::vector<std::string> forms{WideToUtf8(AnsiToWide(Password))};
    // A pure ASCII password is the same in both forms and is tried once. In a Latin code page the
    // single byte FC (ü) becomes C3 BC, so the converted form is tried first and the original byte
    // second.
    if (forms.front() != Password)
        forms.push_back(Password);
    return forms;
}

TCertStoreHandle ImportPfx(const Bytes& File, const AnsiString& Password)
{
    for (const std::string& password : PasswordForms(Password)) {
        // Each attempt gets a new store, so nothing from a failed import can remain in the one
        // returned.
        auto store = std::make_unique<TCertStore>();
        if (store->ImportPkcs12(File, password))
            return store;
    }
    return nullptr;
}

} // namespace

// ---- TqvPKCS7 ----

TCertStoreHandle TqvPKCS7::GetPFXCertStore(const AnsiString& pfxFileName, const AnsiString& Password)
{
    Bytes file;
    // An unreadable file and a failed import both end in nullptr here; GetPFXCertWithPvtKey tells
    // them apart by exception.
    if (!ReadCertificateFile(pfxFileName, file))
        return nullptr;
    return ImportPfx(file, Password);
}

TCertContext TqvPKCS7::GetPFXCertWithPvtKey(const AnsiString& pfxFileName, const AnsiString& Password)
{
    Bytes file;
    TFileReadFailure failure;
    // A file that is not there is no wrong password: the caller hears which file and why.
    if (!ReadCertificateFile(pfxFileName, file, failure)) {
        if (failure.Missing)
            throw PDModelException::ExFileNotFound(std::string(PDModelException::ExFileNotFound().what()) + ": " +
                                                   pfxFileName);
        throw PDModelException::ExFileOpenError(std::string(PDModelException::ExFileOpenError().what()) + ": " +
                                                pfxFileName + ": " + failure.Reason);
    }
    TCertStoreHandle store = ImportPfx(file, Password);
    if (!store)
        throw PDModelException::ExInvalidPassword("Invalid password!");
    // The first certificate with a private key is taken, and nullptr means the file opened but
    // held none. A duplicate is returned because the local store is released on return.
    for (size_t i = 0; i < store->Count(); ++i)
        if (store->Item(i).PrivateKey())
            return store->Item(i).Duplicate();
    return nullptr;
}

AnsiString TqvPKCS7::GetCertificateName(const TCertificate* CertContext)
{
    if (!CertContext)
        return {};
    WideString name = Utf8ToWide(CertContext->SimpleDisplayName());
    // The limit counts wide characters and is applied before the ANSI conversion: a name of 300 is
    // cut to 255.
    if (name.size() > 255)
        name.resize(255);
    return WideToAnsi(name);
}

TCertStoreHandle TqvPKCS7::OpenCertificateStorage(const AnsiString& AStoreName)
{
    return TCertStore::OpenSystemStore(AStoreName);
}

AnsiString TqvPKCS7::ComputeHash(const uint8_t* pMessage, uint64_t cbMessage)
{
    return HashOf(pMessage, cbMessage);
}

AnsiString TqvPKCS7::SignMessage(const TCertificate* certContext, const uint8_t* pMessage, uint64_t cbMessage,
                                 bool AIsDetached)
{
    return SignatureOf(certContext, pMessage, cbMessage, AIsDetached);
}

void TqvPKCS7::CloseCertificateStorage(TCertStoreHandle& hStore)
{
    hStore.reset();
}

void TqvPKCS7::CloseCertificate(TCertContext& hCert)
{
    hCert.reset();
}

// ---- TqvPKCS1 ----

TCertStoreHandle TqvPKCS1::OpenCertificateStorage(const WideString& AStoreName)
{
    return TCertStore::OpenSystemStore(WideToUtf8(AStoreName));
}

TCertContext TqvPKCS1::GetCertificateFromStore(const TCertStore* hStore, const WideString& ACertName)
{
    if (!hStore)
        return nullptr;
    // ACertName is passed on as the serial number to look for, not as a display name. The caller
    // receives a duplicate, separate from the store's own entry.
    const TCertificate* found = FindCertificateBySerial(*hStore, ACertName);
    return found ? found->Duplicate() : nullptr;
}

AnsiString TqvPKCS1::ComputeHash(const uint8_t* pMessage, uint64_t cbMessage)
{
    return HashOf(pMessage, cbMessage);
}

AnsiString TqvPKCS1::SignMessage(const TCertificate* certContext, const uint8_t* pMessage, uint64_t cbMessage,
                                 bool AIsDetached)
{
    return SignatureOf(certContext, pMessage, cbMessage, AIsDetached);
}

void TqvPKCS1::CloseCertificateStorage(TCertStoreHandle& hStore)
{
    hStore.reset();
}

void TqvPKCS1::CloseCertificate(TCertContext& hCert)
{
    hCert.reset();
}

// ---- Byte ranges ----

bool CollectByteRanges(const uint8_t* Data, uint64_t Size, std::span<const int64_t> ByteRange, Bytes& Out)
{
    Out.clear();
    // ByteRange holds pairs of offset and length, so an empty or odd list is refused. Null Data
    // passes only with Size 0.
    if (ByteRange.empty() || ByteRange.size() % 2 != 0 || (!Data && Size != 0))
        return false;
    uint64_t previousEnd = 0;
    // All pairs are checked before any byte is copied, so Out stays empty when one is refused.
    for (size_t i = 0; i < ByteRange.size(); i += 2) {
        const int64_t offset = ByteRange[i], length = ByteRange[i + 1];
        if (offset < 0 || length < 0)
            return false;
        const uint64_t start = static_cast<uint64_t>(offset), count = static_cast<uint64_t>(length);
        // Ranges must ascend without overlap, though they may touch. Comparing count with Size -
        // start, after start is known to be within Size, avoids the overflow that start + count
        // could have. With Size 100, the pairs 0,40 and 60,40 pass and yield 80 bytes, leaving out
        // 40 to 59.
        if (start < previousEnd || start > Size || count > Size - start)
            return false;
        previousEnd = start + count;
    }
    for (size_t i = 0; i < ByteRange.size(); i += 2)
        Out.insert(Out.end(), Data + ByteRange[i], Data + ByteRange[i] + ByteRange[i + 1]);
    return true;
}

AnsiString SignByteRanges(const TCertificate* Cert, const uint8_t* Data, uint64_t Size,
                          std::span<const int64_t> ByteRange, bool AIsDetached, int64_t ASigningTime)
{
    Bytes covered;
    if (!Cert || !CollectByteRanges(Data, Size, ByteRange, covered))
        return {};
    // A detached signature is made over the joined bytes; otherwise their SHA-1 digest becomes the
    // message that is signed and embedded.
    if (AIsDetached)
        return SignatureOf(Cert, covered.data(), covered.size(), true, ASigningTime);
    const AnsiString digest = HashOf(covered.data(), covered.size());
    // HashOf returns an empty string on failure; without this test that empty string would be
    // signed as if it were the digest.
    if (digest.size() != 20)
        return {};
    return SignatureOf(Cert, reinterpret_cast<const uint8_t*>(digest.data()), digest.size(), false, ASigningTime);
}

} // namespace qv
