// The page's form fields: lookup by name, appearance preparation and removal from the field
// tree and /Annots.
#include <algorithm>
#include <unordered_set>

#include "authoring/PDFormField.h"
#include "authoring/PDXFADocument.h"
#include "core/PDArray.h"
#include "core/PDCatalog.h"
#include "core/PDDictionary.h"
#include "core/PDElementDoc.h"
#include "graphics/PDPage.h"

namespace qv {

namespace {

// Field trees deeper than this are not searched (a hostile file may nest /Kids without end).
constexpr int kMaxFieldTreeDepth = 64;

bool SameObject(const TqvPDBaseObject* A, const TqvPDBaseObject* B)
{
    if (!A || !B)
        return false;
    if (A == B)
        return true;
    return !A->IsDirect() && !B->IsDirect() && A->GetObjNumber() == B->GetObjNumber();
}

TqvPDArray* ArrayOf(TqvPDBaseObject* Obj)
{
    return Obj && Obj->IsArray() ? static_cast<TqvPDArray*>(Obj) : nullptr;
}

// Removes the first entry of List that is Obj; true when one was.
bool RemoveFirst(TqvPDArray* List, const TqvPDBaseObject* Obj)
{
    for (int i = 0; List && i < List->GetLength(); ++i)
        if (SameObject(List->Get(i), Obj)) {
            List->Remove(i);
            List->SetIsChanged(true);
            return true;
        }
    return false;
}

// The object numbers of a field and of the fields and widgets below it.
void NoteFieldSubtree(TqvPDDictionary* Field, std::unordered_set<uint32_t>& Numbers)
{
    std::unordered_set<const TqvPDBaseObject*> seen;
    std::vector<std::pair<TqvPDDictionary*, int>> stack{{Field, 0}};
    while (!stack.empty()) {
        auto [dict, depth] = stack.back();
        stack.pop_back();
        if (!seen.insert(dict).second)
            continue;
        if (!dict->IsDirect())
            Numbers.insert(dict->GetObjNumber());
        if (TqvPDArray* kids = depth < kMaxFieldTreeDepth ? ArrayOf(dict->LookUp("Kids")) : nullptr)
            for (int i = 0; i < kids->GetLength(); ++i)
                if (TqvPDDictionary* kid = FieldDictOf(kids->Get(i)))
                    stack.emplace_back(kid, depth + 1);
    }
}

} // namespace

TqvPDFormField* TqvPDPage::GetFormField(const AnsiString& AFieldName)
{
    for (int i = 1; i <= GetFormFieldCount(); ++i)
        if (TqvPDFormField* field = GetFormField(i); field && field->GetFieldName() == AFieldName)
            return field;
    return nullptr;
}

void TqvPDPage::UpdateFormFieldChanges()
{
    if (!PageDict() || !PageDict()->LookUp("Annots"))
        return;
    for (int i = 1; i <= GetFormFieldCount(); ++i)
        if (TqvPDFormField* field = GetFormField(i))
            field->PrepareAP();
}

void TqvPDPage::RemoveFormField(int Index)
{
    RemoveFormField(GetFormField(Index));
}

void TqvPDPage::RemoveFormField(const AnsiString& AFieldName)
{
    TqvPDFormField* field = GetFormField(AFieldName);
    if (!field)
        return;
    TqvPDXFADocument* xfa = field->GetXFADocument();
    RemoveFormField(field);
    // A hybrid form loses the field's template and data nodes too (an index suffix is cut).
    if (xfa) {
        const AnsiString name = TqvPDFormField::StripIndexSuffix(AFieldName, '[');
        xfa->DeleteNodeInTemplate(xfa->GetTempRootNode(), name);
        xfa->DeleteNodeInDataSets(xfa->GetDataRootNode(), name);
    }
}

void TqvPDPage::RemoveFormField(TqvPDFormField* AField)
{
    // A widget's name is its group parent's: the field removed is the one the name belongs to.
    TqvPDFormField* owner = AField && AField->GetGroupParent() ? AField->GetGroupParent() : AField;
    TqvPDBaseObject* target = owner ? owner->GetBaseObject() : nullptr;
    if (!target)
        return;
    TqvPDDictionary* page = PageDict();
    TqvPDArray* annots = page ? ArrayOf(page->LookUp("Annots")) : nullptr;
    // What each listed object is, taken before removal: a direct widget removed from /Annots is
    // freed with it, so afterwards only these keys are compared, never the objects.
    auto keyOf = [](const TqvPDBaseObject* Obj) -> std::pair<const void*, uint32_t> {
        if (!Obj)
            return {nullptr, 0};
        return Obj->IsDirect() ? std::pair<const void*, uint32_t>{Obj, 0}
                               : std::pair<const void*, uint32_t>{nullptr, Obj->GetObjNumber()};
    };
    std::vector<std::pair<const void*, uint32_t>> fieldKeys, annotKeys;
    for (const auto& f : FFormFields)
        fieldKeys.push_back(keyOf(f->GetBaseObject()));
    if (FAnnotsRead)
        for (TqvPDAnnot* a : FAnnotList)
            annotKeys.push_back(keyOf(a ? a->GetBaseObject() : nullptr));
    auto removeWidgets = [&](TqvPDDictionary* Field) {
        if (TqvPDArray* kids = ArrayOf(Field->LookUp("Kids")))
            for (int k = kids->GetLength() - 1; k >= 0; --k)
                RemoveFirst(annots, kids->Get(k));
        RemoveFirst(annots, Field);
    };
    // The field tree, searched from the last entry to the first at every level, each node once.
    // Each list searched remembers the field holding it and where that field is listed, so that
    // fields left without kids can leave the tree after the removal.
    TqvPDCatalog* catalog = FParentDoc ? FParentDoc->GetCatalog() : nullptr;
    TqvPDDictionary* form = catalog ? FieldDictOf(catalog->GetAcroFormField()) : nullptr;
    struct TListed {
        TqvPDArray* List;
        int Depth;
        TqvPDDictionary* Holder; // the field whose /Kids the list is; null for /Fields
        int Up;                  // the entry of the list that holds Holder; -1 for /Fields
    };
    std::vector<TListed> lists;
    std::unordered_set<uint32_t> removedNumbers;
    bool found = false;
    std::unordered_set<const TqvPDBaseObject*> visited;
    std::vector<int> stack;
    if (TqvPDArray* fields = form ? ArrayOf(form->LookUp("Fields")) : nullptr) {
        lists.push_back({fields, 0, nullptr, -1});
        stack.push_back(0);
    }
    while (!stack.empty() && !found) {
        const int at = stack.back();
        stack.pop_back();
        TqvPDArray* list = lists[at].List;
        for (int i = list->GetLength() - 1; i >= 0; --i) {
            TqvPDBaseObject* entry = list->Get(i);
            if (SameObject(entry, target)) {
                if (TqvPDDictionary* dict = FieldDictOf(entry)) {
                    NoteFieldSubtree(dict, removedNumbers);
                    removeWidgets(dict);
                }
                list->Remove(i);
                list->SetIsChanged(true);
                found = true;
                // A field whose kids are all gone goes too, up to the first that keeps one.
                for (int up = at; lists[up].Holder && list->GetLength() == 0;) {
                    TqvPDDictionary* holder = lists[up].Holder;
                    up = lists[up].Up;
                    list = lists[up].List;
                    if (!RemoveFirst(list, holder))
                        break;
                    if (!holder->IsDirect())
                        removedNumbers.insert(holder->GetObjNumber());
                }
                break;
            }
            TqvPDDictionary* dict = FieldDictOf(entry);
            TqvPDArray* kids = dict ? ArrayOf(dict->LookUp("Kids")) : nullptr;
            if (kids && lists[at].Depth < kMaxFieldTreeDepth && visited.insert(dict).second) {
                lists.push_back({kids, lists[at].Depth + 1, dict, at});
                stack.push_back(static_cast<int>(lists.size()) - 1);
            }
        }
    }
    if (!found)
        if (TqvPDDictionary* dict = FieldDictOf(target)) {
            NoteFieldSubtree(dict, removedNumbers);
            removeWidgets(dict);
        }
    // The calculation order names no field that is gone.
    if (TqvPDArray* order = form ? ArrayOf(form->LookUp("CO")) : nullptr) {
        bool changed = false;
        for (int i = order->GetLength() - 1; i >= 0; --i)
            if (TqvPDBaseObject* entry = order->GetRefObj(i);
                entry && (entry->IsIndirectRef() || !entry->IsDirect()) && removedNumbers.count(entry->GetObjNumber())) {
                order->Remove(i);
                changed = true;
            }
        if (changed) {
            order->SetIsChanged(true);
            if (order->GetLength() == 0)
                form->Remove("CO");
            form->SetIsChanged(true);
        }
    }
    if (page)
        page->SetIsChanged(true);
    // The page's lists: the annotation object (the document's) and the page's own field object,
    // which stays alive with the page. Widgets gone from /Annots leave both lists.
    std::unordered_set<const void*> liveDirect;
    std::unordered_set<uint32_t> liveNumbers;
    for (int i = 0; annots && i < annots->GetLength(); ++i)
        if (TqvPDBaseObject* o = annots->GetRefObj(i)) {
            if (o->IsIndirectRef() || !o->IsDirect())
                liveNumbers.insert(o->GetObjNumber());
            else
                liveDirect.insert(o);
        }
    auto listed = [&](const std::pair<const void*, uint32_t>& Key) {
        return Key.first ? liveDirect.count(Key.first) > 0 : Key.second != 0 && liveNumbers.count(Key.second) > 0;
    };
    if (FAnnotsRead) {
        std::vector<TqvPDAnnot*> kept;
        for (size_t i = 0; i < FAnnotList.size(); ++i) {
            TqvPDAnnot* a = FAnnotList[i];
            // Widgets are the field objects (their dictionary may be gone: it is not read).
            const bool widget = annotKeys[i] != std::pair<const void*, uint32_t>{nullptr, 0} &&
                                dynamic_cast<TqvPDFormField*>(a) != nullptr;
            if (!widget || listed(annotKeys[i]))
                kept.push_back(a);
        }
        FAnnotList = std::move(kept);
    }
    std::vector<std::unique_ptr<TqvPDFormField>> keptFields;
    for (size_t i = 0; i < FFormFields.size(); ++i) {
        if (listed(fieldKeys[i]))
            keptFields.push_back(std::move(FFormFields[i]));
        else
            FGroupParents.push_back(std::move(FFormFields[i]));
    }
    FFormFields = std::move(keptFields);
}

} // namespace qv
