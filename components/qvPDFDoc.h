// The document component placed on forms.
#pragma once

#include "components/qvExProPDFDoc.h"

namespace qv {

class TqvPDFDocument : public TqvExProPDFDocument {};

} // namespace qv
