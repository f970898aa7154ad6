#include "filters/EncryptionSettings.h"

#include <chrono>

#include "core/PDModelException.h"
#include "filters/CryptStream.h"

namespace qv {

using namespace EncryptionSettings;

const int EncryptionKeyLengths[3] = {5, 16, 16};

void TqvEncryptionSettings::Assign(const TqvEncryptionSettings& Source)
{
    if (&Source == this)
        return;
    FIsOwner = Source.FIsOwner;
    FEnabled = Source.FEnabled;
    FLevel = Source.FLevel;
    FOwnerPassword = Source.FOwnerPassword;
    FUserPassword = Source.FUserPassword;
    FUserPermissions = Source.FUserPermissions;
    FFileID = Source.FFileID;
    FPermission = Source.FPermission;
    FAlgorithm = Source.FAlgorithm;
    FEncryptMetadata = Source.FEncryptMetadata;
    FKeyLength = Source.FKeyLength;
    FRevision = Source.FRevision;
    FEncryptStrings = Source.FEncryptStrings;
    FEncryptStreams = Source.FEncryptStreams;
    Changed();
    FDocumentKeys = Source.FDocumentKeys;
}

void TqvEncryptionSettings::Changed()
{
    std::lock_guard<std::mutex> lock(FCacheLock);
    ++FStamp;
    FCheckCache.reset();
    FSaveCache.reset();
    FDocumentKeys.reset();
}

void TqvEncryptionSettings::SetLevel(TqvPDFEncryptionLevel Value)
{
    if (Value != FLevel) {
        FLevel = Value;
        Changed();
    }
}

void TqvEncryptionSettings::SetOwnerPassword(const AnsiString& Value)
{
    if (Value != FOwnerPassword) {
        FOwnerPassword = Value;
        Changed();
    }
}

void TqvEncryptionSettings::SetUserPassword(const AnsiString& Value)
{
    if (Value != FUserPassword) {
        FUserPassword = Value;
        Changed();
    }
}

void TqvEncryptionSettings::SetUserPermissions(TqvUserPermissions Value)
{
    if (!(Value == FUserPermissions)) {
        FUserPermissions = Value;
        Changed();
    }
}

void TqvEncryptionSettings::SetFileID(const AnsiString& Value)
{
    if (Value != FFileID) {
        FFileID = Value;
        Changed();
    }
}

void TqvEncryptionSettings::SetPermission(int32_t Value)
{
    if (Value != FPermission) {
        FPermission = Value;
        Changed();
    }
}

void TqvEncryptionSettings::SetAlgorithm(TqvCryptAlgorithm Value)
{
    if (Value != FAlgorithm) {
        FAlgorithm = Value;
        Changed();
    }
}

void TqvEncryptionSettings::SetEncryptMetadata(bool Value)
{
    if (Value != FEncryptMetadata) {
        FEncryptMetadata = Value;
        Changed();
    }
}

int TqvEncryptionSettings::GetKeyLength() const
{
    if (FKeyLength != 0)
        return FKeyLength;
    return EncryptionKeyLengths[FLevel];
}

void TqvEncryptionSettings::SetKeyLength(int Bytes)
{
    if (Bytes != FKeyLength) {
        FKeyLength = Bytes;
        Changed();
    }
}

int TqvEncryptionSettings::GetRevision() const
{
    if (FRevision != 0)
        return FRevision;
    return FLevel == elRC4_40Bit ? 2 : 3;
}

void TqvEncryptionSettings::SetRevision(int Value)
{
    if (Value != FRevision) {
        FRevision = Value;
        Changed();
    }
}

namespace {

[[noreturn]] void Unsupported()
{
    throw PDModelException::ExUnsupportedEncryption();
}

enum class CryptMethod { Identity, RC4, AES };

// The method and key length (bytes, 0 when not given) of the crypt filter named by /StmF or /StrF.
CryptMethod MethodOf(const TqvEncryptDictionaryValues& Values, const AnsiString& Name, int& KeyBytes)
{
    if (Name.empty() || Name == "Identity")
        return CryptMethod::Identity;
    for (const auto& cf : Values.CF) {
        if (cf.Name != Name)
            continue;
        if (cf.Length) {
            // Written in bytes by most producers, in bits by some.
            int64_t l = *cf.Length;
            if (l >= 40 && l <= 128 && l % 8 == 0)
                KeyBytes = static_cast<int>(l / 8);
            else if (l >= 5 && l <= 16)
                KeyBytes = static_cast<int>(l);
            else
                Unsupported();
        }
        if (cf.CFM == "V2")
            return CryptMethod::RC4;
        if (cf.CFM == "AESV2")
            return CryptMethod::AES;
        if (cf.CFM == "None")
            return CryptMethod::Identity;
        Unsupported();
    }
    Unsupported();
}

// /Length of the dictionary in bits; 40 when absent.
int DictionaryKeyBytes(const TqvEncryptDictionaryValues& Values)
{
    int64_t bits = Values.Length.value_or(40);
    if (bits < 40 || bits > 128 || bits % 8 != 0)
        Unsupported();
    return static_cast<int>(bits / 8);
}

// /O and /U travel in the settings as "(bytes)", the literal form the decrypter reads byte for byte.
AnsiString Parenthesized(const Bytes& Value)
{
    AnsiString s;
    s.reserve(Value.size() + 2);
    s.push_back('(');
    s.append(Value.begin(), Value.end());
    s.push_back(')');
    return s;
}

} // namespace

void TqvEncryptionSettings::SetFromDictionary(const TqvEncryptDictionaryValues& Values)
{
    if (Values.Filter != "Standard")
        Unsupported();
    if (Values.R < 2 || Values.R > 4)
        Unsupported();

    TqvCryptAlgorithm algorithm = cryptRC4;
    int keyBytes = 0;
    bool strings = true;
    bool streams = true;
    switch (Values.V) {
    case 1:
        keyBytes = 5;
        break;
    case 2:
        keyBytes = DictionaryKeyBytes(Values);
        break;
    case 4: {
        int streamBytes = 0;
        int stringBytes = 0;
        CryptMethod stm = MethodOf(Values, Values.StmF, streamBytes);
        CryptMethod str = MethodOf(Values, Values.StrF, stringBytes);
        streams = stm != CryptMethod::Identity;
        strings = str != CryptMethod::Identity;
        // One method and one key for both, as the settings have one level.
        if (streams && strings && stm != str)
            Unsupported();
        CryptMethod method = streams ? stm : str;
        int cfBytes = streams ? streamBytes : stringBytes;
        if (method == CryptMethod::AES) {
            algorithm = cryptAES;
            keyBytes = 16;
        } else if (cfBytes) {
            keyBytes = cfBytes;
        } else {
            keyBytes = Values.Length ? DictionaryKeyBytes(Values) : 16;
        }
        break;
    }
    default:
        Unsupported();
    }
    // Revision 2 always uses a 5-byte key.
    if (Values.R == 2)
        keyBytes = 5;
    if (algorithm == cryptAES && Values.R < 4)
        Unsupported();

    FOwnerPassword = Parenthesized(Values.O);
    FUserPassword = Parenthesized(Values.U);
    FFileID.assign(Values.ID0.begin(), Values.ID0.end());
    FPermission = static_cast<int32_t>(static_cast<uint32_t>(Values.P));
    FAlgorithm = algorithm;
    FLevel = algorithm == cryptAES ? elAES_128Bit : keyBytes == 5 ? elRC4_40Bit : elRC4_128Bit;
    FKeyLength = keyBytes;
    FRevision = static_cast<int>(Values.R);
    // The entry only means something from revision 4 on.
    FEncryptMetadata = Values.R >= 4 ? Values.EncryptMetadata.value_or(true) : true;
    FEncryptStrings = strings;
    FEncryptStreams = streams;
    Changed();
}

void TqvEncryptionSettings::SetDocumentKeys(const TqvSecurityKeys& Keys)
{
    std::lock_guard<std::mutex> lock(FCacheLock);
    FDocumentKeys = Keys;
    FSaveCache.reset();
}

void TqvEncryptionSettings::ClearDocumentKeys()
{
    std::lock_guard<std::mutex> lock(FCacheLock);
    FDocumentKeys.reset();
    FSaveCache.reset();
}

namespace {

Bytes NewFileID(uint64_t ASize)
{
    uint8_t seed[16];
    TqvCryptStream::RandomBytes(seed, sizeof seed);
    int64_t now = std::chrono::system_clock::now().time_since_epoch().count();
    int64_t tick = std::chrono::steady_clock::now().time_since_epoch().count();
    TqvMD5Context ctx;
    TqvCryptStream::MD5Init(ctx);
    TqvCryptStream::MD5Update(ctx, seed, sizeof seed);
    TqvCryptStream::MD5Update(ctx, &now, sizeof now);
    TqvCryptStream::MD5Update(ctx, &tick, sizeof tick);
    TqvCryptStream::MD5Update(ctx, &ASize, sizeof ASize);
    MD5Digest d;
    TqvCryptStream::MD5Final(ctx, d);
    return Bytes(d.begin(), d.end());
}

} // namespace

void TqvEncryptionSettings::MakeNewFileID(uint64_t ASize)
{
    Bytes id = NewFileID(ASize);
    SetFileID(AnsiString(id.begin(), id.end()));
}

Bytes TqvEncryptionSettings::SaveFileID()
{
    std::lock_guard<std::mutex> lock(FCacheLock);
    if (FDocumentKeys)
        return FDocumentKeys->FileID;
    if (FFileID.empty()) {
        // Stored without ending the caches: nothing cached can depend on an identifier that
        // did not exist.
        Bytes id = NewFileID(0);
        FFileID.assign(id.begin(), id.end());
    }
    return Bytes(FFileID.begin(), FFileID.end());
}

bool TqvEncryptionSettings::FindPasswordCheck(const AnsiString& Password, TqvPasswordCheck& Result) const
{
    std::lock_guard<std::mutex> lock(FCacheLock);
    if (!FCheckCache || FCheckStamp != FStamp || FCheckPassword != Password)
        return false;
    Result = *FCheckCache;
    return true;
}

void TqvEncryptionSettings::StorePasswordCheck(const AnsiString& Password, const TqvPasswordCheck& Result) const
{
    std::lock_guard<std::mutex> lock(FCacheLock);
    FCheckCache = Result;
    FCheckPassword = Password;
    FCheckStamp = FStamp;
}

bool TqvEncryptionSettings::FindSaveKeys(TqvSecurityKeys& Result) const
{
    std::lock_guard<std::mutex> lock(FCacheLock);
    if (FDocumentKeys) {
        Result = *FDocumentKeys;
        return true;
    }
    if (!FSaveCache || FSaveStamp != FStamp)
        return false;
    Result = *FSaveCache;
    return true;
}

void TqvEncryptionSettings::StoreSaveKeys(const TqvSecurityKeys& Keys) const
{
    std::lock_guard<std::mutex> lock(FCacheLock);
    FSaveCache = Keys;
    FSaveStamp = FStamp;
}

void LogErrorMessage(TqvObject*, const AnsiString&) {}

} // namespace qv
