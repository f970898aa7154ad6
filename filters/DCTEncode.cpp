#include "filters/DCTEncode.h"
