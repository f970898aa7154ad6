// Saving through the document facade, checked with qpdf: new encryption settings, re-saving an
// encrypted document with its own, a new blank document, saving over the open file, writes that
// fail, and targets that are devices or pipes.
#include <gtest/gtest.h>

#include <algorithm>
#include <cerrno>
#include <cstdlib>
#include <functional>
#include <sys/stat.h>
#include <sys/sysmacros.h>

#include "core/PDDocument.h"
#include "core/PDModelException.h"
#include "core/PDRect.h"
#include "core/PDViewerPreference.h"
#include "graphics/PDPage.h"
#include "platform/base/SafeFile.h"
#include "support/SaveTargetSupport.h"
#include "support/TestSupport.h"

using namespace qv;
using namespace qvtest;

namespace {

TqvPDSaveFlags Full()
{
    TqvPDSaveFlags flags;
    flags.Full = true;
    return flags;
}

std::string ShowEncryption(const std::string& Path, const std::string& Password)
{
    std::string out;
    RunCommand("qpdf --show-encryption --password='" + Password + "' '" + Path + "' 2>&1", &out);
    return out;
}

// "R = ", "P = " and "User password = " lines and the permission verdicts, without the line
// that names which password was supplied.
std::string EncryptionFacts(const std::string& Text)
{
    std::string out, line;
    for (char c : Text + "\n") {
        if (c != '\n') {
            line.push_back(c);
            continue;
        }
        if (line.rfind("Supplied password", 0) != 0)
            out += line + "\n";
        line.clear();
    }
    return out;
}

int QpdfPages(const std::string& Path, const std::string& Password)
{
    std::string out;
    if (RunCommand("qpdf --show-npages --password='" + Password + "' '" + Path + "' 2>/dev/null", &out) != 0)
        return -1;
    return std::atoi(out.c_str());
}

} // namespace

TEST(PDDocumentSave, AuthorizedSettingsReachTheFile)
{
    QV_REQUIRE_CORPUS();
    ASSERT_TRUE(qvtest::RequireTool("qpdf"));
    const std::string dir = MakeTempDir();
    struct Case {
        TqvEncryptionLevel level;
        const char* revision;
    };
    const Case cases[] = {{EncryptionSettings::elRC4_40Bit, "R = 2"},
                          {EncryptionSettings::elRC4_128Bit, "R = 3"},
                          {EncryptionSettings::elAES_128Bit, "R = 4"}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.revision);
        TqvPDDocument doc;
        doc.LoadDocument(CorpusFile("files/sample-002-trivial-libre-office-writer.pdf"));
        TqvPDPermissions wanted;
        wanted.Enable = true;
        wanted.OwnerPassword = "boss";
        wanted.UserPassword = "reader";
        wanted.Level = c.level;
        wanted.Print = true;
        wanted.CopyText = true;
        AnsiString pw;
        doc.Authorize(wanted, pw);
        const std::string out = dir + "/" + std::to_string(c.level) + ".pdf";
        doc.SaveDocument(out, Full());
        const std::string shown = ShowEncryption(out, "boss");
        EXPECT_NE(shown.find(c.revision), std::string::npos) << shown;
        EXPECT_NE(shown.find("User password = reader"), std::string::npos) << shown;
        EXPECT_NE(shown.find("print low resolution: allowed"), std::string::npos) << shown;
        EXPECT_NE(shown.find("extract for any purpose: allowed"), std::string::npos) << shown;
        EXPECT_NE(shown.find("modify other: not allowed"), std::string::npos) << shown;
        EXPECT_EQ(QpdfPages(out, "reader"), 1);
        // Our own reader agrees.
        TqvPDDocument back;
        EXPECT_THROW(back.LoadDocument(out), PDModelException::ExPasswordRequired);
        back.SetPassword("reader");
        back.LoadDocument(out);
        EXPECT_TRUE(back.GetPermission().Print);
        EXPECT_FALSE(back.GetPermission().ModifyContents);
    }
}

TEST(PDDocumentSave, EncryptedDocumentsKeepTheirEncryption)
{
    QV_REQUIRE_CORPUS();
    ASSERT_TRUE(qvtest::RequireTool("qpdf"));
    const std::string dir = MakeTempDir();
    int saved = 0;
    for (const ManifestRow& row : ReadManifest()) {
        if (row.file.rfind("encrypted/", 0) != 0 || row.file.find("unsupported") != std::string::npos)
            continue;
        const std::string path = CorpusFile(row.file);
        for (const std::string& password : {row.password, std::string("owner")}) {
            SCOPED_TRACE(row.file + " with " + password);
            TqvPDDocument doc;
            doc.SetPassword(password);
            doc.LoadDocument(path);
            const std::string out = dir + "/" + std::to_string(saved++) + ".pdf";
            doc.SaveDocument(out, Full());
            // Same passwords, revision, /P and permissions as before.
            EXPECT_EQ(EncryptionFacts(ShowEncryption(out, "owner")), EncryptionFacts(ShowEncryption(path, "owner")));
            EXPECT_EQ(QpdfPages(out, row.password), std::atoi(row.pagesQpdf.c_str()));
        }
    }
    EXPECT_GE(saved, 20);
}

TEST(PDDocumentSave, NewDocumentAndSavingOverTheOpenFile)
{
    QV_REQUIRE_CORPUS();
    ASSERT_TRUE(qvtest::RequireTool("qpdf"));
    const std::string dir = MakeTempDir();
    TqvPDDocument doc;
    doc.NewDocument(TqvPDRect(0, 0, 612, 792));
    doc.SaveDocument(dir + "/new.pdf", Full());
    std::string check;
    EXPECT_EQ(RunCommand("qpdf --check '" + dir + "/new.pdf' 2>&1", &check), 0) << check;

    // The open document written over its own file, then read again.
    const std::string path = dir + "/open.pdf";
    WriteFileBytes(path, ReadFileBytes(CorpusFile("files/sample-GeoTopo-komprimiert.pdf")));
    doc.LoadDocument(path);
    const int pages = doc.GetPageCount();
    doc.SaveDocument(path, Full());
    EXPECT_EQ(QpdfPages(path, ""), pages);
    doc.LoadDocument(path);
    EXPECT_EQ(doc.GetPageCount(), pages);
}

// Viewer preferences held directly in the catalog reach an incremental save, whether the entry
// was there or is new.
TEST(PDDocumentSave, IncrementalSaveKeepsViewerPreferencesOfTheCatalog)
{
    ASSERT_TRUE(qvtest::RequireTool("qpdf"));
    const std::string dir = MakeTempDir();
    const std::string text = "%PDF-1.4\n1 0 obj <</Type /Catalog /Pages 2 0 R /ViewerPreferences <</FitWindow false>>>> "
                             "endobj\n2 0 obj <</Type /Pages /Kids [3 0 R] /Count 1 /MediaBox [0 0 612 792]>> endobj\n"
                             "3 0 obj <</Type /Page /Parent 2 0 R>> endobj\ntrailer <</Root 1 0 R /Size 4>>\n%%EOF\n";
    WriteFileBytes(dir + "/damaged.pdf", qv::Bytes(text.begin(), text.end()));
    std::string out;
    RunCommand("qpdf '" + dir + "/damaged.pdf' '" + dir + "/in.pdf' 2>&1", &out);
    {
        TqvPDDocument doc;
        doc.LoadDocument(dir + "/in.pdf");
        doc.GetViewerPref()->SetFitWindow(true);
        doc.GetViewerPref()->SetHideToolBar(true);
        TqvPDSaveFlags flags;
        flags.Incremental = true;
        doc.SaveDocument(dir + "/out.pdf", flags);
    }
    EXPECT_EQ(RunCommand("qpdf --check '" + dir + "/out.pdf' 2>&1", &out), 0) << out;
    TqvPDDocument back;
    back.LoadDocument(dir + "/out.pdf");
    EXPECT_TRUE(back.GetViewerPref()->GetFitWindow());
    EXPECT_TRUE(back.GetViewerPref()->GetHideToolBar());
    EXPECT_FALSE(back.GetViewerPref()->GetCenterWindow());
}

// A document is written with the version it was read with, 2.0 included, whichever way it is saved;
// pages copied in from a newer document raise it, from an older one leave it.
TEST(PDDocumentSave, SavesKeepTheVersionRead)
{
    ASSERT_TRUE(qvtest::RequireTool("qpdf"));
    const std::string dir = MakeTempDir();
    const std::string two = DataFile("pdf20-header.pdf");
    // The same file under a 1.3 header.
    const std::string older = dir + "/pdf13.pdf";
    qv::Bytes bytes = ReadFileBytes(two);
    ASSERT_EQ(std::string(bytes.begin(), bytes.begin() + 8), "%PDF-2.0");
    bytes[5] = '1';
    bytes[7] = '3';
    WriteFileBytes(older, bytes);

    auto header = [](const std::string& Path) {
        const qv::Bytes written = ReadFileBytes(Path);
        return std::string(written.begin(), written.begin() + std::min<size_t>(written.size(), 10));
    };
    const struct {
        const char* Name;
        std::function<void(TqvPDDocument&, TqvPDSaveFlags&)> Prepare;
        const char* Header;
    } cases[] = {
        {"full", [](TqvPDDocument&, TqvPDSaveFlags&) {}, "%PDF-2.0\r\n"},
        {"incremental",
         [](TqvPDDocument& Doc, TqvPDSaveFlags& Flags) {
             Flags.Full = false;
             Flags.Incremental = true;
             Doc.GetPage(1)->SetRotate(90);
         },
         "%PDF-2.0\n%"},
        {"encrypted",
         [](TqvPDDocument& Doc, TqvPDSaveFlags&) {
             TqvPDPermissions wanted;
             wanted.Enable = true;
             wanted.OwnerPassword = "boss";
             wanted.Level = EncryptionSettings::elAES_128Bit;
             AnsiString pw;
             Doc.Authorize(wanted, pw);
         },
         "%PDF-2.0\r\n"},
        {"a page added and one deleted",
         [](TqvPDDocument& Doc, TqvPDSaveFlags&) {
             Doc.CreatePage(2, TqvPDRect(0, 0, 100, 100));
             Doc.DeletePage(1);
         },
         "%PDF-2.0\r\n"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.Name);
        TqvPDDocument doc;
        doc.LoadDocument(two);
        EXPECT_EQ(doc.GetVersion(), v20);
        TqvPDSaveFlags flags = Full();
        c.Prepare(doc, flags);
        const std::string out = dir + "/out.pdf";
        doc.SaveDocument(out, flags);
        EXPECT_EQ(header(out), c.Header);
        std::string check;
        EXPECT_EQ(RunCommand("qpdf --check --password=boss '" + out + "' 2>&1", &check), 0) << check;
        TqvPDDocument back;
        back.LoadDocument(out);
        EXPECT_EQ(back.GetVersion(), v20);
    }

    // Pages of another document: the newer version wins.
    const struct {
        std::string Into, From;
        const char* Header;
    } merges[] = {{older, two, "%PDF-2.0\r\n"}, {two, older, "%PDF-2.0\r\n"}, {older, older, "%PDF-1.3\r\n"}};
    for (const auto& m : merges) {
        SCOPED_TRACE(m.Into + " + " + m.From);
        TqvPDDocument doc, source;
        doc.LoadDocument(m.Into);
        source.LoadDocument(m.From);
        doc.InsertPages(1, &source, 1, 1, InsertAll);
        ASSERT_EQ(doc.GetPageCount(), 2);
        const std::string out = dir + "/merged.pdf";
        doc.SaveDocument(out, Full());
        EXPECT_EQ(header(out), m.Header);
    }
}

namespace {

// The disk fills halfway through a write, or the flush fails.
struct TFailingDisk : TqvFileOps {
    bool FailFlush;
    explicit TFailingDisk(bool AFailFlush) : FailFlush(AFailFlush) {}
    ssize_t Write(int Fd, const void* Buffer, size_t Count) override
    {
        if (FailFlush)
            return TqvFileOps::Write(Fd, Buffer, Count);
        TqvFileOps::Write(Fd, Buffer, Count / 2);
        errno = ENOSPC;
        return -1;
    }
    int Sync(int Fd) override
    {
        if (!FailFlush)
            return TqvFileOps::Sync(Fd);
        errno = EIO;
        return -1;
    }
};

struct TFileOpsScope {
    explicit TFileOpsScope(TqvFileOps* Ops) { SetFileOps(Ops); }
    ~TFileOpsScope() { SetFileOps(nullptr); }
};

TqvPDSaveFlags SaveKind(bool AIncremental)
{
    TqvPDSaveFlags flags;
    flags.Incremental = AIncremental;
    flags.Full = !AIncremental;
    return flags;
}

// The message of a save that must fail (empty when it did not).
std::string SaveError(const std::function<void()>& Save)
{
    try {
        Save();
    } catch (const std::exception& e) {
        return e.what();
    }
    return {};
}

} // namespace

// A save over its own file that fails while writing or flushing says why, leaves the file byte for
// byte and no temporary file beside it.
TEST(PDDocumentSave, AFailedWriteLeavesTheSourceWhole)
{
    const std::string fixture = DataFile("save-onto-full-disk.pdf");
    const qv::Bytes original = ReadFileBytes(fixture);
    for (bool incremental : {false, true}) {
        for (bool flush : {false, true}) {
            SCOPED_TRACE(std::string(incremental ? "incremental" : "full") + (flush ? ", flush" : ", write"));
            const std::string dir = MakeTempDir();
            const std::string path = dir + "/doc.pdf";
            WriteFileBytes(path, original);
            TqvPDDocument doc;
            doc.LoadDocument(path);
            doc.GetPage(1)->SetRotate(90);
            TFailingDisk disk(flush);
            std::string error;
            {
                TFileOpsScope scope(&disk);
                error = SaveError([&] { doc.SaveDocument(path, SaveKind(incremental)); });
            }
            EXPECT_NE(error.find(flush ? "Could not write file: flush: Input/output error"
                                       : "Could not write file: write: No space left on device"),
                      std::string::npos)
                << error;
            EXPECT_EQ(ReadFileBytes(path), original);
            EXPECT_EQ(Siblings(dir), std::vector<std::string>{"doc.pdf"});
        }
    }
}

// A device or a pipe named as the target is written in place and stays what it was: a save onto
// the null device succeeds, one onto the full device fails with the system's reason, one into a
// pipe hands its reader the whole file, one into a pipe nobody reads is refused at once, and a
// reader that goes away fails the write without ending the process. The FDF export the same.
TEST(PDDocumentSave, DevicesAndPipesAreWrittenInPlace)
{
    ASSERT_TRUE(qvtest::RequireTool("qpdf"));
    const std::string fixture = DataFile("save-onto-full-disk.pdf");
    const std::string dir = MakeTempDir();
    const std::string null = dir + "/null", full = dir + "/full";
    ASSERT_EQ(::mknod(null.c_str(), S_IFCHR | 0666, makedev(1, 3)), 0);
    ASSERT_EQ(::mknod(full.c_str(), S_IFCHR | 0666, makedev(1, 7)), 0);
    for (int road = 0; road < 3; ++road) {
        SCOPED_TRACE(road == 0 ? "full" : road == 1 ? "incremental" : "fdf");
        auto save = [&](const std::string& To) {
            return SaveError([&] {
                TqvPDDocument doc;
                doc.LoadDocument(fixture);
                doc.GetPage(1)->SetRotate(90);
                if (road == 2)
                    doc.ExportToFDF(To);
                else
                    doc.SaveDocument(To, SaveKind(road == 1));
            });
        };
        EXPECT_EQ(save(null), "");
        EXPECT_EQ(FileKind(null), "char");
        const std::string noRoom = save(full);
        EXPECT_NE(noRoom.find("Could not write file: write: No space left on device"), std::string::npos) << noRoom;
        EXPECT_EQ(FileKind(full), "char");

        {
            TPipeReader pipe(dir + "/pipe");
            EXPECT_EQ(save(pipe.Path()), "");
            EXPECT_EQ(FileKind(pipe.Path()), "fifo");
            const std::string got = pipe.Drain();
            const std::string copy = dir + "/from-pipe";
            WriteFileBytes(copy, qv::Bytes(got.begin(), got.end()));
            if (road == 2) {
                EXPECT_EQ(got.rfind("%FDF-1.2\r\n", 0), 0u);
                EXPECT_EQ(got.substr(got.size() - 5), "%%EOF");
            } else {
                std::string check;
                EXPECT_EQ(RunCommand("qpdf --check '" + copy + "' 2>&1", &check), 0) << check;
                EXPECT_EQ(QpdfPages(copy, ""), 1);
            }
            // The reader goes away before the first write.
            struct TReaderGone : TqvFileOps {
                TPipeReader* Pipe;
                ssize_t Write(int Fd, const void* Buffer, size_t Count) override
                {
                    Pipe->Close();
                    return TqvFileOps::Write(Fd, Buffer, Count);
                }
            } gone;
            gone.Pipe = &pipe;
            pipe.Drain();
            TFileOpsScope scope(&gone);
            const std::string broken = save(pipe.Path());
            EXPECT_NE(broken.find("Could not write file: write: Broken pipe"), std::string::npos) << broken;
            // Now nobody reads it.
            const std::string unread = save(pipe.Path());
            // The FDF export has one text for a file it cannot make.
            EXPECT_NE(unread.find(road == 2 ? "Error occured when creating the File" : "No such device or address"),
                      std::string::npos)
                << unread;
            EXPECT_EQ(FileKind(pipe.Path()), "fifo");
            ::unlink(pipe.Path().c_str());
        }
    }
}
