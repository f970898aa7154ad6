// pdfdoc over the whole corpus (in parallel, each run bounded in time): every run ends with one
// JSON line and exit 0 or 1, damaged files fail cleanly, and files both qpdf and mutool open load
// with their page count; text and search run on a sample.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <sstream>
#include <string>
#include <unistd.h>

#include "support/PDObjectsSupport.h"
#include "support/PagesSupport.h"
#include "support/TestSupport.h"

namespace {

using qvtest::JsonValue;

// Wraps a string as one shell word. A quote inside it closes the word, adds an escaped quote and
// opens the word again, so it's becomes 'it'\''s'. An empty string becomes '', which still counts
// as an argument.
std::string ShellQuote(const std::string& S)
{
    std::string out = "'";
    for (char c : S)
        out += c == '\'' ? std::string("'\\''") : std::string(1, c);
    return out + "'";
}

std::string DocToolPath()
{
    return qvtest::ToolPath("pdfdoc", "QV_PDFDOC");
}

// Works in three steps: collect the command lines, run them all, then judge the files each run
// left behind. The last step reads those files, so it relies on RunInParallel returning only when
// every command has ended.
TEST(PdfDocCorpus, EveryFileEndsInOneJsonLine)
{
    QV_REQUIRE_CORPUS();
    const std::string tool = DocToolPath();
    ASSERT_EQ(access(tool.c_str(), X_OK), 0) << "pdfdoc not found at " << tool;
    // The shell expands the inner part to the caller's own ASAN_OPTIONS and a colon, or to nothing
    // when unset, so the memory limit is added to them. A run stopped by timeout exits with 124,
    // which the check on rc below rejects.
    const std::string bounded =
        "ASAN_OPTIONS=\"${ASAN_OPTIONS:+$ASAN_OPTIONS:}hard_rss_limit_mb=3072\" timeout 60 " + ShellQuote(tool);
    const std::string dir = qvtest::MakeTempDir();
    // Files go in batches, one process each, so start-up is paid once per batch; a crash still
    // shows as a run without its lines.
    struct Job {
        std::string Command;
        // In command-line order, since output line n is matched to Rows[n].
        std::vector<qvtest::ManifestRow> Rows;
        std::string Out;
    };
    std::vector<Job> jobs;
    std::vector<std::string> commands;
    const std::vector<qvtest::ManifestRow> rows = qvtest::ReadManifest();
    // Only the first row's password reaches the command line, so rows with a password must come in
    // a batch of their own. The number of jobs so far names the output files, which keeps parallel
    // runs apart.
    auto add = [&](const std::string& Command, const std::vector<qvtest::ManifestRow>& Batch, const std::string& Extra) {
        if (Batch.empty())
            return;
        Job job{Command, Batch, dir + "/" + std::to_string(jobs.size())};
        std::string line = bounded + " " + Command;
        if (!Batch[0].password.empty())
            line += " --password " + ShellQuote(Batch[0].password);
        for (const qvtest::ManifestRow& row : Batch)
            line += " " + ShellQuote(qvtest::CorpusFile(row.file));
        // Extra follows the files because the search word is the last argument. The exit status is
        // saved to a file to be judged later, next to the output it belongs to.
        commands.push_back(line + Extra + " > " + job.Out + ".json 2> " + job.Out + ".err; echo $? > " + job.Out + ".rc");
        jobs.push_back(job);
    };
    std::vector<qvtest::ManifestRow> batch, textBatch;
    for (size_t i = 0; i < rows.size(); ++i) {
        const qvtest::ManifestRow& row = rows[i];
        // Files with a password run alone; the others twenty at a time.
        if (!row.password.empty()) {
            // Skipping the rest of the loop also keeps these rows out of the text and search
            // sample.
            add("info", {row}, "");
            continue;
        }
        batch.push_back(row);
        if (batch.size() == 20) {
            add("info", batch, "");
            batch.clear();
        }
        // Text and search display every page: a sample is enough.
        if (i % 6 == 0) {
            add("search", {row}, " the");
            textBatch.push_back(row);
        }
    }
    // The remainder: 45 files without a password give batches of 20, 20 and 5. An empty remainder
    // is ignored by add.
    add("info", batch, "");
    // The end is clamped to the list: 23 rows give 0-10, 10-20 and 20-23.
    for (size_t i = 0; i < textBatch.size(); i += 10)
        add("text", std::vector<qvtest::ManifestRow>(textBatch.begin() + static_cast<long>(i),
                                                     textBatch.begin() + static_cast<long>(std::min(i + 10, textBatch.size()))),
            "");
    qvtest::RunInParallel(commands, dir);

    int loaded = 0, failed = 0;
    for (const Job& job : jobs) {
        SCOPED_TRACE(job.Command + " " + job.Rows[0].file);
        const int rc = std::atoi(qvtest::ReadFileText(job.Out + ".rc").c_str());
        ASSERT_TRUE(rc == 0 || rc == 1) << "exit " << rc << ": " << qvtest::ReadFileText(job.Out + ".err").substr(0, 2000);
        std::istringstream lines(qvtest::ReadFileText(job.Out + ".json"));
        size_t n = 0;
        bool anyFailed = false;
        for (std::string text; std::getline(lines, text); ++n) {
            ASSERT_LT(n, job.Rows.size());
            const qvtest::ManifestRow& row = job.Rows[n];
            SCOPED_TRACE(row.file);
            const JsonValue result = qvtest::ParseJson(text);
            // Checked by kind first, so a line without the field is not taken for a clean failure.
            ASSERT_EQ(result["ok"].kind, JsonValue::Bool) << text;
            if (!result["ok"].boolean) {
                EXPECT_FALSE(result["error"].text.empty());
                anyFailed = true;
                ++failed;
                continue;
            }
            if (job.Command != "info")
                continue;
            // Counts info results only, while failed counts every command, so one damaged file can
            // add to it more than once.
            ++loaded;
            if (row.pagesQpdf != "ERR" && row.pagesMutool != "ERR") {
                const std::string pages = std::to_string(static_cast<long long>(result["pages"].number));
                // The two tools may disagree on a file; either count will do.
                EXPECT_TRUE(pages == row.pagesQpdf || pages == row.pagesMutool) << pages;
                EXPECT_EQ(result["page_info"].items.size(), static_cast<size_t>(result["pages"].number));
            }
        }
        // Fewer lines than files means the run stopped partway.
        EXPECT_EQ(n, job.Rows.size());
        // One failed file turns the exit status of its whole batch to 1.
        EXPECT_EQ(rc, anyFailed ? 1 : 0);
    }
    std::printf("%d files loaded, %d runs failed cleanly\n", loaded, failed);
    // Without this floor the test would pass even if every file failed cleanly.
    EXPECT_GT(loaded, 250);
}

TEST(PdfDocCorpus, RenderWritesTheBitmapWithItsResolution)
{
    QV_REQUIRE_CORPUS();
    ASSERT_TRUE(qvtest::RequireTool("identify"));
    const std::string out = qvtest::MakeTempDir() + "/page.bmp";
    std::string json, info;
    ASSERT_EQ(qvtest::RunCommand(ShellQuote(DocToolPath()) + " render --dpi 150 --page 1 " +
                                     ShellQuote(qvtest::CorpusFile("files/sample-crazyones-pdfa.pdf")) + " " +
                                     ShellQuote(out) + " 2>/dev/null",
                                 &json),
              0)
        << json;
    qvtest::RunCommand("identify -format '%w %h %x %y %U' " + ShellQuote(out), &info);
    int w = 0, h = 0;
    double x = 0, y = 0;
    char unit[32] = {0};
    ASSERT_EQ(std::sscanf(info.c_str(), "%d %d %lf %lf %31s", &w, &h, &x, &y, unit), 5) << info;
    // At 150 dpi, 1275 x 1650 pixels is 8.5 x 11 inches.
    EXPECT_EQ(w, 1275);
    EXPECT_EQ(h, 1650);
    EXPECT_NEAR(x, 59.07, 1e-9);
    EXPECT_NEAR(y, 59.07, 1e-9);
    EXPECT_STREQ(unit, "PixelsPerCentimeter");
    EXPECT_EQ(qvtest::RunCommand(ShellQuote(DocToolPath()) + " render --page 9 " +
                                 ShellQuote(qvtest::CorpusFile("files/sample-crazyones-pdfa.pdf")) + " " +
                                 ShellQuote(out) + " >/dev/null 2>&1"),
              1);
}

} // namespace
