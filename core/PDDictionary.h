// The PDF dictionary over a reference-counted key/value list that knows its document, so that
// values stored as indirect references are resolved when looked up.
#pragma once

#include "core/PDBaseObject.h"

namespace qv {

struct TqvDictEntry {
    AnsiString Key; // without "/", escapes decoded
    std::unique_ptr<TqvPDBaseObject> Value;
};

class TqvDict : public TqvObject {
public:
    explicit TqvDict(TqvPDObjectDoc* AParentDoc) : FParentDoc(AParentDoc) {}
    ~TqvDict() override;
    // One per dictionary parsed: from the object pool.
    static void* operator new(std::size_t ASize);
    static void operator delete(void* APtr, std::size_t ASize) noexcept;

    // Appends the pair even when the key exists (lookups then find the newest).
    void Add(const AnsiString& Key, std::unique_ptr<TqvPDBaseObject> Value);
    // The key is a name object's value; any other key adds nothing.
    void Add(const TqvPDBaseObject* Key, std::unique_ptr<TqvPDBaseObject> Value);
    // Resolved through the document when the stored value is a reference.
    TqvPDBaseObject* LookUp(const AnsiString& Key) const;
    TqvPDBaseObject* LookupRefObj(const AnsiString& Key) const;
    TqvPDBaseObject* GetValue(int AIndex) const;
    TqvPDBaseObject* GetValueRefObj(int AIndex) const;
    // Replaces the stored value in range and hands the old one back (nothing happens when it
    // is the same object).
    std::unique_ptr<TqvPDBaseObject> SetValue(int AIndex, std::unique_ptr<TqvPDBaseObject> Value);
    void SetKey(int AIndex, const AnsiString& AKey);
    AnsiString GetKey(int AIndex) const;
    // Sorts the list by key, then removes the entry a lookup of Key finds and frees its value.
    // Answers whether an entry was removed.
    bool Remove(const AnsiString& Key);
    // Whether /Type (or, without it, /Types) is the name AType.
    bool Isof(const AnsiString& AType) const;
    // A new list for the same document with clones of the values, sorted by key case-sensitively.
    TqvDict* Clone() const;
    const std::vector<TqvDictEntry>& GetEntries() const { return FEntries; }
    int GetLength() const { return static_cast<int>(FEntries.size()); }
    TqvPDObjectDoc* GetParentDoc() const { return FParentDoc; }
    void SetParentDoc(TqvPDObjectDoc* Value) { FParentDoc = Value; }
    // Index of the entry a lookup finds: exact key from the last entry back, then the same
    // ignoring letter case; -1 when none.
    int FindEntry(const AnsiString& Key) const;

    int IncRef() { return ++FRef; }
    int DecRef() { return --FRef; }
    int RefCount() const { return FRef; }
    static void Release(TqvDict* AList);
    // Appends the entries given, in order, taking room for all of them at once (AEntries is
    // left empty).
    void TakeEntries(std::vector<TqvDictEntry>& AEntries);
    // Moves all values out (the list is left empty).
    void MoveValuesTo(std::vector<std::unique_ptr<TqvPDBaseObject>>& Out);

    bool FBusy = false;

private:
    TqvPDBaseObject* Resolve(TqvPDBaseObject* Value) const;

    TqvPDObjectDoc* FParentDoc;
    std::vector<TqvDictEntry> FEntries;
    int FRef = 1;
    // Lists made by Clone sort case-sensitively.
    bool FCaseSensitive = false;
};

class TqvPDDictionary : public TqvPDBaseObject {
public:
    // Every constructor leaves the dictionary changed.
    explicit TqvPDDictionary(TqvPDObjectDoc* AParentDoc);
    // Without a document.
    explicit TqvPDDictionary(std::nullptr_t) : TqvPDDictionary(static_cast<TqvPDObjectDoc*>(nullptr)) {}
    TqvPDDictionary(TqvObjNum AObjNumber, TqvGenNum AGenNumber, TqvPDObjectDoc* AParentDoc);
    TqvPDDictionary(TqvObjNum AObjNumber, TqvGenNum AGenNumber, std::nullptr_t)
        : TqvPDDictionary(AObjNumber, AGenNumber, static_cast<TqvPDObjectDoc*>(nullptr)) {}
    // Over an existing list (taken over, count unchanged).
    explicit TqvPDDictionary(TqvDict* ADict);
    TqvPDDictionary(TqvObjNum AObjNumber, TqvGenNum AGenNumber, TqvDict* ADict);
    ~TqvPDDictionary() override;

    using TqvPDBaseObject::IsDict;
    bool IsDict() const override { return true; }
    bool IsDict(const AnsiString& ADictType) const override { return FDict->Isof(ADictType); }

    TqvPDBaseObject* LookUp(const AnsiString& Key) const { return FDict->LookUp(Key); }
    TqvPDBaseObject* LookupRefObj(const AnsiString& Key) const { return FDict->LookupRefObj(Key); }
    // Clones owned by the caller; a new null object when the key is absent.
    std::unique_ptr<TqvPDBaseObject> LookUpClone(const AnsiString& Key) const;
    std::unique_ptr<TqvPDBaseObject> LookupRefObjClone(const AnsiString& Key) const;
    int GetLength() const { return FDict->GetLength(); }
    AnsiString GetKey(int Index) const { return FDict->GetKey(Index); }
    TqvPDBaseObject* GetValue(int AIndex) const { return FDict->GetValue(AIndex); }
    TqvPDBaseObject* GetValueRefObj(int AIndex) const { return FDict->GetValueRefObj(AIndex); }
    void GetIndirectRefs(std::vector<TqvPDIndirectRef*>& List);
    TqvPDObjectDoc* GetParentDoc() const { return FDict->GetParentDoc(); }
    void SetParentDoc(TqvPDObjectDoc* AParentDoc) { FDict->SetParentDoc(AParentDoc); }
    TqvDict* GetDict() const { return FDict; }

    // Each marks the dictionary changed.
    void Add(const AnsiString& Key, std::unique_ptr<TqvPDBaseObject> AValue);
    void Add(const TqvPDBaseObject* Key, std::unique_ptr<TqvPDBaseObject> AValue);
    // Remove(Key) then Add(Key, AValue); when AValue is the value already stored under Key,
    // only marks the dictionary changed.
    void SetKeyValue(const AnsiString& Key, std::unique_ptr<TqvPDBaseObject> AValue);
    // Marks changed only when an entry was removed.
    void Remove(const AnsiString& Key);
    // Removes the entry named by a name object.
    void Remove(const TqvPDBaseObject* Key);
    void SetKey(int AIndex, const AnsiString& AKey) { FDict->SetKey(AIndex, AKey); }
    // Neither marks changed nor frees: the old value goes back to the caller.
    std::unique_ptr<TqvPDBaseObject> SetValue(int AIndex, std::unique_ptr<TqvPDBaseObject> Value)
    {
        return FDict->SetValue(AIndex, std::move(Value));
    }

    bool GetRetainObjNumber() const { return FRetainObjNumber; }
    void SetRetainObjNumber(bool Value) { FRetainObjNumber = Value; }

    std::unique_ptr<TqvPDBaseObject> Clone() override;
    void Assign(TqvPDBaseObject* ASourceObj) override;
    std::unique_ptr<TqvPDBaseObject> AssignedCopy(TqvPDObjectDoc* ADoc) override;
    void TakeChildren(std::vector<std::unique_ptr<TqvPDBaseObject>>& Out) override;
    uint64_t SaveToStream(TqvStream* Stream, bool OnlyChanged, TqvPDXRef* XRef) override;

protected:
    bool IsSaveContainer() const override { return true; }
    TqvPDObjectDoc* GetSaveDoc() const override { return FDict->GetParentDoc(); }
    void SaveBegin(TqvSaveFrame& Frame, TqvStream* Stream, bool OnlyChanged, TqvPDXRef* XRef) override;
    void CollectSaveRefs(std::vector<TqvPDIndirectRef*>& Refs) override { GetIndirectRefs(Refs); }
    bool SaveListBusy() const override { return FDict->FBusy; }
    uint64_t SaveEnd(TqvSaveFrame& Frame, TqvStream* Stream, bool OnlyChanged, TqvPDXRef* XRef) override;

private:
    TqvDict* FDict;
    bool FRetainObjNumber = false;
};

} // namespace qv
