// The movement-limit pass alone, in the first iteration of a run (the one whose limits look
// farthest) on every drawing kind and size: the full search against the pruned searches of the
// moves and of the growth.
#include "BenchSupport.h"

#include <string>

namespace {

using talvex_bench::Workload;
using talvex_drawings::Kind;

constexpr int runIterations = 300;

void limitPass(benchmark::State& state, Kind kind, unsigned int nodeCount, Talvex::LimitUse use) {
  Workload& w = talvex_bench::workload("limits", kind, nodeCount);
  TalvexData& data = *w.data;
  data.setTemperature(0, runIterations);
  w.talvex->calculateForces(data, w.sSize.get());
  for (auto _ : state) {
    state.PauseTiming();
    data.setTemperature(0, runIterations);
    w.talvex->calculateForces(data, w.sSize.get());
    state.ResumeTiming();
    w.talvex->calculateMaxMovements(data, w.sSize.get(), use);
  }
  talvex_bench::setPerNodeCounter(state, data.sGraph->numberOfNodes());
}

const bool registered = [] {
  const std::pair<const char*, Talvex::LimitUse> uses[] = {{"full", Talvex::LimitUse::all},
                                                           {"moves", Talvex::LimitUse::moves},
                                                           {"growth", Talvex::LimitUse::growth}};
  for (Kind kind : talvex_bench::allKinds)
    for (unsigned int n : talvex_bench::allSizes)
      for (const auto& use : uses)
        benchmark::RegisterBenchmark(("limits/" + talvex_drawings::kindName(kind) + "/" +
                                      std::to_string(n) + "/" + use.first)
                                         .c_str(),
                                     limitPass, kind, n, use.second)
            ->Unit(benchmark::kMillisecond);
  return true;
}();

} // namespace
