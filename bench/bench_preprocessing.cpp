// The whole preprocessing of a run, the construction of the working model (segmentation, the
// planarisation and the planar map, the regions every node touches), on every drawing kind and
// size and on a 20 000-node random tree. The target: time and memory grow at most about m log m
// on drawings with few crossings, so the time per node at 100 000 nodes stays within about
// twice (log 10^5 / log 10^3 = 5/3) the time per node at 1 000. Besides the process's peak
// ("peak_rss_MiB", see BenchSupport.h) it reports the resident memory before the first model
// ("drawing_rss_MiB") and how far the models took the resident peak above it ("model_peak_MiB").
#include "BenchSupport.h"

#include <tulip/LayoutProperty.h>
#include <tulip/SizeProperty.h>

#include <malloc.h>

#include <cmath>
#include <fstream>
#include <memory>
#include <string>
#include <vector>

namespace {

using talvex_drawings::Kind;

constexpr double bytesPerMiB = 1024.0 * 1024.0;

// A field of /proc/self/status in MiB ("VmRSS" resident now, "VmHWM" its peak), 0 if absent.
double statusMiB(const std::string& field) {
  std::ifstream status("/proc/self/status");
  std::string line;
  while (std::getline(status, line))
    if (line.compare(0, field.size() + 1, field + ":") == 0)
      return std::stod(line.substr(field.size() + 1)) * 1024.0 / bytesPerMiB;
  return 0;
}

// Hands freed memory back and lets the resident peak start again from the resident memory of
// now (Linux resets it on "5" in /proc/self/clear_refs), so that what a model adds shows even
// where making the drawing took more.
void restartResidentPeak() {
  malloc_trim(0);
  std::ofstream("/proc/self/clear_refs") << "5";
}

// Adds an isolated node at the centre of every everyKth-th full cell of the grid under a grid or
// tree drawing, away from every edge: many small components floating in or around a large one.
void addIsolatedNodesInCells(tlp::Graph* grid, unsigned int everyKth) {
  tlp::LayoutProperty* layout = grid->getProperty<tlp::LayoutProperty>("viewLayout");
  tlp::SizeProperty* size = grid->getProperty<tlp::SizeProperty>("viewSize");
  const std::vector<tlp::node> corners = grid->nodes();
  const unsigned int columns = std::ceil(std::sqrt(corners.size()));
  const unsigned int fullRows = corners.size() / columns;
  unsigned int cell = 0;
  for (unsigned int r = 0; r + 1 < fullRows; ++r)
    for (unsigned int c = 0; c + 1 < columns; ++c, ++cell) {
      if (cell % everyKth != 0)
        continue;
      const tlp::Coord centre = (layout->getNodeValue(corners[r * columns + c]) +
                                 layout->getNodeValue(corners[(r + 1) * columns + c + 1])) /
                                2.0f;
      const tlp::node floating = grid->addNode();
      layout->setNodeValue(floating, centre);
      size->setNodeValue(floating, tlp::Size(1, 1, 1));
    }
}

void preprocessing(benchmark::State& state, Kind kind, unsigned int nodeCount,
                   unsigned int isolatedEveryKthCell) {
  talvex_bench::loadHost();
  const std::unique_ptr<tlp::Graph> drawing(talvex_drawings::makeDrawing(kind, nodeCount, 1));
  if (isolatedEveryKthCell > 0)
    addIsolatedNodesInCells(drawing.get(), isolatedEveryKthCell);
  tlp::LayoutProperty* layout = drawing->getProperty<tlp::LayoutProperty>("viewLayout");
  tlp::SizeProperty* size = drawing->getProperty<tlp::SizeProperty>("viewSize");
  // What the process holds before any model: the framework, its plug-ins and the drawing.
  restartResidentPeak();
  const double drawingResident = statusMiB("VmRSS");
  double regions = 0;
  for (auto _ : state) {
    std::unique_ptr<TalvexData> data(
        new TalvexData(drawing.get(), layout, size, talvex_bench::Workload::delta,
                       talvex_bench::Workload::delta, nullptr, nullptr, nullptr));
    state.PauseTiming();
    regions = static_cast<double>(data->regionBoundaries.size());
    data.reset();
    state.ResumeTiming();
  }
  talvex_bench::setPerNodeCounter(state, drawing->numberOfNodes());
  talvex_bench::setPeakMemoryCounter(state);
  state.counters["drawing_rss_MiB"] = drawingResident;
  state.counters["model_peak_MiB"] = statusMiB("VmHWM") - drawingResident;
  state.counters["edges"] = drawing->numberOfEdges();
  state.counters["regions"] = regions;
}

const bool registered = [] {
  auto add = [](const std::string& name, Kind kind, unsigned int n, unsigned int isolated) {
    benchmark::RegisterBenchmark(("preprocessing/" + name + "/" + std::to_string(n)).c_str(),
                                 preprocessing, kind, n, isolated)
        ->Unit(benchmark::kMillisecond)
        ->MinTime(2.0)
        ->UseRealTime();
  };
  for (Kind kind : talvex_bench::allKinds)
    for (unsigned int n : talvex_bench::allSizes)
      add(talvex_drawings::kindName(kind), kind, n, 0);
  add("tree", Kind::Tree, 20000, 0);
  // Many small components in a large one: each floating node is placed through the box indexes
  // of outer and inner faces, then tested against the outer walk of the grid (a few hundred
  // nodes) or of the tree (all its edges twice), which the tree family shows.
  for (unsigned int n : talvex_bench::allSizes) {
    add("grid_with_isolated_nodes", Kind::Grid, n, 10);
    add("tree_with_isolated_nodes", Kind::Tree, n, 10);
  }
  return true;
}();

} // namespace
