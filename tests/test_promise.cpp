// The layout's promise on the hard families of drawings, through the host: after every run the
// structure checker finds the input's structure, and between any two consecutive iterations no
// node passes through an edge that is not crossable (the trajectory oracle watching the result at
// every progress call, and following every bend through the re-cuts that the run reports). Runs
// stopped at arbitrary steps must return drawings with the input's structure too. Each family
// runs on two seeds; the counting harness (talvex_promise_count) runs thirty.
#include "GraphvizDrawings.h"
#include "Host.h"
#include "PromiseFamilies.h"
#include "PromiseRun.h"

#include <tulip/LayoutProperty.h>
#include <tulip/TlpTools.h>

#include <gtest/gtest.h>

#include <algorithm>
#include <ostream>
#include <string>
#include <vector>

namespace {

constexpr unsigned int runIterations = 200;

struct FamilySeed {
  std::string family;
  unsigned int seed;
};

void PrintTo(const FamilySeed& c, std::ostream* os) {
  *os << c.family << " seed " << c.seed;
}

std::string testName(const std::string& family, unsigned int seed) {
  std::string name = family + "_seed" + std::to_string(seed);
  std::replace(name.begin(), name.end(), '-', '_');
  return name;
}

std::string differences(const talvex_checker::StructureReport& report) {
  std::string text = report.verdict() + "; " + report.crossingCounts();
  for (const std::string& difference : report.differences)
    text += "\n  " + difference;
  return text;
}

talvex_drawings::FamilyDrawing drawingFor(const FamilySeed& c) {
  const talvex_drawings::DrawingFamily& family = talvex_drawings::drawingFamily(c.family);
  return family.make(family.usualNodeCount, c.seed);
}

class PromiseRun : public ::testing::TestWithParam<FamilySeed> {
protected:
  static void SetUpTestSuite() { talvex_test::loadHost(); }
  void SetUp() override {
    if (talvex_drawings::drawingFamily(GetParam().family).needsGraphviz &&
        !talvex_drawings::graphvizAvailable())
      GTEST_SKIP() << "graphviz's dot and neato are not installed";
  }
};

TEST_P(PromiseRun, KeepsTheStructureAndNoNodePassesAnEdge) {
  talvex_drawings::FamilyDrawing drawing = drawingFor(GetParam());
  ASSERT_TRUE(drawing.graph);
  talvex_test::PromiseRunOptions options;
  options.iterations = runIterations;
  const talvex_test::PromiseRunResult run = talvex_test::runWatched(drawing, options);
  ASSERT_TRUE(run.succeeded) << run.error;
  EXPECT_GT(run.progressCalls, runIterations - 1);
  EXPECT_GT(run.largestMove, 0.05 * run.delta);
  EXPECT_TRUE(run.structure.preserved()) << differences(run.structure);
  EXPECT_EQ(run.passages, 0u) << run.trajectory;
  EXPECT_EQ(run.recutMismatches, 0u) << "re-cuts the oracle could not follow";
}

std::vector<FamilySeed> everyFamilyTwice() {
  std::vector<FamilySeed> cases;
  for (const talvex_drawings::DrawingFamily& family : talvex_drawings::drawingFamilies())
    for (unsigned int seed : {1u, 2u})
      cases.push_back({family.name, seed});
  return cases;
}

INSTANTIATE_TEST_SUITE_P(Families, PromiseRun, ::testing::ValuesIn(everyFamilyTwice()),
                         [](const auto& info) {
                           return testName(info.param.family, info.param.seed);
                         });

// A run stopped at progress call `stopAt` returns a consistent drawing with the input's
// structure: its nodes where the last move put them and bends that go with them.
struct StopCase {
  std::string family;
  unsigned int seed;
  int stopAt;
};

void PrintTo(const StopCase& c, std::ostream* os) {
  *os << c.family << " seed " << c.seed << " stopped at call " << c.stopAt;
}

class StoppedRun : public ::testing::TestWithParam<StopCase> {
protected:
  static void SetUpTestSuite() { talvex_test::loadHost(); }
};

talvex_drawings::FamilyDrawing bundledExample(bool withSelections) {
  talvex_drawings::FamilyDrawing drawing;
  drawing.graph.reset(tlp::loadGraph(TALVEX_SOURCE_DIR "/examples/cramped-network.tlp"));
  if (drawing.graph && withSelections) {
    drawing.crossable = drawing.graph->getProperty<tlp::BooleanProperty>("crossable");
    drawing.bendable = drawing.graph->getProperty<tlp::BooleanProperty>("bendable");
  }
  return drawing;
}

TEST_P(StoppedRun, ReturnsADrawingWithTheInputsStructure) {
  const StopCase& c = GetParam();
  talvex_drawings::FamilyDrawing drawing = c.family == "example" ? bundledExample(false)
                                           : c.family == "example-flexible"
                                               ? bundledExample(true)
                                               : drawingFor({c.family, c.seed});
  ASSERT_TRUE(drawing.graph);
  talvex_test::PromiseRunOptions options;
  options.iterations = 100;
  options.stopAtCall = c.stopAt;
  const talvex_test::PromiseRunResult run = talvex_test::runWatched(drawing, options);
  ASSERT_TRUE(run.succeeded) << "a stopped run succeeds";
  EXPECT_EQ(run.progressCalls, static_cast<unsigned int>(c.stopAt));
  EXPECT_TRUE(run.structure.preserved()) << differences(run.structure);
}

INSTANTIATE_TEST_SUITE_P(
    AtArbitrarySteps, StoppedRun,
    ::testing::Values(StopCase{"example", 0, 5}, StopCase{"example", 0, 8},
                      StopCase{"example-flexible", 0, 5}, StopCase{"example-flexible", 0, 17},
                      StopCase{"rigid-bends", 3, 7}, StopCase{"rigid-bends", 4, 23},
                      StopCase{"planar-flexible", 3, 14}, StopCase{"planar-flexible", 4, 39},
                      StopCase{"random-planar", 3, 6}, StopCase{"angle-tree", 3, 4}),
    [](const auto& info) {
      return testName(info.param.family, info.param.seed) + "_call" +
             std::to_string(info.param.stopAt);
    });

} // namespace
