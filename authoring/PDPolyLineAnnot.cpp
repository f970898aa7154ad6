#include "authoring/PDPolyLineAnnot.h"
