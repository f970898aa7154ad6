#include "authoring/PDLinkAnnot.h"
