// The encoding CMap of a composite font: cuts the codes out of a shown string and turns them into
// CIDs, through the identity mapping, a predefined CMap file or a CMap stream of the document,
// and optionally on into Unicode through the character collection's UCS2 map.
#pragma once

#include <functional>
#include <memory>
#include <vector>

#include "core/qvTypes.h"
#include "fonts/PDFont.h"
#include "platform/base/RtlStreams.h"

namespace qv {

class TqvPDBaseObject;
class TqvPDCMapParser;
struct TqvCodeSpaceRange;

class TqvPDCMap {
public:
    // Files of predefined CMaps larger than this are not read.
    static constexpr uint64_t kMaxCMapFileBytes = uint64_t(16) << 20;
    // CMaps a CMap may build on through /UseCMap or "usecmap", counted along the whole chain.
    static constexpr int kMaxUseCMapDepth = 8;

    ~TqvPDCMap();
    TqvPDCMap(const TqvPDCMap&) = delete;
    TqvPDCMap& operator=(const TqvPDCMap&) = delete;

    // A CMap by name: "Identity", "Identity-H" and "IdentityH" horizontal identity, "Identity-V"
    // vertical identity, any other name read from its file in acMapPath (or in the subfolder the
    // collection's Registry-Ordering names, as the predefined CMaps are installed); nullptr when
    // there is no such file. acMapPath ends in its separator; an empty path reads no file. The
    // UCS2 map is aCollection's (the CIDFont's), else that of the collection the CMap file names.
    static std::unique_ptr<TqvPDCMap> MakeCMap(const AnsiString& aCollection, const AnsiString& acMapName,
                                               const AnsiString& acMapPath);
    // A CMap from a CMap stream of the document (AStream, the document's). Its /UseCMap (a name
    // or another stream) and a "usecmap" of its text are followed, names in acMapPath. Never
    // nullptr; a stream that is not one gives a CMap that maps nothing. The UCS2 map is that of
    // aCollection, else that of the collection the CMap names (both looked for in acMapPath).
    static std::unique_ptr<TqvPDCMap> MakeCMapFromStream(TqvPDBaseObject* AStream, const AnsiString& aCollection,
                                                         const AnsiString& acMapName, const AnsiString& acMapPath = {});

    // The CID of the code that starts at the 1-based byte position Index of Str (its Unicode
    // value through the UCS2 map when IsEmbeded is false and a UCS2 map is held), with the bytes
    // it took in Processed; 65535 for a code no range maps. Processed 0 and 65535 when Index lies
    // outside Str.
    uint16_t GetCID(const AnsiString& Str, int Index, int& Processed, bool IsEmbeded) const;
    // The byte lies in a one-byte code space of the CMap or of a CMap it builds on; false for
    // the identity CMaps.
    bool IsSingleByteCodeRange(int Code) const;

    const AnsiString& GetcMapName() const { return FcMapName; }
    const AnsiString& GetCollection() const { return FCollection; }
    TqvWritingMode GetWMode() const { return FWMode; }
    bool IsIdentity() const { return !FCMapParser; }
    // The parsed encoding CMap (nullptr for the identity CMaps) and the UCS2 map (or nullptr).
    TqvPDCMapParser* GetParser() const { return FCMapParser.get(); }
    TqvPDCMapParser* GetUCSParser() const { return FUCSParser.get(); }
    // The CMaps this one builds on, nearest first.
    int GetUsedCMapCount() const { return static_cast<int>(FUsedCMaps.size()); }

private:
    TqvPDCMap() = default;

    // The CID through single mappings and ranges, this CMap first; -1 when none maps it.
    int32_t Lookup(int32_t Code) const;
    bool HasCodeSpaces() const;
    // Visits the code space ranges of this CMap and those it builds on until Visit answers true.
    bool ForEachCodeSpace(const std::function<bool(const TqvCodeSpaceRange&)>& Visit) const;
    // The UCS2 step on a CID.
    uint16_t ToUCS(int32_t Value, bool IsEmbeded) const;
    // Parses Data as the encoding CMap, takes its writing mode and follows what it builds on.
    void ReadEncoding(Bytes Data, TqvPDBaseObject* AStream, const AnsiString& acMapPath);
    void ReadUCS(const AnsiString& Folder, const AnsiString& Name);
    // The UCS2 map of a collection (Registry-Ordering-UCS2) from acMapPath or its subfolder of
    // that collection; false when there is none.
    bool ReadCollectionUCS(const AnsiString& acMapPath, const AnsiString& aCollection);

    AnsiString FcMapName;
    AnsiString FCollection;
    TqvWritingMode FWMode = wmHorizontal;
    std::unique_ptr<TStream> FCMapStream;
    std::unique_ptr<TStream> FUCSStream;
    std::unique_ptr<TqvPDCMapParser> FCMapParser;
    std::unique_ptr<TqvPDCMapParser> FUCSParser;
    std::vector<std::unique_ptr<TqvPDCMapParser>> FUsedCMaps;
};

} // namespace qv
