// The trajectory oracle sees a node pass through an edge between two snapshots, whether the node
// moves or the edge sweeps over it, and only then: not a node that goes round an end, touches and
// returns, or leaves a contact it started in; it follows a touch into a later step, sees pieces
// between bends, leaves crossable edges alone and takes bends into account once they are current;
// it follows bends by their identities through the re-cuts that a run reports, and checks what a
// re-cut does by its own rules.
#include "BoxGrid.h"
#include "Host.h"
#include "Trajectory.h"

#include <tulip/BooleanProperty.h>
#include <tulip/Graph.h>
#include <tulip/LayoutProperty.h>

#include <gtest/gtest.h>

#include <map>
#include <memory>
#include <random>
#include <string>
#include <vector>

namespace {

using talvex_test::TrajectoryOptions;
using talvex_test::TrajectoryOracle;

// A graph with a horizontal edge from a = (0, 0) to b = (10, 0) and a free node n, drawn in a
// layout that the steps change.
class TrajectoryTest : public ::testing::Test {
protected:
  void SetUp() override {
    talvex_test::loadHost();
    graph.reset(tlp::newGraph());
    a = graph->addNode();
    b = graph->addNode();
    n = graph->addNode();
    ab = graph->addEdge(a, b);
    layout = graph->getProperty<tlp::LayoutProperty>("viewLayout");
    place(0, 0, 10, 0, 5, 1);
  }

  void place(float ax, float ay, float bx, float by, float nx, float ny) {
    layout->setNodeValue(a, tlp::Coord(ax, ay, 0));
    layout->setNodeValue(b, tlp::Coord(bx, by, 0));
    layout->setNodeValue(n, tlp::Coord(nx, ny, 0));
  }
  void moveNode(float nx, float ny) { layout->setNodeValue(n, tlp::Coord(nx, ny, 0)); }

  std::unique_ptr<tlp::Graph> graph;
  tlp::node a, b, n;
  tlp::edge ab;
  tlp::LayoutProperty* layout = nullptr;
};

TEST_F(TrajectoryTest, NodeMovingThroughAnEdgeIsOneEvent) {
  TrajectoryOracle oracle(graph.get(), layout);
  moveNode(5, -1);
  EXPECT_EQ(oracle.advance(layout, 7), 1u);
  ASSERT_EQ(oracle.events().size(), 1u);
  const talvex_test::SweepEvent& event = oracle.events().front();
  EXPECT_EQ(event.node, n);
  EXPECT_EQ(event.edge, ab);
  EXPECT_EQ(event.step, 7);
  EXPECT_EQ(event.snapshot, 1u);
  EXPECT_NEAR(event.time, 0.5, 1e-9);
  EXPECT_NEAR(event.along, 0.5, 1e-9);
  EXPECT_EQ(event.pointShare, 1.0);
  EXPECT_EQ(oracle.passagesMovingAcross(), 1u);
  // Back through again in the next step: a second event.
  moveNode(5, 1);
  EXPECT_EQ(oracle.advance(layout, 8), 1u);
  EXPECT_EQ(oracle.eventCount(), 2u);
}

TEST_F(TrajectoryTest, EdgeSweepingOverAStillNodeIsAnEvent) {
  place(0, 0, 10, 0, 5, 0.5f);
  TrajectoryOracle oracle(graph.get(), layout);
  place(0, 1, 10, 1, 5, 0.5f);
  EXPECT_EQ(oracle.advance(layout, 1), 1u);
  EXPECT_EQ(oracle.events().front().pointShare, 0.0);
  EXPECT_EQ(oracle.passagesSweptByEdge(), 1u);
  // Only one end swings over the node: the line meets it on the segment.
  place(0, 1, 10, 0, 5, 0.75f);
  TrajectoryOracle swing(graph.get(), layout);
  place(0, 1, 10, 1.5f, 5, 0.75f);
  EXPECT_EQ(swing.advance(layout, 1), 1u);
  EXPECT_NEAR(swing.events().front().along, 0.5, 1e-6);
}

TEST_F(TrajectoryTest, GoingRoundAnEndOrAlongsideIsNoEvent) {
  struct Case {
    float fromX, fromY, toX, toY;
  };
  for (const Case& c :
       {Case{12, 1, 12, -1}, Case{-0.5f, 1, -0.5f, -3}, Case{2, 1, 8, 1}, Case{5, 3, 5, 0.001f}}) {
    moveNode(c.fromX, c.fromY);
    TrajectoryOracle oracle(graph.get(), layout);
    moveNode(c.toX, c.toY);
    EXPECT_EQ(oracle.advance(layout, 1), 0u)
        << c.fromX << "," << c.fromY << " -> " << c.toX << "," << c.toY;
  }
}

TEST_F(TrajectoryTest, TouchingAndReturningIsNoEventButGoingOnThroughIs) {
  TrajectoryOracle oracle(graph.get(), layout);
  moveNode(5, 0);
  EXPECT_EQ(oracle.advance(layout, 1), 0u);
  moveNode(5, 1);
  EXPECT_EQ(oracle.advance(layout, 2), 0u);
  moveNode(4, 0);
  EXPECT_EQ(oracle.advance(layout, 3), 0u);
  moveNode(6, 0); // sliding along the edge
  EXPECT_EQ(oracle.advance(layout, 4), 0u);
  moveNode(6, -2);
  EXPECT_EQ(oracle.advance(layout, 5), 1u);
  EXPECT_EQ(oracle.events().front().step, 5);
}

TEST_F(TrajectoryTest, AContactOfTheStartMayOpenToEitherSide) {
  for (float side : {-1.0f, 1.0f}) {
    moveNode(5, 0);
    TrajectoryOracle oracle(graph.get(), layout);
    moveNode(5, side);
    EXPECT_EQ(oracle.advance(layout, 1), 0u);
    moveNode(5, -side);
    EXPECT_EQ(oracle.advance(layout, 2), 1u);
  }
}

TEST_F(TrajectoryTest, PassingAndReturningWithinOneStepIsSeen) {
  // The edge swings over the node and back while both move: the final positions show nothing.
  place(-3, 0, 1, 3, 0, 0.2f);
  TrajectoryOracle oracle(graph.get(), layout);
  place(3, 0, 1, -3, 0, 0.2f);
  EXPECT_EQ(oracle.advance(layout, 1), 1u);
  EXPECT_LT(oracle.events().front().time, 0.5);
}

TEST_F(TrajectoryTest, FarFromTheOriginOnTheFloatGrid) {
  // At 1e6 floats step by 0.0625: a node ending exactly on the edge is a contact, going on is a
  // passage.
  place(1e6f, 1e6f, 1e6f + 10, 1e6f, 1e6f + 5, 1e6f + 0.0625f);
  TrajectoryOracle oracle(graph.get(), layout);
  moveNode(1e6f + 5, 1e6f);
  EXPECT_EQ(oracle.advance(layout, 1), 0u);
  moveNode(1e6f + 5, 1e6f - 0.0625f);
  EXPECT_EQ(oracle.advance(layout, 2), 1u);
}

TEST_F(TrajectoryTest, PiecesBetweenBendsAndTheNodesOwnEdges) {
  // The edge a -> b bends up over n's path: n passes its middle piece, not its ends.
  layout->setEdgeValue(ab, {tlp::Coord(2, 4, 0), tlp::Coord(8, 4, 0)});
  const tlp::edge own = graph->addEdge(n, a);
  layout->setEdgeValue(own, {tlp::Coord(5, 10, 0), tlp::Coord(6, 10, 0)});
  moveNode(5, 3);
  TrajectoryOptions options;
  options.bendsLive = true;
  TrajectoryOracle oracle(graph.get(), layout, options);
  moveNode(5, 5);
  EXPECT_EQ(oracle.advance(layout, 1), 1u);
  EXPECT_EQ(oracle.events().front().edge, ab);
  // Its own edge's middle piece is an obstacle too; its end pieces move with it.
  moveNode(5.5f, 11);
  EXPECT_EQ(oracle.advance(layout, 2), 1u);
  EXPECT_EQ(oracle.events().back().edge, own);
}

TEST_F(TrajectoryTest, BentEdgesCountOnceTheirBendsAreSeenMoving) {
  // Bends written back at refreshes only are stale in between: no obstacle until the result
  // shows a bend moving at an iteration without a refresh.
  layout->setEdgeValue(ab, {tlp::Coord(5, 0.5f, 0)});
  TrajectoryOracle oracle(graph.get(), layout);
  moveNode(5, -1);
  EXPECT_EQ(oracle.advance(layout, 9), 0u);
  layout->setEdgeValue(ab, {tlp::Coord(5, 0.25f, 0)});
  moveNode(5, 1);
  EXPECT_EQ(oracle.advance(layout, 10), 0u);
  EXPECT_FALSE(oracle.bendsLive());
  // A run's last write-back may come at any iteration.
  layout->setEdgeValue(ab, {tlp::Coord(5, 0.125f, 0)});
  EXPECT_EQ(oracle.advance(layout, 14, true), 0u);
  EXPECT_FALSE(oracle.bendsLive());
  layout->setEdgeValue(ab, {tlp::Coord(5, 0, 0)});
  moveNode(5, -1);
  EXPECT_EQ(oracle.advance(layout, 15), 1u);
  EXPECT_TRUE(oracle.bendsLive());
}

TEST_F(TrajectoryTest, CrossableEdgesAreNoObstacle) {
  auto* crossable = graph->getProperty<tlp::BooleanProperty>("crossable");
  crossable->setEdgeValue(ab, true);
  TrajectoryOptions options;
  options.crossable = crossable;
  TrajectoryOracle oracle(graph.get(), layout, options);
  moveNode(5, -1);
  EXPECT_EQ(oracle.advance(layout, 1), 0u);
}

TEST_F(TrajectoryTest, BendableEdgesCountOnlyWhenTheirBendsAreCurrent) {
  auto* bendable = graph->getProperty<tlp::BooleanProperty>("bendable");
  bendable->setEdgeValue(ab, true);
  const tlp::node c = graph->addNode(), d = graph->addNode();
  const tlp::edge cd = graph->addEdge(c, d);
  layout->setNodeValue(c, tlp::Coord(1, 2, 0));
  layout->setNodeValue(d, tlp::Coord(9, 2, 0));
  layout->setEdgeValue(ab, {tlp::Coord(5, 1, 0)});
  moveNode(5, 0.5f);
  TrajectoryOptions options;
  options.bendable = bendable;
  TrajectoryOracle stale(graph.get(), layout, options);
  options.bendsLive = true;
  TrajectoryOracle live(graph.get(), layout, options);

  // n rises through the bendable edge and through c -> d; the bend rises through c -> d. At a
  // refresh (iteration 10) a change of bends may be a write-back of stale ones.
  moveNode(5, 4);
  layout->setEdgeValue(ab, {tlp::Coord(5, 3, 0)});
  EXPECT_EQ(stale.advance(layout, 10), 1u);
  EXPECT_EQ(stale.events().front().edge, cd);
  EXPECT_EQ(live.advance(layout, 10), 3u);
  bool bendPassed = false, nodePassedBendable = false;
  for (const talvex_test::SweepEvent& event : live.events()) {
    bendPassed |= event.bendOf == ab && event.bend == 0 && event.edge == cd;
    nodePassedBendable |= event.node == n && event.edge == ab;
  }
  EXPECT_TRUE(bendPassed);
  EXPECT_TRUE(nodePassedBendable);

  // A re-cut (another number of bends) is no motion: the edge sits the step out.
  layout->setEdgeValue(ab, {tlp::Coord(3, 1, 0), tlp::Coord(7, 1, 0)});
  EXPECT_EQ(live.advance(layout, 20), 0u);
  EXPECT_EQ(live.skippedRecuts(), 1u);
}

// A bendable edge from s = (0, 0) to t = (40, 0) beside the fixture's edge and node, and the
// re-cut events that a run would report for it.
class RecutTest : public TrajectoryTest {
protected:
  void SetUp() override {
    TrajectoryTest::SetUp();
    s = graph->addNode();
    t = graph->addNode();
    chain = graph->addEdge(s, t);
    layout->setNodeValue(t, tlp::Coord(40, 0, 0));
    bendable = graph->getProperty<tlp::BooleanProperty>("bendable");
    bendable->setEdgeValue(chain, true);
    options.bendable = bendable;
    options.bendsLive = true;
    options.followsRecuts = true;
  }

  RecutEvent gone(unsigned int index, const tlp::Coord& at) const {
    return {RecutEvent::Kind::bendRemoved, chain.id, index, at};
  }
  RecutEvent made(unsigned int index, const tlp::Coord& at) const {
    return {RecutEvent::Kind::bendMade, chain.id, index, at};
  }

  tlp::node s, t;
  tlp::edge chain;
  tlp::BooleanProperty* bendable = nullptr;
  TrajectoryOptions options;
};

// At a refresh the first bend P goes and the last piece splits at its middle M: the chain keeps
// two bends. Taken by their places, the first bend would jump from P to Q through the edge a -> b
// that crosses the piece P -> Q; by their identities nothing moved. What a re-cut may do is
// checked by its own rule: the removal sweeps the triangle s, P, Q (a node inside passes through
// the chain, one outside or on the new piece does not), and a made bend lies on the piece it
// splits. Real moves around a re-cut are still seen, those of the bend that goes included, and
// events that do not fit the chain are reported.
TEST_F(RecutTest, ReCutsAreFollowedByIdentityAndCheckedByTheirOwnRules) {
  const tlp::Coord P(10, 4, 0), Q(20, 4, 0), M(30, 2, 0);
  using Cause = talvex_test::SweepEvent::Cause;
  struct Obstacle {
    tlp::Coord from, to; // the edge a -> b
  };
  struct Outcome {
    std::size_t passages;
    Cause cause; // of the first passage
    std::size_t mismatches;
  };
  struct Case {
    std::string name;
    tlp::Coord node; // where n stands
    Obstacle obstacle;
    std::vector<tlp::Coord> shown; // the bends after the refresh
    RecutEvents events;
    Outcome outcome;
  };
  // off: not on the piece Q -> t; onward, M2: Q moved on, and the middle of onward -> t.
  const tlp::Coord far(50, 50, 0), off(30, 5, 0), onward(30, 4, 0), M2(35, 2, 0), dx(1, 0, 0);
  const Obstacle acrossPQ{{15, 2, 0}, {15, 6, 0}}, beyondQ{{25, 2, 0}, {25, 8, 0}},
      belowP{{-100, 1, 0}, {100, 1, 0}};
  const RecutEvents usual{gone(0, P), made(1, M)}, offCut{gone(0, P), made(1, off)},
      onwardCut{gone(0, P), made(1, M2)}, misplacedCut{gone(0, P), made(1, M + dx)};
  const Outcome none{0, Cause::motion, 0}, moved{1, Cause::motion, 0},
      swept{1, Cause::bendRemoval, 0}, offChain{1, Cause::bendMadeOffChain, 0},
      unexplained{0, Cause::motion, 1};
  const Case cases[] = {
      {"one bend gone, one made", far, acrossPQ, {Q, M}, usual, none},
      {"node in the swept triangle", {10, 3.5f, 0}, acrossPQ, {Q, M}, usual, swept},
      {"node below the triangle", {10, 1, 0}, acrossPQ, {Q, M}, usual, none},
      {"node on the new piece", {10, 2, 0}, acrossPQ, {Q, M}, usual, none},
      {"bend made off its chain", far, acrossPQ, {Q, off}, offCut, offChain},
      {"bend that stays moves across", far, beyondQ, {onward, M2}, onwardCut, moved},
      {"bend that goes moves across first", far, belowP, {Q}, {gone(0, {10, -1, 0})}, moved},
      {"event beyond the chain", far, acrossPQ, {Q, M}, {gone(2, P), made(1, M)}, unexplained},
      {"made bend not where shown", far, acrossPQ, {Q, M}, misplacedCut, unexplained},
      {"change without events", far, acrossPQ, {Q}, {}, unexplained},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const Obstacle& o = c.obstacle;
    place(o.from[0], o.from[1], o.to[0], o.to[1], c.node[0], c.node[1]);
    layout->setEdgeValue(chain, {P, Q});
    TrajectoryOracle oracle(graph.get(), layout, options);
    layout->setEdgeValue(chain, c.shown);
    EXPECT_EQ(oracle.advance(layout, 10, false, c.events), c.outcome.passages) << oracle.summary();
    EXPECT_EQ(oracle.recutMismatches(), c.outcome.mismatches);
    if (c.outcome.passages > 0) {
      EXPECT_EQ(oracle.events().front().cause, c.outcome.cause) << oracle.summary();
    }
  }
}

TEST_F(RecutTest, WithoutEventsBendsAreMatchedByTheirPlaces) {
  // The same refresh as above, told nothing: the first bend seems to jump from P to Q.
  options.followsRecuts = false;
  place(15, 2, 15, 6, 50, 50);
  layout->setEdgeValue(chain, {{10, 4, 0}, {20, 4, 0}});
  TrajectoryOracle oracle(graph.get(), layout, options);
  layout->setEdgeValue(chain, {{20, 4, 0}, {30, 2, 0}});
  EXPECT_EQ(oracle.advance(layout, 10), 1u);
  EXPECT_EQ(oracle.events().front().bendOf, chain);
  EXPECT_EQ(oracle.events().front().edge, ab);
}

TEST_F(RecutTest, ContactWithAStraightenedChainIsFollowed) {
  // n, below the chain, ends on the new piece s -> Q when P goes; going on through afterwards is
  // a passage, going back is not. The piece keeps the contact when a later re-cut splits it.
  for (const float next : {0.0f, 2.0f}) {
    SCOPED_TRACE(next);
    place(15, 20, 15, 30, 5, 1);
    layout->setEdgeValue(chain, {{10, 4, 0}, {20, 4, 0}});
    TrajectoryOracle oracle(graph.get(), layout, options);
    layout->setEdgeValue(chain, {{20, 4, 0}});
    EXPECT_EQ(oracle.advance(layout, 10, false, {gone(0, {10, 4, 0})}), 0u);
    layout->setEdgeValue(chain, {{10, 2, 0}, {20, 4, 0}});
    EXPECT_EQ(oracle.advance(layout, 20, false, {made(0, {10, 2, 0})}), 0u);
    moveNode(5, next);
    EXPECT_EQ(oracle.advance(layout, 21), next > 1 ? 1u : 0u) << oracle.summary();
    EXPECT_EQ(oracle.recutsReplayed(), 2u);
  }
}

TEST_F(TrajectoryTest, ManyEdgesAreCheckedWithoutMissingAny) {
  // A comb of 200 vertical edges that one node crosses from left to right in one step, and a
  // second node that runs alongside them.
  std::vector<tlp::edge> comb;
  for (int i = 0; i < 200; ++i) {
    const tlp::node low = graph->addNode(), high = graph->addNode();
    layout->setNodeValue(low, tlp::Coord(20 + 2.0f * i, -50, 0));
    layout->setNodeValue(high, tlp::Coord(20 + 2.0f * i, 50, 0));
    comb.push_back(graph->addEdge(low, high));
  }
  const tlp::node runner = graph->addNode();
  layout->setNodeValue(runner, tlp::Coord(0, 60, 0));
  moveNode(15, 7);
  TrajectoryOracle oracle(graph.get(), layout);
  moveNode(450, -7);
  layout->setNodeValue(runner, tlp::Coord(500, 60, 0));
  EXPECT_EQ(oracle.advance(layout, 1), 200u);
  EXPECT_NE(oracle.summary().find("200 passages"), std::string::npos);
}

TEST(BoxGridQuery, FindsEveryMeetingBoxOnce) {
  // Long thin boxes and small ones, queried with boxes partly outside the grid.
  std::mt19937 rng(3);
  std::uniform_real_distribution<double> at(0, 100), extent(0, 30), small(0, 2);
  std::vector<talvex_checker::Box> boxes;
  for (int i = 0; i < 300; ++i) {
    const double x = at(rng), y = at(rng);
    const bool wide = i % 3 == 0;
    boxes.push_back({x, y, x + (wide ? extent(rng) : small(rng)), y + (wide ? small(rng) : 0)});
  }
  const talvex_checker::BoxGrid grid(boxes);
  for (int q = 0; q < 200; ++q) {
    const double x = at(rng) * 1.2 - 10, y = at(rng) * 1.2 - 10;
    const talvex_checker::Box query{x, y, x + small(rng), y + extent(rng)};
    std::map<std::size_t, int> found;
    grid.forEachMeeting(query, [&](std::size_t i) { ++found[i]; });
    for (std::size_t i = 0; i < boxes.size(); ++i)
      EXPECT_EQ(found.count(i) ? found[i] : 0, boxes[i].meets(query) ? 1 : 0) << "box " << i;
  }
}

TEST(TrajectoryProgress, ChecksTheResultAtEveryProgressCall) {
  talvex_test::loadHost();
  std::unique_ptr<tlp::Graph> graph(tlp::newGraph());
  const tlp::node a = graph->addNode(), b = graph->addNode(), n = graph->addNode();
  graph->addEdge(a, b);
  auto* input = graph->getProperty<tlp::LayoutProperty>("viewLayout");
  input->setNodeValue(b, tlp::Coord(10, 0, 0));
  input->setNodeValue(n, tlp::Coord(5, 1, 0));
  tlp::LayoutProperty result(graph.get());
  result.copy(input);
  talvex_test::TrajectoryProgress progress(graph.get(), input, &result);
  progress.answerAtCall = 2;
  progress.answer = tlp::TLP_STOP;
  result.setNodeValue(n, tlp::Coord(5, -1, 0));
  EXPECT_EQ(progress.progress(1, 3), tlp::TLP_CONTINUE);
  EXPECT_EQ(progress.oracle.eventCount(), 1u);
  EXPECT_EQ(progress.progress(2, 3), tlp::TLP_STOP);
  result.setNodeValue(n, tlp::Coord(5, 1, 0));
  progress.finish();
  EXPECT_EQ(progress.oracle.eventCount(), 2u);
  EXPECT_EQ(progress.oracle.events().back().step, 2);
  EXPECT_EQ(progress.oracle.snapshots(), 3u);
  EXPECT_EQ(progress.steps.size(), 2u);
}

} // namespace
