#include "platform/base/GraphicsTypes.h"
