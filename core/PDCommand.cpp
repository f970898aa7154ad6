#include "core/PDCommand.h"

namespace qv {

std::unique_ptr<TqvPDBaseObject> TqvPDCommand::Clone()
{
    return std::make_unique<TqvPDCommand>(FValue);
}

} // namespace qv
