// pdfdoc sign: a certificate store and a PFX file, invisible and visible, attached SHA-1 and
// detached, checked with pdfsig, openssl over the byte ranges, pdftotext, qpdf and our own verify.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdio>
#include <string>

#include "support/PDObjectsSupport.h"
#include "support/SigningSupport.h"
#include "support/TestSupport.h"

namespace {

using qvtest::JsonValue;
using qvtest::RunCommand;

// Wraps S in single quotes so the shell passes it on untouched. A quote inside closes the string,
// adds an escaped quote and opens it again: it's becomes 'it'\''s'. An empty S still gives an
// argument, ''.
std::string Q(const std::string& S)
{
    std::string out = "'";
    for (char c : S)
        out += c == '\'' ? std::string("'\\''") : std::string(1, c);
    return out + "'";
}

// Runs a pdfdoc or pdfprobe command line and parses what it prints. The exit status is a non-fatal
// expectation, so the JSON comes back even after a mismatch, and callers assert on its fields
// themselves. Pass ExpectOk as false where the command has to fail.
JsonValue RunJson(const std::string& Command, bool ExpectOk = true)
{
    std::string out;
    // Messages on stderr are dropped so that they can't mix with the JSON on stdout.
    const int rc = RunCommand(Command + " 2>/dev/null", &out);
    EXPECT_EQ(rc == 0, ExpectOk) << Command << "\n" << out;
    return qvtest::ParseJson(out);
}

// Makes the signing keys once for the suite, as every test reads them from the shared Dir.
// SetUpTestSuite runs first and leaves its result in Ready; SetUp then stops each test whose tools
// or keys are absent.
class PdfDocSign : public ::testing::Test {
protected:
    static void SetUpTestSuite()
    {
        for (const char* tool : {"openssl", "pdfsig", "pdftotext", "qpdf"})
            if (!qvtest::HaveTool(tool))
                return;
        // Reached only with every tool present; the early return above leaves Dir empty and Ready
        // false, and reports nothing itself.
        Dir = qvtest::MakeTempDir();
        std::string log;
        Ready = qvtest::MakeSigningKeys(Dir, &log);
        EXPECT_TRUE(Ready) << log;
    }
    void SetUp() override
    {
        // Tools are checked before Ready, because a missing tool also leaves Ready false and would
        // otherwise be reported as a failure to make keys. A fatal failure here keeps the test
        // body from running.
        ASSERT_TRUE(qvtest::RequireTools({"openssl", "pdfsig", "pdftotext", "qpdf"}));
        ASSERT_TRUE(Ready) << "the signing keys of this suite could not be made";
    }
    static inline std::string Dir;
    static inline bool Ready = false;
};

struct TSignCase {
    const char* Name;
    // A ready piece of command line with its own leading space and quoting, appended as it stands.
    std::string Credentials;
    bool Visible;
    bool Detached;
};

} // namespace

// Signs the same source once per case, then has each checker read the written file on its own, so
// that a mistake shared by our signer and our verify still shows up in pdfsig or openssl.
TEST_F(PdfDocSign, StoreAndPfxVisibleAndInvisibleSha1AndDetached)
{
    const std::string doc = qvtest::ToolPath("pdfdoc", "QV_PDFDOC");
    const std::string source = qvtest::CorpusFile("files/qpdf-fields-two-pages.pdf");
    // An assignment in front of a command sets the variable for that one process only. The sign
    // runs get it, those with a PFX file too; the verify run below does without it.
    const std::string store = "QV_CERT_STORE_DIR=" + Q(Dir + "/stores") + " ";
    const std::string byStore = " --store MY --cert 'Alice Signer [0102A3]'";
    const std::string byPfx = " --pfx " + Q(Dir + "/alice.p12") + " --pfx-password s3cret";
    // The two flags are Visible, then Detached. The store runs in all four combinations, the PFX
    // file in two that between them cover both values of each flag.
    const TSignCase cases[] = {
        {"store-invisible-sha1", byStore, false, false},  {"store-invisible-detached", byStore, false, true},
        {"store-visible-sha1", byStore, true, false},     {"store-visible-detached", byStore, true, true},
        {"pfx-invisible-sha1", byPfx, false, false},      {"pfx-visible-detached", byPfx, true, true},
    };
    for (const TSignCase& c : cases) {
        SCOPED_TRACE(c.Name);
        const std::string out = Dir + "/" + c.Name + ".pdf";
        // The numbers after --visible are the page, then left, top, right and bottom in points,
        // not a width and height: 2,72,72,332,152 is a box 260 wide and 80 high on page 2.
        const JsonValue signedRun =
            RunJson(store + Q(doc) + " sign " + Q(source) + " " + Q(out) + c.Credentials +
                    " --reason 'Approved (final)' --location Lisbon" + (c.Detached ? " --detached" : "") +
                    (c.Visible ? " --visible 2,72,72,332,152" : ""));
        ASSERT_TRUE(signedRun["ok"].boolean);
        EXPECT_EQ(signedRun["subfilter"].text, c.Detached ? "adbe.pkcs7.detached" : "adbe.pkcs7.sha1");

        std::string report;
        // The exit status is not looked at; the verdict is read from the report's text.
        RunCommand("pdfsig " + Q(out) + " 2>&1", &report);
        EXPECT_NE(report.find("Signature is Valid"), std::string::npos) << report;
        EXPECT_NE(report.find("Total document signed"), std::string::npos) << report;
        EXPECT_NE(report.find("Alice Signer"), std::string::npos) << report;
        EXPECT_NE(report.find(c.Detached ? "adbe.pkcs7.detached" : "adbe.pkcs7.sha1"), std::string::npos) << report;

        const qv::Bytes bytes = qvtest::ReadFileBytes(out);
        // The string is built from the byte range, not from a C string, so zero bytes in the PDF
        // don't cut it short. The form has to be passed on: adbe.pkcs7.sha1 carries a SHA-1 digest
        // of the byte ranges as its content, while the detached form carries no content.
        EXPECT_EQ(qvtest::OpensslSignatureProblem(std::string(bytes.begin(), bytes.end()), c.Detached), "");

        std::string check;
        // qpdf exits with 0 only without errors and warnings, so a mere warning fails this too.
        EXPECT_EQ(RunCommand("qpdf --check " + Q(out) + " 2>&1", &check), 0) << check;

        const JsonValue verified = RunJson(Q(doc) + " verify " + Q(out));
        const JsonValue& sigs = verified["signatures"];
        ASSERT_EQ(sigs.items.size(), 1u);
        EXPECT_EQ(sigs.items[0]["field"].text, "Signature");
        EXPECT_TRUE(sigs.items[0]["valid"].boolean);
        EXPECT_TRUE(sigs.items[0]["covers_whole_file"].boolean);
        EXPECT_EQ(sigs.items[0]["signer"].text, "Alice Signer");
        EXPECT_EQ(sigs.items[0]["subfilter"].text, c.Detached ? "adbe.pkcs7.detached" : "adbe.pkcs7.sha1");

        std::string text;
        // Only page 2 is read, the page the visible cases ask for.
        RunCommand("pdftotext -f 2 -l 2 " + Q(out) + " - 2>&1", &text);
        if (c.Visible) {
            EXPECT_NE(text.find("Alice Signer"), std::string::npos) << text;
            EXPECT_NE(text.find("Reason: Approved (final)"), std::string::npos) << text;
            EXPECT_NE(text.find("Location: Lisbon"), std::string::npos) << text;
        } else {
            EXPECT_EQ(text.find("Alice Signer"), std::string::npos) << text;
            // The invisible field sits on page 1 with a zero rectangle.
            std::string json;
            RunCommand("qpdf --json --json-key=acroform " + Q(out), &json);
            const JsonValue form = qvtest::ParseJson(json)["acroform"];
            bool found = false;
            // The field is looked up by its full name, so other fields in the form and their order
            // don't matter.
            for (const JsonValue& f : form["fields"].items)
                if (f["fullname"].text == "Signature") {
                    found = true;
                    EXPECT_EQ(f["fieldtype"].text, "/Sig");
                    EXPECT_EQ(f["pageposfrom1"].number, 1);
                }
            EXPECT_TRUE(found) << json;
            bool zero = false;
            // Looks through all objects for a signature field that has its rectangle in the same
            // dictionary. zero starts as false, so finding no such object fails the test.
            for (const auto& [key, value] : qvtest::QpdfObjects(out)) {
                const auto ft = value.members.find("/FT");
                const auto rect = value.members.find("/Rect");
                if (ft == value.members.end() || ft->second.text != "/Sig" || rect == value.members.end())
                    continue;
                // The count comes first, as an empty array would otherwise pass the loop below
                // without one number being compared.
                zero = rect->second.items.size() == 4;
                for (const JsonValue& n : rect->second.items)
                    zero = zero && n.number == 0;
            }
            EXPECT_TRUE(zero);
        }
    }
}

// A PFX file that does not open fails the save, which leaves no file: a wrong password says so,
// a missing file is named as missing.
TEST_F(PdfDocSign, WrongPfxPasswordFailsAndLeavesNoFile)
{
    const std::string doc = qvtest::ToolPath("pdfdoc", "QV_PDFDOC");
    // Both cases get the password "nope". The missing file has to be reported as missing, not as a
    // wrong password.
    const struct {
        std::string Pfx;
        std::string Error;
    } cases[] = {
        {Dir + "/alice.p12", "Invalid password!"},
        {Dir + "/missing.p12", "File Not Found: " + Dir + "/missing.p12"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.Pfx);
        const std::string out = Dir + "/wrong.pdf";
        // The false at the end makes RunJson expect a non-zero exit status; the error itself still
        // arrives as JSON.
        const JsonValue run =
            RunJson(Q(doc) + " sign " + Q(qvtest::CorpusFile("files/qpdf-fields-two-pages.pdf")) + " " + Q(out) +
                        " --pfx " + Q(c.Pfx) + " --pfx-password nope --visible 1,10,10,200,60",
                    false);
        EXPECT_FALSE(run["ok"].boolean);
        EXPECT_EQ(run["error"].text, c.Error);
        // An empty read is taken to mean that no file was left. Both cases use the same output
        // path.
        EXPECT_TRUE(qvtest::ReadFileBytes(out).empty());
    }
}

TEST_F(PdfDocSign, VisibleOnATurnedPageSitsWhereAsked)
{
    // A page turned by 180 degrees: the rectangle is measured from the top-left corner as shown.
    const std::string doc = qvtest::ToolPath("pdfdoc", "QV_PDFDOC");
    const std::string out = Dir + "/turned.pdf";
    const JsonValue run = RunJson(Q(doc) + " sign " + Q(qvtest::CorpusFile("files/qpdf-annotations-rotated-180.pdf")) +
                                  " " + Q(out) + " --pfx " + Q(Dir + "/alice.p12") +
                                  " --pfx-password s3cret --reason Approved --visible 1,72,100,332,180");
    ASSERT_TRUE(run["ok"].boolean);
    std::string report;
    RunCommand("pdfsig " + Q(out) + " 2>&1", &report);
    EXPECT_NE(report.find("Signature is Valid"), std::string::npos) << report;
    std::string words;
    // With -bbox each word comes as a tag with its edges in points from the top left of the page
    // as shown, the same corner the rectangle is measured from, so the numbers compare directly.
    RunCommand("pdftotext -bbox -f 1 -l 1 " + Q(out) + " - 2>&1", &words);
    for (const char* word : {"Alice", "Approved"}) {
        // The angle brackets make this match a whole word. The search then goes back to the tag
        // that opens it, where the coordinates stand.
        const size_t at = words.find(std::string(">") + word + "<");
        ASSERT_NE(at, std::string::npos) << words;
        const size_t line = words.rfind("<word", at);
        double x0 = 0, y0 = 0, x1 = 0, y1 = 0;
        ASSERT_EQ(std::sscanf(words.c_str() + line, "<word xMin=\"%lf\" yMin=\"%lf\" xMax=\"%lf\" yMax=\"%lf\"", &x0, &y0,
                              &x1, &y1),
                  4);
        // The limits are those of --visible 1,72,100,332,180: x from 72 to 332 and y from 100 to
        // 180, with no tolerance.
        EXPECT_GE(x0, 72);
        EXPECT_LE(x1, 332);
        EXPECT_GE(y0, 100);
        EXPECT_LE(y1, 180);
    }
}

// A file encrypted before it is signed keeps its encryption and its version (a first signature
// rewrites the file); the signature's /Contents is never encrypted, so our verdict and signer
// must be pdfsig's, through both drivers.
TEST_F(PdfDocSign, SignedEncryptedFilesVerifyAsPdfsigSays)
{
    const std::string doc = qvtest::ToolPath("pdfdoc", "QV_PDFDOC");
    const std::string probe = qvtest::ToolPath("pdfprobe", "QV_PDFPROBE");
    const std::string byPfx = " --pfx " + Q(Dir + "/alice.p12") + " --pfx-password s3cret";
    // Every version here is 1.5 or newer, so the raising of older files to 1.5 doesn't come into
    // play and the header has to stay as given.
    const struct {
        const char* File;
        bool Detached;
        char Version;  // the source's header is made to say 1.Version
    } cases[] = {
        {"encrypted/aes-128-empty-user.pdf", true, '6'},
        {"encrypted/aes-128-empty-user.pdf", false, '7'},
        {"encrypted/rc4-40-empty-user-restricted.pdf", false, '5'},
        {"encrypted/mutool-rc4-40-empty-user.pdf", true, '5'},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(std::string(c.File) + " as 1." + c.Version);
        qv::Bytes bytes = qvtest::ReadFileBytes(qvtest::CorpusFile(c.File));
        // Makes sure that byte 7 is the minor version digit before it is overwritten. Changing one
        // byte in place keeps the file's length, and with it the offsets in its cross-reference
        // table.
        ASSERT_EQ(std::string(bytes.begin(), bytes.begin() + 7), "%PDF-1.");
        bytes[7] = static_cast<uint8_t>(c.Version);
        const std::string source = Dir + "/source.pdf";
        qvtest::WriteFileBytes(source, bytes);
        // substr(10) drops "encrypted/", ten characters. The version in the name keeps the two AES
        // cases apart: signed-16-aes-128-empty-user.pdf and signed-17-aes-128-empty-user.pdf.
        const std::string out = Dir + "/signed-1" + c.Version + "-" + std::string(c.File).substr(10);
        const JsonValue signedRun =
            RunJson(Q(doc) + " sign " + Q(source) + " " + Q(out) + byPfx + (c.Detached ? " --detached" : ""));
        ASSERT_TRUE(signedRun["ok"].boolean);
        const qv::Bytes written = qvtest::ReadFileBytes(out);
        EXPECT_EQ(std::string(written.begin(), written.begin() + 8), std::string("%PDF-1.") + c.Version);
        std::string encryption;
        RunCommand("qpdf --show-encryption " + Q(out) + " 2>&1", &encryption);
        // Fatal, because the comparisons below say nothing about encrypted files if the output has
        // lost its encryption.
        ASSERT_EQ(encryption.find("not encrypted"), std::string::npos) << encryption;

        std::string report;
        // -nocert leaves out the validation of the certificate, so the report is about the
        // signature alone.
        RunCommand("pdfsig -nocert " + Q(out) + " 2>&1", &report);
        const bool peerValid = report.find("Signature Validation: Signature is Valid.") != std::string::npos;
        const size_t s = report.find("Signer Certificate Common Name: ");
        ASSERT_NE(s, std::string::npos) << report;
        // 32 is the length of the label searched for above. With the label at 100 and the line end
        // at 144, the name starts at 132 and has 144 - 100 - 32 = 12 characters, as "Alice Signer"
        // does.
        const std::string peerSigner = report.substr(s + 32, report.find('\n', s) - s - 32);
        // Needed besides the comparison below, which would also hold if pdfsig and our drivers all
        // called the signature invalid.
        EXPECT_TRUE(peerValid) << report;
        for (const std::string& command : {Q(doc) + " verify " + Q(out), Q(probe) + " --signatures " + Q(out)}) {
            const JsonValue line = RunJson(command);
            ASSERT_EQ(line["signatures"].items.size(), 1u) << command;
            EXPECT_EQ(line["signatures"][0]["valid"].boolean, peerValid) << command;
            EXPECT_EQ(line["signatures"][0]["signer"].text, peerSigner) << command;
        }
    }
}

// A first signature writes a file older than 1.5 as 1.5 and never lowers a newer one (2.0
// included); a second one is appended under the same header. Signed twice with the default name,
// the second field takes a free one: pdfsig and our drivers read "Signature" and "Signature2",
// both valid.
TEST_F(PdfDocSign, VersionsKeptAndSecondSignatureTakesAFreeName)
{
    const std::string doc = qvtest::ToolPath("pdfdoc", "QV_PDFDOC");
    const std::string probe = qvtest::ToolPath("pdfprobe", "QV_PDFPROBE");
    const std::string byPfx = " --pfx " + Q(Dir + "/alice.p12") + " --pfx-password s3cret";
    const qv::Bytes two = qvtest::ReadFileBytes(qvtest::DataFile("pdf20-header.pdf"));
    ASSERT_EQ(std::string(two.begin(), two.begin() + 8), "%PDF-2.0");
    const struct {
        const char* Source;  // the header the source is given
        const char* Signed;
    } cases[] = {{"%PDF-2.0", "%PDF-2.0"}, {"%PDF-1.3", "%PDF-1.5"}, {"%PDF-1.7", "%PDF-1.7"}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.Source);
        qv::Bytes bytes = two;
        // Copies the eight header characters without the terminating zero over the eight already
        // there, so no offset in the file moves.
        std::copy(c.Source, c.Source + 8, bytes.begin());
        const std::string source = Dir + "/version-source.pdf";
        qvtest::WriteFileBytes(source, bytes);
        const std::string once = Dir + "/version-once.pdf", twice = Dir + "/version-twice.pdf";
        const JsonValue first = RunJson(Q(doc) + " sign " + Q(source) + " " + Q(once) + byPfx);
        ASSERT_TRUE(first["ok"].boolean);
        EXPECT_EQ(first["field"].text, "Signature");
        // Signs the output of the first run, not the source, and in the other form, so one file
        // holds an attached and a detached signature.
        const JsonValue second = RunJson(Q(doc) + " sign " + Q(once) + " " + Q(twice) + byPfx + " --detached");
        ASSERT_TRUE(second["ok"].boolean);
        EXPECT_EQ(second["field"].text, "Signature2");
        for (const std::string& out : {once, twice}) {
            const qv::Bytes written = qvtest::ReadFileBytes(out);
            EXPECT_EQ(std::string(written.begin(), written.begin() + 8), c.Signed) << out;
        }

        std::string report, check;
        RunCommand("pdfsig -nocert " + Q(twice) + " 2>&1", &report);
        // The line end is part of the search; without it "Signature" would also be found in the
        // line for "Signature2".
        EXPECT_NE(report.find("Signature Field Name: Signature\n"), std::string::npos) << report;
        EXPECT_NE(report.find("Signature Field Name: Signature2\n"), std::string::npos) << report;
        size_t valid = 0;
        // Counts the verdicts, since a single find could not tell one valid signature from two.
        for (size_t at = report.find("Signature is Valid"); at != std::string::npos;
             at = report.find("Signature is Valid", at + 1))
            ++valid;
        EXPECT_EQ(valid, 2u) << report;
        EXPECT_EQ(RunCommand("qpdf --check " + Q(twice) + " 2>&1", &check), 0) << check;
        const JsonValue line = RunJson(Q(probe) + " --signatures " + Q(twice));
        ASSERT_EQ(line["signatures"].items.size(), 2u);
        EXPECT_EQ(line["signatures"][0]["field"].text, "Signature");
        EXPECT_EQ(line["signatures"][1]["field"].text, "Signature2");
        EXPECT_TRUE(line["signatures"][0]["valid"].boolean);
        EXPECT_TRUE(line["signatures"][1]["valid"].boolean);
        // Asked of the second signature only: the first one's byte ranges end where the
        // once-signed file ended, and the second was appended after that.
        EXPECT_TRUE(line["signatures"][1]["covers_whole_file"].boolean);
    }
}
