/*
 * Loads the graph framework once and keeps one prepared workload alive between benchmark calls. A
 * request with the same family, kind and size gets the kept model back, in whatever state earlier
 * calls left it; a different request replaces it. The thread setting is read when a model is
 * built, so a later change does not reach the kept one.
 */
#include "BenchSupport.h"

#include <tulip/PluginLibraryLoader.h>
#include <tulip/TlpTools.h>

#include <sys/resource.h>

namespace talvex_bench {

// Benchmarks loop over these arrays while static objects are initialised, so the values must stay
// compile-time constants.
const talvex_drawings::Kind allKinds[3] = {
    talvex_drawings::Kind::Grid, talvex_drawings::Kind::Triangulation, talvex_drawings::Kind::Tree};
const unsigned int allSizes[3] = {1000, 10000, 100000};

void loadHost() {
  static bool loaded = false;
  if (loaded)
    return;
  loaded = true;
  tlp::initTulipLib(TALVEX_TULIP_APP_DIR);
  tlp::PluginLibraryLoader::loadPlugins();
  tlp::PluginLibraryLoader::loadPluginsFromDir(TALVEX_BUILD_PLUGIN_DIR);
}

Workload::Workload(talvex_drawings::Kind kind, unsigned int nodeCount)
    : graph(talvex_drawings::makeDrawing(kind, nodeCount, 1)), context(graph.get()) {
  loadHost();
  data.reset(new TalvexData(graph.get(), graph->getProperty<tlp::LayoutProperty>("viewLayout"),
                            graph->getProperty<tlp::SizeProperty>("viewSize"), delta, delta,
                            nullptr, nullptr, nullptr));
  // Needs the working graph, so the model has to be built first.
  sSize.reset(new tlp::SizeProperty(data->sGraph, ""));
  sSize->setAllNodeValue(initialSize);
  data->threads = threadSetting();
  talvex.reset(new Talvex(&context));
  talvex->refreshGravCentre(*data);
}

Workload::~Workload() {
  // The working size lives on the working graph, which the model owns; the model writes back
  // into the drawing's layout when it goes.
  sSize.reset();
  data.reset();
}

Workload& workload(const std::string& family, talvex_drawings::Kind kind, unsigned int nodeCount) {
  static std::string currentKey;
  static std::unique_ptr<Workload> current;
  const std::string key =
      family + "/" + talvex_drawings::kindName(kind) + "/" + std::to_string(nodeCount);
  if (current == nullptr || key != currentKey) {
    // Freed separately because reset(new ...) alone would build the new model while the old one
    // still took memory.
    current.reset();
    current.reset(new Workload(kind, nodeCount));
    currentKey = key;
  }
  return *current;
}

unsigned int& threadSetting() {
  static unsigned int threads = 0;
  return threads;
}

std::string threadsName(unsigned int threads) {
  return "threads:" + (threads == 0 ? std::string("all") : std::to_string(threads));
}

void setPerNodeCounter(benchmark::State& state, double nodeCount) {
  // Inverted rate: 2 s for 10 iterations of 1000 nodes gives 0.0002 s per node.
  state.counters["per_node"] = benchmark::Counter(
      nodeCount, benchmark::Counter::kIsIterationInvariantRate | benchmark::Counter::kInvert);
}

void setPeakMemoryCounter(benchmark::State& state) {
  rusage usage{};
  getrusage(RUSAGE_SELF, &usage);
  // ru_maxrss is in kibibytes on Linux.
  state.counters["peak_rss_MiB"] = static_cast<double>(usage.ru_maxrss) / 1024.0;
}

} // namespace talvex_bench
