// Helpers for tests of forms on the corpus.
#pragma once

#include <string>

#include "support/PDObjectsSupport.h"

namespace qvtest {

// qpdf's form view of a file ("acroform" of its JSON: "fields" with names, types, values and
// objects); false when qpdf gives no JSON for it.
bool QpdfAcroForm(const std::string& Path, JsonValue& Form);

// A full copy of From without the form's /NeedAppearances, so that viewers draw the appearance
// streams the file holds instead of making their own.
void CopyWithoutNeedAppearances(const std::string& From, const std::string& To);

} // namespace qvtest
