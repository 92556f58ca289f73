/*
 * Measures a drawing by its edge lengths and node overlaps. One walk over the edges hands each
 * straight piece to a callback; the mean, the spread and the per-edge lengths differ only in what
 * they accumulate, and the median edge length builds on the last. Overlaps are counted apart, on
 * one box per node, with BoxGrid proposing the pairs to test.
 */
#include "DrawingMeasures.h"

#include "BoxGrid.h"

#include <algorithm>
#include <cmath>
#include <vector>

namespace talvex_checker {

namespace {

// Calls visit(length, e) for every drawn piece of every edge e: source -> bends -> target, cut
// at the bends.
template <typename Visit>
void forEachPieceLength(const tlp::Graph* graph, const tlp::LayoutProperty* layout, Visit visit) {
  std::vector<tlp::Coord> points;
  for (tlp::edge e : graph->edges()) {
    const auto& ends = graph->ends(e);
    points.assign(1, layout->getNodeValue(ends.first));
    const std::vector<tlp::Coord>& bends = layout->getEdgeValue(e);
    points.insert(points.end(), bends.begin(), bends.end());
    points.push_back(layout->getNodeValue(ends.second));
    for (std::size_t i = 0; i + 1 < points.size(); ++i) {
      // Widened to double before subtracting, so the difference is not rounded to single
      // precision; z is ignored.
      const double dx = double(points[i + 1].x()) - points[i].x();
      const double dy = double(points[i + 1].y()) - points[i].y();
      visit(std::sqrt(dx * dx + dy * dy), e);
    }
  }
}

} // namespace

double meanPieceLength(const tlp::Graph* graph, const tlp::LayoutProperty* layout) {
  double sum = 0;
  std::size_t pieces = 0;
  forEachPieceLength(graph, layout, [&](double length, tlp::edge) {
    sum += length;
    ++pieces;
  });
  return pieces == 0 ? 0 : sum / pieces;
}

double lengthSpreadAround(const tlp::Graph* graph, const tlp::LayoutProperty* layout,
                          double delta) {
  double squares = 0;
  std::size_t pieces = 0;
  forEachPieceLength(graph, layout, [&](double length, tlp::edge) {
    squares += (length - delta) * (length - delta);
    ++pieces;
  });
  // Lengths 8 and 12 around a delta of 10 give squares 4 + 4, a root mean square of 2 and a spread
  // of 0.2.
  return pieces == 0 ? 0 : std::sqrt(squares / pieces) / delta;
}

std::vector<double> edgeLengths(const tlp::Graph* graph, const tlp::LayoutProperty* layout) {
  std::vector<double> lengths;
  lengths.reserve(graph->numberOfEdges());
  tlp::edge current;
  forEachPieceLength(graph, layout, [&](double length, tlp::edge e) {
    // An edge's pieces arrive one after the other, so a change of edge starts a new sum.
    if (e != current || lengths.empty())
      lengths.push_back(0);
    current = e;
    lengths.back() += length;
  });
  return lengths;
}

double median(std::vector<double> values) {
  if (values.empty())
    return 0;
  const auto middle = values.begin() + values.size() / 2;
  std::nth_element(values.begin(), middle, values.end());
  if (values.size() % 2 == 1)
    return *middle;
  // nth_element leaves no larger value before `middle`, so the lower middle one is the maximum
  // there: 7, 1, 5, 3 give (5 + 3) / 2 = 4.
  return (*middle + *std::max_element(values.begin(), middle)) / 2;
}

double medianEdgeLength(const tlp::Graph* graph, const tlp::LayoutProperty* layout) {
  return median(edgeLengths(graph, layout));
}

std::size_t overlappingNodePairs(const tlp::Graph* graph, const tlp::LayoutProperty* layout,
                                 const tlp::SizeProperty* size) {
  // The grid keeps a reference to this vector and reports indices into it, so it must not change
  // during the visit.
  std::vector<Box> boxes;
  boxes.reserve(graph->numberOfNodes());
  for (tlp::node n : graph->nodes()) {
    const tlp::Coord& c = layout->getNodeValue(n);
    const tlp::Size& s = size->getNodeValue(n);
    // The absolute value keeps xMin <= xMax and yMin <= yMax for a negative size.
    const double halfWidth = std::fabs(s.getW()) / 2, halfHeight = std::fabs(s.getH()) / 2;
    boxes.push_back({c.x() - halfWidth, c.y() - halfHeight, c.x() + halfWidth, c.y() + halfHeight});
  }
  std::size_t overlaps = 0;
  // The grid finds the pairs of closed rectangles that meet; overlapping needs an inner point.
  BoxGrid(boxes).forEachMeetingPair([&](std::size_t i, std::size_t j) {
    const Box& a = boxes[i];
    const Box& b = boxes[j];
    overlaps += a.xMin < b.xMax && b.xMin < a.xMax && a.yMin < b.yMax && b.yMin < a.yMax;
  });
  return overlaps;
}

} // namespace talvex_checker
