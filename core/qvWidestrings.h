// A list of UTF-16 strings, each with an optional object the list may own.
#pragma once

#include <cstdint>
#include <functional>
#include <string>
#include <vector>

#include "core/qvObject.h"
#include "core/qvTypes.h"

namespace qv {

class TStream;
class TqvWideStringList;

// Negative, zero or positive as item Index1 sorts before, with or after item Index2.
using TqvWideStringListSortCompare = std::function<int(TqvWideStringList& List, int64_t Index1, int64_t Index2)>;

struct TWString {
    WideString FString;
    TqvObject* FObject = nullptr;
};

class TqvWideStringList : public TqvObject {
public:
    TqvWideStringList() = default;
    explicit TqvWideStringList(bool OwnsObjects) : FOwnsObject(OwnsObjects) {}
    ~TqvWideStringList() override;

    int64_t GetCount() const { return static_cast<int64_t>(FWideStringList.size()); }
    bool GetOwnsObjects() const { return FOwnsObject; }
    void SetOwnsObjects(bool Value) { FOwnsObject = Value; }

    int64_t Add(const WideString& S) { return AddObject(S, nullptr); }
    // Appends S with AObject (owned by the list when it owns objects); answers the new index.
    int64_t AddObject(const WideString& S, TqvObject* AObject);
    // S ends up at Index; an Index beyond the end is reached with empty items. Negative: nothing.
    void Insert(int64_t Index, const WideString& S);
    // Removes the item (freeing its object when owned); later items move down. Out of range: nothing.
    void Delete(int64_t Index);
    void Clear();
    void Swap(int64_t Index1, int64_t Index2);
    int64_t IndexOf(const WideString& S) const;
    // Letters A-Z and a-z compare equal; other characters must match exactly.
    int64_t IndexOfIgnoreCase(const WideString& S) const;

    // Empty or null out of range.
    WideString GetString(int64_t Index) const;
    TqvObject* GetObject(int64_t Index) const;
    // Replaces the string of Index; Index equal to the count appends. Other indexes: nothing.
    void PutString(int64_t Index, const WideString& S);

    virtual void CustomSort(const TqvWideStringListSortCompare& Compare);

    // UTF-16 little-endian lines ending in CR LF, no byte-order mark.
    void SaveToFile(const std::string& AFileName);
    void SaveToStream(TStream& AStream);
    // The same in the ANSI code page, one byte per character.
    void SaveToStreamA(TStream& AStream);

private:
    void QuickSort(int64_t L, int64_t R, const TqvWideStringListSortCompare& Compare);

    std::vector<TWString> FWideStringList;
    bool FOwnsObject = true;
};

} // namespace qv
