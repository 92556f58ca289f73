/*
 * Builds planar test drawings in two stages: pairs of neighbouring grid cells are chosen as edges,
 * then turned into a Tulip graph with positions and sizes. Each generator seeds one random engine,
 * takes its pairs from Grid::gridEdges (adding diagonals or thinning them through Components) and
 * passes both to buildDrawing. The engine is shared by the two stages, so an extra draw while
 * choosing edges also changes the node positions and sizes for that seed. addBends and selectEdges
 * work afterwards on a finished graph.
 */
#include "Drawings.h"

#include <tulip/LayoutProperty.h>
#include <tulip/SizeProperty.h>

#include <algorithm>
#include <cmath>
#include <numeric>
#include <random>
#include <utility>
#include <vector>

namespace talvex_drawings {

namespace {

using NodePairs = std::vector<std::pair<unsigned int, unsigned int>>;

// Grid cells of the drawing: node i sits in column i % columns of row i / columns.
struct Grid {
  unsigned int nodeCount;
  unsigned int columns;

  // At least one column, so that an empty graph does not divide by zero in rows(). Ten nodes give
  // 4 columns and 3 rows, the last holding 2 nodes.
  explicit Grid(unsigned int n)
      : nodeCount(n), columns(std::max(1u, static_cast<unsigned int>(std::ceil(std::sqrt(n))))) {}

  // The column test matters: with 4 columns, (0, 4) has index 4, which is node (1, 0), so a row's
  // end would be joined to the next row's start.
  bool exists(unsigned int row, unsigned int column) const {
    return column < columns && row * columns + column < nodeCount;
  }
  unsigned int index(unsigned int row, unsigned int column) const { return row * columns + column; }
  unsigned int rows() const { return (nodeCount + columns - 1) / columns; }

  // Lists each edge once, from its left or lower end; ten nodes give 13 edges.
  NodePairs gridEdges() const {
    NodePairs pairs;
    for (unsigned int r = 0; r < rows(); ++r)
      for (unsigned int c = 0; c < columns; ++c) {
        if (!exists(r, c))
          continue;
        if (exists(r, c + 1))
          pairs.emplace_back(index(r, c), index(r, c + 1));
        if (exists(r + 1, c))
          pairs.emplace_back(index(r, c), index(r + 1, c));
      }
    return pairs;
  }
};

// A new graph with the grid's nodes, jittered positions, random sizes and the given edges.
tlp::Graph* buildDrawing(const Grid& grid, const NodePairs& pairs, std::mt19937& rng) {
  tlp::Graph* graph = tlp::newGraph();
  std::vector<tlp::node> nodes;
  graph->addNodes(grid.nodeCount, nodes);
  std::vector<std::pair<tlp::node, tlp::node>> ends;
  ends.reserve(pairs.size());
  for (const auto& p : pairs)
    ends.emplace_back(nodes[p.first], nodes[p.second]);
  graph->addEdges(ends);

  auto* layout = graph->getProperty<tlp::LayoutProperty>("viewLayout");
  auto* size = graph->getProperty<tlp::SizeProperty>("viewSize");
  std::uniform_real_distribution<double> shift(-jitter, jitter);
  std::uniform_real_distribution<float> side(minNodeSide, maxNodeSide);
  for (unsigned int i = 0; i < grid.nodeCount; ++i) {
    // Neighbours stay at least 10 - 2 * 2 = 6 apart along their grid axis, while their half sides
    // add up to at most 3.
    const double x = (i % grid.columns) * spacing + shift(rng);
    const double y = (i / grid.columns) * spacing + shift(rng);
    layout->setNodeValue(nodes[i], tlp::Coord(static_cast<float>(x), static_cast<float>(y), 0));
    // Drawn in its own statement because the order in which arguments are evaluated is
    // unspecified: two draws in one call could swap width and height between compilers.
    const float width = side(rng);
    size->setNodeValue(nodes[i], tlp::Size(width, side(rng), 1));
  }
  return graph;
}

// Union-find over node indices, for the spanning tree.
class Components {
public:
  explicit Components(unsigned int n) : parent(n) { std::iota(parent.begin(), parent.end(), 0u); }
  // Halves the path while climbing: each visited node is hung on its grandparent, which keeps
  // later searches short.
  unsigned int find(unsigned int i) {
    while (parent[i] != i)
      i = parent[i] = parent[parent[i]];
    return i;
  }
  // False when both ends are already connected, that is, when the edge would close a cycle.
  bool join(unsigned int a, unsigned int b) {
    a = find(a);
    b = find(b);
    if (a == b)
      return false;
    parent[a] = b;
    return true;
  }

private:
  std::vector<unsigned int> parent;
};

} // namespace

tlp::Graph* jitteredGrid(unsigned int nodeCount, unsigned int seed) {
  std::mt19937 rng(seed);
  const Grid grid(nodeCount);
  return buildDrawing(grid, grid.gridEdges(), rng);
}

tlp::Graph* randomTriangulation(unsigned int nodeCount, unsigned int seed) {
  std::mt19937 rng(seed);
  const Grid grid(nodeCount);
  NodePairs pairs = grid.gridEdges();
  std::bernoulli_distribution rising(0.5);
  // Written as r + 1 because rows() is 0 for an empty graph, where an unsigned rows() - 1 would
  // wrap around.
  for (unsigned int r = 0; r + 1 < grid.rows(); ++r)
    for (unsigned int c = 0; c + 1 < grid.columns; ++c) {
      // The short row fills from the left, so without its upper left corner a cell has no upper
      // right one either. With only the upper right missing, the falling diagonal is forced and no
      // random draw is made: for ten nodes, cell (1, 1) gets edge 6-9.
      if (!grid.exists(r + 1, c))
        continue;
      // The jitter keeps every cell convex, so either diagonal lies inside it.
      if (grid.exists(r + 1, c + 1) && rising(rng))
        pairs.emplace_back(grid.index(r, c), grid.index(r + 1, c + 1));
      else
        pairs.emplace_back(grid.index(r, c + 1), grid.index(r + 1, c));
    }
  return buildDrawing(grid, pairs, rng);
}

tlp::Graph* randomTree(unsigned int nodeCount, unsigned int seed) {
  std::mt19937 rng(seed);
  const Grid grid(nodeCount);
  NodePairs candidates = grid.gridEdges();
  // The shuffled order alone decides the tree, since the loop below keeps the first edge that
  // links two parts.
  std::shuffle(candidates.begin(), candidates.end(), rng);
  Components components(nodeCount);
  NodePairs pairs;
  for (const auto& p : candidates)
    if (components.join(p.first, p.second))
      pairs.push_back(p);
  return buildDrawing(grid, pairs, rng);
}

tlp::Graph* makeDrawing(Kind kind, unsigned int nodeCount, unsigned int seed) {
  switch (kind) {
  case Kind::Grid:
    return jitteredGrid(nodeCount, seed);
  case Kind::Triangulation:
    return randomTriangulation(nodeCount, seed);
  case Kind::Tree:
    return randomTree(nodeCount, seed);
  }
  return nullptr;
}

std::string kindName(Kind kind) {
  switch (kind) {
  case Kind::Grid:
    return "grid";
  case Kind::Triangulation:
    return "triangulation";
  case Kind::Tree:
    return "tree";
  }
  return "";
}

void addBends(tlp::Graph* graph, unsigned int everyKth, unsigned int bendsPerEdge) {
  auto* layout = graph->getProperty<tlp::LayoutProperty>("viewLayout");
  const std::vector<tlp::edge>& edges = graph->edges();
  std::vector<tlp::Coord> bends(bendsPerEdge);
  // A step of 0 would never end, so everyKth 0 counts as 1. Three bends fall at 1/4, 1/2 and 3/4
  // of the way from source to target; with none, the edge's existing bends are cleared.
  for (std::size_t k = 0; k < edges.size(); k += std::max(1u, everyKth)) {
    const auto& ends = graph->ends(edges[k]);
    const tlp::Coord a = layout->getNodeValue(ends.first);
    const tlp::Coord b = layout->getNodeValue(ends.second);
    for (unsigned int i = 0; i < bendsPerEdge; ++i)
      bends[i] = a + (b - a) * (static_cast<float>(i + 1) / static_cast<float>(bendsPerEdge + 1));
    layout->setEdgeValue(edges[k], bends);
  }
}

tlp::BooleanProperty* selectEdges(tlp::Graph* graph, const std::string& name,
                                  unsigned int everyKth) {
  auto* selection = graph->getProperty<tlp::BooleanProperty>(name);
  // Clears what an earlier call with the same name selected, as getProperty returns the existing
  // property.
  selection->setAllEdgeValue(false);
  const std::vector<tlp::edge>& edges = graph->edges();
  for (std::size_t k = 0; k < edges.size(); k += std::max(1u, everyKth))
    selection->setEdgeValue(edges[k], true);
  return selection;
}

} // namespace talvex_drawings
