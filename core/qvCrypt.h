// The encryption settings a document component publishes for the next save: whether it encrypts,
// at which strength, with which passwords and user permissions. Values only; nothing here encrypts.
#pragma once

#include "core/qvObject.h"
#include "core/qvTypes.h"
#include "filters/EncryptionSettings.h"

namespace qv {

namespace qvCrypt {

// The security handler's three strengths in its order, so a loaded AES document is saved as AES
// again. The type is fixed so a level copied in as a number can never fall outside it.
enum TqvPDFEncryptionLevel : uint8_t { el40bit, el128bit, elAES128bit };

// The same one-byte set as the security handler's (element i in bit i).
using EncryptionSettings::TqvUserPermissions;
using EncryptionSettings::TqvUserPermissionsType;
using enum EncryptionSettings::TqvUserPermissionsType;

} // namespace qvCrypt

class TqvPDFEncryptionSettings : public TqvObject {
public:
    using TqvPDFEncryptionLevel = qvCrypt::TqvPDFEncryptionLevel;
    using TqvUserPermissions = qvCrypt::TqvUserPermissions;

    TqvPDFEncryptionSettings() = default;

    bool GetEnabled() const { return FEnabled; }
    void SetEnabled(bool Value) { FEnabled = Value; }
    TqvPDFEncryptionLevel GetLevel() const { return FLevel; }
    void SetLevel(TqvPDFEncryptionLevel Value) { FLevel = Value; }
    AnsiString GetOwnerPassword() const { return FOwnerPassword; }
    void SetOwnerPassword(const AnsiString& Value) { FOwnerPassword = Value; }
    AnsiString GetUserPassword() const { return FUserPassword; }
    void SetUserPassword(const AnsiString& Value) { FUserPassword = Value; }
    TqvUserPermissions GetUserPermissions() const { return FUserPermissions; }
    void SetUserPermissions(TqvUserPermissions Value) { FUserPermissions = Value; }

    // Copies every value of Source (the published-property copy of a component).
    void Assign(const TqvPDFEncryptionSettings& Source);
    // Back to the values after creation, so that settings of one document never reach the
    // save of another.
    void Clear();

private:
    bool FEnabled = false;
    TqvPDFEncryptionLevel FLevel = qvCrypt::el40bit;
    AnsiString FOwnerPassword;
    AnsiString FUserPassword;
    TqvUserPermissions FUserPermissions;
};

} // namespace qv
