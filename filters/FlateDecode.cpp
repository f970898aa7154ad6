#include "filters/FlateDecode.h"

#include <algorithm>
#include <cstring>

#include "core/FileStream.h"
#include "core/MemoryStream.h"
#include "core/StreamExceptions.h"

namespace qv {

namespace {

// Kinds of table entries (high nibble of TqvFlateCode::op).
constexpr uint8_t opLiteral = 0x10;  // value is the byte (or the symbol, for the code-length code)
constexpr uint8_t opBase = 0x20;     // value is a base length or distance; low nibble: extra bits
constexpr uint8_t opEnd = 0x30;      // end of block
constexpr uint8_t opLink = 0x40;     // value is the offset of a second-level table; low nibble: its bits

struct TqvExtraBase {
    uint8_t bits;
    uint16_t first;
};

// Length codes 257..287; 286 and 287 never occur in valid data and are read as 258.
constexpr TqvExtraBase FLengthDecode[31] = {
    {0, 3},   {0, 4},   {0, 5},   {0, 6},   {0, 7},   {0, 8},   {0, 9},   {0, 10},  {1, 11}, {1, 13}, {1, 15},
    {1, 17},  {2, 19},  {2, 23},  {2, 27},  {2, 31},  {3, 35},  {3, 43},  {3, 51},  {3, 59}, {4, 67}, {4, 83},
    {4, 99},  {4, 115}, {5, 131}, {5, 163}, {5, 195}, {5, 227}, {0, 258}, {0, 258}, {0, 258}};

constexpr TqvExtraBase FDistDecode[30] = {
    {0, 1},     {0, 2},     {0, 3},     {0, 4},     {1, 5},     {1, 7},     {2, 9},     {2, 13},
    {3, 17},    {3, 25},    {4, 33},    {4, 49},    {5, 65},    {5, 97},    {6, 129},   {6, 193},
    {7, 257},   {7, 385},   {8, 513},   {8, 769},   {9, 1025},  {9, 1537},  {10, 2049}, {10, 3073},
    {11, 4097}, {11, 6145}, {12, 8193}, {12, 12289}, {13, 16385}, {13, 24577}};

constexpr uint8_t FCodeLenCodeMap[19] = {16, 17, 18, 0, 8, 7, 9, 6, 10, 5, 11, 4, 12, 3, 13, 2, 14, 1, 15};

enum class TableKind { CodeLengths, LitLen, Dist };

TqvFlateCode EntryFor(TableKind Kind, int Symbol, int Length)
{
    TqvFlateCode e;
    e.length = static_cast<uint8_t>(Length);
    switch (Kind) {
    case TableKind::CodeLengths:
        e.op = opLiteral;
        e.value = static_cast<uint16_t>(Symbol);
        break;
    case TableKind::LitLen:
        if (Symbol < 256) {
            e.op = opLiteral;
            e.value = static_cast<uint16_t>(Symbol);
        } else if (Symbol == 256) {
            e.op = opEnd;
        } else {
            const TqvExtraBase& x = FLengthDecode[Symbol - 257];
            e.op = static_cast<uint8_t>(opBase | x.bits);
            e.value = x.first;
        }
        break;
    case TableKind::Dist:
        if (Symbol < 30) {
            const TqvExtraBase& x = FDistDecode[Symbol];
            e.op = static_cast<uint8_t>(opBase | x.bits);
            e.value = x.first;
        } else {
            e = TqvFlateCode{};  // distance codes 30 and 31 do not exist
        }
        break;
    }
    return e;
}

inline uint32_t Reverse(uint32_t Code, int Length)
{
    uint32_t r = 0;
    for (int i = 0; i < Length; ++i) {
        r = (r << 1) | (Code & 1u);
        Code >>= 1;
    }
    return r;
}

// Builds the canonical code of N code lengths into Table. An over-full code set fails; an
// incomplete one leaves entries at length 0, which decode as failures.
bool BuildTable(const uint8_t* Lengths, int N, TableKind Kind, int RootBits, TqvFlateHuffManTab& Table)
{
    int count[16] = {};
    int maxLen = 0;
    for (int s = 0; s < N; ++s) {
        count[Lengths[s]]++;
        maxLen = std::max<int>(maxLen, Lengths[s]);
    }
    int left = 1;
    for (int len = 1; len <= 15; ++len) {
        left = left * 2 - count[len];
        if (left < 0)
            return false;
    }
    const int root = std::min(RootBits, maxLen);
    Table.maxLen = maxLen;
    Table.rootBits = root;

    // Canonical first codes (RFC 1951, 3.2.2), then each symbol's code reversed for LSB-first lookup.
    uint32_t next[16] = {};
    uint32_t code = 0;
    count[0] = 0;
    for (int len = 1; len <= 15; ++len) {
        code = (code + static_cast<uint32_t>(count[len - 1])) << 1;
        next[len] = code;
    }
    uint32_t rev[320];
    uint8_t subBits[1 << 10] = {};
    const uint32_t rootSize = 1u << root;
    for (int s = 0; s < N; ++s) {
        int len = Lengths[s];
        if (len == 0)
            continue;
        rev[s] = Reverse(next[len]++, len);
        if (len > root) {
            uint32_t prefix = rev[s] & (rootSize - 1);
            subBits[prefix] = static_cast<uint8_t>(std::max<int>(subBits[prefix], len - root));
        }
    }
    // Second-level tables follow the first level, one per prefix shared by long codes.
    uint32_t total = rootSize;
    uint32_t offset[1 << 10];
    if (maxLen > root) {
        for (uint32_t p = 0; p < rootSize; ++p) {
            if (subBits[p]) {
                offset[p] = total;
                total += 1u << subBits[p];
            }
        }
    }
    Table.codes.assign(total, TqvFlateCode{});
    TqvFlateCode* codes = Table.codes.data();
    if (maxLen > root) {
        for (uint32_t p = 0; p < rootSize; ++p) {
            if (subBits[p]) {
                codes[p].value = static_cast<uint16_t>(offset[p]);
                codes[p].length = static_cast<uint8_t>(root);
                codes[p].op = static_cast<uint8_t>(opLink | subBits[p]);
            }
        }
    }
    for (int s = 0; s < N; ++s) {
        int len = Lengths[s];
        if (len == 0)
            continue;
        TqvFlateCode e = EntryFor(Kind, s, len);
        if (len <= root) {
            for (uint32_t i = rev[s]; i < rootSize; i += 1u << len)
                codes[i] = e;
        } else {
            uint32_t prefix = rev[s] & (rootSize - 1);
            uint32_t size = 1u << subBits[prefix];
            for (uint32_t i = rev[s] >> root; i < size; i += 1u << (len - root))
                codes[offset[prefix] + i] = e;
        }
    }
    return true;
}

constexpr int kLitRootBits = 9;
constexpr int kDistRootBits = 8;

struct FixedTables {
    TqvFlateHuffManTab lit, dist;
    FixedTables()
    {
        uint8_t lens[288];
        std::fill(lens, lens + 144, 8);
        std::fill(lens + 144, lens + 256, 9);
        std::fill(lens + 256, lens + 280, 7);
        std::fill(lens + 280, lens + 288, 8);
        BuildTable(lens, 288, TableKind::LitLen, kLitRootBits, lit);
        std::fill(lens, lens + 32, 5);
        BuildTable(lens, 32, TableKind::Dist, kDistRootBits, dist);
    }
};

const FixedTables& Fixed()
{
    static const FixedTables tables;
    return tables;
}

// Decode buffers freed on this thread, kept for the next decoder: a fresh buffer of this size
// costs a heap round trip and, once the heap has shrunk, page faults on every first touch.
constexpr size_t kKeptBuffers = 4;

thread_local bool tKeptBuffersGone = false;

struct KeptBufferList {
    std::vector<std::unique_ptr<uint8_t[]>> Buffers;
    ~KeptBufferList() { tKeptBuffersGone = true; }
};

// Null once the thread's list is destroyed (decoders that outlive it free their own buffer).
std::vector<std::unique_ptr<uint8_t[]>>* KeptBuffers()
{
    if (tKeptBuffersGone)
        return nullptr;
    thread_local KeptBufferList kept;
    return &kept.Buffers;
}

} // namespace

TqvFlateDecode::TqvFlateDecode(TqvFilterStream* FlateStream, TqvStream* AStream, int APredictor, int AColumns,
                               int AColors, int ABits)
    : FStream(AStream), FMemSource(dynamic_cast<TqvMemoryStream*>(AStream))
{
    if (auto* file = dynamic_cast<TqvFileStream*>(AStream); file && file->IsLimited())
        FFileSource = file;
    if (APredictor != 1) {
        FStreamPred = std::make_unique<TqvStreamPredictor>(FlateStream, APredictor, AColors, AColumns, ABits);
        if (!FStreamPred->IsOk())
            FStreamPred.reset();
    }
    Fixed();
}

TqvFlateDecode::~TqvFlateDecode()
{
    ReleaseBuffer();
}

void TqvFlateDecode::Reset()
{
    if (!FStream)
        throw StreamExceptions::ExInvalidStream();
    // The buffer comes with the first decoding: many streams are opened but only copied.
    if (!FBuffer) {
        auto* kept = KeptBuffers();
        if (kept && !kept->empty()) {
            FBuffer = std::move(kept->back());
            kept->pop_back();
        } else {
            FBuffer.reset(new uint8_t[kBufferSize]);
        }
    }
    FNext = FEnd = FBuffer.get();
    FCodeBuffer = 0;
    FCodeSize = 0;
    FCompressedBlock = false;
    FBlockLength = 0;
    FEndOfBlock = true;
    FEof = true;
    FSourceEnded = false;
    FLit = FDist = nullptr;
    // Input read ahead belongs to the previous pass.
    if (FFileSource)
        FIn = FInEnd = nullptr;
    FStream->Reset();
    if (FStreamPred)
        FStreamPred->Reset();

    BeginInput();
    int cmf = GetBits(8);
    int flg = cmf < 0 ? -1 : GetBits(8);
    EndInput();
    // Deflate method, header check and no preset dictionary; the window size is not checked.
    if (flg < 0 || (cmf & 0x0F) != 8 || (cmf * 256 + flg) % 31 != 0 || (flg & 0x20) != 0)
        return;
    FEof = false;
}

void TqvFlateDecode::Close()
{
    Stop();
    ReleaseBuffer();
    if (FStreamPred)
        FStreamPred->Reset();
}

void TqvFlateDecode::BeginInput()
{
    if (FFileSource) {
        if (FIn != FInEnd)
            return;
        // A short stream takes no more room than it has bytes.
        if (!FInBlock) {
            FInBlockSize = static_cast<uint32_t>(std::clamp<uint64_t>(FFileSource->GetLength(), 1, kInBlockSize));
            FInBlock.reset(new uint8_t[FInBlockSize]);
        }
        FInBase = FIn = FInBlock.get();
        FInEnd = FIn + FFileSource->ReadBlock(FInBlock.get(), FInBlockSize);
        return;
    }
    if (!FMemSource)
        return;
    auto* mem = static_cast<TMemoryStream*>(FMemSource->GetTStream());
    uint64_t size = static_cast<uint64_t>(mem->GetSize());
    uint64_t end = size;
    if (FMemSource->IsLimited())
        end = std::min<uint64_t>(end, static_cast<uint64_t>(FMemSource->GetStart()) + FMemSource->GetLength());
    uint64_t pos = std::min<uint64_t>(static_cast<uint64_t>(std::max<int64_t>(FMemSource->GetPosition(), 0)), end);
    FInBase = mem->Memory();
    FIn = FInBase + pos;
    FInEnd = FInBase + end;
}

void TqvFlateDecode::EndInput()
{
    if (FMemSource)
        FMemSource->SetPosition(FIn - FInBase, TSeekOrigin::soBeginning);
}

void TqvFlateDecode::Stop()
{
    FEof = true;
    FEndOfBlock = true;
}

bool TqvFlateDecode::Refill()
{
    while (FNext == FEnd) {
        if (FEndOfBlock && FEof) {
            // Everything is delivered: the buffer goes back (a stream object read once keeps
            // nothing of its decoding); Reset takes one again.
            ReleaseBuffer();
            return false;
        }
        ReadSome();
    }
    return true;
}

void TqvFlateDecode::ReleaseBuffer()
{
    FNext = FEnd = nullptr;
    if (FFileSource) {
        FIn = FInEnd = nullptr;
        FInBlock.reset();
    }
    FLit = FDist = nullptr;
    FDynamic.reset();
    if (!FBuffer)
        return;
    auto* kept = KeptBuffers();
    if (kept && kept->size() < kKeptBuffers)
        kept->push_back(std::move(FBuffer));
    FBuffer.reset();
}

uint64_t TqvFlateDecode::ReadRaw(uint8_t* Dst, uint64_t Count)
{
    uint64_t done = 0;
    while (done < Count) {
        if (FNext == FEnd && !Refill())
            break;
        uint64_t n = std::min<uint64_t>(Count - done, static_cast<uint64_t>(FEnd - FNext));
        std::memcpy(Dst + done, FNext, n);
        FNext += n;
        done += n;
    }
    return done;
}

uint64_t TqvFlateDecode::Read(uint8_t* Dst, uint64_t Count)
{
    return FStreamPred ? FStreamPred->Read(Dst, Count) : ReadRaw(Dst, Count);
}

bool TqvFlateDecode::FetchByte()
{
    if (FSourceEnded)
        return false;
    int c = FIn < FInEnd ? *FIn++ : FMemSource ? -1 : FStream->GetChar();
    if (c < 0) {
        FSourceEnded = true;
        return false;
    }
    FCodeBuffer |= uint64_t(c) << FCodeSize;
    FCodeSize += 8;
    return true;
}

int TqvFlateDecode::GetBits(int n)
{
    while (FCodeSize < n) {
        if (!FetchByte())
            return -1;
    }
    int v = static_cast<int>(FCodeBuffer & ((uint64_t(1) << n) - 1));
    FCodeBuffer >>= n;
    FCodeSize -= n;
    return v;
}

int TqvFlateDecode::GetCode(const TqvFlateHuffManTab& Table)
{
    // Look-ahead of up to four bytes; past the end of the source the missing bits read as zeros,
    // and a code counts only when all its bits are real.
    while (FCodeSize < 32 && FetchByte()) {
    }
    TqvFlateCode e = Table.codes[FCodeBuffer & ((1u << Table.rootBits) - 1)];
    if ((e.op & 0xF0) == opLink)
        e = Table.codes[e.value + ((FCodeBuffer >> Table.rootBits) & ((1u << (e.op & 0x0F)) - 1))];
    if (e.length == 0 || e.length > FCodeSize)
        return -1;
    FCodeBuffer >>= e.length;
    FCodeSize -= e.length;
    return e.value;
}

bool TqvFlateDecode::StartBlock()
{
    FLit = FDist = nullptr;
    int header = GetBits(3);
    if (header < 0) {
        Stop();
        return false;
    }
    if (header & 1)
        FEof = true;
    switch (header >> 1) {
    case 0: {
        FCompressedBlock = false;
        // Stored data starts at the next byte boundary; whole bytes already in the bit buffer come first.
        int drop = FCodeSize & 7;
        FCodeBuffer >>= drop;
        FCodeSize -= drop;
        int len = GetBits(16);
        int nlen = len < 0 ? -1 : GetBits(16);
        if (nlen < 0) {
            Stop();
            return false;
        }
        FBlockLength = static_cast<uint32_t>(len);
        break;
    }
    case 1:
        FCompressedBlock = true;
        FLit = &Fixed().lit;
        FDist = &Fixed().dist;
        break;
    case 2:
        FCompressedBlock = true;
        if (!ReadDynamicCodes()) {
            Stop();
            return false;
        }
        FLit = &FDynamic->Lit;
        FDist = &FDynamic->Dist;
        break;
    default:
        Stop();
        return false;
    }
    FEndOfBlock = false;
    return true;
}

bool TqvFlateDecode::ReadDynamicCodes()
{
    int hlit = GetBits(5);
    int hdist = hlit < 0 ? -1 : GetBits(5);
    int hclen = hdist < 0 ? -1 : GetBits(4);
    if (hclen < 0)
        return false;
    hlit += 257;
    hdist += 1;
    hclen += 4;
    if (hlit > 288 || hdist > 30)
        return false;
    uint8_t clLengths[19] = {};
    for (int i = 0; i < hclen; ++i) {
        int v = GetBits(3);
        if (v < 0)
            return false;
        clLengths[FCodeLenCodeMap[i]] = static_cast<uint8_t>(v);
    }
    TqvFlateHuffManTab codeLengths;
    if (!BuildTable(clLengths, 19, TableKind::CodeLengths, 7, codeLengths))
        return false;

    // Only needed while the tables are built: a stream kept for later holds none of it.
    uint8_t lengths[288 + 32] = {};
    const int n = hlit + hdist;
    int i = 0;
    int prev = 0;
    while (i < n) {
        int sym = GetCode(codeLengths);
        if (sym < 0)
            return false;
        if (sym < 16) {
            lengths[i++] = static_cast<uint8_t>(sym);
            prev = sym;
            continue;
        }
        int repeat;
        int value = 0;
        if (sym == 16) {
            int r = GetBits(2);
            if (r < 0)
                return false;
            repeat = 3 + r;
            value = prev;
        } else if (sym == 17) {
            int r = GetBits(3);
            if (r < 0)
                return false;
            repeat = 3 + r;
            prev = 0;
        } else {
            int r = GetBits(7);
            if (r < 0)
                return false;
            repeat = 11 + r;
            prev = 0;
        }
        if (i + repeat > n)
            return false;
        std::memset(lengths + i, value, static_cast<size_t>(repeat));
        i += repeat;
    }
    if (!FDynamic)
        FDynamic = std::make_unique<TDynamicCodes>();
    return BuildTable(lengths, hlit, TableKind::LitLen, kLitRootBits, FDynamic->Lit) &&
           BuildTable(lengths + hlit, hdist, TableKind::Dist, kDistRootBits, FDynamic->Dist);
}

void TqvFlateDecode::CopyStored(uint32_t& Out)
{
    uint8_t* buf = FBuffer.get();
    uint32_t n = std::min(FBlockLength, kFillLimit - Out);
    FBlockLength -= n;
    while (n > 0 && FCodeSize >= 8) {
        buf[Out++] = static_cast<uint8_t>(FCodeBuffer);
        FCodeBuffer >>= 8;
        FCodeSize -= 8;
        --n;
    }
    if (FCodeSize == 0)
        FCodeBuffer = 0;
    while ((FMemSource || FFileSource) && !FSourceEnded && n > 0) {
        if (FFileSource && FIn == FInEnd)
            BeginInput();
        uint32_t take = static_cast<uint32_t>(std::min<uint64_t>(n, static_cast<uint64_t>(FInEnd - FIn)));
        if (take == 0)
            break;
        std::memcpy(buf + Out, FIn, take);
        FIn += take;
        Out += take;
        n -= take;
    }
    while (n > 0) {
        int c = FSourceEnded || FMemSource ? -1 : FStream->GetChar();
        if (c < 0) {
            FSourceEnded = true;
            Stop();
            return;
        }
        buf[Out++] = static_cast<uint8_t>(c);
        --n;
    }
    if (FBlockLength == 0)
        FEndOfBlock = true;
}

void TqvFlateDecode::DecodeCodes(uint32_t& Out)
{
    uint64_t bb = FCodeBuffer;
    int bc = FCodeSize;
    uint32_t out = Out;
    uint8_t* const buf = FBuffer.get();
    const TqvFlateCode* const lit = FLit->codes.data();
    const TqvFlateCode* const dist = FDist->codes.data();
    const int litRoot = FLit->rootBits;
    const int distRoot = FDist->rootBits;
    const uint64_t litMask = (uint64_t(1) << litRoot) - 1;
    const uint64_t distMask = (uint64_t(1) << distRoot) - 1;
    TqvStream* const src = FMemSource ? nullptr : FStream;
    const uint8_t* in = FIn;
    const uint8_t* inEnd = FInEnd;
    bool ended = FSourceEnded;
    bool failed = false;

    // Keeps at least 32 bits in hand while the source lasts. From memory (or a block of a file
    // window) it loads eight bytes at once and counts the whole ones (bits above bc are then the
    // next input bits, so OR-ing a byte in later changes nothing). Other sources are read byte
    // by byte, so that the decoder never takes more than four bytes past the data it needs.
    auto refill = [&]() {
        if (inEnd - in >= 8) {
            uint64_t w;
            std::memcpy(&w, in, 8);
            bb |= w << bc;
            in += (63 - bc) >> 3;
            bc |= 56;
            return;
        }
        while (bc < 32 && !ended) {
            if (in == inEnd && FFileSource) {
                FIn = in;
                BeginInput();
                in = FIn;
                inEnd = FInEnd;
            }
            int c = in < inEnd ? *in++ : src ? src->GetChar() : -1;
            if (c < 0) {
                ended = true;
                break;
            }
            bb |= uint64_t(c) << bc;
            bc += 8;
        }
    };

    // The entry for the next bits, through a link when the code is longer than the first level.
    auto lookup = [&](const TqvFlateCode* Table, int Root, uint64_t Mask) {
        TqvFlateCode e = Table[bb & Mask];
        if (e.op >= opLink)
            e = Table[e.value + ((bb >> Root) & ((1u << (e.op & 0x0F)) - 1))];
        return e;
    };
    // Takes the entry's code and then its extra bits; false when they are not all held.
    auto take = [&](const TqvFlateCode& E, uint32_t& Value) {
        int len = E.length, extra = E.op & 0x0F;
        if (len == 0 || len + extra > bc)
            return false;
        bb >>= len;
        Value = E.value + static_cast<uint32_t>(bb & ((1u << extra) - 1));
        bb >>= extra;
        bc -= len + extra;
        return true;
    };

    while (out < kFillLimit) {
        if (bc < 32)
            refill();
        TqvFlateCode e = lookup(lit, litRoot, litMask);
        uint32_t length;
        if (e.op == opLiteral) {
            if (e.length == 0 || e.length > bc) {
                failed = true;
                break;
            }
            bb >>= e.length;
            bc -= e.length;
            buf[out++] = static_cast<uint8_t>(e.value);
            // A second literal usually fits in the bits still held.
            if (bc >= 15) {
                e = lit[bb & litMask];
                if (e.op == opLiteral && e.length <= bc) {
                    bb >>= e.length;
                    bc -= e.length;
                    buf[out++] = static_cast<uint8_t>(e.value);
                }
            }
            continue;
        }
        if (!take(e, length)) {
            failed = true;
            break;
        }
        if (e.op == opEnd) {
            FEndOfBlock = true;
            break;
        }
        if (bc < 32)
            refill();
        uint32_t distance;
        if (!take(lookup(dist, distRoot, distMask), distance)) {
            failed = true;
            break;
        }
        // Everything before `out` is history (the window keeps 32 KB once it has slid).
        if (distance > out) {
            failed = true;
            break;
        }
        uint8_t* d = buf + out;
        const uint8_t* s = d - distance;
        out += length;
        if (distance >= 8) {
            // Eight bytes at a time; the last step may write up to 7 bytes past `out`, into the slack.
            uint8_t* end = buf + out;
            do {
                std::memcpy(d, s, 8);
                d += 8;
                s += 8;
            } while (d < end);
        } else if (distance == 1) {
            std::memset(d, *s, length);
        } else {
            for (uint32_t k = 0; k < length; ++k)
                d[k] = s[k];
        }
    }
    // Outside this loop the bits above FCodeSize are zero.
    FCodeBuffer = bc ? bb & (~uint64_t(0) >> (64 - bc)) : 0;
    FCodeSize = bc;
    FIn = in;
    FSourceEnded = ended;
    Out = out;
    if (failed)
        Stop();
}

void TqvFlateDecode::ReadSome()
{
    if (!FStream)
        throw StreamExceptions::ExInvalidStream();
    BeginInput();
    uint32_t out = static_cast<uint32_t>(FEnd - FBuffer.get());  // everything before was delivered
    if (out > kFillLimit - kWindowSize) {
        std::memmove(FBuffer.get(), FBuffer.get() + out - kWindowSize, kWindowSize);
        out = kWindowSize;
    }
    const uint32_t start = out;
    while (out < kFillLimit) {
        if (FEndOfBlock) {
            if (FEof || !StartBlock())
                break;
            continue;
        }
        if (FCompressedBlock)
            DecodeCodes(out);
        else
            CopyStored(out);
    }
    EndInput();
    FNext = FBuffer.get() + start;
    FEnd = FBuffer.get() + out;
}

} // namespace qv
