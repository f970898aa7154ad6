// Builds a document graph from the input (page-tree nodes and pages with attributes of any
// kind, name trees, field trees, shared and cyclic references, direct kids), then walks it
// through the catalog: pages with their boxes, named destinations, fields, edits, the flattening
// for a save, and a second walk that must find the same pages.
#include <cstddef>
#include <cstdint>
#include <map>
#include <memory>

#include "authoring/PDFormField.h"
#include "core/PDArray.h"
#include "core/PDBoolean.h"
#include "core/PDCatalog.h"
#include "core/PDDictionary.h"
#include "core/PDElementDoc.h"
#include "core/PDIndirectRef.h"
#include "core/PDInteger.h"
#include "core/PDModelException.h"
#include "core/PDName.h"
#include "core/PDPageTree.h"
#include "core/PDReal.h"
#include "core/PDRect.h"
#include "core/PDString.h"
#include "core/PDViewerPreference.h"
#include "fonts/qvFont.h"
#include "graphics/PDPage.h"
#include "tests/support/FuzzGraph.h"
#include "tests/support/MemoryPagesDoc.h"

using namespace qv;

namespace {

using TDoc = qvtest::TMemoryPagesDoc;

const char* const kKeys[] = {"Type", "Kids", "Parent", "MediaBox", "CropBox", "Rotate", "Resources", "Count",
                             "Names", "Dests", "D", "T", "FT", "Ff", "DA", "DR", "Font", "BaseFont",
                             "AcroForm", "Fields", "Pages", "ViewerPreferences", "FitWindow", "PageLayout"};
const char* const kNames[] = {"Page", "Pages", "Fit", "Tx", "Btn", "Ch", "Sig", "OneColumn", "F1"};
const char* const kTexts[] = {"a", "b.c", "\xFE\xFF\x00x", "", "/F1 0 Tf", "/F1 x Tf 1 g"};

constexpr uint32_t kObjects = 48;

const qvtest::TFuzzVocabulary kVocabulary{kKeys,  std::size(kKeys),  kNames,   std::size(kNames),
                                          kTexts, std::size(kTexts), kObjects, false};

std::unique_ptr<TqvPDBaseObject> Value(qvtest::TFuzzInput& In, TDoc& Doc, int Depth)
{
    return qvtest::FuzzValue(In, static_cast<TqvPDObjectDoc*>(&Doc), kVocabulary, Depth);
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* Data, size_t Size)
{
    qvtest::TFuzzInput in{Data, Size};
    TDoc doc;
    for (uint32_t i = 1; i <= kObjects && in.n; ++i) {
        auto d = std::make_unique<TqvPDDictionary>(TqvObjNum(i), TqvGenNum(0), static_cast<TqvPDObjectDoc*>(&doc));
        const uint8_t type = in.Byte() % 4;
        if (type < 2)
            d->Add("Type", std::make_unique<TqvPDName>(type ? "Pages" : "Page"));
        for (int k = in.Byte() % 6; k > 0; --k)
            d->Add(kKeys[in.Byte() % std::size(kKeys)], Value(in, doc, 0));
        doc.Objects[i] = std::move(d);
        doc.Last = i;
    }
    if (doc.Objects.empty())
        return 0;

    // A default-appearance text of raw bytes.
    {
        WideString da;
        for (int k = in.Byte() % 24; k > 0; --k)
            da.push_back(in.Byte());
        TqvPDCatalog::ParseDefaultAppearance(da, doc.Objects.begin()->second.get());
    }
    const uint8_t edits = in.Byte();
    int count = 0;
    {
        TqvPDCatalog cat(&doc, nullptr, doc.Objects.begin()->second.get());
        TqvPDPageTree* tree = cat.GetPageTree();
        count = tree->GetCount();
        for (int i = 1; i <= count; ++i) {
            TqvPDPage* page = tree->GetPage(i);
            try {
                page->GetMediabox();
                page->GetCropbox();
                page->GetPageSize();
            } catch (const PDModelException::ExBadPage&) {
            }
            page->GetRotate();
            page->GetResource();
        }
        for (const TqvPDNamedDestination& n : cat.GetNamedDestinations())
            cat.DestinationPageNumber(n.Destination);
        for (auto& [number, obj] : doc.Objects)
            if (TqvPDFormField* f = cat.GetAcroFormField(obj.get()))
                f->GetFieldName();
        cat.GetPageLayout();
        cat.GetViewerPref()->GetFitWindow();

        TqvPDRect box(0, 0, 100, 100);
        if (edits & 1)
            tree->MovePage(edits % 7, (edits >> 3) % 7);
        if (edits & 2)
            tree->DeletePage((edits >> 2) % 5);
        if (edits & 4)
            tree->CreatePage(1 + (edits >> 4) % 4, box);
        count = tree->GetCount();
        cat.Update();
    }
    // Once flattened, a fresh walk finds the same pages.
    TqvPDBaseObject* catalog = doc.Objects.begin()->second.get();
    TqvPDBaseObject* root = catalog->IsDict() ? static_cast<TqvPDDictionary*>(catalog)->LookUp("Pages") : nullptr;
    if (root && root->IsDict("Pages")) {
        TqvPDPageTree again(&doc, nullptr, root);
        if (again.GetCount() != count)
            __builtin_trap();
    }
    return 0;
}
