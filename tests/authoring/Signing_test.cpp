// Signers and signature verification, checked against the openssl and pdfsig tools.
#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <optional>
#include <string>
#include <vector>

#include "authoring/Crypt32Utils.h"
#include "authoring/PDEnvelope.h"
#include "core/PDModelException.h"
#include "core/Utils/qvMethods.h"
#include "platform/base/AnsiCodePage.h"
#include "support/CryptTestSupport.h"
#include "support/TestSupport.h"

using namespace qv;
using namespace std::string_literals;

namespace {

// The pointer looks straight into S without copying, so it is good only while S lives. A
// temporary, as in U8(std::string("abc")), lasts until the end of the full call expression, which
// is enough for these tests.
const uint8_t* U8(const std::string& S)
{
    return reinterpret_cast<const uint8_t*>(S.data());
}

// Built from a pair of iterators, so zero bytes inside B are kept and the length stays exact.
std::string Str(const Bytes& B)
{
    return std::string(B.begin(), B.end());
}

// Drops spaces and line breaks so that one find() works on output that openssl indents and wraps:
// "CN=Alice Signer, O=Velquor Test" becomes "CN=AliceSigner,O=VelquorTest". Text searched for in
// the result has to be written without spaces too.
std::string Collapse(const std::string& S)
{
    std::string out;
    for (char c : S)
        if (c != ' ' && c != '\n' && c != '\r')
            out += c;
    return out;
}

// Keys and certificates made once by the openssl tool:
//   alice: RSA, "CN=Alice Signer,O=Velquor Test", serial 0102A3, in PEM and PFX files;
//   bob:   RSA, "CN=Bob Signer,O=Velquor Test", serial 0102A4 (alice's but for the last byte);
//   carol: EC P-256, which the signers refuse.
// The store folder "MY" holds alice's PFX (no password), bob's PEM with key and carol's certificate.
class Signing : public ::testing::Test {
protected:
    // Runs once before the first test of the suite, because making RSA keys is slow. Without
    // openssl it returns with Dir empty and Ready false, and SetUp then stops the tests before
    // their bodies run.
    static void SetUpTestSuite()
    {
        if (!qvtest::HaveTool("openssl"))
            return;
        Dir = qvtest::MakeTempDir();
        // Shared start of the three certificate commands: self-signed (-x509), valid for two days
        // from now, with the key file left unencrypted (-nodes) so that later commands need no
        // password for it.
        const std::string req = "openssl req -x509 -days 2 -sha256 -nodes -batch ";
        // The steps are chained with &&, so the first failure ends the chain and makes the whole
        // command fail. That includes an openssl that does not know -legacy. The password of
        // umlaut.p12 is given as the UTF-8 bytes C3 A4, which the import test relies on.
        const std::string script =
            "cd " + Dir + " && mkdir -p stores/MY && " +
            req + "-newkey rsa:2048 -keyout alice.key -out alice.crt -subj '/CN=Alice Signer/O=Velquor Test' "
                  "-set_serial 0x0102A3 && " +
            req + "-newkey rsa:2048 -keyout bob.key -out bob.crt -subj '/CN=Bob Signer/O=Velquor Test' "
                  "-set_serial 0x0102A4 && " +
            req + "-newkey ec -pkeyopt ec_paramgen_curve:P-256 -keyout carol.key -out carol.crt "
                  "-subj '/CN=Carol Curve/O=Velquor Test' -set_serial 7 && "
            "openssl pkcs12 -export -inkey alice.key -in alice.crt -out alice.p12 -passout pass:s3cret && "
            "openssl pkcs12 -export -legacy -inkey alice.key -in alice.crt -out legacy.p12 -passout pass:s3cret && "
            "openssl pkcs12 -export -inkey alice.key -in alice.crt -out umlaut.p12 -passout pass:p\xC3\xA4ss && "
            "openssl pkcs12 -export -nokeys -in bob.crt -out nokey.p12 -passout pass:s3cret && "
            "openssl pkcs12 -export -inkey alice.key -in alice.crt -out stores/MY/alice.pfx -passout pass: && "
            "cat bob.crt bob.key > stores/MY/bob.pem && cp carol.crt stores/MY/carol.crt && "
            "echo junk > stores/MY/readme.txt";
        std::string log;
        // The parentheses make 2>&1 apply to the whole chain. Without them only the last command's
        // error text would reach the log.
        Ready = qvtest::RunCommand("(" + script + ") 2>&1", &log) == 0;
        EXPECT_TRUE(Ready) << log;
    }

    // The error_code overload keeps a failed removal from throwing out of the teardown. Dir is
    // empty when no folder was made, and then there is nothing to remove.
    static void TearDownTestSuite()
    {
        std::error_code ec;
        if (!Dir.empty())
            std::filesystem::remove_all(Dir, ec);
    }

    // A fatal failure here makes gtest skip the test body, so the tests can take the key files for
    // granted.
    void SetUp() override
    {
        ASSERT_TRUE(qvtest::RequireTools({"openssl"}));
        ASSERT_TRUE(Ready) << "the signing keys of this suite could not be made";
    }

    // The tests of the suite share this one folder, so files they write need names of their own.
    // Nothing may be added under stores/MY, where the lookup test counts exactly three
    // certificates.
    static std::string Path(const std::string& Name) { return Dir + "/" + Name; }

    // Imports alice.p12 afresh on each call, so a test may close its handle without touching
    // another's. ASSERT_* cannot be used in a function that returns a value, so callers assert the
    // handle themselves before using it.
    static TCertContext Alice()
    {
        TCertContext cert = TqvPKCS7().GetPFXCertWithPvtKey(Path("alice.p12"), "s3cret");
        EXPECT_TRUE(cert);
        return cert;
    }

    // Runs openssl; true when it exits with 0.
    static bool OpenSsl(const std::string& Args, std::string* Output = nullptr)
    {
        return qvtest::RunCommand("openssl " + Args + " 2>&1", Output) == 0;
    }

    // Static because SetUpTestSuite runs before a fixture object exists and gtest makes a new
    // object for each test.
    static inline std::string Dir;
    static inline bool Ready = false;
};

} // namespace

TEST_F(Signing, PfxImportChoosesCertificateWithKeyOrRaises)
{
    // Cert expects a certificate with its key, None an import that yields an empty handle, and
    // Raises an exception whose text equals error. Rows that leave error out get an empty string,
    // which is not looked at.
    struct Case {
        const char* file;
        std::string password;
        enum { Cert, None, Raises } expect;
        std::string error;  // what a raise says
    };
    const std::string wrong = "Invalid password!";
    // The two umlaut rows give one password in two encodings, the single byte E4 and the UTF-8
    // pair C3 A4, and both must open the same file. In the last row the empty name makes Path
    // return the folder itself with a slash after it, hence the message about a directory.
    const Case cases[] = {
        {"alice.p12", "s3cret", Case::Cert},
        {"legacy.p12", "s3cret", Case::Cert},          // RC2 and 3DES of older exports
        {"umlaut.p12", "p\xE4ss", Case::Cert},         // ANSI code page text
        {"umlaut.p12", "p\xC3\xA4ss", Case::Cert},     // UTF-8 text
        {"nokey.p12", "s3cret", Case::None},           // imports, but nothing to sign with
        {"alice.p12", "wrong", Case::Raises, wrong},
        {"alice.p12", "", Case::Raises, wrong},
        {"alice.crt", "s3cret", Case::Raises, wrong},  // not a PFX
        // No file is no wrong password: the file is named, and why it was not read.
        {"missing.p12", "s3cret", Case::Raises, "File Not Found: " + Path("missing.p12")},
        {"missing/alice.p12", "s3cret", Case::Raises, "File Not Found: " + Path("missing/alice.p12")},
        {"", "s3cret", Case::Raises, "File Open error: " + Path("") + ": Is a directory"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.file) + " / " + c.password);
        TqvPKCS7 signer;
        if (c.expect == Case::Raises) {
            // ADD_FAILURE is reached only when the call returns normally. An exception of another
            // type is not caught here and gtest reports it as a failure of the test.
            try {
                signer.GetPFXCertWithPvtKey(Path(c.file), c.password);
                ADD_FAILURE() << "no exception";
            } catch (const EDolvrin& e) {
                EXPECT_EQ(e.what(), c.error);
            }
            // For the same bad input GetPFXCertStore hands back an empty handle instead of
            // raising, so callers of the two methods must check for failure differently.
            EXPECT_FALSE(signer.GetPFXCertStore(Path(c.file), c.password));
            continue;
        }
        TCertContext cert = signer.GetPFXCertWithPvtKey(Path(c.file), c.password);
        if (c.expect == Case::None) {
            EXPECT_FALSE(cert);
            continue;
        }
        ASSERT_TRUE(cert);
        EXPECT_NE(cert->PrivateKey(), nullptr);
        // The serial comes as bytes with the highest first, so 0x0102A3 from the setup reads 01 02
        // A3.
        EXPECT_EQ(cert->SerialNumber(), (Bytes{0x01, 0x02, 0xA3}));
        EXPECT_EQ(signer.GetCertificateName(cert.get()), "Alice Signer");
        // Closing also empties the caller's handle, so it cannot be used by mistake afterwards.
        signer.CloseCertificate(cert);
        EXPECT_FALSE(cert);
    }
    EXPECT_EQ(TqvPKCS7().GetCertificateName(nullptr), "");
}

TEST(SigningHash, ComputeHashGivesSha1OfFips180Vectors)
{
    // SHA-1 works in blocks of 64 bytes and appends padding with a length. One million bytes are
    // exactly 15625 blocks, so the padding needs a block of its own. The 56-byte row below is one
    // byte too long for padding and length to fit in its first block.
    const std::string million(1000000, 'a');
    struct Case { std::string message, digest; };
    const Case cases[] = {
        {"", "DA39A3EE5E6B4B0D3255BFEF95601890AFD80709"},
        {"abc", "A9993E364706816ABA3E25717850C26C9CD0D89D"},
        {"abcdbcdecdefdefgefghfghighijhijkijkljklmklmnlmnomnopnopq", "84983E441C3BD26EBAAE4AA1F95129E5E54670F1"},
        {million, "34AA973CD4C4DAA4F61EEB2BDBAD27316534016F"},
    };
    for (const Case& c : cases) {
        // ComputeHash returns the 20 raw bytes in a string, not hex text, so they are converted
        // before the comparison. Both signer classes must give the same digest.
        EXPECT_EQ(BytesToHex(TqvPKCS7().ComputeHash(U8(c.message), c.message.size())), c.digest);
        EXPECT_EQ(BytesToHex(TqvPKCS1().ComputeHash(U8(c.message), c.message.size())), c.digest);
    }
    // A null pointer with length 0 is the empty message and gets a normal digest. A null pointer
    // with a length is refused with an empty string, so callers can tell the two apart by the
    // size.
    EXPECT_EQ(TqvPKCS7().ComputeHash(nullptr, 0).size(), 20u);
    EXPECT_EQ(TqvPKCS7().ComputeHash(nullptr, 5), "");
}

TEST_F(Signing, SignMessageVerifiesWithOpenSslAttachedAndDetached)
{
    TCertContext alice = Alice();
    ASSERT_TRUE(alice);
    // The length 8 is that of "document". The digest is 20 raw bytes and serves below as the
    // content to be signed.
    const std::string digest = TqvPKCS7().ComputeHash(U8(std::string("document")), 8);
    // The explicit length 10 is needed because the constructor without it would stop at the zero
    // byte after 'a'. Zero, CR LF and FF show up text conversion anywhere on the way. The space
    // after \xFF also ends the escape, which would otherwise swallow the 'e'.
    std::string binary("a\0b\r\n\xFF end", 10);
    struct Case { const char* name; std::string content; bool detached; };
    const Case cases[] = {
        {"digest", digest, false},
        {"binary", binary, false},
        {"digest-detached", digest, true},
        {"binary-detached", binary, true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const std::string signature = TqvPKCS7().SignMessage(alice.get(), U8(c.content), c.content.size(), c.detached);
        ASSERT_FALSE(signature.empty());
        // The two signer classes are compared by size only; the content of the message is checked
        // through openssl below.
        EXPECT_EQ(TqvPKCS1().SignMessage(alice.get(), U8(c.content), c.content.size(), c.detached).size(),
                  signature.size());
        const std::string sig = Path(std::string(c.name) + ".der"), content = Path(std::string(c.name) + ".bin"),
                          out = Path(std::string(c.name) + ".out");
        qvtest::WriteFileBytes(sig, AnsiToBytes(signature));
        qvtest::WriteFileBytes(content, AnsiToBytes(c.content));

        // No -certfile: the signer's certificate must come from the message.
        std::string log;
        // -noverify skips the check of the certificate chain, which a self-signed certificate
        // would fail, but the signature itself is still checked. -binary keeps openssl from
        // translating line ends, which would change the signed bytes.
        EXPECT_TRUE(OpenSsl("cms -verify -inform DER -binary -noverify -in " + sig + " -out " + out +
                                (c.detached ? " -content " + content : ""), &log)) << log;
        EXPECT_EQ(Str(qvtest::ReadFileBytes(out)), c.content);
        if (c.detached) // Without the content a detached message proves nothing.
            EXPECT_FALSE(OpenSsl("cms -verify -inform DER -binary -noverify -in " + sig + " -out " + out));

        std::string printed;
        // Prints the structure of the message, so the checks below can pin its form: SHA-1, RSA,
        // no signed attributes, and the signer's certificate inside. Without signed attributes the
        // signature is made over the digest of the content directly.
        ASSERT_TRUE(OpenSsl("cms -cmsout -print -inform DER -in " + sig, &printed));
        const std::string flat = Collapse(printed);
        EXPECT_NE(flat.find("digestAlgorithm:algorithm:sha1(1.3.14.3.2.26)"), std::string::npos);
        EXPECT_NE(flat.find("signedAttrs:<ABSENT>"), std::string::npos);
        EXPECT_NE(flat.find("signatureAlgorithm:algorithm:rsaEncryption(1.2.840.113549.1.1.1)"), std::string::npos);
        EXPECT_NE(flat.find("subject:CN=AliceSigner,O=VelquorTest"), std::string::npos);
        // The content must be missing exactly when the message is detached, so an attached message
        // that lost its content fails here too.
        EXPECT_EQ(flat.find("eContent:<ABSENT>") != std::string::npos, c.detached);
    }

    // Nothing to sign with: no certificate, no private key, or a key that is not RSA.
    TCertStore carol;
    // LoadFromFile returns the number of certificates it added, so the file that holds only a key
    // gives 0.
    ASSERT_EQ(carol.LoadFromFile(Path("carol.crt")), 1u);
    ASSERT_EQ(carol.LoadFromFile(Path("carol.key")), 0u);
    TCertStore carolWithKey;
    Bytes pem = qvtest::ReadFileBytes(Path("carol.crt")), key = qvtest::ReadFileBytes(Path("carol.key"));
    // Certificate and key are put into one PEM text so that the store can join them while loading.
    pem.insert(pem.end(), key.begin(), key.end());
    ASSERT_EQ(carolWithKey.LoadFromMemory(pem), 1u);
    // Makes sure the key is really there. Otherwise the refusal of carolWithKey below could come
    // from a missing key and would say nothing about EC keys.
    ASSERT_NE(carolWithKey.Item(0).PrivateKey(), nullptr);
    EXPECT_EQ(TqvPKCS7().SignMessage(nullptr, U8(digest), 20, false), "");
    EXPECT_EQ(TqvPKCS7().SignMessage(&carol.Item(0), U8(digest), 20, false), "");
    EXPECT_EQ(TqvPKCS7().SignMessage(&carolWithKey.Item(0), U8(digest), 20, false), "");
    EXPECT_EQ(TqvPKCS7().SignMessage(alice.get(), nullptr, 20, false), "");
}

TEST_F(Signing, VerificationAcceptsOwnAndOpenSslSignaturesAndRejectsTampering)
{
    TCertContext alice = Alice();
    ASSERT_TRUE(alice);
    // The s suffix keeps the zero byte: the string is 29 bytes long, while a plain literal would
    // end after the 21 bytes up to the line break.
    const std::string message = "The quick brown fox\r\n\x00\x01 jumps"s;
    qvtest::WriteFileBytes(Path("msg.bin"), AnsiToBytes(message));
    const std::string signCmd = "cms -sign -binary -outform DER -in " + Path("msg.bin") + " -signer " +
                                Path("alice.crt") + " -inkey " + Path("alice.key");
    std::string log;
    // -noattr and -md sha1 give the same form as our own signer's messages, and -nodetach puts the
    // content inside. The next command leaves -nodetach out and so makes the detached twin.
    ASSERT_TRUE(OpenSsl(signCmd + " -nosmimecap -noattr -md sha1 -nodetach -out " + Path("ossl-att.der"), &log)) << log;
    ASSERT_TRUE(OpenSsl(signCmd + " -nosmimecap -noattr -md sha1 -out " + Path("ossl-det.der"), &log)) << log;
    // Signed attributes, SHA-256, and a message without its signer's certificate.
    ASSERT_TRUE(OpenSsl(signCmd + " -nodetach -out " + Path("ossl-attrs.der"), &log)) << log;
    // Without the certificate inside there is no public key to check with, so this message must
    // fail although its signature is right.
    ASSERT_TRUE(OpenSsl(signCmd + " -nodetach -nocerts -out " + Path("ossl-nocert.der"), &log)) << log;

    auto file = [&](const char* Name) { return Str(qvtest::ReadFileBytes(Path(Name))); };
    const std::string ownAttached = TqvPKCS7().SignMessage(alice.get(), U8(message), message.size(), false);
    const std::string ownDetached = TqvPKCS7().SignMessage(alice.get(), U8(message), message.size(), true);
    std::string flippedSig = ownAttached;
    // The signature value stands last in the message and is 256 bytes long for a 2048-bit key, so
    // the tenth byte from the end lies well within it and the DER structure stays intact.
    flippedSig[flippedSig.size() - 10] ^= 0x01; // inside the RSA signature value
    std::string flippedContent = ownAttached;
    // An attached message carries its content unencrypted, so the word can be found and changed in
    // place. The length stays the same and the DER still parses, which leaves the digest as the
    // reason to fail.
    flippedContent[flippedContent.find("quick")] = 'Q';
    // A digest algorithm nobody knows (SHA-1's identifier with one arc changed).
    auto unknownDigest = [](std::string Der) {
        // Both identifiers are seven bytes long, so the replacement leaves the DER lengths right
        // and the message still parses up to the unknown algorithm.
        const std::string sha1 = "\x06\x05\x2B\x0E\x03\x02\x1A"s, other = "\x06\x05\x2B\x0B\x00\x02\x1A"s;
        // The identifier stands in more than one place of a message, so the loop replaces it
        // throughout. Searching again from the same position ends because the new bytes do not
        // match the old ones.
        for (size_t at = Der.find(sha1); at != std::string::npos; at = Der.find(sha1, at))
            Der.replace(at, sha1.size(), other);
        return Der;
    };
    std::string otherMessage = message;
    // Turns the 'q' of "quick" into 'Q' and keeps the length, so only the digest can tell the two
    // messages apart.
    otherMessage[4] ^= 0x20;

    struct Case {
        const char* name;
        std::string signedData;
        bool detached;
        std::string content; // detached: the content checked
        bool valid;
    };
    // The padded rows add zero bytes after the message, as a /Contents string with spare room
    // does, and must still verify. The rows marked false must report failure through the return
    // value, without an exception.
    const Case cases[] = {
        {"own attached", ownAttached, false, "", true},
        {"own attached padded", ownAttached + std::string(300, '\0'), false, "", true},
        {"openssl attached", file("ossl-att.der"), false, "", true},
        {"openssl with attributes", file("ossl-attrs.der"), false, "", true},
        {"signature flipped", flippedSig, false, "", false},
        {"content flipped", flippedContent, false, "", false},
        {"no certificate in message", file("ossl-nocert.der"), false, "", false},
        {"detached message as attached", ownDetached, false, "", false},
        {"unknown digest algorithm", unknownDigest(ownAttached), false, "", false},
        {"truncated", ownAttached.substr(0, ownAttached.size() / 2), false, "", false},
        {"not DER", "not a signature at all", false, "", false},
        {"empty", "", false, "", false},
        {"own detached", ownDetached, true, message, true},
        {"own detached padded", ownDetached + std::string(64, '\0'), true, message, true},
        {"openssl detached", file("ossl-det.der"), true, message, true},
        {"detached, one byte changed", ownDetached, true, otherMessage, false},
        {"openssl detached, one byte changed", file("ossl-det.der"), true, otherMessage, false},
        {"detached, content cut", ownDetached, true, message.substr(0, message.size() - 1), false},
        {"detached, empty content", ownDetached, true, "", false},
        {"detached, unknown digest algorithm", unknownDigest(ownDetached), true, message, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        TqvWinCrypt crypt;
        TCertContext signer;
        // The "empty" row passes a null pointer with length 0, the others a pointer into the row's
        // own string.
        const uint8_t* data = c.signedData.empty() ? nullptr : U8(c.signedData);
        if (c.detached) {
            EXPECT_EQ(crypt.VerifyDetechedSignatureValue(data, c.signedData.size(), U8(c.content), c.content.size(),
                                                         signer), c.valid);
        } else {
            // Filled beforehand so that a failing call is seen to clear the output: content left
            // over from an earlier call must not pass for verified content.
            Bytes content{9, 9};
            const int64_t length = crypt.VerifySignatureValue(data, c.signedData.size(), content, signer);
            EXPECT_EQ(length, c.valid ? static_cast<int64_t>(message.size()) : 0);
            EXPECT_EQ(Str(content), c.valid ? message : "");
        }
        // Here the signer is handed out only together with a good verdict. VerifySha1SignedRanges
        // differs and can name the signer of a message whose digest is wrong.
        EXPECT_EQ(static_cast<bool>(signer), c.valid);
        if (signer)
            EXPECT_EQ(signer->SerialNumber(), (Bytes{0x01, 0x02, 0xA3}));
    }

    // Text forms: the text travels as UTF-8; a length beyond the text is refused.
    TqvWinCrypt crypt;
    // Seven UTF-16 units but 11 bytes in UTF-8: two each for the u umlaut and the sharp s, three
    // for the euro sign and one for each of the other four. The verify calls below therefore
    // return 11, not 7.
    const std::u16string text = u"Gr\u00FC\u00DFe \u20AC";
    Bytes blob;
    const int64_t size = crypt.SignMessage(alice.get(), text, blob, false);
    ASSERT_GT(size, 0);
    EXPECT_EQ(static_cast<size_t>(size), blob.size());
    const std::string signedText = crypt.SignMessage(alice.get(), text, false);
    std::u16string verified;
    EXPECT_EQ(crypt.VerifySignatureValue(signedText, signedText.size(), verified), 11);
    EXPECT_EQ(verified, text);
    EXPECT_EQ(crypt.VerifySignatureValue(Str(blob), blob.size(), verified), 11);
    // One byte more than the text holds is refused, and the output still holding the text from the
    // call before must come back empty.
    EXPECT_EQ(crypt.VerifySignatureValue(signedText, signedText.size() + 1, verified), 0);
    EXPECT_EQ(verified, u"");
    // A failed signing returns 0 and empties the blob, which still holds the good message from
    // above.
    EXPECT_EQ(crypt.SignMessage(nullptr, text, blob, false), 0);
    EXPECT_TRUE(blob.empty());
}

// Ranges are a flat list of offset and length pairs that must rise, must not overlap and must lie
// inside the buffer. The result is their bytes joined in order, and one bad pair refuses the whole
// list.
TEST(SigningRanges, CollectByteRangesChecksEveryRangeAgainstTheBuffer)
{
    const std::string data = "0123456789";
    struct Case { std::vector<int64_t> ranges; const char* covered; };
    // {0, 3, 7, 3} takes bytes 0 to 2 and 7 to 9, giving "012789". Ranges may touch, as 0+5 and 5
    // do, and an empty range may start at the very end, at 10 but not at 11. With a length of
    // INT64_MAX, offset 7 plus length does not fit in 64 bits, so the check must not rest on that
    // sum.
    const Case cases[] = {
        {{0, 3, 7, 3}, "012789"},
        {{0, 10}, "0123456789"},
        {{0, 0, 10, 0}, ""},
        {{0, 5, 5, 5}, "0123456789"},
        {{2, 2, 4, 2, 8, 2}, "234589"},
        {{}, nullptr},
        {{0, 3, 7}, nullptr},              // not pairs
        {{0, 3, 7, 4}, nullptr},           // past the end
        {{0, 3, 11, 0}, nullptr},          // starts past the end
        {{-1, 3, 7, 3}, nullptr},
        {{0, -3, 7, 3}, nullptr},
        {{0, 5, 4, 3}, nullptr},           // overlaps
        {{7, 3, 0, 3}, nullptr},           // out of order
        {{0, 3, 7, INT64_MAX}, nullptr},   // offset + length overflows
        {{INT64_MAX, 1}, nullptr},
    };
    for (const Case& c : cases) {
        // Starts non-empty to show that a refused list clears the output.
        Bytes out{1};
        const bool ok = CollectByteRanges(U8(data), data.size(), c.ranges, out);
        EXPECT_EQ(ok, c.covered != nullptr) << ::testing::PrintToString(c.ranges);
        EXPECT_EQ(Str(out), c.covered ? c.covered : "") << ::testing::PrintToString(c.ranges);
    }
    Bytes out;
    // A null buffer is refused when it claims to hold 10 bytes, but is fine when both its size and
    // the ranges are empty.
    EXPECT_FALSE(CollectByteRanges(nullptr, 10, std::vector<int64_t>{0, 1}, out));
    EXPECT_TRUE(CollectByteRanges(nullptr, 0, std::vector<int64_t>{0, 0}, out));
}

namespace {

// A one-page file with a signature field whose /Contents holds room for ContentsBytes bytes,
// and the /ByteRange that leaves out exactly the hexadecimal string.
struct PreparedPdf {
    std::string text;
    // Offset and length of the part before the '<', then offset and length of the part after the
    // '>', in the order of the /ByteRange array.
    std::vector<int64_t> byteRange;
    size_t contentsAt = 0; // first hex digit
    // Two digits per byte, so room for 4096 bytes means 8192 digits.
    size_t contentsDigits = 0;
};

// Writes the file with placeholders of fixed width first and fills in /ByteRange afterwards. The
// numbers depend on where /Contents ends up, and because they replace the same count of
// characters, the positions already noted in the xref table stay right.
PreparedPdf PreparePdf(const std::string& SubFilter, size_t ContentsBytes)
{
    // The position in this list gives the object number: entry 0 becomes "1 0 obj". References
    // such as 5 0 R depend on this order, so a new object belongs at the end.
    std::vector<std::string> objects = {
        "<< /Type /Catalog /Pages 2 0 R /AcroForm << /Fields [4 0 R] /SigFlags 3 >> >>",
        "<< /Type /Pages /Kids [3 0 R] /Count 1 >>",
        "<< /Type /Page /Parent 2 0 R /MediaBox [0 0 200 200] /Annots [4 0 R] >>",
        "<< /Type /Annot /Subtype /Widget /FT /Sig /T (Signature1) /Rect [0 0 0 0] /F 132 /P 3 0 R /V 5 0 R >>",
        "<< /Type /Sig /Filter /Adobe.PPKLite /SubFilter /" + SubFilter +
            " /ByteRange [0 0000000000 0000000000 0000000000] /Contents <" + std::string(ContentsBytes * 2, '0') +
            "> /M (D:20240102030405Z) /Name (Alice Signer) >>",
    };
    PreparedPdf pdf;
    pdf.text = "%PDF-1.7\n%\xE2\xE3\xCF\xD3\n";
    std::vector<size_t> offsets;
    for (size_t i = 0; i < objects.size(); ++i) {
        offsets.push_back(pdf.text.size());
        pdf.text += std::to_string(i + 1) + " 0 obj\n" + objects[i] + "\nendobj\n";
    }
    const size_t xref = pdf.text.size();
    // The count includes entry 0, the head of the free list, so five objects give "0 6".
    pdf.text += "xref\n0 " + std::to_string(objects.size() + 1) + "\n0000000000 65535 f \n";
    for (size_t offset : offsets) {
        std::string n = std::to_string(offset);
        // Ten digits plus the ten characters after them make the 20 bytes that an xref entry must
        // have. Readers compute an entry's position from that width.
        pdf.text += std::string(10 - n.size(), '0') + n + " 00000 n \n";
    }
    pdf.text += "trailer\n<< /Size " + std::to_string(objects.size() + 1) + " /Root 1 0 R >>\nstartxref\n" +
                std::to_string(xref) + "\n%%EOF\n";

    // "/Contents <" has 11 characters, so adding 10 lands on the '<' itself. Used as the length of
    // the first range, this position covers everything before the bracket.
    const size_t open = pdf.text.find("/Contents <") + 10;
    // One past the '>', so both brackets stay outside the ranges. With '<' at 700 and 8192 digits,
    // close is 8894, and 8894 - 700 - 2 gives the 8192 digits back.
    const size_t close = pdf.text.find('>', open) + 1;
    pdf.contentsAt = open + 1;
    pdf.contentsDigits = close - open - 2;
    pdf.byteRange = {0, static_cast<int64_t>(open), static_cast<int64_t>(close),
                     static_cast<int64_t>(pdf.text.size() - close)};
    // Skips "[0 " to reach the first ten-digit slot. The slots are 11 characters apart, ten digits
    // and a space, and the leading 0 is already right.
    const size_t slot = pdf.text.find("[0 0000000000") + 3;
    for (int i = 1; i < 4; ++i) {
        std::string n = std::to_string(pdf.byteRange[static_cast<size_t>(i)]);
        pdf.text.replace(slot + static_cast<size_t>(i - 1) * 11, 10, std::string(10 - n.size(), '0') + n);
    }
    return pdf;
}

} // namespace

TEST_F(Signing, ByteRangeSignaturesOfAPdfVerifyHereAndWithPdfsig)
{
    TCertContext alice = Alice();
    ASSERT_TRUE(alice);
    for (bool detached : {false, true}) {
        SCOPED_TRACE(detached ? "detached" : "sha1");
        // The returned text has its final /ByteRange. That array lies inside the signed bytes, so
        // changing it after signing would break the signature.
        PreparedPdf pdf = PreparePdf(detached ? "adbe.pkcs7.detached" : "adbe.pkcs7.sha1", 4096);
        const std::string signature =
            SignByteRanges(alice.get(), U8(pdf.text), pdf.text.size(), pdf.byteRange, detached);
        ASSERT_FALSE(signature.empty());
        const std::string hex = BytesToHex(signature);
        // Longer hex would overwrite the '>' and the text after it, which the second range covers.
        ASSERT_LE(hex.size(), pdf.contentsDigits);
        // Writing the signature into the file does not invalidate it, because the digits lie in
        // the gap between the two ranges.
        pdf.text.replace(pdf.contentsAt, hex.size(), hex);

        // /Contents as a reader decodes it: the signature followed by zero padding.
        const Bytes contents = qvtest::FromHex(pdf.text.substr(pdf.contentsAt, pdf.contentsDigits));
        TqvWinCrypt crypt;
        TCertContext signer;
        // One call for both kinds of message. signer is captured by reference and set anew by each
        // call, so the checks on it must directly follow the call they belong to.
        auto verify = [&](const std::string& Text, const std::vector<int64_t>& Ranges) {
            return detached ? crypt.VerifyDetachedSignedRanges(contents.data(), contents.size(), U8(Text), Text.size(),
                                                               Ranges, signer)
                            : crypt.VerifySha1SignedRanges(contents.data(), contents.size(), U8(Text), Text.size(),
                                                           Ranges, signer);
        };
        EXPECT_TRUE(verify(pdf.text, pdf.byteRange));
        ASSERT_TRUE(signer);
        EXPECT_EQ(TqvPKCS7().GetCertificateName(signer.get()), "Alice Signer");

        std::string changed = pdf.text;
        // Position 16 of the searched text is the first 0 of "200", so the page width becomes 230.
        // The file keeps its length and the ranges still fit, but a covered byte differs.
        changed[changed.find("/MediaBox [0 0 200") + 16] = '3';
        EXPECT_FALSE(verify(changed, pdf.byteRange));
        std::vector<int64_t> tooLong = pdf.byteRange;
        // The last range ended exactly at the end of the file, so one more byte reaches past it.
        // Such ranges are refused and leave the signer empty.
        tooLong[3] += 1;
        EXPECT_FALSE(verify(pdf.text, tooLong));
        EXPECT_FALSE(signer);

        const std::string file = Path(detached ? "signed-detached.pdf" : "signed-sha1.pdf");
        qvtest::WriteFileBytes(file, AnsiToBytes(pdf.text));
        if (qvtest::NeedTool("pdfsig")) {
            std::string out;
            qvtest::RunCommand("pdfsig " + file + " 2>&1", &out);
            EXPECT_NE(out.find("Signature Validation: Signature is Valid."), std::string::npos) << out;
            EXPECT_NE(out.find("Signer Certificate Common Name: Alice Signer"), std::string::npos) << out;
            qvtest::WriteFileBytes(file, AnsiToBytes(changed));
            qvtest::RunCommand("pdfsig " + file + " 2>&1", &out);
            // The verdict line must still be there. Otherwise a file that pdfsig could not read at
            // all would pass the next check as well.
            EXPECT_NE(out.find("Signature Validation:"), std::string::npos) << out;
            EXPECT_EQ(out.find("Signature is Valid."), std::string::npos) << out;
        }
    }
    // The range asks for four bytes of a three-byte buffer, so there is nothing to sign and the
    // result is empty.
    EXPECT_EQ(SignByteRanges(alice.get(), U8(std::string("abc")), 3, std::vector<int64_t>{0, 4}, false), "");
    EXPECT_EQ(SignByteRanges(nullptr, U8(std::string("abc")), 3, std::vector<int64_t>{0, 3}, false), "");
}

TEST_F(Signing, Sha1CheckNeedsTheWholeDigest)
{
    TCertContext alice = Alice();
    ASSERT_TRUE(alice);
    // The first range is "covered bytes " with 14 characters, and the gap "| gap |" takes the 7
    // from 14 to 20, so the second range starts at 21 and runs to the end.
    const std::string data = "covered bytes | gap | more covered bytes";
    const std::vector<int64_t> ranges = {0, 14, 21, static_cast<int64_t>(data.size() - 21)};
    Bytes covered;
    ASSERT_TRUE(CollectByteRanges(U8(data), data.size(), ranges, covered));
    const std::string digest = TqvPKCS7().ComputeHash(covered.data(), covered.size());
    ASSERT_EQ(digest.size(), 20u);

    struct Case { const char* name; std::string content; bool valid; };
    // The digest inside the message must equal the computed one in length and in all 20 bytes.
    // Comparing only as many bytes as the message holds would let the one-byte and 19-byte rows
    // pass.
    const Case cases[] = {
        {"whole digest", digest, true},
        {"first byte only", digest.substr(0, 1), false},
        {"first 19 bytes", digest.substr(0, 19), false},
        {"digest and one more byte", digest + "x", false},
        {"last byte differs", digest.substr(0, 19) + static_cast<char>(digest[19] ^ 1), false},
        {"the covered bytes themselves", Str(covered), false},
    };
    for (const Case& c : cases) {
        // The content is properly signed in each row, whatever it is, so a false verdict below can
        // only come from comparing it with the digest of the ranges.
        const std::string signature = TqvPKCS7().SignMessage(alice.get(), U8(c.content), c.content.size(), false);
        ASSERT_FALSE(signature.empty());
        TCertContext signer;
        EXPECT_EQ(TqvWinCrypt().VerifySha1SignedRanges(U8(signature), signature.size(), U8(data), data.size(), ranges,
                                                       signer), c.valid) << c.name;
        EXPECT_TRUE(signer) << c.name; // who signed is known even when the digest is wrong
    }
}

TEST_F(Signing, StoreLookupBySubjectAndSerial)
{
    qvtest::ScopedEnv storeDir("QV_CERT_STORE_DIR", Path("stores").c_str());
    TqvPKCS1 signer;
    // A null store finds nothing and does not raise.
    EXPECT_FALSE(signer.GetCertificateFromStore(nullptr, u"Alice Signer [0102A3]"));

    TCertStoreHandle store = signer.OpenCertificateStorage(u"My"); // the folder is "MY"
    ASSERT_TRUE(store);
    // One certificate each from alice.pfx, bob.pem and carol.crt; readme.txt holds none and is
    // passed over.
    EXPECT_EQ(store->Count(), 3u);
    struct Case { std::u16string name; const char* expectedName; };
    // A name is a subject text followed by the serial in brackets, and both must belong to the
    // same certificate. The last row finds carol by her organization, with serial 7 written as two
    // digits. A name without a serial finds nothing here.
    const Case cases[] = {
        {u"Alice Signer [0102A3]", "Alice Signer"},
        {u"Bob Signer [0102A4]", "Bob Signer"},
        {u"Alice Signer [0102A4]", nullptr}, // bob's serial: last byte differs from alice's
        {u"Alice Signer [0102A2]", nullptr},
        {u"Bob Signer [0102A3]", nullptr},
        {u"Alice Signer", nullptr},
        {u"Velquor Test [07]", "Carol Curve"},
    };
    for (const Case& c : cases) {
        TCertContext cert = signer.GetCertificateFromStore(store.get(), c.name);
        EXPECT_EQ(static_cast<bool>(cert), c.expectedName != nullptr) << WideToUtf8(c.name);
        if (cert && c.expectedName)
            EXPECT_EQ(TqvPKCS7().GetCertificateName(cert.get()), c.expectedName);
    }

    // A store certificate with its key signs, and the certificate outlives its store.
    TCertContext bob = signer.GetCertificateFromStore(store.get(), u"bob signer [0102a4]");
    // The name just looked up is in lower case, serial digits included, and must still find bob.
    ASSERT_TRUE(bob);
    signer.CloseCertificateStorage(store);
    EXPECT_FALSE(store);
    const std::string digest = signer.ComputeHash(U8(std::string("x")), 1);
    const std::string signature = signer.SignMessage(bob.get(), U8(digest), digest.size(), false);
    Bytes content;
    TCertContext who;
    // Returns the length of the verified content, here the 20 bytes of the SHA-1 digest.
    EXPECT_EQ(TqvWinCrypt().VerifySignatureValue(U8(signature), signature.size(), content, who), 20);
    ASSERT_TRUE(who);
    // SubjectText gives the parts in the reverse of the order in which the certificate was made,
    // where CN came first.
    EXPECT_EQ(who->SubjectText(), "O=Velquor Test,CN=Bob Signer");
    signer.CloseCertificate(bob);

    TqvWinCrypt crypt;
    // This lookup takes part of the subject without a serial and ignores case, unlike the one of
    // the signer classes above.
    TCertContext found = crypt.GetCertificateFromStore(u"MY", u"bob SIGNER");
    ASSERT_TRUE(found);
    EXPECT_EQ(found->SerialNumber(), (Bytes{0x01, 0x02, 0xA4}));
    crypt.FreeCertificateContext(found);
    EXPECT_TRUE(crypt.GetCertificateFromStore(u"MY", u"")); // every subject contains nothing
    EXPECT_FALSE(crypt.GetCertificateFromStore(u"MY", u"Dave"));
    EXPECT_FALSE(crypt.GetCertificateFromStore(u"Root", u"Alice"));
    // Seen from the store folder this path leads back to the existing MY, so it is the form of the
    // name that has it refused, not a missing folder.
    EXPECT_FALSE(crypt.CertificateStoreOpen(u"../stores/MY"));
    EXPECT_FALSE(TqvPKCS7().OpenCertificateStorage(".."));
    EXPECT_TRUE(TqvPKCS7().OpenCertificateStorage("MY"));
}

TEST(SigningStore, StoreFolderFollowsTheEnvironment)
{
    qvtest::ScopedEnv dir("QV_CERT_STORE_DIR", "/srv/certs");
    qvtest::ScopedEnv data("XDG_DATA_HOME", "/data/home");
    qvtest::ScopedEnv home("HOME", "/home/someone");
    // With all three variables set, QV_CERT_STORE_DIR wins and the store name is put directly
    // under it, without the subfolders used for the other two.
    EXPECT_EQ(TCertStore::SystemStoreFolder("MY"), "/srv/certs/MY");
    {
        // With the first variable unset, XDG_DATA_HOME is next.
        qvtest::ScopedEnv noDir("QV_CERT_STORE_DIR", nullptr);
        EXPECT_EQ(TCertStore::SystemStoreFolder("MY"), "/data/home/velquor/certstores/MY");
        // A variable that is set but empty counts as not set, so the path falls back to
        // .local/share under HOME.
        qvtest::ScopedEnv noData("XDG_DATA_HOME", "");
        EXPECT_EQ(TCertStore::SystemStoreFolder("MY"), "/home/someone/.local/share/velquor/certstores/MY");
    }
    // A store name must be a single plain folder name. These would lead to the base folder itself,
    // above it or deeper into the tree, and get an empty path instead.
    for (const char* bad : {"", ".", "..", "a/b", "/MY"})
        EXPECT_EQ(TCertStore::SystemStoreFolder(bad), "") << bad;
}
