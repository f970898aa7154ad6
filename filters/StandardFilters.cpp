#include "filters/StandardFilters.h"

#include <exception>

#include "core/PDObjectDoc.h"
#include "filters/CryptStream.h"
#include "filters/EncryptionSettings.h"
#include "filters/FlateStream.h"
#include "filters/IdentityStream.h"
#include "filters/PDFilterManager.h"

namespace qv {

namespace {

TqvStream* CreateCrypt(TqvStream* ASource, TqvPDBaseObject*, TqvPDBaseObject*)
{
    // The document's decryption, when any, already sits beneath the chain.
    return new TqvIdentityStream(ASource);
}

TqvStream* CreateFlate(TqvStream* ASource, TqvPDBaseObject* AParms, TqvPDBaseObject*)
{
    const int64_t predictor = TqvPDFilterManager::IntParam(AParms, "Predictor", 1);
    const int64_t columns = TqvPDFilterManager::IntParam(AParms, "Columns", 1);
    const int64_t colors = TqvPDFilterManager::IntParam(AParms, "Colors", 1);
    const int64_t bits = TqvPDFilterManager::IntParam(AParms, "BitsPerComponent", 8);
    auto clamp = [](int64_t V, int64_t Lo, int64_t Hi) { return static_cast<int>(V < Lo ? Lo : V > Hi ? Hi : V); };
    return new TqvFlateStream(ASource, clamp(predictor, 0, 255), clamp(columns, 0, 1 << 24), clamp(colors, 0, 64),
                              clamp(bits, 0, 32), true);
}

// The standard security handler's decryption of one string or stream.
TqvStream* CreateDecrypt(TqvStream* ASource, TqvPDObjectDoc* ADoc, uint32_t AObjNum, uint32_t AGenNum,
                         TqvCryptTarget ATarget)
{
    TqvEncryptionSettings* settings = ADoc->GetEncryptSettings();
    if (!settings)
        return nullptr;
    if (ATarget == TqvCryptTarget::ctString ? !settings->GetEncryptStrings() : !settings->GetEncryptStreams())
        return nullptr;
    if (ATarget == TqvCryptTarget::ctMetadata && !settings->GetEncryptMetadata())
        return nullptr;
    auto* crypt = new TqvCryptStream(ASource, "", settings, cryptRC4, 0, static_cast<int>(AObjNum),
                                     static_cast<int>(AGenNum));
    bool accepted = false;
    try {
        TqvEncryptionSettings check;
        accepted = crypt->CheckPassword(check, ADoc->GetPassword());
    } catch (const std::exception&) {
        accepted = false;
    }
    if (!accepted) {
        delete crypt; // not owning ASource yet: it stays with the caller
        return nullptr;
    }
    crypt->SetStreamOwned(true);
    return crypt;
}

} // namespace

void RegisterStandardFilters()
{
    TqvPDFilterManager::RegisterDecrypter(CreateDecrypt);
    TqvPDFilterManager::RegisterFilter("Crypt", "", CreateCrypt, true);
    TqvPDFilterManager::RegisterFilter("FlateDecode", "Fl", CreateFlate, true);
}

} // namespace qv
