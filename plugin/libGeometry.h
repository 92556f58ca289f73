// Stateless plane geometry on coordinates and on the nodes and edges of a graph.
// Everything works in the plane of x and y; z is carried along by vector arithmetic only.
// Precision is part of the behaviour: positions and vectors are single precision, lengths,
// angles and distances double precision, as each operation states.
#ifndef TALVEX_LIBGEOMETRY_H
#define TALVEX_LIBGEOMETRY_H

#include <tulip/Coord.h>
#include <tulip/Graph.h>
#include <tulip/LayoutProperty.h>
#include <tulip/Size.h>
#include <tulip/SizeProperty.h>

#include <algorithm>
#include <cmath>
#include <limits>
#include <vector>

// What does not depend on the dimension: the tolerance, tolerant comparison, angle units.
class GeomXD {
public:
  static const double epsilon; // 0.01

  static bool areEqual(double A, double B);
  static double toDegree(double radiants);
  static double toRadiants(double degrees);
};

class Geom2D : public GeomXD {
public:
  // --- on coordinates ---
  static double module(const tlp::Coord& coord);
  // The square of module, before its root.
  static double squaredModule(const tlp::Coord& coord);
  static double squaredModule(float x, float y);
  static double dotProduct(const tlp::Coord& A, const tlp::Coord& B);
  static double calculateAngle(const tlp::Coord& coord);
  static unsigned int getSector(double angle, unsigned int n);
  static unsigned int getSector(const tlp::Coord& coord, unsigned int n);
  // getSector(coord, 8) reduced modulo 8 (the zero vector's sector is 6), from the signs and the
  // magnitudes of the components; the angle is computed only on a border or within rounding of
  // one, so that the result is the same for every vector.
  static unsigned int getOctant(const tlp::Coord& coord);
  static tlp::Coord getTangent(const tlp::Coord& A, const tlp::Coord& O, const tlp::Coord& B);
  static tlp::Coord getPointOnLineProjection(const tlp::Coord& N, const tlp::Coord& A,
                                             const tlp::Coord& B);
  // The unit direction of the line from A to B, as the projection onto it takes it.
  struct LineDirection {
    tlp::Coord normAB;
    // False where A and B coincide in the plane: every point then projects onto A.
    bool directed = false;
  };
  static LineDirection lineDirection(const tlp::Coord& A, const tlp::Coord& B);
  // The line through A and B with its unit direction, computed once for all the projections
  // onto it (or given, as lineDirection(A, B) gave it); project(N) is
  // getPointOnLineProjection(N, A, B).
  class Line {
  public:
    Line(const tlp::Coord& A, const tlp::Coord& B) : Line(A, B, lineDirection(A, B)) {}
    Line(const tlp::Coord& A, const tlp::Coord& B, const LineDirection& direction)
        : A(A), B(B), direction(direction) {}
    tlp::Coord project(const tlp::Coord& N) const;
    // The planar components of project(N) - N, as project computes them.
    void offsetToFoot(const tlp::Coord& N, float& x, float& y) const;
    const tlp::Coord& first() const { return A; }
    const tlp::Coord& second() const { return B; }

  private:
    // Where the foot of N lies along the direction, from A.
    float footParameter(const tlp::Coord& N) const {
      const tlp::Coord& normAB = direction.normAB;
      return normAB.x() * (N.x() - A.x()) + normAB.y() * (N.y() - A.y());
    }

    tlp::Coord A, B;
    LineDirection direction;
  };
  static double getPointToLineDistance(const tlp::Coord& N, const tlp::Coord& A,
                                       const tlp::Coord& B);
  static bool getLineLineIntersection(tlp::Coord& C, const tlp::Coord& P11, const tlp::Coord& P12,
                                      const tlp::Coord& P21, const tlp::Coord& P22);
  static bool getSegmSegmIntersection(tlp::Coord& C, const tlp::Coord& P11, const tlp::Coord& P12,
                                      const tlp::Coord& P21, const tlp::Coord& P22);
  static bool isPointInLine(const tlp::Coord& N, const tlp::Coord& A, const tlp::Coord& B);
  static bool isPointInSegment(const tlp::Coord& N, const tlp::Coord& A, const tlp::Coord& B);
  static bool isPointInLine(const tlp::Coord& N, const Line& line);
  static bool isPointInSegment(const tlp::Coord& N, const Line& line);
  static bool isPointInPolygon(const tlp::Coord& P, const std::vector<tlp::Coord>& polygon);
  static double getPolygonArea(const std::vector<tlp::Coord>& points);

  // --- on graph elements ---
  static tlp::Coord getPointOnLineProjection(tlp::node theNode, tlp::edge theEdge,
                                             tlp::Graph* graph, tlp::LayoutProperty* layout);
  static double getNodeNodeDist(tlp::node nodeA, tlp::node nodeB, tlp::LayoutProperty* layout,
                                tlp::SizeProperty* size);
  static double getNodeEdgeDist(tlp::Graph* graph, tlp::node nodeN, tlp::edge edgeE,
                                tlp::LayoutProperty* layout, tlp::SizeProperty* size);
  // Half of the larger planar side: a node counts as a disc of that radius in the distances.
  static float halfLargerSide(const tlp::Size& size);
  // The border distance of two nodes whose centres lie `length` apart, for the half larger sides
  // of their sizes.
  static double borderDistance(double length, float halfA, float halfB);
  // The same border distances from positions and sizes.
  static double getNodeNodeDist(const tlp::Coord& A, const tlp::Size& sizeA, const tlp::Coord& B,
                                const tlp::Size& sizeB);
  static double getNodeEdgeDist(const tlp::Coord& N, const tlp::Size& sizeN, const tlp::Coord& A,
                                const tlp::Coord& B);
  // getNodeEdgeDist with the foot P of the perpendicular from N on the segment's line, as
  // line.project(N) gives it, already at hand: one line serves the foot and the segment test.
  static double getFootBorderDist(const tlp::Coord& N, const tlp::Size& sizeN, const tlp::Coord& P,
                                  const Line& line);
  static bool isPointInPolygon(const tlp::Coord& P, const std::vector<tlp::node>& nodePolygon,
                               tlp::LayoutProperty* layout);
  static bool isPointInPolygon(tlp::node nodeP, const std::vector<tlp::node>& nodePolygon,
                               tlp::LayoutProperty* layout);
  static double getPolygonArea(const std::vector<tlp::node>& nodes, tlp::LayoutProperty* layout);

  static double edgeLength(tlp::edge theEdge, tlp::Graph* graph, tlp::LayoutProperty* layout);
  static tlp::Coord getTangent(tlp::edge edgeA, tlp::node nodeO, tlp::edge edgeB, tlp::Graph* graph,
                               tlp::LayoutProperty* layout);
  static tlp::Coord getPointOnLineProjection(const tlp::Coord& N, tlp::edge theEdge,
                                             tlp::Graph* graph, tlp::LayoutProperty* layout);
  static double getPointToLineDistance(const tlp::Coord& N, tlp::edge theEdge, tlp::Graph* graph,
                                       tlp::LayoutProperty* layout);
  static double getPointToLineDistance(tlp::node theNode, tlp::edge theEdge, tlp::Graph* graph,
                                       tlp::LayoutProperty* layout);
  static bool getLineLineIntersection(tlp::Coord& C, tlp::edge edge1, tlp::edge edge2,
                                      tlp::Graph* graph, tlp::LayoutProperty* layout);
  static bool getSegmSegmIntersection(tlp::Coord& C, tlp::edge edge1, tlp::edge edge2,
                                      tlp::Graph* graph, tlp::LayoutProperty* layout);
  static bool isPointInLine(const tlp::Coord& N, tlp::edge theEdge, tlp::Graph* graph,
                            tlp::LayoutProperty* layout);
  static bool isPointInLine(tlp::node theNode, tlp::edge theEdge, tlp::Graph* graph,
                            tlp::LayoutProperty* layout);
  static bool isPointInSegment(const tlp::Coord& N, tlp::edge theEdge, tlp::Graph* graph,
                               tlp::LayoutProperty* layout);
  static bool isPointInSegment(tlp::node theNode, tlp::edge theEdge, tlp::Graph* graph,
                               tlp::LayoutProperty* layout);
  static double getMinNodeNodeDist(tlp::Graph* graph, tlp::LayoutProperty* layout,
                                   tlp::SizeProperty* size);
  static double getMinNodeEdgeDist(tlp::Graph* graph, tlp::LayoutProperty* layout,
                                   tlp::SizeProperty* size);
};

// The small functions that the hot loops call for every pair, defined here so that they inline.

inline bool GeomXD::areEqual(double A, double B) {
  return B > A - epsilon && B < A + epsilon;
}

inline double Geom2D::squaredModule(float x, float y) {
  const double dx = x;
  const double dy = y;
  return dx * dx + dy * dy;
}

inline double Geom2D::squaredModule(const tlp::Coord& coord) {
  return squaredModule(coord.x(), coord.y());
}

inline double Geom2D::module(const tlp::Coord& coord) {
  return std::sqrt(squaredModule(coord));
}

inline float Geom2D::halfLargerSide(const tlp::Size& size) {
  return std::max(size.getW(), size.getH()) * 0.5f;
}

inline double Geom2D::borderDistance(double length, float halfA, float halfB) {
  return length - halfA - halfB;
}

inline double Geom2D::getNodeNodeDist(const tlp::Coord& A, const tlp::Size& sizeA,
                                      const tlp::Coord& B, const tlp::Size& sizeB) {
  return borderDistance(module(A - B), halfLargerSide(sizeA), halfLargerSide(sizeB));
}

inline double Geom2D::dotProduct(const tlp::Coord& A, const tlp::Coord& B) {
  const float product = A.x() * B.x() + A.y() * B.y();
  return product;
}

inline unsigned int Geom2D::getOctant(const tlp::Coord& coord) {
  const double x = coord.x();
  const double y = coord.y();
  const double ax = std::fabs(x);
  const double ay = std::fabs(y);
  // The angle's own rounding (atan, the added pi or 2 pi, the division by the sector width) is
  // below 1e-14 radians; a direction farther than 1e-9 from an axis lies in the octant its
  // components give. Float components of unequal magnitude are at least 2^-25 radians off a
  // diagonal. What remains (borders, directions within 1e-9 of an axis, the zero vector, NaN and
  // infinite components) takes the angle.
  constexpr double nearAxis = 1e-9;
  if (!(ax > nearAxis * ay && ay > nearAxis * ax) || ax == ay)
    return getSector(coord, 8) & 7u;
  // Both components are nonzero here. The quadrant counter-clockwise from the positive x axis,
  // then its second octant where the direction lies farther from the quadrant's first axis than
  // from its second: from the signs and one comparison, without branches, as the directions of
  // nearby obstacles have no predictable signs.
  const unsigned int below = y < 0;
  const unsigned int quadrant = 2 * below + (static_cast<unsigned int>(x < 0) ^ below);
  const unsigned int nearerY = ay > ax;
  return 2 * quadrant + (nearerY ^ (quadrant & 1u));
}

inline Geom2D::LineDirection Geom2D::lineDirection(const tlp::Coord& A, const tlp::Coord& B) {
  LineDirection direction;
  if (A == B)
    return direction;
  const tlp::Coord AB = B - A;
  const float length = static_cast<float>(module(AB));
  // A and B may differ in z alone: the line has no planar direction then.
  if (length == 0)
    return direction;
  direction.normAB = AB / length;
  direction.directed = true;
  return direction;
}

inline tlp::Coord Geom2D::Line::project(const tlp::Coord& N) const {
  if (!direction.directed)
    return A;
  return A + direction.normAB * footParameter(N);
}

inline void Geom2D::Line::offsetToFoot(const tlp::Coord& N, float& x, float& y) const {
  if (!direction.directed) {
    x = A.x() - N.x();
    y = A.y() - N.y();
    return;
  }
  const tlp::Coord& normAB = direction.normAB;
  const float t = footParameter(N);
  x = (A.x() + normAB.x() * t) - N.x();
  y = (A.y() + normAB.y() * t) - N.y();
}

inline tlp::Coord Geom2D::getPointOnLineProjection(const tlp::Coord& N, const tlp::Coord& A,
                                                   const tlp::Coord& B) {
  return Line(A, B).project(N);
}

inline double Geom2D::getPointToLineDistance(const tlp::Coord& N, const tlp::Coord& A,
                                             const tlp::Coord& B) {
  return module(getPointOnLineProjection(N, A, B) - N);
}

inline bool Geom2D::isPointInLine(const tlp::Coord& N, const Line& line) {
  // areEqual(distance, 0), with the root taken only where the squared distance lies so near the
  // tolerance's square that the rounded root could fall either side.
  // Component by component in the plane, as the vector forms compute them: the depth enters no
  // length, and the pairs' hot loops call this for every foot.
  float x, y;
  line.offsetToFoot(N, x, y);
  const double squared = squaredModule(x, y);
  const double tolerance = epsilon * epsilon;
  if (squared < 0.99 * tolerance)
    return true;
  if (squared > 1.01 * tolerance)
    return false;
  return areEqual(std::sqrt(squared), 0);
}

inline bool Geom2D::isPointInLine(const tlp::Coord& N, const tlp::Coord& A, const tlp::Coord& B) {
  return isPointInLine(N, Line(A, B));
}

inline bool Geom2D::isPointInSegment(const tlp::Coord& N, const Line& line) {
  if (!isPointInLine(N, line))
    return false;
  // On the line, |(N - A) + (N - B)| exceeds the larger of |N - A| and |N - B| only beyond an end.
  // The lengths compare as their squares do, except where the roots of unequal squares round to
  // the same value: only then are the roots taken. Equal roots put the squares within a relative
  // 2^-51 of each other (the squares of single-precision differences are normal or zero), so
  // that squares farther apart need no roots.
  const tlp::Coord& A = line.first();
  const tlp::Coord& B = line.second();
  const float fromAX = N.x() - A.x(), fromAY = N.y() - A.y();
  const float fromBX = N.x() - B.x(), fromBY = N.y() - B.y();
  const double larger = std::max(squaredModule(fromAX, fromAY), squaredModule(fromBX, fromBY));
  // (N - A + N - B) as the vector sum rounds it: ((N - A) + N) - B.
  const double sum = squaredModule((fromAX + N.x()) - B.x(), (fromAY + N.y()) - B.y());
  return larger >= sum || (larger >= sum * (1 - 0x1p-50) && std::sqrt(larger) >= std::sqrt(sum));
}

inline bool Geom2D::isPointInSegment(const tlp::Coord& N, const tlp::Coord& A,
                                     const tlp::Coord& B) {
  return isPointInSegment(N, Line(A, B));
}

inline double Geom2D::getFootBorderDist(const tlp::Coord& N, const tlp::Size& sizeN,
                                        const tlp::Coord& P, const Line& line) {
  // The foot of the perpendicular lies beyond an end: a distance too large to matter.
  if (!isPointInSegment(P, line))
    return std::numeric_limits<double>::max();
  return module(N - P) - halfLargerSide(sizeN);
}

inline double Geom2D::getNodeEdgeDist(const tlp::Coord& N, const tlp::Size& sizeN,
                                      const tlp::Coord& A, const tlp::Coord& B) {
  const Line line(A, B);
  return getFootBorderDist(N, sizeN, line.project(N), line);
}

#endif
