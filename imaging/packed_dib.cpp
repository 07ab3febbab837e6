#include "imaging/dib_graphic.h"
