#include "authoring/PDCircleAnnot.h"
