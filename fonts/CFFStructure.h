// Structural layer of CFF font data: the header, INDEXes, DICTs with their operand encodings and
// the operator names. Everything is read from a bounded byte view; nothing reads past the data.
#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "core/qvTypes.h"
#include "fonts/Type1Glyphs.h"
#include "platform/base/RtlStreams.h"

namespace qv {

// Font bytes read in place: Base keeps their owner alive, or holds no owner when the bytes belong
// to a stream that outlives every reader of them (a handler's stream outlives the handler).
struct TqvByteWindow {
    std::shared_ptr<const uint8_t> Base;
    uint64_t Length = 0;

    TqvByteWindow() = default;
    TqvByteWindow(std::shared_ptr<const Bytes> AOwner)
        : Base(AOwner, AOwner ? AOwner->data() : nullptr), Length(AOwner ? AOwner->size() : 0) {}
    TqvByteWindow(std::shared_ptr<const uint8_t> ABase, uint64_t ALength) : Base(std::move(ABase)), Length(ALength) {}
    // A window on bytes it does not own.
    static TqvByteWindow Borrowed(const uint8_t* AData, uint64_t ALength)
    {
        return {std::shared_ptr<const uint8_t>(std::shared_ptr<const uint8_t>(), AData), AData ? ALength : 0};
    }
    const uint8_t* data() const { return Base.get(); }
    uint64_t size() const { return Length; }
    bool empty() const { return Length == 0; }
    uint8_t operator[](uint64_t I) const { return Base.get()[I]; }
};

// A cursor over font bytes. Reads past the end answer -1 and leave the cursor at the end.
class TqvByteArrayReader {
public:
    explicit TqvByteArrayReader(TqvByteWindow AData, uint64_t APos = 0) : FData(std::move(AData)), FPos(APos) {}
    explicit TqvByteArrayReader(std::shared_ptr<const Bytes> AData, uint64_t APos = 0)
        : TqvByteArrayReader(TqvByteWindow(std::move(AData)), APos) {}
    const TqvByteWindow& Window() const { return FData; }
    uint64_t Size() const { return FData.size(); }
    uint64_t GetPosition() const { return FPos; }
    void SetPosition(uint64_t APos) { FPos = APos < Size() ? APos : Size(); }
    uint64_t Remaining() const { return FPos < Size() ? Size() - FPos : 0; }
    int ReadCard8();
    int ReadCard16();
    // 1 to 4 bytes, big-endian; -1 when the data ends first or the size is out of range.
    int64_t ReadOffset(int AOffSize);
    // The bytes up to the next LF, CR or CR LF (the terminator read, not kept), or to the end.
    std::string ReadLine();
    // The byte at the position, or -1 at the end (the position then stays).
    int Read() { return ReadCard8(); }
    // Big-endian signed 16 and 32 bits and 64 bits; values read past the end combine the -1s.
    int ReadShort();
    int32_t ReadInt();
    int64_t ReadLong();
    bool HasRemaining() const { return FPos < Size(); }
    // Up to ALen bytes from the position, fewer at the end.
    Bytes ReadBytes(uint64_t ALen);
    // The bytes from the position to the end; the position moves to the end.
    Bytes ReadFully() { return ReadBytes(Remaining()); }
    // Moves forward by at most ANum bytes, never past the end; answers the count skipped.
    uint64_t SkipBytes(uint64_t ANum);

private:
    TqvByteWindow FData;
    uint64_t FPos = 0;
};

// All bytes of a stream (which is left at position 0); empty when there are none. The bytes of a
// memory stream are read in place, so the stream must outlive the window.
TqvByteWindow ReadWholeStream(TStream* AStream);

struct TqvCFFHeader {
    int FMajor = 0, FMinor = 0, FHdrsize = 0, FOffsize = 0;
};

// One INDEX, kept as a window over the font bytes. Objects whose offsets are out of order or out
// of the data are empty.
class TqvCFFIndex : public TqvCharStringIndex {
public:
    TqvCFFIndex() = default;
    // An INDEX of cnt empty objects (an absent local subroutine INDEX has count 0).
    explicit TqvCFFIndex(int cnt) : Fcount(cnt) {}
    int Count() const override { return Fcount; }
    // The bytes of object index; raises EListError outside the INDEX.
    Bytes GetBytes(int index) const override;
    // The same, empty outside the INDEX.
    Bytes GetBytes1(int index) const;
    std::string GetString(int index) const;

    int Fcount = 0;
    int FOffsize = 0;
    std::vector<uint32_t> FOffset;
    TqvByteWindow FSource;
    uint64_t FDataStart = 0; // position of the byte before the first object (offsets count from 1)
};

// Operator keys: a one-byte operator is its own key, 12 b1 gives 120 + b1 (b1 <= 9) or 1200 + b1.
// The name of an operator of the table, "" for reserved keys.
const char* CFFOperatorName(int AKey);
int CFFOperatorKey(const std::string& AName);

struct TqvCFFDictEntry {
    static constexpr int MaxOperands = 48;
    // Doubles hold every integer operand (up to 32 bits) exactly; offsets must not round.
    std::vector<double> FOperands;
    int FOperatorKey = -1; // -1: not in the operator table

    double GetOperand(size_t Index) const { return Index < FOperands.size() ? FOperands[Index] : 0.0; }
    bool GetOperandAsBoolean(size_t Index) const;
    // The operand as an integer; -1 for values that are not finite or beyond 32 bits.
    int64_t GetOperandAsInt(size_t Index) const;
};

// One parsed DICT.
class TqvCFFData {
public:
    std::vector<TqvCFFDictEntry> FDictEntries;
    // The last entry with that operator, nullptr when none.
    const TqvCFFDictEntry* GetEntry(const std::string& Aname) const;
    const TqvCFFDictEntry* GetEntry(int AValueKey) const;
};

namespace CFFStructure {
QV_DECLARE_EXCEPTION(ExBadReal, EDolvrin, "Invalid real number in font data");
}

class TqvCFFHeaderAndIndexReader {
public:
    static TqvCFFHeader ReadHeader(TqvByteArrayReader& ABytesIP);
    static std::unique_ptr<TqvCFFIndex> ReadIndexData(TqvByteArrayReader& ABytesIP);
    // All of Bytes[APos, APos + ALength) as one DICT (clipped to the data). A real that is not a
    // number raises CFFStructure::ExBadReal.
    static TqvCFFData ReadDictData(const Bytes& AData, uint64_t APos, uint64_t ALength);
    static TqvCFFData ReadDictData(const TqvByteWindow& AData, uint64_t APos, uint64_t ALength);
};

} // namespace qv
