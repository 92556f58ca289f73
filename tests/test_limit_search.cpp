// The pruned search for movement limits against the full search: whole runs through the host give
// the same drawing, bit for bit, on drawings of every kind; and the test the pruned search uses
// to tell whether the full search of a node holds a segment agrees with the node's query.
#include "Drawings.h"
#include "Host.h"
#include "PromiseFamilies.h"
#include "SmallDrawing.h"
#include "Talvex.h"
#include "TalvexData.h"

#include <tulip/DataSet.h>
#include <tulip/LayoutProperty.h>
#include <tulip/PluginProgress.h>
#include <tulip/SimplePluginProgress.h>
#include <tulip/SizeProperty.h>

#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <memory>
#include <string>
#include <vector>

namespace {

using talvex_drawings::FamilyDrawing;

struct RunOutcome {
  bool succeeded = false;
  std::string error;
  std::vector<tlp::Coord> positions;
  std::vector<std::vector<tlp::Coord>> bends;
};

RunOutcome runTalvex(const FamilyDrawing& drawing, unsigned int iterations, bool pruned) {
  tlp::Graph* graph = drawing.graph.get();
  tlp::DataSet parameters;
  parameters.set("initial layout", graph->getProperty<tlp::LayoutProperty>("viewLayout"));
  parameters.set("size", graph->getProperty<tlp::SizeProperty>("viewSize"));
  parameters.set("delta", drawing.delta);
  parameters.set("nb iterations", iterations);
  parameters.set("pruned limits", pruned);
  if (drawing.crossable)
    parameters.set("crossable edges", drawing.crossable);
  if (drawing.bendable)
    parameters.set("bendable edges", drawing.bendable);
  tlp::LayoutProperty result(graph);
  tlp::SimplePluginProgress progress;
  RunOutcome outcome;
  outcome.succeeded =
      graph->applyPropertyAlgorithm("Talvex", &result, outcome.error, &parameters, &progress);
  for (tlp::node n : graph->nodes())
    outcome.positions.push_back(result.getNodeValue(n));
  for (tlp::edge e : graph->edges())
    outcome.bends.push_back(result.getEdgeValue(e));
  return outcome;
}

bool sameBits(const tlp::Coord& a, const tlp::Coord& b) {
  return std::memcmp(&a, &b, sizeof(tlp::Coord)) == 0;
}

// Compares the two runs coordinate by coordinate; also makes sure the run did move the drawing,
// so that the agreement means something.
void expectSameRuns(const FamilyDrawing& drawing, unsigned int iterations) {
  const RunOutcome full = runTalvex(drawing, iterations, false);
  const RunOutcome pruned = runTalvex(drawing, iterations, true);
  ASSERT_TRUE(full.succeeded) << full.error;
  ASSERT_TRUE(pruned.succeeded) << pruned.error;
  const tlp::LayoutProperty* input = drawing.graph->getProperty<tlp::LayoutProperty>("viewLayout");
  std::size_t moved = 0, differing = 0;
  std::size_t i = 0;
  for (tlp::node n : drawing.graph->nodes()) {
    moved += !sameBits(full.positions[i], input->getNodeValue(n));
    if (!sameBits(full.positions[i], pruned.positions[i]) && differing++ < 5)
      ADD_FAILURE() << "node " << n.id << ": full " << full.positions[i] << ", pruned "
                    << pruned.positions[i];
    ++i;
  }
  EXPECT_EQ(differing, 0u) << "of " << drawing.graph->numberOfNodes() << " nodes";
  EXPECT_GT(moved, drawing.graph->numberOfNodes() / 2) << "the runs left the drawing alone";
  ASSERT_EQ(full.bends.size(), pruned.bends.size());
  for (std::size_t e = 0; e < full.bends.size(); ++e) {
    ASSERT_EQ(full.bends[e].size(), pruned.bends[e].size()) << "edge " << e;
    for (std::size_t k = 0; k < full.bends[e].size(); ++k)
      EXPECT_TRUE(sameBits(full.bends[e][k], pruned.bends[e][k]))
          << "edge " << e << " bend " << k << ": full " << full.bends[e][k] << ", pruned "
          << pruned.bends[e][k];
  }
}

class LimitSearch : public ::testing::Test {
protected:
  static void SetUpTestSuite() { talvex_test::loadHost(); }
};

// Planar generated drawings (grid, triangulation, tree) of mixed node sizes, one with bendable
// edges and one with crossable edges, and one moved far from the origin.
TEST_F(LimitSearch, PrunedRunsAreTheFullRunsOnPlanarDrawings) {
  using talvex_drawings::Kind;
  struct Case {
    std::string name;
    Kind kind;
    unsigned int nodes;
    unsigned int bendableEvery, crossableEvery;
    float offset;
  };
  const Case cases[] = {{"grid", Kind::Grid, 150, 0, 0, 0},
                        {"triangulation", Kind::Triangulation, 150, 0, 0, 0},
                        {"tree", Kind::Tree, 300, 0, 0, 0},
                        {"tree with bendable edges", Kind::Tree, 200, 3, 0, 0},
                        {"grid with bendable and crossable edges", Kind::Grid, 120, 4, 5, 0},
                        {"tree far from the origin", Kind::Tree, 200, 0, 0, 1e5f}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    FamilyDrawing drawing;
    drawing.graph.reset(talvex_drawings::makeDrawing(c.kind, c.nodes, 7));
    if (c.bendableEvery > 0) {
      talvex_drawings::addBends(drawing.graph.get(), c.bendableEvery, 2);
      drawing.bendable =
          talvex_drawings::selectEdges(drawing.graph.get(), "bendable", c.bendableEvery);
    }
    if (c.crossableEvery > 0)
      drawing.crossable =
          talvex_drawings::selectEdges(drawing.graph.get(), "crossable", c.crossableEvery);
    if (c.offset != 0) {
      auto* layout = drawing.graph->getProperty<tlp::LayoutProperty>("viewLayout");
      for (tlp::node n : drawing.graph->nodes())
        layout->setNodeValue(n, layout->getNodeValue(n) + tlp::Coord(c.offset, -c.offset, 0));
    }
    expectSameRuns(drawing, 60);
  }
}

// The hard families: drawings with crossings (dense, trees at random angles), random planar
// drawings, thin faces mixing tiny and huge nodes, rigid bends, far from the origin, crossable
// and bendable edges among crossings.
TEST_F(LimitSearch, PrunedRunsAreTheFullRunsOnTheHardFamilies) {
  for (const char* name : {"dense-40", "angle-tree", "random-planar", "thin-mixed-sizes",
                           "rigid-bends", "far-1e6", "dense-flexible", "planar-flexible"}) {
    SCOPED_TRACE(name);
    const talvex_drawings::DrawingFamily& family = talvex_drawings::drawingFamily(name);
    FamilyDrawing drawing = family.make(family.usualNodeCount, 3);
    ASSERT_NE(drawing.graph, nullptr);
    expectSameRuns(drawing, 60);
  }
}

// Whether visibleQueryHolds agrees with the node query for every node and segment, for query
// squares of half side 0.5 and 3 delta; returns how many pairs the queries held.
std::size_t expectMembershipIsTheNodeQuery(TalvexData& data, double delta) {
  data.setTemperature(0, 300);
  std::size_t held = 0;
  for (double distance : {0.5 * delta, 3 * delta}) {
    for (tlp::node n : data.sGraph->nodes()) {
      std::vector<tlp::edge> found;
      data.getNearbySEdges(n, distance, found, true);
      for (tlp::edge s : data.sGraph->edges()) {
        const bool inQuery = std::binary_search(
            found.begin(), found.end(), s, [](tlp::edge a, tlp::edge b) { return a.id < b.id; });
        if (Talvex::visibleQueryHolds(data, n, s, static_cast<float>(distance)) != inQuery) {
          ADD_FAILURE() << "node " << n.id << ", segment " << s.id << ", distance " << distance
                        << ": the query " << (inQuery ? "holds" : "leaves out") << " the segment";
          return held;
        }
        held += inQuery;
      }
    }
  }
  return held;
}

// The pruned search examines a pair found around a segment only when the node's own search would
// have found it: its test must agree with the query, on a planar drawing (region visibility), on
// one with crossings (every segment that is not crossable) and on a tree with crossable edges
// (one region, bounded by every edge that is not crossable).
TEST_F(LimitSearch, FullSearchMembershipIsTheNodeQuery) {
  for (const char* name : {"random-planar", "dense-flexible"}) {
    SCOPED_TRACE(name);
    const talvex_drawings::DrawingFamily& family = talvex_drawings::drawingFamily(name);
    FamilyDrawing drawing = family.make(family.usualNodeCount, 5);
    tlp::Graph* graph = drawing.graph.get();
    auto* layout = graph->getProperty<tlp::LayoutProperty>("viewLayout");
    auto* size = graph->getProperty<tlp::SizeProperty>("viewSize");
    TalvexData data(graph, layout, size, drawing.delta, drawing.delta, drawing.crossable,
                    drawing.bendable, nullptr);
    EXPECT_GT(expectMembershipIsTheNodeQuery(data, drawing.delta), 0u);
  }
  SCOPED_TRACE("tree");
  std::unique_ptr<tlp::Graph> tree(talvex_drawings::randomTree(200, 5));
  tlp::BooleanProperty* crossable = talvex_drawings::selectEdges(tree.get(), "crossable", 5);
  TalvexData data(tree.get(), tree->getProperty<tlp::LayoutProperty>("viewLayout"),
                  tree->getProperty<tlp::SizeProperty>("viewSize"), 10, 10, crossable, nullptr,
                  nullptr);
  ASSERT_FALSE(data.facesMayChange);
  EXPECT_GT(expectMembershipIsTheNodeQuery(data, 10), 0u);
}

} // namespace
