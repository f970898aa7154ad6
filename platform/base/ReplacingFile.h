// A file written beside its target and renamed over it once complete, so that a failed or
// interrupted write never leaves the target half written. Dropped before Commit, the partial
// file is removed and the target stays as it was.
#pragma once

#include <memory>
#include <string>

#include "platform/base/RtlStreams.h"

namespace qv {

class TReplacingFile {
public:
    // Creates the temporary file in the target's folder; EFOpenError with the system's message
    // when it cannot be made.
    explicit TReplacingFile(const std::string& Target);
    TReplacingFile(TReplacingFile&& Other) noexcept;
    TReplacingFile& operator=(TReplacingFile&&) = delete;
    ~TReplacingFile();

    TStream& Stream() { return *FStream; }
    // Flushes the data to disk and renames the file over the target (EFOpenError on failure;
    // the target is then unchanged).
    void Commit();

private:
    std::string FTarget;
    std::string FTemp;
    int FHandle = -1;
    std::unique_ptr<TFileStream> FStream;
};

} // namespace qv
