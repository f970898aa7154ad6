#include "PagePng.h"

#include <zlib.h>

#include <algorithm>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <memory>
#include <system_error>
#include <thread>
#include <vector>

#include <sched.h>

namespace pdfrender {

namespace {

// Raw bytes of a band; bands are deflated a round at a time, one a thread, and written as each round
// ends, so the compressed page is never held whole.
constexpr size_t kBandBytes = size_t(1) << 20;
constexpr int kMaxThreads = 4;

void PutBE32(uint8_t* At, uint32_t Value)
{
    At[0] = uint8_t(Value >> 24);
    At[1] = uint8_t(Value >> 16);
    At[2] = uint8_t(Value >> 8);
    At[3] = uint8_t(Value);
}

// One band of rows as raw deflate data. A band other than the last ends with a sync flush: its
// data stops on a byte boundary without a final block, so the next band's data follows it as the
// same stream. The band's data is stored inside a whole IDAT chunk (length, type, data, CRC), room
// left in front for the zlib header and behind for the stream's checksum.
struct TBand {
    int FirstRow = 0, EndRow = 0;
    bool First = false, Last = false;
    std::unique_ptr<uint8_t[]> Chunk;
    size_t Capacity = 0, Size = 0; // Size: the whole chunk's bytes once made
    uLong Adler = 1;
    size_t RawBytes = 0;
    bool Ok = false;
};

constexpr size_t kChunkHead = 8;   // length and type
constexpr size_t kZlibHead = 2;
constexpr size_t kTail = 4 + 4;    // stream checksum (last band), then the chunk's CRC

// Twice the room, the Used bytes kept.
void Grow(TBand& Band, size_t Used)
{
    const size_t capacity = Band.Capacity * 2;
    std::unique_ptr<uint8_t[]> bigger(new uint8_t[capacity]);
    std::memcpy(bigger.get(), Band.Chunk.get(), Used);
    Band.Chunk = std::move(bigger);
    Band.Capacity = capacity;
}

void Deflate(const QImage& Image, bool Alpha, TBand& Band)
{
    const int width = Image.width();
    const size_t rowBytes = 1 + size_t(width) * (Alpha ? 4 : 3);
    Band.RawBytes = rowBytes * size_t(Band.EndRow - Band.FirstRow);
    z_stream z{};
    // Raw deflate: the zlib header and checksum are written once, around all bands.
    if (deflateInit2(&z, Z_BEST_SPEED, Z_DEFLATED, -15, 8, Z_DEFAULT_STRATEGY) != Z_OK)
        return;
    const size_t front = kChunkHead + (Band.First ? kZlibHead : 0);
    // Output is rarely more than the bound; it is grown if it would be. Untouched pages of the
    // buffer cost no memory.
    Band.Capacity = front + deflateBound(&z, uLong(Band.RawBytes)) + 64 + kTail;
    Band.Chunk.reset(new uint8_t[Band.Capacity]);
    size_t used = front;
    std::vector<uint8_t> row(rowBytes);
    row[0] = 0; // filter: none
    bool ok = true;
    for (int y = Band.FirstRow; y < Band.EndRow && ok; ++y) {
        const auto* px = reinterpret_cast<const QRgb*>(Image.constScanLine(y));
        uint8_t* out = row.data() + 1;
        if (Alpha)
            for (int x = 0; x < width; ++x, out += 4)
                out[0] = uint8_t(qRed(px[x])), out[1] = uint8_t(qGreen(px[x])), out[2] = uint8_t(qBlue(px[x])),
                out[3] = uint8_t(qAlpha(px[x]));
        else
            for (int x = 0; x < width; ++x, out += 3)
                out[0] = uint8_t(qRed(px[x])), out[1] = uint8_t(qGreen(px[x])), out[2] = uint8_t(qBlue(px[x]));
        Band.Adler = adler32(Band.Adler, row.data(), uInt(rowBytes));
        const bool lastRow = y + 1 == Band.EndRow;
        const int flush = !lastRow ? Z_NO_FLUSH : Band.Last ? Z_FINISH : Z_SYNC_FLUSH;
        z.next_in = row.data();
        z.avail_in = uInt(rowBytes);
        for (;;) {
            if (Band.Capacity - kTail - used < 64)
                Grow(Band, used);
            z.next_out = Band.Chunk.get() + used;
            z.avail_out = uInt(Band.Capacity - kTail - used);
            const int status = deflate(&z, flush);
            used = size_t(z.next_out - Band.Chunk.get());
            if (status == Z_STREAM_ERROR) {
                ok = false;
                break;
            }
            // Done with this row once all input is taken and the flush, if any, is complete.
            if (z.avail_in == 0 && z.avail_out != 0 && (flush != Z_FINISH || status == Z_STREAM_END))
                break;
        }
    }
    deflateEnd(&z);
    if (!ok)
        return;
    Band.Size = used;
    Band.Ok = true;
}

} // namespace

bool WritePagePng(const QImage& Image, const std::string& FileName)
{
    const bool alpha = Image.format() == QImage::Format_ARGB32;
    if (!alpha && Image.format() != QImage::Format_RGB32)
        return false;
    const int height = Image.height(), width = Image.width();
    if (width <= 0 || height <= 0)
        return false;
    const size_t rowBytes = 1 + size_t(width) * (alpha ? 4 : 3);
    const int bandRows = int(std::clamp<size_t>(kBandBytes / rowBytes, 1, size_t(height)));
    const int bandCount = (height + bandRows - 1) / bandRows;
    // The processors this process may use (a test run pinned to two cores gets two), not the machine's.
    cpu_set_t cpus;
    const int usable = sched_getaffinity(0, sizeof cpus, &cpus) == 0 ? CPU_COUNT(&cpus) : 1;
    const int perRound = std::clamp(usable, 1, kMaxThreads);

    uint8_t head[8 + 25];
    std::memcpy(head, "\x89PNG\r\n\x1a\n", 8);
    uint8_t* ihdr = head + 8;
    PutBE32(ihdr, 13);
    std::memcpy(ihdr + 4, "IHDR", 4);
    PutBE32(ihdr + 8, uint32_t(width));
    PutBE32(ihdr + 12, uint32_t(height));
    ihdr[16] = 8;                 // bits a sample
    ihdr[17] = alpha ? 6 : 2;     // RGBA or RGB
    ihdr[18] = ihdr[19] = ihdr[20] = 0; // deflate, adaptive filtering, no interlace
    PutBE32(ihdr + 21, uint32_t(crc32(0, ihdr + 4, 17)));
    static const uint8_t iend[12] = {0, 0, 0, 0, 'I', 'E', 'N', 'D', 0xae, 0x42, 0x60, 0x82};

    FILE* file = std::fopen(FileName.c_str(), "wb");
    if (!file)
        return false;
    bool ok = std::fwrite(head, 1, sizeof head, file) == sizeof head;
    uLong adler = 1;
    for (int firstBand = 0; ok && firstBand < bandCount; firstBand += perRound) {
        std::vector<TBand> bands(size_t(std::min(perRound, bandCount - firstBand)));
        for (size_t i = 0; i < bands.size(); ++i) {
            const int index = firstBand + int(i);
            bands[i].FirstRow = index * bandRows;
            bands[i].EndRow = std::min(height, (index + 1) * bandRows);
            bands[i].First = index == 0;
            bands[i].Last = index == bandCount - 1;
        }
        // The first band runs here, the others on threads; a thread that cannot start runs here too.
        std::vector<std::thread> threads;
        std::vector<TBand*> here;
        for (size_t i = 1; i < bands.size(); ++i) {
            try {
                threads.emplace_back(Deflate, std::cref(Image), alpha, std::ref(bands[i]));
            } catch (const std::system_error&) {
                here.push_back(&bands[i]);
            }
        }
        Deflate(Image, alpha, bands[0]);
        for (TBand* band : here)
            Deflate(Image, alpha, *band);
        for (std::thread& t : threads)
            t.join();
        // Each band becomes an IDAT chunk; the first carries the zlib header, the last the checksum.
        for (TBand& band : bands) {
            ok = ok && band.Ok;
            if (!ok)
                break;
            adler = adler32_combine(adler, band.Adler, z_off_t(band.RawBytes));
            uint8_t* chunk = band.Chunk.get();
            size_t end = band.Size;
            if (band.First) {
                chunk[kChunkHead] = 0x78; // deflate, 32K window
                chunk[kChunkHead + 1] = 0x01; // fastest level; 0x7801 is a multiple of 31
            }
            if (band.Last) {
                PutBE32(chunk + end, uint32_t(adler));
                end += 4;
            }
            PutBE32(chunk, uint32_t(end - kChunkHead));
            std::memcpy(chunk + 4, "IDAT", 4);
            PutBE32(chunk + end, uint32_t(crc32(0, chunk + 4, uInt(end - 4))));
            end += 4;
            ok = std::fwrite(chunk, 1, end, file) == end;
            band.Chunk.reset();
        }
    }
    ok = ok && std::fwrite(iend, 1, sizeof iend, file) == sizeof iend;
    ok = std::fclose(file) == 0 && ok;
    if (!ok)
        std::remove(FileName.c_str());
    return ok;
}

} // namespace pdfrender
