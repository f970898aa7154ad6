#include "platform/base/RtlStreams.h"

#include <algorithm>
#include <cerrno>
#include <climits>
#include <cstring>
#include <fcntl.h>
#include <sys/mman.h>
#include <sys/stat.h>
#include <unistd.h>

namespace qv {

namespace {

// The position a seek lands on: never below 0, saturating instead of overflowing.
int64_t SeekTarget(int64_t Position, int64_t Offset, TSeekOrigin Origin, int64_t Size)
{
    int64_t base = Origin == TSeekOrigin::soBeginning ? 0 : Origin == TSeekOrigin::soCurrent ? Position : Size;
    int64_t target;
    if (__builtin_add_overflow(base, Offset, &target))
        target = Offset > 0 ? INT64_MAX : 0;
    return target < 0 ? 0 : target;
}

} // namespace

int64_t TStream::CopyFrom(TStream& Source, int64_t Count)
{
    if (Count <= 0) {
        Source.SetPosition(0);
        Count = Source.GetSize();
    }
    std::vector<uint8_t> buffer(static_cast<size_t>(std::min<int64_t>(Count, 1 << 20)));
    int64_t copied = 0;
    while (copied < Count) {
        int64_t want = std::min<int64_t>(Count - copied, static_cast<int64_t>(buffer.size()));
        int64_t got = Source.Read(buffer.data(), want);
        if (got <= 0)
            break;
        int64_t put = Write(buffer.data(), got);
        copied += put;
        if (put != got)
            break;
    }
    return copied;
}

int64_t TMemoryStream::Read(void* Buffer, int64_t Count)
{
    if (Count <= 0 || FPosition < 0 || FPosition >= GetSize())
        return 0;
    int64_t n = std::min<int64_t>(Count, GetSize() - FPosition);
    std::memcpy(Buffer, FData.data() + FPosition, static_cast<size_t>(n));
    FPosition += n;
    return n;
}

int64_t TMemoryStream::Write(const void* Buffer, int64_t Count)
{
    if (Count <= 0 || FPosition < 0 || FPosition > INT64_MAX - Count)
        return 0;
    int64_t end = FPosition + Count;
    const auto* bytes = static_cast<const uint8_t*>(Buffer);
    // Appended past the end without first filling the new room with zeros.
    if (FPosition == GetSize()) {
        FData.insert(FData.end(), bytes, bytes + Count);
        FPosition = end;
        return Count;
    }
    if (end > GetSize())
        FData.resize(static_cast<size_t>(end));
    std::memcpy(FData.data() + FPosition, Buffer, static_cast<size_t>(Count));
    FPosition = end;
    return Count;
}

int64_t TMemoryStream::Seek(int64_t Offset, TSeekOrigin Origin)
{
    FPosition = SeekTarget(FPosition, Offset, Origin, GetSize());
    return FPosition;
}

void TMemoryStream::SetSize(int64_t NewSize)
{
    FData.resize(static_cast<size_t>(std::max<int64_t>(NewSize, 0)));
    if (FPosition > GetSize())
        FPosition = GetSize();
}

void TMemoryStream::LoadFromFile(const std::string& FileName)
{
    TFileStream f(FileName, TFileMode::fmOpenRead);
    LoadFromStream(f);
}

namespace {

// Room this large is asked to be backed by huge pages where the system offers them (before it is
// first written): a big file read into memory otherwise costs one page fault per 4 KiB.
constexpr size_t kHugePageRoom = size_t(2) << 20;

void AdviseHugePages(std::vector<uint8_t>& AData)
{
    if (AData.capacity() < 2 * kHugePageRoom)
        return;
    const long page = sysconf(_SC_PAGESIZE);
    if (page <= 0)
        return;
    const auto mask = static_cast<uintptr_t>(page) - 1;
    const auto begin = (reinterpret_cast<uintptr_t>(AData.data()) + mask) & ~mask;
    const auto end = (reinterpret_cast<uintptr_t>(AData.data()) + AData.capacity()) & ~mask;
    if (end > begin)
        madvise(reinterpret_cast<void*>(begin), end - begin, MADV_HUGEPAGE); // a hint: failure is harmless
}

} // namespace

void TMemoryStream::LoadFromStream(TStream& Source)
{
    Source.SetPosition(0);
    const int64_t size = std::max<int64_t>(Source.GetSize(), 0);
    if (FData.empty() && static_cast<size_t>(size) >= 2 * kHugePageRoom) {
        FData.reserve(static_cast<size_t>(size));
        AdviseHugePages(FData);
    }
    FData.resize(static_cast<size_t>(size));
    int64_t got = 0;
    while (got < size) {
        const int64_t n = Source.Read(FData.data() + got, size - got);
        if (n <= 0)
            break;
        got += n;
    }
    FData.resize(static_cast<size_t>(got));
    FPosition = 0;
}

void TMemoryStream::SaveToFile(const std::string& FileName)
{
    TFileStream f(FileName, TFileMode::fmCreate);
    if (!FData.empty())
        f.Write(FData.data(), GetSize());
}

TFileStream::TFileStream(const std::string& FileName, TFileMode Mode) : FFileName(FileName)
{
    int flags = O_RDONLY;
    if (Mode == TFileMode::fmOpenReadWrite)
        flags = O_RDWR;
    else if (Mode == TFileMode::fmCreate)
        flags = O_RDWR | O_CREAT | O_TRUNC;
    FHandle = ::open(FileName.c_str(), flags | O_CLOEXEC, 0644);
    if (FHandle < 0) {
        const int code = errno;
        throw EFOpenError("Cannot open file \"" + FileName + "\". " + std::strerror(code), code);
    }
    FReadAhead = Mode == TFileMode::fmOpenRead;
    FWatched = FReadAhead && StateOf(FHandle, FOpened);
}

TFileStream::~TFileStream()
{
    if (FHandle >= 0)
        ::close(FHandle);
}

bool TFileStream::StateOf(int Handle, TFileState& State)
{
    struct stat st {};
    if (::fstat(Handle, &st) != 0)
        return false;
    State.Device = static_cast<uint64_t>(st.st_dev);
    State.Inode = static_cast<uint64_t>(st.st_ino);
    State.Size = static_cast<int64_t>(st.st_size);
    State.Seconds = static_cast<int64_t>(st.st_mtim.tv_sec);
    State.Nanoseconds = static_cast<int64_t>(st.st_mtim.tv_nsec);
    State.ChangeSeconds = static_cast<int64_t>(st.st_ctim.tv_sec);
    State.ChangeNanoseconds = static_cast<int64_t>(st.st_ctim.tv_nsec);
    return true;
}

namespace {

constexpr uint64_t RotateLeft(uint64_t X, int R)
{
    return (X << R) | (X >> (64 - R));
}

// A fingerprint of bytes read, to tell them from others (not from an adversary's): four
// independent lanes of eight-byte words keep pace with the reads.
uint64_t ReadBytesHash(const uint8_t* Data, int64_t Count)
{
    constexpr uint64_t k1 = 0x9E3779B185EBCA87ull, k2 = 0xC2B2AE3D27D4EB4Full;
    uint64_t lanes[4] = {k1, k2, ~k1, ~k2};
    const auto n = static_cast<size_t>(Count);
    size_t i = 0;
    for (; i + 32 <= n; i += 32)
        for (int j = 0; j < 4; ++j) {
            uint64_t word;
            std::memcpy(&word, Data + i + 8 * j, 8);
            lanes[j] = RotateLeft(lanes[j] + word * k2, 31) * k1;
        }
    uint64_t h = n * k1 ^ RotateLeft(lanes[0], 1) ^ RotateLeft(lanes[1], 7) ^ RotateLeft(lanes[2], 12) ^ RotateLeft(lanes[3], 18);
    for (; i < n; ++i)
        h = (h ^ Data[i]) * k1;
    h ^= h >> 33;
    h *= k2;
    return h ^ (h >> 29);
}

// Reads Count bytes at Pos whatever the interruptions; answers the number read.
int64_t PreadFully(int Handle, uint8_t* Buffer, int64_t Count, int64_t Pos)
{
    int64_t total = 0;
    while (total < Count) {
        const ssize_t n = ::pread(Handle, Buffer + total, static_cast<size_t>(Count - total), Pos + total);
        if (n < 0 && errno == EINTR)
            continue;
        if (n <= 0)
            break;
        total += n;
    }
    return total;
}

} // namespace

bool TFileStream::SameBytesAsRead(int Handle)
{
    std::vector<uint8_t> bytes;
    for (const auto& [pos, read] : FReads) {
        bytes.resize(static_cast<size_t>(read.Count));
        if (PreadFully(Handle, bytes.data(), read.Count, pos) != read.Count || ReadBytesHash(bytes.data(), read.Count) != read.Hash)
            return false;
    }
    return true;
}

bool TFileStream::Unchanged(int Handle, const TFileState& Now)
{
    if (Now == FOpened)
        return true;
    TFileState stamped = Now;
    stamped.ChangeSeconds = FOpened.ChangeSeconds;
    stamped.ChangeNanoseconds = FOpened.ChangeNanoseconds;
    if (!(stamped == FOpened) || !SameBytesAsRead(Handle))
        return false;
    // Renamed, linked, its mode or owner changed: the same bytes still.
    FOpened = Now;
    return true;
}

void TFileStream::MarkChanged()
{
    FChanged = true;
    FBlock.reset();
    FBlockCount = 0;
    FReads.clear();
}

bool TFileStream::Reopen()
{
    const int handle = ::open(FFileName.c_str(), O_RDONLY | O_CLOEXEC);
    TFileState now;
    if (handle >= 0 && StateOf(handle, now) && Unchanged(handle, now)) {
        FHandle = handle;
        return true;
    }
    if (handle >= 0)
        ::close(handle);
    MarkChanged();
    return false;
}

void TFileStream::ReleaseHandle()
{
    if (!FWatched || FHandle < 0)
        return;
    // A change made while the handle was open is found now; later ones when it opens again.
    Verify();
    ::close(FHandle);
    FHandle = -1;
    FBlock.reset();
    FBlockCount = 0;
}

bool TFileStream::Verify()
{
    if (!FWatched || FChanged)
        return !FChanged;
    TFileState now;
    bool same = false;
    if (FHandle >= 0) {
        same = StateOf(FHandle, now) && Unchanged(FHandle, now);
    } else {
        // Looked at through the name, as the next read would open it.
        const int handle = ::open(FFileName.c_str(), O_RDONLY | O_CLOEXEC);
        same = handle >= 0 && StateOf(handle, now) && Unchanged(handle, now);
        if (handle >= 0)
            ::close(handle);
    }
    if (!same)
        MarkChanged();
    return !FChanged;
}

int64_t TFileStream::ReadAt(uint8_t* Buffer, int64_t Count, int64_t Pos)
{
    if (FWatched && (FChanged || (FHandle < 0 && !Reopen())))
        return 0;
    const int64_t total = PreadFully(FHandle, Buffer, Count, Pos);
    if (!FWatched)
        return total;
    // Bytes short of the size the file had, or a size or time that moved since: what was read may
    // be another content than the one read so far.
    TFileState now;
    if ((total < Count && Pos + total < FOpened.Size) || !StateOf(FHandle, now) || !Unchanged(FHandle, now)) {
        MarkChanged();
        return 0;
    }
    if (total > 0)
        FReads[Pos] = TRead{total, ReadBytesHash(Buffer, total)};
    return total;
}

int64_t TFileStream::Read(void* Buffer, int64_t Count)
{
    if (Count <= 0)
        return 0;
    auto* out = static_cast<uint8_t*>(Buffer);
    if (!FReadAhead || Count >= kReadAhead) {
        const int64_t n = ReadAt(out, Count, FPosition);
        FPosition += n;
        return n;
    }
    int64_t total = 0;
    while (Count > 0) {
        if (FPosition < FBlockPos || FPosition >= FBlockPos + FBlockCount) {
            if (!FBlock)
                FBlock = std::make_unique<uint8_t[]>(static_cast<size_t>(kReadAhead));
            FBlockPos = FPosition - FPosition % kReadAhead;
            FBlockCount = std::max<int64_t>(ReadAt(FBlock.get(), kReadAhead, FBlockPos), 0);
            if (FPosition >= FBlockPos + FBlockCount)
                break;
        }
        const int64_t n = std::min(Count, FBlockPos + FBlockCount - FPosition);
        std::memcpy(out + total, FBlock.get() + (FPosition - FBlockPos), static_cast<size_t>(n));
        total += n;
        Count -= n;
        FPosition += n;
    }
    return total;
}

int64_t TFileStream::Write(const void* Buffer, int64_t Count)
{
    FBlockCount = 0;
    int64_t total = 0;
    const auto* in = static_cast<const uint8_t*>(Buffer);
    while (Count > 0) {
        ssize_t n = ::pwrite(FHandle, in + total, static_cast<size_t>(Count), FPosition);
        if (n < 0 && errno == EINTR)
            continue;
        if (n <= 0)
            break;
        total += n;
        Count -= n;
        FPosition += n;
    }
    return total;
}

int64_t TFileStream::Seek(int64_t Offset, TSeekOrigin Origin)
{
    // Only a seek from the end asks the system for the size.
    FPosition = SeekTarget(FPosition, Offset, Origin, Origin == TSeekOrigin::soEnd ? GetSize() : 0);
    return FPosition;
}

int64_t TFileStream::GetSize()
{
    if (FWatched)
        return FOpened.Size;
    struct stat st {};
    if (::fstat(FHandle, &st) != 0)
        return 0;
    return static_cast<int64_t>(st.st_size);
}

void TFileStream::SetSize(int64_t NewSize)
{
    FBlockCount = 0;
    if (::ftruncate(FHandle, std::max<int64_t>(NewSize, 0)) != 0)
        return;
}

bool FileExists(const std::string& FileName)
{
    struct stat st {};
    return ::stat(FileName.c_str(), &st) == 0 && S_ISREG(st.st_mode);
}

} // namespace qv
