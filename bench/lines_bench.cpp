// Line analysis of a page of 20,000 text items: a text page in shuffled order (plain and
// formatting mode), the same with every word a segment of its own, and a scatter of items on
// 20,000 different heights.
#include <benchmark/benchmark.h>

#include <algorithm>
#include <random>

#include "fonts/qvFont.h"
#include "graphics/PDSearchDev.h"

using namespace qv;

namespace {

constexpr int kItems = 20000;

std::unique_ptr<TqvFormatingTextElement> MakeItem(const WideString& Text, double X, double Top, double Height)
{
    auto item = std::make_unique<TqvFormatingTextElement>();
    item->SetText(Text);
    item->SetFont(std::make_unique<TqvFont>("Helvetica", static_cast<int>(Height), TFontStyles{}, 0));
    for (size_t k = 0; k < Text.size(); ++k)
        item->GetCharBoundingRect().emplace_back(X + 5.0 * static_cast<double>(k), Top, 5.0, Height);
    item->GetBoundingRect() = TqvFormatingRect(X, Top + Height, 0, 0);
    item->CompleteBoundingRect();
    return item;
}

// Two columns of 100 lines with 100 words each, recorded in random order; Spread widens the
// gaps between words so far that every word starts a segment of its own and is joined again.
TqvTextItemList Page(double Spread)
{
    TqvTextItemList items;
    std::mt19937 random(7);
    for (int i = 0; i < kItems; ++i) {
        const int line = i / 200;
        const int word = i % 200;
        const double x = (word < 100 ? 0.0 : 4000.0) + (word % 100) * (28.0 + Spread);
        items.push_back(MakeItem(u"word", x, 20.0 + line * 12.0, 10.0));
    }
    std::shuffle(items.begin(), items.end(), random);
    return items;
}

TqvTextItemList TextPage()
{
    return Page(0);
}

TqvTextItemList SpreadPage()
{
    return Page(2);
}

// Every item on a height of its own, as a damaged page might place them.
TqvTextItemList Scatter()
{
    TqvTextItemList items;
    std::mt19937 random(11);
    std::uniform_real_distribution<double> x(0, 600);
    for (int i = 0; i < kItems; ++i)
        items.push_back(MakeItem(u"ab", x(random), i * 0.37, 1.0 + (i % 7)));
    return items;
}

void Analyze(benchmark::State& State, TqvTextItemList (*Make)(), bool Formatting)
{
    int64_t lineCount = 0;
    for (auto _ : State) {
        State.PauseTiming();
        TqvTextItemList items = Make();
        TqvWideStringList lines;
        State.ResumeTiming();
        TqvLineAnalyzer analyzer(&items, &lines);
        analyzer.SetNeedFormatting(Formatting);
        analyzer.Analyze();
        lineCount = lines.GetCount();
        State.PauseTiming();
        items.clear();
        State.ResumeTiming();
    }
    State.SetItemsProcessed(State.iterations() * kItems);
    State.counters["lines"] = static_cast<double>(lineCount);
}

void BM_TextPagePlain(benchmark::State& State) { Analyze(State, TextPage, false); }
void BM_TextPageFormatting(benchmark::State& State) { Analyze(State, TextPage, true); }
void BM_SpreadPagePlain(benchmark::State& State) { Analyze(State, SpreadPage, false); }
void BM_ScatterPlain(benchmark::State& State) { Analyze(State, Scatter, false); }

} // namespace

BENCHMARK(BM_TextPagePlain)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_TextPageFormatting)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_SpreadPagePlain)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_ScatterPlain)->Unit(benchmark::kMillisecond);
