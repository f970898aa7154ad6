#include "platform/base/HeapChecks.h"
