#include "graphics/PDIdentityFunction.h"

namespace qv {

TqvPDIdentityFunction::TqvPDIdentityFunction()
{
    FM = FN = kMaxFunctionArgs;
    for (auto& d : FDomain) {
        d[0] = 0;
        d[1] = 1;
    }
}

} // namespace qv
