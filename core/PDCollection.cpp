#include "core/PDCollection.h"

#include <algorithm>

#include "core/PDBaseDoc.h"
#include "core/PDBaseExceptions.h"
#include "core/PDReader.h"
#include "core/PDXRef.h"

namespace qv {

TqvPDCollection::TqvPDCollection(TqvPDBaseDoc* ParentDoc) : FParentDoc(ParentDoc)
{
    uint64_t capacity = 0;
    if (ParentDoc && ParentDoc->GetReader() && ParentDoc->GetReader()->GetXRef())
        capacity = ParentDoc->GetReader()->GetXRef()->GetSize();
    FVector.resize(std::min(capacity, kDenseSlack));
}

TqvPDCollection::~TqvPDCollection()
{
    // Objects may refer to each other's lists; each is freed on its own.
    for (auto& slot : FVector)
        slot.reset();
    FFar.clear();
}

std::unique_ptr<TqvPDBaseObject> TqvPDCollection::Add(std::unique_ptr<TqvPDBaseObject> Value)
{
    if (!Value)
        throw PDBaseExceptions::ExInvalidObject();
    const uint32_t number = Value->GetObjNumber();
    std::unique_ptr<TqvPDBaseObject> previous;
    if (number >= FVector.size() && number < 2 * FCount + kDenseSlack) {
        uint64_t capacity = FVector.size();
        while (number >= capacity)
            capacity += std::max<uint64_t>(capacity / 4, 1);
        FVector.resize(capacity);
        // Objects kept apart that the flat part now covers move into it.
        for (auto it = FFar.begin(); it != FFar.end();) {
            if (it->first < FVector.size()) {
                FVector[it->first] = std::move(it->second);
                it = FFar.erase(it);
            } else {
                ++it;
            }
        }
    }
    if (number < FVector.size()) {
        previous = std::move(FVector[number]);
        FVector[number] = std::move(Value);
    } else {
        auto& slot = FFar[number];
        previous = std::move(slot);
        slot = std::move(Value);
    }
    if (!previous)
        ++FCount;
    return previous;
}

TqvPDBaseObject* TqvPDCollection::GetObject(uint32_t ObjectNumber) const
{
    if (ObjectNumber < FVector.size())
        return FVector[ObjectNumber].get();
    auto it = FFar.find(ObjectNumber);
    return it == FFar.end() ? nullptr : it->second.get();
}

std::unique_ptr<TqvPDBaseObject> TqvPDCollection::Remove(uint32_t ObjectNumber)
{
    std::unique_ptr<TqvPDBaseObject> taken;
    if (ObjectNumber < FVector.size()) {
        taken = std::move(FVector[ObjectNumber]);
    } else if (auto it = FFar.find(ObjectNumber); it != FFar.end()) {
        taken = std::move(it->second);
        FFar.erase(it);
    }
    if (taken)
        --FCount;
    return taken;
}

} // namespace qv
