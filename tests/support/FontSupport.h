// Test helpers for the font data: the embedded CMaps of the corpus as qpdf decodes them, and the
// folder of predefined CMap files on this machine.
#pragma once

#include <string>
#include <vector>

#include "core/qvTypes.h"

namespace qvtest {

struct CorpusCMap {
    std::string pdf;   // path of the PDF
    std::string key;   // "obj:N G R"
    std::string role;  // "ToUnicode" or "Encoding"
    qv::Bytes data;    // decoded stream bytes
};

// Every stream referenced as /ToUnicode, or as /Encoding of a Type0 font, in the corpus files
// that open without a password: one qpdf --json per file and one qpdf --show-object per stream,
// all in parallel batches, written under Dir.
std::vector<CorpusCMap> ExtractCorpusCMaps(const std::string& Dir);

// Folder of predefined CMap files: $QV_CMAP_DIR, else /usr/share/poppler/cMap (Debian's
// poppler-data, one subfolder per character collection); empty when neither exists.
std::string PredefinedCMapDir();
// Path of a predefined CMap by name, searched in the folder and its subfolders; empty if absent.
std::string FindPredefinedCMap(const std::string& Name);

// An installed Type 1 program whose own encoding is not the standard one (a = alpha, ...).
inline const char* const kSymbolType1 = "/usr/share/fonts/type1/urw-base35/StandardSymbolsPS.t1";
// A .t1 program as a font file stream object: its clear text, encrypted part and trailer of zeros
// measured in /Length1, /Length2 and /Length3 (a program without "eexec" is all clear text).
std::string Type1FontStream(const std::string& Program);

} // namespace qvtest
