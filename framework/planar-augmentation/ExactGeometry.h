// Exact plane predicates on single-precision points, the rounding cells of single precision, and
// the crossing of two segments rounded to the cell that holds it. The predicates decide from the
// coordinates themselves, so their answers hold for the drawing exactly as a layout stores it.
#ifndef TALVEX_PLANAR_AUGMENTATION_EXACT_GEOMETRY_H
#define TALVEX_PLANAR_AUGMENTATION_EXACT_GEOMETRY_H

namespace planarisation {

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
// such products summed exactly.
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

// Sign of the turn a -> b -> c: +1 counter-clockwise, -1 clockwise, 0 collinear; exact.
inline int orientation(Point a, Point b, Point c) {
  return orientationOf(a.x, a.y, b.x, b.y, c.x, c.y);
}

// Whether segments ab and cd cross at a single point interior to both (a touching end or a
// collinear overlap is not a proper crossing); exact.
bool crossProperly(Point a, Point b, Point c, Point d);

// Whether v lies on segment ab without being one of its ends; exact. Never true for a zero-length
// segment.
bool liesStrictlyInside(Point v, Point a, Point b);

// The rounding cell of a float point: the half-open box lo <= coordinate < hi of the points
// nearer to it than to any other float point, its sides at the midpoints between consecutive
// floats (exact in double precision). The cells of all float points tile the plane in rows and
// columns, and every cell holds its own point.
struct Cell {
  double lo[2];
  double hi[2];
};
Cell cellOf(Point centre);

// The float point whose cell holds the crossing point of two properly crossing segments
// (computed in extended precision), kept in the intersection of their bounding boxes. The
// result depends only on the two segments as point sets, not on their order or the order of
// their ends.
Point crossingCell(Point a, Point b, Point c, Point d);

// Whether segment ab (not of zero length) meets the half-open cell; exact.
bool meetsCell(Point a, Point b, const Cell& cell);

} // namespace planarisation

#endif
