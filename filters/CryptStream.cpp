#include "filters/CryptStream.h"

#include <algorithm>
#include <cstring>

#include <openssl/rand.h>

#include "core/StreamExceptions.h"
#include "filters/Decrypt.h"
#include "filters/Encrypt.h"

namespace qv {

const TqvPaddedPassword PDFPasswordPadding = {
    0x28, 0xBF, 0x4E, 0x5E, 0x4E, 0x75, 0x8A, 0x41, 0x64, 0x00, 0x4E, 0x56, 0xFF, 0xFA, 0x01, 0x08,
    0x2E, 0x2E, 0x00, 0xB6, 0xD0, 0x68, 0x3E, 0x80, 0x2F, 0x0C, 0xA9, 0xFE, 0x64, 0x53, 0x69, 0x7A};

TqvCryptStream::TqvCryptStream(TqvStream* AStream, const AnsiString& ACreateDate,
                               TqvEncryptionSettings* AEncryptSetings, TqvCryptAlgorithm AEncryptAlg, int AKeyLength,
                               int AObjNum, int AGenNum)
    : TqvFilterStream(AStream, false), FCreateDate(ACreateDate), FSettings(AEncryptSetings),
      FEncryptAlg(AEncryptAlg), FKeyLength(AKeyLength), FObjNum(AObjNum), FGenNum(AGenNum)
{
    FRef = 1;
    FDecoder = std::make_unique<TqvDecrypt>(AStream, ACreateDate, AEncryptSetings, AEncryptAlg, AKeyLength, AObjNum,
                                            AGenNum);
}

TqvCryptStream::TqvCryptStream(const AnsiString& AString, const AnsiString& AFileKey,
                               TqvEncryptionSettings* AEncryptSetings, TqvCryptAlgorithm AEncryptAlg, int AKeyLength,
                               int AObjNum, int AGenNum)
    : TqvFilterStream(nullptr, false), FCreateDate(AFileKey), FSourceString(AString), FOverString(true),
      FSettings(AEncryptSetings), FEncryptAlg(AEncryptAlg), FKeyLength(AKeyLength), FObjNum(AObjNum), FGenNum(AGenNum)
{
    FRef = 1;
    FDecoder = std::make_unique<TqvDecrypt>(AString, AFileKey, AEncryptSetings, AEncryptAlg, AKeyLength, AObjNum,
                                            AGenNum);
}

void TqvCryptStream::EnsureEncoder()
{
    if (FEncoder)
        return;
    if (FOverString)
        FEncoder = std::make_unique<TqvEncrypt>(FSourceString, FCreateDate, FSettings, FEncryptAlg, FKeyLength, FObjNum,
                                                FGenNum);
    else
        FEncoder = std::make_unique<TqvEncrypt>(FStream, FCreateDate, FSettings, FEncryptAlg, FKeyLength, FObjNum,
                                                FGenNum);
}

uint64_t TqvCryptStream::Write(const Bytes& Buffer, uint64_t Count)
{
    Count = std::min<uint64_t>(Count, Buffer.size());
    return Write(AnsiString(Buffer.begin(), Buffer.begin() + static_cast<std::ptrdiff_t>(Count)));
}

uint64_t TqvCryptStream::Write(const AnsiString& Buffer)
{
    EnsureEncoder();
    return TqvFilterStream::Write(Buffer);
}

uint64_t TqvCryptStream::Write(TqvStream* OutStream, uint64_t Count)
{
    EnsureEncoder();
    return TqvFilterStream::Write(OutStream, Count);
}

// ---- MD5 (RFC 1321) ----

namespace {

inline uint32_t LoadLE(const uint8_t* p)
{
    return uint32_t(p[0]) | (uint32_t(p[1]) << 8) | (uint32_t(p[2]) << 16) | (uint32_t(p[3]) << 24);
}

// Per-step shift amounts and sine-derived constants of RFC 1321.
constexpr uint32_t kShift[64] = {7, 12, 17, 22, 7, 12, 17, 22, 7, 12, 17, 22, 7, 12, 17, 22,
                                 5, 9,  14, 20, 5, 9,  14, 20, 5, 9,  14, 20, 5, 9,  14, 20,
                                 4, 11, 16, 23, 4, 11, 16, 23, 4, 11, 16, 23, 4, 11, 16, 23,
                                 6, 10, 15, 21, 6, 10, 15, 21, 6, 10, 15, 21, 6, 10, 15, 21};
constexpr uint32_t kSine[64] = {
    0xd76aa478, 0xe8c7b756, 0x242070db, 0xc1bdceee, 0xf57c0faf, 0x4787c62a, 0xa8304613, 0xfd469501,
    0x698098d8, 0x8b44f7af, 0xffff5bb1, 0x895cd7be, 0x6b901122, 0xfd987193, 0xa679438e, 0x49b40821,
    0xf61e2562, 0xc040b340, 0x265e5a51, 0xe9b6c7aa, 0xd62f105d, 0x02441453, 0xd8a1e681, 0xe7d3fbc8,
    0x21e1cde6, 0xc33707d6, 0xf4d50d87, 0x455a14ed, 0xa9e3e905, 0xfcefa3f8, 0x676f02d9, 0x8d2a4c8a,
    0xfffa3942, 0x8771f681, 0x6d9d6122, 0xfde5380c, 0xa4beea44, 0x4bdecfa9, 0xf6bb4b60, 0xbebfbc70,
    0x289b7ec6, 0xeaa127fa, 0xd4ef3085, 0x04881d05, 0xd9d4d039, 0xe6db99e5, 0x1fa27cf8, 0xc4ac5665,
    0xf4292244, 0x432aff97, 0xab9423a7, 0xfc93a039, 0x655b59c3, 0x8f0ccc92, 0xffeff47d, 0x85845dd1,
    0x6fa87e4f, 0xfe2ce6e0, 0xa3014314, 0x4e0811a1, 0xf7537e82, 0xbd3af235, 0x2ad7d2bb, 0xeb86d391};

} // namespace

void TqvCryptStream::Transform(MD5State& AState, const uint8_t* ABlock)
{
    uint32_t x[16];
    for (int i = 0; i < 16; ++i)
        x[i] = LoadLE(ABlock + 4 * i);
    uint32_t a = AState[0], b = AState[1], c = AState[2], d = AState[3];
    for (int i = 0; i < 64; ++i) {
        uint32_t f;
        int g;
        switch (i >> 4) {
        case 0: f = (b & c) | (~b & d); g = i; break;
        case 1: f = (d & b) | (~d & c); g = (5 * i + 1) & 15; break;
        case 2: f = b ^ c ^ d; g = (3 * i + 5) & 15; break;
        default: f = c ^ (b | ~d); g = (7 * i) & 15; break;
        }
        uint32_t t = d;
        d = c;
        c = b;
        b = b + Rot(a + f + kSine[i] + x[g], kShift[i]);
        a = t;
    }
    AState[0] += a;
    AState[1] += b;
    AState[2] += c;
    AState[3] += d;
}

void TqvCryptStream::MD5Init(TqvMD5Context& AContext)
{
    AContext.State = {0x67452301, 0xefcdab89, 0x98badcfe, 0x10325476};
    AContext.Count = {0, 0};
    AContext.Buffer.fill(0);
}

void TqvCryptStream::MD5Update(TqvMD5Context& AContext, const void* Data, size_t Count)
{
    if (Count == 0)
        return;
    const uint8_t* p = static_cast<const uint8_t*>(Data);
    size_t have = (AContext.Count[0] >> 3) & 63;
    uint64_t bits = (uint64_t(AContext.Count[1]) << 32 | AContext.Count[0]) + (uint64_t(Count) << 3);
    AContext.Count[0] = static_cast<uint32_t>(bits);
    AContext.Count[1] = static_cast<uint32_t>(bits >> 32);
    if (have) {
        size_t take = std::min(Count, 64 - have);
        std::memcpy(AContext.Buffer.data() + have, p, take);
        p += take;
        Count -= take;
        if (have + take < 64)
            return;
        Transform(AContext.State, AContext.Buffer.data());
    }
    // Whole blocks straight from the caller's data.
    for (; Count >= 64; p += 64, Count -= 64)
        Transform(AContext.State, p);
    if (Count)
        std::memcpy(AContext.Buffer.data(), p, Count);
}

void TqvCryptStream::MD5Final(TqvMD5Context& AContext, MD5Digest& ADigest)
{
    uint8_t length[8];
    for (int i = 0; i < 4; ++i) {
        length[i] = static_cast<uint8_t>(AContext.Count[0] >> (8 * i));
        length[4 + i] = static_cast<uint8_t>(AContext.Count[1] >> (8 * i));
    }
    size_t have = (AContext.Count[0] >> 3) & 63;
    static const uint8_t pad[64] = {0x80};
    MD5Update(AContext, pad, have < 56 ? 56 - have : 120 - have);
    MD5Update(AContext, length, 8);
    for (int i = 0; i < 4; ++i)
        for (int k = 0; k < 4; ++k)
            ADigest[4 * i + k] = static_cast<uint8_t>(AContext.State[i] >> (8 * k));
    AContext = TqvMD5Context{};
}

MD5Digest TqvCryptStream::MD5(const void* Data, size_t Count)
{
    TqvMD5Context ctx;
    MD5Init(ctx);
    MD5Update(ctx, Data, Count);
    MD5Digest d;
    MD5Final(ctx, d);
    return d;
}

// ---- RC4 ----

void TqvCryptStream::RC4Init(TqvRC4State& State, const void* Key, size_t KeyLen)
{
    if (KeyLen < 1 || KeyLen > 256)
        throw StreamExceptions::ExInvalidKeyLen();
    const uint8_t* k = static_cast<const uint8_t*>(Key);
    for (int i = 0; i < 256; ++i)
        State[i] = static_cast<uint8_t>(i);
    uint8_t j = 0;
    size_t ki = 0;
    for (int i = 0; i < 256; ++i) {
        j = static_cast<uint8_t>(j + State[i] + k[ki]);
        if (++ki == KeyLen)
            ki = 0;
        std::swap(State[i], State[j]);
    }
}

size_t TqvCryptStream::RC4Crypt(TqvRC4State& State, const void* Input, size_t Count, void* Output)
{
    const uint8_t* in = static_cast<const uint8_t*>(Input);
    uint8_t* out = static_cast<uint8_t*>(Output);
    uint8_t i = 0, j = 0;
    for (size_t n = 0; n < Count; ++n) {
        ++i;
        uint8_t si = State[i];
        j = static_cast<uint8_t>(j + si);
        uint8_t sj = State[j];
        State[i] = sj;
        State[j] = si;
        out[n] = in[n] ^ State[static_cast<uint8_t>(si + sj)];
    }
    return Count;
}

void TqvCryptStream::PasswordPadding(const AnsiString& Password, TqvPaddedPassword& Padded)
{
    size_t n = std::min<size_t>(Password.size(), 32);
    std::memcpy(Padded.data(), Password.data(), n);
    std::memcpy(Padded.data() + n, PDFPasswordPadding.data(), 32 - n);
}

TqvMD5Context TqvCryptStream::ObjectKey(const uint8_t* FileKey, size_t KeyBytes, int ObjNum, int GenNum)
{
    uint8_t nums[5] = {static_cast<uint8_t>(ObjNum), static_cast<uint8_t>(ObjNum >> 8),
                       static_cast<uint8_t>(ObjNum >> 16), static_cast<uint8_t>(GenNum),
                       static_cast<uint8_t>(GenNum >> 8)};
    TqvMD5Context ctx;
    MD5Init(ctx);
    MD5Update(ctx, FileKey, KeyBytes);
    MD5Update(ctx, nums, 5);
    return ctx;
}

void TqvCryptStream::RC4ObjectCrypt(TqvMD5Context AObjectKey, size_t KeyBytes, const Bytes& Input, Bytes& Output)
{
    MD5Digest d;
    MD5Final(AObjectKey, d);
    TqvRC4State st;
    RC4Init(st, d.data(), std::min<size_t>(KeyBytes + 5, 16));
    Output.resize(Input.size());
    RC4Crypt(st, Input.data(), Input.size(), Output.data());
}

void TqvCryptStream::RC4Passes(const uint8_t* Key, size_t KeyBytes, uint8_t* Data, size_t Count, bool Undo)
{
    uint8_t k[16];
    KeyBytes = std::min<size_t>(KeyBytes, 16);
    TqvRC4State st;
    for (int pass = 0; pass < 20; ++pass) {
        int i = Undo ? 19 - pass : pass;
        for (size_t b = 0; b < KeyBytes; ++b)
            k[b] = static_cast<uint8_t>(Key[b] ^ i);
        RC4Init(st, k, KeyBytes);
        RC4Crypt(st, Data, Count, Data);
    }
}

MD5Digest TqvCryptStream::UserKeyDigest(const Bytes& FileID)
{
    TqvMD5Context ctx;
    MD5Init(ctx);
    MD5Update(ctx, PDFPasswordPadding.data(), 32);
    MD5Update(ctx, FileID.data(), FileID.size());
    MD5Digest d;
    MD5Final(ctx, d);
    return d;
}

void TqvCryptStream::RandomBytes(void* Buffer, size_t Count)
{
    if (Count == 0)
        return;
    if (RAND_bytes(static_cast<unsigned char*>(Buffer), static_cast<int>(Count)) != 1)
        throw EDolvrin("Random generator failed");
}

} // namespace qv
