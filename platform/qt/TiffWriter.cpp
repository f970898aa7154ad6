#include "platform/qt/TiffWriter.h"

#include <QImage>

#include <tiffio.h>

#include <cmath>
#include <exception>
#include <vector>

#include "platform/base/RtlStreams.h"
#include "platform/base/SafeFile.h"

namespace qv {

namespace {

void SilentHandler(const char*, const char*, va_list) {}

double PixelsPerInch(int DotsPerMeter)
{
    // Images carry whole resolutions a little above the metre figure (so they read back whole).
    const double v = std::round(DotsPerMeter * 0.0254);
    return v > 0 && std::isfinite(v) ? v : 96.0;
}

void Silence()
{
    // libtiff reports to stderr by default; a failure shows in the result instead.
    TIFFSetErrorHandler(SilentHandler);
    TIFFSetWarningHandler(SilentHandler);
}

// The page kinds the writer stores.
enum class TPageKind { Bilevel, Grey, Colour };

bool IsGreyTable(const QImage& Image)
{
    for (QRgb c : Image.colorTable())
        if (qRed(c) != qGreen(c) || qGreen(c) != qBlue(c))
            return false;
    return true;
}

TPageKind KindOf(const QImage& Image)
{
    switch (Image.format()) {
    case QImage::Format_Mono:
    case QImage::Format_MonoLSB:
        return TPageKind::Bilevel;
    case QImage::Format_Grayscale8:
    case QImage::Format_Grayscale16:
    case QImage::Format_Alpha8:
        return TPageKind::Grey;
    case QImage::Format_Indexed8:
        return IsGreyTable(Image) ? TPageKind::Grey : TPageKind::Colour;
    default:
        return TPageKind::Colour;
    }
}

} // namespace

// The caller's stream behind libtiff's client procedures.
struct TqvTiffPageWriter::TClient {
    TStream* Stream = nullptr;
    int64_t Base = 0;

    static tmsize_t Read(thandle_t H, void* Buf, tmsize_t Size)
    {
        return static_cast<tmsize_t>(static_cast<TClient*>(H)->Stream->Read(Buf, Size));
    }
    static tmsize_t Write(thandle_t H, void* Buf, tmsize_t Size)
    {
        return static_cast<tmsize_t>(static_cast<TClient*>(H)->Stream->Write(Buf, Size));
    }
    static toff_t Seek(thandle_t H, toff_t Off, int Whence)
    {
        auto* c = static_cast<TClient*>(H);
        // libtiff's offsets count from where the file starts in the stream.
        int64_t pos = 0;
        switch (Whence) {
        case SEEK_SET: pos = c->Base + static_cast<int64_t>(Off); break;
        case SEEK_CUR: pos = c->Stream->GetPosition() + static_cast<int64_t>(Off); break;
        default: pos = c->Stream->GetSize() + static_cast<int64_t>(Off); break;
        }
        if (pos < c->Base)
            return static_cast<toff_t>(-1);
        // Seeking past the end leaves a gap libtiff fills later; the memory stream must grow.
        if (pos > c->Stream->GetSize())
            c->Stream->SetSize(pos);
        return static_cast<toff_t>(c->Stream->Seek(pos, TSeekOrigin::soBeginning) - c->Base);
    }
    static int Close(thandle_t) { return 0; }
    static toff_t Size(thandle_t H)
    {
        auto* c = static_cast<TClient*>(H);
        return static_cast<toff_t>(c->Stream->GetSize() - c->Base);
    }
    static int Map(thandle_t, void**, toff_t*) { return 0; }
    static void Unmap(thandle_t, void*, toff_t) {}
};

TqvTiffPageWriter::TqvTiffPageWriter() = default;

TqvTiffPageWriter::~TqvTiffPageWriter()
{
    Close();
}

bool TqvTiffPageWriter::OpenFile(const std::string& FileName)
{
    Close();
    Silence();
    FTiff = TIFFOpen(FileName.c_str(), "w");
    FPages = 0;
    FFailed = false;
    return FTiff != nullptr;
}

bool TqvTiffPageWriter::OpenStream(TStream* Stream)
{
    Close();
    if (!Stream)
        return false;
    Silence();
    FClient = std::make_unique<TClient>(TClient{Stream, Stream->GetPosition()});
    FTiff = TIFFClientOpen("stream", "w", static_cast<thandle_t>(FClient.get()), TClient::Read, TClient::Write,
                           TClient::Seek, TClient::Close, TClient::Size, TClient::Map, TClient::Unmap);
    if (!FTiff)
        FClient.reset();
    FPages = 0;
    FFailed = false;
    return FTiff != nullptr;
}

bool TqvTiffPageWriter::AddPage(const QImage& Image, double XDpi, double YDpi)
{
    auto* tif = static_cast<TIFF*>(FTiff);
    if (!tif || Image.isNull())
        return false;
    const TPageKind kind = KindOf(Image);
    QImage page;
    if (kind == TPageKind::Bilevel)
        page = Image.convertToFormat(QImage::Format_Mono);
    else if (kind == TPageKind::Grey)
        page = Image.convertToFormat(QImage::Format_Grayscale8);
    else
        page = Image.convertToFormat(QImage::Format_RGB888);
    if (page.isNull())
        return false;
    const uint32_t w = static_cast<uint32_t>(page.width()), h = static_cast<uint32_t>(page.height());
    TIFFSetField(tif, TIFFTAG_IMAGEWIDTH, w);
    TIFFSetField(tif, TIFFTAG_IMAGELENGTH, h);
    TIFFSetField(tif, TIFFTAG_PLANARCONFIG, PLANARCONFIG_CONTIG);
    TIFFSetField(tif, TIFFTAG_ORIENTATION, ORIENTATION_TOPLEFT);
    TIFFSetField(tif, TIFFTAG_SUBFILETYPE, FILETYPE_PAGE);
    TIFFSetField(tif, TIFFTAG_PAGENUMBER, static_cast<uint16_t>(FPages), static_cast<uint16_t>(0));
    TIFFSetField(tif, TIFFTAG_RESOLUTIONUNIT, RESUNIT_INCH);
    TIFFSetField(tif, TIFFTAG_XRESOLUTION, XDpi > 0 && std::isfinite(XDpi) ? XDpi : 96.0);
    TIFFSetField(tif, TIFFTAG_YRESOLUTION, YDpi > 0 && std::isfinite(YDpi) ? YDpi : 96.0);
    size_t rowBytes = 0;
    if (kind == TPageKind::Bilevel) {
        TIFFSetField(tif, TIFFTAG_SAMPLESPERPIXEL, 1);
        TIFFSetField(tif, TIFFTAG_BITSPERSAMPLE, 1);
        TIFFSetField(tif, TIFFTAG_PHOTOMETRIC, PHOTOMETRIC_MINISWHITE);
        TIFFSetField(tif, TIFFTAG_COMPRESSION, COMPRESSION_CCITTFAX4);
        TIFFSetField(tif, TIFFTAG_ROWSPERSTRIP, h);
        rowBytes = (size_t(w) + 7) / 8;
    } else {
        const int samples = kind == TPageKind::Grey ? 1 : 3;
        TIFFSetField(tif, TIFFTAG_SAMPLESPERPIXEL, samples);
        TIFFSetField(tif, TIFFTAG_BITSPERSAMPLE, 8);
        TIFFSetField(tif, TIFFTAG_PHOTOMETRIC, samples == 1 ? PHOTOMETRIC_MINISBLACK : PHOTOMETRIC_RGB);
        TIFFSetField(tif, TIFFTAG_COMPRESSION, COMPRESSION_LZW);
        TIFFSetField(tif, TIFFTAG_PREDICTOR, PREDICTOR_HORIZONTAL);
        TIFFSetField(tif, TIFFTAG_ROWSPERSTRIP, TIFFDefaultStripSize(tif, 0));
        rowBytes = size_t(w) * size_t(samples);
    }
    // Index 1 of a mono image is black only when its colour table says so.
    bool oneIsBlack = true;
    if (kind == TPageKind::Bilevel && page.colorCount() >= 2)
        oneIsBlack = qGray(page.color(1)) < qGray(page.color(0));
    bool ok = true;
    std::vector<uint8_t> row(rowBytes);
    for (uint32_t y = 0; y < h && ok; ++y) {
        // libtiff may scramble the buffer it is given, so each row is copied.
        const uint8_t* line = page.constScanLine(static_cast<int>(y));
        std::copy(line, line + rowBytes, row.begin());
        if (kind == TPageKind::Bilevel && !oneIsBlack)
            for (auto& b : row)
                b = static_cast<uint8_t>(~b);
        ok = TIFFWriteScanline(tif, row.data(), y, 0) >= 0;
    }
    ok = TIFFWriteDirectory(tif) && ok;
    if (ok)
        ++FPages;
    else
        FFailed = true;
    return ok;
}

bool TqvTiffPageWriter::Close()
{
    if (!FTiff)
        return !FFailed;
    auto* tif = static_cast<TIFF*>(FTiff);
    TIFFClose(tif);
    FTiff = nullptr;
    FClient.reset();
    return !FFailed;
}

bool SaveTiff(const QImage& Image, const std::string& FileName)
{
    if (Image.isNull())
        return false;
    const QImage rgb = Image.convertToFormat(QImage::Format_RGB888);
    if (rgb.isNull())
        return false;
    Silence();
    TqvSafeFile file;
    // libtiff goes back over what it wrote: a device or pipe cannot take the file.
    if (!file.Open(FileName) || file.InPlace())
        return false;
    TIFF* tif = TIFFOpen(file.TempName().c_str(), "w");
    if (!tif)
        return false;
    const uint32_t w = static_cast<uint32_t>(rgb.width()), h = static_cast<uint32_t>(rgb.height());
    TIFFSetField(tif, TIFFTAG_IMAGEWIDTH, w);
    TIFFSetField(tif, TIFFTAG_IMAGELENGTH, h);
    TIFFSetField(tif, TIFFTAG_SAMPLESPERPIXEL, 3);
    TIFFSetField(tif, TIFFTAG_BITSPERSAMPLE, 8);
    TIFFSetField(tif, TIFFTAG_PHOTOMETRIC, PHOTOMETRIC_RGB);
    TIFFSetField(tif, TIFFTAG_PLANARCONFIG, PLANARCONFIG_CONTIG);
    TIFFSetField(tif, TIFFTAG_COMPRESSION, COMPRESSION_ADOBE_DEFLATE);
    TIFFSetField(tif, TIFFTAG_ORIENTATION, ORIENTATION_TOPLEFT);
    TIFFSetField(tif, TIFFTAG_RESOLUTIONUNIT, RESUNIT_INCH);
    TIFFSetField(tif, TIFFTAG_XRESOLUTION, PixelsPerInch(rgb.dotsPerMeterX()));
    TIFFSetField(tif, TIFFTAG_YRESOLUTION, PixelsPerInch(rgb.dotsPerMeterY()));
    TIFFSetField(tif, TIFFTAG_ROWSPERSTRIP, TIFFDefaultStripSize(tif, 0));
    bool ok = true;
    std::vector<uint8_t> row(size_t(w) * 3);
    for (uint32_t y = 0; y < h && ok; ++y) {
        // libtiff may scramble the buffer it is given, so each row is copied.
        const uint8_t* line = rgb.constScanLine(static_cast<int>(y));
        std::copy(line, line + row.size(), row.begin());
        ok = TIFFWriteScanline(tif, row.data(), y, 0) >= 0;
    }
    TIFFClose(tif);
    if (!ok)
        return false;
    try {
        file.CommitWritten();
    } catch (const std::exception&) {
        return false;
    }
    return true;
}

} // namespace qv
