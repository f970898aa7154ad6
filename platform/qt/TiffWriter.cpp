#include "platform/qt/TiffWriter.h"

#include <QImage>

#include <tiffio.h>

#include <cmath>
#include <exception>
#include <vector>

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

} // namespace

bool SaveTiff(const QImage& Image, const std::string& FileName)
{
    if (Image.isNull())
        return false;
    const QImage rgb = Image.convertToFormat(QImage::Format_RGB888);
    if (rgb.isNull())
        return false;
    // libtiff reports to stderr by default; a failure shows in the result instead.
    TIFFSetErrorHandler(SilentHandler);
    TIFFSetWarningHandler(SilentHandler);
    TqvSafeFile file;
    if (!file.Open(FileName))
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
