// Signed saves: the placeholder the signature field leaves is filled with the signature dictionary
// and a signature over the byte ranges, checked with pdfsig and openssl.
#include <gtest/gtest.h>

#include <cstdlib>
#include <ctime>
#include <filesystem>

#include "core/PDArray.h"
#include "core/PDBoolean.h"
#include "core/PDDictionary.h"
#include "core/PDIndirectRef.h"
#include "core/PDInteger.h"
#include "core/PDName.h"
#include "core/PDString.h"
#include "core/PDWriter.h"
#include "core/PDXRef.h"
#include "core/Utils/qvMethods.h"
#include "support/CryptTestSupport.h"
#include "support/SigningSupport.h"
#include "support/TestSupport.h"
#include "support/WriterSupport.h"
#include "support/XRefSupport.h"

using namespace qv;

namespace {

std::unique_ptr<TqvPDIndirectRef> Ref(uint32_t N)
{
    return std::make_unique<TqvPDIndirectRef>(TqvObjNum(N), TqvGenNum(0));
}

std::unique_ptr<TqvPDName> Name(const std::string& V)
{
    auto n = std::make_unique<TqvPDName>("");
    n->SetName(V);
    return n;
}

// What the signature field leaves for the writer: a value dictionary of blank room marked by the
// placeholder key, a signature field pointing at it, listed in the form's /Fields.
void AddPlaceholder(TqvPDBaseDoc& Doc, size_t Room, bool Marked, const std::string& FieldName)
{
    TqvPDXRef* xref = Doc.GetXRef();
    const uint32_t value = xref->TakeNextObjectNumber();
    auto sig = std::make_unique<TqvPDDictionary>(TqvObjNum(value), TqvGenNum(0), &Doc);
    // The key is a run of Room spaces with no value: it only holds the width that the finished
    // signature dictionary will have to fit. With 16000 the signed saves succeed, with 2000 the
    // save fails for lack of space.
    sig->Add(std::string(Room, ' '), nullptr);
    if (Marked)
        sig->Add(TqvPDWriter::kPlaceholderKey, std::make_unique<TqvPDBoolean>(true));
    Doc.AddToCollection(std::move(sig));

    const uint32_t fieldNum = xref->TakeNextObjectNumber();
    auto field = std::make_unique<TqvPDDictionary>(TqvObjNum(fieldNum), TqvGenNum(0), &Doc);
    field->Add("FT", Name("Sig"));
    field->Add("T", std::make_unique<TqvPDString>(FieldName, false));
    field->Add("V", Ref(value));
    field->Add("Type", Name("Annot"));
    field->Add("Subtype", Name("Widget"));
    auto rect = std::make_unique<TqvPDArray>(&Doc);
    for (int i = 0; i < 4; ++i)
        rect->Add(std::make_unique<TqvPDInteger>(0));
    field->Add("Rect", std::move(rect));
    field->Add("F", std::make_unique<TqvPDInteger>(132));
    Doc.AddToCollection(std::move(field));

    auto* catalog = static_cast<TqvPDDictionary*>(Doc.GetDocRoot());
    auto* form = static_cast<TqvPDDictionary*>(catalog->LookUp("AcroForm"));
    // The first signature makes the form; a second one finds the form that the first left in the
    // file and appends to its /Fields, so both fields stay listed.
    if (!form) {
        auto made = std::make_unique<TqvPDDictionary>(&Doc);
        made->Add("Fields", std::make_unique<TqvPDArray>(&Doc));
        made->Add("SigFlags", std::make_unique<TqvPDInteger>(3));
        catalog->SetKeyValue("AcroForm", std::move(made));
        form = static_cast<TqvPDDictionary*>(catalog->LookUp("AcroForm"));
    }
    static_cast<TqvPDArray*>(form->LookUp("Fields"))->Add(Ref(fieldNum));
    // The reference went straight into the array, so the dictionaries above it are flagged by
    // hand. An appended save writes what changed, and without the form the new field would be
    // missing from /Fields.
    form->SetIsChanged(true);
    catalog->SetIsChanged(true);
    Doc.SetSignatureObjNum(static_cast<int>(value));
    Doc.SetSignDoc(true);
}

// The keys and certificates are made once and shared by the tests through Dir and Ready. Each test
// loads a document of its own, so tests share nothing but the files in Dir.
class SignedSave : public ::testing::Test {
protected:
    // Without openssl this returns with Dir empty and Ready false; SetUp then reports the lack and
    // TearDownTestSuite has nothing to remove.
    static void SetUpTestSuite()
    {
        if (!qvtest::HaveTool("openssl"))
            return;
        Dir = qvtest::MakeTempDir();
        // A certificate of many names makes a signature longer than its reserved room.
        std::string names = "subjectAltName=";
        // The loop yields DNS:host-0.example.org, then ,DNS:host-1.example.org and so on up to
        // host-399: 400 names with 7,890 characters in all, which end up in the certificate and so
        // in the signature that carries it.
        for (int i = 0; i < 400; ++i)
            names += (i ? ",DNS:" : "DNS:") + std::string("host-") + std::to_string(i) + ".example.org";
        const std::string req = "openssl req -x509 -days 2 -sha256 -nodes -batch -newkey rsa:2048 ";
        // The steps are joined with &&, so one failure ends the script and leaves Ready false. The
        // common name and serial given to Alice are what CertificateFromAStore looks for in
        // stores/MY; the other tests use alice.p12 and its password.
        const std::string script =
            "cd " + Dir + " && mkdir -p stores/MY && " + req +
            "-keyout alice.key -out alice.crt -subj '/CN=Alice Signer/O=Velquor Test' -set_serial 0x0102A3 && " +
            "openssl pkcs12 -export -inkey alice.key -in alice.crt -out alice.p12 -passout pass:s3cret && "
            "openssl pkcs12 -export -inkey alice.key -in alice.crt -out stores/MY/alice.pfx -passout pass: && " +
            req + "-keyout big.key -out big.crt -subj '/CN=Big Signer' -addext '" + names + "' && " +
            "openssl pkcs12 -export -inkey big.key -in big.crt -out big.p12 -passout pass:s3cret";
        std::string log;
        Ready = qvtest::RunCommand("(" + script + ") 2>&1", &log) == 0;
        EXPECT_TRUE(Ready) << log;
    }
    static void TearDownTestSuite()
    {
        std::error_code ec;
        if (!Dir.empty())
            std::filesystem::remove_all(Dir, ec);
    }
    void SetUp() override
    {
        ASSERT_TRUE(qvtest::RequireTools({"openssl"}));
        ASSERT_TRUE(Ready) << "the signing keys of this suite could not be made";
    }

    static void UsePfx(TqvPDBaseDoc& Doc, const std::string& File = "alice.p12", const std::string& Password = "s3cret")
    {
        TqvSignature* sig = Doc.GetSignature();
        sig->Filter = "Adobe.PPKLite";
        // With this subfilter the PKCS#7 object carries the SHA-1 digest of the covered bytes as
        // its content, which is what ExpectOpensslVerifies extracts and compares.
        sig->Subfilter = "adbe.pkcs7.sha1";
        sig->CertificateMode = qvcmPFXFile;
        sig->PFXFileName = Dir + "/" + File;
        sig->PFXPassword = Password;
    }

    // The DER signature in /Contents (padding removed) and the byte ranges of the last signature.
    static void LastSignature(const std::string& Pdf, std::string& Der, std::vector<int64_t>& Ranges)
    {
        // Searching from the end finds the newest signature, because a later one is appended after
        // the earlier. The ASSERT lines leave only this helper, so on failure the caller goes on
        // with an empty or partial result.
        const size_t br = Pdf.rfind("/ByteRange [");
        ASSERT_NE(br, std::string::npos);
        Ranges.clear();
        size_t pos = br + 12;
        for (int i = 0; i < 4; ++i) {
            char* end = nullptr;
            Ranges.push_back(std::strtoll(Pdf.c_str() + pos, &end, 10));
            pos = static_cast<size_t>(end - Pdf.c_str());
        }
        // Ranges[1] is the length of the first range and, as that range starts at 0, also the
        // offset of the '<'; the hex digits begin one further.
        const Bytes bytes = qvtest::FromHex(Pdf.substr(static_cast<size_t>(Ranges[1]) + 1, TqvPDWriter::kSignatureDigits));
        ASSERT_GE(bytes.size(), 4u);
        // A DER sequence with a two-byte length starts 30 82. With 30 82 05 DC the length is
        // 0x05DC = 1500, so 4 + 1500 = 1504 bytes are kept and the rest is padding.
        ASSERT_EQ(bytes[0], 0x30);
        ASSERT_EQ(bytes[1], 0x82);
        Der.assign(bytes.begin(), bytes.begin() + 4 + (bytes[2] << 8 | bytes[3]));
    }

    // openssl's view: the signed content is the SHA-1 digest of the covered bytes.
    static void ExpectOpensslVerifies(const std::string& Pdf)
    {
        std::string der;
        std::vector<int64_t> r;
        LastSignature(Pdf, der, r);
        // This takes the first range to start at 0 and joins the two parts around /Contents in
        // file order, as the digest does.
        const std::string covered = Pdf.substr(0, static_cast<size_t>(r[1])) + Pdf.substr(static_cast<size_t>(r[2]),
                                                                                          static_cast<size_t>(r[3]));
        const std::string sigFile = qvtest::TempFile("sig.der", der);
        const std::string dataFile = qvtest::TempFile("covered.bin", covered);
        int rc = 0;
        // -noverify skips only the certificate chain, which a self-signed certificate could not
        // pass; the signature itself is still checked. "same" is echoed only if the verification,
        // the digest and the byte comparison all succeeded.
        const std::string content =
            qvtest::Run("openssl cms -verify -inform DER -in " + sigFile + " -noverify -out " + sigFile + ".out && " +
                            "openssl dgst -sha1 -binary " + dataFile + " > " + dataFile + ".sha1 && cmp " + sigFile +
                            ".out " + dataFile + ".sha1 && echo same",
                        &rc);
        EXPECT_NE(content.find("same"), std::string::npos) << content;
    }

    static inline std::string Dir;
    static inline bool Ready = false;
};

} // namespace

TEST_F(SignedSave, FirstAndSecondSignatureVerify)
{
    const std::string source = qvtest::TwoPagePdf();
    qvtest::LoadedDoc loaded = qvtest::LoadPdf(source);
    TqvPDBaseDoc& doc = *loaded.Doc;
    doc.GetDocRoot();
    AddPlaceholder(doc, 16000, true, "First");
    UsePfx(doc);
    TqvSignature* sig = doc.GetSignature();
    sig->Author = "Alice (QA)";
    // The lone parenthesis and the backslash need escaping, and the text imitates a /Contents
    // entry, so a writer that searched for that key by text could patch the reason instead of the
    // signature.
    sig->Reason = "Approved) /Contents <00> \\";
    sig->Location = "Lab";
    sig->ContactInfo = "alice@example.org";
    sig->DateTime = 45000.5; // 15 March 2023, 12:00
    const std::string first = qvtest::SaveToBytes(doc);

    // Not signed before: saved in full.
    EXPECT_EQ(first.rfind("%PDF-1.5\r\n", 0), 0u);
    std::string der;
    std::vector<int64_t> r;
    LastSignature(first, der, r);
    EXPECT_EQ(r[0], 0);
    // The gap between the ranges is the hex digits plus the two angle brackets, and the second
    // range runs to the last byte, so nothing but the /Contents string is left out.
    EXPECT_EQ(r[2] - r[1], static_cast<int64_t>(TqvPDWriter::kSignatureDigits + 2));
    EXPECT_EQ(static_cast<size_t>(r[2] + r[3]), first.size());
    EXPECT_EQ(first[static_cast<size_t>(r[1])], '<');
    EXPECT_EQ(first[static_cast<size_t>(r[2]) - 1], '>');
    EXPECT_NE(first.find("/Reason (Approved\\) /Contents <00> \\\\)"), std::string::npos);
    EXPECT_NE(first.find("/M (D:20230315120000)"), std::string::npos);
    ExpectOpensslVerifies(first);
    // The same local time is the signed attributes' signing time.
    std::tm noon{};
    // std::tm counts years from 1900 and months from 0, so 123 and 2 mean March 2023. With
    // tm_isdst at -1 mktime works out itself whether daylight saving applies.
    noon.tm_year = 123;
    noon.tm_mon = 2;
    noon.tm_mday = 15;
    noon.tm_hour = 12;
    noon.tm_isdst = -1;
    EXPECT_EQ(qvtest::OpensslSigningTime(first), static_cast<int64_t>(std::mktime(&noon)));

    const std::string firstPath = qvtest::TempFile("signed1.pdf", first);
    std::string check;
    EXPECT_TRUE(qvtest::QpdfCheckClean(firstPath, "", &check)) << check;
    // The texts read back as given.
    const std::string json = qvtest::Run("qpdf --json " + firstPath);
    // JSON doubles the backslash again, so the two seen here stand for the single one at the end
    // of the reason.
    EXPECT_NE(json.find("\"/Reason\": \"u:Approved) /Contents <00> \\\\\""), std::string::npos) << json;
    EXPECT_NE(json.find("\"/Name\": \"u:Alice (QA)\""), std::string::npos);
    if (qvtest::NeedTool("pdfsig")) {
        const std::string out = qvtest::Run("pdfsig " + firstPath);
        EXPECT_NE(out.find("Signature Validation: Signature is Valid."), std::string::npos) << out;
        EXPECT_NE(out.find("Signer Certificate Common Name: Alice Signer"), std::string::npos) << out;
    }

    // Signed already: the second signature is appended; the first keeps its bytes.
    qvtest::LoadedDoc again = qvtest::LoadPdf(first);
    TqvPDBaseDoc& doc2 = *again.Doc;
    doc2.GetDocRoot();
    // The test itself declares the file signed, which makes the save append. A full save would
    // rewrite bytes that the first signature covers.
    doc2.SetIsSigned(true);
    AddPlaceholder(doc2, 16000, true, "Second");
    UsePfx(doc2);
    const std::string second = qvtest::SaveToBytes(doc2);
    ASSERT_EQ(second.compare(0, first.size(), first), 0);
    ExpectOpensslVerifies(second);
    const std::string secondPath = qvtest::TempFile("signed2.pdf", second);
    EXPECT_TRUE(qvtest::QpdfCheckClean(secondPath, "", &check)) << check;
    if (qvtest::NeedTool("pdfsig")) {
        const std::string out = qvtest::Run("pdfsig " + secondPath);
        size_t valid = 0;
        for (size_t at = out.find("Signature is Valid."); at != std::string::npos; at = out.find("Signature is Valid.", at + 1))
            ++valid;
        EXPECT_EQ(valid, 2u) << out;
    }
}

TEST_F(SignedSave, CertificateFromAStore)
{
    // The storage name MY below is the folder stores/MY made by SetUpTestSuite, looked up under
    // the folder this variable names.
    qvtest::ScopedEnv storeDir("QV_CERT_STORE_DIR", (Dir + "/stores").c_str());
    for (bool known : {true, false}) {
        // A store name is the common name followed by the serial number in hex. The second name
        // has the right common name and a serial one off, so a match by common name alone would be
        // caught.
        const char16_t* name = known ? u"Alice Signer [0102A3]" : u"Alice Signer [0102A4]";
        qvtest::LoadedDoc loaded = qvtest::LoadPdf(qvtest::TwoPagePdf());
        TqvPDBaseDoc& doc = *loaded.Doc;
        doc.GetDocRoot();
        AddPlaceholder(doc, 16000, true, "Store");
        TqvSignature* sig = doc.GetSignature();
        sig->Filter = "Adobe.PPKLite";
        sig->Subfilter = "adbe.pkcs7.sha1";
        sig->CertificateMode = qvcmCertStore;
        sig->CertificateStorageName = u"MY";
        sig->CertificateName = name;
        if (!known) {
            try {
                qvtest::SaveToBytes(doc);
                ADD_FAILURE() << "no exception";
            } catch (const PDModelException::ExInvalidPassword& e) {
                EXPECT_STREQ(e.what(), "Invalid certificate name!");
            }
            continue;
        }
        ExpectOpensslVerifies(qvtest::SaveToBytes(doc));
    }
}

TEST_F(SignedSave, FailuresRaiseAndWriteNothing)
{
    // Each row departs from a working setup in one point, so the error can come from that point
    // alone.
    struct Case {
        const char* name;
        size_t room;
        bool marked;
        std::string reason;
        const char* pfx;
        const char* password;
        const char* error;
    };
    // The room holds the signature's digits and the texts together, so 2,000 characters of reason
    // overflow even 16,000 blanks. The big certificate fails differently: its signature exceeds
    // the digits reserved for /Contents.
    const Case cases[] = {
        {"no placeholder", 16000, false, "", "alice.p12", "s3cret", "Signature placeholder not found"},
        {"small room", 2000, true, "", "alice.p12", "s3cret", "Signature does not fit its reserved space"},
        {"long reason", 16000, true, std::string(2000, 'r'), "alice.p12", "s3cret",
         "Signature does not fit its reserved space"},
        {"wrong password", 16000, true, "", "alice.p12", "nope", "Invalid password!"},
        {"large signature", 16000, true, "", "big.p12", "s3cret", "Signature too large"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        qvtest::LoadedDoc loaded = qvtest::LoadPdf(qvtest::TwoPagePdf());
        TqvPDBaseDoc& doc = *loaded.Doc;
        doc.GetDocRoot();
        AddPlaceholder(doc, c.room, c.marked, "F");
        UsePfx(doc, c.pfx, c.password);
        doc.GetSignature()->Reason = c.reason;
        const std::string path = Dir + "/failed.pdf";
        try {
            doc.SaveDocument(path);
            ADD_FAILURE() << "no exception";
        } catch (const EDolvrin& e) {
            EXPECT_STREQ(e.what(), c.error);
        }
        EXPECT_FALSE(std::filesystem::exists(path));
    }
}

namespace {

// An encrypted file whose last section is a cross-reference stream, signed before: the update is a
// cross-reference stream too, which must point at the new catalog, keep /Encrypt and /ID, and
// stay readable with the file's password.
TEST_F(SignedSave, SignedUpdateOfAnEncryptedStreamTableFile)
{
    QV_REQUIRE_CORPUS();
    const Bytes bytes = qvtest::ReadFileBytes(qvtest::CorpusFile("encrypted/aes-128.pdf"));
    const std::string source(bytes.begin(), bytes.end());
    qvtest::LoadedDoc loaded = qvtest::LoadPdf(source, "user");
    TqvPDBaseDoc& doc = *loaded.Doc;
    doc.GetDocRoot();
    doc.SetIsSigned(true);
    AddPlaceholder(doc, 16000, true, "Update");
    UsePfx(doc);
    doc.GetSignature()->Reason = "Reviewed (twice)";
    doc.GetSignature()->DateTime = 45000.5;
    const std::string out = qvtest::SaveToBytes(doc);

    ASSERT_EQ(out.compare(0, source.size(), source), 0);
    // The searches start at the end of the source, so its own cross-reference stream can't satisfy
    // them.
    EXPECT_NE(out.find("/Type /XRef", source.size()), std::string::npos);
    EXPECT_EQ(out.find("trailer", source.size()), std::string::npos);
    // LastSignature reads /Contents as plain hex and expects DER, so this passes only if /Contents
    // stays unencrypted while the texts of the same dictionary are encrypted.
    ExpectOpensslVerifies(out);
    const std::string path = qvtest::TempFile("signed-update.pdf", out);
    std::string check;
    EXPECT_TRUE(qvtest::QpdfCheckClean(path, "user", &check)) << check;
    // qpdf decrypts strings with the file's key, so a reason written in plain would come out
    // garbled here.
    const std::string json = qvtest::Run("qpdf --json --password=user " + path);
    // Its texts are encrypted like every other string of the file.
    EXPECT_NE(json.find("\"/Reason\": \"u:Reviewed (twice)\""), std::string::npos);
    EXPECT_NE(json.find("\"/M\": \"u:D:20230315120000\""), std::string::npos);
    if (qvtest::NeedTool("pdfsig")) {
        const std::string shown = qvtest::Run("pdfsig -upw user " + path);
        EXPECT_NE(shown.find("Signature Validation: Signature is Valid."), std::string::npos) << shown;
    }
    if (qvtest::NeedTool("mutool")) {
        int rc = 0;
        const std::string shown = qvtest::Run("mutool info -p user " + path, &rc);
        EXPECT_EQ(rc, 0) << shown;
        EXPECT_EQ(shown.find("error"), std::string::npos) << shown;
    }
}

} // namespace
