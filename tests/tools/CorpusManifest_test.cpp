// The corpus and its list agree: every row of MANIFEST.tsv names a file of the recorded size, and
// the corpus folders hold nothing the list does not name (a leftover output or a file dropped in
// by hand would otherwise ride along unseen in every checkout); the peers' renders that tests make
// of corpus files are written elsewhere.
#include <gtest/gtest.h>

#include <filesystem>
#include <set>
#include <string>
#include <system_error>
#include <vector>

#include "support/CanvasSupport.h"
#include "support/TestSupport.h"

namespace {

namespace fs = std::filesystem;

TEST(CorpusManifest, ListsEveryFileOnceWithItsSize)
{
    QV_REQUIRE_CORPUS();
    const fs::path root = qvtest::CorpusDir();
    std::set<std::string> listed;
    for (const qvtest::ManifestRow& row : qvtest::ReadManifest()) {
        SCOPED_TRACE(row.file);
        EXPECT_TRUE(listed.insert(row.file).second) << "listed twice";
        std::error_code ec;
        const fs::path path = root / row.file;
        if (!fs::is_regular_file(fs::symlink_status(path, ec))) {
            ADD_FAILURE() << "not a file: " << path;
            continue;
        }
        EXPECT_EQ(static_cast<long long>(fs::file_size(path, ec)), row.bytes);
    }
    EXPECT_GT(listed.size(), 250u);

    // Anything that is not a folder counts, links too; only the list and its description are not
    // corpus files.
    const std::set<std::string> own = {"MANIFEST.tsv", "README.md"};
    std::string unlisted;
    std::error_code ec;
    for (fs::recursive_directory_iterator it(root, ec), end; !ec && it != end; it.increment(ec)) {
        if (it->is_directory(ec) && !it->is_symlink(ec))
            continue;
        const std::string name = it->path().lexically_relative(root).generic_string();
        if (!listed.count(name) && !own.count(name))
            unlisted += "\n  " + name;
    }
    ASSERT_FALSE(ec) << "cannot walk " << root << ": " << ec.message();
    EXPECT_TRUE(unlisted.empty()) << "in the corpus folders but not in MANIFEST.tsv:" << unlisted;
}

// The peers' renders of a file go elsewhere: beside a corpus file they would stay in the corpus.
TEST(CorpusManifest, PeerRendersLeaveNothingBesideTheirInput)
{
    ASSERT_TRUE(qvtest::RequireTools({"pdftoppm", "mutool"}));
    const fs::path dir = qvtest::MakeTempDir();
    const fs::path pdf = dir / "page.pdf";
    fs::copy_file(qvtest::CorpusFile("files/sample-libre-office-link.pdf"), pdf);
    EXPECT_FALSE(qvtest::RenderWithPdftoppm(pdf.string(), 1).Empty());
    EXPECT_FALSE(qvtest::RenderWithMutool(pdf.string(), 1).Empty());
    std::vector<std::string> names;
    for (const fs::directory_entry& e : fs::directory_iterator(dir))
        names.push_back(e.path().filename().string());
    EXPECT_EQ(names, std::vector<std::string>{"page.pdf"});
}

} // namespace
