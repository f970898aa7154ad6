// The page cache's index file: whatever it holds, the entries after the version line must be
// plain decimal hashes, since each names a folder that eviction deletes.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string>

#include "viewer/qvPDFCacheManager.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* Data, size_t Size)
{
    const auto index = qv::TqvPDFCacheManager::ParseIndex(Data, Size);
    for (size_t i = 1; i < index.size(); ++i) {
        const std::string& line = index[i];
        if (line.empty() || line.size() > 10 || line.find_first_not_of("0123456789") != std::string::npos ||
            (line.size() > 1 && line[0] == '0') || std::stoull(line) > UINT32_MAX)
            std::abort();
    }
    return 0;
}
