// The hard families of drawings are what the structure tests and the benchmark take them for:
// the dense and tree families cross hundreds of times, the planar ones not at all, bends keep
// the drawing planar, translated drawings are the same drawing elsewhere, graphviz's output is
// read into boxes and straight edges, and every family is the same for the same seed.
#include "GraphvizDrawings.h"
#include "HardDrawings.h"
#include "Host.h"
#include "PromiseFamilies.h"
#include "StructureChecker.h"

#include <tulip/LayoutProperty.h>
#include <tulip/SizeProperty.h>

#include <gtest/gtest.h>

#include <algorithm>
#include <memory>
#include <string>

namespace {

// The layout is compared with itself, so the checker's count for the "before" side is simply the
// number of crossings in this one drawing.
std::size_t crossings(tlp::Graph* graph) {
  auto* layout = graph->getProperty<tlp::LayoutProperty>("viewLayout");
  return talvex_checker::compareStructure(graph, layout, layout).crossingsBefore;
}

// An edge's layout value lists its bends without its two end points, so a straight edge adds 0 and
// the sum is the number of bends in the whole drawing.
std::size_t bendCount(tlp::Graph* graph) {
  auto* layout = graph->getProperty<tlp::LayoutProperty>("viewLayout");
  std::size_t bends = 0;
  for (tlp::edge e : graph->edges())
    bends += layout->getEdgeValue(e).size();
  return bends;
}

TEST(HardDrawings, DenseAndTreeFamiliesCrossHundredsOfTimes) {
  for (unsigned int seed = 1; seed <= 3; ++seed) {
    std::unique_ptr<tlp::Graph> dense40(talvex_drawings::denseRandom(40, 60, 100, 0, seed));
    EXPECT_EQ(dense40->numberOfNodes(), 40u);
    EXPECT_EQ(dense40->numberOfEdges(), 60u);
    // Sixty edges make 60 x 59 / 2 = 1770 pairs, so the bound asks for fewer than one pair in ten
    // to cross.
    EXPECT_GT(crossings(dense40.get()), 150u) << "seed " << seed;
    std::unique_ptr<tlp::Graph> tree(talvex_drawings::angleTree(120, 10, seed));
    // A tree on 120 nodes has exactly 119 edges; any other count would mean a cycle or a detached
    // part.
    EXPECT_EQ(tree->numberOfEdges(), 119u);
    EXPECT_GT(crossings(tree.get()), 100u) << "seed " << seed;
  }
}

TEST(HardDrawings, PlanarFamiliesHaveNoCrossingEvenWithTheirBends) {
  for (const char* name : {"random-planar", "thin-mixed-sizes", "rigid-bends", "far-1e5"})
    for (unsigned int seed = 1; seed <= 3; ++seed) {
      talvex_drawings::FamilyDrawing drawing = talvex_drawings::drawingFamily(name).make(400, seed);
      // The graph stays owned by the drawing, so this pointer is good only until the end of the
      // current pass.
      tlp::Graph* graph = drawing.graph.get();
      EXPECT_EQ(graph->numberOfNodes(), 400u);
      // A tree on 400 nodes would have 399 edges and a simple planar graph at most 3 x 400 - 6 =
      // 1194, so this bound rules out sparse drawings that avoid crossings trivially.
      EXPECT_GT(graph->numberOfEdges(), 600u) << name;
      EXPECT_EQ(crossings(graph), 0u) << name << " seed " << seed;
    }
}

TEST(HardDrawings, RandomBendsAreManyAndBendTheEdges) {
  std::unique_ptr<tlp::Graph> graph(talvex_drawings::randomPlanar(400, 5));
  const std::size_t edges = graph->numberOfEdges();
  talvex_drawings::addRandomBends(graph.get(), 0.3, 5);
  // About 0.3 x 2 bends per edge are tried; most fit.
  EXPECT_GT(bendCount(graph.get()), edges / 3);
  auto* layout = graph->getProperty<tlp::LayoutProperty>("viewLayout");
  std::size_t offLine = 0;
  for (tlp::edge e : graph->edges()) {
    const auto& ends = graph->ends(e);
    const tlp::Coord a = layout->getNodeValue(ends.first), b = layout->getNodeValue(ends.second);
    for (const tlp::Coord& m : layout->getEdgeValue(e)) {
      // Cross product of the edge with the vector from its start to the bend: the bend's distance
      // from the straight line times the edge's length. For a = (0, 0), b = (10, 0) and m = (5,
      // 0.2) it is 10 x 0.2 = 2, which counts as off the line; with m = (5, 0.05) it is 0.5, which
      // does not.
      const double turn = double(b[0] - a[0]) * (m[1] - a[1]) - double(b[1] - a[1]) * (m[0] - a[0]);
      offLine += std::abs(turn) > 1;
    }
  }
  // Bends lying nearly on the line are tolerated as long as they are no more than about half.
  EXPECT_GT(offLine, bendCount(graph.get()) / 2);
}

TEST(HardDrawings, ThinFacesMixTinyAndHugeNodes) {
  std::unique_ptr<tlp::Graph> graph(talvex_drawings::thinFacesMixedSizes(200, 2));
  auto* size = graph->getProperty<tlp::SizeProperty>("viewSize");
  std::size_t tiny = 0, huge = 0;
  for (tlp::node n : graph->nodes()) {
    const tlp::Size s = size->getNodeValue(n);
    // The longer side decides tiny and the shorter side decides huge, so a long thin node of 0.2
    // by 5 counts as neither.
    tiny += std::max(s[0], s[1]) <= 0.3f;
    huge += std::min(s[0], s[1]) >= 4.0f;
  }
  EXPECT_GT(tiny, 100u);
  EXPECT_GT(huge, 10u);
}

TEST(HardDrawings, TranslationMovesNodesAndBendsAlike) {
  // The family returns a temporary that owns its graph; release takes the graph out before the
  // temporary is destroyed at the end of the statement. Both graphs come from the same size and
  // seed, which lets the loops below use the nodes and edges of one to look up values in the
  // other.
  std::unique_ptr<tlp::Graph> near(
      talvex_drawings::drawingFamily("rigid-bends").make(50, 3).graph.release());
  std::unique_ptr<tlp::Graph> far(
      talvex_drawings::drawingFamily("rigid-bends").make(50, 3).graph.release());
  talvex_drawings::translate(far.get(), 1e6, -1e5);
  auto* a = near->getProperty<tlp::LayoutProperty>("viewLayout");
  auto* b = far->getProperty<tlp::LayoutProperty>("viewLayout");
  for (tlp::node n : near->nodes()) {
    // Floats just below 1e6 are 0.0625 apart, and 0.125 apart from 1048576 on, so rounding to the
    // nearest one costs at most 0.0625. Near 1e5 the step is about 0.008, hence the tighter
    // tolerance for y.
    EXPECT_NEAR(b->getNodeValue(n)[0], a->getNodeValue(n)[0] + 1e6, 0.07);
    EXPECT_NEAR(b->getNodeValue(n)[1], a->getNodeValue(n)[1] - 1e5, 0.01);
  }
  for (tlp::edge e : near->edges()) {
    const auto bendsA = a->getEdgeValue(e), bendsB = b->getEdgeValue(e);
    // Must stop the test on a mismatch, because the loop below indexes both lists with the same
    // counter.
    ASSERT_EQ(bendsA.size(), bendsB.size());
    for (std::size_t i = 0; i < bendsA.size(); ++i)
      EXPECT_NEAR(bendsB[i][0], bendsA[i][0] + 1e6, 0.07);
  }
}

TEST(HardDrawings, EveryFamilyIsTheSameForTheSameSeed) {
  for (const talvex_drawings::DrawingFamily& family : talvex_drawings::drawingFamilies()) {
    // Without graphviz the remaining families are still checked, instead of the whole test being
    // skipped.
    if (family.needsGraphviz && !talvex_drawings::graphvizAvailable())
      continue;
    talvex_drawings::FamilyDrawing first = family.make(family.usualNodeCount, 7);
    talvex_drawings::FamilyDrawing second = family.make(family.usualNodeCount, 7);
    // Both graphs are dereferenced next, so a family that yields no graph has to end the test
    // here.
    ASSERT_TRUE(first.graph && second.graph) << family.name;
    auto* a = first.graph->getProperty<tlp::LayoutProperty>("viewLayout");
    auto* b = second.graph->getProperty<tlp::LayoutProperty>("viewLayout");
    // Positions are then compared for exact equality, not within a tolerance: repeating a seed
    // must reproduce the same floats.
    ASSERT_EQ(first.graph->numberOfEdges(), second.graph->numberOfEdges()) << family.name;
    for (tlp::node n : first.graph->nodes())
      EXPECT_EQ(a->getNodeValue(n), b->getNodeValue(n)) << family.name;
    EXPECT_EQ(first.delta, second.delta) << family.name;
    // Ties the name to the content in both directions: a family has a selection of crossable edges
    // exactly when its name contains "flexible".
    EXPECT_EQ(first.crossable != nullptr, family.name.find("flexible") != std::string::npos);
  }
}

class GraphvizDrawings : public ::testing::Test {
protected:
  // Skipping during set-up keeps the test body from running, so the tests below can call dot and
  // neato without checking for them again.
  void SetUp() override {
    if (!talvex_drawings::graphvizAvailable())
      GTEST_SKIP() << "graphviz's dot and neato are not installed";
  }
};

TEST_F(GraphvizDrawings, PlainOutputBecomesBoxesAndStraightEdges) {
  // The input repeats a -> b to see that parallel edges survive, and gives c no size of its own,
  // so only the sizes of a and b are checked.
  const std::string text = "digraph g { node [shape=box, label=\"\", fixedsize=true];\n"
                           "a [width=1, height=0.5]; b [width=0.5, height=0.25]; c;\n"
                           "a -> b; a -> b; b -> c; a -> c; }\n";
  for (const char* program : {"dot", "neato"}) {
    std::unique_ptr<tlp::Graph> graph(talvex_drawings::graphvizDrawing(text, program));
    ASSERT_TRUE(graph) << program;
    ASSERT_EQ(graph->numberOfNodes(), 3u);
    ASSERT_EQ(graph->numberOfEdges(), 4u);
    // Nodes are addressed by id, which relies on them being added to the new graph in the order a,
    // b, c.
    const tlp::node a(0), b(1), c(2);
    auto* size = graph->getProperty<tlp::SizeProperty>("viewSize");
    // Graphviz measures in inches and the drawing in points, 72 to the inch: 1 by 0.5 becomes 72
    // by 36.
    EXPECT_EQ(size->getNodeValue(a), tlp::Size(72, 36, 1));
    EXPECT_EQ(size->getNodeValue(b), tlp::Size(36, 18, 1));
    // Each valid edge adds 1, so the sum is 3 only if all three pairs are joined in the direction
    // written in the input.
    EXPECT_EQ(graph->existEdge(a, b).isValid() + graph->existEdge(b, c).isValid() +
                  graph->existEdge(a, c).isValid(),
              3);
    EXPECT_EQ(graph->getEdges(a, b).size(), 2u);
    auto* layout = graph->getProperty<tlp::LayoutProperty>("viewLayout");
    for (tlp::edge e : graph->edges())
      EXPECT_TRUE(layout->getEdgeValue(e).empty());
    // Only dot arranges nodes in layers along the edge directions; neato promises no such order,
    // so its heights are not compared.
    if (std::string(program) == "dot") { // layers from the top: a above b above c
      EXPECT_GT(layout->getNodeValue(a)[1], layout->getNodeValue(b)[1]);
    }
  }
  // An unaccepted program name and text that does not parse are both expected to give a null
  // pointer, which also leaves nothing to free.
  EXPECT_FALSE(talvex_drawings::graphvizDrawing(text, "sh"));
  EXPECT_FALSE(talvex_drawings::graphvizDrawing("not a graph", "dot"));
}

TEST_F(GraphvizDrawings, GeneratedGraphsComeInTheirVariants) {
  // Variant 1 doubles every edge, variant 2 repeats some.
  std::unique_ptr<tlp::Graph> doubled(talvex_drawings::layeredDrawing(20, 5, "dot"));
  ASSERT_TRUE(doubled);
  for (tlp::edge e : doubled->edges()) {
    const auto& ends = doubled->ends(e);
    // Tested for evenness rather than for exactly 2, since a pair of nodes that was already joined
    // twice has four edges after doubling. An odd count means some edge lacks its twin.
    EXPECT_EQ(doubled->getEdges(ends.first, ends.second).size() % 2, 0u);
  }
  // Summed over all eight seeds, because a single small drawing may well have none.
  std::size_t contacts = 0;
  for (unsigned int seed = 0; seed < 8; ++seed) {
    std::unique_ptr<tlp::Graph> graph(talvex_drawings::layeredDrawing(30, seed, "dot"));
    ASSERT_TRUE(graph);
    EXPECT_EQ(graph->numberOfNodes(), 30u);
    // Straightened, a layered drawing has crossings or contacts between its edges.
    contacts += crossings(graph.get());
  }
  EXPECT_GT(contacts, 0u);
}

// Node centres lying exactly on an edge they are not an end of, in the drawing's own floats.
std::size_t nodesOnEdges(tlp::Graph* graph) {
  auto* layout = graph->getProperty<tlp::LayoutProperty>("viewLayout");
  std::size_t found = 0;
  // Tries every edge against every node, so a node lying on two edges is counted twice.
  for (tlp::edge e : graph->edges()) {
    const auto& ends = graph->ends(e);
    const tlp::Coord a = layout->getNodeValue(ends.first), b = layout->getNodeValue(ends.second);
    for (tlp::node n : graph->nodes()) {
      if (n == ends.first || n == ends.second)
        continue;
      const tlp::Coord p = layout->getNodeValue(n);
      // Differences and products of these floats are exact in long double.
      const long double turn = (static_cast<long double>(b[0]) - a[0]) * (p[1] - a[1]) -
                               (static_cast<long double>(b[1]) - a[1]) * (p[0] - a[0]);
      // Projection of the node onto the edge, left multiplied by the edge's length so that no
      // division can round it.
      const long double along = (static_cast<long double>(b[0]) - a[0]) * (p[0] - a[0]) +
                                (static_cast<long double>(b[1]) - a[1]) * (p[1] - a[1]);
      const long double squared = (static_cast<long double>(b[0]) - a[0]) * (b[0] - a[0]) +
                                  (static_cast<long double>(b[1]) - a[1]) * (b[1] - a[1]);
      // A zero turn puts the node on the infinite line, and the strict bounds keep it between the
      // ends. With a = (0, 0) and b = (4, 2), the point (2, 1) gives turn 0, along 10 and squared
      // 20, so it counts; (6, 3) gives along 30 and does not. A node at the same spot as an end,
      // or an edge of zero length, never counts.
      found += turn == 0 && along > 0 && along < squared;
    }
  }
  return found;
}

TEST_F(GraphvizDrawings, StraightenedLayersPutNodesExactlyOnEdges) {
  std::size_t drawingsWithContacts = 0;
  for (unsigned int seed = 0; seed < 12; ++seed) {
    std::unique_ptr<tlp::Graph> graph(talvex_drawings::layeredDrawing(30, seed, "dot"));
    ASSERT_TRUE(graph);
    // Adds at most 1 per drawing, however many contacts it has; one such drawing among the twelve
    // seeds is enough.
    drawingsWithContacts += nodesOnEdges(graph.get()) > 0;
  }
  EXPECT_GT(drawingsWithContacts, 0u);
}

} // namespace
