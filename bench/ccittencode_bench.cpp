// Group 4 encoding of A4 pages (300 and 600 dpi; a text-like page and a checkerboard) in megapixels
// per second, beside libtiff encoding the same bits through "tiffcp -c g4" (process start and
// file writing included; "tiffcp -c none" of the same file shows that overhead alone).
#include <benchmark/benchmark.h>

#include <cstdlib>
#include <fstream>
#include <map>
#include <random>
#include <string>
#include <unistd.h>
#include <vector>

#include "filters/CCITTEncode.h"

using namespace qv;

namespace {

struct TPage {
    int Width = 0;
    int Height = 0;
    size_t Stride = 0;
    std::vector<uint8_t> Rows; // 1 = black
    std::string Tiff;          // uncompressed min-is-white TIFF of the same bits
};

void Set(TPage& P, int X, int Y)
{
    P.Rows[P.Stride * size_t(Y) + size_t(X / 8)] |= uint8_t(0x80 >> (X % 8));
}

void WriteTiff(TPage& P, const std::string& Path)
{
    std::vector<uint8_t> t = {'I', 'I', 42, 0, 8, 0, 0, 0};
    auto p16 = [&](uint32_t v) { t.insert(t.end(), {uint8_t(v), uint8_t(v >> 8)}); };
    auto p32 = [&](uint32_t v) { p16(v & 0xFFFF); p16(v >> 16); };
    const uint32_t at = 8 + 2 + 9 * 12 + 4;
    const uint32_t e[9][4] = {{256, 4, 1, uint32_t(P.Width)}, {257, 4, 1, uint32_t(P.Height)}, {258, 3, 1, 1},
                              {259, 3, 1, 1}, {262, 3, 1, 0}, {273, 4, 1, at}, {277, 3, 1, 1},
                              {278, 4, 1, uint32_t(P.Height)}, {279, 4, 1, uint32_t(P.Rows.size())}};
    p16(9);
    for (const auto& x : e) {
        p16(x[0]);
        p16(x[1]);
        p32(x[2]);
        p32(x[3]);
    }
    p32(0);
    t.insert(t.end(), P.Rows.begin(), P.Rows.end());
    std::ofstream(Path, std::ios::binary).write(reinterpret_cast<const char*>(t.data()), std::streamsize(t.size()));
    P.Tiff = Path;
}

// Dpi 300 or 600; Kind 0 text-like, 1 checkerboard of 4-pixel squares.
const TPage& Page(int Dpi, int Kind)
{
    static std::map<int, TPage> pages;
    static std::string dir = [] {
        char templ[] = "/tmp/qv-g4enc-bench-XXXXXX";
        return std::string(mkdtemp(templ) ? templ : "");
    }();
    const int key = Dpi * 10 + Kind;
    auto it = pages.find(key);
    if (it != pages.end())
        return it->second;
    TPage& p = pages[key];
    p.Width = Dpi == 300 ? 2480 : 4960;
    p.Height = Dpi == 300 ? 3508 : 7016;
    p.Stride = (size_t(p.Width) + 7) / 8;
    p.Rows.assign(p.Stride * size_t(p.Height), 0);
    const int s = Dpi / 300;
    std::mt19937 rng(5);
    if (Kind == 0) {
        for (int line = 250 * s; line + 40 * s < p.Height - 250 * s; line += 52 * s)
            for (int x = 200 * s; x < p.Width - 350 * s;) {
                const int word = (30 + int(rng() % 150)) * s;
                for (int sx = x; sx < x + word; sx += (7 + int(rng() % 5)) * s) {
                    const int top = line + int(rng() % 12) * s, bottom = line + (28 + int(rng() % 8)) * s;
                    for (int y = top; y < bottom; ++y)
                        for (int dx = 0; dx < 3 * s; ++dx)
                            Set(p, sx + dx, y);
                }
                x += word + (18 + int(rng() % 10)) * s;
            }
    } else {
        for (int y = 0; y < p.Height; ++y)
            for (int x = 0; x < p.Width; ++x)
                if (((x / 4) + (y / 4)) % 2)
                    Set(p, x, y);
    }
    if (!dir.empty())
        WriteTiff(p, dir + "/page" + std::to_string(key) + ".tif");
    return p;
}

void SetRate(benchmark::State& State, const TPage& P)
{
    State.counters["MP/s"] = benchmark::Counter(double(State.iterations()) * P.Width * P.Height / 1e6,
                                                benchmark::Counter::kIsRate);
}

void BM_G4Encode(benchmark::State& State)
{
    const TPage& p = Page(int(State.range(0)), int(State.range(1)));
    for (auto _ : State) {
        Bytes out = FaxEncodeG4(p.Rows.data(), p.Stride, p.Width, p.Height);
        benchmark::DoNotOptimize(out.data());
    }
    SetRate(State, p);
}
BENCHMARK(BM_G4Encode)->Args({300, 0})->Args({300, 1})->Args({600, 0})->Args({600, 1})
    ->Unit(benchmark::kMillisecond)->UseRealTime();

void BM_TiffcpG4Encode(benchmark::State& State)
{
    const TPage& p = Page(int(State.range(0)), int(State.range(1)));
    const char* codec = State.range(2) ? "g4" : "none";
    const std::string cmd = "tiffcp -c " + std::string(codec) + " -r 100000 '" + p.Tiff + "' '" + p.Tiff + ".out'";
    for (auto _ : State)
        if (p.Tiff.empty() || std::system(cmd.c_str()) != 0)
            State.SkipWithError("tiffcp failed");
    SetRate(State, p);
}
BENCHMARK(BM_TiffcpG4Encode)->Args({300, 0, 1})->Args({300, 1, 1})->Args({600, 0, 1})->Args({600, 1, 1})
    ->Args({300, 0, 0})->Unit(benchmark::kMillisecond)->UseRealTime();

} // namespace
