// The parts of the planar map that its own files share: the edge ordering with its entries, the
// index of boxes and the walk test for the placement of components, the NaN-safe sort and the
// map's own numbering of components. Not part of the map's interface.
#ifndef TALVEX_PLANEMAP_INTERNALS_H
#define TALVEX_PLANEMAP_INTERNALS_H

#include "ExactGeometry.h"
#include "PlaneMap.h"

#include <tulip/DoubleProperty.h>
#include <tulip/StaticProperty.h>

#include <algorithm>
#include <cmath>
#include <iterator>
#include <vector>

namespace PlMap {

// The edges around every node of a graph counter-clockwise: one run of entries per node, in the
// graph's node order, the first entry of every non-empty run repeated at its end. Each edge knows
// its entry in the runs of its source and of its target, so that a walk arriving along an edge
// finds the next one without scanning. Self-loops are left out: they have no direction and a walk
// could not tell their two ends apart.
class EdgeOrdering {
public:
  explicit EdgeOrdering(const tlp::Graph* graph);

  std::vector<IncidentEdge> entries;
  tlp::EdgeStaticProperty<unsigned int> entryAtSource;
  tlp::EdgeStaticProperty<unsigned int> entryAtTarget;
};

// Which boxes of a list may contain a point, without testing them all: a uniform grid of about
// one cell per box over their union, each box listed in the cells it overlaps, or among the wide
// boxes when it would overlap more than a few cells (so that the index stays linear in size).
class BoxIndex {
public:
  explicit BoxIndex(const std::vector<PlaneBox>& boxes);

  // Replaces result with the indices, ascending, of the boxes that may contain point: every box
  // that contains it is among them.
  void candidates(const tlp::Coord& point, std::vector<unsigned int>& result) const;

private:
  static const unsigned int cellsOfAWideBox = 16;

  PlaneBox bounds;
  unsigned int columns = 1, rows = 1;
  float cellWidth = 1, cellHeight = 1;
  std::vector<unsigned int> cellStart; // boxes of cell c: cellBoxes[cellStart[c], cellStart[c + 1])
  std::vector<unsigned int> cellBoxes;
  std::vector<unsigned int> wideBoxes;
};

// The closed walk through the positions of a face's nodes, for the exact even-odd test of points
// (sides walked there and back cancel out). A point on the walk is not enclosed: in a planar
// drawing only the walk's own nodes lie on it, and a node of another component that touches the
// walk lies in no region strictly inside it. A long walk keeps its sides in horizontal bands, so
// that a test reads the sides of one band only (sides taller than a few bands are read by every
// test).
class WalkIndex {
public:
  WalkIndex(const std::vector<tlp::node>& walk, tlp::LayoutProperty* layout);

  bool encloses(const tlp::Coord& point) const;

  // The same test without keeping anything, for a walk tested once.
  static bool encloses(const std::vector<tlp::node>& walk, tlp::LayoutProperty* layout,
                       const tlp::Coord& point);

private:
  static const unsigned int sidesOfAShortWalk = 32;
  static const unsigned int bandsOfATallSide = 16;

  struct Side {
    exact::Point a, b; // from a node of the walk back to the one before it
  };

  std::vector<Side> sides;
  float minY = 0, bandHeight = 1;
  unsigned int bands = 1;
  std::vector<unsigned int> bandStart; // sides of band b: bandSides[bandStart[b], bandStart[b + 1])
  std::vector<unsigned int> bandSides;
  std::vector<unsigned int> tallSides;
};

// Sorts a range with comparator, elements whose key is NaN last. The comparators above order by a
// double key and are no strict weak ordering once a NaN key appears, which std::sort does not
// survive.
template <typename Iterator, typename KeyOf, typename Comparator>
void sortNanLast(Iterator begin, Iterator end, KeyOf keyOf, Comparator comparator) {
  using T = typename std::iterator_traits<Iterator>::value_type;
  std::sort(begin, end, [&](const T& a, const T& b) {
    const bool aIsNan = std::isnan(keyOf(a));
    const bool bIsNan = std::isnan(keyOf(b));
    if (aIsNan || bIsNan)
      return !aIsNan;
    return comparator(a, b);
  });
}

// Writes into index the 0-based connected-component index of every node and edge of graph:
// components are numbered in the order of their first node in the graph's node order.
void numberComponents(tlp::Graph* graph, tlp::DoubleProperty& index);

} // namespace PlMap

#endif
