#include <gtest/gtest.h>
#include <zlib.h>

#include <algorithm>

#include "core/FileStream.h"
#include "core/PDArray.h"
#include "core/PDDictionary.h"
#include "core/PDInteger.h"
#include "core/PDLexer.h"
#include "core/PDName.h"
#include "core/PDParser.h"
#include "core/PDStream.h"
#include "core/PDString.h"
#include "core/PDXRef.h"
#include "filters/PDFilterManager.h"
#include "support/PDObjectsSupport.h"
#include "support/ParserSupport.h"
#include "support/WriterSupport.h"

using namespace qv;
using qvtest::TFakeDoc;

namespace {

class PDStreamSave : public ::testing::Test {
protected:
    static void SetUpTestSuite() { qvtest::RegisterTestFilters(); }

    // A stream object as a fetch leaves it: indirect, unchanged.
    std::unique_ptr<TqvPDStream> Load(const std::string& Text, uint32_t Num = 4)
    {
        auto obj = qvtest::ParserOver(Text, &doc)->GetObject("Crpt", Num, 0);
        if (!obj || !obj->IsStream())
            return nullptr;
        auto* raw = static_cast<TqvPDStream*>(obj.release());
        raw->SetObjNumber(Num);
        raw->SetGenNumber(0);
        raw->SetIsChanged(false);
        raw->GetDict()->SetIsChanged(false);
        return std::unique_ptr<TqvPDStream>(raw);
    }

    std::string Save(TqvPDStream* S, bool OnlyChanged = false)
    {
        TqvPDXRef xref(nullptr, nullptr);
        return qvtest::SaveText(S, OnlyChanged, &xref);
    }

    // The saved object read back: its dictionary and the bytes between "stream" and "endstream".
    struct Written {
        std::unique_ptr<TqvPDBaseObject> obj;
        TqvPDDictionary* dict = nullptr;
        std::string raw;
        std::string decoded;
    };
    Written Reload(const std::string& Saved)
    {
        Written w;
        auto p = qvtest::ParserOver(Saved, &reread);
        for (int i = 0; i < 3; ++i)
            p->GetObject(); // "N 0 obj"
        w.obj = p->GetObject();
        EXPECT_TRUE(p->GetObject()->IsCommand("endobj"));
        if (!w.obj || !w.obj->IsStream())
            return w;
        auto* s = static_cast<TqvPDStream*>(w.obj.get());
        w.dict = s->Dict();
        Bytes raw = s->ReadEncoded();
        w.raw.assign(raw.begin(), raw.end());
        w.decoded = qvtest::StreamText(s);
        // /Length tells exactly the bytes written.
        EXPECT_EQ(w.dict->LookUp("Length")->GetNumberValue(), static_cast<double>(w.raw.size()));
        return w;
    }

    static bool HasKey(TqvPDDictionary* D, const char* Key) { return D && D->LookupRefObj(Key); }

    TFakeDoc doc;
    TFakeDoc reread;
};

} // namespace

TEST_F(PDStreamSave, UnchangedFilteredStreamKeepsItsBytes)
{
    // The declared length is wrong: the written /Length follows the data actually found.
    auto s = Load("<</Length 3/Filter/TestAdd/DecodeParms<</Add 2>>>>stream\nabcdef\nendstream");
    ASSERT_TRUE(s);
    Written w = Reload(Save(s.get()));
    ASSERT_TRUE(w.dict);
    EXPECT_EQ(w.raw, "abcdef");
    EXPECT_EQ(w.decoded, "cdefgh");
    EXPECT_TRUE(w.dict->LookUp("Filter")->IsName("TestAdd"));
    EXPECT_TRUE(HasKey(w.dict, "DecodeParms"));

    // An incremental save writes nothing for it and gives its number back.
    TqvPDXRef xref(nullptr, nullptr);
    auto again = Load("<</Length 6/Filter/TestAdd>>stream\nabcdef\nendstream");
    EXPECT_EQ(qvtest::SaveText(again.get(), true, &xref), "");
    EXPECT_EQ(xref.GetLastObjectNumber(), 0u);
    EXPECT_EQ(again->GetObjNumber(), 4u);
}

TEST_F(PDStreamSave, ChangedStreamsAreRecodedOrKeptWhole)
{
    const bool flate = TqvPDFilterManager::FindEncoder("FlateDecode") != nullptr;
    struct Case {
        std::string text;
        std::string raw;       // expected written bytes, empty: recoded
        std::string decoded;   // what reading the written stream gives
        const char* filter;    // expected /Filter name, nullptr: none, "=": as it was
        bool decodeParms;      // /DecodeParms and /DL still there
    } cases[] = {
        // Recoded: the parameters of the replaced filter go with it.
        {"<</Length 3/Filter[/TestAdd]/DecodeParms[<</Add 2>>]/DL 3>>stream\nabc\nendstream", "", "cde",
         flate ? "FlateDecode" : nullptr, false},
        {"<</Length 3>>stream\nabc\nendstream", "", "abc", flate ? "FlateDecode" : nullptr, false},
        // No /Length at all: the data found by the keyword is kept.
        {"<<>>stream\nxyz\nendstream", "", "xyz", flate ? "FlateDecode" : nullptr, false},
        // A chain ending in an image codec is written as it was, with its dictionary.
        {"<</Length 3/Filter[/TestAdd/TestImage]/DecodeParms[<</Add 1>> null]>>stream\nabc\nendstream", "abc",
         "bcd", "=", true},
        // Unknown filters keep their bytes too.
        {"<</Length 3/Filter/NoSuchDecode/DecodeParms<<>>>>stream\nabc\nendstream", "abc", "", "=", true},
        // XMP metadata is written decoded and without filters.
        {"<</Type/Metadata/Subtype/XML/Length 3/Filter/TestAdd/DL 3>>stream\nabc\nendstream", "bcd", "bcd",
         nullptr, false},
    };
    for (const auto& c : cases) {
        auto s = Load(c.text);
        ASSERT_TRUE(s) << c.text;
        s->Dict()->SetKeyValue("Changed", std::make_unique<TqvPDInteger>(1));
        Written w = Reload(Save(s.get()));
        ASSERT_TRUE(w.dict) << c.text;
        if (!c.raw.empty())
            EXPECT_EQ(w.raw, c.raw) << c.text;
        EXPECT_EQ(w.decoded, c.decoded) << c.text;
        TqvPDBaseObject* filter = w.dict->LookUp("Filter");
        if (!c.filter)
            EXPECT_FALSE(filter) << c.text;
        else if (std::string(c.filter) == "=")
            EXPECT_EQ(filter ? filter->GetType() : otNone, s->Dict()->LookUp("Filter")->GetType()) << c.text;
        else
            EXPECT_TRUE(filter && filter->IsName(c.filter)) << c.text;
        EXPECT_EQ(HasKey(w.dict, "DecodeParms"), c.decodeParms) << c.text;
        EXPECT_EQ(HasKey(w.dict, "DL"), c.decodeParms && HasKey(s->Dict(), "DL")) << c.text;
    }
}

// An encrypted image chain is decrypted before the save encrypts it again.
TEST_F(PDStreamSave, EncryptedChainIsDecryptedBeforeEncrypting)
{
    qvtest::ScopedXorDecrypter xor_;
    doc.Encrypted = true;
    const std::string plain = "JPEG-ish bytes";
    auto s = Load("<</Length 14/Filter[/TestAdd/TestImage]>>stream\n" + qvtest::XorBytes(plain, 4) + "\nendstream");
    ASSERT_TRUE(s);
    std::string shifted = plain;
    for (char& c : shifted)
        ++c;
    EXPECT_EQ(qvtest::StreamText(s.get()), shifted);
    Written w = Reload(Save(s.get()));
    ASSERT_TRUE(w.dict);
    EXPECT_EQ(TFakeDoc::Decrypt(w.raw), plain);
    EXPECT_TRUE(w.dict->LookUp("Filter")->IsArray());
}

TEST(PDStream, CloneAssignAndAccess)
{
    qvtest::RegisterTestFilters();
    TFakeDoc doc, other;
    auto obj = qvtest::ParserOver("<</Length 4/Filter/TA>>stream\nabcd\nendstream", &doc)->GetObject();
    ASSERT_TRUE(obj->IsStream());
    auto* s = static_cast<TqvPDStream*>(obj.get());
    EXPECT_TRUE(s->Isof("XObject") == false);
    EXPECT_EQ(s->ReadLine(6), std::string("bcde\0\0", 6));

    auto clone = s->Clone();
    EXPECT_EQ(static_cast<TqvPDStream*>(clone.get())->GetStream(), s->GetStream());
    EXPECT_NE(static_cast<TqvPDStream*>(clone.get())->GetDict(), s->GetDict());

    // A copy for another document shares nothing and still decodes.
    auto copy = s->AssignedCopy(&other);
    obj.reset();
    clone.reset();
    ASSERT_TRUE(copy->IsStream());
    EXPECT_EQ(qvtest::StreamText(copy.get()), "bcde");
    EXPECT_EQ(static_cast<TqvPDStream*>(copy.get())->Dict()->GetParentDoc(), &other);
}

// With /EncryptMetadata false an encrypted save leaves the XMP stream readable; every other
// stream, and metadata otherwise, is encrypted.
TEST(PDStream, EncryptedSaveKeepsClearMetadataPlain)
{
    struct TClearMetadataDoc : TFakeDoc {
        bool GetEncryptMetadataOnSave() override { return false; }
    };
    const std::string xmp = "<x:xmpmeta/>";
    const std::string metadata = "<</Type/Metadata/Subtype/XML/Length 12>>stream\n" + xmp + "\nendstream";
    const std::string other = "<</Length 12>>stream\n" + xmp + "\nendstream";
    struct Case {
        bool clearMetadata;
        const std::string& text;
        bool encrypted;
    } cases[] = {
        {true, metadata, false},
        {true, other, true},
        {false, metadata, true},
    };
    for (const auto& c : cases) {
        std::unique_ptr<TFakeDoc> doc = c.clearMetadata ? std::make_unique<TClearMetadataDoc>() : std::make_unique<TFakeDoc>();
        doc->Encrypted = true;
        auto obj = qvtest::ParserOver(c.text, doc.get())->GetObject("", 4, 0);
        ASSERT_TRUE(obj && obj->IsStream()) << c.text;
        obj->SetObjNumber(4);
        obj->SetGenNumber(0);
        TqvPDXRef xref(nullptr, nullptr);
        const std::string saved = qvtest::SaveText(obj.get(), false, &xref);
        const size_t start = saved.find("stream\r\n") + 8, end = saved.rfind("\r\nendstream");
        ASSERT_LT(start, end) << saved;
        const std::string data = saved.substr(start, end - start);
        if (c.encrypted) {
            ASSERT_FALSE(doc->Calls.empty()) << c.text;
            EXPECT_EQ(TFakeDoc::Decrypt(data), doc->Calls.back().Plain) << c.text;
            EXPECT_EQ(doc->Calls.back().ObjNum, 1u);
            if (&c.text == &metadata) // written decoded, then encrypted
                EXPECT_EQ(doc->Calls.back().Plain, xmp);
        } else {
            EXPECT_TRUE(doc->Calls.empty()) << c.text;
            EXPECT_EQ(data, xmp);
        }
    }
}

// A whole inflated stream read at once, whatever size its dictionary claims: every byte in order,
// at most the bound asked for, through a predictor too, and a claim far past the data leaves no
// idle room held behind the bytes.
TEST(PDStream, ReadAllOfInflatedDataWhateverSizeTheDictionaryClaims)
{
    // 3 MB that compress but are not one run, so every chunk boundary carries real bytes.
    Bytes plain(3 * 1024 * 1024 + 777);
    uint32_t x = 12345;
    for (auto& b : plain) {
        x = x * 1103515245u + 12345u;
        b = static_cast<uint8_t>((x >> 24) & 0x0f);
    }
    auto deflate = [](const Bytes& In) {
        uLongf n = compressBound(In.size());
        std::string out(n, '\0');
        EXPECT_EQ(compress2(reinterpret_cast<Bytef*>(out.data()), &n, In.data(), In.size(), 6), Z_OK);
        out.resize(n);
        return out;
    };
    const std::string packed = deflate(plain);
    const uint64_t size = plain.size();
    struct Case {
        std::string extra;  // more dictionary entries
        uint64_t max;
    } cases[] = {
        {"", UINT64_MAX},
        {"/Length1 " + std::to_string(size), UINT64_MAX},
        {"/Length1 1000", UINT64_MAX},
        {"/Length1 1099511627776", UINT64_MAX},
        {"/Length1 -5", UINT64_MAX},
        {"/Length1 " + std::to_string(size), size - 1},
        {"/Length1 1099511627776", 4097},
        {"", 1},
        {"", 0},
    };
    for (const Case& c : cases) {
        TFakeDoc doc;
        const std::string text = "<</Length " + std::to_string(packed.size()) + "/Filter/FlateDecode" + c.extra +
                                 ">>stream\n" + packed + "\nendstream";
        auto obj = qvtest::ParserOver(text, &doc)->GetObject();
        ASSERT_TRUE(obj && obj->IsStream()) << c.extra;
        const Bytes got = static_cast<TqvPDStream*>(obj.get())->ReadAll(c.max);
        const uint64_t want = std::min(size, c.max);
        ASSERT_EQ(got.size(), want) << c.extra << " max " << c.max;
        EXPECT_TRUE(std::equal(got.begin(), got.end(), plain.begin())) << c.extra << " max " << c.max;
        EXPECT_LE(got.capacity(), want + want / 8 + 64 * 1024) << c.extra << " max " << c.max;
    }

    // Rows of 100 bytes behind PNG tags: None rows pass as they are, Sub rows add the byte to their left.
    Bytes rows, tagged;
    for (int r = 0; r < 20000; ++r) {
        const uint8_t tag = r % 2;  // 0 None, 1 Sub
        tagged.push_back(tag);
        uint8_t left = 0;
        for (int i = 0; i < 100; ++i) {
            const uint8_t v = static_cast<uint8_t>(r * 7 + i * 3);
            rows.push_back(v);
            tagged.push_back(tag == 1 ? static_cast<uint8_t>(v - left) : v);
            left = v;
        }
    }
    const std::string packedRows = deflate(tagged);
    TFakeDoc doc;
    auto obj = qvtest::ParserOver("<</Length " + std::to_string(packedRows.size()) +
                                      "/Filter/FlateDecode/DecodeParms<</Predictor 12/Columns 100>>>>stream\n" +
                                      packedRows + "\nendstream",
                                  &doc)
                   ->GetObject();
    ASSERT_TRUE(obj && obj->IsStream());
    EXPECT_TRUE(static_cast<TqvPDStream*>(obj.get())->ReadAll() == rows);
}

// A stream without a filter read from a file takes the room its /Length gives and no more: the
// result holds no idle room beside its bytes.
TEST(PDStream, RawStreamFromAFileTakesItsLengthOfRoom)
{
    std::string data(4 * 1024 * 1024 + 321, '\0');
    for (size_t i = 0; i < data.size(); ++i)
        data[i] = static_cast<char>(i * 7 + i / 4096);
    for (const std::string filter : {"", "/Filter[]"}) {
        const std::string text =
            "<</Length " + std::to_string(data.size()) + filter + ">>stream\n" + data + "\nendstream";
        const std::string path = qvtest::TempFile("raw-stream.bin", text);
        TFileStream file(path, TFileMode::fmOpenRead);
        TFakeDoc doc;
        TqvPDParser parser(&doc, new TqvPDLexer(new TqvFileStream(&file, 0, text.size(), true), true), true);
        auto obj = parser.GetObject();
        ASSERT_TRUE(obj && obj->IsStream()) << filter;
        const Bytes got = static_cast<TqvPDStream*>(obj.get())->ReadAll();
        ASSERT_EQ(got.size(), data.size()) << filter;
        EXPECT_TRUE(got == Bytes(data.begin(), data.end())) << filter;
        EXPECT_LE(got.capacity(), got.size() + 64 * 1024) << filter;
    }
}
