/*
 * Computes angles, sectors, tangents, crossings, polygon tests and distances in the x-y plane,
 * first on bare coordinates, then on nodes and edges. The graph overloads hold little geometry of
 * their own: they read positions from a layout, take an edge as the straight segment from its
 * source to its target, and pass them to the coordinate overloads. Only edgeLength follows an
 * edge's bends. Both crossing tests share one helper, and the polygon test counts the crossings
 * they report. Nothing is kept between calls, so the methods can be called in any order.
 */
#include "libGeometry.h"

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <limits>

using tlp::Coord;
using tlp::edge;
using tlp::Graph;
using tlp::LayoutProperty;
using tlp::node;
using tlp::SizeProperty;

// An absolute tolerance: the same 0.01 is compared with distances and, in crossLines, with a
// determinant.
const double GeomXD::epsilon = 0.01;

namespace {

// Stands for a distance too large to matter.
constexpr double farAway = std::numeric_limits<double>::max();

// Crossing point of the lines P11-P12 and P21-P22, in double (xc, yc) and stored in C's x and y in
// single precision. Each difference is taken in single precision, everything after it in double.
// False, with nothing written, when the lines are parallel within the tolerance.
bool crossLines(Coord& C, const Coord& P11, const Coord& P12, const Coord& P21, const Coord& P22,
                double& xc, double& yc) {
  // Each line is put in the form a*x + b*y = c, where (a, b) is perpendicular to its direction.
  const double a1 = P12.y() - P11.y();
  const double b1 = P11.x() - P12.x();
  const double a2 = P22.y() - P21.y();
  const double b2 = P21.x() - P22.x();
  // The cross product of the two directions, which grows with both lengths as well as with the
  // angle between them: perpendicular segments of length 0.05 give 0.0025 and count as parallel.
  const double det = a1 * b2 - a2 * b1;
  if (GeomXD::areEqual(det, 0))
    return false;
  const double c1 = a1 * P11.x() + b1 * P11.y();
  const double c2 = a2 * P21.x() + b2 * P21.y();
  // Cramer's rule. For (0,0)-(2,2) and (0,2)-(2,0), det is -8, c1 is 0 and c2 is -4, which gives
  // xc = -8 / -8 = 1 and yc = -8 / -8 = 1.
  xc = (b2 * c1 - b1 * c2) / det;
  yc = (a1 * c2 - a2 * c1) / det;
  // C's z keeps the value the caller gave it.
  C.x() = static_cast<float>(xc);
  C.y() = static_cast<float>(yc);
  return true;
}

// The ends may come in either order; equal ends leave nothing between them.
bool strictlyBetween(double value, float end1, float end2) {
  return value > std::min(end1, end2) && value < std::max(end1, end2);
}

// A vertical segment is judged on y, any other on x; its end points are excluded.
bool strictlyInsideSegment(double xc, double yc, const Coord& A, const Coord& B) {
  // The choice needs an exact comparison: equal x values leave an empty open range on x, so only y
  // can tell. When A and B coincide, y is empty too and no point is inside.
  if (A.x() != B.x())
    return strictlyBetween(xc, A.x(), B.x());
  return strictlyBetween(yc, A.y(), B.y());
}

// Keeps the order of the nodes, which the polygon methods read as the order along the boundary.
std::vector<Coord> positionsOf(const std::vector<node>& nodes, const LayoutProperty* layout) {
  std::vector<Coord> positions;
  positions.reserve(nodes.size());
  for (node n : nodes)
    positions.push_back(layout->getNodeValue(n));
  return positions;
}

Coord sourcePosition(edge e, const Graph* graph, const LayoutProperty* layout) {
  return layout->getNodeValue(graph->source(e));
}

Coord targetPosition(edge e, const Graph* graph, const LayoutProperty* layout) {
  return layout->getNodeValue(graph->target(e));
}

// Without a layout the line tests read the graph's own "viewLayout".
LayoutProperty* layoutOrViewLayout(Graph* graph, LayoutProperty* layout) {
  // getLocalProperty creates the property when the graph has none of its own, so a line test
  // without a layout can add one to the graph.
  return layout != nullptr ? layout : graph->getLocalProperty<LayoutProperty>("viewLayout");
}

} // namespace

// ---------------------------------------------------------------------------------------------
// GeomXD

double GeomXD::toDegree(double radiants) {
  return radiants * 180 / M_PI;
}

double GeomXD::toRadiants(double degrees) {
  return degrees * M_PI / 180;
}

// ---------------------------------------------------------------------------------------------
// Geom2D on coordinates

double Geom2D::calculateAngle(const Coord& coord) {
  // Counter-clockwise angle from the positive x axis, from 0 up to 2 pi. atan alone covers only
  // the right half-plane, so the signs of x and y choose the correction.
  const double x = coord.x();
  const double y = coord.y();
  if (x > 0) {
    const double angle = std::atan(y / x);
    // The fourth quadrant comes out of atan negative: (1, -1) gives -pi/4, returned as 7 pi/4.
    return y < 0 ? angle + 2 * M_PI : angle;
  }
  // y / x is the same for opposite vectors, so half a turn is added: (-1, -1) gives pi/4 + pi = 5
  // pi/4.
  if (x < 0)
    return std::atan(y / x) + M_PI;
  if (y > 0)
    return M_PI / 2;
  if (y < 0)
    return 3 * M_PI / 2;
  return -1; // the zero vector has no direction
}

// Sector k starts at k times the width and includes that border: with n = 8, pi/2 falls in sector
// 2. The result is not reduced modulo n, so an angle of 2 pi gives 8.
unsigned int Geom2D::getSector(double angle, unsigned int n) {
  const double sectorWidth = 2 * M_PI / n;
  const double sector = std::floor(angle / sectorWidth);
  // A value without a 64-bit integer form (a NaN angle) would make the conversion undefined.
  constexpr double int64Bound = 9223372036854775808.0; // 2^63
  // Written as a negated range test because a NaN fails both comparisons and must end up here.
  if (!(sector >= -int64Bound && sector < int64Bound))
    return 0;
  // The zero vector's angle -1 gives a negative sector, returned as its low 32 bits.
  return static_cast<unsigned int>(static_cast<std::uint64_t>(static_cast<std::int64_t>(sector)));
}

// With n = 8 the zero vector's angle -1 falls in sector -2, which comes back as 4294967294;
// getOctant masks that to 6.
unsigned int Geom2D::getSector(const Coord& coord, unsigned int n) {
  return getSector(calculateAngle(coord), n);
}

// Unit vector perpendicular to the bisector of the directions O-A and O-B, pointing from B's side
// towards A's. With A at angle 0 and B at pi/2 the mean is pi/4, turned back to -pi/4: about
// (0.71, -0.71). Exchanging A and B reverses it.
Coord Geom2D::getTangent(const Coord& A, const Coord& O, const Coord& B) {
  const double angleA = calculateAngle(A - O);
  const double angleB = calculateAngle(B - O);
  double angle = (angleA + angleB) * 0.5;
  if (angleA > angleB)
    angle += M_PI / 2;
  else
    angle -= M_PI / 2;
  return Coord(static_cast<float>(std::cos(angle)), static_cast<float>(std::sin(angle)), 0);
}

bool Geom2D::getLineLineIntersection(Coord& C, const Coord& P11, const Coord& P12, const Coord& P21,
                                     const Coord& P22) {
  double xc, yc;
  return crossLines(C, P11, P12, P21, P22, xc, yc);
}

bool Geom2D::getSegmSegmIntersection(Coord& C, const Coord& P11, const Coord& P12, const Coord& P21,
                                     const Coord& P22) {
  double xc, yc;
  // C receives the crossing of the two lines even when the segments miss each other.
  if (!crossLines(C, P11, P12, P21, P22, xc, yc))
    return false;
  // Tests the double-precision crossing instead of the rounded C, so that rounding cannot carry it
  // across an end. Segments that merely touch at an end point do not count as crossing.
  return strictlyInsideSegment(xc, yc, P11, P12) && strictlyInsideSegment(xc, yc, P21, P22);
}

// Counts how many sides the segment from P to a point outside the polygon crosses; an odd count
// means inside. For the square (0,0), (4,0), (4,4), (0,4) the far point is (14,14): from (2,1)
// only the side x = 4 is crossed, from (-1,1) the sides x = 0 and y = 4 are.
bool Geom2D::isPointInPolygon(const Coord& P, const std::vector<Coord>& polygon) {
  Coord farPoint(0, 0, 0);
  for (const Coord& vertex : polygon) {
    // Keeps the far point at least 10 beyond each vertex in x and in y, whatever the order of the
    // vertices.
    if (vertex.x() > farPoint.x() - 10)
      farPoint.x() = vertex.x() + 10;
    if (vertex.y() > farPoint.y() - 10)
      farPoint.y() = vertex.y() + 10;
  }
  // The modulo below joins the last vertex to the first, so the caller need not repeat it. An
  // empty polygon runs no iteration and contains nothing.
  const size_t n = polygon.size();
  unsigned int crossings = 0;
  Coord crossingPoint;
  for (size_t i = 0; i < n; ++i)
    if (getSegmSegmIntersection(crossingPoint, P, farPoint, polygon[i], polygon[(i + 1) % n]))
      ++crossings;
  return crossings % 2 == 1;
}

// Shoelace formula: for (0,0), (4,0), (0,3) the sums are 12 and 0, giving 6. The absolute value
// makes the direction of travel irrelevant, and fewer than three points give 0.
double Geom2D::getPolygonArea(const std::vector<Coord>& points) {
  const size_t n = points.size();
  double firstSum = 0;
  double secondSum = 0;
  for (size_t i = 0; i < n; ++i) {
    const size_t j = (i + 1) % n;
    // Each product is rounded to single precision before it enters the double sums; wider products
    // would change the last digits of the area.
    const float first = points[i].x() * points[j].y();
    const float second = points[j].x() * points[i].y();
    firstSum += first;
    secondSum += second;
  }
  return 0.5 * std::fabs(firstSum - secondSum);
}

// ---------------------------------------------------------------------------------------------
// Geom2D on graph elements

Coord Geom2D::getPointOnLineProjection(node theNode, edge theEdge, Graph* graph,
                                       LayoutProperty* layout) {
  return getPointOnLineProjection(layout->getNodeValue(theNode), theEdge, graph, layout);
}

// Without sizes this is the distance between centres. With them each node counts as a disc:
// centres 10 apart with larger sides 4 and 6 give 10 - 2 - 3 = 5, and overlapping discs give a
// negative value.
double Geom2D::getNodeNodeDist(node nodeA, node nodeB, LayoutProperty* layout, SizeProperty* size) {
  if (size == nullptr)
    return module(layout->getNodeValue(nodeA) - layout->getNodeValue(nodeB));
  return getNodeNodeDist(layout->getNodeValue(nodeA), size->getNodeValue(nodeA),
                         layout->getNodeValue(nodeB), size->getNodeValue(nodeB));
}

double Geom2D::getNodeEdgeDist(Graph* graph, node nodeN, edge edgeE, LayoutProperty* layout,
                               SizeProperty* size) {
  const std::pair<node, node>& ends = graph->ends(edgeE);
  // An edge's own end nodes are at distance 0, whatever their size.
  if (nodeN == ends.first || nodeN == ends.second)
    return 0;
  const Coord& N = layout->getNodeValue(nodeN);
  const Coord& A = layout->getNodeValue(ends.first);
  const Coord& B = layout->getNodeValue(ends.second);
  // A zero size makes the border distance equal to the distance from the centre. Either way, a
  // foot beyond the segment's ends yields the largest double.
  if (size == nullptr)
    return getNodeEdgeDist(N, tlp::Size(0.0f, 0.0f, 0.0f), A, B);
  return getNodeEdgeDist(N, size->getNodeValue(nodeN), A, B);
}

bool Geom2D::isPointInPolygon(const Coord& P, const std::vector<node>& nodePolygon,
                              LayoutProperty* layout) {
  return isPointInPolygon(P, positionsOf(nodePolygon, layout));
}

bool Geom2D::isPointInPolygon(node nodeP, const std::vector<node>& nodePolygon,
                              LayoutProperty* layout) {
  return isPointInPolygon(layout->getNodeValue(nodeP), nodePolygon, layout);
}

double Geom2D::getPolygonArea(const std::vector<node>& nodes, LayoutProperty* layout) {
  return getPolygonArea(positionsOf(nodes, layout));
}

// Sums the stretches from the source through each bend in stored order to the target; without
// bends only the straight stretch remains.
double Geom2D::edgeLength(edge theEdge, Graph* graph, LayoutProperty* layout) {
  double length = 0;
  Coord previous = sourcePosition(theEdge, graph, layout);
  for (const Coord& bend : layout->getEdgeValue(theEdge)) {
    length += module(bend - previous);
    previous = bend;
  }
  return length + module(targetPosition(theEdge, graph, layout) - previous);
}

Coord Geom2D::getTangent(edge edgeA, node nodeO, edge edgeB, Graph* graph, LayoutProperty* layout) {
  // nodeO must be an end of both edges, since the tangent is built from the nodes at their other
  // ends.
  const node nodeA = graph->opposite(edgeA, nodeO);
  const node nodeB = graph->opposite(edgeB, nodeO);
  return getTangent(layout->getNodeValue(nodeA), layout->getNodeValue(nodeO),
                    layout->getNodeValue(nodeB));
}

Coord Geom2D::getPointOnLineProjection(const Coord& N, edge theEdge, Graph* graph,
                                       LayoutProperty* layout) {
  return getPointOnLineProjection(N, sourcePosition(theEdge, graph, layout),
                                  targetPosition(theEdge, graph, layout));
}

double Geom2D::getPointToLineDistance(const Coord& N, edge theEdge, Graph* graph,
                                      LayoutProperty* layout) {
  return getPointToLineDistance(N, sourcePosition(theEdge, graph, layout),
                                targetPosition(theEdge, graph, layout));
}

double Geom2D::getPointToLineDistance(node theNode, edge theEdge, Graph* graph,
                                      LayoutProperty* layout) {
  return getPointToLineDistance(layout->getNodeValue(theNode), theEdge, graph, layout);
}

bool Geom2D::getLineLineIntersection(Coord& C, edge edge1, edge edge2, Graph* graph,
                                     LayoutProperty* layout) {
  return getLineLineIntersection(
      C, sourcePosition(edge1, graph, layout), targetPosition(edge1, graph, layout),
      sourcePosition(edge2, graph, layout), targetPosition(edge2, graph, layout));
}

bool Geom2D::getSegmSegmIntersection(Coord& C, edge edge1, edge edge2, Graph* graph,
                                     LayoutProperty* layout) {
  return getSegmSegmIntersection(
      C, sourcePosition(edge1, graph, layout), targetPosition(edge1, graph, layout),
      sourcePosition(edge2, graph, layout), targetPosition(edge2, graph, layout));
}

bool Geom2D::isPointInLine(const Coord& N, edge theEdge, Graph* graph, LayoutProperty* layout) {
  // Resolved before the positions are read, as both ends come from the layout.
  layout = layoutOrViewLayout(graph, layout);
  return isPointInLine(N, sourcePosition(theEdge, graph, layout),
                       targetPosition(theEdge, graph, layout));
}

bool Geom2D::isPointInLine(node theNode, edge theEdge, Graph* graph, LayoutProperty* layout) {
  // Resolved here as well, because the node's position is read before the overload above gets the
  // layout.
  layout = layoutOrViewLayout(graph, layout);
  return isPointInLine(layout->getNodeValue(theNode), theEdge, graph, layout);
}

// Unlike the line tests, the segment tests have no fallback to "viewLayout": the layout must be
// given.
bool Geom2D::isPointInSegment(const Coord& N, edge theEdge, Graph* graph, LayoutProperty* layout) {
  return isPointInSegment(N, sourcePosition(theEdge, graph, layout),
                          targetPosition(theEdge, graph, layout));
}

bool Geom2D::isPointInSegment(node theNode, edge theEdge, Graph* graph, LayoutProperty* layout) {
  return isPointInSegment(layout->getNodeValue(theNode), theEdge, graph, layout);
}

// Not used by the layout, so every pair is measured; the engine asks its quad trees instead.
double Geom2D::getMinNodeNodeDist(Graph* graph, LayoutProperty* layout, SizeProperty* size) {
  // Each pair is measured once with the smaller id first: the two sizes are subtracted in that
  // order, which decides the last bit of the result.
  std::vector<node> nodes = graph->nodes();
  std::sort(nodes.begin(), nodes.end(), [](node a, node b) { return a.id < b.id; });
  // Stays the result when the graph has fewer than two nodes.
  double smallest = farAway;
  for (size_t i = 0; i < nodes.size(); ++i)
    for (size_t j = i + 1; j < nodes.size(); ++j)
      smallest = std::min(smallest, getNodeNodeDist(nodes[i], nodes[j], layout, size));
  return smallest;
}

// Not used by the layout, so every node is measured against every edge.
double Geom2D::getMinNodeEdgeDist(Graph* graph, LayoutProperty* layout, SizeProperty* size) {
  // Stays the result when no node has its foot within an edge it does not belong to.
  double smallest = farAway;
  for (node n : graph->nodes())
    for (edge e : graph->edges()) {
      // End nodes are left out because their distance of 0 would keep the minimum from ever being
      // positive.
      const std::pair<node, node>& ends = graph->ends(e);
      if (n != ends.first && n != ends.second)
        smallest = std::min(smallest, getNodeEdgeDist(graph, n, e, layout, size));
    }
  return smallest;
}
