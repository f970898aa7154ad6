// Page image export of the document component: bitmaps, JPEG, SVG for the recorded page, and
// single- or multi-page TIFF, into files or into the caller's streams.
#include "components/qvExProPDFDoc.h"

#include <QBuffer>
#include <QByteArray>
#include <QImageWriter>
#include <QPainter>
#include <QSvgGenerator>

#include <algorithm>
#include <cctype>
#include <cmath>
#include <future>

#include "components/qvTIFFProcessor.h"
#include "platform/base/SafeFile.h"
#include "platform/qt/BmpWriter.h"

namespace qv {

// A monochrome setting wins over the pixel format, so FMonoChrome together with pf32bit answers 1.
// The result is the depth handed to EncodeBmp and, through TiffTakesPageAsIs, it also decides
// which way a TIFF page goes.
int TqvImageProperties::BitsPerPixel() const
{
    if (FMonoChrome)
        return 1;
    switch (FPixelFormat) {
    case pf1bit: return 1;
    case pf4bit: return 4;
    case pf8bit: return 8;
    // A 15-bit pixel takes up two bytes as well, so both formats answer 16.
    case pf15bit:
    case pf16bit: return 16;
    case pf32bit: return 32;
    default: return 24;
    }
}

namespace {

// Cuts bytes up to and including the space, control characters too, from both ends. A string of
// nothing else leaves a equal to b and comes back empty.
AnsiString Trimmed(const AnsiString& S)
{
    size_t a = 0, b = S.size();
    // The cast matters where char is signed: without it, bytes above 0x7F would compare as
    // negative and non-ASCII names would lose their ends.
    while (a < b && static_cast<uint8_t>(S[a]) <= ' ')
        ++a;
    while (b > a && static_cast<uint8_t>(S[b - 1]) <= ' ')
        --b;
    return S.substr(a, b - a);
}

// The document's file name without folder, every ".pdf" (any letter case) taken out.
AnsiString DocumentBaseName(const AnsiString& FileName)
{
    AnsiString name = FileName;
    const size_t slash = name.find_last_of("/\\");
    if (slash != AnsiString::npos)
        name.erase(0, slash + 1);
    // After an erase i stays put, because the text that moved up has to be tested at the same
    // place: "a.pdf.PDF" becomes "a.PDF" and then "a". The bound keeps name[i + 3] inside the
    // string.
    for (size_t i = 0; i + 4 <= name.size();) {
        if (name[i] == '.' && std::tolower(static_cast<uint8_t>(name[i + 1])) == 'p' &&
            std::tolower(static_cast<uint8_t>(name[i + 2])) == 'd' &&
            std::tolower(static_cast<uint8_t>(name[i + 3])) == 'f')
            name.erase(i, 4);
        else
            ++i;
    }
    return Trimmed(name);
}

const char* Extension(TqvImageType Type)
{
    switch (Type) {
    case itBitmap: return ".bmp";
    case itJPEG: return ".jpeg";
    // SaveAsImage writes this type through PageAsSvg, so the extension names what the file really
    // holds.
    case itEMF: return ".svg";
    default: return ".tiff";
    }
}

Bytes ToBytes(const QByteArray& A)
{
    return Bytes(reinterpret_cast<const uint8_t*>(A.constData()), reinterpret_cast<const uint8_t*>(A.constData()) + A.size());
}

// The page as JPEG through Qt's writer.
Bytes EncodeJpeg(const QImage& Page, const TqvImageProperties& Props)
{
    QImage image = Page;
    // The scale's numeric value is used as a power of two: 2 gives a divisor of 4, which turns
    // 1000 by 800 pixels into 250 by 200. The lower bound of 1 keeps a very narrow page from
    // shrinking to an empty image.
    const int shrink = 1 << static_cast<int>(Props.GetJPEGScale());
    if (shrink > 1)
        image = image.scaled(std::max(1, image.width() / shrink), std::max(1, image.height() / shrink),
                             Qt::IgnoreAspectRatio, Qt::SmoothTransformation);
    if (Props.GetJPEGpixelformat() == jf8Bit)
        image = image.convertToFormat(QImage::Format_Grayscale8);
    // The resolution goes with the pixels, also when they were shrunk.
    image.setDotsPerMeterX(std::max(1, Page.dotsPerMeterX() / shrink));
    image.setDotsPerMeterY(std::max(1, Page.dotsPerMeterY() / shrink));
    QByteArray data;
    QBuffer buffer(&data);
    buffer.open(QIODevice::WriteOnly);
    QImageWriter writer(&buffer, "jpeg");
    // A quality of 0 or less leaves the writer at its own default.
    if (Props.GetJPEGCompressionQuality() > 0)
        writer.setQuality(Props.GetJPEGCompressionQuality());
    if (!writer.write(image))
        throw EFileWriteError("the JPEG image cannot be made");
    return ToBytes(data);
}

// Pages of these depths go into a TIFF as rendered: their bitmap file would hold the same pixels.
bool TiffTakesPageAsIs(const TqvImageProperties& Props)
{
    return Props.BitsPerPixel() == 24 || Props.BitsPerPixel() == 32;
}

void WriteWholeFile(const AnsiString& Path, const Bytes& Data)
{
    // Callers pass finished bytes, so an encoding error is thrown before the target file is
    // opened.
    TqvSafeFile file;
    if (!file.Open(Path))
        throw EFOpenError("Cannot create file \"" + Path + "\"");
    file.Commit(Data.data(), Data.size());
}

} // namespace

// Renders the pages one by one and writes each under a name built from the prefix, the document
// name or a plain default. OnSaving may change the name, skip a page or stop the run. Errors leave
// as exceptions, and files written before them stay.
void TqvExProPDFDocument::SaveAsImage(const AnsiString& aPageRange, TqvImageType aImagetype,
                                      const AnsiString& aLocation, const AnsiString& aFileNamePrefix,
                                      TqvImageProperties* aImageProperties)
{
    const auto lock = LockDocument();
    TqvPageNumbers pages;
    ParsePageRange(aPageRange, GetPageCount(), pages);
    TqvImageProperties defaults;
    const TqvImageProperties& props = aImageProperties ? *aImageProperties : defaults;
    const AnsiString folder = aLocation.empty() ? AnsiString(".") : aLocation;
    const AnsiString docName = DocumentBaseName(GetFileName());
    const char* ext = Extension(aImagetype);
    TqvTiffProcessor tiff;
    tiff.InitialiseTiff();
    // A multi-page TIFF page is encoded on a worker while the next page renders; declared after
    // the processor, so that an error ends the worker before the processor goes.
    std::future<void> encoding;
    // get() also rethrows whatever the worker threw, so a failed TIFF page surfaces here, on the
    // calling thread. It empties the future, which makes a second call harmless.
    auto waitEncoding = [&encoding] {
        if (encoding.valid())
            encoding.get();
    };
    bool carryOn = true, skip = false;
    int index = 0;
    for (const int page : pages) {
        AnsiString name;
        // No page number here: all pages of a multi-page TIFF go to one file, so the name has to
        // stay the same from page to page.
        if (aImagetype == itMultiPageTIFF)
            name = !aFileNamePrefix.empty() ? aFileNamePrefix : !docName.empty() ? docName : AnsiString("TEMP");
        else if (!aFileNamePrefix.empty())
            name = aFileNamePrefix + "_" + std::to_string(page);
        else if (!docName.empty())
            name = docName + "_Page_" + std::to_string(page);
        else
            name = "Page_" + std::to_string(page);
        name += ext;
        if (OnSaving) {
            // Reset for each page so that one skip does not carry over to the next, whereas
            // carryOn ends the loop once it is false.
            skip = false;
            OnSaving(this, name, carryOn, skip);
        }
        if (!carryOn)
            break;
        if (skip)
            continue;
        const AnsiString path = folder + "/" + name;
        // Stands ahead of rendering and of any write, and uses the name as OnSaving left it.
        RefuseHeldFile(path);
        if (aImagetype == itEMF) {
            WriteWholeFile(path, PageAsSvg(page));
            continue;
        }
        const QImage bitmap = GetBitmap(page, props.GetxDPI(), props.GetyDPI(), 0);
        if (bitmap.isNull())
            throw EFileWriteError("page " + std::to_string(page) + " cannot be rendered");
        switch (aImagetype) {
        case itBitmap:
            WriteWholeFile(path, EncodeBmp(bitmap, props.BitsPerPixel()));
            break;
        case itJPEG:
            WriteWholeFile(path, EncodeJpeg(bitmap, props));
            break;
        case itSinglePageTIFF:
        case itMultiPageTIFF: {
            if (aImagetype == itMultiPageTIFF && TiffTakesPageAsIs(props)) {
                // At most one page is being encoded at a time. Waiting first keeps the pages in
                // order and keeps two threads from using tiff together.
                waitEncoding();
                // The bitmap, path and index are copied because the loop moves on while the worker
                // runs. The references to tiff and props hold since the future is waited for
                // before either goes out of scope. The worker uses no document state and so needs
                // no document lock.
                encoding = std::async(std::launch::async, [&tiff, bitmap, path, index, &props] {
                    tiff.CreateMultiPageTiff(bitmap, path, index, props.GetxDPI(), props.GetyDPI());
                });
                break;
            }
            TMemoryStream bmp(EncodeBmp(bitmap, props.BitsPerPixel()));
            if (aImagetype == itSinglePageTIFF)
                tiff.CreateSinglePageTiff(&bmp, path, props.GetxDPI(), props.GetyDPI());
            else
                tiff.CreateMultiPageTiff(&bmp, path, index, page, props.GetxDPI(), props.GetyDPI());
            break;
        }
        default:
            break;
        }
        // Counts pages actually exported, not page numbers: for pages 3, 5 and 7 with 5 skipped,
        // the TIFF calls receive 0 and 1.
        ++index;
    }
    // Also after a stop: the file keeps the pages already written.
    waitEncoding();
    tiff.SaveMultiPageTiff();
}

// Appends to the caller's list without clearing it: one stream for each page, or a single stream
// for a multi-page TIFF. Streams added before an exception remain in the list.
void TqvExProPDFDocument::SaveImageAsStream(const AnsiString& aPageRange, TqvImageType aImagetype,
                                            TqvImageProperties* aImageProperties,
                                            std::vector<std::unique_ptr<TStream>>& AOutputStreamList)
{
    const auto lock = LockDocument();
    TqvPageNumbers pages;
    ParsePageRange(aPageRange, GetPageCount(), pages);
    TqvImageProperties defaults;
    const TqvImageProperties& props = aImageProperties ? *aImageProperties : defaults;
    TqvTiffProcessor tiff;
    tiff.InitialiseTiff();
    TStream* multi = nullptr;
    if (aImagetype == itMultiPageTIFF) {
        AOutputStreamList.push_back(std::make_unique<TMemoryStream>());
        // The list owns the stream. The raw pointer stays good when the vector grows, because only
        // the unique_ptr moves and not the stream behind it.
        multi = AOutputStreamList.back().get();
    }
    int index = 0;
    for (const int page : pages) {
        if (aImagetype == itEMF) {
            // The caller gets the recorded page itself here, not SVG as SaveAsImage writes.
            // GetMetaFile has already rewound it.
            AOutputStreamList.push_back(GetMetaFile(page, 1200, 1200, 0));
            continue;
        }
        const QImage bitmap = GetBitmap(page, props.GetxDPI(), props.GetyDPI(), 0);
        if (bitmap.isNull())
            throw EFileWriteError("page " + std::to_string(page) + " cannot be rendered");
        auto out = std::make_unique<TMemoryStream>();
        switch (aImagetype) {
        case itBitmap:
            out->Data() = EncodeBmp(bitmap, props.BitsPerPixel());
            break;
        case itJPEG:
            out->Data() = EncodeJpeg(bitmap, props);
            break;
        case itSinglePageTIFF: {
            TMemoryStream bmp(EncodeBmp(bitmap));
            tiff.CreateSinglePageTiff(&bmp, out.get(), props.GetxDPI(), props.GetyDPI());
            break;
        }
        case itMultiPageTIFF: {
            if (TiffTakesPageAsIs(props)) {
                // Encoded on the calling thread, unlike in SaveAsImage, so no waiting is needed
                // before the final save.
                tiff.CreateMultiPageTiff(bitmap, multi, index, props.GetxDPI(), props.GetyDPI());
                break;
            }
            TMemoryStream bmp(EncodeBmp(bitmap, props.BitsPerPixel()));
            tiff.CreateMultiPageTiff(&bmp, multi, index, page, props.GetxDPI(), props.GetyDPI());
            break;
        }
        default:
            break;
        }
        ++index;
        // Multi-page output has gone into multi, so the page's own stream is dropped instead of
        // being listed.
        if (aImagetype != itMultiPageTIFF) {
            out->SetPosition(0);
            AOutputStreamList.push_back(std::move(out));
        }
    }
    // Has to come before the rewind below, so that the caller finds the finished stream at its
    // start.
    tiff.SaveMultiPageTiff();
    if (multi)
        multi->SetPosition(0);
}

// Records the page at 1200 dpi, then plays the record into an SVG whose canvas is the page size in
// whole points. A page of 595.28 by 841.89 points gets a canvas of 595 by 842.
Bytes TqvExProPDFDocument::PageAsSvg(int aPageNumber)
{
    const std::unique_ptr<TMemoryStream> record = GetMetaFile(aPageNumber, 1200, 1200, 0);
    const TqvPageSize size = GetPageSize(aPageNumber, muPoints);
    const int width = std::max(1, static_cast<int>(std::lround(size.Width)));
    const int height = std::max(1, static_cast<int>(std::lround(size.Height)));
    QByteArray data;
    QBuffer buffer(&data);
    buffer.open(QIODevice::WriteOnly);
    QSvgGenerator svg;
    svg.setOutputDevice(&buffer);
    // One unit a point.
    svg.setResolution(72);
    svg.setSize(QSize(width, height));
    svg.setViewBox(QRect(0, 0, width, height));
    QPainter painter;
    if (!painter.begin(&svg))
        throw EFileWriteError("the SVG page cannot be made");
    painter.fillRect(QRect(0, 0, width, height), Qt::white);
    PlayPageMetafile(this, &painter, record.get(), 0, 0, width, height, 0);
    // The generator completes its document when painting ends, so data may be read only after
    // this.
    painter.end();
    return ToBytes(data);
}

} // namespace qv
