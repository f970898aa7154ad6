// Long documents read through in one process, beside the peers in the same run, each tool a child
// process whose wall time and peak resident size are taken:
// - every page of a 1,000-page book in one embedded TrueType (tests/data/make/long-text-book.py)
//   drawn at 72 dpi by `pdfrender --to` and by `mutool draw`: peak memory after page 1,000 against
//   the peak after page 10 (goal: at most 32 MiB above), and the time (goal: no slower than mutool);
// - `pdfprobe --text` of that book and of its Type 1 variant, the same figures beside
//   `mutool draw -F txt` and `pdftotext`;
// - `pdfprobe --text` of 196-page proceedings in nine embedded Type 1 fonts, as a TeX run sets them
//   (tests/data/make/proceedings-type1.py), beside pdftotext (goal: no slower) and mutool;
// - `pdfprobe --text` of long documents (the books, a 200-page Type 1 book, the proceedings with
//   WinAnsi and with TeX's encodings, a real 117-page paper of the corpus) beside `mutool draw -F
//   txt`, each document read by both in turn: the processor time of each against mutool's, and
//   the median of those ratios (goal: at most 1).
// pdfrender and pdfprobe are found through QV_PDFRENDER and QV_PDFPROBE, else beside the benchmark
// in a build with tests (../tests/); the documents are written once per run by python3.
#include <benchmark/benchmark.h>

#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cstdlib>
#include <iterator>
#include <map>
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

std::string Tool(const char* Env, const std::string& Name)
{
    return qvbench::OurTool(Env, Name);
}

const std::string kDir = "/tmp/qv-longdoc-bench";
const std::string kType1 = "/usr/share/fonts/type1/urw-base35/NimbusRoman-Regular.t1";
const std::string kTrueType = "/usr/share/fonts/truetype/dejavu/DejaVuSerif.ttf";

// A document written by one of the fixture scripts (once per run); empty when it cannot be made.
std::string Made(const std::string& Name, const std::vector<std::string>& Args)
{
    static std::map<std::string, std::string> made;
    if (auto it = made.find(Name); it != made.end())
        return it->second;
    mkdir(kDir.c_str(), 0700);
    const std::string out = kDir + "/" + Name;
    std::vector<std::string> argv = {"python3"};
    argv.insert(argv.end(), Args.begin(), Args.end());
    argv.push_back(out);
    const bool ok = Spawn(argv).Ok && access(out.c_str(), R_OK) == 0;
    return made[Name] = ok ? out : std::string();
}

std::string Book(int Pages, bool Type1)
{
    return Made("book-" + std::to_string(Pages) + (Type1 ? "-type1" : "") + ".pdf",
                {std::string(QV_DATA_DIR) + "/make/long-text-book.py", std::to_string(Pages),
                 Type1 ? kType1 : kTrueType});
}

std::string Proceedings()
{
    return Made("proceedings-type1.pdf", {std::string(QV_DATA_DIR) + "/make/proceedings-type1.py", "196"});
}

// The fonts' /Encoding as pdfTeX writes it: /Differences over the programs' own encodings.
std::string ProceedingsTeX()
{
    static std::string made;
    if (made.empty()) {
        mkdir(kDir.c_str(), 0700);
        const std::string out = kDir + "/proceedings-type1-tex.pdf";
        if (Spawn({"python3", std::string(QV_DATA_DIR) + "/make/proceedings-type1.py", "196", out, "tex"}).Ok &&
            access(out.c_str(), R_OK) == 0)
            made = out;
    }
    return made;
}

double Median(std::vector<double> V)
{
    if (V.empty())
        return 0;
    std::sort(V.begin(), V.end());
    const size_t n = V.size();
    return n % 2 ? V[n / 2] : (V[n / 2 - 1] + V[n / 2]) / 2;
}

using TTally = qvbench::TChildTally;

void BM_LongBookDrawnAgainstMutool(benchmark::State& state)
{
    const std::string ours = Tool("QV_PDFRENDER", "pdfrender"), mutool = Which("mutool");
    const std::string book = Book(1000, false);
    if (access(ours.c_str(), X_OK) != 0 || mutool.empty() || book.empty()) {
        state.SkipWithError("pdfrender, mutool or the book missing");
        return;
    }
    const std::string out = kDir + "/draw.png", mutoolOut = kDir + "/draw-mutool-%d.png";
    TTally ours10, ours1000, mutool10, mutool1000;
    for (auto _ : state) {
        ours10.Add(Spawn({ours, "--dpi", "72", "--page", "1", "--to", "10", book, out}));
        mutool10.Add(Spawn({mutool, "draw", "-q", "-r", "72", "-o", mutoolOut, book, "1-10"}));
        ours1000.Add(Spawn({ours, "--dpi", "72", "--page", "1", "--to", "1000", book, out}));
        mutool1000.Add(Spawn({mutool, "draw", "-q", "-r", "72", "-o", mutoolOut, book, "1-1000"}));
    }
    state.counters["ours_s"] = ours1000.Mean();
    state.counters["mutool_s"] = mutool1000.Mean();
    state.counters["wall_ratio"] = mutool1000.Mean() > 0 ? ours1000.Mean() / mutool1000.Mean() : 0;
    state.counters["ours_peak10_MiB"] = ours10.PeakMiB();
    state.counters["ours_peak1000_MiB"] = ours1000.PeakMiB();
    state.counters["ours_growth_MiB"] = ours1000.PeakMiB() - ours10.PeakMiB();
    state.counters["mutool_peak10_MiB"] = mutool10.PeakMiB();
    state.counters["mutool_peak1000_MiB"] = mutool1000.PeakMiB();
    state.counters["failed_runs"] = ours10.Failed + ours1000.Failed + mutool10.Failed + mutool1000.Failed;
}
BENCHMARK(BM_LongBookDrawnAgainstMutool)->Iterations(2)->Repetitions(1)->Unit(benchmark::kSecond)->UseRealTime();

// The text of the 10- and 1,000-page books (range 0: TrueType, 1: Type 1): pdfprobe --text of
// both (the 10 pages are the first 10 of the long book), mutool and pdftotext of the long one.
void BM_LongBookTextAgainstPeers(benchmark::State& state)
{
    const bool type1 = state.range(0) == 1;
    const std::string ours = Tool("QV_PDFPROBE", "pdfprobe"), mutool = Which("mutool"), pdftotext = Which("pdftotext");
    const std::string book = Book(1000, type1), first = Book(10, type1);
    if (access(ours.c_str(), X_OK) != 0 || mutool.empty() || pdftotext.empty() || book.empty() || first.empty()) {
        state.SkipWithError("pdfprobe, mutool, pdftotext or the book missing");
        return;
    }
    TTally ours10, ours1000, mutoolText, popplerText;
    for (auto _ : state) {
        ours10.Add(Spawn({ours, "--text", first}));
        ours1000.Add(Spawn({ours, "--text", book}));
        mutoolText.Add(Spawn({mutool, "draw", "-q", "-F", "txt", "-o", "/dev/null", book}));
        popplerText.Add(Spawn({pdftotext, book, "/dev/null"}));
    }
    state.SetLabel(type1 ? "Type 1" : "TrueType");
    state.counters["ours_s"] = ours1000.Mean();
    state.counters["mutool_s"] = mutoolText.Mean();
    state.counters["pdftotext_s"] = popplerText.Mean();
    state.counters["ratio_to_mutool"] = mutoolText.Mean() > 0 ? ours1000.Mean() / mutoolText.Mean() : 0;
    state.counters["ours_peak10_MiB"] = ours10.PeakMiB();
    state.counters["ours_peak1000_MiB"] = ours1000.PeakMiB();
    state.counters["ours_growth_MiB"] = ours1000.PeakMiB() - ours10.PeakMiB();
    state.counters["mutool_peak_MiB"] = mutoolText.PeakMiB();
    state.counters["pdftotext_peak_MiB"] = popplerText.PeakMiB();
    state.counters["failed_runs"] = ours10.Failed + ours1000.Failed + mutoolText.Failed + popplerText.Failed;
}
BENCHMARK(BM_LongBookTextAgainstPeers)
    ->DenseRange(0, 1)
    ->Iterations(3)
    ->Repetitions(1)
    ->Unit(benchmark::kSecond)
    ->UseRealTime();

void BM_ProceedingsTextAgainstPdftotext(benchmark::State& state)
{
    const std::string ours = Tool("QV_PDFPROBE", "pdfprobe"), mutool = Which("mutool"), pdftotext = Which("pdftotext");
    const std::string file = Proceedings();
    if (access(ours.c_str(), X_OK) != 0 || mutool.empty() || pdftotext.empty() || file.empty()) {
        state.SkipWithError("pdfprobe, mutool, pdftotext or the proceedings missing");
        return;
    }
    TTally oursText, mutoolText, popplerText;
    for (auto _ : state) {
        oursText.Add(Spawn({ours, "--text", file}));
        popplerText.Add(Spawn({pdftotext, file, "/dev/null"}));
        mutoolText.Add(Spawn({mutool, "draw", "-q", "-F", "txt", "-o", "/dev/null", file}));
    }
    state.counters["ours_s"] = oursText.Mean();
    state.counters["pdftotext_s"] = popplerText.Mean();
    state.counters["mutool_s"] = mutoolText.Mean();
    state.counters["ratio_to_pdftotext"] = popplerText.Mean() > 0 ? oursText.Mean() / popplerText.Mean() : 0;
    state.counters["ours_peak_MiB"] = oursText.PeakMiB();
    state.counters["pdftotext_peak_MiB"] = popplerText.PeakMiB();
    state.counters["mutool_peak_MiB"] = mutoolText.PeakMiB();
    state.counters["failed_runs"] = oursText.Failed + mutoolText.Failed + popplerText.Failed;
}
BENCHMARK(BM_ProceedingsTextAgainstPdftotext)->Iterations(5)->Repetitions(1)->Unit(benchmark::kSecond)->UseRealTime();

// The text of long documents against mutool's, each document read by both in turn so that both
// meet the same load: per document the median processor time (user and system) of ours over
// mutool's, and the median of those ratios over the documents.
void BM_LongDocumentsTextAgainstMutool(benchmark::State& state)
{
    const std::string ours = Tool("QV_PDFPROBE", "pdfprobe"), mutool = Which("mutool");
    const struct {
        const char* Name;
        std::string File;
    } docs[] = {
        {"book1000_truetype", Book(1000, false)},
        {"book1000_type1", Book(1000, true)},
        {"book200_type1", Book(200, true)},
        {"proceedings", Proceedings()},
        {"proceedings_tex", ProceedingsTeX()},
        {"geotopo117", std::string(QV_CORPUS_DIR) + "/files/sample-GeoTopo-komprimiert.pdf"},
    };
    if (access(ours.c_str(), X_OK) != 0 || mutool.empty()) {
        state.SkipWithError("pdfprobe or mutool missing");
        return;
    }
    for (const auto& d : docs)
        if (d.File.empty() || access(d.File.c_str(), R_OK) != 0) {
            state.SkipWithError((std::string("document missing: ") + d.Name).c_str());
            return;
        }
    std::vector<std::vector<double>> oursCpu(std::size(docs)), mutoolCpu(std::size(docs));
    int failed = 0;
    for (auto _ : state)
        for (size_t i = 0; i < std::size(docs); ++i) {
            const TRun a = Spawn({ours, "--text", docs[i].File});
            const TRun b = Spawn({mutool, "draw", "-q", "-F", "txt", "-o", "/dev/null", docs[i].File});
            oursCpu[i].push_back(a.Cpu);
            mutoolCpu[i].push_back(b.Cpu);
            failed += (a.Ok ? 0 : 1) + (b.Ok ? 0 : 1);
        }
    std::vector<double> ratios;
    for (size_t i = 0; i < std::size(docs); ++i) {
        const double o = Median(oursCpu[i]), m = Median(mutoolCpu[i]);
        const double r = m > 0 ? o / m : 0;
        ratios.push_back(r);
        state.counters[std::string(docs[i].Name) + "_ours_s"] = o;
        state.counters[std::string(docs[i].Name) + "_mutool_s"] = m;
        state.counters[std::string(docs[i].Name) + "_ratio"] = r;
    }
    state.counters["median_ratio"] = Median(ratios);
    state.counters["failed_runs"] = failed;
}
BENCHMARK(BM_LongDocumentsTextAgainstMutool)->Iterations(5)->Repetitions(1)->Unit(benchmark::kSecond)->UseRealTime();

} // namespace
