// Appending every page of a 117-page corpus document to itself and saving, through the facade,
// beside qpdf doing the same (qpdf --empty --pages FILE FILE --) in a child process.
#include <benchmark/benchmark.h>

#include <cstdlib>
#include <filesystem>
#include <string>
#include <unistd.h>

#include "core/PDDocument.h"
#include "platform/base/RtlStreams.h"

using namespace qv;

namespace {

std::string Source()
{
    return std::string(QV_CORPUS_DIR) + "/files/sample-GeoTopo-komprimiert.pdf";
}

void BM_AppendToItselfAndSave(benchmark::State& state)
{
    if (!std::filesystem::exists(Source())) {
        state.SkipWithError("corpus file missing");
        return;
    }
    TMemoryStream file;
    {
        TFileStream in(Source(), TFileMode::fmOpenRead);
        file.CopyFrom(in, 0);
    }
    for (auto _ : state) {
        TqvPDDocument doc;
        doc.LoadDocument(&file, false, false);
        const int pages = doc.GetPageCount();
        doc.AppendPages(&doc, 1, pages, InsertAll);
        TMemoryStream out;
        TqvPDSaveFlags flags;
        flags.Full = true;
        doc.SaveDocument(&out, flags);
        benchmark::DoNotOptimize(out.GetSize());
    }
}
BENCHMARK(BM_AppendToItselfAndSave)->Unit(benchmark::kMillisecond);

void BM_QpdfAppendToItselfAndSave(benchmark::State& state)
{
    if (!std::filesystem::exists(Source()) || std::system("command -v qpdf >/dev/null 2>&1") != 0) {
        state.SkipWithError("corpus file or qpdf missing");
        return;
    }
    const std::string out = std::filesystem::temp_directory_path() / ("qv-pageedit-" + std::to_string(getpid()) + ".pdf");
    const std::string cmd = "qpdf --empty --pages '" + Source() + "' '" + Source() + "' -- '" + out + "' >/dev/null 2>&1";
    for (auto _ : state)
        if (std::system(cmd.c_str()) != 0)
            state.SkipWithError("qpdf failed");
    std::filesystem::remove(out);
}
BENCHMARK(BM_QpdfAppendToItselfAndSave)->Unit(benchmark::kMillisecond)->UseRealTime();

} // namespace
