// A PostScript XObject: kept so that Do can tell it apart, never drawn.
#pragma once

#include "graphics/PDXObject.h"

namespace qv {

class TqvPDPostScript : public TqvPDXObject {
public:
    // Keeps none of its arguments.
    TqvPDPostScript(TqvPDElementDoc* AParentDoc, TqvPDElement* AResource, TqvPDBaseObject* ABaseObject);
};

} // namespace qv
