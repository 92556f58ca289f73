// Rectangles of the working graph's elements, the two quad trees rebuilt from them at every reset,
// and the proximity queries that the forces and the movement limits ask.
#include "TalvexData.h"

#include <algorithm>

namespace {

IndexedSegment indexSegment(const SEdgeData* segment) {
  IndexedSegment indexed;
  const RegionSet& regions = segment->oEdge->regions;
  if (regions.size() > 2)
    return indexed;
  indexed.record = segment;
  std::copy(regions.begin(), regions.end(), indexed.regions);
  return indexed;
}

bool touches(const RegionSet& nodeRegions, unsigned int region) {
  return std::binary_search(nodeRegions.begin(), nodeRegions.end(), region);
}

} // namespace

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
  if (!nodes.empty())
    graphBox = getSNodeBox(nodes.front());
  for (tlp::node n : nodes) {
    // Working ids reach past the number of nodes once bends have come and gone.
    if (n.id >= sNodeBoxes.size())
      sNodeBoxes.resize(n.id + 1);
    sNodeBoxes[n.id] = getSNodeBox(n);
    graphBox = combineBoxes(graphBox, sNodeBoxes[n.id]);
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
    nTree->insert(sNodeBoxes[n.id], n);
  // The rectangle of every segment, as getSEdgeBox gives it, from the rectangles just computed.
  for (tlp::edge e : sGraph->edges()) {
    const std::pair<tlp::node, tlp::node>& ends = sGraph->ends(e);
    eTree->insert(combineBoxes(sNodeBoxes[ends.second.id], sNodeBoxes[ends.first.id]), e);
  }
  segmentsIndexed = false;
}

void TalvexData::indexSegments() const {
  indexedSegments.clear();
  for (tlp::edge e : sGraph->edges()) {
    if (e.id >= indexedSegments.size())
      indexedSegments.resize(e.id + 1);
    indexedSegments[e.id] = indexSegment(sEdges[e]);
  }
  segmentsIndexed = true;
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
  if (!segmentsIndexed)
    indexSegments();
  // A candidate stays when its input edge bounds a region the node touches: the candidates
  // among the segments of the visible input edges, found without listing those segments. The
  // regions come from the rebuild's flat array unless the segment changed since: a deleted
  // segment has no record any more, a new one under a reused id has another record.
  auto invisible = [this, regions](tlp::edge s) {
    const SEdgeData* segment = sEdges.get(s);
    if (segment == nullptr)
      return true;
    const IndexedSegment* indexed =
        s.id < indexedSegments.size() ? &indexedSegments[s.id] : nullptr;
    if (indexed == nullptr || indexed->record != segment)
      return !shareRegion(*regions, segment->oEdge->regions);
    return !touches(*regions, indexed->regions[0]) && !touches(*regions, indexed->regions[1]);
  };
  result.erase(std::remove_if(result.begin() + first, result.end(), invisible), result.end());
  // Ascending id, as edgeComp orders, with a comparison the compiler can inline.
  std::sort(result.begin() + first, result.end(),
            [](tlp::edge a, tlp::edge b) { return a.id < b.id; });
}
