// Pages of photographs drawn small (tests/data/image-heavy-pages.pdf: three pages of six
// 1600 x 1200 JPEG pictures and one Flate picture of that size, each shown about 250 x 180 pt),
// at 72 and 150 dpi: the three pages drawn by pdfrender (--to 3), by mutool draw and by pdftoppm,
// a process each, in turn, five rounds. Per tool the wall time and the processor time (user and
// system) per round, the best round, and the peak memory; the ratios ours/mutool and
// ours/pdftoppm of the wall times. pdfrender is found through QV_PDFRENDER, else beside the
// benchmark in a build with tests (../tests/pdfrender).
#include <benchmark/benchmark.h>

#include <algorithm>
#include <cstdlib>
#include <limits>
#include <string>
#include <vector>

#include "bench/ChildProcess.h"

namespace {

using TRun = qvbench::TChildRun;
using qvbench::Which;

TRun Spawn(const std::vector<std::string>& Args)
{
    return qvbench::RunChild(Args);
}

std::string RendererPath()
{
    return qvbench::OurTool("QV_PDFRENDER", "pdfrender");
}

struct TTool {
    const char* Name;
    std::vector<std::string> Args;
    double Seconds = 0, Cpu = 0, Best = std::numeric_limits<double>::max();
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
            t.Seconds += r.Seconds, t.Cpu += r.Cpu, t.Best = std::min(t.Best, r.Seconds), t.Peak = std::max(t.Peak, r.PeakKiB);
        }
    const double rounds = double(state.iterations());
    for (const TTool& t : tools) {
        const std::string n = t.Name;
        state.counters[n + "_s"] = t.Seconds / rounds;
        state.counters[n + "_best_s"] = t.Best;
        state.counters[n + "_cpu_s"] = t.Cpu / rounds;
        state.counters[n + "_peak_MiB"] = double(t.Peak) / 1024;
    }
    state.counters["ours_per_mutool"] = tools[1].Seconds > 0 ? tools[0].Seconds / tools[1].Seconds : 0;
    state.counters["ours_per_pdftoppm"] = tools[2].Seconds > 0 ? tools[0].Seconds / tools[2].Seconds : 0;
}
BENCHMARK(BM_ImageHeavyPagesAgainstPeers)
    ->Arg(72)
    ->Arg(150)
    ->Iterations(5)
    ->Repetitions(1)
    ->Unit(benchmark::kSecond)
    ->UseRealTime();

} // namespace
