#include "core/PDError.h"

namespace qv {

std::unique_ptr<TqvPDBaseObject> TqvPDError::Clone()
{
    return std::make_unique<TqvPDError>(FBadToken);
}

} // namespace qv
