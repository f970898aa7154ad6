#include "fonts/BinaryReader.h"

namespace qv {

using namespace BinaryReader;

TqvBinaryReader::TqvBinaryReader(TStream* Stream, bool AOwnsStream)
{
    if (!Stream)
        throw EArgumentNilException();
    FStream = Stream;
    FOwnsStream = AOwnsStream;
}

TqvBinaryReader::~TqvBinaryReader() { Close(); }

void TqvBinaryReader::Close()
{
    if (FOwnsStream) {
        delete FStream;
        FStream = nullptr;
        FOwnsStream = false;
    }
}

void TqvBinaryReader::ReadExact(void* Buffer, int64_t Count)
{
    if (FStream->Read(Buffer, Count) != Count)
        throw EReadError();
}

uint8_t TqvBinaryReader::ReadByte()
{
    uint8_t B = 0;
    if (FStream->Read(&B, 1) != 1)
        return 0;
    return B;
}

bool TqvBinaryReader::ReadBoolean()
{
    uint8_t B = 0;
    ReadExact(&B, 1);
    return B != 0;
}

int8_t TqvBinaryReader::ReadShortInt()
{
    uint8_t B = 0;
    ReadExact(&B, 1);
    return static_cast<int8_t>(B);
}

Bytes TqvBinaryReader::ReadBytes(int Count)
{
    if (Count < 0)
        throw EArgumentOutOfRangeException();
    // Never allocate more than the stream still holds.
    int64_t Left = FStream->GetSize() - FStream->GetPosition();
    if (Left < 0)
        Left = 0;
    Bytes R(static_cast<size_t>(std::min<int64_t>(Count, Left)));
    if (!R.empty())
        R.resize(static_cast<size_t>(FStream->Read(R.data(), static_cast<int64_t>(R.size()))));
    return R;
}

int16_t TqvBinaryReader::ReadSmallInt() { return static_cast<int16_t>(ReadWord()); }

uint16_t TqvBinaryReader::ReadWord()
{
    uint8_t B[2];
    ReadExact(B, 2);
    return static_cast<uint16_t>(B[0] | (B[1] << 8));
}

int32_t TqvBinaryReader::ReadInteger()
{
    uint8_t B[4];
    ReadExact(B, 4);
    return static_cast<int32_t>(B[0] | (B[1] << 8) | (B[2] << 16) | (static_cast<uint32_t>(B[3]) << 24));
}

uint64_t TqvBinaryReader::ReadUInt64()
{
    uint8_t B[8];
    ReadExact(B, 8);
    uint64_t R = 0;
    for (int I = 7; I >= 0; --I)
        R = (R << 8) | B[I];
    return R;
}

int64_t TqvBinaryReader::ReadInt64() { return static_cast<int64_t>(ReadUInt64()); }

uint32_t TqvBinaryReader::ReadCardinal()
{
    if (FStream->GetSize() - FStream->GetPosition() < 4)
        return 0;
    uint8_t B[4];
    ReadExact(B, 4);
    return B[0] | (B[1] << 8) | (B[2] << 16) | (static_cast<uint32_t>(B[3]) << 24);
}

int TqvBinaryReader::Read7BitEncodedInt()
{
    uint32_t Value = 0;
    for (int Shift = 0; Shift < 35; Shift += 7) {
        uint8_t B = 0;
        if (FStream->Read(&B, 1) != 1)
            throw EEndOfStream();
        Value |= static_cast<uint32_t>(B & 0x7F) << Shift;
        if ((B & 0x80) == 0)
            return static_cast<int>(Value);
    }
    throw EInvalid7BitEncoding();
}

std::string TqvBinaryReader::ReadString()
{
    int Len = Read7BitEncodedInt();
    if (Len < 0)
        throw EInvalidStringLength();
    if (Len == 0)
        return {};
    Bytes B = ReadBytes(Len);
    if (static_cast<int>(B.size()) != Len)
        throw EEndOfStream();
    return std::string(B.begin(), B.end());
}

bool TqvBinaryReader::IsEOF() { return FStream->GetPosition() == FStream->GetSize(); }

int32_t SwapInt32(int32_t Value) { return static_cast<int32_t>(SwapUInt32(static_cast<uint32_t>(Value))); }

uint32_t SwapUInt32(uint32_t Value)
{
    return (Value >> 24) | ((Value >> 8) & 0xFF00) | ((Value << 8) & 0xFF0000) | (Value << 24);
}

int16_t SwapInt16(int16_t Value) { return static_cast<int16_t>(SwapUInt16(static_cast<uint16_t>(Value))); }

uint16_t SwapUInt16(uint16_t Value) { return static_cast<uint16_t>((Value >> 8) | (Value << 8)); }

void BytesToCharString(const Bytes& B, std::string& S) { S.assign(B.begin(), B.end()); }

} // namespace qv
