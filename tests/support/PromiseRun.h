// One run of "Talvex" through the host on a drawing of the hard families, watched by the
// trajectory oracle and judged by the structure checker at the end: what the tests, the counting
// harness and the benchmark all need. The caller loads the host first.
#ifndef TALVEX_TESTS_PROMISERUN_H
#define TALVEX_TESTS_PROMISERUN_H

#include "PromiseFamilies.h"
#include "StructureChecker.h"
#include "Trajectory.h"

#include <cstddef>
#include <string>
#include <vector>

namespace talvex_test {

struct PromiseRunOptions {
  unsigned int iterations = 300;
  // The run's "roll-back" entry: false makes the run show every iteration in its result, which
  // the trajectory needs.
  bool rollBack = false;
  // The progress call (from 1) at which the run is asked to stop; 0 for none.
  int stopAtCall = 0;
  // Whether the oracle watches the run; without it the passages stay 0.
  bool watchTrajectory = true;
  // How many passages are kept with their details.
  std::size_t keptEvents = 10;
};

struct PromiseRunResult {
  bool succeeded = false;
  std::string error;
  // The oracle's count, its first events and its summary.
  std::size_t passages = 0;
  // Those in which the node moved across the edge rather than the edge over the node.
  std::size_t passagesMovingAcross = 0;
  std::vector<SweepEvent> events;
  std::string trajectory;
  // The re-cut events the oracle replayed, and the re-cuts it could not follow.
  std::size_t recutsReplayed = 0;
  std::size_t recutMismatches = 0;
  talvex_checker::StructureReport structure;
  // The run's "RollBacks" entry, when it stores one.
  bool reportsRollBacks = false;
  unsigned int rollBacks = 0;
  unsigned int progressCalls = 0;
  // The largest distance between a node's input and result positions: a run that left the
  // drawing alone would keep everything for nothing.
  float largestMove = 0;
  // Wall-clock time of the run alone, without the oracle's time and the checks after it.
  double seconds = 0;
  // Wall-clock time spent in the oracle.
  double oracleSeconds = 0;
  // The delta the run was given and the graph's size.
  double delta = 0;
  unsigned int nodes = 0, edges = 0;
};

PromiseRunResult runWatched(talvex_drawings::FamilyDrawing& drawing,
                            const PromiseRunOptions& options = PromiseRunOptions());

} // namespace talvex_test

#endif
