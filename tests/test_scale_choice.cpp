// The tool keeps a drawing's scale and place: delta and gamma chosen from the drawing (with a
// calibrating second run when the first misses), and the result moved back onto the input's
// centroid. Whole runs go through the tool's own run on files, with the structure check on.
#include "CliOptions.h"
#include "CliRun.h"
#include "DrawingMeasures.h"
#include "Drawings.h"
#include "Host.h"
#include "ScaleChoice.h"
#include "SmallDrawing.h"
#include "TempFolder.h"

#include <tulip/Graph.h>
#include <tulip/LayoutProperty.h>
#include <tulip/SizeProperty.h>
#include <tulip/TlpTools.h>

#include <gtest/gtest.h>

#include <algorithm>
#include <cfloat>
#include <cmath>
#include <filesystem>
#include <functional>
#include <memory>
#include <sstream>
#include <string>
#include <vector>

namespace fs = std::filesystem;
using talvex_cli::DrawingScale;
using talvex_cli::ScaleParameters;

namespace {

// ---- The rule ---------------------------------------------------------------------------------

TEST(ScaleChoice, MeasuresMedianEdgeThroughBendsAndMedianLargerNodeSide) {
  talvex_test::SmallGraph g;
  const tlp::node a = g.addNode({0, 0, 0}, tlp::Size(2, 6, 1));
  const tlp::node b = g.addNode({3, 4, 0}, tlp::Size(1, 1, 1));
  const tlp::node c = g.addNode({3, 0, 0}, tlp::Size(9, 3, 1));
  g.addEdge(a, b);                        // 5
  g.addEdge(a, c, {tlp::Coord(0, 4, 0)}); // 4 + 5
  g.addEdge(b, c);                        // 4
  const DrawingScale scale = talvex_cli::measureScale(g.graph, g.layout, g.size);
  EXPECT_DOUBLE_EQ(scale.medianEdgeLength, 5);
  EXPECT_DOUBLE_EQ(scale.medianNodeSide, 6);
}

TEST(ScaleChoice, NoScaleWithoutAnEdgeOfPositiveLength) {
  EXPECT_FALSE(talvex_cli::firstScaleChoice(DrawingScale{0, 3}, std::nullopt));
  EXPECT_FALSE(talvex_cli::firstScaleChoice(DrawingScale{0, 0}, 2.0));
}

TEST(ScaleChoice, GivenGammaIsKeptAndOtherwiseFollowsDelta) {
  const DrawingScale input{80, 1};
  const std::optional<ScaleParameters> chosen = talvex_cli::firstScaleChoice(input, std::nullopt);
  ASSERT_TRUE(chosen);
  EXPECT_GT(chosen->delta, 0);
  EXPECT_LT(chosen->gamma, chosen->delta);
  const std::optional<ScaleParameters> given = talvex_cli::firstScaleChoice(input, 7.0);
  ASSERT_TRUE(given);
  EXPECT_EQ(given->delta, chosen->delta);
  EXPECT_EQ(given->gamma, 7.0);
  const std::optional<ScaleParameters> again =
      talvex_cli::calibratedScaleChoice(input, *given, 2 * input.medianEdgeLength, false, 7.0);
  ASSERT_TRUE(again);
  EXPECT_EQ(again->gamma, 7.0);
}

TEST(ScaleChoice, CalibrationMovesDeltaAgainstTheMissWithinBounds) {
  const DrawingScale input{100, 10};
  const ScaleParameters tried{20, 2};
  const auto after = [&](double resultMedian, bool madeOverlaps = false) {
    return talvex_cli::calibratedScaleChoice(input, tried, resultMedian, madeOverlaps,
                                             std::nullopt);
  };
  ASSERT_TRUE(after(150));
  EXPECT_LT(after(150)->delta, tried.delta);
  ASSERT_TRUE(after(60));
  EXPECT_GT(after(60)->delta, tried.delta);
  // A run that missed by far, or in which nothing moved apart, changes delta by 4 at most.
  EXPECT_DOUBLE_EQ(after(1e6)->delta, tried.delta / 4);
  EXPECT_DOUBLE_EQ(after(0)->delta, tried.delta * 4);
  // Already at the smallest delta for the node side: a second run would be the first again.
  EXPECT_FALSE(talvex_cli::calibratedScaleChoice(input, {0.5, 0.05}, 150, false, std::nullopt));
  // Within a tenth of the input's median edge no second run is needed, unless the first made
  // overlaps: then delta grows, even when the edges came out too long.
  EXPECT_TRUE(talvex_cli::keepsScale(input, 109));
  EXPECT_FALSE(talvex_cli::keepsScale(input, 89));
  EXPECT_FALSE(after(105));
  ASSERT_TRUE(after(105, true));
  EXPECT_GE(after(105, true)->delta, 2 * tried.delta);
  ASSERT_TRUE(after(150, true));
  EXPECT_GE(after(150, true)->delta, 2 * tried.delta);
}

// ---- Whole runs through the tool --------------------------------------------------------------

// A generated drawing spread out by `factor` (sizes unchanged), with every node's size set to
// `nodeSize` when it has a width.
tlp::Graph* spreadDrawing(tlp::Graph* graph, float factor, const tlp::Size& nodeSize) {
  auto* layout = graph->getProperty<tlp::LayoutProperty>("viewLayout");
  auto* size = graph->getProperty<tlp::SizeProperty>("viewSize");
  for (tlp::node n : graph->nodes())
    layout->setNodeValue(n, layout->getNodeValue(n) * factor);
  if (nodeSize.getW() > 0)
    size->setAllNodeValue(nodeSize);
  return graph;
}

struct ToolRun {
  talvex_cli::RunOutcome outcome;
  std::string out;
  std::unique_ptr<tlp::Graph> input;
  std::unique_ptr<tlp::Graph> result;
};

class ScaleRun : public ::testing::Test {
protected:
  talvex_test::TempFolder folder{"talvex-scale-"};
  const fs::path& dir = folder.path();

  void SetUp() override {
    talvex_test::loadHost();
    ASSERT_FALSE(dir.empty());
  }

  // Saves the graph, runs the tool on it with the given options (input and output set here,
  // the structure check on) and loads the result back.
  ToolRun runTool(tlp::Graph* graph, talvex_cli::Options options) {
    ToolRun run;
    const fs::path input = dir / "in.tlp";
    EXPECT_TRUE(tlp::saveGraph(graph, input.string()));
    options.inputFile = input.string();
    options.outputFile = (dir / "out.tlp").string();
    options.check = true;
    std::ostringstream out;
    run.outcome = talvex_cli::runLayout(options, out);
    run.out = out.str();
    run.input.reset(tlp::loadGraph(input.string()));
    run.result.reset(tlp::loadGraph(options.outputFile));
    return run;
  }
};

tlp::LayoutProperty* viewLayout(const std::unique_ptr<tlp::Graph>& graph) {
  return graph->getProperty<tlp::LayoutProperty>("viewLayout");
}

tlp::SizeProperty* viewSize(const std::unique_ptr<tlp::Graph>& graph) {
  return graph->getProperty<tlp::SizeProperty>("viewSize");
}

struct AutoCase {
  std::string name;
  std::function<tlp::Graph*()> make;
};

TEST_F(ScaleRun, DeltaAutoKeepsTheMedianEdgeAndMakesNoOverlaps) {
  // The rule's promise for drawings whose edges are about as long as their nodes are wide or
  // longer, from unit-size nodes to boxes of graphviz's default size: the median edge of the
  // kept result within a quarter of the input's, no more overlapping nodes than the input had.
  const std::vector<AutoCase> cases = {
      {"unit-size tree", [] { return spreadDrawing(talvex_drawings::randomTree(80, 3), 8, {}); }},
      {"unit-size grid",
       [] { return spreadDrawing(talvex_drawings::jitteredGrid(64, 4), 8, tlp::Size(1, 1, 1)); }},
      {"wide-box tree",
       [] { return spreadDrawing(talvex_drawings::randomTree(60, 5), 9, tlp::Size(54, 36, 1)); }},
      {"wide-box drawing spread out",
       [] {
         return spreadDrawing(talvex_drawings::jitteredGrid(49, 6), 25, tlp::Size(54, 36, 1));
       }},
  };
  for (const AutoCase& c : cases) {
    SCOPED_TRACE(c.name);
    std::unique_ptr<tlp::Graph> graph(c.make());
    const ToolRun run = runTool(graph.get(), talvex_cli::Options());
    ASSERT_EQ(run.outcome.error, "");
    ASSERT_TRUE(run.result);
    EXPECT_NE(run.out.find("structure preserved"), std::string::npos) << run.out;
    EXPECT_NE(run.out.find("Scale: kept delta "), std::string::npos) << run.out;

    const double before = talvex_checker::medianEdgeLength(run.input.get(), viewLayout(run.input));
    const double after = talvex_checker::medianEdgeLength(run.result.get(), viewLayout(run.result));
    EXPECT_GE(after, 0.75 * before) << run.out;
    EXPECT_LE(after, 1.25 * before) << run.out;
    EXPECT_LE(talvex_checker::overlappingNodePairs(run.result.get(), viewLayout(run.result),
                                                   viewSize(run.result)),
              talvex_checker::overlappingNodePairs(run.input.get(), viewLayout(run.input),
                                                   viewSize(run.input)));
  }
}

// The centroid of the nodes in double precision.
tlp::Vec2d centroid(const std::unique_ptr<tlp::Graph>& graph) {
  tlp::Vec2d sum(0, 0);
  const tlp::LayoutProperty* layout = viewLayout(graph);
  for (tlp::node n : graph->nodes())
    sum += tlp::Vec2d(layout->getNodeValue(n).x(), layout->getNodeValue(n).y());
  return sum / double(graph->numberOfNodes());
}

TEST_F(ScaleRun, ResultIsPutBackOnTheInputsCentroidUnlessAskedNotTo) {
  // A lopsided drawing: a long path leaves a dense grid, so gravity pulls the centre away.
  std::unique_ptr<tlp::Graph> graph(talvex_drawings::jitteredGrid(36, 7));
  auto* layout = graph->getProperty<tlp::LayoutProperty>("viewLayout");
  tlp::node last = graph->nodes().back();
  for (int i = 1; i <= 12; ++i) {
    const tlp::node next = graph->addNode();
    layout->setNodeValue(next, layout->getNodeValue(last) + tlp::Coord(25, 3, 0));
    graph->addEdge(last, next);
    last = next;
  }
  // Positions far from the origin, where a float's step is coarse.
  for (tlp::node n : graph->nodes())
    layout->setNodeValue(n, layout->getNodeValue(n) + tlp::Coord(5000, -3000, 0));
  // Bends move with the nodes.
  const tlp::edge bent = graph->edges().front();
  const auto& ends = graph->ends(bent);
  layout->setEdgeValue(
      bent, {(layout->getNodeValue(ends.first) + layout->getNodeValue(ends.second)) / 2.0f});

  for (bool recentre : {true, false}) {
    SCOPED_TRACE(recentre ? "re-centred" : "left in place");
    talvex_cli::Options options;
    options.delta = 10;
    options.noRecentre = !recentre;
    const ToolRun run = runTool(graph.get(), options);
    ASSERT_EQ(run.outcome.error, "");
    ASSERT_TRUE(run.result);
    EXPECT_NE(run.out.find("structure preserved"), std::string::npos) << run.out;
    const tlp::Vec2d shift = centroid(run.result) - centroid(run.input);
    // A float near 5000 has steps of about 0.0005: the centroid is restored to a few of them.
    const double floatStep = 5000 * FLT_EPSILON;
    if (recentre) {
      EXPECT_LE(std::fabs(shift.x()), 4 * floatStep);
      EXPECT_LE(std::fabs(shift.y()), 4 * floatStep);
    } else {
      EXPECT_GT(shift.norm(), 1.0);
    }
  }
}

TEST(RestoreCentroid, MovesNodesAndBendsByTheCentroidsDifference) {
  talvex_test::SmallGraph g;
  const tlp::node a = g.addNode({0, 0, 0});
  const tlp::node b = g.addNode({4, 2, 0});
  const tlp::edge e = g.addEdge(a, b, {tlp::Coord(2, 5, 0)});
  tlp::LayoutProperty result(g.graph);
  result.setNodeValue(a, tlp::Coord(10, 10, 1));
  result.setNodeValue(b, tlp::Coord(16, 12, 1));
  result.setEdgeValue(e, {tlp::Coord(12, 14, 1)});
  EXPECT_TRUE(talvex_cli::restoreCentroid(g.graph, g.layout, &result,
                                          talvex_checker::StructureBaseline(g.graph, g.layout)));
  // Centroids (2, 1) and (13, 11): everything moves by (-11, -10), z untouched.
  EXPECT_EQ(result.getNodeValue(a), tlp::Coord(-1, 0, 1));
  EXPECT_EQ(result.getNodeValue(b), tlp::Coord(5, 2, 1));
  EXPECT_EQ(result.getEdgeValue(e), std::vector<tlp::Coord>{tlp::Coord(1, 4, 1)});
}

// A drawing some 3e7 wide, where a float's step is about 2: the run keeps the input's structure,
// but moving its result onto the input's centroid rounds a contact into a changed crossing. The
// tool then keeps the result where the layout put it, as --no-recentre does.
TEST_F(ScaleRun, ResultStaysInPlaceWhenRecentringWouldChangeItsStructure) {
  std::vector<std::unique_ptr<tlp::Graph>> results;
  for (bool recentre : {true, false}) {
    SCOPED_TRACE(recentre ? "re-centred" : "left in place");
    talvex_cli::Options options;
    options.inputFile = TALVEX_SOURCE_DIR "/fuzz/regressions/drawings/structure-change-10.tlp";
    // The binary format keeps every bit of the result.
    options.outputFile = (dir / (recentre ? "recentred.tlpb" : "in-place.tlpb")).string();
    options.delta = 1;
    options.iterations = 19;
    options.crossable = "crossable";
    options.bendable = "bendable";
    options.check = true;
    options.noRecentre = !recentre;
    std::ostringstream out;
    const talvex_cli::RunOutcome outcome = talvex_cli::runLayout(options, out);
    EXPECT_EQ(outcome.error, "");
    EXPECT_FALSE(outcome.structureChanged) << out.str();
    results.emplace_back(tlp::loadGraph(options.outputFile));
    ASSERT_TRUE(results.back());
  }
  const tlp::LayoutProperty* recentred = viewLayout(results[0]);
  const tlp::LayoutProperty* inPlace = viewLayout(results[1]);
  for (tlp::node n : results[0]->nodes())
    EXPECT_EQ(recentred->getNodeValue(n), inPlace->getNodeValue(n)) << n.id;
}

TEST(ScaleOptions, DeltaAutoIsTheDefaultAndRecentringCanBeTurnedOff) {
  const talvex_cli::ParseResult plain = talvex_cli::parseArguments({"in.tlp", "-o", "out.tlp"});
  EXPECT_EQ(plain.error, "");
  EXPECT_FALSE(plain.options.delta);
  EXPECT_FALSE(plain.options.noRecentre);
  const talvex_cli::ParseResult automatic =
      talvex_cli::parseArguments({"in.tlp", "-o", "out.tlp", "--delta", "auto", "--no-recentre"});
  EXPECT_EQ(automatic.error, "");
  EXPECT_FALSE(automatic.options.delta);
  EXPECT_TRUE(automatic.options.noRecentre);
  EXPECT_EQ(talvex_cli::parseArguments({"in.tlp", "-o", "o", "--delta", "Auto"}).error,
            "invalid value 'Auto' for --delta: expected a finite number greater than 0");
}

} // namespace
