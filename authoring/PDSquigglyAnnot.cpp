#include "authoring/PDSquigglyAnnot.h"
