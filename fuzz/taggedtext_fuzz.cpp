// The tagged-text scanner over fuzzed markup (the input as UTF-8): it always ends, hands over
// only non-empty runs whose text comes from the input, and raises nothing but the conversion
// error of a bad SIZE.
#include <cstddef>
#include <cstdint>
#include <string>

#include "components/qvExPDFDoc.h"
#include "platform/base/AnsiCodePage.h"
#include "platform/base/ConvertError.h"

using namespace qv;

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* Data, size_t Size)
{
    const WideString markup = Utf8ToWide(std::string(reinterpret_cast<const char*>(Data), Size));
    size_t total = 0;
    try {
        ScanTaggedText(markup, [&](const WideString& Run, const PlatformFont& Font) {
            if (Run.empty() || Font.Name.size() > markup.size() * 3 + 5)
                __builtin_trap();
            total += Run.size();
        });
    } catch (const EConvertError&) {
    }
    // Runs never hold more than the input.
    if (total > markup.size())
        __builtin_trap();
    return 0;
}
