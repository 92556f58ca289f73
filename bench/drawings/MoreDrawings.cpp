/*
 * Alters an existing drawing in place by adding chords, filling grid cells with small components
 * or redrawing the node sizes. Each function seeds its own generator, so its draws do not depend
 * on the others, but its result depends on the graph it finds. addInnerComponents reads the first
 * nodeCount nodes as a grid listed row by row.
 */
#include "MoreDrawings.h"

#include "Drawings.h"

#include <tulip/LayoutProperty.h>
#include <tulip/SizeProperty.h>

#include <algorithm>
#include <cmath>
#include <random>
#include <vector>

namespace talvex_drawings {

void addCrossingEdges(tlp::Graph* graph, unsigned int count, unsigned int seed) {
  const std::vector<tlp::node>& nodes = graph->nodes();
  if (nodes.size() < 3)
    return;
  auto* layout = graph->getProperty<tlp::LayoutProperty>("viewLayout");
  std::mt19937 rng(seed);
  std::uniform_int_distribution<std::size_t> pick(0, nodes.size() - 1);
  const double reach = 3 * spacing;
  // Bounded attempts: a small drawing may hold fewer such pairs than asked for.
  for (unsigned int added = 0, attempt = 0; added < count && attempt < 100 * count; ++attempt) {
    const tlp::node a = nodes[pick(rng)], b = nodes[pick(rng)];
    // The search ignores direction and also sees the chords added so far, so no pair is joined
    // twice, not even in reverse.
    if (a == b || graph->existEdge(a, b, false).isValid() ||
        layout->getNodeValue(a).dist(layout->getNodeValue(b)) > reach)
      continue;
    graph->addEdge(a, b);
    ++added;
  }
}

void addInnerComponents(tlp::Graph* graph, unsigned int nodeCount, unsigned int seed) {
  auto* layout = graph->getProperty<tlp::LayoutProperty>("viewLayout");
  auto* size = graph->getProperty<tlp::SizeProperty>("viewSize");
  // A copy, because addNode below extends the graph's own node list.
  const std::vector<tlp::node> grid = graph->nodes();
  const unsigned int columns =
      std::max(1u, static_cast<unsigned int>(std::ceil(std::sqrt(nodeCount))));
  std::mt19937 rng(seed);
  std::uniform_int_distribution<int> shape(0, 5); // 0 isolated, 1 edge, 2 triangle, else none
  std::uniform_real_distribution<float> turn(0, 2 * static_cast<float>(M_PI));
  // The corners of every cell keep at least spacing / 2 - jitter = 3 from its centre to each of
  // its sides; a radius of 1.2 with nodes of side 1 stays clear of them and of their nodes.
  const float radius = 1.2f;
  // `corner` is the lowest-numbered node of a cell, and the bound makes sure its fourth corner
  // exists. With 10 nodes in 4 columns it runs from 0 to 4: 3 ends its row and is skipped, and 4
  // uses nodes 4, 5, 8 and 9.
  for (unsigned int corner = 0; corner + columns + 1 < nodeCount; ++corner) {
    if (corner % columns + 1 == columns)
      continue;
    const int kind = shape(rng);
    const float angle = turn(rng);
    if (kind > 2)
      continue;
    const tlp::Coord centre =
        (layout->getNodeValue(grid[corner]) + layout->getNodeValue(grid[corner + 1]) +
         layout->getNodeValue(grid[corner + columns]) +
         layout->getNodeValue(grid[corner + columns + 1])) /
        4.0f;
    const int points = kind == 0 ? 1 : kind + 1;
    std::vector<tlp::node> component;
    for (int i = 0; i < points; ++i) {
      // Spreads the nodes evenly around the centre: two lie opposite each other, 2.4 apart, and
      // three lie 120 degrees apart, about 2.08 from one another.
      const float at = angle + 2 * static_cast<float>(M_PI) * i / points;
      const float r = points == 1 ? 0 : radius;
      component.push_back(graph->addNode());
      layout->setNodeValue(component.back(),
                           centre + tlp::Coord(r * std::cos(at), r * std::sin(at), 0));
      size->setNodeValue(component.back(), tlp::Size(1, 1, 1));
    }
    // A path through the nodes; only a triangle gets the closing edge, which for two nodes would
    // double the single one.
    for (int i = 0; i + 1 < points; ++i)
      graph->addEdge(component[i], component[i + 1]);
    if (points == 3)
      graph->addEdge(component[2], component[0]);
  }
}

void mixSizes(tlp::Graph* graph, unsigned int seed) {
  auto* size = graph->getProperty<tlp::SizeProperty>("viewSize");
  std::mt19937 rng(seed);
  std::uniform_real_distribution<float> side(0.3f, 2.5f), large(3.0f, 5.0f);
  std::bernoulli_distribution isLarge(0.1);
  for (tlp::node n : graph->nodes()) {
    // One draw settles the range for both sides, so a large node is at least 3 wide and 3 high.
    const bool big = isLarge(rng);
    const float width = big ? large(rng) : side(rng);
    const float height = big ? large(rng) : side(rng);
    size->setNodeValue(n, tlp::Size(width, height, 1));
  }
}

} // namespace talvex_drawings
