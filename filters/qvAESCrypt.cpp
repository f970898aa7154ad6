#include "filters/qvAESCrypt.h"

#include <algorithm>
#include <array>
#include <cstring>

namespace qv {

namespace {

// Tables computed at compile time from the field arithmetic of FIPS-197.
constexpr uint8_t XTime(uint8_t x)
{
    return static_cast<uint8_t>((x << 1) ^ ((x >> 7) * 0x1b));
}

constexpr uint8_t Mul(uint8_t a, uint8_t b)
{
    uint8_t r = 0;
    while (b) {
        if (b & 1)
            r ^= a;
        a = XTime(a);
        b >>= 1;
    }
    return r;
}

constexpr uint8_t Rotl8(uint8_t x, int n)
{
    return static_cast<uint8_t>((x << n) | (x >> (8 - n)));
}

struct SBoxes {
    std::array<uint8_t, 256> Fwd{};
    std::array<uint8_t, 256> Inv{};
};

constexpr SBoxes MakeSBoxes()
{
    // Powers of the generator 3 give logarithms, and through them inverses.
    std::array<uint8_t, 256> exp{};
    std::array<uint8_t, 256> log{};
    uint8_t x = 1;
    for (int i = 0; i < 255; ++i) {
        exp[i] = x;
        log[x] = static_cast<uint8_t>(i);
        x = static_cast<uint8_t>(x ^ XTime(x));
    }
    SBoxes s;
    for (int i = 0; i < 256; ++i) {
        uint8_t inv = i == 0 ? 0 : exp[(255 - log[i]) % 255];
        uint8_t b = static_cast<uint8_t>(inv ^ Rotl8(inv, 1) ^ Rotl8(inv, 2) ^ Rotl8(inv, 3) ^ Rotl8(inv, 4) ^ 0x63);
        s.Fwd[i] = b;
        s.Inv[b] = static_cast<uint8_t>(i);
    }
    return s;
}

constexpr SBoxes kS = MakeSBoxes();

constexpr uint32_t Ror(uint32_t w, int n)
{
    return n == 0 ? w : (w >> n) | (w << (32 - n));
}

using Table = std::array<uint32_t, 256>;

struct RoundTables {
    Table Te[4]{};
    Table Td[4]{};
};

constexpr uint32_t Word(uint8_t a, uint8_t b, uint8_t c, uint8_t d)
{
    return (uint32_t(a) << 24) | (uint32_t(b) << 16) | (uint32_t(c) << 8) | d;
}

constexpr RoundTables MakeRoundTables()
{
    RoundTables t;
    for (int i = 0; i < 256; ++i) {
        uint8_t s = kS.Fwd[i];
        uint32_t e = Word(Mul(s, 2), s, s, Mul(s, 3));
        uint8_t v = kS.Inv[i];
        uint32_t d = Word(Mul(v, 14), Mul(v, 9), Mul(v, 13), Mul(v, 11));
        for (int k = 0; k < 4; ++k) {
            t.Te[k][i] = Ror(e, 8 * k);
            t.Td[k][i] = Ror(d, 8 * k);
        }
    }
    return t;
}

constexpr RoundTables kT = MakeRoundTables();

constexpr uint8_t kRcon[10] = {0x01, 0x02, 0x04, 0x08, 0x10, 0x20, 0x40, 0x80, 0x1b, 0x36};

inline uint32_t Load(const uint8_t* p)
{
    return Word(p[0], p[1], p[2], p[3]);
}

inline void Store(uint8_t* p, uint32_t w)
{
    p[0] = static_cast<uint8_t>(w >> 24);
    p[1] = static_cast<uint8_t>(w >> 16);
    p[2] = static_cast<uint8_t>(w >> 8);
    p[3] = static_cast<uint8_t>(w);
}

inline uint32_t SubWord(uint32_t w)
{
    return Word(kS.Fwd[w >> 24], kS.Fwd[(w >> 16) & 0xff], kS.Fwd[(w >> 8) & 0xff], kS.Fwd[w & 0xff]);
}

inline void Xor16(uint8_t* dst, const uint8_t* a, const uint8_t* b)
{
    for (int i = 0; i < 16; ++i)
        dst[i] = a[i] ^ b[i];
}

} // namespace

int AESExpandKey(TqvAESContext& Ctx, const uint8_t* Key, int KeyBits)
{
    if (KeyBits != 128 && KeyBits != 192 && KeyBits != 256)
        return AES_BAD_KEY_SIZE;
    int nk = KeyBits / 32;
    Ctx.KeyBits = KeyBits;
    Ctx.Rounds = nk + 6;
    Ctx.ForDecryption = false;
    Ctx.Status = 0;
    int total = 4 * (Ctx.Rounds + 1);
    uint32_t* w = Ctx.RoundKeys;
    for (int i = 0; i < nk; ++i)
        w[i] = Load(Key + 4 * i);
    for (int i = nk; i < total; ++i) {
        uint32_t t = w[i - 1];
        if (i % nk == 0)
            t = SubWord((t << 8) | (t >> 24)) ^ (uint32_t(kRcon[i / nk - 1]) << 24);
        else if (nk > 6 && i % nk == 4)
            t = SubWord(t);
        w[i] = w[i - nk] ^ t;
    }
    return AES_OK;
}

void AESPrepareDecryption(TqvAESContext& Ctx)
{
    if (Ctx.ForDecryption)
        return;
    // InvMixColumns of the inner round keys; the S-box lookup cancels the one inside Td.
    for (int i = 4; i < 4 * Ctx.Rounds; ++i) {
        uint32_t w = Ctx.RoundKeys[i];
        Ctx.RoundKeys[i] = kT.Td[0][kS.Fwd[w >> 24]] ^ kT.Td[1][kS.Fwd[(w >> 16) & 0xff]] ^
                           kT.Td[2][kS.Fwd[(w >> 8) & 0xff]] ^ kT.Td[3][kS.Fwd[w & 0xff]];
    }
    Ctx.ForDecryption = true;
}

void AESEncryptBlock(const TqvAESContext& Ctx, const uint8_t In[16], uint8_t Out[16])
{
    const uint32_t* rk = Ctx.RoundKeys;
    const Table &T0 = kT.Te[0], &T1 = kT.Te[1], &T2 = kT.Te[2], &T3 = kT.Te[3];
    uint32_t s0 = Load(In) ^ rk[0], s1 = Load(In + 4) ^ rk[1], s2 = Load(In + 8) ^ rk[2], s3 = Load(In + 12) ^ rk[3];
    for (int r = 1; r < Ctx.Rounds; ++r) {
        rk += 4;
        uint32_t t0 = T0[s0 >> 24] ^ T1[(s1 >> 16) & 0xff] ^ T2[(s2 >> 8) & 0xff] ^ T3[s3 & 0xff] ^ rk[0];
        uint32_t t1 = T0[s1 >> 24] ^ T1[(s2 >> 16) & 0xff] ^ T2[(s3 >> 8) & 0xff] ^ T3[s0 & 0xff] ^ rk[1];
        uint32_t t2 = T0[s2 >> 24] ^ T1[(s3 >> 16) & 0xff] ^ T2[(s0 >> 8) & 0xff] ^ T3[s1 & 0xff] ^ rk[2];
        uint32_t t3 = T0[s3 >> 24] ^ T1[(s0 >> 16) & 0xff] ^ T2[(s1 >> 8) & 0xff] ^ T3[s2 & 0xff] ^ rk[3];
        s0 = t0, s1 = t1, s2 = t2, s3 = t3;
    }
    rk += 4;
    const auto& S = kS.Fwd;
    Store(Out, Word(S[s0 >> 24], S[(s1 >> 16) & 0xff], S[(s2 >> 8) & 0xff], S[s3 & 0xff]) ^ rk[0]);
    Store(Out + 4, Word(S[s1 >> 24], S[(s2 >> 16) & 0xff], S[(s3 >> 8) & 0xff], S[s0 & 0xff]) ^ rk[1]);
    Store(Out + 8, Word(S[s2 >> 24], S[(s3 >> 16) & 0xff], S[(s0 >> 8) & 0xff], S[s1 & 0xff]) ^ rk[2]);
    Store(Out + 12, Word(S[s3 >> 24], S[(s0 >> 16) & 0xff], S[(s1 >> 8) & 0xff], S[s2 & 0xff]) ^ rk[3]);
}

void AESDecryptBlock(const TqvAESContext& Ctx, const uint8_t In[16], uint8_t Out[16])
{
    // Round keys are used from the last to the first (equivalent inverse cipher).
    const uint32_t* rk = Ctx.RoundKeys + 4 * Ctx.Rounds;
    const Table &T0 = kT.Td[0], &T1 = kT.Td[1], &T2 = kT.Td[2], &T3 = kT.Td[3];
    uint32_t s0 = Load(In) ^ rk[0], s1 = Load(In + 4) ^ rk[1], s2 = Load(In + 8) ^ rk[2], s3 = Load(In + 12) ^ rk[3];
    for (int r = 1; r < Ctx.Rounds; ++r) {
        rk -= 4;
        uint32_t t0 = T0[s0 >> 24] ^ T1[(s3 >> 16) & 0xff] ^ T2[(s2 >> 8) & 0xff] ^ T3[s1 & 0xff] ^ rk[0];
        uint32_t t1 = T0[s1 >> 24] ^ T1[(s0 >> 16) & 0xff] ^ T2[(s3 >> 8) & 0xff] ^ T3[s2 & 0xff] ^ rk[1];
        uint32_t t2 = T0[s2 >> 24] ^ T1[(s1 >> 16) & 0xff] ^ T2[(s0 >> 8) & 0xff] ^ T3[s3 & 0xff] ^ rk[2];
        uint32_t t3 = T0[s3 >> 24] ^ T1[(s2 >> 16) & 0xff] ^ T2[(s1 >> 8) & 0xff] ^ T3[s0 & 0xff] ^ rk[3];
        s0 = t0, s1 = t1, s2 = t2, s3 = t3;
    }
    rk -= 4;
    const auto& S = kS.Inv;
    Store(Out, Word(S[s0 >> 24], S[(s3 >> 16) & 0xff], S[(s2 >> 8) & 0xff], S[s1 & 0xff]) ^ rk[0]);
    Store(Out + 4, Word(S[s1 >> 24], S[(s0 >> 16) & 0xff], S[(s3 >> 8) & 0xff], S[s2 & 0xff]) ^ rk[1]);
    Store(Out + 8, Word(S[s2 >> 24], S[(s1 >> 16) & 0xff], S[(s0 >> 8) & 0xff], S[s3 & 0xff]) ^ rk[2]);
    Store(Out + 12, Word(S[s3 >> 24], S[(s2 >> 16) & 0xff], S[(s1 >> 8) & 0xff], S[s0 & 0xff]) ^ rk[3]);
}

int AESSetEncryptKey(TqvAESContext& Ctx, const uint8_t* Key, int KeyBits, const uint8_t IV[16])
{
    int r = AESExpandKey(Ctx, Key, KeyBits);
    if (r != AES_OK)
        return r;
    std::memcpy(Ctx.Chain, IV, 16);
    return AES_OK;
}

int AESSetDecryptKey(TqvAESContext& Ctx, const uint8_t* Key, int KeyBits, const uint8_t IV[16])
{
    int r = AESExpandKey(Ctx, Key, KeyBits);
    if (r != AES_OK)
        return r;
    AESPrepareDecryption(Ctx);
    std::memcpy(Ctx.Chain, IV, 16);
    return AES_OK;
}

namespace {

int CheckCBC(const TqvAESContext& Ctx, const uint8_t* In, uint8_t* Out, int64_t& Count, bool Decrypting)
{
    if (Count < 0)
        Count = 0;
    if (Count > 0 && (!In || !Out))
        return AES_NO_BUFFER;
    if (Ctx.ForDecryption != Decrypting)
        return AES_WRONG_DIRECTION;
    if (Count == 0)
        return AES_OK;
    if (Ctx.Status & 1)
        return AES_PARTIAL_DONE;
    if (Count < 16)
        return AES_SHORT_DATA;
    return AES_OK;
}

} // namespace

int AESCBCEncrypt(TqvAESContext& Ctx, const uint8_t* In, uint8_t* Out, int64_t Count)
{
    int r = CheckCBC(Ctx, In, Out, Count, false);
    if (r != AES_OK || Count == 0)
        return r;
    int64_t full = Count / 16;
    int rem = static_cast<int>(Count % 16);
    uint8_t* block = Ctx.Scratch;
    for (int64_t i = 0; i < full; ++i) {
        Xor16(block, In + 16 * i, Ctx.Chain);
        AESEncryptBlock(Ctx, block, Ctx.Chain);
        std::memcpy(Out + 16 * i, Ctx.Chain, 16);
    }
    if (rem) {
        // The partial block, zero-extended, is chained on the last whole ciphertext block; the
        // result takes that block's place and the head of that block follows, cut to rem bytes.
        uint8_t last[16];
        std::memcpy(last, Ctx.Chain, 16);
        std::memcpy(block, Ctx.Chain, 16);
        const uint8_t* tail = In + 16 * full;
        for (int k = 0; k < rem; ++k)
            block[k] ^= tail[k];
        AESEncryptBlock(Ctx, block, Ctx.Chain);
        std::memcpy(Out + 16 * (full - 1), Ctx.Chain, 16);
        std::memcpy(Out + 16 * full, last, rem);
        Ctx.Status |= 1;
    }
    return AES_OK;
}

int AESCBCDecrypt(TqvAESContext& Ctx, const uint8_t* In, uint8_t* Out, int64_t Count)
{
    int r = CheckCBC(Ctx, In, Out, Count, true);
    if (r != AES_OK || Count == 0)
        return r;
    int64_t full = Count / 16;
    int rem = static_cast<int>(Count % 16);
    int64_t plain = rem ? full - 1 : full;
    uint8_t cipher[16];
    uint8_t* block = Ctx.Scratch;
    for (int64_t i = 0; i < plain; ++i) {
        std::memcpy(cipher, In + 16 * i, 16);
        AESDecryptBlock(Ctx, cipher, block);
        Xor16(Out + 16 * i, block, Ctx.Chain);
        std::memcpy(Ctx.Chain, cipher, 16);
    }
    if (rem) {
        uint8_t stolen[16];
        uint8_t head[16];
        std::memcpy(stolen, In + 16 * plain, 16);
        std::memcpy(head, In + 16 * full, rem);
        // Decrypting the moved block gives the partial plaintext chained on the previous
        // ciphertext block, whose tail it also reveals.
        uint8_t d[16];
        AESDecryptBlock(Ctx, stolen, d);
        uint8_t prev[16];
        std::memcpy(prev, head, rem);
        std::memcpy(prev + rem, d + rem, 16 - rem);
        uint8_t lastPlain[16];
        for (int k = 0; k < rem; ++k)
            lastPlain[k] = d[k] ^ prev[k];
        AESDecryptBlock(Ctx, prev, block);
        Xor16(Out + 16 * plain, block, Ctx.Chain);
        std::memcpy(Out + 16 * full, lastPlain, rem);
        std::memcpy(Ctx.Chain, stolen, 16);
        Ctx.Status |= 1;
    }
    return AES_OK;
}

namespace {

bool ObjectKey(TqvMD5Context Ctx, uint16_t KeyBits, uint8_t Key[16])
{
    if (KeyBits != 128)
        return false;
    static const uint8_t salt[4] = {0x73, 0x41, 0x6C, 0x54};
    TqvCryptStream::MD5Update(Ctx, salt, 4);
    MD5Digest d;
    TqvCryptStream::MD5Final(Ctx, d);
    std::memcpy(Key, d.data(), 16);
    return true;
}

} // namespace

void TqvxAESCrypt::EncryptBytes(const Bytes& AInputBytes, Bytes& AOutputBytes, TqvMD5Context AMD5Data,
                                uint16_t AKeyBits, TqvxAESCipherMode ACipherMode)
{
    if (ACipherMode != cmPDF)
        return;
    AOutputBytes.clear();
    uint8_t key[16];
    if (!ObjectKey(AMD5Data, AKeyBits, key))
        return;
    size_t n = AInputBytes.size();
    uint8_t pad = static_cast<uint8_t>(16 - n % 16);
    Bytes out(16 + n + pad);
    TqvCryptStream::RandomBytes(out.data(), 16);
    std::copy(AInputBytes.begin(), AInputBytes.end(), out.begin() + 16);
    std::fill(out.begin() + 16 + static_cast<std::ptrdiff_t>(n), out.end(), pad);
    TqvAESContext ctx;
    if (AESSetEncryptKey(ctx, key, 128, out.data()) != AES_OK ||
        AESCBCEncrypt(ctx, out.data() + 16, out.data() + 16, static_cast<int64_t>(n + pad)) != AES_OK)
        return;
    AOutputBytes = std::move(out);
}

void TqvxAESCrypt::DecryptBytes(const Bytes& AInputBytes, Bytes& AOutputBytes, TqvMD5Context AMD5Data,
                                uint16_t AKeyBits, TqvxAESCipherMode ACipherMode)
{
    if (ACipherMode != cmPDF)
        return;
    AOutputBytes.clear();
    uint8_t key[16];
    if (AInputBytes.size() < 32 || !ObjectKey(AMD5Data, AKeyBits, key))
        return;
    Bytes plain(AInputBytes.size() - 16);
    TqvAESContext ctx;
    if (AESSetDecryptKey(ctx, key, 128, AInputBytes.data()) != AES_OK ||
        AESCBCDecrypt(ctx, AInputBytes.data() + 16, plain.data(), static_cast<int64_t>(plain.size())) != AES_OK)
        return;
    size_t pad = std::min<size_t>({plain.back(), 16, plain.size()});
    plain.resize(plain.size() - pad);
    AOutputBytes = std::move(plain);
}

} // namespace qv
