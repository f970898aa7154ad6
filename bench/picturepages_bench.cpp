// Pictures across long documents, read through in one process beside mutool in the same run,
// each tool a child process whose wall time and peak resident size are taken (documents written
// once per run by tests/data/make/picture-pages.py):
// - 500 pages that each draw one 1600 x 1200 JPEG small, as a report's logo, at 36 dpi by
//   `pdfrender --to` and `mutool draw` (goal: at most 1.5 times mutool's time, memory flat);
// - pages that each draw their own 40 x 40 Flate picture, 10 and 300 of them at 72 dpi (goal: the
//   peak after page 300 at most 8 MiB above the peak after page 10), and 10,000 of them at 10 dpi
//   (goal: a peak of at most 64 MiB).
// pdfrender is found through QV_PDFRENDER, else beside the benchmark in a build with tests.
#include <benchmark/benchmark.h>

#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <map>
#include <string>
#include <vector>

#include "bench/ChildProcess.h"

namespace {

using TRun = qvbench::TChildRun;

const std::string kDir = "/tmp/qv-picturepages-bench";

// The document of the fixture script for Mode and Pages (once per run); empty when it cannot be made.
std::string Document(const std::string& Mode, int Pages)
{
    static std::map<std::string, std::string> made;
    const std::string name = Mode + "-" + std::to_string(Pages) + ".pdf";
    if (auto it = made.find(name); it != made.end())
        return it->second;
    mkdir(kDir.c_str(), 0700);
    const std::string out = kDir + "/" + name;
    const bool ok = qvbench::RunChild({"python3", std::string(QV_DATA_DIR) + "/make/picture-pages.py", Mode,
                                       std::to_string(Pages), out})
                        .Ok &&
                    access(out.c_str(), R_OK) == 0;
    return made[name] = ok ? out : std::string();
}

using TTally = qvbench::TChildTally;

TRun Ours(const std::string& File, int Pages, int Dpi)
{
    return qvbench::RunChild({qvbench::OurTool("QV_PDFRENDER", "pdfrender"), "--dpi", std::to_string(Dpi), "--page",
                              "1", "--to", std::to_string(Pages), File, kDir + "/page.png"});
}

TRun Mutool(const std::string& File, int Pages, int Dpi)
{
    return qvbench::RunChild({qvbench::Which("mutool"), "draw", "-q", "-r", std::to_string(Dpi), "-o",
                              kDir + "/mutool-%d.png", File, "1-" + std::to_string(Pages)});
}

bool ToolsMissing(benchmark::State& State, const std::string& File)
{
    if (access(qvbench::OurTool("QV_PDFRENDER", "pdfrender").c_str(), X_OK) == 0 && !qvbench::Which("mutool").empty() &&
        !File.empty())
        return false;
    State.SkipWithError("pdfrender, mutool or the document missing");
    return true;
}

void BM_SharedPictureAgainstMutool(benchmark::State& state)
{
    const std::string file = Document("shared", 500);
    if (ToolsMissing(state, file))
        return;
    TTally ours10, ours500, mutool10, mutool500;
    for (auto _ : state) {
        ours10.Add(Ours(file, 10, 36));
        mutool10.Add(Mutool(file, 10, 36));
        ours500.Add(Ours(file, 500, 36));
        mutool500.Add(Mutool(file, 500, 36));
    }
    state.counters["ours_s"] = ours500.Mean();
    state.counters["mutool_s"] = mutool500.Mean();
    state.counters["wall_ratio"] = mutool500.Mean() > 0 ? ours500.Mean() / mutool500.Mean() : 0;
    state.counters["ours_peak10_MiB"] = ours10.PeakMiB();
    state.counters["ours_peak500_MiB"] = ours500.PeakMiB();
    state.counters["ours_growth_MiB"] = ours500.PeakMiB() - ours10.PeakMiB();
    state.counters["mutool_peak500_MiB"] = mutool500.PeakMiB();
    state.counters["failed_runs"] = ours10.Failed + ours500.Failed + mutool10.Failed + mutool500.Failed;
}
BENCHMARK(BM_SharedPictureAgainstMutool)->Iterations(2)->Repetitions(1)->Unit(benchmark::kSecond)->UseRealTime();

void BM_OwnPicturesMemoryAgainstMutool(benchmark::State& state)
{
    const std::string file = Document("own", 300);
    if (ToolsMissing(state, file))
        return;
    TTally ours10, ours300, mutool300;
    for (auto _ : state) {
        ours10.Add(Ours(file, 10, 72));
        ours300.Add(Ours(file, 300, 72));
        mutool300.Add(Mutool(file, 300, 72));
    }
    state.counters["ours_s"] = ours300.Mean();
    state.counters["mutool_s"] = mutool300.Mean();
    state.counters["ours_peak10_MiB"] = ours10.PeakMiB();
    state.counters["ours_peak300_MiB"] = ours300.PeakMiB();
    state.counters["ours_growth_MiB"] = ours300.PeakMiB() - ours10.PeakMiB();
    state.counters["mutool_peak300_MiB"] = mutool300.PeakMiB();
    state.counters["failed_runs"] = ours10.Failed + ours300.Failed + mutool300.Failed;
}
BENCHMARK(BM_OwnPicturesMemoryAgainstMutool)->Iterations(2)->Repetitions(1)->Unit(benchmark::kSecond)->UseRealTime();

void BM_TenThousandPicturePagesAgainstMutool(benchmark::State& state)
{
    const std::string file = Document("own", 10000);
    if (ToolsMissing(state, file))
        return;
    TTally ours, mutool;
    for (auto _ : state) {
        ours.Add(Ours(file, 10000, 10));
        mutool.Add(Mutool(file, 10000, 10));
    }
    state.counters["ours_s"] = ours.Mean();
    state.counters["mutool_s"] = mutool.Mean();
    state.counters["ours_peak_MiB"] = ours.PeakMiB();
    state.counters["mutool_peak_MiB"] = mutool.PeakMiB();
    state.counters["failed_runs"] = ours.Failed + mutool.Failed;
}
BENCHMARK(BM_TenThousandPicturePagesAgainstMutool)
    ->Iterations(1)
    ->Repetitions(1)
    ->Unit(benchmark::kSecond)
    ->UseRealTime();

} // namespace
