#include "core/PDBaseObject.h"

#include <unordered_set>

#include "core/ObjectPool.h"
#include "core/PDArray.h"
#include "core/PDBaseExceptions.h"
#include "core/PDDictionary.h"
#include "core/PDIndirectRef.h"
#include "core/PDInteger.h"
#include "core/PDReal.h"
#include "core/PDString.h"
#include "core/PDXRef.h"
#include "core/Utils/qvMethods.h"

namespace qv {

void* TqvPDBaseObject::operator new(std::size_t ASize)
{
    return TqvObjectPool::New(ASize);
}

void TqvPDBaseObject::operator delete(void* APtr, std::size_t ASize) noexcept
{
    TqvObjectPool::Delete(APtr, ASize);
}

int& TqvNestingGuard::Depth()
{
    thread_local int depth = 0;
    return depth;
}

void DestroyObjects(std::vector<std::unique_ptr<TqvPDBaseObject>>&& Objects)
{
    std::vector<std::unique_ptr<TqvPDBaseObject>> work = std::move(Objects);
    while (!work.empty()) {
        std::unique_ptr<TqvPDBaseObject> obj = std::move(work.back());
        work.pop_back();
        if (obj)
            obj->TakeChildren(work);
    }
}

uint64_t WriteText(TqvStream* Stream, const AnsiString& Text)
{
    if (!Stream || Text.empty())
        return 0;
    return Stream->Write(Text);
}

void TqvPDBaseObject::Assign(TqvPDBaseObject* ASourceObj)
{
    if (!ASourceObj)
        return;
    FObjNumber = ASourceObj->FObjNumber;
    FGenNumber = ASourceObj->FGenNumber;
}

uint64_t TqvPDBaseObject::SaveToStream(TqvStream*, bool, TqvPDXRef*)
{
    return 0;
}

std::unique_ptr<TqvPDBaseObject> TqvPDBaseObject::AssignedCopy(TqvPDObjectDoc*)
{
    return Clone();
}

TqvPDObjTypes TqvPDBaseObject::GetType() const
{
    if (IsBoolean()) return otBoolean;
    if (IsInteger()) return otInteger;
    if (IsReal()) return otReal;
    if (IsString()) return otString;
    if (IsName()) return otName;
    if (IsNull()) return otNull;
    if (IsArray()) return otArray;
    if (IsDict()) return otDict;
    if (IsStream()) return otStream;
    if (IsIndirectRef()) return otIndirectRef;
    if (IsCommand()) return otCommand;
    if (IsError()) return otError;
    if (IsEOF()) return otEOF;
    return otNone;
}

AnsiString TqvPDBaseObject::GetTypeName() const
{
    static const char* const kNames[] = {"boolean", "integer", "real", "AnsiString", "name",
                                         "command", "null", "eof", "error", "array", "dict",
                                         "indirect ref", "stream", "none"};
    return kNames[GetType()];
}

double TqvPDBaseObject::GetNumberValue() const
{
    if (IsInteger())
        return static_cast<double>(static_cast<const TqvPDInteger*>(this)->GetValue());
    if (IsReal())
        return static_cast<const TqvPDReal*>(this)->GetValue();
    return 0.0;
}

uint64_t TqvPDBaseObject::WriteObjHeader(TqvStream* Stream, TqvPDXRef* XRef)
{
    const uint32_t gen = FGenNumber <= TqvPDXRefEntry::kMaxGeneration ? FGenNumber : 0;
    XRef->SetEntry(FObjNumber, TqvPDXRefEntry(static_cast<uint64_t>(Stream->GetPosition()), TqvGenNum(gen),
                                              xeUnCompressed));
    return WriteText(Stream, IntToAnsiStr(FObjNumber) + (gen == 0 ? AnsiString(" 0") : " " + IntToAnsiStr(gen)) +
                                 " obj\r\n");
}

bool TqvPDBaseObject::NumberForSave(bool OnlyChanged, TqvPDXRef* XRef)
{
    if (KeepsNumberOnSave(OnlyChanged)) {
        // No table can list a larger generation; references to it are broken either way.
        if (FGenNumber > TqvPDXRefEntry::kMaxGeneration)
            FGenNumber = 0;
        return false;
    }
    FObjNumber = XRef->TakeNextObjectNumber();
    FGenNumber = 0;
    return true;
}

void TqvPDBaseObject::BeginSaveNumber(TqvSaveFrame& Frame, bool OnlyChanged, TqvPDXRef* XRef)
{
    Frame.OldNumber = FObjNumber;
    Frame.OldGen = FGenNumber;
    Frame.TookNumber = NumberForSave(OnlyChanged, XRef);
    if (Frame.TookNumber)
        Frame.TakenNumber = FObjNumber;
    FIsWritten = true;
}

uint64_t TqvPDBaseObject::SaveScalar(TqvStream* Stream, bool OnlyChanged, TqvPDXRef* XRef, const AnsiString& Text)
{
    if (!Stream)
        throw PDBaseExceptions::ExInvalidStream();
    if (OnlyChanged && !FIsChanged)
        return 0;
    const bool indirect = !IsDirect();
    uint64_t n = 0;
    if (indirect) {
        if (!XRef)
            throw PDBaseExceptions::ExInvalidObject();
        NumberForSave(OnlyChanged, XRef);
        n += WriteObjHeader(Stream, XRef);
    }
    FIsWritten = true;
    n += WriteText(Stream, Text);
    if (indirect)
        n += WriteText(Stream, "\r\nendobj\r\n");
    return n;
}

void TqvPDBaseObject::RestoreNumber(TqvSaveFrame& Frame, TqvPDXRef* XRef, bool GiveBack)
{
    FObjNumber = Frame.OldNumber;
    FGenNumber = Frame.OldGen;
    // Give the number back only while nobody took one after it, so a number never serves twice.
    if (GiveBack && Frame.TookNumber && XRef && XRef->GetLastObjectNumber() == Frame.TakenNumber)
        XRef->SetLastObjectNumber(Frame.TakenNumber - 1);
}

uint64_t TqvPDBaseObject::SaveContainer(TqvStream* Stream, bool OnlyChanged, TqvPDXRef* XRef, bool PrePass, bool Plain)
{
    if (!Stream)
        throw PDBaseExceptions::ExInvalidStream();
    if (!IsDirect() && !XRef)
        throw PDBaseExceptions::ExInvalidObject();
    return RunSave(this, Stream, OnlyChanged, XRef, PrePass, Plain);
}

uint64_t TqvPDBaseObject::RunSave(TqvPDBaseObject* Root, TqvStream* Stream, bool OnlyChanged, TqvPDXRef* XRef,
                                  bool PrePass, bool Plain)
{
    // Referenced objects are saved before their referrers. Long chains of references (outline
    // siblings, article beads) would nest one call per object, so the walk keeps its own stack.
    std::vector<TqvSaveFrame> stack;
    std::unordered_set<TqvPDBaseObject*> visited;
    uint64_t total = 0;

    auto push = [&](TqvPDBaseObject* Obj, bool CollectRefs) {
        stack.emplace_back();
        TqvSaveFrame& frame = stack.back();
        frame.Obj = Obj;
        frame.Plain = Plain;
        Obj->SaveBegin(frame, Stream, OnlyChanged, XRef);
        if (CollectRefs)
            Obj->CollectSaveRefs(frame.Refs);
    };
    visited.insert(Root);
    push(Root, PrePass);

    while (!stack.empty()) {
        TqvSaveFrame& frame = stack.back();
        TqvPDBaseObject* owner = frame.Obj;
        if (frame.Pending) {
            if (frame.Pending->GetIsChanged())
                owner->NoteReferencedChanged();
            frame.Pending = nullptr;
        }
        if (frame.Next < frame.Refs.size()) {
            TqvPDIndirectRef* ref = frame.Refs[frame.Next++];
            TqvPDObjectDoc* doc = owner->GetSaveDoc();
            if (!doc)
                continue;
            const uint32_t number = ref->GetObjNumber();
            if (doc->IsObjectWritten(number))
                continue;
            TqvPDBaseObject* target = doc->GetObject(number);
            if (!target || target->GetIsWritten() || !visited.insert(target).second)
                continue;
            if (target->IsString() && !frame.Plain && doc->GetEncryptOnSave()) {
                total += owner->WriteEncryptedString(static_cast<TqvPDString*>(target), Stream, XRef, OnlyChanged);
                continue;
            }
            if (!frame.Plain)
                target->SetValidObjNumber(owner->KeyObjNumber());
            if (target->IsSaveContainer()) {
                frame.Pending = target;
                push(target, true); // frame is invalid from here on
                continue;
            }
            total += target->SaveToStream(Stream, OnlyChanged, XRef);
            if (target->GetIsChanged())
                owner->NoteReferencedChanged();
            continue;
        }
        total += owner->SaveEnd(frame, Stream, OnlyChanged, XRef);
        stack.pop_back();
    }
    return total;
}

uint64_t TqvPDBaseObject::WriteEncryptedString(TqvPDString* S, TqvStream* Stream, TqvPDXRef* XRef, bool OnlyChanged)
{
    if (OnlyChanged && !GetIsChanged())
        return 0;
    TqvPDObjectDoc* doc = GetSaveDoc();
    const bool indirect = !S->IsDirect();
    uint64_t n = 0;
    if (indirect) {
        if (!XRef)
            throw PDBaseExceptions::ExInvalidObject();
        S->NumberForSave(OnlyChanged, XRef);
        n += S->WriteObjHeader(Stream, XRef);
    }
    const uint32_t keyNum = indirect ? S->GetObjNumber() : KeyObjNumber();
    const uint32_t keyGen = indirect ? S->GetGenNumber() : KeyGenNumber();
    // Every string is encrypted as it is, the empty one included.
    const AnsiString plain = S->IsHexString() ? S->HexToString() : S->GetString();
    const AnsiString cipher = doc ? doc->EncryptForSave(plain, TqvObjNum(keyNum), TqvGenNum(keyGen)) : plain;
    n += WriteText(Stream, "<" + BytesToHex(cipher) + ">");
    S->SetIsWritten(true);
    if (indirect)
        n += WriteText(Stream, "\r\nendobj\r\n");
    return n;
}

uint64_t TqvPDBaseObject::SaveValue(TqvPDBaseObject* Value, const AnsiString* Key, TqvStream* Stream,
                                    bool OnlyChanged, TqvPDXRef* XRef, bool Plain)
{
    TqvPDObjectDoc* doc = GetSaveDoc();
    if (GetIsChanged())
        Value->SetIsChanged(true);

    if (Value->IsIndirectRef()) {
        if (doc) {
            const uint32_t number = Value->GetObjNumber();
            if (doc->IsObjectWritten(number)) {
                if (TqvPDBaseObject* target = doc->GetObject(number)) {
                    Value->SetObjNumber(target->GetObjNumber());
                    Value->SetGenNumber(target->GetGenNumber());
                }
            } else if (!OnlyChanged) {
                // A full save renumbers every object: the old number may now be another one's.
                Value->SetIsWritten(true);
                return WriteText(Stream, "null");
            }
        }
        return Value->SaveToStream(Stream, OnlyChanged, XRef);
    }

    // A signature dictionary's /Contents stays plain, as readers read it.
    const bool plainKey = Key && (*Key == "U" || *Key == "O" ||
                                  (*Key == "Contents" && IsDict() &&
                                   static_cast<TqvPDDictionary*>(this)->LookUp("ByteRange") != nullptr));
    if (Value->IsString() && !Plain && !plainKey && doc && doc->GetEncryptOnSave())
        return WriteEncryptedString(static_cast<TqvPDString*>(Value), Stream, XRef, OnlyChanged);

    if (!Plain)
        Value->SetValidObjNumber(KeyObjNumber());

    // A value stored inside a container is direct, whatever numbers it carries (a clone of an
    // indirect object keeps them): framing it here would break the container's text.
    if (!Value->IsDirect()) {
        const uint32_t number = Value->GetObjNumber();
        const uint32_t gen = Value->GetGenNumber();
        Value->SetObjNumber(kDirect);
        Value->SetGenNumber(kDirect);
        uint64_t n = 0;
        try {
            n = SaveValue(Value, Key, Stream, OnlyChanged, XRef, Plain);
        } catch (...) {
            Value->SetObjNumber(number);
            Value->SetGenNumber(gen);
            throw;
        }
        Value->SetObjNumber(number);
        Value->SetGenNumber(gen);
        return n;
    }

    if (Value->IsSaveContainer()) {
        TqvNestingGuard guard;
        if (guard.TooDeep() || Value->SaveListBusy())
            return WriteText(Stream, "null");
        const bool idArray = Key && *Key == "ID" && Value->IsArray();
        return Value->SaveContainer(Stream, OnlyChanged, XRef, false, Plain || idArray);
    }
    return Value->SaveToStream(Stream, OnlyChanged, XRef);
}

namespace {
thread_local std::unordered_set<const void*>* tVisitedLists = nullptr;
} // namespace

TqvListVisit::TqvListVisit(const void* List)
{
    if (!tVisitedLists) {
        tVisitedLists = new std::unordered_set<const void*>;
        FOwner = true;
    }
    FSeen = !tVisitedLists->insert(List).second;
}

TqvListVisit::~TqvListVisit()
{
    if (FOwner) {
        delete tVisitedLists;
        tVisitedLists = nullptr;
    }
}

} // namespace qv
