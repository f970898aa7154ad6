// Number text and the document hash: the routines every save and every cache lookup runs.
#include <benchmark/benchmark.h>

#include <random>

#include "core/Utils/qvMethods.h"
#include "platform/base/RtlStreams.h"

using namespace qv;

static void BM_FloatToPDFStr(benchmark::State& state)
{
    std::mt19937 rng(1);
    std::uniform_real_distribution<double> dist(-1000, 1000);
    std::vector<double> values(1024);
    for (double& v : values)
        v = dist(rng);
    size_t i = 0;
    for (auto _ : state)
        benchmark::DoNotOptimize(FloatToPDFStr(values[i++ & 1023]));
    state.SetItemsProcessed(state.iterations());
}
BENCHMARK(BM_FloatToPDFStr);

static void BM_StrToFloatDot(benchmark::State& state)
{
    const AnsiString texts[] = {"612", "-0.25", "792.000001", "1e3", "3.141593"};
    size_t i = 0;
    for (auto _ : state)
        benchmark::DoNotOptimize(StrToFloatDot(texts[i++ % 5]));
    state.SetItemsProcessed(state.iterations());
}
BENCHMARK(BM_StrToFloatDot);

static void BM_StreamHash(benchmark::State& state)
{
    std::vector<uint8_t> data(static_cast<size_t>(state.range(0)));
    for (size_t i = 0; i < data.size(); ++i)
        data[i] = static_cast<uint8_t>(i * 31);
    TMemoryStream stream(data);
    for (auto _ : state)
        benchmark::DoNotOptimize(StreamHash(stream, 0x9747B28C));
    state.SetBytesProcessed(state.iterations() * state.range(0));
}
BENCHMARK(BM_StreamHash)->Arg(16 << 20);

static void BM_FindKeywordInStream(benchmark::State& state)
{
    std::vector<uint8_t> data(static_cast<size_t>(state.range(0)), 'x');
    const char tail[] = "\r\nendstream";
    data.insert(data.end(), tail, tail + sizeof(tail) - 1);
    TMemoryStream stream(data);
    for (auto _ : state)
        benchmark::DoNotOptimize(FindKeywordInStream(stream, "endstream", 0));
    state.SetBytesProcessed(state.iterations() * state.range(0));
}
BENCHMARK(BM_FindKeywordInStream)->Arg(16 << 20);
