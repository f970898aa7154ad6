// Checking a detached signature over a 200 MB file's byte ranges, read from disk in pieces,
// beside openssl's digest of the same bytes (the openssl tool, in the same run). Peak memory is
// reported as a counter: the check must not hold the covered bytes.
#include <benchmark/benchmark.h>

#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <string>

#include <openssl/evp.h>
#include <openssl/x509.h>

#include "authoring/PDSignature.h"
#include "platform/base/RtlStreams.h"
#include "platform/base/SignedMessage.h"

using namespace qv;

namespace {

constexpr int64_t kHead = 100 << 20;
constexpr int64_t kTail = 100 << 20;
constexpr int64_t kRoom = 16384;

struct TSignedFile {
    std::string path;
    std::string covered; // the covered bytes alone, for the openssl tool
    std::string contents;
    int64_t o[4];
};

std::unique_ptr<TCertificate> MakeSigner()
{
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
}

// Writes head, the hex of a detached signature over head + tail, and tail; made once.
const TSignedFile& File()
{
    static const TSignedFile file = [] {
        TSignedFile f;
        const char* tmp = std::getenv("TMPDIR");
        const std::string dir = tmp && *tmp ? tmp : "/tmp";
        f.path = dir + "/qv_sigverify_bench.pdf";
        f.covered = dir + "/qv_sigverify_bench.bin";
        // The signature is made over the covered bytes read back in pieces like the check reads them.
        Bytes block(1 << 20);
        for (size_t i = 0; i < block.size(); ++i)
            block[i] = static_cast<uint8_t>(i * 131 + 7);
        {
            std::ofstream covered(f.covered, std::ios::binary);
            for (int64_t n = 0; n < kHead + kTail; n += static_cast<int64_t>(block.size()))
                covered.write(reinterpret_cast<const char*>(block.data()), static_cast<std::streamsize>(block.size()));
        }
        f.o[0] = 0;
        f.o[1] = kHead;
        f.o[2] = kHead + kRoom + 2;
        f.o[3] = kTail;
        // Signing needs the content in memory once: a child process makes the file, so the peak
        // memory of this process is the check's own.
        const pid_t child = fork();
        if (child != 0) {
            int status = 0;
            waitpid(child, &status, 0);
            std::ifstream in(f.path + ".contents");
            std::getline(in, f.contents);
            return f;
        }
        auto signer = MakeSigner();
        Bytes all(static_cast<size_t>(kHead + kTail));
        for (size_t at = 0; at < all.size(); at += block.size())
            std::copy(block.begin(), block.end(), all.begin() + static_cast<std::ptrdiff_t>(at));
        const Bytes message = SignPkcs7(*signer, all.data(), all.size(), true);
        static const char kDigits[] = "0123456789abcdef";
        for (uint8_t b : message) {
            f.contents += kDigits[b >> 4];
            f.contents += kDigits[b & 15];
        }
        f.contents.resize(kRoom, '0');
        {
            std::ofstream out(f.path, std::ios::binary);
            out.write(reinterpret_cast<const char*>(all.data()), kHead);
            out << "<" << f.contents << ">";
            out.write(reinterpret_cast<const char*>(all.data()) + kHead, kTail);
            std::ofstream(f.path + ".contents") << f.contents << "\n";
        }
        std::_Exit(0);
    }();
    return file;
}

void PeakMemory(benchmark::State& State)
{
    struct rusage usage {};
    getrusage(RUSAGE_SELF, &usage);
    State.counters["peak_rss_mb"] = static_cast<double>(usage.ru_maxrss) / 1024.0;
}

void BM_ValidateDetached(benchmark::State& State)
{
    const TSignedFile& f = File();
    for (auto _ : State) {
        TqvPDSignature sig;
        sig.SubFilter = sfPkcs7Detached;
        sig.Contents = f.contents;
        sig.SetByteOffset(f.o[0], f.o[1], f.o[2], f.o[3]);
        TFileStream stream(f.path, TFileMode::fmOpenRead);
        sig.Validate(stream);
        if (!sig.GetIsValid())
            State.SkipWithError("signature did not verify");
    }
    State.SetBytesProcessed(State.iterations() * (kHead + kTail));
}
BENCHMARK(BM_ValidateDetached)->Unit(benchmark::kMillisecond)->Iterations(3);

void BM_OpensslDgstSha1(benchmark::State& State)
{
    const TSignedFile& f = File();
    for (auto _ : State)
        if (std::system(("openssl dgst -sha1 '" + f.covered + "' > /dev/null").c_str()) != 0)
            State.SkipWithError("openssl dgst failed");
    State.SetBytesProcessed(State.iterations() * (kHead + kTail));
}
BENCHMARK(BM_OpensslDgstSha1)->Unit(benchmark::kMillisecond)->Iterations(3);

void BM_PeakMemory(benchmark::State& State)
{
    for (auto _ : State)
        benchmark::DoNotOptimize(File().path.size());
    PeakMemory(State);
}
BENCHMARK(BM_PeakMemory)->Iterations(1);

} // namespace
