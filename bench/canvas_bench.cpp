// Text and a rectangle written onto every page of a document of 200 or 2,000 pages, in time per
// page (a flat figure means the cost does not grow with the document), beside "qpdf --overlay"
// putting a one-page drawing onto the same pages (process start and file writing included).
// Shaped text is timed with the save, where its one composite font gets its widths and subset.
#include <benchmark/benchmark.h>

#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <string>
#include <unistd.h>
#include <vector>

#include "core/PDDocument.h"
#include "fonts/qvFont.h"
#include "graphics/PDPage.h"
#include "platform/base/RtlStreams.h"

using namespace qv;

namespace {

std::string PdfOfPages(int Pages)
{
    std::vector<std::string> objects = {"<< /Type /Catalog /Pages 2 0 R >>", ""};
    std::string kids;
    for (int i = 0; i < Pages; ++i) {
        const int page = 3 + 2 * i;
        kids += std::to_string(page) + " 0 R ";
        objects.push_back("<< /Type /Page /Parent 2 0 R /MediaBox [0 0 612 792] /Resources << >> /Contents " +
                          std::to_string(page + 1) + " 0 R >>");
        objects.push_back("<< /Length 12 >>\nstream\n0 0 10 10 re\nendstream");
    }
    objects[1] = "<< /Type /Pages /Kids [" + kids + "] /Count " + std::to_string(Pages) + " >>";
    std::string pdf = "%PDF-1.4\n";
    std::vector<size_t> offsets;
    for (size_t i = 0; i < objects.size(); ++i) {
        offsets.push_back(pdf.size());
        pdf += std::to_string(i + 1) + " 0 obj\n" + objects[i] + "\nendobj\n";
    }
    const size_t xref = pdf.size();
    pdf += "xref\n0 " + std::to_string(objects.size() + 1) + "\n0000000000 65535 f \n";
    for (size_t off : offsets) {
        char line[24];
        std::snprintf(line, sizeof line, "%010zu 00000 n \n", off);
        pdf += line;
    }
    return pdf + "trailer\n<< /Size " + std::to_string(objects.size() + 1) + " /Root 1 0 R >>\nstartxref\n" +
           std::to_string(xref) + "\n%%EOF\n";
}

void BM_TextOutEveryPage(benchmark::State& State)
{
    const int pages = int(State.range(0));
    const std::string pdf = PdfOfPages(pages);
    const TqvFont font("Helvetica", 12, {fsUnderline}, RGBToColor(200, 0, 0));
    const TBrush brush{RGBToColor(0, 0, 255), bsSolid};
    for (auto _ : State) {
        State.PauseTiming();
        TqvPDDocument doc;
        doc.LoadDocument(new TMemoryStream(std::vector<uint8_t>(pdf.begin(), pdf.end())), false, true);
        State.ResumeTiming();
        for (int n = 1; n <= pages; ++n) {
            TqvPDPage* page = doc.GetPage(n);
            page->TextOut(u"Page text", font, 72, 72, wmHorizontal, 0);
            page->DrawRectangle(72, 100, 200, 150, nullptr, &brush, 50, 50);
        }
    }
    State.counters["s/page"] = benchmark::Counter(double(State.iterations()) * pages,
                                                  benchmark::Counter::kIsRate | benchmark::Counter::kInvert);
}
BENCHMARK(BM_TextOutEveryPage)->Arg(200)->Arg(2000)->Unit(benchmark::kMillisecond)->UseRealTime();

void BM_UniCodeTextOutEveryPage(benchmark::State& State)
{
    const int pages = int(State.range(0));
    const std::string pdf = PdfOfPages(pages);
    for (auto _ : State) {
        State.PauseTiming();
        TqvPDDocument doc;
        doc.LoadDocument(new TMemoryStream(std::vector<uint8_t>(pdf.begin(), pdf.end())), false, true);
        State.ResumeTiming();
        for (int n = 1; n <= pages; ++n) {
            TqvFont font("Noto Sans", 12, {}, RGBToColor(200, 0, 0));
            doc.GetPage(n)->UniCodeTextOut(u"Page \u0645\u0631\u062D\u0628\u0627 " + std::u16string(1, char16_t(u'0' + n % 10)),
                                           font, 72, 72, wmHorizontal, 0);
        }
        TMemoryStream out;
        TqvPDSaveFlags flags;
        flags.Full = true;
        doc.SaveDocument(&out, flags);
        benchmark::DoNotOptimize(out.GetSize());
    }
    State.counters["s/page"] = benchmark::Counter(double(State.iterations()) * pages,
                                                  benchmark::Counter::kIsRate | benchmark::Counter::kInvert);
}
BENCHMARK(BM_UniCodeTextOutEveryPage)->Arg(200)->Arg(2000)->Unit(benchmark::kMillisecond)->UseRealTime();

void BM_QpdfOverlayEveryPage(benchmark::State& State)
{
    const int pages = int(State.range(0));
    char templ[] = "/tmp/qv-canvas-bench-XXXXXX";
    if (!mkdtemp(templ)) {
        State.SkipWithError("no temporary folder");
        return;
    }
    const std::string dir = templ;
    std::ofstream(dir + "/in.pdf", std::ios::binary) << PdfOfPages(pages);
    std::ofstream(dir + "/over.pdf", std::ios::binary) << PdfOfPages(1);
    const std::string cmd = "qpdf '" + dir + "/in.pdf' --overlay '" + dir + "/over.pdf' --repeat=1 -- '" + dir +
                            "/out.pdf'";
    for (auto _ : State)
        if (std::system(cmd.c_str()) != 0)
            State.SkipWithError("qpdf failed");
    std::system(("rm -rf '" + dir + "'").c_str());
    State.counters["s/page"] = benchmark::Counter(double(State.iterations()) * pages,
                                                  benchmark::Counter::kIsRate | benchmark::Counter::kInvert);
}
BENCHMARK(BM_QpdfOverlayEveryPage)->Arg(200)->Arg(2000)->Unit(benchmark::kMillisecond)->UseRealTime();

} // namespace
