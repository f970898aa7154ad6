#include "authoring/PDHighlightAnnot.h"
