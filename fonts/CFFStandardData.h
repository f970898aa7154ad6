// Predefined strings, charsets and encodings of CFF fonts, and the maps a font's own charset
// (glyph <-> name) and encoding (code -> key) are read into.
#pragma once

#include <string>
#include <unordered_map>
#include <utility>
#include <vector>

namespace qv {

class TqvCFFStandardStrings {
public:
    static constexpr int Count = 391;
    // The predefined string of SID 0..390, "" otherwise.
    static const char* GetName(int SID);
    // The SID of a predefined string, -1 when it is not one.
    static int GetSID(const std::string& AName);
};

// Code -> key pairs in insertion order; a later pair of the same code wins.
class TqvCFFEncoding {
public:
    void Add(int Acode, int Asid);
    int GetSID(int Acode) const;
    int GetCode(int Asid) const;
    const std::vector<std::pair<int, int>>& GetEncodingPairs() const { return FEncodingPairs; }
    // The predefined encodings: 256 pairs, code -> SID (0 where the code has no glyph).
    static TqvCFFEncoding Standard();
    static TqvCFFEncoding Expert();

    int FFormat = -1; // the format byte of an encoding read from the font, -1 for predefined ones
    std::vector<std::pair<int, int>> FSupplement; // code, SID

private:
    std::vector<std::pair<int, int>> FEncodingPairs;
    std::unordered_map<int, int> FByCode, FBySID;
};

// Key -> glyph name pairs in glyph order: pair i describes glyph i + 1. Keys are SIDs, or CIDs in
// CID-keyed fonts.
class TqvCFFCharset {
public:
    void Add(int SID, std::string Name);
    void Reserve(size_t ACount) { FCharsetPairs.reserve(ACount); }
    // The key of the first pair with that name, -1 when none.
    int GetSID(const std::string& Aname) const;
    // The name of the last pair with that key, "" when none.
    std::string GetName(int Asid) const;
    const std::vector<std::pair<int, std::string>>& GetSIDNamePairs() const { return FCharsetPairs; }
    // SIDs 1..228 with their predefined strings.
    static TqvCFFCharset ISOAdobe();
    // The predefined Expert (165 glyphs) and ExpertSubset (86 glyphs) charsets.
    static TqvCFFCharset Expert();
    static TqvCFFCharset ExpertSubset();

    int FFormat = -1;

private:
    // The maps by key and by name are made on the first lookup (a large CID font's charset is
    // mostly never asked), then kept up to date.
    void IndexPair(size_t I) const;
    void EnsureIndexed() const;

    std::vector<std::pair<int, std::string>> FCharsetPairs;
    mutable bool FIndexed = false;
    mutable std::unordered_map<int, size_t> FByKey;
    mutable std::unordered_map<std::string, int> FByName;
};

} // namespace qv
