// Throughput of our MD5, RC4 and AES-128-CBC, each next to OpenSSL on the same data.
#include <benchmark/benchmark.h>

#include <openssl/evp.h>
#include <openssl/provider.h>

#include "filters/CryptStream.h"
#include "filters/qvAESCrypt.h"

using namespace qv;

namespace {

const Bytes& Data()
{
    static Bytes data = [] {
        Bytes b(1 << 20);
        uint32_t x = 12345;
        for (auto& c : b) {
            x = x * 1103515245 + 12345;
            c = static_cast<uint8_t>(x >> 16);
        }
        return b;
    }();
    return data;
}

const uint8_t kKey[16] = {1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12, 13, 14, 15, 16};
const uint8_t kIV[16] = {16, 15, 14, 13, 12, 11, 10, 9, 8, 7, 6, 5, 4, 3, 2, 1};

void Processed(benchmark::State& state)
{
    state.SetBytesProcessed(static_cast<int64_t>(state.iterations()) * static_cast<int64_t>(Data().size()));
}

void MD5_Ours(benchmark::State& state)
{
    for (auto _ : state)
        benchmark::DoNotOptimize(TqvCryptStream::MD5(Data().data(), Data().size()));
    Processed(state);
}

void MD5_OpenSSL(benchmark::State& state)
{
    unsigned char d[16];
    unsigned int n;
    for (auto _ : state) {
        EVP_Digest(Data().data(), Data().size(), d, &n, EVP_md5(), nullptr);
        benchmark::DoNotOptimize(d);
    }
    Processed(state);
}

void RC4_Ours(benchmark::State& state)
{
    Bytes out(Data().size());
    TqvRC4State st;
    for (auto _ : state) {
        TqvCryptStream::RC4Init(st, kKey, 16);
        TqvCryptStream::RC4Crypt(st, Data().data(), Data().size(), out.data());
        benchmark::DoNotOptimize(out.data());
    }
    Processed(state);
}

// One EVP pass over the data; false when the cipher is not available.
bool EVPPass(const char* name, bool encrypt, Bytes& out)
{
    EVP_CIPHER* cipher = EVP_CIPHER_fetch(nullptr, name, nullptr);
    if (!cipher)
        return false;
    EVP_CIPHER_CTX* ctx = EVP_CIPHER_CTX_new();
    EVP_CipherInit_ex2(ctx, cipher, kKey, kIV, encrypt ? 1 : 0, nullptr);
    EVP_CIPHER_CTX_set_padding(ctx, 0);
    int n = 0;
    EVP_CipherUpdate(ctx, out.data(), &n, Data().data(), static_cast<int>(Data().size()));
    EVP_CIPHER_CTX_free(ctx);
    EVP_CIPHER_free(cipher);
    return true;
}

void RC4_OpenSSL(benchmark::State& state)
{
    static OSSL_PROVIDER* legacy = OSSL_PROVIDER_load(nullptr, "legacy");
    static OSSL_PROVIDER* deflt = OSSL_PROVIDER_load(nullptr, "default");
    (void)deflt;
    Bytes out(Data().size() + 32);
    if (!legacy || !EVPPass("RC4", true, out)) {
        state.SkipWithError("RC4 not available in this OpenSSL");
        return;
    }
    for (auto _ : state) {
        EVPPass("RC4", true, out);
        benchmark::DoNotOptimize(out.data());
    }
    Processed(state);
}

void AESCBCEncrypt_Ours(benchmark::State& state)
{
    Bytes out(Data().size());
    for (auto _ : state) {
        TqvAESContext ctx;
        AESSetEncryptKey(ctx, kKey, 128, kIV);
        AESCBCEncrypt(ctx, Data().data(), out.data(), static_cast<int64_t>(Data().size()));
        benchmark::DoNotOptimize(out.data());
    }
    Processed(state);
}

void AESCBCDecrypt_Ours(benchmark::State& state)
{
    Bytes out(Data().size());
    for (auto _ : state) {
        TqvAESContext ctx;
        AESSetDecryptKey(ctx, kKey, 128, kIV);
        AESCBCDecrypt(ctx, Data().data(), out.data(), static_cast<int64_t>(Data().size()));
        benchmark::DoNotOptimize(out.data());
    }
    Processed(state);
}

void AESCBCEncrypt_OpenSSL(benchmark::State& state)
{
    Bytes out(Data().size() + 32);
    for (auto _ : state) {
        EVPPass("AES-128-CBC", true, out);
        benchmark::DoNotOptimize(out.data());
    }
    Processed(state);
}

void AESCBCDecrypt_OpenSSL(benchmark::State& state)
{
    Bytes out(Data().size() + 32);
    for (auto _ : state) {
        EVPPass("AES-128-CBC", false, out);
        benchmark::DoNotOptimize(out.data());
    }
    Processed(state);
}

// The whole per-object path of an AES document: object key, vector, CBC, padding.
void PDFObjectAESDecrypt(benchmark::State& state)
{
    TqvMD5Context ctx;
    TqvCryptStream::MD5Init(ctx);
    TqvCryptStream::MD5Update(ctx, kKey, 16);
    Bytes enc, out;
    TqvxAESCrypt::EncryptBytes(Data(), enc, ctx, 128, cmPDF);
    for (auto _ : state) {
        TqvxAESCrypt::DecryptBytes(enc, out, ctx, 128, cmPDF);
        benchmark::DoNotOptimize(out.data());
    }
    Processed(state);
}

} // namespace

BENCHMARK(MD5_Ours)->Unit(benchmark::kMicrosecond);
BENCHMARK(MD5_OpenSSL)->Unit(benchmark::kMicrosecond);
BENCHMARK(RC4_Ours)->Unit(benchmark::kMicrosecond);
BENCHMARK(RC4_OpenSSL)->Unit(benchmark::kMicrosecond);
BENCHMARK(AESCBCEncrypt_Ours)->Unit(benchmark::kMicrosecond);
BENCHMARK(AESCBCEncrypt_OpenSSL)->Unit(benchmark::kMicrosecond);
BENCHMARK(AESCBCDecrypt_Ours)->Unit(benchmark::kMicrosecond);
BENCHMARK(AESCBCDecrypt_OpenSSL)->Unit(benchmark::kMicrosecond);
BENCHMARK(PDFObjectAESDecrypt)->Unit(benchmark::kMicrosecond);
