// Pictures across long documents, read through in one process beside mutool in the same run,
// each tool a child process whose wall time and peak resident size are taken (documents written
// once per run by tests/data/make/picture-pages.py):
// - 500 pages that each draw one 1600 x 1200 JPEG small, as a report's logo, at 36 dpi by
//   `pdfrender --to` and `mutool draw` (goal: at most 1.5 times mutool's time, memory flat);
// - pages that each draw their own 40 x 40 Flate picture, 10 and 300 of them at 72 dpi (goal: the
//   peak after page 300 at most 8 MiB above the peak after page 10), and 10,000 of them at 10 dpi
//   (goal: a peak of at most 64 MiB).
// - one picture with a soft mask drawn 1,200 times at 9 x 9 pt on each of 50 pages, at 72 dpi
//   (goal: at most 1.5 times mutool's time);
// - one 8200 x 8200 grey scan over a page at 72 dpi, and a 20000 x 20000 one (goal: a peak of
//   less than 200 MiB).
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

// The document a fixture script of tests/data/make writes with Args (once per run); empty when
// it cannot be made.
std::string Made(const std::string& Name, const std::string& Script, const std::vector<std::string>& Args)
{
    static std::map<std::string, std::string> made;
    if (auto it = made.find(Name); it != made.end())
        return it->second;
    mkdir(kDir.c_str(), 0700);
    const std::string out = kDir + "/" + Name;
    std::vector<std::string> command = {"python3", std::string(QV_DATA_DIR) + "/make/" + Script};
    for (const std::string& a : Args)
        command.push_back(a == "OUT" ? out : a);
    const bool ok = qvbench::RunChild(command).Ok && access(out.c_str(), R_OK) == 0;
    return made[Name] = ok ? out : std::string();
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

void BM_TranslucentPicturesAgainstMutool(benchmark::State& state)
{
    const std::string file = Made("translucent-50.pdf", "translucent-picture-repeated.py",
                                  {"OUT", "1200", "368", "301", "smask", "50"});
    if (ToolsMissing(state, file))
        return;
    TTally ours, mutool;
    for (auto _ : state) {
        ours.Add(Ours(file, 50, 72));
        mutool.Add(Mutool(file, 50, 72));
    }
    state.counters["ours_s"] = ours.Mean();
    state.counters["mutool_s"] = mutool.Mean();
    state.counters["wall_ratio"] = mutool.Mean() > 0 ? ours.Mean() / mutool.Mean() : 0;
    state.counters["failed_runs"] = ours.Failed + mutool.Failed;
}
BENCHMARK(BM_TranslucentPicturesAgainstMutool)->Iterations(2)->Repetitions(1)->Unit(benchmark::kSecond)->UseRealTime();

void BM_LargeScansAgainstMutool(benchmark::State& state)
{
    const std::string file8200 = std::string(QV_DATA_DIR) + "/big-image-8200.pdf";
    const std::string file20000 = std::string(QV_DATA_DIR) + "/big-image-20000.pdf";
    if (ToolsMissing(state, file8200))
        return;
    TTally ours8200, mutool8200, ours20000, mutool20000;
    for (auto _ : state) {
        ours8200.Add(Ours(file8200, 1, 72));
        mutool8200.Add(Mutool(file8200, 1, 72));
        ours20000.Add(Ours(file20000, 1, 72));
        mutool20000.Add(Mutool(file20000, 1, 72));
    }
    state.counters["ours8200_s"] = ours8200.Mean();
    state.counters["mutool8200_s"] = mutool8200.Mean();
    state.counters["ours8200_peak_MiB"] = ours8200.PeakMiB();
    state.counters["mutool8200_peak_MiB"] = mutool8200.PeakMiB();
    state.counters["ours20000_s"] = ours20000.Mean();
    state.counters["mutool20000_s"] = mutool20000.Mean();
    state.counters["ours20000_peak_MiB"] = ours20000.PeakMiB();
    state.counters["mutool20000_peak_MiB"] = mutool20000.PeakMiB();
    state.counters["failed_runs"] = ours8200.Failed + mutool8200.Failed + ours20000.Failed + mutool20000.Failed;
}
BENCHMARK(BM_LargeScansAgainstMutool)->Iterations(2)->Repetitions(1)->Unit(benchmark::kSecond)->UseRealTime();

} // namespace
