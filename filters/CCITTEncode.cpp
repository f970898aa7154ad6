#include "filters/CCITTEncode.h"
