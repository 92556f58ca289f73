/*
 * Decodes a point from three byte draws: the first picks its kind, the other two its grid
 * coordinates or how it derives from earlier points.
 */
#include "FuzzInput.h"

#include <cmath>

namespace talvex_fuzz {

Point FuzzInput::tiedPoint(const std::vector<Point>& earlier) {
  const unsigned int kind = below(5);
  // With no earlier points, kinds 2 and 3 fall through to the plain grid.
  if (!earlier.empty() && kind == 2) {
    const Point a = earlier[below(static_cast<unsigned int>(earlier.size()))];
    const Point b = earlier[below(static_cast<unsigned int>(earlier.size()))];
    return {(a.x + b.x) / 2.0f, (a.y + b.y) / 2.0f};
  }
  if (!earlier.empty() && kind == 3) {
    Point p = earlier[below(static_cast<unsigned int>(earlier.size()))];
    const unsigned int direction = below(4);
    float& coordinate = direction < 2 ? p.x : p.y;
    // Direction 3, for example, moves y up by one float.
    coordinate = std::nextafter(coordinate, direction % 2 ? INFINITY : -INFINITY);
    return p;
  }
  const float x = static_cast<float>(below(8));
  const float y = static_cast<float>(below(8));
  if (kind == 1)
    return {x / 2.0f, y / 2.0f};
  // Floats near 1e7 are 1 apart, so these integers stay exact.
  if (kind == 4)
    return {1.0e7f + x, 1.0e7f - y};
  return {x, y};
}

} // namespace talvex_fuzz
