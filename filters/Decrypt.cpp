#include "filters/Decrypt.h"

#include <algorithm>
#include <cstring>

#include "core/PDModelException.h"
#include "core/Utils/qvMethods.h"
#include "filters/qvAESCrypt.h"
#include "platform/base/AnsiCodePage.h"

namespace qv {

using namespace EncryptionSettings;

namespace {

// Code points of strict UTF-8 text; false for anything else.
bool DecodeUtf8(const AnsiString& S, std::vector<uint32_t>& Out)
{
    for (size_t i = 0; i < S.size();) {
        uint8_t c = static_cast<uint8_t>(S[i]);
        int extra = c < 0x80 ? 0 : (c >> 5) == 6 ? 1 : (c >> 4) == 14 ? 2 : (c >> 3) == 30 ? 3 : -1;
        if (extra < 0 || (extra > 0 && i + static_cast<size_t>(extra) >= S.size()))
            return false;
        uint32_t cp = extra == 0 ? c : c & (0x3F >> extra);
        for (int k = 1; k <= extra; ++k) {
            uint8_t cc = static_cast<uint8_t>(S[i + k]);
            if ((cc & 0xC0) != 0x80)
                return false;
            cp = cp << 6 | (cc & 0x3F);
        }
        static const uint32_t minimum[4] = {0, 0x80, 0x800, 0x10000};
        if (cp < minimum[extra] || cp > 0x10FFFF || (cp >= 0xD800 && cp <= 0xDFFF))
            return false;
        Out.push_back(cp);
        i += static_cast<size_t>(extra) + 1;
    }
    return true;
}

Bytes HexBytes(const AnsiString& Text)
{
    Bytes b;
    HexTextToBytes(Text, b);
    return b;
}

// The PDFDocEncoding byte of a code point, or -1.
int PDFDocByte(uint32_t CodePoint)
{
    for (int b = 0; b < 256; ++b)
        if (PDFDocCharToWide(static_cast<uint8_t>(b)) == CodePoint)
            return b;
    return -1;
}

// Passwords of these revisions are 8-bit text. A UTF-8 password (as the operating system hands
// it over) is also tried as PDFDocEncoding and as Windows-1252 bytes.
std::vector<AnsiString> PasswordCandidates(const AnsiString& Password)
{
    std::vector<AnsiString> out{Password};
    if (std::none_of(Password.begin(), Password.end(), [](char c) { return static_cast<uint8_t>(c) >= 0x80; }))
        return out;
    std::vector<uint32_t> cps;
    if (!DecodeUtf8(Password, cps))
        return out;
    AnsiString pdfDoc, ansi;
    bool pdfDocOk = true, ansiOk = true;
    for (uint32_t cp : cps) {
        int d = PDFDocByte(cp);
        pdfDocOk = pdfDocOk && d >= 0;
        pdfDoc.push_back(static_cast<char>(d));
        uint8_t b = cp <= 0xFFFF ? WideCharToAnsi(static_cast<char16_t>(cp)) : '?';
        ansiOk = ansiOk && cp <= 0xFFFF && AnsiCharToWide(b) == cp;
        ansi.push_back(static_cast<char>(b));
    }
    if (pdfDocOk)
        out.push_back(pdfDoc);
    if (ansiOk && (!pdfDocOk || ansi != pdfDoc))
        out.push_back(ansi);
    return out;
}

AnsiString GeneratedOwnerPassword()
{
    uint8_t r[16];
    TqvCryptStream::RandomBytes(r, sizeof r);
    static const char digits[] = "0123456789abcdef";
    AnsiString s;
    for (uint8_t b : r) {
        s.push_back(digits[b >> 4]);
        s.push_back(digits[b & 15]);
    }
    return s;
}

} // namespace

TqvDecrypt::TqvDecrypt(TqvStream* AStream, const AnsiString&, TqvEncryptionSettings* AEncryptSetings,
                       TqvCryptAlgorithm, int, int AObjNum, int AGenNum)
    : FStream(AStream), FObjNum(AObjNum), FGenNum(AGenNum)
{
    Init(AEncryptSetings);
}

TqvDecrypt::TqvDecrypt(const AnsiString& AString, const AnsiString&, TqvEncryptionSettings* AEncryptSetings,
                       TqvCryptAlgorithm, int, int AObjNum, int AGenNum)
    : FString(AString), FObjNum(AObjNum), FGenNum(AGenNum)
{
    // EncryptMetadata comes from the settings here as well: it changes the key.
    Init(AEncryptSetings);
}

void TqvDecrypt::Init(TqvEncryptionSettings* AEncryptSetings)
{
    FSettings = AEncryptSetings;
    FPadding = PDFPasswordPadding;
    FUserPermissions = TqvUserPermissions::All();
    if (!AEncryptSetings) {
        SetLevel(FLevel);
        return;
    }
    SetOwnerKey(AEncryptSetings->GetOwnerPassword());
    SetUserKey(AEncryptSetings->GetUserPassword());
    SetLevel(AEncryptSetings->GetLevel());
    SetPermissions(AEncryptSetings->GetPermission());
    SetFileID(AEncryptSetings->GetFileID());
    FEncryptMetadata = AEncryptSetings->GetEncryptMetadata();
    FAlgorithm = AEncryptSetings->GetAlgorithm();
    FKeyBytes = AEncryptSetings->GetKeyLength();
    FRevision = AEncryptSetings->GetRevision();
}

void TqvDecrypt::SetLevel(TqvPDFEncryptionLevel Value)
{
    FLevel = Value;
    FKeyBytes = EncryptionKeyLengths[Value];
    FRevision = Value == elRC4_40Bit ? 2 : 3;
}

void TqvDecrypt::SetFileID(const AnsiString& Value)
{
    if (!Value.empty())
        FFileID.assign(Value.begin(), Value.end());
}

void TqvDecrypt::DecodeKey(const AnsiString& Value, std::array<uint8_t, 32>& Key)
{
    Key.fill(0);
    if (Value.size() < 2)
        return;
    AnsiString inner = Value.substr(1, Value.size() - 2);
    Bytes b = Value.front() == '<' && Value.back() == '>' ? HexBytes(inner) : Bytes(inner.begin(), inner.end());
    // Longer values (other revisions) keep their first 32 bytes, which is all these rules read.
    std::copy_n(b.begin(), std::min<size_t>(b.size(), 32), Key.begin());
}

void TqvDecrypt::SetOwnerKey(const AnsiString& Value)
{
    DecodeKey(Value, FOwnerKey);
}

void TqvDecrypt::SetUserKey(const AnsiString& Value)
{
    DecodeKey(Value, FUserKey);
}

void TqvDecrypt::SetPermissions(int64_t Value)
{
    uint32_t p = static_cast<uint32_t>(Value);
    for (int i = 0; i < 4; ++i)
        FPermissions[i] = static_cast<uint8_t>(p >> (8 * i));
}

bool TqvDecrypt::AuthenticateUser(const AnsiString& Password)
{
    TqvPaddedPassword padded;
    TqvCryptStream::PasswordPadding(Password, padded);
    TqvMD5Context ctx;
    TqvCryptStream::MD5Init(ctx);
    TqvCryptStream::MD5Update(ctx, padded.data(), 32);
    TqvCryptStream::MD5Update(ctx, FOwnerKey.data(), 32);
    TqvCryptStream::MD5Update(ctx, FPermissions.data(), 4);
    if (!FFileID.empty())
        TqvCryptStream::MD5Update(ctx, FFileID.data(), FFileID.size());
    if (FRevision >= 3 && !FEncryptMetadata) {
        static const uint8_t ff[4] = {0xFF, 0xFF, 0xFF, 0xFF};
        TqvCryptStream::MD5Update(ctx, ff, 4);
    }
    MD5Digest key;
    TqvCryptStream::MD5Final(ctx, key);

    std::array<uint8_t, 32> u = FUserKey;
    bool ok;
    if (FRevision == 2) {
        TqvRC4State st;
        TqvCryptStream::RC4Init(st, key.data(), static_cast<size_t>(FKeyBytes));
        TqvCryptStream::RC4Crypt(st, u.data(), 32, u.data());
        ok = std::equal(u.begin(), u.end(), FPadding.begin());
    } else {
        for (int i = 0; i < 50; ++i)
            key = TqvCryptStream::MD5(key.data(), static_cast<size_t>(FKeyBytes));
        TqvCryptStream::RC4Passes(key.data(), static_cast<size_t>(FKeyBytes), u.data(), 16, true);
        MD5Digest expect = TqvCryptStream::UserKeyDigest(FFileID);
        ok = std::equal(expect.begin(), expect.end(), u.begin());
    }
    if (ok) {
        FFileKey.fill(0);
        std::copy_n(key.begin(), FKeyBytes, FFileKey.begin());
    }
    return ok;
}

bool TqvDecrypt::AuthenticateOwner(const AnsiString& Password, AnsiString& AUserPassword)
{
    TqvPaddedPassword padded;
    TqvCryptStream::PasswordPadding(Password, padded);
    MD5Digest d = TqvCryptStream::MD5(padded.data(), 32);
    std::array<uint8_t, 32> o = FOwnerKey;
    if (FRevision == 2) {
        TqvRC4State st;
        TqvCryptStream::RC4Init(st, d.data(), static_cast<size_t>(FKeyBytes));
        TqvCryptStream::RC4Crypt(st, o.data(), 32, o.data());
    } else {
        for (int i = 0; i < 50; ++i)
            d = TqvCryptStream::MD5(d.data(), 16);
        TqvCryptStream::RC4Passes(d.data(), static_cast<size_t>(FKeyBytes), o.data(), 32, true);
    }
    // The padded user password: the password is what comes before the longest tail that is
    // a start of the padding string.
    size_t len = 32;
    for (size_t k = 0; k < 32; ++k) {
        if (std::equal(o.begin() + static_cast<std::ptrdiff_t>(k), o.end(), FPadding.begin())) {
            len = k;
            break;
        }
    }
    AUserPassword.assign(reinterpret_cast<const char*>(o.data()), len);
    return AuthenticateUser(AUserPassword);
}

bool TqvDecrypt::TryPassword(const AnsiString& Password, TqvPasswordCheck& Result)
{
    AnsiString user;
    if (AuthenticateOwner(Password, user)) {
        Result.IsOwner = true;
        Result.UserPassword = user;
    } else if (AuthenticateUser(Password)) {
        Result.IsOwner = false;
        Result.UserPassword = Password;
    } else {
        return false;
    }
    Result.Accepted = Password;
    Result.FileKey = GetFileKey();
    return true;
}

void TqvDecrypt::ApplyPermissions()
{
    uint32_t p = uint32_t(FPermissions[0]) | uint32_t(FPermissions[1]) << 8 | uint32_t(FPermissions[2]) << 16 |
                 uint32_t(FPermissions[3]) << 24;
    struct Rule {
        uint32_t Bit;
        TqvUserPermissionsType Permission;
        bool LongKeysOnly;
    };
    static const Rule rules[] = {
        {4, AllowPrint, false},          {8, AllowModify, false},         {16, AllowCopy, false},
        {32, AllowAnnotation, false},    {256, AllowFormFill, true},      {512, AllowAccessibility, true},
        {1024, AllowDocAssembly, true},  {2048, AllowHighResPrint, true},
    };
    for (const Rule& r : rules) {
        if (r.LongKeysOnly && FRevision == 2)
            continue;
        if (!(p & r.Bit))
            FUserPermissions.Exclude(r.Permission);
    }
}

bool TqvDecrypt::CheckPassword(TqvEncryptionSettings& Settings, const AnsiString& Password)
{
    if (FRevision < 2 || FRevision > 4 || FKeyBytes < 5 || FKeyBytes > 16)
        throw PDModelException::ExUnsupportedEncryption();

    TqvPasswordCheck check;
    if (!FSettings || !FSettings->FindPasswordCheck(Password, check)) {
        bool found = false;
        for (const AnsiString& candidate : PasswordCandidates(Password)) {
            if (TryPassword(candidate, check)) {
                found = true;
                break;
            }
        }
        if (!found)
            return false;
        if (FSettings)
            FSettings->StorePasswordCheck(Password, check);
    }
    FFileKey.fill(0);
    std::copy_n(check.FileKey.begin(), std::min<size_t>(check.FileKey.size(), 16), FFileKey.begin());
    FIsOwner = check.IsOwner;

    Settings.SetEnabled(true);
    if (FIsOwner) {
        Settings.SetOwnerPassword(check.Accepted);
        Settings.SetUserPassword(check.UserPassword);
    } else {
        ApplyPermissions();
        Settings.SetUserPassword(check.Accepted);
        // Never used while the document's keys are carried; unguessable if they are dropped.
        Settings.SetOwnerPassword(GeneratedOwnerPassword());
        Settings.SetIsOwner(false);
    }
    Settings.SetUserPermissions(FUserPermissions);
    Settings.SetLevel(FLevel);

    TqvSecurityKeys keys;
    keys.OwnerKey.assign(FOwnerKey.begin(), FOwnerKey.end());
    keys.UserKey.assign(FUserKey.begin(), FUserKey.end());
    keys.Permission = static_cast<int32_t>(uint32_t(FPermissions[0]) | uint32_t(FPermissions[1]) << 8 |
                                           uint32_t(FPermissions[2]) << 16 | uint32_t(FPermissions[3]) << 24);
    keys.FileID = FFileID;
    keys.FileKey = GetFileKey();
    keys.Level = FLevel;
    keys.Revision = FRevision;
    keys.EncryptMetadata = FEncryptMetadata;
    Settings.SetDocumentKeys(keys);
    return true;
}

void TqvDecrypt::DecryptBytes(const Bytes& AInputBytes, Bytes& AOutputBytes, int AObjNo, int AGenNo)
{
    TqvMD5Context ctx = TqvCryptStream::ObjectKey(FFileKey.data(), static_cast<size_t>(FKeyBytes), AObjNo, AGenNo);
    if (FLevel == elAES_128Bit)
        TqvxAESCrypt::DecryptBytes(AInputBytes, AOutputBytes, ctx, 128, cmPDF);
    else
        TqvCryptStream::RC4ObjectCrypt(ctx, static_cast<size_t>(FKeyBytes), AInputBytes, AOutputBytes);
}

void TqvDecrypt::DecryptString(const AnsiString& AInputStr, AnsiString& AOutputStr, int AObjNo, int AGenNo)
{
    Bytes out;
    DecryptBytes(Bytes(AInputStr.begin(), AInputStr.end()), out, AObjNo, AGenNo);
    AOutputStr.assign(out.begin(), out.end());
}

void TqvDecrypt::DecryptStream(TqvStream* AInputStream, TqvStream* AOutputStream, uint64_t ADataSize, int AObjNo,
                               int AGenNo)
{
    if (!AInputStream || !AOutputStream)
        return;
    Bytes in;
    uint64_t n = AInputStream->Read(in, ADataSize);
    in.resize(n);
    Bytes out;
    DecryptBytes(in, out, AObjNo, AGenNo);
    AOutputStream->Write(out, out.size());
}

void TqvDecrypt::Reset()
{
    FPos = 0;
    Bytes source;
    if (FStream) {
        FStream->Reset();
        for (int c = FStream->GetChar(); c >= 0; c = FStream->GetChar())
            source.push_back(static_cast<uint8_t>(c));
    } else {
        source.assign(FString.begin(), FString.end());
    }
    DecryptBytes(source, FBuffer, FObjNum, FGenNum);
}

int TqvDecrypt::LookChar()
{
    if (FPos < 0 || FPos >= static_cast<int64_t>(FBuffer.size()))
        return -1;
    return FBuffer[static_cast<size_t>(FPos)];
}

int TqvDecrypt::GetChar()
{
    int c = LookChar();
    ++FPos;
    return c;
}

} // namespace qv
