#include "core/EncodeIntf.h"
