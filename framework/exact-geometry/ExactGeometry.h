// The exact plane predicates that every topological decision of the project rests on: the
// orientation of three points, how two segments meet, the angular order of directions around a
// point and where a point lies with respect to a polygon. They decide from single-precision
// coordinates as a layout stores them, so their answers hold for the drawing exactly as stored,
// and the planar map, the bend removal, the structure checker and "Planar Augmentation" agree on
// every tie.
//
// Ties are answered as ties: a point on a segment is neither side of it, touching segments do not
// cross, and a point on a polygon's boundary is on the boundary, neither inside nor outside. Each
// caller decides what a tie means for it, instead of inheriting whichever side rounding or the
// direction of a test ray would give.
#ifndef TALVEX_EXACT_GEOMETRY_H
#define TALVEX_EXACT_GEOMETRY_H

#include <cstddef>

namespace exact {

struct Point {
  float x;
  float y;
};

inline bool operator==(Point a, Point b) {
  return a.x == b.x && a.y == b.y;
}
inline bool operator!=(Point a, Point b) {
  return !(a == b);
}

// Orientation of (a, b, c), +1 counter-clockwise, -1 clockwise, 0 collinear, for coordinates of
// at most 26 significant bits (floats, and the midpoints between consecutive floats), so that
// every product of two is exact in double precision: a fast evaluation when its error bound
// decides (inline, as the callers' inner loops ask it), else the determinant expanded into six
// such products summed exactly. Exact whatever the magnitudes of the coordinates.
int exactOrientationOf(double ax, double ay, double bx, double by, double cx, double cy);

inline int orientationOf(double ax, double ay, double bx, double by, double cx, double cy) {
  // Relative error bound of the determinant evaluated in double precision from the coordinate
  // differences (the classic bound for a determinant of rounded differences).
  constexpr double unitRoundoff = 0x1p-53;
  constexpr double errorBound = (3.0 + 16.0 * unitRoundoff) * unitRoundoff;
  const double detLeft = (ax - cx) * (by - cy);
  const double detRight = (ay - cy) * (bx - cx);
  const double det = detLeft - detRight;
  const int sign = (det > 0.0) - (det < 0.0);
  // Products of opposite signs (or a zero one) give the sign of their difference exactly.
  if ((detLeft > 0.0 && detRight <= 0.0) || (detLeft < 0.0 && detRight >= 0.0) ||
      (detLeft == 0.0 && detRight == 0.0))
    return sign;
  const double bound =
      errorBound * ((detLeft < 0 ? -detLeft : detLeft) + (detRight < 0 ? -detRight : detRight));
  if (det > bound || -det > bound)
    return sign;
  return exactOrientationOf(ax, ay, bx, by, cx, cy);
}

// Sign of the turn a -> b -> c: +1 counter-clockwise, -1 clockwise, 0 collinear.
inline int orientation(Point a, Point b, Point c) {
  return orientationOf(a.x, a.y, b.x, b.y, c.x, c.y);
}

// ---- Segments ---------------------------------------------------------------------------

// Whether segments ab and cd cross at a single point interior to both (a touching end or a
// collinear overlap is not a proper crossing).
bool crossProperly(Point a, Point b, Point c, Point d);

// Whether v lies on segment ab without being one of its ends. Never true for a zero-length
// segment.
bool liesStrictlyInside(Point v, Point a, Point b);

// Whether v lies on the closed segment ab, its ends included.
bool liesOn(Point v, Point a, Point b);

// Whether segments ab and cd (neither of zero length) meet without crossing properly: an end of
// one lies on the other (a shared end, an end on the other's interior, a collinear overlap).
// Segments meet exactly when they cross properly or touch.
bool touch(Point a, Point b, Point c, Point d);

// ---- Directions around a point ------------------------------------------------------------

// The counter-clockwise order of the directions from origin towards p and towards q, starting
// at the positive x axis (included): -1 when p's direction comes first, +1 when q's does, 0 for
// the same direction. Neither p nor q may equal origin.
int compareDirections(Point origin, Point p, Point q);

// ---- Polygons ---------------------------------------------------------------------------

// How a side ab meets the horizontal ray from p towards positive x. A side owns the half-open
// span of heights from its lower end (included) to its upper end (excluded), so that a ray through
// a vertex counts once for the two sides there, and a horizontal side counts for none; a point on
// the closed side (ends included) is on it whatever its direction.
enum class RayHit { none, crossesUpward, crossesDownward, onSide };
RayHit rayHit(Point p, Point a, Point b);

// Where a point lies with respect to a closed polygon (its vertices in order, the last joined to
// the first; self-crossing, degenerate and walked-back sides accepted): on its boundary when it
// lies on a side, otherwise inside when a ray from it crosses the sides an odd number of times
// (even-odd rule), outside when even. The boundary is its own answer, never rounded to a side.
enum class Location { outside, onBoundary, inside };
Location locate(Point p, const Point* polygon, std::size_t count);

// Accumulates ray hits side by side into a location, for callers that visit only the sides that
// may meet the ray.
class LocationCount {
public:
  void add(RayHit hit) {
    if (hit == RayHit::onSide)
      onBoundary_ = true;
    else if (hit != RayHit::none)
      odd_ = !odd_;
  }
  Location location() const {
    return onBoundary_ ? Location::onBoundary : odd_ ? Location::inside : Location::outside;
  }

private:
  bool odd_ = false;
  bool onBoundary_ = false;
};

} // namespace exact

#endif
