// The benchmark program: the framework and the plug-ins are loaded before any benchmark runs,
// since building a working model applies "Planar Augmentation" by name.
#include "BenchSupport.h"

#include <benchmark/benchmark.h>

int main(int argc, char** argv) {
  benchmark::Initialize(&argc, argv);
  if (benchmark::ReportUnrecognizedArguments(argc, argv))
    return 1;
  talvex_bench::loadHost();
  benchmark::RunSpecifiedBenchmarks();
  benchmark::Shutdown();
  return 0;
}
