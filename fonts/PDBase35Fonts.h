// Installed outlines for fonts that carry no program of their own. This stands in for the
// system-font mapping: the standard 14 names and their aliases go to the matching URW base 35
// Type 1 fonts, any other name to the closest of them by style (serif, sans or mono; bold;
// italic). The fonts are found on the system by their fixed file names, never bundled.
#pragma once

#include <string>
#include <string_view>

namespace qv {

struct TqvBase35Style {
    // PDF font descriptor flags.
    int Flags = 0;
    bool Bold = false;
    bool Italic = false;
};

// The base 35 font file stem ("NimbusSans-Bold") that stands in for the named font.
std::string Base35FontFor(std::string_view FontName, const TqvBase35Style& Style);

// The installed file of a stem: the OpenType file (its character map answers Unicode values),
// else the Type 1 one; empty when neither is installed. $QV_BASE35_DIR, when set, is searched first.
std::string FindBase35FontFile(std::string_view Stem);

} // namespace qv
