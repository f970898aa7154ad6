// Helpers shared by the tests: where the real files are, and small file utilities.
#pragma once

#include <gtest/gtest.h>

#include <initializer_list>
#include <optional>
#include <string>
#include <vector>

#include "core/qvTypes.h"

namespace qvtest {

// Folder of real PDF files (tests/corpus in the checkout, or $QV_CORPUS_DIR).
std::string CorpusDir();
// The checkout the tests were built from (fuzz seeds and other fixtures beside the tests).
std::string SourceDir();
// Path of a corpus file, e.g. CorpusFile("files/sample-simple.pdf"). Inside a running test a
// path that does not exist is a failure that names it, so a lost file never passes unnoticed.
std::string CorpusFile(const std::string& Relative);
bool HaveCorpus();
// Path of a small fixture of our own in tests/data (made to show one construct, not a corpus
// file); a missing file is a failure, as with CorpusFile.
std::string DataFile(const std::string& Name);
// What a test needs, as assertions that name what was looked for:
// ASSERT_TRUE(RequireCorpus()); ASSERT_TRUE(RequireTools({"qpdf", "pdftotext"})).
testing::AssertionResult RequireCorpus();
testing::AssertionResult RequireFile(const std::string& Path);
testing::AssertionResult RequireTool(const std::string& Name);
testing::AssertionResult RequireTools(std::initializer_list<const char*> Names);
// For a check that runs only with Name: whether it is on PATH, and a failure naming it when not.
bool NeedTool(const std::string& Name);
// All corpus files listed in MANIFEST.tsv, as paths relative to the corpus folder.
struct ManifestRow {
    std::string file;
    long long bytes = 0;
    std::string features;
    std::string pagesQpdf;
    std::string pagesMutool;
    std::string qpdfCheck;
    std::string password;
};
std::vector<ManifestRow> ReadManifest();

qv::Bytes ReadFileBytes(const std::string& Path);
void WriteFileBytes(const std::string& Path, const qv::Bytes& Data);
// Returns once a change made to Path gives it a later change time (st_ctim) than it has: file
// times come from a clock that ticks every few milliseconds.
void WaitForFileClock(const std::string& Path);
// Writes Data over the file Path in place and puts its modification time back (as `touch -r`
// does), the way another program may rewrite a file so that it looks unchanged; its change time
// moves all the same.
void RewriteKeepingTime(const std::string& Path, const qv::Bytes& Data);
// A fresh temporary folder under $TMPDIR (else /tmp), removed with its contents when the program ends.
std::string MakeTempDir();
// The names in a folder, sorted.
std::vector<std::string> Siblings(const std::string& Dir);
// Runs a shell command; answers its exit code and stores its standard output.
int RunCommand(const std::string& Command, std::string* Output = nullptr);
bool HaveTool(const std::string& Name);
// The words of a text: what stands between white space (form feeds included).
std::vector<std::string> SplitWords(const std::string& Text);
// How many processes a suite may keep busy at once: QV_TEST_JOBS (scripts/test's job count, which
// ctest hands every test and was told the suite takes), else the processors this process may run on.
unsigned Jobs();
// The text of each page as pdftotext reads it (pages end with a form feed); Options (e.g.
// "-layout") go before the file.
std::vector<std::string> PdftotextPages(const std::string& Path, const std::string& Options = "");
// A program built beside the running test (Name empty: that folder, with its slash), or the
// path the environment variable EnvVar names when it is set.
std::string ToolPath(const std::string& Name, const char* EnvVar = nullptr);
// The page count qpdf reads; -1 when qpdf cannot read the file.
int QpdfPageCount(const std::string& Path);

// Sets an environment variable for one scope and puts the old value back, so a test leaves the
// process as it found it (null unsets).
class ScopedEnv {
public:
    ScopedEnv(const char* Name, const char* Value);
    ~ScopedEnv();
    ScopedEnv(const ScopedEnv&) = delete;
    ScopedEnv& operator=(const ScopedEnv&) = delete;

private:
    const char* FName;
    std::optional<std::string> FOld;
};

} // namespace qvtest

#define QV_REQUIRE_CORPUS() ASSERT_TRUE(qvtest::RequireCorpus())
