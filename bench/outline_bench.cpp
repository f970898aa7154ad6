// Outline navigation: loading a long sibling chain item by item with its titles, and a title
// search that visits every item, over outlines of 1 000 to 100 000 items.
#include <benchmark/benchmark.h>

#include <memory>
#include <string>

#include "core/PDBookmark.h"
#include "core/PDDictionary.h"
#include "core/PDString.h"
#include "core/Utils/qvMethods.h"

using namespace qv;

namespace {

// A root whose /First starts a chain of Items direct items, each with a UTF-16 title and every
// tenth with one child.
std::unique_ptr<TqvPDDictionary> MakeOutline(int Items)
{
    std::unique_ptr<TqvPDDictionary> next;
    for (int i = Items - 1; i >= 0; --i) {
        auto item = std::make_unique<TqvPDDictionary>(nullptr);
        item->Add("Title", std::make_unique<TqvPDString>(WideToUTF16Hex(u"Chapter " + std::u16string(1, u'A' + i % 26)), true));
        if (i % 10 == 0) {
            auto kid = std::make_unique<TqvPDDictionary>(nullptr);
            kid->Add("Title", std::make_unique<TqvPDString>("Section", false));
            item->Add("First", std::move(kid));
        }
        if (next)
            item->Add("Next", std::move(next));
        next = std::move(item);
    }
    auto root = std::make_unique<TqvPDDictionary>(nullptr);
    root->Add("First", std::move(next));
    return root;
}

void BM_WalkSiblings(benchmark::State& state)
{
    auto outline = MakeOutline(static_cast<int>(state.range(0)));
    for (auto _ : state) {
        TqvPDBookmark root(nullptr, nullptr, outline.get());
        size_t chars = 0;
        for (TqvPDBookmark* item = root.GetFirstChild(); item; item = item->GetNext())
            chars += item->GetTitle().size();
        benchmark::DoNotOptimize(chars);
    }
    state.SetItemsProcessed(state.iterations() * state.range(0));
}
BENCHMARK(BM_WalkSiblings)->Arg(1000)->Arg(100000)->Unit(benchmark::kMillisecond);

void BM_TitleSearchMiss(benchmark::State& state)
{
    auto outline = MakeOutline(static_cast<int>(state.range(0)));
    TqvPDBookmark root(nullptr, nullptr, outline.get());
    for (auto _ : state)
        benchmark::DoNotOptimize(root.GetByTitle(u"not there", ottDepthFirst, otdFullSubtree));
    state.SetItemsProcessed(state.iterations() * state.range(0) * 11 / 10);
}
BENCHMARK(BM_TitleSearchMiss)->Arg(1000)->Arg(100000)->Unit(benchmark::kMillisecond);

} // namespace
