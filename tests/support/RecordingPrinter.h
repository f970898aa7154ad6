// A printer for tests: every job call is recorded as one line, and each page is painted into an
// image of the printable area, so a test can see which page went where.
#pragma once

#include <QImage>
#include <QPainter>

#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "platform/qt/Printer.h"

namespace qvtest {

class TRecordingPrinter : public qv::TPrinter {
public:
    struct TJob {
        QString Title;
        std::vector<QImage> Pages;
        bool Ended = false;
    };

    // "begin:TITLE", "page", "end", "abort" in order.
    std::vector<std::string> Calls;
    std::vector<TJob> Jobs;
    int PageWidth = 180;
    int PageHeight = 260;
    int XDpi = 24;
    int YDpi = 24;
    QPoint Offset{6, 9};
    qv::TPrinterDescription Description;
    // Cancels the job once this many of its pages are finished (0: at its start); -1 never.
    int CancelAfterPages = -1;
    // Called at every NewPage, before the page is finished (may throw, as a failing device does).
    std::function<void()> OnNewPage;

    explicit TRecordingPrinter(QStringList Names = {QStringLiteral("Recorder")}) { FPrinters = std::move(Names); }
    ~TRecordingPrinter() override { FPainter.reset(); }

    QPainter* GetCanvas() override { return FPainter.get(); }
    int GetPageWidth() const override { return PageWidth; }
    int GetPageHeight() const override { return PageHeight; }
    int GetXDpi() const override { return XDpi; }
    int GetYDpi() const override { return YDpi; }
    QPoint GetPrintingOffset() const override { return Offset; }
    qv::TPrinterDescription Describe() override { return Description; }
    // The device mode of the current printer, as the components see it.
    std::shared_ptr<qv::TDevMode> DevMode() const { return FDevMode; }

    // Every page of every job in order.
    std::vector<QImage> AllPages() const
    {
        std::vector<QImage> all;
        for (const TJob& job : Jobs)
            all.insert(all.end(), job.Pages.begin(), job.Pages.end());
        return all;
    }

protected:
    void DoBeginDoc() override
    {
        Calls.push_back("begin:" + Title.toStdString());
        Jobs.push_back(TJob{Title, {}, false});
        StartPage();
        if (CancelAfterPages == 0)
            Abort();
    }
    void DoNewPage() override
    {
        Calls.push_back("page");
        if (OnNewPage)
            OnNewPage();
        FinishPage();
        StartPage();
        if (CancelAfterPages > 0 && static_cast<int>(Jobs.back().Pages.size()) >= CancelAfterPages)
            Abort();
    }
    void DoEndDoc() override
    {
        Calls.push_back("end");
        if (!GetAborted())
            FinishPage();
        FPainter.reset();
        Jobs.back().Ended = true;
    }
    void DoAbort() override
    {
        Calls.push_back("abort");
        FPainter.reset();
    }

private:
    void StartPage()
    {
        FPainter.reset();
        FPage = QImage(PageWidth, PageHeight, QImage::Format_RGB32);
        FPage.fill(Qt::white);
        FPainter = std::make_unique<QPainter>(&FPage);
    }
    void FinishPage()
    {
        FPainter.reset();
        Jobs.back().Pages.push_back(FPage);
    }

    QImage FPage;
    std::unique_ptr<QPainter> FPainter;
};

} // namespace qvtest
