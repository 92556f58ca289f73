// Edge ordering around nodes and the boundary walks that trace the faces of one component.
#include "PlaneMapInternals.h"

#include "libGeometry.h"

#include <cmath>
#include <cstdint>

namespace PlMap {

namespace {

// The order of the edges around one node, decided exactly on the float positions: directions
// counter-clockwise from the positive x axis (the zero direction first), so that the order is the
// one of the drawing as stored even where two directions differ by less than a rounded angle
// tells. Pieces leaving in the same direction lie on one another (in a planar drawing they join
// the same two nodes); their order is the edge id, ascending at their lower-id end and descending
// at the other, which makes the walks between them the thin regions they enclose.
class AroundNode {
public:
  AroundNode(const tlp::Graph* graph, tlp::LayoutProperty* layout, tlp::node centre)
      : graph(graph), layout(layout), centre(centre), origin(pointAt(centre)) {}

  bool operator()(const IncidentEdge& a, const IncidentEdge& b) const {
    const Direction da = directionOf(a), db = directionOf(b);
    if (da.kind != db.kind)
      return da.kind < db.kind;
    if (da.kind == Kind::proper) {
      const int order = exact::compareDirections(origin, da.towards, db.towards);
      if (order != 0)
        return order < 0;
    }
    return tieRank(a) < tieRank(b);
  }

private:
  // The zero direction first, then the proper directions counter-clockwise from the positive x
  // axis, then directions that are no number.
  enum class Kind { zero, proper, undefined };
  struct Direction {
    Kind kind;
    exact::Point towards;
  };

  exact::Point pointAt(tlp::node n) const {
    const tlp::Coord& c = layout->getNodeValue(n);
    return {c.x(), c.y()};
  }

  Direction directionOf(const IncidentEdge& entry) const {
    const exact::Point p = pointAt(graph->opposite(entry.theEdge, centre));
    if (!std::isfinite(p.x) || !std::isfinite(p.y) || !std::isfinite(origin.x) ||
        !std::isfinite(origin.y))
      return {Kind::undefined, p};
    return {p == origin ? Kind::zero : Kind::proper, p};
  }

  std::int64_t tieRank(const IncidentEdge& entry) const {
    const bool atLowerEnd = centre.id < graph->opposite(entry.theEdge, centre).id;
    return atLowerEnd ? std::int64_t(entry.theEdge.id) : -std::int64_t(entry.theEdge.id);
  }

  const tlp::Graph* graph;
  tlp::LayoutProperty* layout;
  tlp::node centre;
  exact::Point origin;
};

} // namespace

IncidentEdge::IncidentEdge(tlp::edge e, double a) : theEdge(e), angle(a) {}

EdgeOrdering::EdgeOrdering(const tlp::Graph* graph) : entryAtSource(graph), entryAtTarget(graph) {}

// Filled edge by edge rather than through each node's incident edges: the sort decides every
// order, ties included.
void PlaneMap::getEdgeOrdering(EdgeOrdering& incidentEdges) {
  // Each node's run: its edges other than loops, and the repeated first one.
  tlp::NodeStaticProperty<unsigned int> runStart(graph);
  runStart.assign(runStart.size(), 0);
  for (tlp::edge e : graph->edges()) {
    const std::pair<tlp::node, tlp::node>& ends = graph->ends(e);
    if (ends.first != ends.second) {
      ++runStart[ends.first];
      ++runStart[ends.second];
    }
  }
  unsigned int total = 0;
  for (unsigned int& start : runStart) {
    const unsigned int degree = start;
    start = total;
    total += degree > 0 ? degree + 1 : 0;
  }
  std::vector<IncidentEdge>& entries = incidentEdges.entries;
  entries.assign(total, IncidentEdge(tlp::edge(), 0));
  std::vector<unsigned int> filled(runStart.begin(), runStart.end());
  auto append = [&](tlp::node from, tlp::node to, tlp::edge e) {
    const tlp::Coord towardsOther = layout->getNodeValue(to) - layout->getNodeValue(from);
    entries[filled[graph->nodePos(from)]++] = IncidentEdge(e, Geom2D::calculateAngle(towardsOther));
  };
  for (tlp::edge e : graph->edges()) {
    const std::pair<tlp::node, tlp::node>& ends = graph->ends(e);
    if (ends.first != ends.second) {
      append(ends.first, ends.second, e);
      append(ends.second, ends.first, e);
    }
  }
  for (unsigned int position = 0; position < runStart.size(); ++position) {
    const unsigned int first = runStart[position];
    const unsigned int end = filled[position];
    if (first == end)
      continue;
    const tlp::node n = graph->nodes()[position];
    std::sort(entries.begin() + first, entries.begin() + end, AroundNode(graph, layout, n));
    for (unsigned int i = first; i < end; ++i) {
      const tlp::edge e = entries[i].theEdge;
      (graph->source(e) == n ? incidentEdges.entryAtSource : incidentEdges.entryAtTarget)[e] = i;
    }
    entries[end] = entries[first];
  }
}

tlp::edge PlaneMap::visitNextEdge(tlp::edge currentEdge, tlp::node nextNode,
                                  const EdgeOrdering& incidentEdges,
                                  tlp::MutableContainer<unsigned int>& edgeStatus) {
  const unsigned int arrival = graph->source(currentEdge) == nextNode
                                   ? incidentEdges.entryAtSource[currentEdge]
                                   : incidentEdges.entryAtTarget[currentEdge];
  const tlp::edge departure = incidentEdges.entries[arrival + 1].theEdge;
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
