#include "core/qvCrypt.h"

namespace qv {

void TqvPDFEncryptionSettings::Assign(const TqvPDFEncryptionSettings& Source)
{
    FEnabled = Source.FEnabled;
    FLevel = Source.FLevel;
    FOwnerPassword = Source.FOwnerPassword;
    FUserPassword = Source.FUserPassword;
    FUserPermissions = Source.FUserPermissions;
}

void TqvPDFEncryptionSettings::Clear()
{
    FEnabled = false;
    FLevel = qvCrypt::el40bit;
    FOwnerPassword.clear();
    FUserPassword.clear();
    FUserPermissions = TqvUserPermissions();
}

} // namespace qv
