// Page 1 at 150 dpi of the 40 largest corpus files, drawn by pdfrender and by mutool draw, a
// process per file, the two in turn, three rounds: wall-time ratio and peak memory, and the
// start-up cost (an empty page) apart; the pages of a test fixture whose image data runs out;
// hostile chains of nested forms; pages whose cost is in their text (a glyph table, words
// flooding past a clip); pages of a few ideographs in embedded CJK fonts of growing size. pdfrender
// is found through QV_PDFRENDER, else beside the benchmark in a build with tests (../tests/pdfrender).
#include <benchmark/benchmark.h>

#include <algorithm>
#include <cstdlib>
#include <cstdio>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include <zlib.h>

#include "bench/ChildProcess.h"
#include "fonts/OTFHandler.h"
#include "platform/base/FontSubset.h"
#include "platform/base/RtlStreams.h"
#include "platform/base/Shaper.h"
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

// The installed CJK collection; its faces hold CID-keyed CFF outlines.
const char* const kCJKCollection = "/usr/share/fonts/opentype/noto/NotoSansCJK-Regular.ttc";

// A face of the collection cut to the glyphs of Text and the first ideographs after U+4E00, Glyphs
// in all, as an OpenType program (its CFF keeps the face's CIDs); Codes shows Text through
// Identity-H. Empty when the face is not installed.
struct TCJKSubset {
    std::string Program, Codes;
};

TCJKSubset CJKSubset(int Face, size_t Glyphs, const std::u32string& Text)
{
    TCJKSubset out;
    std::FILE* f = std::fopen(kCJKCollection, "rb");
    if (!f)
        return out;
    std::vector<uint8_t> face;
    uint8_t buf[1 << 16];
    for (size_t n; (n = std::fread(buf, 1, sizeof buf, f)) > 0;)
        face.insert(face.end(), buf, buf + n);
    std::fclose(f);
    const qv::ShaperFace shaper{kCJKCollection, Face};
    std::vector<uint32_t> gids;
    for (char32_t c : Text)
        gids.push_back(qv::FaceGlyphOf(shaper, c));
    for (char32_t c = 0x4E00; gids.size() < Glyphs && c < 0xA000; ++c)
        if (const uint32_t g = qv::FaceGlyphOf(shaper, c))
            gids.push_back(g);
    std::vector<uint32_t> sorted = gids;
    std::sort(sorted.begin(), sorted.end());
    sorted.erase(std::unique(sorted.begin(), sorted.end()), sorted.end());
    const std::vector<uint8_t> program = qv::SubsetFace(face, Face, &sorted, false);
    // The subset numbers the glyphs in the order of their old ids; its charset gives their CIDs.
    qv::TMemoryStream stream(qv::Bytes(program.begin(), program.end()));
    qv::TqvOTFHandler handler;
    if (!handler.Check(&stream) || !handler.GetCFFHandler() || !handler.GetCFFHandler()->FirstLayout())
        return out;
    const qv::TqvCFFDataLayout& layout = *handler.GetCFFHandler()->FirstLayout();
    for (size_t i = 0; i < Text.size(); ++i) {
        const size_t at = size_t(std::lower_bound(sorted.begin(), sorted.end(), gids[i]) - sorted.begin());
        char hex[8];
        std::snprintf(hex, sizeof hex, "%04X", at < layout.FGlyphKeys.size() ? layout.FGlyphKeys[at] & 0xFFFF : 0);
        out.Codes += hex;
    }
    out.Program.assign(program.begin(), program.end());
    return out;
}

std::string FlateStream(const std::string& Entries, const std::string& Data)
{
    uLongf size = compressBound(uLong(Data.size()));
    std::string z(size, '\0');
    compress2(reinterpret_cast<Bytef*>(z.data()), &size, reinterpret_cast<const Bytef*>(Data.data()), uLong(Data.size()), 6);
    z.resize(size);
    return "<< " + Entries + " /Filter /FlateDecode /Length " + std::to_string(z.size()) + " >>\nstream\n" + z +
           "\nendstream";
}

// One page of two short lines of ideographs, each line in its own Type 0 font over one of
// Fonts (the same font for both when only one is given); written as Path.
std::string CJKPage(const std::string& Path, const std::vector<TCJKSubset>& Fonts)
{
    const std::string second = Fonts.size() > 1 ? "/F2" : "/F1";
    const std::string content = "BT /F1 36 Tf 20 70 Td <" + Fonts.front().Codes.substr(0, 16) + "> Tj " + second +
                                " 36 Tf 0 -45 Td <" + Fonts.back().Codes.substr(16) + "> Tj ET";
    std::string fonts;
    for (size_t i = 0; i < Fonts.size(); ++i)
        fonts += "/F" + std::to_string(i + 1) + " " + std::to_string(5 + 4 * i) + " 0 R ";
    std::vector<std::string> objects = {
        "<< /Type /Catalog /Pages 2 0 R >>", "<< /Type /Pages /Kids [3 0 R] /Count 1 >>",
        "<< /Type /Page /Parent 2 0 R /MediaBox [0 0 400 120] /Resources << /Font << " + fonts +
            ">> >> /Contents 4 0 R >>",
        FlateStream("", content)};
    // Each font takes four objects: the Type 0 font, its CIDFont, the descriptor and the program.
    for (size_t i = 0; i < Fonts.size(); ++i) {
        const auto ref = [&](size_t k) { return std::to_string(5 + 4 * i + k) + " 0 R"; };
        objects.push_back("<< /Type /Font /Subtype /Type0 /BaseFont /NotoSansCJK /Encoding /Identity-H "
                          "/DescendantFonts [" + ref(1) + "] >>");
        objects.push_back("<< /Type /Font /Subtype /CIDFontType0 /BaseFont /NotoSansCJK /CIDSystemInfo << /Registry "
                          "(Adobe) /Ordering (Identity) /Supplement 0 >> /FontDescriptor " + ref(2) + " /DW 1000 >>");
        objects.push_back("<< /Type /FontDescriptor /FontName /NotoSansCJK /Flags 4 /FontBBox [-1000 -500 3000 1500] "
                          "/ItalicAngle 0 /Ascent 880 /Descent -120 /CapHeight 700 /StemV 80 /FontFile3 " + ref(3) +
                          " >>");
        objects.push_back(FlateStream("/Subtype /OpenType", Fonts[i].Program));
    }
    std::ofstream(Path, std::ios::binary) << qvtest::PdfOfObjects(objects);
    return Path;
}

// Pages of eight ideographs in embedded CJK fonts (CID-keyed CFF in OpenType, Flate-compressed)
// of 300, 3,000 and 12,000 glyphs, and a page of two lines in two fonts of two faces, 3,000 glyphs
// each: drawn by pdfrender and by mutool draw in turn at 150 dpi, three rounds. The cost should
// follow the glyphs drawn, not the size of the fonts. For each page the wall and processor time
// of both and their ratios, also with each tool's start-up (an empty page of the same size, five
// runs) taken off.
void BM_RenderBigEmbeddedCJKFontsAgainstMutool(benchmark::State& state)
{
    const std::string ours = RendererPath(), mutool = Which("mutool");
    const std::u32string text = U"漢字測試中文文字";
    struct TCase {
        std::string Name, File;
        double Ours = 0, Mutool = 0, OursCpu = 0, MutoolCpu = 0;
    };
    std::vector<TCase> cases;
    for (size_t glyphs : {300, 3000, 12000}) {
        const TCJKSubset font = CJKSubset(2, glyphs, text);
        if (font.Program.empty())
            break;
        const std::string name = "cjk" + std::to_string(glyphs);
        cases.push_back({name, CJKPage("/tmp/qv-bench-" + name + ".pdf", {font})});
    }
    const TCJKSubset sc = CJKSubset(2, 3000, text), jp = CJKSubset(0, 3000, text);
    if (!sc.Program.empty() && !jp.Program.empty())
        cases.push_back({"twofonts", CJKPage("/tmp/qv-bench-cjk-two-fonts.pdf", {sc, jp})});
    if (access(ours.c_str(), X_OK) != 0 || mutool.empty() || cases.size() < 4) {
        state.SkipWithError("pdfrender, mutool or the CJK collection missing");
        return;
    }
    auto oursArgs = [&](const std::string& F) {
        return std::vector<std::string>{ours, "--dpi", "150", F, "/tmp/qv-bench-cjk.png"};
    };
    auto mutoolArgs = [&](const std::string& F) {
        return std::vector<std::string>{mutool, "draw", "-q", "-r", "150", "-o", "/tmp/qv-bench-cjk-mutool.png", F, "1"};
    };
    for (auto _ : state)
        for (TCase& c : cases) {
            const TRun a = Spawn(oursArgs(c.File)), b = Spawn(mutoolArgs(c.File));
            c.Ours += a.Seconds, c.OursCpu += a.Cpu, c.Mutool += b.Seconds, c.MutoolCpu += b.Cpu;
        }
    // An empty page of the same size: the start-up and the picture's writing.
    const std::string empty = "/tmp/qv-bench-cjk-empty.pdf";
    std::ofstream(empty, std::ios::binary) << qvtest::PdfOfObjects(
        {"<< /Type /Catalog /Pages 2 0 R >>", "<< /Type /Pages /Kids [3 0 R] /Count 1 >>",
         "<< /Type /Page /Parent 2 0 R /MediaBox [0 0 400 120] >>"});
    double oursStart = 0, mutoolStart = 0, oursStartCpu = 0, mutoolStartCpu = 0;
    for (int i = 0; i < 5; ++i) {
        const TRun a = Spawn(oursArgs(empty)), b = Spawn(mutoolArgs(empty));
        oursStart += a.Seconds / 5, oursStartCpu += a.Cpu / 5, mutoolStart += b.Seconds / 5, mutoolStartCpu += b.Cpu / 5;
    }
    // Loading alone: each program started with nothing to do (ours prints its usage). What the two
    // load is most of the difference on an empty page.
    double oursLoadCpu = 0, mutoolLoadCpu = 0;
    for (int i = 0; i < 5; ++i) {
        oursLoadCpu += Spawn({ours}).Cpu / 5;
        mutoolLoadCpu += Spawn({mutool, "-v"}).Cpu / 5;
    }
    const double rounds = double(state.iterations());
    auto ratio = [](double A, double B) { return B > 0 ? A / B : 0; };
    for (const TCase& c : cases) {
        const std::string& n = c.Name;
        const double o = c.Ours / rounds, m = c.Mutool / rounds, oc = c.OursCpu / rounds, mc = c.MutoolCpu / rounds;
        state.counters[n + "_ours_s"] = o;
        state.counters[n + "_mutool_s"] = m;
        state.counters[n + "_wall_ratio"] = ratio(o, m);
        state.counters[n + "_cpu_ratio"] = ratio(oc, mc);
        state.counters[n + "_net_wall_ratio"] = ratio(o - oursStart, m - mutoolStart);
        state.counters[n + "_net_cpu_ratio"] = ratio(oc - oursStartCpu, mc - mutoolStartCpu);
    }
    state.counters["ours_startup_ms"] = 1000 * oursStart;
    state.counters["mutool_startup_ms"] = 1000 * mutoolStart;
    state.counters["ours_startup_cpu_ms"] = 1000 * oursStartCpu;
    state.counters["mutool_startup_cpu_ms"] = 1000 * mutoolStartCpu;
    state.counters["ours_load_cpu_ms"] = 1000 * oursLoadCpu;
    state.counters["mutool_load_cpu_ms"] = 1000 * mutoolLoadCpu;
}
BENCHMARK(BM_RenderBigEmbeddedCJKFontsAgainstMutool)
    ->Iterations(3)
    ->Repetitions(1)
    ->Unit(benchmark::kSecond)
    ->UseRealTime();

} // namespace
