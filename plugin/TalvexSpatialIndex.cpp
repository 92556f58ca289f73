// The spatial index of the working graph: the node grid and the two quad trees rebuilt at every
// reset and kept right between rebuilds, and the proximity queries that the forces and the movement
// limits ask, which the visibility index restricts to the segments each node sees.
#include "TalvexData.h"

#include <algorithm>

namespace {

using EdgeTree = talvex::QuadTreeNode<tlp::edge>;

// A node that sees at most this many segments has them checked one by one against the query
// square; one that sees more has the tree's candidates filtered by region instead, so that a
// node seeing thousands of edges pays for its candidates only.
const std::size_t directCheckLimit = 64;

// Cells this many times wider than wanted, for a drawing spread over a plane much larger than its
// nodes need, may crowd many nodes into one cell where the nodes cluster: the tree, which adapts
// to the density, holds them then.
const double gridGrowthLimit = 8.0;

bool touches(const RegionSet& nodeRegions, unsigned int region) {
  return std::binary_search(nodeRegions.begin(), nodeRegions.end(), region);
}

bool byId(tlp::edge a, tlp::edge b) {
  return a.id < b.id;
}

// The smallest rectangle holding the rectangles of the nodes that a grid of cells of side
// cellSide holds.
Box gridRoot(const std::vector<tlp::node>& graphNodes, const std::vector<tlp::Coord>& positions,
             const std::vector<tlp::Size>& sizes, double cellSide) {
  const double limit = talvex::CornerGrid<tlp::node>::maxSideInCells * cellSide;
  Box root(0.0f, 0.0f, 0.0f, 0.0f);
  bool first = true;
  for (tlp::node n : graphNodes) {
    const tlp::Size& size = sizes[n.id];
    const Box box = nodeBox(positions[n.id], size);
    if (!(size.getW() <= limit && size.getH() <= limit) || !talvex::extentOf(box).isFinite())
      continue;
    root = first ? box : combinedBox(root, box);
    first = false;
  }
  return root;
}

} // namespace

void SpatialIndex::rebuild(const tlp::Graph& graph, const std::vector<tlp::Coord>& positions,
                           const std::vector<tlp::Size>& sizes, double nodeCellSide) {
  const std::vector<tlp::node>& graphNodes = graph.nodes();
  // Without any node there is nothing to index; empty trees keep the queries safe.
  Box root(0.0f, 0.0f, 0.0f, 0.0f);
  if (!graphNodes.empty())
    root = nodeBox(positions[graphNodes.front().id], sizes[graphNodes.front().id]);
  for (tlp::node n : graphNodes)
    root = combinedBox(root, nodeBox(positions[n.id], sizes[n.id]));
  // The trees are emptied and laid over the new root rather than reallocated: the rebuild runs
  // every iteration.
  nodes.clear(root);
  segments.clear(root);
  // The grid covers the nodes it may hold, so that a few huge nodes do not spread its cells.
  nodeGrid.layOut(gridRoot(graphNodes, positions, sizes, nodeCellSide), nodeCellSide,
                  graphNodes.size());
  const bool gridPays =
      nodeGrid.cellSide() > 0.0 && nodeGrid.cellSide() <= gridGrowthLimit * nodeCellSide;
  auto inGrid = [&](const talvex::Extent& e) { return gridPays && nodeGrid.fits(e); };
  unsigned int idLimit = 0;
  for (tlp::node n : graphNodes) {
    idLimit = std::max(idLimit, n.id + 1);
    const Box box = nodeBox(positions[n.id], sizes[n.id]);
    if (!inGrid(talvex::extentOf(box)))
      nodes.insert(box, n);
  }
  gridSlots.assign(idLimit, noSlot);
  nodeGrid.build(
      [&](auto emit) {
        for (tlp::node n : graphNodes) {
          const talvex::Extent e = talvex::extentOf(nodeBox(positions[n.id], sizes[n.id]));
          if (inGrid(e))
            emit(e, n);
        }
      },
      [this](tlp::node n, std::uint32_t slot) { gridSlots[n.id] = slot; });
  for (RebuiltSegment& rebuilt : rebuiltSegments)
    rebuilt.indexed = false;
  for (tlp::edge e : graph.edges()) {
    const std::pair<tlp::node, tlp::node>& ends = graph.ends(e);
    const Box box = combinedBox(nodeBox(positions[ends.second.id], sizes[ends.second.id]),
                                nodeBox(positions[ends.first.id], sizes[ends.first.id]));
    segments.insert(box, e);
    // Working ids reach past the number of segments once bends have come and gone.
    if (e.id >= rebuiltSegments.size())
      rebuiltSegments.resize(e.id + 1);
    RebuiltSegment& rebuilt = rebuiltSegments[e.id];
    rebuilt.box = box;
    rebuilt.generation = segments.generation(e);
    rebuilt.indexed = true;
    rebuilt.stored = EdgeTree::stores(box);
  }
  nodes.finishRebuild();
  segments.finishRebuild();
  built = true;
}

void SpatialIndex::addNode(tlp::node n, const Box& box) {
  nodes.insert(box, n);
}

void SpatialIndex::forgetNode(tlp::node n) {
  nodes.forget(n);
  if (n.id < gridSlots.size() && gridSlots[n.id] != noSlot) {
    nodeGrid.forget(gridSlots[n.id]);
    gridSlots[n.id] = noSlot;
  }
}

void SpatialIndex::addSegment(tlp::edge e, const Box& box) {
  segments.insert(box, e);
}

bool SpatialIndex::rebuiltSegmentMeets(tlp::edge e, const Box& query) const {
  if (e.id >= rebuiltSegments.size())
    return false;
  const RebuiltSegment& rebuilt = rebuiltSegments[e.id];
  return rebuilt.indexed && rebuilt.generation == segments.generation(e) && rebuilt.stored &&
         EdgeTree::meets(rebuilt.box, query);
}

Box TalvexData::getBox(const tlp::Coord& position, float xShift, float yShift) const {
  return Box(position.x() - xShift, position.y() - yShift, position.x() + xShift,
             position.y() + yShift);
}

Box TalvexData::combineBoxes(const Box& boxA, const Box& boxB) const {
  return combinedBox(boxA, boxB);
}

Box TalvexData::getSNodeBox(tlp::node theNode) const {
  // Input sizes, not the growing working sizes: the trees answer for the nodes at full size.
  return nodeBox(position(theNode), fullSize(theNode));
}

Box TalvexData::getSEdgeBox(tlp::edge theEdge) const {
  const std::pair<tlp::node, tlp::node>& ends = sGraph->ends(theEdge);
  return combineBoxes(getSNodeBox(ends.second), getSNodeBox(ends.first));
}

void TalvexData::buildQuadTrees() {
  // Cells of side delta: a node's repulsion query, 6 delta wide, then reads about seven rows of
  // seven cells, little more than the square itself.
  spatial.rebuild(*sGraph, nodePositions, nodeFullSizes, delta);
  // Eagerly, so that the queries only read.
  visibility.rebuild(oEdges);
}

void TalvexData::getNearbySNodes(tlp::node theNode, double distance, std::vector<tlp::node>& result,
                                 bool onlyGreaterId) const {
  const float shift = static_cast<float>(distance);
  const Box box = getBox(position(theNode), shift, shift);
  if (!onlyGreaterId) {
    spatial.nodesMeeting(box, result);
    return;
  }
  visitNearbySNodes(theNode, distance, [&result](tlp::node n) { result.push_back(n); });
}

// With onlyVisible, the answer is the sorted intersection of the tree's candidates of the last
// rebuild with the segments of the input edges bounding a region the node touches. It is computed
// from whichever side is smaller: the node's visible segments, each checked against the query
// square as the tree would, or the tree's candidates, each kept when its input edge bounds such a
// region. Segments made since the rebuild are left out, deleted ones are never returned.
void TalvexData::getNearbySEdges(tlp::node theNode, double distance, std::vector<tlp::edge>& result,
                                 bool onlyVisible) const {
  const float shift = static_cast<float>(distance);
  const Box box = getBox(position(theNode), shift, shift);
  if (!onlyVisible) {
    spatial.segmentsMeeting(box, result);
    return;
  }
  const std::size_t first = result.size();
  if (facesMayChange) {
    spatial.rebuiltSegmentsMeeting(box, result);
    result.erase(std::remove_if(result.begin() + first, result.end(),
                                [this](tlp::edge s) { return segmentCrossable(s); }),
                 result.end());
    std::sort(result.begin() + first, result.end(), byId);
    return;
  }
  const RegionSet& regions = sNodes[theNode]->regions;
  // A node that touches no region sees no edge.
  if (regions.empty())
    return;

  if (visibility.segmentCount(regions) <= directCheckLimit) {
    for (unsigned int r : regions)
      for (const tlp::edge* s = visibility.regionBegin(r); s != visibility.regionEnd(r); ++s)
        if (spatial.rebuiltSegmentMeets(*s, box))
          result.push_back(*s);
    std::sort(result.begin() + first, result.end(), byId);
    // An input edge bounding two of the node's regions was met twice.
    result.erase(std::unique(result.begin() + first, result.end()), result.end());
    return;
  }

  spatial.rebuiltSegmentsMeeting(box, result);
  auto unseen = [this, &regions](tlp::edge s) {
    const VisibilityIndex::SegmentRegions& known = visibility.regionsOf(s);
    if (!known.few)
      return !shareRegion(regions, sEdges[s]->oEdge->regions);
    return !touches(regions, known.regions[0]) && !touches(regions, known.regions[1]);
  };
  result.erase(std::remove_if(result.begin() + first, result.end(), unseen), result.end());
  std::sort(result.begin() + first, result.end(), byId);
}
