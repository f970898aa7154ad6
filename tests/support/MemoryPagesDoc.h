// A document held wholly in memory that is both the objects' document and the elements' facade,
// for programs that link the library alone (benchmarks, fuzz targets).
#pragma once

#include <map>
#include <memory>

#include "core/PDBaseObject.h"
#include "core/PDElementDoc.h"

namespace qvtest {

class TMemoryPagesDoc : public qv::TqvPDObjectDoc, public qv::TqvPDElementDoc {
public:
    std::map<uint32_t, std::unique_ptr<qv::TqvPDBaseObject>> Objects;
    uint32_t Last = 0;

    qv::TqvPDBaseObject* GetObject(uint32_t N) override
    {
        auto it = Objects.find(N);
        return it == Objects.end() ? nullptr : it->second.get();
    }
    bool IsObjectWritten(uint32_t) override { return false; }
    bool GetIsEncrypted() override { return false; }
    qv::TqvEncryptionSettings* GetUserEncryptionSettings() override { return nullptr; }
    qv::TqvEncryptionSettings* GetEncryptSettings() override { return nullptr; }
    qv::AnsiString GetPassword() override { return {}; }
    qv::TqvPDBaseObject* GetDocInfo() override { return nullptr; }
    bool GetEncryptOnSave() override { return false; }
    qv::AnsiString EncryptForSave(const qv::AnsiString& Plain, qv::TqvObjNum, qv::TqvGenNum) override { return Plain; }

    qv::TqvPDBaseDoc* GetBaseDoc() override { return nullptr; }
    qv::TqvPDVersion GetVersion() override { return qv::v17; }
    qv::AnsiString GetFileName() override { return {}; }
    int GetPageCount() override { return 0; }
    qv::TqvPDPage* GetPage(int) override { return nullptr; }
    uint32_t GetLastObjectNumber() override { return Last; }
    void SetLastObjectNumber(uint32_t Value) override { Last = Value; }
    qv::AnsiString GetXMPMetadata() override { return {}; }
    void AddToCollection(std::unique_ptr<qv::TqvPDBaseObject> AObject) override
    {
        Objects[AObject->GetObjNumber()] = std::move(AObject);
    }
    qv::TqvPDElement* GetPageByIndRef(qv::TqvPDBaseObject*) override { return nullptr; }
    qv::TqvPDBaseObject* GetNamedDestination(const qv::AnsiString&) override { return nullptr; }
};

} // namespace qvtest
