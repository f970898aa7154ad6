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
    TqvPDCatalog* catalog = FParentDoc ? FParentDoc->GetCatalog() : nullptr;
    TqvPDDictionary* form = catalog ? FieldDictOf(catalog->GetAcroFormField()) : nullptr;
    bool found = false;
    std::unordered_set<const TqvPDBaseObject*> visited;
    std::vector<std::pair<TqvPDArray*, int>> stack;
    if (TqvPDArray* fields = form ? ArrayOf(form->LookUp("Fields")) : nullptr)
        stack.emplace_back(fields, 0);
    while (!stack.empty() && !found) {
        auto [list, depth] = stack.back();
        stack.pop_back();
        for (int i = list->GetLength() - 1; i >= 0; --i) {
            TqvPDBaseObject* entry = list->Get(i);
            if (SameObject(entry, target)) {
                if (TqvPDDictionary* dict = FieldDictOf(entry))
                    removeWidgets(dict);
                list->Remove(i);
                list->SetIsChanged(true);
                found = true;
                break;
            }
            TqvPDDictionary* dict = FieldDictOf(entry);
            TqvPDArray* kids = dict ? ArrayOf(dict->LookUp("Kids")) : nullptr;
            if (kids && depth < kMaxFieldTreeDepth && visited.insert(dict).second)
                stack.emplace_back(kids, depth + 1);
        }
    }
    if (!found)
        if (TqvPDDictionary* dict = FieldDictOf(target))
            removeWidgets(dict);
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
