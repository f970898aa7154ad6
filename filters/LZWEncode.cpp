#include "filters/LZWEncode.h"
