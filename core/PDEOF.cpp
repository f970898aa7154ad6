#include "core/PDEOF.h"

namespace qv {

std::unique_ptr<TqvPDBaseObject> TqvPDEOF::Clone()
{
    return std::make_unique<TqvPDEOF>();
}

} // namespace qv
