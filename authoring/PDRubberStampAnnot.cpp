#include "authoring/PDRubberStampAnnot.h"
