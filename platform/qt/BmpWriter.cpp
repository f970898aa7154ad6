#include "platform/qt/BmpWriter.h"

#include <QImage>

#include <algorithm>
#include <cstdint>
#include <exception>

#include "platform/base/SafeFile.h"

namespace qv {

namespace {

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

constexpr uint32_t kHeaderSize = 14 + 40;

} // namespace

Bytes EncodeBmp(const QImage& Image)
{
    if (Image.isNull())
        return {};
    const QImage rgb = Image.convertToFormat(QImage::Format_RGB32);
    const uint64_t width = static_cast<uint64_t>(rgb.width());
    const uint64_t height = static_cast<uint64_t>(rgb.height());
    const uint64_t stride = (width * 3 + 3) & ~uint64_t(3);
    const uint64_t total = kHeaderSize + stride * height;
    if (total > UINT32_MAX || width > INT32_MAX || height > INT32_MAX)
        return {};
    Bytes out;
    out.reserve(static_cast<size_t>(total));
    out.push_back('B');
    out.push_back('M');
    Put32(out, static_cast<uint32_t>(total));
    Put32(out, 0);
    Put32(out, kHeaderSize);
    Put32(out, 40);
    Put32(out, static_cast<uint32_t>(width));
    Put32(out, static_cast<uint32_t>(height));
    Put16(out, 1);
    Put16(out, 24);
    Put32(out, 0);
    Put32(out, static_cast<uint32_t>(stride * height));
    Put32(out, static_cast<uint32_t>(std::max(0, rgb.dotsPerMeterX())));
    Put32(out, static_cast<uint32_t>(std::max(0, rgb.dotsPerMeterY())));
    Put32(out, 0);
    Put32(out, 0);
    for (int y = rgb.height() - 1; y >= 0; --y) {
        const auto* row = reinterpret_cast<const QRgb*>(rgb.constScanLine(y));
        for (int x = 0; x < rgb.width(); ++x) {
            out.push_back(static_cast<uint8_t>(qBlue(row[x])));
            out.push_back(static_cast<uint8_t>(qGreen(row[x])));
            out.push_back(static_cast<uint8_t>(qRed(row[x])));
        }
        for (uint64_t pad = width * 3; pad < stride; ++pad)
            out.push_back(0);
    }
    return out;
}

bool SaveBmp(const QImage& Image, const std::string& FileName)
{
    const Bytes data = EncodeBmp(Image);
    if (data.empty())
        return false;
    TqvSafeFile out;
    if (!out.Open(FileName))
        return false;
    try {
        out.Commit(data.data(), data.size());
    } catch (const std::exception&) {
        return false;
    }
    return true;
}

} // namespace qv
