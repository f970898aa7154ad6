#include "authoring/PDTextAnnot.h"
