#include "core/PDParser.h"

#include <exception>
#include <limits>
#include <utility>
#include <vector>

#include "core/BaseStream.h"
#include "core/MemoryStream.h"
#include "core/PDArray.h"
#include "core/PDCommand.h"
#include "core/PDDictionary.h"
#include "core/PDError.h"
#include "core/PDIndirectRef.h"
#include "core/PDInteger.h"
#include "core/PDLexer.h"
#include "core/PDName.h"
#include "core/PDNull.h"
#include "core/PDStream.h"
#include "core/PDString.h"
#include "core/PDXRef.h"
#include "core/Utils/qvMethods.h"
#include "filters/EncryptionSettings.h"
#include "filters/PDFilterManager.h"

namespace qv {

namespace {

bool PlainByDesign(TqvPDObjectDoc* ADoc, TqvCryptTarget ATarget)
{
    // The decrypter makes nothing both where data is plain by design (identity crypt filters,
    // unencrypted metadata) and where it cannot decrypt; the settings tell the two apart.
    TqvEncryptionSettings* settings = ADoc ? ADoc->GetEncryptSettings() : nullptr;
    // A document that says it is encrypted without the handler's settings tells nothing more.
    if (!settings)
        return true;
    if (ATarget == TqvCryptTarget::ctString)
        return !settings->GetEncryptStrings();
    if (ATarget == TqvCryptTarget::ctMetadata && !settings->GetEncryptMetadata())
        return true;
    return !settings->GetEncryptStreams();
}

std::vector<std::pair<const TqvPDObjectDoc*, uint32_t>>& FetchesInProgress()
{
    thread_local std::vector<std::pair<const TqvPDObjectDoc*, uint32_t>> fetches;
    return fetches;
}

// Keeps the nesting count of one parser right while a nested read runs.
class TqvDepth {
public:
    explicit TqvDepth(int& ADepth) : FDepth(ADepth) { ++FDepth; }
    ~TqvDepth() { --FDepth; }
    TqvDepth(const TqvDepth&) = delete;
    TqvDepth& operator=(const TqvDepth&) = delete;

private:
    int& FDepth;
};

// A /Crypt filter of the chain whose crypt filter is the identity: its data is not encrypted.
bool HasIdentityCrypt(TqvPDDictionary* ADict)
{
    std::vector<AnsiString> names;
    if (!TqvPDFilterManager::GetFilterNames(ADict, names))
        return false;
    TqvPDBaseObject* parms = ADict->LookUp("DecodeParms");
    if (!parms || parms->IsNull())
        parms = ADict->LookUp("DP");
    for (size_t i = 0; i < names.size(); ++i) {
        if (names[i] != "Crypt")
            continue;
        TqvPDBaseObject* own = parms;
        if (parms && parms->IsArray())
            own = static_cast<TqvPDArray*>(parms)->Get(static_cast<int>(i));
        TqvPDBaseObject* name = own && own->IsDict() ? static_cast<TqvPDDictionary*>(own)->LookUp("Name") : nullptr;
        if (!name || !name->IsName() || name->IsName("Identity"))
            return true;
    }
    return false;
}

// The entries of the dictionaries, or the elements of the arrays, being read on this thread, a
// list per container open (reads nest, within an object and through the reads a /Length by
// reference makes), kept from one read to the next: a container takes its values at their final
// count, in one allocation.
template <class T> class TqvScratchLists {
public:
    TqvScratchLists()
    {
        auto& lists = Lists();
        if (Level() == lists.size())
            lists.push_back(std::make_unique<std::vector<T>>());
        FList = lists[Level()++].get();
    }
    ~TqvScratchLists()
    {
        FList->clear();
        // A list grown by a huge container does not keep its room.
        if (FList->capacity() > kKeptEntries)
            std::vector<T>().swap(*FList);
        --Level();
    }
    TqvScratchLists(const TqvScratchLists&) = delete;
    TqvScratchLists& operator=(const TqvScratchLists&) = delete;
    std::vector<T>& Entries() { return *FList; }

private:
    static constexpr size_t kKeptEntries = 256;
    static std::vector<std::unique_ptr<std::vector<T>>>& Lists()
    {
        thread_local std::vector<std::unique_ptr<std::vector<T>>> lists;
        return lists;
    }
    static size_t& Level()
    {
        thread_local size_t level = 0;
        return level;
    }
    std::vector<T>* FList;
};

using TqvEntryLists = TqvScratchLists<TqvDictEntry>;
using TqvElementLists = TqvScratchLists<std::unique_ptr<TqvPDBaseObject>>;

} // namespace

TqvPDFetchGuard::TqvPDFetchGuard(const TqvPDObjectDoc* ADoc, uint32_t AObjNum)
{
    auto& fetches = FetchesInProgress();
    if (static_cast<int>(fetches.size()) >= kMaxNesting || IsBeingFetched(ADoc, AObjNum))
        return;
    fetches.emplace_back(ADoc, AObjNum);
    FEntered = true;
}

TqvPDFetchGuard::~TqvPDFetchGuard()
{
    if (FEntered)
        FetchesInProgress().pop_back();
}

bool TqvPDFetchGuard::IsBeingFetched(const TqvPDObjectDoc* ADoc, uint32_t AObjNum)
{
    for (const auto& fetch : FetchesInProgress())
        if (fetch.first == ADoc && fetch.second == AObjNum)
            return true;
    return false;
}

TqvPDParser::TqvPDParser(TqvPDXRef* AXRef, TqvPDLexer* ALexer, bool AAllowStreams)
    : FDoc(AXRef ? AXRef->GetParentDoc() : nullptr), FLexer(ALexer), FAllowStreams(AAllowStreams)
{
    Start();
}

TqvPDParser::TqvPDParser(TqvPDObjectDoc* ADoc, TqvPDLexer* ALexer, bool AAllowStreams)
    : FDoc(ADoc), FLexer(ALexer), FAllowStreams(AAllowStreams)
{
    Start();
}

TqvPDParser::TqvPDParser(TqvPDObjectDoc* ADoc, TqvPDLexer& ALexer, bool AAllowStreams)
    : FDoc(ADoc), FLexer(&ALexer), FAllowStreams(AAllowStreams), FBorrowedLexer(true)
{
    try {
        Start();
    } catch (...) {
        (void)FLexer.release();
        throw;
    }
}

TqvPDParser::~TqvPDParser()
{
    if (!FBorrowedLexer)
        return;
    FLexer->Recycle(std::move(FBufObject1));
    FLexer->Recycle(std::move(FBufObject2));
    (void)FLexer.release(); // the caller's
}

void TqvPDParser::Start()
{
    if (FLexer)
        FLexer->Restart();
    FOffset1 = 0;
    FBufObject1 = FLexer->GetObject();
    FOffset2 = FLexer->GetCurrentObjOffset();
    FBufObject2 = FLexer->GetObject();
    FOffset3 = FLexer->GetCurrentObjOffset();
}

int64_t TqvPDParser::GetPosition() const
{
    return FLexer->GetPosition();
}

TqvStream* TqvPDParser::GetStream() const
{
    return FLexer->GetStream();
}

bool TqvPDParser::IsEncrypted()
{
    return FDoc && FDoc->GetIsEncrypted();
}

void TqvPDParser::Shift()
{
    // Most tokens are no command: asking that first spares naming one for each.
    if (FInlineImage <= 0 && FBufObject2 && FBufObject2->IsCommand() && FBufObject2->IsCommand("ID")) {
        // Image data follows "ID" and one white-space byte; it is never tokenized.
        FLexer->SkipChar();
        FInlineImage = 1;
    } else if (FInlineImage > 0) {
        FInlineImage = FInlineImage == 1 ? 2 : 0;
    }
    FOffset1 = FOffset2;
    FOffset2 = FOffset3;
    // The token read is done with (unless it was taken as a value): the lexer hands it out again.
    if (FBufObject1)
        FLexer->Recycle(std::move(FBufObject1));
    FBufObject1 = std::move(FBufObject2);
    if (FInlineImage > 0)
        FBufObject2 = std::make_unique<TqvPDNull>();
    else
        FBufObject2 = FLexer->GetObject();
    FOffset3 = FLexer->GetCurrentObjOffset();
}

std::unique_ptr<TqvPDBaseObject> TqvPDParser::GetObject(const AnsiString& AFileKey, uint32_t AObjNum, uint32_t AGenNum)
{
    std::unique_ptr<TqvPDBaseObject> obj = ReadObject(AObjNum, AGenNum);
    // Strings are decrypted once the whole object is known: those of a cross-reference stream's
    // dictionary are not encrypted.
    if (AFileKey.empty() || !IsEncrypted() || !obj)
        return obj;
    if (obj->IsString())
        return DecryptString(static_cast<TqvPDString*>(obj.get()), AObjNum, AGenNum);
    const bool xref = obj->IsDict("XRef") || (obj->IsStream() && static_cast<TqvPDStream*>(obj.get())->Isof("XRef"));
    if (!xref)
        DecryptStrings(obj.get(), AObjNum, AGenNum);
    return obj;
}

std::unique_ptr<TqvPDBaseObject> TqvPDParser::ReadObject(uint32_t AObjNum, uint32_t AGenNum)
{
    if (FInlineImage == 2) {
        FBufObject1 = FLexer->GetObject();
        FOffset2 = FLexer->GetCurrentObjOffset();
        FBufObject2 = FLexer->GetObject();
        FOffset3 = FLexer->GetCurrentObjOffset();
        FInlineImage = 0;
    }
    if (FBufObject1->IsCommand()) {
        if (FBufObject1->IsCommand("["))
            return ReadArray(AObjNum, AGenNum);
        if (FBufObject1->IsCommand("<<"))
            return ReadDictionary(AObjNum, AGenNum);
    } else if (FBufObject1->IsInteger()) {
        return ReadRefOrInteger();
    }
    // The token itself is the value; Shift fills its place.
    std::unique_ptr<TqvPDBaseObject> token = std::move(FBufObject1);
    Shift();
    return token;
}

void TqvPDParser::DecryptStrings(TqvPDBaseObject* Obj, uint32_t AObjNum, uint32_t AGenNum, int ADepth)
{
    if (!Obj || ADepth > kMaxNesting)
        return;
    auto isString = [](TqvPDBaseObject* O) { return O && O->IsString(); };
    if (Obj->IsArray()) {
        auto* array = static_cast<TqvPDArray*>(Obj);
        for (int i = 0; i < array->GetLength(); ++i) {
            TqvPDBaseObject* element = array->GetRefObj(i);
            if (isString(element))
                array->SetValue(DecryptString(static_cast<TqvPDString*>(element), AObjNum, AGenNum), i);
            else
                DecryptStrings(element, AObjNum, AGenNum, ADepth + 1);
        }
    } else if (Obj->IsDict()) {
        auto* dict = static_cast<TqvPDDictionary*>(Obj);
        // A signature dictionary's /Contents is never encrypted: it is read as it stands.
        const bool signature = dict->LookUp("ByteRange") != nullptr;
        for (int i = 0; i < dict->GetLength(); ++i) {
            TqvPDBaseObject* value = dict->GetValueRefObj(i);
            if (signature && dict->GetKey(i) == "Contents")
                continue;
            if (isString(value))
                dict->SetValue(i, DecryptString(static_cast<TqvPDString*>(value), AObjNum, AGenNum));
            else
                DecryptStrings(value, AObjNum, AGenNum, ADepth + 1);
        }
    } else if (Obj->IsStream()) {
        DecryptStrings(static_cast<TqvPDStream*>(Obj)->GetDict(), AObjNum, AGenNum, ADepth + 1);
    }
}

void TqvPDParser::SkipNested()
{
    int level = 0;
    do {
        if (FBufObject1->IsEOF() || FBufObject1->IsCommand("endobj"))
            return;
        if (FBufObject1->IsCommand("[") || FBufObject1->IsCommand("<<"))
            ++level;
        else if (FBufObject1->IsCommand("]") || FBufObject1->IsCommand(">>"))
            --level;
        Shift();
    } while (level > 0);
}

std::unique_ptr<TqvPDBaseObject> TqvPDParser::ReadArray(uint32_t AObjNum, uint32_t AGenNum)
{
    if (FDepth >= kMaxNesting) {
        SkipNested();
        return std::make_unique<TqvPDError>();
    }
    TqvDepth depth(FDepth);
    Shift();
    auto array = std::make_unique<TqvPDArray>(FDoc);
    TqvElementLists lists;
    std::vector<std::unique_ptr<TqvPDBaseObject>>& elements = lists.Entries();
    // A damaged array ends at `endobj` too, which stays for the caller: otherwise every fetch of
    // it would read on to the end of the file.
    while (!FBufObject1->IsCommand("]") && !FBufObject1->IsEOF() && !FBufObject1->IsCommand("endobj"))
        elements.push_back(ReadObject(AObjNum, AGenNum));
    if (FBufObject1->IsCommand("]"))
        Shift();
    array->GetArray()->TakeElements(elements);
    array->SetIsChanged(false);
    return array;
}

std::unique_ptr<TqvPDBaseObject> TqvPDParser::ReadDictionary(uint32_t AObjNum, uint32_t AGenNum)
{
    if (FDepth >= kMaxNesting) {
        SkipNested();
        return std::make_unique<TqvPDError>();
    }
    TqvDepth depth(FDepth);
    Shift();
    auto dict = std::make_unique<TqvPDDictionary>(FDoc);
    TqvEntryLists lists;
    std::vector<TqvDictEntry>& entries = lists.Entries();
    while (!FBufObject1->IsCommand(">>") && !FBufObject1->IsEOF() && !FBufObject1->IsCommand("endobj")) {
        if (!FBufObject1->IsName()) {
            Shift();
            continue;
        }
        AnsiString key = static_cast<TqvPDName*>(FBufObject1.get())->GetValue();
        Shift();
        // A value that reads as nothing leaves its key out; the entries after it still count.
        if (FBufObject1->IsError() && static_cast<TqvPDError*>(FBufObject1.get())->IsBadToken()) {
            Shift();
            continue;
        }
        if (FBufObject1->IsEOF() || FBufObject1->IsError() || FBufObject1->IsCommand("endobj"))
            break;
        if (FBufObject1->IsCommand(">>")) {
            // A key without a value at the end of the dictionary.
            entries.push_back(TqvDictEntry{std::move(key), std::make_unique<TqvPDNull>()});
            break;
        }
        std::unique_ptr<TqvPDBaseObject> value = ReadObject(AObjNum, AGenNum);
        entries.push_back(TqvDictEntry{std::move(key), std::move(value)});
    }
    dict->GetDict()->TakeEntries(entries);
    dict->SetIsChanged(false);
    if (FAllowStreams && FBufObject1->IsCommand(">>") && FBufObject2->IsCommand("stream"))
        return ReadStream(std::move(dict), AObjNum, AGenNum);
    if (!FBufObject1->IsCommand("endobj"))
        Shift();
    return dict;
}

std::unique_ptr<TqvPDBaseObject> TqvPDParser::ReadRefOrInteger()
{
    // A number that starts no reference is the value as the lexer made it.
    std::unique_ptr<TqvPDBaseObject> token = std::move(FBufObject1);
    const int64_t first = static_cast<TqvPDInteger*>(token.get())->GetValue();
    Shift();
    if (FBufObject1->IsInteger() && FBufObject2->IsCommand() && FBufObject2->IsCommand("R")) {
        const int64_t second = static_cast<TqvPDInteger*>(FBufObject1.get())->GetValue();
        Shift();
        Shift();
        FLexer->Recycle(std::move(token));
        constexpr int64_t kMaxNumber = int64_t(TqvPDBaseObject::kDirect) - 1;
        if (first < 0 || first > kMaxNumber || second < 0 || second > kMaxNumber)
            return std::make_unique<TqvPDNull>();
        return std::make_unique<TqvPDIndirectRef>(TqvObjNum(static_cast<uint32_t>(first)),
                                                  TqvGenNum(static_cast<uint32_t>(second)));
    }
    return token;
}

std::unique_ptr<TqvPDBaseObject> TqvPDParser::DecryptString(TqvPDString* AText, uint32_t AObjNum, uint32_t AGenNum)
{
    // Ciphertext is plain bytes: hex digits are decoded as they are, never read as UTF-16.
    Bytes cipher;
    if (AText->IsHexString())
        HexTextToBytes(AText->GetString(), cipher);
    else
        cipher.assign(AText->GetString().begin(), AText->GetString().end());
    auto* memory = new TMemoryStream(std::move(cipher));
    auto* source = new TqvMemoryStream(memory, 0, static_cast<uint64_t>(memory->GetSize()), true, true);
    TqvStream* decrypt = nullptr;
    try {
        decrypt = TqvPDFilterManager::MakeDecryptStream(source, FDoc, AObjNum, AGenNum, TqvCryptTarget::ctString);
    } catch (const std::exception&) {
        decrypt = nullptr;
    }
    if (!decrypt) {
        ReleaseStream(source);
        // Ciphertext is never handed back as if it were the text.
        if (!PlainByDesign(FDoc, TqvCryptTarget::ctString))
            return std::make_unique<TqvPDString>(AnsiString(), false);
        return AText->Clone();
    }
    Bytes plain;
    try {
        decrypt->Reset();
        plain = ReadStreamBytes(decrypt);
    } catch (const std::exception&) {
        plain.clear();
    }
    ReleaseStream(decrypt);
    auto result = std::make_unique<TqvPDString>(AnsiString(plain.begin(), plain.end()), false);
    result->SetIsChanged(false);
    return result;
}


int64_t TqvPDParser::DeclaredLength(TqvPDDictionary* ADict, uint32_t AObjNum)
{
    TqvPDBaseObject* value = ADict->LookupRefObj("Length");
    if (value && value->IsIndirectRef()) {
        if (!FDoc)
            return -1;
        // This stream counts as being fetched while its length is (the caller may have marked
        // it already), so a length that is the stream itself, or that can only be read from an
        // object stream that is this stream, is not fetched.
        TqvPDFetchGuard guard(FDoc, AObjNum);
        const uint32_t target = value->GetObjNumber();
        if (TqvPDFetchGuard::IsBeingFetched(FDoc, target))
            return -1;
        thread_local int nesting = 0;
        TqvDepth depth(nesting);
        if (nesting > TqvPDFetchGuard::kMaxNesting)
            return -1;
        try {
            value = FDoc->GetObject(target);
        } catch (const std::exception&) {
            return -1;
        }
    }
    if (!value || !value->IsInteger())
        return -1;
    const int64_t length = static_cast<TqvPDInteger*>(value)->GetValue();
    return length >= 0 ? length : -1;
}

bool TqvPDParser::EndstreamAt(TqvBaseStream* ABase, int64_t APos)
{
    static const char kKeyword[] = "endstream";
    constexpr int kMaxBlanks = 256;
    TqvStream* probe = ABase->MakeSubStream(APos, 0, false);
    if (!probe)
        return false;
    int c = probe->GetChar();
    for (int blanks = 0; c >= 0 && PDFCharClasses[static_cast<uint8_t>(c)] == 1 && blanks < kMaxBlanks; ++blanks)
        c = probe->GetChar();
    bool match = true;
    for (int i = 0; kKeyword[i] && match; ++i) {
        match = c == kKeyword[i];
        c = probe->GetChar();
    }
    // The keyword must end there ("endstreamX" is another keyword).
    if (match && c >= 0 && PDFCharClasses[static_cast<uint8_t>(c)] == 0)
        match = false;
    ReleaseStream(probe);
    return match;
}

int64_t TqvPDParser::LengthByKeyword(TqvBaseStream* ABase, int64_t ADataStart)
{
    TStream* store = ABase->GetTStream();
    const int64_t size = store ? store->GetSize() : static_cast<int64_t>(ABase->GetSize());
    const int64_t rest = size > ADataStart ? size - ADataStart : 0;
    if (!store)
        return rest;
    const int64_t found = FindKeywordInStream(*store, "endstream", ADataStart);
    if (found <= 0)
        return rest;
    int64_t length = found - 1;
    // The search steps back over LF and CR LF; a CR alone before the keyword ends the line too.
    if (length > 0) {
        const int64_t saved = store->GetPosition();
        uint8_t pair[2] = {0, 0};
        store->SetPosition(ADataStart + length - 1);
        if (store->Read(pair, 2) == 2 && pair[0] == '\r' && pair[1] == 'e')
            --length;
        store->SetPosition(saved);
    }
    return length;
}

std::unique_ptr<TqvPDBaseObject> TqvPDParser::ReadStream(std::unique_ptr<TqvPDDictionary> ADict, uint32_t AObjNum,
                                                         uint32_t AGenNum)
{
    TqvStream* lexerStream = FLexer->GetStream();
    auto* base = lexerStream ? dynamic_cast<TqvBaseStream*>(lexerStream->GetBaseStream()) : nullptr;
    if (!base) {
        Shift();
        Shift();
        return std::make_unique<TqvPDError>();
    }

    // The lexer stands right after "stream" (the second token of the look-ahead).
    FLexer->SkiptoNextLine();
    const int64_t dataStart = FLexer->GetPosition();

    // The declared length counts only when "endstream" follows it; otherwise the keyword
    // tells where the data ends. A length past the end finds no keyword there (the file's size
    // is not asked for each stream: that is a system call).
    int64_t length = DeclaredLength(ADict.get(), AObjNum);
    if (length < 0 || length > std::numeric_limits<int64_t>::max() - dataStart ||
        !EndstreamAt(base, dataStart + length))
        length = LengthByKeyword(base, dataStart);

    FLexer->SetPosition(dataStart + length);
    Shift();
    Shift();
    if (FBufObject1->IsCommand("endstream"))
        Shift();

    TqvStream* data = base->MakeSubStream(dataStart, length, true);
    if (!data)
        return std::make_unique<TqvPDError>();
    if (IsEncrypted() && !ADict->IsDict("XRef") && !HasIdentityCrypt(ADict.get())) {
        const TqvCryptTarget target = ADict->IsDict("Metadata") ? TqvCryptTarget::ctMetadata : TqvCryptTarget::ctStream;
        TqvStream* decrypt = nullptr;
        try {
            decrypt = TqvPDFilterManager::MakeDecryptStream(data, FDoc, AObjNum, AGenNum, target);
        } catch (const std::exception&) {
            decrypt = nullptr;
        }
        if (decrypt) {
            data = decrypt;
        } else if (!PlainByDesign(FDoc, target)) {
            // Data that cannot be decrypted reads as none, never as its ciphertext.
            ReleaseStream(data);
            data = base->MakeSubStream(dataStart, 0, true);
            if (!data)
                return std::make_unique<TqvPDError>();
        }
    }
    std::unique_ptr<TqvPDStream> stream = TqvPDFilterManager::GetFilter(std::move(ADict), data);
    if (!stream)
        return std::make_unique<TqvPDError>();
    return stream;
}

} // namespace qv
