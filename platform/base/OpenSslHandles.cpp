#include "platform/base/OpenSslHandles.h"
