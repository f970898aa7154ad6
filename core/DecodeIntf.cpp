#include "core/DecodeIntf.h"
