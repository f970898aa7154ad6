/*
 * Keeps the table that says where each object of a PDF lies, and reads, repairs, uses and writes
 * that table. Reading begins at startxref and follows /Prev from the newest section to the oldest,
 * and the first entry stored for an object wins. When a section or an object's header does not
 * fit, the file's bytes are scanned once for object headers and the table is made anew. Fetch
 * turns an entry into an object, parsed at its offset or taken from a cached object stream. A save
 * uses a separate instance, which collects new entries and writes them as a classic table or a
 * cross-reference stream.
 */
#include "core/PDXRef.h"

#include <algorithm>
#include <cctype>
#include <climits>
#include <cstring>
#include <string>
#include <stdexcept>

#include "core/BaseStream.h"
#include "core/MemoryStream.h"
#include "core/PDArray.h"
#include "core/PDBaseExceptions.h"
#include "core/PDBaseObject.h"
#include "core/PDDictionary.h"
#include "core/PDError.h"
#include "core/PDIndirectRef.h"
#include "core/PDInteger.h"
#include "core/PDLexer.h"
#include "core/PDModelException.h"
#include "core/PDNull.h"
#include "core/PDParser.h"
#include "core/PDBaseDoc.h"
#include "core/PDStream.h"
#include "core/Utils/qvMethods.h"
#include "filters/PDFilterManager.h"

namespace qv {

namespace {

// The closing part of the file, where startxref is looked for first.
constexpr uint64_t kTailSize = 1024;
// Windows of 1024 bytes start 994 bytes apart, so neighbours share 30 bytes. That is more than the
// 9 letters of "startxref", so a word on a border lies whole in one of them.
constexpr uint64_t kBackStep = 994;
// Ends the backward search after about a million bytes, however large the file is.
constexpr uint64_t kMaxBackWindows = 1024;
constexpr int64_t kMaxObjectNumber = INT32_MAX;
// Decoded object streams are read up to this many bytes per byte of the file (and at least
// kMinObjectStreamBytes, at most kMaxObjectStreamBytes): a small file must not decode into
// gigabytes.
constexpr uint64_t kObjectStreamRatio = 64;
// The shifts by 20 count mebibytes. A file of 1 MiB may decode an object stream of up to 64 MiB,
// and one of 10 KiB gets this floor of 4 MiB.
constexpr uint64_t kMinObjectStreamBytes = uint64_t(4) << 20;
constexpr uint64_t kMaxObjectStreamBytes = uint64_t(256) << 20;

bool IsInt(const TqvPDBaseObject* Obj)
{
    return Obj && Obj->IsInteger();
}

// Casts without a check, so IsInt must have said yes to the object first.
int64_t IntOf(const TqvPDBaseObject* Obj)
{
    return static_cast<const TqvPDInteger*>(Obj)->GetValue();
}

TqvPDDictionary* AsDict(TqvPDBaseObject* Obj)
{
    return Obj && Obj->IsDict() ? static_cast<TqvPDDictionary*>(Obj) : nullptr;
}

// Up to ACount bytes of the stream from the absolute offset AStart.
Bytes ReadAt(TqvBaseStream* AStream, uint64_t AStart, uint64_t ACount)
{
    Bytes out;
    TqvStream* window = AStream->MakeSubStream(static_cast<int64_t>(AStart), static_cast<int64_t>(ACount), true);
    if (!window)
        return out;
    window->Reset();
    const uint64_t got = window->Read(out, ACount);
    // The result is cut to what was really read, so a caller sees from its size that the file
    // ended early.
    out.resize(got);
    // The window was made for this one read and has to be released here.
    ReleaseStream(window);
    return out;
}

bool IsAlnum(uint8_t C)
{
    return (C >= '0' && C <= '9') || (C >= 'a' && C <= 'z') || (C >= 'A' && C <= 'Z');
}

// Position of the last whole-word "startxref" (any letter case) in the buffer, or -1.
int64_t FindLastStartXref(const Bytes& ABuffer)
{
    static const char kWord[] = "startxref";
    constexpr size_t kLen = sizeof(kWord) - 1;
    if (ABuffer.size() < kLen)
        return -1;
    // Goes from size - 9 down to 0. Testing before the decrement lets position 0 be checked
    // without the unsigned index wrapping round.
    for (size_t i = ABuffer.size() - kLen + 1; i-- > 0;) {
        bool match = true;
        for (size_t k = 0; k < kLen && match; ++k)
            match = std::tolower(ABuffer[i + k]) == kWord[k];
        if (!match)
            continue;
        // Letters or digits on either side make it part of a longer word, and the search goes on
        // toward the start.
        if (i > 0 && IsAlnum(ABuffer[i - 1]))
            continue;
        if (i + kLen < ABuffer.size() && IsAlnum(ABuffer[i + kLen]))
            continue;
        return static_cast<int64_t>(i);
    }
    return -1;
}

// Position of the first "xref" (exact case) in the buffer, or -1.
int64_t FindFirstXref(const Bytes& ABuffer)
{
    static const char kWord[] = "xref";
    auto it = std::search(ABuffer.begin(), ABuffer.end(), kWord, kWord + 4);
    return it == ABuffer.end() ? -1 : static_cast<int64_t>(it - ABuffer.begin());
}

// Gives a fresh object its identity and clears its marks, so reading it does not make it look
// changed to a later update. A stream's dictionary has marks of its own, which are cleared too.
void MarkFetched(TqvPDBaseObject* AObj, uint32_t ANum, uint32_t AGen)
{
    AObj->SetObjNumber(ANum);
    AObj->SetGenNumber(AGen);
    AObj->SetIsChanged(false);
    AObj->SetIsWritten(false);
    if (AObj->IsStream()) {
        if (TqvPDBaseObject* dict = static_cast<TqvPDStream*>(AObj)->GetDict()) {
            dict->SetIsChanged(false);
            dict->SetIsWritten(false);
        }
    }
}

} // namespace

// ---------------------------------------------------------------------------------------------
// The store of entries

TqvPDXRef::TqvPDXRef(TqvPDObjectDoc* AParentDoc, TqvBaseStream* AStream)
    : FPDFFixer(std::make_unique<TqvPDFFaultTolerance>()), FStream(AStream), FParentDoc(AParentDoc)
{
}

TqvPDXRef::~TqvPDXRef() = default;

// Entries live in two places: a flat array for numbers close together and a map for those far out.
// An index in neither throws here, while FindEntry answers null.
TqvPDXRefEntry& TqvPDXRef::GetEntry(uint64_t Index)
{
    if (Index < FEntries.size())
        return FEntries[Index];
    auto it = FSparse.find(Index);
    if (it == FSparse.end())
        throw std::out_of_range("cross-reference index out of range");
    return it->second;
}

void TqvPDXRef::SetEntry(uint64_t Index, const TqvPDXRefEntry& Value)
{
    if (Index >= kMaxEntries)
        throw PDBaseExceptions::ExInvalidObject();
    auto it = FSparse.find(Index);
    if (it != FSparse.end()) {
        it->second = Value;
    } else {
        // The array grows some way past the index, so that setting entries one after another does
        // not resize it each time.
        if (Index >= FEntries.size())
            AddDefaultEntries(Index + kGrowBeyond);
        FEntries[Index] = Value;
    }
    // This flag tells SaveToStream, and the writer before it, that there is something to list.
    FChanged = true;
}

void TqvPDXRef::AddEntry(const TqvPDXRefEntry& AEntry)
{
    if (FEntries.size() >= kMaxEntries)
        throw PDBaseExceptions::ExInvalidObject();
    FEntries.push_back(AEntry);
}

void TqvPDXRef::AddDefaultEntries(uint64_t TillCount)
{
    if (TillCount > kMaxEntries)
        TillCount = kMaxEntries;
    if (TillCount > FEntries.size())
        FEntries.resize(TillCount);
}

bool TqvPDXRef::IsEntryFree(uint64_t Index)
{
    return GetEntry(Index).GetEntryType() == xeFree;
}

// One past the highest index held in either place, not the number of entries in use.
uint64_t TqvPDXRef::GetSize() const
{
    uint64_t size = FEntries.size();
    if (!FSparse.empty())
        size = std::max(size, FSparse.rbegin()->first + 1);
    return size;
}

const TqvPDXRefEntry* TqvPDXRef::FindEntry(uint64_t Index) const
{
    if (Index < FEntries.size())
        return &FEntries[Index];
    auto it = FSparse.find(Index);
    return it == FSparse.end() ? nullptr : &it->second;
}

// Doubles until the index fits, then cuts back to a limit set by how many entries were really
// read. From 1024, index 5000 asks for 8192; the limit may lower that, but never below 5001.
void TqvPDXRef::GrowDense(uint64_t Index)
{
    uint64_t target = FEntries.empty() ? 1024 : FEntries.size() * 2;
    while (target <= Index)
        target *= 2;
    const uint64_t limit = std::min<uint64_t>(kMaxEntries, 2 * FFilled + kDenseSlack);
    target = std::max(std::min(target, limit), Index + 1);
    FEntries.resize(target);
    // Entries kept apart that the flat part now covers move into it.
    while (!FSparse.empty() && FSparse.begin()->first < FEntries.size()) {
        FEntries[FSparse.begin()->first] = FSparse.begin()->second;
        FSparse.erase(FSparse.begin());
    }
}

// Finds or makes the place for an entry while a file is read; null means the limit on entries is
// reached. The pointer holds only until the table next grows, so it is used at once.
TqvPDXRefEntry* TqvPDXRef::ReadSlot(uint64_t Index)
{
    if (Index < FEntries.size())
        return &FEntries[Index];
    auto it = FSparse.find(Index);
    if (it != FSparse.end())
        return &it->second;
    // Counts places made, not object numbers, so a damaged file that lists endless entries stops
    // here instead of filling the memory.
    if (FFilled >= kMaxReadEntries)
        return nullptr;
    ++FFilled;
    // An index in proportion to the entries read so far goes into the array; a lone huge number
    // goes into the map, at the cost of one node instead of a vast array.
    if (Index < std::min<uint64_t>(kMaxEntries, 2 * FFilled + kDenseSlack)) {
        GrowDense(Index);
        return &FEntries[Index];
    }
    return &FSparse[Index];
}

// Fills a place only while it is empty. Sections come newest first, so if an update puts object 5
// at 9000, an older section that says 400 does not replace it.
bool TqvPDXRef::StoreRead(uint64_t Index, const TqvPDXRefEntry& Entry)
{
    TqvPDXRefEntry* slot = ReadSlot(Index);
    if (!slot)
        return false;
    if (slot->IsUnfilled()) {
        *slot = Entry;
        // Even the widest stream field names an entry: one past any file, found wrong on fetch.
        if (slot->IsUnfilled())
            slot->SetOffset(TqvPDXRefEntry::kNoOffset - 1);
    }
    return true;
}

// The object number bounds are not reset, so a rebuild goes on from the ones the sections gave.
void TqvPDXRef::ClearEntries()
{
    FEntries.clear();
    FEntries.shrink_to_fit();
    FSparse.clear();
    FFilled = 0;
}

std::vector<uint32_t> TqvPDXRef::GetObjectNumbers() const
{
    std::vector<uint32_t> numbers;
    auto add = [&](uint64_t AIndex, const TqvPDXRefEntry& AEntry) {
        // Free and empty places are no objects, and indexes below the start have no number. Index
        // less start is the reverse of what EntryOf adds.
        if (AEntry.GetEntryType() == xeFree || AEntry.IsUnfilled() || AIndex < FStartObjectNumber)
            return;
        const uint64_t number = AIndex - FStartObjectNumber;
        if (number <= uint64_t(kMaxObjectNumber))
            numbers.push_back(static_cast<uint32_t>(number));
    };
    for (uint64_t i = 0; i < FEntries.size(); ++i)
        add(i, FEntries[i]);
    for (const auto& [index, entry] : FSparse)
        add(index, entry);
    return numbers;
}

// ---------------------------------------------------------------------------------------------
// Finding and reading the sections

uint64_t TqvPDXRef::GetStartXref()
{
    const uint64_t size = FStream ? FStream->GetSize() : 0;
    if (size == 0)
        throw PDModelException::ExInvalidPDFFile();
    // The answer is kept after the first search; 0 stands for not found yet.
    if (FStartXref != 0)
        return FStartXref;

    const uint64_t tailStart = size > kTailSize ? size - kTailSize : 0;
    const Bytes tail = ReadAt(FStream, tailStart, size - tailStart);
    int64_t word = -1;
    // A tail of full size without the word leads to a search further back. That search answers
    // position + 1, so taking 1 off turns its 0 for nothing found into -1.
    const int64_t inTail = FindLastStartXref(tail);
    if (inTail >= 0)
        word = static_cast<int64_t>(tailStart) + inTail;
    else if (tail.size() >= kTailSize)
        word = static_cast<int64_t>(ScanBackForStartXref(size)) - 1;

    if (word >= 0) {
        // Skips the 9 letters of the word; 64 bytes are ample for the blanks and the number that
        // follow.
        const Bytes after = ReadAt(FStream, static_cast<uint64_t>(word) + 9, 64);
        AnsiString token = ExtractTokenAt(AnsiString(after.begin(), after.end()), 1);
        while (!token.empty() && token.back() == ' ')
            token.pop_back();
        const int64_t value = StrToIntSafe(token);
        // Zero, a negative number or no number at all cannot be used, and the search below takes
        // over.
        if (value > 0) {
            FStartXref = static_cast<uint64_t>(value);
            return FStartXref;
        }
    }
    // Last resort: the first "xref" in the tail is taken as the section itself. When there is none
    // the result is 0.
    const int64_t xref = FindFirstXref(tail);
    FStartXref = xref >= 0 ? tailStart + static_cast<uint64_t>(xref) : 0;
    return FStartXref;
}

uint64_t TqvPDXRef::ScanBackForStartXref(uint64_t ASize)
{
    // Begins at 2, since the caller has already searched the tail. In a file of 5000 bytes the
    // first window covers 3012 to 4036 and the next 2018 to 3042.
    for (uint64_t i = 2; i <= kMaxBackWindows && i * kBackStep < ASize; ++i) {
        const uint64_t start = ASize - i * kBackStep;
        const Bytes window = ReadAt(FStream, start, std::min(kTailSize, ASize - start));
        const int64_t at = FindLastStartXref(window);
        if (at >= 0)
            return start + static_cast<uint64_t>(at) + 1;
    }
    return 0;
}

bool TqvPDXRef::GenerateTable()
{
    // Sets the flag for the length of this call and clears it on an exception too. While it is
    // set, a fetch that finds a wrong header gives up instead of starting a rebuild in the middle
    // of the sections.
    struct TqvReading {
        bool& Flag;
        explicit TqvReading(bool& AFlag) : Flag(AFlag) { Flag = true; }
        ~TqvReading() { Flag = false; }
    } reading(FReadingSections);

    uint64_t offset = GetStartXref();
    uint64_t next = 0;
    // Each turn reads one section, and goes on as long as that section named an older one through
    // /Prev.
    while (ParseSection(offset, next))
        offset = next;
    if (!FTrailerDict)
        Rebuild();
    return FOk;
}

void TqvPDXRef::KeepTrailer(TqvPDBaseObject* ADict)
{
    // The newest section is read first, so its trailer is the one kept; trailers of older sections
    // are passed over.
    if (FTrailerDict || !ADict)
        return;
    // A copy is needed because the parsed dictionary goes away with its section. The parent
    // document is set so that references in the copy can be resolved.
    FTrailerDict = ADict->Clone();
    if (TqvPDDictionary* dict = AsDict(FTrailerDict.get()))
        dict->SetParentDoc(FParentDoc);
}

// Reads the section at AOffset, classic or stream, and returns true with ANext set when an older
// one follows. Damage leads to Rebuild and false, which ends the chain. AChained is false for a
// section reached through /XRefStm, which is not part of the chain.
bool TqvPDXRef::ParseSection(uint64_t AOffset, uint64_t& ANext, bool AChained)
{
    // A chain that leads back to a section already read never reaches the older sections: what
    // they held is found by scanning the file.
    if (AChained && !FSectionsRead.insert(AOffset).second) {
        FOk = false;
        Rebuild();
        return false;
    }
    bool result = false;
    {
        TqvStream* window = FStream->MakeSubStream(static_cast<int64_t>(FStart + AOffset), 0, false);
        if (!window)
            return false;
        TqvPDParser parser(this, new TqvPDLexer(window, true), true);
        std::unique_ptr<TqvPDBaseObject> first = parser.GetObject();
        // A section may also open straight with "trailer", having no entries of its own.
        if (first->IsCommand("xref") || first->IsCommand("trailer")) {
            result = ReadXRefTable(parser, std::move(first), ANext);
        } else if (!first->IsInteger()) {
            // No section begins here (zero bytes, the middle of an object, the end of the file:
            // an offset a padded or shifted file no longer holds). The sections it should lead to
            // are found by scanning, never silently left out.
            FOk = false;
            Rebuild();
            return false;
        } else {
            // A number here should begin "N G obj" of a cross-reference stream; any other object
            // at this place counts as damage.
            std::unique_ptr<TqvPDBaseObject> gen = parser.GetObject();
            std::unique_ptr<TqvPDBaseObject> keyword = parser.GetObject();
            std::unique_ptr<TqvPDBaseObject> body;
            const int64_t num = IntOf(first.get());
            // The ranges are checked before both numbers are narrowed to 32 bits.
            if (IsInt(gen.get()) && keyword->IsCommand("obj") && num >= 0 && num <= kMaxObjectNumber &&
                IntOf(gen.get()) >= 0 && IntOf(gen.get()) <= kMaxObjectNumber)
                body = parser.GetObject(AnsiString(), static_cast<uint32_t>(num), static_cast<uint32_t>(IntOf(gen.get())));
            if (!body || !body->IsStream()) {
                FOk = false;
                Rebuild();
                return false;
            }
            result = ReadXRefStream(static_cast<TqvPDStream*>(body.get()), ANext);
        }
    }
    // Sections without a usable trailer leave no way to the catalog, so the scan is asked to find
    // one.
    if (FTrailerDict) {
        if (TqvPDDictionary* dict = AsDict(FTrailerDict.get()))
            dict->SetParentDoc(FParentDoc);
    } else {
        Rebuild();
    }
    return result;
}

// Reads subsections until "trailer", then the dictionary after it. Entries stored before a failure
// stay in the table until the caller rebuilds it.
bool TqvPDXRef::ReadXRefTable(TqvPDParser& AParser, std::unique_ptr<TqvPDBaseObject> AFirst, uint64_t& ANext)
{
    auto fail = [this] {
        FOk = false;
        return false;
    };
    std::unique_ptr<TqvPDBaseObject> obj = std::move(AFirst);
    for (;;) {
        if (obj->IsCommand("trailer"))
            break;
        // Passes over the keyword wherever it stands between subsections, so a repeated one does
        // no harm.
        if (obj->IsCommand("xref")) {
            obj = AParser.GetObject();
            continue;
        }
        if (!obj->IsInteger())
            return fail();
        std::unique_ptr<TqvPDBaseObject> countObj = AParser.GetObject();
        if (!IsInt(countObj.get()))
            return fail();
        const int64_t first = IntOf(obj.get());
        const int64_t count = IntOf(countObj.get());
        // Written as a subtraction so that the sum cannot pass the highest object number allowed.
        if (first < 0 || count < 0 || first > kMaxObjectNumber || count > kMaxObjectNumber - first)
            return fail();
        // A first subsection that starts at 1 may be a table numbered one too high. With the start
        // at 1, object 3 is sought at index 4. A later subsection or older section starting at 0
        // brings the start back to 0.
        if (first == 1 && FXRefEntriesCount == 0)
            FStartObjectNumber = 1;
        ++FXRefEntriesCount;
        FStartObjectNumber = std::min<uint32_t>(FStartObjectNumber, static_cast<uint32_t>(first));
        // "0 6" lists objects 0 to 5 and makes 5 the last. An empty subsection at 0 cannot get
        // here, so the subtraction never goes below zero.
        if (first + count > int64_t(FLastObjectNumber))
            FLastObjectNumber = static_cast<uint32_t>(first + count - 1);
        for (int64_t k = 0; k < count; ++k) {
            std::unique_ptr<TqvPDBaseObject> offset = AParser.GetObject();
            std::unique_ptr<TqvPDBaseObject> gen = AParser.GetObject();
            std::unique_ptr<TqvPDBaseObject> kind = AParser.GetObject();
            // Entries are read as three tokens each, not as fixed 20-byte lines, so odd spacing
            // and line ends are accepted.
            if (!IsInt(offset.get()) || !IsInt(gen.get()) || !(kind->IsCommand("n") || kind->IsCommand("f")))
                return fail();
            if (IntOf(offset.get()) < 0 || IntOf(gen.get()) < 0)
                return fail();
            const TqvPDXRefEntry entry(static_cast<uint64_t>(IntOf(offset.get())),
                                       TqvGenNum(static_cast<uint32_t>(std::min<int64_t>(IntOf(gen.get()), UINT32_MAX))),
                                       kind->IsCommand("n") ? xeUnCompressed : xeFree);
            if (!StoreRead(static_cast<uint64_t>(first + k), entry))
                return fail();
        }
        obj = AParser.GetObject();
    }

    std::unique_ptr<TqvPDBaseObject> trailer = AParser.GetObject();
    TqvPDDictionary* dict = AsDict(trailer.get());
    if (!dict)
        return fail();
    KeepTrailer(dict);
    bool result = false;
    // Takes the value as written, without following a reference: the table needed to resolve one
    // is still being read.
    TqvPDBaseObject* prev = dict->LookupRefObj("Prev");
    if (IsInt(prev) && IntOf(prev) >= 0) {
        ANext = static_cast<uint64_t>(IntOf(prev));
        result = true;
    }
    TqvPDBaseObject* stm = dict->LookupRefObj("XRefStm");
    // A hybrid file lists further entries in this stream. It is read before the /Prev section, so
    // its entries go ahead of older ones, and the set keeps the same stream from being read twice.
    if (IsInt(stm) && IntOf(stm) >= 0 && FXRefStmsRead.insert(static_cast<uint64_t>(IntOf(stm))).second) {
        uint64_t ignored = 0;
        ParseSection(static_cast<uint64_t>(IntOf(stm)), ignored, false);
        if (!FOk)
            return false;
    }
    return result;
}

// Checks /Size, /W and /Index before trusting the data, then stores the entries. The stream's
// dictionary serves as the section's trailer.
bool TqvPDXRef::ReadXRefStream(TqvPDStream* AStream, uint64_t& ANext)
{
    auto fail = [this] {
        FOk = false;
        return false;
    };
    // Remembered for saving: SaveToStream asks the loaded table for this when it picks the kind of
    // section to write.
    FWriteAsStream = true;
    TqvPDDictionary* dict = AStream->Dict();
    if (!dict)
        return fail();
    TqvPDBaseObject* sizeObj = dict->LookUp("Size");
    if (!IsInt(sizeObj) || IntOf(sizeObj) < 0 || IntOf(sizeObj) > kMaxObjectNumber)
        return fail();
    const int64_t size = IntOf(sizeObj);
    TqvPDBaseObject* wObj = dict->LookUp("W");
    if (!wObj || !wObj->IsArray() || static_cast<TqvPDArray*>(wObj)->GetLength() < 3)
        return fail();
    int widths[3];
    for (int i = 0; i < 3; ++i) {
        TqvPDBaseObject* w = static_cast<TqvPDArray*>(wObj)->Get(i);
        // Wider fields than these are no real table.
        if (!IsInt(w) || IntOf(w) < 0 || IntOf(w) > 16)
            return fail();
        widths[i] = static_cast<int>(IntOf(w));
    }
    // Entries of no bytes would let /Size alone fill the table.
    if (widths[0] + widths[1] + widths[2] == 0)
        return fail();
    try {
        // Starting to decode can throw, for instance on a broken filter; that counts as a damaged
        // table and must not end the loading.
        AStream->Reset();
    } catch (const std::exception&) {
        return fail();
    }
    // /Index holds pairs of first number and count: [0 5 10 2] lists objects 0 to 4, then 10 and
    // 11, with their entries one after another in the data. Without it the entries run from 0 to
    // /Size - 1.
    TqvPDBaseObject* index = dict->LookUp("Index");
    if (index && index->IsArray()) {
        auto* pairs = static_cast<TqvPDArray*>(index);
        // A number left over at the end without its partner is ignored.
        for (int i = 0; i + 1 < pairs->GetLength(); i += 2) {
            TqvPDBaseObject* first = pairs->Get(i);
            TqvPDBaseObject* count = pairs->Get(i + 1);
            if (!IsInt(first) || !IsInt(count) || IntOf(first) < 0 || IntOf(count) < 0)
                return fail();
            if (!ReadXRefStreamEntries(AStream, IntOf(first), IntOf(count), widths))
                return fail();
        }
    } else if (!ReadXRefStreamEntries(AStream, 0, size, widths)) {
        return fail();
    }
    bool result = false;
    TqvPDBaseObject* prev = dict->LookupRefObj("Prev");
    if (IsInt(prev) && IntOf(prev) >= 0) {
        ANext = static_cast<uint64_t>(IntOf(prev));
        result = true;
    }
    KeepTrailer(dict);
    return result;
}

bool TqvPDXRef::ReadXRefStreamEntries(TqvPDStream* AStream, int64_t AFirst, int64_t ACount, const int AWidths[3])
{
    if (AFirst > kMaxObjectNumber || ACount > kMaxObjectNumber - AFirst)
        return false;
    FStartObjectNumber = std::min<uint32_t>(FStartObjectNumber, static_cast<uint32_t>(AFirst));
    if (AFirst + ACount > int64_t(FLastObjectNumber))
        FLastObjectNumber = static_cast<uint32_t>(std::max<int64_t>(AFirst + ACount - 1, 0));
    // Entries are packed without separators, so a single byte missed would shift all that follow.
    // For that reason any short read ends the table.
    for (int64_t k = 0; k < ACount; ++k) {
        uint64_t fields[3] = {0, 0, 0};
        for (int f = 0; f < 3; ++f) {
            for (int b = 0; b < AWidths[f]; ++b) {
                const int c = AStream->GetChar();
                // Data that ends before the entries it lists is a damaged table.
                if (c < 0)
                    return false;
                // The highest byte comes first: 01 2C gives 1 * 256 + 44 = 300.
                fields[f] = (fields[f] << 8) | static_cast<uint64_t>(c);
            }
        }
        // With a type field of no width every entry is an object in use, as the PDF standard lays
        // down.
        const uint64_t type = AWidths[0] == 0 ? 1 : fields[0];
        TqvPDXRefEntrytype kind;
        switch (type) {
        case 0: kind = xeFree; break;
        case 1: kind = xeUnCompressed; break;
        case 2: kind = xeCompressed; break;
        default: return false;
        }
        // The two fields depend on the kind: offset and generation for an object in use, but
        // object stream number and index within it for a compressed one. FetchCompressed reads
        // them back that way.
        const TqvPDXRefEntry entry(fields[1], TqvGenNum(static_cast<uint32_t>(fields[2])), kind);
        if (!StoreRead(static_cast<uint64_t>(AFirst + k), entry))
            return false;
    }
    return true;
}

// ---------------------------------------------------------------------------------------------
// Fetching

uint32_t TqvPDXRef::EncryptObjectNumber() const
{
    // Gives 0 when there is no trailer, no encryption or a dictionary written directly in the
    // trailer; object 0 is the head of the free list, so no real object matches it.
    TqvPDDictionary* trailer = AsDict(FTrailerDict.get());
    TqvPDBaseObject* ref = trailer ? trailer->LookupRefObj("Encrypt") : nullptr;
    return ref && ref->IsIndirectRef() ? ref->GetObjNumber() : 0;
}

// Reads one object through its table entry. An unknown or free number gives an error object, while
// null is the answer to a header that stays wrong when no rebuild is possible.
std::unique_ptr<TqvPDBaseObject> TqvPDXRef::Fetch(uint32_t ANum)
{
    if (!FStream)
        throw PDBaseExceptions::ExInvalidStream();
    // A fetch that needs itself (a /Length or an object stream that refers back) gets nothing.
    TqvPDFetchGuard guard(FParentDoc, ANum);
    if (!guard.Entered())
        return std::make_unique<TqvPDError>();
    // Goes round a second time only after a rebuild. From then on the table counts as
    // reconstructed, so another mismatch ends the fetch.
    for (;;) {
        // The encryption dictionary comes first: object streams may need it to be decrypted.
        if (!FPendingObjectStreams.empty() && ANum != EncryptObjectNumber())
            IndexObjectStreams();
        if (FXRefEntriesCount == 1 && FStartObjectNumber != 0)
            FStartObjectNumber = 1;
        const TqvPDXRefEntry* found = EntryOf(ANum);
        if (!found || found->IsUnfilled())
            return std::make_unique<TqvPDError>();
        // A copy, not a pointer: reading the object can fetch others, and that may grow or replace
        // the table under it.
        const TqvPDXRefEntry entry = *found;
        std::unique_ptr<TqvPDBaseObject> obj;
        uint32_t gen = 0;
        if (entry.GetEntryType() == xeFree)
            return std::make_unique<TqvPDError>();
        if (entry.GetEntryType() == xeCompressed) {
            obj = FetchCompressed(ANum, entry);
        } else {
            bool mismatch = false;
            obj = FetchInUse(ANum, entry, mismatch);
            if (mismatch) {
                // The scan is done once per file, and never while the sections are still being
                // read.
                if (IsReconstructed() || FReadingSections)
                    return nullptr;
                Rebuild();
                continue;
            }
            gen = entry.GetGenNum();
        }
        if (obj && obj->IsCommand())
            obj = std::make_unique<TqvPDNull>(); // "N G obj endobj": an empty object is null
        if (obj && !obj->IsError() && !obj->IsEOF())
            MarkFetched(obj.get(), ANum, gen);
        return obj;
    }
}

// Parses the object at its offset after checking its header. AMismatch tells a table that points
// to the wrong place, which a rebuild may cure, from an object that simply could not be read.
std::unique_ptr<TqvPDBaseObject> TqvPDXRef::FetchInUse(uint32_t ANum, const TqvPDXRefEntry& AEntry, bool& AMismatch)
{
    AMismatch = false;
    // An offset past the end reads no header, which is a mismatch like any other (the file's
    // size is not asked for each object: that is a system call). One no window can start at is
    // one too, never a window at the start of the file.
    const uint64_t offset = AEntry.GetOffset();
    // Tested by subtraction, so that adding the file's start cannot overflow the signed position a
    // window takes.
    if (offset > uint64_t(INT64_MAX) - FStart) {
        AMismatch = true;
        return nullptr;
    }
    TqvStream* window = FStream->MakeSubStream(static_cast<int64_t>(FStart + offset), 0, false);
    if (!window)
        return std::make_unique<TqvPDError>();
    TqvPDParser parser(this, new TqvPDLexer(window, true), true);
    std::unique_ptr<TqvPDBaseObject> num = parser.GetObject();
    // An offset slightly too early can land on a keyword such as "endobj"; one such word is passed
    // over.
    if (num->IsCommand())
        num = parser.GetObject();
    std::unique_ptr<TqvPDBaseObject> gen = parser.GetObject();
    std::unique_ptr<TqvPDBaseObject> keyword = parser.GetObject();
    // Number and generation must both agree with the entry. Without this an outdated offset would
    // silently return a different object.
    if (!IsInt(num.get()) || IntOf(num.get()) != int64_t(ANum) || !IsInt(gen.get()) ||
        IntOf(gen.get()) != int64_t(AEntry.GetGenNum()) || !keyword->IsCommand("obj")) {
        AMismatch = true;
        return nullptr;
    }
    // The header's tokens serve the object's own.
    parser.GetLexer()->Recycle(std::move(num));
    parser.GetLexer()->Recycle(std::move(gen));
    parser.GetLexer()->Recycle(std::move(keyword));
    // The encryption dictionary's own strings are never encrypted.
    const bool decrypt = FParentDoc && FParentDoc->GetIsEncrypted() && ANum != EncryptObjectNumber();
    // Number and generation go along because the older PDF encryption methods derive each object's
    // key from them.
    std::unique_ptr<TqvPDBaseObject> obj =
        parser.GetObject(decrypt ? AnsiString("Crpt") : AnsiString(), ANum, AEntry.GetGenNum());
    // Nor are those of a cross-reference stream, which is only known as one once read: such an
    // object is read again, as it is written.
    if (decrypt && obj && obj->IsStream()) {
        TqvPDDictionary* dict = static_cast<TqvPDStream*>(obj.get())->Dict();
        if (dict && dict->IsDict("XRef")) {
            TqvStream* again = FStream->MakeSubStream(static_cast<int64_t>(FStart + offset), 0, false);
            if (!again)
                return obj;
            TqvPDParser plain(this, new TqvPDLexer(again, true), true);
            if (plain.GetObject()->IsCommand()) // the keyword skipped above
                plain.GetObject();
            // Two of the header's tokens are still to be skipped here, one having been taken by
            // the test above, or after it when a keyword came first.
            plain.GetObject();
            plain.GetObject();
            obj = plain.GetObject(AnsiString(), ANum, AEntry.GetGenNum());
        }
    }
    return obj;
}

std::unique_ptr<TqvPDBaseObject> TqvPDXRef::FetchCompressed(uint32_t ANum, const TqvPDXRefEntry& AEntry)
{
    const uint64_t streamNum = AEntry.GetOffset();
    // The offset field is an object stream's number here. A stream cannot contain itself, and a
    // number out of range names no object.
    if (streamNum > uint64_t(kMaxObjectNumber) || streamNum == ANum)
        return std::make_unique<TqvPDError>();
    TqvObjectStream* stream = OpenObjectStream(static_cast<uint32_t>(streamNum));
    if (!stream)
        return std::make_unique<TqvPDError>();
    return stream->GetObject(static_cast<int>(AEntry.GetGenNum()), static_cast<int>(ANum));
}

// Keeps the streams used last at the front of a short list. The pointer stays the cache's own, and
// is good only until later openings push the stream out or a rebuild clears the list.
TqvObjectStream* TqvPDXRef::OpenObjectStream(uint32_t ANum)
{
    for (auto it = FObjectStreams.begin(); it != FObjectStreams.end(); ++it) {
        if ((*it)->GetObjStrNum() == int(ANum)) {
            // Moves the hit to the front without copying it, so the stream dropped below is the
            // one unused for longest.
            FObjectStreams.splice(FObjectStreams.begin(), FObjectStreams, it);
            return FObjectStreams.front().get();
        }
    }
    // Opening may fetch (a /Length by reference, another object stream): the cache is only
    // touched once the new stream is complete.
    auto stream = std::make_unique<TqvObjectStream>(this, static_cast<int>(ANum));
    ++FObjectStreamsParsed;
    // A stream that could not be parsed is kept as well, with no objects in it, so asking for its
    // members does not decode it again each time.
    FObjectStreams.push_front(std::move(stream));
    while (FObjectStreams.size() > kObjectStreamCache)
        FObjectStreams.pop_back();
    return FObjectStreams.front().get();
}

// ---------------------------------------------------------------------------------------------
// Repair

void TqvPDXRef::Rebuild()
{
    if (!FPDFFixer->GetIsXRefTableReConstructed()) {
        // These streams were found through the old table, which the scan is about to replace.
        FObjectStreams.clear();
        FPDFFixer->ReConstructXRefTable(FStream, this);
        // A scan that finds no trailer keeps the one the sections gave.
        if (std::unique_ptr<TqvPDBaseObject> trailer = FPDFFixer->TakeTrailer())
            FTrailerDict = std::move(trailer);
        // A trailer without /Root cannot open the document by itself, so it is set aside and kept
        // only when there is no better one.
        std::unique_ptr<TqvPDBaseObject> rootless = FPDFFixer->TakeRootlessTrailer();
        if (!FTrailerDict && rootless) {
            FRootlessTrailer = std::move(rootless);
            if (TqvPDDictionary* dict = AsDict(FRootlessTrailer.get()))
                dict->SetParentDoc(FParentDoc);
        }
    }
    if (TqvPDDictionary* dict = AsDict(FTrailerDict.get()))
        dict->SetParentDoc(FParentDoc);
}

const TqvPDXRefEntry* TqvPDXRef::EntryOf(uint32_t ANum) const
{
    // A table of one entry that starts past 0 starts at 1.
    const uint32_t start = FXRefEntriesCount == 1 && FStartObjectNumber != 0 ? 1 : FStartObjectNumber;
    // The index is start plus number: 3 for object 3 in an ordinary table, 4 in one that starts at
    // 1.
    return FindEntry(uint64_t(start) + ANum);
}

// Answers from the table alone, without reading the object, so a true result does not promise that
// the object can be parsed.
bool TqvPDXRef::Locates(uint32_t ANum) const
{
    const TqvPDXRefEntry* entry = EntryOf(ANum);
    return entry && !entry->IsUnfilled() && entry->GetEntryType() != xeFree;
}

// True means a new table was made by this call, so the caller has reason to try again; false means
// the scan had already been done.
bool TqvPDXRef::RebuildOnce()
{
    if (FPDFFixer->GetIsXRefTableReConstructed())
        return false;
    Rebuild();
    return true;
}

// Adds the members of the object streams the scan came across. The scan sees only headers in the
// file's own bytes, and members of these streams have none there.
void TqvPDXRef::IndexObjectStreams()
{
    std::vector<std::pair<uint64_t, uint32_t>> pending;
    // Emptied before any stream is opened: opening one calls Fetch, which would otherwise come
    // back here for the same list.
    pending.swap(FPendingObjectStreams);
    std::sort(pending.begin(), pending.end());
    std::set<int64_t> streamNumbers;
    for (const auto& p : pending)
        streamNumbers.insert(p.second);
    // In file order: a member of a later object stream replaces what came before it, a top-level
    // object written after the stream stays.
    for (const auto& [offset, number] : pending) {
        TqvObjectStream* stream = OpenObjectStream(number);
        if (!stream)
            continue;
        const std::vector<int64_t> members = stream->GetObjNumbers();
        for (size_t i = 0; i < members.size(); ++i) {
            const int64_t member = members[i];
            // A stream cannot be a member of another one, so a listed number that belongs to one
            // of these streams is wrong and must not replace its entry.
            if (member < 0 || member > kMaxObjectNumber || streamNumbers.count(member))
                continue;
            const uint64_t index = uint64_t(FStartObjectNumber) + uint64_t(member);
            const TqvPDXRefEntry* now = FindEntry(index);
            // For a stream at 3000, object 7 standing by itself at 5000 is newer and stays. If the
            // stream is at 9000, its own object 7 takes over.
            const bool take = !now || now->IsUnfilled() || now->GetEntryType() != xeUnCompressed ||
                              now->GetOffset() < offset;
            if (!take)
                continue;
            TqvPDXRefEntry* slot = ReadSlot(index);
            // No room for another entry means none for the rest either, so the work ends here with
            // what has been listed.
            if (!slot)
                return;
            *slot = TqvPDXRefEntry(number, TqvGenNum(static_cast<uint32_t>(i)), xeCompressed);
            FLastObjectNumber = std::max<uint32_t>(FLastObjectNumber, static_cast<uint32_t>(member));
        }
    }
}

TqvPDFFaultTolerance::TqvPDFFaultTolerance() = default;
TqvPDFFaultTolerance::~TqvPDFFaultTolerance() = default;

std::unique_ptr<TqvPDBaseObject> TqvPDFFaultTolerance::TakeTrailer()
{
    // Hands the trailer over, so a second call gives null.
    return std::move(FTrailerDict);
}

std::unique_ptr<TqvPDBaseObject> TqvPDFFaultTolerance::TakeRootlessTrailer()
{
    return std::move(FRootlessTrailer);
}

uint64_t TqvPDFFaultTolerance::FindStartXRef(TqvStream* AStream)
{
    auto* base = AStream ? dynamic_cast<TqvBaseStream*>(AStream->GetBaseStream()) : nullptr;
    if (!base)
        return 0;
    const uint64_t size = base->GetSize();
    const uint64_t tailStart = size > kTailSize ? size - kTailSize : 0;
    const int64_t at = FindFirstXref(ReadAt(base, tailStart, size - tailStart));
    return at >= 0 ? tailStart + static_cast<uint64_t>(at) : 0;
}

namespace {

bool IsWhiteByte(uint8_t C)
{
    // Class 1 is white space and class 0 a regular character; a byte of any other class ends a
    // token as a delimiter does.
    return PDFCharClasses[C] == 1;
}

bool IsRegularByte(uint8_t C)
{
    return PDFCharClasses[C] == 0;
}

bool IsDigitByte(uint8_t C)
{
    return C >= '0' && C <= '9';
}

// Larger than any position, so it cannot be mistaken for a hit at 0.
constexpr uint64_t kNotFound = UINT64_MAX;

// The file's bytes as the repair scan reads them: the data itself when the file is in memory
// already, else one block of TqvPDFFaultTolerance::kScanBlock bytes at a time, read as the scan
// reaches it, with the kScanBack bytes before it (the byte before a token, a word that runs on
// into the block, the blanks before "stream").
class TqvScanBytes {
public:
    static constexpr uint64_t kScanBack = 4096;

    explicit TqvScanBytes(TqvBaseStream* AFile) : FFile(AFile), FSize(AFile->GetSize())
    {
        // A file already in memory is read where it lies; nothing is copied and Load is never
        // needed.
        if (auto* memory = dynamic_cast<TMemoryStream*>(AFile->GetTStream())) {
            FInMemory = true;
            FData = memory->Memory();
            FSize = FLen = static_cast<uint64_t>(memory->GetSize());
        }
    }
    TqvScanBytes(const TqvScanBytes&) = delete;
    TqvScanBytes& operator=(const TqvScanBytes&) = delete;

    // Shrinks when the file turns out shorter than it said.
    uint64_t Size() const { return FSize; }
    // The byte at APos; 0 (white space) where there is none.
    uint8_t operator[](uint64_t APos)
    {
        // The subtraction is unsigned, so a position before the block wraps to a huge value and
        // one test covers both sides.
        if (APos - FBase >= FLen && !Load(APos))
            return 0;
        return FData[APos - FBase];
    }
    // The bytes held from APos on, at least AMin (at most kScanBack + 1) of them unless the file
    // ends first; ACount 0 when APos lies past the end.
    const uint8_t* Span(uint64_t APos, uint64_t AMin, uint64_t& ACount)
    {
        ACount = 0;
        if (APos >= FSize)
            return nullptr;
        // The block of the last byte wanted holds the first in the bytes before it.
        const uint64_t last = std::min(APos + AMin, FSize) - 1;
        // A request across a block's end loads the block of its last byte, and the bytes kept
        // before that block cover the first. This holds only while AMin stays within kScanBack +
        // 1.
        if ((APos - FBase >= FLen || last - FBase >= FLen) && (!Load(last) || APos < FBase || APos - FBase >= FLen))
            return nullptr;
        ACount = FBase + FLen - APos;
        return FData + (APos - FBase);
    }
    // Position of the first AWord lying wholly within [AFrom, ATo); kNotFound when there is none.
    uint64_t Find(uint64_t AFrom, uint64_t ATo, const char* AWord)
    {
        const uint64_t n = std::char_traits<char>::length(AWord);
        uint64_t p = AFrom;
        // The first test guards the subtraction in the second, which would wrap once p has passed
        // the end.
        while (p < std::min(ATo, FSize) && std::min(ATo, FSize) - p >= n) {
            uint64_t count = 0;
            const uint8_t* at = Span(p, n, count);
            if (count < n)
                return kNotFound;
            const uint64_t end = std::min({ATo, FSize, p + count});
            const uint8_t* hit = std::search(at, at + (end - p), AWord, AWord + n);
            if (hit != at + (end - p))
                return p + static_cast<uint64_t>(hit - at);
            // Words that begin in the last n - 1 bytes held run on past them.
            p = end - n + 1;
        }
        return kNotFound;
    }
    uint64_t HeldBytes() const { return FBlock.size(); }

private:
    // Reads the block that holds APos; false when APos cannot be read.
    bool Load(uint64_t APos)
    {
        if (FInMemory || APos >= FSize)
            return false;
        // Rounds down to a block border, so positions close together ask for the same block and
        // moving forward loads each one once.
        const uint64_t block = APos / TqvPDFFaultTolerance::kScanBlock * TqvPDFFaultTolerance::kScanBlock;
        const uint64_t start = block >= kScanBack ? block - kScanBack : 0;
        const uint64_t want = std::min(FSize, block + TqvPDFFaultTolerance::kScanBlock) - start;
        uint64_t got = 0;
        if (TStream* store = FFile->GetTStream()) {
            if (FBlock.size() < want)
                FBlock.resize(want);
            // Every window sets the store's position before it reads; this one is put back.
            const int64_t keep = store->GetPosition();
            store->SetPosition(static_cast<int64_t>(start));
            // A store may give fewer bytes than asked for, so reading goes on until the block is
            // full or nothing more comes.
            while (got < want) {
                const int64_t n = store->Read(FBlock.data() + got, static_cast<int64_t>(want - got));
                if (n <= 0)
                    break;
                got += static_cast<uint64_t>(n);
            }
            store->SetPosition(keep);
        } else {
            FBlock = ReadAt(FFile, start, want);
            got = FBlock.size();
        }
        FData = FBlock.data();
        FBase = start;
        FLen = got;
        // Fewer bytes than announced means the file ends here. Lowering the size makes every loop
        // that runs up to Size() stop as well.
        if (got < want)
            FSize = start + got;
        return APos - FBase < FLen;
    }

    TqvBaseStream* FFile;
    uint64_t FSize;
    bool FInMemory = false;
    // Points into the memory stream or into FBlock; it is set again after each load, because
    // resizing the block can move it.
    const uint8_t* FData = nullptr;
    // File position of the first byte held: the byte at APos is FData[APos - FBase].
    uint64_t FBase = 0;
    uint64_t FLen = 0;
    Bytes FBlock;
};

// The first position at or after APos where a token begins: a regular byte after white space, a
// delimiter or the start of the file.
uint64_t NextTokenStart(TqvScanBytes& ABytes, uint64_t APos)
{
    // Looks at the byte before the start, so a search that begins inside a word does not take the
    // rest of it for a token. In "12 0 obj", position 0 gives 0 and position 1 gives 3.
    bool afterRegular = APos > 0 && APos <= ABytes.Size() && IsRegularByte(ABytes[APos - 1]);
    while (APos < ABytes.Size()) {
        uint64_t count = 0;
        const uint8_t* at = ABytes.Span(APos, 1, count);
        if (count == 0)
            break;
        for (uint64_t k = 0; k < count; ++k) {
            const bool regular = IsRegularByte(at[k]);
            if (regular && !afterRegular)
                return APos + k;
            afterRegular = regular;
        }
        APos += count;
    }
    return std::max(APos, ABytes.Size());
}

// Where the white space from a position ends. The last run measured is remembered: a header
// that fails after its blanks leaves them for the next token, which must not walk them again.
class TqvWhiteRuns {
public:
    uint64_t SkipFrom(TqvScanBytes& ABytes, uint64_t APos)
    {
        // Inside the run measured last the answer is already known. Without this, a long stretch
        // of blanks after many failed headers would be walked over and over.
        if (APos >= FFrom && APos < FTo)
            return FTo;
        uint64_t i = APos;
        while (i < ABytes.Size() && IsWhiteByte(ABytes[i]))
            ++i;
        if (i > APos) {
            FFrom = APos;
            FTo = i;
        }
        return i;
    }

private:
    uint64_t FFrom = 0;
    uint64_t FTo = 0;
};

// The first AWord at or after a position. The last answer is remembered, so that no byte is
// searched twice however many keywords ask.
class TqvNextWord {
public:
    explicit TqvNextWord(const char* AWord) : FWord(AWord) {}
    uint64_t From(TqvScanBytes& ABytes, uint64_t APos)
    {
        // An earlier hit answers for any position between where that search began and the hit
        // itself, and a failed search answers for all later ones. Only positions outside that need
        // a new search.
        if (!FAsked || APos < FFrom || (FHit != kNotFound && APos > FHit)) {
            FAsked = true;
            FFrom = APos;
            FHit = ABytes.Find(APos, ABytes.Size(), FWord);
        }
        return FHit;
    }

private:
    const char* FWord;
    bool FAsked = false;
    uint64_t FFrom = 0;
    uint64_t FHit = kNotFound;
};

// Whether AWord lies within [AFrom, ATo), for one AFrom at a time as ATo grows: only the bytes
// the last question did not cover are searched.
class TqvWordBetween {
public:
    explicit TqvWordBetween(const char* AWord) : FWord(AWord), FLength(std::char_traits<char>::length(AWord)) {}
    bool In(TqvScanBytes& ABytes, uint64_t AFrom, uint64_t ATo)
    {
        if (!FAsked || AFrom != FFrom) {
            FAsked = true;
            FFrom = FTo = AFrom;
            FHit = kNotFound;
        }
        if (FHit == kNotFound && ATo > FTo) {
            // A word that ended past the last range begins in its last FLength - 1 bytes.
            const uint64_t from = FTo - AFrom >= FLength - 1 ? FTo - (FLength - 1) : AFrom;
            // For a word of 7 letters the search steps back 6 bytes from the old end, enough to
            // catch one cut in two there, and no more than that is read twice.
            FHit = ABytes.Find(from, ATo, FWord);
            FTo = ATo;
        }
        // The hit must end within the range asked about now, which may be shorter than the one it
        // was found in.
        return FHit != kNotFound && FHit + FLength <= ATo;
    }

private:
    const char* FWord;
    uint64_t FLength;
    bool FAsked = false;
    uint64_t FFrom = 0;
    uint64_t FTo = 0;
    uint64_t FHit = kNotFound;
};

// Whether the word stands at APos as a keyword of its own.
bool WordAt(TqvScanBytes& ABytes, uint64_t APos, const char* AWord)
{
    const uint64_t n = std::char_traits<char>::length(AWord);
    if (APos + n > ABytes.Size())
        return false;
    for (uint64_t k = 0; k < n; ++k)
        if (ABytes[APos + k] != static_cast<uint8_t>(AWord[k]))
            return false;
    // The next byte must not be regular, so "streams" is no "stream". The byte before is not
    // looked at: callers pass the start of a token or the end of a number.
    return APos + n == ABytes.Size() || !IsRegularByte(ABytes[APos + n]);
}

// "N G obj" at APos: fills the numbers and the position after "obj". A generation glued to
// "obj" (`3 0obj`) is a header too, as the lexer reads it on the table's road.
bool HeaderAt(TqvScanBytes& ABytes, TqvWhiteRuns& ARuns, uint64_t APos, int64_t& ANum, int64_t& AGen, uint64_t& AEnd)
{
    uint64_t i = APos;
    // The limit on digits keeps the value well inside 64 bits. A longer number leaves digits
    // behind, which the ended test then refuses.
    auto digits = [&](int64_t& AValue, uint64_t AMaxDigits) {
        const uint64_t from = i;
        AValue = 0;
        while (i < ABytes.Size() && IsDigitByte(ABytes[i]) && i - from < AMaxDigits)
            AValue = AValue * 10 + (ABytes[i++] - '0');
        return i > from;
    };
    auto ended = [&] { return i == ABytes.Size() || !IsRegularByte(ABytes[i]); };
    auto blanks = [&] {
        const uint64_t from = i;
        i = ARuns.SkipFrom(ABytes, i);
        return i > from;
    };
    if (!digits(ANum, 10) || !ended() || !blanks() || !digits(AGen, 5))
        return false;
    // Tries "obj" right behind the generation first, then the usual form with blanks between them.
    if (!WordAt(ABytes, i, "obj") && (!ended() || !blanks() || !WordAt(ABytes, i, "obj")))
        return false;
    AEnd = i + 3;
    return true;
}

// One object parsed at an offset of the file without a document (nothing is fetched).
std::unique_ptr<TqvPDBaseObject> ParseAt(TqvBaseStream* AFile, uint64_t AOffset, bool ASkipHeader)
{
    TqvStream* window = AFile->MakeSubStream(static_cast<int64_t>(AOffset), 0, false);
    if (!window)
        return nullptr;
    // Without a document a reference stays a reference, so parsing here cannot fetch through the
    // table that is just being built.
    TqvPDParser parser(static_cast<TqvPDObjectDoc*>(nullptr), new TqvPDLexer(window, true), false);
    if (ASkipHeader) {
        parser.GetObject();
        parser.GetObject();
        parser.GetObject();
    }
    return parser.GetObject();
}

} // namespace

// Makes a new table from the file's bytes alone and returns how many headers it took. Each turn
// looks at one token: an object header, "trailer", "stream", or something to pass over.
int TqvPDFFaultTolerance::ReConstructXRefTable(TqvStream* AStream, TqvPDXRef* AXRef)
{
    AXRef->ClearEntries();
    AXRef->FPendingObjectStreams.clear();
    // Set before the scan begins, so anything that asks for a rebuild meanwhile is refused instead
    // of starting a second one.
    FIsXRefTableReConstructed = true;
    AXRef->FXRefEntriesCount = 0;
    FTrailerDict.reset();
    FRootlessTrailer.reset();
    FScanHeldBytes = 0;
    auto* file = AStream ? dynamic_cast<TqvBaseStream*>(AStream->GetBaseStream()) : nullptr;
    if (!file)
        return 0;

    // The scan works on the bytes themselves: a damaged object (an array that never closes, a
    // string that never ends) must not hide the objects after it.
    TqvScanBytes bytes(file);
    TqvWhiteRuns blanks;
    TqvNextWord endstreams("endstream");
    TqvWordBetween objectStream("/ObjStm"), xrefStream("/XRef");
    int found = 0;
    int64_t highest = -1;
    bool haveHeader = false;
    uint32_t lastNumber = 0;
    uint64_t lastOffset = 0, lastEnd = 0;
    uint64_t i = NextTokenStart(bytes, 0);
    while (i < bytes.Size()) {
        int64_t num = 0, gen = 0;
        uint64_t end = 0;
        // A later header with the same number replaces the earlier entry, since updates are
        // appended and the last copy is the current one. This is the opposite of StoreRead, where
        // the first entry stays.
        if (IsDigitByte(bytes[i]) && HeaderAt(bytes, blanks, i, num, gen, end)) {
            if (num <= kMaxObjectNumber && gen <= 65535) {
                const uint64_t index = uint64_t(AXRef->FStartObjectNumber) + uint64_t(num);
                if (TqvPDXRefEntry* slot = AXRef->ReadSlot(index)) {
                    *slot = TqvPDXRefEntry(i, TqvGenNum(static_cast<uint32_t>(gen)), xeUnCompressed);
                    ++found;
                    highest = std::max(highest, num);
                }
                haveHeader = true;
                lastNumber = static_cast<uint32_t>(num);
                lastOffset = i;
                lastEnd = end;
            }
            // Goes on right behind "obj" and not behind the object, so a damaged object cannot
            // swallow the headers that follow it.
            i = NextTokenStart(bytes, end);
            continue;
        }
        // The last trailer with a /Root wins, for the same reason as the last copy of an object.
        if (WordAt(bytes, i, "trailer")) {
            std::unique_ptr<TqvPDBaseObject> dict = ParseAt(file, i + 7, false);
            if (dict && dict->IsDict() && static_cast<TqvPDDictionary*>(dict.get())->LookupRefObj("Root"))
                FTrailerDict = std::move(dict);
            else if (dict && dict->IsDict())
                FRootlessTrailer = std::move(dict);
            i = NextTokenStart(bytes, i + 7);
            continue;
        }
        if (WordAt(bytes, i, "stream")) {
            // Only a "stream" that follows ">>" opens stream data; the same word inside a text or
            // a comment must not make the scan skip ahead.
            uint64_t back = i;
            while (back > 0 && IsWhiteByte(bytes[back - 1]))
                --back;
            const bool afterDict = back >= 2 && bytes[back - 1] == '>' && bytes[back - 2] == '>';
            const uint64_t endstream = afterDict ? endstreams.From(bytes, i + 6) : kNotFound;
            if (afterDict && haveHeader) {
                // Object streams are only noted here with their offsets. Their members are added
                // on the next fetch, when the new table can already resolve what those streams
                // need.
                if (objectStream.In(bytes, lastEnd, i))
                    AXRef->FPendingObjectStreams.emplace_back(lastOffset, lastNumber);
                // A cross-reference stream's dictionary doubles as the trailer.
                if (xrefStream.In(bytes, lastEnd, i)) {
                    std::unique_ptr<TqvPDBaseObject> dict = ParseAt(file, lastOffset, true);
                    if (dict && dict->IsDict("XRef") && static_cast<TqvPDDictionary*>(dict.get())->LookupRefObj("Root"))
                        FTrailerDict = std::move(dict);
                }
            }
            // Stream data is passed over: whatever it holds is no object header.
            i = NextTokenStart(bytes, endstream != kNotFound ? endstream + 9 : i + 6);
            continue;
        }
        i = NextTokenStart(bytes, i + 1);
    }
    FScanHeldBytes = bytes.HeldBytes();
    // Counts headers, with repeated numbers counted each time.
    AXRef->FXRefEntriesCount = found;
    if (highest > int64_t(AXRef->FLastObjectNumber))
        AXRef->FLastObjectNumber = static_cast<uint32_t>(highest);
    return found;
}

// ---------------------------------------------------------------------------------------------
// Object streams

TqvObjectStream::TqvObjectStream(TqvPDXRef* AXRef, int AObjStreamNum) : FObjStrNum(AObjStreamNum)
{
    // A constructor that threw would fail the fetch that opened it. Instead the stream ends up
    // empty, and each request for a member gets an error object.
    try {
        Parse(AXRef);
    } catch (const std::exception&) {
        FNoObjects = 0;
        // The lexer reads from the data, so it goes first.
        FSlotLexer.reset();
        FData.reset();
        FWindows.clear();
        FObjNumbers.clear();
    }
}

TqvObjectStream::~TqvObjectStream() = default;

void TqvObjectStream::Parse(TqvPDXRef* AXRef)
{
    if (FObjStrNum < 0)
        return;
    std::unique_ptr<TqvPDBaseObject> obj = AXRef->Fetch(static_cast<uint32_t>(FObjStrNum));
    if (!obj || !obj->IsStream())
        return;
    auto* stream = static_cast<TqvPDStream*>(obj.get());
    TqvPDDictionary* dict = stream->Dict();
    if (!dict)
        return;
    // /N is the number of members and /First the position where the first of them begins; the
    // header in front of it pairs each number with an offset.
    TqvPDBaseObject* n = dict->LookUp("N");
    TqvPDBaseObject* first = dict->LookUp("First");
    if (!IsInt(n) || IntOf(n) <= 0 || !IsInt(first) || IntOf(first) < 0)
        return;
    const int64_t count = IntOf(n);
    const uint64_t base = static_cast<uint64_t>(IntOf(first));
    const uint64_t fileSize = AXRef->GetStream() ? AXRef->GetStream()->GetSize() : 0;
    const uint64_t cap =
        std::min(kMaxObjectStreamBytes, std::max(kMinObjectStreamBytes, fileSize * kObjectStreamRatio));
    // The decoded data is held as one piece up to the cap, and the stream object is let go right
    // after.
    auto memory = std::make_unique<TMemoryStream>(stream->ReadAll(cap));
    obj.reset();
    const uint64_t size = static_cast<uint64_t>(memory->GetSize());
    // A /First beyond the data limits the header to what is there.
    const uint64_t headerLength = std::min<uint64_t>(base, size);
    TqvPDObjectDoc* doc = AXRef->GetParentDoc();

    // The header: /N pairs of object number and offset. Slots grow with the pairs actually
    // present, never with /N alone.
    std::vector<int64_t> numbers, offsets;
    {
        TqvPDParser header(doc, new TqvPDLexer(new TqvMemoryStream(memory.get(), 0, headerLength, true, false), true),
                           false);
        for (int64_t i = 0; i < count; ++i) {
            std::unique_ptr<TqvPDBaseObject> number = header.GetObject();
            std::unique_ptr<TqvPDBaseObject> offset = header.GetObject();
            if (!IsInt(number.get()) || !IsInt(offset.get()))
                break;
            if (IntOf(number.get()) < 0 || IntOf(offset.get()) < 0)
                return;
            // Offsets must not go down, because each member ends where the next begins.
            if (!offsets.empty() && IntOf(offset.get()) < offsets.back())
                return;
            numbers.push_back(IntOf(number.get()));
            offsets.push_back(IntOf(offset.get()));
            // The pair's tokens serve the next pair.
            header.GetLexer()->Recycle(std::move(number));
            header.GetLexer()->Recycle(std::move(offset));
        }
    }
    FNoObjects = static_cast<int>(numbers.size());
    FObjNumbers = numbers;
    // Each window starts out at the end of the data, which Holds takes as no object there. Only
    // offsets within the data move it.
    FWindows.resize(numbers.size(), {size, size});
    for (size_t i = 0; i < numbers.size(); ++i) {
        const uint64_t start = base + static_cast<uint64_t>(offsets[i]);
        if (start >= size)
            continue;
        // With /First 20, offsets 0 and 35 and 100 bytes of data, the windows are 20 to 55 and 55
        // to 100; the last member runs to the end.
        const uint64_t end = i + 1 < numbers.size() ? base + static_cast<uint64_t>(offsets[i + 1]) : size;
        FWindows[i] = {start, std::min(std::max(end, start), size)};
    }
    FDoc = doc;
    FData = std::move(memory);
    FSlotWindow = new TqvMemoryStream(FData.get(), 0, 0, true, false);
    // One lexer serves all slots and is moved to each in turn, which saves making a new one for
    // every object.
    FSlotLexer = std::make_unique<TqvPDLexer>(FSlotWindow, true);
}

bool TqvObjectStream::Holds(size_t I, int AObjNumber) const
{
    // A slot whose object would start past the data holds none; an empty one holds null.
    return FObjNumbers[I] == AObjNumber && FData && FWindows[I].first < static_cast<uint64_t>(FData->GetSize());
}

std::unique_ptr<TqvPDBaseObject> TqvObjectStream::ParseSlot(size_t I)
{
    const auto [start, end] = FWindows[I];
    auto read = [](TqvPDParser& AParser) {
        std::unique_ptr<TqvPDBaseObject> value = AParser.GetObject();
        // A slot with nothing in it, or only a stray keyword, stands for the null object.
        if (value->IsEOF() || value->IsCommand())
            value = std::make_unique<TqvPDNull>();
        return value;
    };
    try {
        // Slot reads do not nest (they fetch nothing), but a lexer in use is never moved.
        if (FSlotLexer && !FSlotBusy) {
            TqvBusyFlag busy(FSlotBusy);
            // The window ends where the next object starts, so a damaged member cannot run on into
            // its neighbour.
            FSlotWindow->SetWindow(start, end - start);
            TqvPDParser parser(FDoc, *FSlotLexer, false);
            return read(parser);
        }
        TqvPDParser parser(FDoc,
                           new TqvPDLexer(new TqvMemoryStream(FData.get(), start, end - start, true, false), true),
                           false);
        return read(parser);
    } catch (const std::exception&) {
        return std::make_unique<TqvPDError>();
    }
}

std::unique_ptr<TqvPDBaseObject> TqvObjectStream::GetObject(int AObjectIndex, int AObjNumber)
{
    // The index from the table is only a hint and must agree with the object number; if it does
    // not, the numbers are searched.
    if (AObjectIndex >= 0 && size_t(AObjectIndex) < FObjNumbers.size() && Holds(size_t(AObjectIndex), AObjNumber))
        return ParseSlot(size_t(AObjectIndex));
    // Indexes above 65535 are stored capped, and some writers get them wrong: the number decides.
    for (size_t i = 0; i < FObjNumbers.size(); ++i)
        if (Holds(i, AObjNumber))
            return ParseSlot(i);
    return std::make_unique<TqvPDError>();
}

// ---------------------------------------------------------------------------------------------
// Writing

namespace {

// "0000000123 00000 n\r\n": one 20-byte line of a classic table.
AnsiString ClassicLine(uint64_t AOffset, uint32_t AGen, bool AFree)
{
    // Columns 0 to 9 take the offset, 11 to 15 the generation and 17 the kind. Digits are filled
    // in from the right, so the zeros of the pattern are replaced in place.
    AnsiString line = "0000000000 00000 n\r\n";
    uint64_t offset = AOffset;
    for (int i = 9; i >= 0; --i, offset /= 10)
        line[static_cast<size_t>(i)] = static_cast<char>('0' + offset % 10);
    for (int i = 15; i >= 11; --i, AGen /= 10)
        line[static_cast<size_t>(i)] = static_cast<char>('0' + AGen % 10);
    if (AFree)
        line[17] = 'f';
    return line;
}

int BytesFor(uint64_t AValue)
{
    int n = 1;
    // A value of 300 needs 2 bytes and 0 still takes 1. Stopping at 8 avoids a shift by the full
    // 64 bits, which C++ leaves undefined.
    while (n < 8 && (AValue >> (8 * n)) != 0)
        ++n;
    return n;
}

void PutBigEndian(Bytes& AOut, uint64_t AValue, int AWidth)
{
    // Highest byte first, as the reader expects: 300 in a width of 4 becomes 00 00 01 2C.
    for (int i = AWidth - 1; i >= 0; --i)
        AOut.push_back(static_cast<uint8_t>(AValue >> (8 * i)));
}

// Consecutive numbers as [first, count] runs.
std::vector<std::pair<uint32_t, uint32_t>> Runs(const std::vector<uint32_t>& ANumbers)
{
    std::vector<std::pair<uint32_t, uint32_t>> runs;
    for (uint32_t n : ANumbers) {
        // 3, 4, 5 and 9 become [3, 3] and [9, 1]. The numbers must come in ascending order, and
        // the sum is made in 64 bits so it cannot wrap.
        if (!runs.empty() && uint64_t(runs.back().first) + runs.back().second == n)
            ++runs.back().second;
        else
            runs.emplace_back(n, 1);
    }
    return runs;
}

} // namespace

void TqvPDXRef::SetTrailerDict(std::unique_ptr<TqvPDBaseObject> ATrailer)
{
    FTrailerDict = std::move(ATrailer);
}

// Lists only entries that were set; places made just by growing the array are left out.
std::vector<std::pair<uint32_t, TqvPDXRefEntry>> TqvPDXRef::WrittenEntries() const
{
    std::vector<std::pair<uint32_t, TqvPDXRefEntry>> out;
    for (uint64_t i = 0; i < FEntries.size(); ++i)
        if (!FEntries[i].IsUnfilled())
            out.emplace_back(static_cast<uint32_t>(i), FEntries[i]);
    for (const auto& [index, entry] : FSparse)
        if (!entry.IsUnfilled() && index <= UINT32_MAX)
            out.emplace_back(static_cast<uint32_t>(index), entry);
    // Sorted by number, because both kinds of section list objects that way and the merges below
    // rely on it.
    std::sort(out.begin(), out.end(), [](const auto& A, const auto& B) { return A.first < B.first; });
    return out;
}

// Writes the section at the stream's position. GetWroteStream, not the result, tells the caller
// which kind it was.
bool TqvPDXRef::SaveToStream(TqvStream* Stream)
{
    if (!Stream)
        throw PDBaseExceptions::ExInvalidStream();
    if (!FChanged)
        return false;
    auto* doc = dynamic_cast<TqvPDBaseDoc*>(FParentDoc);
    TqvPDXRef* reading = doc ? doc->GetXRef() : nullptr;
    // Takes over the kind of section the loaded file used; the table being written never read one
    // itself.
    if (reading && reading != this && reading->GetWriteAsStream())
        FWriteAsStream = true;
    const bool incremental = doc && doc->GetSaveOptions().Incremental;
    // Noted before the first byte goes out, since startxref has to name the beginning of the
    // section.
    FStartXref = static_cast<uint64_t>(Stream->GetPosition());
    // A cross-reference stream is written only for a signing update of a file that has one; every
    // other save gets a classic table.
    if (FWriteAsStream && incremental && doc->GetSignDoc())
        WriteStreamSection(Stream, reading);
    else
        WriteClassicSection(Stream, incremental);
    return false;
}

void TqvPDXRef::WriteClassicSection(TqvStream* Stream, bool AIncremental)
{
    const auto written = WrittenEntries();
    AnsiString text = "xref\r\n";
    auto lineOf = [](const TqvPDXRefEntry& E) {
        return ClassicLine(E.GetOffset(), E.GetGenNum(), E.GetEntryType() == xeFree);
    };
    if (!AIncremental) {
        // One subsection from 0: every number up to the last is listed, entry 0 as the head of
        // the free list.
        uint32_t last = FLastObjectNumber;
        if (!written.empty())
            last = std::max(last, written.back().first);
        text += "0 " + IntToAnsiStr(int64_t(last) + 1) + "\r\n";
        text += ClassicLine(0, TqvPDXRefEntry::kMaxGeneration, true);
        size_t k = 0;
        // Walks the numbers and the sorted entries side by side. A number without an entry still
        // gets a line, as a line's place in the run is what gives it its number.
        for (uint64_t n = 1; n <= last; ++n) {
            while (k < written.size() && written[k].first < n)
                ++k;
            text += k < written.size() && written[k].first == n ? lineOf(written[k].second) : lineOf(TqvPDXRefEntry());
        }
        WriteText(Stream, text);
        return;
    }
    // Incremental: objects written under their own numbers get subsections of their own; numbers
    // past the file's last follow in one subsection up to the last number taken.
    std::vector<uint32_t> below;
    // If the file's last object is 20 and 4, 5, 12, 21 and 22 were written, this collects 4, 5 and
    // 12. The subsections are then "4 2", "12 1" and "21 2".
    for (const auto& [n, e] : written)
        if (n < FStartObjectNumber && n != 0)
            below.push_back(n);
    size_t k = 0;
    for (const auto& [first, count] : Runs(below)) {
        text += IntToAnsiStr(first) + " " + IntToAnsiStr(count) + "\r\n";
        while (k < written.size() && written[k].first < first)
            ++k;
        for (uint32_t i = 0; i < count; ++i, ++k)
            text += lineOf(written[k].second);
    }
    // Covers every number taken since the file was loaded, whether or not its object was written.
    if (FLastObjectNumber >= FStartObjectNumber && FStartObjectNumber != 0) {
        text += IntToAnsiStr(FStartObjectNumber) + " " + IntToAnsiStr(int64_t(FLastObjectNumber) - FStartObjectNumber + 1) +
                "\r\n";
        for (uint64_t n = FStartObjectNumber; n <= FLastObjectNumber; ++n) {
            while (k < written.size() && written[k].first < n)
                ++k;
            text += k < written.size() && written[k].first == n ? lineOf(written[k].second) : lineOf(TqvPDXRefEntry());
        }
    }
    WriteText(Stream, text);
}

// Writes the update's table as a stream object whose dictionary is the trailer too. Layout and
// widths are worked out first, since /W, /Index and /Length stand in front of the data.
void TqvPDXRef::WriteStreamSection(TqvStream* Stream, TqvPDXRef* AReading)
{
    auto written = WrittenEntries();
    // The stream's own entry: it is an object of this section like the others.
    const uint32_t own = ++FLastObjectNumber;
    const uint64_t offset = FStartXref;
    SetEntry(own, TqvPDXRefEntry(offset, TqvGenNum(0), xeUnCompressed));
    // The stream has to be the last entry, so anything at or above its number is removed before it
    // is added. That keeps the list in ascending order.
    written.erase(std::remove_if(written.begin(), written.end(), [&](const auto& W) { return W.first >= own; }),
                  written.end());
    written.emplace_back(own, TqvPDXRefEntry(offset, TqvGenNum(0), xeUnCompressed));

    uint64_t maxField = 0;
    uint32_t maxGen = 0;
    std::vector<uint32_t> numbers;
    for (const auto& [n, e] : written) {
        numbers.push_back(n);
        maxField = std::max(maxField, e.GetOffset());
        maxGen = std::max(maxGen, e.GetGenNum());
    }
    // Wide enough for the largest offset, with at least 4 bytes; generations need a second byte
    // only above 255. Usually /W is [1 4 1], or 6 bytes per entry.
    const int w2 = std::max(4, BytesFor(maxField));
    const int w3 = maxGen > 255 ? 2 : 1;
    Bytes data;
    data.reserve(written.size() * static_cast<size_t>(1 + w2 + w3));
    for (const auto& [n, e] : written) {
        const uint8_t type = e.GetEntryType() == xeFree ? 0 : e.GetEntryType() == xeUnCompressed ? 1 : 2;
        data.push_back(type);
        PutBigEndian(data, e.GetOffset(), w2);
        PutBigEndian(data, e.GetGenNum(), w3);
    }
    Bytes encoded;
    TqvFilterEncoder flate = TqvPDFilterManager::FindEncoder("FlateDecode");
    // If there is no encoder or it fails, the plain bytes are written and /Filter is left out.
    const bool compressed = flate && flate(data, encoded);
    const Bytes& body = compressed ? encoded : data;

    AnsiString index;
    for (const auto& [first, count] : Runs(numbers))
        index += (index.empty() ? "" : " ") + IntToAnsiStr(first) + " " + IntToAnsiStr(count);

    // Nothing has been written since the position was noted, so the object begins exactly at the
    // offset in its own entry.
    WriteText(Stream, IntToAnsiStr(own) + " 0 obj\r\n<</Type /XRef /Size " + IntToAnsiStr(int64_t(own) + 1));
    // Trailer entries (/Root, /Info, /Encrypt, /ID, /Prev) as the writer numbered them.
    if (TqvPDDictionary* trailer = AsDict(FTrailerDict.get())) {
        for (int i = 0; i < trailer->GetLength(); ++i) {
            const AnsiString key = trailer->GetKey(i);
            TqvPDBaseObject* value = trailer->GetValueRefObj(i);
            // These keys describe this stream and are written separately; copying them from the
            // trailer would give the dictionary the same key twice.
            static const char* const kOwnKeys[] = {"Size", "Type", "Index", "W", "Filter", "DecodeParms", "Length",
                                                   "XRefStm"};
            if (!value || std::any_of(std::begin(kOwnKeys), std::end(kOwnKeys), [&](const char* K) { return key == K; }))
                continue;
            WriteText(Stream, " /" + key + " ");
            // An update's values: references keep their generations.
            value->SetIsChanged(true);
            value->SaveToStream(Stream, true, this);
        }
    } else if (AReading) {
        // Without a trailer dictionary the link to the loaded file's sections still has to be
        // there, or its objects could not be found.
        WriteText(Stream, " /Prev " + IntToAnsiStr(static_cast<int64_t>(AReading->GetStartXref())));
    }
    WriteText(Stream, " /Index [" + index + "] /W [1 " + IntToAnsiStr(w2) + " " + IntToAnsiStr(w3) + "]" +
                          (compressed ? " /Filter /FlateDecode" : "") + " /Length " +
                          IntToAnsiStr(static_cast<int64_t>(body.size())) + ">>\r\nstream\r\n");
    if (!body.empty())
        Stream->Write(body, body.size());
    WriteText(Stream, "\r\nendstream\r\nendobj\r\n");
    // Tells the writer that the trailer is already part of the section, so it goes straight on to
    // startxref.
    FWroteStream = true;
}

} // namespace qv
