#include "authoring/PDMarkUpAnnot.h"
