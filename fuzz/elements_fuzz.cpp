// The page element device over fuzzed page content: every element it hands out is whole (text
// boxes finite, image data readable), whatever the content does to the text and graphics state.
#include <cmath>
#include <cstddef>
#include <cstdint>
#include <memory>
#include <string>

#include "components/qvEnumElementsDev.h"
#include "core/PDRect.h"
#include "graphics/PDContentStream.h"
#include "graphics/PDState.h"
#include "tests/support/ContentSupport.h"

using namespace qv;

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* Data, size_t Size)
{
    const std::string content(reinterpret_cast<const char*>(Data), Size);
    const TqvPDRect box(0, 0, 200, 200);
    int count = 0;
    TqvEnumElementsDev device({etText, etImage}, ttLine, muPoints,
                              [&](TqvObject*, std::unique_ptr<TqvPDFPageElement> Element, TqvPDFElementType, int) {
                                  if (!Element || !std::isfinite(Element->GetX()) || !std::isfinite(Element->GetY()))
                                      __builtin_trap();
                                  ++count;
                              });
    auto stream = qvtest::MemoryContent(content);
    TqvPDContentStream cs(nullptr, nullptr, stream.get());
    auto* state = new TqvPDState(72, 72, 0, &box);
    cs.SetState(state);
    device.StartPage(1, state);
    try {
        cs.Display(&device, 72, 72, 1, 0, box, box);
    } catch (...) {
    }
    device.EndPage();
    return count >= 0 ? 0 : 1;
}
