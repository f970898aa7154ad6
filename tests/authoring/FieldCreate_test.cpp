// New form fields and their appearances: the exact template texts, the dictionaries a page
// writes for each kind (rectangles on turned pages with an offset crop box, flags, values,
// triggers), refusal of other classes, and regenerated appearances once per change.
#include <gtest/gtest.h>

#include <memory>
#include <regex>
#include <string>
#include <vector>

#include "authoring/PDAction.h"
#include "authoring/PDFieldAppearance.h"
#include "authoring/PDFormCheckBox.h"
#include "authoring/PDFormComboBox.h"
#include "authoring/PDFormListBox.h"
#include "authoring/PDFormPushButton.h"
#include "authoring/PDFormRadioButton.h"
#include "authoring/PDFormTextField.h"
#include "authoring/PDRadioItem.h"
#include "authoring/PDSignatureField.h"
#include "core/PDArray.h"
#include "core/PDBaseDoc.h"
#include "core/PDBoolean.h"
#include "core/PDCatalog.h"
#include "core/PDDictionary.h"
#include "core/PDDocument.h"
#include "core/PDInteger.h"
#include "core/PDName.h"
#include "core/PDRect.h"
#include "core/PDStream.h"
#include "core/PDString.h"
#include "fonts/qvFont.h"
#include "graphics/PDPage.h"
#include "graphics/PDResource.h"
#include "platform/base/AnsiCodePage.h"
#include "support/PdfFixtures.h"
#include "support/TestSupport.h"

using namespace qv;
using namespace qv::FieldAppearance;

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

TqvTemplateStyle Style(int Size)
{
    TqvTemplateStyle s;
    s.Tag = "F1";
    s.Size = Size;
    s.Color = 0xFF0000; // blue
    s.Bg = Rgb(1, 1, 1);
    s.Bc = Rgb(0, 0, 0.5);
    return s;
}

TEST(FieldTemplates, NewFieldTextsAreExact)
{
    const TqvTemplateStyle s = Style(10);
    const TqvFont font("Arial", 10, {}, 0);
    const std::string frame = "1 1 1 rg 0 w 0.6 0.6 18 8 re f 0 0 0.5 RG ";
    const std::string mark = " q 1 1 18 8 re W n BT /F1 10 Tf 0.0000 0.0000 1.0000 rg  1 0 0 1 0.77 1.405 Tm (";
    struct TCase {
        std::string Got, Want;
    };
    const std::vector<TCase> cases = {
        {CheckBoxTemplate(s, 0, 20, 10), frame + "1 w 0.5 0.5 19 9 re s" + mark + "4) Tj ET Q"},
        {CheckBoxTemplate(s, 1, 20, 10), frame + "1 w 0.5 0.5 19 9 re s"},
        {CheckBoxTemplate(s, 2, 20, 10), ""},
        {RadioItemTemplate(s, "l", 0, 0, 20, 10), frame + "1 w 0.5 0.5 19 9 re s" + mark + "l) Tj ET Q"},
        {RadioItemTemplate(s, "l", 1, 1, 20, 10), frame + "0 0 20 10 re f 0 G 1 w 0.5 0.5 19 9 re s"},
        {RadioItemTemplate(s, "u", 0, 1, 20, 10),
         frame + "0 0 20 10 re f 0 G 1 w 0.5 0.5 19 9 re s" + mark + "u) Tj ET Q"},
        // One line 20 high at size 10: baseline 6.5; several lines: 20 - 10 - 2. Size 10 gives
        // Tf 8 (7.5 to even); a parenthesis and a backslash are escaped.
        {TextFieldTemplate(s, 1, 6.5, 100, 20, u"a(b\\", font),
         "1 1 1 rg 0 0 100 20 re f 0 0 0.5 RG 0.5 0.5 99 19 re S /Tx BMC q 1 1 98 18 re W n BT /F1 8 Tf "
         "0.0000 0.0000 1.0000 rg 2 6.5 Td (a\\(b\\\\) Tj ET Q EMC"},
        {TextFieldTemplate(s, 0, 0, 100, 20, u"x", font),
         "1 1 1 rg 0 0 100 20 re f 0 0 0.5 RG 0.5 0.5 99 19 re S /Tx BMC q 1 1 98 18 re W n BT /F1 8 Tf "
         "0.0000 0.0000 1.0000 rg  2 8 Td (x) Tj ET Q EMC"},
        {ChoiceTemplate(Style(11), 50, 20, u"v)"),
         "1 1 1 rg 0 0 50 20 re f 0 0 0.5 RG 1 w 0.5 0.5 49 19 re s 0.502 g 1 1 m 1 19 l 49 19 l 48 18 l 2 18 l "
         "2 2 l f 0.7529 g 49 19 m 49 1 l 1 1 l 2 2 l 48 2 l 48 18 l f /Tx BMC q 2 2 46 16 re W n BT /F1 8 Tf "
         "0.0000 0.0000 1.0000 rg  1 0 0 1 4 4.59 Tm (v\\)) Tj ET Q EMC"},
        // A 100 x 20 button at size 10 with a caption 40 wide: X 30, Y 20 - (5 + 7.5).
        {PushButtonTemplate(s, "(Go)", 30, 7.5, 100, 20),
         "1 1 1 rg 0 0 100 20 re f 0 0 0.5 RG 0 w 1 1 98 18 re s 1 g 2 2 m 2 18 l 98 18 l 96 16 l 4 16 l 4 4 l f "
         "0.502 g 98 18 m 98 2 l 2 2 l 4 4 l 96 4 l 96 16 l f q 4 4 92 12 re W n BT /F1 8 Tf "
         "0.0000 0.0000 1.0000 rg  1 0 0 1 30 7.5 Tm (\\(Go\\)) Tj ET Q"},
    };
    for (size_t i = 0; i < cases.size(); ++i)
        EXPECT_EQ(cases[i].Got, cases[i].Want) << "case " << i;
    EXPECT_EQ(ScaledSize(11), 8);
    EXPECT_EQ(ScaledSize(10), 8);
    EXPECT_EQ(ScaledSize(14), 10);
}

TEST(FieldTemplates, RegeneratedTextsAreExactAndEscaped)
{
    TqvTemplateStyle s = Style(10);
    s.Color = 0;
    const TqvFont font("Arial", 10, {}, 0);
    // The colours given are drawn, black as black; a backslash is escaped as well as parentheses.
    struct ColourCase {
        TqvPDColorValue Bg, Bc;
        const char* Head;
    };
    const TqvPDColorValue none;
    const ColourCase colours[] = {
        {Rgb(1, 1, 1), Rgb(0, 0, 0.5), "1 1 1 rg 0 0 100 20 re f 0 0 0.5 RG 0.5 0.5 99 19 re S /Tx BMC"},
        {Rgb(0, 0, 0), Rgb(0, 0, 0), "0 0 0 rg 0 0 100 20 re f 0 0 0 RG 0.5 0.5 99 19 re S /Tx BMC"},
        {none, Rgb(0, 0, 0), "0 0 0 RG 0.5 0.5 99 19 re S /Tx BMC"},
        {Rgb(0, 0, 0), none, "0 0 0 rg 0 0 100 20 re f /Tx BMC"},
        {none, none, "/Tx BMC"},
    };
    for (const ColourCase& c : colours) {
        s.Bg = c.Bg;
        s.Bc = c.Bc;
        EXPECT_EQ(RegenTextTemplate(s, 1, 100, 20, "C:\\(x)", 0, font),
                  std::string(c.Head) + " q 1 1 98 18 re W n BT /F1 10 Tf  0 g 2 8 Td (C:\\\\\\(x\\)) Tj ET Q EMC");
    }
    // Centred text is measured in points, like the box it is placed in.
    double cx = 0, cy = 0;
    ASSERT_TRUE(MeasureTextPoints("Centre", font, cx, cy)) << "no face for Arial";
    const std::string centred = RegenTextTemplate(s, 1, 100, 20, "Centre", 1, font);
    const size_t td = centred.find(" Td (Centre)");
    ASSERT_NE(td, std::string::npos) << centred;
    const size_t x0 = centred.rfind(' ', centred.rfind(' ', td - 1) - 1) + 1;
    const double x = std::stod(centred.substr(x0));
    EXPECT_NEAR(x + cx / 2, 50, 0.5) << centred;
    // Lines stop at the first whose running height passes the box.
    const std::string multi = RegenTextTemplate(s, 0, 100, 25, "a\rb\rc", 0, font);
    EXPECT_NE(multi.find(" 2 15 TD (a) Tj 0 -10 TD (b) Tj "), std::string::npos) << multi;
    EXPECT_EQ(multi.find("(c)"), std::string::npos) << multi;
    // A box lower than one line still shows the first, clipped.
    const std::string low = RegenTextTemplate(s, 0, 100, 8, "low", 0, font);
    EXPECT_NE(low.find(" 2 -2 TD (low) Tj ET"), std::string::npos) << low;
    s = Style(10);
    EXPECT_EQ(RegenComboTemplate(s, 50, 20, "a\\b"),
              "1 1 1 rg 0 0 50 20 re f /Tx BMC q 2 2 46 16 re W n BT /F1 8 Tf 0.0000 0.0000 1.0000 rg  1 0 0 1 4 4.59 "
              "Tm (a\\\\b) Tj ET Q EMC");
    // The normal appearance's inner border is a unit wider than the other two.
    EXPECT_NE(RegenPushButtonTemplate(s, 0, "Go", 1, 2, 50, 20).find("RG 0 w 1 1 50 18 re s"), std::string::npos);
    EXPECT_NE(RegenPushButtonTemplate(s, 2, "Go", 1, 2, 50, 20).find("RG 0 w 1 1 48 18 re s"), std::string::npos);
}

TEST(FieldTemplates, CaptionsAreCentredByTheirScreenWidth)
{
    TqvFont font("Arial", 10, {}, 0);
    int w = 0, h = 0;
    ASSERT_TRUE(MeasureTextExtent("Go", font, w, h)) << "no installed face stands in for Arial (fonts-liberation2)";
    int w2 = 0;
    MeasureTextExtent("GoGo", font, w2, h);
    EXPECT_GT(w, 5);
    EXPECT_EQ(w2, 2 * w);
    // At 96 pixels per inch a 10 point font is about 13 pixels from ascent to descent.
    EXPECT_GE(h, 12);
    EXPECT_LE(h, 17);
    // The caption is drawn at three quarters of the size and centred by its width in points there.
    double x = 0, y = 0, pw = 0, ph = 0;
    PushButtonCaptionPosition("Go", font, 100, 20, x, y);
    ASSERT_TRUE(MeasureTextPoints("Go", TqvFont("Arial", ScaledSize(10), {}, 0), pw, ph));
    EXPECT_NEAR(pw, w * 0.75 * ScaledSize(10) / 10.0, 1); // pixels at 10 points to points at 8
    EXPECT_DOUBLE_EQ(x, (100 - pw) / 2.0);
    EXPECT_DOUBLE_EQ(y, 7.5);
    TqvFont missing("NoSuchFamilyAnywhere", 10, {}, 0);
    // fontconfig answers every family with some face, so a missing one still measures.
    EXPECT_TRUE(MeasureTextExtent("Go", missing, w, h) || (w == 0 && h == 0));
}

// Lines wrapped for a width never pass it: a chunk moved to the next line counts there, and a
// word wider than the line is broken before the character that passes it.
TEST(FieldTemplates, WrappedLinesStayWithinTheWidth)
{
    const TqvFont font("Helvetica", 12, {}, 0);
    double w = 0, h = 0;
    ASSERT_TRUE(MeasureTextPoints("x", font, w, h)) << "no face for Helvetica";
    const struct {
        const char* Text;
        double Limit;
    } cases[] = {
        {"Several words that cannot share one line of this narrow field at all", 80},
        {"Supercalifragilisticexpialidocious", 60},
        {"aaaa bbbbbbbbbbbbbbbbbbbb cc dddddddddddddddddddddddddd e", 50},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.Text);
        const std::string wrapped = WrapText(c.Text, font, c.Limit);
        std::string joined;
        size_t lines = 0;
        for (size_t start = 0; start <= wrapped.size(); ++lines) {
            size_t end = wrapped.find("\r\n", start);
            if (end == std::string::npos)
                end = wrapped.size();
            std::string line = wrapped.substr(start, end - start);
            joined += line;
            while (!line.empty() && line.back() == ' ')
                line.pop_back();
            ASSERT_TRUE(MeasureTextPoints(line, font, w, h));
            EXPECT_LE(w, c.Limit + 1e-6) << "line " << lines << ": " << line;
            start = end + 2;
        }
        EXPECT_EQ(joined, c.Text) << "nothing lost or doubled";
        EXPECT_GE(lines, 2u);
    }
}

// Text at an automatic size: one line as large as the box's height and width allow, centred
// upright; several lines at the largest size up to 12 at which they fit, from the top.
TEST(FieldTemplates, AutomaticSizesFillTheBoxAndStayInIt)
{
    const TqvFont font("Helvetica", 0, {}, 0);
    double ascent = 0, descent = 0;
    ASSERT_TRUE(MeasureFontLine(TqvFont("Helvetica", 1000, {}, 0), ascent, descent)) << "no face for Helvetica";
    ascent /= 1000;
    descent /= 1000;
    auto width = [&](const std::string& S, int Size) {
        double w = 0, h = 0;
        MeasureTextPoints(S, TqvFont("Helvetica", Size, {}, 0), w, h);
        return w;
    };
    const double in = kAutoTextInset;
    const struct {
        const char* Text;
        bool Multi;
        int Q;
        double W, H;
        size_t Lines;
    } cases[] = {
        {"Hello world", false, 0, 350, 49, 1},                     // as high as the box allows
        {"A rather long value for a narrow box", false, 1, 100, 49, 1}, // as wide
        {"", false, 0, 100, 20, 1},
        {"Several words that cannot share one line of this narrow field at all, so they wrap", true, 0, 200, 80, 3},
        {"short", true, 2, 200, 80, 1},
        // Too many lines for 12 points: a smaller size.
        {"Several words that cannot share one line of this low field, so they wrap onto more lines than "
         "twelve points leave room for",
         true, 0, 200, 40, 3},
        {"Supercalifragilisticexpialidocious", true, 0, 60, 200, 2},
        {"Line one\nLine two\r\nLine three", true, 0, 200, 80, 3},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.Text);
        const TqvAutoText a = LayoutAutoText(c.Text, font, c.Multi, c.Q, c.W, c.H);
        ASSERT_EQ(a.Lines.size(), a.X.size());
        EXPECT_GE(a.Lines.size(), c.Lines);
        const double size = a.Size;
        // Inside the box, border and padding kept.
        EXPECT_LE(a.Baseline + ascent * size, c.H - in + 1e-6);
        EXPECT_GE(a.Baseline - size * double(a.Lines.size() - 1) + descent * size, in - 1e-6);
        for (size_t i = 0; i < a.Lines.size(); ++i) {
            EXPECT_GE(a.X[i], in - 1e-6) << a.Lines[i];
            EXPECT_LE(a.X[i] + width(a.Lines[i], a.Size), c.W - in + 1e-6) << a.Lines[i];
        }
        if (!c.Multi) {
            // One size more would leave the box.
            EXPECT_TRUE((ascent - descent) * (size + 1) > c.H - 2 * in ||
                        width(a.Lines[0], a.Size + 1) > c.W - 2 * in)
                << size;
            // Centred upright.
            EXPECT_NEAR(a.Baseline + ascent * size, c.H - (a.Baseline + descent * size), 1e-6);
        } else
            EXPECT_LE(a.Size, kMaxAutoMultiLineSize);
    }
    EXPECT_GE(LayoutAutoText("Hello world", font, false, 0, 350, 49).Size, 40);
    EXPECT_EQ(LayoutAutoText("short", font, true, 0, 200, 80).Size, kMaxAutoMultiLineSize);
    // Set right and centred.
    const TqvAutoText right = LayoutAutoText("short", font, true, 2, 200, 80);
    EXPECT_NEAR(right.X[0] + width("short", right.Size), 200 - in, 1e-6);
    const TqvAutoText centred = LayoutAutoText("A rather long value for a narrow box", font, false, 1, 100, 49);
    EXPECT_NEAR(centred.X[0] * 2 + width(centred.Lines[0], centred.Size), 100, 1e-6);
    // Written as one text object, the lines a size apart.
    EXPECT_EQ(AutoTextObject("F1", "0 g ", LayoutAutoText("a\nb", font, true, 0, 100, 40)),
              "BT /F1 12 Tf 0 g 2 " + Num(40 - 2 - ascent * 12) + " Td (a) Tj 0 -12 Td (b) Tj ET");
}

// One document of four pages turned 0, 90, 180 and 270 degrees with a crop box off the origin.
class NewFields : public ::testing::Test {
protected:
    void SetUp() override
    {
        std::vector<std::string> objects = {"<< /Type /Catalog /Pages 2 0 R >>",
                                            "<< /Type /Pages /Kids [3 0 R 4 0 R 5 0 R 6 0 R] /Count 4 >>"};
        for (int r = 0; r < 4; ++r)
            objects.push_back("<< /Type /Page /Parent 2 0 R /MediaBox [0 0 612 792] /CropBox [20 30 592 762] "
                              "/Rotate " +
                              std::to_string(r * 90) + " >>");
        Dir = qvtest::MakeTempDir();
        const std::string pdf = qvtest::PdfOfObjects(objects);
        qvtest::WriteFileBytes(Dir + "/in.pdf", Bytes(pdf.begin(), pdf.end()));
        Doc.LoadDocument(Dir + "/in.pdf");
    }
    TqvPDDictionary* Form()
    {
        return dynamic_cast<TqvPDDictionary*>(Doc.GetCatalog()->GetAcroFormField());
    }
    // The dictionary of the last field in /Fields.
    TqvPDDictionary* LastField()
    {
        auto* fields = dynamic_cast<TqvPDArray*>(Form()->LookUp("Fields"));
        return fields ? dynamic_cast<TqvPDDictionary*>(fields->Get(fields->GetLength() - 1)) : nullptr;
    }
    static std::vector<double> Numbers(TqvPDBaseObject* A)
    {
        std::vector<double> out;
        auto* array = dynamic_cast<TqvPDArray*>(A);
        for (int i = 0; array && i < array->GetLength(); ++i)
            out.push_back(array->Get(i)->GetNumberValue());
        return out;
    }
    static std::string NameOf(TqvPDBaseObject* O)
    {
        return O && O->IsName() ? static_cast<TqvPDName*>(O)->GetValue() : std::string("<none>");
    }
    static int64_t IntOf(TqvPDBaseObject* O)
    {
        return O && O->IsInteger() ? static_cast<TqvPDInteger*>(O)->GetValue() : -1;
    }
    static std::string StreamText(TqvPDBaseObject* O)
    {
        auto* s = dynamic_cast<TqvPDStream*>(O);
        if (!s)
            return "<no stream>";
        const Bytes b = s->ReadAll();
        return std::string(b.begin(), b.end());
    }
    template <class T>
    std::unique_ptr<T> Make(const TqvPDRect& R)
    {
        auto f = std::make_unique<T>();
        f->SetFieldName("f");
        f->SetRect(R);
        f->SetBackGroundColor(Rgb(1, 1, 1));
        f->SetFont(std::make_unique<TqvFont>("Arial", 10, TFontStyles{}, 0));
        return f;
    }

    std::string Dir;
    TqvPDDocument Doc;
};

TEST_F(NewFields, RectanglesFollowThePageTurnAndTheCropBoxOrigin)
{
    // 100 x 20 at (50, 40) seen from the top-left of each page's crop box (572 x 732 upright).
    const TqvPDRect seen(50, 40, 150, 60);
    const std::vector<std::vector<double>> want = {
        {70, 762 - 60, 170, 762 - 40}, // upright: y measured down from the crop box top
        {20 + 40, 30 + 50, 20 + 60, 30 + 150},
        {20 + 572 - 150, 30 + 40, 20 + 572 - 50, 30 + 60},
        {20 + 572 - 60, 30 + 732 - 150, 20 + 572 - 40, 30 + 732 - 50},
    };
    const std::vector<std::vector<double>> matrices = {
        {1, 0, 0, 1, 0, 0}, {0, 1, -1, 0, 20, 0}, {-1, 0, 0, -1, 100, 20}, {0, -1, 1, 0, 0, 100}};
    for (int page = 1; page <= 4; ++page) {
        SCOPED_TRACE("page " + std::to_string(page));
        auto field = Make<TqvPDFormTextField>(seen);
        ASSERT_TRUE(Doc.AddFormField(field.get(), page));
        TqvPDDictionary* dict = LastField();
        ASSERT_NE(dict, nullptr);
        EXPECT_EQ(Numbers(dict->LookUp("Rect")), want[size_t(page - 1)]);
        auto* ap = dynamic_cast<TqvPDDictionary*>(dict->LookUp("AP"));
        ASSERT_NE(ap, nullptr);
        auto* n = dynamic_cast<TqvPDStream*>(ap->LookUp("N"));
        ASSERT_NE(n, nullptr);
        // The box is drawn as seen, 100 x 20; the matrix turns it onto the page.
        EXPECT_EQ(Numbers(n->Dict()->LookUp("BBox")), (std::vector<double>{0, 0, 100, 20}));
        EXPECT_EQ(Numbers(n->Dict()->LookUp("Matrix")), matrices[size_t(page - 1)]);
        EXPECT_EQ(IntOf(dynamic_cast<TqvPDDictionary*>(dict->LookUp("MK"))->LookUp("R")), (page - 1) * 90);
    }
    // A rectangle reaching past the edge of a turned page is not mirrored back onto it.
    auto wide = Make<TqvPDFormTextField>(TqvPDRect(700, 10, 760, 30));
    ASSERT_TRUE(Doc.AddFormField(wide.get(), 4));
    EXPECT_EQ(Numbers(LastField()->LookUp("Rect")), (std::vector<double>{20 + 572 - 30, 30 + 732 - 760, 20 + 572 - 10, 30 + 732 - 700}));
}

TEST_F(NewFields, FormDictionaryFlagsAndValues)
{
    auto text = Make<TqvPDFormTextField>(TqvPDRect(10, 10, 110, 30));
    text->SetValue(u"Ωx");
    text->SetIsMultiLine(true);
    text->SetIsPasswordField(true);
    text->SetIsComb(true);
    text->SetMaxLength(5);
    text->SetPreferences(1 << afpdRequired);
    // Two actions of one trigger: the later one stays.
    text->GetActions().push_back(std::make_unique<TqvPDURIAction>("https://one.example"));
    text->GetActions().push_back(std::make_unique<TqvPDURIAction>("https://two.example"));
    text->GetActions().push_back(std::make_unique<TqvPDURIAction>("https://three.example"));
    text->GetTriggers() = {1, 1};
    ASSERT_TRUE(Doc.AddFormField(text.get(), 1));
    TqvPDDictionary* form = Form();
    ASSERT_NE(form, nullptr);
    EXPECT_TRUE(form->LookUp("NeedAppearances")->IsBoolean());
    ASSERT_NE(dynamic_cast<TqvPDDictionary*>(dynamic_cast<TqvPDDictionary*>(form->LookUp("DR"))->LookUp("Font")),
              nullptr);
    TqvPDDictionary* t = LastField();
    // Comb with a length clears Multiline and Password.
    EXPECT_EQ(IntOf(t->LookUp("Ff")), FieldFlags::Required | FieldFlags::Comb);
    EXPECT_EQ(IntOf(t->LookUp("MaxLen")), 5);
    EXPECT_EQ(IntOf(t->LookUp("F")), 4);
    // A value outside PDFDocEncoding is UTF-16BE with its mark, not cut to 8 bits.
    auto* v = dynamic_cast<TqvPDString*>(t->LookUp("V"));
    ASSERT_NE(v, nullptr);
    EXPECT_EQ(PDTextOf(v), u"Ωx");
    auto* aa = dynamic_cast<TqvPDDictionary*>(t->LookUp("AA"));
    ASSERT_NE(aa, nullptr);
    EXPECT_EQ(aa->GetLength(), 2);
    auto uriOf = [](TqvPDBaseObject* A) {
        auto* d = dynamic_cast<TqvPDDictionary*>(A);
        return d && d->LookUp("URI") ? WideToAnsi(PDTextOf(d->LookUp("URI"))) : std::string();
    };
    EXPECT_EQ(uriOf(aa->LookUp("X")), "https://two.example");
    EXPECT_EQ(uriOf(aa->LookUp("E")), "https://three.example");
    const std::string da = WideToAnsi(PDTextOf(t->LookUp("DA")));
    EXPECT_NE(da.find(" 8 Tf 0.0000 0.0000 0.0000 rg"), std::string::npos) << da;

    // The page had no resources: they were made, and the font is listed in /DR as well.
    TqvPDResource* res = Doc.GetPage(1)->GetResource();
    ASSERT_NE(res, nullptr);
    EXPECT_NE(res->SubDict(resFont), nullptr);

    // Radio group: /V names the selection even without AtleastOneSelectedItem; items take the
    // page's turn.
    auto radio = Make<TqvPDFormRadioButton>(TqvPDRect(10, 50, 30, 70));
    for (int i = 0; i < 2; ++i) {
        auto item = std::make_unique<TqvPDRadioItem>();
        item->SetRect(TqvPDRect(10, 50 + 20 * i, 30, 70 + 20 * i));
        item->SetValue(i ? u"two" : u"one");
        radio->AddRadioItem(std::move(item));
    }
    radio->SetSelectedItemIndex(1);
    ASSERT_TRUE(Doc.AddFormField(radio.get(), 2));
    TqvPDDictionary* r = LastField();
    EXPECT_EQ(NameOf(r->LookUp("V")), "two");
    EXPECT_EQ(IntOf(r->LookUp("Ff")), FieldFlags::Radio);
    auto* kids = dynamic_cast<TqvPDArray*>(r->LookUp("Kids"));
    ASSERT_NE(kids, nullptr);
    ASSERT_EQ(kids->GetLength(), 2);
    auto* second = dynamic_cast<TqvPDDictionary*>(kids->Get(1));
    EXPECT_EQ(NameOf(second->LookUp("AS")), "two");
    EXPECT_EQ(Numbers(second->LookUp("Rect")), (std::vector<double>{20 + 70, 30 + 10, 20 + 90, 30 + 30}));
    auto* down = dynamic_cast<TqvPDDictionary*>(dynamic_cast<TqvPDDictionary*>(second->LookUp("AP"))->LookUp("D"));
    ASSERT_NE(down, nullptr);
    // Off states of radio items carry no font.
    auto* off = dynamic_cast<TqvPDStream*>(down->LookUp("Off"));
    ASSERT_NE(off, nullptr);
    EXPECT_EQ(dynamic_cast<TqvPDDictionary*>(off->Dict()->LookUp("Resources"))->LookUp("Font"), nullptr);

    // Sorted combo box: /Opt in a fixed case-free order, the value list sorted too.
    auto combo = Make<TqvPDFormComboBox>(TqvPDRect(10, 100, 110, 120));
    for (const char* item : {"beta", "Alpha", "gamma"})
        combo->AddItem(item);
    combo->SetIsSortedList(true);
    combo->SetSelectedItemIndex(-1);
    combo->SetValue(u"other");
    ASSERT_TRUE(Doc.AddFormField(combo.get(), 1));
    TqvPDDictionary* c = LastField();
    auto* opt = dynamic_cast<TqvPDArray*>(c->LookUp("Opt"));
    ASSERT_NE(opt, nullptr);
    EXPECT_EQ(WideToAnsi(PDTextOf(opt->Get(0))), "Alpha");
    EXPECT_EQ(WideToAnsi(PDTextOf(opt->Get(2))), "gamma");
    EXPECT_EQ(combo->GetOption(0), u"Alpha");
    EXPECT_EQ(WideToAnsi(PDTextOf(c->LookUp("V"))), "other");
    EXPECT_EQ(IntOf(c->LookUp("Ff")), FieldFlags::Combo | FieldFlags::Sort);

    // Check box: font size 0 becomes 16; states Yes and Off, D empty.
    auto check = Make<TqvPDFormCheckBox>(TqvPDRect(10, 150, 30, 170));
    check->GetFont()->SetSize(0);
    check->SetIsChecked(true);
    ASSERT_TRUE(Doc.AddFormField(check.get(), 1));
    TqvPDDictionary* k = LastField();
    EXPECT_EQ(NameOf(k->LookUp("V")), "Yes");
    EXPECT_EQ(NameOf(k->LookUp("AS")), "Yes");
    auto* kap = dynamic_cast<TqvPDDictionary*>(k->LookUp("AP"));
    EXPECT_EQ(StreamText(kap->LookUp("D")), "");
    EXPECT_NE(StreamText(dynamic_cast<TqvPDDictionary*>(kap->LookUp("N"))->LookUp("Yes")).find(" 16 Tf "),
              std::string::npos);

    // A signature field turns /NeedAppearances off and adds /SigFlags 3; the next field turns it on.
    auto sig = Make<TqvPDSignatureField>(TqvPDRect(10, 200, 110, 240));
    ASSERT_TRUE(Doc.AddFormField(sig.get(), 1));
    EXPECT_EQ(IntOf(form->LookUp("SigFlags")), 3);
    EXPECT_EQ(LastField()->LookUp("V"), nullptr) << "no credentials, no value";
    EXPECT_FALSE(static_cast<TqvPDBoolean*>(form->LookUp("NeedAppearances"))->GetValue());
    auto push = Make<TqvPDFormPushButton>(TqvPDRect(10, 250, 110, 270));
    push->SetNormalCaption("Go");
    ASSERT_TRUE(Doc.AddFormField(push.get(), 1));
    EXPECT_TRUE(static_cast<TqvPDBoolean*>(form->LookUp("NeedAppearances"))->GetValue());
    EXPECT_EQ(IntOf(LastField()->LookUp("Ff")), FieldFlags::PushButton);
    EXPECT_EQ(LastField()->LookUp("A"), nullptr);

    // The new fields are found through the facade and the catalog.
    EXPECT_NE(Doc.GetFormField(1, "f"), nullptr);
    const int before = Doc.GetPage(1)->GetFormFieldCount();
    Doc.RemoveFormField(1, "f");
    EXPECT_EQ(Doc.GetPage(1)->GetFormFieldCount(), before - 1);

    // Saved and read again, every field is there.
    TqvPDSaveFlags flags;
    flags.Full = true;
    Doc.SaveDocument(Dir + "/out.pdf", flags);
    if (qvtest::NeedTool("qpdf")) {
        std::string check;
        EXPECT_EQ(qvtest::RunCommand("qpdf --check '" + Dir + "/out.pdf' 2>&1", &check), 0) << check;
    }
}

// A size of 0 (automatic) stays in /DA; the appearance is drawn at a size chosen for the box.
TEST_F(NewFields, AutomaticSizesAreChosenForTheAppearanceAndKeptInTheDefaultAppearance)
{
    auto single = Make<TqvPDFormTextField>(TqvPDRect(50, 50, 400, 99));
    single->GetFont()->SetSize(0);
    single->SetValue(u"Hello world");
    auto multi = Make<TqvPDFormTextField>(TqvPDRect(50, 150, 250, 230));
    multi->GetFont()->SetSize(0);
    multi->SetIsMultiLine(true);
    multi->SetValue(u"Several words that cannot share one line of this narrow field at all, so they wrap");
    auto combo = Make<TqvPDFormComboBox>(TqvPDRect(50, 250, 250, 270));
    combo->GetFont()->SetSize(0);
    combo->AddItem("one");
    combo->SetValue(u"one");
    const std::regex tf("/\\S+ ([0-9.]+) Tf");
    auto sizes = [&](TqvPDDictionary* Field) {
        std::vector<double> out;
        auto* ap = dynamic_cast<TqvPDDictionary*>(Field->LookUp("AP"));
        const std::string content = ap ? StreamText(ap->LookUp("N")) : std::string();
        for (std::sregex_iterator it(content.begin(), content.end(), tf), end; it != end; ++it)
            out.push_back(std::stod((*it)[1]));
        return out;
    };
    struct TCase {
        TqvPDFormField* Field;
        double Min, Max;
        int Lines;
    };
    const TCase cases[] = {{single.get(), 40, 45, 1}, {multi.get(), 6, 12, 3}, {combo.get(), 1, 12, 1}};
    for (const TCase& c : cases) {
        ASSERT_TRUE(Doc.AddFormField(c.Field, 1));
        TqvPDDictionary* d = LastField();
        const std::vector<double> got = sizes(d);
        ASSERT_EQ(got.size(), 1u);
        EXPECT_GE(got[0], c.Min);
        EXPECT_LE(got[0], c.Max);
        const std::string da = WideToAnsi(PDTextOf(d->LookUp("DA")));
        EXPECT_NE(da.find(" 0 Tf "), std::string::npos) << da;
        auto* ap = dynamic_cast<TqvPDDictionary*>(d->LookUp("AP"));
        const std::string content = StreamText(ap->LookUp("N"));
        size_t shown = 0;
        for (size_t at = content.find(") Tj"); at != std::string::npos; at = content.find(") Tj", at + 1))
            ++shown;
        EXPECT_EQ(shown, size_t(c.Lines)) << content;
    }
}

TEST_F(NewFields, OtherClassesAreRefusedBeforeAnyObjectIsMade)
{
    const uint32_t last = Doc.GetLastObjectNumber();
    TqvPDRadioItem lone;
    lone.SetRect(TqvPDRect(1, 1, 2, 2));
    EXPECT_FALSE(Doc.AddFormField(&lone, 1));
    EXPECT_FALSE(Doc.AddFormField(nullptr, 1));
    auto text = Make<TqvPDFormTextField>(TqvPDRect(1, 1, 20, 20));
    EXPECT_FALSE(Doc.AddFormField(text.get(), 9));
    EXPECT_EQ(Doc.GetLastObjectNumber(), last);
    EXPECT_EQ(Form(), nullptr);
}

// A form with a text field, a combo box and a signature field that has an appearance.
class ChangedFields : public ::testing::Test {
protected:
    void SetUp() override
    {
        const std::vector<std::string> objects = {
            "<< /Type /Catalog /Pages 2 0 R /AcroForm << /Fields [4 0 R 5 0 R 6 0 R] /DA (/Helv 0 Tf 0 g) "
            "/DR << /Font << /Helv 8 0 R >> >> >> >>",
            "<< /Type /Pages /Kids [3 0 R] /Count 1 >>",
            "<< /Type /Page /Parent 2 0 R /MediaBox [0 0 300 300] /Annots [4 0 R 5 0 R 6 0 R] >>",
            "<< /Type /Annot /Subtype /Widget /FT /Tx /T (name) /DA (/Helv 10 Tf 0 0 1 rg) /Rect [10 10 110 30] "
            "/P 3 0 R >>",
            "<< /Type /Annot /Subtype /Widget /FT /Ch /Ff 131072 /T (pick) /Opt [(a) (b)] /Rect [10 40 110 60] "
            "/P 3 0 R >>",
            "<< /Type /Annot /Subtype /Widget /FT /Sig /T (sig) /Rect [10 70 110 90] /P 3 0 R /AP << /N 7 0 R >> >>",
            "<< /Type /XObject /Subtype /Form /BBox [0 0 100 20] /Length 0 >>\nstream\n\nendstream",
            "<< /Type /Font /Subtype /Type1 /BaseFont /Helvetica >>"};
        Dir = qvtest::MakeTempDir();
        const std::string pdf = qvtest::PdfOfObjects(objects);
        qvtest::WriteFileBytes(Dir + "/form.pdf", Bytes(pdf.begin(), pdf.end()));
        Doc.LoadDocument(Dir + "/form.pdf");
    }
    std::string Dir;
    TqvPDDocument Doc;
};

TEST_F(ChangedFields, AppearancesAreMadeOncePerChangeInTheFormsFont)
{
    TqvPDPage* page = Doc.GetPage(1);
    ASSERT_EQ(page->GetFormFieldCount(), 3);
    TqvPDFormField* text = page->GetFormField("name");
    TqvPDFormField* sig = page->GetFormField("sig");
    ASSERT_NE(text, nullptr);
    ASSERT_NE(sig, nullptr);
    text->SetValue(u"a(b)\\c");
    page->GetFormField("pick")->SetValue(u"b");
    sig->SetChanged(true);
    page->UpdateFormFieldChanges();
    const uint32_t after = Doc.GetLastObjectNumber();
    // Displays and saves call it again and again: nothing new is made without a change.
    for (int i = 0; i < 100; ++i)
        page->UpdateFormFieldChanges();
    EXPECT_EQ(Doc.GetLastObjectNumber(), after);

    auto* dict = text->Dict();
    auto* ap = dynamic_cast<TqvPDDictionary*>(dict->LookUp("AP"));
    ASSERT_NE(ap, nullptr);
    auto* n = dynamic_cast<TqvPDStream*>(ap->LookUp("N"));
    ASSERT_NE(n, nullptr);
    const Bytes data = n->ReadAll();
    const std::string content(data.begin(), data.end());
    EXPECT_NE(content.find("BT /Helv 10 Tf 0.0000 0.0000 1.0000 rg 2 8 Td (a\\(b\\)\\\\c) Tj"), std::string::npos)
        << content;
    const uint32_t stream = n->GetObjNumber();
    // A second change rewrites the same stream.
    text->SetValue(u"second");
    page->UpdateFormFieldChanges();
    auto* n2 = dynamic_cast<TqvPDStream*>(dynamic_cast<TqvPDDictionary*>(text->Dict()->LookUp("AP"))->LookUp("N"));
    ASSERT_NE(n2, nullptr);
    EXPECT_EQ(n2->GetObjNumber(), stream);
    const Bytes data2 = n2->ReadAll();
    EXPECT_NE(std::string(data2.begin(), data2.end()).find("(second)"), std::string::npos);
    EXPECT_EQ(Doc.GetLastObjectNumber(), after);

    // The combo box without /MK is drawn on white, its value in the form's default font size.
    auto* pick = page->GetFormField("pick")->Dict();
    auto* pn = dynamic_cast<TqvPDStream*>(dynamic_cast<TqvPDDictionary*>(pick->LookUp("AP"))->LookUp("N"));
    ASSERT_NE(pn, nullptr);
    const Bytes pd = pn->ReadAll();
    EXPECT_EQ(std::string(pd.begin(), pd.end()).rfind("1 1 1 rg 0 0 100 20 re f /Tx BMC", 0), 0u);

    // The signature keeps its appearance.
    auto* sap = dynamic_cast<TqvPDDictionary*>(sig->Dict()->LookUp("AP"));
    ASSERT_NE(sap, nullptr);
    ASSERT_NE(sap->LookupRefObj("N"), nullptr);
    EXPECT_EQ(sap->LookupRefObj("N")->GetObjNumber(), 7u);
}

// A /DA whose font name has escapes (a blank, a "#") names the /DR font under the key those
// escapes stand for: the value is drawn in that font, written under the same escaped name, and
// the saved file shows it in that font alone (pdffonts) and reads it (pdftotext).
TEST(ChangedFieldFonts, EscapedDefaultAppearanceNamesFindTheirFont)
{
    ASSERT_TRUE(qvtest::RequireTools({"pdffonts", "pdftotext"}));
    struct TCase {
        const char* Field;
        const char* Written; // the name in /DA, as written
        const char* Key;     // the /DR /Font key it stands for
    };
    const TCase cases[] = {{"blank", "/Helv#20Bold", "Helv Bold"}, {"hash", "/F#231", "F#1"}, {"plain", "/Cour", "Cour"}};
    std::vector<std::string> objects = {
        "<< /Type /Catalog /Pages 2 0 R /AcroForm << /Fields [4 0 R 5 0 R 6 0 R] "
        "/DR << /Font << /Helv#20Bold 7 0 R /F#231 7 0 R /Cour 7 0 R >> >> >> >>",
        "<< /Type /Pages /Kids [3 0 R] /Count 1 >>",
        "<< /Type /Page /Parent 2 0 R /MediaBox [0 0 300 300] /Annots [4 0 R 5 0 R 6 0 R] >>"};
    for (int i = 0; i < 3; ++i)
        objects.push_back("<< /Type /Annot /Subtype /Widget /FT /Tx /T (" + std::string(cases[i].Field) + ") /DA (" +
                          cases[i].Written + " 10 Tf 0 g) /Rect [10 " + std::to_string(10 + 40 * i) + " 200 " +
                          std::to_string(40 + 40 * i) + "] /F 4 /P 3 0 R >>");
    objects.push_back("<< /Type /Font /Subtype /Type1 /BaseFont /Courier /Encoding /WinAnsiEncoding >>");
    const std::string dir = qvtest::MakeTempDir();
    const std::string pdf = qvtest::PdfOfObjects(objects);
    qvtest::WriteFileBytes(dir + "/form.pdf", Bytes(pdf.begin(), pdf.end()));
    const std::string out = dir + "/filled.pdf";
    {
        TqvPDDocument doc;
        doc.LoadDocument(dir + "/form.pdf");
        TqvPDPage* page = doc.GetPage(1);
        for (const TCase& c : cases) {
            SCOPED_TRACE(c.Field);
            TqvPDFormField* field = page->GetFormField(c.Field);
            ASSERT_NE(field, nullptr);
            field->SetValue(u"Value" + AnsiToWide(c.Field));
            page->UpdateFormFieldChanges();
            auto* ap = dynamic_cast<TqvPDDictionary*>(field->Dict()->LookUp("AP"));
            auto* n = ap ? dynamic_cast<TqvPDStream*>(ap->LookUp("N")) : nullptr;
            ASSERT_NE(n, nullptr);
            const Bytes data = n->ReadAll();
            EXPECT_NE(std::string(data.begin(), data.end()).find("BT " + std::string(c.Written) + " 10 Tf"),
                      std::string::npos);
            auto* res = dynamic_cast<TqvPDDictionary*>(n->Dict()->LookUp("Resources"));
            auto* fonts = res ? dynamic_cast<TqvPDDictionary*>(res->LookUp("Font")) : nullptr;
            ASSERT_NE(fonts, nullptr);
            ASSERT_NE(fonts->LookupRefObj(c.Key), nullptr);
            EXPECT_EQ(fonts->LookupRefObj(c.Key)->GetObjNumber(), 7u);
        }
        TqvPDSaveFlags flags;
        flags.Full = true;
        doc.SaveDocument(out, flags);
    }
    std::string fonts, text;
    qvtest::RunCommand("pdffonts '" + out + "'", &fonts);
    EXPECT_NE(fonts.find("Courier "), std::string::npos) << fonts;
    EXPECT_EQ(fonts.find("Bold"), std::string::npos) << fonts;
    EXPECT_EQ(fonts.find("Helvetica"), std::string::npos) << fonts;
    qvtest::RunCommand("pdftotext -q '" + out + "' -", &text);
    for (const TCase& c : cases)
        EXPECT_NE(text.find("Value" + std::string(c.Field)), std::string::npos) << text;
}

TEST_F(ChangedFields, TextAppearancesAreSizedForTheZoomLevel)
{
    TqvPDPage* page = Doc.GetPage(1);
    TqvPDFormField* text = page->GetFormField("name");
    ASSERT_NE(text, nullptr);
    // The field's font is 10 points in a box 20 high: one line sits at H - size - 2.
    const struct {
        int Zoom;
        const char* Text;
    } cases[] = {{100, "BT /Helv 10 Tf 0.0000 0.0000 1.0000 rg 2 8 Td"},
                 {50, "BT /Helv 20 Tf 0.0000 0.0000 1.0000 rg 2 -2 Td"},
                 {200, "BT /Helv 5 Tf 0.0000 0.0000 1.0000 rg 2 13 Td"},
                 {300, "BT /Helv 3 Tf 0.0000 0.0000 1.0000 rg 2 15 Td"},
                 {0, "BT /Helv 10 Tf 0.0000 0.0000 1.0000 rg 2 8 Td"}};
    int round = 0;
    for (const auto& c : cases) {
        SCOPED_TRACE(c.Zoom);
        text->SetZoomlevel(c.Zoom);
        text->SetValue(u"value " + std::u16string(1, u'0' + char16_t(round++)));
        page->UpdateFormFieldChanges();
        auto* ap = dynamic_cast<TqvPDDictionary*>(text->Dict()->LookUp("AP"));
        ASSERT_NE(ap, nullptr);
        auto* n = dynamic_cast<TqvPDStream*>(ap->LookUp("N"));
        ASSERT_NE(n, nullptr);
        const Bytes data = n->ReadAll();
        const std::string content(data.begin(), data.end());
        EXPECT_NE(content.find(c.Text), std::string::npos) << content;
    }
}

} // namespace

namespace {

TEST(FieldRemoval, DirectWidgetsFreedWithAnnotsAreNotReadAgain)
{
    // Two fields whose widgets are direct dictionaries of /Annots: removing one frees it.
    const std::vector<std::string> objects = {
        "<< /Type /Catalog /Pages 2 0 R /AcroForm << /Fields [] >> >>",
        "<< /Type /Pages /Kids [3 0 R] /Count 1 >>",
        "<< /Type /Page /Parent 2 0 R /MediaBox [0 0 300 300] /Annots [<< /Type /Annot /Subtype /Widget /FT /Tx "
        "/T (a) /Rect [0 0 10 10] >> << /Type /Annot /Subtype /Widget /FT /Tx /T (b) /Rect [0 20 10 30] >>] >>"};
    const std::string dir = qvtest::MakeTempDir();
    const std::string pdf = qvtest::PdfOfObjects(objects);
    qvtest::WriteFileBytes(dir + "/direct.pdf", Bytes(pdf.begin(), pdf.end()));
    TqvPDDocument doc;
    doc.LoadDocument(dir + "/direct.pdf");
    TqvPDPage* page = doc.GetPage(1);
    ASSERT_EQ(page->GetFormFieldCount(), 2);
    ASSERT_NE(page->GetAnnots(), nullptr);
    page->RemoveFormField("a");
    EXPECT_EQ(page->GetFormFieldCount(), 1);
    EXPECT_EQ(page->GetAnnots()->size(), 1u);
    ASSERT_NE(page->GetFormField(1), nullptr);
    EXPECT_EQ(page->GetFormField(1)->GetFieldName(), "b");
}

} // namespace
