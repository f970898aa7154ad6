#include "authoring/PDInkAnnot.h"
