// Test helpers of the security handler: hex text, and a small reader of PDF object syntax used to
// take encryption parameters and raw strings from files and from qpdf's output.
#pragma once

#include <string>
#include <utility>
#include <vector>

#include "core/qvTypes.h"

namespace qvtest {

std::string ToHex(const qv::Bytes& Data);
// Hex digits to bytes; anything else is skipped.
qv::Bytes FromHex(const std::string& Hex);

struct PdfValue {
    enum Kind { Null, Bool, Number, Name, String, Array, Dict, Ref, Keyword };
    Kind kind = Null;
    double number = 0;
    bool boolean = false;
    std::string text;  // name without the slash, string bytes, or keyword
    bool hexString = false;
    int objNum = 0;
    int gen = 0;
    std::vector<PdfValue> items;
    // Dictionary entries in file order: keys[i] names values[i].
    std::vector<std::string> keys;
    std::vector<PdfValue> values;

    const PdfValue* Get(const std::string& Key) const;
};

// Reads one object of Text starting at Pos and moves Pos past it; false at the end or on a
// delimiter that closes nothing.
bool ParsePdfValue(const std::string& Text, size_t& Pos, PdfValue& Out);

} // namespace qvtest
