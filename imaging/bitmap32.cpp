#include "imaging/bitmap32.h"
