// Helpers for tests of the PDF object model: a small in-memory document, a harness that writes a
// complete file around a catalog, and a reader for qpdf's JSON view of a file.
#pragma once

#include <map>
#include <memory>
#include <string>
#include <vector>

#include "core/PDBaseObject.h"
#include "core/PDXRef.h"

namespace qvtest {

// Holds indirect objects by number and stands in for the document core.
class TFakeDoc : public qv::TqvPDObjectDoc {
public:
    // Registers an object under its own number; the document owns it.
    template <typename T>
    T* Put(std::unique_ptr<T> Obj)
    {
        T* raw = Obj.get();
        FObjects[raw->GetObjNumber()] = std::move(Obj);
        return raw;
    }
    void Drop(uint32_t Number) { FObjects.erase(Number); }

    qv::TqvPDBaseObject* GetObject(uint32_t ObjectNumber) override;
    bool IsObjectWritten(uint32_t ObjectNumber) override;
    bool GetIsEncrypted() override { return Encrypted; }
    qv::TqvEncryptionSettings* GetUserEncryptionSettings() override { return nullptr; }
    qv::TqvEncryptionSettings* GetEncryptSettings() override { return nullptr; }
    qv::AnsiString GetPassword() override { return {}; }
    qv::TqvPDBaseObject* GetDocInfo() override { return nullptr; }
    bool GetEncryptOnSave() override { return Encrypted; }
    // A reversible stand-in for encryption: the key's object number byte, then each byte xor 0x5A.
    qv::AnsiString EncryptForSave(const qv::AnsiString& Plain, qv::TqvObjNum AObjNum, qv::TqvGenNum AGenNum) override;
    static qv::AnsiString Decrypt(const qv::AnsiString& Cipher);

    struct Call {
        qv::AnsiString Plain;
        uint32_t ObjNum;
        uint32_t GenNum;
    };
    bool Encrypted = false;
    std::vector<Call> Calls;
    int Lookups = 0;

private:
    std::map<uint32_t, std::unique_ptr<qv::TqvPDBaseObject>> FObjects;
};

// Writes a whole file: header, everything the catalog reaches (full save, renumbered from 1), a
// classic cross-reference table and a trailer with /Size and /Root (and /Info when given).
std::string WriteTestFile(qv::TqvPDBaseObject* Catalog, qv::TqvPDBaseObject* Info = nullptr);

// Saves one object into memory; answers the bytes written. XRef may be nullptr for direct objects.
std::string SaveText(qv::TqvPDBaseObject* Obj, bool OnlyChanged = false, qv::TqvPDXRef* XRef = nullptr);

// A parsed JSON value (enough for qpdf's output).
struct JsonValue {
    enum Kind { Null, Bool, Number, String, Array, Object } kind = Null;
    bool boolean = false;
    double number = 0;
    std::string text;
    std::vector<JsonValue> items;
    std::map<std::string, JsonValue> members;
    const JsonValue& operator[](const std::string& Key) const;
    const JsonValue& operator[](size_t Index) const;
};
JsonValue ParseJson(const std::string& Text);

// qpdf's JSON (version 2) objects of a file: "obj:N 0 R" and "trailer" to their "value".
std::map<std::string, JsonValue> QpdfObjects(const std::string& Path);

// Bytes of a string value in qpdf's JSON ("b:" hex or "u:" text).
std::string QpdfStringBytes(const std::string& Value);
// Bytes of a name value in qpdf's JSON ("/raw" or "n:/escaped").
std::string QpdfNameBytes(const std::string& Value);

} // namespace qvtest
