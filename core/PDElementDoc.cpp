#include "core/PDElementDoc.h"
