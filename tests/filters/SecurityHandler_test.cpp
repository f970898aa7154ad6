// Password checks, key derivation, encryption for saving and the crypt stream, on keys made by
// our own encrypter; a small hand-written PDF checks them against qpdf.
#include <gtest/gtest.h>

#include <memory>
#include <sstream>

#include "core/MemoryStream.h"
#include "core/PDModelException.h"
#include "core/StreamExceptions.h"
#include "filters/CryptStream.h"
#include "filters/Decrypt.h"
#include "filters/Encrypt.h"
#include "support/CryptTestSupport.h"
#include "support/TestSupport.h"

using namespace qv;
using namespace qv::EncryptionSettings;
using qvtest::ToHex;

namespace {

const TqvPDFEncryptionLevel kLevels[] = {elRC4_40Bit, elRC4_128Bit, elAES_128Bit};

// Settings as a user makes them before saving: passwords and permissions, but no keys yet. The
// first TqvEncrypt built on them makes the identifier and keys, and later ones on the same object
// share them.
std::unique_ptr<TqvEncryptionSettings> UserSettings(TqvPDFEncryptionLevel level, const AnsiString& owner,
                                                    const AnsiString& user, TqvUserPermissions perms)
{
    auto s = std::make_unique<TqvEncryptionSettings>();
    s->SetEnabled(true);
    s->SetLevel(level);
    s->SetOwnerPassword(owner);
    s->SetUserPassword(user);
    s->SetUserPermissions(perms);
    return s;
}

// The document parameters a reader would take from the dictionary that goes with these keys.
std::unique_ptr<TqvEncryptionSettings> DocumentSettings(const TqvEncrypt& e)
{
    auto s = std::make_unique<TqvEncryptionSettings>();
    s->SetFromDictionary(e.GetDictionaryValues());
    return s;
}

struct CheckResult {
    bool ok = false;
    bool isOwner = false;
    Bytes fileKey;
};

// doc supplies the parameters of the file and user receives the outcome. The decoder belongs to
// the local crypt stream, so its state is copied into the result before that stream goes. It is
// read after a rejected password too.
CheckResult Check(TqvEncryptionSettings& doc, const AnsiString& password, TqvEncryptionSettings& user)
{
    TqvCryptStream cs(nullptr, "", &doc, cryptRC4, 0, 0, 0);
    CheckResult r;
    r.ok = cs.CheckPassword(user, password);
    auto* d = static_cast<TqvDecrypt*>(cs.GetDecoder());
    r.isOwner = d->GetIsOwner();
    r.fileKey = d->GetFileKey();
    return r;
}

// The caller has to take ownership, either with a unique_ptr or by passing the stream to a crypt
// stream and calling SetStreamOwned(true).
TqvMemoryStream* MemoryOf(const Bytes& data)
{
    return new TqvMemoryStream(new TMemoryStream(data), 0, data.size(), false, true);
}

Bytes Drain(TqvStream& s)
{
    Bytes out;
    for (int c = s.GetChar(); c >= 0; c = s.GetChar())
        out.push_back(static_cast<uint8_t>(c));
    return out;
}

// Encrypts through a crypt stream the way the object writers do.
Bytes EncryptObject(TqvEncryptionSettings& settings, const Bytes& plain, int obj, int gen)
{
    std::unique_ptr<TqvMemoryStream> source(MemoryOf(plain));
    TqvCryptStream cs(source.get(), "", &settings, cryptRC4, 0, obj, gen);
    // Kept as a raw pointer to read the ciphertext back; the data is copied into the return value
    // before out is destroyed.
    TMemoryStream* store = new TMemoryStream();
    TqvMemoryStream out(store, 0, 0, false, true);
    source->Reset();
    // The count returned is that of the plaintext taken in, not of the bytes put out: 17 bytes
    // under AES return 17 although 48 are written.
    EXPECT_EQ(cs.Write(&out, plain.size()), plain.size());
    return store->Data();
}

// Decrypts through a crypt stream the way the parser does.
Bytes DecryptObject(TqvEncryptionSettings& doc, const AnsiString& password, const Bytes& raw, int obj, int gen)
{
    TqvCryptStream cs(MemoryOf(raw), "", &doc, cryptRC4, 0, obj, gen);
    cs.SetStreamOwned(true);
    // A new target for each call, so no state from an earlier opening helps this one.
    // CheckPassword has to come before Reset and the first read, since it is what gives the stream
    // its file key.
    TqvEncryptionSettings fresh;
    EXPECT_TRUE(cs.CheckPassword(fresh, password));
    cs.Reset();
    return Drain(cs);
}

Bytes Str(const std::string& s)
{
    return Bytes(s.begin(), s.end());
}

} // namespace

// Each level: user, owner and wrong passwords, what the user settings receive, and strings and
// streams of several objects and sizes through encrypt and decrypt.
TEST(SecurityHandler, RoundTripAtEachLevel)
{
    const TqvUserPermissions granted{AllowPrint, AllowCopy};
    for (auto level : kLevels) {
        SCOPED_TRACE(level);
        auto user = UserSettings(level, "owner", "user", granted);
        TqvEncrypt e(nullptr, "", user.get(), cryptRC4, 0, 0, 0);
        int keyBytes = level == elRC4_40Bit ? 5 : 16;
        ASSERT_EQ(e.GetFileKey().size(), static_cast<size_t>(keyBytes));
        ASSERT_EQ(e.GetFileID().size(), 16u);
        auto doc = DocumentSettings(e);
        EXPECT_EQ(doc->GetLevel(), level);

        // Opening as user must report the user password and level, but the real owner password
        // cannot be derived from it, so a random one is filled in.
        TqvEncryptionSettings asUser;
        CheckResult r = Check(*doc, "user", asUser);
        EXPECT_TRUE(r.ok);
        EXPECT_FALSE(r.isOwner);
        EXPECT_EQ(r.fileKey, e.GetFileKey());
        EXPECT_TRUE(asUser.GetEnabled());
        EXPECT_FALSE(asUser.GetIsOwner());
        EXPECT_EQ(asUser.GetUserPassword(), "user");
        EXPECT_EQ(asUser.GetLevel(), level);
        // The generated owner password is long and unpredictable.
        EXPECT_EQ(asUser.GetOwnerPassword().size(), 32u);
        TqvEncryptionSettings again;
        Check(*doc, "user", again);
        EXPECT_NE(again.GetOwnerPassword(), asUser.GetOwnerPassword());
        // Permissions the /P value denies are removed; at 40 bits the last four always stay.
        TqvUserPermissions expect = granted;
        // The 40-bit rules have no /P bits for these four permissions, so a file cannot deny them
        // and they come back as granted.
        if (level == elRC4_40Bit)
            for (auto p : {AllowFormFill, AllowAccessibility, AllowDocAssembly, AllowHighResPrint})
                expect.Include(p);
        EXPECT_EQ(asUser.GetUserPermissions().Bits(), expect.Bits());

        // The owner password also recovers the user password, because /O is the user password
        // encrypted under a key made from the owner's. The owner gets full permissions although
        // the file grants two.
        TqvEncryptionSettings asOwner;
        r = Check(*doc, "owner", asOwner);
        EXPECT_TRUE(r.ok);
        EXPECT_TRUE(r.isOwner);
        EXPECT_EQ(r.fileKey, e.GetFileKey());
        EXPECT_TRUE(asOwner.GetIsOwner());
        EXPECT_EQ(asOwner.GetOwnerPassword(), "owner");
        EXPECT_EQ(asOwner.GetUserPassword(), "user");
        EXPECT_EQ(asOwner.GetUserPermissions(), TqvUserPermissions::All());

        // A rejected password must leave the target as it was: the password set beforehand stays,
        // and neither the enabled flag nor document keys appear.
        TqvEncryptionSettings untouched;
        untouched.SetUserPassword("keep");
        r = Check(*doc, "wrong", untouched);
        EXPECT_FALSE(r.ok);
        EXPECT_FALSE(untouched.GetEnabled());
        EXPECT_EQ(untouched.GetUserPassword(), "keep");
        EXPECT_FALSE(untouched.GetDocumentKeys().has_value());

        // The sizes lie around the 16-byte AES block, where the padding changes, with the empty
        // object and a longer one added.
        for (size_t n : {0u, 1u, 15u, 16u, 17u, 1000u}) {
            // The object key takes in the three low bytes of the object number and two of the
            // generation. 256 sets only the middle byte, and 70000 (0x011170) sets all three, so a
            // byte dropped or swapped by the key code is exposed.
            for (auto [obj, gen] : {std::pair{1, 0}, std::pair{256, 0}, std::pair{70000, 3}}) {
                Bytes plain(n);
                for (size_t i = 0; i < n; ++i)
                    plain[i] = static_cast<uint8_t>(i * 7 + obj);
                Bytes enc = EncryptObject(*user, plain, obj, gen);
                // AES output is a 16-byte initialization vector plus padded blocks, and a full
                // block of padding is added when the data already fits: 15 bytes give 32, 16 give
                // 48. RC4 keeps the length.
                size_t expectSize = level == elAES_128Bit ? 16 + 16 * (n / 16 + 1) : n;
                EXPECT_EQ(enc.size(), expectSize) << n;
                EXPECT_EQ(DecryptObject(*doc, "user", enc, obj, gen), plain) << n << " obj " << obj;
                EXPECT_EQ(DecryptObject(*doc, "owner", enc, obj, gen), plain) << n << " obj " << obj;
                // One byte decrypted with the wrong key still matches once in 256 random keys.
                if (n > 1) {
                    // The file key is the same here, so only the object number in the key
                    // derivation can make the result differ.
                    EXPECT_NE(DecryptObject(*doc, "user", enc, obj + 1, gen), plain);
                }
            }
        }
    }
}

TEST(SecurityHandler, EmptyPasswords)
{
    for (auto level : kLevels) {
        SCOPED_TRACE(level);
        // Without an owner password the user password stands in for it.
        auto user = UserSettings(level, "", "secret", TqvUserPermissions{});
        TqvEncrypt e(nullptr, "", user.get(), cryptRC4, 0, 0, 0);
        // Computes the keys with "secret" as both passwords and the same identifier; an equal /O
        // shows that the empty owner password was replaced by the user password and not used as it
        // is.
        TqvSecurityKeys k = TqvEncrypt::ComputeKeys("secret", "secret", level, TqvUserPermissions{},
                                                    e.GetKeys().FileID);
        EXPECT_EQ(k.OwnerKey, e.GetKeys().OwnerKey);
        auto doc = DocumentSettings(e);
        TqvEncryptionSettings s;
        // The password fits both roles here, and the owner role has to win.
        EXPECT_TRUE(Check(*doc, "secret", s).isOwner);

        // An empty user password opens as user, and only the empty one does.
        auto open = UserSettings(level, "owner", "", TqvUserPermissions{AllowPrint});
        TqvEncrypt e2(nullptr, "", open.get(), cryptRC4, 0, 0, 0);
        auto doc2 = DocumentSettings(e2);
        TqvEncryptionSettings s2, s3;
        // An empty password must be tried like another one and report the user role, since the
        // owner password is set.
        CheckResult r = Check(*doc2, "", s2);
        EXPECT_TRUE(r.ok);
        EXPECT_FALSE(r.isOwner);
        EXPECT_FALSE(Check(*doc2, "x", s3).ok);
    }
}

TEST(SecurityHandler, PermissionValue)
{
    struct Case {
        TqvUserPermissions perms;
        int keyBytes;
        int32_t p;
    };
    // -4 has every bit set except the two lowest. Taking away the bits 4, 8, 16 and 32 gives -64,
    // and the long keys also lose 256 to 2048, which gives -3904. High resolution printing counts
    // only together with AllowPrint, adding 4 + 2048. At 5 bytes form filling changes nothing,
    // since its bit is already set.
    const Case cases[] = {
        {TqvUserPermissions::All(), 5, -4},
        {TqvUserPermissions::All(), 16, -4},
        {TqvUserPermissions{}, 5, -64},
        {TqvUserPermissions{}, 16, -3904},
        {TqvUserPermissions{AllowHighResPrint}, 16, -3904},
        {TqvUserPermissions{AllowHighResPrint, AllowPrint}, 16, -3904 + 4 + 2048},
        {TqvUserPermissions{AllowFormFill, AllowCopy}, 5, -64 + 16},
        {TqvUserPermissions{AllowFormFill, AllowCopy}, 16, -3904 + 16 + 256},
    };
    for (const auto& c : cases)
        EXPECT_EQ(TqvEncrypt::PermissionValue(c.perms, c.keyBytes), c.p) << int(c.perms.Bits()) << "/" << c.keyBytes;
}

// /EncryptMetadata false adds four 0xFF bytes to the key at the 128-bit rules only.
TEST(SecurityHandler, EncryptMetadataChangesOnlyLongKeys)
{
    for (auto level : kLevels) {
        auto user = UserSettings(level, "o", "u", TqvUserPermissions::All());
        TqvEncrypt e(nullptr, "", user.get(), cryptRC4, 0, 0, 0);
        auto doc = DocumentSettings(e);
        // The flag changes on the reading side only, after /U was made. At 128 bits the reader
        // then derives another key, which no longer matches /U, so even the right password fails;
        // at 40 bits the flag plays no part.
        doc->SetEncryptMetadata(false);
        TqvEncryptionSettings s;
        EXPECT_EQ(Check(*doc, "u", s).ok, level == elRC4_40Bit) << level;
    }
}

// The identifier is taken as the bytes it is, even when they look like hex text.
TEST(SecurityHandler, FileIdentifierIsTakenAsBytes)
{
    for (const AnsiString& id : {AnsiString("0123456789abcdef0123456789ABCDEF"), AnsiString("<0123456789abcdef>"),
                                AnsiString("\x01\x02<>", 4)}) {
        auto user = UserSettings(elRC4_128Bit, "o", "u", TqvUserPermissions::All());
        // Has to be set before the encrypter is built, because the identifier goes into the keys
        // made there. If either side decoded the text as hex, the two would hash different bytes
        // and the password check at the end would fail.
        user->SetFileID(id);
        TqvEncrypt e(nullptr, "", user.get(), cryptRC4, 0, 0, 0);
        EXPECT_EQ(e.GetFileID(), id);
        auto doc = DocumentSettings(e);
        EXPECT_EQ(doc->GetFileID(), id);
        TqvEncryptionSettings s;
        EXPECT_TRUE(Check(*doc, "u", s).ok) << id;
    }
}

// A document opened with either password is saved with its own /O, /U, /P, identifier and key
// until new settings are made; then a new identifier and new keys.
TEST(SecurityHandler, SaveWithoutNewSettingsKeepsTheDocumentKeys)
{
    for (auto level : kLevels) {
        SCOPED_TRACE(level);
        auto original = UserSettings(level, "owner", "user", TqvUserPermissions{AllowPrint});
        TqvEncrypt e(nullptr, "", original.get(), cryptRC4, 0, 0, 0);
        auto doc = DocumentSettings(e);
        for (const char* password : {"user", "owner"}) {
            TqvEncryptionSettings opened;
            ASSERT_TRUE(Check(*doc, password, opened).ok);
            ASSERT_TRUE(opened.GetDocumentKeys().has_value());
            // After opening as user, the owner password in opened is a random replacement.
            // Computing /O from it would lock out the real owner, so the encrypter has to reuse
            // the keys stored with the document.
            TqvEncrypt save(nullptr, "", &opened, cryptRC4, 0, 0, 0);
            EXPECT_EQ(save.GetOwnerKey(), e.GetOwnerKey()) << password;
            EXPECT_EQ(save.GetUserKey(), e.GetUserKey()) << password;
            EXPECT_EQ(save.GetPermissionValue(), e.GetPermissionValue()) << password;
            EXPECT_EQ(save.GetFileID(), e.GetFileID()) << password;
            EXPECT_EQ(save.GetFileKey(), e.GetFileKey()) << password;
            EXPECT_EQ(save.GetDictionaryValues().R, e.GetDictionaryValues().R);
            // What is saved opens with the original passwords.
            Bytes enc = EncryptObject(opened, Str("kept"), 9, 0);
            // Encrypted through the opened settings but read with the parameters of the original
            // document, so the two must share the file key.
            EXPECT_EQ(DecryptObject(*doc, "owner", enc, 9, 0), Str("kept"));

            // New passwords: new keys and a new identifier, the old passwords no longer open it.
            opened.SetUserPassword("new user");
            opened.SetOwnerPassword("new owner");
            // Setting passwords drops the stored document keys; this is what makes the next
            // encrypter generate new ones.
            EXPECT_FALSE(opened.GetDocumentKeys().has_value());
            TqvEncrypt changed(nullptr, "", &opened, cryptRC4, 0, 0, 0);
            EXPECT_NE(changed.GetFileID(), e.GetFileID());
            auto doc2 = DocumentSettings(changed);
            TqvEncryptionSettings s1, s2;
            EXPECT_FALSE(Check(*doc2, "owner", s1).ok);
            EXPECT_TRUE(Check(*doc2, "new owner", s2).isOwner);
        }
    }
}

// Encrypters of one save share identifier and keys; separate settings get separate identifiers.
TEST(SecurityHandler, IdentifiersAreRandomAndSharedWithinOneSave)
{
    auto a = UserSettings(elAES_128Bit, "o", "u", TqvUserPermissions::All());
    auto b = UserSettings(elAES_128Bit, "o", "u", TqvUserPermissions::All());
    // a1 and a2 differ only in the object number, which enters the object key but not the file
    // key. The equal date passed to all three does not make the identifiers of a and b equal.
    TqvEncrypt a1(nullptr, "D:20240101", a.get(), cryptRC4, 0, 1, 0);
    TqvEncrypt a2(nullptr, "D:20240101", a.get(), cryptRC4, 0, 2, 0);
    TqvEncrypt b1(nullptr, "D:20240101", b.get(), cryptRC4, 0, 1, 0);
    EXPECT_EQ(a1.GetFileID(), a2.GetFileID());
    EXPECT_EQ(a1.GetFileKey(), a2.GetFileKey());
    EXPECT_EQ(a1.GetOwnerKey(), a2.GetOwnerKey());
    EXPECT_NE(a1.GetFileID(), b1.GetFileID());
    // Passwords and permissions are the same in a and b; the file keys differ because the
    // identifier is part of what the key is made from.
    EXPECT_NE(a1.GetFileKey(), b1.GetFileKey());

    AnsiString before = a->GetFileID();
    // A new identifier makes the earlier keys obsolete, and the next encrypter must take it from
    // the settings and not invent one of its own.
    a->MakeNewFileID(12345);
    EXPECT_EQ(a->GetFileID().size(), 16u);
    EXPECT_NE(a->GetFileID(), before);
    TqvEncrypt a3(nullptr, "", a.get(), cryptRC4, 0, 1, 0);
    EXPECT_EQ(a3.GetFileID(), a->GetFileID());
}

namespace {

// An output that takes nothing, like a full disk.
class RefusingStream : public TqvMemoryStream {
public:
    RefusingStream() : TqvMemoryStream(new TMemoryStream(), 0, 0, false, true) {}
    // Reports zero bytes written and stores nothing, so a caller can notice the failure only
    // through the return value.
    uint64_t Write(const Bytes&, uint64_t) override { return 0; }
};

} // namespace

TEST(SecurityHandler, WriteFailuresPropagate)
{
    auto user = UserSettings(elRC4_128Bit, "o", "u", TqvUserPermissions::All());
    std::unique_ptr<TqvMemoryStream> source(MemoryOf(Bytes(100, 1)));
    TqvCryptStream cs(source.get(), "", user.get(), cryptRC4, 0, 1, 0);
    RefusingStream out;
    // A short write has to end in an exception and not in a smaller count, which a caller might
    // overlook and leave a truncated object.
    EXPECT_THROW(cs.Write(&out, 100), StreamExceptions::ExInvalidStream);

    TqvCryptStream noSource(nullptr, "", user.get(), cryptRC4, 0, 1, 0);
    TqvMemoryStream sink(new TMemoryStream(), 0, 0, false, true);
    EXPECT_THROW(noSource.Write(&sink, 10), StreamExceptions::ExInvalidStream);
}

TEST(SecurityHandler, UnsupportedEncryptionIsNeverAWrongPassword)
{
    // A supported AES-128 dictionary. Most cases below alter it in one respect, so that the
    // exception can be traced to that change.
    auto aes = [] {
        TqvEncryptDictionaryValues v;
        v.V = 4;
        v.R = 4;
        v.CF.push_back({"StdCF", "AESV2", 16});
        v.StmF = v.StrF = "StdCF";
        v.O = v.U = Bytes(32, 1);
        return v;
    };
    struct Case {
        const char* what;
        TqvEncryptDictionaryValues v;
    };
    std::vector<Case> cases;
    cases.push_back({"other handler", aes()});
    cases.back().v.Filter = "FooSecurity";
    cases.push_back({"AES-256", aes()});
    // The comma operators keep the changes that belong to this case in one statement: version,
    // revision, method and key length together describe AES-256.
    cases.back().v.V = 5, cases.back().v.R = 6, cases.back().v.CF[0].CFM = "AESV3", cases.back().v.CF[0].Length = 32;
    cases.push_back({"revision 5", aes()});
    cases.back().v.R = 5;
    cases.push_back({"version 3", aes()});
    cases.back().v.V = 3;
    cases.push_back({"AESV3 in a V4 dictionary", aes()});
    cases.back().v.CF[0].CFM = "AESV3";
    cases.push_back({"missing crypt filter", aes()});
    // The stream filter now names an entry that /CF does not have, while the string filter stays
    // valid; one unresolved name is enough to refuse.
    cases.back().v.StmF = "Other";
    cases.push_back({"256-bit RC4", aes()});
    // Without crypt filters the key length comes from /Length, and 256 is over the 128 bits that
    // this version allows.
    cases.back().v.V = 2, cases.back().v.R = 3, cases.back().v.CF.clear(), cases.back().v.Length = 256;
    for (const auto& c : cases) {
        TqvEncryptionSettings s;
        EXPECT_THROW(s.SetFromDictionary(c.v), PDModelException::ExUnsupportedEncryption) << c.what;
    }

    // Settings filled by other means with rules we cannot apply: the check raises.
    TqvEncryptionSettings doc;
    // Setting the revision directly goes around the checks in SetFromDictionary, so CheckPassword
    // has to raise by itself. Returning false would ask the user for another password that cannot
    // help.
    doc.SetRevision(6);
    TqvEncryptionSettings user;
    TqvCryptStream cs(nullptr, "", &doc, cryptRC4, 0, 0, 0);
    EXPECT_THROW(cs.CheckPassword(user, "x"), PDModelException::ExUnsupportedEncryption);
}

// Key length and algorithm follow /V, /Length and the crypt filter.
TEST(SecurityHandler, DictionaryValuesToSettings)
{
    struct Case {
        const char* what;
        int64_t v, r;
        // /Length counts bits, while the length in a crypt filter may be in bytes or bits: 16 and
        // 128 both have to give a 16-byte key.
        std::optional<int64_t> length;
        const char* cfm;
        std::optional<int64_t> cfLength;
        TqvPDFEncryptionLevel level;
        int keyBytes;
        TqvCryptAlgorithm algorithm;
    };
    // The level is coarser than the key length: 56 bits give a 7-byte key but count as the 128-bit
    // level, and only 5-byte keys get the 40-bit level. Revision 2 ignores /Length, so 128 still
    // gives 5 bytes.
    const Case cases[] = {
        {"V1", 1, 2, std::nullopt, nullptr, std::nullopt, elRC4_40Bit, 5, cryptRC4},
        {"V2 without /Length", 2, 3, std::nullopt, nullptr, std::nullopt, elRC4_40Bit, 5, cryptRC4},
        {"V2 56 bits", 2, 3, 56, nullptr, std::nullopt, elRC4_128Bit, 7, cryptRC4},
        {"V2 128 bits", 2, 3, 128, nullptr, std::nullopt, elRC4_128Bit, 16, cryptRC4},
        {"R2 is always 40 bits", 2, 2, 128, nullptr, std::nullopt, elRC4_40Bit, 5, cryptRC4},
        {"AESV2 without /Length", 4, 4, std::nullopt, "AESV2", std::nullopt, elAES_128Bit, 16, cryptAES},
        {"AESV2 with /Length in bits", 4, 4, 128, "AESV2", 128, elAES_128Bit, 16, cryptAES},
        {"V4 RC4 filter", 4, 4, std::nullopt, "V2", 16, elRC4_128Bit, 16, cryptRC4},
        {"V4 RC4 filter of 40 bits", 4, 4, std::nullopt, "V2", 5, elRC4_40Bit, 5, cryptRC4},
    };
    for (const auto& c : cases) {
        TqvEncryptDictionaryValues v;
        v.V = c.v;
        v.R = c.r;
        v.Length = c.length;
        if (c.cfm) {
            v.CF.push_back({"StdCF", c.cfm, c.cfLength});
            v.StmF = v.StrF = "StdCF";
        }
        // The unsigned spelling of -4: 4294967292 has to wrap to the signed 32-bit value checked
        // below.
        v.P = 0xFFFFFFFC;
        TqvEncryptionSettings s;
        s.SetFromDictionary(v);
        EXPECT_EQ(s.GetLevel(), c.level) << c.what;
        EXPECT_EQ(s.GetKeyLength(), c.keyBytes) << c.what;
        EXPECT_EQ(s.GetAlgorithm(), c.algorithm) << c.what;
        EXPECT_EQ(s.GetRevision(), c.r) << c.what;
        EXPECT_EQ(s.GetPermission(), -4) << c.what;
    }
    // Identity crypt filters leave one kind of data in clear.
    TqvEncryptDictionaryValues v;
    v.V = v.R = 4;
    v.CF.push_back({"StdCF", "AESV2", 16});
    v.StmF = "StdCF";
    // Identity is a predefined name that needs no entry in /CF, unlike other names, which are
    // refused when the entry is missing.
    v.StrF = "Identity";
    TqvEncryptionSettings s;
    s.SetFromDictionary(v);
    EXPECT_TRUE(s.GetEncryptStreams());
    EXPECT_FALSE(s.GetEncryptStrings());
}

// A UTF-8 password also opens a document whose password was set as PDFDocEncoding or
// Windows-1252 text.
TEST(SecurityHandler, Utf8PasswordMatchesEightBitText)
{
    struct Case {
        AnsiString stored;
        AnsiString typed;
        bool opens;
    };
    // The letter ä is E4 in both 8-bit encodings and C3 A4 in UTF-8. The euro sign is A0 in
    // PDFDocEncoding but 80 in Windows-1252, so both conversions must be tried. The last case
    // types å, which becomes E5 and must not match.
    const Case cases[] = {
        {"p\xe4ss", "p\xc3\xa4ss", true},
        {"\xa0 PDFDoc euro", "\xe2\x82\xac PDFDoc euro", true},
        {"\x80 ANSI euro", "\xe2\x82\xac ANSI euro", true},
        {"p\xe4ss", "p\xc3\xa5ss", false},
    };
    for (const auto& c : cases) {
        auto user = UserSettings(elRC4_128Bit, "owner", c.stored, TqvUserPermissions::All());
        TqvEncrypt e(nullptr, "", user.get(), cryptRC4, 0, 0, 0);
        auto doc = DocumentSettings(e);
        TqvEncryptionSettings s;
        EXPECT_EQ(Check(*doc, c.typed, s).ok, c.opens) << c.typed;
        if (c.opens) {
            // The settings receive the form that opened the file, not the one typed, as the keys
            // were made from the stored bytes.
            EXPECT_EQ(s.GetUserPassword(), c.stored);
        }
    }
}

// The check result is kept per settings object, and a change of the settings ends it.
TEST(SecurityHandler, CachedCheckFollowsTheSettings)
{
    auto user = UserSettings(elRC4_128Bit, "o", "u", TqvUserPermissions::All());
    TqvEncrypt e(nullptr, "", user.get(), cryptRC4, 0, 0, 0);
    auto doc = DocumentSettings(e);
    TqvEncryptionSettings s1, s2, s3;
    CheckResult first = Check(*doc, "u", s1);
    CheckResult second = Check(*doc, "u", s2);
    EXPECT_TRUE(second.ok);
    EXPECT_EQ(second.fileKey, first.fileKey);
    // Flips the printing bit, so /P goes from -4 to -8. It is hashed into the file key, so /U no
    // longer matches, and a success here would mean that an outdated result was returned.
    doc->SetPermission(doc->GetPermission() ^ 4);
    EXPECT_FALSE(Check(*doc, "u", s3).ok);
}

TEST(SecurityHandler, CryptStreamBasics)
{
    auto user = UserSettings(elRC4_40Bit, "o", "u", TqvUserPermissions::All());
    TqvEncrypt e(nullptr, "", user.get(), cryptRC4, 0, 0, 0);
    auto doc = DocumentSettings(e);

    // Without a source the stream still serves to check a password; it has size 0 and reads as
    // ended at once.
    TqvCryptStream check(nullptr, "", doc.get(), cryptRC4, 0, 0, 0);
    EXPECT_EQ(check.GetType(), stCrypt);
    EXPECT_EQ(check.GetSize(), 0u);
    EXPECT_EQ(check.RefCount(), 1);
    TqvEncryptionSettings s;
    EXPECT_TRUE(check.CheckPassword(s, "u"));
    check.Reset();
    EXPECT_EQ(check.LookChar(), -1);
    EXPECT_EQ(check.GetChar(), -1);

    // Over a string, and reading past the end keeps answering -1.
    AnsiString cipher;
    TqvEncrypt(AnsiString(), "", user.get(), cryptRC4, 0, 4, 0).EncryptBuffer("abc", cipher, 4, 0);
    TqvCryptStream overString(cipher, "", doc.get(), cryptRC4, 0, 4, 0);
    EXPECT_TRUE(overString.CheckPassword(s, "u"));
    overString.Reset();
    // Looking does not consume: the same 'a' is still the first byte that Drain returns.
    EXPECT_EQ(overString.LookChar(), 'a');
    EXPECT_EQ(Drain(overString), Str("abc"));
    EXPECT_EQ(overString.GetChar(), -1);

    // Write(AnsiString) replaces the plaintext stream's content with the ciphertext.
    std::unique_ptr<TqvMemoryStream> target(MemoryOf(Bytes(3, 0)));
    TqvCryptStream writer(target.get(), "", user.get(), cryptRC4, 0, 4, 0);
    EXPECT_EQ(writer.Write(AnsiString("abc")), 3u);
    // Can be compared byte for byte because RC4 has no initialization vector: the same file key,
    // object number and text give the same ciphertext as EncryptBuffer did.
    EXPECT_EQ(static_cast<TMemoryStream*>(target->GetTStream())->Data(), Str(cipher));

    // An owned source goes with the crypt stream (the leak checker watches this).
    auto* owned = new TqvCryptStream(MemoryOf(Str("x")), "", doc.get(), cryptRC4, 0, 1, 0);
    owned->SetStreamOwned(true);
    ReleaseStream(owned);
}

namespace {

std::string Hex(const AnsiString& s)
{
    return ToHex(Bytes(s.begin(), s.end()));
}

// A one-page PDF whose content stream and /Title are encrypted with the given settings.
std::string TinyEncryptedPdf(TqvEncryptionSettings& settings, const std::string& content, const std::string& title)
{
    // EncryptObject makes its own encrypter from the same settings, so the dictionary written here
    // and the content share one identifier and one file key. The numbers 4 and 5 used for
    // encrypting must be those the objects get in the list below.
    TqvEncrypt e(nullptr, "", &settings, cryptRC4, 0, 0, 0);
    TqvEncryptDictionaryValues v = e.GetDictionaryValues();
    Bytes stream = EncryptObject(settings, Str(content), 4, 0);
    AnsiString titleEnc;
    e.EncryptBuffer(title, titleEnc, 5, 0);

    std::ostringstream encrypt;
    encrypt << "<< /Filter /Standard /V " << v.V << " /R " << v.R << " /Length " << *v.Length;
    if (!v.CF.empty())
        encrypt << " /CF << /StdCF << /CFM /" << v.CF[0].CFM << " /Length " << *v.CF[0].Length
                << " /AuthEvent /DocOpen >> >> /StmF /StdCF /StrF /StdCF";
    encrypt << " /O <" << ToHex(v.O) << "> /U <" << ToHex(v.U) << "> /P " << v.P << " >>";

    // The position decides the number: entry i becomes object i + 1. Moving an entry breaks the
    // references between objects and also the decryption of objects 4 and 5.
    std::vector<std::string> objects = {
        "<< /Type /Catalog /Pages 2 0 R >>",
        "<< /Type /Pages /Kids [3 0 R] /Count 1 >>",
        "<< /Type /Page /Parent 2 0 R /MediaBox [0 0 200 200] /Contents 4 0 R >>",
        "<< /Length " + std::to_string(stream.size()) + " >>\nstream\n" + std::string(stream.begin(), stream.end()) +
            "\nendstream",
        "<< /Title <" + Hex(titleEnc) + "> >>",
        encrypt.str(),
    };
    std::string pdf = "%PDF-1.6\n%\xe2\xe3\xcf\xd3\n";
    std::vector<size_t> offsets;
    for (size_t i = 0; i < objects.size(); ++i) {
        // Taken before the object is appended, so the offset points at its number, as the
        // cross-reference table requires.
        offsets.push_back(pdf.size());
        pdf += std::to_string(i + 1) + " 0 obj\n" + objects[i] + "\nendobj\n";
    }
    size_t xref = pdf.size();
    // The count includes the free entry 0, so six objects give 7, the same as /Size in the
    // trailer.
    pdf += "xref\n0 " + std::to_string(objects.size() + 1) + "\n0000000000 65535 f \n";
    for (size_t off : offsets) {
        char line[32];
        // An entry must be exactly 20 bytes: ten digits, five digits, the letter, three spaces and
        // the line feed. Without the space before the line feed it would be one short, and readers
        // that compute positions in the table would go wrong.
        std::snprintf(line, sizeof line, "%010zu 00000 n \n", off);
        pdf += line;
    }
    // Both halves of /ID get the same value; the first is the one that enters the key.
    std::string id = ToHex(e.GetKeys().FileID);
    pdf += "trailer\n<< /Size " + std::to_string(objects.size() + 1) + " /Root 1 0 R /Info 5 0 R /Encrypt 6 0 R /ID [<" +
           id + "> <" + id + ">] >>\nstartxref\n" + std::to_string(xref) + "\n%%EOF\n";
    return pdf;
}

} // namespace

// What we write opens in qpdf with both passwords, with our file key and our plaintext.
TEST(SecurityHandler, QpdfOpensWhatWeEncrypt)
{
    ASSERT_TRUE(qvtest::RequireTool("qpdf"));
    std::string dir = qvtest::MakeTempDir();
    const std::string content = "BT /F1 12 Tf 20 100 Td (Hello) Tj ET";
    for (auto level : kLevels) {
        SCOPED_TRACE(level);
        auto settings = UserSettings(level, "owner pw", "user pw", TqvUserPermissions{AllowPrint});
        std::string path = dir + "/tiny-" + std::to_string(level) + ".pdf";
        std::string pdf = TinyEncryptedPdf(*settings, content, "Title text");
        qvtest::WriteFileBytes(path, Bytes(pdf.begin(), pdf.end()));
        // Built after the file, yet it has the file's key, because the settings keep the keys they
        // were given at the first use.
        TqvEncrypt e(nullptr, "", settings.get(), cryptRC4, 0, 0, 0);

        for (const char* pw : {"user pw", "owner pw"}) {
            std::string out;
            std::string q = "qpdf --password='" + std::string(pw) + "' ";
            ASSERT_EQ(qvtest::RunCommand(q + "--show-encryption-key --show-encryption " + path + " 2>&1", &out), 0)
                << out;
            EXPECT_NE(out.find("Encryption key = " + ToHex(e.GetFileKey())), std::string::npos) << out;
            EXPECT_NE(out.find(std::string(pw) == "owner pw" ? "Supplied password is owner password"
                                                             : "Supplied password is user password"),
                      std::string::npos)
                << out;
            // Compares the decrypted content exactly. The content stream has no filter, so the raw
            // data is the plaintext itself.
            EXPECT_EQ(qvtest::RunCommand(q + "--show-object=4 --raw-stream-data " + path, &out), 0);
            EXPECT_EQ(out, content);
            EXPECT_EQ(qvtest::RunCommand(q + "--show-object=5 " + path, &out), 0);
            EXPECT_NE(out.find("(Title text)"), std::string::npos) << out;
        }
        std::string out;
        // A wrong password must be refused as such; checking the message as well keeps a damaged
        // file from passing as the expected failure.
        EXPECT_NE(qvtest::RunCommand("qpdf --password=nope --check " + path + " 2>&1", &out), 0);
        EXPECT_NE(out.find("invalid password"), std::string::npos) << out;
    }
}
