// Page image export beside its peers in one run: every page (117) of a document as one
// multi-page TIFF at 200 dpi, against pdftoppm writing TIFF pages joined by tiffcp
// (goal: at most 1.5 times their time).
#include <benchmark/benchmark.h>

#include <QGuiApplication>

#include <cstdlib>
#include <string>
#include <unistd.h>

#include "components/qvPDFDoc.h"

using namespace qv;

namespace {

const std::string kFile = std::string(QV_CORPUS_DIR) + "/files/sample-GeoTopo-komprimiert.pdf";

std::string WorkDir()
{
    static const std::string dir = [] {
        char name[] = "/tmp/qv-export-bench-XXXXXX";
        return std::string(mkdtemp(name) ? name : "/tmp");
    }();
    return dir;
}

void MultiPageTiff200(benchmark::State& State)
{
    // Drawing wants a GUI application; offscreen, none is shown.
    qputenv("QT_QPA_PLATFORM", "offscreen");
    static int argc = 1;
    static char name[] = "export_bench";
    static char* argv[] = {name, nullptr};
    static QGuiApplication app(argc, argv);
    TqvPDFDocument doc;
    if (!doc.LoadFromFile(kFile)) {
        State.SkipWithError("cannot load the file");
        return;
    }
    TqvImageProperties props;
    props.SetxDPI(200);
    props.SetyDPI(200);
    for (auto _ : State)
        doc.SaveAsImage("", itMultiPageTIFF, WorkDir(), "ours", &props);
    State.counters["pages"] = doc.GetPageCount();
}

void PdftoppmTiffcp200(benchmark::State& State)
{
    const std::string dir = WorkDir();
    const std::string command = "pdftoppm -r 200 -tiff -tiffcompression lzw '" + kFile + "' '" + dir +
                                "/ppm' 2>/dev/null && tiffcp -c lzw '" + dir + "'/ppm-*.tif '" + dir +
                                "/theirs.tiff' 2>/dev/null && rm -f '" + dir + "'/ppm-*.tif";
    for (auto _ : State) {
        if (std::system(command.c_str()) != 0) {
            State.SkipWithError("pdftoppm or tiffcp failed");
            return;
        }
    }
}

} // namespace

BENCHMARK(MultiPageTiff200)->Unit(benchmark::kMillisecond)->Iterations(1);
BENCHMARK(PdftoppmTiffcp200)->Unit(benchmark::kMillisecond)->Iterations(1);
