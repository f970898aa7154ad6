#include "viewer/qvViewerTypes.h"
