// The PDF array over a shared, reference-counted element list that knows its document, so that
// elements stored as indirect references are resolved when read.
#pragma once

#include "core/PDBaseObject.h"

namespace qv {

class TqvArray : public TqvObject {
public:
    explicit TqvArray(TqvPDObjectDoc* ParentDoc) : FParentDoc(ParentDoc) {}
    ~TqvArray() override { DestroyObjects(std::move(FElements)); }

    // The list owns its elements; nullptr elements are allowed.
    void Add(std::unique_ptr<TqvPDBaseObject> AElement);
    // Index is clamped to 0..Length.
    void Insert(std::unique_ptr<TqvPDBaseObject> AObject, int Index);
    // In range only; the element is freed.
    void Remove(int AIndex);
    // In range only: the element leaves the list and goes to the caller; nullptr out of range.
    std::unique_ptr<TqvPDBaseObject> Extract(int AIndex);
    // The element, an indirect reference resolved through the document when there is one;
    // nullptr out of range.
    TqvPDBaseObject* Get(int Index) const;
    // The stored element; nullptr out of range.
    TqvPDBaseObject* GetRefObj(int Index) const;
    int Length() const { return static_cast<int>(FElements.size()); }
    // Replaces the element at AIndex (freeing the old one); nothing when it is the same object.
    void Replace(int AIndex, std::unique_ptr<TqvPDBaseObject> AObject);

    int IncRef() { return ++FRef; }
    int DecRef() { return --FRef; }
    int RefCount() const { return FRef; }
    // Drops one reference and frees the list when it was the last.
    static void Release(TqvArray* AList);
    // Appends the elements given, in order, taking room for all of them at once (AElements is
    // left empty).
    void TakeElements(std::vector<std::unique_ptr<TqvPDBaseObject>>& AElements);
    // Moves all elements out (the list is left empty).
    void MoveElementsTo(std::vector<std::unique_ptr<TqvPDBaseObject>>& Out);
    TqvPDObjectDoc* GetParentDoc() const { return FParentDoc; }
    void SetParentDoc(TqvPDObjectDoc* Value) { FParentDoc = Value; }
    const std::vector<std::unique_ptr<TqvPDBaseObject>>& GetElements() const { return FElements; }

    // Set while a recursive operation walks the list, so that a list reached again through a
    // clone of itself is not walked twice.
    bool FBusy = false;

private:
    TqvPDObjectDoc* FParentDoc;
    std::vector<std::unique_ptr<TqvPDBaseObject>> FElements;
    int FRef = 1;
};

class TqvPDArray : public TqvPDBaseObject {
public:
    // A new empty list for the document.
    explicit TqvPDArray(TqvPDObjectDoc* AParentDoc);
    // Without a document.
    explicit TqvPDArray(std::nullptr_t) : TqvPDArray(static_cast<TqvPDObjectDoc*>(nullptr)) {}
    TqvPDArray(TqvPDObjectDoc* AParentDoc, TqvObjNum AObjNumber, TqvGenNum AGenNumber);
    TqvPDArray(std::nullptr_t, TqvObjNum AObjNumber, TqvGenNum AGenNumber)
        : TqvPDArray(static_cast<TqvPDObjectDoc*>(nullptr), AObjNumber, AGenNumber) {}
    // Over an existing list whose count the caller has already raised for this array.
    explicit TqvPDArray(TqvArray* AArray);
    TqvPDArray(TqvArray* AArray, TqvObjNum AObjNumber, TqvGenNum AGenNumber);
    ~TqvPDArray() override;

    bool IsArray() const override { return true; }
    TqvPDBaseObject* Get(int Index) const { return FArray->Get(Index); }
    TqvPDBaseObject* GetRefObj(int Index) const { return FArray->GetRefObj(Index); }
    int GetLength() const { return FArray->Length(); }
    // Clones owned by the caller; a new null object when there is no element.
    std::unique_ptr<TqvPDBaseObject> GetClone(int Index) const;
    std::unique_ptr<TqvPDBaseObject> GetRefObjClone(int Index) const;

    // Each marks the array changed.
    void Add(std::unique_ptr<TqvPDBaseObject> AElement);
    void Insert(std::unique_ptr<TqvPDBaseObject> AObject, int Index);
    void Remove(int Index);
    // Takes the element out and hands it to the caller (objects that view it stay valid).
    std::unique_ptr<TqvPDBaseObject> Extract(int Index);
    // Replaces the element at AIndex without marking the array changed.
    void SetValue(std::unique_ptr<TqvPDBaseObject> AObject, int AIndex);

    // Appends every stored reference, descending into direct arrays and dictionaries.
    void GetIndirectRefs(std::vector<TqvPDIndirectRef*>& List);
    TqvPDObjectDoc* GetParentDoc() const { return FArray->GetParentDoc(); }
    void SetParentDoc(TqvPDObjectDoc* Value) { FArray->SetParentDoc(Value); }
    TqvArray* GetArray() const { return FArray; }

    // Shares the element list with this array.
    std::unique_ptr<TqvPDBaseObject> Clone() override;
    // Takes the numbers and appends a copy of each source element.
    void Assign(TqvPDBaseObject* ASourceObj) override;
    std::unique_ptr<TqvPDBaseObject> AssignedCopy(TqvPDObjectDoc* ADoc) override;
    void TakeChildren(std::vector<std::unique_ptr<TqvPDBaseObject>>& Out) override;
    uint64_t SaveToStream(TqvStream* Stream, bool OnlyChanged, TqvPDXRef* XRef) override;
    // The file identifier: like SaveToStream but strings are never encrypted.
    uint64_t WriteIDWithoutEncrypting(TqvStream* Stream, bool OnlyChanged, TqvPDXRef* XRef);

protected:
    bool IsSaveContainer() const override { return true; }
    TqvPDObjectDoc* GetSaveDoc() const override { return FArray->GetParentDoc(); }
    void SaveBegin(TqvSaveFrame& Frame, TqvStream* Stream, bool OnlyChanged, TqvPDXRef* XRef) override;
    void CollectSaveRefs(std::vector<TqvPDIndirectRef*>& Refs) override { GetIndirectRefs(Refs); }
    bool SaveListBusy() const override { return FArray->FBusy; }
    uint64_t SaveEnd(TqvSaveFrame& Frame, TqvStream* Stream, bool OnlyChanged, TqvPDXRef* XRef) override;

private:
    TqvArray* FArray;
};

// Appends the references stored in Obj (itself, or inside arrays and dictionaries stored as values).
void CollectIndirectRefs(TqvPDBaseObject* Obj, std::vector<TqvPDIndirectRef*>& List);

} // namespace qv
