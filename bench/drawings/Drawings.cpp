#include "Drawings.h"
