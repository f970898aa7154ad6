#include "core/PDObjNumberMapping.h"
