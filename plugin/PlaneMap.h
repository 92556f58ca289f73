// The planar map of a straight-line drawing: edge ordering around nodes, faces, connected
// components with their outer faces, the nesting of components in faces, and the extended
// faces (a face together with the outer boundaries of the components directly inside it).
#ifndef TALVEX_PLANEMAP_H
#define TALVEX_PLANEMAP_H

#include <tulip/Coord.h>
#include <tulip/Graph.h>
#include <tulip/LayoutProperty.h>
#include <tulip/MutableContainer.h>

#include <set>
#include <vector>

namespace PlMap {

class ConnComp;
class EdgeOrdering;
class InclusionTests;

// One edge as seen from one of its ends.
class IncidentEdge {
public:
  tlp::edge theEdge;
  double angle; // direction towards the other end, -1 when both ends coincide

  IncidentEdge(tlp::edge e, double a);
};

// Plane bounding box of a list of positions (z ignored). A point outside it is outside every
// polygon through those positions, which spares the crossing count.
class PlaneBox {
public:
  float minX = 0, minY = 0, maxX = 0, maxY = 0;

  static PlaneBox of(const std::vector<tlp::node>& nodes, tlp::LayoutProperty* layout);
  bool contains(const tlp::Coord& point) const;
  bool isEmpty() const { return !(minX <= maxX && minY <= maxY); }
};

class Face {
public:
  std::vector<tlp::node> nodes;
  std::vector<tlp::edge> edges;
  std::vector<ConnComp*> internalCC; // not owned
  double area = 0.0;
  PlaneBox box; // set with area

  static bool areaComparator(const Face* a, const Face* b);
};

class ConnComp {
public:
  std::vector<tlp::node> nodes;
  std::vector<tlp::edge> edges;
  Face* externalFace = nullptr;
  std::vector<Face*> internalFaces;

  static bool areaComparator(const ConnComp* a, const ConnComp* b);
};

class ExtendedFace {
public:
  std::set<tlp::node> nodes;
  std::set<tlp::edge> edges;
  double area = 0.0;
};

class PlaneMap {
public:
  tlp::Graph* graph;
  tlp::LayoutProperty* layout;
  Face* infiniteFace;
  std::vector<ConnComp*> connComps;
  std::vector<ExtendedFace*> extendedFaces;

  PlaneMap(tlp::Graph* graph, tlp::LayoutProperty* layout);
  ~PlaneMap();
  PlaneMap(const PlaneMap&) = delete;
  PlaneMap& operator=(const PlaneMap&) = delete;

  void getExtendedFaces();

private:
  friend class PlaneMapTesting;

  enum { nonVisited = 0, visitedFromSource = 1, visitedFromTarget = 2, fullyVisited = 3 };

  // Where the component index of every element comes from: the framework's "Connected
  // Component" property algorithm (when it is registered; otherwise the map's own numbering), or
  // the map's own numbering, which gives the same indices (tests compare the two).
  enum class ComponentNumbering { framework, own };
  PlaneMap(tlp::Graph* graph, tlp::LayoutProperty* layout, ComponentNumbering numbering);

  void getConnComps(ComponentNumbering numbering);
  void getEdgeOrdering(EdgeOrdering& incidentEdges);
  void getFaces(const ConnComp& component, const EdgeOrdering& incidentEdges,
                tlp::MutableContainer<unsigned int>& edgeStatus, std::vector<Face*>& faces);
  tlp::edge visitNextEdge(tlp::edge currentEdge, tlp::node nextNode,
                          const EdgeOrdering& incidentEdges,
                          tlp::MutableContainer<unsigned int>& edgeStatus);
  void identifyExternalFace(std::vector<Face*>& faces, const ConnComp& component,
                            const EdgeOrdering& incidentEdges);
  bool findLeftFacingCorner(const ConnComp& component, const EdgeOrdering& incidentEdges,
                            tlp::node& corner, tlp::edge& departure) const;
  void verifyInclusions();
  void placeInsideInternalFace(ConnComp* insideComp, ConnComp* outsideComp, InclusionTests& tests);
  void addExtendedFace(const Face* face);
};

} // namespace PlMap

#endif
