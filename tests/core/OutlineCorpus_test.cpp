// Outlines and document information of the corpus files, read through the document facade and
// compared with qpdf and pdfinfo.
#include <gtest/gtest.h>

#include <cstdio>

#include "authoring/PDDestination.h"
#include "core/PDBaseDoc.h"
#include "core/PDBookmark.h"
#include "core/PDCatalog.h"
#include "core/PDDictionary.h"
#include "core/PDDocInfo.h"
#include "core/PDDocument.h"
#include "core/PDModelException.h"
#include "graphics/PDPage.h"
#include "support/DocumentSupport.h"
#include "support/OutlineSupport.h"
#include "support/TestSupport.h"

using namespace qv;
using namespace qvtest;

namespace {

// A row that has only object streams is taken as well, though it may hold no outline; the two
// sides must then agree on that.
bool HasOutlines(const ManifestRow& Row)
{
    // Outlines inside object streams do not show in the raw bytes.
    return Row.features.find("outline") != std::string::npos || Row.features.find("objstm") != std::string::npos;
}

// The password has to be set first, because LoadDocument receives only the path.
void Open(TqvPDDocument& Doc, const std::string& Path, const std::string& Password)
{
    Doc.SetPassword(Password);
    Doc.LoadDocument(Path);
}

} // namespace

TEST(OutlineCorpus, OutlinesMatchQpdf)
{
    QV_REQUIRE_CORPUS();
    ASSERT_TRUE(qvtest::RequireTool("qpdf"));
    int files = 0, items = 0;
    for (const ManifestRow& row : ReadManifest()) {
        if (!HasOutlines(row) || row.pagesQpdf == "ERR")
            continue;
        SCOPED_TRACE(row.file);
        const std::string path = CorpusFile(row.file);
        // Encryption that is not supported leaves the file uncounted without failing the test.
        // Another exception is a failure, but the loop still goes on to the next file.
        try {
            TqvPDDocument doc;
            Open(doc, path, row.password);
            auto got = FlattenOutline(doc.GetBookmarkRoot(), PageNumberOf);
            EXPECT_EQ(got, QpdfOutline(path, row.password));
            ++files;
            items += static_cast<int>(got.size());
        } catch (const PDModelException::ExUnsupportedEncryption&) {
        } catch (const std::exception& e) {
            ADD_FAILURE() << e.what();
        }
    }
    // Without this floor a manifest in which no row matches would pass with nothing compared.
    EXPECT_GT(items, 100);
    std::printf("outlines of %d files, %d items\n", files, items);
}

TEST(OutlineCorpus, EditedOutlinesReadBackAfterSaving)
{
    QV_REQUIRE_CORPUS();
    ASSERT_TRUE(qvtest::RequireTool("qpdf"));
    int files = 0;
    const std::string dir = MakeTempDir();
    for (const ManifestRow& row : ReadManifest()) {
        if (row.features.find("outline") == std::string::npos || row.pagesQpdf == "ERR" ||
            row.features.find("encrypt") != std::string::npos)
            continue;
        SCOPED_TRACE(row.file);
        try {
            TqvPDDocument doc;
            Open(doc, CorpusFile(row.file), row.password);
            // The loaded document is asked too, since the manifest's feature list may not tell;
            // without pages there would be no target for the two destinations below.
            if (doc.GetIsEncrypted() || doc.GetPageCount() == 0)
                continue;
            TqvPDBookmark* root = doc.GetBookmarkRoot();
            TqvPDOutlineFlag flags;
            TqvPDDestination toFirst(&doc, doc.GetPage(1), TqvPageDisplayOptions::FitAll, nullptr);
            TqvPDDestination toLast(&doc, doc.GetPage(doc.GetPageCount()), TqvPageDisplayOptions::FitAll, nullptr);
            // Read before the append. In a file with an empty outline it stays null and the edits
            // that need an existing item are skipped, instead of being made on the new item.
            TqvPDBookmark* first = root->GetFirstChild();
            root->AddNewChild(u"Appended Ωmega", &toLast, flags);
            if (first) {
                first->AddNewChild(u"Kid", &toFirst, flags);
                // With one original item the root now holds Before, that item and the appended
                // one, so the deletion below removes the original together with Kid. The pointer
                // first must not be used after that.
                first->AddNewPrev(u"Before", &toLast, flags);
                // The item before the appended one.
                EXPECT_TRUE(root->DeleteChild(root->GetLastChild()->GetBookmarkIndex() - 1));
            }
            // Taken from the edited tree before the save, so that nothing the save does can colour
            // what is expected.
            const auto expected = FlattenOutline(root, PageNumberOf);
            // The counter rises only at the end of a successful round, so a file that failed has
            // its output name used again by the next one.
            const std::string out = dir + "/" + std::to_string(files) + ".pdf";
            // Saved through the facade with a title that needs UTF-16.
            doc.GetDocInfo()->SetTitle(u"Заголовок ☂");
            TqvPDSaveFlags full;
            full.Full = true;
            doc.SaveDocument(out, full);
            // The title is checked only where pdfinfo can be used; the outline comparison with
            // qpdf runs either way.
            if (qvtest::NeedTool("pdfinfo"))
                EXPECT_EQ(PdfInfo(out)["Title"], "Заголовок ☂");
            EXPECT_EQ(QpdfOutline(out), expected);
            ++files;
        } catch (const std::exception& e) {
            ADD_FAILURE() << e.what();
        }
    }
    EXPECT_GT(files, 20);
}

TEST(OutlineCorpus, InformationMatchesPdfinfo)
{
    QV_REQUIRE_CORPUS();
    ASSERT_TRUE(qvtest::RequireTool("pdfinfo"));
    std::vector<ManifestRow> rows;
    std::vector<std::pair<std::string, std::string>> files;
    for (const ManifestRow& row : ReadManifest())
        if (row.pagesQpdf != "ERR") {
            // Both vectors grow together, so one index names the same document in rows, in files
            // and in the batch result.
            rows.push_back(row);
            files.emplace_back(CorpusFile(row.file), row.password);
        }
    const std::vector<InfoFields> seen = PdfInfoBatch(files);
    auto firstLine = [](const std::string& S) { return S.substr(0, S.find_first_of("\r\n")); };
    // pdfinfo's ISO date as "day/month/year hour:minute:second".
    auto dayFirst = [](const std::string& Iso) {
        int y, mo, d, h, mi, s;
        // A full stamp such as 2017-12-04T09:05:00 has 19 characters. A shorter or unreadable
        // value, the empty one included, comes back unchanged and is compared as it stands.
        if (Iso.size() < 19 || std::sscanf(Iso.c_str(), "%d-%d-%dT%d:%d:%d", &y, &mo, &d, &h, &mi, &s) != 6)
            return Iso;
        // Numbers are written without leading zeros and the zone is dropped:
        // 2017-12-04T09:05:00+01 becomes 4/12/2017 9:5:0.
        return std::to_string(d) + "/" + std::to_string(mo) + "/" + std::to_string(y) + " " + std::to_string(h) +
               ":" + std::to_string(mi) + ":" + std::to_string(s);
    };
    int compared = 0, fields = 0, dates = 0;
    for (size_t i = 0; i < rows.size(); ++i) {
        InfoFields want = seen[i];
        if (want.empty())
            continue;
        SCOPED_TRACE(rows[i].file);
        try {
            TqvPDDocument doc;
            Open(doc, files[i].first, files[i].second);
            TqvPDDocInfo& info = *doc.GetDocInfo();
            const std::pair<const char*, WideString> texts[] = {
                {"Title", info.GetTitle()},       {"Author", info.GetAuthor()},   {"Subject", info.GetSubject()},
                {"Keywords", info.GetKeyword()}, {"Creator", info.GetCreator()}};
            for (const auto& [key, ours] : texts) {
                // Only first lines are compared, so a value with line breaks is checked up to the
                // first break. A key that pdfinfo did not report counts as empty and must be empty
                // here too.
                EXPECT_EQ(firstLine(Utf8(ours)), firstLine(want[key])) << key;
                fields += !want[key].empty();
            }
            // "2017124" has a one-digit day, which is no day here; pdfinfo takes it as the 4th.
            if (rows[i].file == "files/pdfjs-issue9252.pdf")
                continue;
            const std::pair<const char*, WideString> stamps[] = {{"CreationDate", info.GetCreateDate()},
                                                                 {"ModDate", info.GetModeDate()}};
            for (const auto& [key, ours] : stamps) {
                EXPECT_EQ(Utf8(ours), dayFirst(want[key])) << key;
                dates += !want[key].empty();
            }
            // Counts the files whose dates were compared as well; the one left out above had only
            // its texts checked.
            ++compared;
        } catch (const PDModelException::ExUnsupportedEncryption&) {
        } catch (const std::exception& e) {
            ADD_FAILURE() << e.what();
        }
    }
    EXPECT_GT(fields, 100);
    std::printf("information of %d files: %d text entries, %d dates\n", compared, fields, dates);
}
