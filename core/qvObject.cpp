#include "core/qvObject.h"
