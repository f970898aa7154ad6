#include "authoring/PDUnderlineAnnot.h"
