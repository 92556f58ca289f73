// What whole runs (300 iterations, through the host) do to a drawing's scale, on varied drawings:
// layered and spring drawings made by graphviz (boxes tens of units wide), the generated grids,
// triangulations and trees (nodes of side 1 to 3, edges about 10), random planar drawings, thin
// faces with tiny and huge nodes, and unconnected boxes with a few edges. Each drawing is laid
// out three ways: with delta 10, with delta the input's median edge (gamma 10 both), and with
// delta and gamma chosen as the tool's --delta auto chooses them. Counters: the overlapping node
// pairs before and after, the result's bounding-box area and median edge as ratios to the
// input's, the spread of its edge lengths (coefficient of variation), the drift of its nodes'
// centroid in input median edges (before the tool would re-centre it), the delta and gamma used,
// the number of runs, and whether the structure checker finds the structure preserved.
#include "BenchSupport.h"
#include "DrawingMeasures.h"
#include "GraphvizDrawings.h"
#include "HardDrawings.h"
#include "ScaleChoice.h"
#include "StructureChecker.h"

#include <tulip/DataSet.h>
#include <tulip/LayoutProperty.h>
#include <tulip/SizeProperty.h>

#include <algorithm>
#include <cmath>
#include <functional>
#include <memory>
#include <random>
#include <sstream>
#include <string>
#include <vector>

namespace {

constexpr unsigned int runIterations = 300;

// Boxes 30 to 90 wide on a grid of 100, joined by only every ninth edge of the grid: gravity
// presses most of them together.
tlp::Graph* boxesWithFewEdges(unsigned int nodeCount, unsigned int seed) {
  tlp::Graph* graph = talvex_drawings::jitteredGrid(nodeCount, seed);
  auto* layout = graph->getProperty<tlp::LayoutProperty>("viewLayout");
  auto* size = graph->getProperty<tlp::SizeProperty>("viewSize");
  std::mt19937 random(seed);
  std::uniform_real_distribution<float> side(30, 90);
  for (tlp::node n : graph->nodes()) {
    layout->setNodeValue(n, layout->getNodeValue(n) * 10.0f);
    size->setNodeValue(n, tlp::Size(side(random), side(random), 1));
  }
  const std::vector<tlp::edge> edges = graph->edges();
  for (std::size_t i = 0; i < edges.size(); ++i)
    if (i % 9 != 0)
      graph->delEdge(edges[i]);
  return graph;
}

struct ScaleDrawing {
  std::string name;
  bool needsGraphviz;
  std::function<tlp::Graph*()> make;
};

std::vector<ScaleDrawing> scaleDrawings() {
  std::vector<ScaleDrawing> drawings;
  for (const char* program : {"dot", "neato"})
    for (unsigned int seed = 1; seed <= 4; ++seed)
      drawings.push_back({std::string(program) + "/" + std::to_string(seed), true, [program, seed] {
                            return talvex_drawings::layeredDrawing(60, seed, program);
                          }});
  for (talvex_drawings::Kind kind : talvex_bench::allKinds)
    drawings.push_back({talvex_drawings::kindName(kind) + "/400", false,
                        [kind] { return talvex_drawings::makeDrawing(kind, 400, 1); }});
  drawings.push_back(
      {"random-planar/300", false, [] { return talvex_drawings::randomPlanar(300, 1); }});
  drawings.push_back(
      {"thin-mixed-sizes/300", false, [] { return talvex_drawings::thinFacesMixedSizes(300, 1); }});
  drawings.push_back({"boxes-few-edges/80", false, [] { return boxesWithFewEdges(80, 1); }});
  return drawings;
}

enum class Mode { Delta10, MedianEdge, Auto };

std::string modeName(Mode mode) {
  switch (mode) {
  case Mode::Delta10:
    return "delta10";
  case Mode::MedianEdge:
    return "median";
  case Mode::Auto:
    return "auto";
  }
  return "";
}

struct Box2 {
  double xMin, yMin, xMax, yMax;
};

Box2 boundingBox(const tlp::Graph* graph, const tlp::LayoutProperty* layout,
                 const tlp::SizeProperty* size) {
  Box2 box{HUGE_VAL, HUGE_VAL, -HUGE_VAL, -HUGE_VAL};
  for (tlp::node n : graph->nodes()) {
    const tlp::Coord& c = layout->getNodeValue(n);
    const tlp::Size& s = size->getNodeValue(n);
    box.xMin = std::min(box.xMin, double(c.x()) - s.getW() / 2);
    box.yMin = std::min(box.yMin, double(c.y()) - s.getH() / 2);
    box.xMax = std::max(box.xMax, double(c.x()) + s.getW() / 2);
    box.yMax = std::max(box.yMax, double(c.y()) + s.getH() / 2);
  }
  return box;
}

double area(const Box2& box) {
  return (box.xMax - box.xMin) * (box.yMax - box.yMin);
}

tlp::Vec2d centroid(const tlp::Graph* graph, const tlp::LayoutProperty* layout) {
  tlp::Vec2d sum(0, 0);
  for (tlp::node n : graph->nodes())
    sum += tlp::Vec2d(layout->getNodeValue(n).x(), layout->getNodeValue(n).y());
  return sum / double(graph->numberOfNodes());
}

double coefficientOfVariation(const std::vector<double>& values) {
  double sum = 0, squares = 0;
  for (double v : values) {
    sum += v;
    squares += v * v;
  }
  const double mean = sum / values.size();
  return mean > 0 ? std::sqrt(std::max(0.0, squares / values.size() - mean * mean)) / mean : 0;
}

void scaleRun(benchmark::State& state, const ScaleDrawing& drawing, Mode mode) {
  talvex_bench::loadHost();
  if (drawing.needsGraphviz && !talvex_drawings::graphvizAvailable()) {
    state.SkipWithError("dot and neato are not on the PATH");
    return;
  }
  std::unique_ptr<tlp::Graph> graph(drawing.make());
  if (!graph) {
    state.SkipWithError("the drawing could not be made");
    return;
  }
  auto* input = graph->getProperty<tlp::LayoutProperty>("viewLayout");
  auto* size = graph->getProperty<tlp::SizeProperty>("viewSize");
  const double inputMedian = talvex_checker::medianEdgeLength(graph.get(), input);

  std::unique_ptr<tlp::LayoutProperty> result;
  // A fresh set for every run: the framework's assignment of a parameter set loses its values.
  std::unique_ptr<tlp::DataSet> parameters;
  unsigned int runs = 0;
  std::string error;
  const talvex_cli::LayoutRunner runLayout = [&](tlp::DataSet& runParameters,
                                                 std::unique_ptr<tlp::LayoutProperty>& runResult) {
    ++runs;
    runResult = std::make_unique<tlp::LayoutProperty>(graph.get());
    std::string failure;
    if (!graph->applyPropertyAlgorithm("Talvex", runResult.get(), failure, &runParameters, nullptr))
      return "the layout failed: " + failure;
    return std::string();
  };
  for (auto _ : state) {
    runs = 0;
    parameters = std::make_unique<tlp::DataSet>();
    parameters->set("initial layout", input);
    parameters->set("size", size);
    parameters->set("nb iterations", runIterations);
    std::ostringstream lines;
    if (mode == Mode::Auto) {
      error = talvex_cli::layOutAtDrawingScale(graph.get(), input, size, std::nullopt, *parameters,
                                               runLayout, lines, result);
    } else {
      parameters->set("delta", mode == Mode::Delta10 ? 10.0 : inputMedian);
      parameters->set("gamma", 10.0);
      error = runLayout(*parameters, result);
    }
    if (!error.empty())
      state.SkipWithError(error.c_str());
  }
  if (!error.empty())
    return;

  double delta = 0, gamma = 0;
  parameters->get("delta", delta);
  parameters->get("gamma", gamma);
  state.counters["delta"] = delta;
  state.counters["gamma"] = gamma;
  state.counters["runs"] = runs;
  state.counters["overlaps_before"] =
      static_cast<double>(talvex_checker::overlappingNodePairs(graph.get(), input, size));
  state.counters["overlaps_after"] =
      static_cast<double>(talvex_checker::overlappingNodePairs(graph.get(), result.get(), size));
  state.counters["area_ratio"] = area(boundingBox(graph.get(), result.get(), size)) /
                                 area(boundingBox(graph.get(), input, size));
  state.counters["median_ratio"] =
      talvex_checker::medianEdgeLength(graph.get(), result.get()) / inputMedian;
  state.counters["length_cv"] =
      coefficientOfVariation(talvex_checker::edgeLengths(graph.get(), result.get()));
  state.counters["drift"] =
      (centroid(graph.get(), result.get()) - centroid(graph.get(), input)).norm() / inputMedian;
  const talvex_checker::StructureReport report =
      talvex_checker::compareStructure(graph.get(), input, result.get());
  state.counters["preserved"] = report.preserved();
}

const bool registered = [] {
  static const std::vector<ScaleDrawing> drawings = scaleDrawings();
  for (const ScaleDrawing& drawing : drawings)
    for (Mode mode : {Mode::Delta10, Mode::MedianEdge, Mode::Auto})
      benchmark::RegisterBenchmark(("scale/" + modeName(mode) + "/" + drawing.name).c_str(),
                                   scaleRun, drawing, mode)
          ->Iterations(1)
          ->Unit(benchmark::kSecond);
  return true;
}();

} // namespace
