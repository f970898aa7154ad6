// Every corpus file qpdf opens: page count, boxes and rotation of each page, compared with what
// qpdf makes of the pages once it has pushed the inherited attributes into them.
#include <gtest/gtest.h>

#include "support/PagesSupport.h"
#include "support/TestSupport.h"
#include "core/PDDictionary.h"
#include "core/PDPageTree.h"
#include "graphics/PDPage.h"

using namespace qv;
using namespace qvtest;

TEST(PDPageTreeCorpus, PagesEqualQpdf)
{
    QV_REQUIRE_CORPUS();
    if (!HaveTool("qpdf"))
        GTEST_SKIP() << "qpdf not installed";
    int compared = 0;
    for (const ManifestRow& row : ReadManifest()) {
        if (row.file.rfind("files/", 0) != 0 || row.pagesQpdf == "ERR" || !row.password.empty())
            continue;
        SCOPED_TRACE(row.file);
        const std::string path = CorpusFile(row.file);
        uint32_t rootNumber = 0;
        std::unique_ptr<TPagesDoc> doc;
        try {
            doc = LoadQpdfObjects(path, rootNumber);
        } catch (const std::exception& e) {
            continue;
        }
        TqvPDDictionary* catalog = doc->Dict(rootNumber);
        ASSERT_NE(catalog, nullptr);
        TqvPDPageTree tree(doc.get(), nullptr, catalog->LookUp("Pages"));
        doc->Tree = &tree;
        // qpdf's list of pages (its page count option answers /Count, which may not be true).
        std::string json;
        RunCommand("qpdf --json --json-key=pages '" + path + "' 2>/dev/null", &json);
        EXPECT_EQ(static_cast<size_t>(tree.GetCount()), ParseJson(json)["pages"].items.size());
        std::vector<TPageInfo> expected;
        if (!QpdfPageInfo(path, expected))
            continue;
        ASSERT_EQ(static_cast<size_t>(tree.GetCount()), expected.size());
        for (int i = 1; i <= tree.GetCount(); ++i) {
            TPageInfo mine;
            try {
                mine = InfoOf(tree.GetPage(i));
            } catch (const std::exception& e) {
                ADD_FAILURE() << "page " << i << ": " << e.what();
                continue;
            }
            EXPECT_EQ(mine, expected[i - 1]) << "page " << i;
        }
        ++compared;
    }
    EXPECT_GT(compared, 200);
}
