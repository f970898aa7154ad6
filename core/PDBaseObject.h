// Base of every PDF value in memory: numbers, save flags, type tests, clone, assign and the
// write protocol every object follows when a document is saved.
#pragma once

#include <cstddef>
#include <cstdint>
#include <memory>
#include <vector>

#include "core/PDObjectDoc.h"
#include "core/Stream.h"

namespace qv {

class TqvPDXRef;
class TqvPDIndirectRef;
class TqvPDString;

enum TqvPDObjTypes {
    otBoolean, otInteger, otReal, otString, otName, otCommand, otNull, otEOF, otError,
    otArray, otDict, otIndirectRef, otStream, otNone
};

// Deeper nesting of direct arrays and dictionaries is not followed: writing puts null there,
// copying stops, reference collection stops. Keeps hostile files and cyclic lists off the stack.
constexpr int kMaxObjectNesting = 256;

class TqvPDBaseObject : public TqvObject {
public:
    // Object and generation number of a direct object.
    static constexpr uint32_t kDirect = 0xFFFFFFFFu;

    virtual void SetIsChanged(bool Value) { FIsChanged = Value; }
    virtual bool IsBoolean() const { return false; }
    virtual bool IsInteger() const { return false; }
    virtual bool IsReal() const { return false; }
    virtual bool IsString() const { return false; }
    virtual bool IsName() const { return false; }
    virtual bool IsNull() const { return false; }
    virtual bool IsArray() const { return false; }
    virtual bool IsDict() const { return false; }
    virtual bool IsStream() const { return false; }
    virtual bool IsIndirectRef() const { return false; }
    virtual bool IsCommand() const { return false; }
    virtual bool IsError() const { return false; }
    virtual bool IsEOF() const { return false; }
    virtual bool IsName(const AnsiString& /*AName*/) const { return false; }
    virtual bool IsCommand(const AnsiString& /*ACommand*/) const { return false; }
    virtual bool IsDict(const AnsiString& /*ADictType*/) const { return false; }
    // A parse makes objects by the ten thousand: their blocks come from the object pool.
    static void* operator new(std::size_t ASize);
    static void operator delete(void* APtr, std::size_t ASize) noexcept;

    // A new object owned by the caller.
    virtual std::unique_ptr<TqvPDBaseObject> Clone() = 0;
    // Base: copies object and generation number.
    virtual void Assign(TqvPDBaseObject* ASourceObj);
    // Writes the object (indirect objects framed by "obj"/"endobj" and recorded in XRef: a full
    // save renumbers them from XRef's LastObjectNumber, an incremental one keeps their numbers);
    // answers the bytes written. With OnlyChanged an unchanged object writes nothing.
    virtual uint64_t SaveToStream(TqvStream* Stream, bool OnlyChanged, TqvPDXRef* XRef);

    // A new object of this kind for ADoc holding a copy of this one's value that shares nothing
    // with it (containers copy deeply; what Assign of a container appends for each entry).
    virtual std::unique_ptr<TqvPDBaseObject> AssignedCopy(TqvPDObjectDoc* ADoc);

    // Moves the values this object alone owns into Out, so that deep trees are destroyed without
    // deep recursion (see DestroyObjects).
    virtual void TakeChildren(std::vector<std::unique_ptr<TqvPDBaseObject>>& /*Out*/) {}

    TqvPDObjTypes GetType() const;
    AnsiString GetTypeName() const;
    bool IsNumber() const { return IsInteger() || IsReal(); }
    // Integer or real value as a double; 0 for other kinds.
    double GetNumberValue() const;

    uint32_t GetObjNumber() const { return FObjNumber; }
    void SetObjNumber(uint32_t Value) { FObjNumber = Value; }
    uint32_t GetGenNumber() const { return FGenNumber; }
    void SetGenNumber(uint32_t Value) { FGenNumber = Value; }
    bool IsDirect() const { return FObjNumber == kDirect; }
    uint32_t GetValidObjNumber() const { return FValidObjectNumber; }
    void SetValidObjNumber(uint32_t Value) { FValidObjectNumber = Value; }
    bool GetIsWritten() const { return FIsWritten; }
    void SetIsWritten(bool Value) { FIsWritten = Value; }
    bool GetIsChanged() const { return FIsChanged; }

protected:
    TqvPDBaseObject() = default;
    TqvPDBaseObject(TqvObjNum AObjNumber, TqvGenNum AGenNumber)
        : FObjNumber(AObjNumber.Value), FGenNumber(AGenNumber.Value) {}

    // Scalar write frame: steps of the protocol around the value text.
    uint64_t SaveScalar(TqvStream* Stream, bool OnlyChanged, TqvPDXRef* XRef, const AnsiString& Text);
    // Records the entry of this indirect object at the stream's position (in use) and writes the
    // "N G obj" header.
    uint64_t WriteObjHeader(TqvStream* Stream, TqvPDXRef* XRef);
    // An incremental update writes an object the file has under its own number and generation,
    // so that every reference of the earlier revisions reads the new one; a full save numbers
    // objects afresh. Number 0 is no object's: such a one is numbered anew either way.
    bool KeepsNumberOnSave(bool OnlyChanged) const { return OnlyChanged && !IsDirect() && FObjNumber != 0; }
    // Gives this indirect object the numbers it is written under (above); answers whether it
    // took a new number from XRef.
    bool NumberForSave(bool OnlyChanged, TqvPDXRef* XRef);

    // Container write protocol (arrays, dictionaries, stream objects). The driver runs, for
    // each container, SaveBegin (flags, number), a pre-pass that writes every referenced
    // object not yet written, depth first, without recursing on the machine stack, and then
    // SaveEnd (the container's own text).
    struct TqvSaveFrame {
        TqvPDBaseObject* Obj = nullptr;
        uint32_t OldNumber = kDirect;
        uint32_t OldGen = kDirect;
        uint32_t TakenNumber = 0;
        bool TookNumber = false;
        // Strings are written without encryption (the file identifier).
        bool Plain = false;
        std::vector<TqvPDIndirectRef*> Refs;
        size_t Next = 0;
        TqvPDBaseObject* Pending = nullptr;
    };
    virtual bool IsSaveContainer() const { return false; }
    virtual TqvPDObjectDoc* GetSaveDoc() const { return nullptr; }
    virtual void SaveBegin(TqvSaveFrame& /*Frame*/, TqvStream* /*Stream*/, bool /*OnlyChanged*/, TqvPDXRef* /*XRef*/) {}
    virtual void CollectSaveRefs(std::vector<TqvPDIndirectRef*>& /*Refs*/) {}
    // A referenced object that was changed makes this container changed.
    virtual void NoteReferencedChanged() { SetIsChanged(true); }
    // The container's list is being walked already (a clone of it nested inside itself).
    virtual bool SaveListBusy() const { return false; }
    virtual uint64_t SaveEnd(TqvSaveFrame& /*Frame*/, TqvStream* /*Stream*/, bool /*OnlyChanged*/, TqvPDXRef* /*XRef*/)
    {
        return 0;
    }

    // Runs the container protocol on this object. PrePass false skips the pre-pass: a direct
    // container written inside another one whose pre-pass already covered its references.
    uint64_t SaveContainer(TqvStream* Stream, bool OnlyChanged, TqvPDXRef* XRef, bool PrePass, bool Plain);

    // Number under which strings of this container are encrypted: its own when indirect, the
    // number of the indirect object that holds it when direct.
    uint32_t KeyObjNumber() const { return IsDirect() ? FValidObjectNumber : FObjNumber; }
    uint32_t KeyGenNumber() const { return IsDirect() ? 0 : FGenNumber; }
    // Writes a string encrypted through the save document, as a hex string; an indirect string
    // is framed and renumbered. Nothing when OnlyChanged and this container is unchanged.
    uint64_t WriteEncryptedString(TqvPDString* S, TqvStream* Stream, TqvPDXRef* XRef, bool OnlyChanged);
    // Writes one value of this container (Key is the dictionary key, nullptr in arrays).
    uint64_t SaveValue(TqvPDBaseObject* Value, const AnsiString* Key, TqvStream* Stream,
                       bool OnlyChanged, TqvPDXRef* XRef, bool Plain);

    // Remembers the numbers in Frame, then NumberForSave; the container steps of SaveBegin.
    void BeginSaveNumber(TqvSaveFrame& Frame, bool OnlyChanged, TqvPDXRef* XRef);
    // Restores the number taken by SaveBegin when nothing was written.
    void RestoreNumber(TqvSaveFrame& Frame, TqvPDXRef* XRef, bool GiveBack);

    uint32_t FValidObjectNumber = kDirect;
    uint32_t FObjNumber = kDirect;
    uint32_t FGenNumber = kDirect;
    bool FIsWritten = false;
    bool FIsChanged = false;

private:
    static uint64_t RunSave(TqvPDBaseObject* Root, TqvStream* Stream, bool OnlyChanged, TqvPDXRef* XRef,
                            bool PrePass, bool Plain);
};

// Counts nesting of direct containers on this thread while a recursive operation runs.
class TqvNestingGuard {
public:
    TqvNestingGuard() { ++Depth(); }
    ~TqvNestingGuard() { --Depth(); }
    TqvNestingGuard(const TqvNestingGuard&) = delete;
    TqvNestingGuard& operator=(const TqvNestingGuard&) = delete;
    bool TooDeep() const { return Depth() > kMaxObjectNesting; }

private:
    static int& Depth();
};

// Sets a list's busy flag while a recursive operation walks it, so that a list reached again
// through a clone of itself is not walked twice.
class TqvBusyFlag {
public:
    explicit TqvBusyFlag(bool& Flag) : FFlag(Flag) { FFlag = true; }
    ~TqvBusyFlag() { FFlag = false; }
    TqvBusyFlag(const TqvBusyFlag&) = delete;
    TqvBusyFlag& operator=(const TqvBusyFlag&) = delete;

private:
    bool& FFlag;
};

// Marks a shared list as visited for the duration of the outermost reference collection, so a list
// reached along many paths (clones sharing one list, nested again and again) is walked once instead
// of once per path.
class TqvListVisit {
public:
    explicit TqvListVisit(const void* List);
    ~TqvListVisit();
    TqvListVisit(const TqvListVisit&) = delete;
    TqvListVisit& operator=(const TqvListVisit&) = delete;
    bool Seen() const { return FSeen; }

private:
    bool FOwner = false;
    bool FSeen = false;
};

// Destroys the objects and everything they alone own, one level at a time.
void DestroyObjects(std::vector<std::unique_ptr<TqvPDBaseObject>>&& Objects);

// Writes Text to Stream (nothing for a nil stream); answers the bytes written.
uint64_t WriteText(TqvStream* Stream, const AnsiString& Text);

} // namespace qv
