#include "authoring/PDSoundAnnot.h"
