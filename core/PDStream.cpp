#include "core/PDStream.h"

#include <algorithm>

#include "core/BaseStream.h"
#include "core/FileStream.h"
#include "core/FilterStream.h"
#include "core/MemoryStream.h"
#include "core/PDArray.h"
#include "core/PDBaseExceptions.h"
#include "core/PDDictionary.h"
#include "core/PDIndirectRef.h"
#include "core/PDInteger.h"
#include "core/PDName.h"
#include "core/PDXRef.h"
#include "core/StreamExceptions.h"
#include "filters/FlateStream.h"
#include "filters/PDFilterManager.h"

namespace qv {

namespace {

// Room taken ahead on a size the stream's dictionary gives at most: the dictionary is the file's
// word, so a larger claim only starts the buffer this big and it grows from there.
constexpr uint64_t kMaxReadHint = 32 * 1024 * 1024;

// Room for ASize bytes; ExOutofMemory when it cannot be had.
void ReserveReadBuffer(Bytes& Out, uint64_t ASize)
{
    try {
        Out.reserve(ASize);
    } catch (const std::bad_alloc&) {
        throw StreamExceptions::ExOutofMemory();
    } catch (const std::length_error&) {
        throw StreamExceptions::ExOutofMemory();
    }
}

// Grows Out to ASize bytes (new ones zero), the room at least doubled when it runs out.
void GrowReadBuffer(Bytes& Out, uint64_t ASize)
{
    if (ASize > Out.capacity())
        ReserveReadBuffer(Out, std::max<uint64_t>(ASize, 2 * uint64_t(Out.capacity())));
    Out.resize(ASize);
}

// Every byte of AStream from its position (at most AMax), with room for AHint bytes taken at once.
Bytes ReadStreamBytesHinted(TqvStream* AStream, uint64_t AMax, uint64_t AHint)
{
    Bytes out;
    if (!AStream)
        return out;
    // A window over bytes in memory knows how many remain: one read of that size.
    if (auto* mem = dynamic_cast<TqvMemoryStream*>(AStream)) {
        const uint8_t* pos = nullptr;
        const uint8_t* end = nullptr;
        mem->InPlace(pos, end);
        mem->Read(out, std::min<uint64_t>(AMax, static_cast<uint64_t>(end - pos)));
        return out;
    }
    // Chunks start small and double: most streams are short, and a buffer is zero-filled when it
    // grows, so a large first chunk would cost every short stream its size in writes. A size the
    // dictionary gives is taken as room at once, so a large stream is not copied as it grows.
    constexpr uint64_t kFirstChunk = 4 * 1024, kMaxChunk = 1024 * 1024;
    const uint64_t hint = std::min({AHint, AMax, kMaxReadHint});
    if (hint > kFirstChunk)
        ReserveReadBuffer(out, hint);
    // Inflated data is written straight into the result; other filters through a chunk.
    auto* flate = dynamic_cast<TqvFlateStream*>(AStream);
    Bytes chunk;
    uint64_t step = kFirstChunk;
    while (out.size() < AMax) {
        const uint64_t want = std::min<uint64_t>(step, AMax - out.size());
        uint64_t got = 0;
        if (flate) {
            const uint64_t at = out.size();
            GrowReadBuffer(out, at + want);
            got = flate->GetFlateDecoder()->Read(out.data() + at, want);
            out.resize(at + got);
        } else {
            got = AStream->Read(chunk, want);
            GrowReadBuffer(out, out.size() + got);
            std::copy_n(chunk.begin(), got, out.end() - static_cast<std::ptrdiff_t>(got));
        }
        if (got < want)
            break;
        step = std::min(step * 2, kMaxChunk);
    }
    // Room a claim or the last doubling left idle goes, beyond a little slack: a result is often
    // kept as long as its stream.
    const uint64_t idle = out.capacity() - out.size();
    if (idle > kFirstChunk * 16 && idle > out.size() / 8)
        out.shrink_to_fit();
    return out;
}

// The decoded size expected, 0 when nothing tells: /Length1 (a font program's decoded size), else
// the encoded size, twice it behind a filter (inflating mostly yields more than it reads), from
// /Length written in the dictionary itself (a reference is not worth a fetch here) or from the
// bytes found in the file.
uint64_t DecodedSizeHint(TqvPDDictionary* ADict, TqvStream* AEncoded)
{
    // The bytes really in the file bound what the dictionary claims: a tiny stream that claims
    // gigabytes takes no large room.
    uint64_t encoded = 0;
    if (auto* file = dynamic_cast<TqvFileStream*>(AEncoded); file && file->IsLimited())
        encoded = std::min<uint64_t>(file->GetLength(), kMaxReadHint);
    constexpr uint64_t kMaxClaimPerByte = 64;
    TqvPDBaseObject* filter = ADict ? ADict->LookUp("Filter") : nullptr;
    const bool filtered = filter && !(filter->IsArray() && static_cast<TqvPDArray*>(filter)->GetLength() == 0);
    const uint64_t factor = filtered ? 2 : 1;
    struct TSizeKey {
        const char* Key;
        uint64_t Times;
    };
    for (const TSizeKey& k : {TSizeKey{"Length1", 1}, TSizeKey{"Length", factor}}) {
        TqvPDBaseObject* value = ADict ? ADict->LookUp(k.Key) : nullptr;
        if (value && value->IsInteger()) {
            const int64_t n = static_cast<TqvPDInteger*>(value)->GetValue();
            if (n > 0) {
                const uint64_t claim = k.Times * std::min<uint64_t>(static_cast<uint64_t>(n), kMaxReadHint);
                return encoded ? std::min(claim, kMaxClaimPerByte * encoded) : claim;
            }
        }
    }
    return factor * encoded;
}

} // namespace

Bytes ReadStreamBytes(TqvStream* AStream, uint64_t AMax)
{
    return ReadStreamBytesHinted(AStream, AMax, 0);
}

TqvPDStream::TqvPDStream(TqvPDObjectDoc* AParentDoc) : FParentDoc(AParentDoc) {}

TqvPDStream::TqvPDStream(TqvStream* AStream, std::unique_ptr<TqvPDBaseObject> ADict)
    : FStream(AStream), FDict(std::move(ADict))
{
}

TqvPDStream::TqvPDStream(TqvStream* AStream, std::unique_ptr<TqvPDBaseObject> ADict, TqvObjNum AObjNumber,
                         TqvGenNum AGenNumber)
    : TqvPDBaseObject(AObjNumber, AGenNumber), FStream(AStream), FDict(std::move(ADict))
{
}

TqvPDStream::~TqvPDStream()
{
    ReleaseStream(FStream);
}

bool TqvPDStream::Isof(const AnsiString& ADictType) const
{
    return FDict && FDict->IsDict(ADictType);
}

TqvPDDictionary* TqvPDStream::Dict() const
{
    return FDict && FDict->IsDict() ? static_cast<TqvPDDictionary*>(FDict.get()) : nullptr;
}

std::unique_ptr<TqvPDBaseObject> TqvPDStream::SetDict(std::unique_ptr<TqvPDBaseObject> Value)
{
    std::swap(FDict, Value);
    return Value;
}

TqvPDObjectDoc* TqvPDStream::GetParentDoc() const
{
    if (FParentDoc)
        return FParentDoc;
    TqvPDDictionary* dict = Dict();
    return dict ? dict->GetParentDoc() : nullptr;
}

int TqvPDStream::GetChar()
{
    return FStream ? FStream->GetChar() : -1;
}

int TqvPDStream::LookChar()
{
    return FStream ? FStream->LookChar() : -1;
}

int64_t TqvPDStream::GetPosition()
{
    return FStream ? FStream->GetPosition() : 0;
}

void TqvPDStream::SetPosition(int64_t Offset, TSeekOrigin Origin)
{
    if (FStream)
        FStream->SetPosition(Offset, Origin);
}

void TqvPDStream::Close()
{
    if (FStream)
        FStream->Close();
}

void TqvPDStream::Reset()
{
    if (!FStream)
        return;
    try {
        FStream->Reset();
    } catch (...) {
        throw PDBaseExceptions::ExInvalidStream();
    }
}

uint64_t TqvPDStream::Read(Bytes& Buffer, uint64_t Count)
{
    return FStream ? FStream->Read(Buffer, Count) : 0;
}

uint64_t TqvPDStream::Read(AnsiString& Buffer, uint64_t Count)
{
    return FStream ? FStream->Read(Buffer, Count) : 0;
}

uint64_t TqvPDStream::Write(const Bytes& Buffer, uint64_t Count)
{
    return FStream ? FStream->Write(Buffer, Count) : 0;
}

uint64_t TqvPDStream::Write(const AnsiString& Buffer)
{
    return FStream ? FStream->Write(Buffer) : 0;
}

AnsiString TqvPDStream::ReadLine(int Count)
{
    Bytes line;
    if (FStream && Count > 0)
        FStream->ReadLine(line, Count);
    AnsiString result(line.begin(), line.end());
    if (Count > 0 && result.size() < static_cast<size_t>(Count))
        result.resize(static_cast<size_t>(Count), '\0');
    return result;
}

int64_t TqvPDStream::GetStart()
{
    auto* base = dynamic_cast<TqvBaseStream*>(FStream);
    return base ? base->GetStart() : 0;
}

void TqvPDStream::MoveStart(int64_t Delta)
{
    if (auto* base = dynamic_cast<TqvBaseStream*>(FStream))
        base->MoveStart(Delta);
}

std::unique_ptr<TqvPDStream> TqvPDStream::MakeSubStream(int64_t AStart, int64_t ALength, bool ALimited,
                                                        std::unique_ptr<TqvPDBaseObject> ADict)
{
    auto* base = dynamic_cast<TqvBaseStream*>(FStream);
    if (!base)
        return nullptr;
    return std::make_unique<TqvPDStream>(base->MakeSubStream(AStart, ALength, ALimited), std::move(ADict));
}

Bytes TqvPDStream::ReadAll(uint64_t AMax)
{
    if (!FStream)
        return {};
    Reset();
    return ReadStreamBytesHinted(FStream, AMax, DecodedSizeHint(Dict(), EncodedSource()));
}

TqvStream* TqvPDStream::EncodedSource() const
{
    TqvStream* above = nullptr;
    TqvStream* s = FStream;
    while (auto* filter = dynamic_cast<TqvFilterStream*>(s)) {
        above = filter;
        s = filter->GetNextStream();
    }
    if (above && above->GetType() == stCrypt)
        return above;
    return s;
}

Bytes TqvPDStream::ReadEncoded()
{
    TqvStream* source = EncodedSource();
    if (!source)
        return {};
    try {
        source->Reset();
    } catch (...) {
        throw PDBaseExceptions::ExInvalidStream();
    }
    return ReadStreamBytes(source);
}

std::unique_ptr<TqvPDBaseObject> TqvPDStream::Clone()
{
    if (FStream)
        FStream->IncRef();
    auto copy = std::make_unique<TqvPDStream>(FStream, FDict ? FDict->Clone() : nullptr, TqvObjNum(FObjNumber),
                                              TqvGenNum(FGenNumber));
    copy->FParentDoc = FParentDoc;
    copy->FIsChanged = FIsChanged;
    return copy;
}

void TqvPDStream::Assign(TqvPDBaseObject* ASourceObj)
{
    TqvPDBaseObject::Assign(ASourceObj);
    if (!ASourceObj || !ASourceObj->IsStream() || ASourceObj == this)
        return;
    auto* source = static_cast<TqvPDStream*>(ASourceObj);
    TqvPDObjectDoc* doc = GetParentDoc();
    auto dict = std::make_unique<TqvPDDictionary>(doc);
    if (source->FDict)
        dict->Assign(source->FDict.get());

    // A copy of the encoded bytes: the copy shares nothing with the source, which may belong to
    // another document.
    FDict = std::move(dict);
    SetEncodedData(source->ReadEncoded());
}

void TqvPDStream::SetEncodedData(Bytes Encoded)
{
    auto* memory = new TMemoryStream(std::move(Encoded));
    auto* raw = new TqvMemoryStream(memory, 0, static_cast<uint64_t>(memory->GetSize()), true, true);
    std::unique_ptr<TqvPDBaseObject> copyDict = FDict ? FDict->Clone() : nullptr;
    std::unique_ptr<TqvPDStream> decoded = TqvPDFilterManager::GetFilter(std::move(copyDict), raw);
    ReleaseStream(FStream);
    FStream = nullptr;
    if (decoded) {
        FStream = decoded->FStream;
        decoded->FStream = nullptr;
    }
    SetIsChanged(true);
}

std::unique_ptr<TqvPDBaseObject> TqvPDStream::AssignedCopy(TqvPDObjectDoc* ADoc)
{
    auto copy = std::make_unique<TqvPDStream>(ADoc);
    copy->Assign(this);
    return copy;
}

void TqvPDStream::TakeChildren(std::vector<std::unique_ptr<TqvPDBaseObject>>& Out)
{
    if (FDict)
        Out.push_back(std::move(FDict));
}

namespace {

void RemoveFilterEntries(TqvPDDictionary* Dict)
{
    Dict->Remove("Filter");
    Dict->Remove("DecodeParms");
    Dict->Remove("DL");
}

} // namespace

Bytes TqvPDStream::PrepareForSave(bool& AKeepRaw)
{
    AKeepRaw = false;
    TqvPDDictionary* dict = Dict();
    if (!FStream || !dict) {
        AKeepRaw = true;
        return ReadEncoded();
    }
    std::vector<AnsiString> names;
    if (!TqvPDFilterManager::GetFilterNames(dict, names)) {
        AKeepRaw = true;
        return ReadEncoded();
    }
    bool recodable = true;
    for (const AnsiString& name : names) {
        TqvFilterInfo info;
        if (!TqvPDFilterManager::FindFilter(name, info) || !info.Recode)
            recodable = false;
    }
    const bool metadata = dict->IsDict("Metadata");
    // Image codecs and filters we cannot decode keep their bytes (decrypted) and dictionary;
    // a lone Flate filter is already what a save would make of it.
    TqvPDBaseObject* filter = dict->LookUp("Filter");
    const bool loneFlate = filter && filter->IsName("FlateDecode");
    if (!recodable || (loneFlate && !metadata)) {
        AKeepRaw = true;
        return ReadEncoded();
    }

    Bytes decoded = ReadAll();
    if (metadata) {
        // Kept readable as plain text.
        RemoveFilterEntries(dict);
        return decoded;
    }
    Bytes encoded;
    TqvFilterEncoder flate = TqvPDFilterManager::FindEncoder("FlateDecode");
    RemoveFilterEntries(dict);
    if (flate && flate(decoded, encoded)) {
        dict->SetKeyValue("Filter", std::make_unique<TqvPDName>("FlateDecode"));
        return encoded;
    }
    return decoded;
}

uint64_t TqvPDStream::SaveToStream(TqvStream* Stream, bool OnlyChanged, TqvPDXRef* XRef)
{
    return SaveContainer(Stream, OnlyChanged, XRef, true, false);
}

void TqvPDStream::SaveBegin(TqvSaveFrame& Frame, TqvStream*, bool OnlyChanged, TqvPDXRef* XRef)
{
    if (!IsDirect())
        BeginSaveNumber(Frame, OnlyChanged, XRef);
}

void TqvPDStream::CollectSaveRefs(std::vector<TqvPDIndirectRef*>& Refs)
{
    if (FDict)
        CollectIndirectRefs(FDict.get(), Refs);
}

void TqvPDStream::NoteReferencedChanged()
{
    SetIsChanged(true);
    if (FDict)
        FDict->SetIsChanged(true);
}

uint64_t TqvPDStream::SaveEnd(TqvSaveFrame& Frame, TqvStream* Stream, bool OnlyChanged, TqvPDXRef* XRef)
{
    const bool indirect = !IsDirect();
    TqvPDDictionary* dict = Dict();
    bool changed = FIsChanged || (FDict && FDict->GetIsChanged());
    if (OnlyChanged && !changed) {
        if (indirect)
            RestoreNumber(Frame, XRef, true);
        return 0;
    }

    TqvPDObjectDoc* doc = GetParentDoc();
    // Metadata stays readable when the keys say so.
    const bool encrypt = doc && doc->GetEncryptOnSave() && !(dict && dict->IsDict("Metadata") && !doc->GetEncryptMetadataOnSave());
    Bytes data;
    if (!changed && dict && dict->LookUp("Filter") && !encrypt) {
        data = ReadEncoded();
    } else {
        bool keepRaw = false;
        data = PrepareForSave(keepRaw);
        if (encrypt && doc) {
            AnsiString plain(data.begin(), data.end());
            AnsiString cipher = doc->EncryptForSave(plain, TqvObjNum(KeyObjNumber()), TqvGenNum(KeyGenNumber()));
            data.assign(cipher.begin(), cipher.end());
        }
        changed = true;
    }
    SetIsChanged(changed);

    // /Length always tells the bytes that follow, whatever the file said.
    if (dict) {
        TqvPDBaseObject* length = dict->LookUp("Length");
        const int64_t size = static_cast<int64_t>(data.size());
        if (!length || !length->IsInteger() || static_cast<TqvPDInteger*>(length)->GetValue() != size)
            dict->SetKeyValue("Length", std::make_unique<TqvPDInteger>(size));
    }

    uint64_t n = 0;
    if (indirect)
        n += WriteObjHeader(Stream, XRef);
    if (FDict) {
        FDict->SetIsChanged(true);
        n += SaveValue(FDict.get(), nullptr, Stream, OnlyChanged, XRef, Frame.Plain);
    }
    n += WriteText(Stream, "\r\nstream\r\n");
    if (!data.empty())
        n += Stream->Write(data, data.size());
    if (indirect)
        n += WriteText(Stream, "\r\nendstream\r\nendobj\r\n");
    return n;
}

} // namespace qv
