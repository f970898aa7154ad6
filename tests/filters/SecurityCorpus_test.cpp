// The encrypted corpus files against qpdf: parameters from qpdf's view of /Encrypt and /ID,
// passwords from the manifest, file keys from --show-encryption-key, and decrypted strings and
// streams compared with what qpdf decrypts.
#include <gtest/gtest.h>

#include <map>
#include <sstream>

#include "core/MemoryStream.h"
#include "core/PDModelException.h"
#include "filters/CryptStream.h"
#include "filters/Decrypt.h"
#include "support/CryptTestSupport.h"
#include "support/TestSupport.h"

using namespace qv;
using qvtest::PdfValue;
using qvtest::ToHex;

namespace {

struct CorpusCase {
    std::string file;
    std::string userPassword;
};

// GoogleTest finds this overload by argument-dependent lookup, so failures name the corpus file
// instead of dumping the bytes of the struct.
void PrintTo(const CorpusCase& c, std::ostream* os)
{
    *os << c.file;
}

// rfind with start position 0 can match at the start of the string alone, so this is a prefix
// test. With no matching rows the list is empty and no tests are generated.
std::vector<CorpusCase> EncryptedFiles()
{
    std::vector<CorpusCase> out;
    for (const auto& row : qvtest::ReadManifest())
        if (row.file.rfind("encrypted/", 0) == 0)
            out.push_back({row.file, row.password});
    return out;
}

std::string Quote(const std::string& s)
{
    // The shell allows no escape inside single quotes, so a quote in the text closes the string,
    // adds an escaped quote and opens it again: a'b becomes 'a'\''b'.
    std::string q = "'";
    for (char c : s)
        q += c == '\'' ? std::string("'\\''") : std::string(1, c);
    return q + "'";
}

// The owner password is fixed, so a corpus file has to be encrypted with "owner" as its owner
// password. The exit status and error output are dropped; a failed call shows up later as text
// that does not parse or compare. Only the path is quoted, so args must be plain options and
// numbers.
std::string Qpdf(const std::string& args, const std::string& path)
{
    std::string out;
    qvtest::RunCommand("qpdf --password=owner " + args + " " + Quote(path) + " 2>/dev/null", &out);
    return out;
}

PdfValue ParseText(const std::string& text)
{
    PdfValue v;
    size_t pos = 0;
    qvtest::ParsePdfValue(text, pos, v);
    return v;
}

// A missing entry and one that is not a number both give the fallback, so a caller that must tell
// them from a real 0 passes another value, as the stream length code does with -1.
int64_t Int(const PdfValue* v, int64_t fallback = 0)
{
    return v && v->kind == PdfValue::Number ? static_cast<int64_t>(v->number) : fallback;
}

std::string NameOf(const PdfValue* v)
{
    return v && v->kind == PdfValue::Name ? v->text : std::string();
}

Bytes BytesOf(const PdfValue* v)
{
    return v && v->kind == PdfValue::String ? Bytes(v->text.begin(), v->text.end()) : Bytes();
}

// What the file layer will hand over: the dictionary's entries and the first /ID string.
TqvEncryptDictionaryValues ValuesOf(const PdfValue& enc, const PdfValue& trailer)
{
    TqvEncryptDictionaryValues v;
    v.Filter = NameOf(enc.Get("Filter"));
    v.V = Int(enc.Get("V"));
    v.R = Int(enc.Get("R"));
    // Set only when the key exists, so that the settings can tell an absent /Length from a number.
    // The crypt filter lengths below follow the same rule.
    if (enc.Get("Length"))
        v.Length = Int(enc.Get("Length"));
    if (const PdfValue* cf = enc.Get("CF"))
        for (size_t i = 0; i < cf->keys.size(); ++i) {
            const PdfValue& filter = cf->values[i];
            TqvEncryptDictionaryValues::CryptFilter f{cf->keys[i], NameOf(filter.Get("CFM")), std::nullopt};
            if (filter.Get("Length"))
                f.Length = Int(filter.Get("Length"));
            v.CF.push_back(f);
        }
    v.StmF = NameOf(enc.Get("StmF"));
    v.StrF = NameOf(enc.Get("StrF"));
    v.O = BytesOf(enc.Get("O"));
    v.U = BytesOf(enc.Get("U"));
    // Kept in 64 bits because /P may be written signed or unsigned: -4 and 4294967292 are the same
    // permissions. The test narrows it to 32 bits before comparing.
    v.P = Int(enc.Get("P"));
    if (const PdfValue* em = enc.Get("EncryptMetadata"); em && em->kind == PdfValue::Bool)
        v.EncryptMetadata = em->boolean;
    if (const PdfValue* id = trailer.Get("ID"); id && id->kind == PdfValue::Array && !id->items.empty())
        v.ID0 = BytesOf(&id->items[0]);
    return v;
}

// One encrypted string or stream: its raw bytes from the file and what qpdf decrypts.
struct Sample {
    int obj = 0;
    int gen = 0;
    bool stream = false;
    Bytes raw;
    Bytes plain;
};

// All string values inside an object by their path of keys and indexes (qpdf sorts keys).
void Strings(const PdfValue& v, const std::string& path, std::map<std::string, const PdfValue*>& out)
{
    // The path makes the same string findable in the raw and the decrypted object: in << /A [(x)
    // << /B (y) >>] >> the keys are "/A[0]" and "/A[1]/B". The map points into v, so v must
    // outlive it.
    if (v.kind == PdfValue::String)
        out[path] = &v;
    for (size_t i = 0; i < v.items.size(); ++i)
        Strings(v.items[i], path + "[" + std::to_string(i) + "]", out);
    for (size_t i = 0; i < v.keys.size(); ++i)
        Strings(v.values[i], path + "/" + v.keys[i], out);
}

// Up to two stream objects and two objects with strings among the objects at top level of the
// file (strings inside object streams are not encrypted on their own).
std::vector<Sample> Samples(const std::string& path, const Bytes& file, int encryptObj)
{
    std::vector<Sample> out;
    // The whole file as text, so that parser positions are file offsets and can be used on both
    // copies.
    std::string fileText(file.begin(), file.end());
    std::istringstream xref(Qpdf("--show-xref", path));
    std::string line;
    int streams = 0, strings = 0;
    while (std::getline(xref, line) && (streams < 2 || strings < 2)) {
        int obj = 0, gen = 0;
        long long offset = 0;
        // "7/0: uncompressed; offset = 1234" converts three numbers. The line of an object held in
        // an object stream stops matching after two and is skipped.
        if (std::sscanf(line.c_str(), "%d/%d: uncompressed; offset = %lld", &obj, &gen, &offset) != 3)
            continue;
        // The strings of the encryption dictionary itself are stored in clear, so decrypting them
        // would give a false mismatch.
        if (obj == encryptObj || offset <= 0 || static_cast<size_t>(offset) >= file.size())
            continue;
        size_t pos = static_cast<size_t>(offset);
        PdfValue head[3];
        for (auto& h : head)
            qvtest::ParsePdfValue(fileText, pos, h);
        PdfValue body;
        if (head[2].kind != PdfValue::Keyword || head[2].text != "obj" || !qvtest::ParsePdfValue(fileText, pos, body))
            continue;
        // The next keyword is read through a copy of the position, because the search for the
        // stream data below has to start right behind the dictionary.
        size_t after = pos;
        PdfValue keyword;
        qvtest::ParsePdfValue(fileText, after, keyword);
        bool isStream = keyword.kind == PdfValue::Keyword && keyword.text == "stream";
        if (isStream) {
            // Cross-reference streams are never encrypted, metadata streams not always.
            std::string type = NameOf(body.Get("Type"));
            if (streams >= 2 || type == "XRef" || type == "Metadata")
                continue;
            // The data begins after the six letters of the keyword and its line end, which is CR
            // LF or LF. Starting the search at pos keeps it from matching the word inside the
            // dictionary.
            size_t data = fileText.find("stream", pos) + 6;
            if (fileText[data] == '\r')
                ++data;
            if (fileText[data] == '\n')
                ++data;
            const PdfValue* len = body.Get("Length");
            int64_t n = Int(len, -1);
            // The length may be an object of its own, which qpdf then resolves. If that gives no
            // number, n is -1 and the object is passed over.
            if (len && len->kind == PdfValue::Ref) {
                PdfValue resolved = ParseText(Qpdf("--show-object=" + std::to_string(len->objNum), path));
                n = Int(&resolved, -1);
            }
            if (n < 0 || data + static_cast<size_t>(n) > file.size())
                continue;
            Sample s{obj, gen, true, Bytes(file.begin() + data, file.begin() + data + n), {}};
            // qpdf decrypts here but leaves filters such as Flate in place, which is the form the
            // crypt stream has to produce.
            std::string plain = Qpdf("--show-object=" + std::to_string(obj) + " --raw-stream-data", path);
            s.plain.assign(plain.begin(), plain.end());
            out.push_back(s);
            ++streams;
        } else {
            std::map<std::string, const PdfValue*> raw, plain;
            Strings(body, "", raw);
            if (raw.empty() || strings >= 2)
                continue;
            // Must stay alive until the loop below ends, since plain holds pointers into it. One
            // object can add several samples, while the counter goes up once per object.
            PdfValue decrypted = ParseText(Qpdf("--show-object=" + std::to_string(obj), path));
            Strings(decrypted, "", plain);
            for (const auto& [where, value] : raw)
                if (plain.count(where))
                    out.push_back({obj, gen, false, BytesOf(value), BytesOf(plain[where])});
            ++strings;
        }
    }
    return out;
}

struct Oracle {
    PdfValue encrypt;
    PdfValue trailer;
    std::string fileKeyHex;
    int encryptObj = -1;
    std::vector<Sample> samples;
};

// /Encrypt may be a reference or a direct dictionary. In the direct case encryptObj stays -1,
// which matches no object number. Without /Encrypt the dictionary stays empty and the test stops
// at its check of the kind.
Oracle AskQpdf(const std::string& path)
{
    Oracle o;
    o.trailer = ParseText(Qpdf("--show-object=trailer", path));
    const PdfValue* enc = o.trailer.Get("Encrypt");
    if (enc && enc->kind == PdfValue::Ref) {
        o.encryptObj = enc->objNum;
        o.encrypt = ParseText(Qpdf("--show-object=" + std::to_string(enc->objNum), path));
    } else if (enc) {
        o.encrypt = *enc;
    }
    std::string info = Qpdf("--show-encryption-key --show-encryption", path);
    // The label is 17 characters long, so the key is what lies between it and the line end: for a
    // 5-byte key, ten hex digits.
    size_t k = info.find("Encryption key = ");
    if (k != std::string::npos)
        o.fileKeyHex = info.substr(k + 17, info.find('\n', k) - k - 17);
    return o;
}

Bytes Decrypt(TqvEncryptionSettings& doc, const AnsiString& password, const Sample& s)
{
    TqvMemoryStream* raw = new TqvMemoryStream(new TMemoryStream(s.raw), 0, s.raw.size(), false, true);
    TqvCryptStream cs(raw, "", &doc, cryptRC4, 0, s.obj, s.gen);
    // Hands raw over to the crypt stream, which frees it on every way out, the early return for a
    // rejected password included.
    cs.SetStreamOwned(true);
    TqvEncryptionSettings user;
    if (!cs.CheckPassword(user, password))
        return {};
    cs.Reset();
    Bytes out;
    for (int c = cs.GetChar(); c >= 0; c = cs.GetChar())
        out.push_back(static_cast<uint8_t>(c));
    return out;
}

class SecurityCorpus : public ::testing::TestWithParam<CorpusCase> {};

} // namespace

TEST_P(SecurityCorpus, MatchesQpdf)
{
    QV_REQUIRE_CORPUS();
    ASSERT_TRUE(qvtest::RequireTool("qpdf"));
    const CorpusCase& c = GetParam();
    std::string path = qvtest::CorpusFile(c.file);
    Oracle o = AskQpdf(path);
    ASSERT_EQ(o.encrypt.kind, PdfValue::Dict) << "no /Encrypt seen by qpdf";
    TqvEncryptDictionaryValues values = ValuesOf(o.encrypt, o.trailer);

    TqvEncryptionSettings doc;
    // Revisions 5 and 6 use AES-256. For them the refusal is the whole expected result, as there
    // are no settings to check passwords with.
    if (values.R >= 5) {
        EXPECT_THROW(doc.SetFromDictionary(values), PDModelException::ExUnsupportedEncryption);
        return;
    }
    doc.SetFromDictionary(values);

    struct Attempt {
        std::string password;
        bool accepted;
        bool owner;
    };
    // The manifest's user password must differ from "owner": the same password could not pass both
    // as user and as owner.
    const Attempt attempts[] = {
        {c.userPassword, true, false},
        {"owner", true, true},
        {"not the password", false, false},
    };
    for (const auto& a : attempts) {
        SCOPED_TRACE("password '" + a.password + "'");
        TqvEncryptionSettings user;
        TqvCryptStream cs(nullptr, "", &doc, cryptRC4, 0, 0, 0);
        ASSERT_EQ(cs.CheckPassword(user, a.password), a.accepted);
        if (!a.accepted)
            continue;
        auto* d = static_cast<TqvDecrypt*>(cs.GetDecoder());
        EXPECT_EQ(d->GetIsOwner(), a.owner);
        EXPECT_EQ(user.GetIsOwner(), a.owner);
        // qpdf got its key through the owner password, so the user attempt also proves that both
        // passwords lead to one file key.
        EXPECT_EQ(ToHex(d->GetFileKey()), o.fileKeyHex);
        ASSERT_TRUE(user.GetDocumentKeys().has_value());
        EXPECT_EQ(user.GetDocumentKeys()->Permission, static_cast<int32_t>(values.P));
    }

    Bytes file = qvtest::ReadFileBytes(path);
    std::vector<Sample> samples = Samples(path, file, o.encryptObj);
    int streams = 0, strings = 0;
    for (const Sample& s : samples) {
        (s.stream ? streams : strings)++;
        EXPECT_EQ(ToHex(Decrypt(doc, c.userPassword, s)), ToHex(s.plain)) << (s.stream ? "stream " : "string in ") << s.obj;
    }
    // Strings are not required, because a file may keep its strings inside object streams, where
    // Samples does not look.
    EXPECT_GT(streams, 0) << "no stream samples found";
    RecordProperty("samples", static_cast<int>(samples.size()));
}

INSTANTIATE_TEST_SUITE_P(Encrypted, SecurityCorpus, ::testing::ValuesIn(EncryptedFiles()),
                         [](const ::testing::TestParamInfo<CorpusCase>& info) {
                             // Drops the ten characters of "encrypted/" and replaces what
                             // GoogleTest does not accept in a test name: "encrypted/aes-128.pdf"
                             // gives "aes_128_pdf". Names that differ only in such characters
                             // would collide.
                             std::string name = info.param.file.substr(10);
                             for (char& ch : name)
                                 if (!isalnum(static_cast<unsigned char>(ch)))
                                     ch = '_';
                             return name;
                         });
// An empty parameter list would otherwise count as a failure, for instance when the manifest has
// no encrypted files.
GTEST_ALLOW_UNINSTANTIATED_PARAMETERIZED_TEST(SecurityCorpus);
