// The reading side of the standard security handler: password checks, the file key, and the
// decryption of one object's strings and streams. Decoder half of TqvCryptStream.
#pragma once

#include <array>

#include "core/DecodeIntf.h"
#include "core/Stream.h"
#include "filters/CryptStream.h"
#include "filters/EncryptionSettings.h"

namespace qv {

class TqvDecrypt : public TqvDecode {
public:
    using TqvUserPermissions = EncryptionSettings::TqvUserPermissions;
    using TqvPDFEncryptionLevel = EncryptionSettings::TqvPDFEncryptionLevel;

    // Takes /O, /U, /P, the identifier, level, key rules and EncryptMetadata from the document's
    // settings (which must outlive the decrypter: they also cache the file key). No password is
    // tried here. ACreateDate, AEncryptAlg and AKeyLength are not used: the settings decide.
    TqvDecrypt(TqvStream* AStream, const AnsiString& ACreateDate, TqvEncryptionSettings* AEncryptSetings,
               TqvCryptAlgorithm AEncryptAlg, int AKeyLength, int AObjNum, int AGenNum);
    TqvDecrypt(const AnsiString& AString, const AnsiString& ACreateDate, TqvEncryptionSettings* AEncryptSetings,
               TqvCryptAlgorithm AEncryptAlg, int AKeyLength, int AObjNum, int AGenNum);

    // Tries Password as owner and then as user password. On success derives the file key and
    // fills Settings as the user's settings, carrying the document's keys for the next save.
    // Raises PDModelException::ExUnsupportedEncryption for key rules this handler cannot apply.
    bool CheckPassword(TqvEncryptionSettings& Settings, const AnsiString& Password) override;

    void DecryptBytes(const Bytes& AInputBytes, Bytes& AOutputBytes, int AObjNo, int AGenNo);
    void DecryptString(const AnsiString& AInputStr, AnsiString& AOutputStr, int AObjNo, int AGenNo);
    void DecryptStream(TqvStream* AInputStream, TqvStream* AOutputStream, uint64_t ADataSize, int AObjNo, int AGenNo);

    int LookChar() override;
    int GetChar() override;
    // Decrypts the whole source into the buffer that GetChar serves.
    void Reset() override;

    void SetLevel(TqvPDFEncryptionLevel Value);
    TqvPDFEncryptionLevel GetLevel() const { return FLevel; }
    // Bytes of the first /ID string.
    void SetFileID(const AnsiString& Value);
    // /O and /U as the settings hold them: "<hex>" or "(bytes)".
    void SetOwnerKey(const AnsiString& Value);
    void SetUserKey(const AnsiString& Value);
    void SetPermissions(int64_t Value);
    TqvUserPermissions GetUserPermissions() const { return FUserPermissions; }
    TqvCryptAlgorithm GetAlgorithm() const { return FAlgorithm; }
    void SetAlgorithm(TqvCryptAlgorithm Value) { FAlgorithm = Value; }
    bool GetIsOwner() const { return FIsOwner; }
    // The file key (key-length bytes); zero until a check succeeded.
    Bytes GetFileKey() const { return Bytes(FFileKey.begin(), FFileKey.begin() + FKeyBytes); }
    int GetKeyBytes() const { return FKeyBytes; }

private:
    void Init(TqvEncryptionSettings* AEncryptSetings);
    bool AuthenticateUser(const AnsiString& Password);
    bool AuthenticateOwner(const AnsiString& Password, AnsiString& AUserPassword);
    bool TryPassword(const AnsiString& Password, TqvPasswordCheck& Result);
    void ApplyPermissions();
    static void DecodeKey(const AnsiString& Value, std::array<uint8_t, 32>& Key);

    bool FEncryptMetadata = false;
    TqvPDFEncryptionLevel FLevel = EncryptionSettings::elRC4_128Bit;
    Bytes FFileID;
    std::array<uint8_t, 32> FOwnerKey{};
    std::array<uint8_t, 32> FUserKey{};
    std::array<uint8_t, 16> FFileKey{};
    TqvPaddedPassword FPadding{};
    TqvUserPermissions FUserPermissions = TqvUserPermissions::All();
    std::array<uint8_t, 4> FPermissions{};
    bool FIsOwner = false;
    Bytes FBuffer;
    int64_t FPos = 0;
    TqvStream* FStream = nullptr;
    AnsiString FString;
    int FObjNum;
    int FGenNum;
    TqvCryptAlgorithm FAlgorithm = cryptRC4;
    // Key rules of the document: file-key bytes and revision.
    int FKeyBytes = 16;
    int FRevision = 3;
    TqvEncryptionSettings* FSettings = nullptr;
};

} // namespace qv
