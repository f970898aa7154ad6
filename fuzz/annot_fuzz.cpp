// Builds a graph of annotation dictionaries from the input (kids, parents, appearance
// dictionaries and streams, flags, shared and cyclic references), lists them through a page,
// reads every annotation property, draws the annotation pass on a device that records nothing,
// and removes annotations.
#include <cstddef>
#include <cstdint>
#include <memory>

#include "authoring/PDAction.h"
#include "authoring/PDAnnot.h"
#include "authoring/PDAppearanceStream.h"
#include "authoring/PDCircleAnnot.h"
#include "authoring/PDFileAttachmentAnnot.h"
#include "authoring/PDLineAnnot.h"
#include "authoring/PDSquareAnnot.h"
#include "core/MemoryStream.h"
#include "core/PDDate.h"
#include "core/PDDictionary.h"
#include "core/PDModelException.h"
#include "core/PDName.h"
#include "core/PDRect.h"
#include "core/PDStream.h"
#include "graphics/PDExportDevice.h"
#include "graphics/PDPage.h"
#include "platform/base/RtlStreams.h"
#include "tests/support/FuzzGraph.h"
#include "tests/support/MemoryPagesDoc.h"

using namespace qv;

namespace {

using TDoc = qvtest::TMemoryPagesDoc;

const char* const kKeys[] = {"Type", "Subtype", "Rect", "Kids", "Parent", "P", "F", "AP", "N", "AS", "V", "FT",
                             "C", "BS", "S", "W", "T", "Contents", "NM", "M", "OC", "A", "AA", "URI", "D",
                             "Rotate", "FS", "UF", "BBox", "Matrix", "Annots", "MediaBox", "Off", "Yes", "L", "LE", "IC", "LL", "BE", "I"};
const char* const kNames[] = {"Annot", "Widget", "Square", "Link", "Text", "Highlight", "FileAttachment", "Popup",
                              "Stamp", "Yes", "Off", "Sig", "Btn", "URI", "GoTo", "D", "Form", "OCG", "Page", "Line", "Circle",
                              "OpenArrow", "C"};
const char* const kTexts[] = {"a", "D:2024", "\xFE\xFF\x00x", "", "http://x", "0 0 1 rg 0 0 5 5 re f"};

constexpr uint32_t kObjects = 40;

const qvtest::TFuzzVocabulary kVocabulary{kKeys,  std::size(kKeys),  kNames,   std::size(kNames),
                                          kTexts, std::size(kTexts), kObjects, true};

void ReadAll(TqvPDAnnot* A)
{
    A->GetRect();
    A->GetContents();
    A->GetName();
    try {
        A->GetTitle();
    } catch (const PDModelException::ExBadAnnot&) {
    }
    A->GetDate();
    A->GetColor();
    A->GetFlags();
    A->GetBorderStyle();
    A->GetBorderWidth();
    A->GetRotate();
    A->GetAnnotType();
    A->GetPage();
    try {
        A->GetActions();
        A->GetAdditionalAction();
    } catch (const PDModelException::ExBadAction&) {
    }
    A->GetOCMDL();
    A->IsValid();
    if (TqvPDAppearanceStream* ap = A->GetNormalAP()) {
        ap->GetDestRect();
        ap->GetFormXObject();
    }
    if (auto* f = dynamic_cast<TqvPDFileAttachmentAnnot*>(A))
        f->GetFileName();
    if (auto* l = dynamic_cast<TqvPDLineAnnot*>(A)) {
        l->GetX1();
        l->GetY2();
        l->GetLineBeginningStyle();
        l->GetLineEndingStyle();
        l->GetInteriorColor();
        l->GetLeaderLines();
    }
    if (auto* c = dynamic_cast<TqvPDCircleAnnot*>(A)) {
        c->GetIntensity();
        c->GetIsCloudy();
        c->GetInteriorColor();
    }
    if (auto* q = dynamic_cast<TqvPDSquareAnnot*>(A)) {
        q->GetIntensity();
        q->GetIsCloudy();
        q->GetInteriorColor();
    }
}

void WriteSome(TqvPDAnnot* A, uint8_t Which)
{
    TqvPDColorValue c;
    c.Values[0] = 0.5;
    if (Which & 1)
        A->SetColor(c);
    if (Which & 2)
        A->SetRect(TqvPDRect(1, 2, 3, 4));
    if (Which & 4)
        A->SetFlags({afPrint});
    if (Which & 8)
        A->SetBorderWidth(2);
    if (Which & 16)
        A->SetContents("c");
    if (auto* l = dynamic_cast<TqvPDLineAnnot*>(A); l && (Which & 32)) {
        l->SetY2(3);
        l->SetLineEndingStyle(laSlash);
        l->SetInteriorColor(c);
    }
    if (auto* q = dynamic_cast<TqvPDSquareAnnot*>(A); q && (Which & 64)) {
        q->SetIntensity(1);
        q->SetIsCloudy(true);
        q->SetInteriorColor(c);
    }
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* Data, size_t Size)
{
    qvtest::TFuzzInput in{Data, Size};
    TDoc doc;
    // Object 1 is the page; the others are dictionaries or, now and then, appearance streams.
    for (uint32_t i = 1; i <= kObjects && in.n; ++i) {
        auto d = std::make_unique<TqvPDDictionary>(TqvObjNum(i), TqvGenNum(0), static_cast<TqvPDObjectDoc*>(&doc));
        for (int k = in.Byte() % 7; k > 0; --k)
            d->Add(kKeys[in.Byte() % std::size(kKeys)], qvtest::FuzzValue(in, &doc, kVocabulary, 0));
        if (i > 1 && in.Byte() % 5 == 0) {
            const std::string content = kTexts[in.Byte() % std::size(kTexts)];
            auto* store = new TMemoryStream(Bytes(content.begin(), content.end()));
            auto* data = new TqvMemoryStream(store, 0, content.size(), true, true);
            auto s = std::make_unique<TqvPDStream>(data, std::move(d));
            s->SetObjNumber(i);
            doc.Objects[i] = std::move(s);
        } else {
            doc.Objects[i] = std::move(d);
        }
        doc.Last = i;
    }
    if (doc.Objects.empty() || !doc.Objects.begin()->second->IsDict())
        return 0;
    TqvPDPage page(&doc, nullptr, doc.Objects.begin()->second.get());
    const uint8_t edits = in.Byte();
    try {
        for (auto& [number, obj] : doc.Objects) {
            std::unique_ptr<TqvPDAnnot> owned;
            if (TqvPDAnnot* a = TqvPDAnnot::MakeAnnot(&doc, &page, obj.get(), owned)) {
                ReadAll(a);
                WriteSome(a, edits);
            }
        }
        TqvPDExportDevice device;
        page.Display(&device, 72, 72, 0, false, true, edits & 1, true);
        page.Display(&device, 72, 72, 0, false, true, false, false);
        if (const std::vector<TqvPDAnnot*>* list = page.GetAnnots()) {
            for (TqvPDAnnot* a : *list)
                ReadAll(a);
            page.GetAttachmentCount();
            page.GetAttachment(edits % 3);
            page.RemoveAnnot(edits % 4);
            if (!list->empty())
                page.RemoveAnnot(list->back());
        }
        page.GetActions();
        page.WidgetFieldValue(edits % kObjects);
    } catch (const PDModelException::ExBadAction&) {
    } catch (const PDModelException::ExBadPage&) {
    }
    return 0;
}
