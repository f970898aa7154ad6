// Runs the input as a page's content through the interpreter and a recording device, then once
// more as nested content on a caller's state. Saves must balance and the caller's state must
// be current again afterwards, whatever the bytes.
#include <cstddef>
#include <cstdint>
#include <exception>
#include <string>

#include "core/PDRect.h"
#include "graphics/PDContentStream.h"
#include "graphics/PDState.h"
#include "tests/support/ContentSupport.h"

using namespace qv;

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* Data, size_t Size)
{
    const std::string content(reinterpret_cast<const char*>(Data), Size);
    const TqvPDRect box(0, 792, 612, 0);
    {
        auto stream = qvtest::MemoryContent(content);
        TqvPDContentStream cs(nullptr, nullptr, stream.get());
        qvtest::TRecordingDevice dev;
        dev.Counting = true;
        cs.Display(&dev, 72, 72, 1, 0, box, box);
        if (cs.GetState()->HasSaves())
            __builtin_trap();
    }
    {
        auto stream = qvtest::MemoryContent(content);
        TqvPDState caller(72, 72, 0, &box);
        TqvPDContentStream cs(nullptr, nullptr, stream.get());
        cs.SetIsNestedCall(true);
        qvtest::TRecordingDevice dev;
        dev.Counting = true;
        try {
            cs.DispalyObject(&dev, &caller, nullptr);
        } catch (const std::exception&) {
        }
        if (cs.GetState() != &caller || caller.HasSaves())
            __builtin_trap();
    }
    return 0;
}
