// Form-field classes: the factory, reading, flags, values and their writing, on hand-made forms
// and on corpus forms checked with qpdf.
#include <gtest/gtest.h>

#include <cstring>
#include <functional>
#include <map>
#include <memory>
#include <stdexcept>
#include <typeinfo>
#include <string>
#include <vector>

#include "authoring/PDAction.h"
#include "authoring/PDFormCheckBox.h"
#include "authoring/PDFormComboBox.h"
#include "authoring/PDFormListBox.h"
#include "authoring/PDFormPushButton.h"
#include "authoring/PDFormRadioButton.h"
#include "authoring/PDFormTextField.h"
#include "authoring/PDSignatureField.h"
#include "core/PDArray.h"
#include "core/PDBaseDoc.h"
#include "core/PDCatalog.h"
#include "core/PDDictionary.h"
#include "core/PDDocument.h"
#include "core/PDInteger.h"
#include "core/PDName.h"
#include "core/PDReal.h"
#include "core/PDWriter.h"
#include "graphics/PDPage.h"
#include "platform/base/AnsiCodePage.h"
#include "platform/base/XmlNodes.h"
#include "support/FormSupport.h"
#include "support/PdfFixtures.h"
#include "support/TestSupport.h"

using namespace qv;

namespace {

// Objects 4 on of a one-page form; every field is listed in /Fields and its widgets in /Annots.
const std::vector<std::string> kForm = {
    // 4: text field, literal value with a backslash, five-number /BG, gray /BC
    "<< /Type /Annot /Subtype /Widget /FT /Tx /T (name) /V (C:\\\\new) /Ff 4096 /Rect [10 10 100 30] /P 3 0 R "
    "/MK << /BG [1 0 0 0 0.5] /BC [0.25] /R 45 >> >>",
    // 5: check box with states Yes and Off
    "<< /Type /Annot /Subtype /Widget /FT /Btn /T (agree) /V /Off /AS /Off /Rect [10 40 20 50] /P 3 0 R "
    "/AP << /N << /Yes 14 0 R /Off 14 0 R >> >> /MK << /CA (8) >> >>",
    // 6: radio button; its first kid is no widget, the others are A and B
    "<< /FT /Btn /Ff 49152 /T (choice) /V /B /Kids [7 0 R 8 0 R 9 0 R] >>",
    // 7: a kid that is not a widget
    "<< /Parent 6 0 R /Foo 1 >>",
    // 8, 9: the widgets (the second without /P)
    "<< /Type /Annot /Subtype /Widget /Parent 6 0 R /P 3 0 R /AS /Off /Rect [10 60 20 70] "
    "/AP << /N << /A 14 0 R /Off 14 0 R >> >> >>",
    "<< /Type /Annot /Subtype /Widget /Parent 6 0 R /AS /B /Rect [30 60 40 70] "
    "/AP << /N << /B 14 0 R /Off 14 0 R >> >> >>",
    // 10: combo box: a pair, a number (no option), a plain string
    "<< /Type /Annot /Subtype /Widget /FT /Ch /Ff 131072 /T (combo) /Rect [10 80 100 100] /P 3 0 R "
    "/Opt [[(e1) (Display 1)] 5 (Two)] >>",
    // 11: list box
    "<< /Type /Annot /Subtype /Widget /FT /Ch /T (list) /Rect [10 110 100 150] /P 3 0 R /Opt [(a) (b) (c)] >>",
    // 12: push button with a caption position outside the range and a JavaScript action
    "<< /Type /Annot /Subtype /Widget /FT /Btn /Ff 65536 /T (push) /Rect [10 160 100 180] /P 3 0 R "
    "/MK << /CA (Go) /TP 9 >> /A << /S /JavaScript /JS (x) >> >>",
    // 13: unsigned signature field
    "<< /Type /Annot /Subtype /Widget /FT /Sig /T (sig) /Rect [0 0 0 0] /P 3 0 R >>",
    // 14: an appearance
    "<< /Type /XObject /Subtype /Form /BBox [0 0 10 10] /Length 0 >>\nstream\n\nendstream",
};

// Loads a document made of these objects, written to a file of its own.
void LoadObjects(TqvPDDocument& Doc, const std::vector<std::string>& Objects)
{
    const std::string path = qvtest::MakeTempDir() + "/form.pdf";
    const std::string pdf = qvtest::PdfOfObjects(Objects);
    qvtest::WriteFileBytes(path, Bytes(pdf.begin(), pdf.end()));
    Doc.LoadDocument(path);
}

class FormDoc : public ::testing::Test {
protected:
    void SetUp() override
    {
        std::vector<std::string> objects = {
            "<< /Type /Catalog /Pages 2 0 R /AcroForm << /Fields [4 0 R 5 0 R 6 0 R 10 0 R 11 0 R 12 0 R 13 0 R] >> >>",
            "<< /Type /Pages /Kids [3 0 R] /Count 1 >>",
            "<< /Type /Page /Parent 2 0 R /MediaBox [0 0 300 300] "
            "/Annots [4 0 R 5 0 R 8 0 R 9 0 R 10 0 R 11 0 R 12 0 R 13 0 R] >>"};
        objects.insert(objects.end(), kForm.begin(), kForm.end());
        Dir = qvtest::MakeTempDir();
        const std::string pdf = qvtest::PdfOfObjects(objects);
        qvtest::WriteFileBytes(Dir + "/form.pdf", Bytes(pdf.begin(), pdf.end()));
        Doc.LoadDocument(Dir + "/form.pdf");
    }
    TqvPDFormField* Field(const std::string& Name)
    {
        TqvPDCatalog* catalog = Doc.GetCatalog();
        for (int i = 0; i < catalog->GetFormFieldCount(); ++i)
            if (TqvPDFormField* f = catalog->GetFormField(i); f && WideToAnsi(f->GetFullQualifiedName()) == Name)
                return f;
        return nullptr;
    }
    template <class T>
    T* As(const std::string& Name)
    {
        auto* f = dynamic_cast<T*>(Field(Name));
        EXPECT_NE(f, nullptr) << Name;
        return f;
    }
    TqvPDDictionary* Obj(uint32_t N) { return static_cast<TqvPDDictionary*>(Doc.GetBaseDoc()->GetObject(N)); }
    static std::string NameOf(TqvPDBaseObject* O)
    {
        return O && O->IsName() ? static_cast<TqvPDName*>(O)->GetValue() : std::string("<none>");
    }
    static int64_t IntOf(TqvPDBaseObject* O) { return O && O->IsInteger() ? static_cast<TqvPDInteger*>(O)->GetValue() : -1; }

    std::string Dir;
    TqvPDDocument Doc;
};

TEST_F(FormDoc, FactoryMakesEachKindAsItsOwnClass)
{
    struct Case {
        const char* name;
        TqvFormFieldType type;
        bool ok;
    };
    const Case cases[] = {
        {"name", ftText, dynamic_cast<TqvPDFormTextField*>(Field("name")) != nullptr},
        {"agree", ftCheckBox, dynamic_cast<TqvPDFormCheckBox*>(Field("agree")) != nullptr},
        {"choice", ftRadio, dynamic_cast<TqvPDFormRadioButton*>(Field("choice")) != nullptr},
        {"combo", ftComboBox, dynamic_cast<TqvPDFormComboBox*>(Field("combo")) != nullptr},
        {"list", ftListBox, dynamic_cast<TqvPDFormListBox*>(Field("list")) != nullptr},
        {"push", ftButton, dynamic_cast<TqvPDFormPushButton*>(Field("push")) != nullptr},
        {"sig", ftSignature, dynamic_cast<TqvPDSignatureField*>(Field("sig")) != nullptr},
    };
    for (const Case& c : cases) {
        EXPECT_TRUE(c.ok) << c.name;
        ASSERT_NE(Field(c.name), nullptr) << c.name;
        EXPECT_EQ(Field(c.name)->GetFormFieldType(), c.type) << c.name;
        // A clone is a new, empty field of the same class.
        TqvPDFormField& original = *Field(c.name);
        auto clone = original.Clone();
        ASSERT_NE(clone, nullptr) << c.name;
        const TqvPDFormField& copy = *clone;
        EXPECT_EQ(typeid(copy), typeid(original)) << c.name;
        EXPECT_EQ(clone->GetBaseObject(), nullptr);
    }
    // Btn with every flag bit set is a check box that is not read-only; unknown /FT is nothing.
    TqvPDDictionary all(nullptr);
    all.Add("FT", std::make_unique<TqvPDName>("Btn"));
    all.Add("Ff", std::make_unique<TqvPDInteger>(-1));
    auto box = TqvPDFormField::MakeFormField(&Doc, nullptr, {}, &all);
    ASSERT_NE(box, nullptr);
    EXPECT_EQ(box->GetFormFieldType(), ftCheckBox);
    EXPECT_FALSE(box->GetIsReadOnly());
    all.SetKeyValue("FT", std::make_unique<TqvPDName>("Zz"));
    EXPECT_EQ(TqvPDFormField::MakeFormField(&Doc, nullptr, {}, &all), nullptr);
}

TEST(FormFieldFactory, XfaFieldNodesByTheirWidget)
{
    struct Case {
        const char* Ui;  // the children of <ui>
        std::function<bool(TqvPDFormField*)> IsKind;
        TqvFormFieldType Type;
    };
    auto is = [](auto* Sample) {
        return [](TqvPDFormField* F) { return dynamic_cast<decltype(Sample)>(F) != nullptr; };
    };
    const Case cases[] = {
        {"<button/>", is((TqvPDFormPushButton*)nullptr), ftButton},
        {"<checkButton shape=\"square\"/>", is((TqvPDFormCheckBox*)nullptr), ftCheckBox},
        {"<checkButton/>", is((TqvPDFormCheckBox*)nullptr), ftCheckBox},
        {"<checkButton shape=\"round\"/>", is((TqvPDFormRadioButton*)nullptr), ftRadio},
        {"<choiceList open=\"onEntry\"/>", is((TqvPDFormComboBox*)nullptr), ftComboBox},
        {"<choiceList open=\"always\"/>", is((TqvPDFormListBox*)nullptr), ftListBox},
        {"<textEdit/>", is((TqvPDFormTextField*)nullptr), ftText},
        {"<passwordEdit/>", is((TqvPDFormTextField*)nullptr), ftText},
        // Several widgets: the last known one decides.
        {"<button/><textEdit/><imageEdit/>", is((TqvPDFormTextField*)nullptr), ftText},
    };
    TqvFormFieldVals rec;
    rec.FieldName = u"form1.name";
    rec.FfFlag = 7;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.Ui);
        TXmlDocument xml;
        const std::string text = std::string("<field name=\"f\"><caption/><ui>") + c.Ui + "</ui></field>";
        ASSERT_TRUE(xml.Load(Bytes(text.begin(), text.end())));
        std::unique_ptr<TqvPDFormField> f = TqvPDFormField::MakeFormField(xml.DocumentElement(), rec);
        ASSERT_NE(f, nullptr);
        EXPECT_TRUE(c.IsKind(f.get()));
        EXPECT_EQ(f->GetFormFieldType(), c.Type);
        EXPECT_EQ(f->GetBaseObject(), nullptr);
        EXPECT_EQ(f->GetFieldRec().FieldName, rec.FieldName);
        EXPECT_EQ(f->GetFieldRec().FfFlag, 7);
        if (auto* t = dynamic_cast<TqvPDFormTextField*>(f.get()))
            EXPECT_EQ(t->GetIsPasswordField(), std::string(c.Ui) == "<passwordEdit/>");
    }
    // No field: no <ui>, an unknown widget, a shape or list mode that is neither.
    for (const char* text : {"<field/>", "<field><ui><imageEdit/></ui></field>",
                             "<field><ui><checkButton shape=\"hex\"/></ui></field>",
                             "<field><ui><choiceList open=\"sometimes\"/></ui></field>",
                             "<field><button/></field>"}) {
        TXmlDocument xml;
        ASSERT_TRUE(xml.Load(Bytes(text, text + std::strlen(text))));
        EXPECT_EQ(TqvPDFormField::MakeFormField(xml.DocumentElement(), rec), nullptr) << text;
    }
    EXPECT_EQ(TqvPDFormField::MakeFormField(TXmlNode(), rec), nullptr);
}

TEST_F(FormDoc, ReadingDecodesValuesOnceAndKeepsUnreadableColours)
{
    TqvPDFormField* text = Field("name");
    // The parser already resolved the escape: C:\new keeps its backslash and its n.
    EXPECT_EQ(text->GetValue(), u"C:\\new");
    // Five numbers are no colour; one number is gray in the first three components.
    EXPECT_EQ(text->GetBackGroundColor().ColorSpace, TqvPDColorSpaceType::Transparent);
    const TqvPDColorValue border = text->GetBorderColor();
    EXPECT_EQ(border.ColorSpace, TqvPDColorSpaceType::DeviceGray);
    EXPECT_DOUBLE_EQ(border.Values[2], 0.25);
    EXPECT_EQ(text->GetOrientation(), ffo0);
    EXPECT_EQ(text->GetRotationAngle(), 45);
    EXPECT_EQ(As<TqvPDFormCheckBox>("agree")->GetSymbol(), csCross);
    EXPECT_EQ(As<TqvPDFormCheckBox>("agree")->GetOptionCount(), 2);
    EXPECT_FALSE(As<TqvPDFormCheckBox>("agree")->GetIsChecked());

    auto* push = As<TqvPDFormPushButton>("push");
    EXPECT_EQ(push->GetNormalCaption(), "Go");
    EXPECT_EQ(push->GetDownCaption(), "Button");
    // /TP 9 names no position: the position stays the first one.
    EXPECT_EQ(push->GetPushButtonCaptionPosition(), apbpCaption);
    bool submit = false;
    for (auto& a : push->GetActions())
        submit = submit || dynamic_cast<TqvPDSubmitFormAction*>(a.get());
    EXPECT_TRUE(submit);

    auto* combo = As<TqvPDFormComboBox>("combo");
    ASSERT_EQ(combo->GetOptionCount(), 2);
    EXPECT_EQ(combo->GetOption(0), u"Display 1");
    EXPECT_EQ(combo->GetExportOption(0), u"e1");
    EXPECT_EQ(combo->GetOption(1), u"Two");
    EXPECT_EQ(As<TqvPDSignatureField>("sig")->GetSignature(), nullptr);
}

TEST_F(FormDoc, FlagSettersSetAndClearTheirBitInFf)
{
    auto* text = As<TqvPDFormTextField>("name");
    auto* combo = As<TqvPDFormComboBox>("combo");
    auto* list = As<TqvPDFormListBox>("list");
    auto* radio = As<TqvPDFormRadioButton>("choice");
    struct Case {
        const char* what;
        TqvPDFormField* field;
        uint32_t obj;
        int mask;
        std::function<void(bool)> set;
    };
    const std::vector<Case> cases = {
        {"read-only", text, 4, FieldFlags::ReadOnly, [&](bool v) { text->SetIsReadOnly(v); }},
        {"multi-line", text, 4, FieldFlags::Multiline, [&](bool v) { text->SetIsMultiLine(v); }},
        {"password", text, 4, FieldFlags::Password, [&](bool v) { text->SetIsPasswordField(v); }},
        {"comb", text, 4, FieldFlags::Comb, [&](bool v) { text->SetIsComb(v); }},
        {"do-not-scroll", text, 4, FieldFlags::DoNotScroll, [&](bool v) { text->SetIsDoNotScroll(v); }},
        {"editable", combo, 10, FieldFlags::Edit, [&](bool v) { combo->SetIsEditable(v); }},
        {"sorted", combo, 10, FieldFlags::Sort, [&](bool v) { combo->SetIsSortedList(v); }},
        {"multi-select", list, 11, FieldFlags::MultiSelect, [&](bool v) { list->SetIsMultiSelect(v); }},
        {"spell-check", list, 11, FieldFlags::DoNotSpellCheck, [&](bool v) { list->SetIsDoNotSpellCheck(v); }},
        {"no-toggle-off", radio, 6, FieldFlags::NoToggleToOff, [&](bool v) { radio->SetAtleastOneSelectedItem(v); }},
    };
    for (const Case& c : cases) {
        const int64_t before = IntOf(Obj(c.obj)->LookUp("Ff"));
        c.set(true);
        EXPECT_EQ(IntOf(Obj(c.obj)->LookUp("Ff")), (before < 0 ? 0 : before) | c.mask) << c.what;
        EXPECT_EQ(c.field->GetFlag() & c.mask, c.mask) << c.what;
        c.set(false);
        EXPECT_EQ(IntOf(Obj(c.obj)->LookUp("Ff")) & c.mask, 0) << c.what;
        EXPECT_EQ(c.field->GetFlag() & c.mask, 0) << c.what;
    }
    // The Combo bit survives the choice flags; reading Edit needs it.
    EXPECT_EQ(IntOf(Obj(10)->LookUp("Ff")), FieldFlags::Combo);
    combo->SetIsEditable(true);
    EXPECT_TRUE(combo->GetIsEditable());
}

TEST_F(FormDoc, ColourWritesKeepAtMostFourComponents)
{
    TqvPDFormField* text = Field("name");
    TqvPDColorValue c;
    c.ColorSpace = TqvPDColorSpaceType::DeviceRGB;
    c.Values[0] = 0.1;
    c.Values[1] = 0.2;
    c.Values[2] = 0.3;
    c.Values[3] = 0.4;
    text->SetBackGroundColor(c); // the five-number array
    text->SetBorderColor(c);     // the one-number array
    auto* mk = static_cast<TqvPDDictionary*>(Obj(4)->LookUp("MK"));
    auto* bg = static_cast<TqvPDArray*>(mk->LookUp("BG"));
    auto* bc = static_cast<TqvPDArray*>(mk->LookUp("BC"));
    ASSERT_EQ(bg->GetLength(), 4);
    EXPECT_DOUBLE_EQ(bg->Get(3)->GetNumberValue(), 0.4);
    ASSERT_EQ(bc->GetLength(), 3);
    EXPECT_DOUBLE_EQ(bc->Get(2)->GetNumberValue(), 0.3);
    EXPECT_EQ(text->GetBorderColor().ColorSpace, TqvPDColorSpaceType::DeviceRGB);
}

TEST_F(FormDoc, RadioItemsPairEachWidgetWithItsOwnState)
{
    auto* radio = As<TqvPDFormRadioButton>("choice");
    // The kid that is no widget is no item; the widget without /P is one.
    ASSERT_EQ(radio->GetItemCount(), 2);
    EXPECT_EQ(radio->GetOption(0), u"A");
    EXPECT_EQ(radio->GetOption(1), u"B");
    EXPECT_EQ(radio->GetSelectedItemIndex(), 1);
    EXPECT_EQ(radio->GetSymbol(), csCircle);
    radio->SetSelectedItemIndex(0);
    EXPECT_EQ(NameOf(Obj(8)->LookUp("AS")), "A");
    EXPECT_EQ(NameOf(Obj(9)->LookUp("AS")), "Off");
    EXPECT_EQ(Obj(7)->LookUp("AS"), nullptr);
    EXPECT_EQ(NameOf(Obj(6)->LookUp("V")), "A");
    radio->SetValue(u"B");
    EXPECT_EQ(NameOf(Obj(8)->LookUp("AS")), "Off");
    EXPECT_EQ(NameOf(Obj(9)->LookUp("AS")), "B");
    EXPECT_EQ(NameOf(Obj(6)->LookUp("V")), "B");
    // A state no widget has is refused; Off turns every widget off.
    EXPECT_FALSE(radio->AcceptsValue(u"Z"));
    radio->SetValue(u"Z");
    EXPECT_EQ(NameOf(Obj(6)->LookUp("V")), "B");
    EXPECT_EQ(NameOf(Obj(9)->LookUp("AS")), "B");
    radio->SetValue(u"Off");
    EXPECT_EQ(NameOf(Obj(6)->LookUp("V")), "Off");
    EXPECT_EQ(NameOf(Obj(8)->LookUp("AS")), "Off");
    EXPECT_EQ(NameOf(Obj(9)->LookUp("AS")), "Off");
}

TEST_F(FormDoc, CheckBoxStatesAndValueRule)
{
    auto* box = As<TqvPDFormCheckBox>("agree");
    int events = 0;
    box->OnValueChange = [&](TqvPDFormField*) { ++events; };
    box->SetIsChecked(true);
    for (const char* key : {"AS", "V", "DV"})
        EXPECT_EQ(NameOf(Obj(5)->LookUp(key)), "Yes") << key;
    EXPECT_TRUE(box->GetIsChecked());
    box->SetValue(u"Off");
    EXPECT_EQ(NameOf(Obj(5)->LookUp("AS")), "Off");
    box->SetValue(u"yes"); // letter case does not matter
    EXPECT_EQ(NameOf(Obj(5)->LookUp("AS")), "Yes");
    EXPECT_EQ(NameOf(Obj(5)->LookUp("V")), "Yes");
    box->SetIsChecked(false);
    EXPECT_EQ(NameOf(Obj(5)->LookUp("AS")), "Off");
    EXPECT_FALSE(box->GetIsChecked());
    EXPECT_EQ(events, 5);
    box->SetSymbol(csStar);
    EXPECT_EQ(box->GetSymbol(), csStar);
    // The usual words for checked select the box's on state; a name it has no state for is
    // refused and changes nothing.
    struct Case {
        const char16_t* Value;
        bool Accepted;
        const char* AS;
    };
    const Case cases[] = {{u"On", true, "Yes"}, {u"Off", true, "Off"}, {u"true", true, "Yes"},
                          {u"Maybe", false, "Yes"}, {u"1", true, "Yes"},  {u"", false, "Yes"}};
    for (const Case& c : cases) {
        SCOPED_TRACE(WideToAnsi(c.Value));
        EXPECT_EQ(box->AcceptsValue(c.Value), c.Accepted);
        box->SetValue(c.Value);
        EXPECT_EQ(NameOf(Obj(5)->LookUp("AS")), c.AS);
        EXPECT_EQ(NameOf(Obj(5)->LookUp("V")), c.AS);
    }
}

TEST_F(FormDoc, FormValueGuardIsClearedWhenAFieldRaises)
{
    TqvPDPage* page = Doc.GetPage(1);
    TqvPDFormField* text = nullptr;
    for (int i = 1; i <= page->GetFormFieldCount(); ++i)
        if (page->GetFormField(i)->GetFieldName() == "name")
            text = page->GetFormField(i);
    ASSERT_NE(text, nullptr);
    text->OnValueChange = [](TqvPDFormField*) { throw std::runtime_error("listener failed"); };
    EXPECT_THROW(Doc.SetFormValue("name", u"one"), std::runtime_error);
    // A later call is not silenced by the first one's failure.
    text->OnValueChange = nullptr;
    Doc.SetFormValue("name", u"two");
    EXPECT_EQ(text->GetValue(), u"two");
}

TEST_F(FormDoc, ChoiceOptionsAreEditedAtTheirOwnOptPosition)
{
    auto* combo = As<TqvPDFormComboBox>("combo");
    auto* opt = static_cast<TqvPDArray*>(Obj(10)->LookUp("Opt"));
    // Option 1 is /Opt entry 2 (entry 1 is no option); a pair changes the text GetOption reads.
    combo->SetOption(1, "Deux");
    combo->SetOption(0, "Shown");
    EXPECT_EQ(PDBytesOf(opt->Get(2)), "Deux");
    EXPECT_EQ(PDBytesOf(static_cast<TqvPDArray*>(opt->Get(0))->Get(0)), "e1");
    EXPECT_EQ(PDBytesOf(static_cast<TqvPDArray*>(opt->Get(0))->Get(1)), "Shown");
    EXPECT_EQ(combo->GetOption(0), u"Shown");
    EXPECT_EQ(combo->GetOption(1), u"Deux");
    // A new pair is [value display], each text into its own list.
    EXPECT_EQ(combo->AddItem("Third", "t3"), 1);
    ASSERT_EQ(opt->GetLength(), 4);
    auto* added = static_cast<TqvPDArray*>(opt->Get(3));
    EXPECT_EQ(PDBytesOf(added->Get(0)), "t3");
    EXPECT_EQ(PDBytesOf(added->Get(1)), "Third");
    EXPECT_EQ(combo->GetOption(2), u"Third");
    EXPECT_EQ(combo->GetExportOption(2), u"t3");
}

// A choice stores its option's export value and index, given the export value or the display
// text; a closed choice refuses anything else and keeps what it had, and the empty value clears it.
TEST_F(FormDoc, ChoiceValuesWriteVAndI)
{
    auto* combo = As<TqvPDFormComboBox>("combo");
    struct TCase {
        const char16_t* Given;
        bool Taken;
        const char* V; // "" for no /V
        int64_t I;     // -1 for no /I
    };
    const std::vector<TCase> cases = {
        {u"e1", true, "e1", 0},        // an export value
        {u"Two", true, "Two", 1},      // a plain string is both
        {u"Display 1", true, "e1", 0}, // a display text stores its export value
        {u"none", false, "e1", 0},     // no option: refused, nothing written
        {u"5", false, "e1", 0},        // an /Opt entry that is no option
        {u"", true, "", -1},           // nothing chosen
    };
    for (const TCase& c : cases) {
        SCOPED_TRACE(WideToUtf8(c.Given));
        EXPECT_EQ(combo->AcceptsValue(c.Given), c.Taken);
        combo->SetValue(c.Given);
        TqvPDBaseObject* v = Obj(10)->LookUp("V");
        EXPECT_EQ(v ? PDBytesOf(v) : std::string(), c.V);
        EXPECT_EQ(IntOf(Obj(10)->LookUp("I")), c.I);
        EXPECT_EQ(combo->DisplayOf(combo->GetValue()), c.I == 0 ? u"Display 1" : c.I == 1 ? u"Two" : u"");
    }
    // An editable combo takes typed text as it is, which no /I points at.
    combo->SetIsEditable(true);
    EXPECT_TRUE(combo->AcceptsValue(u"Faro"));
    combo->SetValue(u"Two");
    combo->SetValue(u"Faro");
    EXPECT_EQ(PDBytesOf(Obj(10)->LookUp("V")), "Faro");
    EXPECT_EQ(Obj(10)->LookUp("I"), nullptr);
    EXPECT_EQ(combo->DisplayOf(u"Faro"), u"Faro");

    auto* list = As<TqvPDFormListBox>("list");
    // A line that is no option refuses the whole value.
    EXPECT_FALSE(list->AcceptsValue(u"x\r\nc\ra"));
    list->SetValue(u"x\r\nc\ra");
    EXPECT_EQ(Obj(11)->LookUp("V"), nullptr);
    // Without MultiSelect a list holds one option: several are refused as a non-option is.
    list->SetValue(u"b");
    EXPECT_FALSE(list->AcceptsValue(u"c\r\na"));
    list->SetValue(u"c\r\na");
    EXPECT_EQ(PDBytesOf(Obj(11)->LookUp("V")), "b");
    EXPECT_EQ(IntOf(Obj(11)->LookUp("I")), 1);
    EXPECT_EQ(list->GetValue(), u"b");
    // With it, /V and /I list the options in option order, each once.
    list->SetIsMultiSelect(true);
    list->SetValue(u"c\r\na\rc");
    auto* v = static_cast<TqvPDArray*>(Obj(11)->LookUp("V"));
    auto* i = static_cast<TqvPDArray*>(Obj(11)->LookUp("I"));
    ASSERT_TRUE(v && v->IsArray() && i && i->IsArray());
    ASSERT_EQ(v->GetLength(), 2);
    ASSERT_EQ(i->GetLength(), 2);
    EXPECT_EQ(PDBytesOf(v->Get(0)), "a");
    EXPECT_EQ(PDBytesOf(v->Get(1)), "c");
    EXPECT_EQ(IntOf(i->Get(0)), 0);
    EXPECT_EQ(IntOf(i->Get(1)), 2);
    EXPECT_EQ(list->ChosenOptions(list->GetValue()), (std::vector<int>{0, 2}));
    // Read back: each string followed by a carriage return, which the list splits again.
    EXPECT_EQ(list->GetValue(), u"a\rc\r");
    list->SetValue(list->GetValue());
    EXPECT_EQ(static_cast<TqvPDArray*>(Obj(11)->LookUp("V"))->GetLength(), 2);
    list->SetValue(u"");
    EXPECT_EQ(Obj(11)->LookUp("V"), nullptr);
    EXPECT_EQ(Obj(11)->LookUp("I"), nullptr);
}

// A text field keeps at most /MaxLen characters (a surrogate pair is one); a password field keeps
// its value for the session, shows it masked, and writes no /V (removing one it had).
TEST(FormValues, MaxLenCutsAndPasswordsStayOutOfTheFile)
{
    TqvPDDocument doc;
    LoadObjects(doc, {"<< /Type /Catalog /Pages 2 0 R /AcroForm << /Fields [4 0 R 5 0 R 6 0 R] >> >>",
                      "<< /Type /Pages /Kids [3 0 R] /Count 1 >>",
                      "<< /Type /Page /Parent 2 0 R /MediaBox [0 0 300 300] /Annots [4 0 R 5 0 R 6 0 R] >>",
                      "<< /Type /Annot /Subtype /Widget /FT /Tx /T (code) /MaxLen 3 /Rect [10 10 100 30] >>",
                      "<< /Type /Annot /Subtype /Widget /FT /Tx /T (pin) /Ff 8192 /V (old) /Rect [10 40 100 60] >>",
                      "<< /Type /Annot /Subtype /Widget /FT /Ch /Ff 131072 /T (lang) /Opt [[(Fr) (French)]] "
                      "/Rect [10 70 100 90] >>"});
    TqvPDCatalog* catalog = doc.GetCatalog();
    TqvPDFormField *code = nullptr, *pin = nullptr, *lang = nullptr;
    for (int i = 0; i < catalog->GetFormFieldCount(); ++i) {
        TqvPDFormField* f = catalog->GetFormField(i);
        const AnsiString name = WideToAnsi(f->GetFullQualifiedName());
        (name == "code" ? code : name == "pin" ? pin : lang) = f;
    }
    ASSERT_TRUE(code && pin && lang);
    // A choice given by its display text stores its export value, which is no cut.
    EXPECT_FALSE(lang->CutsValue(u"French"));
    EXPECT_FALSE(pin->CutsValue(u"0123456789"));
    const std::vector<std::pair<std::u16string, std::u16string>> cuts = {
        {u"ABCDEF", u"ABC"}, {u"AB", u"AB"}, {u"A\U0001F600BCD", u"A\U0001F600B"}, {u"", u""}};
    for (const auto& [given, kept] : cuts) {
        EXPECT_EQ(code->CutsValue(given), kept != given);
        code->SetValue(given);
        EXPECT_EQ(code->GetValue(), kept);
    }
    EXPECT_FALSE(code->WithholdsValue());
    EXPECT_TRUE(pin->WithholdsValue());
    pin->SetValue(u"S3cret99");
    EXPECT_EQ(pin->GetValue(), u"S3cret99");
    EXPECT_EQ(static_cast<TqvPDDictionary*>(pin->GetBaseObject())->LookUp("V"), nullptr);
    EXPECT_EQ(MaskedText(u"S3cret\U0001F600"), u"*******");
}

TEST_F(FormDoc, PageFindsAndRemovesFieldsByName)
{
    TqvPDPage* page = Doc.GetPage(1);
    ASSERT_NE(page->GetFormField("combo"), nullptr);
    EXPECT_EQ(page->GetFormField("nothing"), nullptr);
    const int before = page->GetFormFieldCount();
    page->RemoveFormField("nothing"); // no such field: nothing changes
    EXPECT_EQ(page->GetFormFieldCount(), before);
    page->RemoveFormField("combo");
    EXPECT_EQ(page->GetFormField("combo"), nullptr);
    EXPECT_EQ(page->GetFormFieldCount(), before - 1);
    auto* annots = static_cast<TqvPDArray*>(Obj(3)->LookUp("Annots"));
    for (int i = 0; i < annots->GetLength(); ++i)
        EXPECT_NE(annots->Get(i)->GetObjNumber(), 10u);
    auto* fields = static_cast<TqvPDArray*>(
        static_cast<TqvPDDictionary*>(Obj(1)->LookUp("AcroForm"))->LookUp("Fields"));
    EXPECT_EQ(fields->GetLength(), 6);
    // The radio button goes with its widgets.
    page->RemoveFormField("choice");
    for (int i = 0; i < annots->GetLength(); ++i) {
        EXPECT_NE(annots->Get(i)->GetObjNumber(), 8u);
        EXPECT_NE(annots->Get(i)->GetObjNumber(), 9u);
    }
    EXPECT_EQ(page->WidgetFieldValue(4), "C:\\new");
}

// A page's widgets carry the whole dotted name, as the catalog's fields do.
TEST(FormFieldTrees, PageFieldsHaveTheirQualifiedNames)
{
    const std::vector<std::string> objects = {
        "<< /Type /Catalog /Pages 2 0 R /AcroForm << /Fields [4 0 R 8 0 R] >> >>",
        "<< /Type /Pages /Kids [3 0 R] /Count 1 >>",
        "<< /Type /Page /Parent 2 0 R /MediaBox [0 0 300 300] /Annots [6 0 R 7 0 R 8 0 R] >>",
        "<< /T (person) /Kids [5 0 R] >>",
        "<< /Parent 4 0 R /T (name) /FT /Tx /Kids [6 0 R 7 0 R] >>",
        "<< /Type /Annot /Subtype /Widget /Parent 5 0 R /Rect [0 0 9 9] >>",
        "<< /Type /Annot /Subtype /Widget /Parent 5 0 R /Rect [20 0 29 9] >>",
        "<< /Type /Annot /Subtype /Widget /FT /Btn /T (alone) /Rect [40 0 49 9] >>"};
    TqvPDDocument doc;
    LoadObjects(doc, objects);
    TqvPDPage* page = doc.GetPage(1);
    ASSERT_EQ(page->GetFormFieldCount(), 3);
    const char* expected[] = {"person.name", "person.name", "alone"};
    for (int i = 1; i <= 3; ++i) {
        TqvPDFormField* f = page->GetFormField(i);
        EXPECT_EQ(WideToAnsi(f->GetFullQualifiedName()), expected[i - 1]);
        if (TqvPDFormField* group = f->GetGroupParent())
            EXPECT_EQ(WideToAnsi(group->GetFullQualifiedName()), expected[i - 1]);
    }
}

namespace {

TqvPDDictionary* DictOf(TqvPDDocument& Doc, uint32_t N)
{
    return static_cast<TqvPDDictionary*>(Doc.GetBaseDoc()->GetObject(N));
}

std::string NameIn(TqvPDDocument& Doc, uint32_t N, const char* Key)
{
    TqvPDBaseObject* o = DictOf(Doc, N)->LookUp(Key);
    return o && o->IsName() ? static_cast<TqvPDName*>(o)->GetValue() : std::string("<none>");
}

// The page field over widget object N.
TqvPDFormField* WidgetField(TqvPDDocument& Doc, uint32_t N)
{
    TqvPDPage* page = Doc.GetPage(1);
    for (int i = 1; i <= page->GetFormFieldCount(); ++i)
        if (page->GetFormField(i)->GetBaseObject()->GetObjNumber() == N)
            return page->GetFormField(i);
    return nullptr;
}

// The last field of kind T among the form's fields.
template <class T>
T* CatalogFieldOf(TqvPDDocument& Doc)
{
    T* found = nullptr;
    TqvPDCatalog* catalog = Doc.GetCatalog();
    for (int i = 0; i < catalog->GetFormFieldCount(); ++i)
        if (auto* f = dynamic_cast<T*>(catalog->GetFormField(i)))
            found = f;
    return found;
}

} // namespace

// Fields that only share their partial name ("a.g" and "b.g", as a form merged from copies of one
// form has them) are different fields: a value set on a widget reaches the widgets of its own
// field, never the other's.
TEST(FormFieldTrees, AValueReachesTheWidgetsOfItsOwnFieldOnly)
{
    TqvPDDocument radios;
    radios.LoadDocument(qvtest::DataFile("radio-same-partial-name.pdf"));
    TqvPDFormField* first = WidgetField(radios, 8);
    ASSERT_NE(first, nullptr);
    EXPECT_EQ(first->GetFullQualifiedName(), u"a.g");
    first->SetValue(u"y");
    // Group a.g (object 6, widgets 8 and 9) is on y, group b.g (object 7, widgets 10 and 11) stays on x.
    EXPECT_EQ(NameIn(radios, 6, "V"), "y");
    EXPECT_EQ(NameIn(radios, 8, "AS"), "Off");
    EXPECT_EQ(NameIn(radios, 9, "AS"), "y");
    EXPECT_EQ(NameIn(radios, 7, "V"), "x");
    EXPECT_EQ(NameIn(radios, 10, "AS"), "x");
    EXPECT_EQ(NameIn(radios, 11, "AS"), "Off");

    // Text fields "a.t" (two widgets) and "b.t" (one): the other widget of a.t shows the value,
    // b.t keeps its own.
    const std::vector<std::string> objects = {
        "<< /Type /Catalog /Pages 2 0 R /AcroForm << /Fields [4 0 R 5 0 R] >> >>",
        "<< /Type /Pages /Kids [3 0 R] /Count 1 >>",
        "<< /Type /Page /Parent 2 0 R /MediaBox [0 0 300 300] /Annots [8 0 R 9 0 R 10 0 R] >>",
        "<< /T (a) /Kids [6 0 R] >>",
        "<< /T (b) /Kids [7 0 R] >>",
        "<< /FT /Tx /T (t) /Parent 4 0 R /V (old) /Kids [8 0 R 9 0 R] >>",
        "<< /FT /Tx /T (t) /Parent 5 0 R /V (old) /Kids [10 0 R] >>",
        "<< /Type /Annot /Subtype /Widget /Parent 6 0 R /Rect [0 0 90 20] >>",
        "<< /Type /Annot /Subtype /Widget /Parent 6 0 R /Rect [0 30 90 50] >>",
        "<< /Type /Annot /Subtype /Widget /Parent 7 0 R /Rect [0 60 90 80] >>"};
    TqvPDDocument texts;
    LoadObjects(texts, objects);
    ASSERT_NE(WidgetField(texts, 8), nullptr);
    WidgetField(texts, 8)->SetValue(u"new");
    EXPECT_EQ(PDTextOf(DictOf(texts, 6)->LookUp("V")), u"new");
    EXPECT_EQ(WidgetField(texts, 9)->GetValue(), u"new");
    EXPECT_EQ(PDTextOf(DictOf(texts, 7)->LookUp("V")), u"old");
    EXPECT_EQ(WidgetField(texts, 10)->GetValue(), u"old");
}

TEST(FormFieldTrees, RemovalStopsAtDeepAndCyclicTrees)
{
    // A field tree whose kids point back at its root, and a chain deeper than any form needs.
    std::vector<std::string> objects = {"<< /Type /Catalog /Pages 2 0 R /AcroForm << /Fields [5 0 R 6 0 R] >> >>",
                                        "<< /Type /Pages /Kids [3 0 R] /Count 1 >>",
                                        "<< /Type /Page /Parent 2 0 R /MediaBox [0 0 300 300] /Annots [4 0 R] >>",
                                        "<< /Type /Annot /Subtype /Widget /FT /Tx /T (gone) /Rect [0 0 9 9] >>",
                                        "<< /T (loop) /Kids [5 0 R] >>"};
    const int depth = 300;
    for (int i = 0; i < depth; ++i)
        objects.push_back("<< /T (d" + std::to_string(i) + ") /Kids [" + std::to_string(7 + i) + " 0 R] >>");
    objects.push_back("<< /T (end) >>");
    TqvPDDocument doc;
    LoadObjects(doc, objects);
    TqvPDPage* page = doc.GetPage(1);
    ASSERT_NE(page->GetFormField("gone"), nullptr);
    page->RemoveFormField("gone");
    EXPECT_EQ(page->GetFormField("gone"), nullptr);
    auto* annots = static_cast<TqvPDArray*>(static_cast<TqvPDDictionary*>(doc.GetBaseDoc()->GetObject(3))->LookUp("Annots"));
    EXPECT_EQ(annots->GetLength(), 0);
}

// State names written in UTF-8 (as forms in Greek, Hebrew or Chinese name them) are chosen and
// read as their text, and written back with their own bytes; names that are no UTF-8 read in the
// ANSI code page as before.
TEST(FormValues, StateNamesReadAsUtf8TextOrAnsi)
{
    TqvPDDocument doc;
    doc.LoadDocument(qvtest::DataFile("radio-utf8-states.pdf"));
    auto* radio = CatalogFieldOf<TqvPDFormRadioButton>(doc);
    auto* box = CatalogFieldOf<TqvPDFormCheckBox>(doc);
    ASSERT_TRUE(radio && box);
    const std::string beta = "\xCE\xB2\xCE\xB7\xCF\x84\xCE\xB1", si = "S\xC3\xAD";
    ASSERT_EQ(radio->GetOptionCount(), 2);
    EXPECT_EQ(radio->GetOption(0), u"\u03B1\u03BB\u03C6\u03B1");
    EXPECT_EQ(radio->GetOption(1), u"\u03B2\u03B7\u03C4\u03B1");
    EXPECT_FALSE(radio->AcceptsValue(u"\u03B3\u03AC\u03BC\u03BC\u03B1")); // a state it does not have
    radio->SetValue(u"\u03B2\u03B7\u03C4\u03B1");
    EXPECT_EQ(NameIn(doc, 4, "V"), beta);
    EXPECT_EQ(NameIn(doc, 5, "AS"), "Off");
    EXPECT_EQ(NameIn(doc, 6, "AS"), beta);
    EXPECT_EQ(radio->GetValue(), u"\u03B2\u03B7\u03C4\u03B1");
    EXPECT_EQ(radio->GetSelectedItemIndex(), 1);

    EXPECT_EQ(box->GetOption(0), u"S\u00ED");
    EXPECT_FALSE(box->AcceptsValue(u"Si"));
    box->SetValue(u"s\u00ED"); // ASCII letters without regard to case
    EXPECT_EQ(NameIn(doc, 7, "V"), si);
    EXPECT_EQ(NameIn(doc, 7, "AS"), si);
    EXPECT_EQ(box->GetValue(), u"S\u00ED");
    EXPECT_TRUE(box->GetIsChecked());

    // A state named in the ANSI code page ("S" and byte ED) reads and is chosen as before.
    const std::vector<std::string> objects = {
        "<< /Type /Catalog /Pages 2 0 R /AcroForm << /Fields [4 0 R] >> >>",
        "<< /Type /Pages /Kids [3 0 R] /Count 1 >>",
        "<< /Type /Page /Parent 2 0 R /MediaBox [0 0 300 300] /Annots [4 0 R] >>",
        "<< /Type /Annot /Subtype /Widget /FT /Btn /T (c) /V /Off /AS /Off /Rect [0 0 9 9] "
        "/AP << /N << /S#ED 5 0 R /Off 5 0 R >> >> >>",
        "<< /Type /XObject /Subtype /Form /BBox [0 0 9 9] /Length 0 >>\nstream\n\nendstream"};
    TqvPDDocument ansi;
    LoadObjects(ansi, objects);
    auto* latin = dynamic_cast<TqvPDFormCheckBox*>(WidgetField(ansi, 4));
    ASSERT_NE(latin, nullptr);
    EXPECT_EQ(latin->GetOption(0), u"S\u00ED");
    latin->SetValue(u"S\u00ED");
    EXPECT_EQ(NameIn(ansi, 4, "V"), "S\xED");
    EXPECT_EQ(latin->GetValue(), u"S\u00ED");
}

// A state is chosen by its text and written with its own bytes on every road (value, item index,
// ticking): a "#" and two hex digits in a state's text are bytes of the name, never an escape, as
// one form writer keeps UTF-8 escapes as text ("#ce#b1..."). Saved and read again, the text stays.
TEST(FormValues, StatesKeepTheirBytesWhateverTheirText)
{
    struct TCase {
        const char* File;
        std::string Bytes[3]; // the on-states of the radio's two widgets and of the check box
        std::u16string Text[3];
    };
    const TCase cases[] = {
        {"radio-state-number-sign-hex.pdf", {"No#41", "No#42", "Yes#41"}, {u"No#41", u"No#42", u"Yes#41"}},
        {"radio-escaped-text-states.pdf",
         {"#ce#b1#ce#bb#cf#86#ce#b1", "#ce#b2#ce#b7#cf#84#ce#b1", "S#c3#ad"},
         {u"#ce#b1#ce#bb#cf#86#ce#b1", u"#ce#b2#ce#b7#cf#84#ce#b1", u"S#c3#ad"}},
        {"radio-utf8-states.pdf",
         {"\xCE\xB1\xCE\xBB\xCF\x86\xCE\xB1", "\xCE\xB2\xCE\xB7\xCF\x84\xCE\xB1", "S\xC3\xAD"},
         {u"\u03B1\u03BB\u03C6\u03B1", u"\u03B2\u03B7\u03C4\u03B1", u"S\u00ED"}},
    };
    const std::string dir = qvtest::MakeTempDir();
    for (const TCase& c : cases) {
        SCOPED_TRACE(c.File);
        const std::string out = dir + "/" + c.File;
        {
            TqvPDDocument doc;
            doc.LoadDocument(qvtest::DataFile(c.File));
            auto* radio = CatalogFieldOf<TqvPDFormRadioButton>(doc);
            auto* box = CatalogFieldOf<TqvPDFormCheckBox>(doc);
            ASSERT_TRUE(radio && box);
            EXPECT_EQ(radio->GetOption(0), c.Text[0]);
            EXPECT_EQ(radio->GetOption(1), c.Text[1]);
            EXPECT_EQ(box->GetOption(0), c.Text[2]);

            radio->SetValue(c.Text[1]);
            EXPECT_EQ(NameIn(doc, 4, "V"), c.Bytes[1]);
            EXPECT_EQ(NameIn(doc, 5, "AS"), "Off");
            EXPECT_EQ(NameIn(doc, 6, "AS"), c.Bytes[1]);
            EXPECT_EQ(radio->GetValue(), c.Text[1]);
            EXPECT_EQ(radio->GetSelectedItemIndex(), 1);
            // The road of the viewer's radio items.
            radio->SetSelectedItemIndex(0);
            EXPECT_EQ(NameIn(doc, 4, "V"), c.Bytes[0]);
            EXPECT_EQ(NameIn(doc, 4, "DV"), c.Bytes[0]);
            EXPECT_EQ(NameIn(doc, 5, "AS"), c.Bytes[0]);
            EXPECT_EQ(NameIn(doc, 6, "AS"), "Off");
            EXPECT_EQ(radio->GetValue(), c.Text[0]);

            // The road of the viewer's check box, then the value.
            box->SetIsChecked(true);
            for (const char* key : {"V", "AS", "DV"})
                EXPECT_EQ(NameIn(doc, 7, key), c.Bytes[2]) << key;
            box->SetValue(u"Off");
            EXPECT_EQ(NameIn(doc, 7, "AS"), "Off");
            EXPECT_TRUE(box->AcceptsValue(c.Text[2]));
            box->SetValue(c.Text[2]);
            EXPECT_EQ(NameIn(doc, 7, "V"), c.Bytes[2]);
            EXPECT_EQ(NameIn(doc, 7, "AS"), c.Bytes[2]);
            EXPECT_EQ(box->GetValue(), c.Text[2]);
            TqvPDSaveFlags flags;
            flags.Full = true;
            doc.SaveDocument(out, flags);
        }
        // A full save numbers the objects anew: the fields are found by name.
        TqvPDDocument again;
        again.LoadDocument(out);
        TqvPDPage* page = again.GetPage(1);
        std::map<std::u16string, TqvPDFormField*> fields;
        for (int i = 1; i <= page->GetFormFieldCount(); ++i)
            fields.emplace(page->GetFormField(i)->GetFullQualifiedName(), page->GetFormField(i));
        ASSERT_TRUE(fields.count(u"g") && fields.count(u"c"));
        EXPECT_EQ(fields[u"g"]->GetValue(), c.Text[0]);
        EXPECT_EQ(fields[u"c"]->GetValue(), c.Text[2]);
        TqvPDBaseObject* as = FieldDictOf(fields[u"c"]->GetBaseObject())->LookUp("AS");
        ASSERT_TRUE(as && as->IsName());
        EXPECT_EQ(static_cast<TqvPDName*>(as)->GetValue(), c.Bytes[2]);
    }
}

// ---- value changes saved, checked with qpdf and read back ----

struct ValueChange {
    const char* field;
    std::function<void(TqvPDFormField*)> change;
    const char* expectV;  // qpdf's value of /V after the save
    const char* expectAS; // qpdf's appearance state of the first widget, or nullptr
};

TEST(FormValues, ChangesAreSavedAsQpdfReadsThemAndReadBack)
{
    ASSERT_TRUE(qvtest::RequireCorpus());
    ASSERT_TRUE(qvtest::RequireTool("qpdf"));
    const std::string source = qvtest::CorpusFile("files/qpdf-fields-two-pages.pdf");
    const std::vector<ValueChange> changes = {
        {"text2", [](TqvPDFormField* f) { f->SetValue(u"Ωμέγα \\ путь"); }, "u:Ωμέγα \\ путь", nullptr},
        {"checkbox1", [](TqvPDFormField* f) { static_cast<TqvPDFormCheckBox*>(f)->SetIsChecked(true); }, "/Yes", "/Yes"},
        {"checkbox2", [](TqvPDFormField* f) { static_cast<TqvPDFormCheckBox*>(f)->SetIsChecked(false); }, "/Off", "/Off"},
        {"r1", [](TqvPDFormField* f) { f->SetValue(u"3"); }, "/3", "/Off"},
        {"r2", [](TqvPDFormField* f) { static_cast<TqvPDFormRadioButton*>(f)->SetSelectedItemIndex(0); }, "/1", "/1"},
        {"drop1", [](TqvPDFormField* f) { f->SetValue(u"ten"); }, "u:ten", nullptr},
        {"combodrop1", [](TqvPDFormField* f) { static_cast<TqvPDFormComboBox*>(f)->SetSelectedItemIndex(1); }, "u:beta",
         nullptr},
        // A list of one choice made to take several.
        {"list1",
         [](TqvPDFormField* f) {
             static_cast<TqvPDFormListBox*>(f)->SetIsMultiSelect(true);
             f->SetValue(u"five\r2\r");
         },
         nullptr, nullptr},
    };
    const std::string out = qvtest::MakeTempDir() + "/changed.pdf";
    {
        TqvPDDocument doc;
        doc.LoadDocument(source);
        TqvPDCatalog* catalog = doc.GetCatalog();
        for (const ValueChange& c : changes) {
            TqvPDFormField* field = nullptr;
            for (int i = 0; i < catalog->GetFormFieldCount() && !field; ++i)
                if (WideToAnsi(catalog->GetFormField(i)->GetFullQualifiedName()) == c.field)
                    field = catalog->GetFormField(i);
            ASSERT_NE(field, nullptr) << c.field;
            c.change(field);
        }
        TqvPDSaveFlags flags;
        flags.Full = true;
        doc.SaveDocument(out, flags);
    }
    std::string check;
    EXPECT_EQ(qvtest::RunCommand("qpdf --check '" + out + "' 2>&1", &check), 0) << check;
    qvtest::JsonValue form;
    ASSERT_TRUE(qvtest::QpdfAcroForm(out, form));
    auto entry = [&](const std::string& Name) -> const qvtest::JsonValue* {
        for (const qvtest::JsonValue& f : form["fields"].items)
            if (f["fullname"].text == Name)
                return &f;
        return nullptr;
    };
    for (const ValueChange& c : changes) {
        const qvtest::JsonValue* f = entry(c.field);
        ASSERT_NE(f, nullptr) << c.field;
        if (c.expectV)
            EXPECT_EQ((*f)["value"].text, c.expectV) << c.field;
        if (c.expectAS)
            EXPECT_EQ((*f)["annotation"]["appearancestate"].text, c.expectAS) << c.field;
    }
    // The multi-select list holds both options, with /I their indexes.
    TqvPDDocument again;
    again.LoadDocument(out);
    TqvPDCatalog* catalog = again.GetCatalog();
    auto value = [&](const std::string& Name) {
        for (int i = 0; i < catalog->GetFormFieldCount(); ++i)
            if (WideToAnsi(catalog->GetFormField(i)->GetFullQualifiedName()) == Name)
                return catalog->GetFormField(i)->GetValue();
        return WideString(u"<missing>");
    };
    EXPECT_EQ(value("text2"), u"Ωμέγα \\ путь");
    EXPECT_EQ(value("checkbox1"), u"Yes");
    EXPECT_EQ(value("checkbox2"), u"Off");
    EXPECT_EQ(value("r1"), u"3");
    EXPECT_EQ(value("r2"), u"1");
    EXPECT_EQ(value("drop1"), u"ten");
    EXPECT_EQ(value("combodrop1"), u"beta");
    EXPECT_EQ(value("list1"), u"2\rfive\r");
    for (int i = 0; i < catalog->GetFormFieldCount(); ++i)
        if (WideToAnsi(catalog->GetFormField(i)->GetFullQualifiedName()) == "list1") {
            auto* dict = static_cast<TqvPDDictionary*>(catalog->GetFormField(i)->GetBaseObject());
            auto* indexes = static_cast<TqvPDArray*>(dict->LookUp("I"));
            ASSERT_TRUE(indexes && indexes->IsArray());
            ASSERT_EQ(indexes->GetLength(), 2);
            EXPECT_EQ(static_cast<TqvPDInteger*>(indexes->Get(0))->GetValue(), 1);
            EXPECT_EQ(static_cast<TqvPDInteger*>(indexes->Get(1))->GetValue(), 4);
        }
}

// A combo chosen by its display text: /V holds the option's export value and /I its index. The
// corpus has choice pairs [export display] only in a list box, which becomes a combo here.
TEST(FormValues, ComboChosenByDisplayTextIsSavedAndReadBack)
{
    ASSERT_TRUE(qvtest::RequireCorpus());
    ASSERT_TRUE(qvtest::RequireTools({"qpdf", "fix-qdf"}));
    const std::string dir = qvtest::MakeTempDir();
    const std::string source = dir + "/combo.pdf", out = dir + "/changed.pdf";
    const std::string make = "qpdf --qdf --object-streams=disable '" +
                             qvtest::CorpusFile("files/pdfjs-listbox_actions.pdf") +
                             "' - | sed 's|/Ff 67108864|/Ff 67239936|' | fix-qdf > '" + source + "'";
    ASSERT_EQ(qvtest::RunCommand(make + " 2>&1"), 0);
    {
        TqvPDDocument doc;
        doc.LoadDocument(source);
        TqvPDCatalog* catalog = doc.GetCatalog();
        TqvPDFormField* field = nullptr;
        for (int i = 0; i < catalog->GetFormFieldCount() && !field; ++i)
            if (WideToAnsi(catalog->GetFormField(i)->GetFullQualifiedName()) == "ListBox1")
                field = catalog->GetFormField(i);
        ASSERT_NE(field, nullptr);
        auto* combo = dynamic_cast<TqvPDFormComboBox*>(field);
        ASSERT_NE(combo, nullptr);
        combo->SetValue(u"Item2");
        TqvPDSaveFlags flags;
        flags.Full = true;
        doc.SaveDocument(out, flags);
    }
    std::string check;
    EXPECT_EQ(qvtest::RunCommand("qpdf --check '" + out + "' 2>&1", &check), 0) << check;
    qvtest::JsonValue form;
    ASSERT_TRUE(qvtest::QpdfAcroForm(out, form));
    bool found = false;
    for (const qvtest::JsonValue& f : form["fields"].items)
        if (f["fullname"].text == "ListBox1") {
            found = true;
            EXPECT_EQ(f["value"].text, "u:Export2");
        }
    EXPECT_TRUE(found);
    TqvPDDocument again;
    again.LoadDocument(out);
    TqvPDCatalog* catalog = again.GetCatalog();
    for (int i = 0; i < catalog->GetFormFieldCount(); ++i)
        if (WideToAnsi(catalog->GetFormField(i)->GetFullQualifiedName()) == "ListBox1") {
            EXPECT_EQ(catalog->GetFormField(i)->GetValue(), u"Export2");
            auto* dict = static_cast<TqvPDDictionary*>(catalog->GetFormField(i)->GetBaseObject());
            auto* index = dict->LookUp("I");
            ASSERT_TRUE(index && index->IsInteger());
            EXPECT_EQ(static_cast<TqvPDInteger*>(index)->GetValue(), 1);
        }
}

} // namespace
