#include "core/PDArray.h"

#include "core/PDBaseExceptions.h"
#include "core/PDDictionary.h"
#include "core/PDIndirectRef.h"
#include "core/PDNull.h"
#include "core/PDXRef.h"

namespace qv {

// ---- TqvArray ----

void TqvArray::Add(std::unique_ptr<TqvPDBaseObject> AElement)
{
    FElements.push_back(std::move(AElement));
}

void TqvArray::Insert(std::unique_ptr<TqvPDBaseObject> AObject, int Index)
{
    if (Index < 0)
        Index = 0;
    if (Index > Length())
        Index = Length();
    FElements.insert(FElements.begin() + Index, std::move(AObject));
}

void TqvArray::Remove(int AIndex)
{
    if (AIndex < 0 || AIndex >= Length())
        return;
    // The element dies last: freeing it may release the last hold on this very list.
    std::unique_ptr<TqvPDBaseObject> victim = std::move(FElements[AIndex]);
    FElements.erase(FElements.begin() + AIndex);
}

std::unique_ptr<TqvPDBaseObject> TqvArray::Extract(int AIndex)
{
    if (AIndex < 0 || AIndex >= Length())
        return nullptr;
    std::unique_ptr<TqvPDBaseObject> out = std::move(FElements[AIndex]);
    FElements.erase(FElements.begin() + AIndex);
    return out;
}

TqvPDBaseObject* TqvArray::GetRefObj(int Index) const
{
    if (Index < 0 || Index >= Length())
        return nullptr;
    return FElements[Index].get();
}

TqvPDBaseObject* TqvArray::Get(int Index) const
{
    TqvPDBaseObject* element = GetRefObj(Index);
    if (element && element->IsIndirectRef() && FParentDoc)
        return FParentDoc->GetObject(element->GetObjNumber());
    return element;
}

void TqvArray::Replace(int AIndex, std::unique_ptr<TqvPDBaseObject> AObject)
{
    if (AIndex < 0 || AIndex >= Length())
        return;
    if (FElements[AIndex].get() == AObject.get()) {
        (void)AObject.release(); // already ours
        return;
    }
    std::swap(FElements[AIndex], AObject); // the old element dies last
}

void TqvArray::TakeElements(std::vector<std::unique_ptr<TqvPDBaseObject>>& AElements)
{
    FElements.reserve(FElements.size() + AElements.size());
    for (auto& element : AElements)
        FElements.push_back(std::move(element));
    AElements.clear();
}

void TqvArray::MoveElementsTo(std::vector<std::unique_ptr<TqvPDBaseObject>>& Out)
{
    for (auto& element : FElements)
        Out.push_back(std::move(element));
    FElements.clear();
}

void TqvArray::Release(TqvArray* AList)
{
    if (AList && AList->DecRef() <= 0)
        delete AList;
}

// ---- TqvPDArray ----

TqvPDArray::TqvPDArray(TqvPDObjectDoc* AParentDoc) : FArray(new TqvArray(AParentDoc)) {}

TqvPDArray::TqvPDArray(TqvPDObjectDoc* AParentDoc, TqvObjNum AObjNumber, TqvGenNum AGenNumber)
    : TqvPDBaseObject(AObjNumber, AGenNumber), FArray(new TqvArray(AParentDoc))
{
}

TqvPDArray::TqvPDArray(TqvArray* AArray) : FArray(AArray ? AArray : new TqvArray(nullptr)) {}

TqvPDArray::TqvPDArray(TqvArray* AArray, TqvObjNum AObjNumber, TqvGenNum AGenNumber)
    : TqvPDBaseObject(AObjNumber, AGenNumber), FArray(AArray ? AArray : new TqvArray(nullptr))
{
}

TqvPDArray::~TqvPDArray()
{
    TqvArray::Release(FArray);
}

std::unique_ptr<TqvPDBaseObject> TqvPDArray::GetClone(int Index) const
{
    if (TqvPDBaseObject* element = Get(Index))
        return element->Clone();
    return std::make_unique<TqvPDNull>();
}

std::unique_ptr<TqvPDBaseObject> TqvPDArray::GetRefObjClone(int Index) const
{
    if (TqvPDBaseObject* element = GetRefObj(Index))
        return element->Clone();
    return std::make_unique<TqvPDNull>();
}

void TqvPDArray::Add(std::unique_ptr<TqvPDBaseObject> AElement)
{
    FArray->Add(std::move(AElement));
    SetIsChanged(true);
}

void TqvPDArray::Insert(std::unique_ptr<TqvPDBaseObject> AObject, int Index)
{
    FArray->Insert(std::move(AObject), Index);
    SetIsChanged(true);
}

void TqvPDArray::Remove(int Index)
{
    FArray->Remove(Index);
    SetIsChanged(true);
}

std::unique_ptr<TqvPDBaseObject> TqvPDArray::Extract(int Index)
{
    auto out = FArray->Extract(Index);
    if (out)
        SetIsChanged(true);
    return out;
}

void TqvPDArray::SetValue(std::unique_ptr<TqvPDBaseObject> AObject, int AIndex)
{
    FArray->Replace(AIndex, std::move(AObject));
}

void CollectIndirectRefs(TqvPDBaseObject* Obj, std::vector<TqvPDIndirectRef*>& List)
{
    if (!Obj)
        return;
    if (Obj->IsIndirectRef())
        List.push_back(static_cast<TqvPDIndirectRef*>(Obj));
    // A container stored as a value is written in place, whatever numbers it carries.
    else if (Obj->IsArray())
        static_cast<TqvPDArray*>(Obj)->GetIndirectRefs(List);
    else if (Obj->IsDict())
        static_cast<TqvPDDictionary*>(Obj)->GetIndirectRefs(List);
}

void TqvPDArray::GetIndirectRefs(std::vector<TqvPDIndirectRef*>& List)
{
    TqvNestingGuard guard;
    TqvListVisit visit(FArray);
    if (guard.TooDeep() || FArray->FBusy || visit.Seen())
        return;
    TqvBusyFlag busy(FArray->FBusy);
    for (const auto& element : FArray->GetElements())
        CollectIndirectRefs(element.get(), List);
}

std::unique_ptr<TqvPDBaseObject> TqvPDArray::Clone()
{
    FArray->IncRef();
    auto copy = std::make_unique<TqvPDArray>(FArray, TqvObjNum(FObjNumber), TqvGenNum(FGenNumber));
    copy->FIsChanged = FIsChanged;
    return copy;
}

void TqvPDArray::Assign(TqvPDBaseObject* ASourceObj)
{
    TqvPDBaseObject::Assign(ASourceObj);
    if (!ASourceObj || !ASourceObj->IsArray())
        return;
    auto* source = static_cast<TqvPDArray*>(ASourceObj);
    TqvArray* list = source->FArray;
    TqvNestingGuard guard;
    if (guard.TooDeep() || list->FBusy)
        return;
    TqvBusyFlag busy(list->FBusy);
    // Assigning from itself (or a clone) appends to the list being read: copy the old part only.
    const int count = list->Length();
    for (int i = 0; i < count; ++i) {
        TqvPDBaseObject* element = list->GetRefObj(i);
        FArray->Add(element ? element->AssignedCopy(GetParentDoc()) : nullptr);
    }
}

std::unique_ptr<TqvPDBaseObject> TqvPDArray::AssignedCopy(TqvPDObjectDoc* ADoc)
{
    TqvNestingGuard guard;
    if (guard.TooDeep() || FArray->FBusy)
        return std::make_unique<TqvPDNull>();
    auto copy = std::make_unique<TqvPDArray>(ADoc);
    copy->Assign(this);
    return copy;
}

void TqvPDArray::TakeChildren(std::vector<std::unique_ptr<TqvPDBaseObject>>& Out)
{
    if (FArray->RefCount() == 1)
        FArray->MoveElementsTo(Out);
}

uint64_t TqvPDArray::SaveToStream(TqvStream* Stream, bool OnlyChanged, TqvPDXRef* XRef)
{
    return SaveContainer(Stream, OnlyChanged, XRef, true, false);
}

uint64_t TqvPDArray::WriteIDWithoutEncrypting(TqvStream* Stream, bool OnlyChanged, TqvPDXRef* XRef)
{
    return SaveContainer(Stream, OnlyChanged, XRef, true, true);
}

void TqvPDArray::SaveBegin(TqvSaveFrame& Frame, TqvStream*, bool OnlyChanged, TqvPDXRef* XRef)
{
    if (!IsDirect())
        BeginSaveNumber(Frame, OnlyChanged, XRef);
}

uint64_t TqvPDArray::SaveEnd(TqvSaveFrame& Frame, TqvStream* Stream, bool OnlyChanged, TqvPDXRef* XRef)
{
    const bool indirect = !IsDirect();
    if (OnlyChanged && !GetIsChanged()) {
        // The number taken stays used: incremental sections get a gap here.
        if (indirect)
            RestoreNumber(Frame, XRef, false);
        return 0;
    }
    uint64_t n = 0;
    if (indirect)
        n += WriteObjHeader(Stream, XRef);
    n += WriteText(Stream, "[ ");
    {
        TqvBusyFlag busy(FArray->FBusy);
        const auto& elements = FArray->GetElements();
        for (size_t i = 0; i < elements.size(); ++i) {
            TqvPDBaseObject* element = elements[i].get();
            // Keep every position: an element without a value of its own is written as null.
            if (!element || element->IsCommand() || element->IsEOF() || element->IsError())
                n += WriteText(Stream, "null");
            else
                n += SaveValue(element, nullptr, Stream, OnlyChanged, XRef, Frame.Plain);
            n += WriteText(Stream, " ");
        }
    }
    n += WriteText(Stream, indirect ? "]\r\nendobj\r\n" : "]");
    return n;
}

} // namespace qv
