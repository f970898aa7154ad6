// Component wrappers of annotations, fonts, signatures and form fields, the field lookups of the
// extended document, and form flattening, read back with qpdf, pdftotext, pdffonts and pdfsig.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <ctime>
#include <functional>
#include <map>
#include <memory>
#include <set>
#include <regex>
#include <string>
#include <vector>

#include "authoring/PDAction.h"
#include "authoring/PDAnnot.h"
#include "authoring/PDFormField.h"
#include "authoring/PDLineAnnot.h"
#include "authoring/PDSignatureField.h"
#include "components/qvExPDFDoc.h"
#include "components/qvPDFDoc.h"
#include "core/PDBaseDoc.h"
#include "core/PDDocument.h"
#include "core/PDRect.h"
#include "fonts/PDFont.h"
#include "graphics/PDPage.h"
#include "graphics/PDResource.h"
#include "platform/base/AnsiCodePage.h"
#include "platform/qt/QtColors.h"
#include "support/FormSupport.h"
#include "support/PDObjectsSupport.h"
#include "support/PdfFixtures.h"
#include "support/RenderSupport.h"
#include "support/SigningSupport.h"
#include "support/TestSupport.h"
#include "support/WriterSupport.h"

using namespace qv;
using namespace qvtest;
namespace ex = qv::qvExPDFDoc;

namespace {

// Page 1: a square with a red /C, a file attachment, a text note with the hidden bit, two text
// fields named alike in different case, a list box, a push button with a JavaScript action;
// page 2: a check box. Page 3: no fields.
std::string WrapperForm()
{
    return PdfOfObjects({
        "<< /Type /Catalog /Pages 2 0 R /AcroForm << /Fields [6 0 R 7 0 R 8 0 R 9 0 R 10 0 R] /DA (/Helv 0 Tf 0 g) "
        "/DR << /Font << /Helv 12 0 R /ZaDb 13 0 R >> >> >> >>",
        "<< /Type /Pages /Kids [3 0 R 11 0 R 14 0 R] /Count 3 >>",
        "<< /Type /Page /Parent 2 0 R /MediaBox [0 0 400 400] /Annots [4 0 R 5 0 R 15 0 R 6 0 R 7 0 R 8 0 R 9 0 R] >>",
        // 4
        "<< /Type /Annot /Subtype /Square /Rect [10 300 110 350] /C [1 0 0] /BS << /W 2 >> >>",
        // 5
        "<< /Type /Annot /Subtype /FileAttachment /Rect [10 200 30 220] /C [0 0.5 1] /Name /Tag >>",
        // 6, 7: text fields; 8: list box; 9: push button
        "<< /Type /Annot /Subtype /Widget /FT /Tx /T (Name) /V (Alice) /F 4 /Rect [50 100 200 120] /P 3 0 R "
        "/DA (/Helv 10 Tf 0 g) /MK << /BG [0.5] >> >>",
        "<< /Type /Annot /Subtype /Widget /FT /Tx /T (name) /V (Bob) /F 4 /Rect [50 130 200 150] /P 3 0 R "
        "/DA (/Helv 10 Tf 0 g) /MK << /BG [0 0 1] >> >>",
        "<< /Type /Annot /Subtype /Widget /FT /Ch /T (list) /V (b) /Rect [220 100 300 160] /P 3 0 R /Opt [(a) (b) (c)] "
        "/DA (/Helv 10 Tf 0 g) >>",
        "<< /Type /Annot /Subtype /Widget /FT /Btn /Ff 65536 /T (push) /Rect [220 20 300 40] /P 3 0 R "
        "/MK << /CA (Go) >> /A << /S /JavaScript /JS (app.alert\\(1\\)) >> /DA (/Helv 10 Tf 0 g) >>",
        // 10: check box on page 2
        "<< /Type /Annot /Subtype /Widget /FT /Btn /T (agree) /V /Yes /AS /Yes /Rect [50 300 62 312] /P 11 0 R "
        "/MK << /CA (H) >> /AP << /N << /Yes 16 0 R /Off 16 0 R >> >> /DA (/ZaDb 0 Tf 0 g) >>",
        // 11
        "<< /Type /Page /Parent 2 0 R /MediaBox [0 0 400 400] /Annots [10 0 R] >>",
        "<< /Type /Font /Subtype /Type1 /BaseFont /Helvetica /Encoding /WinAnsiEncoding >>",
        "<< /Type /Font /Subtype /Type1 /BaseFont /ZapfDingbats >>",
        // 14
        "<< /Type /Page /Parent 2 0 R /MediaBox [0 0 400 400] >>",
        // 15
        "<< /Type /Annot /Subtype /Text /Rect [300 300 320 320] /F 2 /Contents (note) >>",
        "<< /Type /XObject /Subtype /Form /BBox [0 0 12 12] /Length 0 >>\nstream\n\nendstream",
    });
}

// Whether some object of the file has this /Rect, as qpdf reads it.
bool HasRect(const std::string& File, const std::vector<double>& Rect)
{
    for (const auto& [key, value] : QpdfObjects(File)) {
        const auto it = value.members.find("/Rect");
        if (it == value.members.end() || it->second.items.size() != 4)
            continue;
        bool same = true;
        for (size_t i = 0; i < 4; ++i)
            same = same && std::fabs(it->second.items[i].number - Rect[i]) < 1e-6;
        if (same)
            return true;
    }
    return false;
}

class FormWrappers : public ::testing::Test {
protected:
    void SetUp() override
    {
        SetUnitFactors(96);
        Dir = MakeTempDir();
        Path = TempFile("wrappers.pdf", WrapperForm());
        Doc.LoadFromFile(Path);
    }
    void TearDown() override { SetUnitFactors(96); }
    TqvPDAnnot* Annot(int Index) { return (*Doc.GetPDDocument()->GetPage(1)->GetAnnots())[size_t(Index)]; }
    std::string Saved(const std::string& Name)
    {
        const std::string out = Dir + "/" + Name;
        Doc.SaveToFile(out, false, false);
        std::string report;
        EXPECT_TRUE(QpdfCheckClean(out, "", &report)) << report;
        return out;
    }

    std::string Dir;
    std::string Path;
    TqvPDFDocument Doc;
};

TEST_F(FormWrappers, ColoursFollowTheFamilyRule)
{
    TqvPDFSquareAnnotation square(Annot(0));
    EXPECT_EQ(square.GetBackgroundColor(), clRed);
    square.SetBackgroundColor(clBlue);
    const TqvPDColorValue c = Annot(0)->GetColor();
    EXPECT_EQ(c.ColorSpace, TqvPDColorSpaceType::DeviceRGB);
    EXPECT_DOUBLE_EQ(c.Values[0], 0);
    EXPECT_DOUBLE_EQ(c.Values[2], 1);
    TqvPDFFileAttachment clip(Annot(1));
    EXPECT_EQ(clip.GetIconColor(), RGBToColor(0, 128, 255));
    EXPECT_EQ(clip.GetFileAttachmentIcon(), ex::faTag);

    // Field colours: a gray background reads white; system colours are resolved when written.
    auto gray = Doc.GetPDFFormField(1);
    auto blue = Doc.GetPDFFormField(2);
    ASSERT_TRUE(gray && blue);
    EXPECT_EQ(gray->GetBackgroundColor(), clWhite);
    EXPECT_EQ(blue->GetBackgroundColor(), clBlue);
    TqvPDFFormPushButton button;
    EXPECT_EQ(button.GetBackgroundColor(), ColorToRGB(clBtnFace));
    EXPECT_NE(button.GetBackgroundColor(), clBtnFace);
    TqvPDFFormListBox list;
    EXPECT_EQ(list.GetBackgroundColor(), clWhite);
    // The record reads the low bytes as they are.
    auto record = Doc.GetFormField(2);
    record->SetBackgroundColor(clRed | 0xFF000000u);
    EXPECT_EQ(record->GetBackgroundColor(), clRed);

    EXPECT_EQ(StringToColor(ColorToString(clSkyBlue)), clSkyBlue);
    EXPECT_EQ(StringToColor(ColorToString(0x00123456)), 0x00123456u);
    EXPECT_EQ(StringToColor("clred"), clRed);
}

TEST_F(FormWrappers, UnitsConvertNewObjectsOnceAndExistingOnesNever)
{
    // A new line: values first, unit last.
    TqvPDFLineAnnotation line;
    line.SetX1(96);
    line.SetMeasurementUnit(muPixels);
    EXPECT_DOUBLE_EQ(static_cast<TqvPDLineAnnot*>(line.GetAnnot())->GetX1(), 72);
    EXPECT_DOUBLE_EQ(line.GetX1(), 96);

    // An annotation of the document: the unit only changes how values are read and written,
    // and setting it twice moves nothing.
    {
        TqvPDFSquareAnnotation square(Annot(0));
        const double left = square.GetRectLeft();
        square.SetMeasurementUnit(muInches);
        square.SetMeasurementUnit(muInches);
        EXPECT_DOUBLE_EQ(square.GetRectLeft(), left / 72);
        EXPECT_DOUBLE_EQ(square.GetBorderWidth(), 2.0 / 72);
    }
    auto field = Doc.GetPDFFormField(1);
    const TqvRect before = field->GetRect();
    field->SetMeasurementUnit(muMM);
    field->SetMeasurementUnit(muPoints);
    EXPECT_DOUBLE_EQ(field->GetRect().Left, before.Left);
    const std::string out = Saved("units.pdf");
    EXPECT_TRUE(HasRect(out, {10, 300, 110, 350})) << "square moved";
    EXPECT_TRUE(HasRect(out, {50, 100, 200, 120})) << "field moved";

    // Rect is in screen pixels, and muPoints no longer scales a new field's rectangle.
    SetUnitFactors(120);
    TqvPDFFormTextField text;
    text.SetRect({96, 96, 192, 144});
    EXPECT_NEAR(text.GetFormField()->GetRect()->GetLeft(), 57.6, 1e-9);
    text.SetMeasurementUnit(muPoints);
    EXPECT_NEAR(text.GetFormField()->GetRect()->GetLeft(), 57.6, 1e-9);
    EXPECT_NEAR(text.GetRect().Right, 192, 1e-9);
}

TEST_F(FormWrappers, FlagsMapBothWays)
{
    struct Case {
        ex::TqvAdditionalPreferences Prefs;
        int Bits;
    };
    const Case cases[] = {
        {{ex::afpInvisible}, 1},
        {{ex::afpHidden, ex::afpPrint}, 6},
        {{ex::afpNoPrint}, 0},
        {{ex::afpNoZoom, ex::afpNoRotate, ex::afpNoView}, 8 | 16 | 32},
        {{ex::afpReadOnlyAnnots}, 64},
        {{ex::afpLocked}, 128 | 512},
        {{ex::afpToggleNoView}, 256},
    };
    auto field = Doc.GetPDFFormField(1);
    auto record = Doc.GetFormField(1);
    for (const Case& c : cases) {
        field->SetAdditionalPreferences(c.Prefs);
        EXPECT_EQ(field->GetFormField()->GetFlags().Bits(), c.Bits);
        ex::TqvAdditionalPreferences back = c.Prefs;
        if (!(c.Bits & 4))
            back.Include(ex::afpNoPrint);
        EXPECT_EQ(field->GetAdditionalPreferences(), back);
    }
    // The record leaves LockedContents alone when reading.
    field->GetFormField()->SetFlags(TqvPDAnnotFlags::FromBits(512 | 4));
    EXPECT_FALSE(record->GetAdditionalPreferences().Contains(ex::afpLocked));
    EXPECT_TRUE(field->GetAdditionalPreferences().Contains(ex::afpLocked));

    field->GetFormField()->SetFlags(TqvPDAnnotFlags::FromBits(4));
    record->SetPrintable(false);
    EXPECT_EQ(field->GetFormField()->GetFlags().Bits(), 0);
    EXPECT_TRUE(record->GetAdditionalPreferences().Contains(ex::afpNoPrint));
    record->SetPrintable(true);
    EXPECT_TRUE(record->GetPrintable());
    record->SetVisible(false);
    EXPECT_EQ(field->GetFormField()->GetFlags().Bits(), 1 | 2 | 4);
    EXPECT_FALSE(record->GetVisible());
    record->SetVisible(true);
    EXPECT_EQ(field->GetFormField()->GetFlags().Bits(), 4);
    // Either of the two flags SetVisible(false) sets keeps the field off the page.
    for (const auto& [bits, visible] : std::vector<std::pair<int, bool>>{{4, true}, {1 | 4, false}, {2 | 4, false}}) {
        field->GetFormField()->SetFlags(TqvPDAnnotFlags::FromBits(bits));
        EXPECT_EQ(record->GetVisible(), visible) << bits;
    }

    // A text note's flag adds its bit and reads the lowest one.
    TqvPDFTextAnnotation note(Annot(2));
    note.SetAnnotationFlag(ex::annotPrint);
    EXPECT_EQ(Annot(2)->GetFlags().Bits(), 2 | 4);
    EXPECT_EQ(note.GetAnnotationFlag(), ex::annotHidden);

    // Field kinds by position; list and combo boxes never read as ftChoice.
    EXPECT_EQ(Doc.GetFormField(3)->GetFieldType(), qvCstPDFDoc::ftListBox);
    EXPECT_EQ(Doc.GetFormField(4)->GetFieldType(), qvCstPDFDoc::ftButton);
}

TEST_F(FormWrappers, PushButtonActionsAndOwnership)
{
    auto w = Doc.GetPDFFormField(4);
    auto* push = dynamic_cast<TqvPDFFormPushButton*>(w.get());
    ASSERT_NE(push, nullptr);
    EXPECT_EQ(push->GetJavaScript(), "app.alert(1)");
    EXPECT_EQ(push->GetPushButtonAction(), ex::pbaJavaScript);
    push->SetSubmitURL(u"https://example.org/");
    EXPECT_TRUE(push->GetSubmitURL().empty());
    EXPECT_EQ(push->GetFormSubmitFormat(), ex::fsfHTML);

    TqvPDFFormPushButton fresh;
    EXPECT_EQ(fresh.GetPushButtonAction(), ex::pbaNone);
    fresh.SetFormSubmitFormat(ex::fsfXML);
    EXPECT_EQ(fresh.GetPushButtonAction(), ex::pbaSubmit);
    EXPECT_EQ(fresh.GetFormSubmitFormat(), ex::fsfXML);
    fresh.SetSubmitURL(u"https://example.org/form");
    EXPECT_EQ(fresh.GetSubmitURL(), u"https://example.org/form");
    TqvPDFFormPushButton script;
    script.SetJavaScript("this.print()");
    EXPECT_EQ(script.GetPushButtonAction(), ex::pbaJavaScript);
    EXPECT_EQ(script.GetJavaScript(), "this.print()");

    // One owner: the action goes to the field's list, the trigger beside it; freeing the wrapper
    // and the field in either order is clean.
    for (int order = 0; order < 2; ++order) {
        auto text = std::make_unique<TqvPDFFormTextField>();
        auto uri = std::make_unique<TqvPDFURIAction>();
        uri->SetURI("https://example.org/");
        text->AddAction(std::move(uri), ex::fftMouseUp);
        std::unique_ptr<TqvPDFormField> model = text->ReleaseFormField();
        ASSERT_EQ(model->GetActions().size(), 1u);
        ASSERT_EQ(model->GetTriggers().size(), 1u);
        EXPECT_EQ(model->GetTriggers().front(), ex::fftMouseUp);
        EXPECT_EQ(text->GetTrigger(), ex::fftMouseUp);
        if (order == 0) {
            text.reset();
            model.reset();
        } else {
            model.reset();
            text.reset();
        }
    }
    // Wrappers over the document's fields outlive the document.
    auto late = Doc.GetPDFFormField(4);
    ASSERT_NE(late->GetAction(), nullptr);
    auto record = Doc.GetFormField(4);
    Doc.Reset();
    late.reset();
    record.reset();
}

TEST_F(FormWrappers, ChoicesAndAllowedValues)
{
    auto w = Doc.GetPDFFormField(3);
    auto* list = dynamic_cast<TqvPDFFormListBox*>(w.get());
    ASSERT_NE(list, nullptr);
    EXPECT_EQ(list->GetOptionCount(), 3);
    EXPECT_EQ(list->GetSelectedItemIndex(), 1);
    list->SetSelectedItemIndex(0);
    EXPECT_EQ(list->GetValue(), u"a");
    EXPECT_EQ(list->GetSelectedItemIndex(), 0);
    EXPECT_TRUE(list->GetOption(-1).empty());

    auto record = Doc.GetFormField(3);
    const TqvStrings* first = record->GetAllowedValues();
    ASSERT_NE(first, nullptr);
    EXPECT_EQ(*first, (TqvStrings{u"a", u"b", u"c"}));
    TqvStrings mine = {u"x", u"y", u"z", u"w"};
    record->SetAllowedValues(mine);
    const TqvStrings* second = record->GetAllowedValues();
    EXPECT_EQ(*second, mine);
    EXPECT_EQ(Doc.GetFormField(1)->GetAllowedValues(), nullptr);

    // A wrapper of the wrong kind answers the empty value rather than casting.
    auto text = Doc.GetFormField(1);
    EXPECT_FALSE(text->GetIsChecked());
    EXPECT_EQ(text->GetMaxLen(), 0);
    EXPECT_EQ(Doc.GetFormField(3)->GetMaxLen(), 0);
}

TEST_F(FormWrappers, LookupsByNumberAndName)
{
    auto box = Doc.GetPDFFormField(5);
    ASSERT_NE(dynamic_cast<TqvPDFFormCheckBox*>(box.get()), nullptr);
    EXPECT_EQ(box->GetPageNum(), 2);
    EXPECT_EQ(Doc.GetPDFFormField(6), nullptr);
    EXPECT_EQ(Doc.GetPDFFormField(0), nullptr);
    EXPECT_EQ(Doc.GetPDFFormField("NAME")->GetValue(), u"Alice");
    auto both = Doc.GetPDFFormFieldsByName("name");
    ASSERT_EQ(both->GetCount(), 2);
    EXPECT_EQ(both->GetItem(1)->GetValue(), u"Bob");
    EXPECT_THROW(Doc.GetPDFFormFieldsByName("nobody"), EFieldNotFound);
    try {
        Doc.GetFormField(AnsiString("nobody"));
        ADD_FAILURE();
    } catch (const EFieldNotFound& e) {
        EXPECT_STREQ(e.what(), "Field (nobody) does not exist");
    }
    EXPECT_FALSE(Doc.GetIsDocumentSigned());

    // SetFormFields counts the fields itself; a check box takes only its state names.
    TqvPDFDocument fresh;
    fresh.LoadFromFile(Path);
    fresh.SetFormFields({u"name=Carol", u"agree=Maybe"});
    EXPECT_EQ(fresh.GetPDFFormField(2)->GetValue(), u"Carol");
    EXPECT_TRUE(dynamic_cast<TqvPDFFormCheckBox*>(fresh.GetPDFFormField(5).get())->GetChecked());
    fresh.SetFormFields({u"agree=Off"});
    EXPECT_FALSE(dynamic_cast<TqvPDFFormCheckBox*>(fresh.GetPDFFormField(5).get())->GetChecked());

    fresh.RemoveFormField(u"name");
    EXPECT_EQ(fresh.GetFormFieldCount(), 4);
    EXPECT_EQ(fresh.GetPDFFormField(1)->GetFieldName(), "Name");
    fresh.RemoveFormField(4);
    EXPECT_EQ(fresh.GetFormFieldCount(), 3);
    fresh.RemoveFormField(9);
    EXPECT_EQ(fresh.GetFormFieldCount(), 3);
}

TEST_F(FormWrappers, AddedFieldKeepsItsRectangleInPoints)
{
    TqvPDFFormTextField text;
    text.SetFieldName("added");
    text.SetRect({96, 96, 192, 120});
    text.SetValue(u"Zed");
    ASSERT_TRUE(Doc.AddFormField(text, 1));
    EXPECT_FALSE(Doc.AddFormField(text, 9));
    // Page 3 has neither /Annots nor /Resources.
    TqvPDFFormTextField third;
    third.SetFieldName("third");
    third.SetRect({96, 96, 192, 120});
    third.SetValue(u"Kay");
    ASSERT_TRUE(Doc.AddFormField(third, 3));
    const std::string out = Saved("added.pdf");
    JsonValue form;
    ASSERT_TRUE(QpdfAcroForm(out, form));
    const JsonValue* added = nullptr;
    for (const JsonValue& f : form["fields"].items)
        if (f["fullname"].text == "added")
            added = &f;
    ASSERT_NE(added, nullptr);
    EXPECT_EQ((*added)["pageposfrom1"].number, 1);
    EXPECT_TRUE(HasRect(out, {72, 310, 144, 328}));
    bool onThird = false;
    for (const JsonValue& f : form["fields"].items)
        onThird = onThird || (f["fullname"].text == "third" && f["pageposfrom1"].number == 3);
    EXPECT_TRUE(onThird);
}

// Values set through the field records as the README shows it (GetFormField(name)->SetFieldValue)
// are stored as they are shown, saved whole and as an update and loaded again: a choice given by
// its display text stores the export value, an editable combo keeps typed text, a value that is no
// option of a closed choice is refused and changes nothing, a radio group set to Off turns every
// widget off, a password is kept for the session only and shown masked, a text longer than
// /MaxLen is cut. qpdf reads /V and /I, pdftotext the page.
TEST(FormWrapperTools, ValuesAreStoredAsTheyAreShown)
{
    ASSERT_TRUE(RequireTools({"qpdf", "pdftotext"}));
    struct TCase {
        const char* File;
        const char* Field;
        std::u16string Value;
        bool Taken;
        std::u16string Read;      // GetFieldValue right after, in the session
        std::string V, I;         // qpdf's /V and /I after the save ("" for the source's)
        std::string Shown;        // a word pdftotext reads on the page ("" for none)
        std::string Hidden;       // one it does not read ("" for none)
        bool Withheld = false;
    };
    const std::vector<TCase> cases = {
        {"combo-export-pairs.pdf", "country", u"France", true, u"fr", "fr", "1", "France", "fr"},
        {"combo-export-pairs.pdf", "country", u"Spain", false, u"", "", "", "", "Spain"},
        {"combo-editable.pdf", "city", u"Faro", true, u"Faro", "Faro", "<none>", "Faro", ""},
        {"list-multiselect.pdf", "langs", u"French\rGreek", true, u"French\rGreek\r", "French|Greek", "1|3", "Greek",
         ""},
        {"list-multiselect.pdf", "langs", u"Klingon", false, u"", "", "", "", "Klingon"},
        // A multiple choice is stored in option order, each option once; a list without
        // MultiSelect takes one.
        {"list-multiselect.pdf", "langs", u"Greek\rFrench\rGreek", true, u"French\rGreek\r", "French|Greek", "1|3",
         "Greek", ""},
        {"flatten-choice-without-appearance.pdf", "l", u"Lisbon\rPorto", false, u"", "", "", "", ""},
        {"password-field.pdf", "pin", u"S3cret99", true, u"S3cret99", "<none>", "<none>", "********", "S3cret99",
         true},
        {"maxlen-over.pdf", "code", u"ABCDEF", true, u"ABC", "ABC", "<none>", "ABC", "ABCDEF"},
    };
    const std::string dir = MakeTempDir();
    int n = 0;
    for (const TCase& c : cases)
        for (const bool incremental : {false, true}) {
            SCOPED_TRACE(std::string(c.File) + " " + c.Field + (incremental ? " incremental" : " full"));
            const std::string out = dir + "/out" + std::to_string(++n) + ".pdf";
            TqvPDFDocument doc;
            doc.LoadFromFile(DataFile(c.File));
            auto field = doc.GetFormField(AnsiString(c.Field));
            const WideString before = field->GetFieldValue();
            EXPECT_EQ(field->SetFieldValue(c.Value), c.Taken);
            EXPECT_EQ(field->GetFieldValue(), c.Taken ? c.Read : before);
            EXPECT_EQ(field->GetValueWithheld(), c.Withheld);
            doc.SaveToFile(out, incremental, true);
            const auto expected = c.Taken ? std::make_pair(c.V, c.I) : QpdfValueAndIndex(DataFile(c.File), c.Field);
            EXPECT_EQ(QpdfValueAndIndex(out, c.Field), expected);
            // Loaded again: the value stored, and a withheld one gone.
            EXPECT_EQ(doc.GetFormField(AnsiString(c.Field))->GetFieldValue(),
                      !c.Taken ? before : c.Withheld ? u"" : c.Read);
            std::string text;
            RunCommand("pdftotext -q -raw '" + out + "' -", &text);
            auto word = [&](const std::string& W) { return std::regex_search(text, std::regex("(^|\\s)" + W + "(\\s|$)")); };
            if (!c.Shown.empty())
                EXPECT_TRUE(word(c.Shown)) << text;
            if (!c.Hidden.empty())
                EXPECT_FALSE(word(c.Hidden)) << text;
        }

    // A radio group set to Off: every widget off, both in the session and in the file.
    for (const bool incremental : {false, true}) {
        const std::string out = dir + "/radio" + std::to_string(incremental) + ".pdf";
        TqvPDFDocument doc;
        doc.LoadFromFile(DataFile("radio-on-m.pdf"));
        EXPECT_TRUE(doc.GetFormField(AnsiString("size"))->SetFieldValue(u"Off"));
        doc.SaveToFile(out, incremental, false);
        JsonValue form;
        ASSERT_TRUE(QpdfAcroForm(out, form));
        int widgets = 0;
        for (const JsonValue& f : form["fields"].items)
            if (f["fullname"].text == "size") {
                ++widgets;
                EXPECT_EQ(f["value"].text, "/Off");
                EXPECT_EQ(f["annotation"]["appearancestate"].text, "/Off");
            }
        EXPECT_EQ(widgets, 3);
    }
}

// ---- Signatures and fonts against the tools ----

// Button values set through the wrappers as a program fills a form: a radio group that only
// shares its partial name with another leaves the other as it was, state names written in UTF-8
// are taken as given and read back so after the save, and a value that names no state changes
// nothing and says so.
TEST(FormWrapperTools, ButtonValuesReachTheirOwnFieldAndNamedStatesOnly)
{
    const std::string dir = MakeTempDir();
    {
        TqvPDFDocument doc;
        doc.LoadFromFile(DataFile("radio-same-partial-name.pdf"));
        EXPECT_TRUE(doc.GetPDFFormField("a.g")->SetValue(u"y"));
        EXPECT_EQ(doc.GetPDFFormField("b.g")->GetValue(), u"x");
        doc.SaveToFile(dir + "/groups.pdf", false, true);
        EXPECT_EQ(doc.GetPDFFormField("a.g")->GetValue(), u"y");
        EXPECT_EQ(doc.GetPDFFormField("b.g")->GetValue(), u"x");
    }
    TqvPDFDocument doc;
    doc.LoadFromFile(DataFile("radio-utf8-states.pdf"));
    auto group = doc.GetPDFFormField("g");
    auto box = doc.GetFormField(AnsiString("c"));
    EXPECT_FALSE(group->SetValue(u"\u03B3\u03AC\u03BC\u03BC\u03B1"));
    EXPECT_FALSE(box->SetFieldValue(u"No"));
    EXPECT_EQ(group->GetValue(), u"Off");
    EXPECT_EQ(box->GetFieldValue(), u"Off");
    EXPECT_TRUE(group->SetValue(u"\u03B2\u03B7\u03C4\u03B1"));
    EXPECT_TRUE(box->SetFieldValue(u"S\u00ED"));
    doc.SaveToFile(dir + "/states.pdf", false, true);
    EXPECT_EQ(doc.GetPDFFormField("g")->GetValue(), u"\u03B2\u03B7\u03C4\u03B1");
    EXPECT_EQ(doc.GetFormField(AnsiString("c"))->GetFieldValue(), u"S\u00ED");
    EXPECT_TRUE(doc.GetFormField(AnsiString("c"))->GetIsChecked());
}

// The field records by number stand one for each widget: a radio widget's record offers its
// group's states (in the group's order) and sets one of them, whichever widget it stands for.
TEST(FormWrapperTools, RadioWidgetRecordsOfferTheirGroupsStates)
{
    TqvPDFDocument doc;
    doc.LoadFromFile(DataFile("radio-same-partial-name.pdf"));
    ASSERT_EQ(doc.GetFormFieldCount(), 4);
    for (int i = 1; i <= doc.GetFormFieldCount(); ++i) {
        auto record = doc.GetFormField(i);
        SCOPED_TRACE(record->GetQualifiedName() + " " + std::to_string(i));
        const TqvStrings* states = record->GetAllowedValues();
        ASSERT_NE(states, nullptr);
        EXPECT_EQ(*states, (TqvStrings{u"x", u"y"}));
    }
    auto second = doc.GetFormField(2);
    ASSERT_EQ(second->GetQualifiedName(), "a.g");
    const TqvStrings* states = second->GetAllowedValues();
    ASSERT_TRUE(states && states->size() == 2);
    EXPECT_TRUE(second->SetFieldValue(states->back()));
    EXPECT_EQ(doc.GetPDFFormField("a.g")->GetValue(), u"y");
    EXPECT_EQ(doc.GetPDFFormField("b.g")->GetValue(), u"x");
}

// State names whose text holds a "#" and two hex digits (No#42; "#ce#b2..." as one writer keeps
// UTF-8 escapes) are set through SetFieldValue and saved whole and incrementally: qpdf reads the
// states' own bytes in /V and /AS, and the values read back as given, before and after a reload.
TEST(FormWrapperTools, StatesWithANumberSignAreSavedWithTheirOwnBytes)
{
    ASSERT_TRUE(RequireTool("qpdf"));
    struct TCase {
        const char* File;
        std::u16string Group, Box; // the values set, which are the states' text and bytes
        std::vector<std::string> GroupStates;
    };
    const TCase cases[] = {
        {"radio-state-number-sign-hex.pdf", u"No#42", u"Yes#41", {"/Off", "/No#42"}},
        {"radio-escaped-text-states.pdf", u"#ce#b2#ce#b7#cf#84#ce#b1", u"S#c3#ad", {"/Off", "/#ce#b2#ce#b7#cf#84#ce#b1"}},
    };
    const std::string dir = MakeTempDir();
    int n = 0;
    for (const TCase& c : cases)
        for (const bool incremental : {false, true}) {
            SCOPED_TRACE(std::string(c.File) + (incremental ? " incremental" : " full"));
            const std::string group = "/" + WideToUtf8(c.Group), box = "/" + WideToUtf8(c.Box);
            const std::string out = dir + "/states" + std::to_string(++n) + ".pdf";
            TqvPDFDocument doc;
            doc.LoadFromFile(DataFile(c.File));
            EXPECT_TRUE(doc.GetFormField(AnsiString("g"))->SetFieldValue(c.Group));
            EXPECT_TRUE(doc.GetFormField(AnsiString("c"))->SetFieldValue(c.Box));
            EXPECT_EQ(doc.GetFormField(AnsiString("g"))->GetFieldValue(), c.Group);
            doc.SaveToFile(out, incremental, true);
            EXPECT_EQ(doc.GetFormField(AnsiString("g"))->GetFieldValue(), c.Group);
            EXPECT_EQ(doc.GetFormField(AnsiString("c"))->GetFieldValue(), c.Box);
            EXPECT_TRUE(doc.GetFormField(AnsiString("c"))->GetIsChecked());

            JsonValue form;
            ASSERT_TRUE(QpdfAcroForm(out, form));
            std::vector<std::string> groupStates;
            for (const JsonValue& f : form["fields"].items) {
                if (f["fullname"].text == "g") {
                    EXPECT_EQ(f["value"].text, group);
                    groupStates.push_back(f["annotation"]["appearancestate"].text);
                }
                if (f["fullname"].text == "c") {
                    EXPECT_EQ(f["value"].text, box);
                    EXPECT_EQ(f["annotation"]["appearancestate"].text, box);
                }
            }
            EXPECT_EQ(groupStates, c.GroupStates);
        }
}

TEST(FormWrapperTools, SignaturesMatchPdfsig)
{
    ASSERT_TRUE(qvtest::RequireCorpus());
    ASSERT_TRUE(qvtest::RequireTool("pdfsig"));
    // (pdfjs-signed_verified.pdf is left out: its signature field sits on no page, and the facade
    // lists the fields of pages.)
    for (const char* name : {"files/qpdf-digitally-signed.pdf"}) {
        const std::string file = CorpusFile(name);
        std::string report;
        RunCommand("pdfsig '" + file + "' 2>&1", &report);
        TqvPDFDocument doc;
        doc.LoadFromFile(file);
        EXPECT_TRUE(doc.GetIsDocumentSigned()) << name;
        int found = 0;
        // Signature fields need not sit on a page: the facade lists them all.
        for (TqvPDSignatureField* field : doc.GetPDDocument()->GetSignatureFields()) {
            auto w = WrapFormField(field, 0);
            auto* sig = dynamic_cast<TqvPDFFormSignature*>(w.get());
            if (!sig || !sig->GetSignature())
                continue;
            ++found;
            TqvPDFSignature* s = sig->GetSignature();
            const bool valid = report.find("Signature is Valid") != std::string::npos;
            EXPECT_EQ(s->GetIsValid(), valid) << name << "\n" << report;
            if (valid) {
                ASSERT_NE(s->GetCertificate(), nullptr);
                const std::smatch m = [&] {
                    std::smatch r;
                    std::regex_search(report, r, std::regex("Signer Certificate Common Name: (.*)"));
                    return r;
                }();
                ASSERT_FALSE(m.empty());
                EXPECT_NE(s->GetCertificate()->GetSigner().find(m[1].str()), std::string::npos)
                    << s->GetCertificate()->GetSigner() << " vs " << m[1];
            }
            EXPECT_GT(s->GetDateTime(), 36526.0) << "signing time after 2000";
        }
        EXPECT_GE(found, 1) << name;
    }
}

TEST(FormWrapperTools, SignaturesThroughTheComponent)
{
    ASSERT_TRUE(qvtest::RequireTools({"openssl", "pdfsig", "pdftotext", "qpdf"}));
    const std::string dir = MakeTempDir();
    std::string log;
    ASSERT_TRUE(MakeSigningKeys(dir, &log)) << log;
    const std::string in = TempFile("tosign.pdf", WrapperForm());
    SetUnitFactors(96);

    // All-zero bounds and no name: an invisible signature named "Signature".
    {
        TqvPDFDocument doc;
        doc.LoadFromFile(in);
        doc.AddSignature(dir + "/alice.p12", "s3cret", "Approval", "Here", "alice@example.org", 1, "");
        const std::string out = dir + "/invisible.pdf";
        doc.SaveToFile(out, false, false);
        std::string report;
        RunCommand("pdfsig '" + out + "' 2>&1", &report);
        EXPECT_NE(report.find("Signature is Valid"), std::string::npos) << report;
        EXPECT_NE(report.find("Alice Signer"), std::string::npos) << report;
        JsonValue form;
        ASSERT_TRUE(QpdfAcroForm(out, form));
        bool found = false;
        for (const JsonValue& f : form["fields"].items)
            found = found || (f["fullname"].text == "Signature" && f["fieldtype"].text == "/Sig");
        EXPECT_TRUE(found);
        EXPECT_TRUE(HasRect(out, {0, 0, 0, 0}));
        TqvPDFDocument back;
        back.LoadFromFile(out);
        EXPECT_TRUE(back.GetIsDocumentSigned());
        auto w = back.GetPDFFormField("Signature");
        auto* sig = dynamic_cast<TqvPDFFormSignature*>(w.get());
        ASSERT_NE(sig, nullptr);
        ASSERT_NE(sig->GetSignature(), nullptr);
        EXPECT_EQ(sig->GetSignature()->GetReason(), "Approval");
        EXPECT_TRUE(sig->GetSignature()->GetIsValid());
        ASSERT_NE(sig->GetSignature()->GetCertificate(), nullptr);
        EXPECT_NE(sig->GetSignature()->GetCertificate()->GetSigner().find("Alice Signer"), std::string::npos);
    }
    // A visible one from the store, bounds in the component's unit (pixels), its texts shown.
    {
        ScopedEnv storeDir("QV_CERT_STORE_DIR", (dir + "/stores").c_str());
        TqvPDFDocument doc;
        doc.LoadFromFile(in);
        doc.AddSignatureUsingCertStore(u"MY", u"Alice Signer [0102A3]", "Visible reason", "Office", "", 3, "Seal",
                                       TqvRect{96, 96, 400, 200}, {ex::dtoReason, ex::dtoLabels}, clWhite, nullptr);
        const std::string out = dir + "/visible.pdf";
        doc.SaveToFile(out, false, false);
        std::string report;
        RunCommand("pdfsig '" + out + "' 2>&1", &report);
        EXPECT_NE(report.find("Signature is Valid"), std::string::npos) << report;
        const std::vector<std::string> pages = PdftotextPages(out);
        ASSERT_GE(pages.size(), 3u);
        EXPECT_NE(pages[2].find("Visible"), std::string::npos) << pages[2];
    }
}

// A date as pdfsig shows a signing time, "Dec 14 2026", in local time.
std::string PdfsigDate(std::time_t Time)
{
    std::tm local{};
    localtime_r(&Time, &local);
    char text[32];
    return std::string(text, std::strftime(text, sizeof text, "%b %d %Y", &local));
}

// The README's signing call, which gives no time: the signature is dated when it is made, in
// /M and in the signed attributes, and pdfsig shows that date.
TEST(FormWrapperTools, SignatureWithoutTimeIsDatedWhenMade)
{
    ASSERT_TRUE(qvtest::RequireTools({"openssl", "pdfsig"}));
    const std::string dir = MakeTempDir();
    std::string log;
    ASSERT_TRUE(MakeSigningKeys(dir, &log)) << log;
    const std::string in = TempFile("tosign.pdf", WrapperForm()), out = dir + "/signed.pdf";
    const std::time_t before = std::time(nullptr);
    {
        TqvPDFDocument doc;
        doc.LoadFromFile(in);
        doc.AddSignature(dir + "/alice.p12", "s3cret", "Approved", "Lisbon", "ada@example.org",
                         /*PageNumber=*/1, "Signature1");
        doc.SaveToFile(out, /*Incremental=*/true, /*AutoReload=*/false);
    }
    const std::time_t after = std::time(nullptr);
    std::string report;
    RunCommand("pdfsig '" + out + "' 2>&1", &report);
    EXPECT_NE(report.find("Signature is Valid"), std::string::npos) << report;
    EXPECT_TRUE(report.find("Signing Time: " + PdfsigDate(before)) != std::string::npos ||
                report.find("Signing Time: " + PdfsigDate(after)) != std::string::npos)
        << report;
    const Bytes file = ReadFileBytes(out);
    const std::string bytes(file.begin(), file.end());
    const size_t m = bytes.rfind("/M (D:");
    ASSERT_NE(m, std::string::npos);
    std::tm local{};
    localtime_r(&before, &local);
    char day[16];
    std::strftime(day, sizeof day, "%Y%m%d", &local);
    EXPECT_EQ(bytes.substr(m + 6, 8), day);
    const int64_t signedAt = OpensslSigningTime(bytes);
    EXPECT_GE(signedAt, static_cast<int64_t>(before) - 1);
    EXPECT_LE(signedAt, static_cast<int64_t>(after) + 1);
}

// The field records the component hands out sign through their signature field, with either
// kind of certificate and with or without a date; a text field takes none of it.
TEST(FormWrapperTools, FieldRecordsFillTheirSignatureField)
{
    for (const char* tool : {"openssl", "pdfsig"})
        ASSERT_TRUE(HaveTool(tool)) << tool << " is needed";
    const std::string dir = MakeTempDir();
    std::string log;
    ASSERT_TRUE(MakeSigningKeys(dir, &log)) << log;
    ScopedEnv storeDir("QV_CERT_STORE_DIR", (dir + "/stores").c_str());
    const std::string in = TempFile(
        "fill.pdf",
        PdfOfObjects({"<< /Type /Catalog /Pages 2 0 R /AcroForm << /Fields [4 0 R 5 0 R] /DA (/Helv 0 Tf 0 g) "
                      "/DR << /Font << /Helv 6 0 R >> >> >> >>",
                      "<< /Type /Pages /Kids [3 0 R] /Count 1 >>",
                      "<< /Type /Page /Parent 2 0 R /MediaBox [0 0 400 400] /Annots [4 0 R 5 0 R] >>",
                      "<< /Type /Annot /Subtype /Widget /FT /Tx /T (Name) /V (Alice) /F 4 /Rect [50 300 200 320] "
                      "/P 3 0 R /DA (/Helv 10 Tf 0 g) >>",
                      "<< /Type /Annot /Subtype /Widget /FT /Sig /T (Sig) /F 4 /Rect [50 100 250 150] /P 3 0 R >>",
                      "<< /Type /Font /Subtype /Type1 /BaseFont /Helvetica /Encoding /WinAnsiEncoding >>"}));
    const std::string pfx = dir + "/alice.p12";
    const double august9 = 43686.58541666667;  // 9 August 2019, 14:03
    using TFill = std::function<void(TqvFormField&)>;
    const struct {
        const char* Name;
        TFill Fill;
        bool Dated;
    } cases[] = {
        {"pfx-dated", [&](TqvFormField& F) { F.Fill(pfx, "s3cret", august9, "Approved", "Lisbon", ""); }, true},
        {"pfx", [&](TqvFormField& F) { F.Fill(pfx, "s3cret", "Approved", "Lisbon", ""); }, false},
        {"store-dated",
         [&](TqvFormField& F) {
             F.FillUsingCertStore(u"MY", u"Alice Signer [0102A3]", august9, "Approved", "Lisbon", "");
         },
         true},
        {"store",
         [&](TqvFormField& F) { F.FillUsingCertStore(u"MY", u"Alice Signer [0102A3]", "Approved", "Lisbon", ""); },
         false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.Name);
        const std::string out = dir + "/" + c.Name + ".pdf";
        {
            TqvPDFDocument doc;
            doc.LoadFromFile(in);
            std::unique_ptr<TqvFormField> text = doc.GetFormField("Name");
            std::unique_ptr<TqvFormField> sig = doc.GetFormField("Sig");
            ASSERT_TRUE(text && sig);
            c.Fill(*text);
            EXPECT_EQ(text->GetFieldValue(), u"Alice");
            EXPECT_EQ(doc.GetPDDocument()->GetBaseDoc()->GetSignDoc(), false);
            c.Fill(*sig);
            EXPECT_EQ(doc.GetPDDocument()->GetBaseDoc()->GetSignDoc(), true);
            doc.SaveToFile(out, false, false);
        }
        std::string report;
        RunCommand("pdfsig '" + out + "' 2>&1", &report);
        EXPECT_NE(report.find("Signature is Valid"), std::string::npos) << report;
        EXPECT_NE(report.find("Total document signed"), std::string::npos) << report;
        EXPECT_NE(report.find("Alice Signer"), std::string::npos) << report;
        EXPECT_EQ(report.find("Signature #2"), std::string::npos) << report;
        EXPECT_EQ(report.find("Aug 09 2019") != std::string::npos, c.Dated) << report;
        // Without a date, the day it was made.
        if (!c.Dated)
            EXPECT_NE(report.find("Signing Time: " + PdfsigDate(std::time(nullptr))), std::string::npos) << report;
        TqvPDFDocument back;
        back.LoadFromFile(out);
        EXPECT_TRUE(back.GetIsDocumentSigned());
        EXPECT_EQ(back.GetFormField("Name")->GetFieldValue(), u"Alice");
    }
}

// ---- Flattening ----

struct TWord {
    std::string Text;
    double XMin = 0, YMin = 0, XMax = 0, YMax = 0;
};

std::vector<TWord> Words(const std::string& Pdf, int Page)
{
    std::string xml;
    RunCommand("pdftotext -bbox -f " + std::to_string(Page) + " -l " + std::to_string(Page) + " '" + Pdf +
                   "' - 2>/dev/null",
               &xml);
    static const std::regex word(
        "<word xMin=\"([-0-9.]+)\" yMin=\"([-0-9.]+)\" xMax=\"([-0-9.]+)\" yMax=\"([-0-9.]+)\">([^<]*)</word>");
    std::vector<TWord> out;
    for (std::sregex_iterator it(xml.begin(), xml.end(), word), end; it != end; ++it)
        out.push_back({(*it)[5], std::stod((*it)[1]), std::stod((*it)[2]), std::stod((*it)[3]), std::stod((*it)[4])});
    return out;
}

// The word's centre lies inside the rectangle (points from the top-left corner).
bool Inside(const TWord& W, const TqvRect& R)
{
    const double x = (W.XMin + W.XMax) / 2, y = (W.YMin + W.YMax) / 2;
    const double top = std::min(R.Top, R.Bottom), bottom = std::max(R.Top, R.Bottom);
    return x >= R.Left - 1 && x <= R.Right + 1 && y >= top - 1 && y <= bottom + 1;
}

int FieldCount(const std::string& File)
{
    JsonValue form;
    if (!QpdfAcroForm(File, form))
        return -1;
    return static_cast<int>(form["fields"].items.size());
}

TEST(FormFlattening, CorpusFormsLoseTheirFieldsAndKeepTheirValues)
{
    ASSERT_TRUE(qvtest::RequireCorpus());
    ASSERT_TRUE(qvtest::RequireTool("pdftotext"));
    for (const char* name : {"files/sample-libreoffice-form.pdf", "files/sample-pdflatex-forms.pdf"}) {
        const std::string file = CorpusFile(name);
        TqvPDFDocument doc;
        doc.LoadFromFile(file);
        doc.SetMeasurementUnit(muPixels);
        // Where each text value should land.
        std::vector<std::pair<std::string, TqvRect>> expected;
        for (int n = 1; n <= doc.GetFormFieldCount(); ++n) {
            auto record = doc.GetFormField(n);
            const AnsiString value = WideToAnsi(record->GetFieldValue());
            if (record->GetFieldType() == qvCstPDFDoc::ftText && !value.empty())
                expected.push_back({value.substr(0, value.find(' ')), record->GetFieldRect()});
        }
        doc.FlattenFormFieldsOnPage("");
        EXPECT_EQ(doc.GetMeasurementUnit(), muPixels);
        EXPECT_EQ(doc.GetFormFieldCount(), 0);
        const std::string out = MakeTempDir() + "/flat.pdf";
        doc.SaveToFile(out, false, false);
        std::string report;
        EXPECT_TRUE(QpdfCheckClean(out, "", &report)) << report;
        EXPECT_EQ(FieldCount(out), 0) << name;
        std::string probe;
        RunCommand("'" + ToolPath("pdfprobe", "QV_PDFPROBE") + "' --fields '" + out + "'", &probe);
        EXPECT_NE(probe.find("\"fields\":[]"), std::string::npos) << probe;
        const std::vector<TWord> words = Words(out, 1);
        for (const auto& [word, rect] : expected) {
            bool found = false;
            for (const TWord& w : words)
                found = found || (w.Text == word && Inside(w, rect));
            std::string seen;
            for (const TWord& w : words)
                if (w.Text == word)
                    seen += " (" + std::to_string(w.XMin) + "," + std::to_string(w.YMin) + ")";
            EXPECT_TRUE(found) << name << ": " << word << seen << " in [" << rect.Left << " " << rect.Top << " " << rect.Right
                               << " " << rect.Bottom << "]";
        }
    }
}

// Auto-sized multi-line text, a comb field, a hidden field, check boxes with each symbol, a radio
// group and a name that differs from another only in case.
std::string CraftedForm()
{
    std::vector<std::string> objects = {
        "<< /Type /Catalog /Pages 2 0 R /AcroForm << /Fields [4 0 R 5 0 R 6 0 R 7 0 R 8 0 R 9 0 R 10 0 R 11 0 R 12 0 R "
        "13 0 R 16 0 R] /DR << /Font << /Helv 14 0 R /ZaDb 15 0 R >> >> /DA (/Helv 0 Tf 0 g) >> >>",
        "<< /Type /Pages /Kids [3 0 R] /Count 1 >>",
        "<< /Type /Page /Parent 2 0 R /MediaBox [0 0 612 792] /Annots [4 0 R 5 0 R 6 0 R 7 0 R 8 0 R 9 0 R 10 0 R "
        "11 0 R 12 0 R 17 0 R 18 0 R 16 0 R] >>",
        // 4: multi-line, automatic size
        "<< /Type /Annot /Subtype /Widget /FT /Tx /Ff 4096 /T (notes) /F 4 /Rect [50 600 250 680] /P 3 0 R "
        "/DA (/Helv 0 Tf 0 g) /V (Several words that cannot share one line of this narrow field at all) >>",
        // 5: comb
        "<< /Type /Annot /Subtype /Widget /FT /Tx /Ff 16777216 /MaxLen 6 /T (code) /F 4 /Rect [50 550 200 570] "
        "/P 3 0 R /DA (/Helv 12 Tf 0 g) /V (AB12CD) >>",
        // 6: hidden
        "<< /Type /Annot /Subtype /Widget /FT /Tx /T (secret) /F 6 /Rect [50 500 200 520] /P 3 0 R "
        "/DA (/Helv 12 Tf 0 g) /V (Hush) >>",
    };
    // 7 to 12: check boxes, one per symbol, all checked, without appearances (their symbols are
    // drawn as text)
    const char* symbols[] = {"4", "l", "8", "u", "n", "H"};
    for (int i = 0; i < 6; ++i) {
        const int x = 50 + 30 * i;
        objects.push_back("<< /Type /Annot /Subtype /Widget /FT /Btn /T (box" + std::to_string(i) +
                          ") /F 4 /V /Yes /AS /Yes /Rect [" + std::to_string(x) + " 450 " + std::to_string(x + 14) +
                          " 464] /P 3 0 R /MK << /CA (" + symbols[i] + ") >> /DA (/ZaDb 0 Tf 0 g) >>");
    }
    // 13: radio group (kids 17, 18), second selected
    objects.push_back("<< /FT /Btn /Ff 49152 /T (pick) /V /B /Kids [17 0 R 18 0 R] /DA (/ZaDb 0 Tf 0 g) >>");
    objects.push_back("<< /Type /Font /Subtype /Type1 /BaseFont /Helvetica /Encoding /WinAnsiEncoding >>");
    objects.push_back("<< /Type /Font /Subtype /Type1 /BaseFont /ZapfDingbats >>");
    // 16: the name differing only in case from "notes"
    objects.push_back("<< /Type /Annot /Subtype /Widget /FT /Tx /T (Notes) /F 4 /Rect [300 600 500 620] /P 3 0 R "
                      "/DA (/Helv 12 Tf 0 g) /V (Upper) >>");
    objects.push_back("<< /Type /Annot /Subtype /Widget /Parent 13 0 R /P 3 0 R /F 4 /AS /Off /Rect [50 400 64 414] "
                      "/MK << /CA (l) >> /AP << /N << /A 19 0 R /Off 19 0 R >> >> >>");
    objects.push_back("<< /Type /Annot /Subtype /Widget /Parent 13 0 R /P 3 0 R /F 4 /AS /B /Rect [100 400 114 414] "
                      "/MK << /CA (l) >> /AP << /N << /B 19 0 R /Off 19 0 R >> >> >>");
    objects.push_back("<< /Type /XObject /Subtype /Form /BBox [0 0 14 14] /Length 0 >>\nstream\n\nendstream");
    return PdfOfObjects(objects);
}

// The form of a saved file as qpdf reads it: the fields reachable from /AcroForm /Fields, the
// partial names of those listed there with their numbers of kids, the names of fields whose /Kids
// are empty, and the calculation order.
struct TFormTree {
    std::set<std::string> Reachable;
    std::map<std::string, size_t> Top;
    std::vector<std::string> Childless;
    std::vector<std::string> Order;
    bool HasOrder = false;
};

TFormTree ReadFormTree(const std::string& File)
{
    const std::map<std::string, JsonValue> objects = QpdfObjects(File);
    auto resolve = [&](const JsonValue& V) -> const JsonValue& {
        static const JsonValue none;
        if (V.kind != JsonValue::String)
            return V;
        const auto it = objects.find("obj:" + V.text);
        return it == objects.end() ? none : it->second;
    };
    const JsonValue& form = resolve(resolve(objects.at("trailer")["/Root"])["/AcroForm"]);
    TFormTree tree;
    std::vector<const JsonValue*> stack;
    for (const JsonValue& ref : resolve(form["/Fields"]).items) {
        const JsonValue& field = resolve(ref);
        tree.Top[QpdfStringBytes(field["/T"].text)] = resolve(field["/Kids"]).items.size();
        stack.push_back(&ref);
    }
    while (!stack.empty()) {
        const JsonValue& ref = *stack.back();
        stack.pop_back();
        if (!tree.Reachable.insert(ref.text).second)
            continue;
        const JsonValue& field = resolve(ref);
        const JsonValue& kids = resolve(field["/Kids"]);
        if (kids.kind == JsonValue::Array && kids.items.empty())
            tree.Childless.push_back(field["/T"].text);
        for (const JsonValue& kid : kids.items)
            stack.push_back(&kid);
    }
    const JsonValue& order = resolve(form["/CO"]);
    tree.HasOrder = order.kind != JsonValue::Null;
    for (const JsonValue& ref : order.items)
        tree.Order.push_back(ref.text);
    return tree;
}

// A real form of nested names with a calculation order: flattening a calculated field takes it
// out of /CO, flattening the one radio group under a parent takes that parent out of /Fields, and
// flattening the rest leaves no field and no /CO.
TEST(FormFlattening, NothingPointsAtFlattenedFields)
{
    ASSERT_TRUE(qvtest::RequireCorpus());
    ASSERT_TRUE(qvtest::RequireTool("qpdf"));
    const std::string in = CorpusFile("files/pdfjs-160F-2019.pdf"), dir = MakeTempDir();
    const TFormTree original = ReadFormTree(in);
    ASSERT_EQ(original.Order.size(), 6u);
    ASSERT_EQ(original.Top.at("R"), 1u);
    ASSERT_EQ(original.Top.at("T"), 3u);

    TqvPDFDocument doc;
    doc.LoadFromFile(in);
    doc.FlattenFormFields(AnsiString("TOTREM"));
    doc.FlattenFormFields(AnsiString("CM"));
    const std::string part = dir + "/part.pdf";
    doc.SaveToFile(part, false, false);
    std::string report;
    EXPECT_TRUE(QpdfCheckClean(part, "", &report)) << report;
    const TFormTree some = ReadFormTree(part);
    EXPECT_EQ(some.Order.size(), 5u);
    for (const std::string& ref : some.Order)
        EXPECT_TRUE(some.Reachable.count(ref)) << ref;
    EXPECT_EQ(some.Top.count("R"), 0u);
    EXPECT_EQ(some.Top.at("T"), 2u);
    EXPECT_EQ(some.Top.size(), original.Top.size() - 1);
    EXPECT_TRUE(some.Childless.empty()) << some.Childless.front();

    TqvPDFDocument rest;
    rest.LoadFromFile(part);
    rest.FlattenFormFieldsOnPage("");
    const std::string flat = dir + "/flat.pdf";
    rest.SaveToFile(flat, false, false);
    EXPECT_TRUE(QpdfCheckClean(flat, "", &report)) << report;
    const TFormTree none = ReadFormTree(flat);
    EXPECT_TRUE(none.Reachable.empty());
    EXPECT_FALSE(none.HasOrder);
}

TEST(FormFlattening, WrapTextBreaksAtSeparatorsOrInsideLongWords)
{
    TqvPDFDocument doc;
    TFont font;
    font.Name = "Helvetica";
    font.Size = 12;
    const double w = doc.TextWidth("Several words", font);
    EXPECT_GT(w, 40);
    EXPECT_LT(w, 120);
    const AnsiString wrapped = doc.WrapText("Several words that cannot share one line", 5, font, 80);
    EXPECT_NE(wrapped.find("\r\n"), std::string::npos) << wrapped;
    // No separator: the break falls inside the word and the piece begun goes on the next line.
    const AnsiString word = doc.WrapText("Supercalifragilisticexpialidocious", 5, font, 60);
    const size_t br = word.find("\r\n");
    ASSERT_NE(br, std::string::npos) << word;
    std::string joined = word.substr(0, br) + word.substr(br + 2);
    EXPECT_EQ(joined.find("Supercalifragilisticexpialidocious"), std::string::npos) << word;
    // Line count caps the breaks.
    const AnsiString one = doc.WrapText("a b c d e f g h i j k l m n o p q r s t u v w x y z", 1, font, 20);
    size_t breaks = 0;
    for (size_t at = one.find("\r\n"); at != std::string::npos; at = one.find("\r\n", at + 2))
        ++breaks;
    EXPECT_LE(breaks, 1u) << one;
}

TEST(FormFlattening, CraftedFormDrawsEachKindOnce)
{
    ASSERT_TRUE(qvtest::RequireTools({"pdftotext", "pdffonts"}));
    const std::string in = TempFile("crafted.pdf", CraftedForm());
    TqvPDFDocument doc;
    doc.LoadFromFile(in);
    // The radio group's two widgets count as two.
    ASSERT_EQ(doc.GetFormFieldCount(), 12);

    // By name: the field found ignoring case is the one removed.
    doc.FlattenFormFields(AnsiString("NOTES"));
    EXPECT_EQ(doc.GetFormFieldCount(), 11);
    EXPECT_THROW(doc.FlattenFormFields(AnsiString("missing")), EFieldNotFound);
    doc.FlattenFormFieldsOnPage("1");
    EXPECT_FALSE(doc.FFlag);
    EXPECT_EQ(doc.GetFormFieldCount(), 0);
    const std::string out = MakeTempDir() + "/crafted-flat.pdf";
    doc.SaveToFile(out, false, false);
    std::string report;
    EXPECT_TRUE(QpdfCheckClean(out, "", &report)) << report;
    EXPECT_EQ(FieldCount(out), 0);

    const std::vector<TWord> words = Words(out, 1);
    auto find = [&](const std::string& Text) -> const TWord* {
        for (const TWord& w : words)
            if (w.Text == Text)
                return &w;
        return nullptr;
    };
    // Top-left rectangles on the 792-point page.
    const TqvRect notes{50, 792 - 680, 250, 792 - 600};
    for (const char* w : {"Several", "narrow", "all"}) {
        const TWord* word = find(w);
        ASSERT_NE(word, nullptr) << w;
        EXPECT_TRUE(Inside(*word, notes)) << w << " at " << word->XMin << "," << word->YMin;
    }
    // Wrapped: the first and last words lie on different lines.
    EXPECT_LT(find("Several")->YMax, find("all")->YMin);
    // The comb of six cells 25 points wide: one character in the middle of each.
    std::string combed;
    for (const TWord& w : words)
        if (Inside(w, TqvRect{50, 792 - 570, 200, 792 - 550})) {
            combed += w.Text;
            const double cell = 50 + 25 * (double(combed.size()) - 0.5);
            EXPECT_NEAR((w.XMin + w.XMax) / 2, cell, 2) << w.Text;
        }
    EXPECT_EQ(combed, "AB12CD");
    EXPECT_EQ(find("Hush"), nullptr);
    EXPECT_NE(find("Upper"), nullptr);

    std::string fonts;
    RunCommand("pdffonts '" + out + "' 2>/dev/null", &fonts);
    EXPECT_NE(fonts.find("ZapfDingbats"), std::string::npos) << fonts;
    // One symbol per checked box; the radio group's widgets have (empty) appearances, drawn as
    // they are.
    std::string content;
    RunCommand("qpdf --qdf --object-streams=disable '" + out + "' - 2>/dev/null", &content);
    for (const char* symbol : {"(4)", "(l)", "(u)", "(n)", "(H)"})
        EXPECT_NE(content.find(symbol), std::string::npos) << symbol;
}

// pdftotext's words of a page, in reading order.
std::vector<std::string> WordTexts(const std::string& Pdf)
{
    std::vector<std::string> out;
    for (const TWord& w : Words(Pdf, 1))
        out.push_back(w.Text);
    return out;
}

// qpdf's fields of a file: full name to value (a string's UTF-8, a name as qpdf writes it).
std::map<std::string, std::string> QpdfFieldValues(const std::string& File)
{
    std::map<std::string, std::string> out;
    JsonValue form;
    if (QpdfAcroForm(File, form))
        for (const JsonValue& f : form["fields"].items) {
            const std::string& v = f["value"].text;
            out[f["fullname"].text] = v.rfind("u:", 0) == 0 || v.rfind("b:", 0) == 0 ? QpdfStringBytes(v) : v;
        }
    return out;
}

// Flattening one field by name or by number, as a program does it, draws every widget of the
// field into the page and removes the field: the page looks as it did with its fields (poppler
// and mutool before and after), the text field's value shows in both its widgets, and the field
// not flattened stays whole.
TEST(FormFlattening, OneFieldKeepsEveryWidgetsLook)
{
    ASSERT_TRUE(RequireTools({"qpdf", "pdftotext", "pdftoppm", "mutool"}));
    const std::string in = DataFile("flatten-field-two-widgets.pdf");
    struct Case {
        const char* what;
        std::function<void(TqvPDFDocument&)> flatten;
        std::vector<std::string> left; // fields qpdf still finds
    };
    const Case cases[] = {
        {"text by name", [](TqvPDFDocument& D) { D.FlattenFormFields(AnsiString("TEXT")); }, {"size"}},
        {"radio group by name", [](TqvPDFDocument& D) { D.FlattenFormFields(AnsiString("size")); }, {"text"}},
        // The chosen button is the group's second widget; its first is numbered here.
        {"radio group by its first widget", [](TqvPDFDocument& D) { D.FlattenFormFields(3); }, {"text"}},
        {"every number from the last down",
         [](TqvPDFDocument& D) {
             for (int n = D.GetFormFieldCount(); n >= 1; --n)
                 D.FlattenFormFields(n);
         },
         {}},
    };
    const std::string dir = MakeTempDir();
    const QImage poppler = RenderPoppler(in, dir), mutool = RenderMutool(in, dir);
    ASSERT_FALSE(poppler.isNull());
    ASSERT_FALSE(mutool.isNull());
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        const std::string out = dir + "/flat.pdf";
        {
            TqvPDFDocument doc;
            doc.LoadFromFile(in);
            ASSERT_EQ(doc.GetFormFieldCount(), 5);
            c.flatten(doc);
            doc.SaveToFile(out, false, false);
        }
        std::string report;
        EXPECT_TRUE(QpdfCheckClean(out, "", &report)) << report;
        std::vector<std::string> left;
        for (const auto& [name, value] : QpdfFieldValues(out))
            left.push_back(name);
        EXPECT_EQ(left, c.left);
        EXPECT_EQ(QpdfUnreachableWidgets(out), 0);
        const std::vector<std::string> words = WordTexts(out);
        // Drawn or still a field, the value shows in both widgets.
        EXPECT_EQ(std::count(words.begin(), words.end(), "Twice"), 2);
        EXPECT_EQ(DifferShare(poppler, RenderPoppler(out, dir)), 0.0);
        EXPECT_EQ(DifferShare(mutool, RenderMutool(out, dir)), 0.0);
    }
}

// A field shown on two pages, flattened by name: each page gets its widget's look, and neither
// page lists a widget of the field any more.
TEST(FormFlattening, FieldOnTwoPagesIsDrawnIntoBoth)
{
    ASSERT_TRUE(RequireTools({"qpdf", "pdftotext"}));
    const std::string in = TempFile("two-pages.pdf", PdfOfObjects({
        "<< /Type /Catalog /Pages 2 0 R /AcroForm << /Fields [5 0 R] >> >>",
        "<< /Type /Pages /Kids [3 0 R 4 0 R] /Count 2 >>",
        "<< /Type /Page /Parent 2 0 R /MediaBox [0 0 300 200] /Annots [6 0 R] >>",
        "<< /Type /Page /Parent 2 0 R /MediaBox [0 0 300 200] /Annots [7 0 R] >>",
        "<< /FT /Tx /T (shared) /V (Both) /Kids [6 0 R 7 0 R] >>",
        "<< /Type /Annot /Subtype /Widget /Parent 5 0 R /P 3 0 R /F 4 /Rect [20 100 200 120] /AP << /N 8 0 R >> >>",
        "<< /Type /Annot /Subtype /Widget /Parent 5 0 R /P 4 0 R /F 4 /Rect [20 50 200 70] /AP << /N 8 0 R >> >>",
        "<< /Type /XObject /Subtype /Form /BBox [0 0 180 20] /Resources << /Font << /F 9 0 R >> >> /Length 31 >>\n"
        "stream\nBT /F 12 Tf 2 5 Td (Both) Tj ET\nendstream",
        "<< /Type /Font /Subtype /Type1 /BaseFont /Helvetica >>",
    }));
    TqvPDFDocument doc;
    doc.LoadFromFile(in);
    ASSERT_EQ(doc.GetFormFieldCount(), 2);
    doc.FlattenFormFields(AnsiString("shared"));
    EXPECT_EQ(doc.GetFormFieldCount(), 0);
    const std::string out = MakeTempDir() + "/flat.pdf";
    doc.SaveToFile(out, false, false);
    std::string report;
    EXPECT_TRUE(QpdfCheckClean(out, "", &report)) << report;
    EXPECT_EQ(FieldCount(out), 0);
    EXPECT_EQ(QpdfUnreachableWidgets(out), 0);
    for (int page = 1; page <= 2; ++page) {
        const std::vector<TWord> words = Words(out, page);
        ASSERT_EQ(words.size(), 1u) << page;
        EXPECT_EQ(words[0].Text, "Both");
    }
}

// Values of fields without appearance streams (a form that asks readers to make them) stay on
// the page as text in their fields, whether the field is flattened by name or with its page:
// text, combo and list box alike.
TEST(FormFlattening, ValuesWithoutAppearanceStayAsPageText)
{
    ASSERT_TRUE(RequireTools({"qpdf", "pdftotext"}));
    struct Case {
        const char* file;
        std::vector<std::pair<const char*, std::string>> values; // field name, value
    };
    const Case cases[] = {{"flatten-value-without-appearance.pdf", {{"t", "Hello there"}, {"c", "Sidney"}}},
                          {"flatten-choice-without-appearance.pdf", {{"l", "Porto"}, {"c2", "Lisbon"}}}};
    for (const Case& c : cases)
        for (bool byName : {true, false}) {
            SCOPED_TRACE(std::string(c.file) + (byName ? " by name" : " by page"));
            TqvPDFDocument doc;
            doc.LoadFromFile(DataFile(c.file));
            std::vector<TqvRect> rects;
            for (const auto& [name, value] : c.values)
                rects.push_back(doc.GetFormField(AnsiString(name))->GetFieldRect());
            if (byName)
                for (const auto& [name, value] : c.values)
                    doc.FlattenFormFields(AnsiString(name));
            else
                doc.FlattenFormFieldsOnPage("1");
            EXPECT_EQ(doc.GetFormFieldCount(), 0);
            const std::string out = MakeTempDir() + "/flat.pdf";
            doc.SaveToFile(out, false, false);
            std::string report;
            EXPECT_TRUE(QpdfCheckClean(out, "", &report)) << report;
            EXPECT_EQ(FieldCount(out), 0);
            const std::vector<TWord> words = Words(out, 1);
            for (size_t i = 0; i < c.values.size(); ++i) {
                std::string shown;
                for (const TWord& w : words)
                    if (Inside(w, rects[i]))
                        shown += (shown.empty() ? "" : " ") + w.Text;
                EXPECT_EQ(shown, c.values[i].second) << c.values[i].first;
            }
        }
}

// The name calls take and give names in UTF-8 whatever their script: names read back as written,
// lookups find them in any letter case (two Greek names of one length stay apart), a name in the
// ANSI code page still finds its field, and a name set is saved as the text given (qpdf reads it).
TEST(FormWrapperTools, FieldNamesInAnyScript)
{
    ASSERT_TRUE(RequireTool("qpdf"));
    TqvPDFDocument doc;
    doc.LoadFromFile(DataFile("field-names-collide.pdf"));
    const std::vector<std::string> names = {"Prénom", "Όνομα", "名前", "plain", "Πόλης"};
    ASSERT_EQ(doc.GetFormFieldCount(), int(names.size()));
    for (int n = 1; n <= int(names.size()); ++n) {
        EXPECT_EQ(doc.GetFormField(n)->GetFieldName(), names[size_t(n - 1)]);
        EXPECT_EQ(doc.GetFormField(n)->GetQualifiedName(), names[size_t(n - 1)]);
        EXPECT_EQ(doc.GetPDFFormField(n)->GetFieldName(), names[size_t(n - 1)]);
    }
    struct Lookup {
        AnsiString asked;
        int number; // the field found
    };
    const Lookup lookups[] = {{"Όνομα", 2}, {"ΌΝΟΜΑ", 2}, {"πόλης", 5}, {"名前", 3}, {"PRÉNOM", 1},
                              // "Prénom" in Windows-1252
                              {"Pr\xe9nom", 1}};
    for (const Lookup& l : lookups) {
        SCOPED_TRACE(l.asked);
        const WideString own = doc.GetPDFFormField(l.number)->GetValue();
        doc.GetPDFFormField(l.number)->SetValue(u"mark");
        EXPECT_EQ(doc.GetFormField(l.asked)->GetFieldValue(), u"mark");
        EXPECT_EQ(doc.GetPDFFormField(l.asked)->GetFieldName(), names[size_t(l.number - 1)]);
        ASSERT_EQ(doc.GetPDFFormFieldsByName(l.asked)->GetCount(), 1);
        doc.GetPDFFormField(l.number)->SetValue(own);
    }
    try {
        doc.GetFormField(AnsiString("Ωμέγα"));
        ADD_FAILURE();
    } catch (const EFieldNotFound& e) {
        EXPECT_STREQ(e.what(), "Field (Ωμέγα) does not exist");
    }
    // Renamed through both kinds of wrapper; the values stay with their fields.
    doc.GetFormField(2)->SetFieldName("Ωμέγα");
    doc.GetPDFFormField(3)->SetFieldName("Ἑλλάς");
    doc.GetFormField(AnsiString("ωμέγα"))->SetFieldValue(u"omega");
    const std::string out = MakeTempDir() + "/renamed.pdf";
    doc.SaveToFile(out, false, false);
    const std::map<std::string, std::string> expected = {
        {"Prénom", ""}, {"Ωμέγα", "omega"}, {"Ἑλλάς", ""}, {"plain", ""}, {"Πόλης", ""}};
    EXPECT_EQ(QpdfFieldValues(out), expected);
    // Flattened by a name in another script, the field goes and the others stay.
    TqvPDFDocument again;
    again.LoadFromFile(out);
    again.FlattenFormFields(AnsiString("ἑλλάς"));
    EXPECT_EQ(again.GetFormFieldCount(), 4);
    EXPECT_THROW(again.GetFormField(AnsiString("Ἑλλάς")), EFieldNotFound);
}

// A field whose widget kids carry names of their own and inherit its type: each kid is a field
// under its qualified name, with its own value, and is filled by that name; qpdf agrees.
TEST(FormWrapperTools, NamedKidsAreFieldsOfTheirOwn)
{
    ASSERT_TRUE(RequireTool("qpdf"));
    const std::string in = DataFile("inherited-ft.pdf");
    EXPECT_EQ(QpdfFieldValues(in), (std::map<std::string, std::string>{{"group.b", "left"}, {"group.c", "right"}}));
    TqvPDFDocument doc;
    doc.LoadFromFile(in);
    ASSERT_EQ(doc.GetFormFieldCount(), 2);
    const char* qualified[] = {"group.b", "group.c"};
    const char* own[] = {"b", "c"};
    const char16_t* values[] = {u"left", u"right"};
    for (int n = 1; n <= 2; ++n) {
        auto record = doc.GetFormField(n);
        EXPECT_EQ(record->GetQualifiedName(), qualified[n - 1]);
        EXPECT_EQ(record->GetFieldName(), own[n - 1]);
        EXPECT_EQ(record->GetFieldType(), qvCstPDFDoc::ftText);
        EXPECT_EQ(record->GetFieldValue(), values[n - 1]);
    }
    EXPECT_EQ(*doc.GetFormFieldValues(), (TqvStrings{u"b=left", u"c=right"}));
    EXPECT_TRUE(doc.GetPDFFormField("group.c")->SetValue(u"filled"));
    const std::string out = MakeTempDir() + "/filled.pdf";
    doc.SaveToFile(out, false, false);
    EXPECT_EQ(QpdfFieldValues(out), (std::map<std::string, std::string>{{"group.b", "left"}, {"group.c", "filled"}}));
}

} // namespace
