// Glyphs per second of the TrueType, Type 1 and CFF handlers: every embedded TrueType (FontFile2),
// Type 1 (FontFile) and CFF (FontFile3) program of the corpus, read through our document core, is
// loaded and every glyph outline decoded.
#include <benchmark/benchmark.h>

#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "core/PDBaseDoc.h"
#include "core/PDDictionary.h"
#include "core/PDStream.h"
#include "core/PDXRef.h"
#include "fonts/CFFHandler.h"
#include "fonts/TTFHandler.h"
#include "fonts/Type1PFBHandler.h"

using namespace qv;

namespace {

struct Programs {
    std::vector<Bytes> trueType, type1, cff;
};

const Programs& CorpusPrograms()
{
    static const Programs P = [] {
        Programs R;
        const std::string Dir = QV_CORPUS_DIR;
        std::ifstream Manifest(Dir + "/MANIFEST.tsv");
        std::string Line;
        std::getline(Manifest, Line);
        while (std::getline(Manifest, Line)) {
            std::vector<std::string> F;
            std::stringstream S(Line);
            std::string Cell;
            while (std::getline(S, Cell, '\t'))
                F.push_back(Cell);
            if (F.size() < 3 || (F.size() > 6 && !F[6].empty()))
                continue;
            const std::string Features = "," + F[2] + ",";
            if (Features.find(",tt,") == std::string::npos && Features.find(",t1,") == std::string::npos &&
                Features.find(",cff,") == std::string::npos && Features.find(",t1c,") == std::string::npos)
                continue;
            try {
                TqvPDBaseDoc Doc;
                Doc.LoadDocument(Dir + "/" + F[0], "");
                for (uint32_t N : Doc.GetXRef()->GetObjectNumbers()) {
                    auto* D = dynamic_cast<TqvPDDictionary*>(Doc.GetObject(N));
                    if (!D)
                        continue;
                    for (const char* Key : {"FontFile2", "FontFile", "FontFile3"}) {
                        auto* St = dynamic_cast<TqvPDStream*>(D->LookUp(Key));
                        if (!St)
                            continue;
                        Bytes Data = St->ReadAll(64u << 20);
                        (Key[8] == '2' ? R.trueType : Key[8] == '3' ? R.cff : R.type1).push_back(std::move(Data));
                    }
                }
            } catch (const std::exception&) {
            }
        }
        return R;
    }();
    return P;
}

void BM_TrueTypeOutlines(benchmark::State& State)
{
    const auto& Fonts = CorpusPrograms().trueType;
    if (Fonts.empty()) {
        State.SkipWithError("no TrueType programs in the corpus");
        return;
    }
    int64_t Glyphs = 0;
    for (auto _ : State) {
        for (const auto& Data : Fonts) {
            TMemoryStream S(Data);
            TqvTTFHandler H;
            if (!H.Check(&S))
                continue;
            for (int G = 0; G < H.GetNumGlyphs(); ++G) {
                benchmark::DoNotOptimize(H.GetOutlineForGlyphID(G, 50, 72, qvFontEngine::TqvFontEncoding::None));
                ++Glyphs;
            }
        }
    }
    State.counters["glyphs/s"] = benchmark::Counter(static_cast<double>(Glyphs), benchmark::Counter::kIsRate);
    State.counters["fonts"] = static_cast<double>(Fonts.size());
}
BENCHMARK(BM_TrueTypeOutlines)->Unit(benchmark::kMillisecond);

void BM_Type1Outlines(benchmark::State& State)
{
    const auto& Fonts = CorpusPrograms().type1;
    if (Fonts.empty()) {
        State.SkipWithError("no Type 1 programs in the corpus");
        return;
    }
    int64_t Glyphs = 0;
    for (auto _ : State) {
        for (const auto& Data : Fonts) {
            TMemoryStream S(Data);
            TqvType1PFBHandler H;
            if (!H.Check(&S))
                continue;
            for (const auto& Entry : H.GetCharStringsDict()) {
                benchmark::DoNotOptimize(
                    H.GetOutlineForGlyphName(Entry.first, 50, 72, qvFontEngine::TqvFontEncoding::None));
                ++Glyphs;
            }
        }
    }
    State.counters["glyphs/s"] = benchmark::Counter(static_cast<double>(Glyphs), benchmark::Counter::kIsRate);
    State.counters["fonts"] = static_cast<double>(Fonts.size());
}
BENCHMARK(BM_Type1Outlines)->Unit(benchmark::kMillisecond);

void BM_CFFOutlines(benchmark::State& State)
{
    const auto& Fonts = CorpusPrograms().cff;
    if (Fonts.empty()) {
        State.SkipWithError("no CFF programs in the corpus");
        return;
    }
    int64_t Glyphs = 0, Loaded = 0;
    for (auto _ : State) {
        Loaded = 0;
        for (const auto& Data : Fonts) {
            TMemoryStream S(Data);
            TqvType1CFFHandler H;
            H.SetIsCID(true); // bare and CID-keyed data alike
            try {
                if (!H.Check(&S))
                    continue;
            } catch (const std::exception&) {
                continue;
            }
            ++Loaded;
            for (int G = 0; G < H.NumGlyphs(); ++G) {
                benchmark::DoNotOptimize(H.GetOutlineForGlyphIndex(G, 50, 72));
                ++Glyphs;
            }
        }
    }
    State.counters["glyphs/s"] = benchmark::Counter(static_cast<double>(Glyphs), benchmark::Counter::kIsRate);
    State.counters["fonts"] = static_cast<double>(Loaded);
}
BENCHMARK(BM_CFFOutlines)->Unit(benchmark::kMillisecond);

} // namespace
