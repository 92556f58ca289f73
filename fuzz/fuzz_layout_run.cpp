// Bytes -> a small drawing (nodes of a few sizes, edges with bends, crossable and bendable edges,
// strengths) and the run's parameters -> "Talvex" through the host. The run must succeed, give
// every node and bend a finite position, and keep the structure of the drawing by the structure
// checker. Drawings the checker cannot judge (two points at one place, a node or bend lying on an
// edge, edges overlapping along a piece) are skipped.
//
// With TALVEX_FUZZ_SAVE_DRAWING=FILE.tlp in the environment, each drawing that is run is also
// saved there, and the `talvex` command that runs it again is printed, so that a finding can be
// kept as a drawing of its own.
#include "FuzzInput.h"
#include "Host.h"
#include "PlanarityCheck.h"
#include "StructureChecker.h"

#include <tulip/BooleanProperty.h>
#include <tulip/DataSet.h>
#include <tulip/DoubleProperty.h>
#include <tulip/Graph.h>
#include <tulip/LayoutProperty.h>
#include <tulip/SizeProperty.h>
#include <tulip/TlpTools.h>

#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <memory>
#include <set>
#include <string>
#include <utility>
#include <vector>

namespace {

constexpr unsigned int maxNodes = 10;
constexpr unsigned int maxEdges = 14;
constexpr unsigned int maxBends = 2;
constexpr unsigned int maxIterations = 40;
const float scales[] = {1.0f, 3.0f, 10.0f};
const float sides[] = {0.5f, 1.0f, 2.0f, 4.0f};
const double deltas[] = {1.0, 5.0, 10.0, 20.0};
const double gammas[] = {0.0, 2.0, 10.0, 25.0};
const double strengths[] = {0.5, 1.0, 2.0};

[[noreturn]] void fail(const std::string& what) {
  std::fprintf(stderr, "fuzz_layout_run: %s\n", what.c_str());
  std::abort();
}

template <typename T, std::size_t n> T pick(talvex_fuzz::FuzzInput& input, const T (&values)[n]) {
  return values[input.below(n)];
}

// The drawing as straight pieces between points (nodes and bends), for the check that it has no
// ties the structure checker cannot judge.
bool hasTies(const tlp::Graph* graph, const tlp::LayoutProperty* layout) {
  std::unique_ptr<tlp::Graph> pieces(tlp::newGraph());
  auto* positions = pieces->getLocalProperty<tlp::LayoutProperty>("viewLayout");
  // A layout stores a node within its tolerance of the default as the default: with a default
  // no point has, every point (bends next to the origin too) is judged where it is.
  positions->setAllNodeValue(tlp::Coord(-1e30f, -1e30f, 0.0f));
  std::set<std::pair<float, float>> seen;
  auto addPoint = [&](const tlp::Coord& at, bool& tied) {
    tied = tied || !seen.emplace(at.x(), at.y()).second;
    const tlp::node n = pieces->addNode();
    positions->setNodeValue(n, at);
    return n;
  };
  bool tied = false;
  std::vector<tlp::node> pointOf(graph->numberOfNodes());
  const std::vector<tlp::node>& nodes = graph->nodes();
  for (std::size_t i = 0; i < nodes.size(); ++i)
    pointOf[i] = addPoint(layout->getNodeValue(nodes[i]), tied);
  for (tlp::edge e : graph->edges()) {
    const auto& [source, target] = graph->ends(e);
    tlp::node from = pointOf[graph->nodePos(source)];
    for (const tlp::Coord& bend : layout->getEdgeValue(e)) {
      const tlp::node to = addPoint(bend, tied);
      pieces->addEdge(from, to);
      from = to;
    }
    pieces->addEdge(from, pointOf[graph->nodePos(target)]);
  }
  if (tied)
    return true;
  const talvex_test::Violations violations = talvex_test::checkPlanarity(pieces.get(), positions);
  return !violations.nodesInside.empty() || !violations.overlaps.empty();
}

bool allFinite(const tlp::Graph* graph, const tlp::LayoutProperty* layout) {
  auto finite = [](const tlp::Coord& c) {
    return std::isfinite(c.x()) && std::isfinite(c.y()) && std::isfinite(c.z());
  };
  for (tlp::node n : graph->nodes())
    if (!finite(layout->getNodeValue(n)))
      return false;
  for (tlp::edge e : graph->edges())
    for (const tlp::Coord& bend : layout->getEdgeValue(e))
      if (!finite(bend))
        return false;
  return true;
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  talvex_test::loadHost();
  talvex_fuzz::FuzzInput input(data, size);
  const float scale = pick(input, scales);
  std::unique_ptr<tlp::Graph> graph(tlp::newGraph());
  auto* layout = graph->getLocalProperty<tlp::LayoutProperty>("viewLayout");
  auto* sizes = graph->getLocalProperty<tlp::SizeProperty>("viewSize");
  auto* crossable = graph->getLocalProperty<tlp::BooleanProperty>("crossable");
  auto* bendable = graph->getLocalProperty<tlp::BooleanProperty>("bendable");
  auto* strength = graph->getLocalProperty<tlp::DoubleProperty>("strength");
  std::vector<talvex_fuzz::Point> points;
  auto nextPosition = [&]() {
    const talvex_fuzz::Point p = input.tiedPoint(points);
    points.push_back(p);
    return tlp::Coord(p.x * scale, p.y * scale, 0.0f);
  };

  const unsigned int nodeCount = 1 + input.below(maxNodes);
  std::vector<tlp::node> nodes;
  for (unsigned int i = 0; i < nodeCount; ++i) {
    const tlp::node n = graph->addNode();
    layout->setNodeValue(n, nextPosition());
    const float width = pick(input, sides);
    sizes->setNodeValue(n, tlp::Size(width, input.flag() ? width : pick(input, sides), 1.0f));
    strength->setNodeValue(n, pick(input, strengths));
    nodes.push_back(n);
  }
  const unsigned int edgeCount = input.below(maxEdges + 1);
  for (unsigned int i = 0; i < edgeCount && !input.exhausted(); ++i) {
    const tlp::node source = nodes[input.below(nodeCount)];
    const tlp::node target = nodes[input.below(nodeCount)];
    const tlp::edge e = graph->addEdge(source, target);
    std::vector<tlp::Coord> bends(input.below(maxBends + 1));
    for (tlp::Coord& bend : bends)
      bend = nextPosition();
    layout->setEdgeValue(e, bends);
    const unsigned int kind = input.below(4);
    crossable->setEdgeValue(e, kind == 1);
    bendable->setEdgeValue(e, kind == 2);
    strength->setEdgeValue(e, pick(input, strengths));
  }
  const bool withStrength = input.flag();
  const double delta = pick(input, deltas);
  const double gamma = pick(input, gammas);
  const unsigned int iterations = input.below(maxIterations + 1);
  if (hasTies(graph.get(), layout))
    return 0;

  if (const char* file = std::getenv("TALVEX_FUZZ_SAVE_DRAWING")) {
    tlp::saveGraph(graph.get(), file);
    std::fprintf(stderr,
                 "talvex %s --delta %g --gamma %g --iterations %u --crossable crossable "
                 "--bendable bendable%s --check\n",
                 file, delta, gamma, iterations, withStrength ? " --strength strength" : "");
  }

  tlp::DataSet parameters;
  parameters.set("initial layout", layout);
  parameters.set("size", sizes);
  parameters.set("delta", delta);
  parameters.set("gamma", gamma);
  parameters.set("nb iterations", iterations);
  parameters.set("crossable edges", crossable);
  parameters.set("bendable edges", bendable);
  if (withStrength)
    parameters.set("strength", strength);
  tlp::LayoutProperty result(graph.get());
  talvex_test::RecordingProgress progress;
  std::string error;
  if (!graph->applyPropertyAlgorithm("Talvex", &result, error, &parameters, &progress))
    fail("run failed: " + error);
  if (!allFinite(graph.get(), &result))
    fail("a position of the result is not finite");
  talvex_checker::CheckOptions check;
  check.crossable = crossable;
  check.bendable = bendable;
  const talvex_checker::StructureReport report =
      talvex_checker::compareStructure(graph.get(), layout, &result, check);
  if (!report.preserved()) {
    std::string what = report.verdict();
    for (const std::string& difference : report.differences)
      what += "\n  " + difference;
    fail(what);
  }
  return 0;
}
