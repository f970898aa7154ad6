// Root class of nearly every toolkit class.
#pragma once

namespace qv {

class TqvObject {
public:
    TqvObject() = default;
    virtual ~TqvObject() = default;
    TqvObject(const TqvObject&) = delete;
    TqvObject& operator=(const TqvObject&) = delete;
};

} // namespace qv
