// The spatial index of a working graph: the node rectangles and the segment rectangles each in a
// flat cell grid, rebuilt from scratch at every reset on all threads, and kept right between
// rebuilds by the working model, which reports to it every node and segment it makes or deletes.
// Elements a grid cannot hold well (large or long ones, those with corners at infinity, and all of
// them when the drawing is too spread out for cells of the wanted side) and elements made between
// rebuilds go into a quad tree beside each grid.
//
// Elements are recognised by id and generation, never by record address: forgetting an element
// bumps the generation of its id, so that whatever the trees still hold under that id is stale,
// also once a new element has come to have the id. The queries only read; they are safe to call
// from many threads at once.
#ifndef TALVEX_TALVEXSPATIALINDEX_H
#define TALVEX_TALVEXSPATIALINDEX_H

#include "CornerGrid.h"
#include "Extent.h"
#include "QuadTreeNode.h"

#include <tulip/Coord.h>
#include <tulip/Graph.h>
#include <tulip/Rectangle.h>
#include <tulip/Size.h>

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <vector>

using Box = tlp::Rectangle<float, double>;

// The rectangle of a node at `position` with the sides of `size`.
inline Box nodeBox(const tlp::Coord& position, const tlp::Size& size) {
  const float halfW = size.getW() / 2.0f;
  const float halfH = size.getH() / 2.0f;
  return Box(position.x() - halfW, position.y() - halfH, position.x() + halfW,
             position.y() + halfH);
}

// The smallest rectangle holding both.
inline Box combinedBox(const Box& a, const Box& b) {
  return Box(std::min(a[0][0], b[0][0]), std::min(a[0][1], b[0][1]), std::max(a[1][0], b[1][0]),
             std::max(a[1][1], b[1][1]));
}

// Elements of one kind in a quad tree under their rectangles. Between clear() and
// finishRebuild() the tree is being rebuilt; what is inserted later is "added since the rebuild".
template <typename Handle> class ElementTree {
public:
  ElementTree() : tree(Box(0.0f, 0.0f, 0.0f, 0.0f)) {}

  void clear(const Box& root) {
    tree.clear(root);
    rebuilding = true;
  }
  void finishRebuild() { rebuilding = false; }

  void insert(const Box& box, Handle h) { tree.insert(box, Entry{h, generation(h), !rebuilding}); }
  // Every entry held under h's id goes stale.
  void forget(Handle h) {
    if (h.id >= generations.size())
      generations.resize(h.id + 1, 0);
    ++generations[h.id];
  }
  std::uint32_t generation(Handle h) const {
    return h.id < generations.size() ? generations[h.id] : 0;
  }

  // Calls visitor(handle) for every element, in no particular order, whose rectangle meets
  // `query` and that is still there: stored at the last rebuild or since, and not forgotten since.
  template <typename Visitor> void visit(const Box& query, Visitor visitor) const {
    tree.visit(query, [&](const Entry& e) {
      if (isCurrent(e))
        visitor(e.handle);
    });
  }
  void getElements(const Box& query, std::vector<Handle>& result) const {
    visit(query, [&result](Handle h) { result.push_back(h); });
  }
  // The same among the elements stored at the last rebuild only, given to visitor(handle).
  template <typename Visitor> void visitRebuilt(const Box& query, Visitor visitor) const {
    tree.visit(query, [&](const Entry& e) {
      if (!e.sinceRebuild && isCurrent(e))
        visitor(e.handle);
    });
  }

  // The root rectangle of the last rebuild, and the number of entries stored since, stale ones
  // included.
  const Box& root() const { return tree.root(); }
  std::size_t size() const { return tree.size(); }

private:
  struct Entry {
    Handle handle;
    std::uint32_t generation;
    bool sinceRebuild;
  };
  bool isCurrent(const Entry& e) const { return e.generation == generation(e.handle); }

  talvex::QuadTreeNode<Entry> tree;
  std::vector<std::uint32_t> generations;
  bool rebuilding = false;
};

// The node grid and tree and the segment grid and tree of a working graph, with the segment
// rectangles of the last rebuild.
class SpatialIndex {
public:
  // Lays both trees over the smallest rectangle holding every node rectangle (no margin; it holds
  // every segment rectangle too), and each grid (cells of side cellSide, or larger where the
  // drawing is too spread out) over the rectangles it may hold; stores every node of the graph
  // under its rectangle and every segment under the rectangle of its ends' rectangles, in the
  // grid where it fits and in the tree otherwise. Node n's rectangle is
  // nodeBox(positions[n.id], sizes[n.id]). Runs on the threads that threadSetting allows (0: all
  // of the machine's); the index is the same for any number.
  void rebuild(const tlp::Graph& graph, const std::vector<tlp::Coord>& positions,
               const std::vector<tlp::Size>& sizes, double cellSide, unsigned int threadSetting);
  bool isBuilt() const { return built; }

  // Between rebuilds: an element made since is stored at once (and found by the queries below
  // that do not keep to the last rebuild), a deleted one is forgotten.
  void addNode(tlp::node n, const Box& box);
  void forgetNode(tlp::node n);
  void addSegment(tlp::edge e, const Box& box);
  void forgetSegment(tlp::edge e);

  // Calls visitor(n) for every current node whose rectangle meets `query`: those of the grid in
  // its order, then those of the node tree. The order depends on the drawing alone.
  template <typename Visitor> void visitNodes(const Box& query, Visitor visitor) const {
    nodeGrid.visit(query, visitor);
    nodes.visit(query, visitor);
  }
  // Appends the current elements whose rectangles meet `query`.
  void nodesMeeting(const Box& query, std::vector<tlp::node>& result) const {
    visitNodes(query, [&result](tlp::node n) { result.push_back(n); });
  }
  void segmentsMeeting(const Box& query, std::vector<tlp::edge>& result) const {
    segmentGrid.visit(query, [&result](tlp::edge e) { result.push_back(e); });
    segments.getElements(query, result);
  }
  // The same among the segments of the last rebuild that are still there, and only those for
  // which keep(segment) holds: those of the grid, cell after cell and each cell's in ascending
  // id, then those of the tree.
  template <typename Keep>
  void rebuiltSegmentsMeeting(const Box& query, std::vector<tlp::edge>& result, Keep keep) const {
    auto keepSome = [&](tlp::edge e) {
      if (keep(e))
        result.push_back(e);
    };
    segmentGrid.visit(query, keepSome);
    segments.visitRebuilt(query, keepSome);
  }
  // Whether segment e is one of the last rebuild, still there, and its rectangle then is stored
  // and meets `query`: what rebuiltSegmentsMeeting decides for e.
  bool rebuiltSegmentMeets(tlp::edge e, const Box& query) const {
    return rebuiltSegmentMeets(e, talvex::extentOf(query));
  }
  bool rebuiltSegmentMeets(tlp::edge e, const talvex::Extent& query) const {
    return e.id < rebuiltExtents.size() && rebuiltExtents[e.id].meets(query);
  }

  // The elements each grid holds, forgotten ones included, and the trees.
  std::size_t gridSize() const { return nodeGrid.size(); }
  std::size_t segmentGridSize() const { return segmentGrid.size(); }
  const ElementTree<tlp::node>& nodeTree() const { return nodes; }
  const ElementTree<tlp::edge>& segmentTree() const { return segments; }

private:
  static constexpr std::uint32_t noSlot = ~std::uint32_t(0);

  Box fillRebuiltExtents(const tlp::Graph& graph, const std::vector<tlp::Coord>& positions,
                         const std::vector<tlp::Size>& sizes, double sideLimit, int threads);

  talvex::CornerGrid<tlp::node> nodeGrid;
  std::vector<std::uint32_t> gridSlots; // by node id: where the grid holds it, or noSlot
  ElementTree<tlp::node> nodes;
  talvex::CornerGrid<tlp::edge> segmentGrid;
  std::vector<std::uint32_t> segmentSlots; // by segment id: where the grid holds it, or noSlot
  ElementTree<tlp::edge> segments;
  // By segment id, the rectangle the last rebuild stored, for segments that are still there; an
  // undefined rectangle, which meets nothing, for every other id: not a segment then, a rectangle
  // neither grid nor tree stores, or a segment deleted since (whatever has its id now). A query
  // thus decides with one comparison of four floats.
  std::vector<talvex::Extent> rebuiltExtents;
  bool built = false;
};

#endif
