// The spatial index of the working graph: the node grid and the two quad trees rebuilt at every
// reset and kept right between rebuilds, and the proximity queries that the forces and the movement
// limits ask, which the visibility index restricts to the segments each node sees.
#include "TalvexData.h"

#include <algorithm>
#include <cmath>

namespace {

using EdgeTree = talvex::QuadTreeNode<tlp::edge>;

// A rectangle that meets nothing: the comparisons with an undefined coordinate all fail.
const talvex::Extent unmetExtent{std::nanf(""), std::nanf(""), std::nanf(""), std::nanf("")};

// Lists longer than this are sorted by bytes rather than by comparisons.
const std::size_t radixSortFrom = 96;

// Cells this many times wider than wanted, for a drawing spread over a plane much larger than its
// nodes need, may crowd many nodes into one cell where the nodes cluster: the tree, which adapts
// to the density, holds them then.
const double gridGrowthLimit = 8.0;

bool touches(const RegionSet& nodeRegions, unsigned int region) {
  return std::binary_search(nodeRegions.begin(), nodeRegions.end(), region);
}

// Sorts result[first] onwards by ascending id. Long lists, as the tree gives where nodes see
// many segments, go by bytes of the id, least significant first, through the room behind them in
// the same vector: a few linear passes instead of n log n comparisons.
void sortById(std::vector<tlp::edge>& result, std::size_t first) {
  const std::size_t count = result.size() - first;
  if (count <= radixSortFrom) {
    std::sort(result.begin() + first, result.end(),
              [](tlp::edge a, tlp::edge b) { return a.id < b.id; });
    return;
  }
  unsigned int largest = 0;
  for (std::size_t i = first; i < result.size(); ++i)
    largest = std::max(largest, result[i].id);
  result.resize(first + 2 * count);
  tlp::edge* from = result.data() + first;
  tlp::edge* to = from + count;
  for (unsigned int shift = 0; shift < 32 && (largest >> shift) != 0; shift += 8) {
    std::size_t start[257] = {};
    for (const tlp::edge* e = from; e != from + count; ++e)
      ++start[((e->id >> shift) & 0xffu) + 1];
    for (int digit = 0; digit < 256; ++digit)
      start[digit + 1] += start[digit];
    for (const tlp::edge* e = from; e != from + count; ++e)
      to[start[(e->id >> shift) & 0xffu]++] = *e;
    std::swap(from, to);
  }
  if (from != result.data() + first)
    std::copy(from, from + count, result.data() + first);
  result.resize(first + count);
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
  std::fill(rebuiltExtents.begin(), rebuiltExtents.end(), unmetExtent);
  for (tlp::edge e : graph.edges()) {
    const std::pair<tlp::node, tlp::node>& ends = graph.ends(e);
    const Box box = combinedBox(nodeBox(positions[ends.second.id], sizes[ends.second.id]),
                                nodeBox(positions[ends.first.id], sizes[ends.first.id]));
    segments.insert(box, e);
    // Working ids reach past the number of segments once bends have come and gone.
    if (e.id >= rebuiltExtents.size())
      rebuiltExtents.resize(e.id + 1, unmetExtent);
    if (EdgeTree::stores(box))
      rebuiltExtents[e.id] = talvex::extentOf(box);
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

void SpatialIndex::forgetSegment(tlp::edge e) {
  segments.forget(e);
  if (e.id < rebuiltExtents.size())
    rebuiltExtents[e.id] = unmetExtent;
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
  // Eagerly, so that the queries only read; and only when segments or nodes have changed, which
  // happens at refreshes at most.
  if (visibilityStale)
    invalidateVisibility();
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
// rebuild with the segments of the input edges bounding a region the node touches. A node that
// sees few segments has their list, in ascending id, each checked against the query square as
// the tree would; for any other node the tree's candidates are kept when their input edge bounds
// such a region. Segments made since the rebuild are left out, deleted ones are never returned.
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
    spatial.rebuiltSegmentsMeeting(box, result,
                                   [this](tlp::edge s) { return !segmentCrossable(s); });
    sortById(result, first);
    return;
  }
  if (visibility.isListed(theNode)) {
    const talvex::Extent query = talvex::extentOf(box);
    for (const tlp::edge* s = visibility.seenBegin(theNode); s != visibility.seenEnd(theNode); ++s)
      if (spatial.rebuiltSegmentMeets(*s, query))
        result.push_back(*s);
    return;
  }
  const RegionSet& regions = sNodes[theNode]->regions;
  // A node that touches no region sees no edge.
  if (regions.empty())
    return;
  spatial.rebuiltSegmentsMeeting(box, result, [this, &regions](tlp::edge s) {
    const VisibilityIndex::SegmentRegions& known = visibility.regionsOf(s);
    if (!known.few)
      return shareRegion(regions, sEdges[s]->oEdge->regions);
    return touches(regions, known.regions[0]) || touches(regions, known.regions[1]);
  });
  sortById(result, first);
}
