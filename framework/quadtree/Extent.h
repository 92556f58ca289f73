// The rectangle of an element as the spatial structures store it: corners in single precision,
// taken in order whatever order the rectangle gives them, so that queries compare four floats.
#ifndef TALVEX_EXTENT_H
#define TALVEX_EXTENT_H

#include <tulip/Rectangle.h>

#include <algorithm>
#include <cmath>

namespace talvex {

struct Extent {
  float minX, minY, maxX, maxY;
  bool isDefined() const {
    return !std::isnan(minX) && !std::isnan(minY) && !std::isnan(maxX) && !std::isnan(maxY);
  }
  bool isFinite() const {
    return std::isfinite(minX) && std::isfinite(minY) && std::isfinite(maxX) && std::isfinite(maxY);
  }
  bool meets(const Extent& o) const {
    return minX <= o.maxX && o.minX <= maxX && minY <= o.maxY && o.minY <= maxY;
  }
  // A rectangle with an undefined coordinate meets nothing, and one reduced to a point is not
  // worth storing: neither is stored.
  bool worthStoring() const { return isDefined() && (minX != maxX || minY != maxY); }
};

inline Extent extentOf(const tlp::Rectangle<float, double>& b) {
  return Extent{std::min(b[0][0], b[1][0]), std::min(b[0][1], b[1][1]), std::max(b[0][0], b[1][0]),
                std::max(b[0][1], b[1][1])};
}

} // namespace talvex

#endif
