// The planar map of a straight-line drawing: edge ordering around nodes, faces, connected
// components with their outer faces, the nesting of components in faces, and the extended
// faces (a face together with the outer boundaries of the components directly inside it).
#ifndef TALVEX_PLANEMAP_H
#define TALVEX_PLANEMAP_H

#include <tulip/Coord.h>
#include <tulip/DoubleProperty.h>
#include <tulip/Graph.h>
#include <tulip/LayoutProperty.h>
#include <tulip/MutableContainer.h>
#include <tulip/StaticProperty.h>

#include <algorithm>
#include <cmath>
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

// The edges around every node of a graph by ascending angle, the first entry repeated at the end
// of every non-empty list. Each edge also knows its place in the lists of its two ends, so that a
// walk finds the edge it arrived by without scanning the list. Self-loops are left out: they have
// no direction and a walk could not tell their two ends apart.
class EdgeOrdering {
public:
  explicit EdgeOrdering(const tlp::Graph* graph);

  tlp::NodeStaticProperty<std::vector<IncidentEdge>> around;
  tlp::EdgeStaticProperty<unsigned int> indexAtSource;
  tlp::EdgeStaticProperty<unsigned int> indexAtTarget;
};

// Plane bounding box of a list of positions (z ignored). A point outside it is outside every
// polygon through those positions, which spares the crossing count.
class PlaneBox {
public:
  float minX = 0, minY = 0, maxX = 0, maxY = 0;

  static PlaneBox of(const std::vector<tlp::node>& nodes, tlp::LayoutProperty* layout);
  bool contains(const tlp::Coord& point) const;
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

// Sorts items with comparator, keys that are NaN last. The comparators above order by a double key
// and are no strict weak ordering once a NaN key appears, which std::sort does not survive.
template <typename T, typename KeyOf, typename Comparator>
void sortNanLast(std::vector<T>& items, KeyOf keyOf, Comparator comparator) {
  std::sort(items.begin(), items.end(), [&](const T& a, const T& b) {
    const bool aIsNan = std::isnan(keyOf(a));
    const bool bIsNan = std::isnan(keyOf(b));
    if (aIsNan || bIsNan)
      return !aIsNan;
    return comparator(a, b);
  });
}

// Where the component index of every element comes from: the framework's "Connected Component"
// property algorithm (when it is registered; otherwise the map's own numbering), or the map's own
// numbering, which gives the same indices.
enum class ComponentNumbering { Framework, Direct };

// Writes into index the 0-based connected-component index of every node and edge of graph:
// components are numbered in the order of their first node in the graph's node order.
void numberComponents(tlp::Graph* graph, tlp::DoubleProperty& index);

class PlaneMap {
public:
  tlp::Graph* graph;
  tlp::LayoutProperty* layout;
  Face* infiniteFace;
  std::vector<ConnComp*> connComps;
  std::vector<ExtendedFace*> extendedFaces;

  PlaneMap(tlp::Graph* graph, tlp::LayoutProperty* layout,
           ComponentNumbering numbering = ComponentNumbering::Framework);
  ~PlaneMap();
  PlaneMap(const PlaneMap&) = delete;
  PlaneMap& operator=(const PlaneMap&) = delete;

  void getExtendedFaces();

private:
  enum { nonVisited = 0, visitedFromSource = 1, visitedFromTarget = 2, fullyVisited = 3 };

  void getConnComps(ComponentNumbering numbering);
  void getEdgeOrdering(EdgeOrdering& incidentEdges);
  void getFaces(const ConnComp& component, const EdgeOrdering& incidentEdges,
                tlp::MutableContainer<unsigned int>& edgeStatus, std::vector<Face*>& faces);
  tlp::edge visitNextEdge(tlp::edge currentEdge, tlp::node nextNode,
                          const EdgeOrdering& incidentEdges,
                          tlp::MutableContainer<unsigned int>& edgeStatus);
  void identifyExternalFace(std::vector<Face*>& faces);
  void verifyInclusions();
  void placeInsideInternalFace(ConnComp* insideComp, ConnComp* outsideComp);
  void addExtendedFace(const Face* face);
};

} // namespace PlMap

#endif
