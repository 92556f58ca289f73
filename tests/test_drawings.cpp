// The generated drawings are what benchmarks and tests take them for: the stated structure, no
// crossing edges, no overlapping nodes, sizes in range, the same drawing for the same seed.
#include "Drawings.h"
#include "Host.h"

#include <tulip/ConnectedTest.h>
#include <tulip/LayoutProperty.h>
#include <tulip/SizeProperty.h>

#include <gtest/gtest.h>

#include <cmath>
#include <memory>
#include <vector>

namespace {

using talvex_drawings::Kind;

// Twice the signed area of the triangle o, a, b: positive when b lies to the left of the direction
// from o to a, 0 when the three are collinear. For o = (0,0), a = (2,0), b = (1,3) it is 2 * 3 - 0
// * 1 = 6. The coordinates are widened to double before the subtraction, so that the differences
// are not rounded to float.
double cross(const tlp::Coord& o, const tlp::Coord& a, const tlp::Coord& b) {
  return (static_cast<double>(a.x()) - o.x()) * (static_cast<double>(b.y()) - o.y()) -
         (static_cast<double>(a.y()) - o.y()) * (static_cast<double>(b.x()) - o.x());
}

// Whether segments ab and cd share a point (endpoints and collinear overlaps included).
bool segmentsMeet(const tlp::Coord& a, const tlp::Coord& b, const tlp::Coord& c,
                  const tlp::Coord& d) {
  // d1 and d2 tell on which sides of the line cd the points a and b lie, d3 and d4 the same for c
  // and d against ab. The segments cross properly when both pairs have strictly opposite signs.
  const double d1 = cross(c, d, a), d2 = cross(c, d, b), d3 = cross(a, b, c), d4 = cross(a, b, d);
  if (((d1 > 0 && d2 < 0) || (d1 < 0 && d2 > 0)) && ((d3 > 0 && d4 < 0) || (d3 < 0 && d4 > 0)))
    return true;
  // A zero turn puts r on the line through p and q; the range check on both axes then decides
  // whether it lies between them.
  auto onSegment = [](const tlp::Coord& p, const tlp::Coord& q, const tlp::Coord& r, double turn) {
    return turn == 0 && std::min(p.x(), q.x()) <= r.x() && r.x() <= std::max(p.x(), q.x()) &&
           std::min(p.y(), q.y()) <= r.y() && r.y() <= std::max(p.y(), q.y());
  };
  // Segments that meet without a proper crossing have an end of one lying on the other, collinear
  // overlaps included, so testing the four ends is enough.
  return onSegment(c, d, a, d1) || onSegment(c, d, b, d2) || onSegment(a, b, c, d3) ||
         onSegment(a, b, d, d4);
}

int crossingCount(tlp::Graph* graph) {
  auto* layout = graph->getProperty<tlp::LayoutProperty>("viewLayout");
  const std::vector<tlp::edge>& edges = graph->edges();
  int crossings = 0;
  for (std::size_t i = 0; i < edges.size(); ++i)
    for (std::size_t j = i + 1; j < edges.size(); ++j) {
      const auto& e = graph->ends(edges[i]);
      const auto& f = graph->ends(edges[j]);
      // Edges with a common node meet there in every straight drawing, which is no crossing, so
      // such pairs are left out.
      if (e.first == f.first || e.first == f.second || e.second == f.first || e.second == f.second)
        continue;
      // Edges are taken as straight segments between node positions; bends are not read.
      if (segmentsMeet(layout->getNodeValue(e.first), layout->getNodeValue(e.second),
                       layout->getNodeValue(f.first), layout->getNodeValue(f.second)))
        ++crossings;
    }
  return crossings;
}

// Treats nodes as axis-parallel boxes centred on their positions and compares all pairs. Touching
// counts as overlapping: two boxes of width 2 whose centres are 2 apart in x give 2 <= 2. A result
// of 0 therefore means that each pair has a gap along x or y.
int overlappingNodePairs(tlp::Graph* graph) {
  auto* layout = graph->getProperty<tlp::LayoutProperty>("viewLayout");
  auto* size = graph->getProperty<tlp::SizeProperty>("viewSize");
  const std::vector<tlp::node>& nodes = graph->nodes();
  int overlaps = 0;
  for (std::size_t i = 0; i < nodes.size(); ++i)
    for (std::size_t j = i + 1; j < nodes.size(); ++j) {
      const tlp::Coord a = layout->getNodeValue(nodes[i]), b = layout->getNodeValue(nodes[j]);
      const tlp::Size sa = size->getNodeValue(nodes[i]), sb = size->getNodeValue(nodes[j]);
      if (std::fabs(a.x() - b.x()) <= (sa.getW() + sb.getW()) / 2 &&
          std::fabs(a.y() - b.y()) <= (sa.getH() + sb.getH()) / 2)
        ++overlaps;
    }
  return overlaps;
}

struct KindCase {
  Kind kind;
  unsigned int nodeCount;
  unsigned int expectedEdges;
};

class Drawings : public ::testing::TestWithParam<KindCase> {
protected:
  // Runs once before the first test of the suite, so the host is loaded before any drawing is
  // made.
  static void SetUpTestSuite() { talvex_test::loadHost(); }
};

TEST_P(Drawings, HaveTheStatedStructureWithoutCrossingsOrOverlaps) {
  const KindCase& c = GetParam();
  for (unsigned int seed : {1u, 2u, 3u}) {
    // Names the seed in the message of a failure inside this round of the loop.
    SCOPED_TRACE(seed);
    std::unique_ptr<tlp::Graph> graph(talvex_drawings::makeDrawing(c.kind, c.nodeCount, seed));
    EXPECT_EQ(graph->numberOfNodes(), c.nodeCount);
    EXPECT_EQ(graph->numberOfEdges(), c.expectedEdges);
    EXPECT_TRUE(tlp::ConnectedTest::isConnected(graph.get()));
    EXPECT_EQ(crossingCount(graph.get()), 0);
    EXPECT_EQ(overlappingNodePairs(graph.get()), 0);
    auto* size = graph->getProperty<tlp::SizeProperty>("viewSize");
    for (tlp::node n : graph->nodes()) {
      const tlp::Size s = size->getNodeValue(n);
      EXPECT_TRUE(
          s.getW() >= talvex_drawings::minNodeSide && s.getW() <= talvex_drawings::maxNodeSide &&
          s.getH() >= talvex_drawings::minNodeSide && s.getH() <= talvex_drawings::maxNodeSide);
    }
  }
}

TEST_P(Drawings, AreTheSameForTheSameSeedOnly) {
  const KindCase& c = GetParam();
  std::unique_ptr<tlp::Graph> a(talvex_drawings::makeDrawing(c.kind, c.nodeCount, 5));
  std::unique_ptr<tlp::Graph> b(talvex_drawings::makeDrawing(c.kind, c.nodeCount, 5));
  std::unique_ptr<tlp::Graph> other(talvex_drawings::makeDrawing(c.kind, c.nodeCount, 6));
  auto* la = a->getProperty<tlp::LayoutProperty>("viewLayout");
  auto* lb = b->getProperty<tlp::LayoutProperty>("viewLayout");
  auto* lo = other->getProperty<tlp::LayoutProperty>("viewLayout");
  int samePositions = 0, otherPositions = 0;
  // Nodes of the first graph also index the layouts of the other two, which works because the
  // drawings give their nodes the same ids.
  for (tlp::node n : a->nodes()) {
    samePositions += la->getNodeValue(n) == lb->getNodeValue(n);
    otherPositions += la->getNodeValue(n) == lo->getNodeValue(n);
  }
  EXPECT_EQ(samePositions, static_cast<int>(c.nodeCount));
  // One moved node is enough: some positions may coincide between two seeds.
  EXPECT_LT(otherPositions, static_cast<int>(c.nodeCount));
  for (tlp::edge e : a->edges())
    EXPECT_EQ(a->ends(e), b->ends(e));
}

// 47 nodes: six rows of 7 and a last row of 5. Grid: 6 × 6 + 4 horizontal and 5 × 7 + 5
// vertical edges. Triangulation: one diagonal more per cell with at least three corners,
// 5 × 6 + 5. Tree: one edge fewer than nodes.
INSTANTIATE_TEST_SUITE_P(Kinds, Drawings,
                         ::testing::Values(KindCase{Kind::Grid, 47, 80},
                                           KindCase{Kind::Triangulation, 47, 115},
                                           KindCase{Kind::Tree, 47, 46}),
                         [](const ::testing::TestParamInfo<KindCase>& info) {
                           // Becomes the suffix of the test name, so each kind in the list needs a
                           // distinct name.
                           return talvex_drawings::kindName(info.param.kind);
                         });

TEST(DrawingEdits, BendsLieOnTheStraightLineAndSelectionsMarkEveryKthEdge) {
  talvex_test::loadHost();
  std::unique_ptr<tlp::Graph> graph(talvex_drawings::jitteredGrid(9, 1));
  // Every third edge gets two bends, starting with edge 0; the selection below uses the same step,
  // so bent and selected edges coincide.
  talvex_drawings::addBends(graph.get(), 3, 2);
  tlp::BooleanProperty* selected = talvex_drawings::selectEdges(graph.get(), "bendable", 3);
  auto* layout = graph->getProperty<tlp::LayoutProperty>("viewLayout");
  const std::vector<tlp::edge>& edges = graph->edges();
  for (std::size_t k = 0; k < edges.size(); ++k) {
    const std::vector<tlp::Coord>& bends = layout->getEdgeValue(edges[k]);
    EXPECT_EQ(selected->getEdgeValue(edges[k]), k % 3 == 0);
    // The count must be right before the loop below derives the expected distances from it.
    ASSERT_EQ(bends.size(), k % 3 == 0 ? 2u : 0u);
    const auto& ends = graph->ends(edges[k]);
    const tlp::Coord a = layout->getNodeValue(ends.first), b = layout->getNodeValue(ends.second);
    for (std::size_t i = 0; i < bends.size(); ++i) {
      // The cross product is near 0 when the bend lies on the line through both ends; the
      // tolerance takes up float rounding of the stored bend.
      EXPECT_NEAR(cross(a, b, bends[i]), 0.0, 1e-3);
      // Two bends cut the edge into three equal parts, counted from its source: bend 0 lies at 1/3
      // of the length and bend 1 at 2/3.
      EXPECT_NEAR(bends[i].dist(a), a.dist(b) * (i + 1) / 3.0, 1e-3);
    }
  }
}

} // namespace
