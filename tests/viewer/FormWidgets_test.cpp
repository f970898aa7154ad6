// Form widgets over real and generated forms: typing, ticking and choosing, then saving, with the
// values read back by qpdf and pdfprobe and typed text in any script drawn by pdftoppm and mutool;
// no writes without a change; placement on offset and turned fields; focus order with Tab.
#include <gtest/gtest.h>

#include <QApplication>
#include <QClipboard>
#include <QKeyEvent>
#include <QLineEdit>
#include <QMimeData>
#include <QTest>

#include <map>
#include <string>

#include "components/qvExPDFDoc.h"
#include "support/FormSupport.h"
#include "support/PdfFixtures.h"
#include "support/RecordingUiServices.h"
#include "support/ViewerSupport.h"
#include "viewer/qvFormWidget.h"

namespace {

using namespace qv;
using qvtest::CorpusFile;
using qvtest::RunCommand;
using qvtest::TViewerRig;

// Field values as qpdf reads them ("u:" text, or a name), first occurrence of each full name.
std::map<std::string, std::string> QpdfValues(const std::string& Pdf)
{
    std::string out;
    std::map<std::string, std::string> values;
    if (RunCommand("qpdf --json --json-key=acroform '" + Pdf +
                       "' | python3 -c \"import json,sys\nfor f in json.load(sys.stdin)['acroform']['fields']:\n"
                       " print(f['fullname'] + '\\t' + json.dumps(f.get('value'), ensure_ascii=False))\"",
                   &out) != 0)
        return values;
    size_t at = 0;
    while (at < out.size()) {
        const size_t end = out.find('\n', at);
        const std::string line = out.substr(at, end == std::string::npos ? std::string::npos : end - at);
        const size_t tab = line.find('\t');
        if (tab != std::string::npos)
            values.emplace(line.substr(0, tab), line.substr(tab + 1));
        if (end == std::string::npos)
            break;
        at = end + 1;
    }
    return values;
}

struct TFormRig : TViewerRig {
    explicit TFormRig(const std::string& Path)
    {
        SetClientSize(900, 1300);
        Viewer->SetViewerMode(vmSelect);
        Viewer->SetInteractiveForms(true);
        EXPECT_TRUE(OpenFile(Path));
        Viewer->SetZoomType(sztActualSize);
        Viewer->OnFormFieldValueChanged = [this](QObject*, TqvPDFFormField* F) {
            Changes.push_back(QualifiedNameOf(F));
        };
        Viewer->activateWindow();
        (void)QTest::qWaitForWindowActive(Viewer.get());
    }
    // The form widget of a field on a page (the first one of that name).
    template <class W>
    W* Widget(int Page, const std::string& Name)
    {
        Viewer->GoToPage(Page, 0, 0);
        TqvPageSurface* s = Viewer->PageManager().GetSurface(Page);
        if (!s)
            return nullptr;
        for (TqvPDFViewerWidget* w : s->WidgetList().Items())
            if (auto* f = dynamic_cast<TqvViewerFormWidget*>(w))
                if (f->Field() && QualifiedNameOf(f->Field()) == Name)
                    if (auto* typed = dynamic_cast<W*>(w))
                        return typed;
        return nullptr;
    }
    // Every radio item of the field's group widgets on the page.
    std::vector<TqvRadioItem*> RadioItems(int Page, const std::string& Name)
    {
        std::vector<TqvRadioItem*> out;
        Viewer->GoToPage(Page, 0, 0);
        if (TqvPageSurface* s = Viewer->PageManager().GetSurface(Page))
            for (TqvPDFViewerWidget* w : s->WidgetList().Items())
                if (auto* g = dynamic_cast<TqvRadioGroup*>(w); g && QualifiedNameOf(g->Field()) == Name)
                    for (const auto& item : g->Input())
                        if (item)
                            out.push_back(item);
        return out;
    }
    TqvRadioItem* Unticked(int Page, const std::string& Name)
    {
        for (TqvRadioItem* i : RadioItems(Page, Name))
            if (!i->Checked())
                return i;
        return nullptr;
    }
    std::vector<std::string> Changes;
};

// Takes the keyboard away from whatever has it, as a click elsewhere would.
void Leave(QWidget* Input)
{
    Input->clearFocus();
    QFocusEvent out(QEvent::FocusOut, Qt::MouseFocusReason);
    if (Input->isVisible())
        QApplication::sendEvent(Input, &out);
}

void TypeInto(TqvEdit* W, const QString& Text)
{
    W->ActivateInput();
    ASSERT_NE(W->Input(), nullptr);
    W->Input()->selectAll();
    W->Input()->insertPlainText(QString());
    // Typed key by key; keys without an ASCII code arrive as text of their own.
    for (QChar c : Text) {
        if (c.unicode() < 128) {
            QTest::keyClick(W->Input(), c.toLatin1());
        } else {
            QKeyEvent press(QEvent::KeyPress, 0, Qt::NoModifier, QString(c));
            QApplication::sendEvent(W->Input(), &press);
        }
    }
    Leave(W->Input());
}

TEST(FormWidgets, FillChooseAndSave)
{
    QV_REQUIRE_CORPUS();
    ASSERT_TRUE(qvtest::RequireTool("qpdf"));
    const std::string in = CorpusFile("files/qpdf-fields-two-pages.pdf");
    const auto before = QpdfValues(in);
    TFormRig rig(in);

    auto* text = rig.Widget<TqvEdit>(2, "text");
    ASSERT_NE(text, nullptr);
    TypeInto(text, QStringLiteral("C:\\new Ωμέγα"));
    EXPECT_EQ(QString::fromStdU16String(text->Field()->GetValue()), QStringLiteral("C:\\new Ωμέγα"));
    EXPECT_EQ(text->Input()->Text(), QStringLiteral("C:\\new Ωμέγα")); // no escape decoding

    auto* check = rig.Widget<TqvCheckBox>(2, "checkbox1");
    ASSERT_NE(check, nullptr);
    QTest::mouseClick(check, Qt::LeftButton, Qt::NoModifier, check->rect().center());
    EXPECT_TRUE(check->Checked());

    auto* combo = rig.Widget<TqvComboBox>(2, "combolist1");
    ASSERT_NE(combo, nullptr);
    combo->Input()->setCurrentIndex(combo->Input()->findText("four"));
    combo->SetFormValue(combo->Input());
    auto* drop = rig.Widget<TqvComboBox>(2, "drop1");
    ASSERT_NE(drop, nullptr);
    drop->Input()->setCurrentIndex(drop->Input()->findText("ten"));
    drop->SetFormValue(drop->Input());

    ASSERT_EQ(rig.RadioItems(2, "r3").size(), 3u);
    TqvRadioItem* first = rig.Unticked(2, "r3");
    ASSERT_NE(first, nullptr);
    first->DoOnMouseDown(first, Qt::LeftButton, {ssLeft}, 1, 1);
    EXPECT_TRUE(first->Checked());
    int ticked = 0;
    for (TqvRadioItem* i : rig.RadioItems(2, "r3")) {
        i->repaint();
        ticked += i->Checked();
    }
    EXPECT_EQ(ticked, 1);

    // One event per real change.
    const std::vector<std::string> expected = {"text", "checkbox1", "combolist1", "drop1", "r3"};
    EXPECT_EQ(rig.Changes, expected);

    const std::string out = qvtest::MakeTempDir() + "/out.pdf";
    rig.Viewer->SaveToFile(QString::fromStdString(out));
    auto after = QpdfValues(out);
    EXPECT_EQ(after["text"], "\"u:C:\\\\new Ωμέγα\"");
    EXPECT_EQ(after["checkbox1"], "\"/Yes\"");
    EXPECT_EQ(after["combolist1"], "\"u:four\"");
    EXPECT_EQ(after["drop1"], "\"u:ten\"");
    EXPECT_NE(after["r3"], before.at("r3"));
    for (const auto& [name, value] : before)
        if (name != "text" && name != "checkbox1" && name != "combolist1" && name != "drop1" && name != "r3")
            EXPECT_EQ(after[name], value) << name;
    // The contract driver reads the same.
    std::string probe;
    ASSERT_EQ(RunCommand("'" + qvtest::ToolPath("pdfprobe", "QV_PDFPROBE") + "' --fields '" + out +
                             "' | python3 -c \"import json,sys\nfor f in json.load(sys.stdin)['fields']:\n"
                             " print(f['name'] + '=' + f['value'])\"",
                         &probe),
              0);
    for (const char* line : {"text=C:\\new Ωμέγα\n", "checkbox1=Yes\n", "combolist1=four\n", "drop1=ten\n"})
        EXPECT_NE(probe.find(line), std::string::npos) << line << probe;
    // The typed text is drawn in its field, Greek included, as the peers see the file.
    ASSERT_TRUE(qvtest::RequireTools({"pdftoppm", "pdftotext", "mutool"}));
    qvtest::ExpectPeersShow(out, 2, {123.499, 689.901, 260.801, 704.699}, "C:\\new Ωμέγα");
}

TEST(FormWidgets, LibreOfficeForm)
{
    QV_REQUIRE_CORPUS();
    ASSERT_TRUE(qvtest::RequireTool("qpdf"));
    const std::string in = CorpusFile("files/sample-libreoffice-form.pdf");
    TFormRig rig(in);
    auto* nationality = rig.Widget<TqvComboBox>(1, "Nationality");
    ASSERT_NE(nationality, nullptr);
    nationality->Input()->setCurrentIndex(nationality->Input()->findText("French"));
    nationality->SetFormValue(nationality->Input());
    auto* gdpr = rig.Widget<TqvCheckBox>(1, "gdpr");
    ASSERT_NE(gdpr, nullptr);
    gdpr->DoOnMouseDown(gdpr, Qt::LeftButton, {ssLeft}, 1, 1);
    TqvRadioItem* female = rig.Unticked(1, "female");
    ASSERT_NE(female, nullptr);
    female->DoOnMouseDown(female, Qt::LeftButton, {ssLeft}, 1, 1);
    const std::string out = qvtest::MakeTempDir() + "/out.pdf";
    rig.Viewer->SaveToFile(QString::fromStdString(out));
    auto after = QpdfValues(out);
    EXPECT_EQ(after["Nationality"], "\"u:French\"");
    EXPECT_NE(after["gdpr"], "\"/Off\"");
    EXPECT_NE(after["female"], "\"/Off\"");
    EXPECT_EQ(after["First Name"], "\"u:Alice\"");
}

// Values typed in scripts the field's /DA font (Helvetica) cannot show are saved with the whole
// font subsets they are shaped into: pdftoppm and mutool draw them in the field without a font
// error and pdftotext reads them.
TEST(FormWidgets, TypedGreekAndJapaneseAreSavedWithWholeFonts)
{
    ASSERT_TRUE(qvtest::RequireTools({"pdftoppm", "pdftotext", "mutool"}));
    const std::string dir = qvtest::MakeTempDir();
    int n = 0;
    for (const char* value : {"Καλημέρα", "日本語"}) {
        SCOPED_TRACE(value);
        TFormRig rig(qvtest::DataFile("text-field-helv.pdf"));
        auto* name = rig.Widget<TqvEdit>(1, "Name");
        ASSERT_NE(name, nullptr);
        TypeInto(name, QString::fromUtf8(value));
        ASSERT_EQ(QString::fromStdU16String(name->Field()->GetValue()), QString::fromUtf8(value));
        const std::string out = dir + "/typed" + std::to_string(++n) + ".pdf";
        rig.Viewer->SaveToFile(QString::fromStdString(out));
        qvtest::ExpectPeersShow(out, 1, {20, 40, 280, 60}, value);
    }
}

// A value typed in the viewer and saved by the host as an update reaches the page even where the
// page lists its widgets in an array object of its own, which the update leaves as it was.
TEST(FormWidgets, TypedValueSavedAsAnUpdateShowsOnThePage)
{
    ASSERT_TRUE(qvtest::RequireTools({"qpdf", "pdftoppm", "pdftotext", "mutool"}));
    TFormRig rig(qvtest::DataFile("fill-annots-indirect.pdf"));
    auto* name = rig.Widget<TqvEdit>(1, "Name");
    ASSERT_NE(name, nullptr);
    TypeInto(name, QStringLiteral("Ada Lovelace"));
    const std::string out = qvtest::MakeTempDir() + "/typed.pdf";
    rig.Doc.SaveToFile(out, /*Incremental=*/true, /*AutoReload=*/false);
    EXPECT_EQ(qvtest::QpdfUnreachableWidgets(out), 0);
    EXPECT_EQ(QpdfValues(out)["Name"], "\"u:Ada Lovelace\"");
    qvtest::ExpectPeersShow(out, 1, {20, 40, 280, 60}, "Ada Lovelace");
}

TEST(FormWidgets, TabThroughWritesNothing)
{
    QV_REQUIRE_CORPUS();
    ASSERT_TRUE(qvtest::RequireTool("qpdf"));
    const std::string in = CorpusFile("files/qpdf-fields-two-pages.pdf");
    const auto before = QpdfValues(in);
    TFormRig rig(in);
    auto* text = rig.Widget<TqvEdit>(2, "text");
    ASSERT_NE(text, nullptr);
    TqvPageSurface* s = rig.Viewer->PageManager().GetSurface(2);
    ASSERT_NE(s, nullptr);
    text->ActivateInput();
    // Tab through every tab stop of the page and round again (the last page wraps).
    for (int i = 0; i < 8; ++i) {
        TqvPDFViewerWidget* current = s->CurrentWidget() ? s->CurrentWidget() : text;
        uint16_t key = VK_TAB;
        current->DoKeyDown(current, key, {});
        EXPECT_EQ(key, 0);
        if (auto* e = dynamic_cast<TqvEdit*>(current); e && e->Input())
            Leave(e->Input());
    }
    // A tab never reaches the text.
    EXPECT_EQ(QString::fromStdU16String(text->Field()->GetValue()), QStringLiteral("abc"));
    EXPECT_TRUE(rig.Changes.empty());
    const std::string out = qvtest::MakeTempDir() + "/out.pdf";
    rig.Viewer->SaveToFile(QString::fromStdString(out));
    EXPECT_EQ(QpdfValues(out), before);
}

TEST(FormWidgets, RepaintsOfATickedRadioFireNothing)
{
    QV_REQUIRE_CORPUS();
    TFormRig rig(CorpusFile("files/qpdf-fields-two-pages.pdf"));
    TqvRadioItem* ticked = nullptr;
    for (TqvRadioItem* item : rig.RadioItems(2, "r3"))
        if (item->Checked())
            ticked = item;
    ASSERT_NE(ticked, nullptr);
    for (int i = 0; i < 100; ++i)
        ticked->repaint();
    EXPECT_TRUE(rig.Changes.empty());
    // A click on the ticked item keeps the field's choice and fires nothing.
    const int selected = ticked->SelectedIndex();
    ticked->DoOnMouseDown(ticked, Qt::LeftButton, {ssLeft}, 1, 1);
    EXPECT_EQ(ticked->SelectedIndex(), selected);
    EXPECT_TRUE(ticked->Checked());
    EXPECT_TRUE(rig.Changes.empty());
}

// Ticking a radio item and a check box whose states hold a "#" and two hex digits as text (No#42;
// "#ce#b2..." as one writer keeps UTF-8 escapes) saves those states with their own bytes: qpdf
// reads them in /V, and the file opened again shows the same widgets ticked.
TEST(FormWidgets, TickedStatesWithANumberSignKeepTheirBytes)
{
    ASSERT_TRUE(qvtest::RequireTool("qpdf"));
    struct TCase {
        const char* File;
        std::string Second, Box; // the states of the radio's second widget and of the box
    };
    const TCase cases[] = {
        {"radio-state-number-sign-hex.pdf", "No#42", "Yes#41"},
        {"radio-escaped-text-states.pdf", "#ce#b2#ce#b7#cf#84#ce#b1", "S#c3#ad"},
    };
    const std::string dir = qvtest::MakeTempDir();
    for (const auto& [file, second, box] : cases) {
        SCOPED_TRACE(file);
        const std::string out = dir + "/" + file;
        {
            TFormRig rig(qvtest::DataFile(file));
            const std::vector<TqvRadioItem*> items = rig.RadioItems(1, "g");
            ASSERT_EQ(items.size(), 2u);
            TqvRadioItem* item = items[0]->Index() == 1 ? items[0] : items[1];
            item->DoOnMouseDown(item, Qt::LeftButton, {ssLeft}, 1, 1);
            EXPECT_TRUE(item->Checked());
            auto* check = rig.Widget<TqvCheckBox>(1, "c");
            ASSERT_NE(check, nullptr);
            check->DoOnMouseDown(check, Qt::LeftButton, {ssLeft}, 1, 1);
            EXPECT_TRUE(check->Checked());
            rig.Viewer->SaveToFile(QString::fromStdString(out));
        }
        auto after = QpdfValues(out);
        EXPECT_EQ(after["g"], "\"/" + second + "\"");
        EXPECT_EQ(after["c"], "\"/" + box + "\"");
        TFormRig again(out);
        int ticked = 0;
        for (TqvRadioItem* item : again.RadioItems(1, "g"))
            ticked += item->Checked() ? item->Index() + 1 : 0;
        EXPECT_EQ(ticked, 2); // the second item alone
        auto* check = again.Widget<TqvCheckBox>(1, "c");
        ASSERT_NE(check, nullptr);
        EXPECT_TRUE(check->Checked());
    }
}

TEST(FormWidgets, PasteLeavesTheClipboardAlone)
{
    QV_REQUIRE_CORPUS();
    TFormRig rig(CorpusFile("files/qpdf-fields-two-pages.pdf"));
    auto* text = rig.Widget<TqvEdit>(2, "text2");
    ASSERT_NE(text, nullptr);
    text->ActivateInput();
    QImage image(8, 8, QImage::Format_RGB32);
    image.fill(Qt::red);
    auto* data = new QMimeData;
    data->setImageData(image);
    data->setText(QStringLiteral("pasted"));
    QGuiApplication::clipboard()->setMimeData(data);
    text->Input()->selectAll();
    text->Input()->paste();
    EXPECT_EQ(text->Input()->Text(), QStringLiteral("pasted"));
    EXPECT_FALSE(QGuiApplication::clipboard()->image().isNull());
    EXPECT_EQ(QGuiApplication::clipboard()->text(), QStringLiteral("pasted"));
}

// Fields laid on generated pages: each page has /MediaBox [0 0 612 792] and its own extra keys.
std::string FormPdf(const std::string& PageExtra, const std::vector<std::string>& Fields)
{
    std::vector<std::string> objects = {"<< /Type /Catalog /Pages 2 0 R /AcroForm << /Fields [", "", ""};
    std::string refs, annots;
    for (size_t i = 0; i < Fields.size(); ++i) {
        refs += std::to_string(4 + i) + " 0 R ";
    }
    objects[0] += refs + "] /DA (/Helv 12 Tf 0 g) /DR << /Font << /Helv << /Type /Font /Subtype /Type1 /BaseFont /Helvetica >> >> >> >> >>";
    objects[1] = "<< /Type /Pages /Kids [3 0 R] /Count 1 >>";
    objects[2] = "<< /Type /Page /Parent 2 0 R /MediaBox [0 0 612 792] " + PageExtra + " /Annots [" + refs + "] >>";
    for (const std::string& f : Fields)
        objects.push_back("<< /Type /Annot /Subtype /Widget /P 3 0 R /F 4 " + f + " >>");
    return qvtest::PdfOfObjects(objects);
}

TEST(ChoiceWidgets, MultiSelectListReadsAndWritesLines)
{
    TViewerRig rig;
    rig.SetClientSize(900, 1100);
    rig.Viewer->SetInteractiveForms(true);
    std::vector<std::string> changes;
    rig.Viewer->OnFormFieldValueChanged = [&](QObject*, TqvPDFFormField* F) { changes.push_back(QualifiedNameOf(F)); };
    ASSERT_TRUE(rig.Open(FormPdf("", {"/FT /Ch /T (pick) /Ff 2097152 /Opt [(A) (B) (C)] /V [(A) (C)] "
                                      "/Rect [100 500 200 600] /DA (/Helv 12 Tf 0 g)"})));
    rig.Viewer->SetZoomType(sztActualSize);
    TqvPageSurface* s = rig.Viewer->PageManager().GetSurface(1);
    ASSERT_NE(s, nullptr);
    TqvListBox* list = nullptr;
    for (TqvPDFViewerWidget* w : s->WidgetList().Items())
        if (auto* l = dynamic_cast<TqvListBox*>(w))
            list = l;
    ASSERT_NE(list, nullptr);
    ASSERT_EQ(list->Input()->count(), 3);
    EXPECT_TRUE(list->Input()->item(0)->isSelected());
    EXPECT_FALSE(list->Input()->item(1)->isSelected());
    EXPECT_TRUE(list->Input()->item(2)->isSelected());
    // Leaving unchanged writes nothing; A and B then write two lines and notify once.
    list->SetFormValue(list->Input());
    EXPECT_TRUE(changes.empty());
    list->Input()->item(1)->setSelected(true);
    list->Input()->item(2)->setSelected(false);
    list->SetFormValue(list->Input());
    // Stored as the lines A and B (the field reads each back with its own line end).
    EXPECT_EQ(NormalizeLineBreaks(QString::fromStdU16String(list->Field()->GetValue())).split('\n', Qt::SkipEmptyParts),
              QStringList({"A", "B"}));
    EXPECT_EQ(changes, std::vector<std::string>{"pick"});
}

TEST(FormWidgets, PlacementOnTurnedFieldsAndOffsetCropBox)
{
    // A field turned by /MK /R 90 gets a widget with width and height swapped.
    {
        TViewerRig rig;
        rig.SetClientSize(900, 1100);
        rig.Viewer->SetInteractiveForms(true);
        ASSERT_TRUE(rig.Open(FormPdf("", {"/FT /Tx /T (turned) /Rect [100 500 140 700] /MK << /R 90 >> /DA (/Helv 12 Tf 0 g)"})));
        rig.Viewer->SetZoomType(sztActualSize);
        TqvPageSurface* s = rig.Viewer->PageManager().GetSurface(1);
        ASSERT_NE(s, nullptr);
        ASSERT_EQ(s->WidgetList().Count(), 1);
        const QRect g = s->WidgetList()[0]->geometry();
        // 40 × 200 points is 53 × 267 pixels at 96 dpi; turned, the widget is 267 wide.
        EXPECT_NEAR(g.width(), 267, 1);
        EXPECT_NEAR(g.height(), 53, 1);
    }
    // On a page whose crop box starts at (50, 100), or whose box lies below zero, the widget sits
    // where pdftoppm draws the field.
    ASSERT_TRUE(qvtest::RequireTool("pdftoppm"));
    struct Case {
        const char* Boxes;
        const char* Rect;
    };
    for (const Case& c : {Case{"/MediaBox [0 0 612 792] /CropBox [50 100 562 742]", "150 400 350 450"},
                          Case{"/MediaBox [-612 -792 0 0]", "-462 -392 -262 -342"},
                          Case{"/MediaBox [0 -900 612 100] /CropBox [50 -800 562 -200]", "150 -500 350 -450"}}) {
        SCOPED_TRACE(c.Boxes);
        // An appearance that fills the box black.
        const std::string dir = qvtest::MakeTempDir();
        std::vector<std::string> objects = {
            "<< /Type /Catalog /Pages 2 0 R /AcroForm << /Fields [4 0 R] >> >>",
            "<< /Type /Pages /Kids [3 0 R] /Count 1 >>",
            std::string("<< /Type /Page /Parent 2 0 R ") + c.Boxes + " /Annots [4 0 R] >>",
            std::string("<< /Type /Annot /Subtype /Widget /P 3 0 R /F 4 /FT /Tx /T (offset) /Rect [") + c.Rect +
                "] /DA (/Helv 12 Tf 0 g) /AP << /N 5 0 R >> >>",
            "<< /Type /XObject /Subtype /Form /BBox [0 0 200 50] /Length 15 >>\nstream\n0 0 200 50 re f\nendstream"};
        const std::string file = dir + "/offset.pdf";
        const std::string bytes = qvtest::PdfOfObjects(objects);
        qvtest::WriteFileBytes(file, Bytes(bytes.begin(), bytes.end()));
        ASSERT_EQ(RunCommand("pdftoppm -cropbox -r 96 -png -singlefile '" + file + "' '" + dir + "/page'"), 0);
        const QImage page(QString::fromStdString(dir + "/page.png"));
        ASSERT_FALSE(page.isNull());
        QRect ink;
        for (int y = 0; y < page.height(); ++y)
            for (int x = 0; x < page.width(); ++x)
                if (qGray(page.pixel(x, y)) < 64)
                    ink = ink.united(QRect(x, y, 1, 1));
        ASSERT_FALSE(ink.isEmpty());
        TViewerRig rig;
        rig.SetClientSize(900, 1100);
        rig.Viewer->SetInteractiveForms(true);
        ASSERT_TRUE(rig.OpenFile(file));
        rig.Viewer->SetZoomType(sztActualSize);
        TqvPageSurface* s = rig.Viewer->PageManager().GetSurface(1);
        ASSERT_NE(s, nullptr);
        ASSERT_EQ(s->WidgetList().Count(), 1);
        const QRect g = s->WidgetList()[0]->geometry();
        EXPECT_NEAR(g.left(), ink.left(), 2);
        EXPECT_NEAR(g.top(), ink.top(), 2);
        EXPECT_NEAR(g.width(), ink.width(), 2);
        EXPECT_NEAR(g.height(), ink.height(), 2);
    }
}

// Radio items keep their place on the page shown when the page's box lies below zero.
TEST(FormWidgets, RadioItemsFollowThePagesBox)
{
    auto placed = [](const std::string& Boxes, int Dx, int Dy) {
        const auto rect = [&](int L, int B) {
            return "/Rect [" + std::to_string(L + Dx) + " " + std::to_string(B + Dy) + " " + std::to_string(L + Dx + 20) +
                   " " + std::to_string(B + Dy + 20) + "]";
        };
        const std::string kid = " /Type /Annot /Subtype /Widget /Parent 4 0 R /P 3 0 R /F 4 /AS /Off ";
        const std::string pdf = qvtest::PdfOfObjects(
            {"<< /Type /Catalog /Pages 2 0 R /AcroForm << /Fields [4 0 R] >> >>",
             "<< /Type /Pages /Kids [3 0 R] /Count 1 >>",
             "<< /Type /Page /Parent 2 0 R " + Boxes + " /Annots [5 0 R 6 0 R] >>",
             "<< /FT /Btn /Ff 49152 /T (r) /Kids [5 0 R 6 0 R] >>",
             "<<" + kid + rect(100, 600) + " /AP << /N << /A 7 0 R /Off 7 0 R >> >> >>",
             "<<" + kid + rect(300, 400) + " /AP << /N << /B 7 0 R /Off 7 0 R >> >> >>",
             "<< /Type /XObject /Subtype /Form /BBox [0 0 20 20] /Length 0 >>\nstream\n\nendstream"});
        const std::string file = qvtest::MakeTempDir() + "/radio.pdf";
        qvtest::WriteFileBytes(file, Bytes(pdf.begin(), pdf.end()));
        TFormRig rig(file);
        std::vector<QRect> out;
        for (TqvRadioItem* i : rig.RadioItems(1, "r"))
            out.push_back(i->geometry());
        return out;
    };
    const std::vector<QRect> plain = placed("/MediaBox [0 0 612 792]", 0, 0);
    ASSERT_EQ(plain.size(), 2u);
    EXPECT_EQ(placed("/MediaBox [-612 -900 0 -108]", -612, -900), plain);
    EXPECT_EQ(placed("/MediaBox [-700 -1000 100 0] /CropBox [-612 -900 0 -108]", -612, -900), plain);
}

TEST(FormWidgets, HiddenFieldsGetNoWidget)
{
    TViewerRig rig;
    rig.SetClientSize(900, 1100);
    rig.Viewer->SetInteractiveForms(true);
    // /F 4 print, 2 hidden, 1 invisible.
    std::string pdf = FormPdf("", {"/FT /Tx /T (shown) /Rect [100 100 200 120]"});
    std::vector<std::string> objects = {
        "<< /Type /Catalog /Pages 2 0 R /AcroForm << /Fields [4 0 R 5 0 R 6 0 R] >> >>",
        "<< /Type /Pages /Kids [3 0 R] /Count 1 >>",
        "<< /Type /Page /Parent 2 0 R /MediaBox [0 0 612 792] /Annots [4 0 R 5 0 R 6 0 R] >>",
        "<< /Type /Annot /Subtype /Widget /P 3 0 R /F 4 /FT /Tx /T (shown) /Rect [100 100 200 120] >>",
        "<< /Type /Annot /Subtype /Widget /P 3 0 R /F 2 /FT /Tx /T (hidden) /Rect [100 200 200 220] >>",
        "<< /Type /Annot /Subtype /Widget /P 3 0 R /F 1 /FT /Tx /T (invisible) /Rect [100 300 200 320] >>"};
    ASSERT_TRUE(rig.Open(qvtest::PdfOfObjects(objects)));
    TqvPageSurface* s = rig.Viewer->PageManager().GetSurface(1);
    ASSERT_NE(s, nullptr);
    ASSERT_NE(s->FormList(), nullptr);
    EXPECT_EQ(s->FormList()->GetCount(), 3);
    ASSERT_EQ(s->WidgetList().Count(), 1);
    EXPECT_EQ(QualifiedNameOf(static_cast<TqvViewerFormWidget*>(s->WidgetList()[0])->Field()), "shown");
}

} // namespace

namespace {

TEST(FormWidgets, TabOrderAcrossPages)
{
    QV_REQUIRE_CORPUS();
    TFormRig rig(CorpusFile("files/qpdf-fields-two-pages.pdf"));
    rig.Viewer->SetZoom(25); // both pages in the window
    auto* last1 = rig.Widget<TqvEdit>(1, "Text Box 2");
    ASSERT_NE(last1, nullptr);
    last1->ActivateInput();
    // Tab on the last text field of page 1 goes to the first tab stop of page 2.
    uint16_t key = VK_TAB;
    last1->DoKeyDown(last1, key, {});
    EXPECT_EQ(key, 0);
    TqvPageSurface* s2 = rig.Viewer->PageManager().GetSurface(2);
    ASSERT_NE(s2, nullptr);
    ASSERT_NE(s2->CurrentWidget(), nullptr);
    EXPECT_EQ(QualifiedNameOf(static_cast<TqvViewerFormWidget*>(s2->CurrentWidget())->Field()), "text");
    // Shift+Tab there goes back to page 1's last focusable field.
    TqvPDFViewerWidget* first2 = s2->CurrentWidget();
    key = VK_TAB;
    first2->DoKeyDown(first2, key, {ssShift});
    TqvPageSurface* s1 = rig.Viewer->PageManager().GetSurface(1);
    ASSERT_NE(s1, nullptr);
    ASSERT_NE(s1->CurrentWidget(), nullptr);
    EXPECT_EQ(QualifiedNameOf(static_cast<TqvViewerFormWidget*>(s1->CurrentWidget())->Field()), "Text Box 2");
    // FocusFormField by name and by number reach the same widgets.
    rig.Viewer->FocusFormField(QStringLiteral("Text Box 1"));
    EXPECT_EQ(QualifiedNameOf(static_cast<TqvViewerFormWidget*>(s1->CurrentWidget())->Field()), "Text Box 1");
    rig.Viewer->HighlightFormField(QStringLiteral("Text Box 1"), clRed);
    EXPECT_EQ(s1->CurrentWidget()->BrushColor(), clRed);
    rig.Viewer->ClearFormFieldHighlight();
    EXPECT_EQ(s1->CurrentWidget()->BrushColor(), rig.Viewer->FormHighlightColor());
}

} // namespace

namespace {

// Options written in UTF-16BE are listed as their text, the combo shows the value it holds, and
// a choice is saved as its option's export value.
TEST(ChoiceWidgets, OptionsInOtherScriptsAreListedAndChosenAsText)
{
    ASSERT_TRUE(qvtest::RequireTool("qpdf"));
    TFormRig rig(qvtest::DataFile("choice-greek-options.pdf"));
    const QStringList towns = {QStringLiteral("Αθήνα"), QStringLiteral("Θεσσαλονίκη"), QStringLiteral("Ηράκλειο")};
    auto* combo = rig.Widget<TqvComboBox>(1, "city");
    auto* list = rig.Widget<TqvListBox>(1, "towns");
    ASSERT_TRUE(combo && list);
    QStringList comboItems, listItems;
    for (int i = 0; i < combo->Input()->count(); ++i)
        comboItems << combo->Input()->itemText(i);
    for (int i = 0; i < list->Input()->count(); ++i)
        listItems << list->Input()->item(i)->text();
    EXPECT_EQ(comboItems, towns);
    EXPECT_EQ(listItems, towns);
    EXPECT_EQ(combo->Input()->currentText(), towns[1]);
    combo->Input()->setCurrentIndex(2);
    combo->SetFormValue(combo->Input());
    list->Input()->setCurrentRow(0);
    list->SetFormValue(list->Input());
    EXPECT_EQ(rig.Changes, (std::vector<std::string>{"city", "towns"}));
    const std::string out = qvtest::MakeTempDir() + "/out.pdf";
    rig.Viewer->SaveToFile(QString::fromStdString(out));
    auto after = QpdfValues(out);
    EXPECT_EQ(after["city"], "\"u:Ηράκλειο\"");
    // The first option is a pair: its export value is stored.
    EXPECT_EQ(after["towns"], "\"u:ath\"");
}

// A closed combo keeps its value for typed text that is no item; an editable one (Combo and Edit)
// takes the text.
TEST(ChoiceWidgets, ComboKeepsItsValueForTextThatIsNoItem)
{
    QV_REQUIRE_CORPUS();
    TFormRig rig(CorpusFile("files/qpdf-fields-two-pages.pdf"));
    auto* closed = rig.Widget<TqvComboBox>(2, "drop1");
    ASSERT_NE(closed, nullptr);
    EXPECT_EQ(closed->Input()->currentText(), QStringLiteral("elephant"));
    closed->Input()->setEditText(QStringLiteral("epsilon"));
    closed->SetFormValue(closed->Input());
    EXPECT_EQ(QString::fromStdU16String(closed->Field()->GetValue()), QStringLiteral("elephant"));
    EXPECT_TRUE(rig.Changes.empty());
    auto* combo = rig.Widget<TqvComboBox>(2, "combodrop1");
    ASSERT_NE(combo, nullptr);
    EXPECT_EQ(combo->Input()->currentText(), QStringLiteral("delta"));
    // The same item again writes nothing; another item writes once.
    combo->Input()->setCurrentIndex(combo->Input()->findText("delta"));
    combo->SetFormValue(combo->Input());
    EXPECT_TRUE(rig.Changes.empty());
    combo->Input()->setCurrentIndex(combo->Input()->findText("beta"));
    combo->SetFormValue(combo->Input());
    EXPECT_EQ(QString::fromStdU16String(combo->Field()->GetValue()), QStringLiteral("beta"));
    EXPECT_EQ(rig.Changes, std::vector<std::string>{"combodrop1"});
    combo->Input()->setEditText(QStringLiteral("epsilon"));
    combo->SetFormValue(combo->Input());
    EXPECT_EQ(QString::fromStdU16String(combo->Field()->GetValue()), QStringLiteral("epsilon"));
    rig.Changes.clear();
    // A single-selection list writes the chosen item once.
    auto* list = rig.Widget<TqvListBox>(2, "list1");
    ASSERT_NE(list, nullptr);
    EXPECT_EQ(list->Input()->currentRow(), 0);
    list->Input()->setCurrentRow(4);
    list->SetFormValue(list->Input());
    EXPECT_EQ(QString::fromStdU16String(list->Field()->GetValue()), QStringLiteral("five"));
    EXPECT_EQ(rig.Changes, std::vector<std::string>{"list1"});
}

// A combo of [export display] pairs lists and shows display texts and stores the export value of
// the one chosen; opened again, it shows that display text.
TEST(ChoiceWidgets, ComboOfPairsShowsTheDisplayTextOfItsExportValue)
{
    ASSERT_TRUE(qvtest::RequireTool("qpdf"));
    const std::string out = qvtest::MakeTempDir() + "/pairs.pdf";
    {
        TFormRig rig(qvtest::DataFile("combo-export-pairs.pdf"));
        auto* combo = rig.Widget<TqvComboBox>(1, "country");
        ASSERT_NE(combo, nullptr);
        combo->Input()->setCurrentIndex(combo->Input()->findText(QStringLiteral("France")));
        combo->SetFormValue(combo->Input());
        EXPECT_EQ(QString::fromStdU16String(combo->Field()->GetValue()), QStringLiteral("fr"));
        EXPECT_EQ(rig.Changes, std::vector<std::string>{"country"});
        rig.Viewer->SaveToFile(QString::fromStdString(out));
    }
    EXPECT_EQ(QpdfValues(out)["country"], "\"u:fr\"");
    TFormRig again(out);
    auto* combo = again.Widget<TqvComboBox>(1, "country");
    ASSERT_NE(combo, nullptr);
    EXPECT_EQ(combo->Input()->currentText(), QStringLiteral("France"));
    // Leaving it as it is writes nothing.
    combo->SetFormValue(combo->Input());
    EXPECT_TRUE(again.Changes.empty());
}

// A password field is typed into a line that echoes bullets and holds nothing in the memo, and its
// value is not saved: qpdf finds no /V and pdftotext reads
// one asterisk per character. The other text field of the form types in clear.
TEST(FormWidgets, PasswordFieldEchoesBulletsAndIsNotSaved)
{
    ASSERT_TRUE(qvtest::RequireTools({"qpdf", "pdftotext"}));
    const std::string out = qvtest::MakeTempDir() + "/pin.pdf";
    TFormRig rig(qvtest::DataFile("password-field.pdf"));
    auto* user = rig.Widget<TqvEdit>(1, "user");
    auto* pin = rig.Widget<TqvEdit>(1, "pin");
    ASSERT_TRUE(user && pin);
    user->ActivateInput();
    ASSERT_NE(user->Input(), nullptr);
    EXPECT_EQ(user->Input()->SecretLine(), nullptr);
    Leave(user->Input());
    pin->ActivateInput();
    ASSERT_NE(pin->Input(), nullptr);
    QLineEdit* line = pin->Input()->SecretLine();
    ASSERT_NE(line, nullptr);
    EXPECT_EQ(line->echoMode(), QLineEdit::Password);
    QTest::keyClicks(line, QStringLiteral("S3cret99"));
    EXPECT_EQ(pin->Input()->Text(), QStringLiteral("S3cret99"));
    EXPECT_EQ(line->displayText().size(), 8);
    EXPECT_FALSE(line->displayText().contains(QStringLiteral("S3")));
    EXPECT_TRUE(pin->Input()->toPlainText().isEmpty());
    Leave(line);
    EXPECT_EQ(QString::fromStdU16String(pin->Field()->GetValue()), QStringLiteral("S3cret99"));
    EXPECT_EQ(rig.Changes, std::vector<std::string>{"pin"});
    rig.Viewer->SaveToFile(QString::fromStdString(out));
    EXPECT_EQ(QpdfValues(out)["pin"], "null");
    std::string text;
    RunCommand("pdftotext -q '" + out + "' -", &text);
    EXPECT_NE(text.find("********"), std::string::npos) << text;
    EXPECT_EQ(text.find("S3cret99"), std::string::npos) << text;
    // Typed again, the value is replaced as in any one-line field; with filling off it stays. The
    // save made the widgets anew.
    pin = rig.Widget<TqvEdit>(1, "pin");
    ASSERT_NE(pin, nullptr);
    pin->ActivateInput();
    QTest::keyClicks(pin->Input()->SecretLine(), QStringLiteral("0ld"));
    Leave(pin->Input()->SecretLine());
    pin->ActivateInput();
    QTest::keyClicks(pin->Input()->SecretLine(), QStringLiteral("N3w"));
    Leave(pin->Input()->SecretLine());
    EXPECT_EQ(QString::fromStdU16String(pin->Field()->GetValue()), QStringLiteral("N3w"));
    rig.Viewer->SetAllowFormFilling(false);
    pin->ActivateInput();
    EXPECT_TRUE(pin->Input()->SecretLine()->isReadOnly());
    QTest::keyClicks(pin->Input()->SecretLine(), QStringLiteral("zz"));
    Leave(pin->Input()->SecretLine());
    EXPECT_EQ(QString::fromStdU16String(pin->Field()->GetValue()), QStringLiteral("N3w"));
}

} // namespace
