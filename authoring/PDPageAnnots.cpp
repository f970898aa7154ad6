// The page's annotations: the annotation list, attachments, removal, the page actions of /AA,
// and the annotation passes of a page display.
#include <algorithm>
#include <cmath>
#include <unordered_set>

#include "authoring/PDAction.h"
#include "authoring/PDAnnot.h"
#include "authoring/PDAppearanceStream.h"
#include "authoring/PDFileAttachmentAnnot.h"
#include "authoring/PDFormField.h"
#include "core/PDArray.h"
#include "core/PDDictionary.h"
#include "core/PDInteger.h"
#include "core/PDName.h"
#include "core/PDRect.h"
#include "core/PDString.h"
#include "graphics/PDExportDevice.h"
#include "graphics/PDForm.h"
#include "graphics/PDMatrix.h"
#include "graphics/PDPage.h"
#include "graphics/PDState.h"

namespace qv {

namespace {

// /Kids nesting followed by the removal and drawing walks; hostile files nest or loop them.
constexpr int kMaxKidsDepth = 32;

constexpr int64_t kFlagInvisible = 1;
constexpr int64_t kFlagHidden = 2;
constexpr int64_t kFlagPrint = 4;
constexpr int64_t kFlagNoView = 32;

TqvPDDictionary* AsDict(TqvPDBaseObject* Obj)
{
    return Obj && Obj->IsDict() ? static_cast<TqvPDDictionary*>(Obj) : nullptr;
}

TqvPDArray* AsArray(TqvPDBaseObject* Obj)
{
    return Obj && Obj->IsArray() ? static_cast<TqvPDArray*>(Obj) : nullptr;
}

int64_t FlagsOf(TqvPDDictionary* Annot)
{
    TqvPDBaseObject* f = Annot->LookUp("F");
    return f && f->IsInteger() ? static_cast<TqvPDInteger*>(f)->GetValue() : 0;
}

// The same annotation object: the same resolved object, or the same indirect number.
bool SameObject(const TqvPDBaseObject* A, const TqvPDBaseObject* B)
{
    if (!A || !B)
        return false;
    if (A == B)
        return true;
    return !A->IsDirect() && !B->IsDirect() && A->GetObjNumber() == B->GetObjNumber();
}

// Index of the first element of Array that is Target; -1 when none.
int FirstIndexOf(TqvPDArray* Array, const TqvPDBaseObject* Target)
{
    for (int i = 0; i < Array->GetLength(); ++i)
        if (SameObject(Array->Get(i), Target))
            return i;
    return -1;
}

// Searches Array from the last entry to the first for Target, descending into /Kids arrays of
// other entries; answers the array holding it (with its index), nullptr when not found.
TqvPDArray* FindInTree(TqvPDArray* Array, const TqvPDBaseObject* Target, int Depth,
                       std::unordered_set<const TqvPDBaseObject*>& Seen, int& Index)
{
    if (Depth > kMaxKidsDepth || !Seen.insert(Array).second)
        return nullptr;
    for (int i = Array->GetLength() - 1; i >= 0; --i) {
        TqvPDBaseObject* entry = Array->Get(i);
        if (SameObject(entry, Target)) {
            Index = i;
            return Array;
        }
        if (TqvPDDictionary* dict = AsDict(entry))
            if (TqvPDArray* kids = AsArray(dict->LookUp("Kids")))
                if (TqvPDArray* found = FindInTree(kids, Target, Depth + 1, Seen, Index))
                    return found;
    }
    return nullptr;
}

// The appearance matrix: the form's /BBox, transformed by its /Matrix, mapped onto Rect.
// False when either box is empty.
bool AppearanceMatrix(TqvPDForm* Form, const TqvPDRect& Rect, TqvPDMatrix& Out)
{
    TqvPDRect* bbox = Form->GetBBox();
    if (!bbox)
        return false;
    const TqvPDMatrix identity;
    const TqvPDMatrix* m = Form->GetMatrix() ? Form->GetMatrix() : &identity;
    double xs[4], ys[4];
    m->Transform(bbox->GetLeft(), bbox->GetTop(), xs[0], ys[0]);
    m->Transform(bbox->GetRight(), bbox->GetTop(), xs[1], ys[1]);
    m->Transform(bbox->GetRight(), bbox->GetBottom(), xs[2], ys[2]);
    m->Transform(bbox->GetLeft(), bbox->GetBottom(), xs[3], ys[3]);
    const double bx0 = *std::min_element(xs, xs + 4), bx1 = *std::max_element(xs, xs + 4);
    const double by0 = *std::min_element(ys, ys + 4), by1 = *std::max_element(ys, ys + 4);
    const double rx0 = std::min(Rect.GetLeft(), Rect.GetRight()), rx1 = std::max(Rect.GetLeft(), Rect.GetRight());
    const double ry0 = std::min(Rect.GetTop(), Rect.GetBottom()), ry1 = std::max(Rect.GetTop(), Rect.GetBottom());
    const double bw = bx1 - bx0, bh = by1 - by0;
    if (!(bw > 0) || !(bh > 0) || !std::isfinite(bw) || !std::isfinite(bh) || !std::isfinite(rx1 - rx0) ||
        !std::isfinite(ry1 - ry0))
        return false;
    const double sx = (rx1 - rx0) / bw, sy = (ry1 - ry0) / bh;
    Out.SetValues(sx, 0, 0, sy, rx0 - bx0 * sx, ry0 - by0 * sy);
    return true;
}

} // namespace

// ---- the annotation list ----

const std::vector<TqvPDAnnot*>* TqvPDPage::GetAnnots()
{
    if (FAnnotsRead)
        return FHasAnnots ? &FAnnotList : nullptr;
    FAnnotsRead = true;
    TqvPDDictionary* page = PageDict();
    TqvPDBaseObject* annots = page ? page->LookUp("Annots") : nullptr;
    if (!annots)
        return nullptr;
    FHasAnnots = true;
    TqvPDArray* list = AsArray(annots);
    if (!list)
        return &FAnnotList;
    // Only indirect annotations can be listed twice; every direct one is an annotation of its own.
    std::unordered_set<uint32_t> seen;
    for (int i = 0; i < list->GetLength(); ++i) {
        TqvPDBaseObject* element = list->Get(i);
        if (!element || (!element->IsDirect() && !seen.insert(element->GetObjNumber()).second))
            continue;
        std::unique_ptr<TqvPDAnnot> owned;
        TqvPDAnnot* annot = TqvPDAnnot::MakeAnnot(FParentDoc, this, element, owned);
        if (!annot)
            continue;
        FAnnotList.push_back(annot);
        if (owned)
            FOwnedAnnots.push_back(std::move(owned));
    }
    return &FAnnotList;
}

int TqvPDPage::GetAttachmentCount()
{
    const std::vector<TqvPDAnnot*>* list = GetAnnots();
    if (!list)
        return 0;
    return static_cast<int>(std::count_if(list->begin(), list->end(), [](TqvPDAnnot* a) {
        return dynamic_cast<TqvPDFileAttachmentAnnot*>(a) != nullptr;
    }));
}

TqvPDFileAttachmentAnnot* TqvPDPage::GetAttachment(int N)
{
    const std::vector<TqvPDAnnot*>* list = GetAnnots();
    if (!list || N < 0)
        return nullptr;
    for (TqvPDAnnot* a : *list)
        if (auto* attachment = dynamic_cast<TqvPDFileAttachmentAnnot*>(a))
            if (N-- == 0)
                return attachment;
    return nullptr;
}

void TqvPDPage::RemoveAnnot(int AnnotIndex)
{
    const std::vector<TqvPDAnnot*>* list = GetAnnots();
    if (list && AnnotIndex >= 0 && AnnotIndex < static_cast<int>(list->size()))
        RemoveAnnot((*list)[static_cast<size_t>(AnnotIndex)]);
}

void TqvPDPage::RemoveAnnot(TqvPDAnnot* AnnotObject)
{
    const std::vector<TqvPDAnnot*>* list = GetAnnots();
    if (!list || !AnnotObject)
        return;
    const auto listed = std::find(FAnnotList.begin(), FAnnotList.end(), AnnotObject);
    if (listed == FAnnotList.end())
        return;
    TqvPDDictionary* page = PageDict();
    TqvPDArray* annots = page ? AsArray(page->LookUp("Annots")) : nullptr;
    TqvPDBaseObject* target = AnnotObject->GetBaseObject();
    if (!annots || !target)
        return;
    std::unordered_set<const TqvPDBaseObject*> seen;
    int index = -1;
    TqvPDArray* holder = FindInTree(annots, target, 0, seen, index);
    if (!holder)
        return;
    // The annotation's kids leave /Annots with it.
    if (TqvPDArray* kids = AsArray(AsDict(target) ? AsDict(target)->LookUp("Kids") : nullptr))
        for (int k = kids->GetLength() - 1; k >= 0; --k) {
            TqvPDBaseObject* kid = kids->Get(k);
            if (kid == target || kid == annots)
                continue;
            if (const int at = FirstIndexOf(annots, kid); at >= 0)
                annots->Remove(at);
        }
    FAnnotList.erase(std::find(FAnnotList.begin(), FAnnotList.end(), AnnotObject));
    if (const int at = FirstIndexOf(annots, target); at >= 0)
        annots->Remove(at);
    if (holder != annots)
        if (const int at = FirstIndexOf(holder, target); at >= 0)
            holder->Remove(at);
    page->SetIsChanged(true);
}

// ---- page actions ----

TqvPDAction* TqvPDPage::GetActions()
{
    if (!FActionsRead) {
        FActionsRead = true;
        TqvPDDictionary* page = PageDict();
        if (TqvPDBaseObject* aa = page ? page->LookUp("AA") : nullptr)
            FAdditionalAction = TqvPDAction::MakeAction(FParentDoc, this, aa);
    }
    return FAdditionalAction.get();
}

void TqvPDPage::AddAction(TqvPDAction* AAction, TqvPageActionTrigger ATriggerType)
{
    TqvPDDictionary* page = PageDict();
    if (!page || !AAction)
        return;
    std::unique_ptr<TqvPDDictionary> action = BuildActionDictionary(AAction);
    if (!action)
        return;
    const char* key = ATriggerType == atBeforePageOpen ? "O" : "C";
    TqvPDDictionary* aa = AsDict(page->LookUp("AA"));
    if (!aa) {
        page->SetKeyValue("AA", std::make_unique<TqvPDDictionary>(page->GetParentDoc()));
        aa = AsDict(page->LookUp("AA"));
    }
    aa->SetKeyValue(key, std::move(action));
    aa->SetIsChanged(true);
    page->SetIsChanged(true);
}

void TqvPDPage::RemoveAction(TqvPageActionTrigger ATriggerType)
{
    TqvPDDictionary* page = PageDict();
    if (TqvPDDictionary* aa = page ? AsDict(page->LookUp("AA")) : nullptr) {
        aa->Remove(ATriggerType == atBeforePageOpen ? "O" : "C");
        aa->SetIsChanged(true);
    }
}

AnsiString TqvPDPage::WidgetFieldValue(uint32_t ObjNumber)
{
    TqvPDDictionary* catalog = CatalogDict();
    TqvPDDictionary* page = PageDict();
    TqvPDArray* annots = page ? AsArray(page->LookUp("Annots")) : nullptr;
    if (!ObjNumber || !catalog || !AsDict(catalog->LookUp("AcroForm")) || !annots)
        return {};
    auto valueOf = [](TqvPDDictionary* Field) -> AnsiString {
        TqvPDBaseObject* v = Field->LookUp("V");
        if (v && v->IsString())
            return PDBytesOf(v);
        if (v && v->IsName())
            return static_cast<TqvPDName*>(v)->GetValue();
        return {};
    };
    for (int i = 0; i < annots->GetLength(); ++i) {
        TqvPDDictionary* element = AsDict(annots->Get(i));
        if (!element)
            continue;
        if (!element->IsDirect() && element->GetObjNumber() == ObjNumber)
            return valueOf(element);
        if (TqvPDArray* kids = AsArray(element->LookUp("Kids")))
            for (int k = 0; k < kids->GetLength(); ++k)
                if (TqvPDBaseObject* kid = kids->Get(k); kid && !kid->IsDirect() && kid->GetObjNumber() == ObjNumber)
                    return valueOf(element);
    }
    return {};
}

// ---- annotation passes ----

namespace {

struct TAnnotPass {
    TqvPDPage* Page;
    TqvPDElementDoc* Doc;
    TqvPDExportDevice* Device;
    const TqvPDState& PageState;
    // /F bits that keep an annotation (or a kid) from being drawn, and the bit it must have.
    int64_t SkipFlags;
    int64_t NeedFlags;
    // What the pass has drawn (or walked) already.
    std::unordered_set<const TqvPDBaseObject*> Rendered;

    void Draw(TqvPDDictionary* Annot, const AnsiString& Value, int Depth)
    {
        if (Depth > kMaxKidsDepth || !Rendered.insert(Annot).second)
            return;
        if (TqvPDArray* kids = AsArray(Annot->LookUp("Kids"))) {
            TqvPDBaseObject* v = Annot->LookUp("V");
            const AnsiString state = v && v->IsName() ? static_cast<TqvPDName*>(v)->GetValue() : AnsiString();
            for (int i = 0; i < kids->GetLength(); ++i)
                if (TqvPDDictionary* kid = AsDict(kids->Get(i)))
                    Draw(kid, state, Depth + 1);
            return;
        }
        const int64_t flags = FlagsOf(Annot);
        if ((flags & SkipFlags) || (flags & NeedFlags) != NeedFlags)
            return;
        TqvPDAppearanceStream appearance(Doc, Annot, Value);
        TqvPDForm* form = appearance.GetFormXObject();
        TqvPDRect* rect = appearance.GetDestRect();
        TqvPDMatrix placed;
        if (!form || !rect || !AppearanceMatrix(form, *rect, placed))
            return;
        std::unique_ptr<TqvPDState> state = PageState.Copy();
        state->SetPageNumber(Page->GetPageNum());
        Device->SaveState(state.get());
        try {
            Device->UpdateCTM(state.get(), placed);
            state->ConcatCTM(placed);
            state->SetFillOpacity(1);
            Device->UpdateFillOpacity(state.get());
            Device->DrawFormXObject(state.get(), form);
            Device->ClearFonts();
        } catch (...) {
            Device->RestoreState(state.get());
            throw;
        }
        Device->RestoreState(state.get());
    }
};

} // namespace

void TqvPDPage::RenderAnnots(TqvPDExportDevice* OutDev, const TqvPDState& PageState, bool Printing)
{
    TqvPDDictionary* page = PageDict();
    TqvPDArray* annots = page ? AsArray(page->LookUp("Annots")) : nullptr;
    if (!OutDev || !annots)
        return;
    UpdateFormFieldChanges();
    TAnnotPass pass{this,
                    FParentDoc,
                    OutDev,
                    PageState,
                    Printing ? kFlagHidden : kFlagInvisible | kFlagHidden | kFlagNoView,
                    Printing ? kFlagPrint : 0,
                    {}};
    for (int i = 0; i < annots->GetLength(); ++i) {
        TqvPDDictionary* annot = AsDict(annots->Get(i));
        if (!annot)
            continue;
        pass.Draw(annot, annot->IsDirect() ? AnsiString() : WidgetFieldValue(annot->GetObjNumber()), 0);
    }
}

void TqvPDPage::RenderSign(TqvPDExportDevice* OutDev, const TqvPDState& PageState)
{
    TqvPDDictionary* page = PageDict();
    TqvPDArray* annots = page ? AsArray(page->LookUp("Annots")) : nullptr;
    if (!OutDev || !annots)
        return;
    TAnnotPass pass{this, FParentDoc, OutDev, PageState, kFlagInvisible | kFlagHidden, 0, {}};
    for (int i = 0; i < annots->GetLength(); ++i) {
        TqvPDDictionary* annot = AsDict(annots->Get(i));
        TqvPDBaseObject* ft = annot ? annot->LookUp("FT") : nullptr;
        if (!ft || !ft->IsName() || static_cast<TqvPDName*>(ft)->GetValue() != "Sig")
            continue;
        pass.Draw(annot, annot->IsDirect() ? AnsiString() : WidgetFieldValue(annot->GetObjNumber()), 0);
    }
}

} // namespace qv
