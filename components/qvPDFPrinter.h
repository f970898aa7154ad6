// The printer component: prints a document component's pages (or one picture) on the process's
// printer, fitting, turning and placing each page and making the copies itself; and what it knows
// and sets about that printer (capabilities, device-mode settings).
#pragma once

#include <QPointer>
#include <QStringList>
#include <QWidget>

#include <cstdint>
#include <functional>
#include <memory>

#include "components/qvPDFDoc.h"
#include "platform/qt/Metafile.h"
#include "platform/qt/PrintDialog.h"
#include "platform/qt/Printer.h"

namespace qv {

enum TqvTextOutputPrecision { tpAlignment, tpDefault };
enum TqvPDFPageScaling { psNone, psFitPage };
enum TqvRenderingOption : uint8_t { roRasterize };
// A set of rendering options (element i in bit i).
using TqvRenderingOptions = uint8_t;
constexpr TqvRenderingOptions RenderingOptionBit(TqvRenderingOption O)
{
    return static_cast<TqvRenderingOptions>(1u << O);
}

enum TqvDuplexPrintingMode { dpmNone, dpmVertical, dpmHorizontal };
enum TqvColorMode { cmColor, cmMonochrome };
enum TqvPrintOrientationType { potPortrait, potLandScape };
enum TqvPrintQuality { pqHigh, pqMedium, pqLow, pqDraft };

using TqvOnDuplexPrintingModeChange = std::function<void(TqvObject* Sender, bool& Continue)>;
using TqvOnColorMonoChromePrintingModeChange = std::function<void(TqvObject* Sender, bool& Continue)>;
using TqvOnOrientationPrintingChange = std::function<void(TqvObject* Sender, bool& Continue)>;
using TqvOnBinSelectionByNameModeChange =
    std::function<void(TqvObject* Sender, bool& Continue, const QString& BinName, int& BinIndex)>;
using TqvOnBinSelectionByIndexModeChange = std::function<void(TqvObject* Sender, bool& Continue, int& BinIndex)>;

// A list of names, each with a number.
struct TqvNumberedNames {
    QStringList Names;
    std::vector<int> Numbers;
    int Count() const { return static_cast<int>(Names.size()); }
    void Clear()
    {
        Names.clear();
        Numbers.clear();
    }
};

// The device mode shared by every printer component: the one of the printer whose capabilities
// were read last; nullptr before any read, or once that printer's mode was replaced.
std::shared_ptr<TDevMode> CurrentDevMode();

// What the current printer can do, read by the printer component.
class TqvPrinterCapabilities : public TqvObject {
public:
    bool GetColor() const { return FColor; }
    // A bin's number is its position in the queue's list.
    TqvNumberedNames& GetBinNames() { return FBinNames; }
    bool GetDuplex() const { return FDuplex; }
    bool GetUseGDI() const { return FUseGDI; }
    void SetUseGDI(bool Value) { FUseGDI = Value; }
    bool GetLandscape() const { return FLandscape; }
    QStringList& GetPaperNames() { return FPaperNames; }
    // The device mode's paper size number; 0 without a device mode.
    int GetPaperSize() const;
    void SetPaperSize(int Value);
    // Custom paper in inches; only for paper size DMPAPER_USER.
    void SetPaperWidth(double Inches);
    void SetPaperHeight(double Inches);

    // Fills every field from a printer's description.
    void Read(const TPrinterDescription& Description);

private:
    bool FColor = false;
    TqvNumberedNames FBinNames;
    bool FDuplex = false;
    bool FUseGDI = false;
    bool FLandscape = false;
    QStringList FPaperNames;
};

// What the caller wants of the next jobs; each change is asked of its event first.
class TqvAdvancedPrinterSettings : public TqvObject {
public:
    TqvDuplexPrintingMode GetDuplexPrintingMode() const { return FDuplexPrintingMode; }
    void SetDuplexPrintingMode(TqvDuplexPrintingMode Value);
    QString GetBinName() const { return FBinName; }
    void SetBinName(const QString& Value);
    int GetBinIndex() const { return FBinIndex; }
    void SetBinIndex(int Value);
    TqvColorMode GetColor() const { return FColor; }
    void SetColor(TqvColorMode Value);
    TqvPrintOrientationType GetOrientation() const { return FOrientation; }
    void SetOrientation(TqvPrintOrientationType Value);
    TqvPrintQuality GetPrintQuality() const { return FPrintQuality; }
    void SetPrintQuality(TqvPrintQuality Value);

    TqvOnDuplexPrintingModeChange OnDuplexmodePrintingChange;
    TqvOnBinSelectionByNameModeChange OnBinSelectionByNameChange;
    TqvOnBinSelectionByIndexModeChange OnBinSelectionByIndexChange;
    TqvOnColorMonoChromePrintingModeChange OnColorMonoChromePrintingChange;
    TqvOnOrientationPrintingChange OnOrientationPrintingChange;

private:
    TqvDuplexPrintingMode FDuplexPrintingMode = dpmNone;
    QString FBinName;
    int FBinIndex = 0;
    TqvColorMode FColor = cmColor;
    TqvPrintOrientationType FOrientation = potPortrait;
    TqvPrintQuality FPrintQuality = pqHigh;
};

class TqvPDFPrinter : public TPrintDialog, public TqvObject {
public:
    static constexpr const char* kAbout = "velquor PDF toolkit - printer component";
    static constexpr const char* kVersion = "5.0.0.779";
    static constexpr const char* kDefaultTitle = "Brelvane PDFPrinter - ";

    TqvPDFPrinter();
    ~TqvPDFPrinter() override;
    TqvPDFPrinter(const TqvPDFPrinter&) = delete;
    TqvPDFPrinter& operator=(const TqvPDFPrinter&) = delete;

    // ---- Published properties ----

    AnsiString GetAbout() const { return kAbout; }
    void SetAbout(const AnsiString&) {}
    AnsiString GetVersion() const { return kVersion; }
    void SetVersion(const AnsiString&) {}
    WideString GetTitle() const { return FTitle; }
    void SetTitle(const WideString& Value) { FTitle = Value; }
    TqvCustomPDFDocument* GetPDFDocument() const { return FPDFDocument; }
    // When the document is loaded, MinPage := 1 and MaxPage := its page count.
    void SetPDFDocument(TqvCustomPDFDocument* Value);
    TqvPDFPageScaling GetScaling() const { return FScaling; }
    void SetScaling(TqvPDFPageScaling Value) { FScaling = Value; }
    bool GetShowSetupDialog() const { return FShowSetupDialog; }
    void SetShowSetupDialog(bool Value) { FShowSetupDialog = Value; }
    TqvTextOutputPrecision GetTextOutputPrecision() const { return FTextOutputPrecision; }
    void SetTextOutputPrecision(TqvTextOutputPrecision Value) { FTextOutputPrecision = Value; }
    bool GetAutoRotate() const { return FAutoRotate; }
    void SetAutoRotate(bool Value) { FAutoRotate = Value; }
    bool GetIgnoreHardMargin() const { return FIgnoreHardMargin; }
    void SetIgnoreHardMargin(bool Value) { FIgnoreHardMargin = Value; }
    TqvRenderingOptions GetRenderingOptions() const { return FRenderingOptions; }
    void SetRenderingOptions(TqvRenderingOptions Value) { FRenderingOptions = Value; }
    // Parsed against the document's page count (the pages printed with PrintRange prSelection).
    void SetPages(const AnsiString& Value);
    const TqvPageNumbers& GetPageList() const { return FPageList; }

    TqvPrinterCapabilities& GetPrinterCapabilities() { return *FPrinterCapabilities; }
    TqvAdvancedPrinterSettings& GetAdvancedPrinterSettings() { return *FAdvancedPrinterSettings; }
    TqvRotationAngle GetRotationAngle() const { return FRotationAngle; }
    // Sets every page's rotation in the linked document itself.
    void SetRotationAngle(TqvRotationAngle Value);
    // The window disabled (with a busy cursor) while pages print; not owned.
    void SetOwnerForm(QWidget* Form) { FOwnerForm = Form; }

    // ---- Printers ----

    QStringList& GetInstalledPrinters();
    // -1 is the default printer.
    bool SelectPrinterByIndex(int APrinterIndex);
    // Letter case counts.
    bool SelectPrinterByName(const QString& APrinterName);
    // Reads the current printer's capabilities and takes its device mode.
    void ReadPrinterCapabilities();

    // ---- Printing ----

    // The page recorded for the printer; nullptr for a cancelled job.
    virtual std::unique_ptr<TMemoryStream> RenderPageToStream(int PageNo);
    // The caller's picture sized (and turned) for the printer; nullptr for a cancelled job.
    virtual std::unique_ptr<TMetafile> FitMetafileToPrinter(const TMetafile* AMetafile);
    // The page as a picture sized for the printer; nullptr for a cancelled job.
    virtual std::unique_ptr<TMetafile> RenderPageToMetafile(int PageNo);
    virtual void PrintDoc();
    // Copies of one picture, each on a page of its own.
    virtual void PrintDoc(const TMetafile* AMetafile);
    // Page LK on the current printer page.
    void Print(int LK);
    void Reset();

    // True once PrintDoc ran its page loops.
    bool Printed = false;

    // Placement of the page being printed (printer pixels): offset, then width and height.
    int GetLeft() const { return FLeft; }
    int GetTop() const { return FTop; }
    int GetPageWidthOnPaper() const { return FRight; }
    int GetPageHeightOnPaper() const { return FBottom; }
    QString Device, Port, Driver;

private:
    struct TPlacement {
        int W = 0, H = 0, Angle = 0;
        bool Fitted = false;
        double XDpi = 0, YDpi = 0;
        double Wpx = 0;
    };
    // Sizes, turns and places page PageNo; false for a cancelled job.
    bool PlacePage(int PageNo, bool AlwaysReadOffset, TPlacement& P);
    void ReadPrintingOffset();
    QImage RenderPageToBitmap(int PageNo, double XRes, double YRes, int Angle);
    void InstallHandlers();
    void PrintPages(int CopyCount);
    WideString JobTitle();

    TqvTextOutputPrecision FTextOutputPrecision = tpDefault;
    TqvPDFPageScaling FScaling = psFitPage;
    TqvCustomPDFDocument* FPDFDocument = nullptr;
    std::unique_ptr<TqvPrinterCapabilities> FPrinterCapabilities;
    std::unique_ptr<TqvAdvancedPrinterSettings> FAdvancedPrinterSettings;
    bool FAutoRotate = false;
    WideString FTitle;
    bool FShowSetupDialog = true;
    TqvRotationAngle FRotationAngle = ra0;
    QPoint FMargin;
    int FLeft = 0, FTop = 0, FRight = 0, FBottom = 0;
    bool FIgnoreHardMargin = true;
    TqvRenderingOptions FRenderingOptions = 0;
    TqvPageNumbers FPageList;
    QPointer<QWidget> FOwnerForm;
};

} // namespace qv
