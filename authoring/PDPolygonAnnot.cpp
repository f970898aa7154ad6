#include "authoring/PDPolygonAnnot.h"
