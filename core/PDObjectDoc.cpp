#include "core/PDObjectDoc.h"
