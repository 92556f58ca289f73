// The spatial index of the working graph: the node and segment grids and their quad trees rebuilt
// at every reset and kept right between rebuilds, and the proximity queries that the forces and the
// movement limits ask, which the visibility index restricts to the segments each node sees.
#include "TalvexData.h"
#include "TalvexParallel.h"
#include "libExtGraph.h"

#include <algorithm>
#include <cmath>
#include <optional>

namespace {

using EdgeTree = talvex::QuadTreeNode<tlp::edge>;

// A rectangle that meets nothing: the comparisons with an undefined coordinate all fail.
const talvex::Extent unmetExtent{std::nanf(""), std::nanf(""), std::nanf(""), std::nanf("")};

// Lists longer than this are sorted by bytes rather than by comparisons.
const std::size_t radixSortFrom = 96;

// Cells this many times wider than wanted are not worth a grid (layOutGrid).
const double gridGrowthLimit = 8.0;

bool touches(const RegionSet& nodeRegions, unsigned int region) {
  return std::binary_search(nodeRegions.begin(), nodeRegions.end(), region);
}

// Sorts result[first] onwards by ascending id. Long lists, as the index gives where nodes see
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

// Where the order of combining matters, items are taken in chunks of this many whatever the
// number of threads.
const std::size_t chunkSize = 1024;

long chunksOf(std::size_t count) {
  return static_cast<long>((count + chunkSize - 1) / chunkSize);
}

std::pair<std::size_t, std::size_t> chunkRange(long chunk, std::size_t count) {
  return {std::size_t(chunk) * chunkSize, std::min(count, std::size_t(chunk + 1) * chunkSize)};
}

// The smallest rectangle holding a number of rectangles, or none. Combined in a fixed order, so
// that the result does not depend on the threads, also where a coordinate is not a number, which
// makes the combination depend on the order.
struct Bounds {
  std::optional<Box> box;
  void take(const Box& b) { box = box ? combinedBox(*box, b) : b; }
  void take(const Bounds& b) {
    if (b.box)
      take(*b.box);
  }
  Box orNone() const { return box.value_or(Box(0.0f, 0.0f, 0.0f, 0.0f)); }
};

// The largest side of a rectangle that a grid of cells of side cellSide may hold. The grid's own
// test comes after the cells are laid out; this one decides which rectangles they are laid over,
// so that a few huge elements do not spread the cells.
double gridSideLimit(double cellSide) {
  return talvex::CornerGrid<tlp::node>::maxSideInCells * cellSide;
}

Box boxOf(const talvex::Extent& e) {
  return Box(e.minX, e.minY, e.maxX, e.maxY);
}

// Lays the grid out over `root`, and tells whether it pays then: cells many times wider than
// wanted, for a drawing spread over a plane much larger than its elements need, may crowd many
// elements into one cell where they cluster, and the tree, which adapts to the density, holds
// them better.
template <typename TYPE>
bool layOutGrid(talvex::CornerGrid<TYPE>& grid, const Box& root, double cellSide,
                std::size_t count) {
  grid.layOut(root, cellSide, count);
  return grid.cellSide() > 0.0 && grid.cellSide() <= gridGrowthLimit * cellSide;
}

// What one pass over the nodes finds: the rectangle of all node rectangles, that of the nodes a
// grid may hold, and the limit of the ids.
struct NodeBounds {
  Bounds all, forGrid;
  unsigned int idLimit = 0;
};

NodeBounds nodeBounds(const std::vector<tlp::node>& graphNodes,
                      const std::vector<tlp::Coord>& positions, const std::vector<tlp::Size>& sizes,
                      double sideLimit, int threads) {
  const long chunks = chunksOf(graphNodes.size());
  std::vector<NodeBounds> ofChunk(static_cast<std::size_t>(chunks));
#pragma omp parallel for num_threads(threads) schedule(static)
  for (long c = 0; c < chunks; ++c) {
    NodeBounds& bounds = ofChunk[c];
    const auto [first, end] = chunkRange(c, graphNodes.size());
    for (std::size_t i = first; i < end; ++i) {
      const tlp::node n = graphNodes[i];
      const tlp::Size& size = sizes[n.id];
      const Box box = nodeBox(positions[n.id], size);
      bounds.all.take(box);
      if (size.getW() <= sideLimit && size.getH() <= sideLimit && talvex::extentOf(box).isFinite())
        bounds.forGrid.take(box);
      bounds.idLimit = std::max(bounds.idLimit, n.id + 1);
    }
  }
  NodeBounds bounds;
  for (const NodeBounds& b : ofChunk) {
    bounds.all.take(b.all);
    bounds.forGrid.take(b.forGrid);
    bounds.idLimit = std::max(bounds.idLimit, b.idLimit);
  }
  return bounds;
}

// Calls f(i), in ascending order, for every item i of `count` that the grid's build left out, or
// for all of them when the grid was not built.
template <typename TYPE, typename F>
void forEachLeftOut(const talvex::CornerGrid<TYPE>& grid, bool built, std::size_t count, F f) {
  if (built)
    std::for_each(grid.leftOutBegin(), grid.leftOutEnd(), f);
  else
    for (std::size_t i = 0; i < count; ++i)
      f(i);
}

// Sets the first `count` slots of `slots`, which it sizes so, to `value` on `threads` threads.
void fillSlots(std::vector<std::uint32_t>& slots, std::size_t count, std::uint32_t value,
               int threads) {
  slots.resize(count);
  const long n = static_cast<long>(count);
#pragma omp parallel for num_threads(threads) schedule(static)
  for (long i = 0; i < n; ++i)
    slots[i] = value;
}

} // namespace

void SpatialIndex::rebuild(const tlp::Graph& graph, const std::vector<tlp::Coord>& positions,
                           const std::vector<tlp::Size>& sizes, double cellSide,
                           unsigned int threadSetting) {
  const std::vector<tlp::node>& graphNodes = graph.nodes();
  const std::size_t nodeCount = graphNodes.size();
  // As many threads as the other passes of an iteration take, so that the runtime keeps one team
  // for all of them rather than ending threads here and starting them again in the next pass.
  const int threads = talvex_parallel::passThreads(threadSetting, nodeCount);
  const double sideLimit = gridSideLimit(cellSide);
  const NodeBounds bounds = nodeBounds(graphNodes, positions, sizes, sideLimit, threads);
  // Without any node there is nothing to index; empty trees keep the queries safe. The trees are
  // emptied and laid over the new root rather than reallocated: the rebuild runs every iteration.
  nodes.clear(bounds.all.orNone());
  segments.clear(bounds.all.orNone());

  // Every node is either placed in the grid or left out, and each sets its slot below; only ids
  // that are no node's need the fill.
  if (nodeCount == bounds.idLimit)
    gridSlots.resize(nodeCount);
  else
    fillSlots(gridSlots, bounds.idLimit, noSlot, threads);
  const bool nodeGridPays = layOutGrid(nodeGrid, bounds.forGrid.orNone(), cellSide, nodeCount);
  if (nodeGridPays)
    nodeGrid.build(
        nodeCount,
        [&](std::size_t i) {
          return talvex::extentOf(nodeBox(positions[graphNodes[i].id], sizes[graphNodes[i].id]));
        },
        [&](std::size_t i) { return graphNodes[i]; },
        [this](tlp::node n, std::uint32_t slot) { gridSlots[n.id] = slot; }, threads);
  // In the graph's order, which the tree's answers follow.
  forEachLeftOut(nodeGrid, nodeGridPays, nodeCount, [&](std::size_t i) {
    gridSlots[graphNodes[i].id] = noSlot;
    nodes.insert(nodeBox(positions[graphNodes[i].id], sizes[graphNodes[i].id]), graphNodes[i]);
  });

  const Box segmentRoot = fillRebuiltExtents(graph, positions, sizes, sideLimit, threads);
  // The segments go in by descending id, so that each cell holds its own in ascending id.
  const std::size_t segmentIds = rebuiltExtents.size();
  auto segmentOf = [segmentIds](std::size_t i) { return tlp::edge(segmentIds - 1 - i); };
  auto segmentExtentOf = [&](std::size_t i) { return rebuiltExtents[segmentIds - 1 - i]; };
  // Every id is an item, placed in the grid or left out, and sets its slot below.
  segmentSlots.resize(segmentIds);
  const bool segmentGridPays =
      layOutGrid(segmentGrid, segmentRoot, cellSide, graph.numberOfEdges());
  if (segmentGridPays)
    segmentGrid.build(
        segmentIds, segmentExtentOf, segmentOf,
        [this](tlp::edge e, std::uint32_t slot) { segmentSlots[e.id] = slot; }, threads);
  forEachLeftOut(segmentGrid, segmentGridPays, segmentIds, [&](std::size_t i) {
    segmentSlots[segmentOf(i).id] = noSlot;
    if (segmentExtentOf(i).isDefined())
      segments.insert(boxOf(segmentExtentOf(i)), segmentOf(i));
  });
  nodes.finishRebuild();
  segments.finishRebuild();
  built = true;
}

// By segment id the rectangle of the segment's ends' rectangles where a tree would store it, an
// undefined one for every other id; returns the rectangle of those the grid may hold.
Box SpatialIndex::fillRebuiltExtents(const tlp::Graph& graph,
                                     const std::vector<tlp::Coord>& positions,
                                     const std::vector<tlp::Size>& sizes, double sideLimit,
                                     int threads) {
  const std::vector<tlp::edge>& graphEdges = graph.edges();
  const std::size_t edgeCount = graphEdges.size();
  const unsigned int idLimit = ExtGraph::idLimit(graphEdges);
  // Working ids reach past the number of segments once bends have come and gone.
  if (idLimit > rebuiltExtents.size())
    rebuiltExtents.resize(idLimit);
  const long ids = static_cast<long>(rebuiltExtents.size());
  const long chunks = chunksOf(edgeCount);
  std::vector<Bounds> ofChunk(static_cast<std::size_t>(chunks));
  // Every segment writes its own entry below; the others are cleared first, all of them where
  // some id is no segment's (the edges' ids are distinct, so there is none when they are as many
  // as the ids).
  const bool idsOfNoSegment = edgeCount != rebuiltExtents.size();
#pragma omp parallel num_threads(threads)
  {
    if (idsOfNoSegment) {
#pragma omp for schedule(static)
      for (long id = 0; id < ids; ++id)
        rebuiltExtents[id] = unmetExtent;
    }
#pragma omp for schedule(static)
    for (long c = 0; c < chunks; ++c) {
      const auto [first, end] = chunkRange(c, edgeCount);
      for (std::size_t i = first; i < end; ++i) {
        const std::pair<tlp::node, tlp::node>& ends = graph.ends(graphEdges[i]);
        const Box box = combinedBox(nodeBox(positions[ends.second.id], sizes[ends.second.id]),
                                    nodeBox(positions[ends.first.id], sizes[ends.first.id]));
        talvex::Extent& stored = rebuiltExtents[graphEdges[i].id];
        if (!EdgeTree::stores(box)) {
          stored = unmetExtent;
          continue;
        }
        const talvex::Extent e = talvex::extentOf(box);
        stored = e;
        if (e.isFinite() && double(e.maxX) - e.minX <= sideLimit &&
            double(e.maxY) - e.minY <= sideLimit)
          ofChunk[c].take(box);
      }
    }
  }
  Bounds bounds;
  for (const Bounds& b : ofChunk)
    bounds.take(b);
  return bounds.orNone();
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
  if (e.id < segmentSlots.size() && segmentSlots[e.id] != noSlot) {
    segmentGrid.forget(segmentSlots[e.id]);
    segmentSlots[e.id] = noSlot;
  }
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
  // seven cells, little more than the square itself; segments are about delta long.
  spatial.rebuild(*sGraph, nodePositions, nodeFullSizes, delta, threads);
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

// With onlyVisible, the answer is the sorted intersection of the index's candidates of the last
// rebuild with the segments of the input edges bounding a region the node touches
// (gatherVisibleSEdges), put in ascending id.
void TalvexData::getNearbySEdges(tlp::node theNode, double distance, std::vector<tlp::edge>& result,
                                 bool onlyVisible) const {
  if (!onlyVisible) {
    const float shift = static_cast<float>(distance);
    spatial.segmentsMeeting(getBox(position(theNode), shift, shift), result);
    return;
  }
  const std::size_t first = result.size();
  if (!gatherVisibleSEdges(theNode, distance, result))
    sortById(result, first);
}

// A node that sees few segments has their list, in ascending id, each checked against the query
// square as the index would; one that touches a region bounded by every edge that is not
// crossable keeps the candidates that are not crossable; for any other node the index's
// candidates are kept when their input edge bounds such a region. Segments made since the
// rebuild are left out, deleted ones are never returned.
bool TalvexData::gatherVisibleSEdges(tlp::node theNode, double distance,
                                     std::vector<tlp::edge>& result) const {
  const float shift = static_cast<float>(distance);
  const Box box = getBox(position(theNode), shift, shift);
  if (facesMayChange ||
      (!visibility.isListed(theNode) && visibility.seesEverySegmentNotCrossable(theNode))) {
    spatial.rebuiltSegmentsMeeting(box, result, [this](tlp::edge s) {
      if (hadCrossableSegment && segmentCrossable(s))
        return false;
      prefetchSegment(s);
      return true;
    });
    return false;
  }
  if (visibility.isListed(theNode)) {
    const talvex::Extent query = talvex::extentOf(box);
    for (const tlp::edge* s = visibility.seenBegin(theNode); s != visibility.seenEnd(theNode); ++s)
      if (spatial.rebuiltSegmentMeets(*s, query))
        result.push_back(*s);
    return true;
  }
  const RegionSet& regions = sNodes[theNode]->regions;
  // A node that touches no region sees no edge.
  if (regions.empty())
    return true;
  spatial.rebuiltSegmentsMeeting(box, result, [this, &regions](tlp::edge s) {
    const VisibilityIndex::SegmentRegions& known = visibility.regionsOf(s);
    if (!known.few)
      return shareRegion(regions, sEdges[s]->oEdge->regions);
    return touches(regions, known.regions[0]) || touches(regions, known.regions[1]);
  });
  return false;
}
