#include "core/PDTypes.h"
