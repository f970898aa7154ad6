// Cost of signing and checking a 1 MiB file's byte ranges with a 2048-bit RSA key.
#include <benchmark/benchmark.h>

#include <openssl/evp.h>
#include <openssl/rsa.h>
#include <openssl/x509.h>

#include "authoring/Crypt32Utils.h"
#include "authoring/PDEnvelope.h"

using namespace qv;

namespace {

// Digest and signature costs do not depend on the bytes themselves.
const Bytes& File()
{
    static const Bytes data(1 << 20, 0x5A);
    return data;
}

// The /ByteRange of a file with an 8 KiB /Contents gap in its middle.
const std::vector<int64_t>& Ranges()
{
    static const std::vector<int64_t> ranges = {0, 500000, 508192, static_cast<int64_t>(File().size()) - 508192};
    return ranges;
}

const TCertificate& Signer()
{
    static TCertContext signer = [] {
        EVP_PKEY* key = EVP_RSA_gen(2048);
        X509* cert = X509_new();
        ASN1_INTEGER_set(X509_get_serialNumber(cert), 1);
        X509_gmtime_adj(X509_getm_notBefore(cert), 0);
        X509_gmtime_adj(X509_getm_notAfter(cert), 3600);
        X509_NAME_add_entry_by_txt(X509_get_subject_name(cert), "CN", MBSTRING_ASC,
                                   reinterpret_cast<const unsigned char*>("Bench"), -1, -1, 0);
        X509_set_issuer_name(cert, X509_get_subject_name(cert));
        X509_set_pubkey(cert, key);
        X509_sign(cert, key, EVP_sha256());
        auto made = std::make_unique<TCertificate>(cert, key);
        X509_free(cert);
        EVP_PKEY_free(key);
        return made;
    }();
    return *signer;
}

void BM_ComputeHash(benchmark::State& State)
{
    for (auto _ : State)
        benchmark::DoNotOptimize(TqvPKCS7().ComputeHash(File().data(), File().size()));
    State.SetBytesProcessed(static_cast<int64_t>(State.iterations()) * static_cast<int64_t>(File().size()));
}
BENCHMARK(BM_ComputeHash);

void BM_SignByteRanges(benchmark::State& State)
{
    const bool detached = State.range(0) != 0;
    for (auto _ : State)
        benchmark::DoNotOptimize(SignByteRanges(&Signer(), File().data(), File().size(), Ranges(), detached));
}
BENCHMARK(BM_SignByteRanges)->Arg(0)->Arg(1)->Unit(benchmark::kMillisecond);

void BM_VerifySignedRanges(benchmark::State& State)
{
    const bool detached = State.range(0) != 0;
    const std::string signature = SignByteRanges(&Signer(), File().data(), File().size(), Ranges(), detached);
    const auto* data = reinterpret_cast<const uint8_t*>(signature.data());
    for (auto _ : State) {
        TCertContext who;
        TqvWinCrypt crypt;
        bool ok = detached ? crypt.VerifyDetachedSignedRanges(data, signature.size(), File().data(), File().size(),
                                                              Ranges(), who)
                           : crypt.VerifySha1SignedRanges(data, signature.size(), File().data(), File().size(),
                                                          Ranges(), who);
        if (!ok)
            State.SkipWithError("signature did not verify");
    }
}
BENCHMARK(BM_VerifySignedRanges)->Arg(0)->Arg(1)->Unit(benchmark::kMillisecond);

} // namespace
