// The catalog on the corpus, read through the document core: full field names against qpdf's form
// view, named destinations against the pages mutool gives for them.
#include <gtest/gtest.h>

#include <set>

#include "support/BaseDocFacade.h"
#include "support/FormSupport.h"
#include "support/PagesSupport.h"
#include "support/TestSupport.h"
#include "authoring/PDFormField.h"
#include "core/PDArray.h"
#include "core/PDBaseDoc.h"
#include "core/PDCatalog.h"
#include "core/PDDictionary.h"
#include "core/PDPageTree.h"
#include "core/PDTypes.h"
#include "platform/base/AnsiCodePage.h"

using namespace qv;
using namespace qvtest;

namespace {

// A plain substring test, so a feature whose name merely contains the word counts too.
bool Has(const std::string& Features, const char* Feature)
{
    return Features.find(Feature) != std::string::npos;
}

// A corpus file loaded by the document core; nullptr when it cannot be opened.
struct TLoaded {
    // Facade is built over Doc and Root points into it, so Doc must come first: members are
    // destroyed in reverse order, and the facade goes before the document.
    TqvPDBaseDoc Doc;
    std::unique_ptr<TBaseDocFacade> Facade;
    TqvPDDictionary* Root = nullptr;
};

// Any standard exception while loading becomes null, as does a root that is no dictionary. The
// facade is made last, over the document at its final place on the heap.
std::unique_ptr<TLoaded> Load(const ManifestRow& Row)
{
    auto loaded = std::make_unique<TLoaded>();
    try {
        loaded->Doc.LoadDocument(CorpusFile(Row.file), Row.password);
        TqvPDBaseObject* root = loaded->Doc.GetDocRoot();
        if (!root || !root->IsDict())
            return nullptr;
        loaded->Root = static_cast<TqvPDDictionary*>(root);
    } catch (const std::exception&) {
        return nullptr;
    }
    loaded->Facade = std::make_unique<TBaseDocFacade>(loaded->Doc);
    return loaded;
}

// Names and destinations as they stand in mutool's reading of the file.
void MutoolDestinations(TqvPDBaseObject* Node, std::set<const TqvPDBaseObject*>& Seen,
                        std::map<std::string, TqvPDBaseObject*>& Out)
{
    // Seen stops the recursion when /Kids loops back, and a node shared by two parents is read
    // once.
    if (!Node || !Node->IsDict() || !Seen.insert(Node).second)
        return;
    auto* dict = static_cast<TqvPDDictionary*>(Node);
    if (TqvPDBaseObject* kids = dict->LookUp("Kids"); kids && kids->IsArray())
        for (int i = 0; i < static_cast<TqvPDArray*>(kids)->GetLength(); ++i)
            MutoolDestinations(static_cast<TqvPDArray*>(kids)->Get(i), Seen, Out);
    if (TqvPDBaseObject* names = dict->LookUp("Names"); names && names->IsArray()) {
        auto* list = static_cast<TqvPDArray*>(names);
        // Names and values alternate in the array. The bound i + 1 drops a trailing name without a
        // value, and emplace keeps the first entry when a name occurs twice.
        for (int i = 0; i + 1 < list->GetLength(); i += 2)
            Out.emplace(PDBytesOf(list->Get(i)), list->Get(i + 1));
    }
}

// Gives -1 for something that is no explicit destination, 0 for a reference to an object that is
// not a page, and otherwise the page number. The caller drops the -1 cases but compares the 0
// ones.
int MutoolPage(TqvPDBaseObject* Dest, const std::map<uint32_t, int>& PageOfObject)
{
    // A named destination may be the array itself or a dictionary holding it under /D.
    if (Dest && Dest->IsDict())
        Dest = static_cast<TqvPDDictionary*>(Dest)->LookUp("D");
    if (!Dest || !Dest->IsArray())
        return -1;
    // The reference itself is needed here, because its object number is the key into PageOfObject.
    TqvPDBaseObject* first = static_cast<TqvPDArray*>(Dest)->GetRefObj(0);
    if (!first || !first->IsIndirectRef())
        return -1;
    auto it = PageOfObject.find(first->GetObjNumber());
    return it == PageOfObject.end() ? 0 : it->second;
}

} // namespace

TEST(PDCatalogCorpus, FullFieldNamesEqualQpdf)
{
    QV_REQUIRE_CORPUS();
    ASSERT_TRUE(qvtest::RequireTool("qpdf"));
    int fieldsCompared = 0;
    for (const ManifestRow& row : ReadManifest()) {
        // Leaves out files without forms and those where the manifest records an error for qpdf,
        // as there is nothing to compare with.
        if (row.file.rfind("files/", 0) != 0 || !Has(row.features, "form") || row.pagesQpdf == "ERR")
            continue;
        SCOPED_TRACE(row.file);
        const std::string path = CorpusFile(row.file);
        JsonValue form;
        if (!QpdfAcroForm(path, form))
            continue;
        auto doc = Load(row);
        ASSERT_NE(doc, nullptr);
        TqvPDCatalog cat(doc->Facade.get(), nullptr, doc->Root);
        for (const JsonValue& field : form["fields"].items) {
            unsigned number = 0;
            // Reads the leading number of a reference such as "12 0 R", giving 12. Without one,
            // number stays 0.
            std::sscanf(field["object"].text.c_str(), "%u", &number);
            TqvPDFormField* mine = cat.GetAcroFormField(doc->Doc.GetObject(number));
            if (!mine) {
                ADD_FAILURE() << "no field for " << field["object"].text << " (" << field["fullname"].text << ")";
                // Goes on to the next field, so one run reports every field that is missing.
                continue;
            }
            EXPECT_EQ(WideToUtf8(mine->GetFullQualifiedName()), field["fullname"].text) << field["object"].text;
            ++fieldsCompared;
        }
    }
    // Keeps the test from passing when the filters above have skipped nearly everything.
    EXPECT_GT(fieldsCompared, 100);
}

TEST(PDCatalogCorpus, NamedDestinationsReachTheirPages)
{
    QV_REQUIRE_CORPUS();
    ASSERT_TRUE(qvtest::RequireTools({"qpdf", "mutool"}));
    int compared = 0;
    for (const ManifestRow& row : ReadManifest()) {
        if (row.file.rfind("files/", 0) != 0 || row.pagesQpdf == "ERR" || row.pagesMutool == "ERR")
            continue;
        const std::string path = CorpusFile(row.file);
        auto doc = Load(row);
        // Unlike in the form test, a file that does not load is passed over here.
        if (!doc)
            continue;
        TqvPDDictionary* root = doc->Root;
        if (!root->LookUp("Dests") && !root->LookUp("Names"))
            continue;
        SCOPED_TRACE(row.file);
        TqvPDCatalog cat(doc->Facade.get(), nullptr, root);
        std::map<std::string, int> mine;
        // The names come as wide strings and are turned back into bytes, the form in which the
        // mutool side holds its keys.
        for (const TqvPDNamedDestination& n : cat.GetNamedDestinations())
            mine[WideToAnsi(n.Name)] = cat.DestinationPageNumber(n.Destination);

        std::map<uint32_t, int> pageOfObject;
        uint32_t mutoolRoot = 0;
        auto theirs = LoadMutoolObjects(path, mutoolRoot, pageOfObject);
        TqvPDDictionary* mroot = theirs->Dict(mutoolRoot);
        ASSERT_NE(mroot, nullptr);
        std::map<std::string, TqvPDBaseObject*> dests;
        std::set<const TqvPDBaseObject*> seen;
        // The name tree goes in first and the older /Dests dictionary second. As emplace never
        // overwrites, the tree wins when both hold the same name.
        if (TqvPDBaseObject* names = mroot->LookUp("Names"); names && names->IsDict())
            MutoolDestinations(static_cast<TqvPDDictionary*>(names)->LookUp("Dests"), seen, dests);
        if (TqvPDBaseObject* old = mroot->LookUp("Dests"); old && old->IsDict())
            for (int i = 0; i < static_cast<TqvPDDictionary*>(old)->GetLength(); ++i)
                dests.emplace(static_cast<TqvPDDictionary*>(old)->GetKey(i),
                              static_cast<TqvPDDictionary*>(old)->GetValue(i));
        std::map<std::string, int> expected;
        for (const auto& [name, dest] : dests)
            if (int page = MutoolPage(dest, pageOfObject); page >= 0)
                expected[name] = page;
        // Compares whole maps, so a name found on one side only fails as well as a wrong page.
        EXPECT_EQ(mine, expected);
        compared += static_cast<int>(expected.size());
    }
    // Counts destinations, not files, so the comparison must have had real content.
    EXPECT_GT(compared, 50);
}
