// Merging ten copies of a 117-page document through the document component and saving the
// result, beside "qpdf --empty --pages" doing the same (goal: at most twice its time); then
// deleting every other page of the merged document and saving it.
#include <benchmark/benchmark.h>

#include <cstdlib>
#include <sys/wait.h>
#include <string>
#include <vector>

#include "components/qvCstPDFDoc.h"
#include "platform/base/RtlStreams.h"

using namespace qv;

namespace {

const std::string kFile = std::string(QV_CORPUS_DIR) + "/files/sample-GeoTopo-komprimiert.pdf";
constexpr int kCopies = 10;

std::vector<AnsiString> Copies()
{
    return std::vector<AnsiString>(kCopies, kFile);
}

void MergeComponent(benchmark::State& State)
{
    for (auto _ : State) {
        TqvCustomPDFDocument doc;
        doc.MergeDocs(Copies());
        TMemoryStream out;
        doc.SaveToStream(out, false);
        benchmark::DoNotOptimize(out.GetSize());
    }
}
BENCHMARK(MergeComponent)->Unit(benchmark::kMillisecond);

void MergeQpdf(benchmark::State& State)
{
    std::string cmd = "qpdf --empty --pages";
    for (int i = 0; i < kCopies; ++i)
        cmd += " '" + kFile + "'";
    cmd += " -- /dev/null 2>/dev/null";
    for (auto _ : State) {
        // 3: done with warnings (the file has some).
        const int status = std::system(cmd.c_str());
        if (!WIFEXITED(status) || (WEXITSTATUS(status) != 0 && WEXITSTATUS(status) != 3))
            State.SkipWithError("qpdf failed");
    }
}
BENCHMARK(MergeQpdf)->Unit(benchmark::kMillisecond);

void DeleteEveryOtherPage(benchmark::State& State)
{
    TqvCustomPDFDocument merged;
    merged.MergeDocs(Copies());
    TMemoryStream bytes;
    merged.SaveToStream(bytes, false);
    AnsiString range;
    for (int p = 2; p <= 117 * kCopies; p += 2)
        range += (range.empty() ? "" : ",") + std::to_string(p);
    for (auto _ : State) {
        TqvCustomPDFDocument doc;
        bytes.SetPosition(0);
        doc.LoadFromStream(bytes);
        doc.DeletePages(range);
        TMemoryStream out;
        doc.SaveToStream(out, false);
        benchmark::DoNotOptimize(out.GetSize());
    }
}
BENCHMARK(DeleteEveryOtherPage)->Unit(benchmark::kMillisecond);

} // namespace
