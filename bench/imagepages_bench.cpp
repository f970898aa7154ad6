// Pages of photographs drawn small (tests/data/image-heavy-pages.pdf: three pages of six
// 1600 x 1200 JPEG pictures and one Flate picture of that size, each shown about 250 x 180 pt),
// at 72 and 150 dpi: the three pages drawn by pdfrender (--to 3), by mutool draw and by pdftoppm,
// a process each, in turn, five rounds. Per tool the wall time and the processor time (user and
// system) per round, the best round, and the peak memory; the ratios ours/mutool and
// ours/pdftoppm of the wall times. Then one page through the recorded path (below). pdfrender is found through QV_PDFRENDER, else beside the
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

// Page 2 of the same file as the viewer draws it, at fit page (48 dpi) and fit width (124 dpi):
// "facade" records the page through the facade as the viewer does and plays the record, in one
// process (pdfrender --facade); "direct" is pdfrender's own drawing (its device records for the
// page's size and plays); "record" writes the record only (pdfrender --record) and "play" plays
// it from its file (pdfrender --play); "full_images" records as pages were recorded before,
// every picture with all its pixels (--record --full-images), and plays that; beside mutool
// draw. Wall and processor time per round of each.
void BM_ImageHeavyPageRecorded(benchmark::State& state)
{
    const std::string dpi = std::to_string(state.range(0));
    const std::string ours = RendererPath(), mutool = Which("mutool");
    const std::string file = std::string(QV_DATA_DIR) + "/image-heavy-pages.pdf";
    if (access(ours.c_str(), X_OK) != 0 || mutool.empty() || access(file.c_str(), R_OK) != 0) {
        state.SkipWithError("pdfrender, mutool or the file missing");
        return;
    }
    const std::string record = "/tmp/qv-bench-image-heavy.rec", fullRecord = "/tmp/qv-bench-image-heavy-full.rec";
    struct TPath {
        const char* Name;
        std::vector<std::vector<std::string>> Steps;
        double Seconds = 0, Cpu = 0;
        long Peak = 0;
    };
    std::vector<TPath> paths = {
        {"direct", {{ours, "--dpi", dpi, "--page", "2", file, "/tmp/qv-bench-image-heavy-direct.png"}}},
        {"facade", {{ours, "--facade", "--dpi", dpi, "--page", "2", file, "/tmp/qv-bench-image-heavy-facade.png"}}},
        {"record", {{ours, "--record", "--dpi", dpi, "--page", "2", file, record}}},
        {"play", {{ours, "--play", record, "/tmp/qv-bench-image-heavy-played.png"}}},
        {"full_images",
         {{ours, "--record", "--full-images", "--dpi", dpi, "--page", "2", file, fullRecord},
          {ours, "--play", fullRecord, "/tmp/qv-bench-image-heavy-full.png"}}},
        {"mutool", {{mutool, "draw", "-q", "-r", dpi, "-o", "/tmp/qv-bench-image-heavy-mutool.png", file, "2"}}},
    };
    for (auto _ : state)
        for (TPath& p : paths)
            for (const auto& step : p.Steps) {
                const TRun r = Spawn(step);
                if (!r.Ok) {
                    state.SkipWithError("a step failed");
                    return;
                }
                p.Seconds += r.Seconds, p.Cpu += r.Cpu, p.Peak = std::max(p.Peak, r.PeakKiB);
            }
    const double rounds = double(state.iterations());
    for (const TPath& p : paths) {
        const std::string n = p.Name;
        state.counters[n + "_s"] = p.Seconds / rounds;
        state.counters[n + "_cpu_s"] = p.Cpu / rounds;
        state.counters[n + "_peak_MiB"] = double(p.Peak) / 1024;
    }
    auto ratio = [](double A, double B) { return B > 0 ? A / B : 0; };
    state.counters["facade_per_direct"] = ratio(paths[1].Seconds, paths[0].Seconds);
    state.counters["facade_per_mutool"] = ratio(paths[1].Seconds, paths[5].Seconds);
    state.counters["facade_per_direct_cpu"] = ratio(paths[1].Cpu, paths[0].Cpu);
    state.counters["facade_per_mutool_cpu"] = ratio(paths[1].Cpu, paths[5].Cpu);
    state.counters["record_per_direct_cpu"] = ratio(paths[2].Cpu, paths[0].Cpu);
    state.counters["full_per_record_play_cpu"] = ratio(paths[4].Cpu, paths[2].Cpu + paths[3].Cpu);
}
BENCHMARK(BM_ImageHeavyPageRecorded)
    ->Arg(48)
    ->Arg(124)
    ->Iterations(5)
    ->Repetitions(1)
    ->Unit(benchmark::kSecond)
    ->UseRealTime();

} // namespace
