// The cross-reference table of one file as a store of entries, and the numbering of new objects.
// One table is read from the file; another is filled by the writer while objects write themselves.
#pragma once

#include <cstdint>
#include <memory>
#include <vector>

#include "core/PDXRefEntry.h"

namespace qv {

class TqvBaseStream;
class TqvPDBaseObject;

class TqvPDXRef : public TqvObject {
public:
    // Entries beyond this index are refused: numbers come from files and must not make us
    // allocate without bound.
    static constexpr uint64_t kMaxEntries = uint64_t(1) << 24;
    // SetEntry grows the table this far beyond the index it writes.
    static constexpr uint64_t kGrowBeyond = 1024;

    TqvPDXRef(TqvPDObjectDoc* AParentDoc, TqvBaseStream* AStream);
    ~TqvPDXRef() override;

    // The entry at Index; throws std::out_of_range outside the table.
    TqvPDXRefEntry& GetEntry(uint64_t Index);
    // Copies offset, generation and type into the entry at Index, growing the table to
    // Index + 1024 entries first when needed. Throws ExInvalidObject past kMaxEntries.
    void SetEntry(uint64_t Index, const TqvPDXRefEntry& Value);
    void AddEntry(const TqvPDXRefEntry& AEntry);
    // Appends default entries until the table holds TillCount (at most kMaxEntries) entries.
    void AddDefaultEntries(uint64_t TillCount);
    bool IsEntryFree(uint64_t Index);
    uint64_t GetSize() const { return FEntries.size(); }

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

protected:
    bool FWriteAsStream = false;
    std::vector<TqvPDXRefEntry> FEntries;
    // Reading side: offset of the last section once found; writing side: where this table's
    // section was written.
    uint64_t FStartXref = 0;
    TqvBaseStream* FStream; // the whole file, not owned
    std::unique_ptr<TqvPDBaseObject> FTrailerDict;
    bool FOk = true;
    int FXRefEntriesCount = 0;
    bool FChanged = false;
    TqvPDObjectDoc* FParentDoc;
    uint64_t FStart = 0;
    bool FEncrypted = false;
    uint32_t FStartObjectNumber = 0;
    uint32_t FLastObjectNumber = 0;
};

} // namespace qv
