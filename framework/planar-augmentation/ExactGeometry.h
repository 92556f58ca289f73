// Exact plane predicates on single-precision points, and the crossing point of two segments
// rounded to single precision. The predicates decide from the float coordinates themselves, so
// their answers hold for the drawing exactly as a layout property stores it.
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

// The crossing point of the lines of two properly crossing segments, rounded to single precision
// and kept in the intersection of the two segments' bounding boxes. The result depends only on
// the two segments as point sets, not on their order or the order of their ends.
Point crossingPoint(Point a, Point b, Point c, Point d);

// Whether every coordinate is finite (no infinity, no NaN).
bool isFinite(Point p);

} // namespace planarisation

#endif
