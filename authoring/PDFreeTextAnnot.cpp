#include "authoring/PDFreeTextAnnot.h"
