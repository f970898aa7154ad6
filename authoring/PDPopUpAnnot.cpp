#include "authoring/PDPopUpAnnot.h"
