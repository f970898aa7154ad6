// Runs pdfprobe over every corpus file (in parallel, each run bounded in time) and checks it
// against qpdf: every object qpdf resolves to something other than null resolves here too, files
// qpdf opens open, files both qpdf and mutool open have their page count, and the others open or
// fail with one of the toolkit's own exceptions, never crashing or hanging; full saves keep pages
// and text.
#include <gtest/gtest.h>

#include <cstdlib>
#include <fstream>
#include <map>
#include <set>
#include <sstream>
#include <string>
#include <unistd.h>

#include "support/PDObjectsSupport.h"
#include "support/TestSupport.h"

namespace {

using qvtest::JsonValue;

std::string ProbePath()
{
    return qvtest::ToolPath("pdfprobe", "QV_PDFPROBE");
}

std::string Quote(const std::string& S)
{
    std::string out = "'";
    for (char c : S)
        out += c == '\'' ? std::string("'\\''") : std::string(1, c);
    return out + "'";
}

std::string ReadText(const std::string& Path)
{
    std::ifstream in(Path, std::ios::binary);
    std::stringstream ss;
    ss << in.rdbuf();
    return ss.str();
}

struct Job {
    qvtest::ManifestRow Row;
    std::string Password;
    std::string Out;
    std::string Extra;
};

// Each run bounded in time, and in memory where the sanitizer can watch it (a file that makes the
// probe grow without end fails instead of taking the machine down).
std::string Bounded(const std::string& Probe)
{
    return "ASAN_OPTIONS=\"${ASAN_OPTIONS:+$ASAN_OPTIONS:}hard_rss_limit_mb=3072\" timeout 60 " + Quote(Probe);
}

// Runs every job's command line with a bounded number in parallel (xargs), each under timeout.
void RunParallel(const std::vector<std::string>& Commands, const std::string& Dir)
{
    const std::string script = Dir + "/jobs";
    {
        std::ofstream out(script);
        for (const std::string& c : Commands)
            out << c << '\n';
    }
    const unsigned cores = qvtest::Jobs();
    qvtest::RunCommand("tr '\\n' '\\0' < " + Quote(script) + " | xargs -0 -P " + std::to_string(cores) +
                       " -I{} sh -c {}");
}

// What qpdf resolves: "N G" of every object whose value is not null; R of the encryption.
struct QpdfFacts {
    bool Opens = false;
    std::set<uint32_t> Numbers;
    int Revision = 0;
};

QpdfFacts ReadQpdfFacts(const std::string& Json, const std::string& Encryption)
{
    QpdfFacts facts;
    if (Json.empty())
        return facts;
    JsonValue root;
    try {
        root = qvtest::ParseJson(Json);
    } catch (const std::exception&) {
        return facts;
    }
    facts.Opens = true;
    for (const auto& [key, value] : root["qpdf"][1].members) {
        if (key.rfind("obj:", 0) != 0)
            continue;
        if (!value.members.count("stream") && value["value"].kind == JsonValue::Null)
            continue;
        facts.Numbers.insert(static_cast<uint32_t>(std::stoul(key.substr(4))));
    }
    const size_t r = Encryption.find("R = ");
    if (r != std::string::npos)
        facts.Revision = std::atoi(Encryption.c_str() + r + 4);
    return facts;
}

TEST(PdfProbeCorpus, ResolvesWhatQpdfResolvesAndSurvivesTheRest)
{
    QV_REQUIRE_CORPUS();
    ASSERT_TRUE(qvtest::RequireTool("qpdf"));
    const std::string probe = ProbePath();
    ASSERT_EQ(access(probe.c_str(), X_OK), 0) << "pdfprobe not found at " << probe;

    const std::string dir = qvtest::MakeTempDir();
    std::vector<Job> jobs;
    std::vector<std::string> commands;
    for (const qvtest::ManifestRow& row : qvtest::ReadManifest()) {
        const std::string path = qvtest::CorpusFile(row.file);
        const std::string id = std::to_string(jobs.size());
        Job job{row, row.password, dir + "/" + id, ""};
        const std::string pw = row.password.empty() ? "" : " --password " + Quote(row.password);
        // Exit 124 is a timeout; a sanitizer report aborts with its own code.
        commands.push_back(Bounded(probe) + " --list" + pw + " " + Quote(path) + " > " + job.Out +
                           ".probe 2> " + job.Out + ".err; echo $? > " + job.Out + ".rc");
        commands.push_back("qpdf --json=2 --json-key=qpdf --password=" + Quote(row.password) + " " + Quote(path) +
                           " > " + job.Out + ".qpdf 2>/dev/null; qpdf --show-encryption --password=" +
                           Quote(row.password) + " " + Quote(path) + " > " + job.Out + ".enc 2>/dev/null; qpdf --is-encrypted " +
                           Quote(path) + "; echo $? > " + job.Out + ".isenc");
        jobs.push_back(job);
    }
    RunParallel(commands, dir);

    int opened = 0, counted = 0;
    for (const Job& job : jobs) {
        SCOPED_TRACE(job.Row.file);
        const std::string rc = ReadText(job.Out + ".rc");
        ASSERT_EQ(std::atoi(rc.c_str()), 0) << "pdfprobe failed (" << rc << "): " << ReadText(job.Out + ".err");
        JsonValue result = qvtest::ParseJson(ReadText(job.Out + ".probe"));
        if (!result["ok"].boolean)
            EXPECT_TRUE(result["own_error"].boolean) << result["error"].text;
        // Encrypted or not as qpdf sees it (0 encrypted, 2 not), whether the file opened or was refused.
        const int isEncrypted = std::atoi(ReadText(job.Out + ".isenc").c_str());
        if (isEncrypted == 0 || isEncrypted == 2)
            EXPECT_EQ(result["encrypted"].boolean, isEncrypted == 0) << result["error"].text;
        const QpdfFacts qpdf = ReadQpdfFacts(ReadText(job.Out + ".qpdf"), ReadText(job.Out + ".enc"));
        const bool bothOpen = job.Row.pagesQpdf != "ERR" && job.Row.pagesMutool != "ERR";
        const bool mustOpen = bothOpen || job.Row.qpdfCheck == "ok" || job.Row.qpdfCheck == "warn" ||
                              (job.Row.qpdfCheck == "-" && qpdf.Opens);
        if (!mustOpen)
            continue;
        if (qpdf.Revision >= 5) {
            EXPECT_FALSE(result["ok"].boolean);
            EXPECT_EQ(result["error"].text, "Unsupported encryption");
            continue;
        }
        ASSERT_TRUE(result["ok"].boolean) << result["error"].text;
        if (bothOpen) {
            // Where the two disagree either count will do.
            const std::string pages = std::to_string(static_cast<long long>(result["pages"].number));
            EXPECT_TRUE(pages == job.Row.pagesQpdf || pages == job.Row.pagesMutool)
                << pages << " pages, qpdf " << job.Row.pagesQpdf << ", mutool " << job.Row.pagesMutool;
            ++counted;
        }
        std::set<uint32_t> mine;
        for (const JsonValue& n : result["numbers"].items)
            mine.insert(static_cast<uint32_t>(n.number));
        std::vector<uint32_t> lost;
        for (uint32_t n : qpdf.Numbers)
            if (!mine.count(n))
                lost.push_back(n);
        EXPECT_TRUE(lost.empty()) << lost.size() << " objects not resolved, first " << lost.front();
        ++opened;
    }
    EXPECT_GT(opened, 250);
    EXPECT_GT(counted, 250);
}

// Every file qpdf opens is saved in full through the facade: the output passes qpdf --check where
// the input did, and keeps its page count and the text of every page.
TEST(PdfProbeCorpus, FullSavesKeepPagesAndText)
{
    QV_REQUIRE_CORPUS();
    ASSERT_TRUE(qvtest::RequireTools({"qpdf", "pdftotext"}));
    const std::string probe = ProbePath();
    ASSERT_EQ(access(probe.c_str(), X_OK), 0) << "pdfprobe not found at " << probe;

    const std::string dir = qvtest::MakeTempDir();
    std::vector<Job> jobs;
    std::vector<std::string> commands;
    for (const qvtest::ManifestRow& row : qvtest::ReadManifest()) {
        if (row.file.rfind("files/", 0) != 0 || row.pagesQpdf == "ERR")
            continue;
        const std::string path = qvtest::CorpusFile(row.file);
        const std::string out = dir + "/" + std::to_string(jobs.size());
        const std::string pw = Quote(row.password);
        // Text of the output only where the input gives text in time (one file sends pdftotext
        // into a long loop).
        commands.push_back(Bounded(probe) + " --password " + pw + " --save " + out + ".pdf " +
                           Quote(path) + " > " + out + ".probe 2> " + out + ".err; echo $? > " + out + ".rc; " +
                           "qpdf --check --password=" + pw + " " + out + ".pdf > " + out + ".check 2>&1; echo $? > " +
                           out + ".checkrc; qpdf --show-npages --password=" + pw + " " + out + ".pdf > " + out +
                           ".npages 2>&1; if timeout 20 pdftotext -q -upw " + pw + " " + Quote(path) + " " + out +
                           ".t0; then timeout 20 pdftotext -q -upw " + pw + " " + out + ".pdf " + out + ".t1; fi");
        jobs.push_back(Job{row, row.password, out, ""});
    }
    RunParallel(commands, dir);

    int saved = 0;
    for (const Job& job : jobs) {
        SCOPED_TRACE(job.Row.file);
        ASSERT_EQ(std::atoi(ReadText(job.Out + ".rc").c_str()), 0) << ReadText(job.Out + ".err");
        JsonValue result = qvtest::ParseJson(ReadText(job.Out + ".probe"));
        if (result["error"].text == "Unsupported encryption")
            continue;
        ASSERT_EQ(result["saved"].kind, JsonValue::Bool) << result["saved"].text;
        ASSERT_TRUE(result["saved"].boolean);
        ++saved;
        const int check = std::atoi(ReadText(job.Out + ".checkrc").c_str());
        if (job.Row.qpdfCheck == "ok" || job.Row.qpdfCheck == "warn")
            EXPECT_TRUE(check == 0 || check == 3) << ReadText(job.Out + ".check");
        // The page tree is written as read: where qpdf and mutool disagree, either count will do.
        const std::string npages = ReadText(job.Out + ".npages");
        EXPECT_TRUE(npages == job.Row.pagesQpdf + "\n" || npages == job.Row.pagesMutool + "\n")
            << npages << "qpdf " << job.Row.pagesQpdf << ", mutool " << job.Row.pagesMutool;
        if (access((job.Out + ".t0").c_str(), R_OK) == 0)
            EXPECT_TRUE(ReadText(job.Out + ".t0") == ReadText(job.Out + ".t1")) << "page text differs";
    }
    EXPECT_GT(saved, 240);
}

// A file refused for its password, or for encryption the handler does not know, is still reported
// as encrypted, by pdfprobe and by pdfdoc info alike; a plain file is not.
TEST(PdfProbeCorpus, RefusedFilesAreReportedEncrypted)
{
    QV_REQUIRE_CORPUS();
    const std::string probe = ProbePath();
    const std::string doc = qvtest::ToolPath("pdfdoc", "QV_PDFDOC");
    ASSERT_EQ(access(probe.c_str(), X_OK), 0) << "pdfprobe not found at " << probe;
    ASSERT_EQ(access(doc.c_str(), X_OK), 0) << "pdfdoc not found at " << doc;
    struct Case {
        std::string File;
        std::string Password;
        std::string Error; // empty: the file opens
        bool Encrypted;
    };
    const std::string required = "Encrypted PDF: Password required for loading";
    std::vector<Case> cases = {
        {"encrypted/aes-256-unsupported.pdf", "user", "Unsupported encryption", true},
        {"encrypted/aes-256-unsupported.pdf", "", "Unsupported encryption", true},
        {"encrypted/aes-128.pdf", "user", "", true},
        {"encrypted/rc4-40-empty-user-restricted.pdf", "", "", true},
        {"files/sample-002-trivial-libre-office-writer.pdf", "", "", false},
    };
    // Every file with a user password, without it and with a wrong one.
    for (const qvtest::ManifestRow& row : qvtest::ReadManifest())
        if (row.file.rfind("encrypted/", 0) == 0 && !row.password.empty() && row.file.find("aes-256") == std::string::npos) {
            cases.push_back({row.file, "", required, true});
            cases.push_back({row.file, "wrong", required, true});
        }
    for (const Case& c : cases) {
        SCOPED_TRACE(c.File + " password '" + c.Password + "'");
        const std::string args = " --password " + Quote(c.Password) + " " + Quote(qvtest::CorpusFile(c.File)) + " 2>/dev/null";
        std::string out;
        qvtest::RunCommand(Quote(probe) + args, &out);
        JsonValue result = qvtest::ParseJson(out);
        EXPECT_EQ(result["ok"].boolean, c.Error.empty());
        EXPECT_EQ(result["error"].text, c.Error);
        EXPECT_EQ(result["encrypted"].kind, JsonValue::Bool) << out;
        EXPECT_EQ(result["encrypted"].boolean, c.Encrypted) << out;
        qvtest::RunCommand(Quote(doc) + " info" + args, &out);
        result = qvtest::ParseJson(out);
        EXPECT_EQ(result["error"].text, c.Error);
        EXPECT_EQ(result["encryption"]["encrypted"].kind, JsonValue::Bool) << out;
        EXPECT_EQ(result["encryption"]["encrypted"].boolean, c.Encrypted) << out;
    }
    EXPECT_GT(cases.size(), 15u);
}

} // namespace
