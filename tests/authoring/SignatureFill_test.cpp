// Signature appearances (text lines, wrapping, shrinking, content), the placeholder a signing save
// fills, filling an unsigned field (wrong password first), and the facade's signature counts,
// checked with pdfsig and openssl.
#include <gtest/gtest.h>

#include <cstdlib>
#include <map>
#include <string>
#include <vector>

#include "authoring/PDSignature.h"
#include "authoring/PDSignatureAppearance.h"
#include "authoring/PDSignatureField.h"
#include "core/PDArray.h"
#include "core/PDBaseDoc.h"
#include "core/PDDictionary.h"
#include "core/PDDocument.h"
#include "core/PDModelException.h"
#include "core/PDName.h"
#include "core/PDRect.h"
#include "core/PDStream.h"
#include "core/PDWriter.h"
#include "fonts/qvFont.h"
#include "graphics/PDPage.h"
#include "graphics/PDResource.h"
#include "platform/base/RtlStreams.h"
#include "support/PdfFixtures.h"
#include "support/SigningSupport.h"
#include "support/TestSupport.h"
#include "support/WriterSupport.h"

using namespace qv;

namespace {

TqvPDColorValue Rgb(double R, double G, double B)
{
    TqvPDColorValue c;
    c.ColorSpace = TqvPDColorSpaceType::DeviceRGB;
    c.Values[0] = R;
    c.Values[1] = G;
    c.Values[2] = B;
    return c;
}

// M is the month and m the minute, and D and h are likewise the day and the hour. The parameters
// differ only by case, so swapping two of them still compiles.
TqvPDFDateFields Date(uint16_t Y, uint16_t M, uint16_t D, uint16_t h, uint16_t m, uint16_t s)
{
    TqvPDFDateFields f;
    f.Year = Y;
    f.Month = M;
    f.Day = D;
    f.Hour = h;
    f.Minute = m;
    f.Second = s;
    return f;
}

// The enumerator is a bit position, not a mask, so it has to be shifted before options are joined
// with |. An enumerator of value 3 would give 8.
int Opt(TqvSigDisplayOption O)
{
    return 1 << O;
}

} // namespace

TEST(SignatureLines, OptionsLabelsAndDates)
{
    TqvPDSignature sig;
    sig.Reason = "Approved";
    sig.Location = "Lisbon";
    sig.DateTime = Date(2019, 8, 9, 14, 3, 0);
    struct Case {
        int Options;
        std::vector<std::string> Lines;
    };
    // The lines come in the order reason, location, date. Without sdoLabels the bare values
    // remain, sdoLogo adds no text line, and an option that is not set drops its line even though
    // the signature holds a value for it.
    const Case cases[] = {
        {Opt(sdoReason) | Opt(sdoLocation) | Opt(sdoDate) | Opt(sdoLabels),
         {"Reason: Approved", "Location: Lisbon", "Date: 2019.08.09 14:03:00"}},
        {Opt(sdoReason) | Opt(sdoLocation) | Opt(sdoDate), {"Approved", "Lisbon", "2019.08.09 14:03:00"}},
        {Opt(sdoDate) | Opt(sdoLogo) | Opt(sdoLabels), {"Date: 2019.08.09 14:03:00"}},
        {0, {}},
    };
    for (const Case& c : cases) {
        sig.SigDispOptions = c.Options;
        EXPECT_EQ(SignatureTextLines(sig), c.Lines) << c.Options;
    }
    sig.DateTime = TqvPDFDateFields{};
    sig.SigDispOptions = Opt(sdoDate) | Opt(sdoLabels);
    // An unset date still gives its line, with the label and nothing after it.
    EXPECT_EQ(SignatureTextLines(sig), std::vector<std::string>{"Date: "});
    // The save writes /M from the same date-time: 15 March 2023 at noon.
    EXPECT_EQ(SignatureDateTimeValue(Date(2023, 3, 15, 12, 0, 0)), 45000.5);
    // The value counts days with the time of day as the fraction, which makes noon the .5 above.
    // An unset date gives 0 instead of an error.
    EXPECT_EQ(SignatureDateTimeValue(TqvPDFDateFields{}), 0);
}

TEST(SignatureAppearance, WithoutCredentialsOnlyBackgroundAndEmptyText)
{
    TqvSignatureAppearanceOptions o;
    o.Width = 200;
    o.Height = 50.5;
    o.BackGround = Rgb(1, 1, 0.5);
    o.Border = Rgb(0, 0, 1);
    o.FontTag = "F1";
    // The colour keeps red in its low byte, so 0x0000FF comes out as "1.0000 0.0000 0.0000 rg".
    // The size of 10 is not what Tf gets either: the content says 8.
    TqvFont font("Arial", 10, {}, 0x0000FF);
    EXPECT_EQ(BuildSignatureAppearance(o, font),
              "1 1 0.5 rg 0 0 200 50.5 re f 0 0 1 RG BT /F1 8 Tf 1.0000 0.0000 0.0000 rg 1 0 0 1 0 48 Tm 0 -8 TD ET");
    // A transparent background paints nothing.
    o.BackGround = TqvPDColorValue{};
    // rfind with position 0 tests for a prefix, so the content must begin with the border colour,
    // with no fill colour or rectangle ahead of it.
    EXPECT_EQ(BuildSignatureAppearance(o, font).rfind("0 0 1 RG BT", 0), 0u);
}

TEST(SignatureAppearance, LinesEscapedOneRowEachEndingInET)
{
    TqvSignatureAppearanceOptions o;
    o.Width = 400;
    o.Height = 100;
    o.BackGround = Rgb(1, 1, 1);
    o.FontTag = "F1";
    // The first text holds a line break and becomes two rows, losing the blank before the break.
    // The empty text gives no row at all. Parentheses and the backslash need escaping because they
    // delimit and escape PDF strings.
    o.Lines = {"Digitally signed by: \r\nAl (the) \\ signer", "", "Reason: ok"};
    TqvFont font("Arial", 10, {}, 0);
    const std::string content = BuildSignatureAppearance(o, font);
    EXPECT_NE(content.find("TD (Digitally signed by:) Tj T* (Al \\(the\\) \\\\ signer) Tj T* (Reason: ok) Tj ET"),
              std::string::npos)
        << content;
    EXPECT_EQ(content.substr(content.size() - 3), " ET");
    EXPECT_EQ(content.find(" Q"), std::string::npos);
    // The rows fit the 400 by 100 box, so the caller's font keeps its size. The shrinking test
    // below shows the other outcome.
    EXPECT_EQ(font.GetSize(), 10);
}

TEST(SignatureAppearance, WrapsOnceBeforeTheLastWord)
{
    TqvFont font("Arial", 10, {}, 0);
    TqvSignatureLines out;
    // The result tells whether the texts fitted as they were: false here, because the first one
    // had to be broken. The break comes before the last word, and a text that fits is passed on
    // unchanged.
    EXPECT_FALSE(WrapSignatureText({"Reason: signed for approval", "Lisbon"}, font, 100, out));
    EXPECT_EQ(out, (TqvSignatureLines{"Reason: signed for", "approval", "Lisbon"}));
    // Emptied so that the second check sees just the lines of its own call.
    out.clear();
    EXPECT_TRUE(WrapSignatureText({"Reason: signed for approval"}, font, 400, out));
    EXPECT_EQ(out, TqvSignatureLines{"Reason: signed for approval"});
}

TEST(SignatureAppearance, ShrinksByTwoUntilBelowFour)
{
    struct Case {
        int Start;
        int Written;
        const char* Tf;
    };
    // The size drops by 2 until it is below 4: 11, 9, 7, 5, 3 from the first start and 10, 8, 6,
    // 4, 2 from the last. A size of 4 is not yet small enough, so an even start ends at 2 and an
    // odd one at 3.
    for (const Case& c : {Case{11, 3, "/F1 2 Tf"}, Case{9, 3, "/F1 2 Tf"}, Case{10, 2, "/F1 2 Tf"}}) {
        TqvSignatureAppearanceOptions o;
        // A box of 14 by 8 is too small for these lines at the sizes on the way down, so the
        // shrinking runs to its lower limit.
        o.Width = 14;
        o.Height = 8;
        o.FontTag = "F1";
        o.Lines = {"one two three", "four five six"};
        TqvFont font("Arial", c.Start, {}, 0);
        const std::string content = BuildSignatureAppearance(o, font);
        // The shrinking is done on the font passed in, so the caller sees the reduced size after
        // the call.
        EXPECT_EQ(font.GetSize(), c.Written) << c.Start;
        EXPECT_NE(content.find(c.Tf), std::string::npos) << content;
        // The last wrapping is what is shown.
        EXPECT_NE(content.find("(one two) Tj T* (three) Tj"), std::string::npos) << content;
    }
    // A box the lines fit keeps the size.
    TqvSignatureAppearanceOptions o;
    // Narrow enough to force a wrap but high enough for the extra row. Wrapping alone must not
    // shrink the font.
    o.Width = 60;
    o.Height = 200;
    o.FontTag = "F1";
    o.Lines = {"Reason: signed for approval"};
    TqvFont font("Arial", 9, {}, 0);
    const std::string content = BuildSignatureAppearance(o, font);
    EXPECT_EQ(font.GetSize(), 9);
    EXPECT_NE(content.find("(Reason: signed for) Tj T* (approval) Tj ET"), std::string::npos) << content;
}

TEST(SignaturePlaceholder, OneBlankNameUnderTheKey)
{
    const std::string dir = qvtest::MakeTempDir();
    TqvPDDocument doc;
    doc.LoadDocument(qvtest::CorpusFile("files/qpdf-fields-two-pages.pdf"));
    // Returns a dictionary with a single entry, whose value is a name made of 15500 blanks. They
    // hold room for the signature until the save fills it in.
    TqvPDDictionary* value = TqvPDWriter::MakeSignaturePlaceholder(doc.GetBaseDoc());
    ASSERT_EQ(value->GetLength(), 1);
    EXPECT_EQ(value->GetKey(0), TqvPDWriter::kPlaceholderKey);
    auto* blanks = static_cast<TqvPDName*>(value->LookUp(TqvPDWriter::kPlaceholderKey));
    ASSERT_TRUE(blanks && blanks->IsName());
    EXPECT_EQ(blanks->GetValue(), std::string(15500, ' '));
    // The document keeps the number of the placeholder's object, so the dictionary has to be an
    // indirect object with a number of its own, as the next check confirms.
    EXPECT_EQ(doc.GetBaseDoc()->GetSignatureObjNum(), static_cast<int>(value->GetObjNumber()));
    EXPECT_FALSE(value->IsDirect());
    // One subfilter is written under another name, while the detached one passes through
    // unchanged.
    EXPECT_EQ(TqvPDWriter::WrittenSubFilter("adbe.x509.rsa_sha1"), "adbe.pkcs7.sha1");
    EXPECT_EQ(TqvPDWriter::WrittenSubFilter("adbe.pkcs7.detached"), "adbe.pkcs7.detached");
}

// Makes the signing keys once for the suite and shares them through static members. Each test then
// checks in SetUp that the tools and keys are there, so a failed preparation shows up in every
// test that needs it.
class SignatureFill : public ::testing::Test {
protected:
    static void SetUpTestSuite()
    {
        // Returns quietly with Ready still false. The missing tool is reported by RequireTools in
        // SetUp, for each test.
        if (!qvtest::HaveTool("openssl") || !qvtest::HaveTool("pdfsig"))
            return;
        Dir = qvtest::MakeTempDir();
        std::string log;
        Ready = qvtest::MakeSigningKeys(Dir, &log);
        EXPECT_TRUE(Ready) << log;
    }
    void SetUp() override
    {
        // A fatal failure in SetUp keeps the test body from running, so the tests can use Dir and
        // the keys without checking again.
        ASSERT_TRUE(qvtest::RequireTools({"openssl", "pdfsig"}));
        ASSERT_TRUE(Ready) << "the signing keys of this suite could not be made";
    }
    // Returns the tool's output with its error stream merged in, so a failing check can print the
    // reason. The path stands between single quotes and must not contain one.
    static std::string Pdfsig(const std::string& Path)
    {
        std::string out;
        qvtest::RunCommand("pdfsig '" + Path + "' 2>&1", &out);
        return out;
    }
    static inline std::string Dir;
    static inline bool Ready = false;
};

TEST_F(SignatureFill, NameLineFromThePfxAndWrongPassword)
{
    TqvPDSignature sig;
    sig.PFXFileName = Dir + "/alice.p12";
    sig.PFXPassword = "s3cret";
    sig.SigDispOptions = Opt(sdoName) | Opt(sdoLabels);
    // The signer's name is read from the key file, which takes the right password. Label and name
    // are one entry with a line break inside, which the appearance later splits into two rows.
    EXPECT_EQ(SignatureTextLines(sig), std::vector<std::string>{"Digitally signed by: \r\nAlice Signer"});
    sig.SigDispOptions = Opt(sdoName);
    EXPECT_EQ(SignatureTextLines(sig), std::vector<std::string>{"Alice Signer"});
    sig.CertificateMode = qvcmCertStore;
    sig.SigDispOptions = Opt(sdoName) | Opt(sdoLabels);
    sig.CertificateStorageName = u"MY";
    // In store mode the part in brackets is not shown: the line holds just "Alice Signer", here
    // with a blank before it.
    sig.CertificateName = u"Alice Signer [0102A3]";
    // Points the certificate store at the suite's own directory. It must be set before the next
    // call and stays in force until the test ends.
    qvtest::ScopedEnv storeDir("QV_CERT_STORE_DIR", (Dir + "/stores").c_str());
    EXPECT_EQ(SignatureTextLines(sig), std::vector<std::string>{"Digitally signed by: \r\n Alice Signer"});
    sig.CertificateName = u"Nobody";
    // A name the store does not hold leaves the label alone and throws nothing, unlike the wrong
    // password below.
    EXPECT_EQ(SignatureTextLines(sig), std::vector<std::string>{"Digitally signed by: \r\n"});
    sig.CertificateMode = qvcmPFXFile;
    sig.PFXPassword = "wrong";
    // A try block instead of EXPECT_THROW, because the message is checked as well as the type.
    try {
        SignatureTextLines(sig);
        ADD_FAILURE() << "no exception";
    } catch (const EDolvrin& e) {
        EXPECT_STREQ(e.what(), "Invalid password!");
    }
}

TEST_F(SignatureFill, WrongPasswordLeavesTheFieldThenFillSigns)
{
    // An unsigned visible field: no credentials, so the save does not sign.
    const std::string blank = Dir + "/unsigned.pdf";
    {
        TqvPDDocument doc;
        doc.LoadDocument(qvtest::CorpusFile("files/qpdf-fields-two-pages.pdf"));
        // Page 2, 200 wide and 60 high. The key file and password are empty, so the field is added
        // without turning signing on.
        doc.AddSignature("", "", 2, TqvPDRect(72, 72, 272, 132), "Approval", "", "", "", TqvPDFDateFields{},
                         kAllSigDisplayOptions, Rgb(1, 1, 1), nullptr);
        EXPECT_FALSE(doc.GetBaseDoc()->GetSignDoc());
        doc.SaveDocument(blank, TqvPDSaveFlags{});
    }
    const std::string out = Dir + "/filled.pdf";
    {
        TqvPDDocument doc;
        doc.LoadDocument(blank);
        // A field counts as soon as the form has it, but a signature counts only once the field is
        // filled, so the unsigned file gives 1 and 0.
        ASSERT_EQ(doc.GetSignatureFieldCount(), 1);
        EXPECT_EQ(doc.GetSignatureCount(), 0);
        EXPECT_FALSE(doc.GetIsSigned());
        TqvPDSignatureField* field = doc.GetSignatureFields()[0];
        auto* dict = static_cast<TqvPDDictionary*>(field->GetBaseObject());
        try {
            field->Fill(Dir + "/alice.p12", "wrong", "Approved", "Lisbon", "");
            ADD_FAILURE() << "no exception";
        } catch (const EDolvrin& e) {
            EXPECT_STREQ(e.what(), "Invalid password!");
        }
        // The failed call must leave no value, no signature object and no request to sign.
        // Otherwise the next Fill would find the field already filled and do nothing.
        EXPECT_EQ(dict->LookUp("V"), nullptr);
        EXPECT_EQ(field->GetSignature(), nullptr);
        EXPECT_FALSE(doc.GetBaseDoc()->GetSignDoc());

        // This overload takes the date, which keeps the year and the date line checked below
        // independent of the clock.
        field->Fill(Dir + "/alice.p12", "s3cret", Date(2019, 8, 9, 14, 3, 0), "Approved", "Lisbon", "");
        ASSERT_NE(field->GetSignature(), nullptr);
        EXPECT_TRUE(field->GetSignature()->Visible);
        EXPECT_TRUE(doc.GetBaseDoc()->GetSignDoc());
        auto* value = static_cast<TqvPDDictionary*>(dict->LookUp("V"));
        ASSERT_NE(value, nullptr);
        // Until the save the value holds just the placeholder entry.
        EXPECT_EQ(value->GetLength(), 1);
        EXPECT_NE(value->LookUp(TqvPDWriter::kPlaceholderKey), nullptr);
        // Filled once: a second call changes nothing.
        field->Fill(Dir + "/alice.p12", "s3cret", "Other", "", "");
        // The same dictionary pointer shows that the second call did not replace the value, even
        // though it gave another reason.
        EXPECT_EQ(dict->LookUp("V"), value);
        doc.SaveDocument(out, TqvPDSaveFlags{});
    }
    const std::string report = Pdfsig(out);
    EXPECT_NE(report.find("Signature is Valid"), std::string::npos) << report;
    EXPECT_NE(report.find("Total document signed"), std::string::npos) << report;
    EXPECT_NE(report.find("Alice Signer"), std::string::npos) << report;
    EXPECT_NE(report.find("2019"), std::string::npos) << report;
    const qv::Bytes bytes = qvtest::ReadFileBytes(out);
    // The helper returns a description of the problem, so an empty string means that openssl
    // accepted the signature.
    EXPECT_EQ(qvtest::OpensslSignatureProblem(std::string(bytes.begin(), bytes.end()), false), "");
    std::string text;
    // Limited to page 2, where the field was placed, so the text must come from its appearance.
    qvtest::RunCommand("pdftotext -f 2 -l 2 '" + out + "' - 2>&1", &text);
    EXPECT_NE(text.find("Alice Signer"), std::string::npos) << text;
    EXPECT_NE(text.find("Reason: Approved"), std::string::npos) << text;
    EXPECT_NE(text.find("Date: 2019.08.09 14:03:00"), std::string::npos) << text;

    // A second, unsigned field: two fields, one signature.
    const std::string two = Dir + "/two-fields.pdf";
    {
        TqvPDDocument doc;
        doc.LoadDocument(out);
        EXPECT_TRUE(doc.GetIsSigned());
        // An empty rectangle on page 1, again without credentials. The signature already in the
        // file must still be the only one counted.
        doc.AddSignature("", "", 1, TqvPDRect(0, 0, 0, 0), "Second", "", "", "", TqvPDFDateFields{},
                         kAllSigDisplayOptions, Rgb(1, 1, 1), nullptr);
        // The new field is listed at once.
        EXPECT_EQ(doc.GetSignatureFieldCount(), 2);
        EXPECT_EQ(doc.GetSignatureCount(), 1);
        doc.SaveDocument(two, TqvPDSaveFlags{});
    }
    // Loaded again from the saved file, so the counts come from what was written and not from the
    // state of the session.
    TqvPDDocument doc;
    doc.LoadDocument(two);
    EXPECT_EQ(doc.GetSignatureFieldCount(), 2);
    EXPECT_EQ(doc.GetSignatureCount(), 1);
    EXPECT_TRUE(doc.GetIsSigned());
}

TEST_F(SignatureFill, QuarterTurnedFieldGetsTheTurnedBox)
{
    // A field 200 wide and 50 high turned by 90 degrees, on a page without resources.
    const std::string pdf = qvtest::PdfOfObjects(
        {"<< /Type /Catalog /Pages 2 0 R /AcroForm << /Fields [4 0 R] /SigFlags 3 >> >>",
         "<< /Type /Pages /Kids [3 0 R] /Count 1 >>",
         "<< /Type /Page /Parent 2 0 R /MediaBox [0 0 612 792] /Annots [4 0 R] >>",
         "<< /FT /Sig /Type /Annot /Subtype /Widget /Rect [100 100 300 150] /MK << /R 90 >> /T (S) /F 4 /P 3 0 R >>"});
    const std::string in = Dir + "/turned-field.pdf";
    qvtest::WriteFileBytes(in, Bytes(pdf.begin(), pdf.end()));
    const std::string out = Dir + "/turned-field-signed.pdf";
    {
        TqvPDDocument doc;
        doc.LoadDocument(in);
        ASSERT_EQ(doc.GetSignatureFieldCount(), 1);
        TqvPDSignatureField* field = doc.GetSignatureFields()[0];
        field->Fill(Dir + "/alice.p12", "s3cret", "Approved", "Lisbon", "");
        auto* dict = static_cast<TqvPDDictionary*>(field->GetBaseObject());
        auto* ap = static_cast<TqvPDDictionary*>(dict->LookUp("AP"));
        ASSERT_NE(ap, nullptr);
        auto* n = dynamic_cast<TqvPDStream*>(ap->LookUp("N"));
        ASSERT_NE(n, nullptr);
        // A missing entry or one that is not an array gives an empty vector, so the comparison
        // fails with a message instead of following a null pointer.
        auto numbers = [](TqvPDBaseObject* A) {
            std::vector<double> v;
            auto* array = dynamic_cast<TqvPDArray*>(A);
            for (int i = 0; array && i < array->GetLength(); ++i)
                v.push_back(array->Get(i)->GetNumberValue());
            return v;
        };
        // The turned box swaps the sides of the 200 by 50 field, so the text is laid out in a
        // space 50 wide and 200 high.
        EXPECT_EQ(numbers(static_cast<TqvPDDictionary*>(n->GetDict())->LookUp("BBox")), (std::vector<double>{0, 0, 50, 200}));
        // The matrix takes (x, y) to (200 - y, x). The corner (0, 0) lands on (200, 0) and (50,
        // 200) on (0, 50), so the turned box covers the field's 200 by 50 exactly.
        EXPECT_EQ(numbers(static_cast<TqvPDDictionary*>(n->GetDict())->LookUp("Matrix")), (std::vector<double>{0, 1, -1, 0, 200, 0}));
        doc.SaveDocument(out, TqvPDSaveFlags{});
    }
    const std::string report = Pdfsig(out);
    EXPECT_NE(report.find("Signature is Valid"), std::string::npos) << report;
    std::string text;
    qvtest::RunCommand("pdftotext '" + out + "' - 2>&1", &text);
    EXPECT_NE(text.find("Approved"), std::string::npos) << text;
}

TEST(SignatureFieldMembers, ResourcesOfTheAppearanceElseOfThePage)
{
    // Fields A (appearance with resources), B (appearance without), C (no appearance).
    const std::string pdf = qvtest::PdfOfObjects(
        {"<< /Type /Catalog /Pages 2 0 R /AcroForm << /Fields [4 0 R 5 0 R 6 0 R] >> >>",
         "<< /Type /Pages /Kids [3 0 R] /Count 1 >>",
         "<< /Type /Page /Parent 2 0 R /MediaBox [0 0 612 792] /Annots [4 0 R 5 0 R 6 0 R] "
         "/Resources << /Font << /P1 9 0 R /P2 9 0 R >> >> >>",
         "<< /FT /Sig /Type /Annot /Subtype /Widget /Rect [10 10 110 60] /T (A) /P 3 0 R /AP << /N 7 0 R >> >>",
         "<< /FT /Sig /Type /Annot /Subtype /Widget /Rect [10 70 110 120] /T (B) /P 3 0 R /AP << /N 8 0 R >> >>",
         "<< /FT /Sig /Type /Annot /Subtype /Widget /Rect [10 130 110 180] /T (C) /P 3 0 R >>",
         "<< /Type /XObject /Subtype /Form /BBox [0 0 100 50] /Resources << /Font << /S1 9 0 R >> >> /Length 0 >>\n"
         "stream\n\nendstream",
         "<< /Type /XObject /Subtype /Form /BBox [0 0 100 50] /Length 0 >>\nstream\n\nendstream",
         "<< /Type /Font /Subtype /Type1 /BaseFont /Helvetica >>"});
    TqvPDDocument doc;
    doc.LoadDocument(qvtest::TempFile("sig-resources.pdf", pdf));
    // Looked up by name, so the checks do not depend on the order in which the fields are listed.
    std::map<std::string, TqvPDSignatureField*> fields;
    for (TqvPDSignatureField* f : doc.GetSignatureFields())
        fields[f->GetFieldName()] = f;
    ASSERT_EQ(fields.size(), 3u);
    TqvPDResource* own = fields["A"]->GetResource();
    ASSERT_NE(own, nullptr);
    // The appearance has one font and the page two, so the font count tells which resources were
    // returned.
    EXPECT_EQ(own->GetFontCount(), 1);
    // The second call returns the same object, so a caller may hold on to the pointer between
    // calls.
    EXPECT_EQ(fields["A"]->GetResource(), own);  // kept
    TqvPDResource* page = fields["B"]->GetResource();
    ASSERT_NE(page, nullptr);
    // Without resources in the appearance the field hands out the page's own object, not a copy,
    // so a change made through it reaches the page.
    EXPECT_EQ(page, doc.GetPage(1)->GetResource());
    EXPECT_EQ(page->GetFontCount(), 2);
    // The page is used only when there is an appearance that lacks resources. A field with no
    // appearance gives null, and so does one that belongs to no document.
    EXPECT_EQ(fields["C"]->GetResource(), nullptr);
    EXPECT_EQ(TqvPDSignatureField().GetResource(), nullptr);

    // The appearance text and image are the caller's, kept as given.
    TqvPDSignatureField& c = *fields["C"];
    EXPECT_EQ(c.GetAppearanceImage(), nullptr);
    EXPECT_EQ(c.GetAppearanceText(), "");
    TMemoryStream image;
    c.SetAppearanceImage(&image);
    c.SetAppearanceText("Signed here");
    EXPECT_EQ(c.GetAppearanceImage(), &image);
    EXPECT_EQ(c.GetAppearanceText(), "Signed here");
    // The image is declared after the document and is destroyed first, so the field must not keep
    // pointing at it.
    c.SetAppearanceImage(nullptr);
}

// A new signature field never takes a name the form has (a field's, or a node's above fields):
// it takes the first free one of the name followed by 2, 3, ...; an empty name is "Signature".
// Fields added in the same session count too.
TEST(SignatureFieldMembers, NewFieldsTakeAFreeName)
{
    // "Approval" is a field of its own, while "Group" is only a node above the text field "kid".
    const std::string pdf = qvtest::PdfOfObjects(
        {"<< /Type /Catalog /Pages 2 0 R /AcroForm << /Fields [4 0 R 5 0 R] >> >>",
         "<< /Type /Pages /Kids [3 0 R] /Count 1 >>",
         "<< /Type /Page /Parent 2 0 R /MediaBox [0 0 612 792] /Annots [4 0 R 6 0 R] >>",
         "<< /FT /Sig /Type /Annot /Subtype /Widget /Rect [0 0 0 0] /T (Approval) /P 3 0 R >>",
         "<< /T (Group) /Kids [6 0 R] >>",
         "<< /FT /Tx /Type /Annot /Subtype /Widget /Rect [10 10 110 60] /T (kid) /Parent 5 0 R /P 3 0 R >>"});
    TqvPDDocument doc;
    doc.LoadDocument(qvtest::TempFile("sig-names.pdf", pdf));
    // Names are compared in full, with the names of the nodes above in front. "Group.kid" is
    // therefore taken, but plain "kid" is free.
    const std::pair<const char*, const char*> names[] = {
        {"Approval", "Approval2"}, {"Group", "Group2"}, {"Group.kid", "Group.kid2"}, {"kid", "kid"},
        {"Other", "Other"},        {"", "Signature"},
    };
    // Asking does not reserve a name: "Signature", given here for the empty one, is still free for
    // the first field added below.
    for (auto [asked, given] : names)
        EXPECT_EQ(doc.FreeFieldName(asked), given) << asked;

    const TqvPDColorValue white;
    // Each field is added under the same name, so the second and third have to see the ones added
    // just before them, without a save in between.
    for (int i = 0; i < 3; ++i)
        doc.AddSignature("", "", 1, TqvPDRect(0, 0, 0, 0), "Signature", "", "", "", TqvPDFDateFields{}, 0, white,
                         nullptr);
    std::vector<std::string> added;
    for (TqvPDSignatureField* f : doc.GetSignatureFields())
        added.push_back(f->GetFieldName());
    // The field from the file comes first, then the new ones in the order they were added. The
    // text field "kid" is not a signature field and is not listed.
    EXPECT_EQ(added, (std::vector<std::string>{"Approval", "Signature", "Signature2", "Signature3"}));
}
