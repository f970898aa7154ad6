// A letter page of 300 shapes painted with one axial shading pattern, recorded by the raster
// device at 150 dpi and played onto an image of the page, for three kinds of shape: slanted
// quadrilaterals and wide strokes (each painted through a mask of its own smoothed coverage) and
// rectangles along the pixel grid (through a clip). Counters: milliseconds to record and to play
// one page, and the record's size; beside them mutool draw of the same page at the same
// resolution, a process per page, and its start-up (an empty page) apart.
#include <benchmark/benchmark.h>

#include <QImage>
#include <QPainter>

#include <chrono>
#include <cstdlib>
#include <cstdio>
#include <fstream>
#include <memory>
#include <string>
#include <vector>

#include "core/PDDocument.h"
#include "graphics/PDImageDevice.h"
#include "graphics/PDPage.h"
#include "platform/base/RtlStreams.h"
#include "platform/qt/GPGraphics.h"
#include "tests/support/PdfFixtures.h"

using namespace qv;

namespace {

std::string StreamObject(const std::string& Data)
{
    return "<< /Length " + std::to_string(Data.size()) + " >>\nstream\n" + Data + "\nendstream";
}

// Shape kind 0: quadrilaterals, 1: strokes, 2: rectangles; a grid of 15 × 20.
std::string PagePdf(const std::string& Content, const std::string& Resources)
{
    const std::vector<std::string> objects = {
        "<< /Type /Catalog /Pages 2 0 R >>",
        "<< /Type /Pages /Kids [3 0 R] /Count 1 >>",
        "<< /Type /Page /Parent 2 0 R /MediaBox [0 0 612 792] /Resources " + Resources + " /Contents 4 0 R >>",
        StreamObject(Content),
        "<< /PatternType 2 /Shading << /ShadingType 2 /ColorSpace /DeviceRGB /Coords [0 0 612 792] /Function << "
        "/FunctionType 2 /Domain [0 1] /C0 [0 0.9 0.1] /C1 [0.1 0 0.8] /N 1 >> >> >>",
    };
    return qvtest::PdfOfObjects(objects);
}

// Seconds per run of mutool draw on page 1 of File at 150 dpi (Runs runs); -1 without mutool.
double MutoolSeconds(const std::string& File, int Runs)
{
    if (std::system("command -v mutool >/dev/null 2>&1") != 0)
        return -1;
    const std::string cmd = "mutool draw -q -r 150 -o /tmp/qv-shading-bench-mutool.png '" + File + "' 1 >/dev/null 2>&1";
    const auto t0 = std::chrono::steady_clock::now();
    for (int i = 0; i < Runs; ++i)
        if (std::system(cmd.c_str()) != 0)
            return -1;
    return std::chrono::duration<double>(std::chrono::steady_clock::now() - t0).count() / Runs;
}

std::string ShadedPage(int Kind)
{
    std::string content = Kind == 1 ? "/Pattern CS /P SCN 6 w " : "/Pattern cs /P scn ";
    char op[160];
    for (int row = 0; row < 20; ++row)
        for (int col = 0; col < 15; ++col) {
            const double x = 16 + col * 39.3, y = 20 + row * 37.7;
            if (Kind == 0)
                std::snprintf(op, sizeof op, "%.2f %.2f m %.2f %.2f l %.2f %.2f l %.2f %.2f l f\n", x, y, x + 30, y + 6,
                              x + 26, y + 31, x + 3, y + 24);
            else if (Kind == 1)
                std::snprintf(op, sizeof op, "%.2f %.2f m %.2f %.2f l S\n", x + 3, y + 3, x + 27, y + 29);
            else
                std::snprintf(op, sizeof op, "%.2f %.2f 31.3 29.7 re f\n", x, y);
            content += op;
        }
    const std::string pdf = PagePdf(content, "<< /Pattern << /P 5 0 R >> >>");
    const std::string path = "/tmp/qv-shading-bench-" + std::to_string(Kind) + ".pdf";
    std::ofstream(path, std::ios::binary) << pdf;
    return path;
}

void BM_ShadedShapes(benchmark::State& state)
{
    const std::string file = ShadedPage(int(state.range(0)));
    TqvPDDocument doc;
    doc.LoadDocument(file);
    TqvPDPage* page = doc.GetPage(1);
    if (!page) {
        state.SkipWithError("page not loaded");
        return;
    }
    auto draw = [&](double& RecordSeconds, double& PlaySeconds, double& Bytes) {
        const auto t0 = std::chrono::steady_clock::now();
        TMemoryStream out;
        TqvPDImageDevice device(&out, true, false, false);
        page->Display(&device, 150, 150, 0, false, true, false, false);
        const auto t1 = std::chrono::steady_clock::now();
        auto record = TGPMetafile::Read(out.Data().data(), out.Data().size());
        if (!record)
            return false;
        QImage image(int(record->GetFrameWidth() + 0.5f), int(record->GetFrameHeight() + 0.5f), QImage::Format_ARGB32);
        image.fill(Qt::white);
        QPainter painter(&image);
        record->Play(painter, QRectF(0, 0, image.width(), image.height()));
        painter.end();
        benchmark::DoNotOptimize(image.constBits());
        const auto t2 = std::chrono::steady_clock::now();
        RecordSeconds += std::chrono::duration<double>(t1 - t0).count();
        PlaySeconds += std::chrono::duration<double>(t2 - t1).count();
        Bytes = double(out.Data().size());
        return true;
    };
    // One page drawn before the timing: the first drawing of a process sets up Qt's painting.
    double recordSeconds = 0, playSeconds = 0, bytes = 0;
    if (!draw(recordSeconds, playSeconds, bytes)) {
        state.SkipWithError("record refused");
        return;
    }
    recordSeconds = playSeconds = 0;
    for (auto _ : state)
        draw(recordSeconds, playSeconds, bytes);
    const double n = double(state.iterations());
    state.counters["record_ms"] = 1000 * recordSeconds / n;
    state.counters["play_ms"] = 1000 * playSeconds / n;
    state.counters["record_KiB"] = bytes / 1024;
    // The peer, a process per page: its start-up is the empty page's time.
    const std::string empty = "/tmp/qv-shading-bench-empty.pdf";
    std::ofstream(empty, std::ios::binary) << PagePdf("", "<< >>");
    const double mutool = MutoolSeconds(file, 5), mutoolStart = MutoolSeconds(empty, 5);
    if (mutool < 0 || mutoolStart < 0) {
        state.SkipWithError("mutool missing or failed");
        return;
    }
    state.counters["mutool_ms"] = 1000 * mutool;
    state.counters["mutool_startup_ms"] = 1000 * mutoolStart;
}
BENCHMARK(BM_ShadedShapes)->ArgName("kind")->Arg(0)->Arg(1)->Arg(2)->Unit(benchmark::kMillisecond)->UseRealTime();

} // namespace
