// Writes pictures as TIFF through libtiff.
//
// SaveTiff: one page, 8-bit RGB, deflate, resolution in pixels per inch from the image's
// dotsPerMeterX and dotsPerMeterY.
//
// TqvTiffPageWriter: one or more pages, each one directory (image file directory) written
// straight into a file or, through TIFFClientOpen, into the caller's stream; no temporary files.
// Colour pages are 8-bit RGB and grey pages 8-bit grey, both LZW with horizontal differencing;
// 1-bit pages are CCITT Group 4, 0 = white. Every page states its X/YResolution in pixels per
// inch; pages of a multi-page file are marked as pages with their number.
#pragma once

#include <memory>
#include <string>

class QImage;

namespace qv {

class TStream;

// False for a null image or when the file cannot be written; the target is replaced only when
// the whole file was written.
bool SaveTiff(const QImage& Image, const std::string& FileName);

class TqvTiffPageWriter {
public:
    TqvTiffPageWriter();
    ~TqvTiffPageWriter();
    TqvTiffPageWriter(const TqvTiffPageWriter&) = delete;
    TqvTiffPageWriter& operator=(const TqvTiffPageWriter&) = delete;

    // Creates (or truncates) the file; false when it cannot be made.
    bool OpenFile(const std::string& FileName);
    // Writes from the stream's current position; the stream must outlive Close.
    bool OpenStream(TStream* Stream);
    // Appends Image as the next page. A 1-bit image (Format_Mono/MonoLSB) is written bilevel,
    // an image whose colours are all grey as grey, anything else as RGB. False on a null image
    // or a write failure (the file then keeps the pages before).
    bool AddPage(const QImage& Image, double XDpi, double YDpi);
    // Finishes the file; the pages written so far stay. False when the last write failed.
    bool Close();
    bool IsOpen() const { return FTiff != nullptr; }
    int PageCount() const { return FPages; }

private:
    struct TClient;
    void* FTiff = nullptr;
    std::unique_ptr<TClient> FClient;
    int FPages = 0;
    bool FFailed = false;
};

} // namespace qv
