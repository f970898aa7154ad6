// The JSON string literal of a UTF-8 text, shared by the command-line drivers so that every one
// of them escapes the same characters: every C0 and C1 control, DEL, U+2028 and U+2029 come out as
// \uXXXX, so a result line never holds a character that a line-splitting reader breaks on.
#pragma once

#include <cstdio>
#include <string>

namespace qvtool {

inline std::string JsonText(const std::string& S)
{
    std::string out = "\"";
    for (size_t i = 0; i < S.size(); ++i) {
        const unsigned char c = static_cast<unsigned char>(S[i]);
        switch (c) {
        case '"': out += "\\\""; break;
        case '\\': out += "\\\\"; break;
        case '\n': out += "\\n"; break;
        case '\r': out += "\\r"; break;
        case '\t': out += "\\t"; break;
        default:
            // U+2028 and U+2029 (E2 80 A8/A9) end lines in some readers.
            if (c == 0xE2 && i + 2 < S.size() && static_cast<unsigned char>(S[i + 1]) == 0x80 &&
                (static_cast<unsigned char>(S[i + 2]) == 0xA8 || static_cast<unsigned char>(S[i + 2]) == 0xA9)) {
                out += static_cast<unsigned char>(S[i + 2]) == 0xA8 ? "\\u2028" : "\\u2029";
                i += 2;
            } else if (c == 0xC2 && i + 1 < S.size() && static_cast<unsigned char>(S[i + 1]) >= 0x80 &&
                       static_cast<unsigned char>(S[i + 1]) <= 0x9F) {
                // C1 controls (U+0080-U+009F; U+0085 ends lines in some readers).
                char buf[8];
                std::snprintf(buf, sizeof buf, "\\u%04x", static_cast<unsigned char>(S[i + 1]));
                out += buf;
                ++i;
            } else if (c < 0x20 || c == 0x7F) {
                char buf[8];
                std::snprintf(buf, sizeof buf, "\\u%04x", c);
                out += buf;
            } else {
                out.push_back(static_cast<char>(c));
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
