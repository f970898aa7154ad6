// Saving a large real file in full and incrementally, beside qpdf rewriting the same file.
#include <benchmark/benchmark.h>

#include <cstdlib>
#include <string>
#include <sys/wait.h>
#include <unistd.h>

#include "core/PDBaseDoc.h"
#include "core/PDDictionary.h"
#include "core/PDString.h"

using namespace qv;

namespace {

const std::string kFile = std::string(QV_CORPUS_DIR) + "/files/sample-GeoTopo-komprimiert.pdf";

TMemoryStream& Source()
{
    static TMemoryStream memory = [] {
        TMemoryStream m;
        m.LoadFromFile(kFile);
        return m;
    }();
    return memory;
}

int64_t Save(bool Incremental)
{
    TqvPDBaseDoc doc;
    doc.LoadDocument(&Source(), "");
    doc.GetDocRoot();
    if (Incremental)
        static_cast<TqvPDDictionary*>(doc.GetDocInfo())
            ->SetKeyValue("Title", std::make_unique<TqvPDString>("Benchmark", false));
    doc.SetSaveOptions("", Incremental, !Incremental, false, false, false, false, false, false);
    TMemoryStream out;
    doc.SaveDocument(&out);
    return out.GetSize();
}

void BM_FullSave(benchmark::State& State)
{
    int64_t bytes = 0;
    for (auto _ : State)
        benchmark::DoNotOptimize(bytes = Save(false));
    State.counters["out_bytes"] = static_cast<double>(bytes);
    State.SetBytesProcessed(State.iterations() * Source().GetSize());
}

void BM_IncrementalSave(benchmark::State& State)
{
    int64_t bytes = 0;
    for (auto _ : State)
        benchmark::DoNotOptimize(bytes = Save(true));
    State.counters["out_bytes"] = static_cast<double>(bytes);
    State.SetBytesProcessed(State.iterations() * Source().GetSize());
}

// qpdf reading and writing the same file (process start included).
void BM_QpdfRewrite(benchmark::State& State)
{
    char dir[] = "/tmp/qv-writer-bench-XXXXXX";
    if (!mkdtemp(dir) || std::system("command -v qpdf >/dev/null 2>&1") != 0) {
        State.SkipWithError("qpdf missing");
        return;
    }
    const std::string cmd = "qpdf '" + kFile + "' '" + std::string(dir) + "/out.pdf' >/dev/null 2>&1";
    for (auto _ : State) {
        const int rc = std::system(cmd.c_str());
        if (rc != 0 && WEXITSTATUS(rc) != 3) {
            State.SkipWithError("qpdf failed");
            break;
        }
    }
    State.SetBytesProcessed(State.iterations() * Source().GetSize());
}

BENCHMARK(BM_FullSave)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_IncrementalSave)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_QpdfRewrite)->Unit(benchmark::kMillisecond)->UseRealTime();

} // namespace
