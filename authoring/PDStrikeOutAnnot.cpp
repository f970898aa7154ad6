#include "authoring/PDStrikeOutAnnot.h"
