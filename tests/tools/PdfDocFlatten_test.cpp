// pdfdoc flatten and fill as a user runs them: flattened pages look as they did with their fields
// (pdfrender before and after, pdftoppm and mutool of the output), their values are still found
// by pdfdoc search, and fields of an automatic size are filled at a size that fits their box
// (pdftotext -bbox). Every file written is checked by qpdf. The corpus forms are flattened in
// tests/components (FlattenedLooks).
#include <gtest/gtest.h>

#include <QImage>

#include <algorithm>
#include <cmath>
#include <set>
#include <sstream>
#include <string>
#include <vector>

#include "support/CanvasSupport.h"
#include "support/FormSupport.h"
#include "support/PDObjectsSupport.h"
#include "support/RenderSupport.h"
#include "support/TestSupport.h"
#include "support/WriterSupport.h"

namespace {

using qvtest::JsonValue;
using qvtest::RunCommand;
using qvtest::ShellQuote;

// A differing pixel is the render tests' (a channel more than 48 apart); flattening may change at
// most this share of a page.
constexpr double kMaxChangedShare = 0.003;

JsonValue PdfDoc(const std::string& Args)
{
    std::string out;
    const std::string command = ShellQuote(qvtest::ToolPath("pdfdoc", "QV_PDFDOC")) + " " + Args + " 2>/dev/null";
    EXPECT_EQ(RunCommand(command, &out), 0) << command << "\n" << out;
    return qvtest::ParseJson(out);
}

// A page as pdfrender draws it (72 dpi, annotations as on screen); null when it fails.
QImage Rendered(const std::string& Pdf, int Page, const std::string& Png)
{
    const std::string command = ShellQuote(qvtest::ToolPath("pdfrender", "QV_PDFRENDER")) + " --page " +
                                std::to_string(Page) + " " + ShellQuote(Pdf) + " " + ShellQuote(Png) + " 2>/dev/null";
    if (RunCommand(command) != 0)
        return {};
    return QImage(QString::fromStdString(Png));
}

// Flattens In into Out through pdfdoc; qpdf accepts the output and finds no field in it.
void Flatten(const std::string& In, const std::string& Out)
{
    const JsonValue result = PdfDoc("flatten " + ShellQuote(In) + " " + ShellQuote(Out));
    ASSERT_TRUE(result["ok"].boolean) << result["error"].text;
    std::string report;
    EXPECT_TRUE(qvtest::QpdfCheckClean(Out, "", &report)) << report;
    JsonValue form;
    if (qvtest::QpdfAcroForm(Out, form))
        EXPECT_TRUE(form["fields"].items.empty());
}

// What the fixture's fields show: a button's image, a turned text, a list box's options, check
// marks, a radio choice, several lines and a signature's image; two fields that no page shows, a
// hot spot that shows nothing and a value without appearance.
TEST(PdfDocFlatten, FancyFieldsLookAsBeforeOnUprightAndTurnedPages)
{
    ASSERT_TRUE(qvtest::RequireTools({"qpdf", "pdftoppm", "mutool"}));
    const std::string dir = qvtest::MakeTempDir();
    const std::string in = qvtest::DataFile("fancy-fields.pdf"), flat = dir + "/flat.pdf";
    Flatten(in, flat);
    for (int page = 1; page <= 2; ++page) {
        SCOPED_TRACE("page " + std::to_string(page));
        const QImage before = Rendered(in, page, dir + "/before.png"), after = Rendered(flat, page, dir + "/after.png");
        ASSERT_FALSE(before.isNull());
        EXPECT_LE(qvtest::DifferShare(before, after), kMaxChangedShare);
        // The peers draw the flattened page as we drew the fields.
        const qvtest::PeerVerdict v =
            qvtest::JudgeAgainstPeers(before, qvtest::RenderPoppler(flat, dir, page), qvtest::RenderMutool(flat, dir, page));
        EXPECT_TRUE(v.Judged) << v.Note;
        EXPECT_LE(std::min(v.OursVsPoppler, v.OursVsMutool), kMaxChangedShare)
            << "poppler " << v.OursVsPoppler << ", mutool " << v.OursVsMutool;
        // The pictures are there: the button's icon (its greens) and the signature's seal (its
        // reds and purples), and no red box of the fields nobody sees.
        int green = 0, seal = 0, hiddenRed = 0;
        const QImage rgb = after.convertToFormat(QImage::Format_RGB32);
        for (int y = 0; y < rgb.height(); ++y)
            for (int x = 0; x < rgb.width(); ++x) {
                const QRgb p = rgb.pixel(x, y);
                green += qGreen(p) > 150 && qRed(p) < 120 && qBlue(p) < 120;
                seal += qRed(p) > 180 && qBlue(p) > 150 && qGreen(p) < 120;
                hiddenRed += qRed(p) > 200 && qGreen(p) < 60 && qBlue(p) < 60;
            }
        EXPECT_GT(green, 20);
        EXPECT_GT(seal, 100);
        EXPECT_EQ(hiddenRed, 0);
    }
    // The values shown are text of the page now, the value of the field without appearance too.
    for (const char* text :
         {"Push me", "Turned text", "Banana", "Damson", "Notes on several", "Quinn Tester", "Plain value"}) {
        const JsonValue found = PdfDoc("search " + ShellQuote(flat) + " " + ShellQuote(text));
        std::set<int> pages;
        for (const JsonValue& hit : found["hits"].items)
            pages.insert(int(hit["page"].number));
        EXPECT_EQ(pages, (std::set<int>{1, 2})) << text;
    }
    // Nothing of the fields no page shows, nor a caption for the bare hot spot.
    for (const char* text : {"Never shown", "Button"})
        EXPECT_TRUE(PdfDoc("search " + ShellQuote(flat) + " " + ShellQuote(text))["hits"].items.empty()) << text;
}

// Filled fields whose /DA asks for an automatic size: the single-line value as high as its box
// allows, the multi-line one wrapped inside its box at 12 points or less; /DA keeps its 0.
TEST(PdfDocFlatten, AutoSizedFieldsAreFilledToFitTheirBoxes)
{
    ASSERT_TRUE(qvtest::RequireTools({"qpdf", "pdftotext"}));
    const std::string dir = qvtest::MakeTempDir();
    const std::string filled = dir + "/filled.pdf", plain = dir + "/plain.pdf", flat = dir + "/flat.pdf";
    const JsonValue result = PdfDoc("fill " + ShellQuote(qvtest::DataFile("auto-size-fields.pdf")) + " " +
                                    ShellQuote(filled) + " 'single=Hello world' " +
                                    "'multi=Several words that cannot share one line of this narrow field at all'");
    ASSERT_TRUE(result["ok"].boolean);
    EXPECT_EQ(result["filled"].items.size(), 2u);
    std::string report;
    EXPECT_TRUE(qvtest::QpdfCheckClean(filled, "", &report)) << report;
    for (const auto& [key, object] : qvtest::QpdfObjects(filled))
        if (object["/FT"].text == "/Tx")
            EXPECT_EQ(qvtest::QpdfStringBytes(object["/DA"].text), "/Helv 0 Tf 0 g") << key;
    // The filled output as poppler draws our appearances, and the page after flattening.
    qvtest::CopyWithoutNeedAppearances(filled, plain);
    EXPECT_TRUE(qvtest::QpdfCheckClean(plain, "", &report)) << report;
    Flatten(filled, flat);
    for (const std::string& pdf : {plain, flat}) {
        SCOPED_TRACE(pdf);
        // Top-left boxes of the fields on the 792-point page.
        const double single[] = {50, 792 - 649, 400, 792 - 600}, multi[] = {50, 792 - 530, 250, 792 - 450};
        auto inside = [](const qvtest::TWord& W, const double* R) {
            return W.XMin >= R[0] && W.XMax <= R[2] && W.YMin >= R[1] - 0.5 && W.YMax <= R[3] + 0.5;
        };
        int large = 0, small = 0;
        std::set<double> lines;
        for (const qvtest::TWord& w : qvtest::Words(pdf, 1)) {
            if (w.Text == "Hello" || w.Text == "world") {
                ++large;
                EXPECT_TRUE(inside(w, single)) << w.Text << " " << w.XMin << "," << w.YMin << " " << w.XMax << "," << w.YMax;
                // The box is 49 high: a point of border and one of padding each side.
                EXPECT_GE(w.YMax - w.YMin, 0.8 * (49 - 4)) << w.Text;
            } else if (w.YMin >= multi[1] - 5 && w.YMax <= multi[3] + 5) {
                ++small;
                EXPECT_TRUE(inside(w, multi)) << w.Text << " " << w.XMin << "," << w.YMin << " " << w.XMax << "," << w.YMax;
                EXPECT_LE(w.YMax - w.YMin, 12.5) << w.Text;
                lines.insert(std::round(w.YMin));
            }
        }
        EXPECT_EQ(large, 2);
        EXPECT_EQ(small, 13);
        EXPECT_GE(lines.size(), 2u);
    }
}

// What pdftotext reads of a file, its words joined by single blanks.
std::string PdftotextWords(const std::string& Pdf)
{
    std::string text;
    RunCommand("pdftotext " + ShellQuote(Pdf) + " - 2>/dev/null", &text);
    std::string out;
    std::istringstream words(text);
    for (std::string w; words >> w;)
        out += (out.empty() ? "" : " ") + w;
    return out;
}

// The dictionaries of the streams a page's resources list as XObjects, by qpdf.
std::vector<JsonValue> PlacedXObjects(const std::string& Pdf)
{
    std::string json;
    EXPECT_EQ(RunCommand("qpdf --json=2 --json-key=qpdf " + ShellQuote(Pdf), &json), 0);
    const JsonValue objects = qvtest::ParseJson(json)["qpdf"][1];
    auto resolve = [&](const JsonValue& V) -> const JsonValue& {
        if (V.kind != JsonValue::String)
            return V;
        const JsonValue& o = objects["obj:" + V.text];
        return o["value"].kind != JsonValue::Null ? o["value"] : o["stream"]["dict"];
    };
    std::vector<JsonValue> out;
    for (const auto& [key, object] : objects.members) {
        const JsonValue& page = object["value"];
        if (page["/Type"].text != "/Page")
            continue;
        for (const auto& [name, ref] : resolve(resolve(page["/Resources"])["/XObject"]).members)
            out.push_back(resolve(ref));
    }
    return out;
}

// Appearances that are streams without /Type and /Subtype, or forms whose box or matrix is not
// plain numbers, are placed as forms every reader draws: the page looks as it did (pdftoppm
// before and after), pdftotext and mutool read the values, and each placed form is a form
// XObject with a four-number box and, if any, a six-number matrix.
TEST(PdfDocFlatten, AppearancesOfOddFormsArePlacedAsProperForms)
{
    ASSERT_TRUE(qvtest::RequireTools({"qpdf", "pdftoppm", "pdftotext", "mutool"}));
    struct Case {
        const char* file;
        const char* text;
        size_t forms;
    };
    const Case cases[] = {{"form-appearance-without-subtype.pdf", "ABC DEF", 2},
                          {"form-appearance-odd-boxes.pdf", "GHI JKL MNO", 3}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.file);
        const std::string dir = qvtest::MakeTempDir();
        const std::string in = qvtest::DataFile(c.file), flat = dir + "/flat.pdf";
        ASSERT_EQ(PdftotextWords(in), c.text);
        Flatten(in, flat);
        const QImage before = qvtest::RenderPoppler(in, dir), after = qvtest::RenderPoppler(flat, dir);
        ASSERT_FALSE(before.isNull());
        EXPECT_LE(qvtest::DifferShare(before, after), kMaxChangedShare);
        EXPECT_EQ(PdftotextWords(flat), c.text);
        std::string mutool;
        RunCommand("mutool draw -q -F txt " + ShellQuote(flat) + " 2>&1", &mutool);
        for (std::istringstream words(c.text); !words.eof();) {
            std::string w;
            words >> w;
            EXPECT_NE(mutool.find(w), std::string::npos) << w << " in\n" << mutool;
        }
        const std::vector<JsonValue> forms = PlacedXObjects(flat);
        EXPECT_EQ(forms.size(), c.forms);
        for (const JsonValue& form : forms) {
            EXPECT_EQ(form["/Type"].text, "/XObject");
            EXPECT_EQ(form["/Subtype"].text, "/Form");
            const JsonValue& box = form["/BBox"];
            ASSERT_EQ(box.items.size(), 4u);
            for (const JsonValue& v : box.items)
                EXPECT_EQ(v.kind, JsonValue::Number);
            EXPECT_LT(box[0].number, box[2].number);
            EXPECT_LT(box[1].number, box[3].number);
            if (form["/Matrix"].kind != JsonValue::Null) {
                ASSERT_EQ(form["/Matrix"].items.size(), 6u);
                for (const JsonValue& v : form["/Matrix"].items)
                    EXPECT_EQ(v.kind, JsonValue::Number);
            }
        }
    }
}

// pdfdoc flatten of single fields by name (UTF-8) or by number, as FlattenFormFields runs them:
// every widget of a field flattened is drawn into the page, so poppler and mutool draw the
// output as they drew the filled page, and qpdf finds only the fields left.
TEST(PdfDocFlatten, SingleFieldsByNameOrNumberLookAsFilled)
{
    ASSERT_TRUE(qvtest::RequireTools({"qpdf", "pdftoppm", "mutool"}));
    const std::string dir = qvtest::MakeTempDir();
    const std::string in = qvtest::DataFile("flatten-field-two-widgets.pdf"), flat = dir + "/flat.pdf";
    struct Case {
        const char* options;
        int flattened;
        std::set<std::string> left; // names of the fields qpdf still finds
    };
    const Case cases[] = {{"--field text", 2, {"size"}},
                          {"--field SIZE", 3, {"text"}},
                          {"--field-number 4", 3, {"text"}},
                          {"--field-number 5 --field-number 4 --field-number 3 --field-number 2 --field-number 1", 5, {}}};
    const QImage poppler = qvtest::RenderPoppler(in, dir), mutool = qvtest::RenderMutool(in, dir);
    ASSERT_FALSE(poppler.isNull());
    ASSERT_FALSE(mutool.isNull());
    for (const Case& c : cases) {
        SCOPED_TRACE(c.options);
        const JsonValue result = PdfDoc("flatten " + std::string(c.options) + " " + ShellQuote(in) + " " + ShellQuote(flat));
        ASSERT_TRUE(result["ok"].boolean) << result["error"].text;
        EXPECT_EQ(result["flattened"].number, c.flattened);
        std::string report;
        EXPECT_TRUE(qvtest::QpdfCheckClean(flat, "", &report)) << report;
        JsonValue form;
        ASSERT_TRUE(qvtest::QpdfAcroForm(flat, form));
        std::set<std::string> left;
        for (const JsonValue& f : form["fields"].items)
            left.insert(f["fullname"].text);
        EXPECT_EQ(left, c.left);
        EXPECT_EQ(qvtest::DifferShare(poppler, qvtest::RenderPoppler(flat, dir)), 0.0);
        EXPECT_EQ(qvtest::DifferShare(mutool, qvtest::RenderMutool(flat, dir)), 0.0);
    }
    // A name no field has fails and says which.
    std::string out;
    EXPECT_EQ(RunCommand(ShellQuote(qvtest::ToolPath("pdfdoc", "QV_PDFDOC")) + " flatten --field Όνομα " + ShellQuote(in) +
                             " " + ShellQuote(flat) + " 2>/dev/null",
                         &out),
              1);
    EXPECT_EQ(qvtest::ParseJson(out)["error"].text, "Field (Όνομα) does not exist");
}

// Text, combo and list box values of fields without appearance streams stay on the flattened
// page as text (pdftotext and mutool read them).
TEST(PdfDocFlatten, ValuesWithoutAppearanceStayAsText)
{
    ASSERT_TRUE(qvtest::RequireTools({"qpdf", "pdftotext", "mutool"}));
    const std::string dir = qvtest::MakeTempDir(), flat = dir + "/flat.pdf";
    const std::pair<const char*, const char*> cases[] = {{"flatten-value-without-appearance.pdf", "Hello there Sidney"},
                                                         {"flatten-choice-without-appearance.pdf", "Porto Lisbon"}};
    for (const auto& [file, text] : cases) {
        SCOPED_TRACE(file);
        Flatten(qvtest::DataFile(file), flat);
        EXPECT_EQ(PdftotextWords(flat), text);
        std::string mutool;
        RunCommand("mutool draw -q -F txt " + ShellQuote(flat) + " 2>/dev/null", &mutool);
        std::istringstream words(text);
        for (std::string w; words >> w;)
            EXPECT_NE(mutool.find(w), std::string::npos) << w << " in\n" << mutool;
    }
}

} // namespace
