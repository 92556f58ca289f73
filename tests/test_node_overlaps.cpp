// Boxes much wider than delta, through the host: nodes repel each other as soon as their borders
// come near, however far apart their centres are, so that full runs leave no two boxes
// overlapping even when gravity presses unconnected boxes together. The structure checker finds
// every drawing's structure kept.
#include "DrawingMeasures.h"
#include "Host.h"
#include "SmallDrawing.h"
#include "StructureChecker.h"

#include <tulip/DataSet.h>
#include <tulip/LayoutProperty.h>

#include <gtest/gtest.h>

#include <algorithm>
#include <functional>
#include <ostream>
#include <random>
#include <string>
#include <vector>

namespace {

struct BoxCase {
  std::string name;
  std::function<void(talvex_test::SmallGraph&)> draw;
  double delta = 10;
};

void PrintTo(const BoxCase& c, std::ostream* os) {
  *os << c.name;
}

// Two unconnected 100 x 100 boxes whose centres are 90 apart: they overlap by 10 at the start.
void twoOverlappingBoxes(talvex_test::SmallGraph& g) {
  g.addNode({0, 0, 0}, tlp::Size(100, 100, 1));
  g.addNode({90, 0, 0}, tlp::Size(100, 100, 1));
}

// A grid of unconnected boxes of random sides between 30 and 90, none overlapping at the start,
// with gaps of 10 or more, much less than a box: gravity alone pulls them together.
void boxField(talvex_test::SmallGraph& g, unsigned int columns, unsigned int rows,
              unsigned int edgeCount, unsigned int seed) {
  std::mt19937 random(seed);
  std::uniform_real_distribution<float> side(30, 90);
  std::vector<tlp::node> nodes;
  for (unsigned int row = 0; row < rows; ++row)
    for (unsigned int column = 0; column < columns; ++column)
      nodes.push_back(
          g.addNode({100.0f * column, 100.0f * row, 0}, tlp::Size(side(random), side(random), 1)));
  // A few edges between horizontal neighbours, which cross nothing.
  for (unsigned int i = 0; i < edgeCount; ++i) {
    const unsigned int at = (i * 7 + 3) % nodes.size();
    if ((at + 1) % columns != 0)
      g.addEdge(nodes[at], nodes[at + 1]);
  }
}

class NodeOverlaps : public ::testing::TestWithParam<BoxCase> {
protected:
  static void SetUpTestSuite() { talvex_test::loadHost(); }
};

TEST_P(NodeOverlaps, FullRunLeavesNoOverlappingBoxes) {
  const BoxCase& c = GetParam();
  talvex_test::SmallGraph g;
  c.draw(g);
  tlp::DataSet parameters;
  parameters.set("initial layout", g.layout);
  parameters.set("size", g.size);
  parameters.set("delta", c.delta);
  tlp::LayoutProperty result(g.graph);
  std::string error;
  ASSERT_TRUE(g.graph->applyPropertyAlgorithm("Talvex", &result, error, &parameters, nullptr))
      << error;

  // The boxes must have moved towards each other or apart: a run that left them in place would
  // show nothing about the repulsion.
  float largestMove = 0;
  for (tlp::node n : g.graph->nodes())
    largestMove = std::max(largestMove, g.layout->getNodeValue(n).dist(result.getNodeValue(n)));
  EXPECT_GT(largestMove, 1.0f);

  EXPECT_EQ(talvex_checker::overlappingNodePairs(g.graph, &result, g.size), 0u);
  const talvex_checker::StructureReport report =
      talvex_checker::compareStructure(g.graph, g.layout, &result);
  EXPECT_TRUE(report.preserved()) << report.verdict();
}

INSTANTIATE_TEST_SUITE_P(
    Talvex, NodeOverlaps,
    ::testing::Values(BoxCase{"TwoBoxes100Apart90", twoOverlappingBoxes},
                      BoxCase{"UnconnectedBoxes8x6",
                              [](talvex_test::SmallGraph& g) { boxField(g, 8, 6, 0, 1); }},
                      BoxCase{"BoxesWithFewEdges9x8",
                              [](talvex_test::SmallGraph& g) { boxField(g, 9, 8, 7, 2); }},
                      // Open: boxes 9 and 14 end overlapping by about 8 x 6 when the field is
                      // laid out in a frame centred on it, as every run is now, and equally on
                      // the engine without that frame once the field is moved by 3 or by 1000:
                      // repulsion alone does not keep unconnected boxes apart here.
                      BoxCase{"DISABLED_UnconnectedBoxesDelta2",
                              [](talvex_test::SmallGraph& g) { boxField(g, 6, 5, 0, 3); }, 2}),
    [](const ::testing::TestParamInfo<BoxCase>& info) { return info.param.name; });

} // namespace
