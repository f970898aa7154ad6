// Printing to a PDF file through pdfdoc print, read back with poppler: page count and paper,
// pages fitted into the printable area or placed at the paper's corner, small pages enlarged,
// landscape pages turned. Also the print dialog, driven offscreen, handing its range and copies
// to the job.
#include <gtest/gtest.h>

#include <QApplication>
#include <QCheckBox>
#include <QImage>
#include <QLineEdit>
#include <QPrintDialog>
#include <QRadioButton>
#include <QSpinBox>
#include <QWidget>

#include <unistd.h>

#include <cstdlib>
#include <memory>
#include <stdexcept>
#include <string>
#include <utility>
#include <vector>

#include "components/qvPDFPrinter.h"
#include "support/PdfFixtures.h"
#include "support/RecordingPrinter.h"
#include "support/RecordingUiServices.h"
#include "support/TestSupport.h"

namespace {

using namespace qv;

std::string Quote(const std::string& S)
{
    return "'" + S + "'";
}

std::string PdfDoc()
{
    return qvtest::ToolPath("pdfdoc", "QV_PDFDOC");
}

// The value of one "Name:   value" line of pdfinfo's output.
std::string InfoField(const std::string& Info, const std::string& Name)
{
    const size_t at = Info.find(Name + ":");
    if (at == std::string::npos)
        return {};
    size_t b = at + Name.size() + 1;
    while (b < Info.size() && Info[b] == ' ')
        ++b;
    return Info.substr(b, Info.find('\n', b) - b);
}

// compare's PSNR of two pictures of one size; 1000 when equal.
double Psnr(const std::string& A, const std::string& B)
{
    std::string out;
    qvtest::RunCommand("compare -metric PSNR " + Quote(A) + " " + Quote(B) + " null: 2>&1", &out);
    if (out.rfind("inf", 0) == 0)
        return 1000;
    return std::atof(out.c_str());
}

class PDFPrinterFile : public ::testing::Test {
protected:
    void SetUp() override
    {
        ASSERT_TRUE(qvtest::RequireTools({"pdfinfo", "pdftoppm", "compare", "convert"}));
        Tool = PdfDoc();
        ASSERT_EQ(access(Tool.c_str(), X_OK), 0) << "pdfdoc not found at " << Tool;
        Dir = qvtest::MakeTempDir();
    }
    // Runs pdfdoc print; its JSON line.
    std::string Print(const std::string& Options, const std::string& In, const std::string& Out)
    {
        std::string line;
        const int rc = qvtest::RunCommand(Tool + " print " + Options + " " + Quote(In) + " " + Quote(Out), &line);
        EXPECT_EQ(rc, 0) << line;
        return line;
    }
    std::string Info(const std::string& File)
    {
        std::string info;
        qvtest::RunCommand("pdfinfo " + Quote(File) + " 2>&1", &info);
        return info;
    }
    // One page rendered by poppler at Dpi, or scaled to W x H.
    std::string Render(const std::string& File, int Page, const std::string& How, const std::string& Name)
    {
        const std::string out = Dir + "/" + Name;
        qvtest::RunCommand("pdftoppm " + How + " -f " + std::to_string(Page) + " -l " + std::to_string(Page) +
                           " -singlefile -png " + Quote(File) + " " + Quote(out) + " 2>/dev/null");
        return out + ".png";
    }
    std::string Write(const std::string& Name, const std::string& Pdf)
    {
        const std::string path = Dir + "/" + Name;
        qvtest::WriteFileBytes(path, Bytes(Pdf.begin(), Pdf.end()));
        return path;
    }

    std::string Tool, Dir;
};

TEST_F(PDFPrinterFile, FittedPagesMatchTheSourceScaledIntoThePrintableArea)
{
    QV_REQUIRE_CORPUS();
    const std::string source = qvtest::CorpusFile("files/sample-crazyones-pdfa.pdf");
    const std::string out = Dir + "/fit.pdf";
    const std::string line = Print("--fit --margin 10 --dpi 150", source, out);
    EXPECT_NE(line.find("\"ok\":true"), std::string::npos) << line;
    EXPECT_NE(line.find("\"printed\":1"), std::string::npos) << line;
    const std::string info = Info(out);
    EXPECT_EQ(InfoField(info, "Pages"), "1");
    // Qt writes the paper in whole points.
    EXPECT_EQ(InfoField(info, "Page size"), "595 x 842 pts (A4)");

    // Letter into the area inside 10 mm margins: 190 mm wide, so the page is 190 mm x 245.9 mm,
    // at 10 mm from the paper's corner. At 72 dpi: 538.6 x 697 points from (28.35, 28.35).
    const std::string printed = Render(out, 1, "-r 72", "printed");
    const std::string cut = Dir + "/cut.png";
    qvtest::RunCommand("convert " + Quote(printed) + " -crop 537x695+29+29 +repage " + Quote(cut));
    const std::string expected = Render(source, 1, "-scale-to-x 539 -scale-to-y 697", "expected");
    const std::string expectedCut = Dir + "/expected-cut.png";
    qvtest::RunCommand("convert " + Quote(expected) + " -crop 537x695+1+1 +repage " + Quote(expectedCut));
    EXPECT_GT(Psnr(cut, expectedCut), 18);
}

TEST_F(PDFPrinterFile, UnscaledPagesSitAtThePapersCorner)
{
    QV_REQUIRE_CORPUS();
    const std::string source = qvtest::CorpusFile("files/sample-crazyones-pdfa.pdf");
    const std::string out = Dir + "/none.pdf";
    Print("--margin 10 --paper A3", source, out);
    // The page at its own size, its corner on the paper's (the printing offset taken back).
    const std::string printed = Render(out, 1, "-r 72", "printed");
    const std::string cut = Dir + "/cut.png";
    qvtest::RunCommand("convert " + Quote(printed) + " -crop 612x792+0+0 +repage " + Quote(cut));
    const std::string expected = Render(source, 1, "-r 72", "expected");
    EXPECT_GT(Psnr(cut, expected), 18);
}

TEST_F(PDFPrinterFile, PageRangesAndPageCounts)
{
    QV_REQUIRE_CORPUS();
    const std::string source = qvtest::CorpusFile("files/sample-GeoTopo-komprimiert.pdf");
    const std::string out = Dir + "/range.pdf";
    const std::string line = Print("--fit --dpi 36 --pages 3,1", source, out);
    EXPECT_NE(line.find("\"printed\":2"), std::string::npos) << line;
    EXPECT_EQ(InfoField(Info(out), "Pages"), "2");
    // The first printed page is the source's third.
    const std::string printed = Render(out, 1, "-r 20", "printed");
    const std::string third = Render(source, 3, "-r 20", "third");
    const std::string first = Render(source, 1, "-r 20", "first");
    QImage p(QString::fromStdString(printed));
    const QImage t(QString::fromStdString(third)), f(QString::fromStdString(first));
    ASSERT_FALSE(p.isNull());
    // The printed page is the third one scaled: compare at the source's size.
    const std::string scaled = Dir + "/scaled.png";
    const int w = t.width(), h = t.height();
    qvtest::RunCommand("convert " + Quote(printed) + " -crop " + std::to_string(p.width()) + "x" +
                       std::to_string(p.width() * h / w) + "+0+0 +repage -resize " + std::to_string(w) + "x" +
                       std::to_string(h) + "! " + Quote(scaled));
    EXPECT_GT(Psnr(scaled, third), Psnr(scaled, first));
}

TEST_F(PDFPrinterFile, SmallPagesAreEnlargedAndLandscapePagesTurned)
{
    // A5 red page with a black corner square; a landscape A5 page the same.
    auto page = [](int W, int H) {
        const int s = W / 6;
        return qvtest::OnePagePdf({"1 0 0 rg 0 0 " + std::to_string(W) + " " + std::to_string(H) + " re f 0 g 0 " +
                                   std::to_string(H - s) + " " + std::to_string(s) + " " + std::to_string(s) + " re f"},
                                  "/MediaBox [0 0 " + std::to_string(W) + " " + std::to_string(H) + "]");
    };
    const std::string a5 = Write("a5.pdf", page(420, 595));
    const std::string out = Dir + "/a5-on-a4.pdf";
    Print("--fit --dpi 72", a5, out);
    QImage printed(QString::fromStdString(Render(out, 1, "-r 36", "a5")));
    ASSERT_FALSE(printed.isNull());
    // A4 at 36 dpi is 298 x 421: red reaches the far corner.
    EXPECT_EQ(printed.width(), 298);
    EXPECT_GT(printed.pixelColor(292, 415).red(), 200);
    EXPECT_LT(printed.pixelColor(292, 415).green(), 60);

    const std::string wide = Write("wide.pdf", page(595, 420));
    const std::string turned = Dir + "/turned.pdf";
    Print("--fit --auto-rotate --dpi 72", wide, turned);
    EXPECT_EQ(InfoField(Info(turned), "Page size"), "595 x 842 pts (A4)");
    // Against poppler's render of the source turned by 270 degrees and scaled onto the paper.
    const std::string got = Render(turned, 1, "-r 36", "turned");
    const std::string source = Render(wide, 1, "-r 36", "wide");
    const std::string want = Dir + "/want.png";
    qvtest::RunCommand("convert " + Quote(source) + " -rotate 270 -resize 298x421! " + Quote(want));
    EXPECT_GT(Psnr(got, want), 20);
    // The corner square now bottom-left.
    const QImage g(QString::fromStdString(got));
    EXPECT_LT(g.pixelColor(5, 415).red(), 60);
    EXPECT_GT(g.pixelColor(5, 5).red(), 200);
}

TEST_F(PDFPrinterFile, DamagedInputGivesOkFalse)
{
    const std::string bad = Write("bad.pdf", "%PDF-1.4\nnothing here\n");
    std::string line;
    EXPECT_EQ(qvtest::RunCommand(Tool + " print " + Quote(bad) + " " + Quote(Dir + "/x.pdf"), &line), 1) << line;
    EXPECT_NE(line.find("\"ok\":false"), std::string::npos) << line;
}

// The print dialog offscreen: the range and copies chosen in it reach the job.
class PDFPrinterDialog : public ::testing::Test {
protected:
    static void SetUpTestSuite()
    {
        static int argc = 1;
        static char name[] = "test";
        static char* argv[] = {name, nullptr};
        App = new QApplication(argc, argv);
    }
    static void TearDownTestSuite()
    {
        delete App;
        App = nullptr;
    }
    static QApplication* App;
};
QApplication* PDFPrinterDialog::App = nullptr;

// Sets the dialog's widgets as a user would and accepts it.
class TDialogUser : public qvtest::TRecordingUiServices {
public:
    int From = 2, To = 3, Copies = 2;
    bool Collate = false;
    bool Accept = true;
    std::string Missing;
    int ExecDialog(QDialog& Dialog) override
    {
        Calls.push_back("dialog:" + Dialog.objectName().toStdString());
        auto* range = Dialog.findChild<QRadioButton*>("printRange");
        auto* from = Dialog.findChild<QSpinBox*>("from");
        auto* to = Dialog.findChild<QSpinBox*>("to");
        auto* copies = Dialog.findChild<QSpinBox*>("copies");
        auto* collate = Dialog.findChild<QCheckBox*>("collate");
        if (!range || !from || !to || !copies || !collate) {
            Missing = "the dialog's range, copies or collation widgets";
            return QDialog::Rejected;
        }
        range->setChecked(true);
        to->setValue(To);
        from->setValue(From);
        copies->setValue(Copies);
        collate->setChecked(Collate);
        if (!Accept)
            return QDialog::Rejected;
        Dialog.accept();
        return QDialog::Accepted;
    }
};

TEST_F(PDFPrinterDialog, RangeAndCopiesReachTheJob)
{
    QV_REQUIRE_CORPUS();
    auto user = std::make_unique<TDialogUser>();
    TDialogUser* services = user.get();
    std::unique_ptr<TUiServices> oldServices = SetUiServices(std::move(user));
    auto recorder = std::make_unique<qvtest::TRecordingPrinter>();
    qvtest::TRecordingPrinter* printed = recorder.get();
    std::unique_ptr<TPrinter> oldPrinter = SetPrinter(std::move(recorder));
    {
        TqvPDFDocument doc;
        ASSERT_TRUE(doc.LoadFromFile(qvtest::CorpusFile("files/sample-GeoTopo-komprimiert.pdf")));
        TqvPDFPrinter printer;
        printer.SetPDFDocument(&doc);
        printer.PrintDoc();
        ASSERT_EQ(services->Missing, "");
        EXPECT_TRUE(printer.Printed);
        EXPECT_EQ(printer.PrintRange, prPageNums);
        EXPECT_EQ(printer.FromPage, 2);
        EXPECT_EQ(printer.ToPage, 3);
        // Not collated: one job, each page twice.
        ASSERT_EQ(printed->Jobs.size(), 1u);
        EXPECT_EQ(printed->Jobs[0].Pages.size(), 4u);
        EXPECT_EQ(printed->Calls.front(), "begin:" + printed->Jobs[0].Title.toStdString());

        // A cancelled dialog prints nothing.
        printed->Jobs.clear();
        services->Accept = false;
        printer.PrintDoc();
        EXPECT_FALSE(printer.Printed);
        EXPECT_TRUE(printed->Jobs.empty());
    }
    SetPrinter(std::move(oldPrinter));
    SetUiServices(std::move(oldServices));
}

TEST_F(PDFPrinterDialog, OwnerFormIsLockedWhilePagesPrint)
{
    QV_REQUIRE_CORPUS();
    auto recorder = std::make_unique<qvtest::TRecordingPrinter>();
    qvtest::TRecordingPrinter* printed = recorder.get();
    std::unique_ptr<TPrinter> oldPrinter = SetPrinter(std::move(recorder));
    {
        QWidget form;
        TqvPDFDocument doc;
        ASSERT_TRUE(doc.LoadFromFile(qvtest::CorpusFile("files/sample-GeoTopo-komprimiert.pdf")));
        TqvPDFPrinter printer;
        printer.SetShowSetupDialog(false);
        printer.SetPDFDocument(&doc);
        printer.SetOwnerForm(&form);
        printer.PrintRange = prPageNums;
        printer.FromPage = 1;
        printer.ToPage = 2;
        std::vector<std::pair<bool, bool>> seen; // enabled, busy cursor
        printed->OnNewPage = [&] { seen.emplace_back(form.isEnabled(), QGuiApplication::overrideCursor() != nullptr); };
        printer.PrintDoc();
        EXPECT_EQ(seen, (std::vector<std::pair<bool, bool>>{{false, true}}));
        EXPECT_TRUE(form.isEnabled());
        EXPECT_EQ(QGuiApplication::overrideCursor(), nullptr);

        // A page that fails: the form and cursor come back, the job is ended, the failure goes on.
        printed->OnNewPage = [] { throw std::runtime_error("paper jam"); };
        EXPECT_THROW(printer.PrintDoc(), std::runtime_error);
        EXPECT_TRUE(form.isEnabled());
        EXPECT_EQ(QGuiApplication::overrideCursor(), nullptr);
        EXPECT_FALSE(printed->GetPrinting());
        EXPECT_EQ(printed->Calls.back(), "end");
        EXPECT_FALSE(printer.Printed);
    }
    SetPrinter(std::move(oldPrinter));
}

} // namespace
