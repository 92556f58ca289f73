// Rectangles of the working graph's elements, the two quad trees rebuilt from them at every reset,
// and the proximity queries that the forces and the movement limits ask.
#include "TalvexData.h"

#include <algorithm>

Box TalvexData::getBox(const tlp::Coord& position, float xShift, float yShift) const {
  return Box(position.x() - xShift, position.y() - yShift, position.x() + xShift,
             position.y() + yShift);
}

Box TalvexData::combineBoxes(const Box& boxA, const Box& boxB) const {
  return Box(std::min(boxA[0][0], boxB[0][0]), std::min(boxA[0][1], boxB[0][1]),
             std::max(boxA[1][0], boxB[1][0]), std::max(boxA[1][1], boxB[1][1]));
}

Box TalvexData::getSNodeBox(tlp::node theNode) const {
  // Input sizes, not the growing working sizes: the trees answer for the nodes at full size.
  const tlp::Size size = sNodes[theNode]->isONode ? oSize->getNodeValue(theNode) : finalBendSize;
  return getBox(sLayout->getNodeValue(theNode), size.getW() / 2.0f, size.getH() / 2.0f);
}

Box TalvexData::getSEdgeBox(tlp::edge theEdge) const {
  const std::pair<tlp::node, tlp::node>& ends = sGraph->ends(theEdge);
  return combineBoxes(getSNodeBox(ends.second), getSNodeBox(ends.first));
}

void TalvexData::buildQuadTrees() {
  const std::vector<tlp::node>& nodes = sGraph->nodes();
  // Without any node there is nothing to index; empty trees keep the queries safe.
  Box graphBox(0.0f, 0.0f, 0.0f, 0.0f);
  if (!nodes.empty()) {
    graphBox = getSNodeBox(nodes.front());
    for (tlp::node n : nodes)
      graphBox = combineBoxes(graphBox, getSNodeBox(n));
  }
  // The trees are emptied and laid over the new root rather than reallocated: the rebuild runs
  // every iteration.
  if (nTree == nullptr)
    nTree = new talvex::QuadTreeNode<tlp::node>(graphBox);
  else
    nTree->clear(graphBox);
  if (eTree == nullptr)
    eTree = new talvex::QuadTreeNode<tlp::edge>(graphBox);
  else
    eTree->clear(graphBox);

  for (tlp::node n : nodes)
    nTree->insert(getSNodeBox(n), n);
  for (tlp::edge e : sGraph->edges())
    eTree->insert(getSEdgeBox(e), e);
}

void TalvexData::getNearbySNodes(tlp::node theNode, double distance, std::vector<tlp::node>& result,
                                 bool onlyGreaterId) const {
  if (nTree == nullptr)
    return;
  const float shift = static_cast<float>(distance);
  const Box box = getBox(sLayout->getNodeValue(theNode), shift, shift);
  const std::size_t first = result.size();
  nTree->getElements(box, result);
  if (!onlyGreaterId)
    return;
  // The candidates are filtered where they were appended, keeping their order.
  result.erase(std::remove_if(result.begin() + first, result.end(),
                              [theNode](tlp::node n) { return n.id <= theNode.id; }),
               result.end());
}

void TalvexData::getNearbySEdges(tlp::node theNode, double distance, std::vector<tlp::edge>& result,
                                 bool onlyVisible) const {
  if (eTree == nullptr)
    return;
  const RegionSet* regions = onlyVisible ? &sNodes[theNode]->regions : nullptr;
  // A node that touches no region sees no edge.
  if (onlyVisible && regions->empty())
    return;
  const float shift = static_cast<float>(distance);
  const Box box = getBox(sLayout->getNodeValue(theNode), shift, shift);
  const std::size_t first = result.size();
  eTree->getElements(box, result);
  if (!onlyVisible)
    return;
  // A candidate stays when its input edge bounds a region the node touches: the candidates
  // among the segments of the visible input edges, found without listing those segments. A
  // segment deleted since the rebuild has no record any more.
  auto invisible = [this, regions](tlp::edge s) {
    const SEdgeData* segment = sEdges.get(s);
    return segment == nullptr || !shareRegion(*regions, segment->oEdge->regions);
  };
  result.erase(std::remove_if(result.begin() + first, result.end(), invisible), result.end());
  std::sort(result.begin() + first, result.end(), edgeComp);
}
