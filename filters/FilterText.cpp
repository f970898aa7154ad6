#include "filters/FilterText.h"

#include "core/StreamExceptions.h"
#include "core/Utils/qvMethods.h"

namespace qv {

int GetNonWhiteChar(TqvStream* Stream)
{
    if (!Stream)
        throw StreamExceptions::ExInvalidStream();
    int c;
    do
        c = Stream->GetChar();
    while (IsWhiteSpaceChar(c));
    return c;
}

} // namespace qv
