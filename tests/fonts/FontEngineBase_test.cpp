// Outline lists, the binary reader and the small shared routines of the font readers.
#include <gtest/gtest.h>

#include "fonts/BinaryReader.h"
#include "fonts/qvFontEngine.h"
#include "platform/base/ConvertError.h"

using namespace qv;

TEST(GlyphDrawingData, CopiesAreIndependent)
{
    TqvGlyphDrawingData A, B;
    TqvGlyphDrawingInstruction I;
    I.Command = TqvGlyphDrawingCommand::otLineTo;
    I.Arguments[3] = 7;
    EXPECT_EQ(A.Add(I), 0);
    EXPECT_EQ(A.Add(I), 1);
    // Appending a whole list adds its instructions one after another, so an empty list leaves B at
    // zero items.
    B.Add(TqvGlyphDrawingData());
    EXPECT_EQ(B.Count(), 0);
    {
        // Source is destroyed at the closing brace, before B is read. The check on Arguments[3]
        // therefore needs B to hold its own copy of the instruction.
        TqvGlyphDrawingData Source;
        Source.Add(I);
        B.Add(Source);
    }
    ASSERT_EQ(B.Count(), 1);
    EXPECT_EQ(B.GetItem(0).Arguments[3], 7);
    EXPECT_THROW(B.GetItem(1), EListError);
    EXPECT_THROW(B.GetItem(-1), EListError);
}

TEST(FontEngineRoutines, RadixOctalAndLines)
{
    EXPECT_EQ(IntToRadix(255, 16), "FF");
    EXPECT_EQ(IntToRadix(0, 2), "0");
    // A negative value gives "0", just as zero itself does; no sign is written.
    EXPECT_EQ(IntToRadix(-5, 10), "0");
    EXPECT_EQ(IntToRadix(35, 36), "Z");
    // Digits run 0-9 then A-Z, so 35 is the last with a character and 40 falls outside.
    EXPECT_EQ(DigitToChar(40), '?');
    EXPECT_EQ(OctalToInt("17"), 15);
    EXPECT_THROW(OctalToInt("1x"), EConvertError);

    // The text mixes CR LF, a lone CR, LF, an empty line and a last line without terminator.
    // "\ref" is a CR followed by "ef".
    const std::string Text = "ab\r\ncd\ref\n\ngh";
    TMemoryStream S(Bytes(Text.begin(), Text.end()));
    std::vector<std::string> Lines;
    std::string L;
    while (S.GetPosition() < S.GetSize()) {
        ReadStreamLine(S, L);
        Lines.push_back(L);
    }
    EXPECT_EQ(Lines, (std::vector<std::string>{"ab", "cd", "ef", "", "gh"}));

    S.SetPosition(0);
    TqvBinaryReader R(&S);
    Lines.clear();
    while (!ReaderAtEnd(R)) {
        ReadReaderLine(R, L);
        Lines.push_back(L);
    }
    // Unlike ReadStreamLine, this routine keeps the terminator and ends a line at CR alone, so the
    // LF of a CR LF pair comes out as a line of its own.
    EXPECT_EQ(Lines, (std::vector<std::string>{"ab\r", "\n", "cd\r", "ef\n", "\n", "gh"}));
}

TEST(BinaryReader, ValuesEndsAndErrors)
{
    EXPECT_THROW(TqvBinaryReader(nullptr), BinaryReader::EArgumentNilException);
    TMemoryStream S(Bytes{0x01, 0x02, 0x03, 0x04, 0x05, 0x06, 0x07});
    TqvBinaryReader R(&S);
    // Words are read low byte first: 01 02 gives 0x0201.
    EXPECT_EQ(R.ReadWord(), 0x0201);
    EXPECT_EQ(SwapUInt16(0x0201), 0x0102);
    // Rewinding the stream is enough to rewind the reader, which reads from the stream's current
    // position.
    S.SetPosition(0);
    EXPECT_EQ(R.ReadInt16(), 0x0201) << "two bytes, not one";
    EXPECT_EQ(S.GetPosition(), 2);
    EXPECT_EQ(R.ReadCardinal(), 0x06050403u);
    // One byte left: a four-byte read answers 0 and reads nothing; a two-byte read raises.
    EXPECT_EQ(R.ReadCardinal(), 0u);
    EXPECT_EQ(S.GetPosition(), 6);
    EXPECT_THROW(R.ReadSmallInt(), BinaryReader::EReadError);
    // Set explicitly, so the next read does not depend on what the failed one consumed.
    S.SetPosition(6);
    EXPECT_EQ(R.ReadByte(), 7);
    EXPECT_TRUE(R.IsEOF());
    // At the end ReadByte answers 0 without raising, so only IsEOF tells this from a real zero
    // byte.
    EXPECT_EQ(R.ReadByte(), 0);
    EXPECT_THROW(R.ReadBytes(-1), BinaryReader::EArgumentOutOfRangeException);
    EXPECT_EQ(R.ReadBytes(1000).size(), 0u);
    EXPECT_EQ(SwapUInt32(0x01020304u), 0x04030201u);
    EXPECT_EQ(SwapInt16(static_cast<int16_t>(0xFF7F)), 0x7FFF);

    // Seven bits per byte, lowest group first: 0x65 + (0x0E << 7) + (0x26 << 14) = 624485. Then 3
    // is the length of "abc", while the 5 promises more bytes than the single one left.
    TMemoryStream T(Bytes{0xE5, 0x8E, 0x26, 0x03, 'a', 'b', 'c', 0x05, 'x'});
    TqvBinaryReader R2(&T);
    EXPECT_EQ(R2.Read7BitEncodedInt(), 624485);
    EXPECT_EQ(R2.ReadString(), "abc");
    EXPECT_THROW(R2.ReadString(), BinaryReader::EEndOfStream);
    // Five bytes of seven bits already cover 32 bits, so a fifth byte that still has its
    // continuation bit set is refused.
    TMemoryStream U(Bytes{0x80, 0x80, 0x80, 0x80, 0x80, 0x01});
    TqvBinaryReader R3(&U);
    EXPECT_THROW(R3.Read7BitEncodedInt(), BinaryReader::EInvalid7BitEncoding);
}
