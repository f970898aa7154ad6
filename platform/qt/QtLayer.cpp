#include "platform/qt/QtLayer.h"

#include <QGuiApplication>
#include <QPainter>

#include <sys/mman.h>

#include <cstdint>
#include <cstring>
#include <mutex>
#include <vector>

namespace qv {

bool QtGuiAvailable()
{
    return QGuiApplication::instance() != nullptr;
}

QRectF TurnQuarters(QPainter& Painter, int Turns, double Width, double Height)
{
    switch (Turns) {
    case 1:
        Painter.translate(Width, 0);
        Painter.rotate(90);
        return QRectF(0, 0, Height, Width);
    case 2:
        Painter.translate(Width, Height);
        Painter.rotate(180);
        return QRectF(0, 0, Width, Height);
    case 3:
        Painter.translate(0, Height);
        Painter.rotate(270);
        return QRectF(0, 0, Height, Width);
    default:
        return QRectF(0, 0, Width, Height);
    }
}

namespace {

constexpr size_t kHugePage = size_t(2) << 20;

struct TMapping {
    void* Start;
    size_t Length;
};

// Mappings of images gone, kept for the next image: a process that draws page after page then
// takes memory that is already in place instead of faulting fresh pages in again.
constexpr size_t kMaxKeptMappings = 2;
constexpr size_t kMaxKeptLength = size_t(64) << 20;
// Never destroyed: an image may outlive the statics of this file at exit.
struct TKept {
    std::mutex Lock;
    std::vector<TMapping> Mappings;
};
TKept& Kept()
{
    static auto* kept = new TKept;
    return *kept;
}

void Unmap(void* Info)
{
    auto* m = static_cast<TMapping*>(Info);
    {
        TKept& kept = Kept();
        std::lock_guard<std::mutex> lock(kept.Lock);
        if (kept.Mappings.size() < kMaxKeptMappings && m->Length <= kMaxKeptLength) {
            kept.Mappings.push_back(*m);
            delete m;
            return;
        }
    }
    munmap(m->Start, m->Length);
    delete m;
}

// A kept mapping of exactly Length bytes, or null.
void* TakeKept(size_t Length)
{
    TKept& kept = Kept();
    std::lock_guard<std::mutex> lock(kept.Lock);
    for (auto it = kept.Mappings.begin(); it != kept.Mappings.end(); ++it) {
        if (it->Length == Length) {
            void* start = it->Start;
            kept.Mappings.erase(it);
            return start;
        }
    }
    return nullptr;
}

bool IsFourBytes(QImage::Format Format)
{
    return Format == QImage::Format_RGB32 || Format == QImage::Format_ARGB32 ||
           Format == QImage::Format_ARGB32_Premultiplied;
}

} // namespace

QImage NewWhiteImage(int Width, int Height, QImage::Format Format)
{
    return NewFilledImage(Width, Height, Format, 0xff);
}

QImage NewFilledImage(int Width, int Height, QImage::Format Format, uint8_t Byte)
{
    const bool plain = IsFourBytes(Format);
    const size_t bytes = Width > 0 && Height > 0 ? size_t(Width) * size_t(Height) * 4 : 0;
    if (!plain || bytes < kHugePage || bytes > size_t(INT32_MAX)) {
        QImage image(Width, Height, Format);
        if (image.isNull())
            return image;
        if (plain)
            std::memset(image.bits(), Byte, size_t(image.sizeInBytes()));
        else
            image.fill(Byte == 0xff ? QColor(Qt::white) : QColor(Byte, Byte, Byte, Byte));
        return image;
    }
    // Whole huge pages, aligned: the extra page of the mapping is given back at both ends.
    const size_t length = (bytes + kHugePage - 1) & ~(kHugePage - 1);
    auto* data = static_cast<uchar*>(TakeKept(length));
    const bool fresh = !data;
    if (!data) {
        void* raw = mmap(nullptr, length + kHugePage, PROT_READ | PROT_WRITE, MAP_PRIVATE | MAP_ANONYMOUS, -1, 0);
        if (raw == MAP_FAILED)
            return {};
        const uintptr_t base = reinterpret_cast<uintptr_t>(raw);
        const uintptr_t start = (base + kHugePage - 1) & ~uintptr_t(kHugePage - 1);
        if (start > base)
            munmap(raw, start - base);
        if (const size_t tail = base + length + kHugePage - (start + length); tail > 0)
            munmap(reinterpret_cast<void*>(start + length), tail);
        data = reinterpret_cast<uchar*>(start);
        madvise(data, length, MADV_HUGEPAGE);
    }
    if (!fresh || Byte != 0)
        std::memset(data, Byte, bytes);
    auto* mapping = new TMapping{data, length};
    QImage image(data, Width, Height, qsizetype(Width) * 4, Format, Unmap, mapping);
    if (image.isNull())
        Unmap(mapping);
    return image;
}

} // namespace qv
