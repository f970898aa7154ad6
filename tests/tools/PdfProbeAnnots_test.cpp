// pdfprobe --annots over the corpus files with annotations against qpdf's JSON: in page order,
// subtype, rect, flags and contents equal, and an appearance found only where /AP exists.
#include <gtest/gtest.h>

#include <cstdlib>
#include <unistd.h>

#include "support/PDObjectsSupport.h"
#include "support/PagesSupport.h"
#include "support/TestSupport.h"

using namespace qvtest;

namespace {

std::string ProbePath()
{
    return qvtest::ToolPath("pdfprobe", "QV_PDFPROBE");
}

// qpdf's annotation dictionaries of every page, in page order (an indirect one listed twice on a
// page once).
std::vector<std::pair<int, JsonValue>> QpdfAnnots(const std::string& PagesJson, const std::map<std::string, JsonValue>& Objects)
{
    // Pages are numbered from 1 in the result, so the entry at p = 0 is stored as page 1, the
    // numbering the test expects from pdfprobe.
    std::vector<std::pair<int, JsonValue>> out;
    const JsonValue pages = ParseJson(PagesJson)["pages"];
    for (size_t p = 0; p < pages.items.size(); ++p) {
        // qpdf keys its objects by reference, so a page whose object is "3 0 R" is looked up as
        // "obj:3 0 R".
        const auto page = Objects.find("obj:" + pages[p]["object"].text);
        if (page == Objects.end())
            continue;
        const JsonValue& annots = page->second["/Annots"];
        const JsonValue* list = &annots;
        // A string here is an indirect reference to the array, which has to be followed once
        // before its items can be read.
        if (annots.kind == JsonValue::String) {
            const auto found = Objects.find("obj:" + annots.text);
            if (found == Objects.end())
                continue;
            list = &found->second;
        }
        // Declared inside the page loop, so an annotation shared by two pages is kept once for
        // each. Repeats are recognised by reference text, so direct dictionaries are not merged.
        std::vector<std::string> seen;
        for (const JsonValue& a : list->items) {
            const JsonValue* dict = &a;
            if (a.kind == JsonValue::String) {
                if (std::find(seen.begin(), seen.end(), a.text) != seen.end())
                    continue;
                seen.push_back(a.text);
                const auto found = Objects.find("obj:" + a.text);
                if (found == Objects.end())
                    continue;
                dict = &found->second;
            }
            if (dict->kind == JsonValue::Object)
                out.emplace_back(int(p + 1), *dict);
        }
    }
    return out;
}

} // namespace

TEST(PdfProbeAnnots, AnnotationsEqualQpdf)
{
    QV_REQUIRE_CORPUS();
    ASSERT_TRUE(qvtest::RequireTool("qpdf"));
    const std::string probe = ProbePath();
    ASSERT_EQ(access(probe.c_str(), X_OK), 0) << "pdfprobe not found at " << probe;
    const std::string dir = MakeTempDir();
    std::vector<ManifestRow> rows;
    std::vector<std::string> commands;
    for (const ManifestRow& row : ReadManifest()) {
        // Neither command below passes a password, so rows that need one are left out.
        if (row.features.find("annot") == std::string::npos || !row.password.empty())
            continue;
        // The number is taken before the row is appended, so it equals the row's index: the first
        // kept row writes 0.probe and 0.pages, which the second loop finds again through i.
        const std::string out = dir + "/" + std::to_string(rows.size());
        const std::string path = CorpusFile(row.file);
        commands.push_back("timeout 60 '" + probe + "' --annots '" + path + "' > " + out + ".probe 2>/dev/null");
        commands.push_back("qpdf --json --json-key=pages '" + path + "' > " + out + ".pages 2>/dev/null");
        rows.push_back(row);
    }
    RunInParallel(commands, dir);

    int files = 0, annotations = 0;
    for (size_t i = 0; i < rows.size(); ++i) {
        const std::string out = dir + "/" + std::to_string(i);
        const std::string probeText = ReadFileText(out + ".probe");
        // This ends the whole test, not just this file. A file that pdfprobe reports as not ok
        // still has to print its JSON, and is then skipped below.
        ASSERT_FALSE(probeText.empty()) << rows[i].file << ": pdfprobe gave nothing (crash or hang)";
        const JsonValue ours = ParseJson(probeText);
        const std::string pagesJson = ReadFileText(out + ".pages");
        if (!ours["ok"].boolean || pagesJson.empty())
            continue;
        std::map<std::string, JsonValue> objects;
        try {
            objects = QpdfObjects(CorpusFile(rows[i].file));
        } catch (const std::exception&) {
            continue; // qpdf only repairs it with warnings
        }
        const auto theirs = QpdfAnnots(pagesJson, objects);
        const JsonValue& mine = ours["annots"];
        EXPECT_EQ(mine.items.size(), theirs.size()) << rows[i].file;
        // Annotations are paired by position, so lists of different length would be compared out
        // of step. The failure is already recorded above.
        if (mine.items.size() != theirs.size())
            continue;
        ++files;
        for (size_t k = 0; k < theirs.size(); ++k) {
            const JsonValue& a = mine[k];
            const JsonValue& q = theirs[k].second;
            const std::string where = rows[i].file + " annotation " + std::to_string(k);
            EXPECT_EQ(a["page"].number, theirs[k].first) << where;
            const JsonValue& subtype = q["/Subtype"];
            // An annotation without a /Subtype name is expected to give empty text.
            EXPECT_EQ(a["subtype"].text, subtype.kind == JsonValue::String ? QpdfNameBytes(subtype.text) : "") << where;
            const JsonValue& rect = q["/Rect"];
            if (rect.kind == JsonValue::Array) {
                // Fatal, because the loop below indexes both arrays by the same r.
                ASSERT_EQ(a["rect"].items.size(), rect.items.size()) << where;
                for (size_t r = 0; r < rect.items.size(); ++r)
                    EXPECT_NEAR(a["rect"][r].number, rect[r].number, 1e-4) << where;
            }
            const JsonValue& f = q["/F"];
            // A missing /F counts as flags 0, the PDF default.
            EXPECT_EQ(a["flags"].number, f.kind == JsonValue::Number ? f.number : 0) << where;
            // Checked one way only: an /AP for which pdfprobe finds no appearance is not a
            // failure.
            if (a["ap"].boolean) // a dictionary, or a reference to one
                EXPECT_NE(q["/AP"].kind, JsonValue::Null) << where;
            const JsonValue& contents = q["/Contents"];
            // qpdf marks text strings with "u:", so "u:Note" is compared as "Note". Strings in
            // another form are not compared.
            if (contents.kind == JsonValue::String && contents.text.rfind("u:", 0) == 0)
                EXPECT_EQ(a["contents"].text, contents.text.substr(2)) << where;
            ++annotations;
        }
    }
    std::printf("annotations compared with qpdf: %d in %d files\n", annotations, files);
    // Skipped files are not counted, so this keeps the test from passing when little was compared:
    // 30 files fail, 31 pass.
    EXPECT_GT(files, 30);
}
