// The writing side of the standard security handler: /O, /U, /P, the file identifier and key of
// a save, and the encryption of one object's strings and streams. Encoder half of TqvCryptStream.
#pragma once

#include "core/EncodeIntf.h"
#include "core/Stream.h"
#include "filters/CryptStream.h"
#include "filters/EncryptionSettings.h"

namespace qv {

class TqvEncrypt : public TqvEncode {
public:
    using TqvEncode::Write;
    using TqvUserPermissions = EncryptionSettings::TqvUserPermissions;
    using TqvPDFEncryptionLevel = EncryptionSettings::TqvPDFEncryptionLevel;

    // Keys come from the settings: the document's own when it carries them, else computed from
    // passwords, level and permissions once per settings state, with the settings' FileID or a
    // new random one stored back so that every encrypter of one save shares it. AStream holds
    // the plaintext (not owned). ACreateDate, AEncryptAlg and AKeyLength are not used.
    TqvEncrypt(TqvStream* AStream, const AnsiString& ACreateDate, TqvEncryptionSettings* Settings,
               TqvCryptAlgorithm AEncryptAlg, int AKeyLength, int AObjNum, int AGenNum);
    TqvEncrypt(const AnsiString& AString, const AnsiString& ACreateDate, TqvEncryptionSettings* Settings,
               TqvCryptAlgorithm AEncryptAlg, int AKeyLength, int AObjNum, int AGenNum);

    // Appends the encryption of ASrc for the object to ADest.
    void EncryptBuffer(const AnsiString& ASrc, AnsiString& ADest, int AObjNum, int AGenNum);
    // Encrypts up to ADataSize bytes of the plaintext stream into AStream; answers the number
    // of plaintext bytes taken. A short write raises StreamExceptions::ExInvalidStream.
    uint64_t EncryptStream(TqvStream* AStream, uint64_t ADataSize, int AObjNum, int AGenNum);
    void EncryptObjectBytes(const Bytes& AInput, Bytes& AOutput, int AObjNum, int AGenNum) const;

    // Encrypts Buffer and writes the result over the plaintext stream from its start.
    uint64_t Write(const AnsiString& Buffer, uint64_t Count) override;
    // EncryptStream with this encrypter's object; failures propagate.
    uint64_t Write(TqvStream* OutStream, uint64_t Count) override;

    int32_t GetPermissionValue() const { return FKeys.Permission; }
    AnsiString GetFileID() const { return AnsiString(FKeys.FileID.begin(), FKeys.FileID.end()); }
    AnsiString GetOwnerKey() const { return AnsiString(FKeys.OwnerKey.begin(), FKeys.OwnerKey.end()); }
    AnsiString GetUserKey() const { return AnsiString(FKeys.UserKey.begin(), FKeys.UserKey.end()); }
    const Bytes& GetFileKey() const { return FKeys.FileKey; }
    // Everything the writer puts into /Encrypt: revision, level and EncryptMetadata included.
    const TqvSecurityKeys& GetKeys() const { return FKeys; }
    // The encryption dictionary these keys belong to (/V, /R, /Length, /CF, /O, /U, /P,
    // /EncryptMetadata) and the first /ID string.
    TqvEncryptDictionaryValues GetDictionaryValues() const;

    // The /P value of a permission set at a key length in bytes.
    static int32_t PermissionValue(TqvUserPermissions APermissions, int AKeyBytes);
    static TqvSecurityKeys ComputeKeys(const AnsiString& AOwnerPassword, const AnsiString& AUserPassword,
                                       TqvPDFEncryptionLevel ALevel, TqvUserPermissions APermissions,
                                       const Bytes& AFileID);

private:
    void Init(TqvEncryptionSettings* Settings);

    TqvSecurityKeys FKeys;
    int FObjNum;
    int FGenNum;
    TqvStream* FStream = nullptr;
    AnsiString FString;
};

} // namespace qv
