// The run time's conversion error: raised when text is not a valid number.
#pragma once

#include <stdexcept>
#include <string>

namespace qv {

class EConvertError : public std::runtime_error {
public:
    explicit EConvertError(const std::string& Message) : std::runtime_error(Message) {}
    // "'<text>' is not a valid floating point value"
    static EConvertError InvalidFloat(const std::string& Text);
    // "'<text>' is not a valid integer value"
    static EConvertError InvalidInteger(const std::string& Text);
};

} // namespace qv
