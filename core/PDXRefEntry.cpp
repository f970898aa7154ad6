#include "core/PDXRefEntry.h"
