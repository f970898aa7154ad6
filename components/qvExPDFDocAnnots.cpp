// Annotations of the extended document component through wrappers: listed per page for the
// viewer's widgets, and removed through the wrapper that stands for them.
#include "authoring/PDAnnot.h"
#include "components/qvExPDFDoc.h"
#include "core/PDDocument.h"
#include "graphics/PDPage.h"

namespace qv {

namespace {

// Turns a page's annotations into typed wrappers and takes an annotation off its page again.
// Listing picks the wrapper class by annotation type; removal goes back from a wrapper to the
// annotation it gives. Both hold the document lock while they touch pages, and both count pages
// from 1.
std::unique_ptr<TqvPDFAnnotation> WrapAnnotation(TqvPDAnnot* A)
{
    switch (A->GetAnnotType()) {
    case annotText: return std::make_unique<TqvPDFTextAnnotation>(A);
    case annotLink: return std::make_unique<TqvPDFLinkAnnotation>(A);
    case annotFreeText: return std::make_unique<TqvPDFFreeTextAnnotation>(A);
    case annotLine: return std::make_unique<TqvPDFLineAnnotation>(A);
    case annotSquare: return std::make_unique<TqvPDFSquareAnnotation>(A);
    case annotCircle: return std::make_unique<TqvPDFCircleAnnotation>(A);
    case annotFileAttachment: return std::make_unique<TqvPDFFileAttachment>(A);
    // Null makes GetAnnotations skip the entry, so its list can be shorter than the page's own.
    case annotWidget: return nullptr; // form fields have widgets of their own
    default: return std::make_unique<TqvPDFAnnotation>(A);
    }
}

} // namespace

std::unique_ptr<TqvAnnotationList> TqvExPDFDocument::GetAnnotations(int PageNum)
{
    // Made before the checks, so a missing document or page yields an empty list, not null.
    auto list = std::make_unique<TqvAnnotationList>();
    const auto lock = LockDocument();
    TqvPDDocument* doc = GetPDDocument();
    if (!doc || PageNum < 1 || PageNum > GetPageCount())
        return list;
    TqvPDPage* page = doc->GetPage(PageNum);
    const std::vector<TqvPDAnnot*>* annots = page ? page->GetAnnots() : nullptr;
    if (!annots)
        return list;
    for (TqvPDAnnot* a : *annots)
        if (a)
            if (auto w = WrapAnnotation(a)) {
                w->SetPageNo(PageNum);
                list->Add(std::move(w));
            }
    return list;
}

void TqvExPDFDocument::RemoveAnnotation(int PageIndex, TqvPDFAnnotation* AnnotObject)
{
    const auto lock = LockDocument();
    TqvPDDocument* doc = GetPDDocument();
    // Despite its name PageIndex starts at 1: with three pages, 1 to 3 pass, while 0 and 4 return
    // silently.
    if (!doc || !AnnotObject || !AnnotObject->GetAnnot() || PageIndex < 1 || PageIndex > GetPageCount())
        return;
    if (TqvPDPage* page = doc->GetPage(PageIndex)) {
        page->RemoveAnnot(AnnotObject->GetAnnot());
        // Reached only once the removal has returned; if it throws, the page stays unmarked.
        MarkPageChanged(PageIndex);
    }
}

} // namespace qv
