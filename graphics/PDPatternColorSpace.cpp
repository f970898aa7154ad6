#include "graphics/PDPatternColorSpace.h"
