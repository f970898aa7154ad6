// pdfrender [--password PW] [--dpi N] [--page N] [--to N] [--rotate N] [--record] [--full-images] [--play]
//           [--facade] [--no-annots] [--print] FILE OUT.png
// Renders one page (1-based, default 1) through the facade: the page is recorded once with
// RenderToMetafile and that record drawn with RenderImageToDC, then written as an image (PNG, or
// the format the file name's suffix names, such as .ppm); with --record the recorded page itself
// is written. Pictures are recorded with the pixels they cover at the page's size, as the facade
// records for a known resolution; --full-images keeps all their pixels. With --play, FILE is a
// recorded page, drawn at its frame's size. With --facade the page is recorded through the
// facade's RenderToMetafile, as the viewer records it (with the screen's font list). With --to, pages --page to --to are drawn in one
// process, each into OUT with "-N" before its suffix.
// Annotations are drawn as on screen; --print draws them as on paper, --no-annots leaves them out.
// Prints one JSON line: file, ok, error (when not ok), and warnings: what the pages drew of their
// pictures short of what they show because a bound was reached, and what they left out as damaged
// (a content stream cut at its bound, a font program refused), one text each as the raster device
// says it ("Page 1: picture 5 0 R left out (890 times): ..."), each also on standard error.
#include <QCoreApplication>
#include <QImage>
#include <QPainter>

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <exception>
#include <fstream>
#include <string>
#include <vector>

#include "core/PDDocument.h"
#include "graphics/PDImageDevice.h"
#include "graphics/PDPage.h"
#include "platform/base/RtlStreams.h"
#include "platform/qt/GPGraphics.h"
#include "platform/qt/QtLayer.h"

#include "PagePng.h"
#include "tests/tools/JsonText.h"

namespace {

bool IsOpaque(const QImage& Image)
{
    // Sizes are read once: each QImage call is a call into the library, per pixel here.
    const int width = Image.width(), height = Image.height();
    for (int y = 0; y < height; ++y) {
        const auto* line = reinterpret_cast<const uint32_t*>(Image.constScanLine(y));
        uint32_t all = 0xff000000u;
        for (int x = 0; x < width; ++x)
            all &= line[x];
        if (all < 0xff000000u)
            return false;
    }
    return true;
}

bool EndsWith(const std::string& S, const std::string& Tail)
{
    return S.size() >= Tail.size() && S.compare(S.size() - Tail.size(), Tail.size(), Tail) == 0;
}

struct TOptions {
    double Dpi = 72;
    int Rotate = 0;
    bool RecordOnly = false, Printing = false, Annots = true, FullImages = false, ViaFacade = false;
    // What the pages drew short, gathered page by page.
    std::vector<std::string> Warnings;
};

std::string DrawRecord(qv::TqvPDDocument& Doc, int PageNum, qv::TMemoryStream& record, const TOptions& Opt,
                       const std::string& OutFile);

// One page into OutFile; why it failed, empty when it did not.
std::string RenderPage(qv::TqvPDDocument& Doc, int PageNum, TOptions& Opt, const std::string& OutFile)
{
    if (PageNum < 1 || PageNum > Doc.GetPageCount())
        return "no page " + std::to_string(PageNum);
    const double dpi = Opt.Dpi;
    const int rotate = Opt.Rotate;
    // Recorded as the facade records a page, with the annotation pass chosen here.
    qv::TMemoryStream record;
    if (Opt.ViaFacade) {
        // As the viewer records a page: through the facade, for the page's own size.
        Doc.RenderToMetafile(&record, PageNum, 0, 0, dpi, dpi, rotate, true, Opt.Printing, Opt.Annots,
                             Opt.FullImages ? 0 : 1);
        Opt.Warnings.insert(Opt.Warnings.end(), Doc.GetRenderNotes().begin(), Doc.GetRenderNotes().end());
    } else {
        // The font list stays empty: the device makes it at the first font that is not
        // embedded, so pages without one never ask fontconfig for the installed families.
        std::vector<std::string> notes;
        qv::RecordPageWithinRoom(
            &record, true, Doc.GetUseDualEMFPlus(),
            // The record is meant for its frame's size, drawn here or written with --record.
            [&](qv::TqvPDImageDevice& Device) { Device.SetImagesAtFrameResolution(!Opt.FullImages); },
            [&](qv::TqvPDImageDevice& Device) {
                Doc.DisplayPage(&Device, PageNum, dpi, dpi, rotate, true, true, Opt.Printing, Opt.Annots);
            },
            notes);
        Opt.Warnings.insert(Opt.Warnings.end(), notes.begin(), notes.end());
    }
    record.Seek(0, qv::TSeekOrigin::soBeginning);
    if (Opt.RecordOnly) {
        std::ofstream(OutFile, std::ios::binary)
            .write(reinterpret_cast<const char*>(record.Data().data()), static_cast<std::streamsize>(record.Data().size()));
        return "";
    }
    return DrawRecord(Doc, PageNum, record, Opt, OutFile);
}

// A recorded page (or nothing: a blank page of its own size) drawn at its frame's size into OutFile;
// why it failed, empty when it did not.
std::string DrawRecord(qv::TqvPDDocument& Doc, int PageNum, qv::TMemoryStream& record, const TOptions& Opt,
                       const std::string& OutFile)
{
    const double dpi = Opt.Dpi;
    const int rotate = Opt.Rotate;
    // The picture takes the recorded frame; a page that records nothing is a blank page of
    // its own size.
    double w = 0, h = 0;
    if (auto frame = qv::TGPMetafile::ReadInPlace(record.Data().data(), record.Data().size())) {
        w = frame->GetFrameWidth();
        h = frame->GetFrameHeight();
    } else if (PageNum < 1) {
        return "not a recorded page";
    } else {
        qv::TqvPDPage* page = Doc.GetPage(PageNum);
        const qv::TqvPageSize size = page->GetPageSize();
        w = size.Width * dpi / 72;
        h = size.Height * dpi / 72;
        if (((page->GetRotate() + rotate) % 180 + 180) % 180 == 90)
            std::swap(w, h);
    }
    // As the peers do, a fractional size is rounded up to whole pixels and the page is drawn at
    // its own scale: stretched onto the nearest whole size, its far edges would move up to half a
    // pixel.
    // Sizes are checked before they become int: a page box can be as large as a double holds.
    constexpr double kMaxSide = 20000;
    const double cw = std::ceil(w - 0.01), ch = std::ceil(h - 0.01);
    if (!(cw >= 1 && ch >= 1 && cw <= kMaxSide && ch <= kMaxSide)) {
        return "page " + std::to_string(PageNum) + " gave no picture";
    }
    const int iw = int(cw), ih = int(ch);
    const int fitW = std::max(1, int(std::lround(w))), fitH = std::max(1, int(std::lround(h)));
    QImage image = qv::NewWhiteImage(iw, ih, QImage::Format_ARGB32);
    {
        QPainter painter(&image);
        // The facade stretches the record onto the size it is given: undone here.
        painter.scale(w / fitW, h / fitH);
        // The record made above is drawn as RenderToCanvas would draw its own: the frame is
        // already turned, and an angle other than a quarter turn draws nothing.
        const bool quarter = rotate % 90 == 0 && rotate > -360 && rotate < 360;
        Doc.RenderImageToDC(&record, &painter, 0, 0, uint32_t(fitW), uint32_t(fitH), dpi, dpi, quarter ? 0 : rotate,
                            true, Opt.Printing);
    }
    // An opaque page is written without its alpha channel: the same pixels, a quarter less to pack.
    if (IsOpaque(image))
        image.reinterpretAsFormat(QImage::Format_RGB32);
    // The page is ARGB32, or RGB32 when opaque: the two the PNG writer takes.
    const bool png = EndsWith(OutFile, ".png");
    if (!(png ? pdfrender::WritePagePng(image, OutFile) : image.save(QString::fromStdString(OutFile)))) {
        return "cannot write " + OutFile;
    }
    return "";
}

// OUT with "-N" before its suffix.
std::string NumberedName(const std::string& Out, int PageNum)
{
    const size_t slash = Out.find_last_of('/');
    const size_t dot = Out.find_last_of('.');
    const size_t at = dot == std::string::npos || (slash != std::string::npos && dot < slash) ? Out.size() : dot;
    return Out.substr(0, at) + "-" + std::to_string(PageNum) + Out.substr(at);
}

// The result line; the warnings and the error also on standard error. Error empty: it went well.
int Report(const std::string& File, const std::vector<std::string>& Warnings, const std::string& Error)
{
    if (!Error.empty())
        std::fprintf(stderr, "pdfrender: %s\n", Error.c_str());
    std::string line = "{\"file\":" + qvtool::JsonText(File) + ",\"ok\":" + (Error.empty() ? "true" : "false");
    if (!Error.empty())
        line += ",\"error\":" + qvtool::JsonText(Error);
    line += ",\"warnings\":[";
    for (size_t i = 0; i < Warnings.size(); ++i) {
        std::fprintf(stderr, "pdfrender: %s\n", Warnings[i].c_str());
        line += (i ? "," : "") + qvtool::JsonText(Warnings[i]);
    }
    std::printf("%s]}\n", line.c_str());
    return Error.empty() ? 0 : 1;
}

} // namespace

int main(int argc, char** argv)
{
    std::string password, file, outFile;
    TOptions opt;
    int pageNum = 1, lastPage = 0;
    bool play = false;
    for (int i = 1; i < argc; ++i) {
        const std::string a = argv[i];
        if (a == "--password" && i + 1 < argc)
            password = argv[++i];
        else if (a == "--dpi" && i + 1 < argc)
            opt.Dpi = std::atof(argv[++i]);
        else if (a == "--page" && i + 1 < argc)
            pageNum = std::atoi(argv[++i]);
        else if (a == "--to" && i + 1 < argc)
            lastPage = std::atoi(argv[++i]);
        else if (a == "--rotate" && i + 1 < argc)
            opt.Rotate = std::atoi(argv[++i]);
        else if (a == "--record")
            opt.RecordOnly = true;
        else if (a == "--full-images")
            opt.FullImages = true;
        else if (a == "--play")
            play = true;
        else if (a == "--facade")
            opt.ViaFacade = true;
        else if (a == "--print")
            opt.Printing = true;
        else if (a == "--no-annots")
            opt.Annots = false;
        else if (file.empty())
            file = a;
        else
            outFile = a;
    }
    if (file.empty() || outFile.empty() || !(opt.Dpi > 0 && opt.Dpi <= 1200)) {
        std::fprintf(stderr, "usage: pdfrender [--password PW] [--dpi N] [--page N] [--to N] [--rotate N] [--record] "
                             "[--full-images] [--play] [--facade] [--no-annots] [--print] FILE OUT.png\n");
        return 2;
    }
    // Qt's raster engine hands large span fills to a thread pool of its own. For one page in a
    // short-lived process the hand-offs (thousands of thread wake-ups) cost more than the fills
    // themselves. Qt makes no such pool once an application has closed down, so one is opened and
    // closed first: fills then run on this thread, pixel for pixel the same.
    {
        int one = 1;
        QCoreApplication closed(one, argv);
    }
    try {
        qv::TqvPDDocument doc;
        if (play) {
            qv::TMemoryStream record;
            record.LoadFromFile(file);
            return Report(file, opt.Warnings, DrawRecord(doc, 0, record, opt, outFile));
        }
        doc.SetPassword(password);
        doc.LoadDocument(file);
        if (lastPage <= 0)
            return Report(file, opt.Warnings, RenderPage(doc, pageNum, opt, outFile));
        for (int n = pageNum; n <= lastPage; ++n)
            if (std::string error = RenderPage(doc, n, opt, NumberedName(outFile, n)); !error.empty())
                return Report(file, opt.Warnings, error);
    } catch (const std::exception& e) {
        return Report(file, opt.Warnings, e.what());
    }
    return Report(file, opt.Warnings, "");
}
