// Parsing CMaps (the embedded ones of the corpus and the large predefined files) and looking codes
// up in them; glyph-name and width lookups of the built-in tables beside them.
#include <benchmark/benchmark.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "fonts/PDAdobeGlyphList.h"
#include "fonts/PDBuiltInFontMap.h"
#include "fonts/PDCMapParser.h"

using namespace qv;
namespace fs = std::filesystem;

namespace {

Bytes ReadAll(const fs::path& Path)
{
    std::ifstream in(Path, std::ios::binary);
    return Bytes(std::istreambuf_iterator<char>(in), {});
}

// The CMap streams of the corpus: qpdf writes each file with its streams decoded, and every
// stream whose data holds "begincmap" is taken.
const std::vector<Bytes>& CorpusCMaps()
{
    static const std::vector<Bytes> cmaps = [] {
        std::vector<Bytes> out;
        const fs::path files = fs::path(QV_CORPUS_DIR) / "files";
        char dir[] = "/tmp/qv-cmap-bench-XXXXXX";
        if (!fs::is_directory(files) || !mkdtemp(dir))
            return out;
        const std::string cmd = "ls '" + files.string() + "'/*.pdf | xargs -P 8 -I{} sh -c 'qpdf --qdf "
                                "--object-streams=disable --decode-level=generalized \"{}\" \"" + dir +
                                "/$(basename \"{}\")\" >/dev/null 2>&1 || true'";
        if (std::system(cmd.c_str()) != 0)
            return out;
        for (const auto& entry : fs::directory_iterator(dir)) {
            const Bytes data = ReadAll(entry.path());
            const std::string text(data.begin(), data.end());
            size_t at = 0;
            while ((at = text.find("begincmap", at)) != std::string::npos) {
                const size_t start = text.rfind("stream", at);
                const size_t end = text.find("endstream", at);
                if (start == std::string::npos || end == std::string::npos)
                    break;
                out.emplace_back(data.begin() + static_cast<long>(start + 6), data.begin() + static_cast<long>(end));
                at = end;
            }
        }
        fs::remove_all(dir);
        return out;
    }();
    return cmaps;
}

std::string PredefinedCMap(const std::string& Name)
{
    const char* env = std::getenv("QV_CMAP_DIR");
    const fs::path dir = env ? env : "/usr/share/poppler/cMap";
    std::error_code ec;
    for (const auto& entry : fs::recursive_directory_iterator(dir, ec))
        if (entry.path().filename() == Name)
            return entry.path().string();
    return {};
}

void BM_ParseCorpusCMaps(benchmark::State& State)
{
    const auto& cmaps = CorpusCMaps();
    if (cmaps.empty()) {
        State.SkipWithError("no corpus CMaps (corpus or qpdf missing)");
        return;
    }
    int64_t bytes = 0;
    for (auto _ : State) {
        for (const auto& c : cmaps) {
            TMemoryStream s(c);
            TqvPDCMapParser p(&s);
            benchmark::DoNotOptimize(p.GetCIDCount());
            bytes += static_cast<int64_t>(c.size());
        }
    }
    State.SetBytesProcessed(bytes);
    State.counters["cmaps"] = static_cast<double>(cmaps.size());
}
BENCHMARK(BM_ParseCorpusCMaps)->Unit(benchmark::kMillisecond);

const char* const kPredefined[] = {"Adobe-Japan1-UCS2", "UniJIS-UCS2-H", "UniGB-UCS2-H", "UniJIS2004-UTF32-H",
                                   "90ms-RKSJ-H"};

void BM_ParsePredefinedCMap(benchmark::State& State)
{
    const std::string path = PredefinedCMap(kPredefined[State.range(0)]);
    if (path.empty()) {
        State.SkipWithError("predefined CMap not found (poppler-data)");
        return;
    }
    State.SetLabel(kPredefined[State.range(0)]);
    const Bytes data = ReadAll(path);
    for (auto _ : State) {
        TMemoryStream s(data);
        TqvPDCMapParser p(&s);
        benchmark::DoNotOptimize(p.GetCIDCount());
    }
    State.SetBytesProcessed(static_cast<int64_t>(State.iterations()) * static_cast<int64_t>(data.size()));
}
BENCHMARK(BM_ParsePredefinedCMap)->DenseRange(0, 4)->Unit(benchmark::kMillisecond);

// GetCID over every two-byte code: single mappings of a ToUnicode-style map, ranges of an
// encoding map.
void BM_LookupCID(benchmark::State& State)
{
    const char* name = State.range(0) == 0 ? "Adobe-Japan1-UCS2" : "UniJIS-UCS2-H";
    const std::string path = PredefinedCMap(name);
    if (path.empty()) {
        State.SkipWithError("predefined CMap not found (poppler-data)");
        return;
    }
    State.SetLabel(name);
    TFileStream f(path, TFileMode::fmOpenRead);
    TqvPDCMapParser p(&f);
    int32_t code = 0;
    for (auto _ : State) {
        benchmark::DoNotOptimize(p.GetCID(code));
        code = (code + 1) & 0xFFFF;
    }
    State.SetItemsProcessed(static_cast<int64_t>(State.iterations()));
}
BENCHMARK(BM_LookupCID)->DenseRange(0, 1);

void BM_GlyphNameToUnicode(benchmark::State& State)
{
    size_t i = 0;
    for (auto _ : State) {
        benchmark::DoNotOptimize(GlyphNameToUnicode(AdobeGlyphList[i].GlyphName, false));
        i = (i + 97) % AdobeGlyphList.size();
    }
    State.SetItemsProcessed(static_cast<int64_t>(State.iterations()));
}
BENCHMARK(BM_GlyphNameToUnicode);

void BM_StandardFontWidth(benchmark::State& State)
{
    auto font = TqvBuiltInFont::MakeBuiltInFont("Helvetica");
    const TqvEncodingArray& enc = font->FDefaultBaseEnc;
    size_t code = 32;
    for (auto _ : State) {
        benchmark::DoNotOptimize(font->GetWidth(enc[code]));
        code = code == 255 ? 32 : code + 1;
    }
    State.SetItemsProcessed(static_cast<int64_t>(State.iterations()));
}
BENCHMARK(BM_StandardFontWidth);

} // namespace
