// The document component's loads (events, password dialogue, permissions), saves (safe replace,
// encryption kept or set anew), messages to linked controls and the document hash, checked on the
// encrypted corpus with qpdf as the oracle.
#include <gtest/gtest.h>

#include <QImage>

#include <cerrno>
#include <cstring>
#include <functional>
#include <string>
#include <sys/stat.h>
#include <unistd.h>
#include <vector>

#include "components/qvPDFDoc.h"
#include "core/PDModelException.h"
#include "platform/base/AnsiCodePage.h"
#include "platform/base/HeldFiles.h"
#include "platform/base/SafeFile.h"
#include "support/PaintingTest.h"
#include "support/TestSupport.h"

namespace {

using namespace qv;
using qvtest::CorpusFile;

// Everything the component tells the outside, in order.
struct Recorder : TqvLinkedControl {
    std::vector<std::string> Events;
    std::vector<std::string> Answers;  // passwords to give, one per prompt; Continue false after them

    // The component keeps a bare pointer to the recorder. In these tests the recorder is declared
    // after the document and so dies first, which is why they unregister it before leaving the
    // scope: a component being destroyed still sends "closed". The password handler is left out
    // here, so that a test can load without one.
    void Attach(TqvPDFDocument& Doc)
    {
        Doc.OnBeginRead = [this](TqvObject*) { Events.push_back("begin"); };
        Doc.OnEndRead = [this](TqvObject*) { Events.push_back("end"); };
        Doc.RegisterLinkedControl(this);
    }
    void AnswerPasswords(TqvPDFDocument& Doc)
    {
        // Tries counts from 0 and picks the answer of that number. With the single answer "user",
        // prompt 0 gets it and a prompt 1 would cancel; with no answers the first prompt cancels.
        Doc.OnPassword = [this](TqvObject*, AnsiString& Password, bool& Continue, int Tries) {
            Events.push_back("password " + std::to_string(Tries));
            if (static_cast<size_t>(Tries) < Answers.size())
                Password = Answers[static_cast<size_t>(Tries)];
            else
                Continue = false;
        };
    }
    void OnDocumentMessage(uint32_t Msg, TqvCustomPDFDocument*) override
    {
        // Whatever is neither loaded nor closed is recorded as "changed", so an unexpected message
        // still shows up in a comparison of the events.
        Events.push_back(Msg == WM_PDFDOC_LOADED ? "loaded" : Msg == WM_PDFDOC_CLOSED ? "closed" : "changed");
    }
};

// Errors and normal output come back as one text and the exit code is dropped, so a caller has to
// judge by the text. A comparison with an exact text also fails on a warning.
std::string Qpdf(const std::string& Args)
{
    std::string out;
    qvtest::RunCommand("qpdf " + Args + " 2>&1", &out);
    return out;
}

std::string ShowEncryption(const std::string& File)
{
    // With the owner password qpdf can also print the user password of the older encryption
    // revisions, which the tests of new passwords look for.
    return Qpdf("--show-encryption --password=owner '" + File + "'");
}

// The copy gets a new folder to itself on each call. Tests may therefore change it without
// touching the corpus, and a listing of its folder shows anything a save leaves behind.
std::string CopyToTemp(const std::string& Corpus, const std::string& Name)
{
    const std::string path = qvtest::MakeTempDir() + "/" + Name;
    qvtest::WriteFileBytes(path, qvtest::ReadFileBytes(CorpusFile(Corpus)));
    return path;
}

TEST(DocumentLoad, EventOrdersOfThePasswordDialogue)
{
    QV_REQUIRE_CORPUS();
    struct Case {
        const char* file;
        std::vector<std::string> answers;
        bool handler;
        bool result;
        std::vector<std::string> events;
    };
    // An answer to the prompt starts the read again, hence a further "begin" after it; "end" and
    // "loaded" come only with success. The last row gives three wrong answers to prompts 0 to 2,
    // and prompt 3 finds none left and cancels: four times "begin", four prompts, and a false
    // result instead of an exception. An empty user password opens the file without a prompt.
    const Case cases[] = {
        {"files/sample-minimal-document.pdf", {}, true, true, {"begin", "end", "loaded"}},
        {"encrypted/aes-128-empty-user.pdf", {}, true, true, {"begin", "end", "loaded"}},
        {"encrypted/rc4-40.pdf", {"user"}, true, true, {"begin", "password 0", "begin", "end", "loaded"}},
        {"encrypted/aes-128.pdf",
         {"a", "b", "c"},
         true,
         false,
         {"begin", "password 0", "begin", "password 1", "begin", "password 2", "begin", "password 3"}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.file);
        TqvPDFDocument doc;
        Recorder rec;
        rec.Answers = c.answers;
        rec.Attach(doc);
        rec.AnswerPasswords(doc);
        EXPECT_EQ(doc.LoadFromFile(CorpusFile(c.file)), c.result);
        EXPECT_EQ(rec.Events, c.events);
        EXPECT_EQ(doc.GetIsLoaded(), c.result);
        // The name is set even when the password dialogue was cancelled and nothing is loaded.
        EXPECT_EQ(doc.GetFileName(), CorpusFile(c.file));
        if (c.result) {
            EXPECT_GT(doc.GetPageCount(), 0);
            // The corpus folder tells what to expect, so an encrypted sample has to lie under
            // encrypted/ to be checked properly here.
            const bool encrypted = std::string(c.file).find("encrypted/") == 0;
            EXPECT_EQ(doc.GetIsEncrypted(), encrypted);
            EXPECT_EQ(doc.GetEncryption().GetEnabled(), encrypted);
        } else {
            EXPECT_EQ(doc.GetPageCount(), 0);
        }
        doc.UnRegisterLinkedControl(&rec);
    }
}

TEST(DocumentLoad, PasswordNeededWithoutHandlerReachesTheCaller)
{
    QV_REQUIRE_CORPUS();
    TqvPDFDocument doc;
    Recorder rec;
    rec.Attach(doc);
    // Without a password handler there is nobody to ask, so the load raises instead of returning
    // false as a cancelled dialogue does. The read had begun by then but did not end.
    EXPECT_THROW(doc.LoadFromFile(CorpusFile("encrypted/rc4-128.pdf")), PDModelException::ExPasswordRequired);
    EXPECT_FALSE(doc.GetIsLoaded());
    EXPECT_EQ(rec.Events, std::vector<std::string>{"begin"});
    EXPECT_THROW(doc.LoadFromFile("/nonexistent/x.pdf"), EFileNotFound);
    // A folder says so, and is still no file to whoever only asks that.
    const std::string folder = qvtest::MakeTempDir();
    // EXPECT_THROW sees only the type, so the message needs a catch of its own. ADD_FAILURE is not
    // an exception and passes the handler by, which lets it report a folder that did load.
    try {
        doc.LoadFromFile(folder);
        ADD_FAILURE() << "a folder loaded";
    } catch (const EFileNotFound& e) {
        EXPECT_STREQ(e.what(), "File Is a Folder");
    }
    EXPECT_STREQ(EFileNotFound().what(), "File Not Found");
    doc.UnRegisterLinkedControl(&rec);
}

// A file loaded aside leaves the component's document, its held file and its linked controls alone
// (the component's handlers hear the read, with the component as the sender); only a document
// taken over replaces it, with the end of the read and the loaded message, and it is then the
// component's whole: file held, encryption, saves.
TEST(DocumentLoad, ALoadAsideReplacesTheDocumentOnlyWhenTakenOver)
{
    QV_REQUIRE_CORPUS();
    const std::string shown = CorpusFile("files/sample-pdflatex-4-pages.pdf");
    const std::string text = qvtest::MakeTempDir() + "/notes.pdf";
    // The file exists and can be read but is no PDF, so the load gets as far as "begin" and then
    // raises.
    qvtest::WriteFileBytes(text, Bytes{'P', 'l', 'a', 'i', 'n', ' ', 't', 'e', 'x', 't', '\n'});
    const std::string rc4 = CorpusFile("encrypted/rc4-40.pdf");
    struct Case {
        const char* Name;
        std::string File;
        std::vector<std::string> Answers;
        bool Raises;
        bool Loaded;
        std::vector<std::string> Events;  // of the load aside
    };
    // A load aside stops short of "end" and "loaded" even when it succeeds; those two wait for the
    // take-over. A cancelled password gives a null pointer without an exception, while bad content
    // and a missing file raise, the missing one before "begin" is sent.
    const Case cases[] = {
        {"a text file", text, {}, true, false, {"begin"}},
        {"a password cancelled", CorpusFile("encrypted/aes-128.pdf"), {}, false, false, {"begin", "password 0"}},
        {"a password given", rc4, {"user"}, false, true, {"begin", "password 0", "begin"}},
        {"no such file", "/nonexistent/x.pdf", {}, true, false, {}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.Name);
        TqvPDFDocument doc;
        ASSERT_TRUE(doc.LoadFromFile(shown));
        const uint32_t hash = doc.GetDocumentHash();
        Recorder rec;
        rec.Answers = c.Answers;
        // Attached after the first load, so the events recorded are those of the load aside alone.
        rec.Attach(doc);
        rec.AnswerPasswords(doc);
        std::vector<TqvObject*> senders;
        // The recorder's handler is copied first and called from the new one, which adds the
        // sender to the record. The copy has to be taken before the assignment, or the new handler
        // would call itself.
        const auto begin = doc.OnBeginRead;
        doc.OnBeginRead = [&](TqvObject* Sender) {
            senders.push_back(Sender);
            begin(Sender);
        };
        const auto password = doc.OnPassword;
        doc.OnPassword = [&](TqvObject* Sender, AnsiString& Password, bool& Continue, int Tries) {
            senders.push_back(Sender);
            password(Sender, Password, Continue, Tries);
        };
        std::unique_ptr<TqvCustomPDFDocument> aside;
        // When the load raises, the assignment does not take place and the pointer stays null, so
        // the check below holds for both branches.
        if (c.Raises)
            EXPECT_ANY_THROW(aside = doc.LoadFromFileAside(c.File));
        else
            aside = doc.LoadFromFileAside(c.File);
        EXPECT_EQ(aside != nullptr, c.Loaded);
        EXPECT_EQ(rec.Events, c.Events);
        // The expected list is made as long as the one recorded, so this checks who the senders
        // were and not how many: for the password given, three entries that all have to be the
        // component. The count is covered by the events.
        EXPECT_EQ(senders, std::vector<TqvObject*>(senders.size(), &doc));
        // The component's document as it was.
        EXPECT_TRUE(doc.GetIsLoaded());
        EXPECT_EQ(doc.GetFileName(), shown);
        EXPECT_EQ(doc.GetPageCount(), 4);
        EXPECT_EQ(doc.GetDocumentHash(), hash);
        EXPECT_TRUE(IsFileHeld(shown));
        if (!aside) {
            doc.UnRegisterLinkedControl(&rec);
            continue;
        }
        // The file is held from the load aside on, before the component takes the document over.
        EXPECT_TRUE(IsFileHeld(c.File));
        rec.Events.clear();
        // The content moves over and the other object is left empty. The events held back until
        // now, "end" and "loaded", are sent by the component.
        doc.TakeOverDocument(*aside);
        EXPECT_EQ(rec.Events, (std::vector<std::string>{"end", "loaded"}));
        EXPECT_FALSE(aside->GetIsLoaded());
        EXPECT_EQ(aside->GetPageCount(), 0);
        EXPECT_TRUE(doc.GetIsLoaded());
        EXPECT_EQ(doc.GetFileName(), c.File);
        // Both documents have 4 pages, so the page count alone would not show the exchange; the
        // file name, the encryption and the hash do.
        EXPECT_EQ(doc.GetPageCount(), 4);  // qpdf --show-npages
        EXPECT_TRUE(doc.GetIsEncrypted());
        EXPECT_NE(doc.GetDocumentHash(), hash);  // of the bytes taken over
        // The new file is held by the component alone, the previous one no more.
        EXPECT_FALSE(IsFileHeld(shown));
        EXPECT_TRUE(IsFileHeld(c.File));
        // Asked with the component left out, nobody else may hold the file, the emptied object
        // included.
        EXPECT_FALSE(IsFileHeld(c.File, &doc));
        // Destroying the emptied object must not release the hold that went over to the component.
        aside.reset();
        EXPECT_TRUE(IsFileHeld(c.File));
        // A save writes the document taken, with its own encryption.
        const std::string copy = qvtest::MakeTempDir() + "/copy.pdf";
        // The second argument asks for an incremental save, the third for loading the result
        // again. The copy then has to open with the password "user" and show revision 2, that of
        // 40-bit RC4, as the source has.
        doc.SaveToFile(copy, false, true);
        EXPECT_EQ(Qpdf("--show-npages --password=user '" + copy + "'"), "4\n");
        EXPECT_NE(ShowEncryption(copy).find("R = 2"), std::string::npos) << ShowEncryption(copy);
        doc.UnRegisterLinkedControl(&rec);
    }
}

TEST(DocumentLoad, StreamIsCopiedFromItsFirstByteAndHashesLikeTheFile)
{
    QV_REQUIRE_CORPUS();
    const std::string file = CorpusFile("files/sample-pdflatex-4-pages.pdf");
    const Bytes bytes = qvtest::ReadFileBytes(file);
    TqvPDFDocument fromFile, fromStream;
    ASSERT_TRUE(fromFile.LoadFromFile(file));
    {
        TMemoryStream caller(bytes);
        // The caller's position is put at the very end, so a load that read on from there would
        // get no bytes at all.
        caller.SetPosition(caller.GetSize());
        ASSERT_TRUE(fromStream.LoadFromStream(caller));
    }  // the caller's stream is gone; the component kept its own copy
    EXPECT_EQ(fromStream.GetPageCount(), 4);
    EXPECT_EQ(fromFile.GetDocumentHash(), fromStream.GetDocumentHash());

    // MurmurHash2 straight from its published definition, checked on published values first.
    auto murmur2 = [](const Bytes& Data, uint32_t Seed) {
        const uint32_t m = 0x5BD1E995;
        uint32_t h = Seed ^ static_cast<uint32_t>(Data.size());
        size_t i = 0;
        for (; i + 4 <= Data.size(); i += 4) {
            // A byte shifted as a plain int could reach the sign bit at 24 places, so the top one
            // is made unsigned first.
            uint32_t k = Data[i] | Data[i + 1] << 8 | Data[i + 2] << 16 | static_cast<uint32_t>(Data[i + 3]) << 24;
            k *= m;
            k ^= k >> 24;
            k *= m;
            h = h * m ^ k;
        }
        // The cases fall through on purpose: "foobar" has one group of four and 2 bytes left, so
        // case 2 mixes in 'r' and case 1 mixes in 'a' and multiplies once for both. With nothing
        // left over no case applies and the multiplication is skipped.
        switch (Data.size() - i) {
        case 3: h ^= static_cast<uint32_t>(Data[i + 2]) << 16; [[fallthrough]];
        case 2: h ^= static_cast<uint32_t>(Data[i + 1]) << 8; [[fallthrough]];
        case 1: h ^= Data[i]; h *= m;
        }
        h ^= h >> 13;
        h *= m;
        return h ^ (h >> 15);
    };
    const std::string abc = "abc", foobar = "foobar";
    // The known values are written as signed numbers, hence the cast. ASSERT stops the test here
    // if the reference itself is wrong, since the comparisons after it would mean nothing.
    ASSERT_EQ(static_cast<int32_t>(murmur2(Bytes(abc.begin(), abc.end()), 0x9747B28C)), 479470107);
    ASSERT_EQ(static_cast<int32_t>(murmur2(Bytes(foobar.begin(), foobar.end()), 0x9747B28C)), -790332482);
    EXPECT_EQ(fromFile.GetDocumentHash(), murmur2(bytes, 0x9747B28C));

    // A second load replaces the first; Reset forgets the hash.
    ASSERT_TRUE(fromFile.LoadFromFile(CorpusFile("files/sample-minimal-document.pdf")));
    EXPECT_EQ(fromFile.GetDocumentHash(), murmur2(qvtest::ReadFileBytes(CorpusFile("files/sample-minimal-document.pdf")),
                                                  0x9747B28C));
    fromFile.Reset();
    EXPECT_EQ(fromFile.GetDocumentHash(), 0u);
    EXPECT_EQ(fromFile.GetPageCount(), 0);
    EXPECT_TRUE(fromFile.GetFileName().empty());
}

// A plain save writes the document with its own encryption, whatever password opened it.
TEST(DocumentSave, PlainSaveKeepsTheDocumentsEncryption)
{
    QV_REQUIRE_CORPUS();
    ASSERT_TRUE(qvtest::RequireTool("qpdf"));
    const std::string dir = qvtest::MakeTempDir();
    int checked = 0;
    for (const qvtest::ManifestRow& row : qvtest::ReadManifest()) {
        // Samples of unsupported encryption cannot be loaded and are passed over.
        if (row.file.rfind("encrypted/", 0) != 0 || row.file.find("unsupported") != std::string::npos)
            continue;
        SCOPED_TRACE(row.file);
        const std::string in = CorpusFile(row.file);
        // The rounds share one output name. That works because a save without a reload leaves the
        // component without a document, so the file is not held when the next round replaces it.
        const std::string out = dir + "/plain.pdf";
        TqvPDFDocument doc;
        ASSERT_TRUE(doc.LoadFromFile(in, row.password));
        doc.SaveToFile(out, false, false);
        EXPECT_FALSE(doc.GetIsLoaded());
        // The two printouts are compared whole, so a change of revision, passwords, rights or
        // methods fails. The password used for loading comes from the manifest and plays no part
        // in what is expected.
        EXPECT_EQ(ShowEncryption(out), ShowEncryption(in));
        ++checked;
    }
    // Without the count, a manifest with no matching rows would pass. An encrypted sample added to
    // the corpus changes this number.
    EXPECT_EQ(checked, 10);
}

TEST(DocumentSave, PermissionsOfOneLoadDoNotReachTheNext)
{
    QV_REQUIRE_CORPUS();
    const std::string dir = qvtest::MakeTempDir();
    const std::string restricted = CorpusFile("encrypted/rc4-40-empty-user-restricted.pdf");
    TqvPDFDocument doc;
    // The owner password gives full rights. The next load into the same component opens with an
    // empty user password and must show that file's own narrower set, with nothing left over from
    // this one.
    ASSERT_TRUE(doc.LoadFromFile(CorpusFile("encrypted/rc4-128.pdf"), "owner"));
    EXPECT_EQ(doc.GetEncryption().GetUserPermissions(), qvCrypt::TqvUserPermissions::All());
    ASSERT_TRUE(doc.LoadFromFile(restricted));
    EXPECT_EQ(doc.GetEncryption().GetUserPermissions(), qvCrypt::TqvUserPermissions({qvCrypt::AllowAnnotation}));
    doc.SaveToFile(dir + "/kept.pdf", false, false);
    EXPECT_EQ(ShowEncryption(dir + "/kept.pdf"), ShowEncryption(restricted));

    // New passwords with the same rights: what qpdf reports as allowed stays the restricted set.
    ASSERT_TRUE(doc.LoadFromFile(restricted));
    doc.GetEncryption().SetOwnerPassword("owner");
    doc.GetEncryption().SetUserPassword("fresh");
    doc.SaveToFile(dir + "/new.pdf", false, false);
    // Keeps the lines on rights and the revision, because the passwords differ by design. The
    // search for "allowed" also finds "not allowed", so a right that changed either way shows. A
    // last line without a line break would be dropped.
    auto rights = [](const std::string& Text) {
        std::string out;
        for (size_t at = 0, end; (end = Text.find('\n', at)) != std::string::npos; at = end + 1) {
            const std::string line = Text.substr(at, end - at);
            if (line.find("allowed") != std::string::npos || line.rfind("R = ", 0) == 0)
                out += line + "\n";
        }
        return out;
    };
    const std::string fresh = ShowEncryption(dir + "/new.pdf");
    EXPECT_NE(fresh.find("User password = fresh"), std::string::npos) << fresh;
    EXPECT_EQ(rights(fresh), rights(ShowEncryption(restricted)));
}

TEST(DocumentSave, NewEncryptionKeepsTheAESLevel)
{
    QV_REQUIRE_CORPUS();
    const std::string out = qvtest::MakeTempDir() + "/aes.pdf";
    TqvPDFDocument doc;
    ASSERT_TRUE(doc.LoadFromFile(CorpusFile("encrypted/aes-128.pdf"), "owner"));
    EXPECT_EQ(doc.GetEncryption().GetLevel(), qvCrypt::elAES128bit);
    // Only the passwords are set anew; the level is left as it was loaded, and the checks want
    // AESv2 again and not RC4.
    doc.GetEncryption().SetUserPassword("other");
    doc.GetEncryption().SetOwnerPassword("owner");
    doc.SaveToFile(out, false, true);
    const std::string shown = ShowEncryption(out);
    EXPECT_NE(shown.find("stream encryption method: AESv2"), std::string::npos) << shown;
    EXPECT_NE(shown.find("User password = other"), std::string::npos) << shown;
    // Reloaded with the password it was written for.
    EXPECT_TRUE(doc.GetIsLoaded());
    EXPECT_EQ(doc.GetEncryption().GetLevel(), qvCrypt::elAES128bit);

    // Asked for on a plain document: RC4 128-bit without printing.
    TqvPDFDocument plain;
    ASSERT_TRUE(plain.LoadFromFile(CorpusFile("files/sample-minimal-document.pdf")));
    TqvPDFEncryptionSettings& enc = plain.GetEncryption();
    enc.SetEnabled(true);
    enc.SetLevel(qvCrypt::el128bit);
    enc.SetOwnerPassword("owner");
    // Copying is the only right granted, so printing has to show as not allowed. Revision 3 is
    // that of 128-bit RC4.
    enc.SetUserPermissions({qvCrypt::AllowCopy});
    // (Beside the first: that file is the reloaded document's own now.)
    const std::string second = qvtest::MakeTempDir() + "/rc4.pdf";
    plain.SaveToFile(second, false, false);
    const std::string made = ShowEncryption(second);
    EXPECT_NE(made.find("R = 3"), std::string::npos) << made;
    EXPECT_NE(made.find("print low resolution: not allowed"), std::string::npos) << made;
    EXPECT_NE(made.find("extract for any purpose: allowed"), std::string::npos) << made;
}

// Write, flush or rename failing at the file layer.
struct FailingOps : TqvFileOps {
    int FailAt;  // 0 write, 1 flush, 2 rename
    explicit FailingOps(int Step) : FailAt(Step) {}
    ssize_t Write(int Fd, const void* Buffer, size_t Count) override
    {
        if (FailAt == 0) {
            // Half is written, then the disk is full.
            TqvFileOps::Write(Fd, Buffer, Count / 2);
            errno = ENOSPC;
            return -1;
        }
        return TqvFileOps::Write(Fd, Buffer, Count);
    }
    int Sync(int Fd) override
    {
        // All writes have gone through by now, so a save that ignored the result of the flush
        // would go on to replace the good file.
        if (FailAt == 1) {
            errno = EIO;
            return -1;
        }
        return TqvFileOps::Sync(Fd);
    }
    int Rename(const char* From, const char* To) override
    {
        // The new file is complete at this point and only the exchange of names fails; the old
        // file must still be under its name.
        if (FailAt == 2) {
            errno = EXDEV;
            return -1;
        }
        return TqvFileOps::Rename(From, To);
    }
};

// The file layer is set for the whole process. The guard is declared after the operations and so
// goes first, putting the default back before they are destroyed, also when a test leaves the
// block early.
struct OpsGuard {
    explicit OpsGuard(TqvFileOps* Ops) { SetFileOps(Ops); }
    ~OpsGuard() { SetFileOps(nullptr); }
};

TEST(DocumentSave, FailedWriteLeavesFileAndDocument)
{
    QV_REQUIRE_CORPUS();
    // The steps 0 to 2 are the values of FailAt: write, flush, rename.
    for (int step = 0; step < 3; ++step) {
        SCOPED_TRACE(step);
        const std::string path = CopyToTemp("files/sample-pdflatex-4-pages.pdf", "doc.pdf");
        const Bytes before = qvtest::ReadFileBytes(path);
        TqvPDFDocument doc;
        Recorder rec;
        rec.Attach(doc);
        ASSERT_TRUE(doc.LoadFromFile(path));
        rec.Events.clear();
        // The edit makes the later good save differ from the original, which the comparison of the
        // bytes at the end relies on.
        doc.GetDocInfo()->SetTitle(u"Changed");
        {
            FailingOps ops(step);
            OpsGuard guard(&ops);
            EXPECT_THROW(doc.SaveChanges(true), EFileWriteError);
        }
        // Compared with the corpus by cmp and with the bytes read before, so the check does not
        // rest on one reader alone.
        EXPECT_EQ(qvtest::RunCommand("cmp -s '" + path + "' '" + CorpusFile("files/sample-pdflatex-4-pages.pdf") + "'"), 0);
        EXPECT_EQ(qvtest::ReadFileBytes(path), before);
        EXPECT_TRUE(doc.GetIsLoaded());
        EXPECT_EQ(doc.GetPageCount(), 4);
        EXPECT_EQ(doc.GetDocInfo()->GetTitle(), u"Changed");  // the edit is not lost
        // A failed save must not tell the controls that the document was closed or loaded, because
        // for them nothing has changed.
        EXPECT_TRUE(rec.Events.empty());
        // No temporary file is left behind.
        std::string listing;
        qvtest::RunCommand("ls '" + path.substr(0, path.rfind('/')) + "'", &listing);
        // The copy was alone in its folder, so a second name in the listing would be a leftover of
        // the failed save.
        EXPECT_EQ(listing, "doc.pdf\n");
        // The next save goes through.
        doc.SaveChanges(true);
        EXPECT_TRUE(doc.GetIsLoaded());
        EXPECT_EQ(doc.GetDocInfo()->GetTitle(), u"Changed");
        EXPECT_NE(qvtest::ReadFileBytes(path), before);
        EXPECT_EQ(qvtest::RunCommand("qpdf --check '" + path + "' >/dev/null 2>&1"), 0);
        doc.UnRegisterLinkedControl(&rec);
    }
}

TEST(DocumentSave, SavingOntoTheLoadedFileIsRefused)
{
    QV_REQUIRE_CORPUS();
    const std::string path = CopyToTemp("files/sample-minimal-document.pdf", "doc.pdf");
    const std::string link = path.substr(0, path.rfind('/')) + "/other-name.pdf";
    // A hard link is a second name for the same file. Comparing path names would not notice it, so
    // the refusal has to go by the file itself.
    ASSERT_EQ(::link(path.c_str(), link.c_str()), 0);
    const Bytes before = qvtest::ReadFileBytes(path);
    TqvPDFDocument doc;
    ASSERT_TRUE(doc.LoadFromFile(path));
    for (const std::string& target : {path, link}) {
        try {
            doc.SaveToFile(target, false, false);
            ADD_FAILURE() << "saved over the loaded file";
        } catch (const EFileOpenError& e) {
            EXPECT_STREQ(e.what(), "Could not create file");
        }
        EXPECT_TRUE(doc.GetIsLoaded());
    }
    EXPECT_EQ(qvtest::ReadFileBytes(path), before);
    // A folder that does not exist gives the same kind of error, and the document stays loaded
    // there too.
    EXPECT_THROW(doc.SaveToFile("/nonexistent-folder/x.pdf", false, false), EFileOpenError);
    EXPECT_TRUE(doc.GetIsLoaded());
}

// A save onto a link replaces what it leads to and keeps the link; one onto a file this user may
// not write is refused and leaves it as it was, the document still loaded.
TEST(DocumentSave, ALinkIsSavedThroughAndAReadOnlyFileRefused)
{
    QV_REQUIRE_CORPUS();
    const std::string target = CopyToTemp("files/sample-minimal-document.pdf", "target.pdf");
    const std::string dir = target.substr(0, target.rfind('/'));
    const std::string link = dir + "/link.pdf";
    // The link is relative and so leads to the file beside it, whatever the temporary folder is
    // called.
    ASSERT_EQ(::symlink("target.pdf", link.c_str()), 0);
    TqvPDFDocument doc;
    ASSERT_TRUE(doc.LoadFromFile(CorpusFile("files/sample-pdflatex-4-pages.pdf")));
    doc.SaveToFile(link, false, true);
    // readlink writes no closing zero, so the buffer is zeroed and one byte is kept back. The 10
    // returned is the length of "target.pdf"; a save that replaced the link by a plain file would
    // make the call fail.
    char to[64] = {};
    ASSERT_EQ(::readlink(link.c_str(), to, sizeof to - 1), 10);
    EXPECT_STREQ(to, "target.pdf");
    // The target began as the minimal document of one page, so 4 pages show that the save went
    // through the link to it.
    EXPECT_EQ(qvtest::QpdfPageCount(target), 4);

    ASSERT_EQ(::chmod(target.c_str(), 0444), 0);
    const Bytes before = qvtest::ReadFileBytes(target);
    // The reload above left the component holding the target. Another document is loaded to let it
    // go, so that the refusal below comes from the file's mode and not from the hold.
    ASSERT_TRUE(doc.LoadFromFile(CorpusFile("files/sample-minimal-document.pdf")));
    // Replacing a file by rename needs write access to the folder only, so a read-only target
    // would not stop it by itself; the save has to look at the file's mode.
    for (const std::string& name : {target, link}) {
        try {
            doc.SaveToFile(name, false, false);
            ADD_FAILURE() << "saved over a read-only file";
        } catch (const EFileOpenError& e) {
            EXPECT_STREQ(e.what(), "Could not create file");
        }
        EXPECT_TRUE(doc.GetIsLoaded());
    }
    EXPECT_EQ(qvtest::ReadFileBytes(target), before);
}

// Every path that writes a file, aimed at a file a loaded document holds: refused with the save's
// error by the holder and by a second document alike, the file byte for byte as it was; the same
// write elsewhere goes through, and once the holder closes, onto the file too.
// The image exports paint.
class HeldFiles : public qvtest::TQtPaintingTest {};

TEST_F(HeldFiles, NoWritePathReplacesAHeldFile)
{
    QV_REQUIRE_CORPUS();
    using TWrite = std::function<void(TqvPDFDocument& Writer, const std::string& Path)>;
    // The image exports name their files: prefix "shot" gives shot_1.bmp and shot.tiff.
    const auto folderOf = [](const std::string& Path) { return Path.substr(0, Path.rfind('/')); };
    // The held file must have the name the export will make up, so the name and the prefix in a
    // row belong together: changing one alone would aim the export at a file nobody holds.
    const struct {
        const char* Name;  // of the held file
        TWrite Write;
    } cases[] = {
        {"held.pdf", [](TqvPDFDocument& W, const std::string& P) { W.SaveToFile(P, false, false); }},
        {"held.pdf", [](TqvPDFDocument& W, const std::string& P) { W.ExtractPagesTo(P, "1"); }},
        {"held.pdf", [](TqvPDFDocument& W, const std::string& P) { W.SaveAsText(P, "1", false, false); }},
        {"shot_1.bmp",
         [&](TqvPDFDocument& W, const std::string& P) { W.SaveAsImage("1", itBitmap, folderOf(P), "shot", nullptr); }},
        {"shot.tiff",
         [&](TqvPDFDocument& W, const std::string& P) {
             W.SaveAsImage("1", itMultiPageTIFF, folderOf(P), "shot", nullptr);
         }},
    };
    int index = 0;
    for (const auto& c : cases) {
        SCOPED_TRACE(std::to_string(index++) + " " + c.Name);
        const std::string path = CopyToTemp("files/sample-minimal-document.pdf", c.Name);
        const Bytes before = qvtest::ReadFileBytes(path);
        TqvPDFDocument holder, other;
        ASSERT_TRUE(holder.LoadFromFile(path));
        ASSERT_TRUE(other.LoadFromFile(CorpusFile("files/sample-pdflatex-4-pages.pdf")));
        // The holder is refused on its own file and the second document on somebody else's. Both
        // must keep their documents, as they are used for the writes further down.
        for (TqvPDFDocument* writer : {&holder, &other}) {
            try {
                c.Write(*writer, path);
                ADD_FAILURE() << "wrote over the held file";
            } catch (const EFileOpenError& e) {
                EXPECT_STREQ(e.what(), "Could not create file");
            }
            EXPECT_EQ(qvtest::ReadFileBytes(path), before);
        }
        EXPECT_TRUE(holder.GetIsLoaded());
        const std::string elsewhere = qvtest::MakeTempDir() + "/" + c.Name;
        // The same write by the same component goes through elsewhere, so the refusal was about
        // the target and not about the way of writing. After this the holder may be without a
        // document.
        c.Write(holder, elsewhere);
        EXPECT_FALSE(qvtest::ReadFileBytes(elsewhere).empty());
        // Reset lets the file go. The other component still has its document, since its one
        // attempt was refused, and now writes over the path.
        holder.Reset();
        c.Write(other, path);
        EXPECT_NE(qvtest::ReadFileBytes(path), before);
    }
}

TEST(DocumentSave, MessagesOfEverySave)
{
    QV_REQUIRE_CORPUS();
    const std::string dir = qvtest::MakeTempDir();
    const std::string source = "files/sample-minimal-document.pdf";
    using Events = std::vector<std::string>;
    struct Case {
        const char* name;
        bool fromStream;
        std::function<void(TqvPDFDocument&)> save;
        Events events;
        bool loadedAfter;
    };
    const std::string out = dir + "/out.pdf";
    // A save with a reload reports a whole load and then a second "loaded". Without one,
    // SaveToFile and SaveToStream send "closed" once, while SaveChanges and the appearance variant
    // send it twice. The rows fix these counts, so a message added or dropped in a save shows
    // here.
    const Case cases[] = {
        {"SaveToFile reload", false, [&](TqvPDFDocument& d) { d.SaveToFile(out, false, true); },
         {"begin", "end", "loaded", "loaded"}, true},
        {"SaveToFile", false, [&](TqvPDFDocument& d) { d.SaveToFile(out, false, false); }, {"closed"}, false},
        {"SaveToFile appearance", false, [&](TqvPDFDocument& d) { d.SaveToFile(out, naNoChange); },
         {"closed", "closed"}, false},
        {"SaveToStream", false, [&](TqvPDFDocument& d) { TMemoryStream m; d.SaveToStream(m, false); }, {"closed"},
         false},
        {"SaveChanges reload", false, [&](TqvPDFDocument& d) { d.SaveChanges(true); },
         {"begin", "end", "loaded", "loaded"}, true},
        {"SaveChanges", false, [&](TqvPDFDocument& d) { d.SaveChanges(false); }, {"closed", "closed"}, false},
        {"SaveChanges stream reload", true, [&](TqvPDFDocument& d) { d.SaveChanges(true); },
         {"begin", "end", "loaded", "loaded"}, true},
        // A stream's content has no other home: it stays loaded.
        {"SaveChanges stream", true, [&](TqvPDFDocument& d) { d.SaveChanges(false); },
         {"begin", "end", "loaded", "loaded"}, true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // A new copy for each row, because SaveChanges writes back to the file that was loaded.
        const std::string path = CopyToTemp(source, "in.pdf");
        TqvPDFDocument doc;
        Recorder rec;
        rec.Attach(doc);
        std::vector<std::string> status;
        // The status list is not cleared after the load as the events are, so the count of 2 below
        // also shows that loading sends no status text.
        doc.OnStatusMessage = [&](TqvObject*, const AnsiString& Text) { status.push_back(Text); };
        if (c.fromStream) {
            // The stream ends with this block, before the save, so a save of stream content has to
            // work from the component's own copy.
            TMemoryStream in(qvtest::ReadFileBytes(path));
            ASSERT_TRUE(doc.LoadFromStream(in));
        } else {
            ASSERT_TRUE(doc.LoadFromFile(path));
        }
        rec.Events.clear();
        c.save(doc);
        EXPECT_EQ(rec.Events, c.events);
        EXPECT_EQ(doc.GetIsLoaded(), c.loadedAfter);
        if (c.loadedAfter)
            EXPECT_EQ(doc.GetPageCount(), 1);
        ASSERT_EQ(status.size(), 2u);
        EXPECT_EQ(status[1], "Save Complete");
        doc.UnRegisterLinkedControl(&rec);
    }

    // Status texts name the output file.
    TqvPDFDocument doc;
    std::vector<std::string> status;
    doc.OnStatusMessage = [&](TqvObject*, const AnsiString& Text) { status.push_back(Text); };
    ASSERT_TRUE(doc.LoadFromFile(CorpusFile(source)));
    doc.SaveToFile(out, false, false);
    EXPECT_EQ(status, (std::vector<std::string>{"Saving File " + out, "Save Complete"}));
}

// A save asked of a component without a document writes nothing and says why, sending no
// message: after a save that did not reload, every save (SaveChanges too) raises the core's
// "Document already saved"; a component that loaded nothing, or was reset by SaveChanges, raises
// "No document to save" for a file or stream, while SaveChanges has nothing to write back and
// does nothing. The component is left without a document.
TEST(DocumentSave, ASaveWithoutADocumentRaisesAndWritesNothing)
{
    QV_REQUIRE_CORPUS();
    const std::string saved = "Document already saved: load it again before saving it again";
    const std::string none = "No document to save";
    // Three states are crossed with six ways to save, 18 combinations, each with a new component
    // and folder. A state gives the message expected of the saves to a file or stream, and
    // ChangesRaise says whether SaveChanges raises it too.
    const struct {
        const char* Name;
        std::function<void(TqvPDFDocument&, const std::string&)> Before;
        std::string Expected;  // for the saves to a file or stream
        bool ChangesRaise;
    } states[] = {
        {"never loaded", [](TqvPDFDocument&, const std::string&) {}, none, false},
        {"saved without a reload",
         [](TqvPDFDocument& D, const std::string& Dir) {
             ASSERT_TRUE(D.LoadFromFile(CopyToTemp("files/sample-pdflatex-4-pages.pdf", "in.pdf")));
             D.SaveToFile(Dir + "/first.pdf", false, false);
         },
         saved, true},
        {"reset by SaveChanges",
         [](TqvPDFDocument& D, const std::string&) {
             ASSERT_TRUE(D.LoadFromFile(CopyToTemp("files/sample-pdflatex-4-pages.pdf", "in.pdf")));
             D.SaveChanges(false);
         },
         none, false},
    };
    const struct {
        const char* Name;
        std::function<void(TqvPDFDocument&, const std::string&)> Save;
        bool IsSaveChanges;
    } saves[] = {
        {"SaveToFile", [](TqvPDFDocument& D, const std::string& Out) { D.SaveToFile(Out, false, false); }, false},
        {"SaveToFile incremental reload",
         [](TqvPDFDocument& D, const std::string& Out) { D.SaveToFile(Out, true, true); }, false},
        {"SaveToFile appearance", [](TqvPDFDocument& D, const std::string& Out) { D.SaveToFile(Out, naNoChange); },
         false},
        {"SaveToStream",
         [](TqvPDFDocument& D, const std::string&) {
             TMemoryStream stream;
             // The stream is local to this save, so that nothing was written to it has to be
             // checked here; the exception is then passed on for its message to be compared with
             // the others.
             try {
                 D.SaveToStream(stream, false);
             } catch (...) {
                 EXPECT_EQ(stream.GetSize(), 0);
                 throw;
             }
         },
         false},
        {"ExtractPagesTo", [](TqvPDFDocument& D, const std::string& Out) { D.ExtractPagesTo(Out, "1"); }, false},
        {"SaveChanges", [](TqvPDFDocument& D, const std::string&) { D.SaveChanges(true); }, true},
    };
    for (const auto& state : states)
        for (const auto& save : saves) {
            SCOPED_TRACE(std::string(state.Name) + ", " + save.Name);
            const std::string dir = qvtest::MakeTempDir();
            TqvPDFDocument doc;
            state.Before(doc, dir);
            // Listed after the state is set up, because "saved without a reload" has put first.pdf
            // in the folder by then.
            const std::vector<std::string> files = qvtest::Siblings(dir);
            Recorder rec;
            rec.Attach(doc);
            std::string message = "<no exception>";
            try {
                save.Save(doc, dir + "/out.pdf");
            } catch (const std::exception& e) {
                message = e.what();
            }
            // The condition reads as "not SaveChanges, or a state in which SaveChanges raises".
            // Never loaded with SaveChanges expects no exception; saved without a reload with
            // SaveChanges expects the "already saved" text.
            EXPECT_EQ(message, !save.IsSaveChanges || state.ChangesRaise ? state.Expected : "<no exception>");
            EXPECT_EQ(qvtest::Siblings(dir), files);
            EXPECT_TRUE(rec.Events.empty());
            EXPECT_FALSE(doc.GetIsLoaded());
            doc.UnRegisterLinkedControl(&rec);
        }
}

TEST(DocumentControls, ReverseOrderAndUnregisteringDuringAWalk)
{
    QV_REQUIRE_CORPUS();
    std::vector<std::string> heard;
    // Controls that take themselves off the list while it is being walked. The walk goes from the
    // last registered to the first, so b is told before a, and b leaving must not make the walk
    // miss a.
    struct Named : TqvLinkedControl {
        std::string Name;
        std::vector<std::string>* Heard;
        bool LeaveOnClose = false;
        void OnDocumentMessage(uint32_t Msg, TqvCustomPDFDocument* Doc) override
        {
            Heard->push_back(Name + (Msg == WM_PDFDOC_LOADED ? " loaded" : " closed"));
            if (LeaveOnClose && Msg == WM_PDFDOC_CLOSED)
                Doc->UnRegisterLinkedControl(this);
        }
    };
    // Declared outside the block of the document, together with the list they write to, because
    // the component still calls them while it is being destroyed.
    Named a, b;
    a.Name = "a";
    b.Name = "b";
    a.Heard = b.Heard = &heard;
    a.LeaveOnClose = b.LeaveOnClose = true;
    {
        TqvPDFDocument doc;
        doc.RegisterLinkedControl(&a);
        doc.RegisterLinkedControl(&b);
        ASSERT_TRUE(doc.LoadFromFile(CorpusFile("files/sample-minimal-document.pdf")));
        EXPECT_EQ(heard, (std::vector<std::string>{"b loaded", "a loaded"}));
        heard.clear();
        // The address only serves as a control that was not registered: taking off an unknown one
        // raises and leaves the list as it was, as both controls are still told at the end.
        EXPECT_THROW(doc.UnRegisterLinkedControl(reinterpret_cast<TqvLinkedControl*>(&heard)), std::out_of_range);
    }  // destroying the component tells both, and both leave during the walk
    EXPECT_EQ(heard, (std::vector<std::string>{"b closed", "a closed"}));
}

// The component keeps its own copy of a file it loads by name: changed by another program after
// page 1 was read (cut to half, or rewritten in place at the same size with its modification time
// put back), the file still gives every page's text and picture, and full and incremental saves
// hold the whole text (pdftotext reads the source's lines).
class ChangedFiles : public qvtest::TQtPaintingTest {};

TEST_F(ChangedFiles, AFileChangedUnderTheComponentLosesNoText)
{
    ASSERT_TRUE(qvtest::RequireTool("pdftotext"));
    const std::string source = qvtest::DataFile("changed-under-reader.pdf");
    ASSERT_TRUE(qvtest::RequireFile(source));
    const Bytes original = qvtest::ReadFileBytes(source);
    const Bytes sameSize = qvtest::ReadFileBytes(qvtest::DataFile("changed-under-reader-same-size.pdf"));
    // Equal sizes and a restored time leave neither of the two to give the change away, so the
    // component cannot depend on noticing it.
    ASSERT_EQ(sameSize.size(), original.size());
    const std::vector<std::string> sourceText = qvtest::PdftotextPages(source);
    ASSERT_EQ(sourceText.size(), 6u);
    // The picture to compare with comes from the source itself, which stays unchanged throughout.
    TqvPDFDocument reference;
    ASSERT_TRUE(reference.LoadFromFile(source));
    const QImage picture = reference.GetBitmap(5, 36, 36, 0);
    ASSERT_FALSE(picture.isNull());
    const struct {
        const char* Name;
        std::function<void(const std::string&)> Change;
    } changes[] = {
        {"cut to half",
         [&](const std::string& P) { ASSERT_EQ(::truncate(P.c_str(), static_cast<off_t>(original.size() / 2)), 0); }},
        {"rewritten at the same size, time put back",
         [&](const std::string& P) { qvtest::RewriteKeepingTime(P, sameSize); }},
    };
    for (const auto& change : changes)
        for (const bool incremental : {false, true}) {
            SCOPED_TRACE(std::string(change.Name) + (incremental ? ", incremental" : ", full"));
            const std::string dir = qvtest::MakeTempDir();
            const std::string path = dir + "/doc.pdf", out = dir + "/out.pdf";
            qvtest::WriteFileBytes(path, original);
            TqvPDFDocument doc;
            ASSERT_TRUE(doc.LoadFromFile(path));
            ASSERT_EQ(doc.GetPageCount(), 6);
            // Page 1 is read before the change and page 6 after it, so the later pages are asked
            // for when the file on disk no longer has their bytes.
            EXPECT_GT(doc.ExtractTextFromPage(1, false)->GetCount(), 100);
            change.Change(path);
            const auto last = doc.ExtractTextFromPage(6, false);
            ASSERT_GT(last->GetCount(), 0);
            EXPECT_NE(WideToUtf8(last->GetString(last->GetCount() - 1)).find("Page 6 line 279:"), std::string::npos);
            EXPECT_EQ(doc.GetBitmap(5, 36, 36, 0), picture);
            // An incremental save keeps the original bytes and appends to them, so it needs the
            // whole old file and not only the parts already read. Both kinds have to give the
            // source's text on all 6 pages.
            doc.SaveToFile(out, incremental, false);
            EXPECT_EQ(qvtest::PdftotextPages(out), sourceText);
        }
}

} // namespace
