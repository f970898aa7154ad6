#include <gtest/gtest.h>

#include "core/PDArray.h"
#include "core/PDCommand.h"
#include "core/PDDictionary.h"
#include "core/PDIndirectRef.h"
#include "core/PDInteger.h"
#include "core/PDName.h"
#include "core/PDStream.h"
#include "core/PDString.h"
#include "filters/EncryptionSettings.h"
#include "filters/PDFilterManager.h"
#include "support/PDObjectsSupport.h"
#include "support/ParserSupport.h"

using namespace qv;
using qvtest::ParserOver;
using qvtest::TFakeDoc;

namespace {

TqvPDDictionary* AsDict(const std::unique_ptr<TqvPDBaseObject>& O)
{
    return O && O->IsDict() ? static_cast<TqvPDDictionary*>(O.get()) : nullptr;
}

TqvPDStream* AsStream(const std::unique_ptr<TqvPDBaseObject>& O)
{
    return O && O->IsStream() ? static_cast<TqvPDStream*>(O.get()) : nullptr;
}

int64_t IntOf(TqvPDBaseObject* O)
{
    return O && O->IsInteger() ? static_cast<TqvPDInteger*>(O)->GetValue() : -999;
}

// The undecoded window of a stream object, read through its own window stream.
std::string Window(TqvPDStream* S)
{
    TqvStream* base = S->GetStream()->GetBaseStream();
    base->Reset();
    Bytes b = ReadStreamBytes(base);
    return std::string(b.begin(), b.end());
}

} // namespace

TEST(PDParser, ReferencesAndIntegers)
{
    auto ref = ParserOver("12 0 R")->GetObject();
    ASSERT_TRUE(ref->IsIndirectRef());
    EXPECT_EQ(ref->GetObjNumber(), 12u);
    EXPECT_EQ(ref->GetGenNumber(), 0u);

    auto p = ParserOver("12 0");
    EXPECT_EQ(IntOf(p->GetObject().get()), 12);
    EXPECT_EQ(IntOf(p->GetObject().get()), 0);
    auto q = ParserOver("12 R");
    EXPECT_EQ(IntOf(q->GetObject().get()), 12);
    EXPECT_TRUE(q->GetObject()->IsCommand("R"));

    // A reference with numbers no object can have is null, and its tokens are used up.
    auto r = ParserOver("7 -1 R 4294967295 0 R");
    EXPECT_TRUE(r->GetObject()->IsNull());
    EXPECT_TRUE(r->GetObject()->IsNull());
    for (int i = 0; i < 3; ++i)
        EXPECT_TRUE(r->GetObject()->IsEOF());
}

TEST(PDParser, ArraysAndDictionaries)
{
    auto p = ParserOver("[1 2 [3] /A] << 5 /A 1 /A 2 >> << /A 1 /B >> /C [1 2");
    auto array = p->GetObject();
    ASSERT_TRUE(array->IsArray());
    EXPECT_EQ(static_cast<TqvPDArray*>(array.get())->GetLength(), 4);

    auto skipped = p->GetObject();
    ASSERT_TRUE(AsDict(skipped));
    EXPECT_EQ(AsDict(skipped)->GetLength(), 2); // the 5 is skipped, a repeated key is a second entry
    EXPECT_EQ(IntOf(AsDict(skipped)->LookUp("A")), 2);

    // A key without a value before ">>" is null and the dictionary ends there.
    auto missing = p->GetObject();
    ASSERT_TRUE(AsDict(missing));
    EXPECT_EQ(AsDict(missing)->GetLength(), 2);
    EXPECT_TRUE(AsDict(missing)->LookUp("B")->IsNull());
    EXPECT_TRUE(p->GetObject()->IsName("C"));

    auto open = p->GetObject();
    ASSERT_TRUE(open->IsArray());
    EXPECT_EQ(static_cast<TqvPDArray*>(open.get())->GetLength(), 2);
    EXPECT_TRUE(p->GetObject()->IsEOF());
}

// The lexer hands out again the tokens its reader is done with (keys, delimiters, the numbers of a
// reference): values read before stay as read while later objects are parsed, and a name reused
// for another is decoded as a new one is.
TEST(PDParser, ReusedTokensLeaveEveryValueAsRead)
{
    std::string text;
    for (int round = 0; round < 2; ++round) {
        text += "<<";
        for (int i = 0; i < 30; ++i) {
            const std::string n = std::to_string(round * 100 + i);
            text += " /K#5F" + n + " /V#20" + n + " /I#5F" + n + " " + n + " /R" + n + " " + n + " 0 R /A" + n + " [/a#5F" +
                    n + " " + n + "]";
        }
        text += " >>";
    }
    auto p = ParserOver(text);
    auto first = p->GetObject();
    auto second = p->GetObject();
    EXPECT_TRUE(p->GetObject()->IsEOF());
    for (int round = 0; round < 2; ++round) {
        TqvPDDictionary* dict = AsDict(round == 0 ? first : second);
        ASSERT_TRUE(dict);
        ASSERT_EQ(dict->GetLength(), 120);
        for (int i = 0; i < 30; ++i) {
            const int value = round * 100 + i;
            const std::string n = std::to_string(value);
            TqvPDBaseObject* name = dict->LookupRefObj("K_" + n);
            ASSERT_TRUE(name && name->IsName()) << n;
            EXPECT_EQ(static_cast<TqvPDName*>(name)->GetValue(), "V " + n);
            EXPECT_EQ(IntOf(dict->LookupRefObj("I_" + n)), value);
            TqvPDBaseObject* ref = dict->LookupRefObj("R" + n);
            ASSERT_TRUE(ref && ref->IsIndirectRef()) << n;
            EXPECT_EQ(ref->GetObjNumber(), uint32_t(value));
            auto* array = static_cast<TqvPDArray*>(dict->LookupRefObj("A" + n));
            ASSERT_TRUE(array && array->IsArray() && array->GetLength() == 2) << n;
            EXPECT_TRUE(array->GetRefObj(0)->IsName("a_" + n));
            EXPECT_EQ(IntOf(array->GetRefObj(1)), value);
        }
    }
}

// A damaged number (a second decimal point, letters glued to it) gives its dictionary key no
// value and the entries after it are read; in an array it keeps its place as no value. Other
// errors still end a dictionary.
TEST(PDParser, DamagedNumbersReadAsNoValue)
{
    auto p = ParserOver("<< /A 1.2.3 /B 2 /C [0 1.2.3 4] >> << /A } /B 2 >>");
    auto dict = p->GetObject();
    ASSERT_TRUE(AsDict(dict));
    EXPECT_EQ(AsDict(dict)->GetLength(), 2);
    EXPECT_EQ(AsDict(dict)->LookUp("A"), nullptr);
    EXPECT_EQ(IntOf(AsDict(dict)->LookUp("B")), 2);
    auto* array = static_cast<TqvPDArray*>(AsDict(dict)->LookUp("C"));
    ASSERT_TRUE(array && array->IsArray());
    ASSERT_EQ(array->GetLength(), 3);
    EXPECT_TRUE(array->Get(1)->IsError());
    EXPECT_EQ(IntOf(array->Get(2)), 4);

    auto broken = p->GetObject();
    ASSERT_TRUE(AsDict(broken));
    EXPECT_EQ(AsDict(broken)->GetLength(), 0);

    // "0Rx" is no generation and keyword: the 4 before it stands alone; "0R" is, as stored files
    // write references.
    auto glued = ParserOver("<< /Rotate 90x /Contents 4 0Rx /Type /Page /MediaBox [0 0 200 100x] /Parent 2 0R >>")->GetObject();
    ASSERT_TRUE(AsDict(glued));
    EXPECT_EQ(AsDict(glued)->LookUp("Rotate"), nullptr);
    EXPECT_EQ(IntOf(AsDict(glued)->LookUp("Contents")), 4);
    const TqvPDBaseObject* parent = AsDict(glued)->LookupRefObj("Parent");
    ASSERT_TRUE(parent && parent->IsIndirectRef());
    EXPECT_EQ(parent->GetObjNumber(), 2u);
    EXPECT_TRUE(AsDict(glued)->LookUp("Type")->IsName("Page"));
    auto* box = static_cast<TqvPDArray*>(AsDict(glued)->LookUp("MediaBox"));
    ASSERT_TRUE(box && box->IsArray());
    ASSERT_EQ(box->GetLength(), 4);
    EXPECT_TRUE(box->Get(3)->IsError());
}

// An unterminated array or dictionary ends at `endobj`, which the next read still sees, so a
// damaged object never makes a fetch read on through the rest of the file.
TEST(PDParser, UnterminatedContainersEndAtEndobj)
{
    auto p = ParserOver("[1 2 endobj << /A [3 /B endobj << /K 1 endobj 7");
    auto array = p->GetObject();
    ASSERT_TRUE(array->IsArray());
    EXPECT_EQ(static_cast<TqvPDArray*>(array.get())->GetLength(), 2);
    EXPECT_TRUE(p->GetObject()->IsCommand("endobj"));

    auto dict = p->GetObject();
    ASSERT_TRUE(AsDict(dict));
    ASSERT_TRUE(AsDict(dict)->LookUp("A") && AsDict(dict)->LookUp("A")->IsArray());
    EXPECT_EQ(static_cast<TqvPDArray*>(AsDict(dict)->LookUp("A"))->GetLength(), 2);
    EXPECT_TRUE(p->GetObject()->IsCommand("endobj"));

    auto last = p->GetObject();
    ASSERT_TRUE(AsDict(last));
    EXPECT_EQ(IntOf(AsDict(last)->LookUp("K")), 1);
    EXPECT_TRUE(p->GetObject()->IsCommand("endobj"));
    EXPECT_TRUE(p->GetObject()->IsInteger());
}

// Nesting beyond the limit gives an error object at once, without using the machine stack.
TEST(PDParser, DeepNestingGivesAnError)
{
    const int depth = 200000;
    auto p = ParserOver(std::string(depth, '[') + std::string(depth, ']') + " 42");
    auto deep = p->GetObject();
    ASSERT_TRUE(deep->IsArray());
    EXPECT_TRUE(p->GetObject()->IsInteger());

    std::string dicts;
    for (int i = 0; i < 5000; ++i)
        dicts += "<</a ";
    dicts += "1";
    for (int i = 0; i < 5000; ++i)
        dicts += ">>";
    auto q = ParserOver(dicts + " /after");
    auto nested = q->GetObject();
    ASSERT_TRUE(nested->IsDict());
    TqvPDBaseObject* inner = nested.get();
    int levels = 0;
    while (inner && inner->IsDict()) {
        inner = static_cast<TqvPDDictionary*>(inner)->LookUp("a");
        ++levels;
    }
    EXPECT_EQ(levels, TqvPDParser::kMaxNesting);
    ASSERT_TRUE(inner);
    EXPECT_TRUE(inner->IsError());
    EXPECT_TRUE(q->GetObject()->IsName("after"));
}

// The declared length counts only when "endstream" follows it; otherwise the keyword decides.
TEST(PDParser, StreamWindows)
{
    const std::string data = "0123456789";
    struct Case {
        std::string length;
        std::string eol;
        std::string expect;
    } cases[] = {
        {"/Length 10", "\r\n", data},
        {"/Length 8", "\r\n", data},
        {"/Length 40", "\n", data},
        {"/Length -5", "\r", data},
        {"/Length 999999", "\r\n", data},
        {"/Length (x)", "\n", data},
        {"", "\r\n", data},
        // Only the line end before the keyword is not data.
        {"/Length 0", " \n", data + " "},
    };
    for (const auto& c : cases) {
        auto p = ParserOver("<< " + c.length + " >>\nstream\r\n" + data + c.eol + "endstream\nendobj 7");
        auto s = p->GetObject();
        ASSERT_TRUE(AsStream(s)) << c.length;
        EXPECT_EQ(Window(AsStream(s)), c.expect) << c.length;
        EXPECT_EQ(qvtest::StreamText(s.get()), c.expect) << c.length;
        EXPECT_TRUE(p->GetObject()->IsCommand("endobj")) << c.length;
        EXPECT_EQ(IntOf(p->GetObject().get()), 7) << c.length;
    }
    // An exact length keeps data that ends in a line end or contains the keyword's letters.
    auto exact = ParserOver("<</Length 13>>stream\nab\nendstreamx\r\nendstream");
    auto s = exact->GetObject();
    ASSERT_TRUE(AsStream(s));
    EXPECT_EQ(Window(AsStream(s)), "ab\nendstreamx");
    EXPECT_TRUE(exact->GetObject()->IsEOF());

    // Without "endstream" the data runs to the end.
    auto unterminated = ParserOver("<</Length 50>>stream\nabc def");
    auto u = unterminated->GetObject();
    ASSERT_TRUE(AsStream(u));
    EXPECT_EQ(Window(AsStream(u)), "abc def");
}

TEST(PDParser, IndirectLengths)
{
    TFakeDoc doc;
    doc.Put(std::make_unique<TqvPDInteger>(3, TqvObjNum(5), TqvGenNum(0)));
    auto p = ParserOver("<</Length 5 0 R>>stream\nabc\nendstream", &doc);
    auto s = p->GetObject("", 4, 0);
    ASSERT_TRUE(AsStream(s));
    EXPECT_EQ(Window(AsStream(s)), "abc");

    // A length that is the stream itself is not fetched while the stream is being read.
    doc.Lookups = 0;
    TqvPDFetchGuard reading(&doc, 4);
    auto self = ParserOver("<</Length 4 0 R>>stream\nabcd\nendstream", &doc)->GetObject("", 4, 0);
    ASSERT_TRUE(AsStream(self));
    EXPECT_EQ(Window(AsStream(self)), "abcd");
    EXPECT_EQ(doc.Lookups, 0);
}

TEST(PDParser, FetchGuardRefusesReentryAndDeepNesting)
{
    TFakeDoc a, b;
    TqvPDFetchGuard outer(&a, 1);
    ASSERT_TRUE(outer.Entered());
    {
        TqvPDFetchGuard again(&a, 1);
        EXPECT_FALSE(again.Entered());
        TqvPDFetchGuard other(&b, 1);
        EXPECT_TRUE(other.Entered());
    }
    EXPECT_TRUE(TqvPDFetchGuard::IsBeingFetched(&a, 1));
    EXPECT_FALSE(TqvPDFetchGuard::IsBeingFetched(&b, 1));
    std::vector<std::unique_ptr<TqvPDFetchGuard>> chain;
    for (uint32_t n = 2; n < 100; ++n)
        chain.push_back(std::make_unique<TqvPDFetchGuard>(&a, n));
    EXPECT_TRUE(chain[TqvPDFetchGuard::kMaxNesting - 2]->Entered());
    EXPECT_FALSE(chain[TqvPDFetchGuard::kMaxNesting - 1]->Entered());
}

TEST(PDParser, StreamsNotAllowed)
{
    auto p = ParserOver("<< /Length 3 >>\nstream\nabc\nendstream", nullptr, false);
    EXPECT_TRUE(p->GetObject()->IsDict());
    EXPECT_TRUE(p->GetObject()->IsCommand("stream"));
}

// Inline image data is never tokenized: the caller reads it from the stream after "ID".
TEST(PDParser, InlineImageDataIsNotTokenized)
{
    const std::string image = std::string("> ( \x00 <<[", 8) + "\xff";
    auto p = ParserOver("q BI /W 9 /H 1 /CS /G ID " + image + " EI Q", nullptr, false);
    std::vector<std::string> before;
    for (;;) {
        auto t = p->GetObject();
        if (t->IsCommand("ID"))
            break;
        ASSERT_FALSE(t->IsEOF());
        ASSERT_FALSE(t->IsError());
        before.push_back(t->GetTypeName());
    }
    EXPECT_EQ(before.size(), 8u);
    TqvStream* s = p->GetStream();
    std::string got;
    for (size_t i = 0; i < image.size(); ++i)
        got += static_cast<char>(s->GetChar());
    EXPECT_EQ(got, image);
    EXPECT_TRUE(p->GetObject()->IsCommand("EI"));
    EXPECT_TRUE(p->GetObject()->IsCommand("Q"));
    EXPECT_TRUE(p->GetObject()->IsEOF());
}

TEST(PDParser, EncryptedStringsAndStreams)
{
    qvtest::ScopedXorDecrypter xor_;
    TFakeDoc doc;
    doc.Encrypted = true;
    const std::string secret = "\xFE\xFF secret";
    const std::string cipher = qvtest::XorBytes(secret, 9);
    std::string hex;
    for (unsigned char c : cipher) {
        char buf[3];
        std::snprintf(buf, sizeof buf, "%02X", c);
        hex += buf;
    }
    // Without a key the strings stay as they are.
    auto plain = ParserOver("<" + hex + ">", &doc)->GetObject();
    ASSERT_TRUE(plain->IsString());
    EXPECT_EQ(static_cast<TqvPDString*>(plain.get())->GetString(), hex);

    // Hex ciphertext is decoded byte for byte, even when it starts like UTF-16 text.
    for (const std::string& text : {"<" + hex + ">", "[(" + cipher + ")]"}) {
        auto obj = ParserOver(text, &doc)->GetObject("Crpt", 9, 0);
        TqvPDBaseObject* s = obj->IsArray() ? static_cast<TqvPDArray*>(obj.get())->Get(0) : obj.get();
        ASSERT_TRUE(s && s->IsString()) << text;
        EXPECT_EQ(static_cast<TqvPDString*>(s)->GetString(), secret) << text;
        EXPECT_FALSE(static_cast<TqvPDString*>(s)->IsHexString());
    }

    struct Case {
        std::string dict;
        bool decrypted;
        std::vector<TqvCryptTarget> targets;
    } cases[] = {
        {"<</Length 8>>", true, {TqvCryptTarget::ctStream}},
        {"<</Type/Metadata/Length 8>>", true, {TqvCryptTarget::ctMetadata}},
        {"<</Type/XRef/Length 8>>", false, {}},
        {"<</Filter/Crypt/Length 8>>", false, {}},
        {"<</Filter[/Crypt]/DecodeParms[<</Name/Identity>>]/Length 8>>", false, {}},
        {"<</Filter/Crypt/DecodeParms<</Name/StdCF>>/Length 8>>", true, {TqvCryptTarget::ctStream}},
    };
    for (const auto& c : cases) {
        qvtest::ScopedXorDecrypter::Targets().clear();
        const std::string body = qvtest::XorBytes("contents", 3);
        auto obj = ParserOver(c.dict + "stream\n" + body + "\nendstream", &doc)->GetObject("Crpt", 3, 0);
        ASSERT_TRUE(AsStream(obj)) << c.dict;
        EXPECT_EQ(qvtest::StreamText(obj.get()), c.decrypted ? "contents" : body) << c.dict;
        EXPECT_EQ(qvtest::ScopedXorDecrypter::Targets(), c.targets) << c.dict;
    }
}

// When the decrypter cannot be made (a key that fails its check), encrypted strings and streams
// read as nothing, never as their ciphertext; data the handler leaves plain keeps its bytes.
TEST(PDParser, CiphertextThatCannotBeDecryptedReadsAsNothing)
{
    struct TSettingsDoc : TFakeDoc {
        TqvEncryptionSettings Settings;
        TqvEncryptionSettings* GetEncryptSettings() override { return &Settings; }
    };
    struct TNoDecrypter {
        TqvDecryptFactory Previous = TqvPDFilterManager::RegisterDecrypter(
            [](TqvStream*, TqvPDObjectDoc*, uint32_t, uint32_t, TqvCryptTarget) -> TqvStream* { return nullptr; });
        ~TNoDecrypter() { TqvPDFilterManager::RegisterDecrypter(Previous); }
    } none;
    const std::string cipher = "\x8F\x12\xC4secret";
    struct Case {
        bool Strings, Streams;
    } cases[] = {{true, true}, {false, false}};
    for (const Case& c : cases) {
        TSettingsDoc doc;
        doc.Encrypted = true;
        doc.Settings.SetEncryptStrings(c.Strings);
        doc.Settings.SetEncryptStreams(c.Streams);
        auto text = ParserOver("(" + cipher + ")", &doc)->GetObject("Crpt", 3, 0);
        ASSERT_TRUE(text && text->IsString());
        EXPECT_EQ(static_cast<TqvPDString*>(text.get())->GetString(), c.Strings ? "" : cipher) << c.Strings;
        auto stream = ParserOver("<</Length 9>>stream\n" + cipher + "\nendstream", &doc)->GetObject("Crpt", 3, 0);
        ASSERT_TRUE(stream && stream->IsStream());
        EXPECT_EQ(qvtest::StreamText(stream.get()), c.Streams ? "" : cipher) << c.Streams;
    }
}
