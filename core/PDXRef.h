// The cross-reference table of one file: a store of entries, the numbering of new objects, and
// on the reading side the search for the last section, the reading of classic tables and
// cross-reference streams along their chains, the fetching of objects (object streams included)
// and the repair of the table by scanning the file.
#pragma once

#include <cstdint>
#include <list>
#include <map>
#include <memory>
#include <set>
#include <vector>

#include "core/PDXRefEntry.h"

namespace qv {

class TqvBaseStream;
class TqvPDBaseObject;
class TqvPDDictionary;
class TqvPDLexer;
class TqvPDParser;
class TqvPDStream;
class TqvPDXRef;
class TqvMemoryStream;
class TqvStream;
class TMemoryStream;

// One object stream, decoded and its header read when opened; an object is parsed from its
// slot's bytes when asked for (each is asked for about once: the document keeps what it fetched),
// so no object is parsed that nobody reads and none is copied.
class TqvObjectStream : public TqvObject {
public:
    // Fetches object AObjStreamNum through the table, decodes it and reads its header. A stream
    // that cannot be read stays empty: every lookup gives an error object.
    TqvObjectStream(TqvPDXRef* AXRef, int AObjStreamNum);
    ~TqvObjectStream() override;

    // A new object parsed from slot AObjectIndex when that slot holds object AObjNumber (any
    // slot holding it when the index does not match); else a new error object.
    std::unique_ptr<TqvPDBaseObject> GetObject(int AObjectIndex, int AObjNumber);
    int GetObjStrNum() const { return FObjStrNum; }
    int GetNoObjects() const { return FNoObjects; }
    // The object number of each slot.
    const std::vector<int64_t>& GetObjNumbers() const { return FObjNumbers; }

private:
    void Parse(TqvPDXRef* AXRef);
    // Slot I holds an object to parse.
    bool Holds(size_t I, int AObjNumber) const;
    std::unique_ptr<TqvPDBaseObject> ParseSlot(size_t I);

    int FObjStrNum;
    int FNoObjects = 0;
    TqvPDObjectDoc* FDoc = nullptr;
    // The decoded data, and where each slot's object lies in it.
    std::unique_ptr<TMemoryStream> FData;
    std::vector<std::pair<uint64_t, uint64_t>> FWindows;
    std::vector<int64_t> FObjNumbers;
    // One lexer over a window of the data that moves from slot to slot, so that the tokens one
    // slot's read takes back serve the next (declared after the data it reads, freed before it).
    std::unique_ptr<TqvPDLexer> FSlotLexer;
    TqvMemoryStream* FSlotWindow = nullptr; // the lexer's
    bool FSlotBusy = false;
};

// Rebuilds a table by scanning the whole file, once per table.
class TqvPDFFaultTolerance : public TqvObject {
public:
    // A file that is not in memory already is scanned through a window of this many bytes
    // (and a few before it), read block after block: a damaged file of any size costs that.
    static constexpr uint64_t kScanBlock = uint64_t(1) << 20;

    TqvPDFFaultTolerance();
    ~TqvPDFFaultTolerance() override;

    // Clears the table and fills it with every "N G obj" header of the file; keeps the last
    // trailer found (a "trailer" dictionary or a cross-reference stream's dictionary, either
    // with /Root), and apart from it the last "trailer" dictionary without /Root. Answers the
    // number of objects found. Object streams met are handed to the table, which indexes their
    // members before its next fetch.
    int ReConstructXRefTable(TqvStream* AStream, TqvPDXRef* AXRef);
    // Offset of the first "xref" in the last 1024 bytes of the stream, 0 when there is none.
    uint64_t FindStartXRef(TqvStream* AStream);

    bool GetIsXRefTableReConstructed() const { return FIsXRefTableReConstructed; }
    void SetIsXRefTableReConstructed(bool Value) { FIsXRefTableReConstructed = Value; }
    // The trailer found by the last scan (nullptr when none), handed over to the caller.
    std::unique_ptr<TqvPDBaseObject> TakeTrailer();
    // The last trailer of the scan that lacked /Root (it may still name /Encrypt, /Info, /ID).
    std::unique_ptr<TqvPDBaseObject> TakeRootlessTrailer();
    // For tests: the most bytes of the file the last scan held at once.
    uint64_t GetScanHeldBytes() const { return FScanHeldBytes; }

private:
    std::unique_ptr<TqvPDBaseObject> FTrailerDict;
    std::unique_ptr<TqvPDBaseObject> FRootlessTrailer;
    bool FIsXRefTableReConstructed = false;
    uint64_t FScanHeldBytes = 0;
};

class TqvPDXRef : public TqvObject {
public:
    // Entries beyond this index are refused: numbers come from files and must not make us
    // allocate without bound.
    static constexpr uint64_t kMaxEntries = uint64_t(1) << 24;
    // SetEntry grows the table this far beyond the index it writes.
    static constexpr uint64_t kGrowBeyond = 1024;
    // Reading side: the flat part of the table grows to an index only while that index stays
    // within twice the entries read plus this slack; entries further out are kept apart, so
    // that a few bytes naming a huge object number cost one entry, not gigabytes.
    static constexpr uint64_t kDenseSlack = 65536;
    // Reading side: at most this many entries are taken from a file.
    static constexpr uint64_t kMaxReadEntries = uint64_t(1) << 22;
    // Parsed object streams kept open.
    static constexpr size_t kObjectStreamCache = 8;

    TqvPDXRef(TqvPDObjectDoc* AParentDoc, TqvBaseStream* AStream);
    ~TqvPDXRef() override;

    // ---- The store of entries ----

    // The entry at Index; throws std::out_of_range outside the table.
    TqvPDXRefEntry& GetEntry(uint64_t Index);
    // Copies offset, generation and type into the entry at Index, growing the table to
    // Index + 1024 entries first when needed. Throws ExInvalidObject past kMaxEntries.
    void SetEntry(uint64_t Index, const TqvPDXRefEntry& Value);
    void AddEntry(const TqvPDXRefEntry& AEntry);
    // Appends default entries until the table holds TillCount (at most kMaxEntries) entries.
    void AddDefaultEntries(uint64_t TillCount);
    bool IsEntryFree(uint64_t Index);
    // One past the highest index that holds an entry.
    uint64_t GetSize() const;
    // The entry at Index when the table has one there; nullptr otherwise.
    const TqvPDXRefEntry* FindEntry(uint64_t Index) const;
    // The numbers of every object the table locates (in use or in an object stream).
    std::vector<uint32_t> GetObjectNumbers() const;

    uint32_t GetLastObjectNumber() const { return FLastObjectNumber; }
    void SetLastObjectNumber(uint32_t Value) { FLastObjectNumber = Value; }
    // Takes the next object number (LastObjectNumber + 1) and stores it back.
    uint32_t TakeNextObjectNumber() { return ++FLastObjectNumber; }
    uint32_t GetStartObjectNumber() const { return FStartObjectNumber; }
    void SetStartObjectNumber(uint32_t Value) { FStartObjectNumber = Value; }
    TqvPDObjectDoc* GetParentDoc() const { return FParentDoc; }
    bool GetWriteAsStream() const { return FWriteAsStream; }
    void SetWriteAsStream(bool Value) { FWriteAsStream = Value; }
    bool GetChanged() const { return FChanged; }
    TqvBaseStream* GetStream() const { return FStream; }

    // ---- Writing (the writer's own table) ----

    // Writes this table's section at the stream's position: a classic table, or a cross-reference
    // stream when the reading table was a stream and the document is signed by an incremental
    // save. Only entries that objects of this save filled are listed (plus entry 0 of a full
    // save); nothing is written when no entry was set. The stream form takes its trailer entries
    // from SetTrailerDict and the next object number for itself. Always answers false.
    bool SaveToStream(TqvStream* Stream);
    // Writing side: the trailer that goes with the section (direct, references already numbered).
    void SetTrailerDict(std::unique_ptr<TqvPDBaseObject> ATrailer);
    // Writing side: where the section was written; 0 before.
    uint64_t GetWrittenStartXref() const { return FStartXref; }
    // Writing side: whether the section was written as a cross-reference stream.
    bool GetWroteStream() const { return FWroteStream; }

    // ---- Reading ----

    // Reads every section from GetStartXref along /Prev and /XRefStm (each offset once);
    // answers whether all of them were well formed. A table that yields no trailer is rebuilt.
    bool GenerateTable();
    // Offset of the last cross-reference section, searched once and cached. An empty stream
    // raises ExInvalidPDFFile.
    uint64_t GetStartXref();
    // The object with this number as a new object owned by the caller: an error object when
    // the number has no usable entry or cannot be read, nullptr when its entry does not match
    // the file even after a rebuild. Without a stream raises ExInvalidStream.
    std::unique_ptr<TqvPDBaseObject> Fetch(uint32_t ANum);
    // The trailer held by the table (not a copy); nullptr when there is none.
    TqvPDBaseObject* GetTrailorDict() const { return FTrailerDict.get(); }
    // When neither the sections nor a scan gave a trailer with /Root: the last trailer the scan
    // met without one (not a copy); nullptr otherwise.
    TqvPDBaseObject* GetRootlessTrailer() const { return FRootlessTrailer.get(); }
    bool GetOk() const { return FOk; }
    int GetXRefEntriesCount() const { return FXRefEntriesCount; }
    bool IsReconstructed() const { return FPDFFixer->GetIsXRefTableReConstructed(); }
    // For tests: the most bytes of the file the rebuild's scan held at once (0 before one).
    uint64_t GetScanHeldBytes() const { return FPDFFixer->GetScanHeldBytes(); }
    // Rebuilds the table by scanning the file unless that was done already; answers whether it
    // ran. For a table that reads well but cannot give what the trailer names.
    bool RebuildOnce();
    // Whether a section (or the rebuild) gives object ANum a place: in use or in an object stream.
    bool Locates(uint32_t ANum) const;
    // The entry that stands for object ANum; nullptr when none.
    const TqvPDXRefEntry* EntryOf(uint32_t ANum) const;
    // Entries held in the flat part (the rest are kept apart), and object streams parsed so far.
    uint64_t GetFlatSize() const { return FEntries.size(); }
    int GetObjectStreamsParsed() const { return FObjectStreamsParsed; }
    // The object number the trailer's /Encrypt refers to; 0 when there is none.
    uint32_t EncryptObjectNumber() const;

private:
    friend class TqvPDFFaultTolerance;

    // Reading side: the entry at Index, created unfilled when absent; nullptr when the table
    // refuses to hold it (too many entries).
    TqvPDXRefEntry* ReadSlot(uint64_t Index);
    void ClearEntries();
    // Grows the flat part to hold Index (geometrically, from 1024).
    void GrowDense(uint64_t Index);
    // Stores an entry read from a section when the slot is still unfilled.
    bool StoreRead(uint64_t Index, const TqvPDXRefEntry& Entry);

    // AChained: the section was reached through /Prev (or is the last one), where a return to a
    // section already read is a loop; an /XRefStm is read once however many trailers name it.
    bool ParseSection(uint64_t AOffset, uint64_t& ANext, bool AChained = true);
    bool ReadXRefTable(TqvPDParser& AParser, std::unique_ptr<TqvPDBaseObject> AFirst, uint64_t& ANext);
    bool ReadXRefStream(TqvPDStream* AStream, uint64_t& ANext);
    bool ReadXRefStreamEntries(TqvPDStream* AStream, int64_t AFirst, int64_t ACount, const int AWidths[3]);
    // Searches windows further back from the end; answers one past the position of the word
    // found, 0 when no window holds it.
    uint64_t ScanBackForStartXref(uint64_t ASize);
    void Rebuild();
    // Keeps a copy of ADict as the trailer when none is kept yet.
    void KeepTrailer(TqvPDBaseObject* ADict);

    // Writing side: the entries this save filled, ascending, each once.
    std::vector<std::pair<uint32_t, TqvPDXRefEntry>> WrittenEntries() const;
    void WriteClassicSection(TqvStream* Stream, bool AIncremental);
    void WriteStreamSection(TqvStream* Stream, TqvPDXRef* AReading);

    std::unique_ptr<TqvPDBaseObject> FetchInUse(uint32_t ANum, const TqvPDXRefEntry& AEntry, bool& AMismatch);
    std::unique_ptr<TqvPDBaseObject> FetchCompressed(uint32_t ANum, const TqvPDXRefEntry& AEntry);
    // The open object stream with this number, parsed and cached on first use.
    TqvObjectStream* OpenObjectStream(uint32_t ANum);
    // Adds the members of the object streams a rebuild found.
    void IndexObjectStreams();

    std::unique_ptr<TqvPDFFaultTolerance> FPDFFixer;
    bool FWriteAsStream = false;
    std::vector<TqvPDXRefEntry> FEntries;
    // Reading side: entries whose index lies beyond the flat part.
    std::map<uint64_t, TqvPDXRefEntry> FSparse;
    uint64_t FFilled = 0;
    // Reading side: offset of the last section once found; writing side: where this table's
    // section was written.
    uint64_t FStartXref = 0;
    TqvBaseStream* FStream; // the whole file, not owned
    std::unique_ptr<TqvPDBaseObject> FTrailerDict;
    std::unique_ptr<TqvPDBaseObject> FRootlessTrailer;
    bool FOk = true;
    int FXRefEntriesCount = 0;
    // Most recently used first.
    std::list<std::unique_ptr<TqvObjectStream>> FObjectStreams;
    bool FChanged = false;
    TqvPDObjectDoc* FParentDoc;
    uint64_t FStart = 0;
    uint32_t FStartObjectNumber = 0;
    uint32_t FLastObjectNumber = 0;
    // Offsets of the sections read, so that a chain leading back ends.
    std::set<uint64_t> FSectionsRead;
    // Offsets of the /XRefStm streams read: later trailers of a hybrid file may name one again.
    std::set<uint64_t> FXRefStmsRead;
    // Set while sections are read: a fetch then (a /Length by reference) never rebuilds.
    bool FReadingSections = false;
    int FObjectStreamsParsed = 0;
    bool FWroteStream = false;
    // Object streams found by a rebuild whose members are not indexed yet: (offset, number).
    std::vector<std::pair<uint64_t, uint32_t>> FPendingObjectStreams;
};

} // namespace qv
