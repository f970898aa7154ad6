#include "core/PDElement.h"
