#include <gtest/gtest.h>

#include <algorithm>
#include <fcntl.h>
#include <functional>
#include <sys/stat.h>
#include <unistd.h>

#include "core/EmbededStream.h"
#include "core/FileStream.h"
#include "core/MemoryStream.h"
#include "support/TestSupport.h"

using namespace qv;

namespace {

std::string SomeCorpusPdf()
{
    return qvtest::CorpusFile("files/sample-libreoffice-form.pdf");
}

Bytes Drain(TqvStream& s)
{
    Bytes out;
    for (int c = s.GetChar(); c >= 0; c = s.GetChar())
        out.push_back(static_cast<uint8_t>(c));
    return out;
}

TMemoryStream* MemOf(const std::string& text)
{
    return new TMemoryStream(std::vector<uint8_t>(text.begin(), text.end()));
}

} // namespace

// Windows over a file and over the same bytes in memory read what a direct read gives,
// across the 256-byte buffer boundary and at odd window ends.
TEST(Streams, WindowsReadTheSameBytesAsADirectRead)
{
    QV_REQUIRE_CORPUS();
    std::string path = SomeCorpusPdf();
    Bytes all = qvtest::ReadFileBytes(path);
    ASSERT_GT(all.size(), 2000u);

    TFileStream file(path, TFileMode::fmOpenRead);
    TMemoryStream* mem = new TMemoryStream(all);
    TqvFileStream fileRoot(&file, 0, 0, false);
    TqvMemoryStream memRoot(mem, 0, 0, false, true);
    EXPECT_EQ(Drain(fileRoot), all);
    EXPECT_EQ(Drain(memRoot), all);
    EXPECT_EQ(fileRoot.GetSize(), all.size());

    struct Window { uint64_t start, length; };
    for (Window w : {Window{0, 0}, Window{0, 1}, Window{1, 255}, Window{200, 56}, Window{200, 57}, Window{255, 258},
                     Window{256, 256}, Window{1000, 777}, Window{all.size() - 10, 10}, Window{all.size() - 10, 100}}) {
        Bytes expected(all.begin() + static_cast<long>(w.start),
                       all.begin() + static_cast<long>(std::min<uint64_t>(w.start + w.length, all.size())));
        for (TqvBaseStream* root : {static_cast<TqvBaseStream*>(&fileRoot), static_cast<TqvBaseStream*>(&memRoot)}) {
            std::unique_ptr<TqvStream> sub(root->MakeSubStream(static_cast<int64_t>(w.start),
                                                               static_cast<int64_t>(w.length), true));
            EXPECT_EQ(sub->GetPosition(), static_cast<int64_t>(w.start));
            EXPECT_EQ(Drain(*sub), expected) << "window " << w.start << "+" << w.length;
            EXPECT_EQ(sub->LookChar(), -1);
            EXPECT_EQ(sub->GetSize(), all.size()) << "size is the store's, not the window's";
            sub->Reset();
            EXPECT_EQ(Drain(*sub), expected) << "after Reset";
            // Block reads of odd sizes after one byte read singly give the same bytes and stop
            // at the window's end.
            sub->Reset();
            Bytes blocks, chunk;
            if (const int c = sub->GetChar(); c >= 0)
                blocks.push_back(static_cast<uint8_t>(c));
            for (uint64_t got = 1; got > 0;) {
                got = sub->Read(chunk, 7);
                blocks.insert(blocks.end(), chunk.begin(), chunk.begin() + static_cast<long>(got));
            }
            EXPECT_EQ(blocks, expected) << "block reads of " << w.start << "+" << w.length;
            EXPECT_EQ(sub->GetChar(), -1);
        }
    }
}

// A file opened for reading is read a block ahead: reads of every size, at and across the block's
// edges, after seeks back and forth and past the end, give the file's own bytes.
TEST(Streams, AFileReadAheadGivesTheFilesBytesWhereverItIsRead)
{
    QV_REQUIRE_CORPUS();
    const std::string path = qvtest::CorpusFile("files/sample-cmyk-image.pdf");
    const Bytes all = qvtest::ReadFileBytes(path);
    ASSERT_GT(all.size(), 200000u);
    const int64_t size = static_cast<int64_t>(all.size());
    TFileStream file(path, TFileMode::fmOpenRead);
    struct Step {
        int64_t At; // from the start; negative: from the end
        int64_t Count;
    };
    const int64_t k = 32 * 1024;
    Bytes got;
    int64_t expectedAt = 0;
    for (Step step : {Step{0, 1}, Step{1, 7}, Step{k - 3, 6}, Step{k, 1}, Step{k - 1, 2 * k + 2}, Step{5, 3},
                      Step{3 * k + 5, k - 1}, Step{3 * k + 5, 100}, Step{2 * k, k}, Step{-10, 4}, Step{-3, 50},
                      Step{size + 5, 10}, Step{100, 200000}, Step{101, 17}}) {
        const int64_t at = step.At < 0 ? file.Seek(step.At, TSeekOrigin::soEnd) : file.Seek(step.At, TSeekOrigin::soBeginning);
        ASSERT_EQ(at, step.At < 0 ? size + step.At : step.At);
        got.assign(static_cast<size_t>(step.Count), 0xEE);
        const int64_t n = file.Read(got.data(), step.Count);
        const int64_t expectedCount = std::max<int64_t>(0, std::min(step.Count, size - at));
        ASSERT_EQ(n, expectedCount) << "read of " << step.Count << " at " << at;
        EXPECT_TRUE(std::equal(got.begin(), got.begin() + n, all.begin() + std::min(at, size)))
            << "read of " << step.Count << " at " << at;
        expectedAt = at + n;
        EXPECT_EQ(file.GetPosition(), expectedAt);
    }
    // Read on from where the last read stopped, a few bytes at a time, to the end.
    Bytes rest;
    for (Bytes piece(13); const int64_t n = file.Read(piece.data(), 13);)
        rest.insert(rest.end(), piece.begin(), piece.begin() + n);
    EXPECT_TRUE(std::equal(rest.begin(), rest.end(), all.begin() + expectedAt, all.end()));
    EXPECT_EQ(static_cast<int64_t>(rest.size()), size - expectedAt);
}

// Another program changes a file opened for reading after its first block was read: the next
// read from the disk gives no bytes and the stream says it changed, whether the file was cut
// short, written over with other bytes, or with as many bytes at a later time or with its time
// put back. Renamed, deleted, linked or given another mode, the file is still the one opened,
// with the bytes read, and reads on.
TEST(Streams, AFileChangedUnderAReaderGivesNoMoreBytes)
{
    const std::string dir = qvtest::MakeTempDir();
    Bytes all(100 * 1024);
    for (size_t i = 0; i < all.size(); ++i)
        all[i] = static_cast<uint8_t>(i * 7 + i / 251);
    const auto writeOver = [](const std::string& Path, const Bytes& Data, int Flags) {
        const int fd = ::open(Path.c_str(), O_WRONLY | Flags);
        ASSERT_GE(fd, 0);
        ASSERT_EQ(::write(fd, Data.data(), Data.size()), static_cast<ssize_t>(Data.size()));
        ::close(fd);
    };
    const struct {
        const char* Name;
        std::function<void(const std::string&)> Change;
        bool Changed;
    } cases[] = {
        {"cut to half", [&](const std::string& P) { ASSERT_EQ(::truncate(P.c_str(), 50 * 1024), 0); }, true},
        {"written over, longer",
         [&](const std::string& P) {
             Bytes other(all.rbegin(), all.rend());
             other.resize(all.size() + 10, 'x');
             writeOver(P, other, O_TRUNC);
         },
         true},
        {"written over, same length, later",
         [&](const std::string& P) {
             struct stat st {};
             ASSERT_EQ(::stat(P.c_str(), &st), 0);
             writeOver(P, Bytes(all.rbegin(), all.rend()), 0);
             // A write in the same tick of the clock as the load looks like none; a later one
             // has a later time.
             const timespec times[2] = {st.st_atim, {st.st_mtim.tv_sec + 5, st.st_mtim.tv_nsec}};
             ASSERT_EQ(::utimensat(AT_FDCWD, P.c_str(), times, 0), 0);
         },
         true},
        {"written over, same length, time put back",
         [&](const std::string& P) { qvtest::RewriteKeepingTime(P, Bytes(all.rbegin(), all.rend())); }, true},
        {"renamed", [&](const std::string& P) { ASSERT_EQ(::rename(P.c_str(), (P + ".old").c_str()), 0); }, false},
        {"deleted", [&](const std::string& P) { ASSERT_EQ(::unlink(P.c_str()), 0); }, false},
        {"linked", [&](const std::string& P) { ASSERT_EQ(::link(P.c_str(), (P + ".link").c_str()), 0); }, false},
        {"mode changed", [&](const std::string& P) { ASSERT_EQ(::chmod(P.c_str(), 0600), 0); }, false},
        {"written over with the same bytes, time put back",
         [&](const std::string& P) { qvtest::RewriteKeepingTime(P, all); }, false},
    };
    int index = 0;
    for (const auto& c : cases) {
        SCOPED_TRACE(c.Name);
        const std::string path = dir + "/" + std::to_string(index++) + ".bin";
        qvtest::WriteFileBytes(path, all);
        TFileStream file(path, TFileMode::fmOpenRead);
        Bytes got(1000);
        ASSERT_EQ(file.Read(got.data(), 1000), 1000);
        // Every change moves the file's change time.
        qvtest::WaitForFileClock(path);
        c.Change(path);
        // Past the block read ahead: a read from the disk.
        file.SetPosition(64 * 1024);
        const int64_t n = file.Read(got.data(), 1000);
        EXPECT_EQ(file.Changed(), c.Changed);
        EXPECT_EQ(file.Verify(), !c.Changed);
        if (c.Changed) {
            EXPECT_EQ(n, 0);
            // Nor do the bytes read ahead before come back.
            file.SetPosition(10);
            EXPECT_EQ(file.Read(got.data(), 10), 0);
        } else {
            ASSERT_EQ(n, 1000);
            EXPECT_TRUE(std::equal(got.begin(), got.end(), all.begin() + 64 * 1024));
        }
        EXPECT_EQ(file.GetSize(), static_cast<int64_t>(all.size()));
    }

    // A released handle opens the same file again at the next read and reads on; a file put in
    // its place meanwhile is not read.
    const std::string path = dir + "/released.bin";
    qvtest::WriteFileBytes(path, all);
    TFileStream file(path, TFileMode::fmOpenRead);
    Bytes got(1000);
    ASSERT_EQ(file.Read(got.data(), 1000), 1000);
    file.ReleaseHandle();
    EXPECT_FALSE(file.HoldsHandle());
    EXPECT_TRUE(file.Verify());
    file.SetPosition(70 * 1024);
    ASSERT_EQ(file.Read(got.data(), 1000), 1000);
    EXPECT_TRUE(std::equal(got.begin(), got.end(), all.begin() + 70 * 1024));
    EXPECT_TRUE(file.HoldsHandle());
    // Given another mode while released, it is the same file with the same bytes.
    file.ReleaseHandle();
    qvtest::WaitForFileClock(path);
    ASSERT_EQ(::chmod(path.c_str(), 0600), 0);
    file.SetPosition(80 * 1024);
    ASSERT_EQ(file.Read(got.data(), 1000), 1000);
    EXPECT_TRUE(std::equal(got.begin(), got.end(), all.begin() + 80 * 1024));
    file.ReleaseHandle();
    qvtest::WriteFileBytes(dir + "/other.bin", all);
    ASSERT_EQ(::rename((dir + "/other.bin").c_str(), path.c_str()), 0);
    file.SetPosition(90 * 1024);
    EXPECT_EQ(file.Read(got.data(), 1000), 0);
    EXPECT_TRUE(file.Changed());
    EXPECT_FALSE(file.HoldsHandle());
}

// A document keeps a window for every stream it has parsed: closed, a window over a file gives
// its buffer back, and it reads on from where it stood, or again from its start.
TEST(Streams, AClosedFileWindowHoldsNoBufferAndReadsOn)
{
    QV_REQUIRE_CORPUS();
    std::string path = SomeCorpusPdf();
    Bytes all = qvtest::ReadFileBytes(path);
    ASSERT_GT(all.size(), 1000u);
    const Bytes window(all.begin() + 200, all.begin() + 800);
    TFileStream file(path, TFileMode::fmOpenRead);
    TqvFileStream win(&file, 200, 600, true);
    EXPECT_FALSE(win.HoldsBuffer()) << "nothing read yet";
    Bytes got;
    for (int i = 0; i < 300; ++i)
        got.push_back(static_cast<uint8_t>(win.GetChar()));
    EXPECT_TRUE(win.HoldsBuffer());
    win.Close();
    EXPECT_FALSE(win.HoldsBuffer());
    EXPECT_EQ(win.GetPosition(), 500);
    const Bytes rest = Drain(win);
    got.insert(got.end(), rest.begin(), rest.end());
    EXPECT_EQ(got, window);
    win.Close();
    win.Reset();
    EXPECT_EQ(Drain(win), window);
}

// A block read takes what the small buffer holds, then the file, and stops at the window's end.
TEST(Streams, FileWindowBlockReadsContinueGetCharAndStopAtTheEnd)
{
    QV_REQUIRE_CORPUS();
    std::string path = SomeCorpusPdf();
    Bytes all = qvtest::ReadFileBytes(path);
    ASSERT_GT(all.size(), 2000u);
    TFileStream file(path, TFileMode::fmOpenRead);
    TqvFileStream win(&file, 100, 1500, true);
    Bytes got;
    got.push_back(static_cast<uint8_t>(win.GetChar()));
    Bytes block(1000);
    ASSERT_EQ(win.ReadBlock(block.data(), block.size()), 1000u);
    got.insert(got.end(), block.begin(), block.end());
    EXPECT_EQ(win.GetPosition(), 1101);
    got.push_back(static_cast<uint8_t>(win.GetChar()));
    EXPECT_EQ(win.ReadBlock(block.data(), block.size()), 498u) << "the window ends first";
    got.insert(got.end(), block.begin(), block.begin() + 498);
    EXPECT_EQ(got, Bytes(all.begin() + 100, all.begin() + 1600));
    EXPECT_EQ(win.ReadBlock(block.data(), block.size()), 0u);
    EXPECT_EQ(win.GetChar(), -1);
    win.Reset();
    EXPECT_EQ(win.GetChar(), all[100]);
}

TEST(Streams, InterleavedWindowsOverOneStoreDoNotDisturbEachOther)
{
    TqvMemoryStream root(MemOf("0123456789abcdefghij"), 0, 0, false, true);
    std::unique_ptr<TqvStream> a(root.MakeSubStream(2, 4, true));
    std::unique_ptr<TqvStream> b(root.MakeSubStream(10, 4, true));
    std::string got;
    for (int i = 0; i < 4; ++i) {
        got.push_back(static_cast<char>(a->GetChar()));
        got.push_back(static_cast<char>(b->GetChar()));
    }
    EXPECT_EQ(got, "2a3b4c5d");
}

TEST(Streams, FileSetPositionReadsOutsideTheWindowAndLookDoesNotMove)
{
    QV_REQUIRE_CORPUS();
    std::string path = SomeCorpusPdf();
    Bytes all = qvtest::ReadFileBytes(path);
    TFileStream file(path, TFileMode::fmOpenRead);
    TqvFileStream win(&file, 100, 10, true);
    EXPECT_EQ(win.LookChar(), all[100]);
    EXPECT_EQ(win.GetPosition(), 100);
    EXPECT_EQ(win.GetChar(), all[100]);
    EXPECT_EQ(win.GetPosition(), 101);
    win.SetPosition(1000, TSeekOrigin::soBeginning);
    EXPECT_EQ(win.GetPosition(), 1000);
    EXPECT_EQ(win.GetChar(), -1) << "past the window end the limit still holds";
    win.SetPosition(50, TSeekOrigin::soBeginning);
    EXPECT_EQ(win.GetChar(), all[50]);
    win.SetPosition(3, TSeekOrigin::soCurrent);
    EXPECT_EQ(win.GetChar(), all[54]);
}

TEST(Streams, ReadLineHandlesCrLfAndLoneCr)
{
    struct Case { std::string text; int count; std::vector<std::string> lines; };
    const Case cases[] = {
        {"ab\r\ncd", 10, {"ab", "", "cd"}}, // CR LF: the LF is left unread and ends the next line
        {"ab\ncd\n", 10, {"ab", "cd"}},
        {"a\rb\nc", 10, {"a\rb", "c"}},    // a lone CR is data
        {"abcdef", 4, {"abcd", "ef"}},
        {"", 10, {}},
    };
    for (const Case& c : cases) {
        TqvMemoryStream s(MemOf(c.text), 0, 0, false, true);
        std::vector<std::string> lines;
        for (int guard = 0; guard < 10 && s.LookChar() >= 0; ++guard) {
            Bytes line;
            s.ReadLine(line, c.count);
            lines.emplace_back(line.begin(), line.end());
        }
        EXPECT_EQ(lines, c.lines) << c.text;
    }
    TqvMemoryStream s(MemOf("ab\r\ncd"), 0, 0, false, true);
    Bytes line;
    s.ReadLine(line, 10);
    EXPECT_EQ(s.LookChar(), '\n');
}

TEST(Streams, TextWritesGoWhereTheWindowsCursorIs)
{
    TqvMemoryStream s(MemOf("0123456789"), 0, 0, false, true);
    EXPECT_EQ(s.GetChar(), '0');
    EXPECT_EQ(s.Write(AnsiString("ab")), 2u);
    EXPECT_EQ(s.Write(AnsiString()), 0u);
    EXPECT_EQ(s.GetPosition(), 3);
    EXPECT_EQ(s.GetChar(), '3');
    s.Reset();
    const Bytes all = Drain(s);
    EXPECT_EQ(std::string(all.begin(), all.end()), "0ab3456789");
}

TEST(Streams, BlockReadsSizeTheirBuffer)
{
    TqvMemoryStream s(MemOf("hello"), 0, 0, false, true);
    AnsiString small;
    EXPECT_EQ(s.Read(small, 8), 5u);
    EXPECT_EQ(small, std::string("hello\0\0\0", 8));
    s.Reset();
    Bytes b;
    EXPECT_EQ(s.Read(b, 3), 3u);
    EXPECT_EQ(b, (Bytes{'h', 'e', 'l'}));
    EXPECT_EQ(s.Read(b, 0), 0u);
}

TEST(Streams, CopyFromTakesTheWholeRestOfTheSource)
{
    std::string text(1000, 'x');
    text[999] = 'y';
    TqvMemoryStream src(MemOf(text), 0, 0, false, true);
    TqvMemoryStream dst(new TMemoryStream, 0, 0, false, true);
    EXPECT_EQ(dst.CopyFrom(&src, 10), 1000u);
    dst.Reset();
    Bytes copy = Drain(dst);
    EXPECT_EQ(std::string(copy.begin(), copy.end()), text);
}

TEST(Streams, EmbeddedStreamCountsDown)
{
    TqvMemoryStream src(MemOf("0123456789"), 0, 0, false, true);
    TqvEmbededStream limited(&src, 5, true);
    EXPECT_EQ(Drain(limited), (Bytes{'0', '1', '2', '3', '4'}));
    TqvEmbededStream open(&src, 1, false);
    EXPECT_EQ(Drain(open), (Bytes{'5', '6', '7', '8', '9'}));
    EXPECT_EQ(open.GetType(), stWeird);
}

TEST(Streams, ZeroLengthLimitedWindowEndsAtOnce)
{
    TqvMemoryStream s(MemOf("abc"), 1, 0, true, true);
    EXPECT_EQ(s.LookChar(), -1);
    EXPECT_EQ(s.GetChar(), -1);
    s.MoveStart(1);
    EXPECT_EQ(s.GetPosition(), 2);
}

TEST(Streams, SeeksSaturateAndFarWritesWriteNothing)
{
    TMemoryStream m(std::vector<uint8_t>{1, 2, 3});
    EXPECT_EQ(m.Seek(-10, TSeekOrigin::soEnd), 0);
    EXPECT_EQ(m.Seek(INT64_MAX, TSeekOrigin::soBeginning), INT64_MAX);
    EXPECT_EQ(m.Seek(INT64_MAX, TSeekOrigin::soCurrent), INT64_MAX);
    const uint8_t b = 9;
    EXPECT_EQ(m.Write(&b, 1), 0);
    EXPECT_EQ(m.GetSize(), 3);
}

// A real file with CR, LF and CR LF line ends, read line by line through file and memory windows:
// a CR at the end of one 256-byte block and its LF at the start of the next must still pair up.
TEST(Streams, ReadLineOverARealFileMatchesTheBytes)
{
    QV_REQUIRE_CORPUS();
    std::string path = qvtest::CorpusFile("files/pdfjs-bug1669097.pdf");
    Bytes all = qvtest::ReadFileBytes(path);
    ASSERT_GT(all.size(), 1000u);

    // The lines as the rules give them, straight from the bytes of [Start, End).
    auto expectedLines = [&](size_t Start, size_t End, size_t Count) {
        std::vector<Bytes> lines;
        size_t i = Start;
        while (i < End) {
            Bytes line;
            while (i < End && line.size() < Count) {
                uint8_t c = all[i++];
                if (c == '\n' || (c == '\r' && i < End && all[i] == '\n'))
                    break;
                line.push_back(c);
            }
            lines.push_back(line);
        }
        return lines;
    };
    auto readLines = [](TqvStream& S, int Count) {
        std::vector<Bytes> lines;
        while (S.LookChar() >= 0) {
            Bytes line;
            S.ReadLine(line, Count);
            lines.push_back(line);
        }
        return lines;
    };

    TFileStream file(path, TFileMode::fmOpenRead);
    TqvFileStream fileRoot(&file, 0, 0, false);
    TqvMemoryStream memRoot(new TMemoryStream(all), 0, 0, false, true);
    struct Window { uint64_t start, length; int count; };
    const uint64_t n = all.size();
    for (Window w : {Window{0, n, 1 << 20}, Window{0, n, 40}, Window{255, n - 300, 1 << 20}, Window{3, n - 3, 7}}) {
        std::vector<Bytes> expected = expectedLines(w.start, w.start + w.length, w.count);
        for (TqvBaseStream* root : {static_cast<TqvBaseStream*>(&fileRoot), static_cast<TqvBaseStream*>(&memRoot)}) {
            std::unique_ptr<TqvStream> sub(root->MakeSubStream(static_cast<int64_t>(w.start),
                                                               static_cast<int64_t>(w.length), true));
            EXPECT_EQ(readLines(*sub, w.count), expected) << "window " << w.start << "+" << w.length << " count " << w.count;
        }
    }
    // A window made from a window reads the same bytes as one made from the root.
    std::unique_ptr<TqvBaseStream> outer(static_cast<TqvBaseStream*>(fileRoot.MakeSubStream(100, 2000, true)));
    std::unique_ptr<TqvStream> inner(outer->MakeSubStream(511, 700, true));
    EXPECT_EQ(Drain(*inner), Bytes(all.begin() + 511, all.begin() + 1211));
    EXPECT_EQ(Drain(*outer), Bytes(all.begin() + 100, all.begin() + 2100));
}
