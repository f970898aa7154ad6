#include "authoring/PDLineAnnot.h"
