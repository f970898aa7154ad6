// XFA packets from the input: the first byte picks names and values, the rest splits into a
// datasets and a template packet at the first NUL. Loads both and runs every node operation.
#include <cstddef>
#include <cstdint>
#include <string>

#include "authoring/PDXFADocument.h"

using namespace qv;

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* Data, size_t Size)
{
    if (Size < 1)
        return 0;
    const uint8_t pick = Data[0];
    const uint8_t* rest = Data + 1;
    const size_t restSize = Size - 1;
    size_t split = 0;
    while (split < restSize && rest[split] != 0)
        ++split;
    const Bytes datasets(rest, rest + split);
    const Bytes templ(split < restSize ? rest + split + 1 : rest + restSize, rest + restSize);
    static const char* const kNames[] = {"a", "field", "exclGroup", "A", "B", "name", "x", "subform"};
    const std::string n1 = kNames[pick % 8], n2 = kNames[(pick >> 3) % 8];
    TqvPDXFADocument xfa(nullptr, nullptr, datasets, templ);
    TXmlNode data = xfa.GetDataRootNode(), tmpl = xfa.GetTempRootNode();
    xfa.GetNodeValue(data, n1);
    xfa.GetNodeValue(tmpl, n2);
    xfa.SetNodeValue(data, n1, "v");
    xfa.UpdateNodeAt(data, n2, "New", "5");
    xfa.SetNodeName(tmpl, n1, n2);
    xfa.SetAttributes(tmpl, "name", n2, n1);
    if (pick & 64)
        xfa.DeleteNodeInDataSets(data, n1);
    if (pick & 128)
        xfa.DeleteNodeInTemplate(tmpl, n2);
    data.Serialize();
    tmpl.Serialize();
    xfa.Update();
    return 0;
}
