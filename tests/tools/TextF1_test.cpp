// Text export against pdftotext: the word multisets of the first pages of corpus files (a spread
// sample, so the run stays short) agree by F1 (words compared after NFKC). Words glued together
// or split apart lower it; files where pdftotext finds few words are not judged.
#include <gtest/gtest.h>

#include <fstream>
#include <sstream>
#include <string>
#include <unistd.h>

#include "support/TestSupport.h"

namespace {

std::string ToolDir()
{
    return qvtest::ToolPath("");
}

std::string Quote(const std::string& S)
{
    std::string out = "'";
    for (char c : S)
        out += c == '\'' ? std::string("'\\''") : std::string(1, c);
    return out + "'";
}

// Reads each file's text from both tools, keeps the first pages, and prints one line per judged
// file: F1, our word count, pdftotext's word count, the file.
constexpr const char* kScorer = R"PY(
import json, sys, unicodedata, collections, os
pages = int(sys.argv[1])
for line in open(sys.argv[2]):
    name = line.rstrip('\n')
    base = os.path.join(sys.argv[3], os.path.basename(name))
    try:
        theirs = open(base + '.txt', encoding='utf-8', errors='replace').read()
        probe = json.loads(open(base + '.json', encoding='utf-8', errors='replace').read())
    except Exception:
        continue
    ours = probe.get('text') or ''
    ours = '\f'.join(ours.split('\f')[:pages])
    # pdftotext wraps right-to-left lines in embedding marks, which are no text.
    marks = dict.fromkeys([0x200E, 0x200F, 0x202A, 0x202B, 0x202C, 0x202D, 0x202E])
    words = lambda t: collections.Counter(unicodedata.normalize('NFKC', t.translate(marks)).split())
    a, b = words(ours), words(theirs)
    if sum(b.values()) < 20:
        continue
    common = sum((a & b).values())
    p = common / max(1, sum(a.values()))
    r = common / max(1, sum(b.values()))
    f1 = 0 if p + r == 0 else 2 * p * r / (p + r)
    print('%.4f %d %d %s' % (f1, sum(a.values()), sum(b.values()), name))
)PY";

TEST(TextF1, ExportedWordsAgreeWithPdftotext)
{
    QV_REQUIRE_CORPUS();
    ASSERT_TRUE(qvtest::RequireTool("pdftotext"));
    ASSERT_TRUE(qvtest::RequireFile("/usr/bin/python3"));
    const std::string probe = ToolDir() + "pdfprobe";
    ASSERT_EQ(access(probe.c_str(), X_OK), 0) << probe;
    // Small files without passwords, every fifth one: enough to see glued words, short enough
    // for the sanitizer build.
    std::vector<std::string> files;
    int seen = 0;
    for (const auto& row : qvtest::ReadManifest()) {
        if (!row.password.empty() || row.bytes > 1'500'000 || row.file.rfind("files/", 0) != 0)
            continue;
        if (seen++ % 5 == 0)
            files.push_back(row.file);
    }
    ASSERT_GT(files.size(), 20u);
    const int kPages = 2;
    const std::string dir = qvtest::MakeTempDir();
    {
        std::ofstream list(dir + "/files"), jobs(dir + "/jobs");
        for (const std::string& f : files) {
            const std::string path = qvtest::CorpusFile(f);
            const std::string base = dir + "/" + f.substr(f.rfind('/') + 1);
            list << f << '\n';
            // The probe reads the whole file; pages past the first ones are cut when scoring.
            jobs << "timeout 30 pdftotext -q -raw -enc UTF-8 -l " << kPages << " " << Quote(path) << " "
                 << Quote(base + ".txt") << "; ASAN_OPTIONS=\"${ASAN_OPTIONS:+$ASAN_OPTIONS:}detect_leaks=0\" "
                 << "timeout 30 " << Quote(probe) << " --text " << Quote(path) << " > " << Quote(base + ".json")
                 << " 2>/dev/null\n";
        }
        std::ofstream(dir + "/score.py") << kScorer;
    }
    const unsigned cores = qvtest::Jobs();
    qvtest::RunCommand("tr '\\n' '\\0' < " + Quote(dir + "/jobs") + " | xargs -0 -P " + std::to_string(cores) +
                       " -I{} sh -c {}");
    std::string out;
    ASSERT_EQ(qvtest::RunCommand("/usr/bin/python3 " + Quote(dir + "/score.py") + " " + std::to_string(kPages) + " " +
                                     Quote(dir + "/files") + " " + Quote(dir),
                                 &out),
              0);
    std::istringstream in(out);
    int judged = 0, good = 0;
    double sum = 0;
    std::string misses;
    double f1;
    long ours, theirs;
    std::string name;
    while (in >> f1 >> ours >> theirs && std::getline(in, name)) {
        ++judged;
        sum += f1;
        if (f1 >= 0.95)
            ++good;
        else
            misses += "  " + std::to_string(f1).substr(0, 5) + " (" + std::to_string(ours) + " vs " +
                      std::to_string(theirs) + " words)" + name + "\n";
    }
    ASSERT_GT(judged, 5);
    std::cout << "F1 >= 0.95 on " << good << " of " << judged << " files, mean " << sum / judged << "\n" << misses;
    // Annotation text (not exported) still misses, and right-to-left text pdftotext reads in the
    // order its glyphs stand.
    EXPECT_GE(good, 0.9 * judged) << misses;
    EXPECT_GE(sum / judged, 0.97) << misses;
}

} // namespace
