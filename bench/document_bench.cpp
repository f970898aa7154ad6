// Opening a large file and resolving every object, beside qpdf --check on the same file.
// The file is made here: 100,000 small objects written with a classic table, then turned by qpdf
// into object streams with a cross-reference stream. Peak memory is the maximum resident size of
// a child process that does one open (ours, forked) or one check (qpdf).
#include <benchmark/benchmark.h>

#include <cstdio>
#include <cstdlib>
#include <string>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include "core/PDBaseDoc.h"
#include "core/PDXRef.h"

using namespace qv;

namespace {

constexpr int kObjects = 100000;

// Writes the plain file and converts it; answers the converted file's path ("" without qpdf).
const std::string& LargeFile()
{
    static const std::string path = [] {
        char dir[] = "/tmp/qv-document-bench-XXXXXX";
        if (!mkdtemp(dir))
            return std::string();
        const std::string plain = std::string(dir) + "/plain.pdf";
        const std::string packed = std::string(dir) + "/packed.pdf";
        std::string data = "%PDF-1.5\n";
        std::vector<size_t> offsets(kObjects + 4, 0);
        auto object = [&](int n, const std::string& body) {
            offsets[static_cast<size_t>(n)] = data.size();
            data += std::to_string(n) + " 0 obj\n" + body + "\nendobj\n";
        };
        object(1, "<< /Type /Catalog /Pages 2 0 R >>");
        object(2, "<< /Type /Pages /Kids [3 0 R] /Count 1 >>");
        object(3, "<< /Type /Page /Parent 2 0 R /MediaBox [0 0 612 792] /Things 4 0 R >>");
        for (int n = 4; n < kObjects + 4; ++n) {
            const int next = n + 1 < kObjects + 4 ? n + 1 : 4;
            if (n % 3 == 0)
                object(n, "[" + std::to_string(n) + " 0.5 /Name (text " + std::to_string(n) + ") " +
                              std::to_string(next) + " 0 R]");
            else
                object(n, "<< /Type /Thing /N " + std::to_string(n) + " /Next " + std::to_string(next) +
                              " 0 R /Label (object number " + std::to_string(n) + ") /Box [0 0 10.5 20] >>");
        }
        const size_t xref = data.size();
        data += "xref\n0 " + std::to_string(kObjects + 4) + "\n0000000000 65535 f\r\n";
        char line[32];
        for (int n = 1; n < kObjects + 4; ++n) {
            std::snprintf(line, sizeof line, "%010zu 00000 n\r\n", offsets[static_cast<size_t>(n)]);
            data += line;
        }
        data += "trailer\n<< /Size " + std::to_string(kObjects + 4) + " /Root 1 0 R >>\nstartxref\n" +
                std::to_string(xref) + "\n%%EOF\n";
        FILE* f = std::fopen(plain.c_str(), "wb");
        if (!f)
            return std::string();
        std::fwrite(data.data(), 1, data.size(), f);
        std::fclose(f);
        const std::string cmd = "qpdf --object-streams=generate '" + plain + "' '" + packed + "' >/dev/null 2>&1";
        const int rc = std::system(cmd.c_str());
        if (rc != 0 && WEXITSTATUS(rc) != 3)
            return std::string();
        return packed;
    }();
    return path;
}

std::unique_ptr<TMemoryStream> ReadAll(const std::string& Path)
{
    auto memory = std::make_unique<TMemoryStream>();
    memory->LoadFromFile(Path);
    return memory;
}

size_t OpenAndResolve(TMemoryStream& File)
{
    TqvPDBaseDoc doc;
    doc.LoadDocument(&File, "");
    doc.GetDocRoot();
    size_t resolved = 0;
    for (uint32_t n : doc.GetXRef()->GetObjectNumbers())
        resolved += doc.GetObject(n) != nullptr;
    return resolved;
}

// Maximum resident size in MiB of a child that runs AWork.
template <class F>
double ChildPeakMiB(F AWork)
{
    const pid_t pid = fork();
    if (pid == 0) {
        AWork();
        _exit(0);
    }
    int status = 0;
    struct rusage usage {};
    wait4(pid, &status, 0, &usage);
    return usage.ru_maxrss / 1024.0;
}

void BM_OpenAndResolveEveryObject(benchmark::State& state)
{
    const std::string& path = LargeFile();
    if (path.empty()) {
        state.SkipWithError("qpdf is needed to make the file");
        return;
    }
    auto file = ReadAll(path);
    size_t resolved = 0;
    for (auto _ : state)
        resolved = OpenAndResolve(*file);
    state.counters["objects"] = static_cast<double>(resolved);
    state.counters["file_MiB"] = static_cast<double>(file->GetSize()) / (1 << 20);
    state.counters["peak_rss_MiB"] = ChildPeakMiB([&] {
        auto own = ReadAll(path);
        OpenAndResolve(*own);
    });
}
BENCHMARK(BM_OpenAndResolveEveryObject)->Unit(benchmark::kMillisecond);

void BM_QpdfCheckSameFile(benchmark::State& state)
{
    const std::string& path = LargeFile();
    if (path.empty()) {
        state.SkipWithError("qpdf is needed to make the file");
        return;
    }
    const std::string cmd = "qpdf --check '" + path + "' >/dev/null 2>&1";
    for (auto _ : state)
        benchmark::DoNotOptimize(std::system(cmd.c_str()));
    state.counters["peak_rss_MiB"] = ChildPeakMiB([&] { execl("/bin/sh", "sh", "-c", cmd.c_str(), nullptr); });
}
BENCHMARK(BM_QpdfCheckSameFile)->Unit(benchmark::kMillisecond)->UseRealTime();

} // namespace
