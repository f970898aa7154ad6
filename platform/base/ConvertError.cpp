#include "platform/base/ConvertError.h"

namespace qv {

EConvertError EConvertError::InvalidFloat(const std::string& Text)
{
    return EConvertError("'" + Text + "' is not a valid floating point value");
}

EConvertError EConvertError::InvalidInteger(const std::string& Text)
{
    return EConvertError("'" + Text + "' is not a valid integer value");
}

} // namespace qv
