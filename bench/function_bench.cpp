// Evaluations per second of sampled (type 0), calculator (type 4) and exponential functions, and
// colour conversions per second: device and CIE spaces, Separation through a calculator tint
// transform, Indexed palettes and image colour maps.
#include <benchmark/benchmark.h>

#include <memory>
#include <string>

#include "core/MemoryStream.h"
#include "core/PDDictionary.h"
#include "core/PDLexer.h"
#include "core/PDParser.h"
#include "core/PDStream.h"
#include "graphics/PDColorSpace.h"
#include "graphics/PDFunction.h"
#include "graphics/PDImageColorMap.h"
#include "tests/support/MemoryPagesDoc.h"

using namespace qv;

namespace {

qvtest::TMemoryPagesDoc& Doc()
{
    static qvtest::TMemoryPagesDoc doc;
    return doc;
}

// An object in PDF syntax, kept for the program's life.
TqvPDBaseObject* Parse(const std::string& Text)
{
    auto* store = new TMemoryStream(Bytes(Text.begin(), Text.end()));
    TqvMemoryStream source(store, 0, Text.size(), false, true);
    TqvPDParser parser(static_cast<TqvPDObjectDoc*>(&Doc()), new TqvPDLexer(source.MakeSubStream(0, 0, false), true), false);
    auto obj = parser.GetObject();
    const uint32_t number = static_cast<uint32_t>(Doc().Objects.size() + 1);
    obj->SetObjNumber(number);
    obj->SetGenNumber(0);
    return (Doc().Objects[number] = std::move(obj)).get();
}

// A stream object over Data with the dictionary in PDF syntax, kept for the program's life.
TqvPDBaseObject* StreamOf(const std::string& DictText, const std::string& Data)
{
    auto dict = Parse(DictText)->AssignedCopy(&Doc());
    auto* store = new TMemoryStream(Bytes(Data.begin(), Data.end()));
    auto stream = std::make_unique<TqvPDStream>(new TqvMemoryStream(store, 0, Data.size(), true, true), std::move(dict));
    const uint32_t number = static_cast<uint32_t>(Doc().Objects.size() + 1);
    stream->SetObjNumber(number);
    return (Doc().Objects[number] = std::move(stream)).get();
}

void Evaluate(benchmark::State& State, TqvPDFunction& F)
{
    TqvDoubleArray in{}, out{};
    double x = 0;
    for (auto _ : State) {
        x += 0.0137;
        if (x > 1)
            x -= 1;
        for (int i = 0; i < F.GetInputSize(); ++i)
            in[i] = i & 1 ? 1 - x : x;
        F.Transform(in, out);
        benchmark::DoNotOptimize(out);
    }
    State.SetItemsProcessed(State.iterations());
}

std::string Samples(size_t Count)
{
    std::string data(Count, '\0');
    for (size_t i = 0; i < Count; ++i)
        data[i] = static_cast<char>((i * 37) & 0xFF);
    return data;
}

void BM_SampledOneInput(benchmark::State& State)
{
    auto f = TqvPDFunction::MakeFunction(StreamOf(
        "<< /FunctionType 0 /Domain [0 1] /Range [0 1 0 1 0 1] /Size [256] /BitsPerSample 8 >>", Samples(768)));
    Evaluate(State, *f);
}
BENCHMARK(BM_SampledOneInput);

void BM_SampledFourInputs(benchmark::State& State)
{
    // A CMYK to RGB table of 9^4 grid points, 16-bit samples.
    auto f = TqvPDFunction::MakeFunction(StreamOf("<< /FunctionType 0 /Domain [0 1 0 1 0 1 0 1] /Range [0 1 0 1 0 1] "
                                                  "/Size [9 9 9 9] /BitsPerSample 16 >>",
                                                  Samples(9 * 9 * 9 * 9 * 3 * 2)));
    Evaluate(State, *f);
}
BENCHMARK(BM_SampledFourInputs);

void BM_CalculatorTint(benchmark::State& State)
{
    auto f = TqvPDFunction::MakeFunction(StreamOf("<< /FunctionType 4 /Domain [0 1] /Range [0 1 0 1 0 1 0 1] >>",
                                                  "{ dup 0.84 mul exch 0 exch dup 0.44 mul exch 0.21 mul }"));
    Evaluate(State, *f);
}
BENCHMARK(BM_CalculatorTint);

void BM_CalculatorBranches(benchmark::State& State)
{
    auto f = TqvPDFunction::MakeFunction(
        StreamOf("<< /FunctionType 4 /Domain [0 1 0 1] /Range [0 1 0 1 0 1] >>",
                 "{ 2 copy gt { exch } if dup 0.5 lt { 2 mul } { 1 exch sub 2 mul } ifelse "
                 "3 1 roll add 2 div dup 360 mul sin abs 3 1 roll }"));
    Evaluate(State, *f);
}
BENCHMARK(BM_CalculatorBranches);

void BM_Exponential(benchmark::State& State)
{
    auto f = TqvPDFunction::MakeFunction(Parse("<< /FunctionType 2 /Domain [0 1] /C0 [1 0 0] /C1 [0 0.5 1] /N 2.2 >>"));
    Evaluate(State, *f);
}
BENCHMARK(BM_Exponential);

void Convert(benchmark::State& State, const std::string& Space, int Comps)
{
    auto space = TqvPDColorSpace::MakeColorSpace(Parse(Space), "");
    TqvColor c;
    TqvRGB rgb;
    int64_t step = 0;
    for (auto _ : State) {
        step = (step + 977) & 0xFFFF;
        for (int i = 0; i < Comps; ++i)
            c.Comps[i] = (step * (i + 1)) & 0xFFFF;
        space->GetRGB(c, rgb);
        benchmark::DoNotOptimize(rgb);
    }
    State.SetItemsProcessed(State.iterations());
}

void BM_RGBOfDeviceCMYK(benchmark::State& State) { Convert(State, "/DeviceCMYK", 4); }
BENCHMARK(BM_RGBOfDeviceCMYK);
void BM_RGBOfLab(benchmark::State& State) { Convert(State, "[/Lab << /WhitePoint [0.9505 1 1.089] >>]", 3); }
BENCHMARK(BM_RGBOfLab);
void BM_RGBOfIndexed(benchmark::State& State)
{
    Convert(State, "[/Indexed /DeviceRGB 1 <FF000000FF00>]", 1);
}
BENCHMARK(BM_RGBOfIndexed);
void BM_RGBOfSeparationCalculator(benchmark::State& State)
{
    StreamOf("<< /FunctionType 4 /Domain [0 1] /Range [0 1 0 1 0 1 0 1] >>",
             "{ dup 0.84 mul exch 0 exch dup 0.44 mul exch 0.21 mul }");
    const auto number = std::to_string(Doc().Objects.size());
    Convert(State, "[/Separation /Spot /DeviceCMYK " + number + " 0 R]", 1);
}
BENCHMARK(BM_RGBOfSeparationCalculator);

void BM_ImageMapRGBPixels(benchmark::State& State)
{
    // Table lookups and one conversion per pixel: an 8-bit CMYK image.
    auto space = TqvPDColorSpace::MakeColorSpace(Parse("/DeviceCMYK"), "");
    TqvPDImageColorMap map(8, nullptr, space.get());
    Bytes row(4 * 1024);
    for (size_t i = 0; i < row.size(); ++i)
        row[i] = static_cast<uint8_t>(i * 13);
    TqvRGB rgb;
    for (auto _ : State) {
        for (int px = 0; px < 1024; ++px) {
            map.GetRGB(row, px * 4, rgb);
            benchmark::DoNotOptimize(rgb);
        }
    }
    State.SetItemsProcessed(State.iterations() * 1024);
}
BENCHMARK(BM_ImageMapRGBPixels);

} // namespace
