// Page 1 at 150 dpi of the 40 largest corpus files, drawn by pdfrender and by mutool draw, a
// process per file, the two in turn, three rounds: wall-time ratio and peak memory, and the
// start-up cost (an empty page) apart; the pages of a test fixture whose image data runs out;
// hostile chains of nested forms; pages whose cost is in their text (a glyph table, words
// flooding past a clip). pdfrender
// is found through QV_PDFRENDER, else beside the benchmark in a build with tests (../tests/pdfrender).
#include <benchmark/benchmark.h>

#include <algorithm>
#include <cstdlib>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include "bench/ChildProcess.h"
#include "tests/support/CorpusManifest.h"
#include "tests/support/PdfFixtures.h"

namespace {

using TRun = qvbench::TChildRun;
using qvbench::Which;

TRun Spawn(const std::vector<std::string>& Args)
{
    return qvbench::RunChild(Args);
}

// Runs of pdfrender and mutool side by side: wall time per benchmark round, their ratio, and the
// peak memory of the largest run of each.
struct TTally {
    double Ours = 0, Mutool = 0;
    long OursPeak = 0, MutoolPeak = 0;
    void Add(const TRun& A, const TRun& B)
    {
        Ours += A.Seconds, Mutool += B.Seconds;
        OursPeak = std::max(OursPeak, A.PeakKiB), MutoolPeak = std::max(MutoolPeak, B.PeakKiB);
    }
    void Report(benchmark::State& State) const
    {
        const double rounds = double(State.iterations());
        State.counters["ours_s_per_round"] = Ours / rounds;
        State.counters["mutool_s_per_round"] = Mutool / rounds;
        State.counters["wall_ratio"] = Mutool > 0 ? Ours / Mutool : 0;
        State.counters["ours_peak_MiB"] = double(OursPeak) / 1024;
        State.counters["mutool_peak_MiB"] = double(MutoolPeak) / 1024;
    }
};

std::string RendererPath()
{
    return qvbench::OurTool("QV_PDFRENDER", "pdfrender");
}

// The 40 largest files that need no password.
std::vector<std::string> LargestFiles()
{
    std::vector<std::pair<long long, std::string>> sized;
    std::ifstream manifest(std::string(QV_CORPUS_DIR) + "/MANIFEST.tsv");
    std::string line;
    std::getline(manifest, line);
    while (std::getline(manifest, line)) {
        std::vector<std::string> cells;
        size_t from = 0;
        for (size_t tab; (tab = line.find('\t', from)) != std::string::npos; from = tab + 1)
            cells.push_back(line.substr(from, tab - from));
        cells.push_back(line.substr(from));
        if (cells.size() < 3 || cells[0].rfind("files/", 0) != 0 || cells[2].find("encrypt") != std::string::npos)
            continue;
        sized.emplace_back(std::atoll(cells[1].c_str()), std::string(QV_CORPUS_DIR) + "/" + cells[0]);
    }
    std::sort(sized.rbegin(), sized.rend());
    std::vector<std::string> out;
    for (size_t i = 0; i < sized.size() && i < 40; ++i)
        out.push_back(sized[i].second);
    return out;
}

std::string EmptyPage()
{
    const std::string path = "/tmp/qv-render-bench-empty.pdf";
    const std::string pdf = "%PDF-1.4\n1 0 obj << /Type /Catalog /Pages 2 0 R >> endobj\n"
                            "2 0 obj << /Type /Pages /Kids [3 0 R] /Count 1 >> endobj\n"
                            "3 0 obj << /Type /Page /Parent 2 0 R /MediaBox [0 0 612 792] >> endobj\n"
                            "trailer << /Root 1 0 R >>\n%%EOF\n";
    std::ofstream(path) << pdf;
    return path;
}

void BM_RenderLargestPagesAgainstMutool(benchmark::State& state)
{
    const std::string ours = RendererPath(), mutool = Which("mutool");
    const std::vector<std::string> files = LargestFiles();
    if (access(ours.c_str(), X_OK) != 0 || mutool.empty() || files.empty()) {
        state.SkipWithError("pdfrender, mutool or the corpus missing");
        return;
    }
    const std::string out = "/tmp/qv-render-bench.png";
    auto oursArgs = [&](const std::string& F) {
        return std::vector<std::string>{ours, "--dpi", "150", "--page", "1", F, out};
    };
    auto mutoolArgs = [&](const std::string& F) {
        return std::vector<std::string>{mutool, "draw", "-q", "-r", "150", "-o", out, F, "1"};
    };
    TTally tally;
    for (auto _ : state)
        for (const std::string& f : files)
            tally.Add(Spawn(oursArgs(f)), Spawn(mutoolArgs(f)));
    const std::string empty = EmptyPage();
    double oursStart = 0, mutoolStart = 0;
    for (int i = 0; i < 5; ++i) {
        oursStart += Spawn(oursArgs(empty)).Seconds / 5;
        mutoolStart += Spawn(mutoolArgs(empty)).Seconds / 5;
    }
    tally.Report(state);
    state.counters["files"] = double(files.size());
    state.counters["ours_startup_ms"] = 1000 * oursStart;
    state.counters["mutool_startup_ms"] = 1000 * mutoolStart;
}
BENCHMARK(BM_RenderLargestPagesAgainstMutool)->Iterations(3)->Repetitions(1)->Unit(benchmark::kSecond)->UseRealTime();

// Page 1 of two form-heavy files, annotations drawn, beside mutool draw (which draws them too).
void BM_RenderAnnotatedPagesAgainstMutool(benchmark::State& state)
{
    const std::string ours = RendererPath(), mutool = Which("mutool");
    std::vector<std::string> files;
    for (const char* name : {"files/pdfjs-prefilled_f1040.pdf", "files/qpdf-fields-two-pages.pdf"})
        if (const std::string path = std::string(QV_CORPUS_DIR) + "/" + name; access(path.c_str(), R_OK) == 0)
            files.push_back(path);
    if (access(ours.c_str(), X_OK) != 0 || mutool.empty() || files.empty()) {
        state.SkipWithError("pdfrender, mutool or the files missing");
        return;
    }
    const std::string out = "/tmp/qv-render-bench-annots.png";
    double oursTime = 0, mutoolTime = 0;
    for (auto _ : state)
        for (const std::string& f : files) {
            oursTime += Spawn({ours, "--dpi", "150", "--page", "1", f, out}).Seconds;
            mutoolTime += Spawn({mutool, "draw", "-q", "-r", "150", "-o", out, f, "1"}).Seconds;
        }
    const double rounds = double(state.iterations());
    state.counters["files"] = double(files.size());
    state.counters["ours_s_per_round"] = oursTime / rounds;
    state.counters["mutool_s_per_round"] = mutoolTime / rounds;
    state.counters["wall_ratio"] = mutoolTime > 0 ? oursTime / mutoolTime : 0;
}
BENCHMARK(BM_RenderAnnotatedPagesAgainstMutool)->Iterations(5)->Repetitions(1)->Unit(benchmark::kSecond)->UseRealTime();

// The three pages of a file whose one image, declared 7300 x 7600, holds 4 bytes of data: drawn by
// pdfrender in one process (--to 3) and by mutool draw in one, in turn, three rounds: the wall
// time and peak memory of each.
void BM_RenderImageDataRunsOutAgainstMutool(benchmark::State& state)
{
    const std::string ours = RendererPath(), mutool = Which("mutool");
    const std::string file = std::string(QV_DATA_DIR) + "/image-data-runs-out.pdf";
    if (access(ours.c_str(), X_OK) != 0 || mutool.empty() || access(file.c_str(), R_OK) != 0) {
        state.SkipWithError("pdfrender, mutool or the file missing");
        return;
    }
    TTally tally;
    for (auto _ : state)
        tally.Add(Spawn({ours, "--dpi", "72", "--page", "1", "--to", "3", file, "/tmp/qv-bench-runs-out.png"}),
                  Spawn({mutool, "draw", "-q", "-r", "72", "-o", "/tmp/qv-bench-runs-out-%d.png", file, "1-3"}));
    tally.Report(state);
}
BENCHMARK(BM_RenderImageDataRunsOutAgainstMutool)
    ->Iterations(3)
    ->Repetitions(1)
    ->Unit(benchmark::kSecond)
    ->UseRealTime();

// A chain of Depth forms, each drawing the next Copies times, the innermost a square; written
// as Path.
std::string FormChainFile(const std::string& Path, int Depth, int Copies)
{
    std::vector<std::string> objects = {"<< /Type /Catalog /Pages 2 0 R >>", "<< /Type /Pages /Kids [3 0 R] /Count 1 >>",
                                        "<< /Type /Page /Parent 2 0 R /MediaBox [0 0 200 200] /Resources << /XObject "
                                        "<< /X 5 0 R >> >> /Contents 4 0 R >>",
                                        "<< /Length 8 >>\nstream\nq /X Do Q\nendstream"};
    for (int i = 0; i < Depth; ++i) {
        std::string content;
        for (int k = 0; k < Copies && i + 1 < Depth; ++k)
            content += "q 0.5 0 0 0.5 50 50 cm /X Do Q ";
        content += i + 1 < Depth ? "0 0 1 rg 0 0 10 10 re f" : "0 1 0 rg 50 50 100 100 re f";
        objects.push_back("<< /Type /XObject /Subtype /Form /BBox [0 0 200 200] /Resources << /XObject << /X " +
                          std::to_string(6 + i) + " 0 R >> >> /Length " + std::to_string(content.size()) +
                          " >>\nstream\n" + content + "\nendstream");
    }
    std::ofstream(Path, std::ios::binary) << qvtest::PdfOfObjects(objects);
    return Path;
}

// Hostile chains of forms, drawn by pdfrender and by mutool draw in turn, three rounds: 10,000
// forms each drawing the next (drawn to the nesting cap), and 100 each drawing the next twice (the
// page's run budget ends them). The wall time and peak memory of each. mutool does not end the
// doubling chain by itself, so each of its runs is stopped after 30 s (and counted).
void BM_RenderDeepFormChainsAgainstMutool(benchmark::State& state)
{
    const std::string ours = RendererPath(), mutool = Which("mutool"), timeout = Which("timeout");
    if (access(ours.c_str(), X_OK) != 0 || mutool.empty() || timeout.empty()) {
        state.SkipWithError("pdfrender, mutool or timeout missing");
        return;
    }
    const std::string files[] = {FormChainFile("/tmp/qv-bench-chain-10000.pdf", 10000, 1),
                                 FormChainFile("/tmp/qv-bench-chain-doubling.pdf", 100, 2)};
    TTally tally;
    int mutoolStopped = 0;
    for (auto _ : state)
        for (const std::string& file : files) {
            const TRun b = Spawn({timeout, "30", mutool, "draw", "-q", "-r", "72", "-o",
                                  "/tmp/qv-bench-chain-mutool.png", file, "1"});
            mutoolStopped += b.Seconds >= 30 ? 1 : 0;
            tally.Add(Spawn({ours, "--dpi", "72", file, "/tmp/qv-bench-chain.png"}), b);
        }
    tally.Report(state);
    state.counters["mutool_runs_stopped"] = mutoolStopped;
}
BENCHMARK(BM_RenderDeepFormChainsAgainstMutool)->Iterations(3)->Repetitions(1)->Unit(benchmark::kSecond)->UseRealTime();

// The glyph-table fixture with one line of its own font instead of its table: the fixture's
// objects (1 to 8, in order) with the content stream, object 4, replaced.
std::string OneLineOfGlyphTable(const std::string& Table, const std::string& Path)
{
    std::ifstream in(Table, std::ios::binary);
    const std::string pdf((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    std::vector<std::string> objects;
    for (int n = 1; n <= 8; ++n) {
        const std::string head = std::to_string(n) + " 0 obj\n";
        const size_t at = pdf.find("\n" + head);
        const size_t from = at == std::string::npos ? at : at + 1 + head.size();
        const size_t to = from == std::string::npos ? from : n < 8 ? pdf.find("\nendobj\n", from) : pdf.rfind("\nendobj\n");
        if (to == std::string::npos || to < from)
            return {};
        objects.push_back(pdf.substr(from, to - from));
    }
    const std::string line = "BT /F1 18.75 Tf 1 0 0 1 2 2970 Tm <002b0048004f004f0052000300ea0052005500500036> Tj ET";
    objects[3] = "<< /Length " + std::to_string(line.size()) + " >>\nstream\n" + line + "\nendstream";
    std::ofstream(Path, std::ios::binary) << qvtest::PdfOfObjects(objects);
    return Path;
}

// One line of Helvetica on a letter page.
std::string OneLineOfHelvetica(const std::string& Path)
{
    const std::string line = "BT /F1 14 Tf 10 770 Td (Hello world, one line of text on a page.) Tj ET";
    std::ofstream(Path, std::ios::binary) << qvtest::PdfOfObjects(
        {"<< /Type /Catalog /Pages 2 0 R >>", "<< /Type /Pages /Kids [3 0 R] /Count 1 >>",
         "<< /Type /Page /Parent 2 0 R /MediaBox [0 0 612 792] /Resources << /Font << /F1 5 0 R >> >> "
         "/Contents 4 0 R >>",
         "<< /Length " + std::to_string(line.size()) + " >>\nstream\n" + line + "\nendstream",
         "<< /Type /Font /Subtype /Type1 /BaseFont /Helvetica /Encoding /WinAnsiEncoding >>"});
    return Path;
}

// Pages whose cost is in their text: a table of 62,520 glyphs (6,252 glyphs of one embedded
// font, each shown ten times) at 10 and 72 dpi, and 24,000 words clipped to a box that shows a
// few hundred of them, at 72 dpi. Each is drawn by pdfrender and by mutool draw in turn, three
// rounds, beside a one-line page in the same font at the same resolution: the wall time of each
// and how far its peak memory grows over the one-line page's.
void BM_RenderTextHeavyPagesAgainstMutool(benchmark::State& state)
{
    const std::string ours = RendererPath(), mutool = Which("mutool");
    const std::string table = std::string(QV_DATA_DIR) + "/glyph-table-page.pdf";
    const std::string flood = std::string(QV_DATA_DIR) + "/clipped-text-flood.pdf";
    const std::string tableLine = OneLineOfGlyphTable(table, "/tmp/qv-bench-glyph-table-line.pdf");
    const std::string floodLine = OneLineOfHelvetica("/tmp/qv-bench-helvetica-line.pdf");
    if (access(ours.c_str(), X_OK) != 0 || mutool.empty() || access(flood.c_str(), R_OK) != 0 || tableLine.empty()) {
        state.SkipWithError("pdfrender, mutool or the files missing");
        return;
    }
    struct TCase {
        const char* Name;
        std::string File, OneLine;
        const char* Dpi;
        TTally Page, Line;
    };
    std::vector<TCase> cases = {{"glyphs10", table, tableLine, "10", {}, {}},
                                {"glyphs72", table, tableLine, "72", {}, {}},
                                {"flood72", flood, floodLine, "72", {}, {}}};
    auto run = [&](const std::string& File, const char* Dpi, TTally& Tally) {
        Tally.Add(Spawn({ours, "--dpi", Dpi, File, "/tmp/qv-bench-text.png"}),
                  Spawn({mutool, "draw", "-q", "-r", Dpi, "-o", "/tmp/qv-bench-text-mutool.png", File, "1"}));
    };
    for (auto _ : state)
        for (TCase& c : cases) {
            run(c.File, c.Dpi, c.Page);
            run(c.OneLine, c.Dpi, c.Line);
        }
    const double rounds = double(state.iterations());
    for (const TCase& c : cases) {
        const std::string n = c.Name;
        state.counters[n + "_ours_s"] = c.Page.Ours / rounds;
        state.counters[n + "_mutool_s"] = c.Page.Mutool / rounds;
        state.counters[n + "_ours_peak_MiB"] = double(c.Page.OursPeak) / 1024;
        state.counters[n + "_mutool_peak_MiB"] = double(c.Page.MutoolPeak) / 1024;
        state.counters[n + "_ours_growth_MiB"] = double(c.Page.OursPeak - c.Line.OursPeak) / 1024;
        state.counters[n + "_mutool_growth_MiB"] = double(c.Page.MutoolPeak - c.Line.MutoolPeak) / 1024;
    }
}
BENCHMARK(BM_RenderTextHeavyPagesAgainstMutool)->Iterations(3)->Repetitions(1)->Unit(benchmark::kSecond)->UseRealTime();

} // namespace
