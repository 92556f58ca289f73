// What every benchmark of the program shares: the framework loaded like the desktop application,
// working models of generated drawings built once per process and case, and the counters.
//
// Peak memory (ru_maxrss) belongs to the whole process: it only tells about one case when the
// process runs that case alone, which bench/run.sh does.
#ifndef TALVEX_BENCH_SUPPORT_H
#define TALVEX_BENCH_SUPPORT_H

#include "Drawings.h"
#include "Talvex.h"
#include "TalvexData.h"

#include <tulip/PluginContext.h>
#include <tulip/SizeProperty.h>

#include <benchmark/benchmark.h>

#include <memory>
#include <string>

namespace talvex_bench {

// Initialises the framework and loads its plug-ins and ours, once per process.
void loadHost();

// A generated drawing with its working model as the main procedure starts it: the model built
// with delta and gamma 10 and no crossable, bendable or strength property, every working size
// initialSize, the centre of gravity computed, the trees not yet built.
struct Workload {
  static constexpr double delta = 10.0;

  Workload(talvex_drawings::Kind kind, unsigned int nodeCount);
  ~Workload();

  std::unique_ptr<tlp::Graph> graph;
  std::unique_ptr<TalvexData> data;
  std::unique_ptr<tlp::SizeProperty> sSize;
  tlp::AlgorithmContext context;
  std::unique_ptr<Talvex> talvex;
};

// The workload of a benchmark family for a drawing, built on first use. Only one is kept: asking
// for another destroys it first, so that a family never sees the drawing another one moved.
Workload& workload(const std::string& family, talvex_drawings::Kind kind, unsigned int nodeCount);

// Counters every benchmark reports: time per node of one benchmark iteration ("per_node", in the
// time unit of the run) and the process's peak resident memory ("peak_rss_MiB").
void setPerNodeCounter(benchmark::State& state, double nodeCount);
void setPeakMemoryCounter(benchmark::State& state);

// The run setting "threads" of the benchmarks that do not name their own: the program's argument
// --threads=N, 0 (all of the machine's hardware threads) when not given.
unsigned int& threadSetting();
// "threads:N", or "threads:all" for 0.
std::string threadsName(unsigned int threads);

// The drawing kinds and sizes every scaling benchmark runs on.
extern const talvex_drawings::Kind allKinds[3];
extern const unsigned int allSizes[3];

} // namespace talvex_bench

#endif
