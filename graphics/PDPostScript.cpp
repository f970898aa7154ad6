#include "graphics/PDPostScript.h"

namespace qv {

TqvPDPostScript::TqvPDPostScript(TqvPDElementDoc*, TqvPDElement*, TqvPDBaseObject*)
{
    FSubType = xtPostScript;
}

} // namespace qv
