// One iteration of the main cycle (cooling and tree rebuild, forces, movement limits, moves) on
// every drawing kind and size, on one thread and on all of the machine's hardware threads. The
// times and the per_node counter are wall-clock times (the processor time adds up the threads).
// The target: the time per node at 100 000 nodes stays within twice the time per node at 1 000.
// The counters cooling_ms, forces_ms, limits_ms and moves_ms give the mean wall-clock time of each
// phase of the iteration: the cooling with the rebuild of the indexes, the forces, the movement
// limits and the moves; what does not shrink with more threads is the serial part that bounds the
// parallel speed-up. The force pass is also measured alone.
//
// Every measured iteration is the first one of a run on the generated drawing: the positions are
// put back (untimed) before each, so sizes compare on equal work whatever the number of
// iterations the benchmark library chooses. The first iteration is also the dearest one: its
// movement limits look farthest.
#include "BenchSupport.h"

#include <chrono>
#include <string>
#include <vector>

namespace {

using talvex_bench::Workload;
using talvex_drawings::Kind;

// The number of iterations of a default run.
constexpr int runIterations = 300;

using Clock = std::chrono::steady_clock;

// Adds the milliseconds since `from` to `total` and starts the next phase.
void endPhase(Clock::time_point& from, double& total) {
  const Clock::time_point now = Clock::now();
  total += std::chrono::duration<double, std::milli>(now - from).count();
  from = now;
}

void mainCycleIteration(benchmark::State& state, Kind kind, unsigned int nodeCount,
                        unsigned int threads) {
  Workload& w = talvex_bench::workload("iteration", kind, nodeCount);
  TalvexData& data = *w.data;
  data.threads = threads;
  const std::vector<tlp::node>& nodes = data.sGraph->nodes();
  std::vector<tlp::Coord> start;
  start.reserve(nodes.size());
  for (tlp::node n : nodes)
    start.push_back(data.position(n));
  double cooling = 0, forces = 0, limits = 0, moves = 0;
  for (auto _ : state) {
    state.PauseTiming();
    for (std::size_t i = 0; i < nodes.size(); ++i)
      data.setPosition(nodes[i], start[i]);
    state.ResumeTiming();
    Clock::time_point phase = Clock::now();
    data.setTemperature(0, runIterations);
    endPhase(phase, cooling);
    w.talvex->calculateForces(data, w.sSize.get());
    endPhase(phase, forces);
    w.talvex->calculateMaxMovements(data, w.sSize.get(),
                                    Talvex::pruningPays(data) ? Talvex::LimitUse::moves
                                                              : Talvex::LimitUse::all);
    endPhase(phase, limits);
    w.talvex->moveNodes(data);
    endPhase(phase, moves);
  }
  const double count = static_cast<double>(state.iterations());
  state.counters["cooling_ms"] = cooling / count;
  state.counters["forces_ms"] = forces / count;
  state.counters["limits_ms"] = limits / count;
  state.counters["moves_ms"] = moves / count;
  talvex_bench::setPerNodeCounter(state, data.sGraph->numberOfNodes());
  talvex_bench::setPeakMemoryCounter(state);
}

// The force pass alone, on the first iteration's positions and trees.
void forcePass(benchmark::State& state, Kind kind, unsigned int nodeCount, unsigned int threads) {
  Workload& w = talvex_bench::workload("forces", kind, nodeCount);
  TalvexData& data = *w.data;
  data.threads = threads;
  data.setTemperature(0, runIterations);
  for (auto _ : state)
    w.talvex->calculateForces(data, w.sSize.get());
  talvex_bench::setPerNodeCounter(state, data.sGraph->numberOfNodes());
  talvex_bench::setPeakMemoryCounter(state);
}

// Every drawing kind and size, on one thread and on all: FAMILY/KIND/N/threads:1|all.
void registerOnEveryDrawing(const std::string& family,
                            void (*measure)(benchmark::State&, Kind, unsigned int, unsigned int)) {
  for (Kind kind : talvex_bench::allKinds)
    for (unsigned int n : talvex_bench::allSizes)
      for (unsigned int threads : {1u, 0u})
        benchmark::RegisterBenchmark((family + "/" + talvex_drawings::kindName(kind) + "/" +
                                      std::to_string(n) + "/" + talvex_bench::threadsName(threads))
                                         .c_str(),
                                     measure, kind, n, threads)
            ->Unit(benchmark::kMillisecond)
            ->UseRealTime();
}

// The speed-up with the thread count: every drawing kind at 100 000 nodes on 2, 4 and 8 threads
// (1 and all are registered with every size): where it stops growing, the phase counters tell
// which pass stops scaling, and the force pass alone shows its own speed-up.
void registerThreadCounts(const std::string& family,
                          void (*measure)(benchmark::State&, Kind, unsigned int, unsigned int)) {
  for (Kind kind : talvex_bench::allKinds)
    for (unsigned int threads : {2u, 4u, 8u})
      benchmark::RegisterBenchmark((family + "/" + talvex_drawings::kindName(kind) + "/100000/" +
                                    talvex_bench::threadsName(threads))
                                       .c_str(),
                                   measure, kind, 100000u, threads)
          ->Unit(benchmark::kMillisecond)
          ->UseRealTime();
}

const bool registered = [] {
  registerOnEveryDrawing("iteration", mainCycleIteration);
  registerThreadCounts("iteration", mainCycleIteration);
  registerOnEveryDrawing("forces", forcePass);
  registerThreadCounts("forces", forcePass);
  return true;
}();

} // namespace
