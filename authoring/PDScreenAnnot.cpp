#include "authoring/PDScreenAnnot.h"
