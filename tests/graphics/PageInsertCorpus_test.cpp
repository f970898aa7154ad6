// Pages of real files inserted into other real files and saved: the saved file checked by qpdf (boxes,
// rotation, page count, structure) and pdftotext (the inserted pages' text), with the source
// closed before the target is written.
#include <gtest/gtest.h>

#include <cmath>
#include <set>

#include "support/BaseDocFacade.h"
#include "support/PagesSupport.h"
#include "support/TestSupport.h"
#include "support/WriterSupport.h"
#include "core/PDBaseDoc.h"
#include "core/PDCatalog.h"
#include "core/PDDictionary.h"
#include "core/PDPageTree.h"
#include "graphics/PDPage.h"

using namespace qv;
using namespace qvtest;

namespace {

// Each page's text as pdftotext gives it (pages end with a form feed).
std::vector<std::string> PageTexts(const std::string& Path, const std::string& Password)
{
    const std::string pw = Password.empty() ? "" : " -upw '" + Password + "'";
    return PdftotextPages(Path, "-layout" + pw);
}

// Distinct font objects the pages' resources list.
std::set<const TqvPDBaseObject*> Fonts(TqvPDPageTree* Tree, int First, int Count)
{
    std::set<const TqvPDBaseObject*> out;
    for (int i = First; i < First + Count; ++i) {
        TqvPDBaseObject* res = Tree->GetPage(i)->PageDict()->LookUp("Resources");
        TqvPDBaseObject* fonts = res && res->IsDict() ? static_cast<TqvPDDictionary*>(res)->LookUp("Font") : nullptr;
        if (fonts && fonts->IsDict())
            for (int k = 0; k < static_cast<TqvPDDictionary*>(fonts)->GetLength(); ++k)
                out.insert(static_cast<TqvPDDictionary*>(fonts)->GetValue(k));
    }
    return out;
}

// Boxes as written keep six decimals.
bool SameBox(const std::vector<double>& A, const std::vector<double>& B)
{
    if (A.size() != B.size())
        return false;
    for (size_t i = 0; i < A.size(); ++i)
        if (std::abs(A[i] - B[i]) > 1e-3)
            return false;
    return true;
}

struct TPair {
    const char* Target;
    const char* Source;
    const char* SourcePassword;
    int After;
    int SourceStart;
    int Count;
};

} // namespace

TEST(PageInsertCorpus, InsertedPagesKeepBoxesTextAndSharedResources)
{
    QV_REQUIRE_CORPUS();
    ASSERT_TRUE(qvtest::RequireTools({"qpdf", "pdftotext"}));
    const TPair pairs[] = {
        // Fonts shared by every page, inserted in the middle.
        {"files/sample-pdflatex-4-pages.pdf", "files/sample-multicolumn.pdf", "", 2, 1, 3},
        // Type 1 fonts and link annotations, at the start of a rotated document.
        {"files/sample-habibi-rotated.pdf", "files/sample-mistitled_outlines_example.pdf", "", 0, 1, 4},
        // Media box and resources inherited from the root node, form widgets, at the end.
        {"files/sample-libre-office-link.pdf", "files/sample-libreoffice-form.pdf", "", 1, 1, 1},
        // An encrypted source: strings and streams arrive decrypted.
        {"files/sample-multicolumn.pdf", "encrypted/rc4-128.pdf", "user", 3, 2, 2},
    };
    const std::string dir = MakeTempDir();
    int n = 0;
    for (const TPair& p : pairs) {
        SCOPED_TRACE(std::string(p.Target) + " <- " + p.Source);
        auto target = std::make_unique<TLoadedPages>(CorpusFile(p.Target));
        auto source = std::make_unique<TLoadedPages>(CorpusFile(p.Source), p.SourcePassword);
        const int before = target->Tree->GetCount();
        const std::vector<std::string> sourceText = PageTexts(CorpusFile(p.Source), p.SourcePassword);
        const std::vector<std::string> targetText = PageTexts(CorpusFile(p.Target), "");
        ASSERT_GE(static_cast<int>(sourceText.size()), p.SourceStart + p.Count - 1);
        ASSERT_EQ(static_cast<int>(targetText.size()), before);
        std::vector<TPageInfo> sourceInfo;
        for (int i = 0; i < p.Count; ++i)
            sourceInfo.push_back(InfoOf(source->Tree->GetPage(p.SourceStart + i)));
        const size_t sourceFonts = Fonts(source->Tree, p.SourceStart, p.Count).size();

        target->Tree->InsertPages(p.After, source->Facade.get(), p.SourceStart, p.Count, InsertAll);
        ASSERT_EQ(target->Tree->GetCount(), before + p.Count);
        for (int i = 0; i < p.Count; ++i) {
            TPageInfo copy = InfoOf(target->Tree->GetPage(p.After + 1 + i));
            TPageInfo want = sourceInfo[i];
            if (want.CropBox.empty())
                want.CropBox = want.MediaBox;
            EXPECT_EQ(copy, want) << "inserted page " << i + 1;
        }
        // A font used by several source pages is one object among the copies too.
        EXPECT_EQ(Fonts(target->Tree, p.After + 1, p.Count).size(), sourceFonts);
        std::vector<TPageInfo> expected;
        for (int i = 1; i <= target->Tree->GetCount(); ++i)
            expected.push_back(InfoOf(target->Tree->GetPage(i)));

        // The copies own everything they need: the source is closed before the save.
        source.reset();
        target->Tree->Update();
        target->Core.SetSaveOptions("", false, true, false, false, false, false, false, false);
        const std::string file = SaveToBytes(target->Core);
        const std::string path = dir + "/inserted" + std::to_string(n++) + ".pdf";
        WriteFileBytes(path, Bytes(file.begin(), file.end()));

        std::string out;
        EXPECT_EQ(RunCommand("qpdf --check '" + path + "' 2>&1", &out), 0) << out;
        std::vector<TPageInfo> seen;
        ASSERT_TRUE(QpdfPageInfo(path, seen));
        ASSERT_EQ(seen.size(), expected.size());
        for (size_t i = 0; i < seen.size(); ++i) {
            // qpdf gives a page without a crop box none; ours may answer the tree's.
            EXPECT_TRUE(SameBox(seen[i].MediaBox, expected[i].MediaBox)) << "page " << i + 1;
            EXPECT_EQ(seen[i].Rotate, expected[i].Rotate) << "page " << i + 1;
            if (!seen[i].CropBox.empty())
                EXPECT_TRUE(SameBox(seen[i].CropBox, expected[i].CropBox)) << "page " << i + 1;
        }

        const std::vector<std::string> written = PageTexts(path, "");
        ASSERT_EQ(static_cast<int>(written.size()), before + p.Count);
        for (int i = 0; i < p.Count; ++i)
            EXPECT_EQ(written[p.After + i], sourceText[p.SourceStart - 1 + i]) << "inserted page " << i + 1;
        for (int i = 0; i < before; ++i)
            EXPECT_EQ(written[i < p.After ? i : i + p.Count], targetText[i]) << "target page " << i + 1;
    }
}
