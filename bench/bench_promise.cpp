// The layout's promise on the hard families of drawings, per family and size (100 to 10 000
// nodes): whole runs through the host (300 iterations) on a few seeds, with the run's "roll-back"
// entry false (every iteration shown in the result and watched by the trajectory oracle) and true
// (not watched: the result then shows only verified drawings). Counters: the runs, the runs and
// passages of nodes through edges (roll-back false only), the runs whose final structure the
// checker finds changed, the roll-backs the runs report, and the engine's time per iteration
// (the oracle's time taken off) and per iteration and node.
#include "BenchSupport.h"
#include "GraphvizDrawings.h"
#include "PromiseFamilies.h"
#include "PromiseRun.h"

#include <algorithm>
#include <string>

namespace {

constexpr unsigned int runIterations = 300;

void promise(benchmark::State& state, const talvex_drawings::DrawingFamily* family,
             unsigned int nodeCount, bool rollBack) {
  talvex_bench::loadHost();
  if (family->needsGraphviz && !talvex_drawings::graphvizAvailable()) {
    state.SkipWithError("graphviz's dot and neato are not installed");
    return;
  }
  // Fewer seeds where runs take long.
  const unsigned int seeds = nodeCount >= 10000 ? 1 : 3;
  talvex_test::PromiseRunOptions options;
  options.iterations = runIterations;
  options.rollBack = rollBack;
  options.watchTrajectory = !rollBack;
  double runs = 0, runsWithPassages = 0, passages = 0, changed = 0, rollBacks = 0;
  double seconds = 0, oracleSeconds = 0, iterations = 0, nodes = 0;
  for (auto _ : state)
    for (unsigned int seed = 1; seed <= seeds; ++seed) {
      state.PauseTiming();
      talvex_drawings::FamilyDrawing drawing = family->make(nodeCount, seed);
      state.ResumeTiming();
      if (!drawing.graph)
        continue;
      const talvex_test::PromiseRunResult run = talvex_test::runWatched(drawing, options);
      if (!run.succeeded) {
        state.SkipWithError(("the layout failed: " + run.error).c_str());
        return;
      }
      ++runs;
      runsWithPassages += run.passages > 0;
      passages += static_cast<double>(run.passages);
      changed += !run.structure.preserved();
      rollBacks += run.rollBacks;
      seconds += run.seconds;
      oracleSeconds += run.oracleSeconds;
      iterations += run.progressCalls;
      nodes += run.nodes;
    }
  state.counters["runs"] = runs;
  if (!rollBack) {
    state.counters["runs_with_passages"] = runsWithPassages;
    state.counters["oracle_ms_per_iteration"] = oracleSeconds * 1e3 / std::max(1.0, iterations);
    state.counters["passages"] = passages;
  }
  state.counters["structure_changed"] = changed;
  state.counters["RollBacks"] = rollBacks;
  if (iterations > 0) {
    state.counters["ms_per_iteration"] = seconds * 1e3 / iterations;
    state.counters["us_per_iteration_node"] = seconds * 1e6 / iterations / (nodes / runs);
  }
  talvex_bench::setPeakMemoryCounter(state);
}

const bool registered = [] {
  for (const talvex_drawings::DrawingFamily& family : talvex_drawings::drawingFamilies())
    for (unsigned int n : {100u, 1000u, 10000u}) {
      // graphviz takes minutes on 10 000 nodes; the far and flexible variants repeat others.
      if ((family.needsGraphviz && n > 1000) || family.name == "dense-40" ||
          family.name == "far-1e5")
        continue;
      for (bool rollBack : {false, true})
        benchmark::RegisterBenchmark(("promise/" + family.name + "/" + std::to_string(n) +
                                      (rollBack ? "/roll-back" : "/no-roll-back"))
                                         .c_str(),
                                     promise, &family, n, rollBack)
            ->Iterations(1)
            ->Unit(benchmark::kSecond);
    }
  return true;
}();

} // namespace
