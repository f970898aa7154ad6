// Inserting 1,000 pages of one document into another: every page has its own content stream and
// two annotations, and all share one resource dictionary with a font and its font-file stream.
#include <benchmark/benchmark.h>

#include <memory>

#include "core/MemoryStream.h"
#include "core/PDArray.h"
#include "core/PDCatalog.h"
#include "core/PDDictionary.h"
#include "core/PDIndirectRef.h"
#include "core/PDInteger.h"
#include "core/PDName.h"
#include "core/PDPageTree.h"
#include "core/PDStream.h"
#include "core/PDString.h"
#include "graphics/PDPage.h"
#include "tests/support/MemoryPagesDoc.h"

using namespace qv;

namespace {

constexpr int kPages = 1000;

class TDoc : public qvtest::TMemoryPagesDoc {
public:
    TqvPDObjectDoc* Self() { return this; }
    template <typename T>
    T* Put(std::unique_ptr<T> Obj)
    {
        T* raw = Obj.get();
        SetLastObjectNumber(Last + 1);
        raw->SetObjNumber(Last);
        raw->SetGenNumber(0);
        Objects[Last] = std::move(Obj);
        return raw;
    }
    TqvPDDictionary* NewDict() { return Put(std::make_unique<TqvPDDictionary>(Self())); }
    TqvPDStream* NewStream(const std::string& Data)
    {
        const uint64_t size = Data.size();
        auto* memory = new TqvMemoryStream(new TMemoryStream(Bytes(Data.begin(), Data.end())), 0, size, true, true);
        return Put(std::make_unique<TqvPDStream>(memory, std::make_unique<TqvPDDictionary>(Self())));
    }
};

std::unique_ptr<TqvPDIndirectRef> Ref(TqvPDBaseObject* Obj)
{
    return std::make_unique<TqvPDIndirectRef>(TqvObjNum(Obj->GetObjNumber()), TqvGenNum(0));
}

// Catalog first (the map's first object), root node second.
TqvPDDictionary* Build(TDoc& Doc, int Pages)
{
    TqvPDDictionary* catalog = Doc.NewDict();
    TqvPDDictionary* root = Doc.NewDict();
    catalog->Add("Type", std::make_unique<TqvPDName>("Catalog"));
    catalog->Add("Pages", Ref(root));
    root->Add("Type", std::make_unique<TqvPDName>("Pages"));
    TqvPDStream* fontFile = Doc.NewStream(std::string(20000, 'f'));
    TqvPDDictionary* descriptor = Doc.NewDict();
    descriptor->Add("FontFile2", Ref(fontFile));
    TqvPDDictionary* font = Doc.NewDict();
    font->Add("Type", std::make_unique<TqvPDName>("Font"));
    font->Add("FontDescriptor", Ref(descriptor));
    TqvPDDictionary* resources = Doc.NewDict();
    auto fonts = std::make_unique<TqvPDDictionary>(Doc.Self());
    fonts->Add("F1", Ref(font));
    resources->Add("Font", std::move(fonts));
    auto kids = std::make_unique<TqvPDArray>(Doc.Self());
    for (int i = 0; i < Pages; ++i) {
        TqvPDDictionary* page = Doc.NewDict();
        page->Add("Type", std::make_unique<TqvPDName>("Page"));
        page->Add("Parent", Ref(root));
        page->Add("Resources", Ref(resources));
        page->Add("Contents", Ref(Doc.NewStream("BT /F1 12 Tf (page " + std::to_string(i) + ") Tj ET")));
        auto annots = std::make_unique<TqvPDArray>(Doc.Self());
        for (const char* subtype : {"Text", "Link"}) {
            TqvPDDictionary* annot = Doc.NewDict();
            annot->Add("Subtype", std::make_unique<TqvPDName>(subtype));
            annot->Add("P", Ref(page));
            annot->Add("Contents", std::make_unique<TqvPDString>("note", false));
            annots->Add(Ref(annot));
        }
        page->Add("Annots", std::move(annots));
        kids->Add(Ref(page));
    }
    root->Add("Kids", std::move(kids));
    root->Add("Count", std::make_unique<TqvPDInteger>(Pages));
    return catalog;
}

void InsertAllPages(benchmark::State& state)
{
    TDoc source;
    TqvPDCatalog sourceCatalog(&source, nullptr, Build(source, kPages));
    TqvPDPageTree* from = sourceCatalog.GetPageTree();
    for (auto _ : state) {
        state.PauseTiming();
        auto target = std::make_unique<TDoc>();
        auto catalog = std::make_unique<TqvPDCatalog>(target.get(), nullptr, Build(*target, 1));
        TqvPDPageTree* to = catalog->GetPageTree();
        to->GetCount();
        from->OldObjNumberMappingList().Clear();
        state.ResumeTiming();
        for (int i = 1; i <= kPages; ++i)
            to->InsertPage(to->GetCount(), from->GetPage(i), InsertAll, from->OldObjNumberMappingList());
        benchmark::DoNotOptimize(to->GetCount());
        state.PauseTiming();
        catalog.reset();
        target.reset();
        state.ResumeTiming();
    }
    state.SetItemsProcessed(state.iterations() * kPages);
}

} // namespace

BENCHMARK(InsertAllPages)->Unit(benchmark::kMillisecond);
