// Rectangles of the working graph's elements, the two quad trees rebuilt from them at every reset,
// and the proximity queries that the forces and the movement limits ask.
#include "TalvexData.h"

#include <algorithm>

namespace {

using EdgeTree = talvex::QuadTreeNode<tlp::edge>;

// A node that sees at most this many segments has them checked one by one against the query
// square; one that sees more has the tree's candidates filtered by region instead, so that a
// node seeing thousands of edges pays for its candidates only.
const std::size_t directCheckLimit = 64;

bool touches(const RegionSet& nodeRegions, unsigned int region) {
  return std::binary_search(nodeRegions.begin(), nodeRegions.end(), region);
}

bool byId(tlp::edge a, tlp::edge b) {
  return a.id < b.id;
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
  const tlp::Size& size = fullSize(theNode);
  return getBox(position(theNode), size.getW() / 2.0f, size.getH() / 2.0f);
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
    eTree = new EdgeTree(graphBox);
  else
    eTree->clear(graphBox);

  for (tlp::node n : nodes)
    nTree->insert(sNodeBoxes[n.id], n);
  takeSegments();
  indexedSegments.clear();
  for (tlp::edge e : sGraph->edges()) {
    // The rectangle getSEdgeBox gives, from the node rectangles just computed.
    const std::pair<tlp::node, tlp::node>& ends = sGraph->ends(e);
    const Box box = combineBoxes(sNodeBoxes[ends.second.id], sNodeBoxes[ends.first.id]);
    eTree->insert(box, e);
    if (e.id >= indexedSegments.size())
      indexedSegments.resize(e.id + 1);
    IndexedSegment& indexed = indexedSegments[e.id];
    indexed.record = sEdges[e];
    indexed.box = box;
    indexed.stored = EdgeTree::stores(box);
  }
  // Eagerly, so that the queries only read.
  indexVisibility();
}

void TalvexData::takeSegments() {
  // Working ids reach past the number of segments once bends have come and gone.
  std::size_t size = segmentEndNodes.size();
  for (tlp::edge e : sGraph->edges())
    size = std::max<std::size_t>(size, e.id + 1);
  segmentEndNodes.resize(size);
  segmentStrengths.resize(size);
  segmentFlags.resize(size);
  for (tlp::edge e : sGraph->edges()) {
    const SEdgeData* record = sEdges[e];
    segmentEndNodes[e.id] = sGraph->ends(e);
    segmentStrengths[e.id] = record->strength;
    segmentFlags[e.id] =
        (record->crossable ? crossableFlag : 0) | (record->flexible ? flexibleFlag : 0);
  }
}

void TalvexData::indexVisibility() {
  unsigned int regionCount = 0;
  for (const OEdgeData* oEdge : oEdges)
    if (!oEdge->regions.empty())
      regionCount = std::max(regionCount, oEdge->regions.back() + 1);
  // Segments per region, counted, turned into start offsets, then filled in.
  regionSegmentStart.assign(regionCount + 1, 0);
  for (const OEdgeData* oEdge : oEdges)
    for (unsigned int r : oEdge->regions)
      regionSegmentStart[r + 1] += oEdge->segments.size();
  for (unsigned int r = 0; r < regionCount; ++r)
    regionSegmentStart[r + 1] += regionSegmentStart[r];
  regionSegments.resize(regionSegmentStart[regionCount]);
  std::vector<std::size_t> next(regionSegmentStart.begin(), regionSegmentStart.end() - 1);
  for (const OEdgeData* oEdge : oEdges)
    for (unsigned int r : oEdge->regions)
      for (tlp::edge s : oEdge->segments)
        regionSegments[next[r]++] = s;

  for (IndexedSegment& indexed : indexedSegments) {
    if (indexed.record == nullptr)
      continue;
    const RegionSet& regions = indexed.record->oEdge->regions;
    indexed.fewRegions = regions.size() <= 2;
    indexed.regions[0] = indexed.regions[1] = IndexedSegment::noRegion;
    if (indexed.fewRegions)
      std::copy(regions.begin(), regions.end(), indexed.regions);
  }
}

std::size_t TalvexData::regionSegmentCount(const RegionSet& regions) const {
  std::size_t count = 0;
  for (unsigned int r : regions)
    if (r + 1 < regionSegmentStart.size())
      count += regionSegmentStart[r + 1] - regionSegmentStart[r];
  return count;
}

bool TalvexData::stillIndexed(tlp::edge s, const SEdgeData* segment) const {
  // A segment deleted since the rebuild has no record any more; one made since under a reused
  // id has another record.
  return segment != nullptr && s.id < indexedSegments.size() &&
         indexedSegments[s.id].record == segment;
}

void TalvexData::getNearbySNodes(tlp::node theNode, double distance, std::vector<tlp::node>& result,
                                 bool onlyGreaterId) const {
  if (nTree == nullptr)
    return;
  const float shift = static_cast<float>(distance);
  const Box box = getBox(position(theNode), shift, shift);
  const std::size_t first = result.size();
  nTree->getElements(box, result);
  if (!onlyGreaterId)
    return;
  // The candidates are filtered where they were appended, keeping their order.
  result.erase(std::remove_if(result.begin() + first, result.end(),
                              [theNode](tlp::node n) { return n.id <= theNode.id; }),
               result.end());
}

// With onlyVisible, the answer is the sorted intersection of the tree's candidates with the
// segments of the input edges bounding a region the node touches. It is computed from whichever
// side is smaller: the node's visible segments, each checked against the query square as the
// tree would, or the tree's candidates, each kept when its input edge bounds such a region.
void TalvexData::getNearbySEdges(tlp::node theNode, double distance, std::vector<tlp::edge>& result,
                                 bool onlyVisible) const {
  if (eTree == nullptr)
    return;
  const float shift = static_cast<float>(distance);
  const Box box = getBox(position(theNode), shift, shift);
  if (!onlyVisible) {
    eTree->getElements(box, result);
    return;
  }
  if (facesMayChange) {
    const std::size_t first = result.size();
    eTree->getElements(box, result);
    result.erase(std::remove_if(result.begin() + first, result.end(),
                                [this](tlp::edge s) {
                                  const SEdgeData* segment = sEdges.get(s);
                                  return !stillIndexed(s, segment) || segment->crossable;
                                }),
                 result.end());
    std::sort(result.begin() + first, result.end(), byId);
    return;
  }
  const RegionSet& regions = sNodes[theNode]->regions;
  // A node that touches no region sees no edge.
  if (regions.empty())
    return;

  const std::size_t first = result.size();
  if (regionSegmentCount(regions) <= directCheckLimit) {
    for (unsigned int r : regions) {
      if (r + 1 >= regionSegmentStart.size())
        continue;
      for (std::size_t i = regionSegmentStart[r]; i < regionSegmentStart[r + 1]; ++i) {
        const tlp::edge s = regionSegments[i];
        if (stillIndexed(s, sEdges.get(s)) && indexedSegments[s.id].stored &&
            EdgeTree::meets(indexedSegments[s.id].box, box))
          result.push_back(s);
      }
    }
    std::sort(result.begin() + first, result.end(), byId);
    // An input edge bounding two of the node's regions was met twice.
    result.erase(std::unique(result.begin() + first, result.end()), result.end());
    return;
  }

  eTree->getElements(box, result);
  auto unseen = [this, &regions](tlp::edge s) {
    const SEdgeData* segment = sEdges.get(s);
    if (segment == nullptr)
      return true;
    if (!stillIndexed(s, segment) || !indexedSegments[s.id].fewRegions)
      return !shareRegion(regions, segment->oEdge->regions);
    const IndexedSegment& indexed = indexedSegments[s.id];
    return !touches(regions, indexed.regions[0]) && !touches(regions, indexed.regions[1]);
  };
  result.erase(std::remove_if(result.begin() + first, result.end(), unseen), result.end());
  std::sort(result.begin() + first, result.end(), byId);
}
