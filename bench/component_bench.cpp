// The document component against its peers, each pair in one run: searching every page of a
// 117-page document beside pdftotext writing the word boxes of the same pages (goal: at most
// twice its time); bitmaps of its first 20 pages at 150 dpi beside pdftoppm (goal: 1.3 times).
#include <benchmark/benchmark.h>

#include <QGuiApplication>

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

void GetBitmap20(benchmark::State& State)
{
    // Drawing wants a GUI application; offscreen, none is shown.
    qputenv("QT_QPA_PLATFORM", "offscreen");
    static int argc = 1;
    static char name[] = "component_bench";
    static char* argv[] = {name, nullptr};
    static QGuiApplication app(argc, argv);
    TqvPDFDocument doc;
    if (!doc.LoadFromFile(kFile)) {
        State.SkipWithError("cannot load the file");
        return;
    }
    for (auto _ : State) {
        for (int p = 1; p <= 20; ++p)
            benchmark::DoNotOptimize(doc.GetBitmap(p, 150, 150, 0));
    }
}

void Pdftoppm20(benchmark::State& State)
{
    const std::string command = "pdftoppm -r 150 -f 1 -l 20 '" + kFile + "' /tmp/qv-bench-ppm 2>/dev/null";
    for (auto _ : State) {
        if (std::system(command.c_str()) != 0) {
            State.SkipWithError("pdftoppm failed");
            return;
        }
    }
    std::system("rm -f /tmp/qv-bench-ppm*");
}

} // namespace

BENCHMARK(GetBitmap20)->Unit(benchmark::kMillisecond);
BENCHMARK(Pdftoppm20)->Unit(benchmark::kMillisecond);
BENCHMARK(SearchAll)->Unit(benchmark::kMillisecond);
BENCHMARK(PdftotextBboxLayout)->Unit(benchmark::kMillisecond);
