// A text watermark with its font program embedded on all 117 pages of a document, saved, beside
// "qpdf IN --overlay wm.pdf --repeat=1 -- OUT" stamping a one-page PDF of the same text onto
// every page (goal: at most three times qpdf's time). The sizes of both outputs are reported.
#include <benchmark/benchmark.h>

#include <QGuiApplication>

#include <cstdio>
#include <cstdlib>
#include <string>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include "components/qvCstPDFDocWatermarks.h"
#include "components/qvPDFDoc.h"
#include "platform/base/RtlStreams.h"

using namespace qv;

namespace {

const std::string kFile = std::string(QV_CORPUS_DIR) + "/files/sample-GeoTopo-komprimiert.pdf";

void Draft(TqvTextWatermarkTemplate& t)
{
    t.SetText(u"DRAFT");
    t.GetFont().Name = "Arial";
    t.GetFont().Size = 48;
    t.SetEmbedTrueTypeFonts(qvCstPDFDoc::tfeFull);
    t.SetHorizPos(qvCstPDFDoc::hpCenter);
    t.SetVertPos(qvCstPDFDoc::vpMiddle);
    t.SetOverlay(true);
}

std::string TempDir()
{
    char pattern[] = "/tmp/qv_watermark_bench_XXXXXX";
    const char* dir = mkdtemp(pattern);
    return dir ? dir : "/tmp";
}

void WatermarkComponent(benchmark::State& State)
{
    TqvTextWatermarkTemplate draft;
    Draft(draft);
    int64_t size = 0;
    for (auto _ : State) {
        TqvPDFDocument doc;
        doc.LoadFromFile(kFile);
        doc.InsertWatermark(draft);
        TMemoryStream out;
        doc.SaveToStream(out, false);
        size = out.GetSize();
        benchmark::DoNotOptimize(size);
    }
    State.counters["bytes"] = static_cast<double>(size);
}
BENCHMARK(WatermarkComponent)->Unit(benchmark::kMillisecond);

void WatermarkQpdfOverlay(benchmark::State& State)
{
    // The stamp: the same watermark on the blank page the component starts empty documents from.
    const std::string dir = TempDir();
    const std::string stamp = dir + "/wm.pdf", out = dir + "/out.pdf";
    {
        TqvPDFDocument doc;
        TMemoryStream blank{Bytes(ComponentBlankDocument().begin(), ComponentBlankDocument().end())};
        doc.LoadFromStream(blank);
        TqvTextWatermarkTemplate draft;
        Draft(draft);
        doc.InsertWatermark(draft);
        doc.SaveToFile(stamp, false, false);
    }
    const std::string cmd = "qpdf '" + kFile + "' --overlay '" + stamp + "' --repeat=1 -- '" + out + "' 2>/dev/null";
    for (auto _ : State) {
        // 3: done with warnings.
        const int status = std::system(cmd.c_str());
        if (!WIFEXITED(status) || (WEXITSTATUS(status) != 0 && WEXITSTATUS(status) != 3))
            State.SkipWithError("qpdf failed");
    }
    struct stat st {};
    if (stat(out.c_str(), &st) == 0)
        State.counters["bytes"] = static_cast<double>(st.st_size);
    std::remove(stamp.c_str());
    std::remove(out.c_str());
    rmdir(dir.c_str());
}
BENCHMARK(WatermarkQpdfOverlay)->Unit(benchmark::kMillisecond);

} // namespace
