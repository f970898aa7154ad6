// The printer layer: the shared job bookkeeping, the one printer of the process, and the QPrinter
// backend for CUPS queues and PDF files.
#include "platform/qt/Printer.h"

#include <QMarginsF>
#include <QPageLayout>
#include <QPageSize>
#include <QPrinter>
#include <QPrinterInfo>
#include <QTemporaryDir>

#include <stdexcept>

namespace qv {

int CupsPrintQuality(int DmPrintQuality)
{
    switch (DmPrintQuality) {
    case DMRES_HIGH: return kIppQualityHigh;
    case DMRES_MEDIUM: return kIppQualityNormal;
    // Low and draft share the lowest CUPS level. The 0 for other values makes ApplyDevMode leave
    // the option out.
    case DMRES_LOW:
    case DMRES_DRAFT: return kIppQualityDraft;
    default: return 0;
    }
}

// ---- TPrinter ----

TPrinter::~TPrinter() = default;

// Clearing FAborted also resets GetLastError. The job counts as open while the backend starts it;
// if that throws, it is closed again, so a later EndDoc does nothing, and the exception goes on to
// the caller.
void TPrinter::BeginDoc()
{
    FAborted = false;
    FPrinting = true;
    try {
        DoBeginDoc();
    } catch (...) {
        FPrinting = false;
        throw;
    }
}

void TPrinter::NewPage()
{
    // An aborted job still counts as printing until EndDoc, so a caller may finish its page loop;
    // the further pages are ignored here.
    if (FPrinting && !FAborted)
        DoNewPage();
}

void TPrinter::EndDoc()
{
    if (!FPrinting)
        return;
    // Cleared before the backend runs, so an exception from DoEndDoc leaves no open job behind.
    // FAborted stays set for GetLastError.
    FPrinting = false;
    DoEndDoc();
}

// Leaves FPrinting set, so EndDoc must still follow. A second call does nothing.
void TPrinter::Abort()
{
    if (!FPrinting || FAborted)
        return;
    FAborted = true;
    DoAbort();
}

void TPrinter::SetPrinterIndex(int Index)
{
    if (Index < -1 || Index >= FPrinters.size())
        return;
    // The index must be set before PrinterChanged, which looks the printer up by it. Resetting the
    // device mode only lets go of this object's reference: a caller that still holds the old
    // record changes nothing for the new printer.
    FPrinterIndex = Index;
    FDevMode.reset();
    PrinterChanged();
}

QString TPrinter::GetPrinterName() const
{
    return FPrinterIndex >= 0 && FPrinterIndex < FPrinters.size() ? FPrinters[FPrinterIndex] : QString();
}

// Creates the device mode on first request and shares it, so what the caller changes in Mode is
// what the next BeginDoc applies. The paper size is filled in while dmFields stays 0, so it only
// informs until DM_PAPERSIZE is set.
void TPrinter::GetPrinter(QString& Device, QString& Driver, QString& Port, std::shared_ptr<TDevMode>& Mode)
{
    Device = GetPrinterName();
    QueueNames(Driver, Port);
    if (!FDevMode) {
        FDevMode = std::make_shared<TDevMode>();
        FDevMode->dmPaperSize = DefaultPaperSize();
    }
    Mode = FDevMode;
}

// ---- The printer of the process ----

namespace {

// The single slot behind Printer and SetPrinter, created empty on first use.
std::unique_ptr<TPrinter>& CurrentPrinter()
{
    static std::unique_ptr<TPrinter> printer;
    return printer;
}

} // namespace

// Chooses a backend only while the slot is empty, then keeps it, so later changes to the
// environment or the queues have no effect until SetPrinter empties the slot. The reference is
// valid only as long as that object lives, and SetPrinter passes its ownership to the caller.
TPrinter& Printer()
{
    std::unique_ptr<TPrinter>& printer = CurrentPrinter();
    if (!printer) {
        // For tests of the whole program: every job goes to this PDF file, without a dialog.
        const QString file = qEnvironmentVariable("QV_PRINT_FILE");
        if (!file.isEmpty())
            printer = std::make_unique<TQtPrinter>(file, 150);
        else if (HaveCups() && !QPrinterInfo::availablePrinterNames().isEmpty())
            printer = std::make_unique<TQtPrinter>();
        else
            printer = std::make_unique<TQtPrinter>(QStringLiteral("print.pdf"), 300);
    }
    return *printer;
}

std::unique_ptr<TPrinter> SetPrinter(std::unique_ptr<TPrinter> APrinter)
{
    std::unique_ptr<TPrinter> old = std::move(CurrentPrinter());
    CurrentPrinter() = std::move(APrinter);
    return old;
}

// ---- TQtPrinter ----

TQtPrinter::TQtPrinter() : FPrinter(std::make_unique<QPrinter>(QPrinter::HighResolution))
{
    FPrinters = QPrinterInfo::availablePrinterNames();
    // FPrinterIndex is still -1, so this takes the default printer. Within a constructor the call
    // reaches this class's own version.
    PrinterChanged();
}

TQtPrinter::TQtPrinter(const QString& FileName, int Dpi)
    : FPrinter(std::make_unique<QPrinter>(QPrinter::HighResolution)), FFilePrinter(true)
{
    FPrinter->setOutputFormat(QPrinter::PdfFormat);
    FPrinter->setOutputFileName(FileName);
    FPrinter->setResolution(Dpi);
    FPrinter->setFullPage(false);
    FPrinter->setPageLayout(QPageLayout(QPageSize(QPageSize::A4), QPageLayout::Portrait, QMarginsF()));
    FPrinters << QStringLiteral("PDF");
}

// A file printer has no queue to ask and returns both names empty.
void TQtPrinter::QueueNames(QString& Driver, QString& Port)
{
    std::string driver, port;
    if (!FFilePrinter)
        CupsQueueNames(FPrinter->printerName().toStdString(), driver, port);
    Driver = QString::fromStdString(driver);
    Port = QString::fromStdString(port);
}

TQtPrinter::~TQtPrinter()
{
    // The painter must end while the QPrinter it draws on still exists; the members are destroyed
    // only after this body.
    if (FPainter && FPainter->isActive())
        FPainter->end();
}

void TQtPrinter::PrinterChanged()
{
    if (FFilePrinter)
        return;
    const QPrinterInfo info = FPrinterIndex < 0 ? QPrinterInfo::defaultPrinter()
                                                : QPrinterInfo::printerInfo(GetPrinterName());
    // A printer that cannot be found leaves the previous QPrinter in place, so FPrinter is never
    // null.
    if (!info.isNull())
        FPrinter = std::make_unique<QPrinter>(info, QPrinter::HighResolution);
    // Pages play as vectors whatever the resolution, but their offscreen layers are the size of
    // the page in device pixels: 300 dpi keeps those bounded.
    FPrinter->setResolution(kQueueDpi);
}

int TQtPrinter::DefaultPaperSize() const
{
    return FPrinter->pageLayout().pageSize().windowsId();
}

QPainter* TQtPrinter::GetCanvas()
{
    // The painter exists only between a successful DoBeginDoc and the end or abort of the job.
    return FPainter && FPainter->isActive() ? FPainter.get() : nullptr;
}

int TQtPrinter::GetPageWidth() const
{
    // The paint rectangle leaves out the margins. A4 without margins at 150 dpi is about 1240
    // pixels wide.
    return FPrinter->pageLayout().paintRectPixels(FPrinter->resolution()).width();
}

int TQtPrinter::GetPageHeight() const
{
    return FPrinter->pageLayout().paintRectPixels(FPrinter->resolution()).height();
}

int TQtPrinter::GetXDpi() const
{
    return FPrinter->resolution();
}

int TQtPrinter::GetYDpi() const
{
    return FPrinter->resolution();
}

QPoint TQtPrinter::GetPrintingOffset() const
{
    const QPageLayout layout = FPrinter->pageLayout();
    const int dpi = FPrinter->resolution();
    // The distance between the two corners is the left and top margin: 12.7 mm on both at 300 dpi
    // gives (150, 150).
    return layout.paintRectPixels(dpi).topLeft() - layout.fullRectPixels(dpi).topLeft();
}

TPrinterDescription TQtPrinter::Describe()
{
    TPrinterDescription d;
    if (FFilePrinter) {
        for (QPageSize::PageSizeId id : {QPageSize::A3, QPageSize::A4, QPageSize::A5, QPageSize::Letter, QPageSize::Legal})
            d.PaperNames << QPageSize::name(id);
        d.Color = true;
        d.Cups.Landscape = true;
        return d;
    }
    const QPrinterInfo info = FPrinterIndex < 0 ? QPrinterInfo::defaultPrinter()
                                                : QPrinterInfo::printerInfo(GetPrinterName());
    // Without a printer the description stays empty, with no papers, colour or duplex.
    if (info.isNull())
        return d;
    for (const QPageSize& size : info.supportedPageSizes())
        d.PaperNames << size.name();
    for (QPrinter::DuplexMode mode : info.supportedDuplexModes())
        if (mode == QPrinter::DuplexLongSide || mode == QPrinter::DuplexShortSide || mode == QPrinter::DuplexAuto)
            d.Duplex = true;
    d.Color = info.supportedColorModes().contains(QPrinter::Color);
    d.Cups = CupsFeatures(ReadCupsAttributes(info.printerName().toStdString()));
    return d;
}

// Applies only the fields flagged in dmFields. The flags are not cleared, so the same settings are
// applied again at each BeginDoc until another printer is selected. Options of the previous job
// are dropped first.
void TQtPrinter::ApplyDevMode(std::vector<std::pair<std::string, std::string>>& CupsOptions)
{
    CupsOptions.clear();
    if (!FDevMode)
        return;
    const TDevMode& m = *FDevMode;
    if (m.dmFields & DM_PAPERSIZE) {
        if (m.dmPaperSize == DMPAPER_USER) {
            // Tenths of a millimetre: 2100 by 2970 becomes 210 by 297 mm.
            if (m.dmPaperWidth > 0 && m.dmPaperLength > 0)
                FPrinter->setPageSize(
                    QPageSize(QSizeF(m.dmPaperWidth / 10.0, m.dmPaperLength / 10.0), QPageSize::Millimeter));
        } else if (const QPageSize::PageSizeId id = QPageSize::id(m.dmPaperSize); id != QPageSize::Custom) {
            // A number Qt does not know maps to Custom and keeps the current paper.
            FPrinter->setPageSize(QPageSize(id));
        }
    }
    if (m.dmFields & DM_ORIENTATION)
        FPrinter->setPageOrientation(m.dmOrientation == DMORIENT_LANDSCAPE ? QPageLayout::Landscape
                                                                           : QPageLayout::Portrait);
    if (m.dmFields & DM_DUPLEX)
        FPrinter->setDuplex(m.dmDuplex == DMDUP_VERTICAL     ? QPrinter::DuplexLongSide
                            : m.dmDuplex == DMDUP_HORIZONTAL ? QPrinter::DuplexShortSide
                                                             : QPrinter::DuplexNone);
    if (m.dmFields & DM_COLOR)
        FPrinter->setColorMode(m.dmColor == DMCOLOR_COLOR ? QPrinter::Color : QPrinter::GrayScale);
    // The options below are for CUPS queues only, so a file printer never takes the spool path in
    // DoBeginDoc.
    if (FFilePrinter)
        return;
    if (m.dmFields & DM_DEFAULTSOURCE) {
        const TCupsFeatures features = CupsFeatures(ReadCupsAttributes(FPrinter->printerName().toStdString()));
        // A position outside the bin list adds no option, and the queue picks its own source.
        if (m.dmDefaultSource >= 0 && static_cast<size_t>(m.dmDefaultSource) < features.BinNames.size())
            CupsOptions.emplace_back("media-source", features.BinNames[static_cast<size_t>(m.dmDefaultSource)]);
    }
    if ((m.dmFields & DM_PRINTQUALITY) && CupsPrintQuality(m.dmPrintQuality) != 0)
        CupsOptions.emplace_back("print-quality", std::to_string(CupsPrintQuality(m.dmPrintQuality)));
}

// The settings come first because they decide whether the job goes straight to the queue or into a
// spool file, and the output must be settled before the painter begins.
void TQtPrinter::DoBeginDoc()
{
    ApplyDevMode(FCupsOptions);
    FPrinter->setDocName(Title);
    FPrinter->setCopyCount(Copies < 1 ? 1 : Copies);
    FSpoolFile.clear();
    if (!FCupsOptions.empty()) {
        // Qt cannot pass these options: the job is written to a private file and handed to CUPS.
        FSpoolDir = std::make_unique<QTemporaryDir>();
        if (!FSpoolDir->isValid())
            throw std::runtime_error("cannot create a folder for the print job");
        FSpoolFile = FSpoolDir->filePath(QStringLiteral("job.pdf"));
        FPrinter->setOutputFormat(QPrinter::PdfFormat);
        FPrinter->setOutputFileName(FSpoolFile);
    }
    FPainter = std::make_unique<QPainter>();
    if (!FPainter->begin(FPrinter.get())) {
        // With the painter gone, GetCanvas returns nullptr after a failed start.
        FPainter.reset();
        throw std::runtime_error("the printer cannot start the job");
    }
}

void TQtPrinter::DoNewPage()
{
    FPrinter->newPage();
}

void TQtPrinter::DoEndDoc()
{
    // Ending the painter completes the PDF, so this must precede handing the file to CUPS.
    if (FPainter)
        FPainter->end();
    FPainter.reset();
    if (GetAborted() || FSpoolFile.isEmpty())
        return;
    // Index -1 is outside the list, so value() falls back to the default queue's name.
    const QString queue = FPrinters.value(FPrinterIndex, QPrinterInfo::defaultPrinterName());
    std::string error;
    const int job = CupsPrintFile(queue.toStdString(), FSpoolFile.toStdString(), Title.toStdString(), FCupsOptions,
                                  error);
    // Back to the queue for the next job.
    FPrinter->setOutputFileName(QString());
    FPrinter->setOutputFormat(QPrinter::NativeFormat);
    // Deleting the folder removes the spool file, so it waits until CupsPrintFile has returned. A
    // failure, job 0, is thrown last, when the printer is already set back.
    FSpoolDir.reset();
    FSpoolFile.clear();
    if (job == 0)
        throw std::runtime_error(error);
}

void TQtPrinter::DoAbort()
{
    // Aborting comes before ending the painter, as ending first would complete the job. The EndDoc
    // that follows finds no painter and returns early.
    FPrinter->abort();
    if (FPainter && FPainter->isActive())
        FPainter->end();
    FPainter.reset();
    FSpoolDir.reset();
    FSpoolFile.clear();
}

} // namespace qv
