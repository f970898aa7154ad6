// Exceptions of the object model and the writer.
#pragma once

#include "core/PDModelException.h"

namespace qv::PDBaseExceptions {
QV_DECLARE_EXCEPTION(ExInvalidStream, EDolvrin, "Invalid Stream");
QV_DECLARE_EXCEPTION(ExInvalidObject, EDolvrin, "Invalid Object");
QV_DECLARE_EXCEPTION(ExOutOfMemory, EDolvrin, "Out of memory");
QV_DECLARE_EXCEPTION(ExInvalidFileName, EDolvrin, "Invalid file name");
QV_DECLARE_EXCEPTION(ExFileCreateError, EDolvrin, "File create error: ");
} // namespace qv::PDBaseExceptions
