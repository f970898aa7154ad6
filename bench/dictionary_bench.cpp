// Dictionary lookups: exact hits, misses and hits found only by the case-insensitive pass, in
// dictionaries of 10 to 40 keys.
#include <benchmark/benchmark.h>

#include <string>
#include <vector>

#include "core/PDDictionary.h"
#include "core/PDInteger.h"

using namespace qv;

namespace {

const char* const kKeys[] = {
    "Type", "Subtype", "Parent", "Resources", "MediaBox", "CropBox", "BleedBox", "TrimBox", "ArtBox",
    "Contents", "Rotate", "Group", "Thumb", "B", "Dur", "Trans", "Annots", "AA", "Metadata", "PieceInfo",
    "StructParents", "ID", "PZ", "SeparationInfo", "Tabs", "TemplateInstantiated", "PresSteps", "UserUnit",
    "VP", "LastModified", "BoxColorInfo", "Font", "XObject", "ExtGState", "ColorSpace", "Pattern",
    "Shading", "ProcSet", "Properties", "Length",
};

std::unique_ptr<TqvPDDictionary> MakeDict(int Keys)
{
    auto d = std::make_unique<TqvPDDictionary>(nullptr);
    for (int i = 0; i < Keys; ++i)
        d->Add(kKeys[i], std::make_unique<TqvPDInteger>(i));
    return d;
}

// Looks up every key of the dictionary (Transform makes hits, misses or case variants).
template <typename Transform>
void Lookups(benchmark::State& state, Transform transform)
{
    const int keys = static_cast<int>(state.range(0));
    auto d = MakeDict(keys);
    std::vector<std::string> probes;
    for (int i = 0; i < keys; ++i)
        probes.push_back(transform(std::string(kKeys[i])));
    for (auto _ : state)
        for (const auto& probe : probes)
            benchmark::DoNotOptimize(d->LookUp(probe));
    state.SetItemsProcessed(state.iterations() * keys);
}

void BM_LookupHit(benchmark::State& state)
{
    Lookups(state, [](std::string k) { return k; });
}

void BM_LookupMiss(benchmark::State& state)
{
    Lookups(state, [](std::string k) { return k + "X"; });
}

void BM_LookupCaseFallback(benchmark::State& state)
{
    Lookups(state, [](std::string k) {
        for (auto& c : k)
            c = static_cast<char>(c >= 'a' && c <= 'z' ? c - 32 : (c >= 'A' && c <= 'Z' ? c + 32 : c));
        return k;
    });
}

} // namespace

BENCHMARK(BM_LookupHit)->Arg(10)->Arg(20)->Arg(40);
BENCHMARK(BM_LookupMiss)->Arg(10)->Arg(20)->Arg(40);
BENCHMARK(BM_LookupCaseFallback)->Arg(10)->Arg(20)->Arg(40);
