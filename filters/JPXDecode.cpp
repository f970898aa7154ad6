#include "filters/JPXDecode.h"

#include "core/StreamExceptions.h"

namespace qv {

int TqvJPXDecode::LookChar()
{
    if (!FStream)
        throw StreamExceptions::ExInvalidStream();
    return FStream->LookChar();
}

int TqvJPXDecode::GetChar()
{
    if (!FStream)
        throw StreamExceptions::ExInvalidStream();
    return FStream->GetChar();
}

// Rewinding the source lets the data be read again, e.g. when a document is saved.
void TqvJPXDecode::Reset()
{
    if (!FStream)
        throw StreamExceptions::ExInvalidStream();
    FStream->Reset();
}

} // namespace qv
