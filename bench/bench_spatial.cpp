// The index rebuild and the proximity queries alone, on every drawing kind and size: the rebuild
// runs at every reset (on one thread and on all, wall-clock time), the queries once per node for
// the forces and the movement limits.
#include "BenchSupport.h"

#include <algorithm>
#include <cmath>

#include <cstddef>
#include <string>
#include <vector>

namespace {

using talvex_bench::Workload;
using talvex_drawings::Kind;

double workingNodes(const Workload& w) {
  return w.data->sGraph->numberOfNodes();
}

void reportCandidates(benchmark::State& state, const Workload& w, std::size_t candidates) {
  state.counters["candidates_per_node"] =
      static_cast<double>(candidates) / (static_cast<double>(state.iterations()) * workingNodes(w));
}

void treeRebuild(benchmark::State& state, Kind kind, unsigned int nodeCount, unsigned int threads) {
  Workload& w = talvex_bench::workload("rebuild", kind, nodeCount);
  w.data->threads = threads;
  for (auto _ : state)
    w.data->buildQuadTrees();
  talvex_bench::setPerNodeCounter(state, workingNodes(w));
  state.counters["elements"] = workingNodes(w) + w.data->sGraph->numberOfEdges();
  talvex_bench::setPeakMemoryCounter(state);
}

// Runs `query` (which appends to `result`) once per working node and reports the candidates.
template <typename Element, typename Query>
void queryEveryNode(benchmark::State& state, Workload& w, Query query) {
  w.data->buildQuadTrees();
  std::vector<Element> result;
  std::size_t candidates = 0;
  for (auto _ : state)
    for (tlp::node n : w.data->sGraph->nodes()) {
      result.clear();
      query(n, result);
      candidates += result.size();
    }
  reportCandidates(state, w, candidates);
  talvex_bench::setPerNodeCounter(state, workingNodes(w));
  talvex_bench::setPeakMemoryCounter(state);
}

// One query per working node, as the node repulsion asks it.
void nearbyNodes(benchmark::State& state, Kind kind, unsigned int nodeCount) {
  Workload& w = talvex_bench::workload("queries", kind, nodeCount);
  const double distance = 3 * w.data->delta;
  queryEveryNode<tlp::node>(state, w, [&w, distance](tlp::node n, std::vector<tlp::node>& result) {
    w.data->getNearbySNodes(n, distance, result, true);
  });
}

// One query per working node, as the node-segment repulsion asks it (onlyVisible) or without
// the visibility filter.
void nearbySegments(benchmark::State& state, Kind kind, unsigned int nodeCount, bool onlyVisible) {
  Workload& w = talvex_bench::workload("queries", kind, nodeCount);
  const double distance = 3 * w.data->gamma;
  queryEveryNode<tlp::edge>(
      state, w, [&w, distance, onlyVisible](tlp::node n, std::vector<tlp::edge>& result) {
        w.data->getNearbySEdges(n, distance, result, onlyVisible);
      });
}

// One query per working node as the force pass of a first iteration asks it: the visible segments
// within the reach of the node-segment push.
void forceSegments(benchmark::State& state, Kind kind, unsigned int nodeCount) {
  Workload& w = talvex_bench::workload("queries", kind, nodeCount);
  w.data->setTemperature(0, 300);
  double segmentStrength = 0.0;
  for (tlp::edge e : w.data->sGraph->edges())
    segmentStrength = std::max(segmentStrength, std::fabs(w.data->segmentStrength(e)));
  queryEveryNode<tlp::edge>(
      state, w, [&w, segmentStrength](tlp::node n, std::vector<tlp::edge>& result) {
        const double growth = w.talvex->sizeDifference(*w.data, n);
        w.data->getNearbySEdges(
            n, w.talvex->segmentSearchHalfSide(*w.data, n, growth, segmentStrength, 0.0f), result,
            true);
      });
}

// One query per working node as the movement limits of a first iteration ask it: the visible
// segments within 2.1 x maxMovement, the largest square of a run.
void limitSegments(benchmark::State& state, Kind kind, unsigned int nodeCount) {
  Workload& w = talvex_bench::workload("queries", kind, nodeCount);
  w.data->setTemperature(0, 300);
  const double distance = 2.1 * w.data->maxMovement;
  queryEveryNode<tlp::edge>(state, w, [&w, distance](tlp::node n, std::vector<tlp::edge>& result) {
    w.data->getNearbySEdges(n, distance, result, true);
  });
}

std::string caseName(const char* family, Kind kind, unsigned int nodeCount) {
  return std::string(family) + "/" + talvex_drawings::kindName(kind) + "/" +
         std::to_string(nodeCount);
}

const bool registered = [] {
  for (Kind kind : talvex_bench::allKinds)
    for (unsigned int n : talvex_bench::allSizes) {
      for (unsigned int threads : {1u, 0u})
        benchmark::RegisterBenchmark(
            (caseName("rebuild", kind, n) + "/" + talvex_bench::threadsName(threads)).c_str(),
            treeRebuild, kind, n, threads)
            ->Unit(benchmark::kMillisecond)
            ->UseRealTime();
      benchmark::RegisterBenchmark(caseName("nearby_nodes", kind, n).c_str(), nearbyNodes, kind, n)
          ->Unit(benchmark::kMillisecond);
      benchmark::RegisterBenchmark(caseName("nearby_segments", kind, n).c_str(), nearbySegments,
                                   kind, n, false)
          ->Unit(benchmark::kMillisecond);
      benchmark::RegisterBenchmark(caseName("visible_segments", kind, n).c_str(), nearbySegments,
                                   kind, n, true)
          ->Unit(benchmark::kMillisecond);
      benchmark::RegisterBenchmark(caseName("force_segments", kind, n).c_str(), forceSegments, kind,
                                   n)
          ->Unit(benchmark::kMillisecond);
      benchmark::RegisterBenchmark(caseName("limit_segments", kind, n).c_str(), limitSegments, kind,
                                   n)
          ->Unit(benchmark::kMillisecond);
    }
  // The rebuild's speed-up with the thread count at 100 000 nodes, as the iteration family has it.
  for (Kind kind : talvex_bench::allKinds)
    for (unsigned int threads : {2u, 4u, 8u})
      benchmark::RegisterBenchmark(
          (caseName("rebuild", kind, 100000) + "/" + talvex_bench::threadsName(threads)).c_str(),
          treeRebuild, kind, 100000u, threads)
          ->Unit(benchmark::kMillisecond)
          ->UseRealTime();
  return true;
}();

} // namespace
