// Generated drawings for benchmarks and tests.
#ifndef TALVEX_DRAWINGS_H
#define TALVEX_DRAWINGS_H

#include <tulip/Graph.h>

namespace talvex_drawings {} // namespace talvex_drawings

#endif
