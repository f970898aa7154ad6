// Megapixels per second of the DCT decoder beside the system's libjpeg on the same photographs,
// and the peak memory one decode adds (counter peak_MB: growth of the resident high-water mark).
// The images are made once from ImageMagick's built-in pictures and cached under /tmp.
#include <benchmark/benchmark.h>

#include <cstdio>
#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include <jpeglib.h>

#include "core/MemoryStream.h"
#include "filters/DCTStream.h"

using namespace qv;

namespace {

struct Photo {
    const char* Name;
    const char* Make; // shell command writing $out
};

const Photo kPhotos[] = {
    {"plasma_420", "convert -seed 7 -size 2000x1500 plasma: ppm:- | cjpeg -quality 85 -sample 2x2 > $out"},
    {"rose_422", "convert rose: -resize 2000x1500! -sharpen 0x1 ppm:- | cjpeg -quality 90 -sample 2x1 > $out"},
    {"wizard_444", "convert wizard: -resize 2000x1500! ppm:- | cjpeg -quality 90 -sample 1x1 > $out"},
    {"logo_grey", "convert logo: -resize 2000x1500! ppm:- | cjpeg -quality 90 -grayscale > $out"},
    {"plasma_progressive", "convert -seed 7 -size 2000x1500 plasma: ppm:- | cjpeg -quality 85 -progressive > $out"},
};

const std::vector<uint8_t>& PhotoBytes(const Photo& p)
{
    static std::vector<std::vector<uint8_t>> cache(std::size(kPhotos));
    auto& bytes = cache[static_cast<size_t>(&p - kPhotos)];
    if (bytes.empty()) {
        std::string dir = "/tmp/qv-dct-bench";
        std::string path = dir + "/" + p.Name + ".jpg";
        std::ifstream probe(path, std::ios::binary);
        if (!probe) {
            std::string cmd = "mkdir -p " + dir + " && out=" + path + ".tmp && " + p.Make + " && mv " + path +
                              ".tmp " + path;
            if (std::system(cmd.c_str()) != 0)
                return bytes;
            probe.open(path, std::ios::binary);
        }
        bytes.assign(std::istreambuf_iterator<char>(probe), std::istreambuf_iterator<char>());
    }
    return bytes;
}

long StatusKB(const char* Field)
{
    std::ifstream status("/proc/self/status");
    std::string line;
    size_t n = std::strlen(Field);
    while (std::getline(status, line))
        if (line.compare(0, n, Field) == 0)
            return std::atol(line.c_str() + n);
    return -1;
}

// Resident memory one call of Decode adds at its peak, in megabytes (-1 when /proc cannot tell).
// Resetting the high-water mark needs Linux 4.0; memory freed earlier but still held by the
// allocator is reused, so the figure is a lower bound.
template <typename F>
double PeakGrowthMB(F Decode)
{
    long before = StatusKB("VmRSS:");
    {
        std::ofstream reset("/proc/self/clear_refs");
        reset << "5";
    }
    Decode();
    long peak = StatusKB("VmHWM:");
    return before < 0 || peak < 0 ? -1 : double(std::max(0L, peak - before)) / 1024.0;
}

// mode 0: GetChar per byte; mode 1: block reads
void BM_Ours(benchmark::State& state, const Photo* p, int mode)
{
    const auto& jpg = PhotoBytes(*p);
    if (jpg.empty()) {
        state.SkipWithError("cannot make the test image (ImageMagick and cjpeg needed)");
        return;
    }
    auto* mem = new TMemoryStream(jpg);
    TqvDCTStream s(new TqvMemoryStream(mem, 0, jpg.size(), true, true), true, -1);
    int64_t pixels = 0;
    Bytes block;
    {
        // measured on a decoder of its own, whose buffers are not yet made
        TqvDCTStream fresh(new TqvMemoryStream(new TMemoryStream(jpg), 0, jpg.size(), true, true), true, -1);
        state.counters["peak_MB"] = PeakGrowthMB([&] {
            fresh.Reset();
            while (fresh.Read(block, 1 << 16) > 0) {
            }
        });
    }
    for (auto _ : state) {
        s.Reset();
        uint64_t sum = 0, n = 0;
        if (mode == 0) {
            for (int c = s.GetChar(); c >= 0; c = s.GetChar()) {
                sum += static_cast<unsigned>(c);
                ++n;
            }
        } else {
            for (uint64_t got; (got = s.Read(block, 1 << 16)) > 0;) {
                sum += block[0];
                n += got;
            }
        }
        benchmark::DoNotOptimize(sum);
        pixels += int64_t(s.Decoder()->GetWidth()) * s.Decoder()->GetHeight();
        if (n == 0)
            state.SkipWithError("decoded nothing");
    }
    state.counters["Mpix/s"] = benchmark::Counter(double(pixels) / 1e6, benchmark::Counter::kIsRate);
}

void BM_LibJpeg(benchmark::State& state, const Photo* p)
{
    const auto& jpg = PhotoBytes(*p);
    if (jpg.empty()) {
        state.SkipWithError("cannot make the test image (ImageMagick and cjpeg needed)");
        return;
    }
    int64_t pixels = 0;
    std::vector<uint8_t> row;
    auto decode = [&] {
        jpeg_decompress_struct cinfo;
        jpeg_error_mgr jerr;
        cinfo.err = jpeg_std_error(&jerr);
        jpeg_create_decompress(&cinfo);
        jpeg_mem_src(&cinfo, jpg.data(), static_cast<unsigned long>(jpg.size()));
        jpeg_read_header(&cinfo, TRUE);
        cinfo.dct_method = JDCT_ISLOW;
        cinfo.do_fancy_upsampling = FALSE;
        jpeg_start_decompress(&cinfo);
        row.resize(size_t(cinfo.output_width) * cinfo.output_components);
        JSAMPROW rows[1] = {row.data()};
        uint64_t sum = 0;
        while (cinfo.output_scanline < cinfo.output_height) {
            jpeg_read_scanlines(&cinfo, rows, 1);
            sum += row[0];
        }
        benchmark::DoNotOptimize(sum);
        pixels += int64_t(cinfo.output_width) * cinfo.output_height;
        jpeg_finish_decompress(&cinfo);
        jpeg_destroy_decompress(&cinfo);
    };
    state.counters["peak_MB"] = PeakGrowthMB(decode);
    pixels = 0;
    for (auto _ : state)
        decode();
    state.counters["Mpix/s"] = benchmark::Counter(double(pixels) / 1e6, benchmark::Counter::kIsRate);
}

int Register()
{
    for (const Photo& p : kPhotos) {
        benchmark::RegisterBenchmark((std::string("DCT/ours_getchar/") + p.Name).c_str(), BM_Ours, &p, 0)
            ->Unit(benchmark::kMillisecond);
        benchmark::RegisterBenchmark((std::string("DCT/ours_read/") + p.Name).c_str(), BM_Ours, &p, 1)
            ->Unit(benchmark::kMillisecond);
        benchmark::RegisterBenchmark((std::string("DCT/libjpeg/") + p.Name).c_str(), BM_LibJpeg, &p)
            ->Unit(benchmark::kMillisecond);
    }
    return 0;
}
const int kRegistered = Register();

} // namespace
