#include "authoring/PDCaretAnnot.h"
