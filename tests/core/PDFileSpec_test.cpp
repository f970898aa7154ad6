// File references and name trees: reading and setting the entries of a file reference, the
// embedded file's data, walking hostile name trees, and the embedded files of the corpus against
// qpdf's list of attachments.
#include <gtest/gtest.h>

#include <sstream>

#include "support/BaseDocFacade.h"
#include "support/PagesSupport.h"
#include "support/TestSupport.h"
#include "core/PDArray.h"
#include "core/PDBaseDoc.h"
#include "core/PDDictionary.h"
#include "core/PDFileSpec.h"
#include "core/PDNameTree.h"
#include "core/PDString.h"
#include "core/PDTypes.h"
#include "platform/base/AnsiCodePage.h"

using namespace qv;
using namespace qvtest;

// Parses small pieces of PDF source through a TPagesDoc, wraps the resulting objects in
// TqvPDFileSpec and checks what the wrapper answers. The wrapper works on the object it is given,
// so the setter tests look both at the getters and at the saved text of that object. The name tree
// test builds numbered objects that refer to each other and compares the flattened entries. The
// corpus test joins both parts: the value of each tree entry becomes a file reference, whose
// names, description and data must equal what qpdf prints for the entry at the same position.
TEST(PDFileSpec, ReadsStringsAndDictionaries)
{
    TPagesDoc doc;
    // Only the row whose /EF points at 5 0 R reaches this stream; the other rows must answer no
    // stream and no data.
    doc.StreamObj(5, "<< /Type /EmbeddedFile /Length 5 >>", "hello");
    struct Case {
        const char* source;
        const char* fileName;
        const char* unicodeName;
        const char* description;
        bool embedded;
        bool isVolatile;
        TqvPDFileSystem fs;
    };
    // In the third row /F and /UF differ, which shows that each getter has its own source: FEFF
    // marks UTF-16, then 03C0 is the pi and 002E the dot. With /F alone, both names come from it.
    // The last row has wrong types throughout: a number as /F gives an empty name, an unknown /FS
    // gives fsNone, and 3 as /V counts as false.
    const Case cases[] = {
        {"(doc.pdf)", "doc.pdf", "doc.pdf", "", false, false, fsNone},
        {"<646F632E706466>", "doc.pdf", "doc.pdf", "", false, false, fsNone},
        {"<< /Type /Filespec /F (a.txt) /UF <FEFF03C0002E007400780074> /Desc (some text) /EF << /F 5 0 R >> >>",
         "a.txt", "\u03C0.txt", "some text", true, false, fsNone},
        // UTF-16 text as /F is turned into 8-bit text, not answered as its hex digits.
        {"<< /F <FEFF00E9002E0074> /V true /FS /URL >>", "\xE9.t", "\u00E9.t", "", false, true, fsURL},
        {"<< /F 12 /FS /Other /V 3 >>", "", "", "", false, false, fsNone},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.source);
        auto obj = doc.Direct(c.source);
        TqvPDFileSpec fileRef(obj.get());
        EXPECT_EQ(fileRef.GetFileName(), c.fileName);
        EXPECT_EQ(WideToUtf8(fileRef.GetUnicodeFileName()), c.unicodeName);
        EXPECT_EQ(fileRef.GetDescription(), c.description);
        EXPECT_EQ(fileRef.GetIsEmbedded(), c.embedded);
        EXPECT_EQ(fileRef.GetIsVolatile(), c.isVolatile);
        EXPECT_EQ(fileRef.GetFileSystem(), c.fs);
        const Bytes data = fileRef.ReadEmbeddedFile();
        EXPECT_EQ(std::string(data.begin(), data.end()), c.embedded ? "hello" : "");
        EXPECT_EQ(fileRef.GetEmbeddedFileStream() != nullptr, c.embedded);
    }
}

TEST(PDFileSpec, EmbeddedStreamIsDecodedAndCallerStreamWins)
{
    TPagesDoc doc;
    // "hello" deflated.
    const std::string deflated("\x78\x9c\xcb\x48\xcd\xc9\xc9\x07\x00\x06\x2c\x02\x15", 13);
    // /Length has to match the 13 bytes above. They are passed with an explicit count because the
    // ninth is zero, where a plain C string would end.
    doc.StreamObj(5, "<< /Length 13 /Filter /FlateDecode >>", deflated);
    auto obj = doc.Direct("<< /F (x) /EF << /F 5 0 R >> >>");
    TqvPDFileSpec fileRef(obj.get());
    TqvStream* s = fileRef.GetEmbeddedFileStream();
    ASSERT_NE(s, nullptr);
    std::string text;
    // The value stays an int until the end test, so that a negative end mark cannot be confused
    // with a data byte of 0x80 or more.
    for (int c; (c = s->GetChar()) >= 0;)
        text.push_back(static_cast<char>(c));
    EXPECT_EQ(text, "hello");
    // Asking again yields the same stream object, even though it has been read to its end.
    EXPECT_EQ(fileRef.GetEmbeddedFileStream(), s);

    TqvPDFileSpec empty;
    EXPECT_EQ(empty.GetEmbeddedFileStream(), nullptr);
    empty.SetEmbeddedFileStream(s);
    EXPECT_EQ(empty.GetEmbeddedFileStream(), s);
    // Giving a stream does not make the reference embedded; that flag is set on its own.
    EXPECT_FALSE(empty.GetIsEmbedded());
    empty.SetIsEmbedded(true);
    EXPECT_TRUE(empty.GetIsEmbedded());
}

TEST(PDFileSpec, Setters)
{
    TPagesDoc doc;
    // A dictionary without /F gets a UTF-16 hex string; an existing literal /F stays literal and
    // an existing hex one holds valid hex digits.
    const std::tuple<const char*, const char*> names[] = {
        {"<< /Type /Filespec >>", "<FEFF006E00650077002E0070006400660029>"},
        {"<< /F (old.pdf) >>", "(new.pdf\\))"},
        {"<< /F <6F6C64> >>", "<FEFF006E00650077002E0070006400660029>"},
    };
    for (auto [before, written] : names) {
        SCOPED_TRACE(before);
        auto obj = doc.Direct(before);
        TqvPDFileSpec fileRef(obj.get());
        // The closing parenthesis in the name tests the escaping: a literal string must write it
        // as \), while the hex form simply holds 0029.
        fileRef.SetFileName("new.pdf)");
        EXPECT_EQ(SaveText(static_cast<TqvPDDictionary*>(obj.get())->LookUp("F")), written);
        EXPECT_EQ(fileRef.GetFileName(), "new.pdf)");
    }

    auto obj = doc.Direct("<< /F (a) /V false /FS /URL >>");
    auto* dict = static_cast<TqvPDDictionary*>(obj.get());
    TqvPDFileSpec fileRef(obj.get());
    fileRef.SetDescription("d");
    fileRef.SetIsVolatile(true);
    // /Desc did not exist before, so it is written as UTF-16 hex like a new /F: the mark FEFF,
    // then 0064 for "d".
    EXPECT_EQ(SaveText(dict->LookUp("Desc")), "<FEFF0064>");
    EXPECT_EQ(SaveText(dict->LookUp("V")), "true");
    EXPECT_EQ(fileRef.GetDescription(), "d");
    // fsNone is stored by removing /FS, not by writing a value; setting fsURL afterwards has to
    // create the key again.
    fileRef.SetFileSystem(fsNone);
    EXPECT_EQ(dict->LookUp("FS"), nullptr);
    EXPECT_EQ(fileRef.GetFileSystem(), fsNone);
    fileRef.SetFileSystem(fsURL);
    EXPECT_EQ(SaveText(dict->LookUp("FS")), "/URL");

    // A string reference takes the new name itself.
    auto str = doc.Direct("(a.pdf)");
    TqvPDFileSpec plain(str.get());
    plain.SetFileName("b.pdf");
    EXPECT_EQ(SaveText(str.get()), "(b.pdf)");
    // Without an object only the answers change.
    TqvPDFileSpec none;
    none.SetFileName("c");
    none.SetIsVolatile(true);
    none.SetFileSystem(fsURL);
    EXPECT_EQ(none.GetFileName(), "c");
    EXPECT_TRUE(none.GetIsVolatile());
    EXPECT_EQ(none.GetFileSystem(), fsURL);
}

TEST(PDNameTree, WalksKidsAndSurvivesHostileTrees)
{
    TPagesDoc doc;
    // Node 2 is listed twice, yet its names may appear only once in the result.
    doc.Obj(1, "<< /Kids [2 0 R 3 0 R 2 0 R] >>");
    doc.Obj(2, "<< /Limits [(a) (b)] /Names [(a) 10 (b) 11 /notakey 12 (c)] >>");
    // A kid that is its own ancestor, and one that is no dictionary.
    doc.Obj(3, "<< /Kids [1 0 R 3 0 R 4 0 R 7] /Names [(z) 13] >>");
    doc.Obj(4, "<< /Names [<FEFF00E9> (x)] >>");
    TqvPDNameTree tree(&doc, nullptr, doc.Dict(1), nttEmbeddedFiles);
    std::vector<std::string> names;
    for (const TqvPDNameTreeEntry& e : tree.GetEntries())
        names.push_back(e.Name + "=" + SaveText(e.Value));
    // Entries come in walking order, kids before the node's own /Names, so object 4's entry
    // precedes z. In node 2 the pair with a name as its key and the last key without a value are
    // dropped. The UTF-16 key keeps its raw bytes, hence the explicit length 4 around the zero
    // byte.
    EXPECT_EQ(names, (std::vector<std::string>{"a=10", "b=11", std::string("\xFE\xFF\x00\xE9", 4) + "=(x)", "z=13"}));
    EXPECT_EQ(tree.GetTreeType(), nttEmbeddedFiles);
    EXPECT_STREQ(TqvPDNameTree::NamesKey(nttEmbeddedFiles), "EmbeddedFiles");
    EXPECT_STREQ(TqvPDNameTree::NamesKey(nttIds), "IDS");

    // A chain far deeper than any real tree is cut, without deep recursion.
    const int depth = 5000;
    // Objects 100 to 5099 each hold one name and point to the next number.
    for (int i = 0; i < depth; ++i)
        doc.Obj(100 + i, "<< /Kids [" + std::to_string(101 + i) + " 0 R] /Names [(n" + std::to_string(i) + ") 1] >>");
    TqvPDNameTree deep(&doc, nullptr, doc.Dict(100), nttDests);
    // One name per level makes the count show the depth: the root plus kMaxNameTreeDepth levels
    // below it.
    EXPECT_EQ(deep.GetEntries().size(), static_cast<size_t>(TqvPDNameTree::kMaxNameTreeDepth + 1));
    TqvPDNameTree none(&doc, nullptr, nullptr, nttDests);
    EXPECT_TRUE(none.GetEntries().empty());
}

namespace {

// One attachment as qpdf lists it verbosely.
struct TAttachment {
    std::string Key;
    std::string Description;
    std::string PreferredName;
};

// An unindented line with an arrow opens a record, and the indented lines after it fill in the
// latest one. Error output is discarded, so a run that prints nothing gives an empty list.
std::vector<TAttachment> QpdfAttachments(const std::string& Path)
{
    std::string out;
    RunCommand("qpdf --list-attachments --verbose '" + Path + "' 2>/dev/null", &out);
    std::vector<TAttachment> list;
    std::istringstream lines(out);
    for (std::string line; std::getline(lines, line);) {
        if (!line.empty() && line[0] != ' ') {
            // The last arrow is the separator, so a key such as "a -> b" stays whole.
            const size_t arrow = line.rfind(" -> ");
            if (arrow != std::string::npos)
                list.push_back({line.substr(0, arrow), "", ""});
        } else if (!list.empty()) {
            // Both prefixes start with two spaces, so the character at index 2, d or p, tells
            // which member to fill.
            for (const char* field : {"  description: ", "  preferred name: "})
                if (line.rfind(field, 0) == 0)
                    (field[2] == 'd' ? list.back().Description : list.back().PreferredName) =
                        line.substr(std::string(field).size());
        }
    }
    return list;
}

} // namespace

TEST(PDFileSpecCorpus, EmbeddedFilesEqualQpdf)
{
    QV_REQUIRE_CORPUS();
    ASSERT_TRUE(qvtest::RequireTool("qpdf"));
    int compared = 0;
    for (const ManifestRow& row : ReadManifest()) {
        if (row.file.rfind("files/", 0) != 0 || row.pagesQpdf == "ERR")
            continue;
        const std::string path = CorpusFile(row.file);
        TqvPDBaseDoc core;
        TqvPDDictionary* root = nullptr;
        // A failed load leaves root null and the file may still be compared; the tree is then
        // empty and qpdf must list nothing either.
        try {
            core.LoadDocument(path, row.password);
            TqvPDBaseObject* r = core.GetDocRoot();
            root = r && r->IsDict() ? static_cast<TqvPDDictionary*>(r) : nullptr;
        } catch (const std::exception&) {
        }
        TqvPDBaseObject* names = root ? root->LookUp("Names") : nullptr;
        TqvPDBaseObject* files = names && names->IsDict()
                                     ? static_cast<TqvPDDictionary*>(names)->LookUp(TqvPDNameTree::NamesKey(nttEmbeddedFiles))
                                     : nullptr;
        const std::string raw = ReadFileText(path);
        // Files whose tree may hide in an object stream are asked of qpdf too.
        if (!files && raw.find("/EmbeddedFile") == std::string::npos && raw.find("/ObjStm") == std::string::npos)
            continue;
        SCOPED_TRACE(row.file);
        TBaseDocFacade facade(core);
        TqvPDNameTree tree(&facade, nullptr, files, nttEmbeddedFiles);
        const std::vector<TqvPDNameTreeEntry> mine = tree.GetEntries();
        const std::vector<TAttachment> theirs = QpdfAttachments(path);
        // The loop indexes both lists with the same i, so a different size has to stop the test
        // here.
        ASSERT_EQ(mine.size(), theirs.size());
        for (size_t i = 0; i < mine.size(); ++i) {
            // qpdf lists keys as text.
            EXPECT_EQ(WideToUtf8(PDTextOf(TqvPDString(mine[i].Name, false).Clone().get())), theirs[i].Key);
            TqvPDFileSpec fileRef(mine[i].Value);
            EXPECT_EQ(WideToUtf8(fileRef.GetUnicodeFileName()), theirs[i].PreferredName);
            // The description is 8-bit text in the ANSI code page and is widened first, because
            // qpdf's output is compared as UTF-8.
            EXPECT_EQ(WideToUtf8(AnsiToWide(fileRef.GetDescription())), theirs[i].Description);
            EXPECT_TRUE(fileRef.GetIsEmbedded());
            std::string data;
            RunCommand("qpdf '--show-attachment=" + theirs[i].Key + "' '" + path + "' 2>/dev/null", &data);
            const Bytes bytes = fileRef.ReadEmbeddedFile();
            EXPECT_EQ(std::string(bytes.begin(), bytes.end()), data);
            ++compared;
        }
    }
    // Counts attachments, not files, and keeps the test from passing when the filters above skip
    // nearly everything.
    EXPECT_GE(compared, 7);
}
