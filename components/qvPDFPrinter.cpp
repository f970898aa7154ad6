// The printer component: page placement, the copy and collation loops, and the printer's
// capabilities and device-mode settings.
#include "components/qvPDFPrinter.h"

#include <QCoreApplication>
#include <QGuiApplication>
#include <QImage>
#include <QPainter>

#include <algorithm>
#include <cmath>
#include <utility>

#include "components/qvMultiMonitorAwareness.h"
#include "core/PDDocument.h"
#include "graphics/PDPage.h"
#include "platform/base/AnsiCodePage.h"
#include "platform/qt/BmpWriter.h"
#include "platform/qt/Rounding.h"

namespace qv {

// ---- The device mode shared by the printer components ----

namespace {

std::weak_ptr<TDevMode>& SharedDevMode()
{
    static std::weak_ptr<TDevMode> mode;
    return mode;
}

// Largest bitmap a rasterized page may take.
constexpr int64_t kMaxPrintBitmapPixels = int64_t(1) << 28;

int AbsoluteRotation(TqvRotationAngle Angle)
{
    switch (Angle) {
    case raCW90:
    case raACW270: return 90;
    case raCW180:
    case raACW180: return 180;
    case raCW270:
    case raACW90: return 270;
    default: return 0;
    }
}

} // namespace

std::shared_ptr<TDevMode> CurrentDevMode()
{
    return SharedDevMode().lock();
}

// ---- TqvPrinterCapabilities ----

int TqvPrinterCapabilities::GetPaperSize() const
{
    const std::shared_ptr<TDevMode> mode = CurrentDevMode();
    return mode ? mode->dmPaperSize : 0;
}

void TqvPrinterCapabilities::SetPaperSize(int Value)
{
    if (const std::shared_ptr<TDevMode> mode = CurrentDevMode()) {
        mode->dmPaperSize = Value;
        mode->dmFields |= DM_PAPERSIZE;
    }
}

void TqvPrinterCapabilities::SetPaperWidth(double Inches)
{
    const std::shared_ptr<TDevMode> mode = CurrentDevMode();
    if (!mode || mode->dmPaperSize != DMPAPER_USER)
        return;
    mode->dmPaperWidth = Rnd(Inches * 254.0);
    mode->dmFields |= DM_PAPERSIZE | DM_PAPERLENGTH | DM_PAPERWIDTH;
}

void TqvPrinterCapabilities::SetPaperHeight(double Inches)
{
    const std::shared_ptr<TDevMode> mode = CurrentDevMode();
    if (!mode || mode->dmPaperSize != DMPAPER_USER)
        return;
    mode->dmPaperLength = Rnd(Inches * 254.0);
    mode->dmFields |= DM_PAPERSIZE | DM_PAPERLENGTH | DM_PAPERWIDTH;
}

void TqvPrinterCapabilities::Read(const TPrinterDescription& Description)
{
    FPaperNames = Description.PaperNames;
    FLandscape = Description.Cups.Landscape;
    FDuplex = Description.Duplex;
    FColor = Description.Color;
    FBinNames.Clear();
    for (size_t i = 0; i < Description.Cups.BinNames.size(); ++i) {
        FBinNames.Names << QString::fromStdString(Description.Cups.BinNames[i]);
        FBinNames.Numbers.push_back(static_cast<int>(i));
    }
}

// ---- TqvAdvancedPrinterSettings ----

void TqvAdvancedPrinterSettings::SetDuplexPrintingMode(TqvDuplexPrintingMode Value)
{
    if (!OnDuplexmodePrintingChange) {
        FDuplexPrintingMode = Value;
        return;
    }
    bool cont = false;
    OnDuplexmodePrintingChange(this, cont);
    if (!cont)
        return;
    FDuplexPrintingMode = Value;
    if (const std::shared_ptr<TDevMode> mode = CurrentDevMode()) {
        mode->dmDuplex = Value == dpmVertical ? DMDUP_VERTICAL : Value == dpmHorizontal ? DMDUP_HORIZONTAL : DMDUP_SIMPLEX;
        mode->dmFields |= DM_DUPLEX;
    }
}

void TqvAdvancedPrinterSettings::SetBinName(const QString& Value)
{
    if (!OnBinSelectionByNameChange)
        return;
    bool cont = false;
    int index = 0;
    OnBinSelectionByNameChange(this, cont, Value, index);
    if (!cont)
        return;
    FBinName = Value;
    if (const std::shared_ptr<TDevMode> mode = CurrentDevMode()) {
        mode->dmDefaultSource = index;
        mode->dmFields |= DM_DEFAULTSOURCE;
    }
}

void TqvAdvancedPrinterSettings::SetBinIndex(int Value)
{
    if (!OnBinSelectionByIndexChange)
        return;
    bool cont = false;
    int index = Value;
    OnBinSelectionByIndexChange(this, cont, index);
    if (!cont)
        return;
    FBinIndex = index;
    if (const std::shared_ptr<TDevMode> mode = CurrentDevMode()) {
        mode->dmDefaultSource = index;
        mode->dmFields |= DM_DEFAULTSOURCE;
    }
}

void TqvAdvancedPrinterSettings::SetColor(TqvColorMode Value)
{
    if (!OnColorMonoChromePrintingChange)
        return;
    bool cont = false;
    OnColorMonoChromePrintingChange(this, cont);
    if (!cont)
        return;
    FColor = Value;
    if (const std::shared_ptr<TDevMode> mode = CurrentDevMode()) {
        mode->dmColor = Value == cmColor ? DMCOLOR_COLOR : DMCOLOR_MONOCHROME;
        mode->dmFields |= DM_COLOR;
    }
}

void TqvAdvancedPrinterSettings::SetOrientation(TqvPrintOrientationType Value)
{
    if (Value == potLandScape) {
        bool cont = false;
        if (OnOrientationPrintingChange)
            OnOrientationPrintingChange(this, cont);
        if (!cont)
            return;
    }
    FOrientation = Value;
    if (const std::shared_ptr<TDevMode> mode = CurrentDevMode()) {
        mode->dmOrientation = Value == potLandScape ? DMORIENT_LANDSCAPE : DMORIENT_PORTRAIT;
        mode->dmFields |= DM_ORIENTATION;
    }
}

void TqvAdvancedPrinterSettings::SetPrintQuality(TqvPrintQuality Value)
{
    const std::shared_ptr<TDevMode> mode = CurrentDevMode();
    if (!mode)
        return;
    FPrintQuality = Value;
    static constexpr int kRes[] = {DMRES_HIGH, DMRES_MEDIUM, DMRES_LOW, DMRES_DRAFT};
    mode->dmPrintQuality = kRes[Value];
    mode->dmFields |= DM_PRINTQUALITY;
}

// ---- TqvPDFPrinter: construction, properties, printers ----

TqvPDFPrinter::TqvPDFPrinter()
    : FPrinterCapabilities(std::make_unique<TqvPrinterCapabilities>()),
      FAdvancedPrinterSettings(std::make_unique<TqvAdvancedPrinterSettings>())
{
    Collate = true;
    Options = poPageNums;
    InstallHandlers();
    ReadPrinterCapabilities();
}

TqvPDFPrinter::~TqvPDFPrinter() = default;

void TqvPDFPrinter::InstallHandlers()
{
    TqvAdvancedPrinterSettings& s = *FAdvancedPrinterSettings;
    TqvPrinterCapabilities* caps = FPrinterCapabilities.get();
    s.OnDuplexmodePrintingChange = [caps](TqvObject*, bool& Continue) { Continue = caps->GetDuplex(); };
    s.OnColorMonoChromePrintingChange = [caps](TqvObject*, bool& Continue) { Continue = caps->GetColor(); };
    s.OnOrientationPrintingChange = [caps](TqvObject*, bool& Continue) { Continue = caps->GetLandscape(); };
    s.OnBinSelectionByNameChange = [caps](TqvObject*, bool& Continue, const QString& BinName, int& BinIndex) {
        const TqvNumberedNames& bins = caps->GetBinNames();
        const qsizetype at = bins.Names.indexOf(BinName);
        Continue = at >= 0;
        if (Continue)
            BinIndex = bins.Numbers[static_cast<size_t>(at)];
    };
    // Only positions in the list; a negative index names no bin.
    s.OnBinSelectionByIndexChange = [caps](TqvObject*, bool& Continue, int& BinIndex) {
        const TqvNumberedNames& bins = caps->GetBinNames();
        Continue = BinIndex >= 0 && BinIndex < bins.Count();
        if (Continue)
            BinIndex = bins.Numbers[static_cast<size_t>(BinIndex)];
    };
}

void TqvPDFPrinter::SetPDFDocument(TqvCustomPDFDocument* Value)
{
    FPDFDocument = Value;
    if (FPDFDocument && FPDFDocument->GetIsLoaded()) {
        MinPage = 1;
        MaxPage = FPDFDocument->GetPageCount();
    }
}

void TqvPDFPrinter::SetPages(const AnsiString& Value)
{
    const int count = FPDFDocument && FPDFDocument->GetIsLoaded() ? FPDFDocument->GetPageCount() : 0;
    ParsePageRange(Value, count, FPageList);
}

void TqvPDFPrinter::SetRotationAngle(TqvRotationAngle Value)
{
    FRotationAngle = Value;
    if (!FPDFDocument || !FPDFDocument->GetIsLoaded() || !FPDFDocument->GetPDDocument())
        return;
    const int rotate = AbsoluteRotation(Value);
    for (int p = 1; p <= FPDFDocument->GetPageCount(); ++p)
        if (TqvPDPage* page = FPDFDocument->GetPDDocument()->GetPage(p)) {
            page->SetRotate(rotate);
            FPDFDocument->MarkPageChanged(p);
        }
}

QStringList& TqvPDFPrinter::GetInstalledPrinters()
{
    return Printer().GetPrinters();
}

bool TqvPDFPrinter::SelectPrinterByIndex(int APrinterIndex)
{
    if (APrinterIndex < -1 || APrinterIndex >= Printer().GetPrinters().size())
        return false;
    Printer().SetPrinterIndex(APrinterIndex);
    ReadPrinterCapabilities();
    return true;
}

bool TqvPDFPrinter::SelectPrinterByName(const QString& APrinterName)
{
    const qsizetype at = Printer().GetPrinters().indexOf(APrinterName, 0);
    return at >= 0 && SelectPrinterByIndex(static_cast<int>(at));
}

void TqvPDFPrinter::ReadPrinterCapabilities()
{
    std::shared_ptr<TDevMode> mode;
    Printer().GetPrinter(Device, Driver, Port, mode);
    SharedDevMode() = mode;
    FPrinterCapabilities->Read(Printer().Describe());
}

void TqvPDFPrinter::Reset()
{
    if (FPDFDocument && FPDFDocument->GetIsLoaded())
        FPDFDocument->Reset();
}

// ---- Placing and rendering pages ----

void TqvPDFPrinter::ReadPrintingOffset()
{
    FMargin = Printer().GetPrintingOffset();
}

bool TqvPDFPrinter::PlacePage(int PageNo, bool AlwaysReadOffset, TPlacement& P)
{
    TPrinter& printer = Printer();
    if (printer.GetLastError() == ERROR_PRINT_CANCELLED)
        return false;
    // The unit is named in the call: the document's own MeasurementUnit is the caller's.
    const TqvPageSize size = FPDFDocument->GetPageSize(PageNo, muPixels);
    const double wpx = size.Width, hpx = size.Height;
    P.XDpi = printer.GetXDpi();
    P.YDpi = printer.GetYDpi();
    P.Wpx = wpx;
    const double screen = ScreenDPI();
    // Each axis at its own resolution.
    double w = Rnd(wpx * P.XDpi / screen), h = Rnd(hpx * P.YDpi / screen);
    const int pw = printer.GetPageWidth(), ph = printer.GetPageHeight();
    P.Angle = 0;
    if (FAutoRotate && ((hpx > wpx && pw > ph) || (hpx < wpx && pw < ph))) {
        std::swap(w, h);
        P.Angle = 270;
    }
    P.Fitted = FScaling == psFitPage && w > 0 && h > 0;
    if (P.Fitted) {
        const double f = std::min(pw / w, ph / h);
        w = Rnd(w * f);
        h = Rnd(h * f);
    }
    if (AlwaysReadOffset || FIgnoreHardMargin || FAutoRotate)
        ReadPrintingOffset();
    FLeft = FMargin.x();
    FTop = FMargin.y();
    P.W = Rnd(w);
    P.H = Rnd(h);
    FRight = P.W;
    FBottom = P.H;
    return true;
}

namespace {

TqvExProPDFDocument& Renderer(TqvCustomPDFDocument* Doc)
{
    auto* doc = dynamic_cast<TqvExProPDFDocument*>(Doc);
    if (!doc)
        throw EPDFException("The document component cannot render pages");
    return *doc;
}

} // namespace

std::unique_ptr<TMemoryStream> TqvPDFPrinter::RenderPageToStream(int PageNo)
{
    TPlacement p;
    if (!FPDFDocument || !PlacePage(PageNo, false, p))
        return nullptr;
    auto stream = std::make_unique<TMemoryStream>();
    Renderer(FPDFDocument).RenderToStream(stream.get(), PageNo, p.W, p.H, p.XDpi, p.YDpi, p.Angle, true, true);
    return stream;
}

std::unique_ptr<TMetafile> TqvPDFPrinter::RenderPageToMetafile(int PageNo)
{
    TPlacement p;
    if (!FPDFDocument || !PlacePage(PageNo, false, p))
        return nullptr;
    TMemoryStream stream;
    Renderer(FPDFDocument).RenderToStream(&stream, PageNo, p.W, p.H, p.XDpi, p.YDpi, p.Angle, true, true);
    return TMetafile::FromRecord(stream.Data(), p.W, p.H);
}

QImage TqvPDFPrinter::RenderPageToBitmap(int PageNo, double XRes, double YRes, int Angle)
{
    TPlacement p;
    if (!FPDFDocument || !PlacePage(PageNo, true, p))
        return {};
    if (p.Angle != 0 && !p.Fitted)
        FTop = std::abs(Printer().GetPageHeight() - FTop - Rnd(p.YDpi / 96.0 * p.Wpx));
    if (p.W <= 0 || p.H <= 0 || int64_t(p.W) * p.H > kMaxPrintBitmapPixels)
        return {};
    QImage bitmap(p.W, p.H, QImage::Format_RGB888);
    if (bitmap.isNull())
        return bitmap;
    bitmap.fill(Qt::white);
    QPainter painter(&bitmap);
    Renderer(FPDFDocument).RenderToDC(&painter, static_cast<uint32_t>(p.W), static_cast<uint32_t>(p.H), PageNo, XRes,
                                      YRes, p.Angle != 0 ? 270 : Angle, true, true);
    painter.end();
    return bitmap;
}

std::unique_ptr<TMetafile> TqvPDFPrinter::FitMetafileToPrinter(const TMetafile* AMetafile)
{
    TPrinter& printer = Printer();
    if (!AMetafile || printer.GetLastError() == ERROR_PRINT_CANCELLED)
        return nullptr;
    const double xdpi = printer.GetXDpi(), ydpi = printer.GetYDpi();
    const int mw = AMetafile->GetWidth(), mh = AMetafile->GetHeight();
    double h = Rnd(mh * ydpi / 96.0), w = Rnd(mw * xdpi / 96.0);
    const int pw = printer.GetPageWidth(), ph = printer.GetPageHeight();
    int angle = 0;
    if (FAutoRotate && ((mh > mw && pw > ph) || (mw > mh && pw < ph))) {
        std::swap(w, h);
        angle = 270;
    }
    const bool fitted = (FScaling == psFitPage || h > ph || w > pw) && w > 0 && h > 0;
    if (fitted) {
        const double f = std::min(pw / w, ph / h);
        w = Rnd(w * f);
        h = Rnd(h * f);
    }
    ReadPrintingOffset();
    FLeft = FMargin.x();
    FTop = FMargin.y();
    if (fitted) {
        h -= FMargin.y();
        w -= FMargin.x();
    }
    if (angle != 0 && !fitted)
        FTop = ph - FTop - Rnd(ydpi / 96.0 * mw);
    return AMetafile->Redrawn(Rnd(w), Rnd(h), angle);
}

void TqvPDFPrinter::Print(int LK)
{
    TPrinter& printer = Printer();
    QPainter* canvas = printer.GetCanvas();
    if (FRenderingOptions & RenderingOptionBit(roRasterize)) {
        const QImage bitmap = RenderPageToBitmap(LK, 96, 96, 0);
        if (bitmap.isNull() || !canvas)
            return;
        TMemoryStream stream(EncodeBmp(bitmap));
        const bool fit = FScaling == psFitPage;
        PlayPageMetafile(FPDFDocument, canvas, &stream, fit ? 0 : FLeft, fit ? 0 : FTop, FRight, FBottom, 0);
        return;
    }
    if (FPrinterCapabilities->GetUseGDI()) {
        const std::unique_ptr<TMetafile> metafile = RenderPageToMetafile(LK);
        if (metafile && canvas)
            metafile->Draw(*canvas, FLeft, FTop);
        return;
    }
    const std::unique_ptr<TMemoryStream> stream = RenderPageToStream(LK);
    if (!stream || !canvas)
        return;
    stream->SetPosition(0);
    if (FScaling == psFitPage) {
        const double k = double(ComputeScreenDPI()) / ScreenDPI();
        PlayPageMetafile(FPDFDocument, canvas, stream.get(), 0, 0, Rnd(FRight * k), Rnd(FBottom * k), 0);
    } else {
        PlayPageMetafile(FPDFDocument, canvas, stream.get(), FLeft, FTop, FRight, FBottom, 0);
    }
}

// ---- Printing ----

namespace {

// Disables the owning window with a busy cursor while pages print, and undoes it once.
class TFormLock {
public:
    explicit TFormLock(QWidget* Form) : FForm(Form)
    {
        if (!FForm)
            return;
        FWasEnabled = FForm->isEnabled();
        FForm->setEnabled(false);
        if (qobject_cast<QGuiApplication*>(QCoreApplication::instance()))
            QGuiApplication::setOverrideCursor(Qt::WaitCursor);
        FCursorSet = qobject_cast<QGuiApplication*>(QCoreApplication::instance()) != nullptr;
        QCoreApplication::processEvents();
    }
    void Release()
    {
        if (!FForm)
            return;
        if (FCursorSet)
            QGuiApplication::restoreOverrideCursor();
        FForm->setEnabled(FWasEnabled);
        FForm = nullptr;
        QCoreApplication::processEvents();
    }
    ~TFormLock() { Release(); }
    TFormLock(const TFormLock&) = delete;
    TFormLock& operator=(const TFormLock&) = delete;

private:
    QPointer<QWidget> FForm;
    bool FWasEnabled = true;
    bool FCursorSet = false;
};

} // namespace

void TqvPDFPrinter::PrintDoc()
{
    TPrinter& printer = Printer();
    Printed = false;
    // A job of this printer is still open further up this thread's stack: it cannot end while we
    // wait, so nothing is printed.
    if (printer.GetPrinting())
        return;
    if (!FPDFDocument || !FPDFDocument->GetIsLoaded())
        return;
    if (FShowSetupDialog && !Execute())
        return;
    if (Copies < 1)
        Copies = 1;
    const int count = FPDFDocument->GetPageCount();
    if (PrintRange == prAllPages) {
        FromPage = 1;
        ToPage = count;
    }
    if (ToPage < FromPage)
        FromPage = ToPage;
    // Page numbers start at 1: a 0 would make the job fail at its first page.
    if (FromPage < 1)
        FromPage = 1;
    if (FromPage > count)
        FromPage = count;
    if (ToPage < 1)
        ToPage = 1;
    if (ToPage > count)
        ToPage = count;

    printer.Title = QString::fromStdU16String(JobTitle());

    const int copies = Copies;
    Copies = 1;
    printer.Copies = 1;
    printer.BeginDoc();
    try {
        if (printer.GetLastError() != ERROR_PRINT_CANCELLED) {
            TFormLock lock(FOwnerForm);
            PrintPages(copies);
            Printed = true;
            lock.Release();
        }
    } catch (...) {
        if (printer.GetPrinting())
            printer.EndDoc();
        throw;
    }
    if (printer.GetPrinting())
        printer.EndDoc();
}

void TqvPDFPrinter::PrintPages(int CopyCount)
{
    TPrinter& printer = Printer();
    TqvPageNumbers pages;
    if (PrintRange == prSelection) {
        pages = FPageList;
    } else {
        for (int p = FromPage; p <= ToPage; ++p)
            pages.push_back(p);
    }
    if (pages.empty())
        return;
    if (Collate) {
        // Each copy is a job of its own; a job the user cancelled ends the printing.
        for (int c = 1; c <= CopyCount; ++c) {
            for (size_t i = 0; i < pages.size(); ++i) {
                Print(pages[i]);
                if (i + 1 < pages.size())
                    printer.NewPage();
            }
            printer.EndDoc();
            if (c < CopyCount) {
                if (printer.GetAborted())
                    return;
                printer.BeginDoc();
            }
        }
        return;
    }
    for (size_t i = 0; i < pages.size(); ++i)
        for (int c = 1; c <= CopyCount; ++c) {
            Print(pages[i]);
            if (i + 1 < pages.size() || c < CopyCount)
                printer.NewPage();
        }
}

WideString TqvPDFPrinter::JobTitle()
{
    WideString title = FTitle;
    if (title.empty() && FPDFDocument && FPDFDocument->GetIsLoaded())
        if (TqvPDFInfo* info = FPDFDocument->GetDocInfo())
            title = info->GetTitle();
    if (title.empty())
        title = Utf8ToWide(std::string(kDefaultTitle) + (FPDFDocument ? FPDFDocument->GetFileName() : AnsiString()));
    return title;
}

void TqvPDFPrinter::PrintDoc(const TMetafile* AMetafile)
{
    if (!AMetafile)
        return;
    if (FShowSetupDialog && !Execute())
        return;
    if (Copies < 1)
        Copies = 1;
    const int copies = Copies;
    Copies = 1;
    TPrinter& printer = Printer();
    printer.Copies = 1;
    printer.Title = QString::fromStdU16String(JobTitle());
    printer.BeginDoc();
    try {
        if (printer.GetLastError() != ERROR_PRINT_CANCELLED)
            for (int c = 1; c <= copies; ++c) {
                const std::unique_ptr<TMetafile> m = FitMetafileToPrinter(AMetafile);
                if (m && printer.GetCanvas())
                    m->Draw(*printer.GetCanvas(), FLeft, FTop);
                if (c < copies)
                    printer.NewPage();
            }
    } catch (...) {
        printer.EndDoc();
        throw;
    }
    printer.EndDoc();
}

} // namespace qv
