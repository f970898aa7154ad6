// The document facade: loading (errors, passwords, permissions, the version), replacing one
// document by the next without leftovers, the blank document, and the safe save path.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>
#include <fcntl.h>
#include <filesystem>
#include <functional>
#include <iterator>
#include <sstream>
#include <sys/stat.h>
#include <unistd.h>

#include "core/PDBaseDoc.h"
#include "core/PDBaseExceptions.h"
#include "core/PDCatalog.h"
#include "core/PDDocInfo.h"
#include "core/PDDictionary.h"
#include "core/PDDocument.h"
#include "core/PDModelException.h"
#include "core/PDRect.h"
#include "core/PDStream.h"
#include "core/PDXRef.h"
#include "filters/EncryptionSettings.h"
#include "graphics/PDPage.h"
#include "graphics/PDTextExportDev.h"
#include "platform/base/AnsiCodePage.h"
#include "support/TestSupport.h"

using namespace qv;
using namespace qvtest;

namespace {

// The blank document with another header of the same length (the offsets stay right).
std::unique_ptr<TMemoryStream> BlankWithHeader(const std::string& Header)
{
    AnsiString text = TqvPDDocument::kBlankDocument;
    text.replace(0, Header.size(), Header);
    return std::make_unique<TMemoryStream>(Bytes(text.begin(), text.end()));
}

std::string Message(const std::function<void()>& Action)
{
    try {
        Action();
    } catch (const EDolvrin& e) {
        return e.what();
    }
    return "<no exception>";
}

// /P of a file as qpdf reads it with the password.
int32_t QpdfPermissionValue(const std::string& Path, const std::string& Password)
{
    std::string out;
    RunCommand("qpdf --show-encryption --password='" + Password + "' '" + Path + "'", &out);
    const size_t at = out.find("P = ");
    return at == std::string::npos ? 0 : static_cast<int32_t>(std::atoll(out.c_str() + at + 4));
}

} // namespace

TEST(PDDocument, BlankDocumentAndVersionFromTheHeader)
{
    EXPECT_EQ(TqvPDDocument::kBlankDocument.size(), 601u);
    TqvPDDocument doc;
    EXPECT_EQ(doc.GetVersion(), v10);
    doc.NewDocument(TqvPDRect(0, 0, 612, 792));
    EXPECT_EQ(doc.GetVersion(), v14);
    ASSERT_EQ(doc.GetPageCount(), 1);
    TqvPDRect* box = doc.GetPage(1)->GetMediabox();
    EXPECT_EQ((std::vector<double>{box->GetLeft(), box->GetTop(), box->GetRight(), box->GetBottom()}),
              (std::vector<double>{0, 0, 612, 792}));
    EXPECT_EQ(doc.VersionHeader(), "%PDF-1.4\r\n");

    // The digit after the marker in the first token, or a 2.0 header; anything else keeps the
    // version.
    const std::pair<const char*, TqvPDVersion> headers[] = {
        {"%PDF-1.7", v17}, {"%PDF-1.0", v10}, {"%PDF-2.0", v20}, {"%PDF-1.9", v10}, {"%PDX-1.5", v10},
        {" %PDF-1.6", v10}, {"%PDF-2.1", v10},
    };
    for (auto [header, version] : headers) {
        TqvPDDocument d;
        auto stream = BlankWithHeader(header);
        d.LoadDocument(stream.release(), false, true);
        EXPECT_EQ(d.GetVersion(), version) << header;
        EXPECT_EQ(d.GetPageCount(), 1) << header;
    }
}

TEST(PDDocument, LoadErrorsKeepTheOpenDocument)
{
    QV_REQUIRE_CORPUS();
    const std::string plain = CorpusFile("files/sample-002-trivial-libre-office-writer.pdf");
    TqvPDDocument doc;
    doc.LoadDocument(plain);
    const int pages = doc.GetPageCount();
    const WideString producer = doc.GetDocInfo()->GetProducer();
    ASSERT_GT(pages, 0);

    const std::string dir = MakeTempDir();
    WriteFileBytes(dir + "/junk.pdf", Bytes{'n', 'o', 't', ' ', 'a', ' ', 'P', 'D', 'F'});
    const std::pair<std::string, std::string> failures[] = {
        {dir + "/missing.pdf", "File Not Found"},
        {dir, "File Is a Folder"},
        {CorpusFile("encrypted/rc4-128.pdf"), "Encrypted PDF: Password required for loading"},
        {CorpusFile("encrypted/aes-256-unsupported.pdf"), "Unsupported encryption"},
    };
    for (const auto& failure : failures) {
        const std::string& path = failure.first;
        EXPECT_EQ(Message([&] { doc.LoadDocument(path); }), failure.second) << path;
        // The document loaded before is whole: pages, elements and the file name.
        EXPECT_EQ(doc.GetPageCount(), pages) << path;
        EXPECT_EQ(doc.GetDocInfo()->GetProducer(), producer) << path;
        EXPECT_EQ(doc.GetFileName(), plain) << path;
        EXPECT_FALSE(doc.GetIsEncrypted());
    }
    // Something that is no PDF at all fails with one of the system's own exceptions.
    EXPECT_NE(Message([&] { doc.LoadDocument(dir + "/junk.pdf"); }), "<no exception>");
    EXPECT_EQ(doc.GetPageCount(), pages);
    // A file that is there but cannot be opened is named, with the system's reason (a write-only
    // setting of the kernel refuses readers, whoever they are).
    const std::string writeOnly = "/proc/sys/vm/drop_caches";
    EXPECT_EQ(Message([&] { doc.LoadDocument(writeOnly); }), "File Open error: " + writeOnly + ": Permission denied");
    EXPECT_EQ(doc.GetPageCount(), pages);
}

TEST(PDDocument, PasswordsAndPermissionsOfEveryEncryptedFile)
{
    QV_REQUIRE_CORPUS();
    ASSERT_TRUE(qvtest::RequireTool("qpdf"));
    int opened = 0;
    for (const ManifestRow& row : ReadManifest()) {
        if (row.file.rfind("encrypted/", 0) != 0 || row.file.find("unsupported") != std::string::npos)
            continue;
        SCOPED_TRACE(row.file);
        const std::string path = CorpusFile(row.file);
        for (const std::string& password : {row.password, std::string("owner")}) {
            TqvPDDocument doc;
            // An empty user password opens without being asked.
            if (!row.password.empty())
                EXPECT_EQ(Message([&] { doc.LoadDocument(path); }), "Encrypted PDF: Password required for loading");
            AnsiString pw = password;
            TqvPDPermissions none;
            doc.Authorize(none, pw);
            doc.LoadDocument(path);
            EXPECT_TRUE(doc.GetIsEncrypted());
            EXPECT_EQ(doc.GetIsOwner(), password == "owner");
            EXPECT_EQ(std::to_string(doc.GetPageCount()), row.pagesQpdf);
            // The record holds what /P grants (the last four only with long keys).
            const uint32_t p = static_cast<uint32_t>(QpdfPermissionValue(path, password));
            const TqvPDPermissions got = doc.GetPermission();
            const bool longKeys = got.Level != EncryptionSettings::elRC4_40Bit;
            const std::pair<bool, bool> flags[] = {
                {got.Print, (p & 4) != 0},
                {got.ModifyContents, (p & 8) != 0},
                {got.CopyText, (p & 16) != 0},
                {got.ModifyTextAnnots, (p & 32) != 0},
                {got.FillForms, longKeys && (p & 256)},
                {got.PrintToDigitalCopy, longKeys && (p & 512)},
                {got.AssmbleDoc, longKeys && (p & 1024)},
                {got.PrintHighQuality, longKeys && (p & 2048)},
            };
            for (size_t i = 0; i < std::size(flags); ++i)
                EXPECT_EQ(flags[i].first, flags[i].second) << "flag " << i << ", P " << static_cast<int32_t>(p);
            const bool aes = row.file.find("aes") != std::string::npos;
            EXPECT_EQ(got.Level == EncryptionSettings::elAES_128Bit, aes);
            ++opened;
        }
    }
    EXPECT_GE(opened, 20);
}

TEST(PDDocument, NextLoadReplacesEveryPerDocumentValue)
{
    QV_REQUIRE_CORPUS();
    TqvPDDocument doc;
    doc.LoadDocument(CorpusFile("encrypted/rc4-40-empty-user-restricted.pdf"));
    ASSERT_TRUE(doc.GetIsEncrypted());
    EXPECT_TRUE(doc.GetPermission().ModifyTextAnnots);
    TqvPDPermissions wanted;
    wanted.Enable = true;
    wanted.OwnerPassword = "secret";
    wanted.Print = true;
    AnsiString pw;
    doc.Authorize(wanted, pw);

    doc.LoadDocument(CorpusFile("files/sample-002-trivial-libre-office-writer.pdf"));
    EXPECT_FALSE(doc.GetIsEncrypted());
    const TqvPDPermissions fresh = doc.GetPermission();
    EXPECT_FALSE(fresh.ModifyTextAnnots || fresh.Print || fresh.Enable);
    EXPECT_EQ(fresh.Level, EncryptionSettings::elAES_128Bit);
    // Settings authorized for the first document do not reach the second one's save.
    TMemoryStream out;
    TqvPDSaveFlags flags;
    flags.Full = true;
    doc.SaveDocument(&out, flags);
    TqvEncryptionSettings* user = doc.GetBaseDoc()->GetUserEncryptionSettings();
    EXPECT_TRUE(!user || !user->GetEnabled());

    doc.CloseDocument();
    EXPECT_EQ(doc.GetPageCount(), 0);
    EXPECT_EQ(doc.GetBaseDoc(), nullptr);
    EXPECT_EQ(doc.GetDocInfo(), nullptr);
}

TEST(PDDocument, AuthorizeHandsTheSettingsToTheNextSave)
{
    TqvPDDocument doc;
    doc.NewDocument(TqvPDRect(0, 0, 200, 100));
    // Without Enable only the password is kept.
    TqvPDPermissions off;
    off.Enable = false;
    off.OwnerPassword = "unused";
    AnsiString pw = "for-loading";
    EXPECT_FALSE(doc.Authorize(off, pw).Enable);
    EXPECT_EQ(doc.GetPassword(), "for-loading");

    TqvPDPermissions wanted;
    wanted.Enable = true;
    wanted.OwnerPassword = "own";
    wanted.UserPassword = "use";
    wanted.Level = EncryptionSettings::elRC4_128Bit;
    wanted.PrintToDigitalCopy = true;
    wanted.Print = true;
    doc.Authorize(wanted, pw);
    TMemoryStream out;
    TqvPDSaveFlags full;
    full.Full = true;
    doc.SaveDocument(&out, full);
    TqvEncryptionSettings* user = doc.GetBaseDoc()->GetUserEncryptionSettings();
    ASSERT_NE(user, nullptr);
    EXPECT_TRUE(user->GetEnabled());
    EXPECT_EQ(user->GetOwnerPassword(), "own");
    EXPECT_EQ(user->GetUserPassword(), "use");
    EXPECT_EQ(user->GetLevel(), EncryptionSettings::elRC4_128Bit);
    EXPECT_EQ(user->GetUserPermissions(),
              (EncryptionSettings::TqvUserPermissions{EncryptionSettings::AllowAccessibility,
                                                      EncryptionSettings::AllowPrint}));
}

TEST(PDDocument, SavePathsLeaveNoHalfWrittenFile)
{
    QV_REQUIRE_CORPUS();
    const std::string dir = MakeTempDir();
    const std::string path = dir + "/open.pdf";
    const Bytes original = ReadFileBytes(CorpusFile("files/sample-002-trivial-libre-office-writer.pdf"));
    WriteFileBytes(path, original);
    TqvPDDocument doc;
    doc.LoadDocument(path);

    EXPECT_EQ(Message([&] { doc.SaveDocument("", TqvPDSaveFlags{}); }), "Invalid file name");
    EXPECT_EQ(Message([&] { doc.CopyToFile("", false); }), "Invalid file name");
    EXPECT_EQ(Message([&] { doc.SaveDocument(dir + "/no/such/folder/x.pdf", TqvPDSaveFlags{}); })
                  .rfind("Error occured when creating the File", 0),
              0u);

    // The loaded bytes copied unchanged, over the open file itself too.
    doc.CopyToFile(dir + "/copy.pdf", false);
    EXPECT_EQ(ReadFileBytes(dir + "/copy.pdf"), original);
    doc.CopyToFile(path, false);
    EXPECT_EQ(ReadFileBytes(path), original);
    EXPECT_EQ(Siblings(dir), (std::vector<std::string>{"copy.pdf", "open.pdf"}));

    // A save that fails part way (an update cannot bring new encryption) leaves the file it was
    // to replace as it was, and nothing beside it.
    TqvPDPermissions wanted;
    wanted.Enable = true;
    wanted.OwnerPassword = "new";
    AnsiString pw;
    doc.Authorize(wanted, pw);
    TqvPDSaveFlags update;
    update.Incremental = true;
    EXPECT_THROW(doc.SaveDocument(path, update), EDolvrin);
    EXPECT_EQ(ReadFileBytes(path), original);
    EXPECT_EQ(Siblings(dir), (std::vector<std::string>{"copy.pdf", "open.pdf"}));
}

namespace {

// A one-page file whose table is damaged as Kind says: "far-tree" and "far-page" give the page-tree
// root or the page the offset 4294967295 (past the end of the file); "self-prev" adds an update
// replacing the content whose /Prev names the update itself, so the older section is never reached.
std::string DamagedChainFile(const std::string& Kind)
{
    const std::string content = "0 0 1 rg 10 10 50 50 re f";
    const std::vector<std::string> bodies = {
        "<< /Type /Catalog /Pages 2 0 R >>", "<< /Type /Pages /Kids [3 0 R] /Count 1 >>",
        "<< /Type /Page /Parent 2 0 R /MediaBox [0 0 200 200] /Contents 4 0 R "
        "/Resources << /Font << /F1 << /Type /Font /Subtype /Type1 /BaseFont /Helvetica >> >> >> >>",
        "<< /Length " + std::to_string(content.size()) + " >>\nstream\n" + content + "\nendstream"};
    std::string out = "%PDF-1.4\n";
    std::vector<size_t> offsets;
    for (size_t i = 0; i < bodies.size(); ++i) {
        offsets.push_back(out.size());
        out += std::to_string(i + 1) + " 0 obj\n" + bodies[i] + "\nendobj\n";
    }
    if (Kind == "far-tree")
        offsets[1] = 4294967295u;
    if (Kind == "far-page")
        offsets[2] = 4294967295u;
    char line[32];
    const size_t table = out.size();
    out += "xref\n0 5\n0000000000 65535 f \n";
    for (size_t o : offsets) {
        std::snprintf(line, sizeof line, "%010zu 00000 n \n", o);
        out += line;
    }
    out += "trailer\n<< /Size 5 /Root 1 0 R >>\nstartxref\n" + std::to_string(table) + "\n%%EOF\n";
    if (Kind == "self-prev") {
        const std::string newer = "BT /F1 18 Tf 20 100 Td (Rebuilt by scanning) Tj ET";
        const size_t at = out.size();
        out += "4 0 obj\n<< /Length " + std::to_string(newer.size()) + " >>\nstream\n" + newer + "\nendstream\nendobj\n";
        const size_t update = out.size();
        std::snprintf(line, sizeof line, "%010zu 00000 n \n", at);
        out += std::string("xref\n4 1\n") + line + "trailer\n<< /Size 5 /Root 1 0 R /Prev " + std::to_string(update) +
               " >>\nstartxref\n" + std::to_string(update) + "\n%%EOF\n";
    }
    return out;
}

} // namespace

TEST(PDDocument, DamagedChainsAreRebuiltByScanning)
{
    const std::string dir = MakeTempDir();
    for (const std::string kind : {"far-tree", "far-page", "self-prev"}) {
        const std::string data = DamagedChainFile(kind);
        const std::string path = dir + "/" + kind + ".pdf";
        WriteFileBytes(path, Bytes(data.begin(), data.end()));
        ASSERT_EQ(QpdfPageCount(path), 1) << kind;
        TqvPDDocument doc;
        doc.LoadDocument(new TMemoryStream(Bytes(data.begin(), data.end())), false, true);
        EXPECT_EQ(doc.GetPageCount(), 1) << kind;
        if (kind == "self-prev") {
            // The newest content stream is the page's.
            TqvPDPage* page = doc.GetPage(1);
            ASSERT_NE(page, nullptr);
            auto* contents = page->PageDict() ? page->PageDict()->LookUp("Contents") : nullptr;
            ASSERT_TRUE(contents && contents->IsStream());
            const Bytes bytes = static_cast<TqvPDStream*>(contents)->ReadAll(1000);
            EXPECT_EQ(std::string(bytes.begin(), bytes.end()), "BT /F1 18 Tf 20 100 Td (Rebuilt by scanning) Tj ET");
            // Its words are pdftotext's.
            TqvWideStringList lines;
            TqvTextExport device(&lines, false);
            page->Display(&device, 72, 72, 0, true, false, false, false);
            std::string ours;
            for (int64_t i = 0; i < lines.GetCount(); ++i)
                ours += WideToUtf8(lines.GetString(i)) + " ";
            const std::vector<std::string> theirs = PdftotextPages(path, "-raw");
            ASSERT_EQ(theirs.size(), 1u);
            std::istringstream a(ours), b(theirs[0]);
            EXPECT_EQ(std::vector<std::string>(std::istream_iterator<std::string>(a), {}),
                      std::vector<std::string>(std::istream_iterator<std::string>(b), {}));
        }
    }
}

namespace {

std::string ShownPageText(TqvPDDocument& Doc, int Page)
{
    TqvWideStringList lines;
    TqvTextExport device(&lines, false);
    Doc.DisplayPage(&device, Page, 72, 72, 0, true, false, false, false);
    std::string text;
    for (int64_t i = 0; i < lines.GetCount(); ++i)
        text += WideToUtf8(lines.GetString(i)) + "\n";
    return text;
}

// A page of changed-under-reader.pdf holds its first and last lines.
bool PageIsWhole(const std::string& Text, int Page)
{
    const std::string line = "Page " + std::to_string(Page) + " line ";
    return Text.find(line + "0:") != std::string::npos && Text.find(line + "279:") != std::string::npos;
}

} // namespace

// changed-under-reader.pdf (six pages of 280 lines, most of them past the first block read)
// loaded by name, page 1 read, then changed by another program (also rewritten in place at the
// same size with its time put back): every later page and every save (full, incremental, the
// loaded bytes copied) raise the change naming the file, and no output is left. Renamed, deleted
// or given another mode instead, the document reads and saves whole.
TEST(PDDocument, AFileChangedUnderTheDocumentIsReportedNotReadAsBlank)
{
    ASSERT_TRUE(RequireTool("pdftotext"));
    const std::string source = DataFile("changed-under-reader.pdf");
    ASSERT_TRUE(RequireFile(source));
    const Bytes original = ReadFileBytes(source);
    const std::vector<std::string> sourceText = PdftotextPages(source);
    ASSERT_EQ(sourceText.size(), 6u);
    const Bytes other = ReadFileBytes(DataFile("pdf20-header.pdf"));
    const Bytes sameSize = ReadFileBytes(DataFile("changed-under-reader-same-size.pdf"));
    ASSERT_EQ(sameSize.size(), original.size());
    const struct {
        const char* Name;
        std::function<void(const std::string&)> Change;
        bool Changed;
    } cases[] = {
        {"cut to half", [&](const std::string& P) { ASSERT_EQ(::truncate(P.c_str(), original.size() / 2), 0); }, true},
        {"written over with another file",
         [&](const std::string& P) {
             // As cp does it: the same file emptied, then filled.
             const int fd = ::open(P.c_str(), O_WRONLY | O_TRUNC);
             ASSERT_GE(fd, 0);
             ASSERT_EQ(::write(fd, other.data(), other.size()), static_cast<ssize_t>(other.size()));
             ::close(fd);
         },
         true},
        {"written over at the same size, time put back", [&](const std::string& P) { RewriteKeepingTime(P, sameSize); },
         true},
        {"renamed", [](const std::string& P) { ASSERT_EQ(::rename(P.c_str(), (P + ".old").c_str()), 0); }, false},
        {"deleted", [](const std::string& P) { ASSERT_EQ(::unlink(P.c_str()), 0); }, false},
        {"mode changed", [](const std::string& P) { ASSERT_EQ(::chmod(P.c_str(), 0600), 0); }, false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.Name);
        const std::string dir = MakeTempDir();
        const std::string path = dir + "/doc.pdf";
        const std::string out = dir + "/out.pdf";
        const std::string copy = dir + "/copy.pdf";
        const std::string expected = "File changed while it was open: " + path;
        // 0: page 1 read first, then the later pages and a full save; 1: the objects, then an
        // incremental save; 2: every object read first, so that only the streams' data is left to
        // read, then the later pages and a full save.
        for (int way = 0; way < 3; ++way) {
            SCOPED_TRACE(way);
            WriteFileBytes(path, original);
            TqvPDDocument doc;
            doc.LoadDocument(path);
            ASSERT_EQ(doc.GetPageCount(), 6);
            if (way == 0)
                EXPECT_TRUE(PageIsWhole(ShownPageText(doc, 1), 1));
            if (way == 2)
                for (uint32_t n : doc.GetBaseDoc()->GetXRef()->GetObjectNumbers())
                    doc.GetBaseDoc()->GetObject(n);
            WaitForFileClock(path);
            c.Change(path);
            TqvPDSaveFlags flags;
            flags.Incremental = way == 1;
            flags.Full = way != 1;
            if (!c.Changed) {
                // The save shows every page whole.
                for (int p : {2, 6})
                    if (way == 0)
                        EXPECT_TRUE(PageIsWhole(ShownPageText(doc, p), p)) << p;
                doc.SaveDocument(out, flags);
                EXPECT_EQ(PdftotextPages(out), sourceText);
                doc.CopyToFile(copy, false);
                EXPECT_EQ(ReadFileBytes(copy), original);
                continue;
            }
            for (int p = 2; way != 1 && p <= 6; ++p)
                EXPECT_EQ(Message([&] { ShownPageText(doc, p); }), expected) << p;
            // Objects not read yet.
            if (way == 1)
                EXPECT_EQ(Message([&] {
                              for (uint32_t n : doc.GetBaseDoc()->GetXRef()->GetObjectNumbers())
                                  doc.GetBaseDoc()->GetObject(n);
                          }),
                          expected);
            EXPECT_EQ(Message([&] { doc.SaveDocument(out, flags); }), expected);
            EXPECT_EQ(Message([&] { doc.CopyToFile(copy, false); }), expected);
            EXPECT_EQ(Siblings(dir), std::vector<std::string>{"doc.pdf"});
        }
    }
}

// After a save the document must be loaded again: a second save of any kind is refused and
// writes nothing; loaded again, it saves.
TEST(PDDocument, ASecondSaveWithoutALoadIsRefused)
{
    QV_REQUIRE_CORPUS();
    const std::string dir = MakeTempDir();
    TqvPDDocument doc;
    doc.LoadDocument(CorpusFile("files/sample-pdflatex-4-pages.pdf"));
    doc.GetPage(2)->SetRotate(90);
    TqvPDSaveFlags full;
    full.Full = true;
    doc.SaveDocument(dir + "/first.pdf", full);
    TqvPDSaveFlags update;
    update.Incremental = true;
    const std::string refused = "Document already saved: load it again before saving it again";
    EXPECT_EQ(Message([&] { doc.SaveDocument(dir + "/again.pdf", full); }), refused);
    EXPECT_EQ(Message([&] { doc.SaveDocument(dir + "/again.pdf", update); }), refused);
    EXPECT_EQ(Message([&] { doc.CopyToFile(dir + "/again.pdf", true); }), refused);
    TMemoryStream memory;
    EXPECT_EQ(Message([&] { doc.SaveDocument(&memory, full); }), refused);
    EXPECT_EQ(memory.GetSize(), 0);
    EXPECT_EQ(Siblings(dir), std::vector<std::string>{"first.pdf"});

    doc.LoadDocument(dir + "/first.pdf");
    doc.SaveDocument(dir + "/again.pdf", full);
    TqvPDDocument back;
    back.LoadDocument(dir + "/again.pdf");
    ASSERT_EQ(back.GetPageCount(), 4);
    EXPECT_EQ(back.GetPage(2)->GetRotate(), 90);
}

// A save onto a symbolic link replaces what the link leads to and keeps the link (absolute,
// relative, through a second link, or to no file yet); a file this user may not write is refused
// with its name, left as it was with nothing beside it.
TEST(PDDocument, SavesFollowLinksAndRefuseReadOnlyFiles)
{
    QV_REQUIRE_CORPUS();
    const std::string source = CorpusFile("files/sample-pdflatex-4-pages.pdf");
    const Bytes old = ReadFileBytes(CorpusFile("files/sample-minimal-document.pdf"));
    const std::string dir = MakeTempDir();
    ASSERT_EQ(::mkdir((dir + "/sub").c_str(), 0755), 0);
    const auto save = [&](const std::string& Name) {
        TqvPDDocument doc;
        doc.LoadDocument(source);
        TqvPDSaveFlags full;
        full.Full = true;
        doc.SaveDocument(Name, full);
    };
    const struct {
        const char* Link;
        const char* To; // the link's text
        const char* Target; // the file it leads to at last
    } links[] = {{"abs.pdf", "", "a.pdf"},
                 {"sub/rel.pdf", "../b.pdf", "b.pdf"},
                 {"chain.pdf", "sub/rel.pdf", "b.pdf"},
                 {"dangling.pdf", "new.pdf", "new.pdf"}};
    WriteFileBytes(dir + "/a.pdf", old);
    WriteFileBytes(dir + "/b.pdf", old);
    for (const auto& l : links) {
        SCOPED_TRACE(l.Link);
        const std::string to = *l.To ? std::string(l.To) : dir + "/" + l.Target;
        const std::string link = dir + "/" + l.Link;
        ASSERT_EQ(::symlink(to.c_str(), link.c_str()), 0);
        save(link);
        std::error_code ec;
        EXPECT_EQ(std::filesystem::read_symlink(link, ec).string(), to);
        EXPECT_EQ(QpdfPageCount(dir + "/" + l.Target), 4);
    }
    EXPECT_EQ(Siblings(dir), (std::vector<std::string>{"a.pdf", "abs.pdf", "b.pdf", "chain.pdf", "dangling.pdf",
                                                       "new.pdf", "sub"}));

    const std::string locked = dir + "/sub/locked.pdf";
    WriteFileBytes(locked, old);
    ASSERT_EQ(::chmod(locked.c_str(), 0444), 0);
    const std::string viaLink = dir + "/to-locked.pdf";
    ASSERT_EQ(::symlink(locked.c_str(), viaLink.c_str()), 0);
    for (const std::string& name : {locked, viaLink}) {
        const std::string message = Message([&] { save(name); });
        EXPECT_EQ(message.rfind("Error occured when creating the File", 0), 0u) << message;
        EXPECT_NE(message.find("\"" + name + "\""), std::string::npos) << message;
    }
    EXPECT_EQ(ReadFileBytes(locked), old);
    EXPECT_EQ(Siblings(dir + "/sub"), (std::vector<std::string>{"locked.pdf", "rel.pdf"}));
}
