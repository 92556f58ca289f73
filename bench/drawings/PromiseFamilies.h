// The families of drawings on which the layout must keep its structure, by name, for the tests,
// the counting harness and the benchmark: each makes a drawing of about a given number of nodes
// for a seed, with the delta that suits it and its selections of crossable and bendable edges.
#ifndef TALVEX_PROMISEFAMILIES_H
#define TALVEX_PROMISEFAMILIES_H

#include <tulip/BooleanProperty.h>
#include <tulip/Graph.h>

#include <functional>
#include <memory>
#include <string>
#include <vector>

namespace talvex_drawings {

struct FamilyDrawing {
  std::unique_ptr<tlp::Graph> graph;
  double delta = 10;
  // Properties of the graph, or null when no edge is crossable, or bendable.
  tlp::BooleanProperty* crossable = nullptr;
  tlp::BooleanProperty* bendable = nullptr;
};

struct DrawingFamily {
  std::string name;
  // The node count that the family is known by (the benchmark asks for others).
  unsigned int usualNodeCount;
  // Whether the drawings are made by graphviz's programs.
  bool needsGraphviz;
  // The drawing for a node count and a seed; its graph is null when graphviz failed.
  std::function<FamilyDrawing(unsigned int nodeCount, unsigned int seed)> make;
};

// dense-40, dense-60, angle-tree, random-planar, thin-mixed-sizes, rigid-bends, far-1e5, far-1e6,
// dot, neato, dense-flexible, planar-flexible.
const std::vector<DrawingFamily>& drawingFamilies();

// The family of that name; throws std::out_of_range for an unknown one.
const DrawingFamily& drawingFamily(const std::string& name);

} // namespace talvex_drawings

#endif
