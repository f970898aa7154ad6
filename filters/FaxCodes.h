// The ITU-T T.4/T.6 code tables (run-length codes and two-dimensional mode codes), shared by the
// fax decoders and encoders. Everything here is read-only data computed at compile time.
#pragma once

#include <array>
#include <cstdint>

namespace qv {

// One published code: Code holds Bits bits, right-aligned, first bit most significant.
struct TqvFaxCode {
    uint16_t Code;
    uint8_t Bits;
    int16_t Value;
};

// Two-dimensional coding modes, in the order of FaxModeCodes.
enum TqvFaxMode : int16_t {
    fmPass, fmHorizontal, fmV0, fmVR1, fmVR2, fmVR3, fmVL1, fmVL2, fmVL3, fmExtension
};

// One entry of a decoding table indexed by the next N bits: Bits = 0 means no code starts so.
struct TqvFaxLookup {
    int16_t Value;
    uint8_t Bits;
};

constexpr int FaxEOLCode = 1; // 000000000001
constexpr int FaxEOLBits = 12;

// Run lengths 0..63 (terminating codes).
extern const std::array<TqvFaxCode, 64> FaxWhiteTerminating;
extern const std::array<TqvFaxCode, 64> FaxBlackTerminating;
// Run lengths 64, 128, ... 1728 (make-up codes of each colour).
extern const std::array<TqvFaxCode, 27> FaxWhiteMakeUp;
extern const std::array<TqvFaxCode, 27> FaxBlackMakeUp;
// Run lengths 1792, 1856, ... 2560, the same for both colours.
extern const std::array<TqvFaxCode, 13> FaxExtendedMakeUp;
// Indexed by TqvFaxMode. The extension code is its 7-bit prefix 0000001.
extern const std::array<TqvFaxCode, 10> FaxModeCodes;

// Decoding tables: index by the next 12 (white), 13 (black) or 7 (mode) bits; the value is the
// run length or the TqvFaxMode.
constexpr int FaxWhiteLookupBits = 12;
constexpr int FaxBlackLookupBits = 13;
constexpr int FaxModeLookupBits = 7;
extern const std::array<TqvFaxLookup, 1 << FaxWhiteLookupBits> FaxWhiteLookup;
extern const std::array<TqvFaxLookup, 1 << FaxBlackLookupBits> FaxBlackLookup;
extern const std::array<TqvFaxLookup, 1 << FaxModeLookupBits> FaxModeLookup;

// The codes of a run of the given colour: make-up codes for the part above 63 (2560 at a time
// while more than 2560 remain), then the terminating code. Answers how many codes were stored.
int FaxRunCodes(bool Black, int Run, TqvFaxCode* Codes, int MaxCodes);

// Sets the pixels From..To-1 of a packed row (most significant bit first) to 1.
void FaxFillRun(uint8_t* Row, int From, int To);

} // namespace qv
