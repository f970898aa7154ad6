#include "filters/StandardFilters.h"

#include <exception>

#include "core/PDObjectDoc.h"
#include "filters/CryptStream.h"
#include "filters/EncryptionSettings.h"
#include "filters/IdentityStream.h"
#include "filters/PDFilterManager.h"

namespace qv {

namespace {

TqvStream* CreateCrypt(TqvStream* ASource, TqvPDBaseObject*, TqvPDBaseObject*)
{
    // The document's decryption, when any, already sits beneath the chain.
    return new TqvIdentityStream(ASource);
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
}

} // namespace qv
