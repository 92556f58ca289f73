// The structure checker on pairs of small drawings: it must flag every way in which a node can
// pass through an edge (a crossing gained, lost or turned, edges reordered around a node, a node
// or a component gone to another face, also faces bounded by bendable polylines), and must not
// flag what any legitimate run does (rigid motions and scaling, the inside-out triangle of three
// crossing edges, moves inside faces, bends coming and going, crossable edges, direction ties,
// contacts opening either way).
#include "Drawings.h"
#include "StructureChecker.h"

#include <tulip/BooleanProperty.h>
#include <tulip/Graph.h>
#include <tulip/LayoutProperty.h>

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <functional>
#include <memory>
#include <optional>
#include <ostream>
#include <random>
#include <string>
#include <utility>
#include <vector>

namespace {

using talvex_checker::CheckOptions;
using talvex_checker::compareStructure;
using talvex_checker::StructureReport;
using Bends = std::vector<tlp::Coord>;

// A small drawing given by its node positions and edges, with a second drawing `after` that
// starts equal to the first and is then changed.
struct Sketch {
  std::unique_ptr<tlp::Graph> graph{tlp::newGraph()};
  tlp::LayoutProperty* before = graph->getProperty<tlp::LayoutProperty>("before");
  tlp::LayoutProperty* after = graph->getProperty<tlp::LayoutProperty>("after");
  tlp::BooleanProperty* crossable = graph->getProperty<tlp::BooleanProperty>("crossable");
  tlp::BooleanProperty* bendable = graph->getProperty<tlp::BooleanProperty>("bendable");
  std::vector<tlp::node> nodes;
  std::vector<tlp::edge> edges;

  Sketch(const std::vector<std::pair<float, float>>& positions,
         const std::vector<std::pair<int, int>>& ends) {
    for (const auto& [x, y] : positions) {
      nodes.push_back(graph->addNode());
      before->setNodeValue(nodes.back(), tlp::Coord(x, y, 0));
    }
    for (const auto& [s, t] : ends)
      edges.push_back(graph->addEdge(nodes[s], nodes[t]));
    *after = *before;
  }

  void move(int node, float x, float y) { after->setNodeValue(nodes[node], tlp::Coord(x, y, 0)); }
  // Bends of an edge in both drawings, then in the second one only.
  void bend(int edge, const Bends& bends) {
    before->setEdgeValue(edges[edge], bends);
    after->setEdgeValue(edges[edge], bends);
  }
  void bendAfter(int edge, const Bends& bends) { after->setEdgeValue(edges[edge], bends); }

  StructureReport check(std::size_t describedPerKind = 3) const {
    CheckOptions options;
    options.crossable = crossable;
    options.bendable = bendable;
    options.describedPerKind = describedPerKind;
    return compareStructure(graph.get(), before, after, options);
  }
};

std::string describe(const StructureReport& report) {
  std::string text = report.verdict() + "; " + report.crossingCounts();
  for (const std::string& difference : report.differences)
    text += "\n  " + difference;
  return text;
}

// Two unit squares side by side: nodes 0-5, the left face 0-1-4-3, the right face 1-2-5-4.
Sketch twoSquares() {
  return Sketch({{0, 0}, {10, 0}, {20, 0}, {0, 10}, {10, 10}, {20, 10}},
                {{0, 1}, {1, 2}, {3, 4}, {4, 5}, {0, 3}, {1, 4}, {2, 5}});
}

struct FlaggedCase {
  std::string name;
  std::function<Sketch()> make;
  std::size_t crossingPairs, rotations, windings;
  std::size_t crossingsBefore, crossingsAfter;
};

void PrintTo(const FlaggedCase& c, std::ostream* os) {
  *os << c.name;
}

class Flagged : public ::testing::TestWithParam<FlaggedCase> {};

TEST_P(Flagged, CountsEachDifferenceOnce) {
  const FlaggedCase& c = GetParam();
  const StructureReport report = c.make().check();
  EXPECT_FALSE(report.preserved()) << describe(report);
  EXPECT_EQ(report.changedCrossingPairs, c.crossingPairs) << describe(report);
  EXPECT_EQ(report.changedRotations, c.rotations) << describe(report);
  EXPECT_EQ(report.changedWindings, c.windings) << describe(report);
  EXPECT_EQ(report.crossingsBefore, c.crossingsBefore);
  EXPECT_EQ(report.crossingsAfter, c.crossingsAfter);
  // Up to the default three of each kind are described.
  EXPECT_EQ(report.differences.size(), std::min<std::size_t>(c.crossingPairs, 3) +
                                           std::min<std::size_t>(c.rotations, 3) +
                                           std::min<std::size_t>(c.windings, 3));
  EXPECT_EQ(report.verdict().rfind("structure changed: ", 0), 0u) << report.verdict();
  // The counts do not depend on how many differences are described: with none described the
  // windings are compared through their weighted sums alone, with all through every cycle.
  for (std::size_t described : {0, 100}) {
    const StructureReport other = c.make().check(described);
    EXPECT_EQ(other.changedCrossingPairs, c.crossingPairs) << described;
    EXPECT_EQ(other.changedRotations, c.rotations) << described;
    EXPECT_EQ(other.changedWindings, c.windings) << described;
    EXPECT_EQ(other.differences.size(), std::min(described, c.crossingPairs) +
                                            std::min(described, c.rotations) +
                                            std::min(described, c.windings));
  }
}

Sketch crossingPair() {
  return Sketch({{0, 0}, {10, 10}, {0, 10}, {10, 0}}, {{0, 1}, {2, 3}});
}

INSTANTIATE_TEST_SUITE_P(
    StructureChecker, Flagged,
    ::testing::Values(
        FlaggedCase{"CrossingRemoved",
                    [] {
                      Sketch s = crossingPair();
                      s.move(3, 4, 8); // the end of edge 1 passes through edge 0
                      return s;
                    },
                    1, 0, 0, 1, 0},
        FlaggedCase{"CrossingDirectionFlipped",
                    [] {
                      Sketch s = crossingPair();
                      s.move(2, 10, 0);
                      s.move(3, 0, 10);
                      return s;
                    },
                    1, 0, 0, 1, 1},
        FlaggedCase{"CrossingGainedByABend",
                    [] {
                      // Edge 1 runs above edge 0; its bend dips through it and back: two
                      // crossings of opposite directions, which a plain sum would not see.
                      Sketch s({{0, 0}, {10, 0}, {0, 5}, {10, 5}}, {{0, 1}, {2, 3}});
                      s.bend(1, {{5, 4, 0}});
                      s.bendAfter(1, {{5, -4, 0}});
                      return s;
                    },
                    1, 0, 0, 0, 2},
        FlaggedCase{"EdgesSwappedAroundANode",
                    [] {
                      Sketch s({{0, 0}, {10, 0}, {-5, 8}, {-5, -8}}, {{0, 1}, {0, 2}, {0, 3}});
                      s.move(2, -5, -8);
                      s.move(3, -5, 8);
                      return s;
                    },
                    0, 1, 0, 0, 0},
        FlaggedCase{"ComponentMovedToTheNextFace",
                    [] {
                      Sketch s = twoSquares();
                      const tlp::node a = s.graph->addNode(), b = s.graph->addNode();
                      s.graph->addEdge(a, b);
                      s.before->setNodeValue(a, {3, 5, 0});
                      s.before->setNodeValue(b, {7, 5, 0});
                      s.after->setNodeValue(a, {13, 5, 0});
                      s.after->setNodeValue(b, {17, 5, 0});
                      return s;
                    },
                    0, 0, 2, 0, 0},
        FlaggedCase{"IsolatedNodeMovedOutOfACycle",
                    [] {
                      Sketch s({{0, 0}, {10, 0}, {5, 10}, {5, 3}}, {{0, 1}, {1, 2}, {2, 0}});
                      s.move(3, 5, -3);
                      return s;
                    },
                    0, 0, 1, 0, 0},
        FlaggedCase{
            "CycleMovedOutOfTheFaceThatHeldIt",
            [] {
              // Four nodes of a small square inside a large one move out together: each
              // leaves the large cycle; their own cycle goes along unchanged.
              Sketch s({{0, 0}, {30, 0}, {30, 30}, {0, 30}, {10, 10}, {20, 10}, {20, 20}, {10, 20}},
                       {{0, 1}, {1, 2}, {2, 3}, {3, 0}, {4, 5}, {5, 6}, {6, 7}, {7, 4}});
              for (int i = 4; i < 8; ++i) {
                const tlp::Coord c = s.before->getNodeValue(s.nodes[i]);
                s.move(i, c.x() + 40, c.y());
              }
              return s;
            },
            0, 0, 4, 0, 0},
        FlaggedCase{"NodeInsideABendablePolylineMovedOut",
                    [] {
                      // Edge 0 is a bendable U below the straight edge 1; node 2 sits in the
                      // pocket and leaves it while the U is re-cut with another bend.
                      Sketch s({{0, 0}, {10, 0}, {5, -5}}, {{0, 1}, {1, 0}});
                      s.bendable->setEdgeValue(s.edges[0], true);
                      s.bend(0, {{0, -10, 0}, {10, -10, 0}});
                      s.bendAfter(0, {{0, -10, 0}, {5, -12, 0}, {10, -10, 0}});
                      s.move(2, 5, 5);
                      return s;
                    },
                    0, 0, 1, 0, 0},
        FlaggedCase{"ContactAccountsForOneCrossingOnly",
                    [] {
                      // Edge 1 starts on edge 0 (a contact) and comes to cross it twice.
                      Sketch s({{0, 0}, {20, 0}, {10, 0}, {20, 10}}, {{0, 1}, {2, 3}});
                      s.bend(1, {{15, 5, 0}});
                      s.move(2, 10, 5);
                      s.move(3, 20, 5);
                      s.bendAfter(1, {{15, -5, 0}});
                      return s;
                    },
                    1, 0, 0, 0, 2},
        FlaggedCase{
            "NodeInContactLeavesAnotherCycle",
            [] {
              // Node 2 lies on a side of triangle 0-1-3 (a contact, either side will do)
              // and leaves the square around everything.
              Sketch s(
                  {{0, 0}, {20, 0}, {10, 0}, {10, 20}, {-10, -10}, {30, -10}, {30, 30}, {-10, 30}},
                  {{0, 1}, {1, 3}, {3, 0}, {4, 5}, {5, 6}, {6, 7}, {7, 4}});
              s.move(2, 40, 0);
              return s;
            },
            0, 0, 1, 0, 0},
        // Two edges leave node 0 at 2^30 towards nodes 1e-10 apart near the origin: their
        // directions differ by less than a double's step of a difference of coordinates, yet
        // swapping their far ends reorders them around node 0.
        FlaggedCase{
            "EdgesAlmostOnOneAnotherSwapped",
            [] {
              const float far = 1 << 30;
              Sketch s({{far, 0}, {1e-10f, 1}, {2e-10f, 1}, {far, 10}}, {{0, 1}, {0, 2}, {0, 3}});
              s.move(1, 2e-10f, 1);
              s.move(2, 1e-10f, 1);
              return s;
            },
            0, 1, 0, 0, 0},
        FlaggedCase{"NodeInsideABentLoopMovedOut",
                    [] {
                      Sketch s({{0, 0}, {5, 5}}, {{0, 0}});
                      s.bendable->setEdgeValue(s.edges[0], true);
                      s.bend(0, {{10, 0, 0}, {10, 10, 0}, {0, 10, 0}});
                      s.move(1, 15, 5);
                      return s;
                    },
                    0, 0, 1, 0, 0}),
    [](const auto& info) { return info.param.name; });

// Every basis cycle of a wheel rooted at its hub passes through the hub, so a hub that leaves the
// face of the rim is seen through the cycles through it, measured on their left side at the hub.
TEST(StructureChecker, FlagsANodeThatLeavesTheFaceOfCyclesThroughIt) {
  // Hub 0 inside the square 1-2-4-3, joined to three of its corners; outside beyond corner 2,
  // the spokes still cross nothing.
  Sketch s({{5, 5}, {10, 0}, {0, 0}, {0, 10}, {10, 10}},
           {{0, 1}, {0, 2}, {0, 3}, {2, 1}, {1, 4}, {4, 3}, {3, 2}});
  s.move(0, -3, -3);
  const StructureReport report = s.check();
  EXPECT_EQ(report.crossingsAfter, 0u);
  EXPECT_GE(report.changedWindings, 1u) << describe(report);
  ASSERT_FALSE(report.differences.empty());
  bool hubDescribed = false;
  for (const std::string& difference : report.differences)
    hubDescribed |= difference.rfind("node 0: the cycle closed by edge", 0) == 0;
  EXPECT_TRUE(hubDescribed) << describe(report);
}

TEST(StructureChecker, DescribesTheNodeAndTheCycleItLeft) {
  Sketch s({{0, 0}, {10, 0}, {5, 10}, {5, 3}}, {{0, 1}, {1, 2}, {2, 0}});
  s.move(3, 5, -3);
  CheckOptions options;
  const StructureReport report = compareStructure(s.graph.get(), s.before, s.after, options);
  ASSERT_EQ(report.differences.size(), 1u);
  // The forest grows from node 0 along edges 0 (0-1) and 2 (2-0); edge 1 (1-2) closes the
  // triangle, travelled 1 -> 2 -> 0, counter-clockwise: once around node 3 before, not after.
  EXPECT_EQ(report.differences[0],
            "node 3: the cycle closed by edge 1 (1-2) through 3 nodes (1, 2, 0) winds 1 -> 0 "
            "times around it");
  EXPECT_EQ(report.verdict(), "structure changed: 1 node lies on another side of a cycle");
  EXPECT_EQ(report.crossingCounts(), "crossings: 0 before, 0 after");
}

TEST(StructureChecker, DescribesAtMostTheRequestedNumberPerKindButCountsAll) {
  // Twenty isolated nodes inside a triangle all move out of it.
  Sketch s({{0, 0}, {100, 0}, {50, 100}}, {{0, 1}, {1, 2}, {2, 0}});
  for (int i = 0; i < 20; ++i) {
    const tlp::node n = s.graph->addNode();
    s.before->setNodeValue(n, {40.0f + i, 20, 0});
    s.after->setNodeValue(n, {40.0f + i, -20, 0});
  }
  CheckOptions options;
  options.describedPerKind = 2;
  const StructureReport report = compareStructure(s.graph.get(), s.before, s.after, options);
  EXPECT_EQ(report.changedWindings, 20u);
  EXPECT_EQ(report.differences.size(), 2u);
}

// The elements a caller must hold to undo each kind of change are named, beyond the described
// differences too: the twenty nodes that left the triangle, the node over which an edge swept
// with that edge, the two edges whose crossing came up, and the node whose edges swapped with
// the edges at it.
TEST(StructureChecker, NamesEveryElementInvolvedInAChange) {
  Sketch left({{0, 0}, {100, 0}, {50, 100}}, {{0, 1}, {1, 2}, {2, 0}});
  std::vector<tlp::node> leaving;
  for (int i = 0; i < 20; ++i) {
    leaving.push_back(left.graph->addNode());
    left.before->setNodeValue(leaving.back(), {40.0f + i, 20, 0});
    left.after->setNodeValue(leaving.back(), {40.0f + i, -20, 0});
  }
  const StructureReport windings = left.check(0);
  EXPECT_EQ(windings.involvedNodes, leaving);

  // Node 3 stays where it is while corner 2 swings below it: edge 1-2 sweeps over it.
  Sketch swept({{0, 0}, {10, 0}, {5, 10}, {5, 3}}, {{0, 1}, {1, 2}, {2, 0}});
  swept.move(2, 5, -10);
  const StructureReport sweep = swept.check(0);
  // The triangle turned over, so its corners changed sides of it too.
  EXPECT_NE(std::find(sweep.involvedNodes.begin(), sweep.involvedNodes.end(), swept.nodes[3]),
            sweep.involvedNodes.end());
  EXPECT_NE(std::find(sweep.involvedEdges.begin(), sweep.involvedEdges.end(), swept.edges[1]),
            sweep.involvedEdges.end());

  // Edge 0-1 and edge 2-3, side by side; node 3 swings across edge 0-1.
  Sketch crossing({{0, 0}, {10, 0}, {5, 2}, {5, 8}}, {{0, 1}, {2, 3}});
  crossing.move(3, 5, -8);
  const StructureReport crossings = crossing.check(0);
  EXPECT_EQ(crossings.involvedEdges, crossing.edges);
  EXPECT_TRUE(crossings.involvedNodes.empty()) << describe(crossings);

  // Node 0 with three edges; the edge to node 1 swings past the edge to node 2.
  Sketch star({{0, 0}, {10, 0}, {0, 10}, {-10, -10}}, {{0, 1}, {0, 2}, {0, 3}});
  star.move(1, -5, 10);
  const StructureReport rotations = star.check(0);
  EXPECT_EQ(rotations.changedRotations, 1u) << describe(rotations);
  EXPECT_EQ(rotations.involvedNodes, std::vector<tlp::node>{star.nodes[0]});
  EXPECT_EQ(rotations.involvedEdges, star.edges);
}

// ---- What must not be flagged ----------------------------------------------------------------

struct KeptCase {
  std::string name;
  std::function<Sketch()> make;
  std::size_t crossingsBefore, crossingsAfter;
};

void PrintTo(const KeptCase& c, std::ostream* os) {
  *os << c.name;
}

class Kept : public ::testing::TestWithParam<KeptCase> {};

TEST_P(Kept, IsNotFlagged) {
  const KeptCase& c = GetParam();
  const StructureReport report = c.make().check();
  EXPECT_TRUE(report.preserved()) << describe(report);
  EXPECT_EQ(report.verdict(), "structure preserved");
  EXPECT_TRUE(report.differences.empty());
  EXPECT_EQ(report.crossingsBefore, c.crossingsBefore);
  EXPECT_EQ(report.crossingsAfter, c.crossingsAfter);
}

INSTANTIATE_TEST_SUITE_P(
    StructureChecker, Kept,
    ::testing::Values(
        KeptCase{"InsideOutTriangleOfThreeCrossingEdges",
                 [] {
                   // Edges along y = 0, x = 0 and x + y = 1 bound the small triangle (0,0),
                   // (1,0), (0,1); the third edge slides to x + y = -1 and the triangle turns
                   // inside out: the crossings change their order along every edge, not their
                   // directions, and no end passes through an edge.
                   Sketch s({{-10, 0}, {10, 0}, {0, -10}, {0, 10}, {-9, 10}, {10, -9}},
                            {{0, 1}, {2, 3}, {4, 5}});
                   s.move(4, -10, 9);
                   s.move(5, 9, -10);
                   return s;
                 },
                 3, 3},
        KeptCase{"NodesMovedInsideTheirFaces",
                 [] {
                   Sketch s = twoSquares();
                   const tlp::node a = s.graph->addNode(), b = s.graph->addNode();
                   s.graph->addEdge(a, b);
                   s.before->setNodeValue(a, {3, 5, 0});
                   s.before->setNodeValue(b, {7, 5, 0});
                   s.after->setNodeValue(a, {6, 8, 0});
                   s.after->setNodeValue(b, {4, 2, 0});
                   s.move(4, 11, 13); // a corner shared by both faces
                   s.move(2, 25, -4);
                   return s;
                 },
                 0, 0},
        KeptCase{"BendRemovedOverTwoOppositeCrossings",
                 [] {
                   // Bendable edge 0 dips below edge 1 and comes back; removing its bend sweeps
                   // it over that piece of edge 1 without any node passing through an edge.
                   Sketch s({{0, 5}, {10, 5}, {0, 0}, {10, 0}}, {{0, 1}, {2, 3}});
                   s.bendable->setEdgeValue(s.edges[0], true);
                   s.bend(0, {{5, -4, 0}});
                   s.bendAfter(0, {});
                   return s;
                 },
                 2, 0},
        KeptCase{"BendsOfABendablePocketRecut",
                 [] {
                   Sketch s({{0, 0}, {10, 0}, {5, -5}}, {{0, 1}, {1, 0}});
                   s.bendable->setEdgeValue(s.edges[0], true);
                   s.bend(0, {{0, -10, 0}, {10, -10, 0}});
                   s.bendAfter(0, {{0, -10, 0}, {5, -12, 0}, {10, -10, 0}, {10, -5, 0}});
                   s.move(2, 3, -4);
                   return s;
                 },
                 0, 0},
        KeptCase{"NodeThroughACrossableEdge",
                 [] {
                   // The square's side 3-0 is crossable: the node inside leaves through it and
                   // a crossable edge turns over the others.
                   Sketch s({{0, 0}, {10, 0}, {10, 10}, {0, 10}, {5, 5}, {-5, -5}, {15, 15}},
                            {{0, 1}, {1, 2}, {2, 3}, {3, 0}, {5, 6}});
                   s.crossable->setEdgeValue(s.edges[3], true);
                   s.crossable->setEdgeValue(s.edges[4], true);
                   s.move(4, -5, 5);
                   s.move(5, 15, -5);
                   s.move(6, -5, 15);
                   return s;
                 },
                 0, 0},
        KeptCase{"DirectionsTiedInOneDrawing",
                 [] {
                   // Edges 0-1 and 0-2 leave node 0 in the same direction before and apart
                   // after: either order fits the tie.
                   Sketch s({{0, 0}, {5, 0}, {10, 0}, {-5, 5}, {-5, -5}},
                            {{0, 1}, {0, 2}, {0, 3}, {0, 4}});
                   s.move(1, 5, 1);
                   s.move(2, 10, -1);
                   return s;
                 },
                 0, 0},
        KeptCase{"DirectionsTiedInTheOtherDrawing",
                 [] {
                   Sketch s({{0, 0}, {5, 1}, {10, -1}, {-5, 5}, {-5, -5}},
                            {{0, 1}, {0, 2}, {0, 3}, {0, 4}});
                   s.move(1, 5, 0);
                   s.move(2, 10, 0);
                   return s;
                 },
                 0, 0},
        KeptCase{"NodeOnAnEdgeOpensAcrossIt",
                 [] {
                   // Node 2 lies on the base of triangle 0-1-5, its edges going up and down: it
                   // may come out on either side, here inside, where its lower edge crosses the
                   // base (before, that edge touches the base from the right: a crossing).
                   Sketch s({{0, 0}, {20, 0}, {10, 0}, {10, 10}, {10, -10}, {10, 20}},
                            {{0, 1}, {1, 5}, {5, 0}, {2, 3}, {2, 4}});
                   s.move(2, 10, 3);
                   return s;
                 },
                 1, 1},
        KeptCase{"CollinearOverlapOpensIntoACrossing",
                 [] {
                   Sketch s({{0, 0}, {20, 0}, {10, 0}, {30, 0}}, {{0, 1}, {2, 3}});
                   s.move(2, 10, 2);
                   s.move(3, 26, -2);
                   return s;
                 },
                 0, 1},
        KeptCase{"EdgeEndingOnTheLeftOfAnotherOpensAcrossIt",
                 [] {
                   Sketch s({{0, 0}, {20, 0}, {10, 0}, {10, 10}}, {{0, 1}, {2, 3}});
                   s.move(2, 10, -2);
                   return s;
                 },
                 0, 1},
        KeptCase{"EdgeEndingOnTheRightOfAnotherOpensAway",
                 [] {
                   // A piece touching another counts as lying on its left, so this contact
                   // counts as a crossing before.
                   Sketch s({{0, 0}, {20, 0}, {10, 0}, {10, -10}}, {{0, 1}, {2, 3}});
                   s.move(2, 10, -2);
                   return s;
                 },
                 1, 0},
        KeptCase{"ParallelEdgesTiedInBoth",
                 [] {
                   Sketch s({{0, 0}, {10, 0}, {-5, 5}, {-5, -5}},
                            {{0, 1}, {0, 1}, {1, 0}, {0, 2}, {0, 3}});
                   s.move(1, 8, 6);
                   return s;
                 },
                 0, 0},
        KeptCase{"FlatCycleAndANodeFarAbove",
                 [] {
                   // The cycle's pieces are a millionth high, so the far node lies more of
                   // their heights away than an unsigned counts.
                   Sketch s({{0, 0}, {10, 0}, {5, 1e-6f}, {0, 1e7f}}, {{0, 1}, {1, 2}, {2, 0}});
                   s.move(3, 2, 1e7f);
                   return s;
                 },
                 0, 0}),
    [](const auto& info) { return info.param.name; });

// A drawing with bends and crossings, moved as a whole: every rotation angle turns the edges at
// the nodes past the direction of the ray that counts windings, so cycles through a node are
// measured with the correction of their left side.
TEST(StructureChecker, RigidMotionsAndScalingsAreNotFlagged) {
  std::unique_ptr<tlp::Graph> graph(talvex_drawings::randomTriangulation(40, 7));
  talvex_drawings::addBends(graph.get(), 5, 2);
  auto* before = graph->getProperty<tlp::LayoutProperty>("viewLayout");
  // Crossing chords between nodes of the first and last rows, and an isolated node.
  const std::vector<tlp::node>& nodes = graph->nodes();
  graph->addEdge(nodes[0], nodes[38]);
  graph->addEdge(nodes[5], nodes[33]);
  graph->addEdge(nodes[2], nodes[36]);
  const tlp::node isolated = graph->addNode();
  before->setNodeValue(isolated, {17, 17, 0});
  const StructureReport unchanged = compareStructure(graph.get(), before, before);
  ASSERT_TRUE(unchanged.preserved()) << describe(unchanged);
  ASSERT_GT(unchanged.crossingsBefore, 10u);

  struct Motion {
    double degrees, scale, dx, dy;
  };
  for (const Motion& motion :
       {Motion{0, 1, 35, -12}, Motion{30, 1, 0, 0}, Motion{90, 1, 3, 3}, Motion{180, 0.5, 0, 0},
        Motion{250, 3, -100, 40}, Motion{333, 0.01, 0, 0}}) {
    tlp::LayoutProperty after(graph.get());
    after = *before;
    const double angle = motion.degrees * M_PI / 180;
    auto transform = [&](const tlp::Coord& c) {
      return tlp::Coord(
          static_cast<float>(motion.scale * (std::cos(angle) * c.x() - std::sin(angle) * c.y()) +
                             motion.dx),
          static_cast<float>(motion.scale * (std::sin(angle) * c.x() + std::cos(angle) * c.y()) +
                             motion.dy),
          0);
    };
    for (tlp::node n : graph->nodes())
      after.setNodeValue(n, transform(before->getNodeValue(n)));
    for (tlp::edge e : graph->edges()) {
      Bends bends = before->getEdgeValue(e);
      for (tlp::Coord& bend : bends)
        bend = transform(bend);
      after.setEdgeValue(e, bends);
    }
    const StructureReport report = compareStructure(graph.get(), before, &after);
    EXPECT_TRUE(report.preserved()) << motion.degrees << " degrees: " << describe(report);
    EXPECT_EQ(report.crossingsAfter, unchanged.crossingsBefore);
    // Nothing described: the windings are compared through their weighted sums alone.
    CheckOptions sumsOnly;
    sumsOnly.describedPerKind = 0;
    EXPECT_TRUE(compareStructure(graph.get(), before, &after, sumsOnly).preserved())
        << motion.degrees << " degrees";
  }
}

// A mirror image reverses every crossing direction and every cyclic order.
TEST(StructureChecker, FlagsAMirrorImage) {
  std::unique_ptr<tlp::Graph> graph(talvex_drawings::randomTriangulation(16, 3));
  auto* before = graph->getProperty<tlp::LayoutProperty>("viewLayout");
  tlp::LayoutProperty after(graph.get());
  for (tlp::node n : graph->nodes()) {
    const tlp::Coord c = before->getNodeValue(n);
    after.setNodeValue(n, {-c.x(), c.y(), 0});
  }
  const StructureReport report = compareStructure(graph.get(), before, &after);
  // Every node of a triangulation has at least two edges; those with three or more change order.
  std::size_t nodesOfDegreeThree = 0;
  for (tlp::node n : graph->nodes())
    nodesOfDegreeThree += graph->deg(n) >= 3;
  EXPECT_EQ(report.changedRotations, nodesOfDegreeThree);
}

// Nodes put at every point of a lattice around a star-shaped polygon (many at the heights of its
// corners and of its horizontal sides, left of them, right of them and inside their boxes) are
// flagged exactly when the polygon winds around them, as the angle it turns around each point
// tells; points on the polygon are left out. All start far left of it, where it winds around none.
TEST(StructureChecker, FlagsExactlyTheNodesThatACycleNowWindsAround) {
  std::mt19937 rng(5);
  std::uniform_int_distribution<int> radius(3, 12);
  std::vector<std::pair<float, float>> corners;
  const int directions = 64;
  for (int k = 0; k < directions; ++k) {
    const double angle = 2 * M_PI * k / directions;
    const int r = radius(rng);
    const std::pair<float, float> corner(std::round(r * std::cos(angle)),
                                         std::round(r * std::sin(angle)));
    if (corners.empty() || (corner != corners.back() && corner != corners.front()))
      corners.push_back(corner);
  }
  const int count = static_cast<int>(corners.size());
  std::vector<std::pair<int, int>> sides;
  for (int k = 0; k < count; ++k)
    sides.emplace_back(k, (k + 1) % count);
  auto windingAround = [&](double x, double y) -> std::optional<int> {
    double turned = 0;
    for (int k = 0; k < count; ++k) {
      const double ax = corners[k].first - x, ay = corners[k].second - y;
      const double bx = corners[(k + 1) % count].first - x,
                   by = corners[(k + 1) % count].second - y;
      const double cross = ax * by - ay * bx, dot = ax * bx + ay * by;
      if (cross == 0 && dot <= 0)
        return std::nullopt; // on the side
      turned += std::atan2(cross, dot);
    }
    return static_cast<int>(std::lround(turned / (2 * M_PI)));
  };
  std::vector<std::pair<float, float>> positions = corners;
  std::vector<std::pair<float, float>> probes;
  for (float y = -13; y <= 13; y += 1)
    for (float x = -13; x <= 13; x += 0.5f)
      if (windingAround(x, y))
        probes.emplace_back(x, y);
  for (const auto& probe : probes)
    positions.emplace_back(-40.0f, probe.second);
  Sketch sketch(positions, sides);
  std::vector<tlp::node> wound;
  for (std::size_t i = 0; i < probes.size(); ++i) {
    const int node = count + static_cast<int>(i);
    sketch.move(node, probes[i].first, probes[i].second);
    if (*windingAround(probes[i].first, probes[i].second) != 0)
      wound.push_back(sketch.nodes[node]);
  }
  ASSERT_GT(wound.size(), 100u);
  ASSERT_LT(wound.size(), probes.size() - 100);
  const StructureReport report = sketch.check();
  EXPECT_EQ(report.changedWindings, wound.size()) << describe(report);
  EXPECT_EQ(report.involvedNodes, wound);
  EXPECT_EQ(report.changedCrossingPairs, 0u);
  EXPECT_EQ(report.changedRotations, 0u);
}

// The crossing count of the grid search equals that of a plain search over all pairs of pieces
// on a drawing of random segments and polylines.
TEST(StructureChecker, CountsEveryCrossingOnce) {
  std::unique_ptr<tlp::Graph> graph(tlp::newGraph());
  auto* layout = graph->getProperty<tlp::LayoutProperty>("viewLayout");
  std::mt19937 rng(11);
  std::uniform_real_distribution<float> coordinate(0, 100), offset(-15, 15);
  std::vector<std::vector<tlp::Coord>> polylines;
  for (int i = 0; i < 150; ++i) {
    const tlp::node a = graph->addNode(), b = graph->addNode();
    const tlp::Coord start(coordinate(rng), coordinate(rng), 0);
    std::vector<tlp::Coord> points{start};
    for (int k = 0; k < i % 3 + 1; ++k)
      points.push_back(points.back() + tlp::Coord(offset(rng), offset(rng), 0));
    layout->setNodeValue(a, points.front());
    layout->setNodeValue(b, points.back());
    const tlp::edge e = graph->addEdge(a, b);
    layout->setEdgeValue(e, Bends(points.begin() + 1, points.end() - 1));
    polylines.push_back(points);
  }
  auto side = [](const tlp::Coord& a, const tlp::Coord& b, const tlp::Coord& c) {
    return (double(b.x()) - a.x()) * (double(c.y()) - a.y()) -
               (double(b.y()) - a.y()) * (double(c.x()) - a.x()) >
           0;
  };
  std::size_t expected = 0;
  for (std::size_t i = 0; i < polylines.size(); ++i)
    for (std::size_t j = i + 1; j < polylines.size(); ++j)
      for (std::size_t p = 0; p + 1 < polylines[i].size(); ++p)
        for (std::size_t q = 0; q + 1 < polylines[j].size(); ++q) {
          const tlp::Coord &a = polylines[i][p], &b = polylines[i][p + 1];
          const tlp::Coord &c = polylines[j][q], &d = polylines[j][q + 1];
          expected += side(a, b, c) != side(a, b, d) && side(c, d, a) != side(c, d, b);
        }
  const StructureReport report = compareStructure(graph.get(), layout, layout);
  ASSERT_GT(expected, 100u);
  EXPECT_EQ(report.crossingsBefore, expected);
  EXPECT_EQ(report.crossingsAfter, expected);
  EXPECT_TRUE(report.preserved());
}

// Every count, description and involved element of two reports.
void expectSameReport(const StructureReport& a, const StructureReport& b, const std::string& what) {
  EXPECT_EQ(a.crossingsBefore, b.crossingsBefore) << what;
  EXPECT_EQ(a.crossingsAfter, b.crossingsAfter) << what;
  EXPECT_EQ(a.changedCrossingPairs, b.changedCrossingPairs) << what;
  EXPECT_EQ(a.changedPairs, b.changedPairs) << what;
  EXPECT_EQ(a.changedRotations, b.changedRotations) << what;
  EXPECT_EQ(a.changedWindings, b.changedWindings) << what;
  EXPECT_EQ(a.differences, b.differences) << what;
  EXPECT_EQ(a.involvedNodes, b.involvedNodes) << what;
  EXPECT_EQ(a.involvedEdges, b.involvedEdges) << what;
}

// A triangulation and a second drawing of it with changes of every kind spread over many nodes:
// nodes thrown across edges and nodes put onto other nodes, in contact with their edges.
struct ScatteredChanges {
  std::unique_ptr<tlp::Graph> graph{talvex_drawings::randomTriangulation(3000, 5)};
  tlp::LayoutProperty* before = graph->getProperty<tlp::LayoutProperty>("viewLayout");
  tlp::LayoutProperty* after = graph->getProperty<tlp::LayoutProperty>("after");

  ScatteredChanges() {
    *after = *before;
    std::mt19937 rng(3);
    std::uniform_real_distribution<float> offset(-15, 15);
    const std::vector<tlp::node>& nodes = graph->nodes();
    for (std::size_t i = 0; i < nodes.size(); i += 7)
      after->setNodeValue(nodes[i],
                          before->getNodeValue(nodes[i]) + tlp::Coord(offset(rng), offset(rng), 0));
    for (std::size_t i = 3; i < nodes.size(); i += 89)
      after->setNodeValue(nodes[(i * 13) % nodes.size()], after->getNodeValue(nodes[i]));
  }

  static CheckOptions options(unsigned int threads) {
    CheckOptions options;
    options.describedPerKind = 5;
    options.threads = threads;
    return options;
  }
};

TEST(StructureChecker, GivesTheSameReportOnAnyNumberOfThreads) {
  const ScatteredChanges drawings;
  const StructureReport one = compareStructure(drawings.graph.get(), drawings.before,
                                               drawings.after, ScatteredChanges::options(1));
  ASSERT_GT(one.changedWindings, 10u) << describe(one);
  ASSERT_GT(one.changedCrossingPairs, 10u) << describe(one);
  ASSERT_GT(one.changedRotations, 10u) << describe(one);
  for (unsigned int threads : {2u, 7u})
    expectSameReport(compareStructure(drawings.graph.get(), drawings.before, drawings.after,
                                      ScatteredChanges::options(threads)),
                     one, std::to_string(threads) + " threads");
}

// A baseline prepared once answers every later comparison as a comparison from scratch does.
TEST(StructureChecker, ABaselineComparesLikeACheckFromScratchEveryTime) {
  const ScatteredChanges drawings;
  const talvex_checker::StructureBaseline baseline(drawings.graph.get(), drawings.before,
                                                   ScatteredChanges::options(0));
  for (const tlp::LayoutProperty* after : {drawings.after, drawings.before, drawings.after}) {
    const StructureReport fromScratch = compareStructure(drawings.graph.get(), drawings.before,
                                                         after, ScatteredChanges::options(0));
    expectSameReport(baseline.compare(after), fromScratch,
                     after == drawings.before ? "unchanged" : "changed");
  }
  EXPECT_TRUE(baseline.compare(drawings.before).preserved());
  EXPECT_FALSE(baseline.compare(drawings.after).preserved());
}

} // namespace
