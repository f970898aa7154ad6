// Checking a detached signature over a 200 MB signed PDF's byte ranges, read from disk in pieces,
// beside poppler's pdfsig on the same file and openssl's digest of the same covered bytes (the
// tools run in the same run). Peak memory is reported as a counter: the check must not hold the
// covered bytes.
#include <benchmark/benchmark.h>

#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <string>
#include <vector>

#include <openssl/evp.h>
#include <openssl/x509.h>

#include "authoring/PDSignature.h"
#include "platform/base/RtlStreams.h"
#include "platform/base/SignedMessage.h"

using namespace qv;

namespace {

constexpr int64_t kStream = 100 << 20; // two streams of this size, one on each side of /Contents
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

std::string Offset10(size_t Value)
{
    char text[16];
    std::snprintf(text, sizeof text, "%010zu", Value);
    return text;
}

void AppendStream(std::string& Out, int Number, const Bytes& Block, int64_t Size)
{
    Out += std::to_string(Number) + " 0 obj\n<< /Length " + std::to_string(Size) + " >>\nstream\n";
    for (int64_t n = 0; n < Size; n += static_cast<int64_t>(Block.size()))
        Out.append(reinterpret_cast<const char*>(Block.data()), Block.size());
    Out += "\nendstream\nendobj\n";
}

// A one-page document with a signature field whose signature covers everything but /Contents, and
// two unreferenced 100 MB data streams, one before the signature dictionary and one after it. Made once.
const TSignedFile& File()
{
    static const TSignedFile file = [] {
        TSignedFile f;
        const char* tmp = std::getenv("TMPDIR");
        const std::string dir = tmp && *tmp ? tmp : "/tmp";
        f.path = dir + "/qv_sigverify_bench.pdf";
        f.covered = dir + "/qv_sigverify_bench.bin";
        // Signing needs the covered bytes in memory once: a child process makes the file, so the
        // peak memory of this process is the check's own.
        const pid_t child = fork();
        if (child != 0) {
            int status = 0;
            waitpid(child, &status, 0);
            std::ifstream in(f.path + ".layout");
            in >> f.o[0] >> f.o[1] >> f.o[2] >> f.o[3] >> f.contents;
            return f;
        }
        Bytes block(1 << 20);
        for (size_t i = 0; i < block.size(); ++i)
            block[i] = static_cast<uint8_t>(i * 131 + 7);
        std::vector<size_t> offsets(8, 0);
        std::string head = "%PDF-1.7\n%\xE2\xE3\xCF\xD3\n";
        auto object = [&](int Number, const std::string& Body) {
            offsets[Number] = head.size();
            head += std::to_string(Number) + " 0 obj\n" + Body + "\nendobj\n";
        };
        object(1, "<< /Type /Catalog /Pages 2 0 R /AcroForm << /Fields [4 0 R] /SigFlags 3 >> >>");
        object(2, "<< /Type /Pages /Kids [3 0 R] /Count 1 >>");
        object(3, "<< /Type /Page /Parent 2 0 R /MediaBox [0 0 612 792] /Annots [4 0 R] >>");
        object(4, "<< /FT /Sig /Type /Annot /Subtype /Widget /Rect [0 0 0 0] /F 132 /T (Signature1) /P 3 0 R "
                  "/V 5 0 R >>");
        offsets[6] = head.size();
        AppendStream(head, 6, block, kStream);
        offsets[5] = head.size();
        head += "5 0 obj\n<< /Type /Sig /Filter /Adobe.PPKLite /SubFilter /adbe.pkcs7.detached "
                "/M (D:20261213000000Z) /ByteRange [0 ";
        const size_t rangeAt = head.size();
        head += Offset10(0) + " " + Offset10(0) + " " + Offset10(0) + "] /Contents ";
        std::string tail = " >>\nendobj\n";
        const size_t afterContents = head.size() + static_cast<size_t>(kRoom) + 2;
        offsets[7] = afterContents + tail.size();
        AppendStream(tail, 7, block, kStream);
        const size_t xref = afterContents + tail.size();
        tail += "xref\n0 8\n0000000000 65535 f \n";
        for (int n = 1; n < 8; ++n)
            tail += Offset10(offsets[n]) + " 00000 n \n";
        tail += "trailer\n<< /Size 8 /Root 1 0 R >>\nstartxref\n" + std::to_string(xref) + "\n%%EOF\n";
        f.o[0] = 0;
        f.o[1] = static_cast<int64_t>(head.size());
        f.o[2] = static_cast<int64_t>(afterContents);
        f.o[3] = static_cast<int64_t>(tail.size());
        head.replace(rangeAt, 32, Offset10(static_cast<size_t>(f.o[1])) + " " +
                                      Offset10(static_cast<size_t>(f.o[2])) + " " +
                                      Offset10(static_cast<size_t>(f.o[3])));
        auto signer = MakeSigner();
        Bytes covered(head.begin(), head.end());
        covered.insert(covered.end(), tail.begin(), tail.end());
        const Bytes message = SignPkcs7(*signer, covered.data(), covered.size(), true);
        static const char kDigits[] = "0123456789abcdef";
        for (uint8_t b : message) {
            f.contents += kDigits[b >> 4];
            f.contents += kDigits[b & 15];
        }
        f.contents.resize(static_cast<size_t>(kRoom), '0');
        std::ofstream(f.covered, std::ios::binary)
            .write(reinterpret_cast<const char*>(covered.data()), static_cast<std::streamsize>(covered.size()));
        {
            std::ofstream out(f.path, std::ios::binary);
            out << head << "<" << f.contents << ">" << tail;
        }
        std::ofstream(f.path + ".layout") << f.o[0] << " " << f.o[1] << " " << f.o[2] << " " << f.o[3] << " "
                                          << f.contents << "\n";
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
    State.SetBytesProcessed(State.iterations() * (f.o[1] + f.o[3]));
}
BENCHMARK(BM_ValidateDetached)->Unit(benchmark::kMillisecond)->Iterations(3);

void BM_OpensslDgstSha1(benchmark::State& State)
{
    const TSignedFile& f = File();
    for (auto _ : State)
        if (std::system(("openssl dgst -sha1 '" + f.covered + "' > /dev/null").c_str()) != 0)
            State.SkipWithError("openssl dgst failed");
    State.SetBytesProcessed(State.iterations() * (f.o[1] + f.o[3]));
}
BENCHMARK(BM_OpensslDgstSha1)->Unit(benchmark::kMillisecond)->Iterations(3);

// poppler's checker on the same file, which also parses it: it must call the signature valid and
// the whole document signed, else the file is not what the bench claims.
void BM_Pdfsig(benchmark::State& State)
{
    const TSignedFile& f = File();
    const std::string command = "pdfsig '" + f.path + "' 2>&1";
    for (auto _ : State) {
        std::string output;
        if (FILE* pipe = popen(command.c_str(), "r")) {
            char buffer[4096];
            size_t n;
            while ((n = fread(buffer, 1, sizeof buffer, pipe)) > 0)
                output.append(buffer, n);
            pclose(pipe);
        }
        if (output.find("Signature is Valid") == std::string::npos ||
            output.find("Total document signed") == std::string::npos)
            State.SkipWithError("pdfsig does not call the file's signature valid");
    }
    State.SetBytesProcessed(State.iterations() * (f.o[1] + f.o[3]));
}
BENCHMARK(BM_Pdfsig)->Unit(benchmark::kMillisecond)->Iterations(3);

void BM_PeakMemory(benchmark::State& State)
{
    for (auto _ : State)
        benchmark::DoNotOptimize(File().path.size());
    PeakMemory(State);
}
BENCHMARK(BM_PeakMemory)->Iterations(1);

} // namespace
