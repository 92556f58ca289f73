// Bytes -> a straight-line drawing full of ties (shared ends, coincident nodes, collinear
// overlaps, nodes on edges, near-parallel crossings) -> "Planar Augmentation" through the host.
// The result must be plane by the independent exact check, keep every input node where it was,
// and keep every input edge as itself or as pieces that name it.
#include "FuzzInput.h"
#include "Host.h"
#include "PlanarityCheck.h"

#include <tulip/Graph.h>
#include <tulip/IntegerProperty.h>
#include <tulip/LayoutProperty.h>

#include <cstdio>
#include <cstdlib>
#include <memory>
#include <set>
#include <string>
#include <vector>

namespace {

constexpr unsigned int maxPoints = 24;
constexpr unsigned int maxSegments = 40;

[[noreturn]] void fail(const std::string& what) {
  std::fprintf(stderr, "fuzz_planar_augmentation: %s\n", what.c_str());
  std::abort();
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  talvex_test::loadHost();
  talvex_fuzz::FuzzInput input(data, size);
  const unsigned int pointCount = 2 + input.below(maxPoints - 1);
  std::vector<talvex_fuzz::Point> points;
  for (unsigned int i = 0; i < pointCount; ++i)
    points.push_back(input.tiedPoint(points));

  std::unique_ptr<tlp::Graph> graph(tlp::newGraph());
  auto* layout = graph->getLocalProperty<tlp::LayoutProperty>("viewLayout");
  auto* original = graph->getLocalProperty<tlp::IntegerProperty>("original");
  std::vector<tlp::node> nodes;
  graph->addNodes(pointCount, nodes);
  for (unsigned int i = 0; i < pointCount; ++i)
    layout->setNodeValue(nodes[i], tlp::Coord(points[i].x, points[i].y, 0.0f));
  const unsigned int segmentCount = input.below(maxSegments + 1);
  for (unsigned int i = 0; i < segmentCount && !input.exhausted(); ++i) {
    const tlp::node source = nodes[input.below(pointCount)];
    const tlp::node target = nodes[input.below(pointCount)];
    graph->addEdge(source, target);
  }
  const std::vector<tlp::edge> inputEdges = graph->edges();
  // As the layout stores them: it keeps a position within its tolerance of the default value as
  // that default.
  std::vector<tlp::Coord> stored;
  for (tlp::node n : nodes)
    stored.push_back(layout->getNodeValue(n));

  tlp::DataSet parameters;
  parameters.set("coordinates", layout);
  parameters.set("original elts", original);
  std::string error;
  if (!graph->applyAlgorithm("Planar Augmentation", error, &parameters, nullptr))
    fail("refused a finite drawing: " + error);

  const talvex_test::Violations violations = talvex_test::checkPlanarity(graph.get(), layout);
  if (!violations.none())
    fail("result not plane: " + violations.summary());
  for (unsigned int i = 0; i < pointCount; ++i) {
    const tlp::Coord& at = layout->getNodeValue(nodes[i]);
    if (!graph->isElement(nodes[i]) || at.x() != stored[i].x() || at.y() != stored[i].y())
      fail("input node " + std::to_string(nodes[i].id) + " removed or moved");
  }
  std::set<int> represented;
  for (tlp::edge e : graph->edges())
    represented.insert(original->getEdgeValue(e));
  for (tlp::edge e : inputEdges)
    if (!represented.count(static_cast<int>(e.id)))
      fail("input edge " + std::to_string(e.id) + " lost");
  return 0;
}
