// Native-order (little-endian) reader over a TStream, and the byte-order helpers that turn the
// values of big-endian font formats around.
#pragma once

#include <algorithm>
#include <cstdint>
#include <string>

#include "core/qvTypes.h"
#include "fonts/qvFontEngine.h"
#include "platform/base/RtlStreams.h"

namespace qv {

namespace BinaryReader {
QV_DECLARE_EXCEPTION(EArgumentNilException, EDolvrin, "Argument must not be nil");
QV_DECLARE_EXCEPTION(EArgumentOutOfRangeException, EDolvrin, "Argument, Count, must be >= 0");
QV_DECLARE_EXCEPTION(EReadError, EDolvrin, "Stream read error");
QV_DECLARE_EXCEPTION(EEndOfStream, EDolvrin, "Attempt to read past end of stream");
QV_DECLARE_EXCEPTION(EInvalidStringLength, EDolvrin, "Invalid string length");
QV_DECLARE_EXCEPTION(EInvalid7BitEncoding, EDolvrin, "Invalid 7 bit integer stream encoding");
} // namespace BinaryReader

// Texts are kept as their bytes (UTF-8 is the only encoding the font readers use).
class TqvBinaryReader {
public:
    TqvBinaryReader(TStream* Stream, bool AOwnsStream = false);
    virtual ~TqvBinaryReader();
    TqvBinaryReader(const TqvBinaryReader&) = delete;
    TqvBinaryReader& operator=(const TqvBinaryReader&) = delete;

    TStream* GetBaseStream() const { return FStream; }
    void Close();
    // 0 at the end of the stream (nothing read).
    uint8_t ReadByte();
    bool ReadBoolean();
    int8_t ReadShortInt();
    // Two bytes, little-endian (sfnt readers turn them with SwapInt16).
    int16_t ReadInt16() { return ReadSmallInt(); }
    int8_t ReadSByte() { return ReadShortInt(); }
    // Up to Count bytes, fewer at the end.
    Bytes ReadBytes(int Count);
    // Short reads raise EReadError.
    int16_t ReadSmallInt();
    uint16_t ReadWord();
    uint16_t ReadUInt16() { return ReadWord(); }
    int32_t ReadInteger();
    int32_t ReadInt32() { return ReadInteger(); }
    int64_t ReadInt64();
    uint64_t ReadUInt64();
    // 0 when fewer than four bytes remain (nothing read).
    uint32_t ReadCardinal();
    uint32_t ReadUInt32() { return ReadCardinal(); }
    int Read7BitEncodedInt();
    std::string ReadString();
    bool IsEOF();

    bool FOwnsStream = false;

private:
    void ReadExact(void* Buffer, int64_t Count);
    TStream* FStream = nullptr;
};

int32_t SwapInt32(int32_t Value);
uint32_t SwapUInt32(uint32_t Value);
int16_t SwapInt16(int16_t Value);
uint16_t SwapUInt16(uint16_t Value);
// One character per byte (the four-character table tags).
void BytesToCharString(const Bytes& B, std::string& S);

} // namespace qv
