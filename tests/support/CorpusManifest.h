// The corpus files listed in MANIFEST.tsv with their user passwords, for programs that link the
// library alone (benchmarks). Header only.
#pragma once

#include <fstream>
#include <sstream>
#include <string>
#include <vector>

namespace qvtest {

struct CorpusEntry {
    std::string Path;       // full path
    std::string Password;   // user password, empty when none is needed
};

inline std::vector<CorpusEntry> ReadCorpusManifest(const std::string& Dir)
{
    std::vector<CorpusEntry> out;
    std::ifstream manifest(Dir + "/MANIFEST.tsv");
    std::string line;
    std::getline(manifest, line);
    while (std::getline(manifest, line)) {
        std::vector<std::string> cells;
        std::stringstream ss(line);
        std::string cell;
        while (std::getline(ss, cell, '\t'))
            cells.push_back(cell);
        if (cells.empty())
            continue;
        out.push_back({Dir + "/" + cells[0], cells.size() > 6 ? cells[6] : ""});
    }
    return out;
}

} // namespace qvtest
