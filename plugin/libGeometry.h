// Stateless plane geometry on coordinates and on the nodes and edges of a graph.
// Everything works in the plane of x and y; z is carried along by vector arithmetic only.
// Precision is part of the behaviour: positions and vectors are single precision, lengths,
// angles and distances double precision, as each operation states.
#ifndef TALVEX_LIBGEOMETRY_H
#define TALVEX_LIBGEOMETRY_H

#include <tulip/Coord.h>
#include <tulip/Graph.h>
#include <tulip/LayoutProperty.h>
#include <tulip/SizeProperty.h>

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
  static double dotProduct(const tlp::Coord& A, const tlp::Coord& B);
  static double calculateAngle(const tlp::Coord& coord);
  static unsigned int getSector(double angle, unsigned int n);
  static unsigned int getSector(const tlp::Coord& coord, unsigned int n);
  static tlp::Coord getTangent(const tlp::Coord& A, const tlp::Coord& O, const tlp::Coord& B);
  static tlp::Coord getPointOnLineProjection(const tlp::Coord& N, const tlp::Coord& A,
                                             const tlp::Coord& B);
  static double getPointToLineDistance(const tlp::Coord& N, const tlp::Coord& A,
                                       const tlp::Coord& B);
  static bool getLineLineIntersection(tlp::Coord& C, const tlp::Coord& P11, const tlp::Coord& P12,
                                      const tlp::Coord& P21, const tlp::Coord& P22);
  static bool getSegmSegmIntersection(tlp::Coord& C, const tlp::Coord& P11, const tlp::Coord& P12,
                                      const tlp::Coord& P21, const tlp::Coord& P22);
  static bool isPointInLine(const tlp::Coord& N, const tlp::Coord& A, const tlp::Coord& B);
  static bool isPointInSegment(const tlp::Coord& N, const tlp::Coord& A, const tlp::Coord& B);
  static bool isPointInPolygon(const tlp::Coord& P, const std::vector<tlp::Coord>& polygon);
  static double getPolygonArea(const std::vector<tlp::Coord>& points);

  // --- on graph elements ---
  static tlp::Coord getPointOnLineProjection(tlp::node theNode, tlp::edge theEdge,
                                             tlp::Graph* graph, tlp::LayoutProperty* layout);
  static double getNodeNodeDist(tlp::node nodeA, tlp::node nodeB, tlp::LayoutProperty* layout,
                                tlp::SizeProperty* size);
  static double getNodeEdgeDist(tlp::Graph* graph, tlp::node nodeN, tlp::edge edgeE,
                                tlp::LayoutProperty* layout, tlp::SizeProperty* size);
  // The same border distances from positions and sizes.
  static double getNodeNodeDist(const tlp::Coord& A, const tlp::Size& sizeA, const tlp::Coord& B,
                                const tlp::Size& sizeB);
  static double getNodeEdgeDist(const tlp::Coord& N, const tlp::Size& sizeN, const tlp::Coord& A,
                                const tlp::Coord& B);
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

#endif
