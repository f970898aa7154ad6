// Interpreting the content of every page of the corpus through a device that does nothing:
// operators per second of the lookup, operand checks, dispatch, state stack and paths. The
// contents are read and decoded once beforehand, so the figures leave filters and files out.
#include <benchmark/benchmark.h>

#include <string>
#include <vector>

#include "core/PDDocument.h"
#include "core/PDLexer.h"
#include "core/PDParser.h"
#include "core/PDRect.h"
#include "graphics/PDContentStream.h"
#include "graphics/PDExportDevice.h"
#include "tests/support/ContentSupport.h"
#include "tests/support/CorpusManifest.h"

using namespace qv;

namespace {

struct TCorpusContents {
    std::vector<std::string> Pages;
    long long Operators = 0;
    long long Bytes = 0;
};

// Keywords the parser finds in Content (operators and stray keywords alike).
long long CountKeywords(const std::string& Content)
{
    auto stream = qvtest::MemoryContent(Content);
    TqvPDParser parser(static_cast<TqvPDObjectDoc*>(nullptr), new TqvPDLexer(stream->GetStream(), false), false);
    long long n = 0;
    try {
        for (auto obj = parser.GetObject(); obj && !obj->IsEOF(); obj = parser.GetObject())
            n += obj->IsCommand() ? 1 : 0;
    } catch (const std::exception&) {
    }
    return n;
}

const TCorpusContents& Contents()
{
    static const TCorpusContents all = [] {
        TCorpusContents out;
        for (const auto& entry : qvtest::ReadCorpusManifest(QV_CORPUS_DIR)) {
            TqvPDDocument doc;
            doc.SetPassword(entry.Password);
            try {
                doc.LoadDocument(entry.Path);
                for (int n = 1; n <= doc.GetPageCount(); ++n)
                    if (TqvPDPage* page = doc.GetPage(n))
                        out.Pages.push_back(qvtest::JoinedPageContent(page));
            } catch (const std::exception&) {
            }
        }
        for (const auto& content : out.Pages) {
            out.Operators += CountKeywords(content);
            out.Bytes += static_cast<long long>(content.size());
        }
        return out;
    }();
    return all;
}

void BM_InterpretCorpusPages(benchmark::State& state)
{
    const TCorpusContents& all = Contents();
    if (all.Pages.empty()) {
        state.SkipWithError("no corpus");
        return;
    }
    const TqvPDRect box(0, 792, 612, 0);
    TqvPDExportDevice device;
    for (auto _ : state) {
        for (const auto& content : all.Pages) {
            auto stream = qvtest::MemoryContent(content);
            TqvPDContentStream cs(nullptr, nullptr, stream.get());
            cs.Display(&device, 72, 72, 1, 0, box, box);
            benchmark::DoNotOptimize(cs.GetState());
        }
    }
    state.SetItemsProcessed(state.iterations() * all.Operators);
    state.SetBytesProcessed(state.iterations() * all.Bytes);
    state.counters["pages"] = static_cast<double>(all.Pages.size());
    state.counters["operators"] = static_cast<double>(all.Operators);
}
BENCHMARK(BM_InterpretCorpusPages)->Unit(benchmark::kMillisecond);

} // namespace
