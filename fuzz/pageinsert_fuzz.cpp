// Builds a source document graph from the input (pages, nodes, annotations, fields, resources,
// streams, shared, cyclic and deeply nested values) and inserts every page the source tree finds
// into a small target document; every reference among the copies must name an object of the
// target, and the target must still be written through the object write protocol.
#include <cstddef>
#include <cstdint>
#include <memory>

#include "core/MemoryStream.h"
#include "core/PDArray.h"
#include "core/PDCatalog.h"
#include "core/PDDictionary.h"
#include "core/PDIndirectRef.h"
#include "core/PDInteger.h"
#include "core/PDModelException.h"
#include "core/PDName.h"
#include "core/PDNull.h"
#include "core/PDObjNumberMapping.h"
#include "core/PDPageTree.h"
#include "core/PDReal.h"
#include "core/PDStream.h"
#include "core/PDString.h"
#include "core/PDXRef.h"
#include "graphics/PDPage.h"
#include "tests/support/MemoryPagesDoc.h"

using namespace qv;

namespace {

using TDoc = qvtest::TMemoryPagesDoc;

struct TInput {
    const uint8_t* p;
    size_t n;
    uint8_t Byte() { return n ? (--n, *p++) : 0; }
};

const char* const kKeys[] = {"Type", "Kids", "Parent", "MediaBox", "CropBox", "Rotate", "Resources", "Annots",
                             "Subtype", "P", "Popup", "Dest", "A", "D", "Next", "B", "T", "FT", "V", "DA",
                             "Font", "XObject", "FontDescriptor", "Length", "AcroForm", "Fields", "DR"};
const char* const kNames[] = {"Page", "Pages", "Widget", "Popup", "Text", "Link", "Tx", "Fit", "Font"};
const char* const kTexts[] = {"a", "b.c", "\xFE\xFF\x00x", ""};

constexpr uint32_t kObjects = 40;

std::unique_ptr<TqvPDBaseObject> Value(TInput& In, TDoc& Doc, int Depth)
{
    const uint8_t kind = In.Byte() % (Depth > 4 ? 6 : 9);
    switch (kind) {
    case 0:
    case 1:
        return std::make_unique<TqvPDIndirectRef>(TqvObjNum(In.Byte() % (kObjects + 4)), TqvGenNum(0));
    case 2: return std::make_unique<TqvPDInteger>(static_cast<int8_t>(In.Byte()) * 45);
    case 3: return std::make_unique<TqvPDReal>(static_cast<int8_t>(In.Byte()) * 1.5);
    case 4: return std::make_unique<TqvPDName>(kNames[In.Byte() % std::size(kNames)]);
    case 5: return std::make_unique<TqvPDString>(kTexts[In.Byte() % std::size(kTexts)], false);
    case 6:
    case 7: {
        auto a = std::make_unique<TqvPDArray>(static_cast<TqvPDObjectDoc*>(&Doc));
        for (int k = In.Byte() % 6; k > 0; --k)
            a->Add(Value(In, Doc, Depth + 1));
        return a;
    }
    default: {
        auto d = std::make_unique<TqvPDDictionary>(static_cast<TqvPDObjectDoc*>(&Doc));
        for (int k = In.Byte() % 5; k > 0; --k)
            d->Add(kKeys[In.Byte() % std::size(kKeys)], Value(In, Doc, Depth + 1));
        return d;
    }
    }
}

std::unique_ptr<TqvPDBaseObject> SourceObject(TInput& In, TDoc& Doc, uint32_t Number)
{
    auto d = std::make_unique<TqvPDDictionary>(static_cast<TqvPDObjectDoc*>(&Doc));
    const uint8_t type = In.Byte() % 5;
    if (type < 2)
        d->Add("Type", std::make_unique<TqvPDName>(type ? "Pages" : "Page"));
    for (int k = In.Byte() % 6; k > 0; --k)
        d->Add(kKeys[In.Byte() % std::size(kKeys)], Value(In, Doc, 0));
    if (type == 4) {
        // A stream over a few bytes of the input.
        Bytes data;
        for (int k = In.Byte() % 8; k > 0; --k)
            data.push_back(In.Byte());
        const uint64_t size = data.size();
        auto* memory = new TqvMemoryStream(new TMemoryStream(std::move(data)), 0, size, true, true);
        return std::make_unique<TqvPDStream>(memory, std::move(d), TqvObjNum(Number), TqvGenNum(0));
    }
    d->SetObjNumber(Number);
    d->SetGenNumber(0);
    return d;
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* Data, size_t Size)
{
    TInput in{Data, Size};
    TDoc source;
    for (uint32_t i = 1; i <= kObjects && in.n; ++i) {
        source.Objects[i] = SourceObject(in, source, i);
        source.Last = i;
    }
    if (source.Objects.empty() || !source.Objects.begin()->second->IsDict())
        return 0;

    TDoc target;
    auto catalog = std::make_unique<TqvPDDictionary>(TqvObjNum(1), TqvGenNum(0), static_cast<TqvPDObjectDoc*>(&target));
    catalog->Add("Type", std::make_unique<TqvPDName>("Catalog"));
    catalog->Add("Pages", std::make_unique<TqvPDIndirectRef>(TqvObjNum(2), TqvGenNum(0)));
    auto root = std::make_unique<TqvPDDictionary>(TqvObjNum(2), TqvGenNum(0), static_cast<TqvPDObjectDoc*>(&target));
    root->Add("Type", std::make_unique<TqvPDName>("Pages"));
    root->Add("Kids", std::make_unique<TqvPDArray>(static_cast<TqvPDObjectDoc*>(&target)));
    root->Add("Count", std::make_unique<TqvPDInteger>(0));
    target.Objects[1] = std::move(catalog);
    target.Objects[2] = std::move(root);
    target.Last = 2;

    {
        TqvPDCatalog sourceCatalog(&source, nullptr, source.Objects.begin()->second.get());
        TqvPDPageTree* from = sourceCatalog.GetPageTree();
        TqvPDCatalog targetCatalog(&target, nullptr, target.Objects[1].get());
        TqvPDPageTree* to = targetCatalog.GetPageTree();
        const int count = from->GetCount();
        const uint8_t order = in.Byte();
        for (int i = 1; i <= count; ++i) {
            try {
                to->InsertPage(order & 1 ? 0 : to->GetCount(), from->GetPage(i), InsertAll,
                               from->OldObjNumberMappingList());
            } catch (const PDModelException::ExBadPage&) {
            }
        }
        // A loose copy of the last source object, sharing the mapping with the pages.
        if (TqvPDPage* first = to->GetPage(1); first && (order & 2))
            first->DuplicateObject(source.Objects.rbegin()->second.get(), from->OldObjNumberMappingList());
        targetCatalog.Update();

        // Every reference among the copies names an object of the target.
        for (auto& [number, obj] : target.Objects) {
            std::vector<TqvPDIndirectRef*> refs;
            CollectIndirectRefs(obj.get(), refs);
            if (number > 2)
                for (TqvPDIndirectRef* r : refs)
                    if (!target.GetObject(r->GetObjNumber()))
                        __builtin_trap();
        }
    }

    TMemoryStream mem;
    TqvMemoryStream out(&mem, 0, 0, false, false);
    TqvPDXRef xref(nullptr, nullptr);
    target.Objects[1]->SaveToStream(&out, false, &xref);
    return 0;
}
