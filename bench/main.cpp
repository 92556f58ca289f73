// The benchmark program: the framework and the plug-ins are loaded before any benchmark runs,
// since building a working model applies "Planar Augmentation" by name. Besides the benchmark
// library's own arguments it takes --threads=N, the thread count of the cases that do not name
// their own (0, the default: all of the machine's hardware threads).
#include "BenchSupport.h"
#include "CliOptions.h"

#include <benchmark/benchmark.h>

#include <iostream>
#include <optional>
#include <string>

namespace {

// Takes --threads=N (the run setting "threads" of the benchmarks that do not name their own) out
// of the arguments; false, with a message, when N is not a whole number.
bool takeThreadsArgument(int& argc, char** argv) {
  const std::string prefix = "--threads=";
  int kept = 1;
  for (int i = 1; i < argc; ++i) {
    const std::string argument = argv[i];
    if (argument.rfind(prefix, 0) != 0) {
      argv[kept++] = argv[i];
      continue;
    }
    const std::optional<unsigned int> threads =
        talvex_cli::parseCount(argument.substr(prefix.size()));
    if (!threads) {
      std::cerr << "invalid value '" << argument.substr(prefix.size())
                << "' for --threads: expected a whole number (0: all hardware threads)\n";
      return false;
    }
    talvex_bench::threadSetting() = *threads;
  }
  argc = kept;
  return true;
}

} // namespace

int main(int argc, char** argv) {
  if (!takeThreadsArgument(argc, argv))
    return 1;
  benchmark::Initialize(&argc, argv);
  if (benchmark::ReportUnrecognizedArguments(argc, argv))
    return 1;
  talvex_bench::loadHost();
  benchmark::RunSpecifiedBenchmarks();
  benchmark::Shutdown();
  return 0;
}
