#include "authoring/PDSquareAnnot.h"
