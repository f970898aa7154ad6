#include "components/qvPDFClasses.h"
