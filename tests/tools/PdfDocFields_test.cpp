// pdfdoc field-add and fill: the seven kinds on pages turned by 0, 90, 180 and 270 degrees with
// an offset crop box, checked by qpdf --check, qpdf's form view and pdftoppm renders of a copy
// without /NeedAppearances (so poppler draws our streams); filled corpus forms read back by
// pdftotext -bbox, beside qpdf --generate-appearances.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <map>
#include <regex>
#include <string>
#include <vector>

#include "core/PDCatalog.h"
#include "core/PDDictionary.h"
#include "core/PDDocument.h"
#include "support/FormSupport.h"
#include "support/PDObjectsSupport.h"
#include "support/PdfFixtures.h"
#include "support/TestSupport.h"
#include "tests/tools/JsonText.h"

namespace {

using qvtest::JsonValue;
using qvtest::RunCommand;

std::string Q(const std::string& S)
{
    std::string out = "'";
    for (char c : S)
        out += c == '\'' ? std::string("'\\''") : std::string(1, c);
    return out + "'";
}

JsonValue RunJson(const std::string& Command)
{
    std::string out;
    const int rc = RunCommand(Command + " 2>/dev/null", &out);
    EXPECT_EQ(rc, 0) << Command << "\n" << out;
    return qvtest::ParseJson(out);
}

struct TGray {
    int W = 0, H = 0;
    std::string Pixels;
    // Pixels darker than mid grey inside the rectangle (points at 72 dpi), the edges left out.
    int Ink(double L, double T, double R, double B, double Inset) const
    {
        int n = 0;
        for (int y = int(T + Inset); y < int(B - Inset); ++y)
            for (int x = int(L + Inset); x < int(R - Inset); ++x)
                if (x >= 0 && y >= 0 && x < W && y < H && uint8_t(Pixels[size_t(y) * size_t(W) + size_t(x)]) < 128)
                    ++n;
        return n;
    }
};

TGray Render(const std::string& Pdf, int Page)
{
    std::string out;
    RunCommand("pdftoppm -q -gray -r 72 -cropbox -f " + std::to_string(Page) + " -l " + std::to_string(Page) + " " +
                   Q(Pdf),
               &out);
    TGray g;
    std::smatch m;
    static const std::regex header("^P5\\s+(\\d+)\\s+(\\d+)\\s+255\\s");
    if (std::regex_search(out, m, header)) {
        g.W = std::stoi(m[1]);
        g.H = std::stoi(m[2]);
        g.Pixels = out.substr(size_t(m.length(0)));
    }
    return g;
}

// Four pages 612 x 792 with a crop box moved off the origin, turned 0, 90, 180, 270 degrees; the
// first has no /Resources.
std::string MakeFixture(const std::string& Dir)
{
    std::vector<std::string> objects = {"<< /Type /Catalog /Pages 2 0 R >>",
                                        "<< /Type /Pages /Kids [3 0 R 4 0 R 5 0 R 6 0 R] /Count 4 >>"};
    for (int r = 0; r < 4; ++r)
        objects.push_back("<< /Type /Page /Parent 2 0 R /MediaBox [0 0 612 792] /CropBox [20 30 592 762] /Rotate " +
                          std::to_string(r * 90) + (r ? " /Resources << >>" : "") + " >>");
    const std::string pdf = qvtest::PdfOfObjects(objects);
    const std::string path = Dir + "/turned.pdf";
    qvtest::WriteFileBytes(path, qv::Bytes(pdf.begin(), pdf.end()));
    return path;
}

struct TNewField {
    const char* Kind;
    const char* Name;
    std::vector<double> Rect;
    std::string Extra;
    const char* Type;   // qpdf's field type
    int Flags;          // /Ff
    const char* Value;  // qpdf's value (as its JSON shows it)
};

TEST(PdfDocFields, SevenKindsOnTurnedPagesAsQpdfAndPopplerSeeThem)
{
    ASSERT_TRUE(qvtest::RequireTools({"qpdf", "pdftoppm"}));
    const std::string dir = qvtest::MakeTempDir();
    const std::string doc = qvtest::ToolPath("pdfdoc", "QV_PDFDOC");
    const std::vector<TNewField> kinds = {
        {"text", "t", {50, 50, 250, 74}, " --value 'Hello (a\\b)'", "/Tx", 0, "u:Hello (a\\b)"},
        {"check", "c", {50, 100, 70, 120}, " --value on", "/Btn", 0, "/Yes"},
        {"check", "c0", {100, 100, 120, 120}, "", "/Btn", 0, "/Off"},
        {"radio", "r", {50, 150, 70, 170}, " --items a,b,c --value b", "/Btn", 49152, "/b"},
        {"push", "p", {50, 250, 150, 274}, " --caption Go", "/Btn", 65536, nullptr},
        {"combo", "co", {200, 100, 350, 124}, " --items x,y,z --value y", "/Ch", 131072, "u:y"},
        {"list", "l", {200, 150, 350, 174}, " --items q,p --value q --sorted", "/Ch", 524288, "u:q"},
        {"signature", "s", {200, 250, 350, 300}, "", "/Sig", 0, nullptr},
    };
    std::string current = MakeFixture(dir);
    int step = 0;
    for (int page = 1; page <= 4; ++page)
        for (const TNewField& k : kinds) {
            const std::string out = dir + "/step" + std::to_string(++step) + ".pdf";
            char rect[128];
            std::snprintf(rect, sizeof rect, "%g,%g,%g,%g", k.Rect[0], k.Rect[1], k.Rect[2], k.Rect[3]);
            const JsonValue added = RunJson(Q(doc) + " field-add " + Q(current) + " " + Q(out) + " --page " +
                                            std::to_string(page) + " --kind " + k.Kind + " --name " + k.Name +
                                            std::to_string(page) + " --rect " + rect + k.Extra);
            ASSERT_TRUE(added["ok"].boolean) << k.Kind << " on page " << page;
            current = out;
        }
    std::string check;
    EXPECT_EQ(RunCommand("qpdf --check " + Q(current) + " 2>&1", &check), 0) << check;
    EXPECT_NE(check.find("No syntax or stream encoding errors"), std::string::npos) << check;

    JsonValue form;
    ASSERT_TRUE(qvtest::QpdfAcroForm(current, form));
    std::map<std::string, const JsonValue*> byName;
    for (const JsonValue& f : form["fields"].items)
        byName.emplace(f["fullname"].text, &f);
    for (int page = 1; page <= 4; ++page)
        for (const TNewField& k : kinds) {
            const std::string name = k.Name + std::to_string(page);
            SCOPED_TRACE(name);
            ASSERT_TRUE(byName.count(name));
            const JsonValue& f = *byName[name];
            EXPECT_EQ(f["fieldtype"].text, k.Type);
            EXPECT_EQ(f["fieldflags"].number, k.Flags);
            EXPECT_EQ(f["pageposfrom1"].number, page);
            if (k.Value)
                EXPECT_EQ(f["value"].text, k.Value);
            if (std::string(k.Kind) == "combo")
                EXPECT_EQ(f["choices"].items.size(), 3u);
            if (std::string(k.Kind) == "list") {
                ASSERT_EQ(f["choices"].items.size(), 2u);
                EXPECT_EQ(f["choices"][0].text, "p") << "sorted";
            }
        }

    // Poppler draws our streams: value, mark or caption inside each rectangle, nothing in the
    // box left unchecked and in the radio items not chosen.
    const std::string plain = dir + "/plain.pdf";
    qvtest::CopyWithoutNeedAppearances(current, plain);
    for (int page = 1; page <= 4; ++page) {
        const TGray g = Render(plain, page);
        ASSERT_GT(g.W, 0);
        EXPECT_EQ(page % 2 ? g.W : g.H, 572) << "page " << page;
        auto ink = [&](const std::vector<double>& R) { return g.Ink(R[0], R[1], R[2], R[3], 3); };
        SCOPED_TRACE("page " + std::to_string(page));
        EXPECT_GT(ink(kinds[0].Rect), 20) << "text";
        EXPECT_GT(ink(kinds[1].Rect), 5) << "check";
        EXPECT_EQ(ink(kinds[2].Rect), 0) << "unchecked";
        EXPECT_EQ(ink({50, 150, 70, 170}), 0) << "radio a";
        EXPECT_GT(ink({50, 170, 70, 190}), 3) << "radio b";
        EXPECT_EQ(ink({50, 190, 70, 210}), 0) << "radio c";
        EXPECT_GT(ink(kinds[4].Rect), 10) << "push";
        EXPECT_GT(ink(kinds[5].Rect), 5) << "combo";
        EXPECT_GT(ink(kinds[6].Rect), 5) << "list";
        // Nothing outside the fields: the page beyond them stays white.
        EXPECT_EQ(g.Ink(380, 320, 560, 560, 0), 0);
    }
}

// Words of pdftotext -bbox on page Page: text and box (points from the top-left of the crop box).
struct TWord {
    std::string Text;
    double L, T, R, B;
};

std::vector<TWord> Words(const std::string& Pdf, int Page)
{
    std::string html;
    RunCommand("pdftotext -bbox -cropbox -f " + std::to_string(Page) + " -l " + std::to_string(Page) + " " + Q(Pdf) +
                   " - 2>/dev/null",
               &html);
    std::vector<TWord> out;
    static const std::regex word(
        "<word xMin=\"([0-9.]+)\" yMin=\"([0-9.]+)\" xMax=\"([0-9.]+)\" yMax=\"([0-9.]+)\">([^<]*)</word>");
    for (auto it = std::sregex_iterator(html.begin(), html.end(), word); it != std::sregex_iterator(); ++it)
        out.push_back({(*it)[5], std::stod((*it)[1]), std::stod((*it)[2]), std::stod((*it)[3]), std::stod((*it)[4])});
    return out;
}

// The widget rectangle of a field as qpdf reads it, in points from the top of the page.
struct TRect {
    double L = 0, T = 0, R = 0, B = 0;
    bool Found = false;
};

TRect FieldRect(const std::string& Pdf, const JsonValue& Form, const std::string& Name, double PageTop)
{
    TRect r;
    const std::map<std::string, JsonValue> objects = qvtest::QpdfObjects(Pdf);
    for (const JsonValue& f : Form["fields"].items)
        if (f["fullname"].text == Name) {
            auto it = objects.find("obj:" + f["annotation"]["object"].text);
            if (it == objects.end())
                continue;
            const JsonValue& rect = it->second["/Rect"];
            if (rect.items.size() == 4) {
                const double y1 = rect[1].number, y2 = rect[3].number;
                r = {std::min(rect[0].number, rect[2].number), PageTop - std::max(y1, y2),
                     std::max(rect[0].number, rect[2].number), PageTop - std::min(y1, y2), true};
                return r;
            }
        }
    return r;
}

struct TFill {
    const char* File;
    const char* Field;
    const char* Value;
    double PageHeight;
};

TEST(PdfDocFields, FilledValuesSitInTheirFieldsAsWithQpdfAppearances)
{
    ASSERT_TRUE(qvtest::RequireCorpus());
    ASSERT_TRUE(qvtest::RequireTools({"qpdf", "pdftotext"}));
    const std::string dir = qvtest::MakeTempDir();
    const std::string doc = qvtest::ToolPath("pdfdoc", "QV_PDFDOC");
    const std::vector<TFill> fills = {
        {"sample-libreoffice-form.pdf", nullptr, "Quokka", 0},
        {"qpdf-fields-two-pages.pdf", "text", "Quokka", 0},
        {"pdfjs-prefilled_f1040.pdf", nullptr, "Quokka", 0},
        // A field whose widget names no /Parent: found through /Fields.
        {"data:widget-without-parent.pdf", "Text Box 1", "Quokka", 0},
    };
    for (const TFill& f : fills) {
        SCOPED_TRACE(f.File);
        const std::string file = f.File;
        const std::string source = file.rfind("data:", 0) == 0 ? qvtest::DataFile(file.substr(5))
                                                               : qvtest::CorpusFile("files/" + file);
        JsonValue form;
        ASSERT_TRUE(qvtest::QpdfAcroForm(source, form));
        // The first single-line text field of the form at least 10 points high unless one is named.
        const std::map<std::string, JsonValue> objects = qvtest::QpdfObjects(source);
        auto high = [&](const JsonValue& Field) {
            auto it = objects.find("obj:" + Field["annotation"]["object"].text);
            if (it == objects.end() || it->second["/Rect"].items.size() != 4)
                return false;
            const JsonValue& r = it->second["/Rect"];
            return std::abs(r[3].number - r[1].number) >= 10;
        };
        std::string name = f.Field ? f.Field : "";
        for (const JsonValue& field : form["fields"].items)
            if (name.empty() && field["fieldtype"].text == "/Tx" && (int(field["fieldflags"].number) & 4096) == 0 &&
                high(field))
                name = field["fullname"].text;
        ASSERT_FALSE(name.empty());
        const std::string filled = dir + "/filled.pdf", plain = dir + "/plain.pdf";
        const JsonValue result = RunJson(Q(doc) + " fill " + Q(source) + " " + Q(filled) + " " + Q(name + "=" + f.Value));
        ASSERT_TRUE(result["ok"].boolean);
        ASSERT_EQ(result["filled"].items.size(), 1u);
        std::string check;
        EXPECT_EQ(RunCommand("qpdf --check " + Q(filled) + " 2>&1", &check), 0) << check;
        qvtest::CopyWithoutNeedAppearances(filled, plain);

        // The page the field is on and its height (media box, as pdftotext measures).
        JsonValue filledForm;
        ASSERT_TRUE(qvtest::QpdfAcroForm(plain, filledForm));
        int page = 1;
        bool valued = false;
        for (const JsonValue& field : filledForm["fields"].items)
            if (field["fullname"].text == name) {
                page = int(field["pageposfrom1"].number);
                valued = field["value"].text == std::string("u:") + f.Value;
            }
        EXPECT_TRUE(valued) << "qpdf reads the new value";
        std::string info;
        RunCommand("pdfinfo -f " + std::to_string(page) + " -l " + std::to_string(page) + " -box " + Q(plain), &info);
        std::smatch m;
        ASSERT_TRUE(std::regex_search(info, m, std::regex("CropBox:\\s+([-0-9.]+)\\s+([-0-9.]+)\\s+([-0-9.]+)\\s+([-0-9.]+)")));
        const double top = std::stod(m[4]), left = std::stod(m[1]);
        const TRect rect = FieldRect(plain, filledForm, name, top);
        ASSERT_TRUE(rect.Found);

        // Our appearance and qpdf's put the value inside the rectangle alike.
        const std::string generated = dir + "/qpdf.pdf";
        RunCommand("qpdf --generate-appearances " + Q(plain) + " " + Q(generated) + " 2>/dev/null");
        for (const std::string& pdf : {plain, generated}) {
            SCOPED_TRACE(pdf);
            bool inside = false;
            for (const TWord& w : Words(pdf, page))
                if (w.Text == f.Value) {
                    const double cx = (w.L + w.R) / 2 + left, cy = (w.T + w.B) / 2;
                    inside = cx > rect.L && cx < rect.R && cy > rect.T - 2 && cy < rect.B + 2;
                    EXPECT_TRUE(inside) << "word at " << cx << "," << cy << " rect " << rect.L << "," << rect.T << ","
                                        << rect.R << "," << rect.B;
                }
            EXPECT_TRUE(inside) << "value not found";
        }
    }
}

} // namespace

namespace {

// Four pages 612 x 792 whose crop box starts at (50, 100), turned 0, 90, 180 and 270 degrees.
std::string MakeCroppedFixture(const std::string& Dir)
{
    std::vector<std::string> objects = {"<< /Type /Catalog /Pages 2 0 R >>",
                                        "<< /Type /Pages /Kids [3 0 R 4 0 R 5 0 R 6 0 R] /Count 4 >>"};
    for (int r = 0; r < 4; ++r)
        objects.push_back("<< /Type /Page /Parent 2 0 R /MediaBox [0 0 612 792] /CropBox [50 100 562 742] /Rotate " +
                          std::to_string(r * 90) + " /Resources << >> >>");
    const std::string pdf = qvtest::PdfOfObjects(objects);
    const std::string path = Dir + "/cropped.pdf";
    qvtest::WriteFileBytes(path, qv::Bytes(pdf.begin(), pdf.end()));
    return path;
}

} // namespace

// Fields added, filled and flattened on turned pages with an offset crop box: every value stays in
// the rectangle it was given on the page as seen, before and after flattening.
TEST(PdfDocFields, FlattenedValuesStayWhereTheirFieldsWereOnTurnedCroppedPages)
{
    for (const char* tool : {"qpdf", "pdftoppm", "pdftotext"})
        ASSERT_TRUE(qvtest::HaveTool(tool)) << tool;
    const std::string dir = qvtest::MakeTempDir();
    const std::string doc = qvtest::ToolPath("pdfdoc", "QV_PDFDOC");
    const std::vector<double> text = {60, 60, 260, 84}, check = {60, 120, 80, 140}, radioA = {60, 180, 80, 200},
                              radioB = {60, 200, 80, 220}, outside = {300, 260, 480, 480};
    std::string current = MakeCroppedFixture(dir);
    int step = 0;
    auto run = [&](const std::string& Args) {
        const std::string out = dir + "/step" + std::to_string(++step) + ".pdf";
        const JsonValue result = RunJson(Q(doc) + " " + Args.substr(0, Args.find(' ')) + " " + Q(current) + " " +
                                         Q(out) + Args.substr(Args.find(' ')));
        EXPECT_TRUE(result["ok"].boolean) << Args;
        current = out;
        return result;
    };
    for (int page = 1; page <= 4; ++page) {
        const std::string p = std::to_string(page);
        run("field-add --page " + p + " --kind text --name t" + p + " --rect 60,60,260,84 --value Quokka");
        run("field-add --page " + p + " --kind check --name c" + p + " --rect 60,120,80,140");
        run("field-add --page " + p + " --kind radio --name r" + p + " --rect 60,180,80,200 --items a,b --value a");
    }
    // Filled through the drivers as a user would: a new text, the box checked, the other item.
    std::string fills;
    for (int page = 1; page <= 4; ++page) {
        const std::string p = std::to_string(page);
        fills += " t" + p + "=Wombat c" + p + "=On r" + p + "=b";
    }
    const JsonValue filled = run("fill" + fills);
    EXPECT_EQ(filled["filled"].items.size(), 12u);
    EXPECT_TRUE(filled["refused"].items.empty());
    // Poppler draws the appearances we made, not its own.
    const std::string before = dir + "/before.pdf";
    qvtest::CopyWithoutNeedAppearances(current, before);
    const JsonValue flat = run("flatten ");
    EXPECT_EQ(flat["flattened"].number, 16); // a radio field counts each of its two widgets
    JsonValue form;
    ASSERT_TRUE(qvtest::QpdfAcroForm(current, form));
    EXPECT_TRUE(form["fields"].items.empty());

    for (int page = 1; page <= 4; ++page) {
        SCOPED_TRACE("page " + std::to_string(page));
        // The value is in the text field's rectangle, within 2 points, before and after.
        for (const std::string& pdf : {before, current}) {
            int found = 0;
            for (const TWord& w : Words(pdf, page))
                if (w.Text == "Wombat") {
                    ++found;
                    EXPECT_GE(w.L, text[0] - 2) << pdf;
                    EXPECT_LE(w.R, text[2] + 2) << pdf;
                    EXPECT_GE(w.T, text[1] - 2) << pdf;
                    EXPECT_LE(w.B, text[3] + 2) << pdf;
                }
            EXPECT_EQ(found, 1) << pdf;
        }
        const TGray g = Render(current, page);
        ASSERT_GT(g.W, 0);
        EXPECT_EQ(page % 2 ? g.W : g.H, 512);
        auto ink = [&](const std::vector<double>& R, double Inset) { return g.Ink(R[0], R[1], R[2], R[3], Inset); };
        // The fields look as they did: framed boxes, the marks inside the chosen ones only.
        EXPECT_GT(ink(text, 0), 20) << "text";
        EXPECT_GT(ink(check, 3), 3) << "check";
        EXPECT_GT(ink(radioB, 3), 3) << "chosen item";
        EXPECT_GT(ink(radioA, 0), 3) << "frame of the item not chosen";
        EXPECT_EQ(ink(radioA, 3), 0) << "item not chosen";
        EXPECT_EQ(ink(outside, 0), 0) << "outside the fields";
        // Nothing drawn anywhere but in the fields' rectangles.
        int total = g.Ink(0, 0, g.W, g.H, 0);
        for (const auto& r : {text, check, {radioA[0], radioA[1], radioB[2], radioB[3]}})
            total -= ink({r[0] - 3, r[1] - 3, r[2] + 3, r[3] + 3}, 0);
        EXPECT_EQ(total, 0);
    }
}

namespace {

// One page with a radio group g of three widgets (states A, B, C) and a check box cb whose two
// widgets share the state Yes, all off; the on appearance is a black square.
std::string MakeGroupFixture(const std::string& Dir)
{
    const std::string on = "0 g 4 4 12 12 re f";
    auto widget = [](int Parent, double X, double Y, const char* State) {
        char rect[64];
        std::snprintf(rect, sizeof rect, "[%g %g %g %g]", X, Y, X + 20, Y + 20);
        return "<< /Type /Annot /Subtype /Widget /Parent " + std::to_string(Parent) + " 0 R /P 3 0 R /F 4 /Rect " + rect +
               " /AS /Off /AP << /N << /" + State + " 11 0 R /Off 12 0 R >> >> >>";
    };
    const std::vector<std::string> objects = {
        "<< /Type /Catalog /Pages 2 0 R /AcroForm << /Fields [4 0 R 8 0 R] >> >>",
        "<< /Type /Pages /Kids [3 0 R] /Count 1 >>",
        "<< /Type /Page /Parent 2 0 R /MediaBox [0 0 300 300] /Annots [5 0 R 6 0 R 7 0 R 9 0 R 10 0 R] >>",
        "<< /FT /Btn /Ff 49152 /T (g) /V /Off /Kids [5 0 R 6 0 R 7 0 R] >>",
        widget(4, 20, 250, "A"),
        widget(4, 60, 250, "B"),
        widget(4, 100, 250, "C"),
        "<< /FT /Btn /T (cb) /V /Off /Kids [9 0 R 10 0 R] >>",
        widget(8, 20, 200, "Yes"),
        widget(8, 60, 200, "Yes"),
        "<< /Type /XObject /Subtype /Form /BBox [0 0 20 20] /Length " + std::to_string(on.size()) + " >>\nstream\n" +
            on + "\nendstream",
        "<< /Type /XObject /Subtype /Form /BBox [0 0 20 20] /Length 0 >>\nstream\n\nendstream",
    };
    const std::string pdf = qvtest::PdfOfObjects(objects);
    const std::string path = Dir + "/group.pdf";
    qvtest::WriteFileBytes(path, qv::Bytes(pdf.begin(), pdf.end()));
    return path;
}

// The JSON text of a value of qpdf's JSON, for --update-from-json.
std::string JsonOf(const JsonValue& V)
{
    switch (V.kind) {
    case JsonValue::Null: return "null";
    case JsonValue::Bool: return V.boolean ? "true" : "false";
    case JsonValue::Number: {
        char buf[32];
        std::snprintf(buf, sizeof buf, "%.10g", V.number);
        return buf;
    }
    case JsonValue::String: return qvtool::JsonText(V.text);
    case JsonValue::Array: {
        std::string out = "[";
        for (const JsonValue& item : V.items)
            out += (out.size() > 1 ? "," : "") + JsonOf(item);
        return out + "]";
    }
    case JsonValue::Object: {
        std::string out = "{";
        for (const auto& [key, value] : V.members)
            out += (out.size() > 1 ? "," : "") + qvtool::JsonText(key) + ":" + JsonOf(value);
        return out + "}";
    }
    }
    return "null";
}

// A fill made by qpdf: the field's /V and each widget's /AS (in qpdf's order) set, nothing else.
bool QpdfSetStates(const std::string& From, const std::string& To, const std::string& Field, const std::string& V,
                   const std::vector<const char*>& AS)
{
    JsonValue form;
    if (!qvtest::QpdfAcroForm(From, form))
        return false;
    std::map<std::string, JsonValue> objects = qvtest::QpdfObjects(From);
    std::map<std::string, JsonValue*> changed;
    size_t i = 0;
    for (const JsonValue& field : form["fields"].items) {
        if (field["fullname"].text != Field)
            continue;
        if (i >= AS.size())
            return false;
        const std::string widget = "obj:" + field["annotation"]["object"].text;
        JsonValue& w = objects[widget];
        w.members["/AS"] = JsonValue{JsonValue::String, false, 0, AS[i++], {}, {}};
        changed[widget] = &w;
        // A widget without a name of its own is a kid: the value is its parent's.
        const std::string holder =
            w.members.count("/T") || !w.members.count("/Parent") ? widget : "obj:" + w.members["/Parent"].text;
        objects[holder].members["/V"] = JsonValue{JsonValue::String, false, 0, V, {}, {}};
        changed[holder] = &objects[holder];
    }
    if (i != AS.size())
        return false;
    std::string update = "{\"qpdf\":[{\"jsonversion\":2,\"pushedinheritedpageresources\":false,"
                         "\"calledgetallpages\":false,\"maxobjectid\":0},{";
    for (const auto& [key, value] : changed)
        update += (update.back() == '{' ? "" : ",") + qvtool::JsonText(key) + ":{\"value\":" + JsonOf(*value) + "}";
    update += "}]}";
    const std::string json = To + ".json";
    qvtest::WriteFileBytes(json, qv::Bytes(update.begin(), update.end()));
    return RunCommand("qpdf " + Q(From) + " " + Q(To) + " --update-from-json=" + Q(json) + " 2>/dev/null") == 0;
}

// Dark pixels inside each rectangle (PDF points, edges left out) of a page drawn at 72 dpi by
// pdftoppm or mutool.
std::vector<int> WidgetInk(const std::string& Tool, const std::string& Pdf, int Page,
                           const std::vector<std::vector<double>>& Rects)
{
    std::string info;
    RunCommand("pdfinfo -f " + std::to_string(Page) + " -l " + std::to_string(Page) + " -box " + Q(Pdf), &info);
    std::smatch m;
    static const std::regex box("CropBox:\\s+([-0-9.]+)\\s+([-0-9.]+)\\s+([-0-9.]+)\\s+([-0-9.]+)");
    if (!std::regex_search(info, m, box))
        return {};
    const double left = std::stod(m[1]), top = std::stod(m[4]);
    const std::string page = std::to_string(Page);
    std::string pgm;
    if (Tool == "mutool")
        RunCommand("mutool draw -q -r 72 -c gray -F pgm -o - " + Q(Pdf) + " " + page + " 2>/dev/null", &pgm);
    else
        RunCommand("pdftoppm -q -gray -r 72 -cropbox -f " + page + " -l " + page + " " + Q(Pdf), &pgm);
    static const std::regex header("^P5\\s+(\\d+)\\s+(\\d+)\\s+255\\s");
    if (!std::regex_search(pgm, m, header))
        return {};
    TGray g;
    g.W = std::stoi(m[1]);
    g.H = std::stoi(m[2]);
    g.Pixels = pgm.substr(size_t(m.length(0)));
    std::vector<int> ink;
    for (const auto& r : Rects)
        ink.push_back(g.Ink(std::min(r[0], r[2]) - left, top - std::max(r[1], r[3]), std::max(r[0], r[2]) - left,
                            top - std::min(r[1], r[3]), 1));
    return ink;
}

struct TButtonFill {
    const char* File;  // corpus file ("data:" a test fixture), or nullptr for the group made here
    const char* Field;
    const char* Value;
    bool Refused;                       // the driver lists it under "refused"
    const char* ExpectV;                // the field's /V after the fill, as qpdf shows it
    std::vector<const char*> ExpectAS;  // each widget's /AS, in qpdf's order
};

} // namespace

// Radio and check box fills switch the group: /V of the field and /AS of every widget agree with
// qpdf's view, pdftoppm and mutool draw the chosen widget and no other, each widget as they draw the
// same change made by qpdf, and a value that is no state of the field is refused and leaves it as
// it was.
TEST(PdfDocFields, RadioAndCheckFillsSwitchEveryWidgetOfTheirGroup)
{
    ASSERT_TRUE(qvtest::RequireTools({"qpdf", "pdftoppm", "pdfinfo", "mutool"}));
    const std::string dir = qvtest::MakeTempDir();
    const std::string doc = qvtest::ToolPath("pdfdoc", "QV_PDFDOC");
    const std::string group = MakeGroupFixture(dir);
    const std::vector<TButtonFill> fills = {
        {"qpdf-fields-two-pages.pdf", "r1", "3", false, "/3", {"/Off", "/Off", "/3"}},
        {"qpdf-fields-two-pages.pdf", "r3", "1", false, "/1", {"/1", "/Off", "/Off"}},
        {"qpdf-fields-two-pages.pdf", "checkbox1", "On", false, "/Yes", {"/Yes"}},
        {"qpdf-fields-two-pages.pdf", "checkbox1", "true", false, "/Yes", {"/Yes"}},
        {"qpdf-fields-two-pages.pdf", "checkbox2", "Off", false, "/Off", {"/Off"}},
        {"sample-libreoffice-form.pdf", "female", "2", false, "/2", {"/Off", "/2"}},
        {"sample-libreoffice-form.pdf", "gdpr", "1", false, "/Yes", {"/Yes"}},
        {nullptr, "g", "C", false, "/C", {"/Off", "/Off", "/C"}},
        {nullptr, "g", "b", false, "/B", {"/Off", "/B", "/Off"}},
        {nullptr, "cb", "on", false, "/Yes", {"/Yes", "/Yes"}},
        // A group switched off: the widget that was on goes off too.
        {"data:radio-on-m.pdf", "size", "Off", false, "/Off", {"/Off", "/Off", "/Off"}},
        // Refused: no such state; the field keeps what it had.
        {"qpdf-fields-two-pages.pdf", "checkbox3", "Maybe", true, "/Off", {"/Off"}},
        {"qpdf-fields-two-pages.pdf", "r2", "9", true, "/2", {"/Off", "/2", "/Off"}},
        {nullptr, "g", "On", true, "/Off", {"/Off", "/Off", "/Off"}},
    };
    int n = 0;
    for (const TButtonFill& f : fills) {
        const std::string file = f.File ? f.File : "";
        const std::string source = !f.File                      ? group
                                   : file.rfind("data:", 0) == 0 ? qvtest::DataFile(file.substr(5))
                                                                 : qvtest::CorpusFile("files/" + file);
        SCOPED_TRACE(std::string(f.File ? f.File : "group") + " " + f.Field + "=" + f.Value);
        const std::string out = dir + "/fill" + std::to_string(++n) + ".pdf";
        const JsonValue result =
            RunJson(Q(doc) + " fill " + Q(source) + " " + Q(out) + " " + Q(std::string(f.Field) + "=" + f.Value));
        ASSERT_TRUE(result["ok"].boolean);
        EXPECT_EQ(result[f.Refused ? "refused" : "filled"].items.size(), 1u);

        JsonValue form;
        ASSERT_TRUE(qvtest::QpdfAcroForm(out, form));
        const std::map<std::string, JsonValue> objects = qvtest::QpdfObjects(out);
        std::vector<std::string> states;
        std::vector<std::vector<double>> rects;
        int page = 1;
        for (const JsonValue& field : form["fields"].items)
            if (field["fullname"].text == f.Field) {
                EXPECT_EQ(field["value"].text, f.ExpectV);
                states.push_back(field["annotation"]["appearancestate"].text);
                page = int(field["pageposfrom1"].number);
                const JsonValue& r = objects.at("obj:" + field["annotation"]["object"].text)["/Rect"];
                rects.push_back({r[0].number, r[1].number, r[2].number, r[3].number});
            }
        ASSERT_EQ(states.size(), f.ExpectAS.size());
        for (size_t i = 0; i < states.size(); ++i)
            EXPECT_EQ(states[i], f.ExpectAS[i]) << "widget " << i;
        // The buttons' own appearances stay right, so readers are not asked to redraw them.
        JsonValue sourceForm;
        ASSERT_TRUE(qvtest::QpdfAcroForm(source, sourceForm));
        EXPECT_EQ(form["needappearances"].boolean, sourceForm["needappearances"].boolean);

        // The same change made by qpdf (/V and each /AS, nothing else) is drawn alike by both
        // renderers: our fill touches nothing else a reader draws from.
        const std::string peer = dir + "/peer" + std::to_string(n) + ".pdf";
        ASSERT_TRUE(QpdfSetStates(source, peer, f.Field, f.ExpectV, f.ExpectAS));
        JsonValue peerForm;
        ASSERT_TRUE(qvtest::QpdfAcroForm(peer, peerForm));
        size_t w = 0;
        for (const JsonValue& field : peerForm["fields"].items)
            if (field["fullname"].text == f.Field) {
                EXPECT_EQ(field["value"].text, f.ExpectV) << "qpdf's fill";
                EXPECT_EQ(field["annotation"]["appearancestate"].text, f.ExpectAS.at(w++)) << "qpdf's fill";
            }
        for (const char* tool : {"pdftoppm", "mutool"}) {
            SCOPED_TRACE(tool);
            const std::vector<int> ink = WidgetInk(tool, out, page, rects);
            ASSERT_EQ(ink.size(), rects.size());
            EXPECT_EQ(ink, WidgetInk(tool, peer, page, rects));
            // The widget that is on is drawn, and no other: its ink is more than each other's.
            // Poppler draws button appearances of its own when the file itself asks readers to
            // (/NeedAppearances): the LibreOffice form does, and its radios' /DA names no font, so
            // poppler draws them all as off, as it does qpdf's fill and the untouched original.
            if (std::string(tool) == "pdftoppm" && sourceForm["needappearances"].boolean)
                continue;
            for (size_t i = 0; i < ink.size(); ++i)
                for (size_t k = 0; k < ink.size(); ++k)
                    if (f.ExpectAS[i] != std::string("/Off") && f.ExpectAS[k] == std::string("/Off"))
                        EXPECT_GT(ink[i], ink[k] + 5) << "widget " << i << " against " << k;
        }
    }
}

// Button fills as merged forms and forms in other scripts need them: groups "a.g" and "b.g" share
// only their partial name, state names are written in UTF-8, or hold a "#" and two hex digits as
// bytes of their text (No#42, or "#ce#b1..." as one writer keeps UTF-8 escapes). qpdf reads what was
// written (each widget's /AS and the field's /V), pdfprobe reads the values back as given, and
// pdftoppm and mutool draw the states chosen, whether the file is saved whole or as an update (where
// every widget stays reachable from its field).
TEST(PdfDocFields, FillsReachTheirOwnGroupAndStatesNamedInUtf8)
{
    ASSERT_TRUE(qvtest::RequireTools({"qpdf", "pdftoppm", "pdfinfo", "mutool"}));
    const std::string dir = qvtest::MakeTempDir();
    const std::string doc = qvtest::ToolPath("pdfdoc", "QV_PDFDOC");
    const std::string probe = qvtest::ToolPath("pdfprobe", "QV_PDFPROBE");
    const std::string beta = "\xCE\xB2\xCE\xB7\xCF\x84\xCE\xB1", si = "S\xC3\xAD";
    struct TExpect {
        const char* Field;
        std::string Value;               // the field's /V as qpdf reads it, without its slash
        std::vector<std::string> States; // its widgets' /AS
    };
    struct TCase {
        const char* File;
        std::vector<std::string> Assignments;
        size_t Filled, Refused;
        std::vector<TExpect> Expect;
        std::vector<bool> On; // the radio's two widgets and the check box drawn on (same layout)
    };
    const std::string escapedAlpha = "#ce#b1#ce#bb#cf#86#ce#b1", escapedBeta = "#ce#b2#ce#b7#cf#84#ce#b1";
    const std::vector<TCase> cases = {
        {"radio-same-partial-name.pdf", {"a.g=y"}, 1, 0, {{"a.g", "y", {"Off", "y"}}, {"b.g", "x", {"x", "Off"}}}, {}},
        {"radio-utf8-states.pdf",
         {"g=" + beta, "c=" + si},
         2,
         0,
         {{"g", beta, {"Off", beta}}, {"c", si, {si}}},
         {false, true, true}},
        // Names no state has: refused, nothing changes.
        {"radio-utf8-states.pdf",
         {"g=\xCE\xB3\xCE\xAC\xCE\xBC\xCE\xBC\xCE\xB1", "c=Si"},
         0,
         2,
         {{"g", "Off", {"Off", "Off"}}, {"c", "Off", {"Off"}}},
         {false, false, false}},
        {"radio-state-number-sign-hex.pdf",
         {"g=No#42", "c=Yes#41"},
         2,
         0,
         {{"g", "No#42", {"Off", "No#42"}}, {"c", "Yes#41", {"Yes#41"}}},
         {false, true, true}},
        {"radio-escaped-text-states.pdf",
         {"g=" + escapedAlpha, "c=S#c3#ad"},
         2,
         0,
         {{"g", escapedAlpha, {escapedAlpha, "Off"}}, {"c", "S#c3#ad", {"S#c3#ad"}}},
         {true, false, true}},
        // The text the escapes stand for is no state of that form.
        {"radio-escaped-text-states.pdf", {"g=" + beta}, 0, 1, {{"g", "Off", {"Off", "Off"}}}, {false, false, false}},
    };
    const std::vector<std::vector<double>> rects = {{20, 60, 40, 80}, {80, 60, 100, 80}, {20, 20, 40, 40}};
    int n = 0;
    for (const bool incremental : {false, true}) {
        for (const TCase& c : cases) {
            SCOPED_TRACE(std::string(c.File) + " " + c.Assignments[0] + (incremental ? " incremental" : ""));
            const std::string out = dir + "/fill" + std::to_string(++n) + ".pdf";
            std::string command = Q(doc) + " fill " + (incremental ? "--incremental " : "") +
                                  Q(qvtest::DataFile(c.File)) + " " + Q(out);
            for (const std::string& a : c.Assignments)
                command += " " + Q(a);
            const JsonValue result = RunJson(command);
            ASSERT_TRUE(result["ok"].boolean);
            EXPECT_EQ(result["filled"].items.size(), c.Filled);
            EXPECT_EQ(result["refused"].items.size(), c.Refused);
            JsonValue form;
            ASSERT_TRUE(qvtest::QpdfAcroForm(out, form));
            EXPECT_EQ(qvtest::QpdfUnreachableWidgets(out), 0);
            const JsonValue probed = RunJson(Q(probe) + " --fields " + Q(out));
            for (const TExpect& e : c.Expect) {
                std::vector<std::string> states;
                for (const JsonValue& field : form["fields"].items)
                    if (field["fullname"].text == e.Field) {
                        EXPECT_EQ(field["value"].text, "/" + e.Value) << e.Field;
                        states.push_back(field["annotation"]["appearancestate"].text.substr(1));
                    }
                EXPECT_EQ(states, e.States) << e.Field;
                bool listed = false;
                for (const JsonValue& field : probed["fields"].items)
                    if (field["name"].text == e.Field) {
                        listed = true;
                        EXPECT_EQ(field["value"].text, e.Value) << e.Field;
                    }
                EXPECT_TRUE(listed) << e.Field;
            }
            if (c.On.empty())
                continue;
            for (const char* tool : {"pdftoppm", "mutool"}) {
                const std::vector<int> ink = WidgetInk(tool, out, 1, rects);
                ASSERT_EQ(ink.size(), c.On.size()) << tool;
                for (size_t i = 0; i < ink.size(); ++i) {
                    if (c.On[i])
                        EXPECT_GT(ink[i], 100) << tool << " widget " << i;
                    else
                        EXPECT_LT(ink[i], 20) << tool << " widget " << i;
                }
            }
        }
    }
}

// A text field whose page keeps /Annots in an array object of its own, filled by the driver and
// saved as an update: the page shows the value to pdftotext, pdftoppm and mutool, qpdf and
// pdfprobe read it, and no widget is left out of the form.
TEST(PdfDocFields, IncrementalFillShowsThroughThePagesOwnAnnotsArray)
{
    ASSERT_TRUE(qvtest::RequireTools({"qpdf", "pdftotext", "pdftoppm", "mutool"}));
    const std::string in = qvtest::DataFile("fill-annots-indirect.pdf");
    const std::string out = qvtest::MakeTempDir() + "/filled.pdf";
    const JsonValue result = RunJson(Q(qvtest::ToolPath("pdfdoc", "QV_PDFDOC")) + " fill --incremental " + Q(in) + " " +
                                     Q(out) + " " + Q("Name=Ada Lovelace"));
    ASSERT_TRUE(result["ok"].boolean);
    // An update: the file as it was, then the new section.
    const qv::Bytes before = qvtest::ReadFileBytes(in), after = qvtest::ReadFileBytes(out);
    ASSERT_GT(after.size(), before.size());
    EXPECT_TRUE(std::equal(before.begin(), before.end(), after.begin()));
    EXPECT_EQ(qvtest::QpdfUnreachableWidgets(out), 0);
    JsonValue form;
    ASSERT_TRUE(qvtest::QpdfAcroForm(out, form));
    ASSERT_EQ(form["fields"].items.size(), 1u);
    EXPECT_EQ(form["fields"].items[0]["value"].text, "u:Ada Lovelace");
    qvtest::ExpectPeersShow(out, 1, {20, 40, 280, 60}, "Ada Lovelace");
    const JsonValue probed = RunJson(Q(qvtest::ToolPath("pdfprobe", "QV_PDFPROBE")) + " --fields " + Q(out));
    ASSERT_EQ(probed["fields"].items.size(), 1u);
    EXPECT_EQ(probed["fields"].items[0]["value"].text, "Ada Lovelace");
}

namespace {

// What pdftotext reads on every page of Pdf.
std::string PdfText(const std::string& Pdf)
{
    std::string text;
    RunCommand("pdftotext -q " + Q(Pdf) + " - 2>/dev/null", &text);
    return text;
}

bool AsksForRedraw(const std::string& Pdf)
{
    JsonValue form;
    return qvtest::QpdfAcroForm(Pdf, form) && form["needappearances"].boolean;
}

const char* const kAlef = "\xD7\x90";
const char* const kBet = "\xD7\x91";
const char* const kGimel = "\xD7\x92";
const char* const kDalet = "\xD7\x93";
const char* const kHe = "\xD7\x94";
const char* const kVav = "\xD7\x95";

struct TFixtureFill {
    const char* File;
    std::string Assignment;
    std::vector<std::vector<double>> Rects;  // widget rectangles (PDF points) on page 1
    bool Ink;                                // each rectangle shows something, else nothing
    std::vector<std::string> Read;           // what pdftotext reads in the flattened file
    std::vector<std::string> NotRead;        // and what it does not
};

} // namespace

// Fills of forms as their writers leave them: a field cleared under an appearance of its old
// value, a field whose widgets carry old values of their own, a /DA size of 6.5 points and a comb
// given more letters than it has cells. pdftoppm and mutool draw what each fill asks for as the
// filled file stands, the form does not ask them to redraw, and the flattened page reads it.
TEST(PdfDocFields, FillsShowWhatTheyAskForWithoutAskingReadersToRedraw)
{
    ASSERT_TRUE(qvtest::RequireTools({"qpdf", "pdftoppm", "pdftotext", "pdfinfo", "mutool"}));
    const std::string dir = qvtest::MakeTempDir();
    const std::string doc = qvtest::ToolPath("pdfdoc", "QV_PDFDOC");
    const std::vector<double> comb = {50, 100, 250, 130};
    const std::vector<TFixtureFill> fills = {
        // The old appearance's "1 2 3" reads "123" (narrow blanks).
        {"field-stale-appearance.pdf", "text1=", {{50, 100, 250, 130}}, false, {}, {"1", "2", "3"}},
        {"field-kids-own-value.pdf", "text=Quokka", {{50, 120, 250, 150}, {50, 60, 250, 90}}, true, {"Quokka"}, {}},
        {"field-fractional-size.pdf", "small=Quokka", {{50, 100, 250, 130}}, true, {"Quokka"}, {}},
        {"comb-rtl-maxlen.pdf", "C=ABCDEF", {comb}, true, {"A", "B", "C", "D"}, {"E", "F"}},
        {"comb-rtl-maxlen.pdf",
         std::string("C=") + kAlef + kBet + kGimel + kDalet + kHe + kVav,
         {comb},
         true,
         {kAlef, kBet, kGimel, kDalet},
         {kHe, kVav}},
    };
    int n = 0;
    for (const TFixtureFill& f : fills) {
        SCOPED_TRACE(std::string(f.File) + " " + f.Assignment);
        const std::string source = qvtest::DataFile(f.File);
        const std::string filled = dir + "/filled" + std::to_string(++n) + ".pdf";
        const std::string flat = dir + "/flat" + std::to_string(n) + ".pdf";
        const JsonValue result = RunJson(Q(doc) + " fill " + Q(source) + " " + Q(filled) + " " + Q(f.Assignment));
        ASSERT_TRUE(result["ok"].boolean);
        EXPECT_EQ(result["filled"].items.size(), 1u);
        EXPECT_FALSE(AsksForRedraw(filled));
        for (const char* tool : {"pdftoppm", "mutool"}) {
            SCOPED_TRACE(tool);
            const std::vector<int> ink = WidgetInk(tool, filled, 1, f.Rects);
            ASSERT_EQ(ink.size(), f.Rects.size());
            for (size_t i = 0; i < ink.size(); ++i)
                if (f.Ink)
                    EXPECT_GT(ink[i], 10) << "widget " << i;
                else
                    EXPECT_EQ(ink[i], 0) << "widget " << i;
        }
        ASSERT_TRUE(RunJson(Q(doc) + " flatten " + Q(filled) + " " + Q(flat))["ok"].boolean);
        const std::string text = PdfText(flat);
        for (const std::string& s : f.Read)
            EXPECT_NE(text.find(s), std::string::npos) << s << " in\n" << text;
        for (const std::string& s : f.NotRead)
            EXPECT_EQ(text.find(s), std::string::npos) << s << " in\n" << text;
        const std::vector<TWord> words = Words(flat, 1);
        const std::string file = f.File;
        if (file == "field-kids-own-value.pdf")
            EXPECT_EQ(std::count_if(words.begin(), words.end(), [](const TWord& W) { return W.Text == "Quokka"; }), 2);
        if (file == "field-fractional-size.pdf") {
            // Helvetica's "Quokka" is 3.446 em wide: 22.4 points at 6.5, 20.7 at 6.
            ASSERT_EQ(words.size(), 1u);
            EXPECT_NEAR(words[0].R - words[0].L, 3.446 * 6.5, 0.4);
        }
        if (file == "comb-rtl-maxlen.pdf") {
            // One letter a cell, the first read in the first cell of its direction: Latin from the
            // left, Hebrew from the right.
            const bool hebrew = f.Read[0] == kAlef;
            std::vector<double> x;
            for (const std::string& s : f.Read)
                for (const TWord& w : words)
                    if (w.Text.find(s) != std::string::npos && w.R - w.L < 20)
                        x.push_back((w.L + w.R) / 2);
            ASSERT_EQ(x.size(), 4u) << text;
            for (size_t i = 0; i < 4; ++i)
                EXPECT_NEAR(x[i], comb[0] + 50 * (hebrew ? 3.5 - double(i) : 0.5 + double(i)), 6) << f.Read[i];
        }
    }
}

// Real forms filled with Latin, Greek and Hebrew: pdftoppm and mutool draw each value as the
// filled file stands, and the fill never asks readers to redraw a form that did not ask before.
TEST(PdfDocFields, CorpusFormsFilledInThreeScriptsShowTheirValues)
{
    ASSERT_TRUE(qvtest::RequireCorpus());
    ASSERT_TRUE(qvtest::RequireTools({"qpdf", "pdftoppm", "pdfinfo", "mutool"}));
    const std::string dir = qvtest::MakeTempDir();
    const std::string doc = qvtest::ToolPath("pdfdoc", "QV_PDFDOC");
    const std::vector<std::string> values = {"Quokka", "Καλημέρα", "שלום עולם"};
    int n = 0;
    for (const char* file : {"qpdf-fields-two-pages.pdf", "pdfjs-prefilled_f1040.pdf", "sample-libreoffice-form.pdf",
                             "pdfjs-annotation-tx.pdf"}) {
        SCOPED_TRACE(file);
        const std::string source = qvtest::CorpusFile(std::string("files/") + file);
        JsonValue form;
        ASSERT_TRUE(qvtest::QpdfAcroForm(source, form));
        const std::map<std::string, JsonValue> objects = qvtest::QpdfObjects(source);
        // The first single-line text field at least 10 points high and 60 wide.
        std::string name;
        int page = 1;
        std::vector<double> rect;
        for (const JsonValue& field : form["fields"].items) {
            auto it = objects.find("obj:" + field["annotation"]["object"].text);
            if (!name.empty() || field["fieldtype"].text != "/Tx" || (int(field["fieldflags"].number) & 4096) ||
                it == objects.end() || it->second["/Rect"].items.size() != 4)
                continue;
            const JsonValue& r = it->second["/Rect"];
            if (std::abs(r[3].number - r[1].number) >= 10 && std::abs(r[2].number - r[0].number) >= 60) {
                name = field["fullname"].text;
                page = int(field["pageposfrom1"].number);
                rect = {r[0].number, r[1].number, r[2].number, r[3].number};
            }
        }
        ASSERT_FALSE(name.empty());
        const bool asked = form["needappearances"].boolean;
        for (const std::string& value : values) {
            SCOPED_TRACE(value);
            const std::string filled = dir + "/filled" + std::to_string(++n) + ".pdf";
            const JsonValue result = RunJson(Q(doc) + " fill " + Q(source) + " " + Q(filled) + " " + Q(name + "=" + value));
            ASSERT_TRUE(result["ok"].boolean);
            ASSERT_EQ(result["filled"].items.size(), 1u);
            if (!asked)
                EXPECT_FALSE(AsksForRedraw(filled));
            JsonValue after;
            ASSERT_TRUE(qvtest::QpdfAcroForm(filled, after));
            for (const JsonValue& field : after["fields"].items)
                if (field["fullname"].text == name)
                    EXPECT_EQ(field["value"].text, "u:" + value);
            for (const char* tool : {"pdftoppm", "mutool"}) {
                SCOPED_TRACE(tool);
                const std::vector<int> ink = WidgetInk(tool, filled, page, {rect});
                ASSERT_EQ(ink.size(), 1u);
                EXPECT_GT(ink[0], 15);
            }
            // mutool reads every letter of the value on the page.
            std::string text;
            RunCommand("mutool draw -q -F txt -o - " + Q(filled) + " " + std::to_string(page) + " 2>/dev/null", &text);
            for (size_t i = 0; i < value.size();) {
                const uint8_t lead = uint8_t(value[i]);
                const size_t units = lead < 0x80 ? 1 : lead < 0xE0 ? 2 : lead < 0xF0 ? 3 : 4;
                const std::string letter = value.substr(i, units);
                i += units;
                if (letter != " ")
                    EXPECT_NE(text.find(letter), std::string::npos) << letter << " in\n" << text;
            }
        }
    }
}

namespace {

std::vector<std::string> PageLines(const std::string& Pdf)
{
    std::string text;
    RunCommand("pdftotext -q -raw -f 1 -l 1 " + Q(Pdf) + " -", &text);
    std::vector<std::string> lines;
    std::string line;
    for (char c : text + "\n")
        if (c == '\n' || c == '\f') {
            if (!line.empty())
                lines.push_back(line);
            line.clear();
        } else
            line += c;
    return lines;
}

bool HasWord(const std::vector<std::string>& Lines, const std::string& Word)
{
    for (const std::string& line : Lines) {
        std::string word;
        for (char c : line + " ")
            if (c == ' ') {
                if (word == Word)
                    return true;
                word.clear();
            } else
                word += c;
    }
    return false;
}

struct TValueFill {
    const char* File;               // a test fixture
    std::vector<std::string> Fills; // NAME=VALUE, one pdfdoc fill each, in order
    const char* Field;
    bool Refused;                   // the last fill lists it under "refused" and leaves the file's page as it was
    std::string V, I;               // the field's /V and /I after it (QpdfEntryText), unless refused
    std::vector<std::string> Shown, NotShown; // words of the page as pdftotext reads it
    std::string Cut;                // the last fill's "cut" as JSON, "" for none
    bool Withheld = false;          // the last fill names the field under "withheld"
};

} // namespace

// Values the field takes are stored as they are shown: an editable combo keeps typed text, a combo
// of [export display] pairs stores the export value and shows the display text whichever was given,
// an empty value clears a choice, a value that is no option of a closed choice is refused and
// changes nothing, a list of two choices shows its options on their lines with the chosen ones
// marked, a password is shown masked and never written, a value longer than /MaxLen is cut to it.
// Each saved whole and as an update, read back by qpdf (/V, /I), pdftotext and pdftoppm.
TEST(PdfDocFields, ChoicesPasswordsAndMaxLenStoreWhatTheyShow)
{
    ASSERT_TRUE(qvtest::RequireTools({"qpdf", "pdftotext", "pdftoppm"}));
    const std::string dir = qvtest::MakeTempDir();
    const std::string doc = qvtest::ToolPath("pdfdoc", "QV_PDFDOC");
    const std::vector<TValueFill> fills = {
        {"combo-editable.pdf", {"city=Faro"}, "city", false, "Faro", "<none>", {"Faro"}, {}},
        {"combo-export-pairs.pdf", {"country=fr"}, "country", false, "fr", "1", {"France"}, {"fr"}},
        {"combo-export-pairs.pdf", {"country=France"}, "country", false, "fr", "1", {"France"}, {"fr"}},
        {"combo-export-pairs.pdf", {"country=Portugal", "country="}, "country", false, "<none>", "<none>", {},
         {"Portugal", "pt"}},
        {"combo-export-pairs.pdf", {"country=Spain"}, "country", true, "", "", {}, {"Spain"}},
        {"list-multiselect.pdf", {"langs=French\nGreek"}, "langs", false, "French|Greek", "1|3",
         {"English", "French", "German", "Greek"}, {}},
        {"list-multiselect.pdf", {"langs=French\nKlingon"}, "langs", true, "", "", {}, {"Klingon"}},
        {"password-field.pdf", {"pin=S3cret99"}, "pin", false, "<none>", "<none>", {"********"}, {"S3cret99"}, "", true},
        {"maxlen-over.pdf", {"code=ABCDEF"}, "code", false, "ABC", "<none>", {"ABC"}, {"ABCDEF", "ABCD"},
         "[{\"field\":\"code\",\"maxlen\":3}]"},
        {"maxlen-over.pdf", {"zip=1234567"}, "zip", false, "12345", "<none>", {"5"}, {"6", "7", "1234567"},
         "[{\"field\":\"zip\",\"maxlen\":5}]"},
    };
    int n = 0;
    for (const TValueFill& f : fills)
        for (const bool incremental : {false, true}) {
            SCOPED_TRACE(std::string(f.File) + " " + f.Fills.back() + (incremental ? " incremental" : " full"));
            const std::string source = qvtest::DataFile(f.File);
            std::string in = source, out;
            JsonValue result;
            for (const std::string& fill : f.Fills) {
                out = dir + "/fill" + std::to_string(++n) + ".pdf";
                result = RunJson(Q(doc) + " fill " + (incremental ? "--incremental " : "") + Q(in) + " " + Q(out) +
                                 " " + Q(fill));
                ASSERT_TRUE(result["ok"].boolean) << result["error"].text;
                in = out;
            }
            ASSERT_EQ(result[f.Refused ? "refused" : "filled"].items.size(), 1u);
            EXPECT_EQ(result[f.Refused ? "filled" : "refused"].items.size(), 0u);
            std::string check;
            EXPECT_EQ(RunCommand("qpdf --check " + Q(out) + " 2>&1", &check), 0) << check;
            const std::vector<std::string> lines = PageLines(out);
            if (f.Refused) {
                // Nothing the field stores or shows changed.
                EXPECT_EQ(qvtest::QpdfValueAndIndex(out, f.Field), qvtest::QpdfValueAndIndex(source, f.Field));
                EXPECT_EQ(lines, PageLines(source));
            } else {
                EXPECT_EQ(qvtest::QpdfValueAndIndex(out, f.Field), std::make_pair(f.V, f.I));
                for (const std::string& word : f.Shown)
                    EXPECT_TRUE(HasWord(lines, word)) << word;
            }
            for (const std::string& word : f.NotShown)
                EXPECT_FALSE(HasWord(lines, word)) << word;
            std::string cut;
            for (const JsonValue& c : result["cut"].items)
                cut += std::string(cut.empty() ? "" : ",") + "{\"field\":\"" + c["field"].text +
                       "\",\"maxlen\":" + std::to_string(int(c["maxlen"].number)) + "}";
            EXPECT_EQ(cut.empty() ? "" : "[" + cut + "]", f.Cut);
            EXPECT_EQ(result["withheld"].items.size(), f.Withheld ? 1u : 0u);
            if (f.Withheld) {
                // The secret is nowhere in the file, in any of its revisions, whatever its encoding.
                std::string whole;
                RunCommand("qpdf --qdf --object-streams=disable " + Q(out) + " - 2>/dev/null; cat " + Q(out), &whole);
                EXPECT_EQ(whole.find("S3cret99"), std::string::npos);
                EXPECT_EQ(whole.find("0053003300630072"), std::string::npos);
            }
        }
}

// Two chosen items of a list: each option on a line of its own, the chosen ones on a coloured band
// (pdftoppm's pixels beside the text), the others on white.
TEST(PdfDocFields, ListOfTwoChoicesMarksThemOnTheirOwnLines)
{
    ASSERT_TRUE(qvtest::RequireTools({"pdftotext", "pdftoppm"}));
    const std::string dir = qvtest::MakeTempDir();
    const std::string doc = qvtest::ToolPath("pdfdoc", "QV_PDFDOC");
    const std::string out = dir + "/list.pdf";
    const JsonValue result = RunJson(Q(doc) + " fill " + Q(qvtest::DataFile("list-multiselect.pdf")) + " " + Q(out) +
                                     " " + Q("langs=French\nGreek"));
    ASSERT_TRUE(result["ok"].boolean);
    // One option a line, in order.
    std::vector<std::string> options;
    for (const std::string& line : PageLines(out))
        options.push_back(line);
    ASSERT_EQ(options, (std::vector<std::string>{"English", "French", "German", "Greek"}));
    // The field is [20 20 220 100] on a page 120 high: the lines from 25 points under the top, 12
    // apart. A pixel right of the words, in the middle of each line.
    const TGray page = Render(out, 1);
    ASSERT_EQ(page.H, 120);
    const std::vector<bool> chosen = {false, true, false, true};
    for (size_t i = 0; i < chosen.size(); ++i) {
        const size_t y = size_t(31 + 12 * i), x = 180;
        const int gray = uint8_t(page.Pixels[y * size_t(page.W) + x]);
        if (chosen[i])
            EXPECT_LT(gray, 230) << options[i];
        else
            EXPECT_GT(gray, 250) << options[i];
    }
}

namespace {

// qpdf's fields of a file: full name to value (a text string as UTF-8, other strings' and
// names' bytes).
std::map<std::string, std::string> QpdfValues(const std::string& File)
{
    std::map<std::string, std::string> out;
    JsonValue form;
    if (qvtest::QpdfAcroForm(File, form))
        for (const JsonValue& f : form["fields"].items) {
            const std::string& v = f["value"].text;
            out[f["fullname"].text] = v.rfind("u:", 0) == 0   ? v.substr(2)
                                      : v.rfind("b:", 0) == 0 ? qvtest::QpdfStringBytes(v)
                                                              : qvtest::QpdfNameBytes(v);
        }
    return out;
}

// field-add reads its command line as UTF-8, as fill does: names, values and items outside
// Windows-1252 are stored as given (qpdf reads them so), and fill then takes the new fields'
// names and states. Radio states are names in the ANSI code page when it holds them.
TEST(PdfDocFields, FieldAddTakesUtf8)
{
    ASSERT_TRUE(qvtest::RequireTool("qpdf"));
    const std::string pdfdoc = Q(qvtest::ToolPath("pdfdoc", "QV_PDFDOC")), dir = qvtest::MakeTempDir();
    std::string in = qvtest::DataFile("field-add-utf8.pdf");
    const char* adds[] = {"--kind text --name Ωname --value 'Ωmega ä' --rect 20,20,200,40",
                          "--kind radio --name γ --items 'Ωa,äb' --value äb --rect 20,60,40,80",
                          "--kind combo --name κ --items 'Ωa,äb' --value Ωa --rect 220,20,380,40",
                          "--kind list --name λ --items 'Ψ,ä' --value Ψ --rect 220,60,380,120"};
    for (size_t i = 0; i < std::size(adds); ++i) {
        const std::string out = dir + "/add" + std::to_string(i) + ".pdf";
        const JsonValue r = RunJson(pdfdoc + " field-add " + Q(in) + " " + Q(out) + " --page 1 " + adds[i]);
        ASSERT_TRUE(r["ok"].boolean) << r["error"].text;
        in = out;
    }
    const std::map<std::string, std::string> added = {
        {"Name", "old"}, {"Ωname", "Ωmega ä"}, {"γ", "\xE4" "b"}, {"κ", "Ωa"}, {"λ", "Ψ"}};
    EXPECT_EQ(QpdfValues(in), added);
    const std::string filled = dir + "/filled.pdf";
    const JsonValue r = RunJson(pdfdoc + " fill " + Q(in) + " " + Q(filled) + " γ=Ωa Ωname=Ψ");
    ASSERT_TRUE(r["ok"].boolean) << r["error"].text;
    EXPECT_EQ(r["filled"].items.size(), 2u);
    EXPECT_TRUE(r["refused"].items.empty());
    const std::map<std::string, std::string> after = {
        {"Name", "old"}, {"Ωname", "Ψ"}, {"γ", "Ωa"}, {"κ", "Ωa"}, {"λ", "Ψ"}};
    EXPECT_EQ(QpdfValues(filled), after);
}

// Kids with names of their own under a field that gives them its type are the fields: pdfprobe
// lists them under their qualified names with their own values, as qpdf does, and fill takes
// those names; the parent is no field.
TEST(PdfDocFields, NamedKidsAreListedAndFilledByTheirNames)
{
    ASSERT_TRUE(qvtest::RequireTool("qpdf"));
    const std::string in = qvtest::DataFile("inherited-ft.pdf"), out = qvtest::MakeTempDir() + "/filled.pdf";
    auto probe = [](const std::string& File) {
        std::map<std::string, std::string> fields;
        const JsonValue r = RunJson(Q(qvtest::ToolPath("pdfprobe", "QV_PDFPROBE")) + " --fields " + Q(File));
        for (const JsonValue& f : r["fields"].items) {
            EXPECT_EQ(f["kind"].text, "text") << f["name"].text;
            fields[f["name"].text] = f["value"].text;
        }
        return fields;
    };
    const std::map<std::string, std::string> before = {{"group.b", "left"}, {"group.c", "right"}};
    EXPECT_EQ(probe(in), before);
    EXPECT_EQ(QpdfValues(in), before);
    const JsonValue r =
        RunJson(Q(qvtest::ToolPath("pdfdoc", "QV_PDFDOC")) + " fill " + Q(in) + " " + Q(out) + " group.b=X group.c=Y group=Z");
    ASSERT_TRUE(r["ok"].boolean) << r["error"].text;
    EXPECT_EQ(r["filled"].items.size(), 2u);
    ASSERT_EQ(r["missing"].items.size(), 1u);
    EXPECT_EQ(r["missing"][0].text, "group");
    const std::map<std::string, std::string> after = {{"group.b", "X"}, {"group.c", "Y"}};
    EXPECT_EQ(probe(out), after);
    EXPECT_EQ(QpdfValues(out), after);
}

} // namespace
