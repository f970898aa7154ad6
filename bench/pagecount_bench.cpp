// Opening a 10,000-page file and counting its pages, beside qpdf --show-npages in the same run
// (goal: at most 1.5 times qpdf's time). The book is written by tests/data/make/long-text-book.py
// (one page object and one content stream per page, a classic table) and turned by qpdf into
// object streams with a cross-reference stream (range 1). Each round runs, one after the other,
// as child processes:
// - "facade": the document facade opening the file by name and counting its pages (a forked
//   child of this benchmark, so no program start-up is in its figures);
// - "pdfprobe": `pdfprobe --pages` (every object resolved, every page's boxes);
// - "pdfdoc": `pdfdoc info` (the document component: pages, boxes, encryption and the hash);
// - "qpdf": `qpdf --show-npages`.
// Per tool the mean wall and processor (user and system) time of a round, the best round and the
// peak resident size; the ratios to qpdf of the wall and processor times. pdfprobe and pdfdoc
// are found through QV_PDFPROBE and QV_PDFDOC, else beside the benchmark in a build with tests.
// "facade_inproc" opens and counts in this process, for a profiler.
#include <benchmark/benchmark.h>

#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <limits>
#include <string>
#include <vector>

#include "bench/ChildProcess.h"
#include "core/PDDocument.h"

namespace {

const std::string kDir = "/tmp/qv-pagecount-bench";

// The book (Packed false) or its object-stream form; empty when it cannot be made.
std::string Book(bool Packed)
{
    static const std::string plain = [] {
        mkdir(kDir.c_str(), 0700);
        const std::string out = kDir + "/book-10000.pdf";
        if (access(out.c_str(), R_OK) == 0)
            return out;
        const bool ok = qvbench::RunChild({"python3", std::string(QV_DATA_DIR) + "/make/long-text-book.py", "10000",
                                           "/usr/share/fonts/truetype/dejavu/DejaVuSerif.ttf", out})
                            .Ok;
        return ok && access(out.c_str(), R_OK) == 0 ? out : std::string();
    }();
    static const std::string packed = [] {
        const std::string out = kDir + "/book-10000-objstm.pdf";
        if (plain.empty())
            return std::string();
        if (access(out.c_str(), R_OK) == 0)
            return out;
        const bool ok = qvbench::RunChild({"qpdf", "--object-streams=generate", plain, out}).Ok;
        return ok && access(out.c_str(), R_OK) == 0 ? out : std::string();
    }();
    return Packed ? packed : plain;
}

int OpenAndCount(const std::string& Path)
{
    qv::TqvPDDocument doc;
    doc.LoadDocument(Path);
    return doc.GetPageCount();
}

// A forked child that opens and counts: its wall and processor time and peak resident size.
qvbench::TChildRun ForkedOpenAndCount(const std::string& Path)
{
    qvbench::TChildRun run;
    const auto start = std::chrono::steady_clock::now();
    const pid_t pid = fork();
    if (pid == 0)
        _exit(OpenAndCount(Path) == 10000 ? 0 : 1);
    int status = 0;
    rusage usage{};
    wait4(pid, &status, 0, &usage);
    run.Seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
    run.PeakKiB = usage.ru_maxrss;
    run.Cpu = double(usage.ru_utime.tv_sec + usage.ru_stime.tv_sec) +
              double(usage.ru_utime.tv_usec + usage.ru_stime.tv_usec) / 1e6;
    run.Ok = pid > 0 && WIFEXITED(status) && WEXITSTATUS(status) == 0;
    return run;
}

struct TTool {
    std::string Name;
    std::vector<std::string> Args; // empty: the forked facade
    double Seconds = 0, Cpu = 0, Best = std::numeric_limits<double>::max();
    long Peak = 0;
    int Failed = 0;
};

void BM_OpenAndCountAgainstQpdf(benchmark::State& state)
{
    const std::string file = Book(state.range(0) == 1);
    const std::string probe = qvbench::OurTool("QV_PDFPROBE", "pdfprobe"), pdfdoc = qvbench::OurTool("QV_PDFDOC", "pdfdoc");
    const std::string qpdf = qvbench::Which("qpdf");
    if (file.empty() || qpdf.empty() || access(probe.c_str(), X_OK) != 0 || access(pdfdoc.c_str(), X_OK) != 0) {
        state.SkipWithError("the book, qpdf, pdfprobe or pdfdoc missing");
        return;
    }
    std::vector<TTool> tools = {{"facade", {}},
                                {"pdfprobe", {probe, "--pages", file}},
                                {"pdfdoc", {pdfdoc, "info", file}},
                                {"qpdf", {qpdf, "--show-npages", file}}};
    for (auto _ : state)
        for (TTool& t : tools) {
            const qvbench::TChildRun r = t.Args.empty() ? ForkedOpenAndCount(file) : qvbench::RunChild(t.Args);
            t.Seconds += r.Seconds, t.Cpu += r.Cpu, t.Best = std::min(t.Best, r.Seconds);
            t.Peak = std::max(t.Peak, r.PeakKiB), t.Failed += r.Ok ? 0 : 1;
        }
    const double rounds = double(state.iterations());
    const TTool& peer = tools.back();
    int failed = 0;
    for (const TTool& t : tools) {
        state.counters[t.Name + "_s"] = t.Seconds / rounds;
        state.counters[t.Name + "_best_s"] = t.Best;
        state.counters[t.Name + "_cpu_s"] = t.Cpu / rounds;
        state.counters[t.Name + "_peak_MiB"] = double(t.Peak) / 1024;
        if (&t != &peer) {
            state.counters[t.Name + "_per_qpdf"] = peer.Seconds > 0 ? t.Seconds / peer.Seconds : 0;
            state.counters[t.Name + "_cpu_per_qpdf"] = peer.Cpu > 0 ? t.Cpu / peer.Cpu : 0;
        }
        failed += t.Failed;
    }
    state.counters["failed_runs"] = failed;
    state.SetLabel(state.range(0) == 1 ? "object streams" : "classic table");
}
BENCHMARK(BM_OpenAndCountAgainstQpdf)
    ->DenseRange(0, 1)
    ->Iterations(5)
    ->Repetitions(1)
    ->Unit(benchmark::kSecond)
    ->UseRealTime();

void BM_OpenAndCountInProcess(benchmark::State& state)
{
    const std::string file = Book(state.range(0) == 1);
    if (file.empty()) {
        state.SkipWithError("the book could not be made");
        return;
    }
    int pages = 0;
    for (auto _ : state)
        pages = OpenAndCount(file);
    state.counters["pages"] = pages;
    state.SetLabel(state.range(0) == 1 ? "object streams" : "classic table");
}
BENCHMARK(BM_OpenAndCountInProcess)->DenseRange(0, 1)->Unit(benchmark::kMillisecond);

} // namespace
