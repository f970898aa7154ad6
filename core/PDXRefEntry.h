// One cross-reference entry: free, in use at a byte offset, or compressed in an object stream.
#pragma once

#include <cstdint>

#include "core/PDObjectDoc.h"

namespace qv {

enum TqvPDXRefEntrytype { xeFree, xeUnCompressed, xeCompressed };

// A small value type: tables hold millions of them.
class TqvPDXRefEntry {
public:
    // Offset an entry that no section has filled reports (and is written with).
    static constexpr uint64_t kUnfilledOffset = 4294967295u;
    // Stored for such an entry: no table gives it, so a table's 4294967295 stays a damaged entry,
    // not an absent one.
    static constexpr uint64_t kNoOffset = UINT64_MAX;
    static constexpr uint32_t kMaxGeneration = 65535;

    TqvPDXRefEntry() = default;
    // For a compressed entry the offset is the object stream's number and the generation the
    // index inside it.
    TqvPDXRefEntry(uint64_t AOffset, TqvGenNum AGenNum, TqvPDXRefEntrytype AEntryType)
        : FOffset(AOffset), FGenNum(AGenNum.Value), FEntryType(AEntryType) {}

    TqvPDXRefEntrytype GetEntryType() const { return FEntryType; }
    void SetEntryType(TqvPDXRefEntrytype Value) { FEntryType = Value; }
    uint64_t GetOffset() const { return FOffset == kNoOffset ? kUnfilledOffset : FOffset; }
    void SetOffset(uint64_t Value) { FOffset = Value; }
    // Reads are capped at 65535; the stored value is kept as set.
    uint32_t GetGenNum() const { return FGenNum > kMaxGeneration ? kMaxGeneration : FGenNum; }
    void SetGenNum(uint32_t Value) { FGenNum = Value; }
    bool IsUnfilled() const { return FOffset == kNoOffset; }

private:
    // Ordered for 16 bytes an entry.
    uint64_t FOffset = kNoOffset;
    uint32_t FGenNum = kMaxGeneration;
    TqvPDXRefEntrytype FEntryType = xeFree;
};

} // namespace qv
