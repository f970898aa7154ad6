// Settings of the standard security handler. One record carries the parameters read from a
// document's encryption dictionary, another the user's settings (passwords, permissions, owner
// flag) for the next encrypted save.
#pragma once

#include <cstdint>
#include <initializer_list>
#include <mutex>
#include <optional>
#include <vector>

#include "core/qvObject.h"
#include "core/qvTypes.h"

namespace qv {

// Namesakes of the published settings live apart from them.
namespace EncryptionSettings {

enum TqvPDFEncryptionLevel { elRC4_40Bit, elRC4_128Bit, elAES_128Bit };

enum TqvUserPermissionsType {
    AllowCopy, AllowModify, AllowPrint, AllowAnnotation,
    AllowFormFill, AllowAccessibility, AllowDocAssembly, AllowHighResPrint
};

// A set of permissions in one byte, element i in bit i.
class TqvUserPermissions {
public:
    constexpr TqvUserPermissions() = default;
    constexpr explicit TqvUserPermissions(uint8_t ABits) : FBits(ABits) {}
    constexpr TqvUserPermissions(std::initializer_list<TqvUserPermissionsType> AItems)
    {
        for (auto t : AItems)
            Include(t);
    }
    static constexpr TqvUserPermissions All() { return TqvUserPermissions(0xFF); }

    constexpr bool Contains(TqvUserPermissionsType T) const { return (FBits >> T) & 1; }
    constexpr void Include(TqvUserPermissionsType T) { FBits = static_cast<uint8_t>(FBits | (1u << T)); }
    constexpr void Exclude(TqvUserPermissionsType T) { FBits = static_cast<uint8_t>(FBits & ~(1u << T)); }
    constexpr uint8_t Bits() const { return FBits; }
    constexpr bool operator==(const TqvUserPermissions&) const = default;

private:
    uint8_t FBits = 0;
};

} // namespace EncryptionSettings

enum TqvCryptAlgorithm { cryptRC4, cryptAES };

// File-key length in bytes by level: 5, 16, 16.
extern const int EncryptionKeyLengths[3];

// Everything a save writes into /Encrypt and /ID[0], and the file key that goes with it.
struct TqvSecurityKeys {
    Bytes OwnerKey;   // /O, 32 bytes
    Bytes UserKey;    // /U, 32 bytes
    int32_t Permission = 0;
    Bytes FileID;     // /ID[0]
    Bytes FileKey;    // key-length bytes
    EncryptionSettings::TqvPDFEncryptionLevel Level = EncryptionSettings::elRC4_128Bit;
    int Revision = 3;
    bool EncryptMetadata = true;
};

// The entries of an encryption dictionary and the first /ID string as the file layer reads them
// (strings as their decoded bytes). SetFromDictionary turns them into settings.
struct TqvEncryptDictionaryValues {
    struct CryptFilter {
        AnsiString Name;                 // key in /CF
        AnsiString CFM;                  // /CFM name, empty when absent
        std::optional<int64_t> Length;   // /Length of the crypt filter
    };
    AnsiString Filter = "Standard";
    int64_t V = 0;
    int64_t R = 0;
    std::optional<int64_t> Length;
    std::vector<CryptFilter> CF;
    AnsiString StmF;                     // empty when absent
    AnsiString StrF;
    Bytes O;
    Bytes U;
    int64_t P = 0;
    std::optional<bool> EncryptMetadata;
    Bytes ID0;
};

// Result of a successful password check, kept per settings object so that the many crypt
// streams of one document derive the file key once.
struct TqvPasswordCheck {
    bool IsOwner = false;
    AnsiString Accepted;       // the password bytes that matched (after any re-encoding)
    AnsiString UserPassword;   // the user password (recovered from /O on the owner path)
    Bytes FileKey;
};

class TqvEncryptionSettings : public TqvObject {
public:
    using TqvPDFEncryptionLevel = EncryptionSettings::TqvPDFEncryptionLevel;
    using TqvUserPermissions = EncryptionSettings::TqvUserPermissions;

    TqvEncryptionSettings() = default;
    // Copies the values (not the caches).
    void Assign(const TqvEncryptionSettings& Source);

    bool GetIsOwner() const { return FIsOwner; }
    void SetIsOwner(bool Value) { FIsOwner = Value; }
    bool GetEnabled() const { return FEnabled; }
    void SetEnabled(bool Value) { FEnabled = Value; }
    TqvPDFEncryptionLevel GetLevel() const { return FLevel; }
    void SetLevel(TqvPDFEncryptionLevel Value);
    AnsiString GetOwnerPassword() const { return FOwnerPassword; }
    void SetOwnerPassword(const AnsiString& Value);
    AnsiString GetUserPassword() const { return FUserPassword; }
    void SetUserPassword(const AnsiString& Value);
    TqvUserPermissions GetUserPermissions() const { return FUserPermissions; }
    void SetUserPermissions(TqvUserPermissions Value);
    // The first /ID string as its bytes (never hex text).
    AnsiString GetFileID() const { return FFileID; }
    void SetFileID(const AnsiString& Value);
    int32_t GetPermission() const { return FPermission; }
    void SetPermission(int32_t Value);
    TqvCryptAlgorithm GetAlgorithm() const { return FAlgorithm; }
    void SetAlgorithm(TqvCryptAlgorithm Value);
    bool GetEncryptMetadata() const { return FEncryptMetadata; }
    void SetEncryptMetadata(bool Value);

    // Of a document being read: the file-key length in bytes (/Length, /CF) and the revision of
    // the key rules (/R). 0 means "by level": 5 or 16 bytes, revision 2 at 40 bits, else 3.
    // Values these rules cannot apply make the password check raise ExUnsupportedEncryption.
    // A save derives both from Level.
    int GetKeyLength() const;
    void SetKeyLength(int Bytes);
    int GetRevision() const;
    void SetRevision(int Value);
    // /StrF and /StmF of a V4 dictionary: false when that crypt filter is /Identity.
    bool GetEncryptStrings() const { return FEncryptStrings; }
    bool GetEncryptStreams() const { return FEncryptStreams; }
    void SetEncryptStrings(bool Value) { FEncryptStrings = Value; }
    void SetEncryptStreams(bool Value) { FEncryptStreams = Value; }

    // Fills the document parameters from an encryption dictionary. Raises
    // PDModelException::ExUnsupportedEncryption for any handler, version, revision or crypt
    // filter this handler cannot open, so that it is never taken for a wrong password.
    void SetFromDictionary(const TqvEncryptDictionaryValues& Values);

    // The keys of the opened document, set by a successful password check. While present, a save
    // with these settings keeps /O, /U, /P, /ID[0] and the file key; changing a password, the
    // level, the permissions or the identifier drops them.
    const std::optional<TqvSecurityKeys>& GetDocumentKeys() const { return FDocumentKeys; }
    void SetDocumentKeys(const TqvSecurityKeys& Keys);
    void ClearDocumentKeys();

    // A fresh identifier for a full save: MD5 of random bytes, the time and ASize.
    void MakeNewFileID(uint64_t ASize);
    // The identifier a save uses: the carried one, else FileID, else a new one (stored, so that
    // every encrypter of one save shares it).
    Bytes SaveFileID();

    bool FindPasswordCheck(const AnsiString& Password, TqvPasswordCheck& Result) const;
    void StorePasswordCheck(const AnsiString& Password, const TqvPasswordCheck& Result) const;
    bool FindSaveKeys(TqvSecurityKeys& Result) const;
    void StoreSaveKeys(const TqvSecurityKeys& Keys) const;

private:
    // Every change of a value that keys depend on ends the caches and the carried keys.
    void Changed();

    bool FIsOwner = true;
    bool FEnabled = false;
    TqvPDFEncryptionLevel FLevel = EncryptionSettings::elRC4_128Bit;
    AnsiString FOwnerPassword;
    AnsiString FUserPassword;
    TqvUserPermissions FUserPermissions;
    AnsiString FFileID;
    int32_t FPermission = 0;
    TqvCryptAlgorithm FAlgorithm = cryptRC4;
    bool FEncryptMetadata = false;
    int FKeyLength = 0;
    int FRevision = 0;
    bool FEncryptStrings = true;
    bool FEncryptStreams = true;
    std::optional<TqvSecurityKeys> FDocumentKeys;

    mutable std::mutex FCacheLock;
    mutable uint64_t FStamp = 0;
    mutable std::optional<TqvPasswordCheck> FCheckCache;
    mutable AnsiString FCheckPassword;
    mutable uint64_t FCheckStamp = 0;
    mutable std::optional<TqvSecurityKeys> FSaveCache;
    mutable uint64_t FSaveStamp = 0;
};

// Error-log hook of the form-field code; logs nothing.
void LogErrorMessage(TqvObject* ALogger, const AnsiString& AMessage);

} // namespace qv
