// Fills saved as incremental updates through the document component: every reference the file
// holds to a filled field or widget (the page's /Annots, a parent's /Kids, /AcroForm /Fields)
// reads the new value, as qpdf's form view, pdftotext, pdftoppm, mutool, pdfsig and the component
// reading the file again see it; real forms read as a full save of the same fill reads.
#include <gtest/gtest.h>

#include <functional>
#include <map>
#include <string>
#include <vector>

#include "components/qvExPDFDoc.h"
#include "authoring/PDFormChoiceBox.h"
#include "components/qvPDFDoc.h"
#include "platform/base/AnsiCodePage.h"
#include "support/FormSupport.h"
#include "support/PdfFixtures.h"
#include "support/SigningSupport.h"
#include "support/TestSupport.h"
#include "support/WriterSupport.h"

using namespace qv;
using namespace qvtest;

namespace {

// Field values as qpdf reads them (text "u:..." or a state name "/..."), first of each full name.
std::map<std::string, std::string> QpdfValues(const std::string& Pdf)
{
    std::map<std::string, std::string> values;
    JsonValue form;
    if (QpdfAcroForm(Pdf, form))
        for (const JsonValue& f : form["fields"].items)
            values.emplace(f["fullname"].text, f["value"].text);
    return values;
}

// The update is appended: the file it was made from is where it starts.
bool StartsWithFile(const std::string& Pdf, const std::string& Source)
{
    const Bytes out = ReadFileBytes(Pdf), in = ReadFileBytes(Source);
    return !in.empty() && out.size() > in.size() && std::equal(in.begin(), in.end(), out.begin());
}

// A value set through the component, and how the fixture's fields then read.
struct TFill {
    const char* File;
    std::function<bool(TqvPDFDocument&)> Set;
    std::map<std::string, std::string> Qpdf;  // every field of the file, as qpdf reads it
    std::string Shown;                        // text that readers show in the field at Rect
    std::vector<double> Rect;
};

bool SetRecord(TqvPDFDocument& Doc, const char* Name, const char* Value)
{
    return Doc.GetFormField(Name)->SetFieldValue(Utf8ToWide(Value));
}

const std::vector<TFill>& Fills()
{
    static const std::vector<TFill> fills = {
        // The page keeps /Annots in an array object that the fill leaves as it was.
        {"fill-annots-indirect.pdf", [](TqvPDFDocument& D) { return SetRecord(D, "Name", "Ada Lovelace"); },
         {{"Name", "u:Ada Lovelace"}}, "Ada Lovelace", {20, 40, 280, 60}},
        // /Annots written in the page itself.
        {"text-field-helv.pdf", [](TqvPDFDocument& D) { return SetRecord(D, "Name", "Ada Lovelace"); },
         {{"Name", "u:Ada Lovelace"}}, "Ada Lovelace", {20, 40, 280, 60}},
        // A group under a parent whose /Kids the fill leaves alone; its namesake stays as it was.
        {"radio-same-partial-name.pdf", [](TqvPDFDocument& D) { return D.GetPDFFormField("a.g")->SetValue(u"y"); },
         {{"a.g", "/y"}, {"b.g", "/x"}}, "", {}},
    };
    return fills;
}

// What every reader makes of an incrementally saved fill.
void ExpectFillRead(const std::string& Out, const std::string& Source, const TFill& F, const std::string& Password)
{
    EXPECT_TRUE(StartsWithFile(Out, Source));
    std::string check;
    EXPECT_TRUE(QpdfCheckClean(Out, Password, &check)) << check;
    if (Password.empty()) {
        EXPECT_EQ(QpdfUnreachableWidgets(Out), 0);
        EXPECT_EQ(QpdfValues(Out), F.Qpdf);
    }
    if (!F.Shown.empty() && Password.empty())
        ExpectPeersShow(Out, 1, F.Rect, F.Shown);
    TqvPDFDocument back;
    ASSERT_TRUE(back.LoadFromFile(Out, Password));
    for (const auto& [name, value] : F.Qpdf)
        EXPECT_EQ(WideToUtf8(back.GetPDFFormField(name)->GetValue()), value.substr(value[0] == '/' ? 1 : 2)) << name;
}

} // namespace

// GetFormField(name)->SetFieldValue (or a wrapper's SetValue), then SaveToFile(OUT, true, ...),
// as the README shows it, reloaded or not, plain and encrypted.
TEST(IncrementalFill, FilledFieldsReachEveryReferenceToThem)
{
    ASSERT_TRUE(RequireTools({"qpdf", "pdftotext", "pdftoppm", "mutool"}));
    const std::string dir = MakeTempDir();
    int n = 0;
    for (const TFill& f : Fills())
        for (const bool reload : {false, true}) {
            SCOPED_TRACE(std::string(f.File) + (reload ? ", reloaded" : ""));
            const std::string in = DataFile(f.File), out = dir + "/fill" + std::to_string(++n) + ".pdf";
            TqvPDFDocument doc;
            ASSERT_TRUE(doc.LoadFromFile(in));
            ASSERT_TRUE(f.Set(doc));
            doc.SaveToFile(out, /*Incremental=*/true, reload);
            ExpectFillRead(out, in, f, "");
            if (reload)
                for (const auto& [name, value] : f.Qpdf)
                    EXPECT_EQ(WideToUtf8(doc.GetPDFFormField(name)->GetValue()), value.substr(value[0] == '/' ? 1 : 2));
        }

    // An encrypted form keeps its keys: strings of the update are encrypted under the numbers
    // their objects keep.
    const TFill& f = Fills()[0];
    const std::string in = dir + "/encrypted.pdf", out = dir + "/encrypted-filled.pdf";
    ASSERT_EQ(RunCommand("qpdf --encrypt user owner 128 --use-aes=y -- '" + DataFile(f.File) + "' '" + in + "'"), 0);
    TqvPDFDocument doc;
    ASSERT_TRUE(doc.LoadFromFile(in, "user"));
    ASSERT_TRUE(f.Set(doc));
    doc.SaveToFile(out, true, false);
    ExpectFillRead(out, in, f, "user");
    const std::string plain = dir + "/decrypted.pdf";
    ASSERT_EQ(RunCommand("qpdf --password=user --decrypt '" + out + "' '" + plain + "'"), 0);
    EXPECT_EQ(QpdfUnreachableWidgets(plain), 0);
    EXPECT_EQ(QpdfValues(plain), f.Qpdf);
    ExpectPeersShow(plain, 1, f.Rect, f.Shown);
}

// A fill saved incrementally, then signed, then filled again after the signature: each save
// shows the latest value, and the signature stays valid over the revision it signed.
TEST(IncrementalFill, SigningBetweenIncrementalFillsKeepsValuesAndSignature)
{
    ASSERT_TRUE(RequireTools({"qpdf", "pdftotext", "pdftoppm", "mutool", "openssl", "pdfsig"}));
    const std::string dir = MakeTempDir();
    std::string log;
    ASSERT_TRUE(MakeSigningKeys(dir, &log)) << log;
    const TFill& f = Fills()[0];
    const std::string in = DataFile(f.File), filled = dir + "/filled.pdf", signedPdf = dir + "/signed.pdf",
                      refilled = dir + "/refilled.pdf";
    {
        TqvPDFDocument doc;
        ASSERT_TRUE(doc.LoadFromFile(in));
        ASSERT_TRUE(f.Set(doc));
        doc.SaveToFile(filled, true, false);
    }
    {
        TqvPDFDocument doc;
        ASSERT_TRUE(doc.LoadFromFile(filled));
        doc.AddSignature(dir + "/alice.p12", "s3cret", "Approved", "Lisbon", "", 1, "Signature1");
        doc.SaveToFile(signedPdf, true, false);
    }
    std::string report;
    RunCommand("pdfsig '" + signedPdf + "' 2>&1", &report);
    EXPECT_NE(report.find("Signature is Valid"), std::string::npos) << report;
    EXPECT_EQ(QpdfUnreachableWidgets(signedPdf), 0);
    ExpectPeersShow(signedPdf, 1, f.Rect, f.Shown);
    {
        TqvPDFDocument doc;
        ASSERT_TRUE(doc.LoadFromFile(signedPdf));
        ASSERT_TRUE(SetRecord(doc, "Name", "Grace Hopper"));
        doc.SaveToFile(refilled, true, false);
    }
    EXPECT_TRUE(StartsWithFile(refilled, signedPdf));
    RunCommand("pdfsig '" + refilled + "' 2>&1", &report);
    EXPECT_NE(report.find("Signature is Valid"), std::string::npos) << report;
    EXPECT_EQ(QpdfUnreachableWidgets(refilled), 0);
    EXPECT_EQ(QpdfValues(refilled)["Name"], "u:Grace Hopper");
    ExpectPeersShow(refilled, 1, f.Rect, "Grace Hopper");
    TqvPDFDocument back;
    ASSERT_TRUE(back.LoadFromFile(refilled));
    EXPECT_TRUE(back.GetIsDocumentSigned());
    EXPECT_EQ(back.GetFormField("Name")->GetFieldValue(), u"Grace Hopper");
}

namespace {

// Every field of a form filled through the component's field records: text fields with a value
// of their own, check boxes turned over, radio groups and choices moved to another option.
// Answers the values kept, by qualified name.
std::map<std::string, WideString> FillEveryField(TqvPDFDocument& Doc)
{
    std::map<std::string, WideString> set;
    for (int i = 1; i <= Doc.GetFormFieldCount(); ++i) {
        auto record = Doc.GetFormField(i);
        const std::string name = record->GetQualifiedName();
        if (name.empty() || set.count(name))
            continue;
        WideString value;
        switch (record->GetFieldType()) {
        case qvCstPDFDoc::ftText:
            value = u"Fill" + Utf8ToWide(std::to_string(set.size() + 1)) + u"x";
            break;
        case qvCstPDFDoc::ftCheckBox:
            record->SetIsChecken(!record->GetIsChecked());
            set[name] = record->GetFieldValue();
            continue;
        case qvCstPDFDoc::ftRadio:
        case qvCstPDFDoc::ftListBox:
        case qvCstPDFDoc::ftComboBox:
            if (const TqvStrings* options = record->GetAllowedValues())
                for (const WideString& option : *options)
                    if (option != record->GetFieldValue())
                        value = option;
            break;
        default:
            break;
        }
        // What the field keeps: a text cut to its MaxLen, an option's export value, nothing of a
        // password once saved.
        if (!value.empty() && record->SetFieldValue(value))
            set[name] = record->GetValueWithheld() ? WideString() : record->GetFieldValue();
    }
    return set;
}

} // namespace

// Real forms with every field filled and saved as an update: no widget is left unreachable from
// /AcroForm, qpdf and the component read every value set, and pdftotext and mutool read the pages
// as they read a full save of the same fill.
TEST(IncrementalFill, CorpusFormsReadAsAFullSaveOfTheSameFill)
{
    QV_REQUIRE_CORPUS();
    ASSERT_TRUE(RequireTools({"qpdf", "pdftotext", "mutool"}));
    const std::string dir = MakeTempDir();
    int forms = 0;
    for (const ManifestRow& row : ReadManifest()) {
        if (row.features.find("form") == std::string::npos || row.features.find("encrypt") != std::string::npos ||
            row.pagesQpdf == "0" || row.pagesQpdf == "ERR")
            continue;
        SCOPED_TRACE(row.file);
        const std::string in = CorpusFile(row.file);
        const std::string inc = dir + "/inc.pdf", full = dir + "/full.pdf";
        std::map<std::string, WideString> set;
        for (const bool incremental : {true, false}) {
            TqvPDFDocument doc;
            ASSERT_TRUE(doc.LoadFromFile(in));
            set = FillEveryField(doc);
            doc.SaveToFile(incremental ? inc : full, incremental, false);
        }
        if (set.empty())
            continue;
        ++forms;
        EXPECT_TRUE(StartsWithFile(inc, in));
        EXPECT_LE(QpdfUnreachableWidgets(inc), QpdfUnreachableWidgets(in));
        if (row.qpdfCheck == "ok") {
            std::string check;
            EXPECT_TRUE(QpdfCheckClean(inc, "", &check)) << check;
        }
        const std::map<std::string, std::string> qpdf = QpdfValues(inc);
        TqvPDFDocument back;
        ASSERT_TRUE(back.LoadFromFile(inc));
        for (const auto& [name, value] : set) {
            EXPECT_EQ(WideToUtf8(back.GetPDFFormField(name)->GetValue()), WideToUtf8(value)) << name;
            if (back.GetPDFFormField(name)->GetFieldType() == qvCstPDFDoc::ftText && qpdf.count(name))
                EXPECT_EQ(qpdf.at(name), "u:" + WideToUtf8(value)) << name;
        }
        EXPECT_EQ(PdftotextPages(inc), PdftotextPages(full));
        std::string mutoolInc, mutoolFull;
        RunCommand("mutool draw -q -F txt -o - '" + inc + "' 2>/dev/null", &mutoolInc);
        RunCommand("mutool draw -q -F txt -o - '" + full + "' 2>/dev/null", &mutoolFull);
        EXPECT_EQ(mutoolInc, mutoolFull);
    }
    EXPECT_GE(forms, 25);
}

// An option added to a combo whose widgets share their field's /Opt goes into the field's own
// /Opt: an incremental save keeps it, and the field takes it as its value.
TEST(IncrementalFill, OptionAddedThroughAWidgetReachesTheFieldsOptions)
{
    ASSERT_TRUE(RequireTools({"qpdf"}));
    const std::string in = TempFile(
        "combo-kids.pdf",
        PdfOfObjects({"<< /Type /Catalog /Pages 2 0 R /AcroForm << /Fields [4 0 R] /DA (/Helv 0 Tf 0 g) "
                      "/DR << /Font << /Helv 7 0 R >> >> >> >>",
                      "<< /Type /Pages /Kids [3 0 R] /Count 1 >>",
                      "<< /Type /Page /Parent 2 0 R /MediaBox [0 0 400 400] /Annots [5 0 R 6 0 R] >>",
                      "<< /FT /Ch /Ff 131072 /T (Lang) /Opt [(en) (de)] /V (en) /DA (/Helv 10 Tf 0 g) "
                      "/Kids [5 0 R 6 0 R] >>",
                      "<< /Type /Annot /Subtype /Widget /Parent 4 0 R /P 3 0 R /Rect [50 300 200 320] >>",
                      "<< /Type /Annot /Subtype /Widget /Parent 4 0 R /P 3 0 R /Rect [50 200 200 220] >>",
                      "<< /Type /Font /Subtype /Type1 /BaseFont /Helvetica /Encoding /WinAnsiEncoding >>"}));
    const std::string dir = MakeTempDir();
    for (const bool chooseIt : {false, true}) {
        SCOPED_TRACE(chooseIt ? "added and chosen" : "added");
        const std::string out = dir + (chooseIt ? "/chosen.pdf" : "/added.pdf");
        {
            TqvPDFDocument doc;
            ASSERT_TRUE(doc.LoadFromFile(in));
            // A value chosen first has the field list its options before one is added; without
            // it nothing else marks the field changed.
            if (chooseIt)
                EXPECT_TRUE(doc.GetFormField("Lang")->SetFieldValue(u"de"));
            auto* combo = dynamic_cast<TqvPDFormChoiceBox*>(doc.GetPDFFormField("Lang")->GetFormField());
            ASSERT_NE(combo, nullptr);
            combo->AddItem("fr");
            if (chooseIt)
                EXPECT_TRUE(doc.GetFormField("Lang")->SetFieldValue(u"fr"));
            doc.SaveToFile(out, /*Incremental=*/true, false);
        }
        std::string field;
        ASSERT_EQ(RunCommand("qpdf --show-object=4 '" + out + "'", &field), 0);
        EXPECT_NE(field.find("/Opt [ (en) (de) [ (fr) (fr) ] ]"), std::string::npos) << field;
        EXPECT_NE(field.find(chooseIt ? "/I 2 " : "/V (en)"), std::string::npos) << field;
        EXPECT_NE(field.find(chooseIt ? "/V (fr)" : "/V (en)"), std::string::npos) << field;
        TqvPDFDocument back;
        ASSERT_TRUE(back.LoadFromFile(out));
        EXPECT_EQ(back.GetFormField("Lang")->GetFieldValue(), chooseIt ? u"fr" : u"en");
    }
}
