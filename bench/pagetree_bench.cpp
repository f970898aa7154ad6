// Walking the page tree of a 10,000-page document and reading every page's boxes and rotation:
// a flat tree, and a tree of 100 nodes under the root whose attributes the pages inherit.
#include <benchmark/benchmark.h>

#include <map>
#include <memory>

#include "core/PDArray.h"
#include "core/PDDictionary.h"
#include "core/PDElementDoc.h"
#include "core/PDIndirectRef.h"
#include "core/PDInteger.h"
#include "core/PDName.h"
#include "core/PDPageTree.h"
#include "core/PDRect.h"
#include "graphics/PDPage.h"
#include "tests/support/MemoryPagesDoc.h"

using namespace qv;

namespace {

class TDoc : public qvtest::TMemoryPagesDoc {
public:
    TqvPDDictionary* NewDict()
    {
        auto d = std::make_unique<TqvPDDictionary>(static_cast<TqvPDObjectDoc*>(this));
        auto* raw = d.get();
        SetLastObjectNumber(Last + 1);
        raw->SetObjNumber(Last);
        raw->SetGenNumber(0);
        Objects[Last] = std::move(d);
        return raw;
    }
};

std::unique_ptr<TqvPDIndirectRef> Ref(TqvPDBaseObject* Obj)
{
    return std::make_unique<TqvPDIndirectRef>(TqvObjNum(Obj->GetObjNumber()), TqvGenNum(0));
}

std::unique_ptr<TqvPDArray> Box(TqvPDObjectDoc* Doc, int W, int H)
{
    auto a = std::make_unique<TqvPDArray>(Doc);
    for (int v : {0, 0, W, H})
        a->Add(std::make_unique<TqvPDInteger>(v));
    return a;
}

// 10,000 pages: under the root directly (Nodes 0), or spread over Nodes intermediate nodes
// that hold the crop box and rotation.
TqvPDDictionary* Build(TDoc& Doc, int Nodes)
{
    constexpr int kPages = 10000;
    TqvPDDictionary* root = Doc.NewDict();
    root->Add("Type", std::make_unique<TqvPDName>("Pages"));
    root->Add("MediaBox", Box(&Doc, 612, 792));
    root->Add("Resources", std::make_unique<TqvPDDictionary>(static_cast<TqvPDObjectDoc*>(&Doc)));
    auto rootKids = std::make_unique<TqvPDArray>(static_cast<TqvPDObjectDoc*>(&Doc));
    auto addPages = [&](TqvPDDictionary* Parent, TqvPDArray* Kids, int Count) {
        for (int i = 0; i < Count; ++i) {
            TqvPDDictionary* page = Doc.NewDict();
            page->Add("Type", std::make_unique<TqvPDName>("Page"));
            page->Add("Parent", Ref(Parent));
            if (i % 2)
                page->Add("MediaBox", Box(&Doc, 595, 842));
            Kids->Add(Ref(page));
        }
    };
    if (Nodes == 0) {
        addPages(root, rootKids.get(), kPages);
    } else {
        for (int n = 0; n < Nodes; ++n) {
            TqvPDDictionary* node = Doc.NewDict();
            node->Add("Type", std::make_unique<TqvPDName>("Pages"));
            node->Add("Parent", Ref(root));
            node->Add("CropBox", Box(&Doc, 500, 700));
            node->Add("Rotate", std::make_unique<TqvPDInteger>(90));
            auto kids = std::make_unique<TqvPDArray>(static_cast<TqvPDObjectDoc*>(&Doc));
            addPages(node, kids.get(), kPages / Nodes);
            node->Add("Kids", std::move(kids));
            rootKids->Add(Ref(node));
        }
    }
    root->Add("Kids", std::move(rootKids));
    root->Add("Count", std::make_unique<TqvPDInteger>(kPages));
    return root;
}

void WalkAndReadBoxes(benchmark::State& state)
{
    TDoc doc;
    TqvPDDictionary* root = Build(doc, static_cast<int>(state.range(0)));
    double sum = 0;
    for (auto _ : state) {
        TqvPDPageTree tree(&doc, nullptr, root);
        const int count = tree.GetCount();
        for (int i = 1; i <= count; ++i) {
            TqvPDPage* page = tree.GetPage(i);
            TqvPDRect* media = page->GetMediabox();
            TqvPDRect* crop = page->GetCropbox();
            sum += media->GetRight() + (crop ? crop->GetRight() : 0) + page->GetRotate();
        }
    }
    benchmark::DoNotOptimize(sum);
    state.SetItemsProcessed(state.iterations() * 10000);
}

void FlattenForSave(benchmark::State& state)
{
    for (auto _ : state) {
        state.PauseTiming();
        TDoc doc;
        TqvPDDictionary* root = Build(doc, 100);
        TqvPDPageTree tree(&doc, nullptr, root);
        tree.GetCount();
        state.ResumeTiming();
        tree.Update();
    }
    state.SetItemsProcessed(state.iterations() * 10000);
}

} // namespace

BENCHMARK(WalkAndReadBoxes)->Arg(0)->Arg(100)->Unit(benchmark::kMillisecond);
BENCHMARK(FlattenForSave)->Unit(benchmark::kMillisecond);
