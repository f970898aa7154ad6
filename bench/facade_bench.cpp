// Opening every corpus file through the document facade (file read, cross-reference data,
// password check, catalog, page count), beside qpdf --show-npages and mutool info over the same
// files. The tools run one process per file, so their figures include process start-up.
#include <benchmark/benchmark.h>

#include <cstdlib>
#include <fstream>
#include <functional>
#include <sstream>
#include <string>
#include <vector>

#include "core/PDDocument.h"
#include "core/PDModelException.h"
#include "tests/support/CorpusManifest.h"

using namespace qv;

namespace {

using qvtest::CorpusEntry;

const std::vector<CorpusEntry>& Corpus()
{
    static const std::vector<CorpusEntry> files = qvtest::ReadCorpusManifest(QV_CORPUS_DIR);
    return files;
}

std::string Quote(const std::string& S)
{
    std::string out = "'";
    for (char c : S)
        out += c == '\'' ? std::string("'\\''") : std::string(1, c);
    return out + "'";
}

void BM_FacadeOpensEveryCorpusFile(benchmark::State& state)
{
    if (Corpus().empty()) {
        state.SkipWithError("no corpus");
        return;
    }
    int opened = 0;
    long pages = 0;
    for (auto _ : state) {
        opened = 0;
        pages = 0;
        for (const CorpusEntry& f : Corpus()) {
            TqvPDDocument doc;
            doc.SetPassword(f.Password);
            try {
                doc.LoadDocument(f.Path);
                pages += doc.GetPageCount();
                ++opened;
            } catch (const EDolvrin&) {
            }
        }
    }
    state.counters["files"] = static_cast<double>(Corpus().size());
    state.counters["opened"] = opened;
    state.counters["pages"] = static_cast<double>(pages);
}
BENCHMARK(BM_FacadeOpensEveryCorpusFile)->Unit(benchmark::kMillisecond);

// One shell running the tool over every file.
void RunTool(benchmark::State& state, const std::string& Tool,
             const std::function<std::string(const CorpusEntry&)>& Command)
{
    if (Corpus().empty() || std::system(("command -v " + Tool + " >/dev/null 2>&1").c_str()) != 0) {
        state.SkipWithError((Tool + " or the corpus missing").c_str());
        return;
    }
    std::string script;
    for (const CorpusEntry& f : Corpus())
        script += Command(f) + " >/dev/null 2>&1\n";
    const std::string path = "/tmp/qv-facade-bench-" + Tool + ".sh";
    std::ofstream(path) << script;
    const std::string run = "sh " + Quote(path);
    for (auto _ : state)
        benchmark::DoNotOptimize(std::system(run.c_str()));
    state.counters["files"] = static_cast<double>(Corpus().size());
}

void BM_QpdfShowNpagesSameFiles(benchmark::State& state)
{
    RunTool(state, "qpdf", [](const CorpusEntry& F) {
        return "qpdf --show-npages --password=" + Quote(F.Password) + " " + Quote(F.Path);
    });
}
BENCHMARK(BM_QpdfShowNpagesSameFiles)->Unit(benchmark::kMillisecond)->UseRealTime();

void BM_MutoolInfoSameFiles(benchmark::State& state)
{
    RunTool(state, "mutool", [](const CorpusEntry& F) {
        return "mutool info -p " + Quote(F.Password) + " " + Quote(F.Path);
    });
}
BENCHMARK(BM_MutoolInfoSameFiles)->Unit(benchmark::kMillisecond)->UseRealTime();

} // namespace
