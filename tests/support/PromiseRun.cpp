/*
 * Turns a drawing and the options into the parameters of one "Talvex" run, times it under a
 * TrajectoryProgress and gathers the outcome. The same parameter set goes to the progress object
 * and the algorithm, and is read again afterwards for what the run stored. A failed run is not cut
 * short: the remaining fields are filled in all the same.
 */
#include "PromiseRun.h"

#include <tulip/DataSet.h>
#include <tulip/LayoutProperty.h>
#include <tulip/SizeProperty.h>

#include <algorithm>
#include <chrono>

namespace talvex_test {

PromiseRunResult runWatched(talvex_drawings::FamilyDrawing& drawing,
                            const PromiseRunOptions& options) {
  tlp::Graph* graph = drawing.graph.get();
  auto* input = graph->getProperty<tlp::LayoutProperty>("viewLayout");
  tlp::DataSet parameters;
  parameters.set("initial layout", input);
  parameters.set("size", graph->getProperty<tlp::SizeProperty>("viewSize"));
  parameters.set("delta", drawing.delta);
  parameters.set("nb iterations", options.iterations);
  parameters.set("roll-back", options.rollBack);
  // Without roll-back the result shows every iteration, bends included, and the run tells the
  // oracle what its re-cuts did.
  parameters.set(recordRecutsSwitch, !options.rollBack);
  if (drawing.crossable)
    parameters.set("crossable edges", drawing.crossable);
  if (drawing.bendable)
    parameters.set("bendable edges", drawing.bendable);

  TrajectoryOptions watch;
  watch.crossable = drawing.crossable;
  watch.bendable = drawing.bendable;
  watch.keptEvents = options.keptEvents;
  watch.bendsLive = watch.followsRecuts = !options.rollBack;
  // Kept apart from the input layout, which must stay unchanged for the move distances and the
  // structure comparison at the end.
  tlp::LayoutProperty result(graph);
  TrajectoryProgress progress(graph, input, &result, watch, &parameters);
  progress.watching = options.watchTrajectory;
  if (options.stopAtCall > 0) {
    progress.answerAtCall = options.stopAtCall;
    progress.answer = tlp::TLP_STOP;
  }

  PromiseRunResult outcome;
  outcome.delta = drawing.delta;
  outcome.nodes = graph->numberOfNodes();
  outcome.edges = graph->numberOfEdges();
  const auto start = std::chrono::steady_clock::now();
  outcome.succeeded =
      graph->applyPropertyAlgorithm("Talvex", &result, outcome.error, &parameters, &progress);
  // The checks run inside the timed call, so their time is taken off: 5 s with 2 s of checks gives
  // 3 s. This must come before finish(), whose work lies outside the measured span.
  outcome.seconds =
      std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count() -
      progress.checkSeconds;
  if (options.watchTrajectory)
    progress.finish();
  // Read again after finish(), so that time it adds to checkSeconds is included.
  outcome.oracleSeconds = progress.checkSeconds;

  outcome.passages = progress.oracle.eventCount();
  outcome.passagesMovingAcross = progress.oracle.passagesMovingAcross();
  outcome.events = progress.oracle.events();
  outcome.trajectory = progress.oracle.summary();
  outcome.recutsReplayed = progress.oracle.recutsReplayed();
  outcome.recutMismatches = progress.oracle.recutMismatches();
  outcome.progressCalls = static_cast<unsigned int>(progress.steps.size());
  // get() returns false when the run stored no such entry, and rollBacks then stays 0.
  outcome.reportsRollBacks = parameters.get("RollBacks", outcome.rollBacks);
  for (tlp::node n : graph->nodes())
    outcome.largestMove =
        std::max(outcome.largestMove, input->getNodeValue(n).dist(result.getNodeValue(n)));
  talvex_checker::CheckOptions check;
  check.crossable = drawing.crossable;
  check.bendable = drawing.bendable;
  outcome.structure = talvex_checker::compareStructure(graph, input, &result, check);
  return outcome;
}

} // namespace talvex_test
