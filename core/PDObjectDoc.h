// What PDF objects require of the document they belong to. The document core implements it;
// objects hold it as their parent document and may also live without one.
#pragma once

#include <cstdint>

#include "core/qvObject.h"
#include "core/qvTypes.h"

namespace qv {

class TqvEncryptionSettings;
class TqvPDBaseObject;

// Object and generation numbers are distinct types so that a swapped pair does not compile.
struct TqvObjNum {
    uint32_t Value;
    constexpr explicit TqvObjNum(uint32_t AValue) : Value(AValue) {}
};
struct TqvGenNum {
    uint32_t Value;
    constexpr explicit TqvGenNum(uint32_t AValue) : Value(AValue) {}
};

class TqvPDObjectDoc : public TqvObject {
public:
    // The object with that number, owned by the document; nullptr when there is none.
    virtual TqvPDBaseObject* GetObject(uint32_t ObjectNumber) = 0;
    // Whether the object with that number has been written during the save in progress.
    virtual bool IsObjectWritten(uint32_t ObjectNumber) = 0;
    // The loaded file is encrypted.
    virtual bool GetIsEncrypted() = 0;
    // Settings for the next save (nullptr when none) and the settings read from the file.
    virtual TqvEncryptionSettings* GetUserEncryptionSettings() = 0;
    virtual TqvEncryptionSettings* GetEncryptSettings() = 0;
    // The password that opened the document.
    virtual AnsiString GetPassword() = 0;
    // The document information dictionary (its /CreationDate feeds the save-time encryption).
    virtual TqvPDBaseObject* GetDocInfo() = 0;

    // Save-time encryption: whether strings and stream data are encrypted while saving (the file
    // is encrypted or the user settings are enabled), and the encryption of one string or
    // stream's bytes for the object that holds them.
    virtual bool GetEncryptOnSave() = 0;
    virtual AnsiString EncryptForSave(const AnsiString& Plain, TqvObjNum AObjNum, TqvGenNum AGenNum) = 0;

    // Whether /Metadata streams are encrypted too (false when the keys say they stay plain).
    virtual bool GetEncryptMetadataOnSave() { return true; }

    // Whether a page-tree node's /Kids or /Count differ from the node as the file holds it: an
    // incremental save then writes the node even when no page below it changed.
    virtual bool PageKidsChanged(TqvPDBaseObject* /*Node*/) { return false; }
};

} // namespace qv
