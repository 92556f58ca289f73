// Whole runs of "Talvex" through the host (300 iterations) on the benchmark's drawings, with and
// without bendable edges, on the threads of the program's --threads (default: all): the run's
// processor time and wall-clock time (total, preprocessing, main cycle), the main cycle's time per
// iteration and node, and the peak memory; and what the run did to the drawing:
// the mean of the drawn piece lengths and their spread around delta, and the overlapping node
// pairs, before and after, the crossings before and after and whether the structure checker finds
// the structure kept. Every case runs once, on a drawing made for it: a run of 100 000 nodes takes
// long.
//
// The runs check their drawing after every block of iterations; the "unchecked" cases switch
// that off, so that the two main-cycle times show what the checks cost. RollBacks counts the
// blocks run again.
//
// The cost of the structure checker itself is measured on its own: comparing a drawing with
// itself does all of its work; the prepared case measures what a run pays per check, with the
// input's side prepared once (on the threads of --threads).
#include "BenchSupport.h"
#include "DrawingMeasures.h"
#include "StructureChecker.h"
#include "TalvexParallel.h"

#include <tulip/BooleanProperty.h>
#include <tulip/DataSet.h>
#include <tulip/LayoutProperty.h>
#include <tulip/SizeProperty.h>

#include <chrono>
#include <memory>
#include <string>

namespace {

using talvex_drawings::Kind;

constexpr unsigned int runIterations = 300;
constexpr double delta = 10;

// Every fourth edge is bendable and starts with one bend at its middle, so that refreshes both
// remove bends and, where edges stretch, add them.
tlp::BooleanProperty* makeBendable(tlp::Graph* graph) {
  talvex_drawings::addBends(graph, 4, 1);
  return talvex_drawings::selectEdges(graph, "bendable", 4);
}

void fullRun(benchmark::State& state, Kind kind, unsigned int nodeCount, bool bendable,
             bool checked) {
  talvex_bench::loadHost();
  std::unique_ptr<tlp::Graph> graph(talvex_drawings::makeDrawing(kind, nodeCount, 1));
  tlp::BooleanProperty* bendableEdges = bendable ? makeBendable(graph.get()) : nullptr;
  auto* input = graph->getProperty<tlp::LayoutProperty>("viewLayout");
  auto* size = graph->getProperty<tlp::SizeProperty>("viewSize");
  std::unique_ptr<tlp::LayoutProperty> result;
  tlp::DataSet parameters;
  for (auto _ : state) {
    result.reset(new tlp::LayoutProperty(graph.get()));
    parameters = tlp::DataSet();
    parameters.set("initial layout", input);
    parameters.set("size", size);
    parameters.set("delta", delta);
    parameters.set("nb iterations", runIterations);
    if (bendableEdges)
      parameters.set("bendable edges", bendableEdges);
    if (!checked)
      parameters.set("roll-back", false);
    parameters.set("threads", talvex_bench::threadSetting());
    std::string error;
    if (!graph->applyPropertyAlgorithm("Talvex", result.get(), error, &parameters, nullptr))
      state.SkipWithError(("the layout failed: " + error).c_str());
  }
  talvex_bench::setPeakMemoryCounter(state);

  double seconds = 0;
  for (const char* name : {"PreprocTime", "MainCycleTime", "TotalTime", "PreprocWallTime",
                           "MainCycleWallTime", "TotalWallTime"})
    if (parameters.get(name, seconds))
      state.counters[name] = seconds;
  if (parameters.get("MainCycleTime", seconds))
    state.counters["main_us_per_iteration_node"] =
        seconds * 1e6 / (double(runIterations) * nodeCount);
  if (parameters.get("MainCycleWallTime", seconds))
    state.counters["main_wall_us_per_iteration_node"] =
        seconds * 1e6 / (double(runIterations) * nodeCount);
  state.counters["threads"] = talvex_bench::threadSetting() == 0
                                  ? talvex_parallel::hardwareThreads()
                                  : talvex_bench::threadSetting();
  unsigned int rollBacks = 0;
  if (parameters.get("RollBacks", rollBacks))
    state.counters["RollBacks"] = rollBacks;

  state.counters["mean_length_before"] = talvex_checker::meanPieceLength(graph.get(), input);
  state.counters["mean_length_after"] = talvex_checker::meanPieceLength(graph.get(), result.get());
  state.counters["length_spread_before"] =
      talvex_checker::lengthSpreadAround(graph.get(), input, delta);
  state.counters["length_spread_after"] =
      talvex_checker::lengthSpreadAround(graph.get(), result.get(), delta);
  state.counters["overlaps_before"] =
      static_cast<double>(talvex_checker::overlappingNodePairs(graph.get(), input, size));
  state.counters["overlaps_after"] =
      static_cast<double>(talvex_checker::overlappingNodePairs(graph.get(), result.get(), size));

  talvex_checker::CheckOptions check;
  check.bendable = bendableEdges;
  const auto checkStart = std::chrono::steady_clock::now();
  const talvex_checker::StructureReport report =
      talvex_checker::compareStructure(graph.get(), input, result.get(), check);
  state.counters["check_s"] =
      std::chrono::duration<double>(std::chrono::steady_clock::now() - checkStart).count();
  state.counters["crossings_before"] = static_cast<double>(report.crossingsBefore);
  state.counters["crossings_after"] = static_cast<double>(report.crossingsAfter);
  state.counters["preserved"] = report.preserved();
  state.SetLabel(report.verdict());
}

void structureCheck(benchmark::State& state, Kind kind, unsigned int nodeCount) {
  talvex_bench::loadHost();
  std::unique_ptr<tlp::Graph> graph(talvex_drawings::makeDrawing(kind, nodeCount, 1));
  auto* layout = graph->getProperty<tlp::LayoutProperty>("viewLayout");
  for (auto _ : state) {
    const talvex_checker::StructureReport report =
        talvex_checker::compareStructure(graph.get(), layout, layout);
    benchmark::DoNotOptimize(report.crossingsBefore);
  }
  talvex_bench::setPerNodeCounter(state, nodeCount);
  talvex_bench::setPeakMemoryCounter(state);
}

// What a run's check of a block costs: the comparison with a baseline prepared once.
void preparedStructureCheck(benchmark::State& state, Kind kind, unsigned int nodeCount) {
  talvex_bench::loadHost();
  std::unique_ptr<tlp::Graph> graph(talvex_drawings::makeDrawing(kind, nodeCount, 1));
  auto* layout = graph->getProperty<tlp::LayoutProperty>("viewLayout");
  talvex_checker::CheckOptions options;
  options.threads = talvex_bench::threadSetting();
  const talvex_checker::StructureBaseline baseline(graph.get(), layout, options);
  for (auto _ : state) {
    const talvex_checker::StructureReport report = baseline.compare(layout);
    benchmark::DoNotOptimize(report.crossingsBefore);
  }
  talvex_bench::setPerNodeCounter(state, nodeCount);
  talvex_bench::setPeakMemoryCounter(state);
}

const bool registered = [] {
  for (Kind kind : talvex_bench::allKinds)
    for (unsigned int n : talvex_bench::allSizes) {
      const std::string drawing = talvex_drawings::kindName(kind) + "/" + std::to_string(n);
      for (const char* variant : {"full_run/", "full_run_bendable/", "full_run_unchecked/",
                                  "full_run_bendable_unchecked/"}) {
        const std::string name = variant;
        benchmark::RegisterBenchmark((name + drawing).c_str(), fullRun, kind, n,
                                     name.find("bendable") != std::string::npos,
                                     name.find("unchecked") == std::string::npos)
            ->Iterations(1)
            ->Unit(benchmark::kSecond)
            ->UseRealTime();
      }
      benchmark::RegisterBenchmark(("structure_check/" + drawing).c_str(), structureCheck, kind, n)
          ->Unit(benchmark::kMillisecond);
      benchmark::RegisterBenchmark(("structure_check_prepared/" + drawing).c_str(),
                                   preparedStructureCheck, kind, n)
          ->Unit(benchmark::kMillisecond)
          ->UseRealTime();
    }
  return true;
}();

} // namespace
