// MD5, RC4, password padding and AES against published vectors and OpenSSL.
#include <gtest/gtest.h>

#include <openssl/evp.h>
#include <openssl/provider.h>

#include <random>
#include <thread>

#include "core/StreamExceptions.h"
#include "filters/CryptStream.h"
#include "filters/qvAESCrypt.h"
#include "support/CryptTestSupport.h"
#include "support/TestSupport.h"

using namespace qv;
using qvtest::FromHex;
using qvtest::ToHex;

namespace {

// The standard fixes the mt19937 sequence, so the same length and seed give the same bytes on each
// run and a failing length can be reproduced. Each byte is the low eight bits of one draw.
Bytes RandomData(size_t n, unsigned seed)
{
    std::mt19937 gen(seed);
    Bytes b(n);
    for (auto& x : b)
        x = static_cast<uint8_t>(gen());
    return b;
}

// Runs one whole buffer through OpenSSL as the reference result. An empty iv is passed as null for
// ciphers without one. Failures are recorded as non-fatal expectations, so the caller still gets a
// value to compare, an empty one if the cipher can't be fetched.
Bytes OpenSSLCipher(const char* name, const Bytes& key, const Bytes& iv, const Bytes& in, bool encrypt,
                    bool padding, const char* ctsMode = nullptr)
{
    EVP_CIPHER* cipher = EVP_CIPHER_fetch(nullptr, name, nullptr);
    EXPECT_NE(cipher, nullptr) << name;
    if (!cipher)
        return {};
    EVP_CIPHER_CTX* ctx = EVP_CIPHER_CTX_new();
    // This first call only selects the cipher. The key must wait until its length is set, because
    // RC4 would otherwise read its default 16 bytes whatever the size of the key.
    EVP_CipherInit_ex2(ctx, cipher, nullptr, nullptr, encrypt ? 1 : 0, nullptr);
    EVP_CIPHER_CTX_set_key_length(ctx, static_cast<int>(key.size()));
    // Both slots start as end markers, so the list is properly terminated whether or not the first
    // one is replaced.
    OSSL_PARAM params[2] = {OSSL_PARAM_END, OSSL_PARAM_END};
    // The size argument 0 makes OpenSSL measure the string itself.
    if (ctsMode)
        params[0] = OSSL_PARAM_construct_utf8_string("cts_mode", const_cast<char*>(ctsMode), 0);
    // A null cipher keeps the one selected above, while the key, vector and optional stealing mode
    // are now supplied.
    EVP_CipherInit_ex2(ctx, nullptr, key.data(), iv.empty() ? nullptr : iv.data(), encrypt ? 1 : 0, params);
    EVP_CIPHER_CTX_set_padding(ctx, padding ? 1 : 0);
    // The 32 spare bytes leave room for a padding block: 16 bytes encrypted with padding become
    // 32, within the 48 reserved.
    Bytes out(in.size() + 32);
    int n1 = 0, n2 = 0;
    // All the input goes in with one call, which OpenSSL's ciphertext stealing modes require.
    EXPECT_EQ(EVP_CipherUpdate(ctx, out.data(), &n1, in.data(), static_cast<int>(in.size())), 1);
    // The final call writes behind the n1 bytes already produced. When decrypting with padding,
    // this is where the last block is released without its padding, so the true length is n1 + n2.
    EXPECT_EQ(EVP_CipherFinal_ex(ctx, out.data() + n1, &n2), 1);
    out.resize(static_cast<size_t>(n1 + n2));
    EVP_CIPHER_CTX_free(ctx);
    EVP_CIPHER_free(cipher);
    return out;
}

Bytes OurMD5(const Bytes& data)
{
    MD5Digest d = TqvCryptStream::MD5(data.data(), data.size());
    return Bytes(d.begin(), d.end());
}

// A new state is set up on each call, so the key stream starts at its first byte and two calls
// with one key are comparable.
Bytes OurRC4(const Bytes& key, const Bytes& in)
{
    TqvRC4State st;
    TqvCryptStream::RC4Init(st, key.data(), key.size());
    Bytes out(in.size());
    TqvCryptStream::RC4Crypt(st, in.data(), in.size(), out.data());
    return out;
}

// CBC with PKCS#5 padding through the context operations.
Bytes OurCBCPadded(const Bytes& key, const Bytes& iv, const Bytes& in)
{
    Bytes padded = in;
    // Input that already ends on a block boundary gets a whole extra block: 15 bytes get 1, 16
    // bytes get 16, 33 bytes get 15 and empty input gets 16.
    size_t pad = 16 - in.size() % 16;
    padded.insert(padded.end(), pad, static_cast<uint8_t>(pad));
    TqvAESContext ctx;
    // The key length is given in bits, so a 16-byte key is passed as 128.
    EXPECT_EQ(AESSetEncryptKey(ctx, key.data(), static_cast<int>(key.size() * 8), iv.data()), AES_OK);
    // Encrypts in place. The padded length is a multiple of 16, so the handling of a final partial
    // block is not involved.
    EXPECT_EQ(AESCBCEncrypt(ctx, padded.data(), padded.data(), static_cast<int64_t>(padded.size())), AES_OK);
    return padded;
}

Bytes Str(const std::string& s)
{
    return Bytes(s.begin(), s.end());
}

// The object key as the AES routines derive it from an unfinished MD5 context.
Bytes SaltedKey(TqvMD5Context ctx)
{
    // The context was passed by value, so adding the salt and finishing the digest, which clears
    // the context, leave the caller's copy usable. The length 4 keeps the terminating zero out of
    // the hash.
    TqvCryptStream::MD5Update(ctx, "sAlT", 4);
    MD5Digest d;
    TqvCryptStream::MD5Final(ctx, d);
    return Bytes(d.begin(), d.end());
}

TqvMD5Context SomeObjectContext()
{
    TqvMD5Context ctx;
    TqvCryptStream::MD5Init(ctx);
    // Sixteen key bytes are followed by five more, as in PDF's object key: the object number in
    // three bytes, low byte first, then the generation in two. The length 21 must be explicit,
    // since a string function would stop at the first zero byte, after 17.
    TqvCryptStream::MD5Update(ctx, "0123456789abcdef\x05\x00\x00\x00\x00", 21);
    return ctx;
}

} // namespace

TEST(CryptPrimitives, MD5MatchesRFC1321Suite)
{
    // The empty string tests padding without data. The 62-character text leaves no room for the
    // length field in its first block, and the 80 digits fill more than one block.
    const std::pair<std::string, std::string> cases[] = {
        {"", "d41d8cd98f00b204e9800998ecf8427e"},
        {"a", "0cc175b9c0f1b6a831c399e269772661"},
        {"abc", "900150983cd24fb0d6963f7d28e17f72"},
        {"message digest", "f96b697d7cb7938d525a2f31aaf161d0"},
        {"abcdefghijklmnopqrstuvwxyz", "c3fcd3d76192e4007dfb496cca67e13b"},
        {"ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789", "d174ab98d277d9f5a5611c2c9f419d9f"},
        {"12345678901234567890123456789012345678901234567890123456789012345678901234567890",
         "57edf4a22be3c955ac49da2e2107b67a"},
    };
    for (const auto& [text, hex] : cases)
        EXPECT_EQ(ToHex(OurMD5(Str(text))), hex) << '"' << text << '"';
}

// Lengths around the 64-byte block and the 56-byte padding limit, fed whole and in uneven pieces.
TEST(CryptPrimitives, MD5MatchesOpenSSLAcrossBlockBoundaries)
{
    // A block must also hold one marker byte and the eight-byte length, so 55 bytes just fit (55 +
    // 9 = 64) while 56 need a second block. The same limit returns at 119 and 120.
    for (size_t n : {55u, 56u, 63u, 64u, 65u, 119u, 120u, 128u, 1000u, 4097u}) {
        Bytes data = RandomData(n, static_cast<unsigned>(n));
        unsigned char ref[16];
        unsigned int refLen = 0;
        EVP_Digest(data.data(), data.size(), ref, &refLen, EVP_md5(), nullptr);
        Bytes expect(ref, ref + 16);
        EXPECT_EQ(OurMD5(data), expect) << n;

        TqvMD5Context ctx;
        TqvCryptStream::MD5Init(ctx);
        // Pieces grow as 1, 4, 13, 40, 121 and so on, so updates start at differing places within
        // a block and some span several blocks. For 55 bytes the pieces are 1, 4, 13 and the
        // remaining 37.
        size_t pos = 0, step = 1;
        while (pos < n) {
            size_t take = std::min(step, n - pos);
            TqvCryptStream::MD5Update(ctx, data.data() + pos, take);
            pos += take;
            step = step * 3 + 1;
        }
        MD5Digest d;
        TqvCryptStream::MD5Final(ctx, d);
        EXPECT_EQ(Bytes(d.begin(), d.end()), expect) << n << " in pieces";
        // The context is cleared after the digest.
        EXPECT_EQ(ctx.State, MD5State{});
    }
}

TEST(CryptPrimitives, RC4MatchesPublishedVectors)
{
    // RC4 combines the key stream with the input by exclusive or, so a plaintext of zero bytes
    // makes the output the key stream itself.
    struct Case {
        Bytes key;
        Bytes plain;
        std::string cipherHex;
    };
    const Case cases[] = {
        {Str("Key"), Str("Plaintext"), "bbf316e8d940af0ad3"},
        {Str("Wiki"), Str("pedia"), "1021bf0420"},
        {Str("Secret"), Str("Attack at dawn"), "4543cb48deea40ac797757fb1333"},
        // RFC 6229, 40- and 128-bit keys, key stream at offsets 0 and 16.
        {FromHex("0102030405"), Bytes(32, 0), "b2396305f03dc027ccc3524a0a1118a86982944f18fc82d589c403a47a0d0919"},
        {FromHex("0102030405060708090a0b0c0d0e0f10"), Bytes(32, 0),
         "9ac7cc9a609d1ef7b2932899cde41b975248c4959014126a6e8a84f11d1a9e1c"},
    };
    for (const auto& c : cases)
        EXPECT_EQ(ToHex(OurRC4(c.key, c.plain)), c.cipherHex) << ToHex(c.key);
}

TEST(CryptPrimitives, RC4KeyLengthsAndInPlaceUse)
{
    // OpenSSL 3 keeps RC4 in the legacy provider. Loading a provider explicitly stops the default
    // one from being loaded automatically, so that is loaded as well. Without the legacy provider
    // only the round trip below is checked.
    OSSL_PROVIDER* legacy = OSSL_PROVIDER_load(nullptr, "legacy");
    OSSL_PROVIDER* deflt = OSSL_PROVIDER_load(nullptr, "default");
    Bytes data = RandomData(777, 7);
    // 1 and 256 are the shortest and longest keys accepted; the lengths just outside, 0 and 257,
    // are tried at the end of the test.
    for (size_t keyLen : {1u, 5u, 16u, 200u, 256u}) {
        Bytes key = RandomData(keyLen, static_cast<unsigned>(keyLen) + 100);
        Bytes ours = OurRC4(key, data);
        if (legacy) {
            EXPECT_EQ(ours, OpenSSLCipher("RC4", key, {}, data, true, false)) << keyLen;
        }
        // In place, and the transform undoes itself.
        TqvRC4State st;
        // Encryption advances the state, so undoing it needs a state set up afresh from the same
        // key.
        TqvCryptStream::RC4Init(st, key.data(), key.size());
        Bytes buf = ours;
        EXPECT_EQ(TqvCryptStream::RC4Crypt(st, buf.data(), buf.size(), buf.data()), buf.size());
        EXPECT_EQ(buf, data);
    }
    // The providers stay loaded until the loop is over because each reference call fetches its
    // cipher again.
    if (legacy)
        OSSL_PROVIDER_unload(legacy);
    if (deflt)
        OSSL_PROVIDER_unload(deflt);

    TqvRC4State st;
    // The buffer really holds 257 bytes, so the overlong length never points past its end.
    Bytes big(257, 1);
    for (size_t bad : {0u, 257u}) {
        try {
            TqvCryptStream::RC4Init(st, big.data(), bad);
            ADD_FAILURE() << "no exception for key length " << bad;
        } catch (const StreamExceptions::ExInvalidKeyLen& e) {
            EXPECT_STREQ(e.what(), "RC4: Invalid key length");
        }
    }
}

TEST(CryptPrimitives, PasswordPadding)
{
    TqvPaddedPassword p;
    // An empty password leaves all 32 bytes to the padding string, which makes this the check of
    // the whole constant.
    TqvCryptStream::PasswordPadding("", p);
    EXPECT_EQ(ToHex(Bytes(p.begin(), p.end())), "28bf4e5e4e758a4164004e56fffa01082e2e00b6d0683e802f0ca9fe6453697a");
    TqvCryptStream::PasswordPadding("user", p);
    // The four characters are 75 73 65 72, and the padding string then starts from its own first
    // byte, 28 bf, not from its fifth.
    EXPECT_EQ(ToHex(Bytes(p.begin(), p.begin() + 6)), "7573657228bf");
    std::string forty(40, 'x');
    // A distinct character at index 31, the last one kept, shows that exactly 32 characters
    // survive and none is replaced by padding.
    forty[31] = 'y';
    TqvCryptStream::PasswordPadding(forty, p);
    EXPECT_EQ(std::string(p.begin(), p.end()), forty.substr(0, 32));
}

TEST(CryptPrimitives, AESBlockMatchesFIPS197AppendixC)
{
    Bytes plain = FromHex("00112233445566778899aabbccddeeff");
    const std::pair<int, std::string> cases[] = {
        {128, "69c4e0d86a7b0430d8cdb78070b4c55a"},
        {192, "dda97ca4864cdfe06eaf70a0ec0d7191"},
        {256, "8ea2b7ca516745bfeafc49904b496089"},
    };
    for (const auto& [bits, cipherHex] : cases) {
        Bytes key(static_cast<size_t>(bits / 8));
        // The key is the byte sequence 00, 01, 02 and so on, up to 0f, 17 or 1f depending on its
        // length.
        for (size_t i = 0; i < key.size(); ++i)
            key[i] = static_cast<uint8_t>(i);
        TqvAESContext ctx;
        ASSERT_EQ(AESExpandKey(ctx, key.data(), bits), AES_OK);
        // The formula gives 10, 12 and 14 rounds for 128, 192 and 256 bits.
        EXPECT_EQ(ctx.Rounds, bits / 32 + 6);
        uint8_t out[16], back[16];
        AESEncryptBlock(ctx, plain.data(), out);
        EXPECT_EQ(ToHex(Bytes(out, out + 16)), cipherHex) << bits;
        // Converts the context already used for encryption without being given the key again, so
        // the encryption check has to come first.
        AESPrepareDecryption(ctx);
        AESDecryptBlock(ctx, out, back);
        EXPECT_EQ(Bytes(back, back + 16), plain) << bits;
    }
    TqvAESContext ctx;
    EXPECT_EQ(AESExpandKey(ctx, plain.data(), 64), AES_BAD_KEY_SIZE);
}

// CBC with padding against the openssl command line, and against EVP for more sizes.
TEST(CryptPrimitives, AESCBCMatchesOpenSSL)
{
    Bytes key = FromHex("2b7e151628aed2a6abf7158809cf4f3c");
    Bytes iv = FromHex("000102030405060708090a0b0c0d0e0f");
    // Without the command line tool this part is skipped, and the comparison with the library
    // below still runs.
    if (qvtest::NeedTool("openssl")) {
        std::string dir = qvtest::MakeTempDir();
        for (size_t n : {0u, 15u, 16u, 33u}) {
            Bytes data = RandomData(n, static_cast<unsigned>(n) + 1);
            std::string in = dir + "/plain.bin";
            qvtest::WriteFileBytes(in, data);
            std::string out;
            // The -v option keeps od from shortening repeated lines to an asterisk, and tr removes
            // spaces and line ends, so the output has the form that ToHex gives.
            ASSERT_EQ(qvtest::RunCommand("openssl enc -aes-128-cbc -K " + ToHex(key) + " -iv " + ToHex(iv) + " -in " +
                                             in + " | od -An -tx1 -v | tr -d ' \\n'",
                                         &out),
                      0);
            EXPECT_EQ(ToHex(OurCBCPadded(key, iv, data)), out) << n;
        }
    }
    for (size_t n : {1u, 31u, 32u, 100u, 4096u}) {
        Bytes data = RandomData(n, static_cast<unsigned>(n) + 2);
        Bytes ours = OurCBCPadded(key, iv, data);
        EXPECT_EQ(ours, OpenSSLCipher("AES-128-CBC", key, iv, data, true, true)) << n;
        TqvAESContext ctx;
        // Decryption gets its own context, starting again from the original vector, since chaining
        // has moved the encrypting one on.
        ASSERT_EQ(AESSetDecryptKey(ctx, key.data(), 128, iv.data()), AES_OK);
        Bytes back(ours.size());
        ASSERT_EQ(AESCBCDecrypt(ctx, ours.data(), back.data(), static_cast<int64_t>(ours.size())), AES_OK);
        // The context operations leave the padding in place, so it is cut off here: 100 bytes were
        // encrypted as 112 and are reduced to 100 again.
        back.resize(n);
        EXPECT_EQ(back, data) << n;
    }
}

// A final partial block is handled by ciphertext stealing (the partial block's ciphertext and
// the last whole one change places), which is OpenSSL's CS2 variant.
TEST(CryptPrimitives, AESCiphertextStealingMatchesOpenSSL)
{
    Bytes key = RandomData(16, 11);
    Bytes iv = RandomData(16, 12);
    // Stealing needs at least one whole block before the partial one, so the lengths start at 17
    // and none is a multiple of 16. For example, 100 is six blocks and 4 bytes.
    for (size_t n : {17u, 20u, 31u, 33u, 47u, 100u}) {
        Bytes data = RandomData(n, static_cast<unsigned>(n) + 3);
        // Stealing adds no padding, so the ciphertext is exactly as long as the data.
        Bytes ours(n);
        TqvAESContext ctx;
        AESSetEncryptKey(ctx, key.data(), 128, iv.data());
        ASSERT_EQ(AESCBCEncrypt(ctx, data.data(), ours.data(), static_cast<int64_t>(n)), AES_OK);
        EXPECT_EQ(ours, OpenSSLCipher("AES-128-CBC-CTS", key, iv, data, true, false, "CS2")) << n;
        // Only one final partial block per key set-up.
        EXPECT_EQ(AESCBCEncrypt(ctx, data.data(), ours.data(), 16), AES_PARTIAL_DONE);

        TqvAESContext dctx;
        AESSetDecryptKey(dctx, key.data(), 128, iv.data());
        Bytes back(n);
        ASSERT_EQ(AESCBCDecrypt(dctx, ours.data(), back.data(), static_cast<int64_t>(n)), AES_OK);
        EXPECT_EQ(back, data) << n;
    }
}

TEST(CryptPrimitives, AESContextResults)
{
    Bytes key(16, 1), iv(16, 2), buf(64, 3);
    TqvAESContext enc, dec;
    AESSetEncryptKey(enc, key.data(), 128, iv.data());
    AESSetDecryptKey(dec, key.data(), 128, iv.data());
    EXPECT_EQ(AESCBCDecrypt(enc, buf.data(), buf.data(), 16), AES_WRONG_DIRECTION);
    EXPECT_EQ(AESCBCEncrypt(dec, buf.data(), buf.data(), 16), AES_WRONG_DIRECTION);
    // With fewer than 16 bytes there is no whole block to steal from, so the call is refused.
    EXPECT_EQ(AESCBCEncrypt(enc, buf.data(), buf.data(), 15), AES_SHORT_DATA);
    EXPECT_EQ(AESCBCEncrypt(enc, nullptr, buf.data(), 16), AES_NO_BUFFER);
    // A length of zero or less succeeds before the pointers matter: null buffers are accepted
    // here, while the call above with 16 bytes reports the missing input.
    EXPECT_EQ(AESCBCEncrypt(enc, nullptr, nullptr, -5), AES_OK);
    EXPECT_EQ(AESCBCEncrypt(enc, buf.data(), buf.data(), 0), AES_OK);
}

TEST(CryptPrimitives, PDFObjectAESSizesAndRoundTrip)
{
    TqvMD5Context ctx = SomeObjectContext();
    // This copy is compared with the context after all the encryptions and decryptions in the
    // loop, because a caller may reuse one context for several operations.
    TqvMD5Context before = ctx;
    Bytes key = SaltedKey(ctx);
    for (size_t n : {0u, 1u, 15u, 16u, 17u, 100u}) {
        Bytes data = RandomData(n, static_cast<unsigned>(n) + 5);
        Bytes enc;
        TqvxAESCrypt::EncryptBytes(data, enc, ctx, 128, cmPDF);
        // Sixteen bytes of vector precede the padded data, which always gains at least one byte: 0
        // and 15 bytes give 32, 16 bytes give 48.
        ASSERT_EQ(enc.size(), 16 + 16 * (n / 16 + 1)) << n;
        // The output is vector + ciphertext that a standard AES-CBC decrypter reads.
        Bytes iv(enc.begin(), enc.begin() + 16);
        Bytes body(enc.begin() + 16, enc.end());
        // OpenSSL uses the separately derived key here, so this checks the key derivation and the
        // padding as well as the cipher.
        EXPECT_EQ(OpenSSLCipher("AES-128-CBC", key, iv, body, false, true), data) << n;
        Bytes back;
        TqvxAESCrypt::DecryptBytes(enc, back, ctx, 128, cmPDF);
        EXPECT_EQ(back, data) << n;
    }
    // The caller's context is untouched, and vectors differ between two encryptions.
    EXPECT_EQ(ctx.State, before.State);
    EXPECT_EQ(ctx.Buffer, before.Buffer);
    Bytes a, b;
    TqvxAESCrypt::EncryptBytes(Str("same"), a, ctx, 128, cmPDF);
    TqvxAESCrypt::EncryptBytes(Str("same"), b, ctx, 128, cmPDF);
    EXPECT_NE(Bytes(a.begin(), a.begin() + 16), Bytes(b.begin(), b.begin() + 16));

    // 15 bytes: one block whose last plaintext byte is 0x01.
    Bytes enc;
    TqvxAESCrypt::EncryptBytes(Bytes(15, 9), enc, ctx, 128, cmPDF);
    // Padding is switched off so that OpenSSL returns the padding byte instead of removing it.
    Bytes raw = OpenSSLCipher("AES-128-CBC", key, Bytes(enc.begin(), enc.begin() + 16),
                              Bytes(enc.begin() + 16, enc.end()), false, false);
    // Must stop the test on a wrong size, since back() on an empty vector is undefined.
    ASSERT_EQ(raw.size(), 16u);
    EXPECT_EQ(raw.back(), 0x01);
}

// Short, damaged or oddly padded input never raises: it gives an empty or clamped result.
TEST(CryptPrimitives, PDFObjectAESDecryptionOfBadInput)
{
    TqvMD5Context ctx = SomeObjectContext();
    Bytes key = SaltedKey(ctx);
    Bytes iv(16, 0x42);
    // Encrypts without adding padding, so the last byte of the plaintext is the padding byte the
    // decrypter will see. The plaintext must therefore be whole blocks. The vector is put in
    // front, as in real object data.
    auto withPadding = [&](Bytes plain) {
        Bytes body = OpenSSLCipher("AES-128-CBC", key, iv, plain, true, false);
        Bytes all = iv;
        all.insert(all.end(), body.begin(), body.end());
        return all;
    };
    struct Case {
        const char* what;
        Bytes input;
        size_t expectSize;
    };
    Bytes block(16, 'a');
    Bytes twoBlocks(32, 'b');
    Bytes pad0 = block, pad200 = block, pad17 = block, pad3 = block;
    pad0.back() = 0;
    pad200.back() = 200;
    pad17.back() = 17;
    pad3.back() = 3;
    Bytes pad200Two = twoBlocks;
    pad200Two.back() = 200;
    // The padding byte is limited to one block of 16: 17 in a single block leaves 16 - 16 = 0
    // bytes, and 200 in two blocks leaves 32 - 16 = 16. A value of 3 leaves 13.
    const Case cases[] = {
        {"empty", {}, 0},
        {"shorter than a vector", Bytes(7, 1), 0},
        {"vector only", Bytes(16, 1), 0},
        {"vector and a partial block", Bytes(20, 1), 0},
        {"padding byte 0 removes nothing", withPadding(pad0), 16},
        {"padding byte 3", withPadding(pad3), 13},
        {"padding byte 17 in one block", withPadding(pad17), 0},
        {"padding byte 200 removes one block", withPadding(pad200Two), 16},
    };
    for (const auto& c : cases) {
        // The output starts with three bytes, so an expected size of 0 also proves that old
        // contents are discarded.
        Bytes out{1, 2, 3};
        TqvxAESCrypt::DecryptBytes(c.input, out, ctx, 128, cmPDF);
        EXPECT_EQ(out.size(), c.expectSize) << c.what;
    }
}

// Each operation has its own context, so decryptions may run on several threads at once.
TEST(CryptPrimitives, AESDecryptionFromSeveralThreads)
{
    std::vector<Bytes> inputs, expected;
    TqvMD5Context ctx = SomeObjectContext();
    // The lengths run from 1000 to 1259 bytes, so mixing up data between threads would show as a
    // wrong size or wrong contents.
    for (int i = 0; i < 8; ++i) {
        Bytes data = RandomData(1000 + static_cast<size_t>(i) * 37, static_cast<unsigned>(i) + 20);
        Bytes enc;
        TqvxAESCrypt::EncryptBytes(data, enc, ctx, 128, cmPDF);
        inputs.push_back(enc);
        expected.push_back(data);
    }
    // Each thread adds only to its own element, so the counters need no lock.
    std::vector<int> failures(4, 0);
    std::vector<std::thread> threads;
    // The index is captured by value because the loop changes it while threads run. Everything
    // else is shared by reference and must outlive the threads, including the one MD5 context that
    // all of them read.
    for (int t = 0; t < 4; ++t)
        threads.emplace_back([&, t] {
            for (int round = 0; round < 50; ++round)
                for (size_t i = 0; i < inputs.size(); ++i) {
                    Bytes out;
                    TqvxAESCrypt::DecryptBytes(inputs[i], out, ctx, 128, cmPDF);
                    failures[static_cast<size_t>(t)] += out != expected[i];
                }
        });
    // Joining comes before the counters are read, so that all additions are finished and visible
    // here.
    for (auto& th : threads)
        th.join();
    for (int f : failures)
        EXPECT_EQ(f, 0);
}
