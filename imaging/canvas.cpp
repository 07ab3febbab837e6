#include "imaging/canvas.h"
