// Builds an object graph from the input (shared and cyclic references, lists shared through
// clones, odd names and strings), then saves it fully and incrementally, clones and copies it.
// Checks that names survive encoding and that every written object got a cross-reference entry.
#include <cstddef>
#include <cstdint>
#include <map>
#include <memory>
#include <vector>

#include "core/MemoryStream.h"
#include "core/PDArray.h"
#include "core/PDDictionary.h"
#include "core/PDIndirectRef.h"
#include "core/PDInteger.h"
#include "core/PDName.h"
#include "core/PDString.h"
#include "core/PDXRef.h"

using namespace qv;

namespace {

class TDoc : public TqvPDObjectDoc {
public:
    std::map<uint32_t, std::unique_ptr<TqvPDBaseObject>> Objects;
    bool Encrypt = false;

    TqvPDBaseObject* GetObject(uint32_t N) override
    {
        auto it = Objects.find(N);
        return it == Objects.end() ? nullptr : it->second.get();
    }
    bool IsObjectWritten(uint32_t N) override
    {
        TqvPDBaseObject* o = GetObject(N);
        return o && o->GetIsWritten();
    }
    bool GetIsEncrypted() override { return Encrypt; }
    TqvEncryptionSettings* GetUserEncryptionSettings() override { return nullptr; }
    TqvEncryptionSettings* GetEncryptSettings() override { return nullptr; }
    AnsiString GetPassword() override { return {}; }
    TqvPDBaseObject* GetDocInfo() override { return nullptr; }
    bool GetEncryptOnSave() override { return Encrypt; }
    AnsiString EncryptForSave(const AnsiString& Plain, TqvObjNum, TqvGenNum) override { return Plain + "!"; }
};

struct TInput {
    const uint8_t* p;
    size_t n;
    uint8_t Byte() { return n ? (--n, *p++) : 0; }
    std::string Text()
    {
        std::string s;
        for (size_t len = Byte() % 12; len && n; --len)
            s += static_cast<char>(Byte());
        return s;
    }
};

void Add(TqvPDBaseObject* Container, const std::string& Key, std::unique_ptr<TqvPDBaseObject> Value)
{
    if (Container->IsArray())
        static_cast<TqvPDArray*>(Container)->Add(std::move(Value));
    else
        static_cast<TqvPDDictionary*>(Container)->SetKeyValue(Key, std::move(Value));
}

// Empties every list reachable from the objects, whoever shares it, so that lists nested inside
// themselves are freed too.
void TearDown(std::vector<std::unique_ptr<TqvPDBaseObject>> Work)
{
    while (!Work.empty()) {
        std::unique_ptr<TqvPDBaseObject> obj = std::move(Work.back());
        Work.pop_back();
        if (!obj)
            continue;
        if (obj->IsArray())
            static_cast<TqvPDArray*>(obj.get())->GetArray()->MoveElementsTo(Work);
        else if (obj->IsDict())
            static_cast<TqvPDDictionary*>(obj.get())->GetDict()->MoveValuesTo(Work);
    }
}

std::string Save(TqvPDBaseObject* Root, bool OnlyChanged, TqvPDXRef& XRef)
{
    TMemoryStream mem;
    TqvMemoryStream out(&mem, 0, 0, false, false);
    Root->SaveToStream(&out, OnlyChanged, &XRef);
    return std::string(mem.Data().begin(), mem.Data().end());
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* Data, size_t Size)
{
    TInput in{Data, Size};
    TDoc doc;
    doc.Encrypt = in.Byte() & 1;
    const uint32_t count = 1 + in.Byte() % 24;
    for (uint32_t i = 1; i <= count; ++i) {
        const uint8_t kind = in.Byte() % 4;
        std::unique_ptr<TqvPDBaseObject> obj;
        if (kind == 0)
            obj = std::make_unique<TqvPDArray>(&doc, TqvObjNum(i), TqvGenNum(0));
        else if (kind == 1)
            obj = std::make_unique<TqvPDString>(in.Text(), TqvObjNum(i), TqvGenNum(0), false);
        else
            obj = std::make_unique<TqvPDDictionary>(TqvObjNum(i), TqvGenNum(0), &doc);
        doc.Objects[i] = std::move(obj);
    }
    std::vector<TqvPDBaseObject*> containers;
    for (auto& [n, o] : doc.Objects)
        if (o->IsArray() || o->IsDict())
            containers.push_back(o.get());

    constexpr int kMaxClones = 6;
    int clones = 0;
    for (int ops = 0; ops < 200 && in.n && !containers.empty(); ++ops) {
        TqvPDBaseObject* target = containers[in.Byte() % containers.size()];
        const std::string key = in.Text();
        switch (in.Byte() % 8) {
        case 0: Add(target, key, std::make_unique<TqvPDInteger>(static_cast<int8_t>(in.Byte()))); break;
        case 1: Add(target, key, std::make_unique<TqvPDIndirectRef>(TqvObjNum(in.Byte() % (count + 2)), TqvGenNum(0))); break;
        case 2: {
            auto name = std::make_unique<TqvPDName>(in.Text());
            const AnsiString v = name->GetValue();
            const bool blank = !v.empty() && v.find_first_not_of(" \t\n\f\r") == AnsiString::npos;
            if (!blank && TqvPDName::DecodeName(TqvPDName::EncodeName(v)) != v)
                __builtin_trap();
            Add(target, key, std::move(name));
            break;
        }
        case 3: Add(target, key, std::make_unique<TqvPDString>(in.Text(), in.Byte() & 1)); break;
        case 4: {
            // A direct container with a few entries (only the document's objects stay targets:
            // direct ones may be freed by later changes).
            auto inner = std::unique_ptr<TqvPDBaseObject>(in.Byte() & 1 ? static_cast<TqvPDBaseObject*>(new TqvPDArray(&doc))
                                                                      : new TqvPDDictionary(&doc));
            for (int k = in.Byte() % 4; k > 0; --k)
                Add(inner.get(), in.Text(), std::make_unique<TqvPDIndirectRef>(TqvObjNum(in.Byte() % (count + 2)), TqvGenNum(0)));
            Add(target, key, std::move(inner));
            break;
        }
        case 5:
            // A clone shares its list, so each clone nested into a container can double what a
            // save writes: a handful keeps sharing covered without asking for exponential output.
            if (clones++ < kMaxClones)
                Add(target, key, containers[in.Byte() % containers.size()]->Clone());
            break;
        case 6:
            if (target->IsDict())
                static_cast<TqvPDDictionary*>(target)->Remove(key);
            else
                static_cast<TqvPDArray*>(target)->Remove(in.Byte() % 4);
            break;
        case 7:
            if (target->IsDict()) {
                auto* d = static_cast<TqvPDDictionary*>(target);
                if (d->GetLength())
                    d->SetKeyValue(d->GetKey(0), std::unique_ptr<TqvPDBaseObject>(d->GetValueRefObj(0)));
            }
            break;
        }
    }

    for (int pass = 0; pass < 2; ++pass) {
        const bool onlyChanged = pass == 1;
        TqvPDXRef xref(&doc, nullptr);
        std::map<uint32_t, uint32_t> before;
        for (auto& [n, o] : doc.Objects)
            before[n] = o->GetObjNumber();
        Save(doc.Objects.begin()->second.get(), onlyChanged, xref);
        // Every number handed out that now belongs to an indirect object has an entry.
        for (auto& [n, o] : doc.Objects) {
            if (o->GetIsWritten() && o->GetObjNumber() > 0 && o->GetObjNumber() <= xref.GetLastObjectNumber() &&
                !onlyChanged && xref.IsEntryFree(o->GetObjNumber()))
                __builtin_trap();
            // An update writes every object under the number it has.
            if (onlyChanged && o->GetObjNumber() != before[n])
                __builtin_trap();
            o->SetIsWritten(false);
            o->SetIsChanged(pass == 0 ? (n % 2) == 0 : true);
        }
    }
    for (auto& [n, o] : doc.Objects) {
        auto clone = o->Clone();
        auto copy = o->AssignedCopy(&doc);
        TearDown([&] {
            std::vector<std::unique_ptr<TqvPDBaseObject>> v;
            v.push_back(std::move(copy));
            return v;
        }());
    }
    std::vector<std::unique_ptr<TqvPDBaseObject>> all;
    for (auto& [n, o] : doc.Objects)
        all.push_back(std::move(o));
    TearDown(std::move(all));
    return 0;
}
