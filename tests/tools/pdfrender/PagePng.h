// Writing a rendered page as PNG, fast.
#pragma once

#include <QImage>

#include <string>

namespace pdfrender {

// Writes an RGB32 image as RGB, an ARGB32 one as RGBA (straight alpha), rows unfiltered. The rows
// are cut into bands deflated side by side at the fastest level, a few at a time, and written as
// they are done; the bands join into one zlib stream. False (and no file) when the file cannot be
// written or the format is neither of the two.
bool WritePagePng(const QImage& Image, const std::string& FileName);

} // namespace pdfrender
