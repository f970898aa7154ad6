// Writes a picture as a Windows bitmap file: a 14-byte file header, a 40-byte info header and
// bottom-up rows of 24-bit blue, green, red pixels, each row padded to four bytes. The info
// header's horizontal and vertical pixels-per-metre fields come from the image's own
// dotsPerMeterX and dotsPerMeterY.
#pragma once

#include <string>

#include "core/qvTypes.h"

class QImage;

namespace qv {

// The whole file; empty for a null image or one too large for the format's 32-bit sizes.
Bytes EncodeBmp(const QImage& Image);
// EncodeBmp written safely to FileName (replaced only when complete); false when the image gives
// no file or the file cannot be written.
bool SaveBmp(const QImage& Image, const std::string& FileName);

} // namespace qv
