// A custom property put into a fuzzed XMP packet: the packet is refused as a whole or the result
// is well-formed XML again, holding the property with its value escaped.
#include <cstddef>
#include <cstdint>
#include <string>

#include "components/qvExPDFDoc.h"
#include "platform/base/XmlNodes.h"

using namespace qv;

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* Data, size_t Size)
{
    const std::string packet(reinterpret_cast<const char*>(Data), Size);
    AnsiString out;
    try {
        out = XMPWithProperty(packet, kCustomInfoSchemas[2], "Rights", "a<b&\"c\"]]>");
    } catch (const EXMLLoadError&) {
        return 0;
    }
    TXmlDocument again;
    if (!again.LoadPacket(Bytes(out.begin(), out.end())))
        __builtin_trap();
    if (out.find("a&lt;b&amp;") == std::string::npos)
        __builtin_trap();
    return 0;
}
