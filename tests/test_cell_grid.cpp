// The corner grid against the quad tree, which it stands in for: every stored element that meets a
// query (borders touching included) comes exactly once, and nothing else, whatever the cell side,
// the root, and elements long, tiny, outside the root or undefined.
#include "CornerGrid.h"
#include "QuadTreeNode.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <iterator>
#include <limits>
#include <random>
#include <string>
#include <utility>
#include <vector>

namespace {

using Grid = talvex::CornerGrid<int>;
using Box = Grid::Box;

Box box(float x0, float y0, float x1, float y1) {
  return Box(x0, y0, x1, y1);
}

Box randomBox(std::mt19937& rng, float lo, float hi, float maxSide) {
  std::uniform_real_distribution<float> position(lo, hi);
  std::uniform_real_distribution<float> side(0.0f, maxSide);
  const float x = position(rng), y = position(rng);
  return box(x, y, x + side(rng), y + side(rng));
}

std::vector<int> sorted(std::vector<int> v) {
  std::sort(v.begin(), v.end());
  return v;
}

struct GridCase {
  const char* name;
  Box root;
  double cellSide;
  int elements;
  float maxSide;
  float spread; // elements lie in [-spread, 100 + spread]
};

const GridCase layouts[] = {GridCase{"smallCells", box(0, 0, 100, 100), 2.0, 2000, 3.0f, 0.0f},
                            GridCase{"largeCells", box(0, 0, 100, 100), 40.0, 2000, 3.0f, 0.0f},
                            GridCase{"longElements", box(0, 0, 100, 100), 1.0, 500, 90.0f, 0.0f},
                            GridCase{"tinyElements", box(0, 0, 100, 100), 5.0, 2000, 0.001f, 0.0f},
                            GridCase{"outsideTheRoot", box(0, 0, 100, 100), 5.0, 1000, 5.0f, 60.0f},
                            GridCase{"manyCellsAsked", box(0, 0, 100, 100), 1e-6, 300, 2.0f, 0.0f},
                            GridCase{"noCellSide", box(0, 0, 100, 100), 0.0, 300, 2.0f, 0.0f},
                            GridCase{"rootWithoutExtent", box(3, 3, 3, 3), 5.0, 300, 2.0f, 0.0f},
                            GridCase{"infiniteRoot",
                                     box(-std::numeric_limits<float>::infinity(), 0, 100, 100), 5.0,
                                     300, 2.0f, 0.0f}};

std::string layoutName(const ::testing::TestParamInfo<GridCase>& info) {
  return info.param.name;
}

// The corner grid holds what fits (short elements with finite corners) and leaves out the rest;
// among those it holds, and after every seventh was forgotten, it answers as the quad tree holding
// the same, each element once. Built on 1, 3 and 4 threads it answers in the same order.
class CornerGridAnswers : public ::testing::TestWithParam<GridCase> {};

TEST_P(CornerGridAnswers, EqualTheQuadTreesAnswersForTheElementsThatFit) {
  const GridCase& c = GetParam();
  std::mt19937 rng(13);
  std::vector<talvex::Extent> items;
  for (int i = 0; i < c.elements; ++i)
    items.push_back(talvex::extentOf(randomBox(rng, -c.spread, 100 + c.spread, c.maxSide)));
  const float nan = std::numeric_limits<float>::quiet_NaN();
  items.push_back(talvex::Extent{5, 5, 5, 5});
  items.push_back(talvex::Extent{nan, 5, 6, 6});

  const int threadCounts[] = {1, 3, 4};
  std::vector<Grid> grids(std::size(threadCounts));
  std::vector<std::uint32_t> slots(items.size());
  for (std::size_t g = 0; g < grids.size(); ++g) {
    grids[g].layOut(c.root, c.cellSide, items.size());
    grids[g].build(
        items.size(), [&items](std::size_t i) { return items[i]; },
        [](std::size_t i) { return int(i); },
        [&slots](int element, std::uint32_t slot) { slots[element] = slot; }, threadCounts[g]);
  }
  // Slots are those of the last build; all builds place alike, which the answers below check.
  talvex::QuadTreeNode<int> tree(c.root);
  std::size_t stored = 0;
  std::vector<std::uint32_t> leftOut;
  for (std::size_t i = 0; i < items.size(); ++i) {
    const bool fits = grids[0].fits(items[i]);
    for (const Grid& grid : grids)
      ASSERT_EQ(grid.leftOut(i), !fits) << "item " << i;
    if (!fits) {
      leftOut.push_back(std::uint32_t(i));
      continue;
    }
    if (stored++ % 7 == 3)
      for (Grid& grid : grids)
        grid.forget(slots[i]);
    else
      tree.insert(Box(items[i].minX, items[i].minY, items[i].maxX, items[i].maxY), int(i));
  }
  EXPECT_TRUE(grids[0].leftOut(items.size() - 1));
  EXPECT_TRUE(grids[0].leftOut(items.size() - 2));
  // The list of the items left out, which the index stores elsewhere in this order.
  for (const Grid& grid : grids)
    EXPECT_EQ(std::vector<std::uint32_t>(grid.leftOutBegin(), grid.leftOutEnd()), leftOut);

  int nonEmpty = 0;
  for (int q = 0; q < 300; ++q) {
    const Box query = q == 0 ? box(-1e30f, -1e30f, 1e30f, 1e30f) : randomBox(rng, -20, 120, 40);
    std::vector<std::vector<int>> fromGrids(grids.size());
    for (std::size_t g = 0; g < grids.size(); ++g)
      grids[g].visit(query, [&](int element) { fromGrids[g].push_back(element); });
    std::vector<int> fromTree;
    tree.getElements(query, fromTree);
    ASSERT_EQ(sorted(fromGrids[0]), sorted(fromTree)) << "query " << q;
    for (std::size_t g = 1; g < grids.size(); ++g)
      ASSERT_EQ(fromGrids[g], fromGrids[0]) << "query " << q << ", threads " << threadCounts[g];
    nonEmpty += !fromGrids[0].empty();
  }
  // Where the layout leaves elements that fit, the queries find them.
  if (stored > 50) {
    EXPECT_GT(nonEmpty, 100);
  }
}

INSTANTIATE_TEST_SUITE_P(Layouts, CornerGridAnswers, ::testing::ValuesIn(layouts), layoutName);

TEST(CornerGrid, TouchingBordersMeetAndCellBordersSplitNothing) {
  struct Case {
    const char* what;
    Box query;
    bool found;
  };
  // The element spans the cell border at x = 10 and touches the one at y = 10.
  const Case cases[] = {
      {"corner touch", box(12, 10, 13, 11), true},
      {"left edge touch", box(7, 9, 8, 9.5f), true},
      {"point query on the border", box(10, 9, 10, 9), true},
      {"query across three cells", box(0, 0, 30, 30), true},
      {"just off the corner", box(12.001f, 10.001f, 13, 11), false},
      {"just below", box(9, 0, 11, 7.999f), false},
  };
  Grid grid;
  grid.layOut(box(0, 0, 30, 30), 10.0, 1);
  const talvex::Extent element = talvex::extentOf(box(8, 8, 12, 10));
  ASSERT_TRUE(grid.fits(element));
  grid.build(
      1, [&element](std::size_t) { return element; }, [](std::size_t) { return 1; },
      [](int, std::uint32_t) {}, 1);
  for (const Case& c : cases) {
    std::vector<int> found;
    grid.visit(c.query, [&found](int element) { found.push_back(element); });
    EXPECT_EQ(found, c.found ? std::vector<int>{1} : std::vector<int>{}) << c.what;
  }
}

} // namespace
