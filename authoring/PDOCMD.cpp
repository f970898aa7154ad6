#include "authoring/PDOCMD.h"
