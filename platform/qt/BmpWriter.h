// Writes a picture as a Windows bitmap file: a 14-byte file header, a 40-byte info header, a
// palette for 1, 4 and 8 bits per pixel (blue, green, red, 0 per entry), then bottom-up rows,
// each padded to four bytes. 16 bits are 5-5-5 (blue in the low bits), 24 bits blue, green,
// red, 32 bits blue, green, red and 0. The info header's horizontal and vertical
// pixels-per-metre fields come from the image's own dotsPerMeterX and dotsPerMeterY.
#pragma once

#include <string>

#include "core/qvTypes.h"

class QImage;

namespace qv {

// The whole file at 24 bits per pixel; empty for a null image or one too large for the
// format's 32-bit sizes.
Bytes EncodeBmp(const QImage& Image);
// The same at BitsPerPixel 1, 4, 8, 16, 24 or 32 (empty for any other). An indexed or mono
// image of that depth keeps its palette; anything else is reduced to black and white (1 bit),
// the 16 standard colours (4 bits) or a palette Qt chooses (8 bits).
Bytes EncodeBmp(const QImage& Image, int BitsPerPixel);
// EncodeBmp written safely to FileName (replaced only when complete); false when the image gives
// no file or the file cannot be written.
bool SaveBmp(const QImage& Image, const std::string& FileName);
bool SaveBmp(const QImage& Image, int BitsPerPixel, const std::string& FileName);

} // namespace qv
