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
#include "authoring/PDCaretAnnot.h"
#include "authoring/PDCircleAnnot.h"
#include "authoring/PDFileAttachmentAnnot.h"
#include "authoring/PDFreeTextAnnot.h"
#include "authoring/PDInkAnnot.h"
#include "authoring/PDLineAnnot.h"
#include "authoring/PDLinkAnnot.h"
#include "authoring/PDMarkUpAnnot.h"
#include "authoring/PDPolyLineAnnot.h"
#include "authoring/PDPolygonAnnot.h"
#include "authoring/PDRubberStampAnnot.h"
#include "authoring/PDSquareAnnot.h"
#include "authoring/PDTextAnnot.h"
#include "platform/base/ConvertError.h"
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

// Keys are drawn independently of the values they get, so Rect may hold a name or Parent a string,
// and the readers meet entries of the wrong type.
const char* const kKeys[] = {"Type", "Subtype", "Rect", "Kids", "Parent", "P", "F", "AP", "N", "AS", "V", "FT",
                             "C", "BS", "S", "W", "T", "Contents", "NM", "M", "OC", "A", "AA", "URI", "D",
                             "Rotate", "FS", "UF", "BBox", "Matrix", "Annots", "MediaBox", "Off", "Yes", "L", "LE", "IC", "LL", "BE", "I",
                             "Vertices", "QuadPoints", "InkList", "Open", "State", "Sy", "Name", "H", "Dest",
                             "Q", "IT", "Subj", "EF"};
const char* const kNames[] = {"Annot", "Widget", "Square", "Link", "Text", "Highlight", "FileAttachment", "Popup",
                              "Stamp", "Yes", "Off", "Sig", "Btn", "URI", "GoTo", "D", "Form", "OCG", "Page", "Line", "Circle",
                              "OpenArrow", "C",
                              "Polygon", "PolyLine", "Caret", "Ink", "FreeText", "P", "Tag", "FreeTextCallout"};
// The last entry is a small content stream, a filled blue 5 by 5 square, so a stream object built
// from it has something to draw.
const char* const kTexts[] = {"a", "D:2024", "\xFE\xFF\x00x", "", "http://x", "0 0 1 rg 0 0 5 5 re f"};

// Highest object number built. Short input stops earlier, while the vocabulary is still given the
// full count.
constexpr uint32_t kObjects = 40;

const qvtest::TFuzzVocabulary kVocabulary{kKeys,  std::size(kKeys),  kNames,   std::size(kNames),
                                          kTexts, std::size(kTexts), kObjects, true};

// Calls the getters and drops the results; what counts is that nothing crashes. Exceptions
// expected from certain getters are caught around them so that later reads still run. ExBadAction
// or ExBadPage from elsewhere ends the run quietly in LLVMFuzzerTestOneInput, while an unrelated
// exception leaves it and stops the process.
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
    // Both calls share one try, so a bad action in the first skips the second.
    try {
        A->GetActions();
        A->GetAdditionalAction();
    } catch (const PDModelException::ExBadAction&) {
    }
    try {
        A->GetOCMDL();
    } catch (const PDModelException::ExBadAnnot&) {
    }
    A->IsValid();
    if (TqvPDAppearanceStream* ap = A->GetNormalAP()) {
        ap->GetDestRect();
        ap->GetFormXObject();
    }
    // The casts are separate tests, not an else chain, so an annotation passes through every block
    // whose class it is or derives from.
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
    if (auto* t = dynamic_cast<TqvPDTextAnnot*>(A)) {
        try {
            t->GetOpen();
            t->GetState();
            t->GetStateModel();
        } catch (const PDModelException::ExBadAnnot&) {
        }
    }
    if (auto* f = dynamic_cast<TqvPDFreeTextAnnot*>(A)) {
        f->GetIntent();
        f->GetTextAllign();
    }
    if (auto* c = dynamic_cast<TqvPDCaretAnnot*>(A))
        c->GetCaretSymbol();
    if (auto* s = dynamic_cast<TqvPDRubberStampAnnot*>(A))
        s->GetStampName();
    if (auto* f = dynamic_cast<TqvPDFileAttachmentAnnot*>(A)) {
        f->GetAttachmentIcon();
        f->GetIconColor();
        f->GetSubject();
        f->GetAuthor();
        // Attachment data goes to a throwaway memory stream, so saving is exercised without an
        // output file.
        TMemoryStream out;
        f->SaveToStream(&out);
    }
    if (auto* l = dynamic_cast<TqvPDLinkAnnot*>(A)) {
        try {
            l->GetAction();
        } catch (const PDModelException::ExBadAction&) {
        }
        l->GetDestination();
        l->GetHighLightType();
    }
    if (auto* p = dynamic_cast<TqvPDPolygonAnnot*>(A)) {
        p->GetVertices();
        p->GetInteriorColor();
        p->GetIntensity();
        p->GetIsCloudy();
        p->GetLineEndingStyle();
    }
    if (auto* p = dynamic_cast<TqvPDPolyLineAnnot*>(A)) {
        p->GetVertices();
        p->GetLineBeginningStyle();
    }
}

// Each bit of Which switches one group of setters, and bits 32 and 64 act only on a line or a
// square. For example 37 is 32 + 4 + 1: the annotation gets a colour and flags, and a line also
// gets the setters of the 32 block.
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
    if (Which & 128) {
        if (auto* m = dynamic_cast<TqvPDMarkUpAnnot*>(A))
            m->SetQuadPoints(1, 2, 3, 4, 5, 6, 7, 8);
        if (auto* p = dynamic_cast<TqvPDPolygonAnnot*>(A)) {
            // Three numbers leave the second point without a y; the polyline below gets six, three
            // whole points.
            p->SetVertices("1,2,3");
            p->SetLineBeginningStyle(laCircle);
            p->SetIntensity(2);
        }
        if (auto* p = dynamic_cast<TqvPDPolyLineAnnot*>(A))
            p->SetVertices("1 2 3 4 5 6");
        if (auto* t = dynamic_cast<TqvPDTextAnnot*>(A))
            t->SetOpen(true);
        if (auto* f = dynamic_cast<TqvPDFreeTextAnnot*>(A)) {
            f->SetIntent(ftCallout);
            f->SetTextAllign(ftCentered);
        }
        if (auto* f = dynamic_cast<TqvPDFileAttachmentAnnot*>(A)) {
            f->SetIconColor(c);
            f->SetAuthor("a");
            f->SetFileName("f");
        }
        if (auto* l = dynamic_cast<TqvPDLinkAnnot*>(A))
            l->SetHighLightType(lhNone);
    }
}

// New annotations of the creatable kinds, with point lists taken from the input.
void InsertSome(TqvPDPage& Page, qvtest::TFuzzInput& In)
{
    // One well-formed list, then an odd count, an empty text, a non-number, quotes with a doubled
    // comma, and values far beyond any page.
    const char* const kPoints[] = {"1,2,3,4", "1,2,3", "", "x,1", "\"1\" 2,,3", "1e300,-1e300,5,5"};
    // The remainder gives 0 to 3 new annotations. Each turn draws the point list before the kind,
    // even for kinds that take no points, so reordering these draws changes what a saved input
    // builds.
    for (int k = In.Byte() % 4; k > 0; --k) {
        const AnsiString points = kPoints[In.Byte() % std::size(kPoints)];
        std::unique_ptr<TqvPDAnnot> a;
        switch (In.Byte() % 8) {
        case 0: { auto p = std::make_unique<TqvPDPolygonAnnot>(); p->SetVertices(points); a = std::move(p); break; }
        case 1: { auto p = std::make_unique<TqvPDPolyLineAnnot>(); p->SetVertices(points); a = std::move(p); break; }
        case 2: { auto p = std::make_unique<TqvPDInkAnnot>(); p->SetInkList(points); a = std::move(p); break; }
        case 3: {
            auto p = std::make_unique<TqvPDMarkUpAnnot>(maSquiggly);
            p->SetQuadPointsText(u"1,2,3,4,5,6,7,8");
            a = std::move(p);
            break;
        }
        case 4: a = std::make_unique<TqvPDSquareAnnot>(); break;
        case 5: a = std::make_unique<TqvPDRubberStampAnnot>(); break;
        case 6: a = std::make_unique<TqvPDLineAnnot>(); break;
        default: a = std::make_unique<TqvPDFreeTextAnnot>(); break;
        }
        a->SetRect(TqvPDRect(In.Byte(), In.Byte(), In.Byte(), In.Byte()));
        // The page gets a plain pointer while the annotation is freed at the end of the turn, so
        // this depends on the page not keeping it. A refusal drops this annotation alone and the
        // loop goes on.
        try {
            Page.InsertAnnotation(a.get());
        } catch (const EConvertError&) {
        } catch (const PDModelException::ExBadAnnot&) {
            // an ink annotation without points is refused before anything is made
        }
    }
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* Data, size_t Size)
{
    qvtest::TFuzzInput in{Data, Size};
    // Declared before page, and so destroyed after it, because page is given pointers to doc and
    // to an object in it.
    TDoc doc;
    // Object 1 is the page; the others are dictionaries or, now and then, appearance streams.
    for (uint32_t i = 1; i <= kObjects && in.n; ++i) {
        auto d = std::make_unique<TqvPDDictionary>(TqvObjNum(i), TqvGenNum(0), static_cast<TqvPDObjectDoc*>(&doc));
        for (int k = in.Byte() % 7; k > 0; --k)
            d->Add(kKeys[in.Byte() % std::size(kKeys)], qvtest::FuzzValue(in, &doc, kVocabulary, 0));
        // The test on i comes first, so object 1 stays a dictionary and spends no byte here. For
        // the others a byte divisible by 5, 52 of 256 values, picks a stream.
        if (i > 1 && in.Byte() % 5 == 0) {
            const std::string content = kTexts[in.Byte() % std::size(kTexts)];
            auto* store = new TMemoryStream(Bytes(content.begin(), content.end()));
            auto* data = new TqvMemoryStream(store, 0, content.size(), true, true);
            // The dictionary moves into the stream with the entries drawn above. It was given its
            // object number when built; the stream needs its own call.
            auto s = std::make_unique<TqvPDStream>(data, std::move(d));
            s->SetObjNumber(i);
            doc.Objects[i] = std::move(s);
        } else {
            doc.Objects[i] = std::move(d);
        }
        doc.Last = i;
    }
    // Empty input builds nothing, and begin may be dereferenced only when an object exists.
    if (doc.Objects.empty() || !doc.Objects.begin()->second->IsDict())
        return 0;
    TqvPDPage page(&doc, nullptr, doc.Objects.begin()->second.get());
    // One byte steers the writes and the later choices up to InsertSome, so they vary together: 37
    // gives 1 for the Display flag, 1 for the attachment, 1 for the removal index and 37 for
    // WidgetFieldValue.
    const uint8_t edits = in.Byte();
    try {
        for (auto& [number, obj] : doc.Objects) {
            std::unique_ptr<TqvPDAnnot> owned;
            // Each object is tried, the page included, and null means no annotation came of it.
            // The owning pointer lives for one turn, so what it holds is freed before the next
            // object.
            if (TqvPDAnnot* a = TqvPDAnnot::MakeAnnot(&doc, &page, obj.get(), owned)) {
                ReadAll(a);
                WriteSome(a, edits);
            }
        }
        TqvPDExportDevice device;
        page.Display(&device, 72, 72, 0, false, true, edits & 1, true);
        // Runs on whatever state the first pass left in the page, with the last two flags off.
        page.Display(&device, 72, 72, 0, false, true, false, false);
        if (const std::vector<TqvPDAnnot*>* list = page.GetAnnots()) {
            for (TqvPDAnnot* a : *list)
                ReadAll(a);
            page.GetAttachmentCount();
            // The index is 0 to 2 whatever the count just read, so requests past the end occur.
            page.GetAttachment(edits % 3);
            page.RemoveAnnot(edits % 4);
            // The removal by index may have emptied the list, and back needs an entry.
            if (!list->empty())
                page.RemoveAnnot(list->back());
        }
        page.GetActions();
        page.WidgetFieldValue(edits % kObjects);
        InsertSome(page, in);
        // Asked for again after the insertions, so that annotations the page now lists are read as
        // well.
        if (const std::vector<TqvPDAnnot*>* list = page.GetAnnots())
            for (TqvPDAnnot* a : *list)
                ReadAll(a);
    } catch (const PDModelException::ExBadAction&) {
    } catch (const PDModelException::ExBadPage&) {
    }
    return 0;
}
