// The printer the components print on: one replaceable object for the process, with the job calls
// (BeginDoc, NewPage, EndDoc), a painter on the current page, the printable area and resolution,
// the printer list and a device-mode record of pending settings. Backends: a CUPS queue through
// QPrinter, a PDF file through QPrinter, and the tests' recording printer.
#pragma once

#include <QPainter>
#include <QPoint>
#include <QString>
#include <QStringList>

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "platform/qt/CupsPrinters.h"

class QPrinter;
class QTemporaryDir;

namespace qv {

// The last error of a job the spooler (or the user) cancelled.
constexpr int ERROR_PRINT_CANCELLED = 63;

// Flags of TDevMode::dmFields: which fields hold a value to apply.
constexpr uint32_t DM_ORIENTATION = 0x1;
constexpr uint32_t DM_PAPERSIZE = 0x2;
constexpr uint32_t DM_PAPERLENGTH = 0x4;
constexpr uint32_t DM_PAPERWIDTH = 0x8;
constexpr uint32_t DM_DEFAULTSOURCE = 0x200;
constexpr uint32_t DM_PRINTQUALITY = 0x400;
constexpr uint32_t DM_COLOR = 0x800;
constexpr uint32_t DM_DUPLEX = 0x1000;

constexpr int DMORIENT_PORTRAIT = 1, DMORIENT_LANDSCAPE = 2;
constexpr int DMDUP_SIMPLEX = 1, DMDUP_VERTICAL = 2, DMDUP_HORIZONTAL = 3;
constexpr int DMCOLOR_MONOCHROME = 1, DMCOLOR_COLOR = 2;
constexpr int DMRES_DRAFT = -1, DMRES_LOW = -2, DMRES_MEDIUM = -3, DMRES_HIGH = -4;
constexpr int DMPAPER_USER = 256;

// The settings the next job on a printer is made with. Paper sizes are the customary numbers
// (QPageSize::windowsId); custom paper in tenths of a millimetre; the paper source is a position in
// the printer's bin list.
struct TDevMode {
    uint32_t dmFields = 0;
    int dmOrientation = DMORIENT_PORTRAIT;
    int dmPaperSize = 0;
    int dmPaperLength = 0;
    int dmPaperWidth = 0;
    int dmDefaultSource = 0;
    int dmPrintQuality = 0;
    int dmColor = DMCOLOR_COLOR;
    int dmDuplex = DMDUP_SIMPLEX;
};

// The CUPS print-quality value (3 draft, 4 normal, 5 high) for a DMRES value; 0 for anything else.
int CupsPrintQuality(int DmPrintQuality);

// What a printer says it can do.
struct TPrinterDescription {
    QStringList PaperNames;
    bool Duplex = false;
    bool Color = false;
    TCupsFeatures Cups;
};

class TPrinter {
public:
    virtual ~TPrinter();

    // ---- The job ----

    // Starts a job titled Title; the canvas is then the first page.
    void BeginDoc();
    void NewPage();
    // Ends the job (an aborted one too, so the backend can let go of it); does nothing when none
    // is open.
    void EndDoc();
    // Cancels the open job: nothing more of it is printed, and GetLastError reports it.
    void Abort();
    bool GetPrinting() const { return FPrinting; }
    bool GetAborted() const { return FAborted; }
    // ERROR_PRINT_CANCELLED after an aborted job until the next BeginDoc; else 0.
    int GetLastError() const { return FAborted ? ERROR_PRINT_CANCELLED : 0; }
    // The painter on the current page, origin at the printable area's corner; nullptr outside a job.
    virtual QPainter* GetCanvas() = 0;

    QString Title;
    // Copies the device makes of each page (the components make their own and set 1).
    int Copies = 1;

    // ---- Geometry, in printer pixels ----

    // The printable area.
    virtual int GetPageWidth() const = 0;
    virtual int GetPageHeight() const = 0;
    virtual int GetXDpi() const = 0;
    virtual int GetYDpi() const = 0;
    // From the paper's corner to the printable area's.
    virtual QPoint GetPrintingOffset() const = 0;

    // ---- Printers ----

    // The installed printers' names (the object's own list).
    QStringList& GetPrinters() { return FPrinters; }
    // -1 for the default printer; out of range does nothing.
    int GetPrinterIndex() const { return FPrinterIndex; }
    void SetPrinterIndex(int Index);
    QString GetPrinterName() const;
    // Device, driver and port of the current printer, and its device mode (a new record, with
    // nothing pending, whenever another printer is selected).
    void GetPrinter(QString& Device, QString& Driver, QString& Port, std::shared_ptr<TDevMode>& Mode);
    virtual TPrinterDescription Describe() = 0;
    // The Qt printer behind the backend, for the print dialog; nullptr when there is none.
    virtual QPrinter* GetQPrinter() { return nullptr; }

protected:
    virtual void DoBeginDoc() = 0;
    virtual void DoNewPage() = 0;
    virtual void DoEndDoc() = 0;
    virtual void DoAbort() {}
    // A printer was selected: take its defaults.
    virtual void PrinterChanged() {}
    // The current printer's driver and port; empty when unknown.
    virtual void QueueNames(QString& Driver, QString& Port)
    {
        Driver.clear();
        Port.clear();
    }
    // The paper size number of the current printer's default paper.
    virtual int DefaultPaperSize() const { return 9; }

    QStringList FPrinters;
    int FPrinterIndex = -1;
    std::shared_ptr<TDevMode> FDevMode;

private:
    bool FPrinting = false;
    bool FAborted = false;
};

// The printer in use: a CUPS queue when CUPS has any, else the file printer, unless replaced.
// QV_PRINT_FILE=out.pdf (for tests of the whole program) makes it a file printer writing there,
// and the print dialog is then answered unshown.
TPrinter& Printer();
// Installs APrinter (nullptr: the default again) and hands back the one it replaces.
std::unique_ptr<TPrinter> SetPrinter(std::unique_ptr<TPrinter> APrinter);

// A QPrinter: a CUPS queue, or (file printer) a PDF file.
class TQtPrinter : public TPrinter {
public:
    // Resolution of jobs on CUPS queues.
    static constexpr int kQueueDpi = 300;

    // The CUPS queues Qt knows, the default one selected.
    TQtPrinter();
    // The file printer: every job is written to FileName as PDF at Dpi, on A4 with no margins.
    TQtPrinter(const QString& FileName, int Dpi);
    ~TQtPrinter() override;

    QPainter* GetCanvas() override;
    int GetPageWidth() const override;
    int GetPageHeight() const override;
    int GetXDpi() const override;
    int GetYDpi() const override;
    QPoint GetPrintingOffset() const override;
    TPrinterDescription Describe() override;
    QPrinter* GetQPrinter() override { return FPrinter.get(); }
    bool IsFilePrinter() const { return FFilePrinter; }

protected:
    void DoBeginDoc() override;
    void DoNewPage() override;
    void DoEndDoc() override;
    void DoAbort() override;
    void PrinterChanged() override;
    void QueueNames(QString& Driver, QString& Port) override;
    int DefaultPaperSize() const override;

private:
    // Sets the device mode's pending fields on the QPrinter; the CUPS-only ones become options.
    void ApplyDevMode(std::vector<std::pair<std::string, std::string>>& CupsOptions);

    std::unique_ptr<QPrinter> FPrinter;
    std::unique_ptr<QPainter> FPainter;
    bool FFilePrinter = false;
    // A job with CUPS-only options goes into a PDF here and is then handed to CUPS.
    std::unique_ptr<QTemporaryDir> FSpoolDir;
    QString FSpoolFile;
    std::vector<std::pair<std::string, std::string>> FCupsOptions;
};

} // namespace qv
