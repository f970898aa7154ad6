// CCITT G4 decoding of an A4 page at 300 dpi, in megapixels per second, beside libtiff decoding the
// same data through tiffcp (process start and file writing included; the uncompressed copy shows
// that overhead alone).
#include <benchmark/benchmark.h>

#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <random>
#include <string>
#include <unistd.h>

#include "core/MemoryStream.h"
#include "filters/CCITTStream.h"

using namespace qv;

namespace {

constexpr int PageWidth = 2480;  // A4 at 300 dpi
constexpr int PageHeight = 3508;

// A page that looks like a document: lines of word-like blocks of strokes, rules and two shapes.
std::vector<uint8_t> MakePage()
{
    size_t rowBytes = (PageWidth + 7) / 8;
    std::vector<uint8_t> rows(rowBytes * PageHeight, 0);
    auto set = [&](int x, int y) { rows[rowBytes * static_cast<size_t>(y) + static_cast<size_t>(x / 8)] |= 0x80 >> (x % 8); };
    std::mt19937 rng(1);
    for (int line = 250; line + 40 < PageHeight - 250; line += 52) {
        int x = 200;
        while (x < PageWidth - 350) {
            int word = 30 + static_cast<int>(rng() % 150);
            for (int sx = x; sx < x + word; sx += 7 + static_cast<int>(rng() % 5)) {
                int top = line + static_cast<int>(rng() % 12), bottom = line + 28 + static_cast<int>(rng() % 8);
                for (int y = top; y < bottom; ++y)
                    for (int dx = 0; dx < 3; ++dx)
                        set(sx + dx, y);
            }
            x += word + 18 + static_cast<int>(rng() % 10);
        }
    }
    for (int y = 150; y < 156; ++y)
        for (int x = 200; x < PageWidth - 200; ++x)
            set(x, y);
    for (int y = 2600; y < 3100; ++y)
        for (int x = 1500; x < 2200; ++x)
            if ((x - 1850) * (x - 1850) + (y - 2850) * (y - 2850) < 250 * 250)
                set(x, y);
    return rows;
}

struct PageFiles {
    bool ok = false;
    std::string dir;
    std::vector<uint8_t> g4; // the single strip of the G4 file
    ~PageFiles()
    {
        if (!dir.empty())
            std::system(("rm -rf '" + dir + "'").c_str());
    }
};

const PageFiles& Files()
{
    static PageFiles f;
    static bool made = [] {
        char templ[] = "/tmp/qv-ccitt-bench-XXXXXX";
        if (!mkdtemp(templ))
            return false;
        f.dir = templ;
        std::vector<uint8_t> page = MakePage();
        {
            std::ofstream pbm(f.dir + "/page.pbm", std::ios::binary);
            pbm << "P4\n" << PageWidth << " " << PageHeight << "\n";
            pbm.write(reinterpret_cast<const char*>(page.data()), static_cast<std::streamsize>(page.size()));
        }
        std::string cmd = "cd " + f.dir + " && convert page.pbm -compress none page.tif && "
                          "tiffcp -c g4 -r 100000 page.tif g4.tif && tiffinfo -s g4.tif > strips.txt 2>/dev/null";
        if (std::system(cmd.c_str()) != 0)
            return false;
        // "0: [offset, size]" of the single strip
        std::ifstream strips(f.dir + "/strips.txt");
        std::string line;
        long offset = -1, size = -1;
        while (std::getline(strips, line))
            if (std::sscanf(line.c_str(), " 0: [ %ld, %ld]", &offset, &size) == 2)
                break;
        std::ifstream tif(f.dir + "/g4.tif", std::ios::binary);
        std::vector<uint8_t> all((std::istreambuf_iterator<char>(tif)), std::istreambuf_iterator<char>());
        if (offset < 0 || size <= 0 || static_cast<size_t>(offset + size) > all.size())
            return false;
        f.g4.assign(all.begin() + offset, all.begin() + offset + size);
        f.ok = true;
        return true;
    }();
    (void)made;
    return f;
}

void SetRate(benchmark::State& state)
{
    state.counters["MP/s"] = benchmark::Counter(static_cast<double>(state.iterations()) * PageWidth * PageHeight / 1e6,
                                                benchmark::Counter::kIsRate);
}

void BM_CCITTG4Decode(benchmark::State& state)
{
    const PageFiles& f = Files();
    if (!f.ok) {
        state.SkipWithError("convert, tiffcp or tiffinfo missing");
        return;
    }
    // BlackIs1: ImageMagick's TIFF has 0 for black, as tiff2pdf would declare it.
    TqvCCITTStream s(new TqvMemoryStream(new TMemoryStream(f.g4), 0, 0, false, true), -1, false, false, PageWidth,
                     PageHeight, true, true, true);
    Bytes out;
    size_t expected = static_cast<size_t>((PageWidth + 7) / 8) * PageHeight;
    for (auto _ : state) {
        s.Reset();
        uint64_t n = s.Read(out, expected);
        if (n != expected)
            state.SkipWithError("short page");
        benchmark::DoNotOptimize(out.data());
    }
    SetRate(state);
}
BENCHMARK(BM_CCITTG4Decode)->Unit(benchmark::kMillisecond)->UseRealTime();

void RunTiffcp(benchmark::State& state, const char* Input)
{
    const PageFiles& f = Files();
    if (!f.ok) {
        state.SkipWithError("convert, tiffcp or tiffinfo missing");
        return;
    }
    std::string cmd = "tiffcp -c none " + f.dir + "/" + Input + " " + f.dir + "/out.tif";
    for (auto _ : state)
        if (std::system(cmd.c_str()) != 0)
            state.SkipWithError("tiffcp failed");
    SetRate(state);
}

void BM_LibtiffG4DecodeViaTiffcp(benchmark::State& state)
{
    RunTiffcp(state, "g4.tif");
}
BENCHMARK(BM_LibtiffG4DecodeViaTiffcp)->Unit(benchmark::kMillisecond)->UseRealTime();

// The same tiffcp run over the uncompressed page: process start and writing, no decoding.
void BM_TiffcpCopyUncompressed(benchmark::State& state)
{
    RunTiffcp(state, "page.tif");
}
BENCHMARK(BM_TiffcpCopyUncompressed)->Unit(benchmark::kMillisecond)->UseRealTime();

} // namespace
