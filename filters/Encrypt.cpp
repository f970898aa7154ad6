#include "filters/Encrypt.h"

#include <algorithm>

#include "core/StreamExceptions.h"
#include "filters/qvAESCrypt.h"

namespace qv {

using namespace EncryptionSettings;

TqvEncrypt::TqvEncrypt(TqvStream* AStream, const AnsiString&, TqvEncryptionSettings* Settings, TqvCryptAlgorithm,
                       int, int AObjNum, int AGenNum)
    : FObjNum(AObjNum), FGenNum(AGenNum), FStream(AStream)
{
    Init(Settings);
}

TqvEncrypt::TqvEncrypt(const AnsiString& AString, const AnsiString&, TqvEncryptionSettings* Settings,
                       TqvCryptAlgorithm, int, int AObjNum, int AGenNum)
    : FObjNum(AObjNum), FGenNum(AGenNum), FString(AString)
{
    Init(Settings);
}

void TqvEncrypt::Init(TqvEncryptionSettings* Settings)
{
    if (!Settings) {
        TqvEncryptionSettings defaults;
        Init(&defaults);
        return;
    }
    if (Settings->FindSaveKeys(FKeys))
        return;
    Bytes id = Settings->SaveFileID();
    FKeys = ComputeKeys(Settings->GetOwnerPassword(), Settings->GetUserPassword(), Settings->GetLevel(),
                        Settings->GetUserPermissions(), id);
    Settings->StoreSaveKeys(FKeys);
}

int32_t TqvEncrypt::PermissionValue(TqvUserPermissions APermissions, int AKeyBytes)
{
    bool longKey = AKeyBytes > 5;
    uint32_t p = longKey ? 0xFFFFF0C0u : 0xFFFFFFC0u;
    if (APermissions.Contains(AllowPrint))
        p += 4;
    if (APermissions.Contains(AllowModify))
        p += 8;
    if (APermissions.Contains(AllowCopy))
        p += 16;
    if (APermissions.Contains(AllowAnnotation))
        p += 32;
    if (longKey) {
        if (APermissions.Contains(AllowFormFill))
            p += 256;
        if (APermissions.Contains(AllowAccessibility))
            p += 512;
        if (APermissions.Contains(AllowDocAssembly))
            p += 1024;
        if (APermissions.Contains(AllowHighResPrint) && APermissions.Contains(AllowPrint))
            p += 2048;
    }
    return static_cast<int32_t>(p);
}

TqvSecurityKeys TqvEncrypt::ComputeKeys(const AnsiString& AOwnerPassword, const AnsiString& AUserPassword,
                                        TqvPDFEncryptionLevel ALevel, TqvUserPermissions APermissions,
                                        const Bytes& AFileID)
{
    const int n = EncryptionKeyLengths[ALevel];
    const bool r2 = ALevel == elRC4_40Bit;
    TqvSecurityKeys keys;
    keys.Level = ALevel;
    keys.Revision = r2 ? 2 : ALevel == elAES_128Bit ? 4 : 3;
    keys.EncryptMetadata = true;
    keys.FileID = AFileID;
    keys.Permission = PermissionValue(APermissions, n);

    TqvPaddedPassword ownerPad, userPad;
    TqvCryptStream::PasswordPadding(AOwnerPassword.empty() ? AUserPassword : AOwnerPassword, ownerPad);
    TqvCryptStream::PasswordPadding(AUserPassword, userPad);

    // /O: the padded user password under a key from the owner password.
    MD5Digest d = TqvCryptStream::MD5(ownerPad.data(), 32);
    keys.OwnerKey.assign(userPad.begin(), userPad.end());
    TqvRC4State st;
    if (r2) {
        TqvCryptStream::RC4Init(st, d.data(), 5);
        TqvCryptStream::RC4Crypt(st, keys.OwnerKey.data(), 32, keys.OwnerKey.data());
    } else {
        for (int i = 0; i < 50; ++i)
            d = TqvCryptStream::MD5(d.data(), 16);
        TqvCryptStream::RC4Passes(d.data(), 16, keys.OwnerKey.data(), 32, false);
    }

    // File key.
    uint8_t p[4];
    for (int i = 0; i < 4; ++i)
        p[i] = static_cast<uint8_t>(static_cast<uint32_t>(keys.Permission) >> (8 * i));
    TqvMD5Context ctx;
    TqvCryptStream::MD5Init(ctx);
    TqvCryptStream::MD5Update(ctx, userPad.data(), 32);
    TqvCryptStream::MD5Update(ctx, keys.OwnerKey.data(), 32);
    TqvCryptStream::MD5Update(ctx, p, 4);
    TqvCryptStream::MD5Update(ctx, AFileID.data(), AFileID.size());
    TqvCryptStream::MD5Final(ctx, d);
    if (!r2)
        for (int i = 0; i < 50; ++i)
            d = TqvCryptStream::MD5(d.data(), static_cast<size_t>(n));
    keys.FileKey.assign(d.begin(), d.begin() + n);

    // /U.
    if (r2) {
        keys.UserKey.assign(PDFPasswordPadding.begin(), PDFPasswordPadding.end());
        TqvCryptStream::RC4Init(st, keys.FileKey.data(), 5);
        TqvCryptStream::RC4Crypt(st, keys.UserKey.data(), 32, keys.UserKey.data());
    } else {
        d = TqvCryptStream::UserKeyDigest(AFileID);
        keys.UserKey.assign(32, 0);
        std::copy(d.begin(), d.end(), keys.UserKey.begin());
        TqvCryptStream::RC4Passes(keys.FileKey.data(), 16, keys.UserKey.data(), 16, false);
    }
    return keys;
}

TqvEncryptDictionaryValues TqvEncrypt::GetDictionaryValues() const
{
    TqvEncryptDictionaryValues v;
    v.R = FKeys.Revision;
    v.O = FKeys.OwnerKey;
    v.U = FKeys.UserKey;
    v.P = FKeys.Permission;
    v.ID0 = FKeys.FileID;
    int64_t bits = 8 * static_cast<int64_t>(FKeys.FileKey.size());
    if (FKeys.Revision == 2) {
        v.V = 1;
    } else if (FKeys.Revision == 3) {
        v.V = 2;
    } else {
        v.V = 4;
        bool aes = FKeys.Level == elAES_128Bit;
        v.CF.push_back({"StdCF", aes ? "AESV2" : "V2", static_cast<int64_t>(FKeys.FileKey.size())});
        v.StmF = v.StrF = "StdCF";
        if (!FKeys.EncryptMetadata)
            v.EncryptMetadata = false;
    }
    v.Length = bits;
    return v;
}

void TqvEncrypt::EncryptObjectBytes(const Bytes& AInput, Bytes& AOutput, int AObjNum, int AGenNum) const
{
    TqvMD5Context ctx = TqvCryptStream::ObjectKey(FKeys.FileKey.data(), FKeys.FileKey.size(), AObjNum, AGenNum);
    if (FKeys.Level == elAES_128Bit)
        TqvxAESCrypt::EncryptBytes(AInput, AOutput, ctx, 128, cmPDF);
    else
        TqvCryptStream::RC4ObjectCrypt(ctx, FKeys.FileKey.size(), AInput, AOutput);
}

void TqvEncrypt::EncryptBuffer(const AnsiString& ASrc, AnsiString& ADest, int AObjNum, int AGenNum)
{
    Bytes out;
    EncryptObjectBytes(Bytes(ASrc.begin(), ASrc.end()), out, AObjNum, AGenNum);
    ADest.append(out.begin(), out.end());
}

uint64_t TqvEncrypt::EncryptStream(TqvStream* AStream, uint64_t ADataSize, int AObjNum, int AGenNum)
{
    if (!FStream || !AStream)
        throw StreamExceptions::ExInvalidStream();
    Bytes plain;
    uint64_t n = FStream->Read(plain, ADataSize);
    plain.resize(n);
    Bytes out;
    EncryptObjectBytes(plain, out, AObjNum, AGenNum);
    if (AStream->Write(out, out.size()) != out.size())
        throw StreamExceptions::ExInvalidStream();
    return n;
}

uint64_t TqvEncrypt::Write(const AnsiString& Buffer, uint64_t)
{
    if (!FStream)
        throw StreamExceptions::ExInvalidStream();
    AnsiString encrypted;
    EncryptBuffer(Buffer, encrypted, FObjNum, FGenNum);
    FStream->Reset();
    return FStream->Write(encrypted);
}

uint64_t TqvEncrypt::Write(TqvStream* OutStream, uint64_t Count)
{
    return EncryptStream(OutStream, Count, FObjNum, FGenNum);
}

} // namespace qv
