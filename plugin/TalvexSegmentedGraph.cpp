// The segmented working graph: an id-preserving copy of the input graph in which every edge with
// bends becomes a chain of straight segments through bend nodes.
#include "TalvexData.h"
#include "libExtGraph.h"

#include <algorithm>
#include <cmath>
#include <vector>

namespace {

// The bend nodes and the segments that segmenting adds: an edge with k bends becomes k bend nodes
// and k + 1 new segments.
struct SegmentingAdds {
  std::size_t bendNodes = 0;
  std::size_t segments = 0;
};

SegmentingAdds segmentingAdds(const tlp::Graph* graph, const tlp::LayoutProperty* layout) {
  SegmentingAdds adds;
  for (tlp::edge e : graph->edges()) {
    const std::size_t bends = layout->getEdgeValue(e).size();
    adds.bendNodes += bends;
    adds.segments += bends == 0 ? 0 : bends + 1;
  }
  return adds;
}

// An upper bound on the ids of a graph's elements of one kind once `added` more are made: new
// ids take the places of deleted ones or come after the largest.
template <typename Handle>
std::size_t idsAfterAdding(const std::vector<Handle>& elements, std::size_t added) {
  unsigned int largest = 0;
  for (Handle h : elements)
    largest = std::max(largest, h.id);
  return (elements.empty() ? 0 : largest + 1) + added;
}

} // namespace

void TalvexData::createSegmentedGraph(tlp::BooleanProperty* crossable,
                                      tlp::BooleanProperty* flexible,
                                      tlp::DoubleProperty* strength) {
  sGraph = ExtGraph::cloneGraph(oGraph);
  sLayout = oLayout;
  const SegmentingAdds adds = segmentingAdds(oGraph, oLayout);
  reserveArrays(idsAfterAdding(sGraph->nodes(), adds.bendNodes),
                idsAfterAdding(sGraph->edges(), adds.segments));

  for (tlp::node oNode : oGraph->nodes()) {
    const double nodeStrength = strength != nullptr ? strength->getNodeValue(oNode) : 1.0;
    const tlp::Size& size = oSize->getNodeValue(oNode);
    const float sizeStrength = std::sqrt(std::max(size.getH(), size.getW()));
    addSNode(oNode, true, sizeStrength * nodeStrength);
  }

  for (tlp::edge oEdge : oGraph->edges()) {
    const std::pair<tlp::node, tlp::node>& ends = oGraph->ends(oEdge);
    const bool isCrossable = crossable != nullptr && crossable->getEdgeValue(oEdge);
    const bool isFlexible = flexible != nullptr && flexible->getEdgeValue(oEdge);
    const double edgeStrength = strength != nullptr ? strength->getEdgeValue(oEdge) : 1.0;
    const double oEdgeStrength =
        edgeStrength * std::sqrt(sNodes[ends.first]->strength * sNodes[ends.second]->strength);
    oEdges.set(oEdge, new OEdgeData(oEdge, ends.first, ends.second, isCrossable, isFlexible,
                                    oEdgeStrength));
  }

  const std::vector<tlp::edge> inputEdges = oGraph->edges();
  for (tlp::edge oEdge : inputEdges)
    divideEdgeInSegments(oEdges[oEdge]);
}

void TalvexData::divideEdgeInSegments(OEdgeData* oEdge) {
  const tlp::edge theEdge = oEdge->theEdge;
  // A copy: the bend nodes' positions go into the same property.
  const std::vector<tlp::Coord> bendPoints = oLayout->getEdgeValue(theEdge);

  if (bendPoints.empty()) {
    oEdge->segments.push_back(theEdge);
    addSegment(theEdge, oEdge);
    return;
  }

  const double bendStrength =
      (sNodes[oEdge->source]->strength + sNodes[oEdge->target]->strength) * 0.5;
  for (const tlp::Coord& bendPoint : bendPoints) {
    const tlp::node segmSource = oEdge->bends.empty() ? oEdge->source : oEdge->bends.back();
    const tlp::node newBend = sGraph->addNode();
    const tlp::edge newSegment = sGraph->addEdge(segmSource, newBend);
    oEdge->segments.push_back(newSegment);
    addSegment(newSegment, oEdge);
    oEdge->bends.push_back(newBend);
    sLayout->setNodeValue(newBend, bendPoint);
    addSNode(newBend, false, bendStrength);
  }

  const tlp::edge closingSegment = sGraph->addEdge(oEdge->bends.back(), oEdge->target);
  oEdge->segments.push_back(closingSegment);
  addSegment(closingSegment, oEdge);

  sGraph->delEdge(theEdge, true);
}
