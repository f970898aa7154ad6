#include "core/PDDictionary.h"

#include <algorithm>

#include "core/ObjectPool.h"
#include "core/PDArray.h"
#include "core/PDIndirectRef.h"
#include "core/PDName.h"
#include "core/PDNull.h"
#include "core/PDXRef.h"

namespace qv {

namespace {

// Lower case of the ANSI code page (Windows-1252), so that keys compare alike whatever the locale.
struct TLowerTable {
    uint8_t Map[256];
    TLowerTable()
    {
        for (int i = 0; i < 256; ++i)
            Map[i] = static_cast<uint8_t>(i);
        for (int c = 'A'; c <= 'Z'; ++c)
            Map[c] = static_cast<uint8_t>(c + 32);
        for (int c = 0xC0; c <= 0xDE; ++c)
            if (c != 0xD7)
                Map[c] = static_cast<uint8_t>(c + 32);
        Map[0x8A] = 0x9A;
        Map[0x8C] = 0x9C;
        Map[0x8E] = 0x9E;
        Map[0x9F] = 0xFF;
    }
};

const TLowerTable kLower;

inline uint8_t Lower(char C)
{
    return kLower.Map[static_cast<uint8_t>(C)];
}

bool EqualNoCase(const AnsiString& A, const AnsiString& B)
{
    if (A.size() != B.size())
        return false;
    for (size_t i = 0; i < A.size(); ++i)
        if (Lower(A[i]) != Lower(B[i]))
            return false;
    return true;
}

bool LessNoCase(const AnsiString& A, const AnsiString& B)
{
    const size_t n = std::min(A.size(), B.size());
    for (size_t i = 0; i < n; ++i) {
        const uint8_t a = Lower(A[i]);
        const uint8_t b = Lower(B[i]);
        if (a != b)
            return a < b;
    }
    return A.size() < B.size();
}

bool LessOrdinal(const AnsiString& A, const AnsiString& B)
{
    return std::lexicographical_compare(A.begin(), A.end(), B.begin(), B.end(),
                                        [](char x, char y) { return static_cast<uint8_t>(x) < static_cast<uint8_t>(y); });
}

bool IsBlankKey(const AnsiString& Key)
{
    return !Key.empty() && std::all_of(Key.begin(), Key.end(),
                       [](char c) { return c == ' ' || c == '\t' || c == '\n' || c == '\f' || c == '\r'; });
}

} // namespace

// ---- TqvDict ----

void TqvDict::Add(const AnsiString& Key, std::unique_ptr<TqvPDBaseObject> Value)
{
    FEntries.push_back(TqvDictEntry{Key, std::move(Value)});
}

void TqvDict::Add(const TqvPDBaseObject* Key, std::unique_ptr<TqvPDBaseObject> Value)
{
    if (Key && Key->IsName())
        Add(static_cast<const TqvPDName*>(Key)->GetValue(), std::move(Value));
}

int TqvDict::FindEntry(const AnsiString& Key) const
{
    for (int i = GetLength() - 1; i >= 0; --i)
        if (FEntries[i].Key == Key)
            return i;
    for (int i = GetLength() - 1; i >= 0; --i)
        if (EqualNoCase(FEntries[i].Key, Key))
            return i;
    return -1;
}

TqvPDBaseObject* TqvDict::Resolve(TqvPDBaseObject* Value) const
{
    if (Value && Value->IsIndirectRef() && FParentDoc)
        return FParentDoc->GetObject(Value->GetObjNumber());
    return Value;
}

TqvPDBaseObject* TqvDict::LookUp(const AnsiString& Key) const
{
    return Resolve(LookupRefObj(Key));
}

TqvPDBaseObject* TqvDict::LookupRefObj(const AnsiString& Key) const
{
    const int i = FindEntry(Key);
    return i < 0 ? nullptr : FEntries[i].Value.get();
}

TqvPDBaseObject* TqvDict::GetValue(int AIndex) const
{
    return Resolve(GetValueRefObj(AIndex));
}

TqvPDBaseObject* TqvDict::GetValueRefObj(int AIndex) const
{
    if (AIndex < 0 || AIndex >= GetLength())
        return nullptr;
    return FEntries[AIndex].Value.get();
}

std::unique_ptr<TqvPDBaseObject> TqvDict::SetValue(int AIndex, std::unique_ptr<TqvPDBaseObject> Value)
{
    if (AIndex < 0 || AIndex >= GetLength())
        return Value;
    if (FEntries[AIndex].Value.get() == Value.get()) {
        (void)Value.release(); // already ours
        return nullptr;
    }
    std::swap(FEntries[AIndex].Value, Value);
    return Value;
}

void TqvDict::SetKey(int AIndex, const AnsiString& AKey)
{
    if (AIndex >= 0 && AIndex < GetLength())
        FEntries[AIndex].Key = AKey;
}

AnsiString TqvDict::GetKey(int AIndex) const
{
    if (AIndex < 0 || AIndex >= GetLength())
        return AnsiString();
    return FEntries[AIndex].Key;
}

bool TqvDict::Remove(const AnsiString& Key)
{
    const int found = FindEntry(Key);
    if (found < 0)
        return false;
    // The entry removed is the one lookups see (with repeated keys the newest); what is left is
    // sorted by key, so a following Add ends up last.
    // The value dies last: freeing it may release the last hold on this very list.
    std::unique_ptr<TqvPDBaseObject> victim = std::move(FEntries[found].Value);
    FEntries.erase(FEntries.begin() + found);
    if (FCaseSensitive)
        std::stable_sort(FEntries.begin(), FEntries.end(),
                         [](const TqvDictEntry& a, const TqvDictEntry& b) { return LessOrdinal(a.Key, b.Key); });
    else
        std::stable_sort(FEntries.begin(), FEntries.end(),
                         [](const TqvDictEntry& a, const TqvDictEntry& b) { return LessNoCase(a.Key, b.Key); });
    return true;
}

bool TqvDict::Isof(const AnsiString& AType) const
{
    if (TqvPDBaseObject* type = LookUp("Type"))
        return type->IsName(AType);
    if (TqvPDBaseObject* types = LookUp("Types"))
        return types->IsName(AType);
    return false;
}

TqvDict* TqvDict::Clone() const
{
    auto* copy = new TqvDict(FParentDoc);
    copy->FCaseSensitive = true;
    copy->FEntries.reserve(FEntries.size());
    for (const auto& entry : FEntries) {
        std::unique_ptr<TqvPDBaseObject> value;
        if (entry.Value)
            value = entry.Value->Clone();
        copy->FEntries.push_back(TqvDictEntry{entry.Key, std::move(value)});
    }
    std::stable_sort(copy->FEntries.begin(), copy->FEntries.end(),
                     [](const TqvDictEntry& a, const TqvDictEntry& b) { return LessOrdinal(a.Key, b.Key); });
    return copy;
}

void* TqvDict::operator new(std::size_t ASize)
{
    return TqvObjectPool::New(ASize);
}

void TqvDict::operator delete(void* APtr, std::size_t ASize) noexcept
{
    TqvObjectPool::Delete(APtr, ASize);
}

TqvDict::~TqvDict()
{
    // Values that hold no others go with the list; containers are taken apart without
    // recursion (a list of them is made only then).
    auto holdsOthers = [](const TqvDictEntry& E) {
        return E.Value && (E.Value->IsDict() || E.Value->IsArray() || E.Value->IsStream());
    };
    if (std::none_of(FEntries.begin(), FEntries.end(), holdsOthers))
        return;
    std::vector<std::unique_ptr<TqvPDBaseObject>> values;
    MoveValuesTo(values);
    DestroyObjects(std::move(values));
}

void TqvDict::TakeEntries(std::vector<TqvDictEntry>& AEntries)
{
    FEntries.reserve(FEntries.size() + AEntries.size());
    for (TqvDictEntry& entry : AEntries)
        FEntries.push_back(std::move(entry));
    AEntries.clear();
}

void TqvDict::MoveValuesTo(std::vector<std::unique_ptr<TqvPDBaseObject>>& Out)
{
    Out.reserve(Out.size() + FEntries.size());
    for (auto& entry : FEntries)
        Out.push_back(std::move(entry.Value));
    FEntries.clear();
}

void TqvDict::Release(TqvDict* AList)
{
    if (AList && AList->DecRef() <= 0)
        delete AList;
}

// ---- TqvPDDictionary ----

TqvPDDictionary::TqvPDDictionary(TqvPDObjectDoc* AParentDoc) : FDict(new TqvDict(AParentDoc))
{
    FIsChanged = true;
}

TqvPDDictionary::TqvPDDictionary(TqvObjNum AObjNumber, TqvGenNum AGenNumber, TqvPDObjectDoc* AParentDoc)
    : TqvPDBaseObject(AObjNumber, AGenNumber), FDict(new TqvDict(AParentDoc))
{
    FIsChanged = true;
}

TqvPDDictionary::TqvPDDictionary(TqvDict* ADict) : FDict(ADict ? ADict : new TqvDict(nullptr))
{
    FIsChanged = true;
}

TqvPDDictionary::TqvPDDictionary(TqvObjNum AObjNumber, TqvGenNum AGenNumber, TqvDict* ADict)
    : TqvPDBaseObject(AObjNumber, AGenNumber), FDict(ADict ? ADict : new TqvDict(nullptr))
{
    FIsChanged = true;
}

TqvPDDictionary::~TqvPDDictionary()
{
    TqvDict::Release(FDict);
}

std::unique_ptr<TqvPDBaseObject> TqvPDDictionary::LookUpClone(const AnsiString& Key) const
{
    if (TqvPDBaseObject* value = LookUp(Key))
        return value->Clone();
    return std::make_unique<TqvPDNull>();
}

std::unique_ptr<TqvPDBaseObject> TqvPDDictionary::LookupRefObjClone(const AnsiString& Key) const
{
    if (TqvPDBaseObject* value = LookupRefObj(Key))
        return value->Clone();
    return std::make_unique<TqvPDNull>();
}

void TqvPDDictionary::GetIndirectRefs(std::vector<TqvPDIndirectRef*>& List)
{
    TqvNestingGuard guard;
    TqvListVisit visit(FDict);
    if (guard.TooDeep() || FDict->FBusy || visit.Seen())
        return;
    TqvBusyFlag busy(FDict->FBusy);
    for (const auto& entry : FDict->GetEntries())
        CollectIndirectRefs(entry.Value.get(), List);
}

void TqvPDDictionary::Add(const AnsiString& Key, std::unique_ptr<TqvPDBaseObject> AValue)
{
    FDict->Add(Key, std::move(AValue));
    SetIsChanged(true);
}

void TqvPDDictionary::Add(const TqvPDBaseObject* Key, std::unique_ptr<TqvPDBaseObject> AValue)
{
    FDict->Add(Key, std::move(AValue));
    SetIsChanged(true);
}

void TqvPDDictionary::SetKeyValue(const AnsiString& Key, std::unique_ptr<TqvPDBaseObject> AValue)
{
    if (AValue) {
        const auto& entries = FDict->GetEntries();
        for (int i = 0; i < FDict->GetLength(); ++i) {
            if (entries[i].Value.get() != AValue.get())
                continue;
            // The value is stored here already: never free what is being stored.
            (void)AValue.release();
            if (i == FDict->FindEntry(Key)) {
                SetIsChanged(true);
                return;
            }
            AValue = FDict->SetValue(i, nullptr);
            break;
        }
    }
    FDict->Remove(Key);
    Add(Key, std::move(AValue));
}

void TqvPDDictionary::Remove(const AnsiString& Key)
{
    if (FDict->Remove(Key))
        SetIsChanged(true);
}

void TqvPDDictionary::Remove(const TqvPDBaseObject* Key)
{
    if (Key && Key->IsName())
        Remove(static_cast<const TqvPDName*>(Key)->GetValue());
}

std::unique_ptr<TqvPDBaseObject> TqvPDDictionary::Clone()
{
    TqvNestingGuard guard;
    if (guard.TooDeep() || FDict->FBusy)
        return std::make_unique<TqvPDNull>();
    TqvBusyFlag busy(FDict->FBusy);
    return std::make_unique<TqvPDDictionary>(TqvObjNum(FObjNumber), TqvGenNum(FGenNumber), FDict->Clone());
}

void TqvPDDictionary::Assign(TqvPDBaseObject* ASourceObj)
{
    TqvPDBaseObject::Assign(ASourceObj);
    if (!ASourceObj || !ASourceObj->IsDict())
        return;
    TqvDict* list = static_cast<TqvPDDictionary*>(ASourceObj)->FDict;
    TqvNestingGuard guard;
    if (guard.TooDeep() || list->FBusy)
        return;
    TqvBusyFlag busy(list->FBusy);
    const int count = list->GetLength();
    for (int i = 0; i < count; ++i) {
        TqvPDBaseObject* value = list->GetValueRefObj(i);
        FDict->Add(list->GetKey(i), value ? value->AssignedCopy(GetParentDoc()) : nullptr);
    }
}

std::unique_ptr<TqvPDBaseObject> TqvPDDictionary::AssignedCopy(TqvPDObjectDoc* ADoc)
{
    TqvNestingGuard guard;
    if (guard.TooDeep() || FDict->FBusy)
        return std::make_unique<TqvPDNull>();
    auto copy = std::make_unique<TqvPDDictionary>(ADoc);
    copy->Assign(this);
    return copy;
}

void TqvPDDictionary::TakeChildren(std::vector<std::unique_ptr<TqvPDBaseObject>>& Out)
{
    if (FDict->RefCount() == 1)
        FDict->MoveValuesTo(Out);
}

uint64_t TqvPDDictionary::SaveToStream(TqvStream* Stream, bool OnlyChanged, TqvPDXRef* XRef)
{
    return SaveContainer(Stream, OnlyChanged, XRef, true, false);
}

void TqvPDDictionary::SaveBegin(TqvSaveFrame& Frame, TqvStream*, bool OnlyChanged, TqvPDXRef* XRef)
{
    // Page-tree nodes are rewritten by incremental saves only when a descendant changed, or when
    // their own kids differ from the file's (a deleted kid leaves no changed descendant).
    if (OnlyChanged && IsDict("Pages")) {
        TqvPDObjectDoc* doc = GetParentDoc();
        if (!(GetIsChanged() && !IsDirect() && doc && doc->PageKidsChanged(this)))
            SetIsChanged(false);
    }
    if (!IsDirect())
        BeginSaveNumber(Frame, OnlyChanged, XRef);
}

uint64_t TqvPDDictionary::SaveEnd(TqvSaveFrame& Frame, TqvStream* Stream, bool OnlyChanged, TqvPDXRef* XRef)
{
    const bool indirect = !IsDirect();
    if (OnlyChanged && !GetIsChanged()) {
        if (indirect)
            RestoreNumber(Frame, XRef, true);
        return 0;
    }
    uint64_t n = 0;
    if (indirect)
        n += WriteObjHeader(Stream, XRef);
    n += WriteText(Stream, "<<");
    {
        TqvBusyFlag busy(FDict->FBusy);
        const auto& entries = FDict->GetEntries();
        for (size_t i = 0; i < entries.size(); ++i) {
            const AnsiString& key = entries[i].Key;
            TqvPDBaseObject* value = entries[i].Value.get();
            const bool valueless = !value || value->IsCommand() || value->IsEOF() || value->IsError();
            // A key without a value would take the next key as its value; blank keys stay, they
            // reserve room for the signature.
            if (valueless && !IsBlankKey(key))
                continue;
            n += WriteText(Stream, "/" + TqvPDName::EncodeName(key) + " ");
            if (!valueless)
                n += SaveValue(value, &key, Stream, OnlyChanged, XRef, Frame.Plain);
            n += WriteText(Stream, " ");
        }
    }
    n += WriteText(Stream, indirect ? ">>\r\nendobj\r\n" : ">>");
    return n;
}

} // namespace qv
