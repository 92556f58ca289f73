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

// Sign of the turn a -> b -> c: +1 counter-clockwise, -1 clockwise, 0 collinear; exact.
int orientation(Point a, Point b, Point c);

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
