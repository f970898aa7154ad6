// Object graphs made from fuzz input, for the fuzz targets of the document structure: values
// drawn from a small vocabulary of keys, names and texts, with references among a fixed number of
// objects (dangling, shared and cyclic ones included). Header-only: fuzz targets link the library
// alone.
#pragma once

#include <cstddef>
#include <cstdint>
#include <memory>

#include "core/PDArray.h"
#include "core/PDDictionary.h"
#include "core/PDIndirectRef.h"
#include "core/PDInteger.h"
#include "core/PDName.h"
#include "core/PDReal.h"
#include "core/PDString.h"

namespace qvtest {

// The input read one byte at a time; 0 once it is used up.
struct TFuzzInput {
    const uint8_t* p;
    size_t n;
    uint8_t Byte() { return n ? (--n, *p++) : 0; }
};

struct TFuzzVocabulary {
    const char* const* Keys;
    size_t KeyCount;
    const char* const* Names;
    size_t NameCount;
    const char* const* Texts;
    size_t TextCount;
    // References point at 0 .. Objects + 3.
    uint32_t Objects;
    // Strings are hex strings when the next byte is odd (which takes a byte more).
    bool HexStrings;
};

inline std::unique_ptr<qv::TqvPDBaseObject> FuzzValue(TFuzzInput& In, qv::TqvPDObjectDoc* Doc,
                                                      const TFuzzVocabulary& V, int Depth)
{
    using namespace qv;
    const uint8_t kind = In.Byte() % (Depth > 3 ? 6 : 9);
    switch (kind) {
    case 0:
    case 1:
        return std::make_unique<TqvPDIndirectRef>(TqvObjNum(In.Byte() % (V.Objects + 4)), TqvGenNum(0));
    case 2: return std::make_unique<TqvPDInteger>(static_cast<int8_t>(In.Byte()) * 45);
    case 3: return std::make_unique<TqvPDReal>(static_cast<int8_t>(In.Byte()) * 1.5);
    case 4: return std::make_unique<TqvPDName>(V.Names[In.Byte() % V.NameCount]);
    case 5: {
        const char* text = V.Texts[In.Byte() % V.TextCount];
        return std::make_unique<TqvPDString>(text, V.HexStrings && (In.Byte() & 1));
    }
    case 6:
    case 7: {
        auto a = std::make_unique<TqvPDArray>(Doc);
        for (int k = In.Byte() % 6; k > 0; --k)
            a->Add(FuzzValue(In, Doc, V, Depth + 1));
        return a;
    }
    default: {
        auto d = std::make_unique<TqvPDDictionary>(Doc);
        for (int k = In.Byte() % 5; k > 0; --k)
            d->Add(V.Keys[In.Byte() % V.KeyCount], FuzzValue(In, Doc, V, Depth + 1));
        return d;
    }
    }
}

} // namespace qvtest
