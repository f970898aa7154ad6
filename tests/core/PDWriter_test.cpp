// Saving documents: cross-reference sections, full and incremental saves, page-tree edits and
// encryption, checked as bytes and by qpdf, mutool and pdftotext.
#include <gtest/gtest.h>

#include <dirent.h>
#include <zlib.h>

#include "core/MemoryStream.h"
#include "core/PDArray.h"
#include "core/PDBaseExceptions.h"
#include "core/PDDictionary.h"
#include "core/PDIndirectRef.h"
#include "core/PDInteger.h"
#include "core/PDName.h"
#include "core/PDStream.h"
#include "core/PDString.h"
#include "core/PDWriter.h"
#include "core/PDXRef.h"
#include "filters/EncryptionSettings.h"
#include "platform/base/RtlStreams.h"
#include "support/FormSupport.h"
#include "support/TestSupport.h"
#include "support/WriterSupport.h"
#include "support/XRefSupport.h"

using namespace qv;
using namespace qv::EncryptionSettings;


namespace {

std::unique_ptr<TqvPDIndirectRef> Ref(uint32_t N)
{
    return std::make_unique<TqvPDIndirectRef>(TqvObjNum(N), TqvGenNum(0));
}

// Writes the section at the start of an empty stream, so offsets inside it count from 0. The bytes
// are read from memory, which outlives the window laid over it.
std::string SectionText(TqvPDXRef& XRef)
{
    TMemoryStream memory;
    TqvMemoryStream window(&memory, 0, 0, false, false);
    XRef.SaveToStream(&window);
    return std::string(memory.Data().begin(), memory.Data().end());
}

testing::AssertionResult NeedTools()
{
    return qvtest::RequireTools({"qpdf", "pdftotext"});
}

// Returns an empty list for a folder that can't be opened and leaves out names that start with a
// dot. The order is whatever readdir gives; the caller only compares counts.
std::vector<std::string> FilesIn(const std::string& Dir)
{
    std::vector<std::string> names;
    if (DIR* d = ::opendir(Dir.c_str())) {
        while (dirent* e = ::readdir(d))
            if (e->d_name[0] != '.')
                names.push_back(e->d_name);
        ::closedir(d);
    }
    return names;
}

} // namespace

// The entries are set by hand and no objects are written, so the offsets needn't point at
// anything; only how they are grouped and printed is checked.
TEST(XRefWriting, ClassicSectionsListEveryWrittenObject)
{
    // Untouched: nothing at all.
    TqvPDXRef empty(nullptr, nullptr);
    EXPECT_EQ(SectionText(empty), "");

    // Full save: one subsection from 0, entry 0 heads the free list.
    TqvPDXRef full(nullptr, nullptr);
    for (uint32_t n = 1; n <= 3; ++n)
        full.SetEntry(n, TqvPDXRefEntry(15 * n, TqvGenNum(0), xeUnCompressed));
    full.SetLastObjectNumber(3);
    // The count 4 covers entry 0 and objects 1 to 3, and object n shows the offset 15 * n. Each
    // entry is 20 bytes with its line end, the fixed width that lets readers index the table.
    EXPECT_EQ(SectionText(full), "xref\r\n0 4\r\n0000000000 65535 f\r\n0000000015 00000 n\r\n"
                                 "0000000030 00000 n\r\n0000000045 00000 n\r\n");

    // Incremental: objects rewritten under their own numbers get subsections below the numbers
    // past the file's last; such a number taken but not written is free.
    qvtest::LoadedDoc loaded = qvtest::LoadPdf(qvtest::TwoPagePdf());
    // The first three arguments are the header, the incremental flag and the full flag; the tests
    // here leave the others false.
    loaded.Doc->SetSaveOptions("", true, false, false, false, false, false, false, false);
    TqvPDXRef inc(loaded.Doc.get(), nullptr);
    // From 10 up the numbers are new, below it they belong to the file. 3 and 4 are neighbours and
    // share "3 2", 7 stands alone as "7 1", and the new range "10 3" must be whole, so the
    // unwritten 11 appears as a free entry.
    inc.SetStartObjectNumber(10);
    inc.SetLastObjectNumber(12);
    for (uint32_t n : {3u, 4u, 7u, 10u, 12u})
        inc.SetEntry(n, TqvPDXRefEntry(100 + n, TqvGenNum(0), xeUnCompressed));
    EXPECT_EQ(SectionText(inc), "xref\r\n3 2\r\n0000000103 00000 n\r\n0000000104 00000 n\r\n"
                                "7 1\r\n0000000107 00000 n\r\n"
                                "10 3\r\n0000000110 00000 n\r\n4294967295 65535 f\r\n0000000112 00000 n\r\n");
}

// The stream form needs three things at once here: a source whose last section is a stream, an
// incremental save, and signing on. The last part of the test drops signing alone and gets the
// classic table.
TEST(XRefWriting, StreamSectionOfASignedIncrementalSave)
{
    // A file whose last section is a cross-reference stream.
    qvtest::PdfBuilder b("%PDF-1.5\n");
    qvtest::CatalogAndPages(b);
    b.XRefStream(3, "/Root 1 0 R");
    qvtest::LoadedDoc loaded = qvtest::LoadPdf(b.Data());
    TqvPDBaseDoc& doc = *loaded.Doc;
    doc.SetSaveOptions("", true, false, false, false, false, false, false, false);
    doc.SetSignDoc(true);

    TqvPDXRef xref(&doc, nullptr);
    // 9 is taken but never written. The classic table would list it as free; the stream leaves it
    // out of /Index, which goes from 8 to 10.
    xref.SetStartObjectNumber(8);
    xref.SetLastObjectNumber(10);
    xref.SetEntry(2, TqvPDXRefEntry(300, TqvGenNum(0), xeUnCompressed));
    xref.SetEntry(8, TqvPDXRefEntry(400, TqvGenNum(0), xeUnCompressed));
    xref.SetEntry(10, TqvPDXRefEntry(70000, TqvGenNum(0), xeUnCompressed));
    auto trailer = std::make_unique<TqvPDDictionary>(nullptr);
    // /Size 11 is right for objects up to 10. The stream then takes 11 as its own number, so it
    // must raise the size to 12 when it writes its dictionary.
    trailer->Add("Size", std::make_unique<TqvPDInteger>(11));
    trailer->Add("Prev", std::make_unique<TqvPDInteger>(123));
    trailer->Add("Root", Ref(10));
    // An update keeps the generations of what it names.
    trailer->Add("Info", std::make_unique<TqvPDIndirectRef>(TqvObjNum(8), TqvGenNum(1)));
    xref.SetTrailerDict(std::move(trailer));
    const std::string text = SectionText(xref);

    // Its own number is the next one and counts in /Size; only written objects are listed.
    ASSERT_EQ(text.rfind("11 0 obj\r\n<</Type /XRef /Size 12 ", 0), 0u) << text;
    // /Index pairs a first number with a count: 2 alone, 8 alone, then 10 and 11, where 11 is the
    // stream itself. /W gives rows of 1 + 4 + 1 = 6 bytes for type, offset and generation.
    for (const char* part : {"/Prev 123", "/Root 10 0 R", "/Info 8 1 R", "/Index [2 1 8 1 10 2]", "/W [1 4 1]",
                             "/Filter /FlateDecode"})
        EXPECT_NE(text.find(part), std::string::npos) << part << " in " << text;
    EXPECT_EQ(text.find("/Encrypt"), std::string::npos);
    EXPECT_TRUE(xref.GetWroteStream());
    EXPECT_EQ(xref.GetLastObjectNumber(), 11u);

    // 8 is the length of "stream" and its line end. The line end before endstream isn't part of
    // the data, so it is left out of the compressed length.
    const size_t start = text.find("stream\r\n") + 8;
    const size_t end = text.find("\r\nendstream");
    std::vector<uint8_t> data(64);
    uLongf size = data.size();
    // size goes in as the room in data and comes out as the bytes written, so the resize cuts the
    // buffer to the 24 bytes of the four rows.
    ASSERT_EQ(uncompress(data.data(), &size, reinterpret_cast<const Bytef*>(text.data() + start), end - start), Z_OK);
    data.resize(size);
    // The offsets are big-endian: 300 = 1 * 256 + 44, 400 = 1 * 256 + 144, 70000 = 1 * 65536 + 17
    // * 256 + 112. The fourth row is the stream's own, at 0 because it is the first thing written
    // here.
    const std::vector<uint8_t> expected = {1, 0, 0, 1, 44, 0,  1, 0, 0, 1, 144, 0,
                                           1, 0, 1, 17, 112, 0, 1, 0, 0, 0, 0, 0};
    EXPECT_EQ(data, expected);

    // Without signing, or in a full save, the classic form is written.
    doc.SetSignDoc(false);
    TqvPDXRef classic(&doc, nullptr);
    classic.SetStartObjectNumber(8);
    classic.SetEntry(8, TqvPDXRefEntry(400, TqvGenNum(0), xeUnCompressed));
    classic.SetLastObjectNumber(8);
    EXPECT_EQ(SectionText(classic).rfind("xref\r\n8 1\r\n", 0), 0u);
}

TEST(Writer, FullSaveLayoutAndCreatedInformation)
{
    ASSERT_TRUE(NeedTools());
    const std::string source = qvtest::TwoPagePdf();
    for (const std::string header : {"%PDF-1.6\r\n", ""}) {
        SCOPED_TRACE(header);
        qvtest::LoadedDoc loaded = qvtest::LoadPdf(source);
        loaded.Doc->GetDocRoot();
        loaded.Doc->SetSaveOptions(header, false, true, false, false, false, false, false, false);
        const std::string out = qvtest::SaveToBytes(*loaded.Doc);
        // No header asked for: the source's version.
        const std::string first = header.empty() ? "%PDF-1.4\r\n" : header;
        // rfind with position 0 tests only for a prefix. After the version line comes a comment of
        // four bytes above 127, which marks the file as binary to programs that guess by content.
        EXPECT_EQ(out.rfind(first + "%\xE2\xE3\xCF\xD3\r\n\r\n", 0), 0u) << out.substr(0, 40);
        EXPECT_EQ(out.substr(out.size() - 7), "%%EOF\r\n");
        EXPECT_TRUE(loaded.Doc->GetDocSaved());

        const std::string path = qvtest::TempFile("full.pdf", out);
        std::string check;
        EXPECT_TRUE(qvtest::QpdfCheckClean(path, "", &check)) << check;
        EXPECT_EQ(qvtest::Run("qpdf --show-npages " + path), "2\n");
        // Only the first identifier is compared: it is the permanent one, which a new save of the
        // same document has to keep.
        EXPECT_NE(qvtest::Run("qpdf --show-object=trailer " + path).find("/ID [ <00112233445566778899aabbccddeeff>"),
                  std::string::npos);
        // The source has no information dictionary, so this text comes from the one the save
        // creates.
        EXPECT_NE(qvtest::Run("pdfinfo " + path).find("Brelvane Dolvrin v 4.0\n"), std::string::npos);
        // pdftotext ends each page with a form feed, so this checks the page breaks and the order
        // as well as the words.
        EXPECT_EQ(qvtest::Run("pdftotext -q " + path + " -"), "Page one\n\n\fPage two\n\n\f");
    }
}

TEST(Writer, IncrementalSaveAppendsAfterTheOriginalBytes)
{
    ASSERT_TRUE(NeedTools());
    struct Case {
        const char* tail;    // what follows "%%EOF" in the source
        const char* joint;   // what the copy gets before the new section
        const char* ending;  // the new section's end
    };
    // Only a CR LF counts as a finished line: without it, and after a bare LF too, the copy gets
    // one before the new section, so what is appended doesn't run on from %%EOF.
    const Case cases[] = {
        {"", "\r\n", "%%EOF\r\n"},
        {"\r\n", "", "%%EOF\r\n"},
        {"\n", "\r\n", "%%EOF\r\n"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::PrintToString(c.tail));
        const std::string source = qvtest::TwoPagePdf(c.tail);
        qvtest::LoadedDoc loaded = qvtest::LoadPdf(source);
        TqvPDBaseDoc& doc = *loaded.Doc;
        doc.GetDocRoot();
        // The second page turns; the font gets a new entry and so a new revision of its own.
        TqvPDDictionary* page = qvtest::DictOf(doc, 4);
        // SetKeyValue marks its dictionary as changed, which is what gets objects 4 and 7 into the
        // update; no flag is set by hand.
        page->SetKeyValue("Rotate", std::make_unique<TqvPDInteger>(90));
        qvtest::DictOf(doc, 7)->SetKeyValue("Name", std::make_unique<TqvPDName>("F1"));
        doc.SetSaveOptions("", true, false, false, false, false, false, false, false);
        const std::string out = qvtest::SaveToBytes(doc);

        ASSERT_EQ(out.compare(0, source.size(), source), 0);
        EXPECT_EQ(out.compare(source.size(), std::string(c.joint).size(), c.joint), 0);
        EXPECT_EQ(out.substr(out.size() - std::string(c.ending).size()), c.ending);
        const std::string path = qvtest::TempFile("inc.pdf", out);
        std::string check;
        EXPECT_TRUE(qvtest::QpdfCheckClean(path, "", &check)) << check;
        // Pages keep their numbers, so links into them stay good.
        EXPECT_NE(qvtest::Run("qpdf --show-object=4 " + path).find("/Rotate 90"), std::string::npos);
        EXPECT_EQ(qvtest::Run("qpdf --show-npages " + path), "2\n");
        EXPECT_EQ(qvtest::Run("pdftotext -q " + path + " -"), "Page one\n\n\fPage two\n\n\f");
    }
}

TEST(Writer, IncrementalSaveRewritesTheObjectOthersShare)
{
    ASSERT_TRUE(NeedTools());
    qvtest::LoadedDoc loaded = qvtest::LoadPdf(qvtest::TwoPagePdf());
    TqvPDBaseDoc& doc = *loaded.Doc;
    doc.GetDocRoot();
    // Both pages refer to font 7; both read the change.
    qvtest::DictOf(doc, 7)->SetKeyValue("BaseFont", std::make_unique<TqvPDName>("Courier"));
    doc.SetSaveOptions("", true, false, false, false, false, false, false, false);
    const std::string path = qvtest::TempFile("referrers.pdf", qvtest::SaveToBytes(doc));
    const std::string fonts = qvtest::Run("pdffonts " + path);
    EXPECT_NE(fonts.find("Courier"), std::string::npos) << fonts;
    // pdffonts lists the fonts of both pages. If one page still used the old font object,
    // Helvetica would be listed next to Courier.
    EXPECT_EQ(fonts.find("Helvetica"), std::string::npos) << fonts;
}

namespace {

// A one-field form whose page keeps /Annots in an array object of its own, every object of
// generation Gen; the catalog is object 1, or written in the trailer itself.
std::string AnnotsArrayForm(int Gen, bool DirectCatalog)
{
    // For Gen 1 this is " 1 R", so "2" + g reads "2 1 R"; the references must carry the generation
    // the objects are given, or they would name nothing.
    const std::string g = " " + std::to_string(Gen) + " R";
    const std::string catalog = "<< /Type /Catalog /Pages 2" + g + " /AcroForm << /Fields [4" + g + "] >> >>";
    qvtest::PdfBuilder b("%PDF-1.4\n");
    if (!DirectCatalog)
        b.Object(1, catalog, Gen);
    b.Object(2, "<< /Type /Pages /Kids [3" + g + "] /Count 1 >>", Gen);
    b.Object(3, "<< /Type /Page /Parent 2" + g + " /MediaBox [0 0 300 100] /Annots 5" + g + " >>", Gen);
    b.Object(4, "<< /Type /Annot /Subtype /Widget /FT /Tx /T (Name) /V (old) /Rect [20 40 280 60] /P 3" + g + " >>",
             Gen);
    b.Object(5, "[4" + g + "]", Gen);
    b.ClassicTable(DirectCatalog ? "/Root " + catalog : "/Root 1" + g);
    return b.Data();
}

} // namespace

// An update writes a changed object under its own number and generation, so the references
// it does not rewrite (the page's /Annots array here) read the change too; it numbers nothing
// anew but what the save adds (a catalog written in the trailer).
TEST(Writer, IncrementalSaveWritesChangedObjectsUnderTheirOwnNumbers)
{
    ASSERT_TRUE(NeedTools());
    const struct {
        int Gen;
        bool DirectCatalog;
        // The file's last number is 5. The information dictionary becomes 6, giving /Size 7; a
        // catalog that stood in the trailer needs a number of its own as well, giving 8.
        int Size;  // the update's /Size: the document core adds an information dictionary
    } cases[] = {{0, false, 7}, {1, false, 7}, {0, true, 8}};
    for (const auto& c : cases) {
        SCOPED_TRACE(testing::Message() << "generation " << c.Gen
                                        << (c.DirectCatalog ? ", catalog in the trailer" : ""));
        const std::string source = AnnotsArrayForm(c.Gen, c.DirectCatalog);
        qvtest::LoadedDoc loaded = qvtest::LoadPdf(source);
        TqvPDBaseDoc& doc = *loaded.Doc;
        doc.GetDocRoot();
        qvtest::DictOf(doc, 4)->SetKeyValue("V", std::make_unique<TqvPDString>("new", false));
        doc.SetSaveOptions("", true, false, false, false, false, false, false, false);
        const std::string out = qvtest::SaveToBytes(doc);
        ASSERT_EQ(out.compare(0, source.size(), source), 0);
        // The source holds an object 4 of its own, so the searches run over the appended part
        // only. The line feed before the 4 keeps numbers such as 14 from matching.
        const std::string update = out.substr(source.size());
        EXPECT_NE(update.find("\n4 " + std::to_string(c.Gen) + " obj\r\n"), std::string::npos) << update;
        EXPECT_NE(update.find("/Size " + std::to_string(c.Size) + " "), std::string::npos) << update;

        const std::string path = qvtest::TempFile("own-numbers.pdf", out);
        const std::string check = qvtest::Run("qpdf --check " + path);
        EXPECT_EQ(check.find("WARNING"), std::string::npos) << check;
        EXPECT_NE(check.find("No syntax or stream encoding errors"), std::string::npos) << check;
        // The widget must be reached both from /Fields and from the page's /Annots. Had object 4
        // moved to a new number, the untouched array 5 would still lead to the old one.
        EXPECT_EQ(qvtest::QpdfUnreachableWidgets(path), 0);
        qvtest::JsonValue form;
        ASSERT_TRUE(qvtest::QpdfAcroForm(path, form));
        ASSERT_EQ(form["fields"].items.size(), 1u);
        EXPECT_EQ(form["fields"].items[0]["value"].text, "u:new");
        const std::string gen = std::to_string(c.Gen);
        EXPECT_NE(qvtest::Run("qpdf --show-object=5," + gen + " " + path).find("4 " + gen + " R"), std::string::npos);
    }
}

TEST(Writer, IncrementalSaveOfPageTreeNodes)
{
    ASSERT_TRUE(NeedTools());
    const std::string source = qvtest::TwoPagePdf("\r\n");
    // A kid removed with no page changed still reaches the file; a node merely flagged changed
    // is not rewritten.
    for (bool removeKid : {true, false}) {
        SCOPED_TRACE(removeKid);
        qvtest::LoadedDoc loaded = qvtest::LoadPdf(source);
        TqvPDBaseDoc& doc = *loaded.Doc;
        doc.GetDocRoot();
        TqvPDDictionary* tree = qvtest::DictOf(doc, 2);
        if (removeKid) {
            // Remove counts from 0, so this drops the second page. /Count is then set by hand to
            // match the one kid left.
            static_cast<TqvPDArray*>(tree->LookUp("Kids"))->Remove(1);
            tree->SetKeyValue("Count", std::make_unique<TqvPDInteger>(1));
        }
        // The flag is set in both rounds, so the only difference between them is whether the
        // node's content really changed.
        tree->SetIsChanged(true);
        doc.SetSaveOptions("", true, false, false, false, false, false, false, false);
        const std::string out = qvtest::SaveToBytes(doc);
        if (!removeKid) {
            // Only the information dictionary the file lacked.
            EXPECT_EQ(out.compare(0, source.size(), source), 0);
            EXPECT_EQ(out.find("/Type /Pages", source.size()), std::string::npos);
            EXPECT_NE(out.find("xref\r\n8 1\r\n", source.size()), std::string::npos);
            continue;
        }
        const std::string path = qvtest::TempFile("kids.pdf", out);
        std::string check;
        EXPECT_TRUE(qvtest::QpdfCheckClean(path, "", &check)) << check;
        EXPECT_EQ(qvtest::Run("qpdf --show-npages " + path), "1\n");
        EXPECT_EQ(qvtest::Run("pdftotext -q " + path + " -"), "Page one\n\n\f");
    }
}

TEST(Writer, EncryptedFullSavesAtEachLevel)
{
    QV_REQUIRE_CORPUS();
    ASSERT_TRUE(NeedTools());
    // The source is RC4-40 already: its dictionary is rebuilt from the new settings each time.
    const std::string source = qvtest::CorpusFile("encrypted/rc4-40.pdf");
    // The text of the source is the yardstick: each encrypted copy, decrypted again, must give the
    // same.
    const std::string sourceText = qvtest::Run("pdftotext -q -upw user " + source + " -");
    struct Case {
        TqvPDFEncryptionLevel level;
        const char* revision;
    };
    const Case cases[] = {
        {elRC4_40Bit, "R = 2"},
        {elRC4_128Bit, "R = 3"},
        {elAES_128Bit, "R = 4"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.revision);
        TqvPDBaseDoc doc;
        doc.LoadDocument(source, "user");
        doc.GetDocRoot();
        auto settings = std::make_unique<TqvEncryptionSettings>();
        settings->SetEnabled(true);
        settings->SetLevel(c.level);
        settings->SetOwnerPassword("boss");
        settings->SetUserPassword("reader");
        // Printing and copying are granted and nothing else, so qpdf must report changes as
        // forbidden. High-resolution printing is a separate permission only from revision 3 on,
        // which is why it isn't checked at 40 bits.
        settings->SetUserPermissions({AllowPrint, AllowCopy});
        doc.SetUserEncryptionSettings(std::move(settings));
        // AESv2 belongs to PDF 1.6, so the header asks for that version at all levels.
        doc.SetSaveOptions("%PDF-1.6\r\n", false, true, false, false, false, false, false, false);
        const std::string path = qvtest::TempFile("enc.pdf", "");
        doc.SaveDocument(path);

        const std::string shown = qvtest::Run("qpdf --show-encryption --password=reader " + path);
        EXPECT_NE(shown.find(c.revision), std::string::npos) << shown;
        EXPECT_NE(shown.find("User password = reader"), std::string::npos) << shown;
        EXPECT_NE(shown.find("extract for any purpose: allowed"), std::string::npos) << shown;
        EXPECT_NE(shown.find("modify anything: not allowed"), std::string::npos) << shown;
        if (c.level == elAES_128Bit)
            EXPECT_NE(shown.find("stream encryption method: AESv2"), std::string::npos) << shown;
        if (c.level != elRC4_40Bit)
            EXPECT_NE(shown.find("print high resolution: not allowed"), std::string::npos) << shown;
        EXPECT_NE(qvtest::Run("qpdf --show-encryption --password=boss " + path).find("Supplied password is owner password"),
                  std::string::npos);
        EXPECT_NE(qvtest::Run("qpdf --show-encryption --password=wrong " + path).find("Incorrect password"), std::string::npos);

        std::string check;
        EXPECT_TRUE(qvtest::QpdfCheckClean(path, "reader", &check)) << check;
        // The copy is decrypted by qpdf first, so equal text shows that the streams were encrypted
        // under the key the dictionary describes.
        const std::string plain = path + ".plain.pdf";
        int rc = 0;
        qvtest::Run("qpdf --decrypt --password=reader " + path + " " + plain, &rc);
        EXPECT_EQ(rc, 0);
        EXPECT_EQ(qvtest::Run("pdftotext -q " + plain + " -"), sourceText);
    }
}

TEST(Writer, EncryptedFilesKeepTheirKeysWhenSavedWithoutNewSettings)
{
    QV_REQUIRE_CORPUS();
    ASSERT_TRUE(NeedTools());
    const bool mutool = qvtest::NeedTool("mutool");
    int tested = 0;
    for (const qvtest::ManifestRow& row : qvtest::ReadManifest()) {
        if (row.file.rfind("encrypted/", 0) != 0 || row.file.find("aes-256") != std::string::npos)
            continue;
        SCOPED_TRACE(row.file);
        const std::string source = qvtest::CorpusFile(row.file);
        const std::string pw = row.password;
        // qpdf's whole report on the source, key included, is kept as one string and compared with
        // that of the saved file. The password goes between single quotes in the shell, so it
        // can't contain one.
        const std::string key = qvtest::Run("qpdf --show-encryption-key --show-encryption --password='" + pw + "' " + source);
        // Text through qpdf's decryption: poppler refuses some passwords that are right.
        auto textOf = [&](const std::string& Path) {
            const std::string plain = qvtest::TempFile("plain.pdf", "");
            qvtest::Run("qpdf --decrypt --password='" + pw + "' " + Path + " " + plain);
            return qvtest::Run("pdftotext -q " + plain + " -");
        };
        const std::string text = textOf(source);
        for (bool incremental : {true, false}) {
            TqvPDBaseDoc doc;
            doc.LoadDocument(source, pw);
            // A new encrypted string in the information dictionary.
            auto* info = static_cast<TqvPDDictionary*>(doc.GetDocInfo());
            info->SetKeyValue("Title", std::make_unique<TqvPDString>("Saved (again)", false));
            const bool plainMetadata = row.file.find("cleartext-metadata") != std::string::npos;
            if (plainMetadata) {
                // Metadata the dictionary declares unencrypted must be written plain.
                const std::string xml = "<?xpacket begin='' id='W5M0MpCehiHzreSzNTczkc9d'?><x:xmpmeta/>";
                auto dict = std::make_unique<TqvPDDictionary>(&doc);
                dict->Add("Type", std::make_unique<TqvPDName>("Metadata"));
                dict->Add("Subtype", std::make_unique<TqvPDName>("XML"));
                auto* data = new TMemoryStream(Bytes(xml.begin(), xml.end()));
                // The number is taken first, then the stream is handed to the document and the
                // catalog refers to it by that number; without the reference nothing in the
                // document would lead to the stream.
                const uint32_t number = doc.GetXRef()->TakeNextObjectNumber();
                doc.AddToCollection(std::make_unique<TqvPDStream>(new TqvMemoryStream(data, 0, xml.size(), false, true),
                                                                  std::move(dict), TqvObjNum(number), TqvGenNum(0)));
                static_cast<TqvPDDictionary*>(doc.GetDocRoot())->SetKeyValue("Metadata", Ref(number));
            }
            doc.SetSaveOptions("", incremental, !incremental, false, false, false, false, false, false);
            const std::string path = qvtest::TempFile(incremental ? "inc-enc.pdf" : "full-enc.pdf", "");
            doc.SaveDocument(path);

            std::string check;
            EXPECT_TRUE(qvtest::QpdfCheckClean(path, pw, &check)) << check;
            if (plainMetadata) {
                const Bytes bytes = qvtest::ReadFileBytes(path);
                // The opening of the packet can be found in the raw bytes only if the stream is
                // neither encrypted nor compressed.
                EXPECT_NE(std::string(bytes.begin(), bytes.end()).find("<?xpacket begin"), std::string::npos);
            }
            // Same revision, key, identifier and permissions.
            EXPECT_EQ(qvtest::Run("qpdf --show-encryption-key --show-encryption --password='" + pw + "' " + path), key);
            EXPECT_EQ(textOf(path), text);
            // qpdf reads the title through the kept key, so this shows that new strings are
            // encrypted like the old ones.
            EXPECT_NE(qvtest::Run("qpdf --json --password='" + pw + "' " + path).find("Saved (again)"),
                      std::string::npos);
            if (mutool) {
                int rc = 0;
                const std::string out = qvtest::Run("mutool info -p '" + pw + "' " + path, &rc);
                EXPECT_EQ(rc, 0) << out;
                EXPECT_EQ(out.find("error"), std::string::npos) << out;
            }
        }
        ++tested;
    }
    // A count of the files tested keeps the test from passing when the manifest has no matching
    // rows.
    EXPECT_GE(tested, 9);
}

TEST(Writer, IncrementalSaveRefusesNewEncryptionAndLeavesTheTargetAlone)
{
    const std::string source = qvtest::TwoPagePdf();
    // The target exists beforehand with known content, so a save that emptied or replaced it
    // before refusing would be noticed.
    const std::string path = qvtest::TempFile("target.pdf", source);
    const std::string dir = path.substr(0, path.rfind('/'));
    const size_t filesBefore = FilesIn(dir).size();

    qvtest::LoadedDoc loaded = qvtest::LoadPdf(source);
    TqvPDBaseDoc& doc = *loaded.Doc;
    doc.GetDocRoot();
    auto settings = std::make_unique<TqvEncryptionSettings>();
    // An update leaves the original bytes as they stand, here unencrypted, so encryption can't be
    // added by one: the same file would need both readings.
    settings->SetEnabled(true);
    settings->SetUserPassword("u");
    doc.SetUserEncryptionSettings(std::move(settings));
    doc.SetSaveOptions("", true, false, false, false, false, false, false, false);
    EXPECT_THROW(doc.SaveDocument(path), PDWriter::ExIncrementalEncryption);
    EXPECT_EQ(qvtest::ReadFileBytes(path), Bytes(source.begin(), source.end()));
    // The same number of files means no half-written temporary file is left beside the target.
    EXPECT_EQ(FilesIn(dir).size(), filesBefore);

    EXPECT_THROW(doc.SaveDocument(AnsiString()), PDBaseExceptions::ExInvalidFileName);
    EXPECT_THROW(doc.SaveDocument(static_cast<TStream*>(nullptr)), PDBaseExceptions::ExInvalidStream);
    try {
        doc.SaveDocument(AnsiString("/nonexistent-folder/out.pdf"));
        ADD_FAILURE() << "no exception";
    } catch (const PDBaseExceptions::ExFileCreateError& e) {
        EXPECT_EQ(std::string(e.what()).rfind("File create error: ", 0), 0u) << e.what();
    }
}

TEST(Writer, SavingOverTheFileBeingRead)
{
    ASSERT_TRUE(NeedTools());
    // The file is made once, outside the loop: the full save comes first and the incremental round
    // then reads and extends its result.
    const std::string path = qvtest::TempFile("inplace.pdf", qvtest::TwoPagePdf());
    for (bool incremental : {false, true}) {
        SCOPED_TRACE(incremental);
        // The document reads the file itself while it is written over.
        TFileStream file(path, TFileMode::fmOpenRead);
        TqvPDBaseDoc doc;
        doc.LoadDocument(&file, "");
        doc.GetDocRoot();
        qvtest::DictOf(doc, 3)->SetKeyValue("Rotate", std::make_unique<TqvPDInteger>(180));
        doc.SetSaveOptions("%PDF-1.4\r\n", incremental, !incremental, false, false, false, false, false, false);
        doc.SaveDocument(path);
        std::string check;
        EXPECT_TRUE(qvtest::QpdfCheckClean(path, "", &check)) << check;
        EXPECT_EQ(qvtest::Run("pdftotext -q " + path + " -"), "Page one\n\n\fPage two\n\n\f");
        EXPECT_NE(qvtest::Run("pdfinfo -f 1 -l 1 " + path).find("rot:   180"), std::string::npos);
    }
}

TEST(Writer, FarObjectNumbersFromTheFile)
{
    // One entry names object 2,000,000,000: full saves number from 1 and stay small; an
    // incremental save would have to number past it and is refused.
    qvtest::PdfBuilder b("%PDF-1.4\n");
    qvtest::CatalogAndPages(b);
    // This is the table's own offset, which goes to StartXref below; it has to be taken before the
    // table is added.
    const size_t at = b.Size();
    // The far entry reuses offset 9, where object 1 starts right after the 9-byte header line. The
    // offsets are fixed text, so they hold only while CatalogAndPages writes the same bytes. /Size
    // stays at 3, so the far number stands in the table alone.
    b.Raw("xref\n0 3\n0000000000 65535 f\r\n" + std::string("0000000009 00000 n\r\n") + "0000000058 00000 n\r\n" +
          "2000000000 1\n0000000009 00000 n\r\ntrailer\n<< /Size 3 /Root 1 0 R >>\n");
    b.StartXref(at);
    for (bool incremental : {false, true}) {
        SCOPED_TRACE(incremental);
        qvtest::LoadedDoc loaded = qvtest::LoadPdf(b.Data());
        TqvPDBaseDoc& doc = *loaded.Doc;
        doc.GetDocRoot();
        doc.SetSaveOptions("", incremental, !incremental, false, false, false, false, false, false);
        if (incremental) {
            EXPECT_THROW(qvtest::SaveToBytes(doc), PDBaseExceptions::ExInvalidObject);
            continue;
        }
        const std::string out = qvtest::SaveToBytes(doc);
        // The catalog, the page tree and the added information dictionary become 1 to 3, which
        // with entry 0 makes "0 4".
        EXPECT_NE(out.find("xref\r\n0 4\r\n"), std::string::npos);
        // qpdf is optional here, as the checks above work on the bytes alone.
        if (qvtest::NeedTool("qpdf")) {
            std::string check;
            EXPECT_TRUE(qvtest::QpdfCheckClean(qvtest::TempFile("far.pdf", out), "", &check)) << check;
        }
    }
}

// A save that asks for neither an incremental nor a full save still writes a whole file.
TEST(Writer, SaveWithoutAModeIsAFullSave)
{
    ASSERT_TRUE(NeedTools());
    qvtest::LoadedDoc loaded = qvtest::LoadPdf(qvtest::TwoPagePdf());
    loaded.Doc->GetDocRoot();
    // SetSaveOptions is never called in this test, so the save runs on the defaults; the header
    // then comes from the source, as with an empty header text.
    const std::string out = qvtest::SaveToBytes(*loaded.Doc);
    EXPECT_EQ(out.rfind("%PDF-1.4\r\n", 0), 0u) << out.substr(0, 40);
    std::string check;
    EXPECT_TRUE(qvtest::QpdfCheckClean(qvtest::TempFile("nomode.pdf", out), "", &check)) << check;
}
