// Input of the text filters (ASCIIHex, ASCII85): white space between their characters is skipped.
#pragma once

#include "core/Stream.h"

namespace qv {

// The next byte of Stream that is not white space, or -1 at its end. A missing stream raises
// StreamExceptions::ExInvalidStream.
int GetNonWhiteChar(TqvStream* Stream);

} // namespace qv
