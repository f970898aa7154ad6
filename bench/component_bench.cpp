// The document component against its peers, each pair in one run: searching every page of a
// 117-page document beside pdftotext writing the word boxes of the same pages (goal: at most
// twice its time).
#include <benchmark/benchmark.h>

#include <cstdlib>
#include <string>

#include "components/qvPDFDoc.h"

using namespace qv;

namespace {

const std::string kFile = std::string(QV_CORPUS_DIR) + "/files/sample-GeoTopo-komprimiert.pdf";

void SearchAll(benchmark::State& State)
{
    TqvPDFDocument doc;
    if (!doc.LoadFromFile(kFile)) {
        State.SkipWithError("cannot load the file");
        return;
    }
    int64_t hits = 0;
    for (auto _ : State) {
        TqvStringList list;
        doc.SearchAll(u"und", {}, list, 1);
        hits = list.GetCount();
        benchmark::DoNotOptimize(hits);
    }
    State.counters["hits"] = static_cast<double>(hits);
    State.counters["pages"] = doc.GetPageCount();
}

void PdftotextBboxLayout(benchmark::State& State)
{
    const std::string command = "pdftotext -bbox-layout '" + kFile + "' /dev/null 2>/dev/null";
    for (auto _ : State) {
        if (std::system(command.c_str()) != 0) {
            State.SkipWithError("pdftotext failed");
            return;
        }
    }
}

} // namespace

BENCHMARK(SearchAll)->Unit(benchmark::kMillisecond);
BENCHMARK(PdftotextBboxLayout)->Unit(benchmark::kMillisecond);
