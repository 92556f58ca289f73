// "Planar Augmentation" through the host on random straight-line drawings of 10 000 and 100 000
// segments, with few crossings (about one per hundred segments) and with many (about ten per
// segment). Each iteration planarises a fresh copy of the drawing; building the copy is not timed.
#include "BenchSupport.h"

#include <tulip/Graph.h>
#include <tulip/IntegerProperty.h>
#include <tulip/LayoutProperty.h>
#include <tulip/PluginLister.h>

#include <cmath>
#include <memory>
#include <random>
#include <string>
#include <vector>

namespace {

struct Segments {
  std::vector<tlp::Coord> ends; // two per segment
};

// m segments of one length, centred and turned at random in a square of area m: about
// m * length^2 / pi crossings.
Segments randomSegments(unsigned int count, double crossingsPerSegment, unsigned int seed) {
  std::mt19937 random(seed);
  std::uniform_real_distribution<double> unit(0.0, 1.0);
  const double side = std::sqrt(static_cast<double>(count));
  const double length = std::sqrt(M_PI * crossingsPerSegment);
  Segments segments;
  segments.ends.reserve(2 * count);
  for (unsigned int i = 0; i < count; ++i) {
    const double cx = side * unit(random), cy = side * unit(random);
    const double angle = M_PI * unit(random);
    const double dx = length / 2 * std::cos(angle), dy = length / 2 * std::sin(angle);
    segments.ends.emplace_back(static_cast<float>(cx - dx), static_cast<float>(cy - dy), 0.0f);
    segments.ends.emplace_back(static_cast<float>(cx + dx), static_cast<float>(cy + dy), 0.0f);
  }
  return segments;
}

struct Drawing {
  std::unique_ptr<tlp::Graph> graph;
  tlp::LayoutProperty* layout;
  tlp::IntegerProperty* original;
};

Drawing buildDrawing(const Segments& segments) {
  Drawing d{std::unique_ptr<tlp::Graph>(tlp::newGraph()), nullptr, nullptr};
  d.layout = d.graph->getLocalProperty<tlp::LayoutProperty>("viewLayout");
  d.original = d.graph->getLocalProperty<tlp::IntegerProperty>("original");
  std::vector<tlp::node> nodes;
  d.graph->addNodes(static_cast<unsigned int>(segments.ends.size()), nodes);
  std::vector<std::pair<tlp::node, tlp::node>> edges;
  edges.reserve(nodes.size() / 2);
  for (std::size_t i = 0; i < nodes.size(); i += 2) {
    d.layout->setNodeValue(nodes[i], segments.ends[i]);
    d.layout->setNodeValue(nodes[i + 1], segments.ends[i + 1]);
    edges.emplace_back(nodes[i], nodes[i + 1]);
  }
  d.graph->addEdges(edges);
  return d;
}

void planarisation(benchmark::State& state, unsigned int count, double crossingsPerSegment) {
  talvex_bench::loadHost();
  if (!tlp::PluginLister::pluginExists("Planar Augmentation")) {
    state.SkipWithError("the plug-in \"Planar Augmentation\" is not loaded");
    return;
  }
  const Segments segments = randomSegments(count, crossingsPerSegment, 1);
  double added = 0, pieces = 0;
  for (auto _ : state) {
    state.PauseTiming();
    Drawing d = buildDrawing(segments);
    tlp::DataSet dataSet;
    dataSet.set("coordinates", d.layout);
    dataSet.set("original elts", d.original);
    std::string error;
    state.ResumeTiming();
    if (!d.graph->applyAlgorithm("Planar Augmentation", error, &dataSet, nullptr))
      state.SkipWithError(error.c_str());
    state.PauseTiming();
    added = d.graph->numberOfNodes() - 2.0 * count;
    pieces = d.graph->numberOfEdges();
    d.graph.reset();
    state.ResumeTiming();
  }
  state.counters["segments"] = count;
  state.counters["crossing_nodes"] = added;
  state.counters["edges_after"] = pieces;
  // Time per segment and crossing: flat when the work grows like (m + k) log m or better.
  state.counters["per_element"] = benchmark::Counter(static_cast<double>(count) + added,
                                                     benchmark::Counter::kIsIterationInvariantRate |
                                                         benchmark::Counter::kInvert);
  talvex_bench::setPeakMemoryCounter(state);
}

void registerPlanarisation() {
  for (unsigned int count : {10000u, 100000u})
    for (const auto& [name, perSegment] : {std::pair<const char*, double>{"few", 0.01},
                                           std::pair<const char*, double>{"many", 10.0}})
      benchmark::RegisterBenchmark(
          ("planarisation/" + std::string(name) + "_crossings/" + std::to_string(count)).c_str(),
          planarisation, count, perSegment)
          ->Unit(benchmark::kMillisecond)
          ->MeasureProcessCPUTime()
          ->UseRealTime();
}

const bool registered = (registerPlanarisation(), true);

} // namespace
