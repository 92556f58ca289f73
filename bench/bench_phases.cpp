// Where one iteration of the main cycle spends its wall-clock time, phase by phase: the cooling
// with the rebuild of the indexes (setTemperature), the forces, the movement limits and the
// moves, on every drawing kind and size, on one thread and on all. The counters are the mean
// milliseconds of each phase per iteration; the phases that do not grow with the threads are the
// serial part that bounds the parallel speed-up.
//
// As in the iteration benchmark, every measured iteration is the first one of a run: the
// positions are put back (untimed) before each.
#include "BenchSupport.h"

#include <chrono>
#include <string>
#include <vector>

namespace {

using talvex_bench::Workload;
using talvex_drawings::Kind;

constexpr int runIterations = 300;

using Clock = std::chrono::steady_clock;

double millisecondsSince(Clock::time_point& from) {
  const Clock::time_point now = Clock::now();
  const double ms = std::chrono::duration<double, std::milli>(now - from).count();
  from = now;
  return ms;
}

void iterationPhases(benchmark::State& state, Kind kind, unsigned int nodeCount,
                     unsigned int threads) {
  Workload& w = talvex_bench::workload("phases", kind, nodeCount);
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
    Clock::time_point mark = Clock::now();
    data.setTemperature(0, runIterations);
    cooling += millisecondsSince(mark);
    w.talvex->calculateForces(data, w.sSize.get());
    forces += millisecondsSince(mark);
    w.talvex->calculateMaxMovements(data, w.sSize.get(),
                                    Talvex::pruningPays(data) ? Talvex::LimitUse::moves
                                                              : Talvex::LimitUse::all);
    limits += millisecondsSince(mark);
    w.talvex->moveNodes(data);
    moves += millisecondsSince(mark);
  }
  const double count = static_cast<double>(state.iterations());
  state.counters["cooling_ms"] = cooling / count;
  state.counters["forces_ms"] = forces / count;
  state.counters["limits_ms"] = limits / count;
  state.counters["moves_ms"] = moves / count;
  talvex_bench::setPeakMemoryCounter(state);
}

const bool registered = [] {
  for (Kind kind : talvex_bench::allKinds)
    for (unsigned int n : talvex_bench::allSizes)
      for (unsigned int threads : {1u, 0u})
        benchmark::RegisterBenchmark(("phases/" + talvex_drawings::kindName(kind) + "/" +
                                      std::to_string(n) + "/" + talvex_bench::threadsName(threads))
                                         .c_str(),
                                     iterationPhases, kind, n, threads)
            ->Unit(benchmark::kMillisecond)
            ->UseRealTime();
  return true;
}();

} // namespace
