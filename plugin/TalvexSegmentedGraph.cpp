// The segmented working graph: an id-preserving copy of the input graph in which every edge with
// bends becomes a chain of straight segments through bend nodes.
#include "TalvexData.h"
#include "libExtGraph.h"

#include <algorithm>
#include <cmath>
#include <vector>

void TalvexData::createSegmentedGraph(tlp::BooleanProperty* crossable,
                                      tlp::BooleanProperty* flexible,
                                      tlp::DoubleProperty* strength) {
  sGraph = ExtGraph::cloneGraph(oGraph);
  sLayout = oLayout;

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
