// Exceptions of the pull streams, filters and the security primitives.
#pragma once

#include "core/PDModelException.h"

namespace qv::StreamExceptions {
QV_DECLARE_EXCEPTION(ExInvalidStream, EDolvrin, "Invalid Stream");
QV_DECLARE_EXCEPTION(ExOutofMemory, EDolvrin, "Out of Memory");
QV_DECLARE_EXCEPTION(ExInvalidBuffer, EDolvrin, "Invalid Buffer");
QV_DECLARE_EXCEPTION(ExInvalidKeyLen, EDolvrin, "RC4: Invalid key length");
QV_DECLARE_EXCEPTION(ExCompressionError, EDolvrin, "Compression error ");
} // namespace qv::StreamExceptions
