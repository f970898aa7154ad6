// A document held wholly in memory that is both the objects' document and the elements' facade,
// for programs that link the library alone (benchmarks, fuzz targets).
#pragma once

#include <map>
#include <memory>

#include "core/MemoryStream.h"
#include "core/PDBaseObject.h"
#include "core/PDElementDoc.h"
#include "core/PDLexer.h"
#include "core/PDParser.h"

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

    // Objects in PDF syntax read one after another and numbered 1, 2, ... (at most Max).
    void ParseObjects(const uint8_t* Data, size_t Size, uint32_t Max)
    {
        qv::TMemoryStream store(qv::Bytes(Data, Data + Size));
        qv::TqvMemoryStream text(&store, 0, Size, false, false);
        qv::TqvPDParser parser(static_cast<qv::TqvPDObjectDoc*>(this),
                               new qv::TqvPDLexer(text.MakeSubStream(0, 0, false), true), false);
        for (uint32_t number = 1; number <= Max; ++number) {
            auto obj = parser.GetObject();
            if (!obj || obj->IsEOF())
                break;
            obj->SetObjNumber(number);
            obj->SetGenNumber(0);
            Objects[number] = std::move(obj);
        }
    }
};

} // namespace qvtest
