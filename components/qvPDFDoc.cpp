#include "components/qvPDFDoc.h"
