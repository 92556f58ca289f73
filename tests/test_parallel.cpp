// Whole runs of "Talvex" through the host give the same drawing, bit for bit in every coordinate
// of every node and bend, whatever the number of threads the run setting "threads" asks for:
// every node gathers its own force and limits in a fixed order. The drawings are large enough
// that every pass is split over all the threads asked for.
#include "Drawings.h"
#include "HardDrawings.h"
#include "Host.h"

#include <tulip/BooleanProperty.h>
#include <tulip/DataSet.h>
#include <tulip/Graph.h>
#include <tulip/LayoutProperty.h>
#include <tulip/SizeProperty.h>

#include <gtest/gtest.h>

#include <cctype>
#include <cstdint>
#include <cstring>
#include <functional>
#include <memory>
#include <ostream>
#include <string>
#include <vector>

namespace {

using talvex_drawings::Kind;

struct DrawingCase {
  std::string name;
  std::function<tlp::Graph*()> make;
  // Every k-th edge (in the graph's edge order) is bendable, or crossable; 0 for none.
  unsigned int bendableEvery = 0;
  unsigned int crossableEvery = 0;
};

void PrintTo(const DrawingCase& c, std::ostream* os) {
  *os << c.name;
}

// The bits of every coordinate of every node and every bend, in the graph's order.
std::vector<std::uint32_t> drawingBits(tlp::Graph* graph, const tlp::LayoutProperty& layout) {
  std::vector<std::uint32_t> bits;
  auto append = [&bits](const tlp::Coord& c) {
    for (unsigned int i = 0; i < 3; ++i) {
      std::uint32_t b = 0;
      std::memcpy(&b, &c[i], sizeof b);
      bits.push_back(b);
    }
  };
  for (tlp::node n : graph->nodes())
    append(layout.getNodeValue(n));
  for (tlp::edge e : graph->edges()) {
    const std::vector<tlp::Coord>& bends = layout.getEdgeValue(e);
    // The number of bends too, so that chains of different lengths cannot line up.
    bits.push_back(static_cast<std::uint32_t>(bends.size()));
    for (const tlp::Coord& bend : bends)
      append(bend);
  }
  return bits;
}

class ThreadCounts : public ::testing::TestWithParam<DrawingCase> {
protected:
  static void SetUpTestSuite() { talvex_test::loadHost(); }

  // The drawing after a run of 25 iterations (two refreshes, which re-cut bendable edges) with
  // `setThreads` filling in the setting.
  std::vector<std::uint32_t> runWith(const std::function<void(tlp::DataSet&)>& setThreads) {
    tlp::LayoutProperty result(graph.get());
    tlp::DataSet parameters;
    parameters.set("initial layout", graph->getProperty<tlp::LayoutProperty>("viewLayout"));
    parameters.set("size", graph->getProperty<tlp::SizeProperty>("viewSize"));
    parameters.set("nb iterations", 25u);
    if (bendable != nullptr)
      parameters.set("bendable edges", bendable);
    if (crossable != nullptr)
      parameters.set("crossable edges", crossable);
    setThreads(parameters);
    std::string error;
    EXPECT_TRUE(graph->applyPropertyAlgorithm("Talvex", &result, error, &parameters, nullptr))
        << error;
    return drawingBits(graph.get(), result);
  }

  void SetUp() override {
    const DrawingCase& c = GetParam();
    graph.reset(c.make());
    if (c.bendableEvery != 0)
      bendable = talvex_drawings::selectEdges(graph.get(), "bendable", c.bendableEvery);
    if (c.crossableEvery != 0)
      crossable = talvex_drawings::selectEdges(graph.get(), "crossable", c.crossableEvery);
  }

  std::unique_ptr<tlp::Graph> graph;
  tlp::BooleanProperty* bendable = nullptr;
  tlp::BooleanProperty* crossable = nullptr;
};

TEST_P(ThreadCounts, GiveTheSameDrawingBitForBit) {
  const std::vector<std::uint32_t> oneThread =
      runWith([](tlp::DataSet& parameters) { parameters.set("threads", 1u); });
  const std::vector<std::uint32_t> input =
      drawingBits(graph.get(), *graph->getProperty<tlp::LayoutProperty>("viewLayout"));
  ASSERT_NE(oneThread, input) << "the run moved nothing: the comparison would prove nothing";

  struct Setting {
    std::string what;
    std::function<void(tlp::DataSet&)> set;
  };
  const std::vector<Setting> settings = {
      {"2 threads", [](tlp::DataSet& p) { p.set("threads", 2u); }},
      {"7 threads", [](tlp::DataSet& p) { p.set("threads", 7u); }},
      {"15 threads", [](tlp::DataSet& p) { p.set("threads", 15u); }},
      {"3 threads as an int", [](tlp::DataSet& p) { p.set("threads", 3); }},
      {"0: all cores", [](tlp::DataSet& p) { p.set("threads", 0u); }},
      {"no setting: all cores", [](tlp::DataSet&) {}},
  };
  for (const Setting& setting : settings) {
    SCOPED_TRACE(setting.what);
    const std::vector<std::uint32_t> bits = runWith(setting.set);
    ASSERT_EQ(bits.size(), oneThread.size());
    std::size_t differing = 0;
    for (std::size_t i = 0; i < bits.size(); ++i)
      differing += bits[i] != oneThread[i];
    EXPECT_EQ(differing, 0u) << "of " << bits.size() << " words";
  }
}

tlp::Graph* withBends(tlp::Graph* graph, unsigned int everyKth) {
  talvex_drawings::addBends(graph, everyKth, 1);
  return graph;
}

tlp::Graph* withRandomBends(tlp::Graph* graph, unsigned int seed) {
  talvex_drawings::addRandomBends(graph, 0.3, seed);
  return graph;
}

INSTANTIATE_TEST_SUITE_P(
    Drawings, ThreadCounts,
    ::testing::Values(
        DrawingCase{"grid", [] { return talvex_drawings::makeDrawing(Kind::Grid, 1500, 3); }},
        DrawingCase{"triangulation",
                    [] { return talvex_drawings::makeDrawing(Kind::Triangulation, 1200, 5); }},
        DrawingCase{"tree", [] { return talvex_drawings::makeDrawing(Kind::Tree, 1500, 7); }},
        DrawingCase{"crossing edges, every fifth crossable",
                    [] { return talvex_drawings::denseRandom(1000, 1800, 320, 25, 11); }, 0, 5},
        DrawingCase{"crossing tree", [] { return talvex_drawings::angleTree(1100, 10, 13); }},
        DrawingCase{"thin faces, mixed sizes",
                    [] { return talvex_drawings::thinFacesMixedSizes(1200, 17); }},
        DrawingCase{"grid with bendable edges",
                    [] { return withBends(talvex_drawings::jitteredGrid(1200, 19), 3); }, 3},
        DrawingCase{"planar with bends, all bendable",
                    [] { return withRandomBends(talvex_drawings::randomPlanar(1100, 23), 23); },
                    1}),
    [](const ::testing::TestParamInfo<DrawingCase>& info) {
      std::string name;
      for (char c : info.param.name)
        name += std::isalnum(static_cast<unsigned char>(c)) ? c : '_';
      return name;
    });

} // namespace
