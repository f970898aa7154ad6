// Bytes per second through LookChar/GetChar on memory and file streams over a large file.
#include <benchmark/benchmark.h>

#include <cstdio>
#include <string>

#include "core/FileStream.h"
#include "core/MemoryStream.h"

using namespace qv;

namespace {

// The largest corpus file, or a generated 8 MiB file when the corpus is absent.
std::string BenchFile()
{
    static std::string path = [] {
        std::string candidate = std::string(QV_CORPUS_DIR) + "/files/sample-GeoTopo-komprimiert.pdf";
        if (FileExists(candidate))
            return candidate;
        std::string tmp = "/tmp/qv-streams-bench.bin";
        TFileStream f(tmp, TFileMode::fmCreate);
        std::vector<uint8_t> block(1 << 20);
        for (size_t i = 0; i < block.size(); ++i)
            block[i] = static_cast<uint8_t>(i * 131);
        for (int i = 0; i < 8; ++i)
            f.Write(block.data(), static_cast<int64_t>(block.size()));
        return tmp;
    }();
    return path;
}

template <typename Body>
void Pump(benchmark::State& state, TqvStream& s, Body body)
{
    uint64_t total = 0;
    for (auto _ : state) {
        s.Reset();
        uint64_t sum = 0;
        for (;;) {
            int c = body(s);
            if (c < 0)
                break;
            sum += static_cast<unsigned>(c);
            ++total;
        }
        benchmark::DoNotOptimize(sum);
    }
    state.SetBytesProcessed(static_cast<int64_t>(total));
}

int LookThenGet(TqvStream& s)
{
    if (s.LookChar() < 0)
        return -1;
    return s.GetChar();
}

int GetOnly(TqvStream& s)
{
    return s.GetChar();
}

void BM_MemoryStreamGetChar(benchmark::State& state)
{
    auto* mem = new TMemoryStream;
    mem->LoadFromFile(BenchFile());
    TqvMemoryStream s(mem, 0, 0, false, true);
    Pump(state, s, GetOnly);
}

void BM_MemoryStreamLookGet(benchmark::State& state)
{
    auto* mem = new TMemoryStream;
    mem->LoadFromFile(BenchFile());
    TqvMemoryStream s(mem, 0, 0, false, true);
    Pump(state, s, LookThenGet);
}

void BM_FileStreamGetChar(benchmark::State& state)
{
    TFileStream f(BenchFile(), TFileMode::fmOpenRead);
    TqvFileStream s(&f, 0, 0, false);
    Pump(state, s, GetOnly);
}

void BM_FileStreamLookGet(benchmark::State& state)
{
    TFileStream f(BenchFile(), TFileMode::fmOpenRead);
    TqvFileStream s(&f, 0, 0, false);
    Pump(state, s, LookThenGet);
}

} // namespace

BENCHMARK(BM_MemoryStreamGetChar);
BENCHMARK(BM_MemoryStreamLookGet);
BENCHMARK(BM_FileStreamGetChar);
BENCHMARK(BM_FileStreamLookGet);
