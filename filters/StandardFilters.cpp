#include "filters/StandardFilters.h"

#include "filters/IdentityStream.h"
#include "filters/PDFilterManager.h"

namespace qv {

namespace {

TqvStream* CreateCrypt(TqvStream* ASource, TqvPDBaseObject*, TqvPDBaseObject*)
{
    // The document's decryption, when any, already sits beneath the chain.
    return new TqvIdentityStream(ASource);
}

} // namespace

void RegisterStandardFilters()
{
    TqvPDFilterManager::RegisterFilter("Crypt", "", CreateCrypt, true);
}

} // namespace qv
