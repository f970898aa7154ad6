#include "filters/PDFilterManager.h"

#include <map>
#include <mutex>
#include <utility>

#include "core/PDArray.h"
#include "core/PDBaseExceptions.h"
#include "core/PDBoolean.h"
#include "core/PDDictionary.h"
#include "core/PDInteger.h"
#include "core/PDName.h"
#include "core/PDStream.h"
#include "filters/EOFStream.h"
#include "filters/StandardFilters.h"

namespace qv {

namespace {

struct TqvFilterRegistry {
    std::mutex Lock;
    std::map<AnsiString, TqvFilterInfo> Filters;
    std::map<AnsiString, TqvFilterEncoder> Encoders;
    TqvDecryptFactory Decrypter = nullptr;
};

TqvFilterRegistry& RawRegistry()
{
    static TqvFilterRegistry registry;
    return registry;
}

thread_local bool tRegisteringStandard = false;

// The registry with the built-in filters in it; registrations made while they are being put
// in (by RegisterStandardFilters itself) go straight through.
TqvFilterRegistry& Registry()
{
    if (!tRegisteringStandard) {
        static std::once_flag once;
        std::call_once(once, [] {
            tRegisteringStandard = true;
            RegisterStandardFilters();
            tRegisteringStandard = false;
        });
    }
    return RawRegistry();
}

// A value of the dictionary under Key, else under the abbreviated key; nullptr when both are
// absent or null.
TqvPDBaseObject* LookUpEither(TqvPDDictionary* Dict, const AnsiString& Key, const AnsiString& Short)
{
    TqvPDBaseObject* value = Dict->LookUp(Key);
    if (!value || value->IsNull())
        value = Dict->LookUp(Short);
    if (value && value->IsNull())
        return nullptr;
    return value;
}

} // namespace

void TqvPDFilterManager::RegisterFilter(const AnsiString& AName, const AnsiString& AAbbreviation,
                                        TqvFilterFactory ACreate, bool ARecode)
{
    TqvFilterRegistry& r = Registry();
    std::lock_guard<std::mutex> lock(r.Lock);
    r.Filters[AName] = TqvFilterInfo{ACreate, ARecode};
    if (!AAbbreviation.empty())
        r.Filters[AAbbreviation] = TqvFilterInfo{ACreate, ARecode};
}

bool TqvPDFilterManager::FindFilter(const AnsiString& AName, TqvFilterInfo& AInfo)
{
    TqvFilterRegistry& r = Registry();
    std::lock_guard<std::mutex> lock(r.Lock);
    auto it = r.Filters.find(AName);
    if (it == r.Filters.end() || !it->second.Create)
        return false;
    AInfo = it->second;
    return true;
}

void TqvPDFilterManager::RegisterEncoder(const AnsiString& AName, TqvFilterEncoder AEncoder)
{
    TqvFilterRegistry& r = Registry();
    std::lock_guard<std::mutex> lock(r.Lock);
    r.Encoders[AName] = AEncoder;
}

TqvFilterEncoder TqvPDFilterManager::FindEncoder(const AnsiString& AName)
{
    TqvFilterRegistry& r = Registry();
    std::lock_guard<std::mutex> lock(r.Lock);
    auto it = r.Encoders.find(AName);
    return it == r.Encoders.end() ? nullptr : it->second;
}

TqvDecryptFactory TqvPDFilterManager::RegisterDecrypter(TqvDecryptFactory AFactory)
{
    TqvFilterRegistry& r = Registry();
    std::lock_guard<std::mutex> lock(r.Lock);
    std::swap(r.Decrypter, AFactory);
    return AFactory;
}

TqvStream* TqvPDFilterManager::MakeDecryptStream(TqvStream* ASource, TqvPDObjectDoc* ADoc, uint32_t AObjNum,
                                                 uint32_t AGenNum, TqvCryptTarget ATarget)
{
    TqvDecryptFactory factory;
    {
        TqvFilterRegistry& r = Registry();
        std::lock_guard<std::mutex> lock(r.Lock);
        factory = r.Decrypter;
    }
    if (!factory || !ASource || !ADoc)
        return nullptr;
    return factory(ASource, ADoc, AObjNum, AGenNum, ATarget);
}

int64_t TqvPDFilterManager::IntParam(TqvPDBaseObject* AParms, const AnsiString& AKey, int64_t ADefault)
{
    if (!AParms || !AParms->IsDict())
        return ADefault;
    TqvPDBaseObject* value = static_cast<TqvPDDictionary*>(AParms)->LookUp(AKey);
    return value && value->IsInteger() ? static_cast<TqvPDInteger*>(value)->GetValue() : ADefault;
}

bool TqvPDFilterManager::BoolParam(TqvPDBaseObject* AParms, const AnsiString& AKey, bool ADefault)
{
    if (!AParms || !AParms->IsDict())
        return ADefault;
    TqvPDBaseObject* value = static_cast<TqvPDDictionary*>(AParms)->LookUp(AKey);
    return value && value->IsBoolean() ? static_cast<TqvPDBoolean*>(value)->GetValue() : ADefault;
}

TqvStream* TqvPDFilterManager::JBIG2Globals(TqvPDBaseObject* AParms)
{
    if (!AParms || !AParms->IsDict())
        return nullptr;
    TqvPDBaseObject* globals = static_cast<TqvPDDictionary*>(AParms)->LookUp("JBIG2Globals");
    return globals && globals->IsStream() ? static_cast<TqvPDStream*>(globals)->GetStream() : nullptr;
}

TqvStream* TqvPDFilterManager::CreateFilterStream(const AnsiString& AFilterName, TqvPDBaseObject* ADecodeParms,
                                                  TqvPDBaseObject* ADict, TqvStream* AStream)
{
    TqvFilterInfo info;
    if (FindFilter(AFilterName, info)) {
        if (TqvStream* stream = info.Create(AStream, ADecodeParms, ADict))
            return stream;
    }
    return new TqvEOFStream(AStream);
}

bool TqvPDFilterManager::GetFilterNames(TqvPDBaseObject* ADict, std::vector<AnsiString>& ANames)
{
    ANames.clear();
    if (!ADict || !ADict->IsDict())
        return true;
    TqvPDBaseObject* filter = LookUpEither(static_cast<TqvPDDictionary*>(ADict), "Filter", "F");
    if (!filter)
        return true;
    if (filter->IsName()) {
        ANames.push_back(static_cast<TqvPDName*>(filter)->GetValue());
        return true;
    }
    if (!filter->IsArray())
        return false;
    auto* array = static_cast<TqvPDArray*>(filter);
    for (int i = 0; i < array->GetLength(); ++i) {
        TqvPDBaseObject* element = array->Get(i);
        if (!element || !element->IsName())
            return false;
        ANames.push_back(static_cast<TqvPDName*>(element)->GetValue());
    }
    return true;
}

std::unique_ptr<TqvPDStream> TqvPDFilterManager::GetFilter(std::unique_ptr<TqvPDBaseObject> ADict,
                                                           TqvStream* AStream)
{
    if (!ADict) {
        ReleaseStream(AStream);
        throw PDBaseExceptions::ExInvalidObject();
    }
    if (!AStream)
        throw PDBaseExceptions::ExInvalidStream();
    if (!ADict->IsDict())
        return std::make_unique<TqvPDStream>(AStream, std::move(ADict));

    auto* dict = static_cast<TqvPDDictionary*>(ADict.get());
    TqvPDBaseObject* filter = LookUpEither(dict, "Filter", "F");
    TqvPDBaseObject* parms = LookUpEither(dict, "DecodeParms", "DP");

    // Parameters without filters are ignored: the data is delivered as it is.
    if (!filter)
        return std::make_unique<TqvPDStream>(AStream, std::move(ADict));

    if (filter->IsName()) {
        TqvStream* top = CreateFilterStream(static_cast<TqvPDName*>(filter)->GetValue(), parms, dict, AStream);
        return std::make_unique<TqvPDStream>(top, std::move(ADict));
    }

    if (filter->IsArray()) {
        auto* names = static_cast<TqvPDArray*>(filter);
        auto* parmList = parms && parms->IsArray() ? static_cast<TqvPDArray*>(parms) : nullptr;
        TqvStream* current = AStream;
        for (int i = 0; i < names->GetLength(); ++i) {
            TqvPDBaseObject* name = names->Get(i);
            if (!name || !name->IsName() || i >= kMaxFilters) {
                current = new TqvEOFStream(current);
                break;
            }
            // Each filter takes the parameters at its own index.
            TqvPDBaseObject* own = parmList ? parmList->Get(i) : nullptr;
            current = CreateFilterStream(static_cast<TqvPDName*>(name)->GetValue(), own, dict, current);
        }
        return std::make_unique<TqvPDStream>(current, std::move(ADict));
    }

    // The data lives in an external file (/F is a file reference).
    ReleaseStream(AStream);
    return nullptr;
}

} // namespace qv
