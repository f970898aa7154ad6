#include "authoring/PDMovieAnnot.h"
