// Walking the page tree of a 10,000-page document and reading every page's boxes and rotation:
// a flat tree, a tree of 100 nodes under the root whose attributes the pages inherit, and a file
// that qpdf --pages wrote, opened through the document facade.
#include <benchmark/benchmark.h>

#include <cstdlib>
#include <fstream>
#include <map>
#include <memory>
#include <string>

#include "core/PDArray.h"
#include "core/PDDictionary.h"
#include "core/PDDocument.h"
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

// Reads every page's media box, crop box and rotation; the sum keeps the reads alive.
template <class TGetPage>
double ReadEveryPage(int Count, TGetPage GetPage)
{
    double sum = 0;
    for (int i = 1; i <= Count; ++i) {
        TqvPDPage* page = GetPage(i);
        TqvPDRect* media = page->GetMediabox();
        TqvPDRect* crop = page->GetCropbox();
        sum += media->GetRight() + (crop ? crop->GetRight() : 0) + page->GetRotate();
    }
    return sum;
}

void WalkAndReadBoxes(benchmark::State& state)
{
    TDoc doc;
    TqvPDDictionary* root = Build(doc, static_cast<int>(state.range(0)));
    double sum = 0;
    for (auto _ : state) {
        TqvPDPageTree tree(&doc, nullptr, root);
        sum += ReadEveryPage(tree.GetCount(), [&](int I) { return tree.GetPage(I); });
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

// A 10,000-page file made by qpdf from a one-page seed (100 copies of a 100-page file); empty when
// qpdf is missing or fails.
const std::string& QpdfTenThousandPages()
{
    static const std::string path = [] {
        char dirTemplate[] = "/tmp/qv-pagetree-bench-XXXXXX";
        if (!mkdtemp(dirTemplate) || std::system("command -v qpdf >/dev/null 2>&1") != 0)
            return std::string();
        const std::string dir = dirTemplate;
        // The seed's page inherits its media box from the root; qpdf repairs the missing xref.
        std::ofstream(dir + "/seed.pdf") << "%PDF-1.4\n1 0 obj <</Type /Catalog /Pages 2 0 R>> endobj\n"
                                            "2 0 obj <</Type /Pages /Kids [3 0 R] /Count 1 /MediaBox [0 0 612 792]>> endobj\n"
                                            "3 0 obj <</Type /Page /Parent 2 0 R /Rotate 90 /CropBox [10 10 600 780]>> endobj\n"
                                            "trailer <</Root 1 0 R /Size 4>>\n%%EOF\n";
        std::string hundred = "1";
        for (int i = 1; i < 100; ++i)
            hundred += ",1";
        std::string copies;
        for (int i = 0; i < 100; ++i)
            copies += " '" + dir + "/hundred.pdf' 1-z";
        const std::string make = "cd '" + dir + "' && qpdf seed.pdf one.pdf >/dev/null 2>&1; " +
                                 "qpdf --empty --pages one.pdf " + hundred + " -- hundred.pdf >/dev/null 2>&1; " +
                                 "qpdf --empty --pages" + copies + " -- pages.pdf >/dev/null 2>&1; " +
                                 "test \"$(qpdf --show-npages pages.pdf 2>/dev/null)\" = 10000";
        return std::system(make.c_str()) == 0 ? dir + "/pages.pdf" : std::string();
    }();
    return path;
}

void WalkQpdfFileThroughFacade(benchmark::State& state)
{
    const std::string& path = QpdfTenThousandPages();
    if (path.empty()) {
        state.SkipWithError("qpdf missing or failed");
        return;
    }
    double sum = 0;
    int count = 0;
    for (auto _ : state) {
        TqvPDDocument doc;
        doc.LoadDocument(path);
        count = doc.GetPageCount();
        sum += ReadEveryPage(count, [&](int I) { return doc.GetPage(I); });
    }
    benchmark::DoNotOptimize(sum);
    state.counters["pages"] = count;
    state.SetItemsProcessed(state.iterations() * count);
}

} // namespace

BENCHMARK(WalkQpdfFileThroughFacade)->Unit(benchmark::kMillisecond);
BENCHMARK(WalkAndReadBoxes)->Arg(0)->Arg(100)->Unit(benchmark::kMillisecond);
BENCHMARK(FlattenForSave)->Unit(benchmark::kMillisecond);
