// The document core: loading, encryption, the cached dictionaries and the object collection;
// checked on built files and on the corpus against qpdf.
#include <gtest/gtest.h>

#include <map>
#include <string>
#include <utility>
#include <vector>

#include "core/PDArray.h"
#include "core/PDBaseDoc.h"
#include "core/PDCollection.h"
#include "core/PDBaseExceptions.h"
#include "core/PDDictionary.h"
#include "core/PDInteger.h"
#include "core/PDModelException.h"
#include "core/PDName.h"
#include "core/PDNull.h"
#include "core/PDReader.h"
#include "core/PDStream.h"
#include "core/PDString.h"
#include "core/PDXRef.h"
#include "filters/CryptStream.h"
#include "platform/base/RtlStreams.h"
#include "support/CryptTestSupport.h"
#include "support/TestSupport.h"
#include "support/XRefSupport.h"

using namespace qv;
using namespace qv::EncryptionSettings;
using qvtest::LoadPdf;
using qvtest::CatalogAndPages;
using qvtest::PdfBuilder;
using qvtest::ObjStmBody;
using qvtest::Text;

namespace {

// The bytes are held in a string so that tests can search and patch them. Building it from a range
// keeps zero bytes, at which a C string would end.
std::string ReadCorpus(const std::string& Relative)
{
    const Bytes b = qvtest::ReadFileBytes(qvtest::CorpusFile(Relative));
    return std::string(b.begin(), b.end());
}

// Patches the first match in place. The lengths must agree because cross-reference tables hold
// byte offsets. A failed ASSERT leaves only this helper: the test is marked as failed, but the
// caller goes on with the text unpatched.
void ReplaceOnce(std::string& S, const std::string& From, const std::string& To)
{
    const size_t at = S.find(From);
    ASSERT_NE(at, std::string::npos) << From;
    ASSERT_EQ(From.size(), To.size()) << "offsets must not move";
    S.replace(at, From.size(), To);
}

// Every object qpdf shows equals ours (in the generation our table locates), and so does the
// trailer's /Root.
void CompareWithQpdf(const std::string& Relative, const std::string& Password)
{
    const qvtest::QpdfView qpdf = qvtest::QpdfRead(qvtest::CorpusFile(Relative), Password);
    auto loaded = LoadPdf(ReadCorpus(Relative), Password);
    TqvPDBaseDoc& doc = *loaded.Doc;
    // The catalog is asked for first because objects fetched before it is known are not registered
    // with the collection; afterwards the collection keeps and owns what GetObject returns.
    doc.GetDocRoot();
    int compared = 0;
    for (const auto& [id, value] : qpdf.Objects) {
        // The keys have the form "12 0": stoul stops at the space and gives object 12, and the
        // text after the space gives generation 0.
        const uint32_t number = static_cast<uint32_t>(std::stoul(id));
        const uint32_t gen = static_cast<uint32_t>(std::stoul(id.substr(id.find(' ') + 1)));
        TqvPDBaseObject* mine = doc.GetObject(number);
        if (mine && mine->GetGenNumber() != gen)
            continue; // an older generation of a number that was used again
        std::string why;
        // An object that is missing here is not skipped: the null goes into the comparison, which
        // decides whether it matches the value qpdf shows.
        EXPECT_TRUE(qvtest::SameAsQpdf(mine, value, why)) << "object " << id << ": " << why;
        if (mine)
            EXPECT_EQ(mine->IsStream(), qpdf.IsStream.at(id)) << "object " << id;
        ++compared;
    }
    std::string why;
    // LookupRefObj gives the entry as it is stored, so the reference itself is compared and not
    // the catalog it leads to.
    EXPECT_TRUE(qvtest::SameAsQpdf(static_cast<TqvPDDictionary*>(doc.GetTrailer())->LookupRefObj("Root"),
                                   qpdf.Trailer["/Root"], why))
        << why;
    // If each object were passed over for its generation, the loop would otherwise succeed without
    // comparing one.
    EXPECT_GT(compared, 0);
}

void ExpectSameObjectsAsQpdf(const std::string& Relative, const std::string& Password)
{
    // The trace names the file in each failure, and the catch turns an exception into a failure of
    // this file alone, so a caller's loop reaches the remaining ones.
    SCOPED_TRACE(Relative);
    try {
        CompareWithQpdf(Relative, Password);
    } catch (const std::exception& e) {
        ADD_FAILURE() << "exception: " << e.what();
    }
}

TEST(PDBaseDocCorpus, UpdatedHybridAndCompressedFilesMatchQpdf)
{
    QV_REQUIRE_CORPUS();
    ASSERT_TRUE(qvtest::RequireTool("qpdf"));
    int files = 0;
    for (const qvtest::ManifestRow& row : qvtest::ReadManifest()) {
        // Picks files whose objects are spread over updates, hybrid tables or object streams,
        // where finding the current place of an object takes more than one plain table.
        const bool layered = row.features.find("incr") != std::string::npos ||
                             row.features.find("xrefstm") != std::string::npos ||
                             row.features.find("objstm") != std::string::npos;
        // rfind with position 0 tests for a prefix: "files/a.pdf" gives 0, while "encrypted/a.pdf"
        // gives npos and is left out.
        if (!layered || row.qpdfCheck != "ok" || row.file.rfind("files/", 0) != 0)
            continue;
        const std::string enc = [&] {
            std::string out;
            qvtest::RunCommand("qpdf --show-encryption '" + qvtest::CorpusFile(row.file) + "' 2>/dev/null", &out);
            return out;
        }();
        // Revisions 5 and 6 are the AES-256 schemes, and loading AES-256 is refused, as a test
        // below checks. The output for an unencrypted file has no such line, so that file stays
        // in.
        if (enc.find("R = 5") != std::string::npos || enc.find("R = 6") != std::string::npos)
            continue;
        ExpectSameObjectsAsQpdf(row.file, row.password);
        ++files;
    }
    EXPECT_GT(files, 30);
}

TEST(PDBaseDocCorpus, EncryptedFilesOpenWithEitherPassword)
{
    QV_REQUIRE_CORPUS();
    ASSERT_TRUE(qvtest::RequireTool("qpdf"));
    struct Case {
        const char* File;
        const char* User;
        TqvPDFEncryptionLevel Level;
    } cases[] = {
        {"encrypted/rc4-40.pdf", "user", elRC4_40Bit},
        {"encrypted/rc4-128.pdf", "user", elRC4_128Bit},
        {"encrypted/rc4-128-objstm.pdf", "user", elRC4_128Bit},
        {"encrypted/aes-128.pdf", "user", elAES_128Bit},
        {"encrypted/aes-128-cleartext-metadata.pdf", "user", elAES_128Bit},
        {"encrypted/aes-128-empty-user.pdf", "", elAES_128Bit},
        {"encrypted/mutool-aes-128-classic-xref.pdf", "user", elAES_128Bit},
        {"encrypted/mutool-rc4-128-utf8pw.pdf", "pässwort", elRC4_128Bit},
        {"encrypted/mutool-rc4-40-empty-user.pdf", "", elRC4_40Bit},
        {"encrypted/rc4-40-empty-user-restricted.pdf", "", elRC4_40Bit},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.File);
        // Both passwords must open the file, and only the owner's may set GetIsOwner. This holds
        // for the files with an empty user password too.
        for (const std::string& password : {std::string(c.User), std::string("owner")}) {
            auto loaded = LoadPdf(ReadCorpus(c.File), password);
            TqvPDBaseDoc& doc = *loaded.Doc;
            EXPECT_TRUE(doc.GetIsEncrypted());
            EXPECT_EQ(doc.GetIsOwner(), password == "owner") << password;
            EXPECT_EQ(doc.GetEncryptSettings()->GetLevel(), c.Level);
            EXPECT_EQ(doc.GetPassword(), password);
        }
        // Decrypted strings and the objects of object streams, as qpdf sees them.
        ExpectSameObjectsAsQpdf(c.File, c.User);
        // A password that was given and does not fit is refused even where the empty user password
        // would open the file; loading does not quietly fall back to it.
        EXPECT_THROW(LoadPdf(ReadCorpus(c.File), "wrong"), PDModelException::ExInvalidPassword);
    }
}

TEST(PDBaseDocEncryption, WhatCannotBeOpenedIsNotAPasswordProblem)
{
    QV_REQUIRE_CORPUS();
    // The password is not what fails here: a scheme that cannot be handled must be reported as
    // such, so that a caller does not keep asking the user for another password.
    EXPECT_THROW(LoadPdf(ReadCorpus("encrypted/aes-256-unsupported.pdf"), "user"),
                 PDModelException::ExUnsupportedEncryption);
    std::string other = ReadCorpus("encrypted/rc4-40.pdf");
    // One changed letter makes the security handler unknown while the length, and with it each
    // offset in the file, stays the same.
    ReplaceOnce(other, "/Filter /Standard", "/Filter /Standarx");
    EXPECT_THROW(LoadPdf(other, "user"), PDModelException::ExUnsupportedEncryption);
    // A refused core still knows that the file is encrypted, as after a wrong password.
    const std::pair<std::string, std::string> refused[] = {
        {ReadCorpus("encrypted/aes-256-unsupported.pdf"), "user"},
        {other, "user"},
        {ReadCorpus("encrypted/rc4-40.pdf"), "wrong"},
    };
    for (const auto& [bytes, password] : refused) {
        // The core is built here and not by LoadPdf, because a throwing LoadPdf would leave no
        // object to ask afterwards. The stream is declared first and so outlives the core that was
        // given its address.
        TMemoryStream data(Bytes(bytes.begin(), bytes.end()));
        TqvPDBaseDoc core;
        EXPECT_ANY_THROW(core.LoadDocument(&data, password));
        EXPECT_TRUE(core.GetIsEncrypted()) << password;
    }
}

TEST(PDBaseDocEncryption, AesKeyLengthComesFromTheCryptFilter)
{
    QV_REQUIRE_CORPUS();
    std::string data = ReadCorpus("encrypted/aes-128.pdf");
    // Hides the key length in the encryption dictionary. Its default there is 40 bits, or 5 bytes,
    // so the 16 bytes expected below can only come out right if the length is found elsewhere.
    ReplaceOnce(data, "/Filter /Standard /Length 128", "/Filter /Standard /Lengtx 128");
    auto loaded = LoadPdf(data, "user");
    EXPECT_EQ(loaded.Doc->GetEncryptSettings()->GetLevel(), elAES_128Bit);
    EXPECT_EQ(loaded.Doc->GetEncryptSettings()->GetKeyLength(), 16);
}

// With /EncryptMetadata false the XMP stream is stored in clear and must not be decrypted; with
// it true the same stream is decrypted like any other. qpdf encrypts, and its decoded data is the
// oracle.
TEST(PDBaseDocEncryption, ClearTextMetadataIsReadAsItIs)
{
    QV_REQUIRE_CORPUS();
    ASSERT_TRUE(qvtest::RequireTool("qpdf"));
    const std::string source = qvtest::CorpusFile("files/pdfjs-bug1851498.pdf");
    const std::string dir = qvtest::MakeTempDir();
    struct Case {
        const char* options; // RC4 must be allowed before --encrypt
        bool clear;
    } cases[] = {
        {"--encrypt user owner 128 --use-aes=y --cleartext-metadata", true},
        {"--allow-weak-crypto --encrypt user owner 128 --use-aes=n --cleartext-metadata", true},
        {"--encrypt user owner 128 --use-aes=y", false},
    };
    int i = 0;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.options);
        const std::string path = dir + "/metadata" + std::to_string(i++) + ".pdf";
        ASSERT_EQ(qvtest::RunCommand("qpdf " + std::string(c.options) + " -- '" + source +
                                     "' '" + path + "' 2>&1"),
                  0);
        const Bytes file = qvtest::ReadFileBytes(path);
        const std::string text(file.begin(), file.end());
        // Makes sure of the input first: the XMP text must be readable in the raw file exactly
        // when the case says so, or the comparison below would test the wrong path.
        ASSERT_EQ(text.find("xmpmeta") != std::string::npos, c.clear) << "qpdf wrote the metadata otherwise";

        auto loaded = LoadPdf(text, "user");
        auto* root = static_cast<TqvPDDictionary*>(loaded.Doc->GetDocRoot());
        ASSERT_TRUE(root && root->IsDict());
        // The entry is looked up twice: as the reference, whose object number the qpdf command
        // needs, and then through it as the stream to read.
        TqvPDBaseObject* ref = root->LookupRefObj("Metadata");
        ASSERT_TRUE(ref && ref->IsIndirectRef());
        TqvPDBaseObject* metadata = root->LookUp("Metadata");
        ASSERT_TRUE(metadata && metadata->IsStream());
        const Bytes mine = static_cast<TqvPDStream*>(metadata)->ReadAll();
        std::string expected;
        qvtest::RunCommand("qpdf --password=user --show-object=" + std::to_string(ref->GetObjNumber()) +
                               " --filtered-stream-data '" + path + "'",
                           &expected);
        // The exit code of the command is not looked at, so this catches a run that printed
        // nothing; two empty texts would otherwise count as equal.
        EXPECT_NE(expected.find("xmpmeta"), std::string::npos);
        EXPECT_EQ(std::string(mine.begin(), mine.end()), expected);
    }
}

TEST(PDBaseDocEncryption, EncryptionDictionaryIsReadAsWritten)
{
    QV_REQUIRE_CORPUS();
    ASSERT_TRUE(qvtest::RequireTool("qpdf"));
    for (const char* file : {"encrypted/rc4-128.pdf", "encrypted/aes-128.pdf"}) {
        SCOPED_TRACE(file);
        const qvtest::QpdfView qpdf = qvtest::QpdfRead(qvtest::CorpusFile(file), "user");
        auto loaded = LoadPdf(ReadCorpus(file), "user");
        TqvPDBaseDoc& doc = *loaded.Doc;
        auto* trailer = static_cast<TqvPDDictionary*>(doc.GetTrailer());
        // The strings of the encryption dictionary are themselves never encrypted. Running them
        // through decryption like those of other objects would change /O and /U, and the
        // comparison with qpdf would fail.
        const uint32_t number = trailer->LookupRefObj("Encrypt")->GetObjNumber();
        auto* enc = doc.GetObject(number);
        ASSERT_TRUE(enc && enc->IsDict());
        std::string why;
        EXPECT_TRUE(qvtest::SameAsQpdf(enc, qpdf.Objects.at(std::to_string(number) + " 0"), why)) << why;
    }
}

// An RC4 40-bit file whose encryption dictionary has no /P: the key is derived with P = 0.
std::string FileWithoutP()
{
    // These 16 bytes go into the key hash and also into /ID as a literal string, so they must hold
    // no parenthesis or backslash, which would read back differently.
    const std::string id = "0123456789abcdef";
    TqvPaddedPassword padded;
    // Both passwords are empty, so one padded buffer serves twice: its MD5 gives the 5-byte owner
    // key, and with that key the same 32 bytes are encrypted to form /O.
    TqvCryptStream::PasswordPadding("", padded);
    MD5Digest ownerKey = TqvCryptStream::MD5(padded.data(), 32);
    uint8_t o[32];
    TqvRC4State state;
    TqvCryptStream::RC4Init(state, ownerKey.data(), 5);
    TqvCryptStream::RC4Crypt(state, padded.data(), 32, o);
    // The file key is the first 5 bytes of an MD5 over the padded user password, /O, the four
    // bytes of /P and the first identifier, in this order. Another order gives another key, and
    // the empty password would no longer open the file.
    TqvMD5Context ctx;
    TqvCryptStream::MD5Init(ctx);
    TqvCryptStream::MD5Update(ctx, padded.data(), 32);
    TqvCryptStream::MD5Update(ctx, o, 32);
    const uint8_t p[4] = {0, 0, 0, 0};
    TqvCryptStream::MD5Update(ctx, p, 4);
    TqvCryptStream::MD5Update(ctx, id.data(), id.size());
    MD5Digest fileKey;
    TqvCryptStream::MD5Final(ctx, fileKey);
    uint8_t u[32];
    // The state has moved on while /O was made, so it is set up again with the file key. At
    // revision 2 the value of /U is just the padding string encrypted with that key.
    TqvCryptStream::RC4Init(state, fileKey.data(), 5);
    TqvCryptStream::RC4Crypt(state, PDFPasswordPadding.data(), 32, u);

    PdfBuilder b;
    CatalogAndPages(b);
    b.Object(3, "<< /Filter /Standard /V 1 /R 2 /O <" + qvtest::ToHex(Bytes(o, o + 32)) + "> /U <" +
                    qvtest::ToHex(Bytes(u, u + 32)) + "> >>");
    b.ClassicTable("/Root 1 0 R /Encrypt 3 0 R /ID [(" + id + ") (" + id + ")]");
    return b.Data();
}

TEST(PDBaseDocEncryption, MissingPermissionsGrantNothing)
{
    // That loading succeeds already shows that the missing /P entered the key as four zero bytes;
    // with another value the check against /U would fail.
    auto loaded = LoadPdf(FileWithoutP(), "");
    TqvPDBaseDoc& doc = *loaded.Doc;
    EXPECT_TRUE(doc.GetIsEncrypted());
    EXPECT_EQ(doc.GetEncryptSettings()->GetPermission(), 0);
    EXPECT_EQ(doc.GetPermissions(TqvUserPermissions()).Bits(), 0);
    // What the caller grants is added, at the 40-bit level only the four basic rights.
    EXPECT_EQ(doc.GetPermissions(TqvUserPermissions{AllowPrint, AllowFormFill}), TqvUserPermissions{AllowPrint});
}

TEST(PDBaseDocEncryption, PermissionsFollowTheBitsAndTheLevel)
{
    QV_REQUIRE_CORPUS();
    // /P -4 grants everything; the restricted file's /P withholds printing and copying.
    auto open = LoadPdf(ReadCorpus("encrypted/aes-128.pdf"), "user");
    EXPECT_EQ(open.Doc->GetPermissions(TqvUserPermissions()), TqvUserPermissions::All());
    auto restricted = LoadPdf(ReadCorpus("encrypted/rc4-40-empty-user-restricted.pdf"), "");
    const TqvUserPermissions p = restricted.Doc->GetPermissions(TqvUserPermissions());
    // The expected rights are worked out from the file's own /P: mask 4 is the print bit and mask
    // 16 the copy bit, so the test holds whichever of them the file sets.
    const int32_t bits = restricted.Doc->GetEncryptSettings()->GetPermission();
    EXPECT_EQ(p.Contains(AllowPrint), (bits & 4) != 0);
    EXPECT_EQ(p.Contains(AllowCopy), (bits & 16) != 0);
    EXPECT_FALSE(p.Contains(AllowFormFill)) << "40-bit keys carry only the four basic rights";
}

TEST(PDBaseDoc, OnlyTheTrailersRootIsTheCatalog)
{
    PdfBuilder b;
    b.Object(1, "<< /Type /Catalog /Pages 2 0 R /Mine true >>");
    b.Object(2, "<< /Type /Pages /Kids [] /Count 0 >>");
    b.Object(3, "<< /Type /Catalog /Pages 2 0 R /Decoy true >>");
    b.ClassicTable("/Root 1 0 R");
    auto loaded = LoadPdf(b.Data());
    TqvPDBaseDoc& doc = *loaded.Doc;
    // Fetched before the catalog is known, on purpose: code that took the first object with /Type
    // /Catalog for the catalog would now keep object 3 and return it as the root.
    TqvPDBaseObject* decoy = doc.GetObject(3);
    ASSERT_NE(decoy, nullptr);
    TqvPDBaseObject* root = doc.GetDocRoot();
    ASSERT_NE(root, decoy);
    EXPECT_NE(static_cast<TqvPDDictionary*>(root)->LookUp("Mine"), nullptr);
    EXPECT_EQ(doc.GetObject(1), root) << "the cached catalog answers";
    // After the catalog is known, fetched objects are kept by the collection and answered again.
    TqvPDBaseObject* decoyAgain = doc.GetObject(3);
    EXPECT_NE(decoyAgain, decoy) << "the early fetch was never registered";
    EXPECT_EQ(doc.GetCollection()->GetObject(3), decoyAgain);
    EXPECT_EQ(doc.GetObject(3), decoyAgain);
}

namespace {

// Trailers whose /Root leads to no catalog with a page tree; object 1 (catalog), 2 (page tree),
// 3 (array), 4 (catalog without /Pages) and 5 (page) are in the file.
struct TBrokenRoot {
    const char* Name;
    // Entries for the trailer dictionary, handed to ClassicTable as they are.
    std::string Trailer;
    bool NoPages; // the error when nothing can be taken instead
};
// The flag depends on how far /Root leads. Where it gives no dictionary the error is ExBadRootObj;
// where it gives a dictionary without /Pages, which a page is too, the error is ExNoPageTreeObj.
const TBrokenRoot kBrokenRoots[] = {
    {"no /Root", "", false},
    {"/Root null", "/Root null", false},
    {"/Root not a dictionary", "/Root 3 0 R", false},
    {"/Root to nothing", "/Root 9 0 R", false},
    {"/Root to a page", "/Root 5 0 R", true},
    {"catalog without /Pages", "/Root 4 0 R", true},
    {"direct catalog without /Pages", "/Root << /Type /Catalog >>", true},
};

// Writes the objects only. The caller adds the table with the trailer under test, and through
// Catalog decides whether object 1 can be taken as a catalog.
void BrokenRootFile(PdfBuilder& B, const std::string& Catalog)
{
    B.Object(1, Catalog);
    B.Object(2, "<< /Type /Pages /Kids [5 0 R] /Count 1 >>");
    B.Object(3, "[1 2]");
    B.Object(4, "<< /Type /Catalog >>");
    B.Object(5, "<< /Type /Page /Parent 2 0 R >>");
}

} // namespace

TEST(PDBaseDoc, BrokenRootGivesWayToTheFilesOnlyCatalog)
{
    for (const TBrokenRoot& c : kBrokenRoots) {
        SCOPED_TRACE(c.Name);
        PdfBuilder b;
        BrokenRootFile(b, "<< /Type /Catalog /Pages 2 0 R >>");
        b.ClassicTable(c.Trailer);
        auto loaded = LoadPdf(b.Data());
        TqvPDBaseDoc& doc = *loaded.Doc;
        TqvPDBaseObject* root = doc.GetDocRoot();
        ASSERT_NE(root, nullptr);
        // Object 4 has /Type /Catalog as well but no /Pages, so it is no candidate and does not
        // make the choice ambiguous.
        EXPECT_EQ(root->GetObjNumber(), 1u);
        EXPECT_EQ(doc.GetDocRoot(), root);
        EXPECT_EQ(doc.GetObject(1), root);
        // A save names the catalog taken.
        EXPECT_EQ(Text(static_cast<TqvPDDictionary*>(doc.GetTrailer())->LookupRefObj("Root")), "1 0 R");
        // What /Root named is an ordinary object again, and one object.
        TqvPDBaseObject* page = doc.GetObject(5);
        ASSERT_NE(page, nullptr);
        EXPECT_TRUE(page->IsDict("Page"));
        EXPECT_EQ(doc.GetObject(5), page);
    }
}

TEST(PDBaseDoc, CatalogFailuresStandWithoutOneCatalogToTakeInstead)
{
    for (const TBrokenRoot& c : kBrokenRoots) {
        for (bool twoCatalogs : {false, true}) {
            SCOPED_TRACE(std::string(c.Name) + (twoCatalogs ? ", two catalogs" : ", no catalog"));
            PdfBuilder b;
            // Without /Type object 1 is no catalog; with a second catalog neither can be told right.
            BrokenRootFile(b, twoCatalogs ? "<< /Type /Catalog /Pages 2 0 R >>" : "<< /Pages 2 0 R >>");
            if (twoCatalogs)
                b.Object(6, "<< /Type /Catalog /Pages 2 0 R /Second true >>");
            b.ClassicTable(c.Trailer);
            // Loading itself succeeds with such a trailer; the error appears only when the catalog
            // is asked for, which is why the throw is expected from GetDocRoot.
            auto loaded = LoadPdf(b.Data());
            if (c.NoPages)
                EXPECT_THROW(loaded.Doc->GetDocRoot(), PDModelException::ExNoPageTreeObj);
            else
                EXPECT_THROW(loaded.Doc->GetDocRoot(), PDModelException::ExBadRootObj);
        }
    }
    // Here there is not one object to find, so loading already fails.
    EXPECT_THROW(LoadPdf("%PDF-1.4\nnothing here\n"), PDModelException::ExInvalidPDFFile);
    EXPECT_THROW(LoadPdf(""), PDModelException::ExInvalidPDFFile);
    TqvPDBaseDoc doc;
    EXPECT_THROW(doc.LoadDocument("/nonexistent/x.pdf", ""), PDModelException::ExFileNotFound);
}

TEST(PDBaseDoc, CatalogIsFoundInObjectStreamsAndWithoutAnyTrailer)
{
    {
        SCOPED_TRACE("compressed catalog, stream trailer without /Root");
        PdfBuilder b;
        b.Object(2, "<< /Type /Pages /Kids [] /Count 0 >>");
        b.Object(3, ObjStmBody({{1, "<< /Type /Catalog /Pages 2 0 R >>"}}));
        // The entry says that object 1 is member 0 of object stream 3, so the search for a catalog
        // has to look inside the stream.
        b.XRefStream(4, "", {{1, {3, 0}}});
        auto loaded = LoadPdf(b.Data());
        EXPECT_EQ(loaded.Doc->GetDocRoot()->GetObjNumber(), 1u);
    }
    {
        // No usable table: the scan finds the objects, and the trailer it met without /Root still
        // gives the information dictionary.
        SCOPED_TRACE("trailer without /Root, broken startxref");
        PdfBuilder b;
        CatalogAndPages(b);
        b.Object(3, "<< /Producer (someone) >>");
        b.Raw("trailer\n<< /Size 4 /Info 3 0 R >>\n");
        // The offset lies far beyond the end of this short file, so no table can be read there and
        // the objects have to be found by scanning.
        b.StartXref(99999);
        auto loaded = LoadPdf(b.Data());
        EXPECT_EQ(loaded.Doc->GetDocRoot()->GetObjNumber(), 1u);
        ASSERT_NE(loaded.Doc->GetDocInfo(), nullptr);
        EXPECT_EQ(loaded.Doc->GetDocInfo()->GetObjNumber(), 3u);
    }
    {
        // The section read is a bare trailer: the table it gives holds nothing /Root can name.
        SCOPED_TRACE("startxref at a trailer with no table");
        PdfBuilder b;
        CatalogAndPages(b);
        // Taken before the trailer is written, so startxref points at the word trailer, where a
        // table would normally begin.
        const size_t at = b.Size();
        b.Raw("trailer\n<< /Size 3 /Root 1 0 R >>\n");
        b.StartXref(at);
        auto loaded = LoadPdf(b.Data());
        EXPECT_EQ(loaded.Doc->GetDocRoot()->GetObjNumber(), 1u);
        EXPECT_TRUE(loaded.Doc->GetXRef()->IsReconstructed());
    }
    {
        SCOPED_TRACE("objects only");
        PdfBuilder b;
        CatalogAndPages(b);
        EXPECT_EQ(LoadPdf(b.Data()).Doc->GetDocRoot()->GetObjNumber(), 1u);
    }
    {
        // Neither trailer nor catalog: refused as a file that is no PDF.
        PdfBuilder b;
        // With a page tree but no catalog there is nothing to fall back on. Unlike the files whose
        // /Root is broken, this one is refused while loading.
        b.Object(2, "<< /Type /Pages /Kids [] /Count 0 >>");
        b.Raw("trailer\n<< /Size 3 >>\n");
        EXPECT_THROW(LoadPdf(b.Data()), PDModelException::ExInvalidPDFFile);
    }
}

TEST(PDBaseDoc, CatalogSearchParsesEachObjectStreamOnce)
{
    // More object streams than the table keeps parsed, their members listed alternately, and no
    // trailer names the catalog: the search still reads every stream a single time.
    constexpr int kStreams = 12, kMembers = 30;
    PdfBuilder b;
    b.Object(400, "<< /Type /Pages /Kids [] /Count 0 >>");
    std::map<int, std::pair<int, int>> packed;
    for (int s = 0; s < kStreams; ++s) {
        std::vector<std::pair<int, std::string>> members;
        for (int m = 0; m < kMembers; ++m) {
            // Stream 0 holds 1, 13, 25 and so on, stream 1 holds 2, 14, 26, so a walk in number
            // order changes stream at each step. Without grouping by stream it could parse up to
            // 12 * 30 = 360 times. The highest number is 1 + 29 * 12 + 11 = 360, which stays clear
            // of the page tree at 400.
            const int number = 1 + m * kStreams + s;
            members.push_back({number, number == 1 ? "<< /Type /Catalog /Pages 400 0 R >>" : "[1 2]"});
            packed[number] = {500 + s, m};
        }
        b.Object(500 + s, ObjStmBody(members));
    }
    b.XRefStream(600, "", packed);
    auto loaded = LoadPdf(b.Data());
    EXPECT_EQ(loaded.Doc->GetDocRoot()->GetObjNumber(), 1u);
    // One more at most: the catalog's stream, read again when the catalog is taken.
    EXPECT_LE(loaded.Doc->GetXRef()->GetObjectStreamsParsed(), kStreams + 1);
}

TEST(PDBaseDoc, InformationDictionaryIsCreatedWhenMissing)
{
    PdfBuilder b;
    CatalogAndPages(b);
    b.ClassicTable("/Root 1 0 R /Prev 0");
    auto loaded = LoadPdf(b.Data());
    TqvPDBaseDoc& doc = *loaded.Doc;
    // Read before GetDocInfo, which takes the next free number for the new dictionary and so
    // raises this value.
    const uint32_t last = doc.GetXRef()->GetLastObjectNumber();
    auto* info = doc.GetDocInfo();
    ASSERT_TRUE(info && info->IsDict());
    EXPECT_EQ(info->GetObjNumber(), last + 1);
    EXPECT_EQ(doc.GetXRef()->GetLastObjectNumber(), last + 1);
    auto* producer = static_cast<TqvPDDictionary*>(info)->LookUp("Producer");
    ASSERT_TRUE(producer && producer->IsString());
    EXPECT_EQ(static_cast<TqvPDString*>(producer)->GetString(), TqvPDBaseDoc::kProducer);
    auto* trailer = static_cast<TqvPDDictionary*>(doc.GetTrailer());
    // The new dictionary must be linked from the trailer, or a save would not reach it; asking
    // again returns the same object and does not create a second one.
    EXPECT_EQ(trailer->LookUp("Info"), info);
    EXPECT_EQ(doc.GetDocInfo(), info);

    // A full save drops /Prev from the trailer.
    ASSERT_NE(trailer->LookupRefObj("Prev"), nullptr);
    doc.SetSaveOptions("", false, true, false, false, false, false, false, false);
    // The trailer is fetched again, so the check does not rely on the earlier pointer being valid
    // after the options were set.
    EXPECT_EQ(static_cast<TqvPDDictionary*>(doc.GetTrailer())->LookupRefObj("Prev"), nullptr);
}

TEST(PDBaseDoc, DocumentIdentifierIsReadAndWritten)
{
    PdfBuilder b;
    CatalogAndPages(b);
    b.ClassicTable("/Root 1 0 R /ID [<0102> (ab)]");
    auto loaded = LoadPdf(b.Data());
    // The starting values differ from the expected ones, so an output that GetDocID left untouched
    // would show.
    AnsiString instance = "x", permanent = "y";
    loaded.Doc->GetDocID(instance, permanent);
    // The length is given because the value is the two raw bytes 1 and 2 of the hex string, not
    // text. The first string of /ID is the instance identifier, the second the permanent one.
    EXPECT_EQ(instance, std::string("\x01\x02", 2));
    EXPECT_EQ(permanent, "ab");
    loaded.Doc->SetDocID("new", "old");
    loaded.Doc->GetDocID(instance, permanent);
    EXPECT_EQ(instance, "new");
    EXPECT_EQ(permanent, "old");
}

TEST(PDCollection, OwnsObjectsBySlotWithoutHugeAllocations)
{
    TqvPDBaseDoc doc;
    TqvPDCollection collection(&doc);
    EXPECT_THROW(collection.Add(nullptr), PDBaseExceptions::ExInvalidObject);
    // The number set here decides the slot. Add takes over the object and hands back the one it
    // displaced, or null if the slot was free.
    auto make = [](uint32_t N) {
        auto obj = std::make_unique<TqvPDInteger>(static_cast<int64_t>(N));
        obj->SetObjNumber(N);
        return obj;
    };
    EXPECT_EQ(collection.Add(make(5)), nullptr);
    // Slots count from 0, so number 5 needs at least six of them.
    EXPECT_GE(collection.GetCapacity(), 6u);
    // A far number is kept apart: the flat part does not grow to it.
    EXPECT_EQ(collection.Add(make(2000000000)), nullptr);
    EXPECT_LT(collection.GetCapacity(), TqvPDCollection::kDenseSlack * 2);
    ASSERT_NE(collection.GetObject(2000000000), nullptr);
    // A number that was never added answers with null and is not an error.
    EXPECT_EQ(collection.GetObject(7), nullptr);
    // The same number again: the first object comes back to the caller.
    std::unique_ptr<TqvPDBaseObject> previous = collection.Add(make(5));
    // Holding the displaced object keeps it alive, so its address can still be compared. The count
    // stays at 2, for numbers 5 and 2000000000, because replacing adds no slot.
    ASSERT_NE(previous, nullptr);
    EXPECT_NE(collection.GetObject(5), previous.get());
    EXPECT_EQ(collection.GetCount(), 2u);
}

TEST(PDBaseDoc, SavingIsNotAvailableYet)
{
    TqvPDBaseDoc doc;
    TMemoryStream out;
    // This concerns the core's save to a stream, which throws even with nothing loaded; the
    // outline tests save through TqvPDDocument with a path and flags.
    EXPECT_THROW(doc.SaveDocument(&out), EDolvrin);
}

} // namespace
