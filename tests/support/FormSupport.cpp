#include "support/FormSupport.h"

#include "support/TestSupport.h"

namespace qvtest {

bool QpdfAcroForm(const std::string& Path, JsonValue& Form)
{
    std::string json;
    RunCommand("qpdf --json --json-key=acroform '" + Path + "' 2>/dev/null", &json);
    try {
        Form = ParseJson(json)["acroform"];
    } catch (const std::exception&) {
        return false;
    }
    return true;
}

} // namespace qvtest
