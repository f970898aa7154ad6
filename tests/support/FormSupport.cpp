#include "support/FormSupport.h"

#include <gtest/gtest.h>

#include "core/PDCatalog.h"
#include "core/PDDictionary.h"
#include "core/PDDocument.h"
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

void CopyWithoutNeedAppearances(const std::string& From, const std::string& To)
{
    qv::TqvPDDocument doc;
    doc.LoadDocument(From);
    auto* form = dynamic_cast<qv::TqvPDDictionary*>(doc.GetCatalog()->GetAcroFormField());
    ASSERT_NE(form, nullptr);
    form->Remove("NeedAppearances");
    form->SetIsChanged(true);
    qv::TqvPDSaveFlags flags;
    flags.Full = true;
    doc.SaveDocument(To, flags);
}

} // namespace qvtest
