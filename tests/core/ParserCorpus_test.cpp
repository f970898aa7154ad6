// Every object of the corpus files, read at the offsets qpdf reports, must parse to the value
// qpdf shows in its JSON view, and every stream must decode to qpdf's decoded data wherever our
// filters are registered (otherwise the undecoded bytes are compared when qpdf kept them).
#include <gtest/gtest.h>

#include <chrono>
#include <cstdlib>
#include <cmath>
#include <map>
#include <optional>
#include <regex>
#include <set>
#include <sstream>

#include "core/MemoryStream.h"
#include "core/PDArray.h"
#include "core/PDBoolean.h"
#include "core/PDDictionary.h"
#include "core/PDInteger.h"
#include "core/PDLexer.h"
#include "core/PDName.h"
#include "core/PDNull.h"
#include "core/PDParser.h"
#include "core/PDReal.h"
#include "core/PDStream.h"
#include "core/PDString.h"
#include "core/Utils/qvMethods.h"
#include "filters/EncryptionSettings.h"
#include "filters/PDFilterManager.h"
#include "platform/base/AnsiCodePage.h"
#include "support/PDObjectsSupport.h"
#include "support/ParserSupport.h"
#include "support/TestSupport.h"

using namespace qv;

namespace {

// The limit handed to ReadAll for object streams and for compared stream data: 64 << 20 =
// 67,108,864 bytes. The shift is done in unsigned int, so with 32 bits a factor of 4096 would wrap
// to 0.
constexpr uint64_t kMaxDecoded = 64u << 20;

// Where one object lives. With compressed false, offset is a byte position in the file and index
// is unused; with compressed true, offset holds the number of the containing object stream and
// index the object's position in that stream's header.
struct Entry {
    bool compressed = false;
    uint64_t offset = 0; // or the object stream's number
    uint32_t index = 0;  // inside the object stream
};

// A document that reads objects at the offsets qpdf gives, the way the cross-reference table
// will: parsed on first use, kept, and guarded against fetching an object inside its own fetch.
class CorpusDoc : public TqvPDObjectDoc {
public:
    explicit CorpusDoc(const Bytes& Data) : FStore(Data)
    {
        FBase = new TqvMemoryStream(&FStore, 0, Data.size(), false, false);
    }
    // FBase was given a pointer to FStore, so it has to be released while FStore still exists.
    // That holds here because members are destroyed only after this body has run.
    ~CorpusDoc() override
    {
        // The cached objects go first: a stream object may still refer to a sub-stream made from
        // FBase.
        FCache.clear();
        ReleaseStream(FBase);
    }

    // By object number, then generation.
    std::map<uint32_t, std::map<uint32_t, Entry>> Entries;
    // Null for an unencrypted file, and also while ReadSecurity is still reading the encryption
    // dictionary. AtOffset and GetIsEncrypted both test it.
    std::unique_ptr<TqvEncryptionSettings> Settings;
    AnsiString Password;
    std::string Problem; // why the last fetch failed

    // References resolve to the newest generation.
    TqvPDBaseObject* GetObject(uint32_t Num) override
    {
        // The inner map is sorted by generation, so rbegin is the highest one: with entries 7/0
        // and 7/2, a request for 7 fetches 7/2. An unlisted number gives nullptr.
        auto it = Entries.find(Num);
        return it == Entries.end() || it->second.empty() ? nullptr : Fetch(Num, it->second.rbegin()->first);
    }

    // Looks in the cache, then in Entries, then parses. The returned pointer belongs to FCache, so
    // callers must not delete it. A failed read is not cached: asking again parses again and sets
    // Problem anew.
    TqvPDBaseObject* Fetch(uint32_t Num, uint32_t Gen)
    {
        const auto key = std::make_pair(Num, Gen);
        auto hit = FCache.find(key);
        if (hit != FCache.end())
            return hit->second.get();
        auto it = Entries.find(Num);
        if (it == Entries.end() || !it->second.count(Gen))
            return nullptr;
        // The count check above means this [] finds an existing entry and does not insert a new
        // one.
        const Entry& e = it->second[Gen];
        // The guard comes after the cache lookup, so an object that is already read can be
        // returned at any time; only a real parse has to enter it.
        TqvPDFetchGuard guard(this, Num);
        if (!guard.Entered())
            return nullptr;
        std::unique_ptr<TqvPDBaseObject> obj = e.compressed ? FromObjectStream(e) : AtOffset(Num, Gen, e);
        // The plain pointer is taken before the move, since obj is empty afterwards.
        TqvPDBaseObject* raw = obj.get();
        if (obj)
            FCache[key] = std::move(obj);
        return raw;
    }
    bool IsObjectWritten(uint32_t) override { return false; }
    bool GetIsEncrypted() override { return Settings != nullptr; }
    TqvEncryptionSettings* GetUserEncryptionSettings() override { return nullptr; }
    TqvEncryptionSettings* GetEncryptSettings() override { return Settings.get(); }
    AnsiString GetPassword() override { return Password; }
    TqvPDBaseObject* GetDocInfo() override { return nullptr; }
    bool GetEncryptOnSave() override { return false; }
    AnsiString EncryptForSave(const AnsiString& Plain, TqvObjNum, TqvGenNum) override { return Plain; }

private:
    // Parses the "N G obj" header as three separate objects and then the body. A header that
    // doesn't fit means the offset is wrong, and nothing after it is read.
    std::unique_ptr<TqvPDBaseObject> AtOffset(uint32_t Num, uint32_t Gen, const Entry& E)
    {
        auto* window = static_cast<TqvBaseStream*>(FBase)->MakeSubStream(static_cast<int64_t>(E.offset), 0, false);
        TqvPDParser parser(this, new TqvPDLexer(window, true), true);
        auto n = parser.GetObject();
        auto g = parser.GetObject();
        auto kw = parser.GetObject();
        // Each IsInteger test stands before the cast that relies on it. For object 12 generation
        // 0, only the integers 12 and 0 followed by the command obj pass.
        if (!n->IsInteger() || static_cast<TqvPDInteger*>(n.get())->GetValue() != Num || !g->IsInteger() ||
            static_cast<TqvPDInteger*>(g.get())->GetValue() != Gen || !kw->IsCommand("obj")) {
            Problem = "no object header at " + std::to_string(E.offset);
            return nullptr;
        }
        // The first argument is filled only once Settings exists, so whatever is fetched earlier,
        // such as the encryption dictionary itself, is parsed without it.
        auto obj = parser.GetObject(Settings ? "Crpt" : "", Num, Gen);
        // "N G obj endobj": an empty object is null for the fetch.
        if (obj->IsCommand("endobj"))
            return std::make_unique<TqvPDNull>();
        return obj;
    }

    // Decodes the containing stream once, walks its header of number and offset pairs to the
    // wanted index, and parses a single object there. With the header "11 0 12 25", First = 10 and
    // index 1, the object starts at 10 + 25 = 35.
    std::unique_ptr<TqvPDBaseObject> FromObjectStream(const Entry& E)
    {
        const uint32_t streamNum = static_cast<uint32_t>(E.offset);
        auto data = FObjectStreams.find(streamNum);
        if (data == FObjectStreams.end()) {
            TqvPDBaseObject* stream = GetObject(streamNum);
            std::vector<AnsiString> names;
            // The stream must exist, have readable filter names, and have every filter in its
            // chain registered. With no filters the loop below changes nothing and the data counts
            // as decodable.
            bool decodable = stream && stream->IsStream() &&
                             TqvPDFilterManager::GetFilterNames(static_cast<TqvPDStream*>(stream)->GetDict(), names);
            for (const AnsiString& name : names) {
                TqvFilterInfo info;
                decodable = decodable && TqvPDFilterManager::FindFilter(name, info);
            }
            if (!decodable) {
                // CheckFile compares this exact text to count the object as skipped instead of
                // failed, so the two strings must stay equal. A stream number that gives no stream
                // object ends here as well.
                Problem = "object stream not decodable";
                return nullptr;
            }
            Bytes bytes = static_cast<TqvPDStream*>(stream)->ReadAll(kMaxDecoded);
            // emplace returns an iterator to the new entry, so data is usable below whether the
            // text was just decoded or was already kept from an earlier object.
            data = FObjectStreams.emplace(streamNum, std::string(bytes.begin(), bytes.end())).first;
        }
        // Served from FCache: text in FObjectStreams means this stream was fetched before, so the
        // pointer is not null here.
        auto* stream = static_cast<TqvPDStream*>(GetObject(streamNum));
        const int64_t count = static_cast<int64_t>(stream->Dict()->LookUp("N")->GetNumberValue());
        const int64_t first = static_cast<int64_t>(stream->Dict()->LookUp("First")->GetNumberValue());
        auto header = qvtest::ParserOver(data->second, this, false);
        // Stays -1 when index is not below N or the wanted pair has no integer offset; the range
        // check below then reports it.
        int64_t offset = -1;
        for (int64_t i = 0; i < count && i <= E.index; ++i) {
            // Skips the object number of the pair. It is not compared with the number being
            // fetched; the index alone decides.
            header->GetObject();
            auto off = header->GetObject();
            if (i == E.index && off->IsInteger())
                offset = first + static_cast<TqvPDInteger*>(off.get())->GetValue();
        }
        // An offset equal to the size is let through, as substr then gives an empty text; a larger
        // one would make substr throw.
        if (offset < 0 || offset > static_cast<int64_t>(data->second.size())) {
            Problem = "no offset in the object stream";
            return nullptr;
        }
        // The text runs from the object to the end of the stream, and the parser takes just the
        // first object from it. No encryption argument is passed as in AtOffset, because PDF
        // encrypts the object stream as a whole and not the strings in it.
        return qvtest::ParserOver(data->second.substr(static_cast<size_t>(offset)), this, false)->GetObject();
    }

    TMemoryStream FStore;
    TqvStream* FBase;
    // Owns the objects by number and generation. Nothing is removed before the destructor, which
    // keeps the plain pointers given out by Fetch valid during the whole check of a file.
    std::map<std::pair<uint32_t, uint32_t>, std::unique_ptr<TqvPDBaseObject>> FCache;
    // Decoded text by object stream number, so that many objects in one stream cost one decoding.
    std::map<uint32_t, std::string> FObjectStreams;
};

// Turns qpdf's --show-xref listing into entries. "12/0: uncompressed; offset = 3456" becomes
// Out[12][0] with offset 3456; "14/0: compressed; stream = 9, index = 2" becomes Out[14][0] with
// offset 9 and index 2. Other lines are passed over, and the result is false when Out is left
// empty.
bool ParseXRef(const std::string& Text, std::map<uint32_t, std::map<uint32_t, Entry>>& Out)
{
    static const std::regex used(R"((\d+)/(\d+): uncompressed; offset = (\d+))");
    static const std::regex packed(R"((\d+)/(\d+): compressed; stream = (\d+), index = (\d+))");
    std::istringstream in(Text);
    std::string line;
    std::smatch m;
    while (std::getline(in, line)) {
        Entry e;
        uint32_t gen = 0;
        if (std::regex_search(line, m, used)) {
            e.offset = std::stoull(m[3]);
            gen = static_cast<uint32_t>(std::stoul(m[2]));
        } else if (std::regex_search(line, m, packed)) {
            // gen keeps its 0 here: in PDF an object inside an object stream has generation 0.
            e.compressed = true;
            e.offset = std::stoull(m[3]);
            e.index = static_cast<uint32_t>(std::stoul(m[4]));
        } else {
            continue;
        }
        // A second line for the same number and generation replaces the first.
        Out[static_cast<uint32_t>(std::stoul(m[1]))][gen] = e;
    }
    return !Out.empty();
}

// Brings a PDF text string to UTF-8, the form of qpdf's "u:" strings. The leading bytes choose the
// encoding: FE FF for UTF-16BE, EF BB BF for UTF-8, and PDFDocEncoding, one byte per character,
// without either mark.
std::string Utf8OfPDFText(const std::string& Bytes)
{
    // The casts matter where char is signed: there the byte 0xFE would be -2 and never equal 0xFE.
    const bool utf16 = Bytes.size() >= 2 && static_cast<uint8_t>(Bytes[0]) == 0xFE && static_cast<uint8_t>(Bytes[1]) == 0xFF;
    const bool utf8 = Bytes.size() >= 3 && Bytes.compare(0, 3, "\xEF\xBB\xBF") == 0;
    if (utf8)
        return Bytes.substr(3);
    if (utf16)
        return WideToUtf8(UTF16BEToWide(Bytes));
    WideString w;
    for (unsigned char c : Bytes)
        w += PDFDocCharToWide(c);
    return WideToUtf8(w);
}

// A hex string keeps its digits as text, so they are converted first: <4142> gives the two bytes
// "AB", the same as the literal (AB).
std::string StringBytes(TqvPDString* S)
{
    if (!S->IsHexString())
        return S->GetString();
    Bytes b;
    HexTextToBytes(S->GetString(), b);
    return std::string(b.begin(), b.end());
}

// Walks our object and qpdf's JSON value side by side and collects differences as text, so one bad
// value doesn't stop the run. Mismatches and the counters add up over all files, whereas Known
// belongs to the current file and must be filled before its objects are compared.
class Comparer {
public:
    // Objects qpdf shows with a value: a reference to any other number is null to it.
    std::set<uint32_t> Known;
    std::vector<std::string> Mismatches;
    int StreamsCompared = 0;
    // Streams that qpdf decoded but for which one of our filters is not registered: there is
    // nothing comparable on our side.
    int StreamsSkipped = 0;

    // The kind of qpdf's value decides what ours must be. References are compared as references
    // and not followed, so the recursion stays inside one object and cannot loop. Where grows on
    // the way down, giving for example "files/a.pdf 5/0/Kids[2]".
    void Value(TqvPDBaseObject* Mine, const qvtest::JsonValue& Theirs, const std::string& Where)
    {
        if (!Mine) {
            Fail(Where, "missing");
            return;
        }
        switch (Theirs.kind) {
        case qvtest::JsonValue::Null:
            if (!IsNullToQpdf(Mine))
                Fail(Where, "expected null, got " + Mine->GetTypeName());
            return;
        case qvtest::JsonValue::Bool:
            if (!Mine->IsBoolean() || static_cast<TqvPDBoolean*>(Mine)->GetValue() != Theirs.boolean)
                Fail(Where, "boolean");
            return;
        case qvtest::JsonValue::Number:
            Number(Mine, Theirs.text, Where);
            return;
        case qvtest::JsonValue::String:
            Text(Mine, Theirs.text, Where);
            return;
        case qvtest::JsonValue::Array: {
            if (!Mine->IsArray()) {
                Fail(Where, "expected array, got " + Mine->GetTypeName());
                return;
            }
            auto* a = static_cast<TqvPDArray*>(Mine);
            // Unequal lengths end the comparison here, because the loop below indexes qpdf's items
            // by our length.
            if (static_cast<size_t>(a->GetLength()) != Theirs.items.size()) {
                Fail(Where, "array length " + std::to_string(a->GetLength()) + " vs " +
                                std::to_string(Theirs.items.size()));
                return;
            }
            for (int i = 0; i < a->GetLength(); ++i)
                Value(a->GetRefObj(i), Theirs.items[static_cast<size_t>(i)], Where + "[" + std::to_string(i) + "]");
            return;
        }
        case qvtest::JsonValue::Object:
            if (!Mine->IsDict()) {
                Fail(Where, "expected dictionary, got " + Mine->GetTypeName());
                return;
            }
            Dict(static_cast<TqvPDDictionary*>(Mine), Theirs, Where, {});
            return;
        }
    }

    // Compares in both directions: each of qpdf's keys is looked up in ours, and the final count
    // finds keys that only we have. With A, B, C here and A, B there, every lookup succeeds but 3
    // differs from 2.
    void Dict(TqvPDDictionary* Mine, const qvtest::JsonValue& Theirs, const std::string& Where,
              const std::vector<std::string>& Ignored)
    {
        auto ignored = [&](const std::string& Key) {
            return std::find(Ignored.begin(), Ignored.end(), Key) != Ignored.end();
        };
        std::map<std::string, TqvPDBaseObject*> mine; // the newest entry of each key wins
        for (int i = 0; i < Mine->GetLength(); ++i)
            mine[Mine->GetKey(i)] = Mine->GetValueRefObj(i);
        // erase returns the following iterator, so the loop advances by itself only when it keeps
        // the entry.
        for (auto it = mine.begin(); it != mine.end();) {
            // qpdf leaves out keys whose value is null.
            if (!it->second || IsNullToQpdf(it->second) || ignored(it->first))
                it = mine.erase(it);
            else
                ++it;
        }
        size_t theirs = 0;
        for (const auto& [key, value] : Theirs.members) {
            const std::string name = qvtest::QpdfNameBytes(key);
            if (ignored(name))
                continue;
            // Counted before the lookup, so a missing key is reported by name and normally shows
            // up in the key count too.
            ++theirs;
            auto it = mine.find(name);
            if (it == mine.end()) {
                Fail(Where, "key /" + name + " missing");
                continue;
            }
            Value(it->second, value, Where + "/" + name);
        }
        if (theirs != mine.size())
            Fail(Where, "dictionary has " + std::to_string(mine.size()) + " keys, qpdf " + std::to_string(theirs));
    }

    // Compares dictionary and data. If qpdf decoded the data, ours is decoded as well; if it left
    // the data encoded, the raw bytes are compared.
    void Stream(TqvPDStream* Mine, const qvtest::JsonValue& Theirs, const std::string& Where)
    {
        const qvtest::JsonValue& dict = Theirs["dict"];
        // qpdf drops /Filter from the dictionary it shows when it has decoded the data, so its
        // absence marks decoded data. A stream that had no filter at all looks the same and is
        // read in the same way.
        const bool qpdfDecoded = !dict.members.count("/Filter");
        TqvPDDictionary* myDict = Mine->Dict();
        if (!myDict) {
            Fail(Where, "stream without dictionary");
            return;
        }
        // These three keys describe the encoded data and differ once qpdf has decoded it, so they
        // are left out of the general comparison.
        Dict(myDict, dict, Where, {"Length", "Filter", "DecodeParms"});
        // With the data left encoded, the filter must agree after all; Dict was told to ignore it.
        if (!qpdfDecoded)
            Value(myDict->LookupRefObj("Filter"), dict["/Filter"], Where + "/Filter");

        std::vector<AnsiString> names;
        TqvPDFilterManager::GetFilterNames(myDict, names);
        bool ours = true;
        for (const AnsiString& name : names) {
            TqvFilterInfo info;
            ours = ours && TqvPDFilterManager::FindFilter(name, info);
        }
        const std::string expected = qvtest::Base64Decode(Theirs["data"].text);
        Bytes got;
        if (qpdfDecoded && ours)
            got = Mine->ReadAll(kMaxDecoded);
        else if (!qpdfDecoded)
            got = Mine->ReadEncoded();
        else {
            ++StreamsSkipped;
            return;
        }
        ++StreamsCompared;
        // A copy that may be adjusted below, while the failure message still gives the size really
        // read from got. If we read "abc" and qpdf has "abc\n", the copy becomes equal to qpdf's;
        // this applies only to streams without filters.
        std::string mine(got.begin(), got.end());
        // Where the declared length is wrong qpdf's recovery keeps the line end before
        // "endstream"; it is not data.
        for (const char* eol : {"\n", "\r\n", "\r"})
            if (names.empty() && expected == mine + eol)
                mine = expected;
        if (mine != expected)
            Fail(Where, std::string(qpdfDecoded ? "decoded" : "raw") + " data differs: " + std::to_string(got.size()) +
                            " bytes vs " + std::to_string(expected.size()));
    }

    void Fail(const std::string& Where, const std::string& What) { Mismatches.push_back(Where + ": " + What); }

    // PDF treats a reference to an object that doesn't exist as null. Known holds numbers without
    // generations, so the generation of the reference plays no part.
    bool IsNullToQpdf(TqvPDBaseObject* O) const
    {
        if (O->IsNull())
            return true;
        return O->IsIndirectRef() && !Known.count(O->GetObjNumber());
    }

private:
    // The spelling in the JSON chooses the test: text with a point or an exponent is a real,
    // anything else must be an integer of exactly the same value.
    void Number(TqvPDBaseObject* Mine, const std::string& Text, const std::string& Where)
    {
        const bool real = Text.find_first_of(".eE") != std::string::npos;
        if (!real) {
            long long expected = 0;
            try {
                expected = std::stoll(Text);
            } catch (const std::exception&) {
                return; // beyond qpdf's own range
            }
            if (!Mine->IsInteger() || static_cast<TqvPDInteger*>(Mine)->GetValue() != expected)
                Fail(Where, "integer " + Text + " vs " + Mine->GetTypeName() + " " + std::to_string(Mine->GetNumberValue()));
            return;
        }
        const double expected = std::stod(Text);
        // The tolerance is relative for large values and fixed for small ones: 2e-6 for 2000, but
        // 1e-9 for 0.5, where max picks 1.0.
        if (!Mine->IsNumber() || std::fabs(Mine->GetNumberValue() - expected) > 1e-9 * std::max(1.0, std::fabs(expected)))
            Fail(Where, "real " + Text + " vs " + std::to_string(Mine->GetNumberValue()));
    }

    // A JSON string can stand for three PDF types: "12 0 R" is a reference, the prefixes "u:" and
    // "b:" mark strings, and what remains is a name.
    void Text(TqvPDBaseObject* Mine, const std::string& Text, const std::string& Where)
    {
        static const std::regex ref(R"((\d+) (\d+) R)");
        std::smatch m;
        if (std::regex_match(Text, m, ref)) {
            if (!Mine->IsIndirectRef() || Mine->GetObjNumber() != std::stoul(m[1]) ||
                Mine->GetGenNumber() != std::stoul(m[2]))
                Fail(Where, "expected reference " + Text + ", got " + Mine->GetTypeName());
            return;
        }
        if (Text.rfind("u:", 0) == 0 || Text.rfind("b:", 0) == 0) {
            if (!Mine->IsString()) {
                Fail(Where, "expected string, got " + Mine->GetTypeName());
                return;
            }
            const std::string bytes = StringBytes(static_cast<TqvPDString*>(Mine));
            // "b:" strings are compared byte for byte, "u:" strings as text: our bytes 48 69
            // become "Hi" and match "u:Hi" once its two-character prefix is cut off.
            if (Text[0] == 'b' ? bytes != qvtest::QpdfStringBytes(Text) : Utf8OfPDFText(bytes) != Text.substr(2))
                Fail(Where, "string differs");
            return;
        }
        if (!Mine->IsName() || static_cast<TqvPDName*>(Mine)->GetValue() != qvtest::QpdfNameBytes(Text))
            Fail(Where, "expected name " + Text + ", got " + Mine->GetTypeName());
    }
};

// The document's security settings from its encryption dictionary, as the document core will.
std::unique_ptr<TqvEncryptionSettings> ReadSecurity(CorpusDoc& Doc, const qvtest::JsonValue& Trailer)
{
    const std::string encrypt = Trailer["/Encrypt"].text;
    static const std::regex ref(R"((\d+) (\d+) R)");
    std::smatch m;
    // Only a referenced encryption dictionary is handled. For anything else the result is null,
    // and CheckFile leaves the file out.
    if (!std::regex_match(encrypt, m, ref))
        return nullptr;
    TqvPDBaseObject* obj = Doc.GetObject(static_cast<uint32_t>(std::stoul(m[1])));
    if (!obj || !obj->IsDict())
        return nullptr;
    auto* dict = static_cast<TqvPDDictionary*>(obj);
    // A missing key and one of the wrong type both give nullopt. V, R and P then fall back to 0,
    // while Length stays unset so that its absence can still be seen.
    auto integer = [&](TqvPDDictionary* D, const char* Key) -> std::optional<int64_t> {
        TqvPDBaseObject* v = D->LookUp(Key);
        if (v && v->IsInteger())
            return static_cast<TqvPDInteger*>(v)->GetValue();
        return std::nullopt;
    };
    auto name = [&](TqvPDDictionary* D, const char* Key) -> AnsiString {
        TqvPDBaseObject* v = D->LookUp(Key);
        return v && v->IsName() ? static_cast<TqvPDName*>(v)->GetValue() : AnsiString();
    };
    // Goes through StringBytes, since O and U may be written as hex strings and the settings need
    // the real bytes.
    auto bytes = [&](const char* Key) -> Bytes {
        TqvPDBaseObject* v = dict->LookUp(Key);
        if (!v || !v->IsString())
            return {};
        std::string s = StringBytes(static_cast<TqvPDString*>(v));
        return Bytes(s.begin(), s.end());
    };
    TqvEncryptDictionaryValues values;
    values.Filter = name(dict, "Filter");
    values.V = integer(dict, "V").value_or(0);
    values.R = integer(dict, "R").value_or(0);
    values.Length = integer(dict, "Length");
    // Each crypt filter is stored with its name, method and optional length; StmF and StrF below
    // refer to these names.
    if (TqvPDBaseObject* cf = dict->LookUp("CF"); cf && cf->IsDict()) {
        auto* filters = static_cast<TqvPDDictionary*>(cf);
        for (int i = 0; i < filters->GetLength(); ++i) {
            TqvPDBaseObject* f = filters->GetValue(i);
            if (!f || !f->IsDict())
                continue;
            auto* fd = static_cast<TqvPDDictionary*>(f);
            values.CF.push_back({filters->GetKey(i), name(fd, "CFM"), integer(fd, "Length")});
        }
    }
    values.StmF = name(dict, "StmF");
    values.StrF = name(dict, "StrF");
    values.O = bytes("O");
    values.U = bytes("U");
    values.P = integer(dict, "P").value_or(0);
    // Without a boolean in the dictionary the default of TqvEncryptDictionaryValues stays in
    // force.
    if (TqvPDBaseObject* em = dict->LookUp("EncryptMetadata"); em && em->IsBoolean())
        values.EncryptMetadata = static_cast<TqvPDBoolean*>(em)->GetValue();
    // The first part of the file identifier comes from qpdf's trailer, as CorpusDoc reads no
    // trailer itself. Older revisions of the standard security handler mix it into the file key.
    const qvtest::JsonValue& id = Trailer["/ID"];
    if (id.kind == qvtest::JsonValue::Array && !id.items.empty()) {
        std::string first = qvtest::QpdfStringBytes(id.items[0].text);
        values.ID0.assign(first.begin(), first.end());
    }
    auto settings = std::make_unique<TqvEncryptionSettings>();
    try {
        // Values that are refused by an exception count as an unsupported handler and give null.
        settings->SetFromDictionary(values);
    } catch (const std::exception&) {
        return nullptr;
    }
    return settings;
}

// Differences where qpdf reads damaged syntax its own way.
bool KnownDifference(const std::string& File, uint32_t Num)
{
    static const std::map<std::string, std::vector<uint32_t>> known = {
        // "20184endobj": a number ends at the first byte that is not part of it; qpdf reads
        // the whole run as one unknown token and makes it a string.
        {"files/pdfjs-issue1045.pdf", {56}},
        // Garbage bytes inside numbers and arrays of a fuzzed file.
        {"files/pdfjs-poppler-937-0-fuzzed.pdf", {3, 9}},
        // The file ends inside this stream: its data is the rest of the file, where qpdf gives
        // up on the object.
        {"files/sample-unreadablemetadata.pdf", {78}},
        // A string left open at the end of an object stream ends there; qpdf drops it.
        {"files/qpdf-eof-reading-token.pdf", {13}},
    };
    // The file name must match the manifest's spelling. An entry excuses the whole object in every
    // generation, not just the damaged value.
    auto it = known.find(File);
    return it != known.end() && std::find(it->second.begin(), it->second.end(), Num) != it->second.end();
}

// The objects that were read and compared, and those skipped because their object stream couldn't
// be decoded.
struct FileResult {
    int objects = 0;
    int skipped = 0;
};

// Gets qpdf's JSON and offsets, sets up the document, collects the known numbers, then the
// encryption settings, and only then compares. A file that can't be prepared returns zero objects
// without a failure; the minimum count at the end of the test guards against too many of those.
FileResult CheckFile(const qvtest::ManifestRow& Row, Comparer& Cmp)
{
    FileResult result;
    const std::string path = qvtest::CorpusFile(Row.file);
    const std::string password = Row.password.empty() ? "" : " --password='" + Row.password + "'";
    std::string json, xref;
    // 3 is qpdf's exit status for warnings, so damaged files stay in the run as long as some JSON
    // came out.
    if (qvtest::RunCommand("qpdf --json=2 --json-key=qpdf --json-stream-data=inline --decode-level=specialized" +
                               password + " '" + path + "' 2>/dev/null",
                           &json) > 3 ||
        json.empty())
        return result;
    qvtest::RunCommand("qpdf --show-xref" + password + " '" + path + "' 2>/dev/null", &xref);
    qvtest::JsonValue root;
    try {
        root = qvtest::ParseJson(json);
    } catch (const std::exception&) {
        return result;
    }
    CorpusDoc doc(qvtest::ReadFileBytes(path));
    if (!ParseXRef(xref, doc.Entries))
        return result;
    const qvtest::JsonValue& objects = root["qpdf"][1];
    static const std::regex key(R"(obj:(\d+) (\d+) R)");
    // The Comparer is shared by all files; numbers left from the previous one would make dangling
    // references here look valid.
    Cmp.Known.clear();
    for (const auto& [name, value] : objects.members) {
        std::smatch m;
        // An object that qpdf shows as null is not added, so references to it count as null as
        // well.
        if (std::regex_match(name, m, key) && !(value.members.count("value") && value["value"].kind == qvtest::JsonValue::Null))
            Cmp.Known.insert(static_cast<uint32_t>(std::stoul(m[1])));
    }
    if (objects.members.count("trailer") && objects["trailer"]["value"].members.count("/Encrypt")) {
        // ReadSecurity fetches the dictionary while Settings is still null, and that plain copy
        // stays in the cache. Assigning settings earlier would run the dictionary's own strings
        // through decryption.
        doc.Settings = ReadSecurity(doc, objects["trailer"]["value"]);
        doc.Password = Row.password;
        if (!doc.Settings)
            return result; // a handler we do not support
    }

    const auto started = std::chrono::steady_clock::now();
    for (const auto& [name, value] : objects.members) {
        std::smatch m;
        if (!std::regex_match(name, m, key))
            continue;
        // A budget that bounds the run on a loaded machine, not a speed check: the objects compared
        // so far still count, and hangs are left to the test timeout.
        if (std::chrono::steady_clock::now() - started > std::chrono::seconds(20)) {
            std::cout << Row.file << ": compared the first " << result.objects << " objects within the budget\n";
            break;
        }
        const uint32_t num = static_cast<uint32_t>(std::stoul(m[1]));
        const uint32_t gen = static_cast<uint32_t>(std::stoul(m[2]));
        const std::string where = Row.file + " " + m[1].str() + "/" + m[2].str();
        // Cleared for each object, or a failure without a reason of its own would show the
        // previous one.
        doc.Problem.clear();
        // Fetched before the known differences are sorted out, so the parser still has to get
        // through those damaged objects.
        TqvPDBaseObject* mine = doc.Fetch(num, gen);
        if (KnownDifference(Row.file, num))
            continue;
        if (!mine && value.members.count("value") && value["value"].kind == qvtest::JsonValue::Null)
            continue; // neither of us has an object there
        if (!mine && value["stream"]["dict"]["/Type"].text == "/XRef")
            continue; // qpdf gives no offset for the cross-reference stream of some files
        if (!mine) {
            if (doc.Problem == "object stream not decodable") {
                ++result.skipped;
                continue;
            }
            // The reason is empty when, for example, the offset listing has no entry for this
            // number and generation.
            Cmp.Fail(where, "not read: " + doc.Problem);
            continue;
        }
        // Counts every object that was read, whether or not the comparison below finds
        // differences.
        ++result.objects;
        if (value.members.count("stream")) {
            if (!mine->IsStream())
                Cmp.Fail(where, "expected stream, got " + mine->GetTypeName());
            else
                Cmp.Stream(static_cast<TqvPDStream*>(mine), value["stream"], where);
        } else {
            Cmp.Value(mine, value["value"], where);
        }
    }
    return result;
}

} // namespace

TEST(ParserCorpus, ObjectsAndStreamsMatchQpdf)
{
    QV_REQUIRE_CORPUS();
    ASSERT_TRUE(qvtest::RequireTool("qpdf"));
    Comparer cmp;
    int files = 0, objects = 0, skipped = 0;
    // QV_CORPUS_ONLY narrows the run to files whose name contains it.
    const char* only = std::getenv("QV_CORPUS_ONLY");
    for (const auto& row : qvtest::ReadManifest()) {
        // rfind with position 0 tests for a prefix: only rows under files/ and encrypted/ take
        // part.
        if (row.file.rfind("files/", 0) != 0 && row.file.rfind("encrypted/", 0) != 0)
            continue;
        if (only && row.file.find(only) == std::string::npos)
            continue;
        FileResult r = CheckFile(row, cmp);
        // The comparison adds 0 or 1, so a file counts only if at least one of its objects was
        // compared.
        files += r.objects > 0;
        objects += r.objects;
        skipped += r.skipped;
    }
    std::cout << "files " << files << ", objects " << objects << ", objects in undecodable object streams "
              << skipped << ", streams compared " << cmp.StreamsCompared << ", streams skipped (filter not built) "
              << cmp.StreamsSkipped << ", mismatches " << cmp.Mismatches.size() << "\n";
    // At most 200 differences are reported one by one; the summary above gives the full number.
    for (size_t i = 0; i < cmp.Mismatches.size() && i < 200; ++i)
        ADD_FAILURE() << cmp.Mismatches[i];
    // Keeps the test from passing when most files were left out, for instance because qpdf gave no
    // usable output. The limit also applies to a run narrowed by QV_CORPUS_ONLY.
    EXPECT_GT(objects, 5000);
}
