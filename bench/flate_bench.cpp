// Inflate speed of TqvFlateStream against zlib's uncompress on the same data, side by side:
// each of our runs reports its own MB/s, zlib's MB/s on that data and the ratio.
#include <benchmark/benchmark.h>

#include <zlib.h>

#include <chrono>
#include <cstdlib>
#include <cstring>
#include <map>
#include <memory>
#include <string>

#include "core/MemoryStream.h"
#include "filters/FlateStream.h"
#include "platform/base/RtlStreams.h"
#include "tests/filters/FlateTestData.h"

using namespace qv;

namespace {

struct Sample {
    std::vector<Bytes> streams;  // zlib streams
    std::vector<size_t> sizes;   // their decoded sizes
    size_t total = 0;
};

Bytes Compress(const Bytes& Data, int Level)
{
    uLongf size = compressBound(static_cast<uLong>(Data.size()));
    Bytes out(size);
    compress2(out.data(), &size, Data.data(), static_cast<uLong>(Data.size()), Level);
    out.resize(size);
    return out;
}

void Add(Sample& S, Bytes Z, size_t Decoded)
{
    S.streams.push_back(std::move(Z));
    S.sizes.push_back(Decoded);
    S.total += Decoded;
}

// The Flate streams of the larger corpus files: zlib data right after "stream" that zlib
// decodes completely.
Sample CorpusStreams()
{
    Sample s;
    for (const char* name : {"sample-GeoTopo-komprimiert.pdf", "pdfjs-160F-2019.pdf", "pdfjs-prefilled_f1040.pdf",
                             "sample-unreadablemetadata.pdf", "pdfjs-issue9940.pdf", "pdfjs-firefox_logo.pdf"}) {
        const char* dir = std::getenv("QV_CORPUS_DIR");
        std::string path = std::string(dir ? dir : QV_CORPUS_DIR) + "/files/" + name;
        if (!FileExists(path))
            continue;
        TMemoryStream file;
        file.LoadFromFile(path);
        const Bytes& all = file.Data();
        static const char kw[] = "stream";
        for (size_t i = 0; i + 8 < all.size(); ++i) {
            if (std::memcmp(&all[i], kw, 6) != 0)
                continue;
            size_t p = i + 6;
            if (all[p] == '\r')
                ++p;
            if (all[p] == '\n')
                ++p;
            if (p >= all.size() || all[p] != 0x78)
                continue;
            z_stream z{};
            inflateInit(&z);
            z.next_in = const_cast<Bytef*>(&all[p]);
            z.avail_in = static_cast<uInt>(all.size() - p);
            Bytes out(1 << 16);
            int rc;
            size_t produced = 0;
            do {
                z.next_out = out.data();
                z.avail_out = static_cast<uInt>(out.size());
                rc = inflate(&z, Z_NO_FLUSH);
                produced += out.size() - z.avail_out;
            } while (rc == Z_OK);
            if (rc == Z_STREAM_END && produced > 0)
                Add(s, Bytes(all.begin() + static_cast<std::ptrdiff_t>(p),
                             all.begin() + static_cast<std::ptrdiff_t>(p + z.total_in)),
                    produced);
            inflateEnd(&z);
        }
    }
    return s;
}

const Sample& Data(int Which)
{
    static std::map<int, Sample> cache;
    auto it = cache.find(Which);
    if (it != cache.end())
        return it->second;
    Sample s;
    switch (Which) {
    case 0: {
        Bytes text = flatetest::TextLike(8 << 20);
        Add(s, Compress(text, 6), text.size());
        break;
    }
    case 1: {
        Bytes image = flatetest::ImageLike(1024, 1024, 3);
        Add(s, Compress(image, 6), image.size());
        break;
    }
    case 2: {
        Bytes text = flatetest::TextLike(8 << 20);
        Add(s, Compress(text, 1), text.size());
        break;
    }
    default:
        s = CorpusStreams();
        break;
    }
    return cache[Which] = std::move(s);
}

const char* Name(int Which)
{
    static const char* names[] = {"text level 6", "image level 6", "text level 1", "corpus streams"};
    return names[Which];
}

// zlib's uncompress over every stream of the sample into Out (sized for the largest).
void UncompressAll(const Sample& S, Bytes& Out)
{
    for (size_t n : S.sizes)
        Out.resize(std::max(Out.size(), n));
    for (size_t i = 0; i < S.streams.size(); ++i) {
        uLongf size = static_cast<uLongf>(S.sizes[i]);
        uncompress(Out.data(), &size, S.streams[i].data(), static_cast<uLong>(S.streams[i].size()));
    }
}

double ZlibSeconds(const Sample& S)
{
    Bytes out;
    UncompressAll(S, out);
    double best = 1e30;
    for (int r = 0; r < 5; ++r) {
        auto t0 = std::chrono::steady_clock::now();
        UncompressAll(S, out);
        best = std::min(best, std::chrono::duration<double>(std::chrono::steady_clock::now() - t0).count());
    }
    return best;
}

// The sample named by the benchmark's argument, or nullptr (and the run skipped) without data.
const Sample* Prepare(benchmark::State& state)
{
    int which = static_cast<int>(state.range(0));
    const Sample& s = Data(which);
    if (s.streams.empty()) {
        state.SkipWithError("no data");
        return nullptr;
    }
    state.SetLabel(Name(which));
    return &s;
}

// zlib's best pass over the whole sample (cached per sample).
double ZlibBest(int Which)
{
    static std::map<int, double> cache;
    auto it = cache.find(Which);
    if (it != cache.end())
        return it->second;
    return cache[Which] = ZlibSeconds(Data(Which));
}

// Runs Body over every stream of the sample per iteration. Besides the usual figures it reports
// the best pass of ours and of zlib in MB/s and their ratio: best against best, so that a busy
// machine disturbs the comparison less.
template <typename Body>
void Run(benchmark::State& state, Body body)
{
    int which = static_cast<int>(state.range(0));
    const Sample* sample = Prepare(state);
    if (!sample)
        return;
    const Sample& s = *sample;
    double zlib = ZlibBest(which);
    std::vector<std::unique_ptr<TqvMemoryStream>> sources;
    for (const auto& z : s.streams)
        sources.push_back(std::make_unique<TqvMemoryStream>(new TMemoryStream(z), 0, 0, false, true));
    double best = 1e30;
    uint64_t bytes = 0;
    for (auto _ : state) {
        auto t0 = std::chrono::steady_clock::now();
        for (auto& src : sources) {
            TqvFlateStream fs(src.get(), 1, 1, 1, 8, false);
            fs.Reset();
            bytes += body(static_cast<TqvStream&>(fs));
        }
        best = std::min(best, std::chrono::duration<double>(std::chrono::steady_clock::now() - t0).count());
    }
    state.SetBytesProcessed(static_cast<int64_t>(bytes));
    state.counters["ours_MB/s"] = s.total / best / 1e6;
    state.counters["zlib_MB/s"] = s.total / zlib / 1e6;
    state.counters["ratio"] = zlib / best;
}

// One virtual GetChar per byte, as the lexer and the image readers pull data.
void BM_InflateGetChar(benchmark::State& state)
{
    Run(state, [](TqvStream& s) {
        uint64_t n = 0, sum = 0;
        for (int c = s.GetChar(); c >= 0; c = s.GetChar()) {
            sum += static_cast<unsigned>(c);
            ++n;
        }
        benchmark::DoNotOptimize(sum);
        return n;
    });
}

// Block reads of 64 KB.
void BM_InflateRead(benchmark::State& state)
{
    Bytes buf;
    Run(state, [&](TqvStream& s) {
        uint64_t n = 0, got;
        while ((got = s.Read(buf, 65536)) > 0)
            n += got;
        benchmark::DoNotOptimize(buf.data());
        return n;
    });
}

void BM_ZlibUncompress(benchmark::State& state)
{
    const Sample* sample = Prepare(state);
    if (!sample)
        return;
    const Sample& s = *sample;
    Bytes out;
    for (auto _ : state) {
        UncompressAll(s, out);
        benchmark::DoNotOptimize(out.data());
    }
    state.SetBytesProcessed(static_cast<int64_t>(state.iterations() * s.total));
}

} // namespace

BENCHMARK(BM_ZlibUncompress)->DenseRange(0, 3)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_InflateGetChar)->DenseRange(0, 3)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_InflateRead)->DenseRange(0, 3)->Unit(benchmark::kMillisecond);
