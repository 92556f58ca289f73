// Placeholder bodies until the unit is written.
#include "libDebug.h"
