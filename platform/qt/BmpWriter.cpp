/*
 * Builds a bitmap file in memory and saves it through TqvSafeFile. EncodeBmp first has the image
 * converted to a pixel layout that suits the requested depth, then works out the sizes and appends
 * headers, palette and rows in file order. An empty result means the image or depth was refused,
 * and SaveBmp turns that into false before it opens a file. The overloads without a depth use 24
 * bits.
 */
#include "platform/qt/BmpWriter.h"

#include <QImage>
#include <QList>

#include <algorithm>
#include <cstdint>
#include <exception>
#include <iterator>

#include "platform/base/SafeFile.h"

namespace qv {

namespace {

// Writes the low byte first, as the format wants: 0x1234 becomes 34 12. Put32 keeps that order by
// writing its low half first.
void Put16(Bytes& Out, uint32_t V)
{
    Out.push_back(static_cast<uint8_t>(V & 0xFF));
    Out.push_back(static_cast<uint8_t>((V >> 8) & 0xFF));
}

void Put32(Bytes& Out, uint32_t V)
{
    Put16(Out, V & 0xFFFF);
    Put16(Out, V >> 16);
}

// Pixel data start after these 54 bytes and the palette: at 54 for 24 bits, at 54 + 256 * 4 = 1078
// for 8 bits.
constexpr uint32_t kHeaderSize = 14 + 40;

// The 16 colours of the standard 4-bit palette.
QList<QRgb> SixteenColours()
{
    static const QRgb kColours[16] = {0xFF000000, 0xFF800000, 0xFF008000, 0xFF808000, 0xFF000080, 0xFF800080,
                                      0xFF008080, 0xFF808080, 0xFFC0C0C0, 0xFFFF0000, 0xFF00FF00, 0xFFFFFF00,
                                      0xFF0000FF, 0xFFFF00FF, 0xFF00FFFF, 0xFFFFFFFF};
    return QList<QRgb>(std::begin(kColours), std::end(kColours));
}

// The image in a form whose pixels give the file's samples directly.
QImage Prepared(const QImage& Image, int Bits)
{
    switch (Bits) {
    case 1:
        // Format_MonoLSB does not pass here: its first pixel is in the low bit, while EncodeBmp
        // copies 1-bit rows unchanged.
        if (Image.format() == QImage::Format_Mono)
            return Image;
        return Image.convertToFormat(QImage::Format_Mono, QList<QRgb>{0xFF000000, 0xFFFFFFFF}, Qt::ThresholdDither);
    case 4:
        // The 4-bit samples are taken from an image with one byte per pixel. A palette of more
        // than 16 colours is converted, since its indices would not fit in four bits.
        if (Image.format() == QImage::Format_Indexed8 && Image.colorCount() <= 16)
            return Image;
        return Image.convertToFormat(QImage::Format_Indexed8, SixteenColours(), Qt::ThresholdDither);
    case 8:
        if (Image.format() == QImage::Format_Indexed8)
            return Image;
        // These formats have at most 256 colours, so a palette can hold them all and no dithering
        // is asked for.
        if (Image.format() == QImage::Format_Grayscale8 || Image.format() == QImage::Format_Mono ||
            Image.format() == QImage::Format_MonoLSB)
            return Image.convertToFormat(QImage::Format_Indexed8);
        return Image.convertToFormat(QImage::Format_Indexed8, Qt::ThresholdDither);
    // 16, 24 and 32 bits share this layout, which EncodeBmp reads as QRgb values.
    default:
        return Image.convertToFormat(QImage::Format_RGB32);
    }
}

} // namespace

Bytes EncodeBmp(const QImage& Image)
{
    return EncodeBmp(Image, 24);
}

Bytes EncodeBmp(const QImage& Image, int BitsPerPixel)
{
    const int bits = BitsPerPixel;
    if (Image.isNull() || (bits != 1 && bits != 4 && bits != 8 && bits != 16 && bits != 24 && bits != 32))
        return {};
    const QImage img = Prepared(Image, bits);
    // A conversion that fails, for example for want of memory, gives a null image.
    if (img.isNull())
        return {};
    const uint64_t width = static_cast<uint64_t>(img.width());
    const uint64_t height = static_cast<uint64_t>(img.height());
    // Rounds the row up to whole 32-bit words. Three pixels at 24 bits are 72 bits: (72 + 31) / 32
    // = 3 words, so 12 bytes for 9 bytes of samples.
    const uint64_t stride = ((width * uint64_t(bits) + 31) / 32) * 4;
    const uint32_t colours = bits <= 8 ? (1u << bits) : 0;
    const uint64_t offset = kHeaderSize + uint64_t(colours) * 4;
    const uint64_t total = offset + stride * height;
    // The sizes are computed in 64 bits so that this test sees the true total before the casts
    // below narrow it.
    if (total > UINT32_MAX || width > INT32_MAX || height > INT32_MAX)
        return {};
    Bytes out;
    out.reserve(static_cast<size_t>(total));
    out.push_back('B');
    out.push_back('M');
    Put32(out, static_cast<uint32_t>(total));
    Put32(out, 0);
    Put32(out, static_cast<uint32_t>(offset));
    Put32(out, 40);
    Put32(out, static_cast<uint32_t>(width));
    // A positive height declares the rows bottom-up, which the row loop must match.
    Put32(out, static_cast<uint32_t>(height));
    Put16(out, 1);
    Put16(out, static_cast<uint32_t>(bits));
    // Compression 0 means plain samples; at 16 bits it also implies the 5-5-5 layout.
    Put32(out, 0);
    Put32(out, static_cast<uint32_t>(stride * height));
    // A negative resolution would turn into a huge unsigned number, so it is written as 0.
    Put32(out, static_cast<uint32_t>(std::max(0, img.dotsPerMeterX())));
    Put32(out, static_cast<uint32_t>(std::max(0, img.dotsPerMeterY())));
    Put32(out, colours);
    Put32(out, 0);
    if (colours) {
        const QList<QRgb> table = img.colorTable();
        for (uint32_t i = 0; i < colours; ++i) {
            // A shorter palette is filled up with black, because the pixel offset already counts
            // all the entries for this depth.
            const QRgb c = i < uint32_t(table.size()) ? table[qsizetype(i)] : 0;
            out.push_back(static_cast<uint8_t>(qBlue(c)));
            out.push_back(static_cast<uint8_t>(qGreen(c)));
            out.push_back(static_cast<uint8_t>(qRed(c)));
            out.push_back(0);
        }
    }
    for (int y = img.height() - 1; y >= 0; --y) {
        const size_t rowStart = out.size();
        const uchar* line = img.constScanLine(y);
        const auto* rgb = reinterpret_cast<const QRgb*>(line);
        switch (bits) {
        case 1:
            // Format_Mono rows are already packed with the first pixel in the high bit.
            out.insert(out.end(), line, line + (width + 7) / 8);
            break;
        case 4:
            for (uint64_t x = 0; x < width; x += 2) {
                // The left pixel takes the high four bits. With an odd width the last low half is
                // 0: five pixels give three bytes.
                const uint8_t hi = line[x] & 0x0F, lo = x + 1 < width ? line[x + 1] & 0x0F : 0;
                out.push_back(static_cast<uint8_t>(hi << 4 | lo));
            }
            break;
        case 8:
            out.insert(out.end(), line, line + width);
            break;
        case 16:
            for (uint64_t x = 0; x < width; ++x) {
                // Keeps the top five bits of each channel and leaves the highest bit 0: white
                // becomes 31, 31, 31, or 0x7FFF.
                const uint32_t v = uint32_t(qRed(rgb[x]) >> 3) << 10 | uint32_t(qGreen(rgb[x]) >> 3) << 5 |
                                   uint32_t(qBlue(rgb[x]) >> 3);
                Put16(out, v);
            }
            break;
        default:
            for (uint64_t x = 0; x < width; ++x) {
                out.push_back(static_cast<uint8_t>(qBlue(rgb[x])));
                out.push_back(static_cast<uint8_t>(qGreen(rgb[x])));
                out.push_back(static_cast<uint8_t>(qRed(rgb[x])));
                if (bits == 32)
                    out.push_back(0);
            }
            break;
        }
        // Pads the row with zeros to the stride, so the file ends up exactly as long as the total
        // in its header.
        out.resize(rowStart + stride, 0);
    }
    return out;
}

bool SaveBmp(const QImage& Image, const std::string& FileName)
{
    return SaveBmp(Image, 24, FileName);
}

bool SaveBmp(const QImage& Image, int BitsPerPixel, const std::string& FileName)
{
    const Bytes data = EncodeBmp(Image, BitsPerPixel);
    if (data.empty())
        return false;
    TqvSafeFile out;
    if (!out.Open(FileName))
        return false;
    // A failure in Commit arrives as an exception and is reported to the caller as false.
    try {
        out.Commit(data.data(), data.size());
    } catch (const std::exception&) {
        return false;
    }
    return true;
}

} // namespace qv
