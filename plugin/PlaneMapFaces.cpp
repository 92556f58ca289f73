// Edge ordering around nodes and the boundary walks that trace the faces of one component.
#include "PlaneMap.h"

#include "libGeometry.h"

namespace PlMap {

IncidentEdge::IncidentEdge(tlp::edge e, double a) : theEdge(e), angle(a) {}

bool IncidentEdge::angleComparator(const IncidentEdge& a, const IncidentEdge& b) {
  return a.angle < b.angle;
}

EdgeOrdering::EdgeOrdering(const tlp::Graph* graph)
    : around(graph), indexAtSource(graph), indexAtTarget(graph) {}

void PlaneMap::getEdgeOrdering(EdgeOrdering& incidentEdges) {
  for (tlp::node n : graph->nodes()) {
    std::vector<IncidentEdge>& edgesAround = incidentEdges.around[n];
    const tlp::Coord& position = layout->getNodeValue(n);
    for (tlp::edge e : graph->getInOutEdges(n)) {
      const tlp::node other = graph->opposite(e, n);
      if (other == n)
        continue;
      const tlp::Coord towardsOther = layout->getNodeValue(other) - position;
      edgesAround.emplace_back(e, Geom2D::calculateAngle(towardsOther));
    }
    if (edgesAround.empty())
      continue;
    sortNanLast(
        edgesAround, [](const IncidentEdge& entry) { return entry.angle; },
        IncidentEdge::angleComparator);
    edgesAround.push_back(edgesAround.front());
    for (unsigned int i = 0; i + 1 < edgesAround.size(); ++i) {
      const tlp::edge e = edgesAround[i].theEdge;
      if (graph->source(e) == n)
        incidentEdges.indexAtSource[e] = i;
      else
        incidentEdges.indexAtTarget[e] = i;
    }
  }
}

tlp::edge PlaneMap::visitNextEdge(tlp::edge currentEdge, tlp::node nextNode,
                                  const EdgeOrdering& incidentEdges,
                                  tlp::MutableContainer<unsigned int>& edgeStatus) {
  const unsigned int arrival = graph->source(currentEdge) == nextNode
                                   ? incidentEdges.indexAtSource[currentEdge]
                                   : incidentEdges.indexAtTarget[currentEdge];
  const tlp::edge departure = incidentEdges.around[nextNode][arrival + 1].theEdge;
  const unsigned int side =
      graph->source(departure) == nextNode ? visitedFromSource : visitedFromTarget;
  edgeStatus.set(departure.id, edgeStatus.get(departure.id) + side);
  return departure;
}

void PlaneMap::getFaces(const ConnComp& component, const EdgeOrdering& incidentEdges,
                        tlp::MutableContainer<unsigned int>& edgeStatus,
                        std::vector<Face*>& faces) {
  bool walked = false;
  for (tlp::edge e : component.edges) {
    const std::pair<tlp::node, tlp::node>& ends = graph->ends(e);
    if (ends.first == ends.second)
      continue;
    while (edgeStatus.get(e.id) != fullyVisited) {
      Face* face = new Face;
      const tlp::node start = edgeStatus.get(e.id) == visitedFromSource ? ends.second : ends.first;
      tlp::node nextNode = start;
      tlp::edge nextEdge = e;
      do {
        face->nodes.push_back(nextNode);
        face->edges.push_back(nextEdge);
        nextNode = graph->opposite(nextEdge, nextNode);
        nextEdge = visitNextEdge(nextEdge, nextNode, incidentEdges, edgeStatus);
      } while (nextEdge != e || nextNode != start);
      faces.push_back(face);
      walked = true;
    }
  }
  // An isolated node (with at most self-loops) is a face of its own with no edge.
  if (!walked) {
    Face* face = new Face;
    face->nodes.push_back(component.nodes.front());
    faces.push_back(face);
  }
}

} // namespace PlMap
