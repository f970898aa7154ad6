// JBIG2 decoding speed over the JBIG2 streams of the corpus (generic, refinement, text, symbol,
// halftone, MMR and Huffman coded pages), reported in megapixels per second.
#include <benchmark/benchmark.h>

#include <cstdlib>
#include <cstring>
#include <dirent.h>
#include <string>
#include <vector>

#include "filters/JBIG2DecodeXIE.h"
#include "platform/base/RtlStreams.h"

using namespace qv;

namespace {

// Raw data of the JBIG2 image streams of the uncompressed corpus files: the bytes between
// "stream" and "endstream" after a /JBIG2Decode filter entry.
struct Stream {
    std::string file;
    std::shared_ptr<const Bytes> data;
};

std::vector<Stream> CorpusStreams()
{
    std::vector<Stream> out;
    const char* env = std::getenv("QV_CORPUS_DIR");
    std::string dir = std::string(env ? env : QV_CORPUS_DIR) + "/files";
    DIR* d = opendir(dir.c_str());
    if (!d)
        return out;
    std::vector<std::string> names;
    while (dirent* e = readdir(d))
        if (std::strstr(e->d_name, "bitmap-") || std::strstr(e->d_name, "jbig2"))
            names.push_back(e->d_name);
    closedir(d);
    for (const std::string& name : names) {
        TMemoryStream file;
        file.LoadFromFile(dir + "/" + name);
        std::string all(file.Data().begin(), file.Data().end());
        for (size_t at = all.find("/JBIG2Decode"); at != std::string::npos; at = all.find("/JBIG2Decode", at + 1)) {
            size_t s = all.find("stream", at);
            size_t e = s == std::string::npos ? s : all.find("endstream", s);
            if (e == std::string::npos)
                break;
            s += 6;
            if (all[s] == '\r')
                ++s;
            if (all[s] == '\n')
                ++s;
            while (e > s && (all[e - 1] == '\n' || all[e - 1] == '\r'))
                --e;
            out.push_back({name, std::make_shared<const Bytes>(all.begin() + static_cast<std::ptrdiff_t>(s),
                                                              all.begin() + static_cast<std::ptrdiff_t>(e))});
        }
    }
    return out;
}

// Decodes one stream; answers its pixel count.
int64_t DecodeOne(const std::shared_ptr<const Bytes>& AData)
{
    TqvJBIG2 jbig;
    jbig.Load(AData);
    Bytes page;
    int64_t pixels = 0;
    try {
        jbig.GetDecodedData(page);
        pixels = jbig.GetWidth2() * jbig.GetHieght2();
    } catch (const std::exception&) {
    }
    benchmark::DoNotOptimize(page.data());
    return pixels;
}

void Report(benchmark::State& State, int64_t APixels)
{
    State.counters["Mpixel/s"] = benchmark::Counter(static_cast<double>(APixels) / 1e6, benchmark::Counter::kIsRate);
}

void BM_JBIG2CorpusPages(benchmark::State& State)
{
    static const auto streams = CorpusStreams();
    if (streams.empty()) {
        State.SkipWithError("no corpus");
        return;
    }
    int64_t pixels = 0;
    for (auto _ : State)
        for (const auto& stream : streams)
            pixels += DecodeOne(stream.data);
    Report(State, pixels);
    State.counters["streams"] = static_cast<double>(streams.size());
}
BENCHMARK(BM_JBIG2CorpusPages)->Unit(benchmark::kMillisecond);

// The conformance test page as one arithmetic-coded generic region with typical prediction.
void BM_JBIG2GenericPage(benchmark::State& State)
{
    static const auto streams = CorpusStreams();
    std::shared_ptr<const Bytes> page;
    for (const auto& s : streams)
        if (s.file == "pdfjs-bitmap-tpgdon.pdf")
            page = s.data;
    if (!page) {
        State.SkipWithError("no corpus");
        return;
    }
    int64_t pixels = 0;
    for (auto _ : State)
        pixels += DecodeOne(page);
    Report(State, pixels);
}
BENCHMARK(BM_JBIG2GenericPage)->Unit(benchmark::kMicrosecond);

} // namespace
