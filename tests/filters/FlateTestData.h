// Deterministic sample data and a bit writer for hand-made deflate streams.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "core/qvTypes.h"

namespace flatetest {

// Words from a small vocabulary in a pseudo-random order: compresses like page content.
inline qv::Bytes TextLike(size_t Size, uint32_t Seed = 1)
{
    static const char* words[] = {"BT", "ET", "Tf", "Td", "TJ", "q", "Q", "cm", "re", "f", "0", "1", "12.5",
                                  "/F1", "(Hello)", "(world)", "[", "]", "\n", " ", "-250", "Tz", "gs"};
    qv::Bytes out;
    uint32_t x = Seed;
    while (out.size() < Size) {
        x = x * 1103515245u + 12345u;
        const char* w = words[(x >> 16) % (sizeof words / sizeof *words)];
        out.insert(out.end(), w, w + std::char_traits<char>::length(w));
        out.push_back(' ');
    }
    out.resize(Size);
    return out;
}

inline qv::Bytes Noise(size_t Size, uint32_t Seed = 7)
{
    qv::Bytes out(Size);
    uint32_t x = Seed;
    for (auto& b : out) {
        x ^= x << 13;
        x ^= x >> 17;
        x ^= x << 5;
        b = static_cast<uint8_t>(x);
    }
    return out;
}

// Smooth gradients with a little noise, like scanned or rendered images.
inline qv::Bytes ImageLike(size_t Width, size_t Height, size_t Comps, uint32_t Seed = 3)
{
    qv::Bytes out;
    out.reserve(Width * Height * Comps);
    qv::Bytes noise = Noise(Width * Height * Comps, Seed);
    for (size_t y = 0; y < Height; ++y)
        for (size_t x = 0; x < Width; ++x)
            for (size_t c = 0; c < Comps; ++c)
                out.push_back(static_cast<uint8_t>((x * (c + 1) + y * 2 + (noise[out.size()] & 3)) & 0xFF));
    return out;
}

// Writes deflate bits: fields least significant bit first, Huffman codes most significant first.
class BitWriter {
public:
    void Bits(uint32_t Value, int Count)
    {
        for (int i = 0; i < Count; ++i)
            Bit((Value >> i) & 1u);
    }
    void Code(uint32_t Code, int Length)
    {
        for (int i = Length - 1; i >= 0; --i)
            Bit((Code >> i) & 1u);
    }
    // A symbol of the fixed literal/length code.
    void Fixed(int Symbol)
    {
        if (Symbol < 144)
            Code(0x30 + Symbol, 8);
        else if (Symbol < 256)
            Code(0x190 + Symbol - 144, 9);
        else if (Symbol < 280)
            Code(Symbol - 256, 7);
        else
            Code(0xC0 + Symbol - 280, 8);
    }
    void AlignByte()
    {
        while (FCount != 0)
            Bit(0);
    }
    void Byte(uint8_t B)
    {
        AlignByte();
        FOut.push_back(B);
    }
    // The zlib header 78 9C in front of what was written.
    qv::Bytes Zlib() const
    {
        qv::Bytes out{0x78, 0x9C};
        out.insert(out.end(), FOut.begin(), FOut.end());
        if (FCount)
            out.push_back(FCur);
        return out;
    }

private:
    void Bit(uint32_t B)
    {
        FCur = static_cast<uint8_t>(FCur | (B << FCount));
        if (++FCount == 8) {
            FOut.push_back(FCur);
            FCur = 0;
            FCount = 0;
        }
    }
    qv::Bytes FOut;
    uint8_t FCur = 0;
    int FCount = 0;
};

} // namespace flatetest
