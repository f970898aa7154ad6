// The filter stream of encrypted documents, and the MD5, RC4 and password-padding primitives
// of the standard security handler (class methods that need no instance).
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>

#include "core/FilterStream.h"
#include "filters/EncryptionSettings.h"

namespace qv {

using MD5State = std::array<uint32_t, 4>;
// Number of bits hashed, low word first.
using MD5Count = std::array<uint32_t, 2>;
using MD5Buffer = std::array<uint8_t, 64>;
using MD5Digest = std::array<uint8_t, 16>;

// Kept by callers as local values and copied by value (an unfinished digest can be continued twice).
struct TqvMD5Context {
    MD5State State{};
    MD5Count Count{};
    MD5Buffer Buffer{};
};

// The RC4 permutation; the two indices start at 0 on every RC4Crypt call.
using TqvRC4State = std::array<uint8_t, 256>;

using TqvPaddedPassword = std::array<uint8_t, 32>;

// The 32 bytes every password is padded with (ISO 32000-1, 7.6.3.3, algorithm 2).
extern const TqvPaddedPassword PDFPasswordPadding;

class TqvCryptStream : public TqvFilterStream {
public:
    using TqvStream::Read;
    using TqvFilterStream::Write;

    // One object's crypt stream. AStream may be null (the load-time password check); it is
    // freed with the crypt stream only when SetStreamOwned(true) was called.
    TqvCryptStream(TqvStream* AStream, const AnsiString& ACreateDate, TqvEncryptionSettings* AEncryptSetings,
                   TqvCryptAlgorithm AEncryptAlg, int AKeyLength, int AObjNum, int AGenNum);
    // The same over a string; AFileKey takes the place of the creation text.
    TqvCryptStream(const AnsiString& AString, const AnsiString& AFileKey, TqvEncryptionSettings* AEncryptSetings,
                   TqvCryptAlgorithm AEncryptAlg, int AKeyLength, int AObjNum, int AGenNum);

    uint64_t GetSize() override { return 0; }
    TqvStreamType GetType() override { return stCrypt; }
    // Encrypts through the encoder, like Write(AnsiString).
    uint64_t Write(const Bytes& Buffer, uint64_t Count) override;
    uint64_t Write(const AnsiString& Buffer) override;
    uint64_t Write(TqvStream* OutStream, uint64_t Count) override;

    void SetStreamOwned(bool AOwned) { FStreamOwned = AOwned; }

    // MD5 (RFC 1321).
    static void MD5Init(TqvMD5Context& AContext);
    static void MD5Update(TqvMD5Context& AContext, const void* Data, size_t Count);
    // Writes the digest and clears the whole context.
    static void MD5Final(TqvMD5Context& AContext, MD5Digest& ADigest);
    static MD5Digest MD5(const void* Data, size_t Count);
    static uint32_t Rot(uint32_t AX, uint32_t AN) { AN &= 31; return AN ? (AX << AN) | (AX >> (32 - AN)) : AX; }

    // RC4. A key length outside 1..256 raises StreamExceptions::ExInvalidKeyLen.
    static void RC4Init(TqvRC4State& State, const void* Key, size_t KeyLen);
    // Input and Output may be the same place; answers Count.
    static size_t RC4Crypt(TqvRC4State& State, const void* Input, size_t Count, void* Output);

    // The first min(length, 32) password bytes followed by the start of the padding string.
    static void PasswordPadding(const AnsiString& Password, TqvPaddedPassword& Padded);

    // Shared steps of the standard security handler (revisions 2 to 4).
    // The unfinished digest of file key, 3 bytes of object and 2 of generation number.
    static TqvMD5Context ObjectKey(const uint8_t* FileKey, size_t KeyBytes, int ObjNum, int GenNum);
    // RC4 of one object's data with the first KeyBytes + 5 (at most 16) bytes of its key.
    static void RC4ObjectCrypt(TqvMD5Context AObjectKey, size_t KeyBytes, const Bytes& Input, Bytes& Output);
    // Twenty RC4 passes, pass i keyed with every key byte XOR i; i runs 0..19, or 19..0 to undo.
    static void RC4Passes(const uint8_t* Key, size_t KeyBytes, uint8_t* Data, size_t Count, bool Undo);
    // MD5 of the padding string and the file identifier (the checked half of /U from revision 3).
    static MD5Digest UserKeyDigest(const Bytes& FileID);

    // Bytes from the system's cryptographic generator (keys, identifiers, initialisation vectors).
    static void RandomBytes(void* Buffer, size_t Count);

private:
    static void Transform(MD5State& AState, const uint8_t* ABlock);
    void EnsureEncoder();

    // The encoder is made on first write: reading never needs the save keys.
    AnsiString FCreateDate;
    AnsiString FSourceString;
    bool FOverString = false;
    TqvEncryptionSettings* FSettings;
    TqvCryptAlgorithm FEncryptAlg;
    int FKeyLength;
    int FObjNum;
    int FGenNum;
};

} // namespace qv
