// Loads a whole file from the input, as a document would be opened (cross-reference sections,
// repair, encryption dictionary, catalog), then resolves every object the table lists and reads
// a bounded part of every stream.
#include <cstddef>
#include <cstdint>
#include <exception>

#include "core/PDBaseDoc.h"
#include "core/PDStream.h"
#include "core/PDXRef.h"

using namespace qv;

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* Data, size_t Size)
{
    TMemoryStream file(Bytes(Data, Data + Size));
    TqvPDBaseDoc doc;
    try {
        doc.LoadDocument(&file, "");
    } catch (const std::exception&) {
        return 0;
    }
    try {
        doc.GetDocRoot();
    } catch (const std::exception&) {
    }
    try {
        doc.GetDocInfo();
    } catch (const std::exception&) {
    }
    for (uint32_t n : doc.GetXRef()->GetObjectNumbers()) {
        try {
            TqvPDBaseObject* obj = doc.GetObject(n);
            if (obj && obj->IsStream())
                static_cast<TqvPDStream*>(obj)->ReadAll(1 << 16);
        } catch (const std::exception&) {
        }
    }
    return 0;
}
