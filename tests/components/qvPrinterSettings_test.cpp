// Printer selection, capabilities and device-mode settings: recorded CUPS attribute sets read as
// capabilities, the settings' grant rules, the device mode they write, the file printer applying it,
// and (with QV_CUPS_TESTS=1) a live CUPS queue.
#include <gtest/gtest.h>

#include <QDir>
#include <QPageSize>
#include <QPrinter>
#include <QPrinterInfo>
#include <QThread>

#include <cstdlib>
#include <memory>
#include <string>
#include <vector>

#include "components/qvPDFPrinter.h"
#include "support/PaintingTest.h"
#include "support/PdfFixtures.h"
#include "support/RecordingPrinter.h"
#include "support/RenderSupport.h"
#include "support/TestSupport.h"

namespace {

using namespace qv;

// The value of one "Name:   value" line of pdfinfo's output.
std::string InfoField(const std::string& Info, const std::string& Name)
{
    // Takes the first occurrence anywhere in the text. From "Page size:      420 x 595 pts (A5)"
    // the name "Page size" gives "420 x 595 pts (A5)"; a name that does not occur gives an empty
    // string.
    const size_t at = Info.find(Name + ":");
    if (at == std::string::npos)
        return {};
    size_t b = at + Name.size() + 1;
    while (b < Info.size() && Info[b] == ' ')
        ++b;
    // On a last line without a line break find returns npos; the count is then still huge and
    // substr cuts it at the end of the text.
    return Info.substr(b, Info.find('\n', b) - b);
}

// Attribute sets as queues answered them.
struct TRecordedQueue {
    const char* Name;
    // The input to CupsFeatures; the fields after it are what CupsFeatures must make of it.
    TCupsAttributes Attributes;
    bool Landscape;
    std::vector<std::string> Bins;
    std::vector<int> Qualities;
};

// The fixture below picks queues by position, 1 for the office laser and 2 for the receipt
// printer, so new sets belong at the end.
const std::vector<TRecordedQueue>& RecordedQueues()
{
    // In IPP an orientation of 3 is portrait, 4 landscape and 5 reverse landscape. Either of the
    // last two may stand for landscape support, so a queue offering only 3 has none. Words where
    // numbers belong, such as "high", are passed over without losing the valid values beside them.
    static const std::vector<TRecordedQueue> queues = {
        {"pdf writer",
         {{"orientation-requested-supported", {"3", "4", "5", "6"}}, {"print-quality-supported", {"3", "4", "5"}}},
         true,
         {},
         {3, 4, 5}},
        {"office laser",
         {{"orientation-requested-supported", {"3", "4", "5", "6"}},
          {"media-source-supported", {"auto", "main", "manual", "by-pass-tray"}},
          {"print-quality-supported", {"4", "5"}}},
         true,
         {"auto", "main", "manual", "by-pass-tray"},
         {4, 5}},
        {"receipt printer", {{"orientation-requested-supported", {"3"}}, {"media-source-supported", {"main-roll"}}},
         false, {"main-roll"}, {}},
        {"reverse landscape only, junk values",
         {{"orientation-requested-supported", {"portrait", "5"}}, {"print-quality-supported", {"high", "5"}}},
         true,
         {},
         {5}},
        {"nothing answered", {}, false, {}, {}},
    };
    return queues;
}

TEST(PrinterSettings, RecordedCupsAttributeSets)
{
    for (const TRecordedQueue& q : RecordedQueues()) {
        SCOPED_TRACE(q.Name);
        const TCupsFeatures f = CupsFeatures(q.Attributes);
        EXPECT_EQ(f.Landscape, q.Landscape);
        EXPECT_EQ(f.BinNames, q.Bins);
        EXPECT_EQ(f.Qualities, q.Qualities);
    }
}

TEST(PrinterSettings, PrintQualityMapsToCupsValues)
{
    // IPP knows three qualities, 3 draft, 4 normal and 5 high, so low and draft have to share 3.
    EXPECT_EQ(CupsPrintQuality(DMRES_HIGH), 5);
    EXPECT_EQ(CupsPrintQuality(DMRES_MEDIUM), 4);
    EXPECT_EQ(CupsPrintQuality(DMRES_LOW), 3);
    EXPECT_EQ(CupsPrintQuality(DMRES_DRAFT), 3);
    // In a device mode a positive quality is a resolution in dpi and not one of the DMRES levels.
    // It has no CUPS quality and maps to 0.
    EXPECT_EQ(CupsPrintQuality(300), 0);
}

// Puts a recording printer in place of the current one for each test and gives the old one back
// afterwards. Tests change Recorder->Description to play another queue; a component sees the
// change when it next reads the capabilities.
class PrinterSettingsOnRecorder : public qvtest::TQtPaintingTest {
protected:
    void SetUp() override
    {
        // The first and last names differ only in letter case, which the selection by name is
        // tested on.
        auto recorder = std::make_unique<qvtest::TRecordingPrinter>(
            QStringList{QStringLiteral("Office"), QStringLiteral("Receipts"), QStringLiteral("office")});
        // The plain pointer is taken before ownership moves into SetPrinter below; after the move
        // the local unique_ptr is empty.
        Recorder = recorder.get();
        // Described before it is installed, so a component created by a test finds the office
        // laser's abilities from the start.
        Recorder->Description = Describe(RecordedQueues()[1], true, true);
        Previous = SetPrinter(std::move(recorder));
    }
    // Recorder must not be used once the previous printer is back, as the fixture does not own
    // what it points to.
    void TearDown() override { SetPrinter(std::move(Previous)); }
    // The recorded attribute sets say nothing of duplex or colour, so the caller gives them;
    // landscape, bins and qualities come from the set.
    static TPrinterDescription Describe(const TRecordedQueue& Q, bool Duplex, bool Color)
    {
        TPrinterDescription d;
        d.PaperNames = {QStringLiteral("A4"), QStringLiteral("Letter")};
        d.Duplex = Duplex;
        d.Color = Color;
        d.Cups = CupsFeatures(Q.Attributes);
        return d;
    }

    // Does not own the printer: ownership passed to SetPrinter in SetUp.
    qvtest::TRecordingPrinter* Recorder = nullptr;
    std::unique_ptr<TPrinter> Previous;
};

TEST_F(PrinterSettingsOnRecorder, CapabilitiesOfTheSelectedPrinter)
{
    TqvPDFPrinter printer;
    // The same reference is read again after another printer is selected, so the component has to
    // update this object and not replace it.
    TqvPrinterCapabilities& caps = printer.GetPrinterCapabilities();
    EXPECT_EQ(caps.GetPaperNames(), (QStringList{"A4", "Letter"}));
    EXPECT_TRUE(caps.GetLandscape());
    EXPECT_TRUE(caps.GetDuplex());
    EXPECT_TRUE(caps.GetColor());
    ASSERT_EQ(caps.GetBinNames().Count(), 4);
    EXPECT_EQ(caps.GetBinNames().Names[2], "manual");
    // Numbers run alongside Names from 0. They are the values that end up in dmDefaultSource when
    // a bin is chosen by name, as BinsByNameAndIndex shows.
    EXPECT_EQ(caps.GetBinNames().Numbers, (std::vector<int>{0, 1, 2, 3}));

    // Another printer, read again after the selection.
    Recorder->Description = Describe(RecordedQueues()[2], false, false);
    ASSERT_TRUE(printer.SelectPrinterByIndex(1));
    EXPECT_EQ(Recorder->GetPrinterName(), "Receipts");
    EXPECT_EQ(printer.Device, "Receipts");
    EXPECT_FALSE(caps.GetLandscape());
    EXPECT_FALSE(caps.GetDuplex());
    EXPECT_EQ(caps.GetBinNames().Names, (QStringList{"main-roll"}));
}

TEST_F(PrinterSettingsOnRecorder, SelectingPrinters)
{
    TqvPDFPrinter printer;
    // Compares addresses: the component must hand out the current printer's own list and not a
    // copy.
    EXPECT_EQ(&printer.GetInstalledPrinters(), &Recorder->GetPrinters());
    struct TCase {
        int Index;
        bool Ok;
        // The printer index after the call, whether or not the call was accepted.
        int Selected;
    };
    // The order matters, as each row starts from the selection the last one left. With three
    // printers 0 to 2 are valid, and -1 is accepted too. The refused -2 and 3 then still show -1.
    for (const TCase& c : {TCase{2, true, 2}, TCase{-1, true, -1}, TCase{-2, false, -1}, TCase{3, false, -1},
                           TCase{0, true, 0}}) {
        SCOPED_TRACE(c.Index);
        EXPECT_EQ(printer.SelectPrinterByIndex(c.Index), c.Ok);
        EXPECT_EQ(Recorder->GetPrinterIndex(), c.Selected);
    }
    // Letter case counts: "office" and "Office" are two printers, "OFFICE" none.
    EXPECT_TRUE(printer.SelectPrinterByName("office"));
    EXPECT_EQ(Recorder->GetPrinterIndex(), 2);
    EXPECT_TRUE(printer.SelectPrinterByName("Office"));
    EXPECT_EQ(Recorder->GetPrinterIndex(), 0);
    EXPECT_FALSE(printer.SelectPrinterByName("OFFICE"));
    // A name that is not found leaves the earlier selection in place.
    EXPECT_EQ(Recorder->GetPrinterIndex(), 0);
}

TEST_F(PrinterSettingsOnRecorder, BinsByNameAndIndex)
{
    TqvPDFPrinter printer;
    TqvAdvancedPrinterSettings& s = printer.GetAdvancedPrinterSettings();
    // The settings write straight into this shared object, so the checks below see each change
    // without asking the component.
    const std::shared_ptr<TDevMode> mode = Recorder->DevMode();
    ASSERT_TRUE(mode);

    s.SetBinName("Manual"); // letter case counts
    // A refused name must not set the flag: dmFields tells which members of a device mode count.
    EXPECT_EQ(mode->dmFields & DM_DEFAULTSOURCE, 0u);
    EXPECT_EQ(s.GetBinName(), "");
    s.SetBinName("manual");
    EXPECT_EQ(s.GetBinName(), "manual");
    // "manual" is the third bin of the office laser, so its number is 2.
    EXPECT_EQ(mode->dmDefaultSource, 2);
    EXPECT_NE(mode->dmFields & DM_DEFAULTSOURCE, 0u);

    struct TCase {
        int Index;
        bool Granted;
    };
    // A refused index leaves both the setting and the device mode as they were.
    int source = 2, index = 0;
    // The laser has bins 0 to 3. Index 3 sets both values to 3, the refused -1 and 4 leave them
    // there, 0 sets both to 0, and -100 changes nothing.
    for (const TCase& c : {TCase{3, true}, TCase{-1, false}, TCase{4, false}, TCase{0, true}, TCase{-100, false}}) {
        SCOPED_TRACE(c.Index);
        s.SetBinIndex(c.Index);
        if (c.Granted)
            source = index = c.Index;
        EXPECT_EQ(mode->dmDefaultSource, source);
        EXPECT_EQ(s.GetBinIndex(), index);
    }
}

TEST_F(PrinterSettingsOnRecorder, ChangesGrantedByWhatThePrinterCan)
{
    struct TCase {
        const char* Name;
        // Position in RecordedQueues.
        int Queue;
        bool Duplex, Color;
        uint32_t Expected; // fields written by the requests below
    };
    const TCase cases[] = {
        {"capable", 1, true, true, DM_DUPLEX | DM_COLOR | DM_ORIENTATION | DM_PRINTQUALITY},
        {"simple", 2, false, false, DM_PRINTQUALITY},
    };
    for (const TCase& c : cases) {
        SCOPED_TRACE(c.Name);
        // Set before the selection below, which reads it.
        Recorder->Description = Describe(RecordedQueues()[static_cast<size_t>(c.Queue)], c.Duplex, c.Color);
        TqvPDFPrinter printer;
        ASSERT_TRUE(printer.SelectPrinterByIndex(0)); // a fresh device mode
        const std::shared_ptr<TDevMode> mode = Recorder->DevMode();
        TqvAdvancedPrinterSettings& s = printer.GetAdvancedPrinterSettings();
        // Four requests in a row, of which the simple printer may take only the last. Print
        // quality is written even there, although the receipt printer lists no qualities.
        s.SetDuplexPrintingMode(dpmHorizontal);
        s.SetColor(cmMonochrome);
        s.SetOrientation(potLandScape);
        s.SetPrintQuality(pqDraft);
        // Compares the whole mask, so a field written without being granted fails as well as one
        // that is missing.
        EXPECT_EQ(mode->dmFields, c.Expected);
        EXPECT_EQ(mode->dmPrintQuality, DMRES_DRAFT);
        // Duplex stands for the whole set of abilities here, because each row of the table has
        // either all of them or none.
        if (c.Duplex) {
            EXPECT_EQ(mode->dmDuplex, DMDUP_HORIZONTAL);
            EXPECT_EQ(mode->dmColor, DMCOLOR_MONOCHROME);
            EXPECT_EQ(mode->dmOrientation, DMORIENT_LANDSCAPE);
        } else {
            // A refused request leaves the setting at its default as well as the device mode
            // untouched.
            EXPECT_EQ(s.GetDuplexPrintingMode(), dpmNone);
            EXPECT_EQ(s.GetOrientation(), potPortrait);
        }
        // Portrait is always written.
        s.SetOrientation(potPortrait);
        EXPECT_NE(mode->dmFields & DM_ORIENTATION, 0u);
        EXPECT_EQ(mode->dmOrientation, DMORIENT_PORTRAIT);
    }
}

TEST_F(PrinterSettingsOnRecorder, WithoutHandlersOrDeviceMode)
{
    // Made on its own and not taken from a TqvPDFPrinter, so no handlers are connected.
    TqvAdvancedPrinterSettings s;
    // Duplex without a handler is stored and the device mode left alone; the bins need one.
    s.SetDuplexPrintingMode(dpmVertical);
    EXPECT_EQ(s.GetDuplexPrintingMode(), dpmVertical);
    s.SetBinIndex(1);
    // The request for bin 1 is dropped and the index stays at 0.
    EXPECT_EQ(s.GetBinIndex(), 0);

    TqvPDFPrinter printer;
    EXPECT_EQ(Recorder->DevMode()->dmFields & DM_DUPLEX, 0u);
    // The same number comes out as A4 in PaperSizeAndOrientationReachTheJob.
    EXPECT_EQ(printer.GetPrinterCapabilities().GetPaperSize(), 9);
    // Another printer selected behind the component's back: its old device mode is gone, and
    // nothing is written until the capabilities are read again.
    Recorder->SetPrinterIndex(1);
    EXPECT_EQ(CurrentDevMode(), nullptr);
    // Without a device mode the paper size reads as 0.
    EXPECT_EQ(printer.GetPrinterCapabilities().GetPaperSize(), 0);
    // Kept so that the refused change can be told from an accepted one: the setter must leave this
    // value alone.
    TqvPrintQuality before = printer.GetAdvancedPrinterSettings().GetPrintQuality();
    printer.GetAdvancedPrinterSettings().SetPrintQuality(pqLow);
    EXPECT_EQ(printer.GetAdvancedPrinterSettings().GetPrintQuality(), before);
    // Picks up the new printer's device mode, after which the same request that was dropped above
    // is written.
    printer.ReadPrinterCapabilities();
    printer.GetAdvancedPrinterSettings().SetPrintQuality(pqLow);
    EXPECT_EQ(Recorder->DevMode()->dmPrintQuality, DMRES_LOW);
}

TEST_F(PrinterSettingsOnRecorder, CustomPaperOnlyForTheUserForm)
{
    TqvPDFPrinter printer;
    TqvPrinterCapabilities& caps = printer.GetPrinterCapabilities();
    const std::shared_ptr<TDevMode> mode = Recorder->DevMode();
    // The paper is not yet the user form, so the width is dropped and the device mode keeps its 0.
    // After SetPaperSize the same call takes effect.
    caps.SetPaperWidth(8.5);
    EXPECT_EQ(mode->dmPaperWidth, 0);
    caps.SetPaperSize(DMPAPER_USER);
    EXPECT_EQ(caps.GetPaperSize(), DMPAPER_USER);
    caps.SetPaperWidth(8.5);
    caps.SetPaperHeight(5.5);
    // Given in inches and stored in tenths of a millimetre, 254 to the inch: 8.5 gives 2159 and
    // 5.5 gives 1397.
    EXPECT_EQ(mode->dmPaperWidth, 2159);
    EXPECT_EQ(mode->dmPaperLength, 1397);
    // Bits 2, 4 and 8 are the device-mode flags for paper size, length and width; all three must
    // be set for the custom paper to count.
    EXPECT_EQ(mode->dmFields & 0xEu, 0xEu);
}

// The file printer applies the paper of the device mode: pdfinfo reads it back.
class PrinterSettingsFile : public qvtest::TQtPaintingTest {};

TEST_F(PrinterSettingsFile, PaperSizeAndOrientationReachTheJob)
{
    ASSERT_TRUE(qvtest::RequireTool("pdfinfo"));
    const std::string dir = qvtest::MakeTempDir();
    const std::string source = dir + "/one.pdf";
    // The page is 200 by 100 points, unlike any paper in the table, so a matching size in the
    // result must come from the device mode and not from the document.
    const std::string pdf = qvtest::OnePagePdf({"1 0 0 rg 0 0 200 100 re f"}, "/MediaBox [0 0 200 100]");
    qvtest::WriteFileBytes(source, Bytes(pdf.begin(), pdf.end()));
    TqvPDFDocument doc;
    ASSERT_TRUE(doc.LoadFromFile(source));
    struct TCase {
        int PaperSize;
        double Width, Height; // inches, for the user form
        bool Landscape;
        const char* Expected; // pdfinfo's "Page size" (Qt writes whole points)
    };
    // The A4 row is turned, so its sides change places to 842 x 595. The user form is in inches,
    // at 72 points each: 4 x 6 gives 288 x 432.
    const TCase cases[] = {
        {11, 0, 0, false, "420 x 595 pts (A5)"},
        {9, 0, 0, true, "842 x 595 pts (A4)"},
        {DMPAPER_USER, 4, 6, false, "288 x 432 pts"},
    };
    for (const TCase& c : cases) {
        SCOPED_TRACE(c.Expected);
        const std::string out = dir + "/printed.pdf";
        // Installed before the component below is created, so that the component works on the file
        // printer.
        std::unique_ptr<TPrinter> previous = SetPrinter(std::make_unique<TQtPrinter>(QString::fromStdString(out), 72));
        {
            // The block ends the component before its printer is taken away.
            TqvPDFPrinter printer;
            printer.SetShowSetupDialog(false);
            printer.SetPDFDocument(&doc);
            // The size comes first, since width and height are accepted only for the user form.
            // For the two standard papers the zeros that follow are ignored.
            printer.GetPrinterCapabilities().SetPaperSize(c.PaperSize);
            printer.GetPrinterCapabilities().SetPaperWidth(c.Width);
            printer.GetPrinterCapabilities().SetPaperHeight(c.Height);
            printer.GetAdvancedPrinterSettings().SetOrientation(c.Landscape ? potLandScape : potPortrait);
            printer.PrintDoc();
            EXPECT_TRUE(printer.Printed);
        }
        // The file is inspected only after the file printer has been replaced.
        SetPrinter(std::move(previous));
        std::string info;
        ASSERT_EQ(qvtest::RunCommand("pdfinfo '" + out + "' 2>&1", &info), 0) << info;
        EXPECT_EQ(InfoField(info, "Page size"), c.Expected);
    }
}

// Against a live CUPS queue (a cups-pdf queue named PDF on a loopback cupsd).
TEST(PrinterSettingsLive, CupsQueueAgreesWithLpoptions)
{
    const char* live = std::getenv("QV_CUPS_TESTS");
    if (!live || std::string(live) != "1")
        GTEST_SKIP() << "opt-in: prints on the machine's own CUPS queue; set QV_CUPS_TESTS=1 to run it";
    // Comes after the opt-in check, so a machine that asked for the live test but has no CUPS
    // fails and is not skipped.
    ASSERT_TRUE(HaveCups());
    int argc = 1;
    // QGuiApplication keeps using argc and argv for as long as it lives, so they are locals
    // declared before it, and the name is a writable array because argv holds char pointers. The
    // test has no painting fixture and creates its own application.
    char name[] = "test";
    char* argv[] = {name, nullptr};
    QGuiApplication app(argc, argv);
    std::unique_ptr<TPrinter> previous = SetPrinter(std::make_unique<TQtPrinter>());
    {
        TqvPDFPrinter printer;
        ASSERT_TRUE(printer.SelectPrinterByName("PDF"));
        EXPECT_FALSE(printer.SelectPrinterByName("pdf"));
        std::string lp;
        ASSERT_EQ(qvtest::RunCommand("lpoptions -p PDF -l 2>&1", &lp), 0) << lp;
        // As many papers as the queue's PageSize line offers, and as many bins as its InputSlot line.
        TqvPrinterCapabilities& caps = printer.GetPrinterCapabilities();
        EXPECT_FALSE(caps.GetPaperNames().isEmpty());
        // Counts the choices on one line of lpoptions. A choice starts at a character that is not
        // a space and follows a space or opens the line, so " *A4 Letter Custom.WIDTHxHEIGHT"
        // gives 2. An option that is not listed gives -1 and not 0, and its comparison below is
        // then left out.
        auto choices = [&lp](const std::string& Option) {
            const size_t at = lp.find(Option + "/");
            if (at == std::string::npos)
                return -1;
            const size_t colon = lp.find(':', at);
            const std::string line = lp.substr(colon + 1, lp.find('\n', colon) - colon - 1);
            // "Custom.WIDTHxHEIGHT" says custom sizes are allowed; it names no paper.
            int n = 0;
            for (size_t i = 0; i < line.size(); ++i)
                if (line[i] != ' ' && (i == 0 || line[i - 1] == ' ') && line.compare(i, 7, "Custom.") != 0)
                    ++n;
            return n;
        };
        if (const int papers = choices("PageSize"); papers >= 0)
            EXPECT_EQ(caps.GetPaperNames().size(), papers) << lp;
        if (const int bins = choices("InputSlot"); bins >= 0)
            EXPECT_EQ(caps.GetBinNames().Count(), bins) << lp;
        // Reads the attributes from the queue afresh, so the component's bin names are checked
        // against CUPS itself and not only by number against lpoptions.
        for (const std::string& bin : CupsFeatures(ReadCupsAttributes("PDF")).BinNames)
            EXPECT_TRUE(printer.GetPrinterCapabilities().GetBinNames().Names.contains(QString::fromStdString(bin)));
        // Saved first because a refused index must leave the source as it was, whatever default
        // the queue has.
        const int before = CurrentDevMode() ? CurrentDevMode()->dmDefaultSource : 0;
        printer.GetAdvancedPrinterSettings().SetBinIndex(-1);
        ASSERT_TRUE(CurrentDevMode());
        EXPECT_EQ(CurrentDevMode()->dmDefaultSource, before);
        EXPECT_EQ(CurrentDevMode()->dmFields & DM_DEFAULTSOURCE, 0u);
    }

    // Jobs reach the queue: straight through the queue, and with a quality (a CUPS option, so the
    // job goes as a file through cupsPrintFile). cups-pdf writes each job into $HOME/PDF.
    const std::string file = qvtest::CorpusFile("files/sample-pdflatex-4-pages.pdf");
    const char* home = std::getenv("HOME");
    ASSERT_TRUE(home);
    const QString outDir = QString(home) + "/PDF";
    TqvPDFDocument doc;
    ASSERT_TRUE(doc.LoadFromFile(file));
    for (const bool quality : {false, true}) {
        SCOPED_TRACE(quality ? "with a quality" : "straight");
        // Taken anew for each job, so the file from the first round is already known in the second
        // and cannot pass for its result.
        const QStringList before = QDir(outDir).entryList(QDir::Files);
        {
            TqvPDFPrinter printer;
            ASSERT_TRUE(printer.SelectPrinterByName("PDF"));
            printer.SetShowSetupDialog(false);
            printer.SetPDFDocument(&doc);
            if (quality)
                printer.GetAdvancedPrinterSettings().SetPrintQuality(pqDraft);
            printer.PrintDoc();
            EXPECT_TRUE(printer.Printed);
        }
        // The queue works in the background: a minute at most for the new file to be whole.
        std::string info;
        for (int i = 0; i < 600; ++i) {
            const QStringList now = QDir(outDir).entryList(QDir::Files);
            QString added;
            for (const QString& name : now)
                if (!before.contains(name))
                    added = name;
            // The file can appear before it is complete. pdfinfo fails on a partial PDF, so its
            // success is the sign that the job is finished; otherwise the next turn tries again.
            if (!added.isEmpty() &&
                qvtest::RunCommand("pdfinfo " + qvtest::ShellQuote((outDir + "/" + added).toStdString()) + " 2>&1",
                                   &info) == 0)
                break;
            // Drops the output of the failed attempt, so running out of turns leaves an empty text
            // and the page check below fails.
            info.clear();
            QThread::msleep(100);
        }
        // The spaces are part of pdfinfo's column layout, and the line break keeps a count such as
        // 40 from matching.
        EXPECT_NE(info.find("Pages:           4\n"), std::string::npos) << info;
    }
    // The Qt printer is taken down while the application object still exists, as that is destroyed
    // only when the test returns.
    SetPrinter(std::move(previous));
}

} // namespace
