// The document's store of objects by object number: objects fetched from the file once the
// catalog is known and every object created in memory. The store owns them.
#pragma once

#include <cstdint>
#include <memory>
#include <unordered_map>
#include <vector>

#include "core/PDBaseObject.h"

namespace qv {

class TqvPDBaseDoc;

class TqvPDCollection : public TqvObject {
public:
    // Numbers beyond twice the objects held plus this slack are kept apart from the flat
    // part, so that one object with a huge number does not allocate a slot for every number
    // below it.
    static constexpr uint64_t kDenseSlack = 65536;

    // Capacity from the size of the parent's reading table (bounded like the flat part).
    explicit TqvPDCollection(TqvPDBaseDoc* ParentDoc);
    ~TqvPDCollection() override;

    // Stores Value in the slot of its object number and answers the object that was there
    // (nullptr when none): it is no longer the collection's. No object raises ExInvalidObject.
    std::unique_ptr<TqvPDBaseObject> Add(std::unique_ptr<TqvPDBaseObject> Value);
    // The object in that slot (still owned by the collection), or nullptr.
    TqvPDBaseObject* GetObject(uint32_t ObjectNumber) const;
    // Takes the object out of its slot.
    std::unique_ptr<TqvPDBaseObject> Remove(uint32_t ObjectNumber);
    // Slots of the flat part; grows by a quarter (at least one) until a number fits.
    uint64_t GetCapacity() const { return FVector.size(); }
    uint64_t GetCount() const { return FCount; }

private:
    std::vector<std::unique_ptr<TqvPDBaseObject>> FVector;
    std::unordered_map<uint32_t, std::unique_ptr<TqvPDBaseObject>> FFar;
    uint64_t FCount = 0;
    TqvPDBaseDoc* FParentDoc;
};

} // namespace qv
