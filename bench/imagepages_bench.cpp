// Pages of photographs drawn small (tests/data/image-heavy-pages.pdf: three pages of six
// 1600 x 1200 JPEG pictures and one Flate picture of that size, each shown about 250 x 180 pt),
// at 72 and 150 dpi: the three pages drawn by pdfrender (--to 3), by mutool draw and by pdftoppm,
// a process each, in turn, five rounds. Per tool the wall time and the processor time (user and
// system) per round, the best round, and the peak memory; the ratios ours/mutool and
// ours/pdftoppm of the wall times. pdfrender is found through QV_PDFRENDER, else beside the
// benchmark in a build with tests (../tests/pdfrender).
#include <benchmark/benchmark.h>

#include <fcntl.h>
#include <spawn.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdlib>
#include <limits>
#include <string>
#include <vector>

extern char** environ;

namespace {

struct TRun {
    double Wall = 0;
    double Cpu = 0;
    long PeakKiB = 0;
};

// One process, waited for, its output thrown away.
TRun Spawn(const std::vector<std::string>& Args)
{
    std::vector<char*> argv;
    for (const std::string& a : Args)
        argv.push_back(const_cast<char*>(a.c_str()));
    argv.push_back(nullptr);
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_addopen(&actions, 1, "/dev/null", O_WRONLY, 0);
    posix_spawn_file_actions_addopen(&actions, 2, "/dev/null", O_WRONLY, 0);
    TRun run;
    const auto start = std::chrono::steady_clock::now();
    pid_t pid = 0;
    if (posix_spawn(&pid, argv[0], &actions, nullptr, argv.data(), environ) == 0) {
        int status = 0;
        rusage usage{};
        wait4(pid, &status, 0, &usage);
        run.PeakKiB = usage.ru_maxrss;
        run.Cpu = double(usage.ru_utime.tv_sec + usage.ru_stime.tv_sec) +
                  double(usage.ru_utime.tv_usec + usage.ru_stime.tv_usec) / 1e6;
    }
    run.Wall = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
    posix_spawn_file_actions_destroy(&actions);
    return run;
}

std::string Which(const std::string& Tool)
{
    for (const char* dir : {"/usr/bin/", "/usr/local/bin/", "/bin/"})
        if (access((dir + Tool).c_str(), X_OK) == 0)
            return dir + Tool;
    return {};
}

std::string RendererPath()
{
    if (const char* env = std::getenv("QV_PDFRENDER"))
        return env;
    char self[4096] = {0};
    const ssize_t n = readlink("/proc/self/exe", self, sizeof self - 1);
    const std::string exe = n > 0 ? std::string(self, size_t(n)) : std::string();
    return exe.substr(0, exe.rfind('/') + 1) + "../tests/pdfrender";
}

struct TTool {
    const char* Name;
    std::vector<std::string> Args;
    double Wall = 0, Cpu = 0, Best = std::numeric_limits<double>::max();
    long Peak = 0;
};

void BM_ImageHeavyPagesAgainstPeers(benchmark::State& state)
{
    const std::string dpi = std::to_string(state.range(0));
    const std::string ours = RendererPath(), mutool = Which("mutool"), pdftoppm = Which("pdftoppm");
    const std::string file = std::string(QV_DATA_DIR) + "/image-heavy-pages.pdf";
    if (access(ours.c_str(), X_OK) != 0 || mutool.empty() || pdftoppm.empty() || access(file.c_str(), R_OK) != 0) {
        state.SkipWithError("pdfrender, mutool, pdftoppm or the file missing");
        return;
    }
    std::vector<TTool> tools = {
        {"ours", {ours, "--dpi", dpi, "--page", "1", "--to", "3", file, "/tmp/qv-bench-image-heavy.png"}},
        {"mutool", {mutool, "draw", "-q", "-r", dpi, "-o", "/tmp/qv-bench-image-heavy-mutool-%d.png", file, "1-3"}},
        {"pdftoppm", {pdftoppm, "-r", dpi, "-f", "1", "-l", "3", "-png", file, "/tmp/qv-bench-image-heavy-poppler"}},
    };
    for (auto _ : state)
        for (TTool& t : tools) {
            const TRun r = Spawn(t.Args);
            t.Wall += r.Wall, t.Cpu += r.Cpu, t.Best = std::min(t.Best, r.Wall), t.Peak = std::max(t.Peak, r.PeakKiB);
        }
    const double rounds = double(state.iterations());
    for (const TTool& t : tools) {
        const std::string n = t.Name;
        state.counters[n + "_s"] = t.Wall / rounds;
        state.counters[n + "_best_s"] = t.Best;
        state.counters[n + "_cpu_s"] = t.Cpu / rounds;
        state.counters[n + "_peak_MiB"] = double(t.Peak) / 1024;
    }
    state.counters["ours_per_mutool"] = tools[1].Wall > 0 ? tools[0].Wall / tools[1].Wall : 0;
    state.counters["ours_per_pdftoppm"] = tools[2].Wall > 0 ? tools[0].Wall / tools[2].Wall : 0;
}
BENCHMARK(BM_ImageHeavyPagesAgainstPeers)
    ->Arg(72)
    ->Arg(150)
    ->Iterations(5)
    ->Repetitions(1)
    ->Unit(benchmark::kSecond)
    ->UseRealTime();

} // namespace
