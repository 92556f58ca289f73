// Whole runs of "Talvex" through the host give the same drawing, bit for bit in every coordinate
// of every node and bend, whatever the number of threads the run setting "threads" asks for:
// every node gathers its own force and limits in a fixed order. The drawings are large enough
// that every pass is split over all the threads asked for.
#include "Drawings.h"
#include "HardDrawings.h"
#include "Host.h"
#include "MoreDrawings.h"

#include <tulip/BooleanProperty.h>
#include <tulip/DataSet.h>
#include <tulip/Graph.h>
#include <tulip/LayoutProperty.h>
#include <tulip/SizeProperty.h>

#include <gtest/gtest.h>

#include <algorithm>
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

  // The drawing after a run of 12 iterations (with a refresh, which re-cuts bendable edges) with
  // `setThreads` filling in the setting.
  std::vector<std::uint32_t> runWith(const std::function<void(tlp::DataSet&)>& setThreads) {
    tlp::LayoutProperty result(graph.get());
    tlp::DataSet parameters;
    parameters.set("initial layout", graph->getProperty<tlp::LayoutProperty>("viewLayout"));
    parameters.set("size", graph->getProperty<tlp::SizeProperty>("viewSize"));
    parameters.set("nb iterations", 12u);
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

// The number of coordinate words in which two drawings differ.
std::size_t differingWords(const std::vector<std::uint32_t>& a,
                           const std::vector<std::uint32_t>& b) {
  std::size_t differing = a.size() > b.size() ? a.size() - b.size() : b.size() - a.size();
  for (std::size_t i = 0; i < std::min(a.size(), b.size()); ++i)
    differing += a[i] != b[i];
  return differing;
}

struct Setting {
  std::string what;
  std::function<void(tlp::DataSet&)> set;
};

void setThreads(tlp::DataSet& parameters, unsigned int threads) {
  parameters.set("threads", threads);
}

TEST_P(ThreadCounts, GiveTheSameDrawingBitForBit) {
  const std::vector<std::uint32_t> oneThread = runWith([](tlp::DataSet& p) { setThreads(p, 1); });
  const std::vector<std::uint32_t> input =
      drawingBits(graph.get(), *graph->getProperty<tlp::LayoutProperty>("viewLayout"));
  ASSERT_GT(differingWords(oneThread, input), input.size() / 10)
      << "the run hardly moved anything: the comparison would prove little";
  for (unsigned int threads : {2u, 7u, 15u}) {
    SCOPED_TRACE(std::to_string(threads) + " threads");
    EXPECT_EQ(
        differingWords(runWith([threads](tlp::DataSet& p) { setThreads(p, threads); }), oneThread),
        0u)
        << "of " << oneThread.size() << " words";
  }
}

// The setting's other forms: all cores for 0 or no setting, a whole number stored as an int, and
// the default for a value of another type.
TEST_P(ThreadCounts, SettingFormsGiveTheSameDrawing) {
  if (GetParam().name != "grid")
    GTEST_SKIP() << "one drawing is enough for the forms of the setting";
  const std::vector<std::uint32_t> oneThread = runWith([](tlp::DataSet& p) { setThreads(p, 1); });
  const std::vector<Setting> settings = {
      {"0: all cores", [](tlp::DataSet& p) { setThreads(p, 0); }},
      {"no setting: all cores", [](tlp::DataSet&) {}},
      {"3 as an int", [](tlp::DataSet& p) { p.set("threads", 3); }},
      {"a text: all cores", [](tlp::DataSet& p) { p.set("threads", std::string("many")); }},
  };
  for (const Setting& setting : settings) {
    SCOPED_TRACE(setting.what);
    EXPECT_EQ(differingWords(runWith(setting.set), oneThread), 0u);
  }
}

tlp::Graph* withChords(tlp::Graph* graph, unsigned int chords, unsigned int seed) {
  talvex_drawings::addCrossingEdges(graph, chords, seed);
  return graph;
}

tlp::Graph* withRandomBends(tlp::Graph* graph, unsigned int seed) {
  talvex_drawings::addRandomBends(graph, 0.3, seed);
  return graph;
}

// The drawing without every `every`-th node (and its edges). The working graph keeps the ids,
// and a graph fills the place of a deleted node with its last one: its nodes then come in no
// ascending id order, so that the threads' nodes and the ids whose limits they write differ.
tlp::Graph* withHoles(tlp::Graph* graph, unsigned int every) {
  std::vector<tlp::node> deleted;
  for (tlp::node n : graph->nodes())
    if (n.id % every == every - 1)
      deleted.push_back(n);
  graph->delNodes(deleted);
  return graph;
}

INSTANTIATE_TEST_SUITE_P(
    Drawings, ThreadCounts,
    ::testing::Values(
        DrawingCase{"grid", [] { return talvex_drawings::makeDrawing(Kind::Grid, 1000, 3); }},
        DrawingCase{"tree", [] { return talvex_drawings::makeDrawing(Kind::Tree, 1000, 7); }},
        // Enough nodes for the index rebuild to be shared out too.
        DrawingCase{"large triangulation, every ninth edge bendable",
                    [] { return talvex_drawings::makeDrawing(Kind::Triangulation, 4500, 5); }, 9},
        DrawingCase{"grid with crossing chords, every fifth edge crossable",
                    [] { return withChords(talvex_drawings::jitteredGrid(1000, 11), 40, 11); }, 0,
                    5},
        DrawingCase{"tree with crossing chords",
                    [] { return withChords(talvex_drawings::randomTree(1000, 13), 40, 13); }},
        DrawingCase{
            "grid with holes, nodes in no id order",
            [] { return withHoles(talvex_drawings::makeDrawing(Kind::Grid, 1200, 29), 6); }},
        DrawingCase{
            "tree with holes, nodes in no id order",
            [] { return withHoles(talvex_drawings::makeDrawing(Kind::Tree, 1200, 31), 6); }},
        DrawingCase{"thin faces, mixed sizes",
                    [] { return talvex_drawings::thinFacesMixedSizes(700, 17); }},
        DrawingCase{"planar with bends, all bendable",
                    [] { return withRandomBends(talvex_drawings::randomPlanar(1000, 23), 23); },
                    1}),
    [](const ::testing::TestParamInfo<DrawingCase>& info) {
      std::string name;
      for (char c : info.param.name)
        name += std::isalnum(static_cast<unsigned char>(c)) ? c : '_';
      return name;
    });

} // namespace
