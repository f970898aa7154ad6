// Reading and checking signatures: the corpus's signed files against pdfsig, damaged copies, and
// messages made by our own signer, checked beside openssl cms.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <cstring>
#include <string>
#include <vector>

#include "authoring/PDSignature.h"
#include "authoring/PDSignatureField.h"
#include "core/PDCatalog.h"
#include "core/PDDocument.h"
#include "platform/base/CertStore.h"
#include "platform/base/RtlStreams.h"
#include "platform/base/SignedMessage.h"
#include "support/CryptTestSupport.h"
#include "support/TestSupport.h"

using namespace qv;

namespace {

// The first signature of a file, read through the document; nullptr without one.
struct Signed {
    TqvPDDocument doc;
    TqvPDSignatureField* field = nullptr;
    TqvPDSignature* sig = nullptr;
    explicit Signed(const std::string& Path)
    {
        doc.LoadDocument(Path);
        TqvPDCatalog* catalog = doc.GetCatalog();
        for (int i = 0; i < catalog->GetFormFieldCount() && !sig; ++i)
            if ((field = dynamic_cast<TqvPDSignatureField*>(catalog->GetFormField(i))))
                sig = field->GetSignature();
    }
};

// pdfsig's verdict and signer name for the first signature of a file.
bool PdfSig(const std::string& Path, bool& Valid, std::string& Signer)
{
    std::string out;
    qvtest::RunCommand("pdfsig -nocert '" + Path + "' 2>&1", &out);
    const size_t v = out.find("Signature Validation: ");
    const size_t s = out.find("Signer Certificate Common Name: ");
    if (v == std::string::npos || s == std::string::npos)
        return false;
    Valid = out.compare(v + 22, 19, "Signature is Valid.") == 0;
    Signer = out.substr(s + 32, out.find('\n', s) - s - 32);
    return true;
}

TEST(SignatureFiles, CorpusVerdictsAndSignersAgreeWithPdfsig)
{
    ASSERT_TRUE(qvtest::RequireCorpus());
    ASSERT_TRUE(qvtest::RequireTool("pdfsig"));
    struct Case {
        const char* file;
        bool valid;
        bool whole;
    };
    const Case cases[] = {
        {"pdfjs-bug854315.pdf", true, true},
        {"qpdf-digitally-signed.pdf", true, true},
        {"pdfjs-signed_verified.pdf", false, true},
        {"pdfjs-poppler-395-0-fuzzed.pdf", false, false},
    };
    for (const Case& c : cases) {
        const std::string path = qvtest::CorpusFile(std::string("files/") + c.file);
        Signed s(path);
        ASSERT_NE(s.sig, nullptr) << c.file;
        EXPECT_EQ(s.sig->GetIsValid(), c.valid) << c.file;
        bool peerValid = false;
        std::string peerSigner;
        ASSERT_TRUE(PdfSig(path, peerValid, peerSigner)) << c.file;
        EXPECT_EQ(s.sig->GetIsValid(), peerValid) << c.file;
        // Our signer is the display name, with the e-mail name after it when that sorts later.
        const std::string signer = s.sig->GetCertificate()->GetSigner();
        EXPECT_EQ(signer.substr(0, peerSigner.size()), peerSigner) << c.file;
        const uint64_t size = qvtest::ReadFileBytes(path).size();
        EXPECT_EQ(s.sig->CoversWholeFile(size), c.whole) << c.file;
    }
    Signed first(qvtest::CorpusFile("files/qpdf-digitally-signed.pdf"));
    EXPECT_EQ(first.sig->SubFilter, sfPkcs7Detached);
    EXPECT_NE(first.sig->GetCertificate()->GetSubject().find("CN="), std::string::npos);
    EXPECT_GT(first.sig->GetCertificate()->GetValidTill(), first.sig->GetCertificate()->GetValidFrom());
}

TEST(SignatureFiles, OneFlippedByteInEitherRangeBreaksTheSignature)
{
    ASSERT_TRUE(qvtest::RequireCorpus());
    const std::string source = qvtest::CorpusFile("files/qpdf-digitally-signed.pdf");
    const Bytes original = qvtest::ReadFileBytes(source);
    int64_t o[4];
    {
        Signed s(source);
        ASSERT_TRUE(s.sig && s.sig->GetIsValid());
        s.sig->GetByteOffset(o[0], o[1], o[2], o[3]);
    }
    // A byte of the binary comment after the header, and the last line break of the file:
    // neither changes how the file reads.
    for (const size_t at : {size_t(10), original.size() - 1}) {
        Bytes copy = original;
        copy[at] = copy[at] == '\n' ? '\r' : static_cast<uint8_t>(copy[at] ^ 1);
        const std::string path = qvtest::MakeTempDir() + "/flipped.pdf";
        qvtest::WriteFileBytes(path, copy);
        Signed s(path);
        ASSERT_NE(s.sig, nullptr) << at;
        EXPECT_FALSE(s.sig->GetIsValid()) << at;
    }
}

// ---- messages made by our signer, over a file of the tool's own ----

class OwnSignatures : public ::testing::Test {
protected:
    static void SetUpTestSuite()
    {
        if (!qvtest::HaveTool("openssl"))
            return;
        Dir = new std::string(qvtest::MakeTempDir());
        qvtest::RunCommand("cd " + *Dir +
                           " && openssl req -x509 -days 2 -sha256 -nodes -batch -newkey rsa:2048 -keyout k.pem "
                           "-out c.pem -subj '/CN=Dana Signer/O=Velquor Test' 2>/dev/null && cat c.pem k.pem > ck.pem");
        Store = new TCertStore;
        Store->LoadFromFile(*Dir + "/ck.pem");
    }
    static void TearDownTestSuite()
    {
        delete Store;
        delete Dir;
        Store = nullptr;
        Dir = nullptr;
    }
    void SetUp() override
    {
        ASSERT_TRUE(qvtest::RequireTool("openssl"));
        ASSERT_TRUE(Store && Store->Count() > 0 && Store->Item(0).PrivateKey())
            << "the signing key of this suite could not be made";
    }

    // A file "head<hex digits padded with 0 to Room>tail" whose ranges are around the digits.
    struct File {
        std::string bytes;
        int64_t o[4];
    };
    static File Make(const std::string& Head, const Bytes& Message, size_t Room, const std::string& Tail)
    {
        std::string hex = qvtest::ToHex(Message);
        hex.resize(std::max(Room, hex.size()), '0');
        File f;
        f.bytes = Head + "<" + hex + ">" + Tail;
        f.o[0] = 0;
        f.o[1] = static_cast<int64_t>(Head.size());
        f.o[2] = static_cast<int64_t>(Head.size() + hex.size() + 2);
        f.o[3] = static_cast<int64_t>(Tail.size());
        return f;
    }
    static bool Check(const File& F, TqvSigSubfilter Sub, const std::string& Contents)
    {
        TqvPDSignature sig;
        sig.SubFilter = Sub;
        sig.Contents = Contents;
        sig.SetByteOffset(F.o[0], F.o[1], F.o[2], F.o[3]);
        TMemoryStream stream(Bytes(F.bytes.begin(), F.bytes.end()));
        sig.Validate(stream);
        return sig.GetIsValid();
    }
    static std::string Digits(const File& F) { return F.bytes.substr(F.o[1] + 1, F.o[2] - F.o[1] - 2); }

    static std::string* Dir;
    static TCertStore* Store;
};
std::string* OwnSignatures::Dir = nullptr;
TCertStore* OwnSignatures::Store = nullptr;

TEST_F(OwnSignatures, DetachedAndSha1MessagesVerifyAsOpensslSays)
{
    const TCertificate& cert = Store->Item(0);
    // Messages whose hex ends in a '0' digit lose nothing: the length comes from the DER header.
    // Each round signs other bytes under a key made for this run; go on until one ends in '0' (1 in 16).
    int endingInZero = 0;
    for (int round = 0; round < 48 || (endingInZero == 0 && round < 480); ++round) {
        const std::string head = "%head " + std::to_string(round) + " /Contents ";
        const std::string tail = " /ByteRange [...] tail";
        const std::string covered = head + tail;
        const Bytes detached =
            SignPkcs7(cert, reinterpret_cast<const uint8_t*>(covered.data()), covered.size(), true);
        Bytes digest;
        ASSERT_TRUE(Sha1Digest(reinterpret_cast<const uint8_t*>(covered.data()), covered.size(), digest));
        const Bytes attached = SignPkcs7(cert, digest.data(), digest.size(), false);
        ASSERT_FALSE(detached.empty());
        const std::string hex = qvtest::ToHex(detached);
        endingInZero += hex.back() == '0';
        for (const size_t room : {hex.size(), hex.size() + 400}) {
            const File d = Make(head, detached, room, tail);
            EXPECT_TRUE(Check(d, sfPkcs7Detached, Digits(d))) << round << " " << room;
            const File a = Make(head, attached, room + 600, tail);
            EXPECT_TRUE(Check(a, sfPkcs7Sha1, Digits(a))) << round;
            // The old sub-filter stays unchecked, the message the other way round does not verify.
            EXPECT_FALSE(Check(d, sfX509RsaSha1, Digits(d)));
            EXPECT_FALSE(Check(a, sfPkcs7Detached, Digits(a)));
        }
        if (round == 0) {
            // openssl agrees on the same message and ranges.
            const File d = Make(head, detached, hex.size(), tail);
            qvtest::WriteFileBytes(*Dir + "/ranges.bin", Bytes(covered.begin(), covered.end()));
            qvtest::WriteFileBytes(*Dir + "/sig.der", detached);
            std::string out;
            EXPECT_EQ(qvtest::RunCommand("openssl cms -verify -inform DER -noverify -binary -in " + *Dir +
                                             "/sig.der -content " + *Dir + "/ranges.bin -out /dev/null 2>&1",
                                         &out),
                      0)
                << out;
        }
    }
    EXPECT_GT(endingInZero, 0);
}

TEST_F(OwnSignatures, BadRangesAndDigestsAreInvalidWithoutReadingPastTheFile)
{
    const TCertificate& cert = Store->Item(0);
    const std::string head = "%head /Contents ", tail = " tail bytes";
    const std::string covered = head + tail;
    const Bytes detached = SignPkcs7(cert, reinterpret_cast<const uint8_t*>(covered.data()), covered.size(), true);
    const File good = Make(head, detached, 0, tail);
    ASSERT_TRUE(Check(good, sfPkcs7Detached, Digits(good)));
    const int64_t size = static_cast<int64_t>(good.bytes.size());
    struct Case {
        const char* what;
        int64_t o[4];
    };
    const Case cases[] = {
        {"second range past the end", {good.o[0], good.o[1], good.o[2], good.o[3] + 1}},
        {"overlapping ranges", {0, good.o[2] + 1, good.o[2], good.o[3]}},
        {"negative offset", {-1, good.o[1], good.o[2], good.o[3]}},
        {"sum past 32 bits", {0, good.o[1], good.o[2], (int64_t(1) << 32) - good.o[2] + 1}},
        {"huge length", {0, INT64_MAX, good.o[2], good.o[3]}},
        {"start past the end", {size + 5, 1, size + 10, 1}},
    };
    for (const Case& c : cases) {
        File f = good;
        std::memcpy(f.o, c.o, sizeof f.o);
        EXPECT_FALSE(Check(f, sfPkcs7Detached, Digits(good))) << c.what;
    }
    // A sha1 message whose content is only a prefix of the digest, or longer than it.
    Bytes digest;
    ASSERT_TRUE(Sha1Digest(reinterpret_cast<const uint8_t*>(covered.data()), covered.size(), digest));
    for (const size_t n : {size_t(0), size_t(8), size_t(19)}) {
        const Bytes partial = SignPkcs7(cert, digest.data(), n, false);
        const File f = Make(head, partial, 0, tail);
        EXPECT_FALSE(Check(f, sfPkcs7Sha1, Digits(f))) << n;
    }
    Bytes longer = digest;
    longer.push_back(0);
    const Bytes over = SignPkcs7(cert, longer.data(), longer.size(), false);
    const File f = Make(head, over, 0, tail);
    EXPECT_FALSE(Check(f, sfPkcs7Sha1, Digits(f)));
    // Empty contents and contents that are no message.
    EXPECT_FALSE(Check(good, sfPkcs7Detached, ""));
    EXPECT_FALSE(Check(good, sfPkcs7Detached, "3082FFFF00"));
    TqvSigCertificate none;
    EXPECT_EQ(none.GetSigner(), "");
    EXPECT_EQ(none.GetValidFrom(), 0);
    EXPECT_FALSE(none.GetIsExpired());
}

TEST(SignatureDer, LengthComesFromTheOuterHeader)
{
    const struct {
        const char* hex;
        const char* expect;
    } cases[] = {
        {"3003020100000000", "3003020100"},   // short form, zero padding cut
        {"30820003020100000000", "30820003020100"}, // long form
        {"3080020100000000", "3080020100000000"}, // indefinite length: all kept
        {"3005020100", "3005020100"},           // shorter than it says: all kept
        {"0400", "0400"},                        // no sequence
    };
    for (const auto& c : cases)
        EXPECT_EQ(qvtest::ToHex(DerPrefix(qvtest::FromHex(c.hex))), c.expect) << c.hex;
}

} // namespace
