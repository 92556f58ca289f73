// The simple drawing measures the benchmarks report: the spread of the drawn piece lengths
// around delta, the edge lengths and their median, and the overlapping node pairs found through
// the grid.
#include "DrawingMeasures.h"

#include <tulip/Graph.h>
#include <tulip/LayoutProperty.h>
#include <tulip/SizeProperty.h>

#include <gtest/gtest.h>

#include <cmath>
#include <memory>
#include <random>
#include <vector>

namespace {

using talvex_checker::lengthSpreadAround;
using talvex_checker::overlappingNodePairs;

TEST(DrawingMeasures, PieceLengthsAreMeasuredBetweenBends) {
  std::unique_ptr<tlp::Graph> graph(tlp::newGraph());
  auto* layout = graph->getProperty<tlp::LayoutProperty>("viewLayout");
  EXPECT_EQ(lengthSpreadAround(graph.get(), layout, 10), 0);
  EXPECT_EQ(talvex_checker::meanPieceLength(graph.get(), layout), 0);
  const tlp::node a = graph->addNode(), b = graph->addNode(), c = graph->addNode();
  layout->setNodeValue(a, {0, 0, 0});
  layout->setNodeValue(b, {10, 0, 0});
  layout->setNodeValue(c, {10, 20, 0});
  graph->addEdge(a, b);
  const tlp::edge long_ = graph->addEdge(b, c);
  // Pieces of 10 and 20: deviations 0 and 10.
  EXPECT_DOUBLE_EQ(lengthSpreadAround(graph.get(), layout, 10), std::sqrt(50.0) / 10);
  EXPECT_DOUBLE_EQ(talvex_checker::meanPieceLength(graph.get(), layout), 15);
  // A bend halves the long edge into two pieces of length 10.
  layout->setEdgeValue(long_, {tlp::Coord(10, 10, 0)});
  EXPECT_DOUBLE_EQ(lengthSpreadAround(graph.get(), layout, 10), 0);
  EXPECT_DOUBLE_EQ(lengthSpreadAround(graph.get(), layout, 5), 1);
  EXPECT_DOUBLE_EQ(talvex_checker::meanPieceLength(graph.get(), layout), 10);
  // Whole edges are measured through their bends.
  EXPECT_EQ(talvex_checker::edgeLengths(graph.get(), layout), (std::vector<double>{10, 20}));
  EXPECT_DOUBLE_EQ(talvex_checker::medianEdgeLength(graph.get(), layout), 15);
}

TEST(DrawingMeasures, MedianOfOddAndEvenCounts) {
  EXPECT_EQ(talvex_checker::median({}), 0);
  EXPECT_EQ(talvex_checker::median({7}), 7);
  EXPECT_EQ(talvex_checker::median({9, 1, 4}), 4);
  EXPECT_EQ(talvex_checker::median({4, 1, 3, 2}), 2.5);
}

struct Rectangle {
  float x, y, width, height;
};

std::size_t overlapsOf(const std::vector<Rectangle>& rectangles) {
  std::unique_ptr<tlp::Graph> graph(tlp::newGraph());
  auto* layout = graph->getProperty<tlp::LayoutProperty>("viewLayout");
  auto* size = graph->getProperty<tlp::SizeProperty>("viewSize");
  for (const Rectangle& r : rectangles) {
    const tlp::node n = graph->addNode();
    layout->setNodeValue(n, {r.x, r.y, 0});
    size->setNodeValue(n, {r.width, r.height, 1});
  }
  return overlappingNodePairs(graph.get(), layout, size);
}

TEST(DrawingMeasures, CountsPairsOfNodesThatOverlapWithAnArea) {
  struct Case {
    std::vector<Rectangle> rectangles;
    std::size_t overlaps;
  };
  for (const Case& c : std::vector<Case>{
           {{{0, 0, 2, 2}, {2, 0, 2, 2}}, 0},       // sides touching
           {{{0, 0, 2, 2}, {1.9f, 1.9f, 2, 2}}, 1}, // corners overlapping
           {{{0, 0, 10, 10}, {1, 1, 1, 1}}, 1},     // one inside the other
           {{{0, 0, 4, 1}, {0, 0, 1, 4}}, 1},       // a cross: no corner inside the other
           {{{0, 0, 2, 2}, {0.5f, 0, 2, 2}, {1, 0, 2, 2}}, 3},
           {{{0, 0, 2, 2}, {0, 5, 2, 2}}, 0},
       })
    EXPECT_EQ(overlapsOf(c.rectangles), c.overlaps);
}

// The grid search finds what a plain search over all pairs finds.
TEST(DrawingMeasures, OverlapCountMatchesAPlainPairSearch) {
  std::mt19937 rng(5);
  std::uniform_real_distribution<float> coordinate(0, 100), side(0.1f, 6), big(10, 30);
  std::vector<Rectangle> rectangles;
  for (int i = 0; i < 400; ++i)
    rectangles.push_back(
        {coordinate(rng), coordinate(rng), i % 50 ? side(rng) : big(rng), side(rng)});
  std::size_t expected = 0;
  for (std::size_t i = 0; i < rectangles.size(); ++i)
    for (std::size_t j = i + 1; j < rectangles.size(); ++j) {
      const Rectangle &a = rectangles[i], &b = rectangles[j];
      expected += std::fabs(a.x - b.x) < (a.width + b.width) / 2 &&
                  std::fabs(a.y - b.y) < (a.height + b.height) / 2;
    }
  ASSERT_GT(expected, 50u);
  EXPECT_EQ(overlapsOf(rectangles), expected);
}

} // namespace
