// The movement-limit pass alone, in the first iteration of a run (the one whose limits look
// farthest) on every drawing kind and size: the full search against the pruned searches of the
// moves and of the growth, and against every pair of the full search lowering only the limits
// the moves read.
#include "BenchSupport.h"

#include <string>

namespace {

using talvex_bench::Workload;
using talvex_drawings::Kind;

constexpr int runIterations = 300;

void limitPass(benchmark::State& state, Kind kind, unsigned int nodeCount, Talvex::LimitUse use,
               Talvex::PairSearch search) {
  Workload& w = talvex_bench::workload("limits", kind, nodeCount);
  TalvexData& data = *w.data;
  data.setTemperature(0, runIterations);
  w.talvex->calculateForces(data, w.sSize.get());
  for (auto _ : state) {
    state.PauseTiming();
    data.setTemperature(0, runIterations);
    w.talvex->calculateForces(data, w.sSize.get());
    state.ResumeTiming();
    w.talvex->calculateMaxMovements(data, w.sSize.get(), use, search);
  }
  talvex_bench::setPerNodeCounter(state, data.sGraph->numberOfNodes());
}

const bool registered = [] {
  struct Pass {
    const char* name;
    Talvex::LimitUse use;
    Talvex::PairSearch search;
  };
  const Pass passes[] = {{"full", Talvex::LimitUse::all, Talvex::PairSearch::every},
                         {"moves", Talvex::LimitUse::moves, Talvex::PairSearch::pruned},
                         {"growth", Talvex::LimitUse::growth, Talvex::PairSearch::pruned},
                         {"moves-every-pair", Talvex::LimitUse::moves, Talvex::PairSearch::every}};
  for (Kind kind : talvex_bench::allKinds)
    for (unsigned int n : talvex_bench::allSizes)
      for (const Pass& pass : passes)
        benchmark::RegisterBenchmark(("limits/" + talvex_drawings::kindName(kind) + "/" +
                                      std::to_string(n) + "/" + pass.name)
                                         .c_str(),
                                     limitPass, kind, n, pass.use, pass.search)
            ->Unit(benchmark::kMillisecond);
  return true;
}();

} // namespace
