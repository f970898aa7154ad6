#include "filters/DCTDecode.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <new>

#include "core/StreamExceptions.h"

#if defined(__x86_64__) || defined(__i386__)
#include <immintrin.h>
#define QV_DCT_X86 1
#else
#define QV_DCT_X86 0
#endif

namespace qv {

namespace {

constexpr int kHuffFail = 9999;

// Natural (row-major) index of each zig-zag position.
struct ZigZagTable {
    std::array<uint8_t, 64> Natural{};
    constexpr ZigZagTable()
    {
        int x = 0, y = 0;
        for (int k = 0; k < 64; ++k) {
            Natural[k] = static_cast<uint8_t>(y * 8 + x);
            if ((x + y) % 2 == 0) { // moving up and right
                if (x == 7)
                    ++y;
                else if (y == 0)
                    ++x;
                else
                    --y, ++x;
            } else { // moving down and left
                if (y == 7)
                    ++x;
                else if (x == 0)
                    ++y;
                else
                    ++y, --x;
            }
        }
    }
};
constexpr ZigZagTable kZigZag;

// Dequantised coefficients are held to this range so that the fixed-point IDCT never overflows;
// coefficients of real 8-bit images stay far inside it.
constexpr int kCoefLimit = 4095;

inline int ClampCoef(int v)
{
    return v < -kCoefLimit ? -kCoefLimit : (v > kCoefLimit ? kCoefLimit : v);
}

inline int16_t Sat16(int v)
{
    return static_cast<int16_t>(v < -32768 ? -32768 : (v > 32767 ? 32767 : v));
}

inline uint8_t ClampByte(int v)
{
    return static_cast<uint8_t>(v < 0 ? 0 : (v > 255 ? 255 : v));
}

inline int Extend(int v, int n)
{
    return v < (1 << (n - 1)) ? v - (1 << n) + 1 : v;
}

const uint16_t kUnitQuant[64] = {1, 1, 1, 1, 1, 1, 1, 1, 1, 1, 1, 1, 1, 1, 1, 1, 1, 1, 1, 1, 1, 1,
                                 1, 1, 1, 1, 1, 1, 1, 1, 1, 1, 1, 1, 1, 1, 1, 1, 1, 1, 1, 1, 1, 1,
                                 1, 1, 1, 1, 1, 1, 1, 1, 1, 1, 1, 1, 1, 1, 1, 1, 1, 1, 1, 1};

// 12-bit fixed-point constants of the IDCT.
constexpr int kSqrt2 = 5793;  // sqrt(2)
constexpr int kSqrtH = 2896;  // sqrt(1/2)
constexpr int kC1 = 4017;     // cos(pi/16)
constexpr int kS1 = 799;      // sin(pi/16)
constexpr int kC3 = 3406;     // cos(3pi/16)
constexpr int kS3 = 2276;     // sin(3pi/16)
constexpr int kC6 = 1567;     // cos(6pi/16)
constexpr int kS6 = 3784;     // sin(6pi/16)

// One 8-point pass. Even inputs are scaled by sqrt(2) and halved twice, odd inputs halved once and
// rotated, so that the result is Scale times the one-dimensional inverse DCT (16 for rows, 1 for
// columns). Shift and Round set the scaling of stage 1; OddShift pre-scales c3 and c5 to match it.
template <int Shift, int OddMul, typename T>
inline __attribute__((always_inline)) void IdctPass(const T& c0, const T& c1, const T& c2, const T& c3, const T& c4,
                                                    const T& c5, const T& c6, const T& c7, T* y)
{
    constexpr int Round = 1 << (Shift - 1);
    // stage 1
    T v0 = (c0 * kSqrt2 + Round) >> Shift;
    T v1 = (c4 * kSqrt2 + Round) >> Shift;
    T v2 = (c2 * kC6 - c6 * kS6 + Round) >> Shift;
    T v3 = (c2 * kS6 + c6 * kC6 + Round) >> Shift;
    T v4 = ((c1 + c7) * kSqrtH + Round) >> Shift;
    T v7 = ((c1 - c7) * kSqrtH + Round) >> Shift;
    T v5 = c3 * OddMul;
    T v6 = c5 * OddMul;
    // stage 2
    T e0 = (v0 + v1 + 1) >> 1;
    T e1 = (v0 - v1 + 1) >> 1;
    T a = (v4 + v5 + 1) >> 1;
    T p = (v4 - v5 + 1) >> 1;
    T b = (v7 + v6 + 1) >> 1;
    T q = (v7 - v6 + 1) >> 1;
    // stage 3
    T t0 = (e0 + v3 + 1) >> 1;
    T t3 = (e0 - v3 + 1) >> 1;
    T t1 = (e1 + v2 + 1) >> 1;
    T t2 = (e1 - v2 + 1) >> 1;
    T o0 = (a * kC3 + b * kS3 + 2048) >> 12;
    T o3 = (b * kC3 - a * kS3 + 2048) >> 12;
    T o2 = (p * kC1 - q * kS1 + 2048) >> 12;
    T o1 = (p * kS1 + q * kC1 + 2048) >> 12;
    // stage 4
    y[0] = t0 + o0;
    y[7] = t0 - o0;
    y[1] = t1 + o1;
    y[6] = t1 - o1;
    y[2] = t2 + o2;
    y[5] = t2 - o2;
    y[3] = t3 + o3;
    y[4] = t3 - o3;
}

// Eight 32-bit lanes; the compiler maps them onto the vector unit it has.
typedef int32_t V8 __attribute__((vector_size(32)));

// Stores eight values as bytes, saturated to 0..255.
inline __attribute__((always_inline)) void StoreSamples(const V8& v, uint8_t* out)
{
#if QV_DCT_X86
    __m128i lo, hi;
    std::memcpy(&lo, &v, 16);
    std::memcpy(&hi, reinterpret_cast<const char*>(&v) + 16, 16);
    __m128i b = _mm_packus_epi16(_mm_packs_epi32(lo, hi), _mm_setzero_si128());
    _mm_storel_epi64(reinterpret_cast<__m128i*>(out), b);
#else
    for (int i = 0; i < 8; ++i)
        out[i] = ClampByte(v[i]);
#endif
}

// Transposes an 8x8 matrix held as eight vectors of eight lanes.
inline __attribute__((always_inline)) void Transpose(V8* m)
{
    V8 a[8], b[8];
    for (int i = 0; i < 8; i += 2) {
        a[i] = __builtin_shufflevector(m[i], m[i + 1], 0, 8, 1, 9, 4, 12, 5, 13);
        a[i + 1] = __builtin_shufflevector(m[i], m[i + 1], 2, 10, 3, 11, 6, 14, 7, 15);
    }
    for (int i = 0; i < 8; i += 4) {
        for (int j = 0; j < 2; ++j) {
            b[i + 2 * j] = __builtin_shufflevector(a[i + j], a[i + j + 2], 0, 1, 8, 9, 4, 5, 12, 13);
            b[i + 2 * j + 1] = __builtin_shufflevector(a[i + j], a[i + j + 2], 2, 3, 10, 11, 6, 7, 14, 15);
        }
    }
    for (int j = 0; j < 4; ++j) {
        m[j] = __builtin_shufflevector(b[j], b[j + 4], 0, 1, 2, 3, 8, 9, 10, 11);
        m[j + 4] = __builtin_shufflevector(b[j], b[j + 4], 4, 5, 6, 7, 12, 13, 14, 15);
    }
}

// The whole transform with eight rows, then eight columns, side by side: the row pass works on
// the transposed block, and a second transposition brings its results back into rows.
inline __attribute__((always_inline)) void IdctBlock(const int32_t* blk, uint8_t* out, int stride)
{
    V8 c[8];
    for (int k = 0; k < 8; ++k)
        std::memcpy(&c[k], blk + k * 8, sizeof(V8));
    Transpose(c); // c[k]: coefficient k of every row
    V8 y[8];
    IdctPass<8, 16>(c[0], c[1], c[2], c[3], c[4], c[5], c[6], c[7], y);
    // a row whose seven AC terms are zero has its own rounding
    V8 acZero = (c[1] | c[2] | c[3] | c[4] | c[5] | c[6] | c[7]) == 0;
    V8 dcRow = (c[0] * kSqrt2 + 512) >> 10;
    for (int i = 0; i < 8; ++i)
        y[i] = (acZero & dcRow) | (~acZero & y[i]);
    Transpose(y); // y[k]: row k of the row pass
    V8 z[8];
    IdctPass<12, 1>(y[0], y[1], y[2], y[3], y[4], y[5], y[6], y[7], z);
    V8 dcOnly = (y[1] | y[2] | y[3] | y[4] | y[5] | y[6] | y[7]) == 0;
    V8 dc = (y[0] * kSqrt2 + 8192) >> 14;
    for (int i = 0; i < 8; ++i) {
        V8 v = (dcOnly & dc) | (~dcOnly & z[i]);
        StoreSamples(((v + 8) >> 4) + 128, out + i * stride);
    }
}

inline __attribute__((always_inline)) int Ycc(int y, int cb, int cr, int ch)
{
    cb -= 128;
    cr -= 128;
    if (ch == 0)
        return y + ((91881 * cr + 32768) >> 16);
    if (ch == 1)
        return y + ((-22553 * cb - 46802 * cr + 32768) >> 16);
    return y + ((116130 * cb + 32768) >> 16);
}

// YCbCr to RGB, 16-bit fixed point with rounding.
inline __attribute__((always_inline)) void YccToRgb(const uint8_t* py, const uint8_t* pb, const uint8_t* pr,
                                                    uint8_t* out, int w)
{
    for (int x = 0; x < w; ++x) {
        int y = py[x], cb = pb[x], cr = pr[x];
        out[3 * x] = ClampByte(Ycc(y, cb, cr, 0));
        out[3 * x + 1] = ClampByte(Ycc(y, cb, cr, 1));
        out[3 * x + 2] = ClampByte(Ycc(y, cb, cr, 2));
    }
}

// YCCK to CMYK: the complements of the RGB values, K unchanged.
inline __attribute__((always_inline)) void YcckToCmyk(const uint8_t* py, const uint8_t* pb, const uint8_t* pr,
                                                      const uint8_t* pk, uint8_t* out, int w)
{
    for (int x = 0; x < w; ++x) {
        int y = py[x], cb = pb[x], cr = pr[x];
        out[4 * x] = static_cast<uint8_t>(255 - ClampByte(Ycc(y, cb, cr, 0)));
        out[4 * x + 1] = static_cast<uint8_t>(255 - ClampByte(Ycc(y, cb, cr, 1)));
        out[4 * x + 2] = static_cast<uint8_t>(255 - ClampByte(Ycc(y, cb, cr, 2)));
        out[4 * x + 3] = pk[x];
    }
}

// The hot loops, compiled for the plain instruction set and, where the processor has it, AVX2.
struct Kernels {
    void (*IdctBlock)(const int32_t*, uint8_t*, int);
    void (*YccToRgb)(const uint8_t*, const uint8_t*, const uint8_t*, uint8_t*, int);
    void (*YcckToCmyk)(const uint8_t*, const uint8_t*, const uint8_t*, const uint8_t*, uint8_t*, int);
};

#define QV_DCT_KERNELS(Attr, Suffix)                                                                     \
    Attr void IdctBlock##Suffix(const int32_t* blk, uint8_t* out, int stride)                            \
    {                                                                                                    \
        IdctBlock(blk, out, stride);                                                                     \
    }                                                                                                    \
    Attr void YccToRgb##Suffix(const uint8_t* py, const uint8_t* pb, const uint8_t* pr, uint8_t* out,    \
                               int w)                                                                    \
    {                                                                                                    \
        YccToRgb(py, pb, pr, out, w);                                                                    \
    }                                                                                                    \
    Attr void YcckToCmyk##Suffix(const uint8_t* py, const uint8_t* pb, const uint8_t* pr,                \
                                 const uint8_t* pk, uint8_t* out, int w)                                 \
    {                                                                                                    \
        YcckToCmyk(py, pb, pr, pk, out, w);                                                              \
    }                                                                                                    \
    const Kernels kKernels##Suffix = {IdctBlock##Suffix, YccToRgb##Suffix, YcckToCmyk##Suffix};

QV_DCT_KERNELS(, Generic)
#if QV_DCT_X86
QV_DCT_KERNELS(__attribute__((target("avx2"))), AVX2)
#endif

const Kernels& PickKernels()
{
#if QV_DCT_X86
    if (__builtin_cpu_supports("avx2"))
        return kKernelsAVX2;
#endif
    return kKernelsGeneric;
}
const Kernels& K()
{
    static const Kernels& k = PickKernels();
    return k;
}

// Inverse DCT of one dequantised block (natural order) into 8x8 samples.
void Idct(const int32_t* blk, uint8_t* out, int stride)
{
    K().IdctBlock(blk, out, stride);
}

// The sample of a block whose only coefficient is the DC value: the one the full transform gives.
uint8_t DCSample(int dc)
{
    int r = (dc * kSqrt2 + 512) >> 10;
    int c = (r * kSqrt2 + 8192) >> 14;
    return ClampByte(128 + ((c + 8) >> 4));
}

// A block whose only coefficient is the DC value: NX x NY samples of that value.
void IdctDC(int dc, uint8_t* out, int stride, int nx = 8, int ny = 8)
{
    const uint8_t v = DCSample(dc);
    for (int i = 0; i < ny; ++i)
        std::memset(out + i * stride, v, size_t(nx));
}

// The inverse transform averaged over groups of 8/N samples (N 1, 2, 4 or 8): sample x of the
// group mean of C(u) cos((2s + 1) u pi / 16) over the group's samples s, C(0) = 1/sqrt 2. A
// block's means are then (1/4) sum T[y][v] T[x][u] F(v, u) over all 64 coefficients: the exact
// means of the full transform's samples, before their rounding and clipping.
struct ReducedTable {
    float T[8][8] = {};
    explicit ReducedTable(int N)
    {
        const double pi = 3.14159265358979323846;
        const int group = 8 / N;
        for (int x = 0; x < N; ++x)
            for (int u = 0; u < 8; ++u) {
                double sum = 0;
                for (int s = x * group; s < (x + 1) * group; ++s)
                    sum += (u == 0 ? 1 / std::sqrt(2.0) : 1.0) * std::cos((2 * s + 1) * u * pi / 16);
                T[x][u] = float(sum / group);
            }
    }
};

const ReducedTable& TableOf(int N)
{
    static const ReducedTable k1(1), k2(2), k4(4), k8(8);
    return N == 1 ? k1 : N == 2 ? k2 : N == 4 ? k4 : k8;
}

// NX x NY means of one dequantised block (natural order).
void IdctReduced(const int32_t* blk, uint8_t* out, int stride, int nx, int ny)
{
    const ReducedTable& across = TableOf(nx);
    const ReducedTable& down = TableOf(ny);
    // Rows of coefficients first (horizontal frequencies u to columns x), then down the columns.
    float rows[8][8];
    bool any[8];
    for (int v = 0; v < 8; ++v) {
        const int32_t* f = blk + v * 8;
        any[v] = (f[0] | f[1] | f[2] | f[3] | f[4] | f[5] | f[6] | f[7]) != 0;
        if (!any[v])
            continue;
        for (int x = 0; x < nx; ++x) {
            float sum = 0;
            for (int u = 0; u < 8; ++u)
                sum += across.T[x][u] * float(f[u]);
            rows[v][x] = sum;
        }
    }
    for (int y = 0; y < ny; ++y)
        for (int x = 0; x < nx; ++x) {
            float sum = 0;
            for (int v = 0; v < 8; ++v)
                if (any[v])
                    sum += down.T[y][v] * rows[v][x];
            // Rounded to the nearest level, halves away from 0.
            const float level = 128.0f + sum / 4;
            out[y * stride + x] = level <= 0 ? 0 : level >= 255 ? 255 : uint8_t(level + 0.5f);
        }
}

} // namespace

TqvDCTDecode::TqvDCTDecode(TqvStream* AStream, int AColorXForm)
    : FStream(AStream), FMemSource(dynamic_cast<TqvMemoryStream*>(AStream)), FColorXFormParam(AColorXForm)
{
    if (!AStream)
        throw StreamExceptions::ExInvalidStream();
    FColorXForm = AColorXForm;
}

TqvDCTDecode::~TqvDCTDecode() = default;

int64_t TqvDCTDecode::GetPosition()
{
    return FStream->GetPosition();
}

// A memory source is read in place; between calls its position is what the decoder took.
void TqvDCTDecode::BeginInput()
{
    if (FMemSource)
        FInBase = FMemSource->InPlace(FIn, FInEnd);
}

void TqvDCTDecode::EndInput()
{
    if (FMemSource)
        FMemSource->SetPosition(FIn - FInBase, TSeekOrigin::soBeginning);
}

// ---------------------------------------------------------------------------------------------
// Header

int TqvDCTDecode::ReadByte()
{
    return NextByte();
}

int TqvDCTDecode::Read16()
{
    int hi = NextByte();
    int lo = NextByte();
    if (hi < 0 || lo < 0)
        return -1;
    return (hi << 8) | lo;
}

bool TqvDCTDecode::ReadBytes(uint8_t* Dest, int Count)
{
    for (int i = 0; i < Count; ++i) {
        int c = NextByte();
        if (c < 0)
            return false;
        Dest[i] = static_cast<uint8_t>(c);
    }
    return true;
}

bool TqvDCTDecode::SkipBytes(int Count)
{
    for (int i = 0; i < Count; ++i)
        if (NextByte() < 0)
            return false;
    return true;
}

int TqvDCTDecode::ReadMarker()
{
    if (FMarkerHit) {
        // the entropy reader stopped at a marker and already took its FF bytes
        FMarkerHit = false;
        return NextByte();
    }
    for (;;) {
        int c;
        do {
            c = NextByte();
            if (c < 0)
                return -1;
        } while (c != 0xFF);
        do {
            c = NextByte();
            if (c < 0)
                return -1;
        } while (c == 0xFF);
        if (c != 0)
            return c;
    }
}

TqvDCTDecode::HeaderResult TqvDCTDecode::ReadHeader()
{
    for (;;) {
        int m = ReadMarker();
        bool ok = true;
        switch (m) {
        case 0xD8: // SOI
            break;
        case 0xC0:
        case 0xC1:
        case 0xC2:
            // a second frame would change the size after the buffers were made
            ok = !FGotFrame && ReadFrameHeader(Read16(), m == 0xC2);
            break;
        case 0xC4:
            ok = ReadHuffmanTables(Read16());
            break;
        case 0xDB:
            ok = ReadQuantTables(Read16());
            break;
        case 0xDD: {
            int v = Read16() == 4 ? Read16() : -1;
            ok = v >= 0;
            if (ok)
                FRestartInterval = v;
            break;
        }
        case 0xE0:
            ok = ReadJFIFMarker(Read16());
            break;
        case 0xEE:
            ok = ReadAdobeMarker(Read16());
            break;
        case 0xDA:
            if (!FGotFrame || !ReadScanHeader(Read16()))
                return HeaderResult::Failure;
            return HeaderResult::Scan;
        default:
            // other application segments and comments are skipped; EOI, the end of the data and
            // any other marker end the header
            if (m >= 0xE0) {
                int len = Read16();
                ok = len >= 2 && SkipBytes(len - 2);
            } else {
                ok = false;
            }
            break;
        }
        if (!ok)
            return HeaderResult::Failure;
    }
}

bool TqvDCTDecode::ReadFrameHeader(int Length, bool Progressive)
{
    if (Length < 8)
        return false;
    int precision = ReadByte();
    int height = Read16();
    int width = Read16();
    int n = ReadByte();
    if (n < 1 || n > 4) {
        FNumComps = 0;
        return false;
    }
    if (precision != 8 || height <= 0 || width <= 0 || Length < 8 + 3 * n)
        return false;
    for (int i = 0; i < n; ++i) {
        DCTCompInfo& ci = FCompInfo[i];
        ci = DCTCompInfo{};
        ci.Id = ReadByte();
        int hv = ReadByte();
        ci.QuantTable = ReadByte();
        if (ci.Id < 0 || hv < 0 || ci.QuantTable < 0)
            return false;
        ci.HSample = hv >> 4;
        ci.VSample = hv & 0x0F;
        if (ci.HSample < 1 || ci.HSample > 4 || ci.VSample < 1 || ci.VSample > 4 || ci.QuantTable > 3)
            return false;
    }
    if (!SkipBytes(Length - 8 - 3 * n))
        return false;
    FNumComps = n;
    FWidth = width;
    FHeight = height;
    FProgressive = Progressive;
    FGotFrame = true;
    return true;
}

bool TqvDCTDecode::ReadHuffmanTables(int Length)
{
    int left = Length - 2;
    if (left < 0)
        return false;
    while (left > 0) {
        if (left < 17)
            return false;
        int c = ReadByte();
        if (c < 0)
            return false;
        int index = c & 0x0F;
        bool ac = (c & 0x10) != 0;
        if (index > 3)
            return false;
        std::array<int, 17> counts{};
        int total = 0;
        for (int l = 1; l <= 16; ++l) {
            counts[l] = ReadByte();
            if (counts[l] < 0)
                return false;
            total += counts[l];
        }
        left -= 17;
        // 256 symbol slots at most
        if (total > 256 || total > left)
            return false;
        DCTHuffTable& t = ac ? FacHuffTables[index] : FdcHuffTables[index];
        t = DCTHuffTable{};
        for (int i = 0; i < total; ++i) {
            int s = ReadByte();
            if (s < 0)
                return false;
            t.Sym[i] = static_cast<uint8_t>(s);
        }
        left -= total;
        int code = 0, sym = 0;
        for (int l = 1; l <= 16; ++l) {
            t.FirstSym[l] = sym;
            t.FirstCode[l] = code;
            t.NumCodes[l] = counts[l];
            sym += counts[l];
            code = (code + counts[l]) * 2;
        }
        // Codes that do not fit their length can never be read; shorter codes come first.
        constexpr int fb = DCTHuffTable::FastBits;
        for (int l = 1; l <= fb; ++l) {
            for (int i = 0; i < t.NumCodes[l]; ++i) {
                int cd = t.FirstCode[l] + i;
                if (cd >= (1 << l))
                    break;
                uint16_t entry = static_cast<uint16_t>((l << 8) | t.Sym[t.FirstSym[l] + i]);
                int from = cd << (fb - l), to = (cd + 1) << (fb - l);
                for (int k = from; k < to; ++k)
                    if (t.Fast[k] == 0)
                        t.Fast[k] = entry;
            }
        }
        for (int k = 0; k < (1 << fb); ++k) {
            int len = t.Fast[k] >> 8, rs = t.Fast[k] & 0xFF;
            int run = rs >> 4, size = rs & 0x0F;
            if (len == 0 || size == 0 || len + size > fb)
                continue;
            int v = Extend((k >> (fb - len - size)) & ((1 << size) - 1), size);
            t.FastAC[k] = v * 256 + (run << 4) + len + size;
        }
        t.Defined = true;
        if (ac)
            FNumACHuffTables = std::max(FNumACHuffTables, index + 1);
        else
            FNumDCHuffTables = std::max(FNumDCHuffTables, index + 1);
    }
    return true;
}

bool TqvDCTDecode::ReadQuantTables(int Length)
{
    int left = Length - 2;
    if (left < 0)
        return false;
    while (left > 0) {
        int c = ReadByte();
        if (c < 0)
            return false;
        int prec = c >> 4, index = c & 0x0F;
        if (prec > 1 || index > 3)
            return false;
        int size = 1 + 64 * (prec + 1);
        if (left < size)
            return false;
        for (int k = 0; k < 64; ++k) {
            int v = prec ? Read16() : ReadByte();
            if (v < 0)
                return false;
            FQuantTables[index][kZigZag.Natural[k]] = static_cast<uint16_t>(v);
        }
        FQuantDefined[index] = true;
        FNumQuantTables = std::max(FNumQuantTables, index + 1);
        left -= size;
    }
    return true;
}

bool TqvDCTDecode::ReadJFIFMarker(int Length)
{
    int left = Length - 2;
    if (left < 0)
        return false;
    if (left >= 5) {
        uint8_t id[5];
        if (!ReadBytes(id, 5))
            return false;
        if (std::memcmp(id, "JFIF\0", 5) == 0)
            FGotJFIFMarker = true;
        left -= 5;
    }
    return SkipBytes(left);
}

bool TqvDCTDecode::ReadAdobeMarker(int Length)
{
    int left = Length - 2;
    if (left < 0)
        return false;
    // Other APP14 segments are skipped like any application segment.
    if (left >= 12) {
        uint8_t data[12];
        if (!ReadBytes(data, 12))
            return false;
        left -= 12;
        if (std::memcmp(data, "Adobe", 5) == 0) {
            FColorXForm = data[11];
            FGotAdobeMarker = true;
        }
    }
    return SkipBytes(left);
}

bool TqvDCTDecode::ReadScanHeader(int Length)
{
    int n = ReadByte();
    if (n < 1 || n > 4 || Length != 2 * n + 6)
        return false;
    DCTScanInfo si;
    si.NumComps = n;
    for (int j = 0; j < n; ++j) {
        int id = ReadByte();
        int tables = ReadByte();
        if (id < 0 || tables < 0)
            return false;
        int found = -1;
        if (j < FNumComps && FCompInfo[j].Id == id)
            found = j;
        for (int i = 0; found < 0 && i < FNumComps; ++i)
            if (FCompInfo[i].Id == id)
                found = i;
        if (found < 0 || si.Comp[found])
            return false;
        si.Comp[found] = true;
        si.CompIndex[j] = found;
        si.dcHuffTable[j] = tables >> 4;
        si.acHuffTable[j] = tables & 0x0F;
        if (si.dcHuffTable[j] > 3 || si.acHuffTable[j] > 3)
            return false;
    }
    int ss = ReadByte(), se = ReadByte(), a = ReadByte();
    if (ss < 0 || se < 0 || a < 0)
        return false;
    si.FirstCoeff = ss;
    si.LastCoeff = se;
    si.Ah = a >> 4;
    si.AL = a & 0x0F;
    if (FProgressive) {
        if (ss > se || se > 63 || (ss == 0 && se != 0) || (ss > 0 && n != 1))
            return false;
        if (si.Ah > 13 || si.AL > 13 || (si.Ah != 0 && si.AL != si.Ah - 1))
            return false;
    }
    FScanInfo = si;
    FInterleaved = n == FNumComps;
    return true;
}

// The tables the current scan reads must have been defined.
bool TqvDCTDecode::ScanTablesDefined() const
{
    const DCTScanInfo& si = FScanInfo;
    for (int j = 0; j < si.NumComps; ++j) {
        if (!FQuantDefined[FCompInfo[si.CompIndex[j]].QuantTable])
            return false;
        bool needDC = !FProgressive || (si.FirstCoeff == 0 && si.Ah == 0);
        bool needAC = !FProgressive || si.FirstCoeff > 0;
        if (needDC && !FdcHuffTables[si.dcHuffTable[j]].Defined)
            return false;
        if (needAC && !FacHuffTables[si.acHuffTable[j]].Defined)
            return false;
    }
    return true;
}

// ---------------------------------------------------------------------------------------------
// Entropy-coded data

void TqvDCTDecode::FillBits()
{
    while (FInputBits <= 56 && !FMarkerHit) {
        int c = NextByte();
        if (c < 0) {
            FMarkerHit = true;
            return;
        }
        if (c == 0xFF) {
            int d = PeekByte();
            while (d == 0xFF) {
                NextByte();
                d = PeekByte();
            }
            if (d != 0) {
                FMarkerHit = true;
                return;
            }
            NextByte();
        }
        FInputBuf |= static_cast<uint64_t>(c) << (56 - FInputBits);
        FInputBits += 8;
    }
}

int TqvDCTDecode::DecodeHuffman(const DCTHuffTable& Table)
{
    if (FInputBits < 16)
        FillBits();
    constexpr int fb = DCTHuffTable::FastBits;
    uint16_t e = Table.Fast[FInputBuf >> (64 - fb)];
    if (e) {
        int len = e >> 8;
        if (len > FInputBits)
            return kHuffFail;
        FInputBuf <<= len;
        FInputBits -= len;
        return e & 0xFF;
    }
    for (int l = fb + 1; l <= 16; ++l) {
        if (l > FInputBits)
            return kHuffFail;
        int code = static_cast<int>(FInputBuf >> (64 - l));
        int d = code - Table.FirstCode[l];
        if (d >= 0 && d < Table.NumCodes[l]) {
            FInputBuf <<= l;
            FInputBits -= l;
            int index = Table.FirstSym[l] + d;
            return index > 255 ? 0 : Table.Sym[index];
        }
    }
    return kHuffFail;
}

int TqvDCTDecode::ReadBits(int Count)
{
    if (Count == 0)
        return 0;
    if (FInputBits < Count) {
        FillBits();
        if (FInputBits < Count)
            return -1;
    }
    int v = static_cast<int>(FInputBuf >> (64 - Count));
    FInputBuf <<= Count;
    FInputBits -= Count;
    return v;
}

int TqvDCTDecode::ReadBit()
{
    return ReadBits(1);
}

void TqvDCTDecode::Restart()
{
    FInputBuf = 0;
    FInputBits = 0;
    FRestartCtr = FRestartInterval;
    for (DCTCompInfo& ci : FCompInfo)
        ci.PrevDC = 0;
    FEobRun = 0;
}

// Before each MCU: at an interval boundary the expected restart marker must come next.
bool TqvDCTDecode::CheckRestart()
{
    if (FRestartInterval <= 0)
        return true;
    if (FRestartCtr == 0) {
        if (ReadMarker() != FRestartMarker)
            return false;
        FRestartMarker = 0xD0 + ((FRestartMarker - 0xD0 + 1) & 7);
        Restart();
    }
    --FRestartCtr;
    return true;
}

int TqvDCTDecode::DecodeBlockSeq(int ScanComp, int32_t* Coefs, const uint16_t* Quant)
{
    DCTCompInfo& ci = FCompInfo[FScanInfo.CompIndex[ScanComp]];
    const DCTHuffTable& dc = FdcHuffTables[FScanInfo.dcHuffTable[ScanComp]];
    const DCTHuffTable& ac = FacHuffTables[FScanInfo.acHuffTable[ScanComp]];
    int s = DecodeHuffman(dc);
    if (s == kHuffFail || s > 16)
        return -1;
    int diff = 0;
    if (s) {
        int v = ReadBits(s);
        if (v < 0)
            return -1;
        diff = Extend(v, s);
    }
    ci.PrevDC = Sat16(ci.PrevDC + diff);
    Coefs[0] = ClampCoef(ci.PrevDC * Quant[0]);
    int anyAC = 0;
    for (int k = 1; k < 64;) {
        if (FInputBits < 16)
            FillBits();
        int32_t fast = ac.FastAC[FInputBuf >> (64 - DCTHuffTable::FastBits)];
        if (fast && (fast & 15) <= FInputBits) {
            // code and amplitude in one step
            FInputBuf <<= fast & 15;
            FInputBits -= fast & 15;
            k += (fast >> 4) & 15;
            if (k < 64) {
                int pos = kZigZag.Natural[k];
                Coefs[pos] = ClampCoef((fast >> 8) * Quant[pos]);
                anyAC = 1;
            }
            ++k;
            continue;
        }
        int rs = DecodeHuffman(ac);
        if (rs == kHuffFail)
            return -1;
        int r = rs >> 4, size = rs & 0x0F;
        if (size) {
            k += r;
            int v = ReadBits(size);
            if (v < 0)
                return -1;
            if (k < 64) {
                int pos = kZigZag.Natural[k];
                Coefs[pos] = ClampCoef(Extend(v, size) * Quant[pos]);
                anyAC = 1;
            }
            ++k;
        } else {
            if (r != 15)
                break;
            k += 16;
        }
    }
    return anyAC;
}

bool TqvDCTDecode::DecodeDCFirst(int ScanComp, int16_t* Coefs)
{
    DCTCompInfo& ci = FCompInfo[FScanInfo.CompIndex[ScanComp]];
    int s = DecodeHuffman(FdcHuffTables[FScanInfo.dcHuffTable[ScanComp]]);
    if (s == kHuffFail || s > 16)
        return false;
    int diff = 0;
    if (s) {
        int v = ReadBits(s);
        if (v < 0)
            return false;
        diff = Extend(v, s);
    }
    ci.PrevDC = Sat16(ci.PrevDC + diff);
    Coefs[0] = Sat16(ci.PrevDC * (1 << FScanInfo.AL));
    return true;
}

bool TqvDCTDecode::DecodeDCRefine(int16_t* Coefs)
{
    int bit = ReadBit();
    if (bit < 0)
        return false;
    if (bit)
        Coefs[0] = static_cast<int16_t>(Coefs[0] | (1 << FScanInfo.AL));
    return true;
}

bool TqvDCTDecode::DecodeACFirst(int ScanComp, int16_t* Coefs)
{
    if (FEobRun > 0) {
        --FEobRun;
        return true;
    }
    const DCTHuffTable& ac = FacHuffTables[FScanInfo.acHuffTable[ScanComp]];
    const int se = FScanInfo.LastCoeff, al = FScanInfo.AL;
    for (int k = FScanInfo.FirstCoeff; k <= se;) {
        int rs = DecodeHuffman(ac);
        if (rs == kHuffFail)
            return false;
        int r = rs >> 4, size = rs & 0x0F;
        if (size) {
            k += r;
            int v = ReadBits(size);
            if (v < 0)
                return false;
            if (k <= se)
                Coefs[kZigZag.Natural[k]] = Sat16(Extend(v, size) * (1 << al));
            ++k;
        } else if (r < 15) {
            // end of band, possibly the first of a run of such blocks
            int run = ReadBits(r);
            if (run < 0)
                return false;
            FEobRun = (1 << r) - 1 + run;
            break;
        } else {
            k += 16;
        }
    }
    return true;
}

bool TqvDCTDecode::DecodeACRefine(int ScanComp, int16_t* Coefs)
{
    const DCTHuffTable& ac = FacHuffTables[FScanInfo.acHuffTable[ScanComp]];
    const int se = FScanInfo.LastCoeff;
    const int p1 = 1 << FScanInfo.AL, m1 = -p1;
    int k = FScanInfo.FirstCoeff;

    // A correction bit for a coefficient that is already non-zero.
    auto refine = [&](int16_t& c) -> bool {
        int bit = ReadBit();
        if (bit < 0)
            return false;
        if (bit && (c & p1) == 0)
            c = Sat16(c + (c >= 0 ? p1 : m1));
        return true;
    };

    if (FEobRun == 0) {
        for (; k <= se; ++k) {
            int rs = DecodeHuffman(ac);
            if (rs == kHuffFail)
                return false;
            int r = rs >> 4, size = rs & 0x0F;
            int value = 0;
            if (size) {
                // a newly non-zero coefficient is always +-1 at this bit position
                int bit = ReadBit();
                if (bit < 0)
                    return false;
                value = bit ? p1 : m1;
            } else if (r != 15) {
                int run = ReadBits(r);
                if (run < 0)
                    return false;
                FEobRun = (1 << r) + run;
                break;
            }
            // skip r zero coefficients, refining the non-zero ones passed on the way
            for (; k <= se; ++k) {
                int16_t& c = Coefs[kZigZag.Natural[k]];
                if (c != 0) {
                    if (!refine(c))
                        return false;
                } else {
                    if (r == 0)
                        break;
                    --r;
                }
            }
            if (value && k <= se)
                Coefs[kZigZag.Natural[k]] = static_cast<int16_t>(value);
        }
    }
    if (FEobRun > 0) {
        // inside an end-of-band run only the non-zero coefficients get correction bits
        for (; k <= se; ++k) {
            int16_t& c = Coefs[kZigZag.Natural[k]];
            if (c != 0 && !refine(c))
                return false;
        }
        --FEobRun;
    }
    return true;
}

bool TqvDCTDecode::DecodeBlockProg(int ScanComp, int16_t* Coefs)
{
    if (FScanInfo.FirstCoeff == 0)
        return FScanInfo.Ah == 0 ? DecodeDCFirst(ScanComp, Coefs) : DecodeDCRefine(Coefs);
    return FScanInfo.Ah == 0 ? DecodeACFirst(ScanComp, Coefs) : DecodeACRefine(ScanComp, Coefs);
}

// ---------------------------------------------------------------------------------------------
// Frame-buffer decoding: progressive frames and frames whose scans do not hold every component

bool TqvDCTDecode::AllocFrameBuffers()
{
    uint64_t total = 0;
    for (int c = 0; c < FNumComps; ++c)
        total += uint64_t(FCompInfo[c].BlocksPerLine) * uint64_t(FCompInfo[c].BlockRows) * 64;
    if (total > MaxFrameCoefficients)
        return false;
    // Reserved, not written: rows of blocks are taken on as the scans reach them, so a frame
    // whose data ends early costs what its data covers.
    try {
        for (int c = 0; c < FNumComps; ++c) {
            FFrameBuf[c].clear();
            FFrameBuf[c].reserve(size_t(FCompInfo[c].BlocksPerLine) * size_t(FCompInfo[c].BlockRows) * 64);
        }
    } catch (const std::bad_alloc&) {
        return false;
    }
    return true;
}

int16_t* TqvDCTDecode::BlockAt(int Comp, int BlockX, int BlockY)
{
    const DCTCompInfo& ci = FCompInfo[Comp];
    const size_t row = size_t(ci.BlocksPerLine) * 64;
    std::vector<int16_t>& buf = FFrameBuf[Comp];
    // Within the reserved room: the buffer never moves.
    if (buf.size() < (size_t(BlockY) + 1) * row)
        buf.resize((size_t(BlockY) + 1) * row, 0);
    return buf.data() + size_t(BlockY) * row + size_t(BlockX) * 64;
}

bool TqvDCTDecode::FrameRowReached(int Row) const
{
    for (int c = 0; c < FNumComps; ++c) {
        const DCTCompInfo& ci = FCompInfo[c];
        if (FFrameBuf[c].size() > size_t(Row) * size_t(ci.VSample) * size_t(ci.BlocksPerLine) * 64)
            return true;
    }
    return false;
}

bool TqvDCTDecode::ReadScan()
{
    FRestartMarker = 0xD0;
    Restart();
    const DCTScanInfo& si = FScanInfo;

    auto decode = [&](int sc, int16_t* blk) -> bool {
        if (FProgressive)
            return DecodeBlockProg(sc, blk);
        int32_t tmp[64] = {};
        if (DecodeBlockSeq(sc, tmp, kUnitQuant) < 0)
            return false;
        for (int i = 0; i < 64; ++i)
            blk[i] = Sat16(tmp[i]);
        return true;
    };

    if (si.NumComps == 1) {
        // a one-component scan covers just the blocks of that component's own size
        int c = si.CompIndex[0];
        const DCTCompInfo& ci = FCompInfo[c];
        int compW = (FWidth * ci.HSample + FMaxH - 1) / FMaxH;
        int compH = (FHeight * ci.VSample + FMaxV - 1) / FMaxV;
        int bw = (compW + 7) / 8, bh = (compH + 7) / 8;
        for (int by = 0; by < bh; ++by)
            for (int bx = 0; bx < bw; ++bx)
                if (!CheckRestart() || !decode(0, BlockAt(c, bx, by)))
                    return false;
        return true;
    }
    for (int my = 0; my < FMCURows; ++my) {
        for (int mx = 0; mx < FMCUsPerLine; ++mx) {
            if (!CheckRestart())
                return false;
            for (int sc = 0; sc < si.NumComps; ++sc) {
                int c = si.CompIndex[sc];
                const DCTCompInfo& ci = FCompInfo[c];
                for (int y = 0; y < ci.VSample; ++y)
                    for (int x = 0; x < ci.HSample; ++x)
                        if (!decode(sc, BlockAt(c, mx * ci.HSample + x, my * ci.VSample + y)))
                            return false;
            }
        }
    }
    return true;
}

void TqvDCTDecode::ReadScans()
{
    do {
        // a damaged scan leaves its blocks as they were; later scans still count
        if (ScanTablesDefined())
            ReadScan();
    } while (ReadHeader() == HeaderResult::Scan);
}

// ---------------------------------------------------------------------------------------------
// Output

void TqvDCTDecode::BlockSamples(int Comp, const int32_t* Coefs, bool AnyAC, uint8_t* Out, int Stride) const
{
    const int nx = FCompNx[Comp], ny = FCompNy[Comp];
    if (nx == 1 && ny == 1)
        *Out = DCSample(Coefs[0]); // the block's mean is its DC term
    else if (!AnyAC)
        IdctDC(Coefs[0], Out, Stride, nx, ny);
    else if (nx == 8 && ny == 8)
        Idct(Coefs, Out, Stride);
    else
        IdctReduced(Coefs, Out, Stride, nx, ny);
}

bool TqvDCTDecode::AllocRowBuffers()
{
    try {
        for (int c = 0; c < FNumComps; ++c) {
            const DCTCompInfo& ci = FCompInfo[c];
            FRowStride[c] = ci.BlocksPerLine * FCompNx[c];
            FRowBuf[c].assign(size_t(FRowStride[c]) * size_t(ci.VSample) * size_t(FCompNy[c]), 0);
        }
        FOutBuf.assign(size_t(FOutWidth) * size_t(FNumComps) * size_t(FOutMCUHeight), 0);
        FLineBuf.assign(size_t(FOutWidth) * size_t(FNumComps), 0);
    } catch (const std::bad_alloc&) {
        return false;
    }
    return true;
}

bool TqvDCTDecode::DecodeMCURow()
{
    const DCTScanInfo& si = FScanInfo;
    alignas(32) int32_t coefs[64];
    for (int mx = 0; mx < FMCUsPerLine; ++mx) {
        if (!CheckRestart())
            return false;
        for (int sc = 0; sc < si.NumComps; ++sc) {
            int c = si.CompIndex[sc];
            const DCTCompInfo& ci = FCompInfo[c];
            const uint16_t* quant = FQuantTables[ci.QuantTable].data();
            int stride = FRowStride[c];
            // A block that becomes one sample reads its DC term alone: the rest need not be cleared.
            const bool dcOnly = FCompNx[c] == 1 && FCompNy[c] == 1;
            for (int y = 0; y < ci.VSample; ++y) {
                for (int x = 0; x < ci.HSample; ++x) {
                    if (!dcOnly)
                        std::memset(coefs, 0, sizeof coefs);
                    int ac = DecodeBlockSeq(sc, coefs, quant);
                    if (ac < 0)
                        return false;
                    uint8_t* out = FRowBuf[c].data() + size_t(y) * size_t(FCompNy[c]) * size_t(stride) +
                                   size_t(mx * ci.HSample + x) * size_t(FCompNx[c]);
                    BlockSamples(c, coefs, ac != 0, out, stride);
                }
            }
        }
    }
    return true;
}

void TqvDCTDecode::TransformMCURow()
{
    alignas(32) int32_t coefs[64];
    for (int c = 0; c < FNumComps; ++c) {
        const DCTCompInfo& ci = FCompInfo[c];
        const uint16_t* quant = FQuantTables[ci.QuantTable].data();
        int stride = FRowStride[c];
        for (int y = 0; y < ci.VSample; ++y) {
            for (int x = 0; x < ci.BlocksPerLine; ++x) {
                const int16_t* blk = BlockAt(c, x, FMCURow * ci.VSample + y);
                uint8_t* out = FRowBuf[c].data() + size_t(y) * size_t(FCompNy[c]) * size_t(stride) +
                               size_t(x) * size_t(FCompNx[c]);
                bool acZero = true;
                for (int i = 1; i < 64 && acZero; ++i)
                    acZero = blk[i] == 0;
                if (acZero) {
                    IdctDC(ClampCoef(blk[0] * quant[0]), out, stride, FCompNx[c], FCompNy[c]);
                    continue;
                }
                for (int i = 0; i < 64; ++i)
                    coefs[i] = ClampCoef(blk[i] * quant[i]);
                BlockSamples(c, coefs, true, out, stride);
            }
        }
    }
}

// Upsamples the MCU row's components by replication, applies the colour transform and
// interleaves the samples into the output buffer.
void TqvDCTDecode::EmitRows()
{
    int rows = std::min(FOutMCUHeight, FOutHeight - FMCURow * FOutMCUHeight);
    const int w = FOutWidth, n = FNumComps;
    const bool transform = FColorXForm != 0 && (n == 3 || n == 4);
    uint8_t* out = FOutBuf.data();
    int widened[4] = {-1, -1, -1, -1}; // source row now in each component's line buffer
    // A component's samples of one MCU against the pixels an MCU gives, each way.
    const int outAcross = FMaxH * FBlock, outDown = FMaxV * FBlock;
    for (int y = 0; y < rows; ++y, out += size_t(w) * n) {
        const uint8_t* line[4];
        for (int c = 0; c < n; ++c) {
            const DCTCompInfo& ci = FCompInfo[c];
            const int across = ci.HSample * FCompNx[c];
            int row = y * ci.VSample * FCompNy[c] / outDown;
            const uint8_t* src = FRowBuf[c].data() + size_t(row) * FRowStride[c];
            if (across == outAcross) {
                line[c] = src;
                continue;
            }
            uint8_t* dst = FLineBuf.data() + size_t(c) * w;
            line[c] = dst;
            if (widened[c] == row)
                continue;
            widened[c] = row;
            if (outAcross == 2 * across) {
                int half = w >> 1;
                for (int i = 0; i < half; ++i) {
                    dst[2 * i] = src[i];
                    dst[2 * i + 1] = src[i];
                }
                if (w & 1)
                    dst[w - 1] = src[half];
            } else {
                for (int x = 0; x < w; ++x)
                    dst[x] = src[x * across / outAcross];
            }
        }
        if (n == 1) {
            std::memcpy(out, line[0], size_t(w));
        } else if (transform && n == 3) {
            K().YccToRgb(line[0], line[1], line[2], out, w);
        } else if (transform) {
            K().YcckToCmyk(line[0], line[1], line[2], line[3], out, w);
        } else {
            uint8_t* o = out;
            for (int x = 0; x < w; ++x)
                for (int c = 0; c < n; ++c)
                    *o++ = line[c][x];
        }
    }
    FOutPos = FOutBuf.data();
    FOutEnd = FOutPos + size_t(rows) * w * n;
    FY += rows;
}

void TqvDCTDecode::EndOfData()
{
    FDone = true;
    FY = FOutHeight;
    FOutPos = FOutEnd = nullptr;
}

bool TqvDCTDecode::Refill()
{
    if (FNeedReset)
        Reset();
    if (FDone)
        return false;
    BeginInput();
    bool more = Produce();
    EndInput();
    return more;
}

bool TqvDCTDecode::Produce()
{
    if (FMCURow >= FMCURows || FY >= FOutHeight) {
        EndOfData();
        return false;
    }
    bool sequential = !FProgressive && FInterleaved;
    if (!sequential) {
        // The data ended before any scan reached this row: the frame ends here.
        if (!FrameRowReached(FMCURow)) {
            EndOfData();
            return false;
        }
        TransformMCURow();
    } else if (!DecodeMCURow()) {
        EndOfData();
        return false;
    }
    EmitRows();
    // with the last row decoded the EOI is taken at once, so that the source stands after the image
    if (++FMCURow == FMCURows && sequential)
        ReadMarker();
    return FOutPos < FOutEnd;
}

uint64_t TqvDCTDecode::ReadBlock(uint8_t* Dest, uint64_t Count)
{
    uint64_t done = 0;
    while (done < Count) {
        if (FOutPos == FOutEnd && !Refill())
            break;
        uint64_t n = std::min<uint64_t>(Count - done, uint64_t(FOutEnd - FOutPos));
        std::memcpy(Dest + done, FOutPos, n);
        FOutPos += n;
        done += n;
    }
    return done;
}

void TqvDCTDecode::InverseDCT(int32_t* Block, uint8_t* Out, int Stride)
{
    Idct(Block, Out, Stride);
}

void TqvDCTDecode::Close()
{
    for (auto& b : FRowBuf)
        std::vector<uint8_t>().swap(b);
    for (auto& b : FFrameBuf)
        std::vector<int16_t>().swap(b);
    std::vector<uint8_t>().swap(FOutBuf);
    std::vector<uint8_t>().swap(FLineBuf);
    FNeedReset = false;
    EndOfData();
}

void TqvDCTDecode::Reset()
{
    FNeedReset = false;
    FStream->Reset();
    BeginInput();
    Start();
    EndInput();
}

void TqvDCTDecode::Start()
{
    FProgressive = false;
    FInterleaved = false;
    FGotFrame = false;
    FWidth = FHeight = 0;
    FOutWidth = FOutHeight = 0;
    FScale = FScaleParam;
    FBlock = 8 >> FScale;
    FNumComps = 0;
    FNumQuantTables = FNumDCHuffTables = FNumACHuffTables = 0;
    FQuantDefined = {};
    for (auto& t : FdcHuffTables)
        t.Defined = false;
    for (auto& t : FacHuffTables)
        t.Defined = false;
    FGotJFIFMarker = false;
    FGotAdobeMarker = false;
    FRestartInterval = 0;
    FColorXForm = FColorXFormParam;
    for (auto& b : FFrameBuf)
        std::vector<int16_t>().swap(b);
    FInputBuf = 0;
    FInputBits = 0;
    FMarkerHit = false;
    FEobRun = 0;
    FY = 0;
    FMCURow = 0;
    FMCURows = 0;
    FDone = true;
    FOutPos = FOutEnd = nullptr;

    if (ReadHeader() != HeaderResult::Scan || !ScanTablesDefined()) {
        EndOfData();
        return;
    }

    if (FNumComps == 1)
        FCompInfo[0].HSample = FCompInfo[0].VSample = 1;
    FMaxH = FMaxV = 1;
    for (int c = 0; c < FNumComps; ++c) {
        FMaxH = std::max(FMaxH, FCompInfo[c].HSample);
        FMaxV = std::max(FMaxV, FCompInfo[c].VSample);
    }
    FMCUWidth = 8 * FMaxH;
    FMCUHeight = 8 * FMaxV;
    FMCUsPerLine = (FWidth + FMCUWidth - 1) / FMCUWidth;
    FMCURows = (FHeight + FMCUHeight - 1) / FMCUHeight;
    FBufWidth = FMCUsPerLine * FMCUWidth;
    FBufHeight = FMCURows * FMCUHeight;
    // Components are repeated to the pixels by whole powers of two at a reduced scale; other
    // samplings (3 x 2) keep the full size.
    for (int c = 0; c < FNumComps && FScale > 0; ++c) {
        const int h = FMaxH / FCompInfo[c].HSample, v = FMaxV / FCompInfo[c].VSample;
        if (FMaxH % FCompInfo[c].HSample || FMaxV % FCompInfo[c].VSample || (h & (h - 1)) || (v & (v - 1))) {
            FScale = 0;
            FBlock = 8;
        }
    }
    FOutWidth = (FWidth + (1 << FScale) - 1) >> FScale;
    FOutHeight = (FHeight + (1 << FScale) - 1) >> FScale;
    FOutMCUHeight = FMaxV * FBlock;
    // A subsampled component keeps more of its samples where it can, up to all of them, so that
    // less of it is left to repeat: each its share of the pixels, exactly, as the full size gives.
    auto samplesOf = [this](int Sample, int Max) {
        int n = FBlock;
        while (n < 8 && n * 2 * Sample <= FBlock * Max)
            n *= 2;
        return n;
    };
    for (int c = 0; c < FNumComps; ++c) {
        FCompNx[c] = samplesOf(FCompInfo[c].HSample, FMaxH);
        FCompNy[c] = samplesOf(FCompInfo[c].VSample, FMaxV);
    }
    for (int c = 0; c < FNumComps; ++c) {
        FCompInfo[c].BlocksPerLine = FMCUsPerLine * FCompInfo[c].HSample;
        FCompInfo[c].BlockRows = FMCURows * FCompInfo[c].VSample;
    }

    if (FColorXForm == -1) {
        if (FNumComps != 3)
            FColorXForm = 0;
        else if (FGotJFIFMarker)
            FColorXForm = 1;
        else if (FCompInfo[0].Id == 82 && FCompInfo[1].Id == 71 && FCompInfo[2].Id == 66)
            FColorXForm = 0;
        else
            FColorXForm = 1;
    }

    if (FProgressive || !FInterleaved) {
        if (!AllocFrameBuffers()) {
            EndOfData();
            return;
        }
        ReadScans();
    }
    if (!AllocRowBuffers()) {
        EndOfData();
        return;
    }
    if (!FProgressive && FInterleaved) {
        FRestartMarker = 0xD0;
        Restart();
    }
    FY = 0;
    FDone = false;
}

} // namespace qv
