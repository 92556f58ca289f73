// The rounding cells of single precision, and the crossing of two segments rounded to the cell
// that holds it: the grid on which the planarisation snaps crossings. Built on the exact
// predicates, which the planarisation uses under its own namespace.
#ifndef TALVEX_PLANAR_AUGMENTATION_ROUNDING_CELLS_H
#define TALVEX_PLANAR_AUGMENTATION_ROUNDING_CELLS_H

#include "ExactGeometry.h"

namespace planarisation {

using exact::crossProperly;
using exact::liesStrictlyInside;
using exact::orientation;
using exact::Point;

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
