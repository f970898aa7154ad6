// Basic type mapping of the toolkit (see docs/conventions.md).
#pragma once

#include <cstdint>
#include <string>
#include <vector>

namespace qv {

// Raw byte data handed between subsystems.
using Bytes = std::vector<uint8_t>;
// 8-bit PDF bytes (names, strings, keywords).
using AnsiString = std::string;
// Text: UTF-16 code units.
using WideString = std::u16string;

} // namespace qv
