#include "fonts/PDCMap.h"

#include <algorithm>
#include <filesystem>
#include <functional>
#include <fstream>
#include <set>

#include "core/PDDictionary.h"
#include "core/PDName.h"
#include "core/PDStream.h"
#include "fonts/PDCMapParser.h"

namespace qv {

namespace {

constexpr uint16_t kNoCID = 0xFFFF;

bool IsIdentityName(const AnsiString& Name)
{
    return Name == "Identity" || Name == "Identity-H" || Name == "IdentityH" || Name == "Identity-V";
}

// The name stays one file inside its folder (names come from the document).
bool IsPlainFileName(const AnsiString& Name)
{
    if (Name.empty() || Name == "." || Name == "..")
        return false;
    for (char c : Name)
        if (c == '/' || c == '\\' || c == '\0')
            return false;
    return true;
}

// "Adobe-Japan1-UCS2" gives "Adobe-Japan1": the subfolder predefined CMaps are installed in.
AnsiString CollectionFolder(const AnsiString& Collection)
{
    static constexpr std::string_view kSuffix = "-UCS2";
    if (Collection.size() > kSuffix.size() && Collection.compare(Collection.size() - kSuffix.size(), kSuffix.size(), kSuffix) == 0)
        return Collection.substr(0, Collection.size() - kSuffix.size());
    return Collection;
}

bool IsFile(const AnsiString& Path)
{
    std::error_code ec;
    return std::filesystem::is_regular_file(Path, ec);
}

// The file of a CMap: the folder and the name, else the collection's subfolder and the name;
// empty when neither is a regular file.
AnsiString FindCMapFile(const AnsiString& Folder, const AnsiString& Collection, const AnsiString& Name)
{
    if (Folder.empty() || !IsPlainFileName(Name))
        return {};
    if (IsFile(Folder + Name))
        return Folder + Name;
    const AnsiString sub = CollectionFolder(Collection);
    if (IsPlainFileName(sub) && IsFile(Folder + sub + "/" + Name))
        return Folder + sub + "/" + Name;
    return {};
}

// The bytes of a file, empty when it cannot be read or is larger than CMaps are.
Bytes ReadCMapFile(const AnsiString& Path)
{
    std::error_code ec;
    const uintmax_t size = std::filesystem::file_size(Path, ec);
    if (ec || size > TqvPDCMap::kMaxCMapFileBytes)
        return {};
    std::ifstream in(Path, std::ios::binary);
    Bytes data(static_cast<size_t>(size));
    if (!in.read(reinterpret_cast<char*>(data.data()), static_cast<std::streamsize>(size)))
        data.resize(static_cast<size_t>(in.gcount()));
    return data;
}

std::unique_ptr<TqvPDCMapParser> Parse(Bytes Data)
{
    TMemoryStream stream(std::move(Data));
    return std::make_unique<TqvPDCMapParser>(&stream);
}

} // namespace

TqvPDCMap::~TqvPDCMap() = default;

std::unique_ptr<TqvPDCMap> TqvPDCMap::MakeCMap(const AnsiString& aCollection, const AnsiString& acMapName,
                                               const AnsiString& acMapPath)
{
    const AnsiString name = acMapName == "IdentityH" ? AnsiString("Identity-H") : acMapName;
    std::unique_ptr<TqvPDCMap> map(new TqvPDCMap());
    map->FcMapName = name;
    map->FCollection = aCollection;
    if (IsIdentityName(name)) {
        map->FWMode = name == "Identity-V" ? wmVertical : wmHorizontal;
        // The collection's UCS2 map turns the CIDs into Unicode for fonts drawn without their program.
        map->ReadCollectionUCS(acMapPath, aCollection);
        return map;
    }
    const AnsiString file = FindCMapFile(acMapPath, aCollection, name);
    if (file.empty())
        return nullptr;
    map->ReadEncoding(ReadCMapFile(file), nullptr, acMapPath);
    // The CIDs are the CIDFont's collection's; a collection without a map of its own (Identity)
    // takes the one the CMap names.
    if (!map->ReadCollectionUCS(acMapPath, aCollection)) {
        const TqvPDCMapParser& parser = *map->FCMapParser;
        map->ReadUCS(file.substr(0, file.size() - name.size()), parser.GetRegistry() + "-" + parser.GetOrdering() + "-UCS2");
    }
    return map;
}

std::unique_ptr<TqvPDCMap> TqvPDCMap::MakeCMapFromStream(TqvPDBaseObject* AStream, const AnsiString& aCollection,
                                                         const AnsiString& acMapName, const AnsiString& acMapPath)
{
    std::unique_ptr<TqvPDCMap> map(new TqvPDCMap());
    map->FcMapName = acMapName;
    map->FCollection = aCollection;
    map->ReadEncoding(ReadFontStreamBytes(AStream, kMaxCMapFileBytes), AStream, acMapPath);
    // An embedded CMap gives CIDs of a collection like a named one: the same UCS2 map applies.
    if (!map->ReadCollectionUCS(acMapPath, aCollection)) {
        const TqvPDCMapParser& parser = *map->FCMapParser;
        if (!parser.GetRegistry().empty() && !parser.GetOrdering().empty())
            map->ReadCollectionUCS(acMapPath, parser.GetRegistry() + "-" + parser.GetOrdering() + "-UCS2");
    }
    return map;
}

bool TqvPDCMap::ReadCollectionUCS(const AnsiString& acMapPath, const AnsiString& aCollection)
{
    const AnsiString ucs = FindCMapFile(acMapPath, aCollection, aCollection);
    if (ucs.empty())
        return false;
    ReadUCS(ucs.substr(0, ucs.size() - aCollection.size()), aCollection);
    return FUCSParser != nullptr;
}

void TqvPDCMap::ReadEncoding(Bytes Data, TqvPDBaseObject* AStream, const AnsiString& acMapPath)
{
    auto source = std::make_unique<TMemoryStream>(std::move(Data));
    FCMapParser = std::make_unique<TqvPDCMapParser>(source.get());
    FCMapStream = std::move(source);
    FWMode = FCMapParser->GetWMode() == 1 ? wmVertical : wmHorizontal;

    // What the CMap builds on: the stream's /UseCMap (a name or a stream), else the name its
    // text gives "usecmap". Each CMap is read once, so a cycle ends where it closes.
    std::set<AnsiString> names{FcMapName};
    std::set<const TqvPDBaseObject*> streams{AStream};
    const TqvPDCMapParser* current = FCMapParser.get();
    TqvPDBaseObject* stream = AStream;
    while (FUsedCMaps.size() < static_cast<size_t>(kMaxUseCMapDepth)) {
        TqvPDDictionary* dict = stream && stream->IsStream() ? static_cast<TqvPDStream*>(stream)->Dict() : nullptr;
        TqvPDBaseObject* use = dict ? dict->LookUp("UseCMap") : nullptr;
        Bytes next;
        stream = nullptr;
        if (use && use->IsStream()) {
            if (!streams.insert(use).second)
                break;
            stream = use;
            next = ReadFontStreamBytes(use, kMaxCMapFileBytes);
        } else {
            const AnsiString name = use && use->IsName() ? static_cast<TqvPDName*>(use)->GetValue() : current->GetUseCMap();
            if (name.empty() || IsIdentityName(name) || !names.insert(name).second)
                break;
            const AnsiString file = FindCMapFile(acMapPath, FCollection, name);
            if (file.empty())
                break;
            next = ReadCMapFile(file);
        }
        FUsedCMaps.push_back(Parse(std::move(next)));
        current = FUsedCMaps.back().get();
    }
}

void TqvPDCMap::ReadUCS(const AnsiString& Folder, const AnsiString& Name)
{
    if (Folder.empty() || !IsPlainFileName(Name) || !IsFile(Folder + Name))
        return;
    auto source = std::make_unique<TMemoryStream>(ReadCMapFile(Folder + Name));
    FUCSParser = std::make_unique<TqvPDCMapParser>(source.get());
    FUCSStream = std::move(source);
}

uint16_t TqvPDCMap::ToUCS(int32_t Value, bool IsEmbeded) const
{
    if (!IsEmbeded && FUCSParser)
        Value = FUCSParser->GetCID(Value);
    return static_cast<uint16_t>(Value);
}

uint16_t TqvPDCMap::GetCID(const AnsiString& Str, int Index, int& Processed, bool IsEmbeded) const
{
    Processed = 0;
    if (Index < 1 || static_cast<size_t>(Index) > Str.size())
        return kNoCID;
    const size_t at = static_cast<size_t>(Index) - 1;
    const int32_t first = static_cast<uint8_t>(Str[at]);
    if (FCMapParser && HasCodeSpaces()) {
        // The shortest code that a code space range holds; a code none holds takes the bytes of
        // the shortest range and stands for nothing.
        uint32_t code = 0;
        int shortest = 4;
        for (int n = 1; n <= 4 && at + size_t(n) <= Str.size(); ++n) {
            code = code << 8 | static_cast<uint8_t>(Str[at + size_t(n) - 1]);
            bool any = false;
            bool held = ForEachCodeSpace([&](const TqvCodeSpaceRange& R) {
                if (R.Bytes != n)
                    return false;
                any = true;
                return R.Holds(code);
            });
            if (any)
                shortest = std::min(shortest, n);
            if (held) {
                Processed = n;
                const int32_t cid = Lookup(static_cast<int32_t>(code));
                return ToUCS(cid == -1 ? kNoCID : cid, IsEmbeded);
            }
        }
        Processed = static_cast<int>(std::min<size_t>(size_t(shortest), Str.size() - at));
        return ToUCS(kNoCID, IsEmbeded);
    }
    const bool two = at + 1 < Str.size() && (!FCMapParser || !IsSingleByteCodeRange(first));
    Processed = two ? 2 : 1;
    const int32_t code = two ? first << 8 | static_cast<uint8_t>(Str[at + 1]) : first;
    if (!FCMapParser)
        return ToUCS(code, IsEmbeded);
    const int32_t cid = Lookup(code);
    return ToUCS(cid == -1 ? kNoCID : cid, IsEmbeded);
}

bool TqvPDCMap::HasCodeSpaces() const
{
    return ForEachCodeSpace([](const TqvCodeSpaceRange&) { return true; });
}

bool TqvPDCMap::ForEachCodeSpace(const std::function<bool(const TqvCodeSpaceRange&)>& Visit) const
{
    // A CMap's code space includes that of the CMaps it builds on.
    if (FCMapParser)
        for (const TqvCodeSpaceRange& r : FCMapParser->GetCodeSpaces())
            if (Visit(r))
                return true;
    for (const auto& used : FUsedCMaps)
        for (const TqvCodeSpaceRange& r : used->GetCodeSpaces())
            if (Visit(r))
                return true;
    return false;
}

int32_t TqvPDCMap::Lookup(int32_t Code) const
{
    // Single mappings, then ranges, of this CMap before those it builds on.
    int32_t cid = FCMapParser->GetCID(Code);
    for (size_t i = 0; cid == -1 && i < FUsedCMaps.size(); ++i)
        cid = FUsedCMaps[i]->GetCID(Code);
    return cid;
}

bool TqvPDCMap::IsSingleByteCodeRange(int Code) const
{
    if (!FCMapParser)
        return false;
    if (FCMapParser->IsSingleByteCodeRange(Code))
        return true;
    for (const auto& used : FUsedCMaps)
        if (used->IsSingleByteCodeRange(Code))
            return true;
    return false;
}

} // namespace qv
