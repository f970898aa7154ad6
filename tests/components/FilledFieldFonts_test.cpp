// Values in scripts the field's /DA font cannot show, set through the document component (field
// records, field wrappers, value lines) or the facade and saved without flattening, fully or
// incrementally: pdftoppm, mutool and our renderer draw them in their fields without a font
// error and pdftotext reads them, so the composite fonts they are shaped into are saved whole.
#include <gtest/gtest.h>

#include <QImage>

#include <map>
#include <string>
#include <vector>

#include "components/qvPDFDoc.h"
#include "core/PDDocument.h"
#include "graphics/PDPage.h"
#include "platform/base/AnsiCodePage.h"
#include "support/FormSupport.h"
#include "support/RenderSupport.h"
#include "support/TestSupport.h"
#include "support/WriterSupport.h"

using namespace qv;
using namespace qvtest;

namespace {

const std::string kGreek = "Καλημέρα";
const std::string kJapanese = "日本語";

// A text field of a file, where it is drawn (PDF points; both files' crop boxes start at 0 0).
struct TFieldAt {
    std::string File;
    std::string Name;
    int Page = 1;
    std::vector<double> Rect;
};

TFieldAt HelveticaField() { return {DataFile("text-field-helv.pdf"), "Name", 1, {20, 40, 280, 60}}; }

TFieldAt CorpusField()
{
    TFieldAt f{CorpusFile("files/qpdf-fields-two-pages.pdf"), "text", 2, {}};
    // The widget of "text", as qpdf reads it.
    const std::map<std::string, JsonValue> objects = QpdfObjects(f.File);
    const auto widget = objects.find("obj:6 0 R");
    if (widget == objects.end())
        return f;
    for (const JsonValue& r : widget->second["/Rect"].items)
        f.Rect.push_back(r.number);
    return f;
}

// The page as our raster device draws it, annotations as on screen, at 72 dpi.
TRaster OurRender(const std::string& Pdf, int Page)
{
    TqvPDDocument doc;
    doc.LoadDocument(Pdf);
    const QImage image = PlayRecord(RecordPage(doc.GetPage(Page), 72, 0, true, TAnnots::Screen));
    TRaster r;
    if (image.isNull())
        return r;
    r.Width = image.width();
    r.Height = image.height();
    for (int y = 0; y < r.Height; ++y)
        for (int x = 0; x < r.Width; ++x) {
            const QRgb p = image.pixel(x, y);
            r.Pixels.insert(r.Pixels.end(), {uint8_t(qRed(p)), uint8_t(qGreen(p)), uint8_t(qBlue(p))});
        }
    return r;
}

// The value in its field as pdftotext, pdftoppm, mutool and our renderer see the saved file;
// answers the ink each renderer draws there (pdftoppm, mutool, ours), for comparisons.
std::vector<int> ExpectShown(const std::string& Pdf, const TFieldAt& F, const std::string& Value)
{
    std::vector<int> inks = ExpectPeersShow(Pdf, F.Page, F.Rect, Value);
    inks.push_back(InkIn(OurRender(Pdf, F.Page), F.Rect, 3));
    EXPECT_GT(inks.back(), 15) << "ours";
    return inks;
}

struct TSave {
    bool Incremental;
    bool AutoReload;
};

} // namespace

// GetFormField(name)->SetFieldValue, then SaveToFile full and incremental (with and without
// the reload), on a one-field form under Helvetica and on a real form, in Greek and Japanese.
TEST(FilledFieldFonts, FieldRecordValuesAreSavedWithWholeFonts)
{
    ASSERT_TRUE(RequireTools({"pdftoppm", "pdftotext", "mutool", "qpdf"}));
    QV_REQUIRE_CORPUS();
    const std::string dir = MakeTempDir();
    int n = 0;
    for (const TFieldAt& field : {HelveticaField(), CorpusField()}) {
        ASSERT_EQ(field.Rect.size(), 4u) << field.File;
        for (const std::string& value : {kGreek, kJapanese})
            for (const TSave save : {TSave{false, false}, TSave{true, true}, TSave{false, true}, TSave{true, false}}) {
                // Each value is saved both ways; each way is saved with and without the reload.
                if ((value == kJapanese) != (save.Incremental == save.AutoReload))
                    continue;
                SCOPED_TRACE(field.File + " " + value + (save.Incremental ? " incremental" : " full") +
                             (save.AutoReload ? ", reloaded" : ""));
                const std::string out = dir + "/record" + std::to_string(++n) + ".pdf";
                TqvPDFDocument doc;
                ASSERT_TRUE(doc.LoadFromFile(field.File));
                auto record = doc.GetFormField(field.Name);
                ASSERT_NE(record, nullptr);
                record->SetFieldValue(Utf8ToWide(value));
                doc.SaveToFile(out, save.Incremental, save.AutoReload);
                std::string check;
                EXPECT_TRUE(QpdfCheckClean(out, "", &check)) << check;
                ExpectShown(out, field, value);
                if (save.AutoReload) {
                    // The reloaded document reads the value it saved.
                    auto again = doc.GetFormField(field.Name);
                    ASSERT_NE(again, nullptr);
                    EXPECT_EQ(again->GetFieldValue(), Utf8ToWide(value));
                }
            }
    }
}

// A symbol after letters takes an installed face that has it, whatever script the letters are
// in: GetFormField(name)->SetFieldValue, saved full and incrementally, and every renderer draws
// the symbols' ink beside the letters' (the letters alone are the measure).
TEST(FilledFieldFonts, SymbolsAfterLettersAreSavedInFacesThatHaveThem)
{
    ASSERT_TRUE(RequireTools({"pdftoppm", "pdftotext", "mutool"}));
    const std::string dir = MakeTempDir();
    const TFieldAt field = HelveticaField();
    auto fill = [&](const std::string& Value, const std::string& Out, bool Incremental) {
        TqvPDFDocument doc;
        ASSERT_TRUE(doc.LoadFromFile(field.File));
        auto record = doc.GetFormField(field.Name);
        ASSERT_NE(record, nullptr);
        ASSERT_TRUE(record->SetFieldValue(Utf8ToWide(Value)));
        doc.SaveToFile(Out, Incremental, false);
    };
    struct TSymbols {
        std::string Letters, Symbols;
    };
    int n = 0;
    for (const TSymbols& c : {TSymbols{"OK", " \U0001F44D \U0001D11E"}, TSymbols{"Ωω", " \U0001F44D"}, TSymbols{"Hi", " \U0001D11E"}}) {
        const std::string letters = dir + "/letters" + std::to_string(++n) + ".pdf";
        fill(c.Letters, letters, false);
        std::vector<int> bare;
        {
            SCOPED_TRACE(c.Letters + " alone");
            bare = ExpectShown(letters, field, c.Letters);
        }
        for (const bool incremental : {false, true}) {
            const std::string value = c.Letters + c.Symbols;
            SCOPED_TRACE(value + (incremental ? " incremental" : " full"));
            const std::string out = dir + "/symbols" + std::to_string(n) + (incremental ? "i" : "f") + ".pdf";
            fill(value, out, incremental);
            const std::vector<int> inks = ExpectShown(out, field, value);
            ASSERT_EQ(inks.size(), bare.size());
            for (size_t r = 0; r < inks.size(); ++r)
                EXPECT_GT(inks[r], bare[r] + 15) << "renderer " << r << " (pdftoppm, mutool, ours)";
        }
    }
}

// The other roads to a value: the field wrapper, value lines, and the facade's SetFormValue with
// its own save.
TEST(FilledFieldFonts, EveryRoadToAValueSavesWholeFonts)
{
    ASSERT_TRUE(RequireTools({"pdftoppm", "pdftotext", "mutool"}));
    const std::string dir = MakeTempDir();
    const TFieldAt field = HelveticaField();
    const WideString value = Utf8ToWide(kGreek);
    {
        SCOPED_TRACE("field wrapper");
        TqvPDFDocument doc;
        ASSERT_TRUE(doc.LoadFromFile(field.File));
        auto wrapper = doc.GetPDFFormField(field.Name);
        ASSERT_NE(wrapper, nullptr);
        wrapper->SetValue(value);
        doc.SaveToFile(dir + "/wrapper.pdf", true, false);
        ExpectShown(dir + "/wrapper.pdf", field, kGreek);
    }
    {
        SCOPED_TRACE("value lines");
        TqvPDFDocument doc;
        ASSERT_TRUE(doc.LoadFromFile(field.File));
        doc.SetFormFields({Utf8ToWide(field.Name + "=" + kGreek)});
        doc.SaveToFile(dir + "/lines.pdf", false, false);
        ExpectShown(dir + "/lines.pdf", field, kGreek);
    }
    for (const bool incremental : {false, true}) {
        SCOPED_TRACE(incremental ? "facade, incremental" : "facade, full");
        TqvPDDocument doc;
        doc.LoadDocument(field.File);
        doc.SetFormValue(field.Name, value);
        TqvPDSaveFlags flags;
        flags.Incremental = incremental;
        flags.Full = !incremental;
        const std::string out = dir + (incremental ? "/facade-incremental.pdf" : "/facade-full.pdf");
        doc.SaveDocument(out, flags);
        ExpectShown(out, field, kGreek);
    }
}

// A value drawn once (its appearance made and shaped) and then changed before the save is saved
// with the glyphs of the final value: drawn as a file filled with the final value alone.
TEST(FilledFieldFonts, ValueChangedAfterItWasDrawnIsSavedWithItsOwnGlyphs)
{
    ASSERT_TRUE(RequireTools({"pdftoppm", "pdftotext", "mutool"}));
    const std::string dir = MakeTempDir();
    const TFieldAt field = HelveticaField();
    const std::string final = "Ωραία ζωή";
    auto fill = [&](const std::string& Out, bool DrawFirst) {
        TqvPDFDocument doc;
        ASSERT_TRUE(doc.LoadFromFile(field.File));
        auto record = doc.GetFormField(field.Name);
        ASSERT_NE(record, nullptr);
        if (DrawFirst) {
            record->SetFieldValue(Utf8ToWide(kGreek));
            ASSERT_FALSE(RecordPage(doc.GetPDDocument()->GetPage(field.Page), 72, 0, true, TAnnots::Screen).empty());
        }
        record->SetFieldValue(Utf8ToWide(final));
        doc.SaveToFile(Out, false, false);
    };
    fill(dir + "/once.pdf", false);
    fill(dir + "/twice.pdf", true);
    std::vector<int> once, twice;
    {
        SCOPED_TRACE("final value alone");
        once = ExpectShown(dir + "/once.pdf", field, final);
    }
    {
        SCOPED_TRACE("drawn, then changed");
        twice = ExpectShown(dir + "/twice.pdf", field, final);
    }
    EXPECT_EQ(twice, once);
}
