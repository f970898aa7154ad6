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

} // namespace qvtest
