// Where a save through pdfprobe (the core facade) or pdfdoc (the document component) goes wrong
// or meets no plain file: a disk that fills leaves the target byte for byte and says why; a device
// node or a named pipe is written in place and stays what it was.
#include <gtest/gtest.h>

#include <string>
#include <sys/stat.h>
#include <sys/sysmacros.h>
#include <unistd.h>
#include <vector>

#include "support/SaveTargetSupport.h"
#include "support/TestSupport.h"

using namespace qvtest;

namespace {

enum class TOutput { Pdf, Fdf, Tiff };

// One way of writing IN to OUT, what its output says when the file was written, and what it writes.
struct TRoad {
    const char* Name;
    std::string Command;  // IN and OUT stand for the files
    const char* Written;
    TOutput Output = TOutput::Pdf;
};

std::vector<TRoad> Roads()
{
    const std::string probe = "'" + ToolPath("pdfprobe", "QV_PDFPROBE") + "' ";
    const std::string pdfdoc = "'" + ToolPath("pdfdoc", "QV_PDFDOC") + "' ";
    return {
        {"pdfprobe full", probe + "--save OUT IN", "\"saved\":true"},
        {"pdfprobe incremental", probe + "--touch 1 --save-incremental OUT IN", "\"saved\":true"},
        {"pdfprobe fdf", probe + "--edit fdf:OUT IN", "\"fdf\":true", TOutput::Fdf},
        {"pdfdoc full", pdfdoc + "save IN OUT", "\"saved\":true"},
        {"pdfdoc incremental", pdfdoc + "save --incremental IN OUT", "\"saved\":true"},
        {"pdfdoc tiff export", pdfdoc + "export --dpi 10 --format tiff IN OUT", "\"files\":[", TOutput::Tiff},
    };
}

std::string RunRoad(const std::string& Prefix, const TRoad& Road, const std::string& In, const std::string& Out)
{
    std::string command = Road.Command;
    command.replace(command.find("OUT"), 3, "'" + Out + "'");
    command.replace(command.find("IN"), 2, "'" + In + "'");
    std::string out;
    RunCommand(Prefix + command + " 2>&1", &out);
    return out;
}

} // namespace

// The fixture (100 KB) on a 160 KiB disk, saved over itself by pdfprobe and over a copy of itself
// by pdfdoc (which refuses the file it holds): no room for the new file, so the save fails with the
// system's reason, and the file there is left as it was with nothing beside it.
TEST(SaveTargets, AFullDiskLeavesTheFileAsItWas)
{
    const std::string fixture = DataFile("save-onto-full-disk.pdf");
    const qv::Bytes original = ReadFileBytes(fixture);
    for (const TRoad& road : Roads()) {
        if (road.Output != TOutput::Pdf)
            continue;
        SCOPED_TRACE(road.Name);
        TSmallDisk disk(160);
        const std::string path = disk.Dir() + "/doc.pdf";
        WriteFileBytes(path, original);
        const bool overItself = road.Command.find("pdfprobe") != std::string::npos;
        const std::string line = RunRoad(disk.Limit(), road, overItself ? path : fixture, path);
        EXPECT_EQ(line.find(road.Written), std::string::npos) << line;
        EXPECT_NE(line.find("Could not write file: write: " + disk.Reason()), std::string::npos) << line;
        EXPECT_EQ(ReadFileBytes(path), original);
        EXPECT_EQ(Siblings(disk.Dir()), std::vector<std::string>{"doc.pdf"});
    }
}

// The null device takes the file and the full device refuses it with the system's reason, both
// staying devices; a pipe's reader gets the whole file and the pipe stays a pipe. Saves, the FDF
// export and the picture export alike; nothing is left beside the target.
TEST(SaveTargets, DevicesAndPipesAreWrittenInPlace)
{
    ASSERT_TRUE(RequireTools({"qpdf", "tiffinfo"}));
    const std::string fixture = DataFile("save-onto-full-disk.pdf");
    const std::string dir = MakeTempDir();
    const std::string null = dir + "/null", full = dir + "/full";
    ASSERT_EQ(::mknod(null.c_str(), S_IFCHR | 0666, makedev(1, 3)), 0);
    ASSERT_EQ(::mknod(full.c_str(), S_IFCHR | 0666, makedev(1, 7)), 0);
    for (const TRoad& road : Roads()) {
        SCOPED_TRACE(road.Name);
        std::string line = RunRoad("", road, fixture, null);
        EXPECT_NE(line.find(road.Written), std::string::npos) << line;
        EXPECT_EQ(FileKind(null), "char");
        line = RunRoad("", road, fixture, full);
        EXPECT_EQ(line.find(road.Written), std::string::npos) << line;
        EXPECT_NE(line.find("Could not write file: write: No space left on device"), std::string::npos) << line;
        EXPECT_EQ(FileKind(full), "char");

        TPipeReader pipe(dir + "/pipe");
        line = RunRoad("", road, fixture, pipe.Path());
        EXPECT_NE(line.find(road.Written), std::string::npos) << line;
        EXPECT_EQ(FileKind(pipe.Path()), "fifo");
        const std::string got = pipe.Drain();
        ::unlink(pipe.Path().c_str());
        // Nothing else is left beside the targets.
        EXPECT_EQ(Siblings(dir), (std::vector<std::string>{"full", "null"}));
        const std::string copy = MakeTempDir() + "/from-pipe";
        WriteFileBytes(copy, qv::Bytes(got.begin(), got.end()));
        if (road.Output == TOutput::Fdf) {
            EXPECT_EQ(got.rfind("%FDF-1.2\r\n", 0), 0u) << got.substr(0, 20);
        } else if (road.Output == TOutput::Tiff) {
            std::string info;
            EXPECT_EQ(RunCommand("tiffinfo '" + copy + "' 2>&1", &info), 0) << info;
        } else {
            EXPECT_EQ(QpdfPageCount(copy), 1);
        }
    }
}

// An export onto a link writes the file the link leads to, as the saves do: the link stays a link
// and the file behind it becomes the picture; nothing is left beside either.
TEST(SaveTargets, ExportWritesThroughALink)
{
    ASSERT_TRUE(RequireTools({"tiffinfo"}));
    const std::string fixture = DataFile("save-onto-full-disk.pdf");
    const std::string linkDir = MakeTempDir(), fileDir = MakeTempDir();
    const std::string file = fileDir + "/pages.tiff", link = linkDir + "/out.tiff";
    WriteFileBytes(file, qv::Bytes{'o', 'l', 'd'});
    ASSERT_EQ(::symlink(file.c_str(), link.c_str()), 0);
    const TRoad road{"pdfdoc tiff export", "'" + ToolPath("pdfdoc", "QV_PDFDOC") + "' export --dpi 10 --format tiff IN OUT",
                     "\"files\":[", TOutput::Tiff};
    const std::string line = RunRoad("", road, fixture, link);
    EXPECT_NE(line.find(road.Written), std::string::npos) << line;
    EXPECT_EQ(FileKind(link), "link");
    std::string info;
    EXPECT_EQ(RunCommand("tiffinfo '" + file + "' 2>&1", &info), 0) << info;
    EXPECT_EQ(Siblings(linkDir), std::vector<std::string>{"out.tiff"});
    EXPECT_EQ(Siblings(fileDir), std::vector<std::string>{"pages.tiff"});
}
