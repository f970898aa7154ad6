// Writes a picture as a single-page TIFF file through libtiff: 8-bit RGB, one strip per few rows,
// deflate, resolution in pixels per inch from the image's dotsPerMeterX and dotsPerMeterY.
#pragma once

#include <string>

class QImage;

namespace qv {

// False for a null image or when the file cannot be written; the target is replaced only when
// the whole file was written.
bool SaveTiff(const QImage& Image, const std::string& FileName);

} // namespace qv
