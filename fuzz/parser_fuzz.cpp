// Scans the input as a PDF file the way a repair scan does (object headers found through the
// parser's offsets), then fetches every object found, decodes and saves the streams, and finally
// reads the input as a content stream, passing over inline image data after "ID".
#include <cstddef>
#include <cstdint>
#include <map>
#include <memory>
#include <vector>

#include "core/MemoryStream.h"
#include "core/PDInteger.h"
#include "core/PDLexer.h"
#include "core/PDParser.h"
#include "core/PDStream.h"
#include "core/PDXRef.h"

using namespace qv;

namespace {

class TDoc : public TqvPDObjectDoc {
public:
    explicit TDoc(TqvMemoryStream* AFile) : FFile(AFile) {}

    std::map<uint32_t, uint64_t> Offsets;
    std::map<uint32_t, std::unique_ptr<TqvPDBaseObject>> Cache;
    bool Encrypt = false;

    TqvPDBaseObject* GetObject(uint32_t N) override
    {
        auto hit = Cache.find(N);
        if (hit != Cache.end())
            return hit->second.get();
        auto at = Offsets.find(N);
        if (at == Offsets.end())
            return nullptr;
        TqvPDFetchGuard guard(this, N);
        if (!guard.Entered())
            return nullptr;
        TqvPDParser parser(this, new TqvPDLexer(FFile->MakeSubStream(static_cast<int64_t>(at->second), 0, false), true),
                           true);
        for (int i = 0; i < 3; ++i)
            parser.GetObject();
        auto obj = parser.GetObject("Crpt", N, 0);
        TqvPDBaseObject* raw = obj.get();
        Cache[N] = std::move(obj);
        return raw;
    }
    bool IsObjectWritten(uint32_t N) override
    {
        auto hit = Cache.find(N);
        return hit != Cache.end() && hit->second->GetIsWritten();
    }
    bool GetIsEncrypted() override { return Encrypt; }
    TqvEncryptionSettings* GetUserEncryptionSettings() override { return nullptr; }
    TqvEncryptionSettings* GetEncryptSettings() override { return nullptr; }
    AnsiString GetPassword() override { return {}; }
    TqvPDBaseObject* GetDocInfo() override { return nullptr; }
    bool GetEncryptOnSave() override { return Encrypt; }
    AnsiString EncryptForSave(const AnsiString& Plain, TqvObjNum, TqvGenNum) override { return Plain; }

private:
    TqvMemoryStream* FFile;
};

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* Data, size_t Size)
{
    if (Size > (1u << 20))
        return 0;
    TMemoryStream store(std::vector<uint8_t>(Data, Data + Size));
    TqvMemoryStream file(&store, 0, Size, false, false);
    TDoc doc(&file);
    doc.Encrypt = Size > 0 && (Data[0] & 1);

    // The scan: "N G obj" records where object N starts.
    {
        TqvPDParser scan(&doc, new TqvPDLexer(file.MakeSubStream(0, 0, false), true), true);
        int64_t last[2] = {-1, -1};
        uint64_t lastAt[2] = {0, 0};
        for (int i = 0; i < 20000; ++i) {
            auto obj = scan.GetObject();
            if (obj->IsEOF())
                break;
            if (obj->IsInteger()) {
                last[0] = last[1];
                lastAt[0] = lastAt[1];
                last[1] = static_cast<TqvPDInteger*>(obj.get())->GetValue();
                lastAt[1] = scan.FOffset1;
            } else if (obj->IsCommand("obj") && last[0] >= 0 && last[0] < 1000000 && lastAt[0] > 0) {
                doc.Offsets[static_cast<uint32_t>(last[0])] = lastAt[0] - 1;
            }
        }
    }

    // Fetch, decode and save everything found.
    TMemoryStream saved;
    TqvMemoryStream out(&saved, 0, 0, false, false);
    TqvPDXRef xref(nullptr, nullptr);
    std::vector<uint32_t> numbers;
    for (const auto& entry : doc.Offsets)
        numbers.push_back(entry.first);
    for (uint32_t n : numbers) {
        TqvPDBaseObject* obj = doc.GetObject(n);
        if (!obj)
            continue;
        if (obj->IsStream()) {
            auto* stream = static_cast<TqvPDStream*>(obj);
            stream->ReadAll(1u << 20);
            stream->ReadEncoded();
        }
        obj->SetObjNumber(n);
        obj->SetGenNumber(0);
        try {
            obj->SaveToStream(&out, false, &xref);
        } catch (const std::exception&) {
            // numbering beyond the table's limit
        }
    }

    // The input as a content stream.
    TqvPDParser content(&doc, new TqvPDLexer(file.MakeSubStream(0, 0, false), true), false);
    for (int i = 0; i < 20000; ++i) {
        auto obj = content.GetObject();
        if (obj->IsEOF())
            break;
        if (obj->IsCommand("ID")) {
            TqvStream* s = content.GetStream();
            int prev = -1;
            for (int c = s->GetChar(); c >= 0; c = s->GetChar()) {
                if (prev == 'E' && c == 'I')
                    break;
                prev = c;
            }
        }
    }
    return 0;
}
