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

// A copy that makes viewers draw the streams the file holds instead of their own.
void CopyWithoutNeedAppearances(const std::string& From, const std::string& To)
{
    qv::TqvPDDocument doc;
    doc.LoadDocument(From);
    auto* form = dynamic_cast<qv::TqvPDDictionary*>(doc.GetCatalog()->GetAcroFormField());
    ASSERT_NE(form, nullptr);
    form->Remove("NeedAppearances");
    form->SetIsChanged(true);
    qv::TqvPDSaveFlags flags;
    flags.Full = true;
    doc.SaveDocument(To, flags);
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
    CopyWithoutNeedAppearances(current, plain);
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
    };
    for (const TFill& f : fills) {
        SCOPED_TRACE(f.File);
        const std::string source = qvtest::CorpusFile(std::string("files/") + f.File);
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
        CopyWithoutNeedAppearances(filled, plain);

        // The page the field is on and its height (media box, as pdftotext measures).
        JsonValue filledForm;
        ASSERT_TRUE(qvtest::QpdfAcroForm(plain, filledForm));
        int page = 1;
        for (const JsonValue& field : filledForm["fields"].items)
            if (field["fullname"].text == name)
                page = int(field["pageposfrom1"].number);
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
