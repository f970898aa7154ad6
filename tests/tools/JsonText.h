// The JSON string literal of a text, shared by the command-line drivers so that every one of them
// escapes the same characters: every C0 and C1 control, DEL, U+2028 and U+2029 come out as
// \uXXXX, so a result line never holds a character that a line-splitting reader breaks on. The
// text is meant to be UTF-8; a byte that begins no well-formed UTF-8 sequence (raw bytes of a
// name, a file name or a message) comes out as \u00XX, the character of that value, so the line
// stays UTF-8 that a strict reader takes.
#pragma once

#include <cmath>
#include <cstdint>
#include <cstdio>
#include <string>

#include "platform/base/AnsiCodePage.h"

namespace qvtool {

using qv::Utf8SequenceAt;

// A number as "%.<Digits>g" writes it; whole numbers short of the exponent form (most page boxes)
// are written directly, which costs a fraction of the formatting.
inline std::string JsonNumber(double V, int Digits)
{
    double limit = 1;
    for (int i = 1; i < Digits && i < 16; ++i)
        limit *= 10;
    if (V == std::trunc(V) && std::fabs(V) < limit && !(V == 0 && std::signbit(V)))
        return std::to_string(static_cast<int64_t>(V));
    char buf[40];
    std::snprintf(buf, sizeof buf, "%.*g", Digits, V);
    return buf;
}

inline std::string JsonText(const std::string& S)
{
    std::string out = "\"";
    auto escape = [&out](uint32_t Code) {
        char buf[8];
        std::snprintf(buf, sizeof buf, "\\u%04x", static_cast<unsigned>(Code));
        out += buf;
    };
    for (size_t i = 0; i < S.size(); ++i) {
        const unsigned char c = static_cast<unsigned char>(S[i]);
        switch (c) {
        case '"': out += "\\\""; break;
        case '\\': out += "\\\\"; break;
        case '\n': out += "\\n"; break;
        case '\r': out += "\\r"; break;
        case '\t': out += "\\t"; break;
        default:
            if (c < 0x20 || c == 0x7F) {
                escape(c);
            } else if (c < 0x80) {
                out.push_back(static_cast<char>(c));
            } else {
                uint32_t code = 0;
                const size_t n = Utf8SequenceAt(S, i, code);
                if (n == 0) {
                    escape(c);
                } else if (code <= 0x9F || code == 0x2028 || code == 0x2029) {
                    // C1 controls (U+0085 among them), LINE and PARAGRAPH SEPARATOR end lines in
                    // some readers.
                    escape(code);
                    i += n - 1;
                } else {
                    out.append(S, i, n);
                    i += n - 1;
                }
            }
        }
    }
    return out + "\"";
}

// Ends a driver's result line (Line holds its opening fields): "ok", the error when it failed,
// then Fields; prints it and answers the exit code for it.
inline int PrintResultLine(std::string Line, bool Ok, const std::string& Error, const std::string& Fields)
{
    Line += std::string(",\"ok\":") + (Ok ? "true" : "false");
    if (!Ok)
        Line += ",\"error\":" + JsonText(Error);
    Line += Fields + "}\n";
    std::fputs(Line.c_str(), stdout);
    std::fflush(stdout);
    return Ok ? 0 : 1;
}

} // namespace qvtool
