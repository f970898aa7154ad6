/*
 * Gives tests their fixtures, temporary folders, environment changes and external tools. Path
 * lookups report a missing file as a failure only while a test runs, and the Require functions
 * return assertions for the caller to raise. Shell commands go through RunCommand, which the tool
 * checks and the PDF readers build on. Temporary folders are noted in one locked list that lives
 * until the program exits and then deletes them.
 */
#include "support/TestSupport.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <cctype>
#include <cstdio>
#include <cstdlib>
#include <fcntl.h>
#include <filesystem>
#include <fstream>
#include <mutex>
#include <sched.h>
#include <stdexcept>
#include <sstream>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

namespace qvtest {

std::string CorpusDir()
{
    // The environment variable wins over the path compiled in through the macro of the same name.
    if (const char* env = std::getenv("QV_CORPUS_DIR"))
        return env;
    return QV_CORPUS_DIR;
}

std::string SourceDir()
{
    return QV_SOURCE_DIR;
}

namespace {
// Benchmarks and parameter lists ask outside a test: they report a missing file their own way.
std::string FailUnlessPresent(std::string path)
{
    if (testing::UnitTest::GetInstance()->current_test_info() != nullptr) {
        if (testing::AssertionResult found = RequireFile(path); !found)
            ADD_FAILURE() << found.message();
    }
    return path;
}
}

std::string DataFile(const std::string& Name)
{
    return FailUnlessPresent(SourceDir() + "/tests/data/" + Name);
}

std::string CorpusFile(const std::string& Relative)
{
    return FailUnlessPresent(CorpusDir() + "/" + Relative);
}

bool HaveCorpus()
{
    // The list stands for the whole corpus: a folder without MANIFEST.tsv counts as absent.
    struct stat st {};
    return ::stat((CorpusDir() + "/MANIFEST.tsv").c_str(), &st) == 0;
}

testing::AssertionResult RequireCorpus()
{
    if (HaveCorpus())
        return testing::AssertionSuccess();
    return testing::AssertionFailure() << "corpus not found: " << CorpusDir() << "/MANIFEST.tsv is missing";
}

testing::AssertionResult RequireFile(const std::string& Path)
{
    struct stat st {};
    if (::stat(Path.c_str(), &st) == 0)
        return testing::AssertionSuccess();
    return testing::AssertionFailure() << "file not found: " << Path;
}

std::vector<ManifestRow> ReadManifest()
{
    std::vector<ManifestRow> rows;
    std::ifstream in(CorpusDir() + "/MANIFEST.tsv");
    if (!in && testing::UnitTest::GetInstance()->current_test_info() != nullptr)
        ADD_FAILURE() << "corpus list not found: " << CorpusDir() << "/MANIFEST.tsv";
    std::string line;
    bool header = true;
    while (std::getline(in, line)) {
        if (header) {
            header = false;
            continue;
        }
        std::vector<std::string> cols;
        std::stringstream ss(line);
        std::string cell;
        while (std::getline(ss, cell, '\t'))
            cols.push_back(cell);
        // getline yields no cell after a trailing tab, so a row with an empty password comes out
        // short. Filling up to seven keeps the indexes below valid.
        cols.resize(7);
        ManifestRow r;
        r.file = cols[0];
        r.bytes = std::atoll(cols[1].c_str());
        r.features = cols[2];
        r.pagesQpdf = cols[3];
        r.pagesMutool = cols[4];
        r.qpdfCheck = cols[5];
        r.password = cols[6];
        rows.push_back(r);
    }
    return rows;
}

qv::Bytes ReadFileBytes(const std::string& Path)
{
    std::ifstream in(Path, std::ios::binary);
    return qv::Bytes((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
}

void WriteFileBytes(const std::string& Path, const qv::Bytes& Data)
{
    std::ofstream out(Path, std::ios::binary | std::ios::trunc);
    out.write(reinterpret_cast<const char*>(Data.data()), static_cast<std::streamsize>(Data.size()));
}

std::vector<std::string> Siblings(const std::string& Dir)
{
    std::vector<std::string> names;
    for (const auto& e : std::filesystem::directory_iterator(Dir))
        names.push_back(e.path().filename().string());
    std::sort(names.begin(), names.end());
    return names;
}

void WaitForFileClock(const std::string& Path)
{
    struct stat before {};
    if (::stat(Path.c_str(), &before) != 0)
        throw std::runtime_error("no file " + Path);
    // Nanoseconds count only when the seconds are equal: 11 s 5 ns is later than 10 s 900 ns.
    const auto later = [&](const struct stat& St) {
        return St.st_ctim.tv_sec != before.st_ctim.tv_sec ? St.st_ctim.tv_sec > before.st_ctim.tv_sec
                                                          : St.st_ctim.tv_nsec > before.st_ctim.tv_nsec;
    };
    // The probe lies beside Path so that both normally take their times from the same file system.
    const std::string probe = Path + ".tick";
    for (struct stat st {};;) {
        WriteFileBytes(probe, {});
        if (::stat(probe.c_str(), &st) == 0 && later(st))
            break;
        ::usleep(1000);
    }
    std::filesystem::remove(probe);
}

void RewriteKeepingTime(const std::string& Path, const qv::Bytes& Data)
{
    struct stat before {};
    if (::stat(Path.c_str(), &before) != 0)
        throw std::runtime_error("no file " + Path);
    // Must come before the write, so that the rewrite gets a change time later than the one the
    // file has now.
    WaitForFileClock(Path);
    // Opened without O_TRUNC: the file stays the same one, and bytes beyond the length of Data
    // keep their old values.
    const int fd = ::open(Path.c_str(), O_WRONLY);
    const bool written = fd >= 0 && ::write(fd, Data.data(), Data.size()) == static_cast<ssize_t>(Data.size());
    if (fd >= 0)
        ::close(fd);
    // utimensat sets the access and modification times; the change time cannot be set and moves on
    // by itself.
    const timespec times[2] = {before.st_atim, before.st_mtim};
    if (!written || ::utimensat(AT_FDCWD, Path.c_str(), times, 0) != 0)
        throw std::runtime_error("cannot rewrite " + Path);
}

namespace {
// The folders a test program made, removed when it ends so that runs leave nothing behind.
struct TTempDirs
{
    std::mutex Lock;
    std::vector<std::string> Dirs;
    ~TTempDirs()
    {
        for (const auto& dir : Dirs) {
            // With an error code remove_all reports failure without throwing, so one stubborn
            // folder does not keep the rest from being removed.
            std::error_code ec;
            std::filesystem::remove_all(dir, ec);
        }
    }
};
TTempDirs& TempDirs()
{
    // Built on first use and destroyed at normal exit, which is when the folders go.
    static TTempDirs dirs;
    return dirs;
}
} // namespace

// Only the pointer to the name is kept, so the name must outlive the object, as a string literal
// does.
ScopedEnv::ScopedEnv(const char* Name, const char* Value) : FName(Name)
{
    // The old value is copied because setenv may invalidate the pointer. An empty FOld means the
    // variable was unset, which differs from set to an empty text.
    if (const char* old = std::getenv(Name))
        FOld = old;
    if (Value)
        ::setenv(Name, Value, 1);
    else
        ::unsetenv(Name);
}

ScopedEnv::~ScopedEnv()
{
    if (FOld)
        ::setenv(FName, FOld->c_str(), 1);
    else
        ::unsetenv(FName);
}

std::string MakeTempDir()
{
    const char* base = std::getenv("TMPDIR");
    std::string templ = std::string(base ? base : "/tmp") + "/qvtest-XXXXXX";
    // mkdtemp writes the chosen name over the X's, so it needs a writable buffer with a
    // terminating null.
    std::vector<char> buf(templ.begin(), templ.end());
    buf.push_back('\0');
    if (!::mkdtemp(buf.data()))
        throw std::runtime_error("cannot make a folder from " + templ);
    TTempDirs& dirs = TempDirs();
    std::lock_guard<std::mutex> guard(dirs.Lock);
    dirs.Dirs.push_back(buf.data());
    return buf.data();
}

unsigned Jobs()
{
    if (const char* v = std::getenv("QV_TEST_JOBS"); v && *v) {
        // "8" gives 8 and "1000" is capped to 256; "abc" or "0" falls through to the processor
        // count.
        const long n = std::strtol(v, nullptr, 10);
        if (n > 0)
            return unsigned(std::min(n, 256L));
    }
    cpu_set_t set;
    if (sched_getaffinity(0, sizeof set, &set) == 0)
        return unsigned(std::max(1, CPU_COUNT(&set)));
    return 1;
}

int RunCommand(const std::string& Command, std::string* Output)
{
    FILE* pipe = ::popen(Command.c_str(), "r");
    if (!pipe)
        return -1;
    std::array<char, 4096> chunk{};
    std::string out;
    size_t n;
    // Reading to the end before pclose keeps a command with much output from blocking on a full
    // pipe or losing its reader.
    while ((n = std::fread(chunk.data(), 1, chunk.size(), pipe)) > 0)
        out.append(chunk.data(), n);
    int status = ::pclose(pipe);
    if (Output)
        *Output = std::move(out);
    // A command shell ended by a signal gives -1, the same as a pipe that could not be opened.
    return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
}

std::vector<std::string> SplitWords(const std::string& Text)
{
    std::vector<std::string> out;
    std::string word;
    // The added blank ends the last word, which would otherwise not be stored.
    for (char c : Text + " ") {
        if (std::isspace(static_cast<unsigned char>(c))) {
            if (!word.empty())
                out.push_back(word);
            word.clear();
        } else {
            word += c;
        }
    }
    return out;
}

bool HaveTool(const std::string& Name)
{
    return RunCommand("command -v " + Name + " >/dev/null 2>&1") == 0;
}

testing::AssertionResult RequireTool(const std::string& Name)
{
    if (HaveTool(Name))
        return testing::AssertionSuccess();
    return testing::AssertionFailure() << "tool not found on PATH: " << Name << " (scripts/setup installs it)";
}

bool NeedTool(const std::string& Name)
{
    testing::AssertionResult found = RequireTool(Name);
    if (!found)
        ADD_FAILURE() << found.message();
    return found;
}

testing::AssertionResult RequireTools(std::initializer_list<const char*> Names)
{
    for (const char* name : Names)
        if (testing::AssertionResult found = RequireTool(name); !found)
            return found;
    return testing::AssertionSuccess();
}

namespace {

std::string QuotedArg(const std::string& S)
{
    std::string out = "'";
    // A quote cannot be escaped inside single quotes, so it closes them, adds an escaped quote and
    // opens them again: it's becomes 'it'\''s'.
    for (char c : S)
        out += c == '\'' ? std::string("'\\''") : std::string(1, c);
    return out + "'";
}

} // namespace

std::string ToolPath(const std::string& Name, const char* EnvVar)
{
    if (const char* env = EnvVar ? std::getenv(EnvVar) : nullptr)
        return env;
    char self[4096] = {0};
    const ssize_t n = ::readlink("/proc/self/exe", self, sizeof self - 1);
    const std::string exe = n > 0 ? std::string(self, static_cast<size_t>(n)) : std::string();
    // For /b/t/run and the name x this gives /b/t/x. When the link cannot be read, npos + 1 wraps
    // to 0 and the bare name is left.
    return exe.substr(0, exe.rfind('/') + 1) + Name;
}

std::vector<std::string> PdftotextPages(const std::string& Path, const std::string& Options)
{
    std::string out;
    RunCommand("pdftotext -q " + Options + " " + QuotedArg(Path) + " - 2>/dev/null", &out);
    std::vector<std::string> pages;
    size_t from = 0;
    // "a\fb\f" gives the pages "a" and "b". A blank page stays as an empty string, so indexes
    // match page numbers less one; text after the last form feed is not kept.
    for (size_t at; (at = out.find('\f', from)) != std::string::npos; from = at + 1)
        pages.push_back(out.substr(from, at - from));
    return pages;
}

int QpdfPageCount(const std::string& Path)
{
    std::string out;
    // Exit code 3 only says qpdf warned.
    RunCommand("qpdf --show-npages " + QuotedArg(Path) + " 2>/dev/null", &out);
    // Output decides, not the exit code: a count printed along with warnings is still used.
    if (out.empty())
        return -1;
    return std::atoi(out.c_str());
}

} // namespace qvtest
