#include "RoundingCells.h"

#include <algorithm>
#include <cmath>
#include <limits>
#include <utility>

namespace planarisation {

namespace {

int signOf(double value) {
  return (value > 0.0) - (value < 0.0);
}

bool lexLess(Point a, Point b) {
  return a.x < b.x || (a.x == b.x && a.y < b.y);
}

// The ends of a segment in lexicographic order.
std::pair<Point, Point> sortedEnds(Point a, Point b) {
  return lexLess(b, a) ? std::make_pair(b, a) : std::make_pair(a, b);
}

// The midpoints between a float and its neighbours; beyond the largest float the cell is as wide
// as on its other side.
std::pair<double, double> cellSides(float centre) {
  constexpr float infinity = std::numeric_limits<float>::infinity();
  const double below = std::nextafter(centre, -infinity);
  const double above = std::nextafter(centre, infinity);
  double lo = (below + centre) / 2.0, hi = (centre + above) / 2.0;
  if (std::isinf(lo))
    lo = centre - (hi - centre);
  if (std::isinf(hi))
    hi = centre + (centre - lo);
  return {lo, hi};
}

// The float whose cell holds value.
float cellCentre(long double value) {
  float centre = static_cast<float>(value);
  const auto [lo, hi] = cellSides(centre);
  constexpr float infinity = std::numeric_limits<float>::infinity();
  if (value < lo)
    centre = std::nextafter(centre, -infinity);
  else if (value >= hi)
    centre = std::nextafter(centre, infinity);
  return centre;
}

float clampToRange(float value, float end1, float end2) {
  return std::clamp(value, std::min(end1, end2), std::max(end1, end2));
}

bool inCell(Point p, const Cell& cell) {
  return p.x >= cell.lo[0] && p.x < cell.hi[0] && p.y >= cell.lo[1] && p.y < cell.hi[1];
}

// Side of line ab on which a corner of a cell lies when the cell's upper sides are pulled in by
// infinitesimals (x by e, y by e^2), so that a half-open cell is met exactly when this closed,
// shrunken box is: never 0 for a corner on an upper side.
int cornerSide(Point a, Point b, double x, double y, bool xPulled, bool yPulled) {
  const int side = exact::orientationOf(a.x, a.y, b.x, b.y, x, y);
  if (side != 0)
    return side;
  // The orientation grows by e (b.y - a.y) when x is pulled in and by -e^2 (b.x - a.x) when y is.
  const int xTerm = signOf(double(b.y) - a.y);
  const int yTerm = -signOf(double(b.x) - a.x);
  if (xPulled && xTerm != 0)
    return xTerm;
  if (yPulled && yTerm != 0)
    return yTerm;
  return 0;
}

} // namespace

Cell cellOf(Point centre) {
  const auto [xLo, xHi] = cellSides(centre.x);
  const auto [yLo, yHi] = cellSides(centre.y);
  return Cell{{xLo, yLo}, {xHi, yHi}};
}

Point crossingCell(Point a, Point b, Point c, Point d) {
  auto first = sortedEnds(a, b);
  auto second = sortedEnds(c, d);
  if (lexLess(second.first, first.first) ||
      (second.first == first.first && lexLess(second.second, first.second)))
    std::swap(first, second);
  const Point p = first.first, q = first.second, r = second.first, s = second.second;
  // Signed areas of (r, s, p) and (r, s, q): p + t (q - p) is on the line rs for
  // t = dp / (dp - dq).
  const long double sx = (long double)s.x - r.x, sy = (long double)s.y - r.y;
  const long double dp = sx * ((long double)p.y - r.y) - sy * ((long double)p.x - r.x);
  const long double dq = sx * ((long double)q.y - r.y) - sy * ((long double)q.x - r.x);
  long double t = dp / (dp - dq);
  if (!(t >= 0.0L))
    t = 0.0L;
  else if (t > 1.0L)
    t = 1.0L;
  Point x{cellCentre(p.x + t * ((long double)q.x - p.x)),
          cellCentre(p.y + t * ((long double)q.y - p.y))};
  x.x = clampToRange(clampToRange(x.x, p.x, q.x), r.x, s.x);
  x.y = clampToRange(clampToRange(x.y, p.y, q.y), r.y, s.y);
  return x;
}

bool meetsCell(Point a, Point b, const Cell& cell) {
  // The segment's bounding box must meet the cell.
  if (std::max(a.x, b.x) < cell.lo[0] || std::min(a.x, b.x) >= cell.hi[0] ||
      std::max(a.y, b.y) < cell.lo[1] || std::min(a.y, b.y) >= cell.hi[1])
    return false;
  if (inCell(a, cell) || inCell(b, cell))
    return true;
  // Then the segment meets the cell unless its line leaves all four corners on one side.
  const int sides[4] = {cornerSide(a, b, cell.lo[0], cell.lo[1], false, false),
                        cornerSide(a, b, cell.hi[0], cell.lo[1], true, false),
                        cornerSide(a, b, cell.lo[0], cell.hi[1], false, true),
                        cornerSide(a, b, cell.hi[0], cell.hi[1], true, true)};
  const bool allLeft = std::all_of(sides, sides + 4, [](int s) { return s > 0; });
  const bool allRight = std::all_of(sides, sides + 4, [](int s) { return s < 0; });
  return !allLeft && !allRight;
}

} // namespace planarisation
