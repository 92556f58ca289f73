// The planar map of a straight-line drawing: edge ordering around nodes, faces, connected
// components with their outer faces, the nesting of components in faces, and the extended
// faces (a face together with the outer boundaries of the components directly inside it).
#ifndef TALVEX_PLANEMAP_H
#define TALVEX_PLANEMAP_H

#include <tulip/Graph.h>
#include <tulip/LayoutProperty.h>
#include <tulip/MutableContainer.h>

#include <map>
#include <set>
#include <vector>

namespace PlMap {

class ConnComp;

// One edge as seen from one of its ends.
class IncidentEdge {
public:
  tlp::edge theEdge;
  double angle; // direction towards the other end, -1 when both ends coincide

  IncidentEdge(tlp::edge e, double a);
  static bool angleComparator(const IncidentEdge& a, const IncidentEdge& b);
};

using EdgeOrdering = std::map<tlp::node, std::vector<IncidentEdge>>;

class Face {
public:
  std::vector<tlp::node> nodes;
  std::vector<tlp::edge> edges;
  std::vector<ConnComp*> internalCC; // not owned
  double area = 0.0;

  static bool areaComparator(const Face* a, const Face* b);
};

class ConnComp {
public:
  tlp::Graph* graph = nullptr; // only alive while the map is being constructed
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
  enum { nonVisited = 0, visitedFromSource = 1, visitedFromTarget = 2, fullyVisited = 3 };

  void getConnComps();
  void getEdgeOrdering(tlp::Graph* g, tlp::LayoutProperty* layout, EdgeOrdering& incidentEdges);
  void getFaces(tlp::Graph* g, EdgeOrdering& incidentEdges,
                tlp::MutableContainer<unsigned int>& edgeStatus, std::vector<Face*>& faces);
  tlp::edge visitNextEdge(tlp::Graph* g, tlp::edge currentEdge, tlp::node nextNode,
                          EdgeOrdering& incidentEdges,
                          tlp::MutableContainer<unsigned int>& edgeStatus);
  void identifyExternalFace(std::vector<Face*>& faces);
  void verifyInclusions();
  void placeInsideInternalFace(ConnComp* insideComp, ConnComp* outsideComp);
  void getExtendedFaces_recursion(Face* face);
};

} // namespace PlMap

#endif
