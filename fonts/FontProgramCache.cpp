/*
 * Shares decoded font programs between fonts. A lookup goes by object number, generation and
 * address; a miss reads the stream, puts the program at the front of a list, and trimming drops
 * entries from the back. A program builds its handler on first request, holds codes that callers
 * work out, and hands out streams that co-own it. Process-wide atomic counters record this work.
 */
#include "fonts/FontProgramCache.h"

#include <algorithm>
#include <atomic>
#include <cstring>

#include "core/PDBaseObject.h"
#include "fonts/PDFont.h"
#include "fonts/qvFontEngine.h"

namespace qv {

namespace {

std::atomic<uint64_t> gProgramsRead{0};
std::atomic<uint64_t> gHandlersMade{0};
std::atomic<uint64_t> gCodesRead{0};

// Reads a program's bytes without copying them; writing is refused.
class TProgramStream : public TStream {
public:
    explicit TProgramStream(std::shared_ptr<const TqvFontProgram> Program) : FProgram(std::move(Program)) {}

    int64_t Read(void* Buffer, int64_t Count) override
    {
        const int64_t size = static_cast<int64_t>(FProgram->GetSize());
        // FPosition stays within 0 to size, so the remainder is not negative: with 50 bytes,
        // position 40 and Count 100, 10 are read. A negative Count reads 0.
        const int64_t n = std::clamp<int64_t>(std::min(Count, size - FPosition), 0, size);
        if (n > 0)
            std::memcpy(Buffer, FProgram->GetMemory() + FPosition, static_cast<size_t>(n));
        FPosition += n;
        return n;
    }
    int64_t Write(const void*, int64_t) override { return 0; }
    int64_t Seek(int64_t Offset, TSeekOrigin Origin) override
    {
        const int64_t size = static_cast<int64_t>(FProgram->GetSize());
        const int64_t base = Origin == TSeekOrigin::soBeginning ? 0
                             : Origin == TSeekOrigin::soCurrent ? FPosition
                                                                : size;
        FPosition = std::clamp<int64_t>(base + Offset, 0, size);
        return FPosition;
    }
    int64_t GetSize() override { return static_cast<int64_t>(FProgram->GetSize()); }
    void SetSize(int64_t) override {}

private:
    std::shared_ptr<const TqvFontProgram> FProgram;
    int64_t FPosition = 0;
};

} // namespace

// The size is taken from FData, as Data is already moved from; this relies on FData being declared
// before FSize.
TqvFontProgram::TqvFontProgram(Bytes Data, bool ARefused)
    : FData(std::move(Data)), FSize(FData.Data().size()), FRefused(ARefused)
{
    gProgramsRead.fetch_add(1, std::memory_order_relaxed);
}

TqvFontProgram::~TqvFontProgram() = default;

TqvBaseFontHandler* TqvFontProgram::GetHandler()
{
    // Set before probing, so a program that no reader takes is not probed again; gHandlersMade
    // counts that attempt too.
    if (!FProbed) {
        FProbed = true;
        gHandlersMade.fetch_add(1, std::memory_order_relaxed);
        FHandler = TqvFontEngine::MakeHandler(&FData);
        FData.SetPosition(0);
    }
    return FHandler.get();
}

std::unique_ptr<TStream> TqvFontProgram::NewStream()
{
    // Works only on a program owned by a shared_ptr; otherwise shared_from_this throws.
    return std::make_unique<TProgramStream>(shared_from_this());
}

const TqvProgramCodes* TqvFontProgram::GetSimpleFontCodes(bool AType1) const
{
    return FCodes[AType1 ? 0 : 1].get();
}

void TqvFontProgram::SetSimpleFontCodes(bool AType1, TqvProgramCodes ACodes)
{
    gCodesRead.fetch_add(1, std::memory_order_relaxed);
    // Setting the same kind again destroys the earlier codes, and pointers to them go stale.
    FCodes[AType1 ? 0 : 1] = std::make_unique<TqvProgramCodes>(std::move(ACodes));
}

uint64_t TqvFontProgram::GetProgramsRead()
{
    return gProgramsRead.load(std::memory_order_relaxed);
}

uint64_t TqvFontProgram::GetCodesRead()
{
    return gCodesRead.load(std::memory_order_relaxed);
}

uint64_t TqvFontProgram::GetHandlersMade()
{
    return gHandlersMade.load(std::memory_order_relaxed);
}

std::shared_ptr<TqvFontProgram> TqvFontProgramCache::Program(TqvPDBaseObject* AFile, uint64_t AMax)
{
    if (!AFile || !AFile->IsStream())
        return nullptr;
    const uint32_t number = AFile->GetObjNumber(), generation = AFile->GetGenNumber();
    const bool keep = !AFile->IsDirect() && !AFile->GetIsChanged();
    for (auto it = FEntries.begin(); it != FEntries.end(); ++it) {
        if (it->Number != number || it->Generation != generation)
            continue;
        if (keep && it->Source == AFile) {
            // Splicing relinks the node without copying, so the iterator still refers to the entry
            // on the next line.
            FEntries.splice(FEntries.begin(), FEntries, it);
            return it->Program;
        }
        // The number names another object now, or one changed since it was read.
        FBytes -= it->Program->GetSize();
        FEntries.erase(it);
        break;
    }
    std::shared_ptr<TqvFontProgram> program = ReadFontProgram(AFile, AMax);
    if (!keep)
        return program;
    FEntries.push_front(TEntry{number, generation, AFile, program});
    FBytes += program->GetSize();
    Trim();
    return program;
}

void TqvFontProgramCache::Trim()
{
    // A 30 MB program stays while it is alone; when a 1 MB one arrives, 31 exceeds 24 and the
    // larger, now last, goes. Refused programs add no bytes, so only the count limits them.
    while (FEntries.size() > 1 && (FEntries.size() > kMaxPrograms || FBytes > kMaxBytes)) {
        FBytes -= FEntries.back().Program->GetSize();
        FEntries.pop_back();
    }
}

void TqvFontProgramCache::Clear()
{
    FEntries.clear();
    // Must be reset with the list, or Trim would evict for bytes no longer kept.
    FBytes = 0;
}

} // namespace qv
