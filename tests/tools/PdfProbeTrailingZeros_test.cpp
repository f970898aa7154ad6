// A small file followed by a long run of zeros (a download cut short, a file copied out of a disk
// image): its last section is not found, so the file is scanned. pdfprobe reads it as it reads
// the small file alone, at about the same memory.
#include <gtest/gtest.h>

#include <fcntl.h>
#include <spawn.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdlib>
#include <string>
#include <vector>

#include "support/TestSupport.h"
#include "support/XRefSupport.h"

extern char** environ;

using namespace qvtest;

namespace {

std::string ProbePath()
{
    if (const char* env = std::getenv("QV_PDFPROBE"))
        return env;
    return qvtest::ToolPath("pdfprobe");
}

struct TProbeRun {
    std::string Line; // the JSON line without the file name
    long PeakKiB = -1;
};

// pdfprobe --list --pages FILE in a process of its own: its line and its peak resident size.
TProbeRun Probe(const std::string& File, const std::string& Dir)
{
    const std::string out = Dir + "/probe.json";
    std::vector<std::string> args = {ProbePath(), "--list", "--pages", File};
    std::vector<char*> argv;
    for (std::string& a : args)
        argv.push_back(a.data());
    argv.push_back(nullptr);
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_addopen(&actions, 1, out.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
    TProbeRun run;
    pid_t pid = 0;
    if (posix_spawn(&pid, argv[0], &actions, nullptr, argv.data(), environ) == 0) {
        int status = 0;
        rusage usage{};
        if (wait4(pid, &status, 0, &usage) == pid && WIFEXITED(status) && WEXITSTATUS(status) == 0)
            run.PeakKiB = usage.ru_maxrss;
    }
    posix_spawn_file_actions_destroy(&actions);
    const qv::Bytes bytes = ReadFileBytes(out);
    run.Line.assign(bytes.begin(), bytes.end());
    const size_t name = run.Line.find(File);
    if (name != std::string::npos)
        run.Line.erase(name, File.size());
    return run;
}

TEST(PdfProbeTrailingZeros, ScannedInBlocksAsTheFileAloneIsRead)
{
    ASSERT_TRUE(RequireFile(ProbePath()));
    PdfBuilder b("%PDF-1.4\n");
    b.Object(1, "<< /Type /Catalog /Pages 2 0 R >>");
    b.Object(2, "<< /Type /Pages /Kids [3 0 R] /Count 1 >>");
    b.Object(3, "<< /Type /Page /Parent 2 0 R /MediaBox [0 0 300 200] /Contents 4 0 R >>");
    b.Object(4, "<< /Length 20 >>\nstream\n0 0 1 rg 0 0 9 9 re f\nendstream");
    b.ClassicTable("/Root 1 0 R");
    const std::string dir = MakeTempDir();
    const std::string alone = dir + "/alone.pdf", zeros = dir + "/zeros.pdf";
    WriteFileBytes(alone, qv::Bytes(b.Data().begin(), b.Data().end()));
    WriteFileBytes(zeros, qv::Bytes(b.Data().begin(), b.Data().end()));
    // The zeros take no room on the disk: the file is sparse.
    constexpr off_t kZeros = off_t(64) << 20;
    ASSERT_EQ(truncate(zeros.c_str(), off_t(b.Size()) + kZeros), 0);

    const TProbeRun small = Probe(alone, dir), large = Probe(zeros, dir);
    ASSERT_GT(small.PeakKiB, 0) << small.Line;
    ASSERT_GT(large.PeakKiB, 0) << large.Line;
    EXPECT_NE(small.Line.find("\"pages\":1"), std::string::npos) << small.Line;
    EXPECT_EQ(large.Line, small.Line);
    // A copy of the file would cost its 64 MiB; the scan holds a block at a time.
    EXPECT_LT(large.PeakKiB - small.PeakKiB, 16 * 1024) << small.PeakKiB << " KiB alone, " << large.PeakKiB
                                                         << " KiB with the zeros";
}

} // namespace
