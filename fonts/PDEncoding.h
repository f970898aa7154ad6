// The built-in single-byte encodings: 256 glyph names each, "" where a code has no glyph.
#pragma once

#include <array>
#include <string_view>

#include "core/qvTypes.h"

namespace qv {

// A compiled-in encoding table; entries are never null.
using TqvEncodingTable = std::array<const char*, 256>;
// A font's working encoding (a copy of a table, changed by /Differences).
using TqvEncodingArray = std::array<AnsiString, 256>;

extern const TqvEncodingTable MacRomanEncoding;     // with "UL" at 127
extern const TqvEncodingTable MacExpertEncoding;
extern const TqvEncodingTable WinAnsiEncoding;      // 127, 129, 141, 143, 144, 157 "bullet"; 160 "space"; 173 "hyphen"
extern const TqvEncodingTable StandardEncoding;
extern const TqvEncodingTable ExpertEncoding;       // the CFF Expert encoding
extern const TqvEncodingTable SymbolEncoding;       // the Symbol font's own
extern const TqvEncodingTable ZapfDingbatsEncoding; // the ZapfDingbats font's own, 128..141 unnamed

// The encoding names fonts carry.
inline constexpr std::array<std::string_view, 6> EncodingNames = {
    "StandardEncoding", "MacRomanEncoding", "WinAnsiEncoding",
    "PDFDocEncoding",   "MacExpertEncoding", "CustomEncoding"};

TqvEncodingArray MakeEncodingArray(const TqvEncodingTable& Table);

class TqvPDBaseObject;
// Writes the glyph names of a /Differences array into Names: an integer sets the running code,
// each name takes it (codes outside 0..255 store nothing). Anything but an array changes nothing.
void ApplyDifferences(TqvPDBaseObject* Differences, TqvEncodingArray& Names);

} // namespace qv
