// Re-cutting of bendable edges: splits at the middle of long segments, removal of bends whose
// neighbours have come close unless a node or a segment lies in the swept triangle, and the chain
// records.
#include "Host.h"
#include "RecordingProgress.h"
#include "SmallDrawing.h"

#include "Talvex.h"
#include "TalvexData.h"
#include "libGeometry.h"

#include <tulip/DataSet.h>
#include <tulip/Graph.h>
#include <tulip/LayoutProperty.h>

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <iterator>
#include <string>
#include <vector>

namespace {

// A drawing with bendable edges (and whatever other selections a test gives it), and the
// re-cutting of its working model.
class Drawing : public talvex_test::SmallDrawing {
public:
  explicit Drawing(unsigned int selections = bendableEdges) : SmallDrawing(selections) {}

  // Builds the working model of `input` (the whole drawing when null) at the temperature of a
  // first iteration.
  void buildFirstIteration(double delta, tlp::Graph* input = nullptr) {
    build(delta, delta, input);
    data->setTemperature(0, 100);
  }

  OEdgeData* record(tlp::edge e) const { return data->oEdges[e]; }

  std::vector<tlp::Coord> bendPositions(tlp::edge e) const {
    std::vector<tlp::Coord> positions;
    for (tlp::node bend : record(e)->bends)
      positions.push_back(layout->getNodeValue(bend));
    return positions;
  }

  void refresh(int times = 1) {
    for (int k = 0; k < times; ++k)
      talvex.refreshFlexibleEdges(*data);
  }
};

// Every chain runs source, bends..., target through existing segments in that direction, every
// element of the working graph has its record and no record outlives its element.
void expectConsistentChains(const TalvexData& data) {
  const tlp::Graph* sGraph = data.sGraph;
  for (const OEdgeData* oEdge : data.oEdges) {
    SCOPED_TRACE("input edge " + std::to_string(oEdge->theEdge.id));
    ASSERT_EQ(oEdge->segments.size(), oEdge->bends.size() + 1);
    std::vector<tlp::node> points = {oEdge->source};
    points.insert(points.end(), oEdge->bends.begin(), oEdge->bends.end());
    points.push_back(oEdge->target);
    std::size_t k = 0;
    for (tlp::edge segment : oEdge->segments) {
      ASSERT_TRUE(sGraph->isElement(segment));
      EXPECT_EQ(sGraph->source(segment), points[k]) << "segment " << k;
      EXPECT_EQ(sGraph->target(segment), points[k + 1]) << "segment " << k;
      const SEdgeData* segmentData = data.sEdges.get(segment);
      ASSERT_NE(segmentData, nullptr);
      EXPECT_EQ(segmentData->theEdge, segment);
      EXPECT_EQ(segmentData->oEdge, oEdge);
      ++k;
    }
    for (tlp::node bend : oEdge->bends) {
      ASSERT_TRUE(sGraph->isElement(bend));
      const SNodeData* bendData = data.sNodes.get(bend);
      ASSERT_NE(bendData, nullptr);
      EXPECT_EQ(bendData->theNode, bend);
      EXPECT_FALSE(bendData->isONode);
    }
  }
  for (tlp::node n : sGraph->nodes())
    EXPECT_NE(data.sNodes.get(n), nullptr) << "node " << n.id;
  for (tlp::edge e : sGraph->edges())
    EXPECT_NE(data.sEdges.get(e), nullptr) << "edge " << e.id;
  EXPECT_EQ(data.sNodes.size(), sGraph->numberOfNodes());
  EXPECT_EQ(data.sEdges.size(), sGraph->numberOfEdges());
}

TEST(FlexibleEdges, LongEdgeSplitsOnceAtItsMiddleAndAgainAtLaterRefreshes) {
  Drawing drawing;
  tlp::node s = drawing.addNode({0, 0, 0});
  tlp::node t = drawing.addNode({10, 4, 0});
  tlp::edge e = drawing.addBendableEdge(s, t);
  drawing.buildFirstIteration(1); // split length 3, merge length 2

  drawing.refresh();
  ASSERT_EQ(drawing.bendPositions(e), std::vector<tlp::Coord>({{5, 2, 0}}));
  expectConsistentChains(*drawing.data);

  // Both halves (length 5.4) split once more; the quarters (2.7) stay.
  drawing.refresh();
  EXPECT_EQ(drawing.bendPositions(e),
            std::vector<tlp::Coord>({{2.5f, 1, 0}, {5, 2, 0}, {7.5f, 3, 0}}));
  expectConsistentChains(*drawing.data);
  drawing.refresh();
  EXPECT_EQ(drawing.record(e)->bends.size(), 3u);
  expectConsistentChains(*drawing.data);
}

// Thresholds are strict, and removal looks at the bend's neighbours, not at its segments.
TEST(FlexibleEdges, ThresholdsAreStrictAndMeasuredBetweenNeighbours) {
  struct Case {
    std::string name;
    tlp::Coord target;
    std::vector<tlp::Coord> bends;
    std::size_t expectedBends;
  };
  const Case cases[] = {
      {"segment of exactly the split length", {3, 0, 0}, {}, 0},
      {"segment just over the split length", {3.0001f, 0, 0}, {}, 1},
      {"neighbours exactly the merge length apart", {2, 0, 0}, {{1, 1, 0}}, 1},
      {"neighbours just under the merge length", {1.9999f, 0, 0}, {{1, 1, 0}}, 0},
      // Segments of length 10 would be split, but the neighbours are close: the bend goes
      // first and the merged segment is short.
      {"long segments, close neighbours", {1.5f, 0, 0}, {{0.75f, 10, 0}}, 0},
      // Only the second segment splits: the new bend goes after the old one.
      {"short segment, then a long one", {10, 1, 0}, {{1, 1, 0}}, 2},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    Drawing drawing;
    tlp::node s = drawing.addNode({0, 0, 0});
    tlp::node t = drawing.addNode(c.target);
    tlp::edge e = drawing.addBendableEdge(s, t, c.bends);
    drawing.buildFirstIteration(1);
    drawing.refresh();
    EXPECT_EQ(drawing.record(e)->bends.size(), c.expectedBends);
    expectConsistentChains(*drawing.data);
  }
}

// A bend stays when the centre of another node lies in the triangle that its removal sweeps or
// strictly inside the new segment; a node whose body only overlaps the triangle, or that lies on
// a removed segment (which the removal moves off it), does not keep it. Nodes without size are
// in no tree but are found all the same. The test is exact: a node whose crossing-count ray
// would pass through the bend corner is inside all the same.
TEST(FlexibleEdges, NodeInsideTheSweptTriangleKeepsTheBend) {
  struct Case {
    std::string name;
    tlp::Coord source, target, bend;
    tlp::Coord other;
    float otherSide;
    std::size_t expectedBends;
  };
  const tlp::Coord s{0, 0, 0}, t{1.5f, 0, 0}, b{0.75f, 2, 0};
  const Case cases[] = {
      {"centre inside", s, t, b, {0.75f, 0.5f, 0}, 0.2f, 1},
      {"body overlaps, centre outside", s, t, b, {0.75f, -0.8f, 0}, 2, 0},
      {"far away", s, t, b, {20, 20, 0}, 1, 0},
      {"without size, inside", s, t, b, {0.75f, 0.5f, 0}, 0, 1},
      {"on the new segment", s, t, b, {0.75f, 0, 0}, 0.2f, 1},
      {"on a removed segment", s, t, b, {0.375f, 1, 0}, 0.2f, 0},
      {"ray through the bend corner",
       {0, 1.4f, 0},
       {1.4f, 0, 0},
       {1.5f, 1.5f, 0},
       {1, 1, 0},
       0.2f,
       1},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    Drawing drawing;
    tlp::node source = drawing.addNode(c.source);
    tlp::node target = drawing.addNode(c.target);
    tlp::edge e = drawing.addBendableEdge(source, target, {c.bend});
    drawing.addNode(c.other, tlp::Size(c.otherSide, c.otherSide, 1));
    drawing.buildFirstIteration(1);
    drawing.refresh();
    EXPECT_EQ(drawing.record(e)->bends.size(), c.expectedBends);
    expectConsistentChains(*drawing.data);
  }
}

// Nodes pass crossable edges anyway: a crossable segment in the swept triangle keeps no bend, nor
// does a node in the triangle of a crossable bendable edge.
TEST(FlexibleEdges, CrossableEdgesKeepNoBend) {
  for (const bool bendableIsCrossable : {false, true}) {
    SCOPED_TRACE(bendableIsCrossable ? "crossable bendable edge, node inside"
                                     : "crossable edge crossing both removed segments");
    Drawing drawing(Drawing::bendableEdges | Drawing::crossableEdges);
    tlp::node s = drawing.addNode({0, 0, 0});
    tlp::node t = drawing.addNode({1.5f, 0, 0});
    tlp::edge e = drawing.addBendableEdge(s, t, {{0.75f, 2, 0}});
    if (bendableIsCrossable) {
      drawing.crossable->setEdgeValue(e, true);
      drawing.addNode({0.75f, 0.5f, 0}, tlp::Size(0.2f, 0.2f, 1));
    } else {
      const tlp::edge other =
          drawing.addEdge(drawing.addNode({-1, 1, 0}), drawing.addNode({2.5f, 1, 0}));
      drawing.crossable->setEdgeValue(other, true);
    }
    drawing.buildFirstIteration(1);
    drawing.refresh();
    EXPECT_EQ(drawing.record(e)->bends.size(), 0u);
    expectConsistentChains(*drawing.data);
  }
}

// A bend also stays when another segment meets the triangle its removal sweeps, or lies where the
// new segment would run: the chain would pass over it. Segments that only leave a corner outward
// or pass by do not keep it. The bend's triangle is (0, 0), (1.5, 0), (0.75, 2); the other edge's
// nodes lie outside it, or have no size (the node tree does not hold them).
TEST(FlexibleEdges, SegmentMetByTheSweptTriangleKeepsTheBend) {
  struct End {
    tlp::Coord position;
    float side;
  };
  struct Case {
    std::string name;
    // The other edge; an end without a position is the bendable edge's source.
    const End* from;
    End to;
    std::size_t expectedBends;
  };
  const End atCorner{{0, 0, 0}, 1};
  const End leftOutside{{-1, 1, 0}, 1};
  const End aboveLeft{{-1, 2.5f, 0}, 1};
  const End pointInside{{0.75f, 0.5f, 0}, 0};
  const Case cases[] = {
      {"edge leaving the corner into the triangle", &atCorner, {{3, 2, 0}, 1}, 1},
      {"edge leaving the corner outward", &atCorner, {{-2, 1, 0}, 1}, 0},
      {"edge leaving the corner below the new segment", &atCorner, {{2, -1, 0}, 1}, 0},
      {"edge leaving the corner along the new segment", &atCorner, {{0.5f, 0, 0}, 0}, 1},
      {"edge leaving the corner away from the new segment", &atCorner, {{-2, 0, 0}, 1}, 0},
      {"edge crossing both removed segments", &leftOutside, {{2.5f, 1, 0}, 1}, 1},
      {"edge passing above the triangle", &aboveLeft, {{2.5f, 2.5f, 0}, 1}, 0},
      {"edge between two points inside", &pointInside, {{0.75f, 1, 0}, 0}, 1},
      {"edge from a point inside to the outside", &pointInside, {{0.75f, 3, 0}, 1}, 1},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    Drawing drawing;
    tlp::node s = drawing.addNode({0, 0, 0});
    tlp::node t = drawing.addNode({1.5f, 0, 0});
    tlp::edge e = drawing.addBendableEdge(s, t, {{0.75f, 2, 0}});
    const tlp::node from =
        c.from == &atCorner
            ? s
            : drawing.addNode(c.from->position, tlp::Size(c.from->side, c.from->side, 1));
    drawing.addEdge(from, drawing.addNode(c.to.position, tlp::Size(c.to.side, c.to.side, 1)));
    drawing.buildFirstIteration(1);
    drawing.refresh();
    EXPECT_EQ(drawing.record(e)->bends.size(), c.expectedBends);
    expectConsistentChains(*drawing.data);
  }
}

// The segments that an earlier edge's split makes in the same refresh are found too: here the
// right half of a split edge crosses both segments of the later edge's bend.
TEST(FlexibleEdges, SegmentMadeEarlierInTheRefreshKeepsTheBend) {
  Drawing drawing;
  tlp::node a = drawing.addNode({-5, 1, 0});
  tlp::node b = drawing.addNode({2.5f, 1, 0});
  tlp::edge split = drawing.addBendableEdge(a, b); // length 7.5: splits at (-1.25, 1)
  tlp::node s = drawing.addNode({0, 0, 0});
  tlp::node t = drawing.addNode({1.5f, 0, 0});
  tlp::edge e = drawing.addBendableEdge(s, t, {{0.75f, 2, 0}});
  drawing.buildFirstIteration(1);
  drawing.refresh();
  ASSERT_EQ(drawing.bendPositions(split), std::vector<tlp::Coord>({{-1.25f, 1, 0}}));
  EXPECT_EQ(drawing.bendPositions(e), std::vector<tlp::Coord>({{0.75f, 2, 0}}));
  expectConsistentChains(*drawing.data);
}

TEST(FlexibleEdges, RunOfBendsGoesInOneCall) {
  Drawing drawing;
  tlp::node s = drawing.addNode({0, 0, 0});
  tlp::node t = drawing.addNode({1.8f, 0, 0});
  // Each bend in turn has its neighbours closer than 2 once the bends before it are gone.
  tlp::edge e = drawing.addBendableEdge(s, t, {{0.5f, 0.3f, 0}, {1, -0.3f, 0}, {1.5f, 0.3f, 0}});
  drawing.buildFirstIteration(1);
  const std::vector<tlp::node> oldBends(drawing.record(e)->bends.begin(),
                                        drawing.record(e)->bends.end());
  drawing.talvex.contractFlexibleEdge(*drawing.data, drawing.record(e));
  EXPECT_TRUE(drawing.record(e)->bends.empty());
  ASSERT_EQ(drawing.record(e)->segments.size(), 1u);
  for (tlp::node bend : oldBends) {
    EXPECT_FALSE(drawing.data->sGraph->isElement(bend));
    EXPECT_EQ(drawing.data->sNodes.get(bend), nullptr);
  }
  expectConsistentChains(*drawing.data);
  // The input graph keeps its edge and nodes.
  EXPECT_TRUE(drawing.graph->isElement(e));
  EXPECT_EQ(drawing.graph->numberOfNodes(), 2u);
}

// Whoever follows the re-cuts learns every bend that goes and every bend that is made, in the
// order of the refresh, with its place in the chain at that moment and its position.
TEST(FlexibleEdges, ReCutsAreNotedInTheirOrder) {
  Drawing drawing;
  tlp::node s = drawing.addNode({0, 0, 0});
  tlp::node t = drawing.addNode({5, 0, 0});
  // The first bend's neighbours are 1.5 apart: it goes; then the segment to t (3.5) splits.
  tlp::edge first = drawing.addBendableEdge(s, t, {{0.75f, 0.3f, 0}, {1.5f, 0, 0}});
  tlp::edge second =
      drawing.addBendableEdge(drawing.addNode({0, 10, 0}), drawing.addNode({4, 10, 0}));
  drawing.buildFirstIteration(1);
  RecutEvents events;
  drawing.data->recutEvents = &events;
  drawing.refresh();
  using Kind = RecutEvent::Kind;
  struct Expected {
    Kind kind;
    tlp::edge edge;
    unsigned int index;
    tlp::Coord position;
  };
  const Expected expected[] = {{Kind::bendRemoved, first, 0, {0.75f, 0.3f, 0}},
                               {Kind::bendMade, first, 1, {3.25f, 0, 0}},
                               {Kind::bendMade, second, 0, {2, 10, 0}}};
  ASSERT_EQ(events.size(), std::size(expected));
  for (std::size_t k = 0; k < events.size(); ++k) {
    SCOPED_TRACE(k);
    EXPECT_EQ(events[k].kind, expected[k].kind);
    EXPECT_EQ(events[k].edge, expected[k].edge.id);
    EXPECT_EQ(events[k].index, expected[k].index);
    EXPECT_EQ(events[k].position, expected[k].position);
  }
  EXPECT_EQ(drawing.bendPositions(first), std::vector<tlp::Coord>({{1.5f, 0, 0}, {3.25f, 0, 0}}));
}

TEST(FlexibleEdges, BendRemovedInTheSameCallKeepsNoOtherBend) {
  // The first bend goes; the node tree still holds it, and its old position lies in the
  // triangle of the second bend, which must go too.
  Drawing drawing;
  tlp::node s = drawing.addNode({0, 0, 0});
  tlp::node t = drawing.addNode({1.5f, 0, 0});
  tlp::edge e = drawing.addBendableEdge(s, t, {{0.5f, 0.2f, 0}, {1, 1, 0}});
  drawing.buildFirstIteration(1);
  drawing.refresh();
  EXPECT_TRUE(drawing.record(e)->bends.empty());
  expectConsistentChains(*drawing.data);
}

TEST(FlexibleEdges, FirstBendThatMustStayStopsOnlyItself) {
  // The middle bend's triangle holds a node; the bends around it still go.
  Drawing drawing;
  tlp::node s = drawing.addNode({0, 0, 0});
  tlp::node t = drawing.addNode({1.6f, 0, 0});
  tlp::edge e = drawing.addBendableEdge(s, t, {{0.2f, 0.1f, 0}, {0.8f, 1, 0}, {1.4f, 0.1f, 0}});
  drawing.addNode({0.8f, 0.5f, 0}, tlp::Size(0.1f, 0.1f, 1));
  drawing.buildFirstIteration(1);
  drawing.refresh();
  EXPECT_EQ(drawing.bendPositions(e), std::vector<tlp::Coord>({{0.8f, 1, 0}}));
  expectConsistentChains(*drawing.data);
}

// Rigid edges, and bendable ones where no threshold is crossed, keep elements, ids and records.
TEST(FlexibleEdges, EdgesWithoutChangeKeepTheirElementsAndRecords) {
  Drawing drawing;
  tlp::node a = drawing.addNode({0, 0, 0});
  tlp::node b = drawing.addNode({100, 0, 0});
  tlp::node c = drawing.addNode({0, 2.5f, 0});
  tlp::edge rigid = drawing.addEdge(a, b, {{50, 30, 0}});
  tlp::edge calm = drawing.addBendableEdge(a, c);
  drawing.buildFirstIteration(1);
  std::vector<std::pair<std::list<tlp::edge>, std::vector<const SEdgeData*>>> before;
  for (tlp::edge e : {rigid, calm}) {
    std::vector<const SEdgeData*> records;
    for (tlp::edge segment : drawing.record(e)->segments)
      records.push_back(drawing.data->sEdges[segment]);
    before.emplace_back(drawing.record(e)->segments, records);
  }
  const std::list<tlp::node> rigidBends = drawing.record(rigid)->bends;
  const SNodeData* rigidBendRecord = drawing.data->sNodes[rigidBends.front()];

  drawing.refresh(3);

  std::size_t k = 0;
  for (tlp::edge e : {rigid, calm}) {
    EXPECT_EQ(drawing.record(e)->segments, before[k].first);
    std::size_t j = 0;
    for (tlp::edge segment : drawing.record(e)->segments)
      EXPECT_EQ(drawing.data->sEdges[segment], before[k].second[j++]);
    ++k;
  }
  EXPECT_EQ(drawing.record(rigid)->bends, rigidBends);
  EXPECT_EQ(drawing.data->sNodes[rigidBends.front()], rigidBendRecord);
  EXPECT_TRUE(drawing.record(calm)->bends.empty());
  EXPECT_EQ(drawing.data->sGraph->numberOfNodes(), 4u);
  expectConsistentChains(*drawing.data);
}

// A new bend: strength the mean of the end nodes' strengths, the edge's regions, its own limits,
// found by the node tree at once.
TEST(FlexibleEdges, NewBendRecordAndTreeEntry) {
  Drawing drawing(Drawing::bendableEdges | Drawing::strengths);
  drawing.strength->setAllNodeValue(1);
  tlp::node s = drawing.addNode({0, 0, 0}, tlp::Size(4, 4, 1));     // node strength 2
  tlp::node t = drawing.addNode({100, 0, 0}, tlp::Size(16, 16, 1)); // node strength 4
  tlp::edge e = drawing.addBendableEdge(s, t);
  drawing.strength->setEdgeValue(e, 0.5); // edge strength 0.5 * sqrt(8): split length 4.24
  drawing.buildFirstIteration(1);
  drawing.record(e)->bendRegions = {3, 7};

  drawing.talvex.expandFlexibleEdge(*drawing.data, drawing.record(e));

  ASSERT_EQ(drawing.record(e)->bends.size(), 1u);
  const tlp::node bend = drawing.record(e)->bends.front();
  const SNodeData* bendData = drawing.data->sNodes[bend];
  EXPECT_DOUBLE_EQ(bendData->strength, 3);
  EXPECT_EQ(bendData->regions, RegionSet({3, 7}));
  for (int k = 0; k < numberOfSectors; ++k)
    EXPECT_EQ(drawing.data->limits(bend)[k], drawing.data->maxMovement);
  EXPECT_EQ(drawing.data->force(bend), tlp::Coord(0, 0, 0));
  EXPECT_EQ(drawing.layout->getNodeValue(bend), tlp::Coord(50, 0, 0));
  for (tlp::edge segment : drawing.record(e)->segments) {
    EXPECT_DOUBLE_EQ(drawing.data->sEdges[segment]->strength, drawing.record(e)->strength);
    EXPECT_TRUE(drawing.data->sEdges[segment]->flexible);
  }
  std::vector<tlp::node> found;
  drawing.data->nodesMeeting(drawing.data->getBox(tlp::Coord(50, 0, 0), 0.1f, 0.1f), found);
  EXPECT_NE(std::find(found.begin(), found.end(), bend), found.end());
  expectConsistentChains(*drawing.data);
}

// A split length of zero or less never splits: the edge keeps the bends it has. A positive split
// length tiny against the drawing stops at the bound on segments, after the last pass that fits
// in it whole.
TEST(FlexibleEdges, GrowthOfChainsIsBounded) {
  struct Case {
    std::string name;
    double delta;
    float sourceSide;
    std::vector<tlp::Coord> bends;
    std::size_t expectedSegments;
  };
  const Case cases[] = {
      {"edge strength 0", 1, 0, {}, 1},
      {"edge strength 0 with a bend", 1, 0, {{5, 5, 0}}, 2},
      {"delta 0", 0, 1, {{5, 5, 0}}, 2},
      {"negative delta", -1, 1, {}, 1},
      {"tiny positive split length", 1e-6, 1, {}, Talvex::maxFlexibleSegments},
      {"tiny split length, three segments to start", 1e-6, 1, {{2, 1, 0}, {4, 1, 0}}, 192},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    Drawing drawing;
    tlp::node s = drawing.addNode({0, 0, 0}, tlp::Size(c.sourceSide, c.sourceSide, 1));
    tlp::node t = drawing.addNode({10, 0, 0});
    tlp::edge e = drawing.addBendableEdge(s, t, c.bends);
    drawing.buildFirstIteration(c.delta);
    drawing.refresh(12);
    EXPECT_EQ(drawing.record(e)->segments.size(), c.expectedSegments);
    expectConsistentChains(*drawing.data);
  }
}

// A long edge is cut down to its split length, every pass splitting all of its long segments:
// with delta 1 (split length 3) an edge of length 200 ends in 128 equal segments.
TEST(FlexibleEdges, LongEdgeIsCutEvenlyDownToTheSplitLength) {
  Drawing drawing;
  tlp::node s = drawing.addNode({0, 0, 0});
  tlp::node t = drawing.addNode({200, 0, 0});
  tlp::edge e = drawing.addBendableEdge(s, t);
  drawing.buildFirstIteration(1);
  for (std::size_t expected = 2; expected <= 128; expected *= 2) {
    drawing.refresh();
    ASSERT_EQ(drawing.record(e)->segments.size(), expected);
  }
  drawing.refresh(3);
  const std::vector<tlp::Coord> positions = drawing.bendPositions(e);
  ASSERT_EQ(positions.size(), 127u);
  for (std::size_t k = 0; k < positions.size(); ++k)
    EXPECT_EQ(positions[k], tlp::Coord(float(k + 1) * (200.0f / 128), 0, 0)) << "bend " << k;
  expectConsistentChains(*drawing.data);
}

// A chain that meanders far from the line between its ends stops gaining bends at a few times
// what that line needs (at least 16 segments), each pass splitting all its long segments or none:
// a zigzag of 6 long segments between ends 10 apart is split once, into 12.
TEST(FlexibleEdges, MeanderingChainStopsGainingBendsNearWhatItsEndsNeed) {
  Drawing drawing;
  tlp::node s = drawing.addNode({0, 0, 0});
  tlp::node t = drawing.addNode({10, 0, 0});
  tlp::edge e = drawing.addBendableEdge(
      s, t, {{2, 200, 0}, {4, -200, 0}, {5, 200, 0}, {6, -200, 0}, {8, 200, 0}});
  drawing.buildFirstIteration(1);
  drawing.refresh();
  EXPECT_EQ(drawing.record(e)->segments.size(), 12u);
  // Later refreshes merge bends whose neighbours came close and split again, within the bound.
  for (int k = 0; k < 6; ++k) {
    drawing.refresh();
    EXPECT_LE(drawing.record(e)->segments.size(), 16u) << "refresh " << k + 2;
  }
  expectConsistentChains(*drawing.data);
}

// A run on a sub-graph: new bends live in the working graph only, and the input hierarchy keeps
// its elements.
TEST(FlexibleEdges, RunOnASubGraphLeavesTheRootAsItWas) {
  Drawing drawing;
  tlp::node s = drawing.addNode({0, 0, 0});
  drawing.addNode({7, 7, 0});
  tlp::node t = drawing.addNode({20, 0, 0});
  tlp::edge e = drawing.addBendableEdge(s, t);
  tlp::Graph* input = drawing.graph->inducedSubGraph(std::vector<tlp::node>{s, t});
  tlp::Graph* inner = input->addCloneSubGraph("inner");
  drawing.buildFirstIteration(1, input);
  drawing.refresh(2);
  EXPECT_EQ(drawing.record(e)->bends.size(), 3u);
  expectConsistentChains(*drawing.data);
  drawing.data.reset();
  EXPECT_EQ(input->numberOfNodes(), 2u);
  EXPECT_EQ(inner->numberOfNodes(), 2u);
  EXPECT_TRUE(inner->isElement(e));
  EXPECT_EQ(drawing.graph->numberOfNodes(), 3u);
}

// Whole runs through the host: the re-cut chains reach the result as edge bends, within the
// bound on segments, and an edge of strength 0 keeps the bends it came with.
TEST(FlexibleEdgesThroughTheHost, ResultBendsFollowTheBoundedChains) {
  struct Case {
    std::string name;
    double delta;
    float sourceSide;
    std::vector<tlp::Coord> bends;
    std::size_t expectedBends;
  };
  const Case cases[] = {
      {"tiny delta doubles up to the bound", 1e-6, 1, {}, Talvex::maxFlexibleSegments - 1},
      {"edge strength 0 keeps its bend", 10, 0, {{100, 30, 0}}, 1},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    Drawing drawing;
    tlp::node s = drawing.addNode({0, 0, 0}, tlp::Size(c.sourceSide, c.sourceSide, 1));
    tlp::node t = drawing.addNode({200, 0, 0});
    tlp::edge e = drawing.addBendableEdge(s, t, c.bends);
    tlp::LayoutProperty result(drawing.graph);
    tlp::DataSet parameters;
    parameters.set("delta", c.delta);
    parameters.set("nb iterations", 100u);
    parameters.set("bendable edges", drawing.bendable);
    talvex_test::RecordingProgress progress;
    std::string message;
    ASSERT_TRUE(
        drawing.graph->applyPropertyAlgorithm("Talvex", &result, message, &parameters, &progress))
        << message;
    const std::vector<tlp::Coord>& bends = result.getEdgeValue(e);
    EXPECT_EQ(bends.size(), c.expectedBends);
    for (const tlp::Coord& bend : bends) {
      EXPECT_TRUE(std::isfinite(bend.x()) && std::isfinite(bend.y()));
      EXPECT_EQ(bend.z(), 0);
    }
  }
}

// A progress object that takes the re-cut events out of the run's parameter set at every call.
class RecutWatch : public talvex_test::RecordingProgress {
public:
  RecutWatch(tlp::DataSet& parameters, const tlp::LayoutProperty& result, tlp::edge e)
      : parameters(parameters), result(result), e(e) {}

  // Per progress call: the events handed over, and the edge's bends in the result then.
  std::vector<RecutEvents> events;
  std::vector<std::vector<tlp::Coord>> bends;

protected:
  void progress_handler(int step, int max_step) override {
    RecordingProgress::progress_handler(step, max_step);
    events.emplace_back();
    if (parameters.getTypeName(recutsName) == parameters.getTypeName<RecutEvents>())
      parameters.getAndFree(recutsName, events.back());
    bends.push_back(result.getEdgeValue(e));
  }

private:
  tlp::DataSet& parameters;
  const tlp::LayoutProperty& result;
  tlp::edge e;
};

// A run asked for its re-cuts, with roll-back off, hands over before every progress call the
// events since the last one, with the positions the result shows; asked for none, or with
// roll-back on (the result then shows verified drawings only), it stores none.
TEST(FlexibleEdgesThroughTheHost, ReCutsReachTheParameterSetWithEveryProgressCall) {
  struct Case {
    std::string name;
    bool record, rollBack;
  };
  for (const Case& c : {Case{"asked", true, false}, Case{"not asked", false, false},
                        Case{"asked, with roll-back", true, true}}) {
    SCOPED_TRACE(c.name);
    Drawing drawing;
    // Split length 30: the edge of length 200 splits at the first refresh.
    tlp::edge e = drawing.addBendableEdge(drawing.addNode({0, 0, 0}), drawing.addNode({200, 0, 0}));
    drawing.addNode({100, 40, 0});
    tlp::LayoutProperty result(drawing.graph);
    tlp::DataSet parameters;
    parameters.set("nb iterations", 40u);
    parameters.set("bendable edges", drawing.bendable);
    parameters.set("roll-back", c.rollBack);
    parameters.set(recordRecutsSwitch, c.record);
    RecutWatch watch(parameters, result, e);
    std::string message;
    ASSERT_TRUE(
        drawing.graph->applyPropertyAlgorithm("Talvex", &result, message, &parameters, &watch))
        << message;
    std::size_t handedOver = 0;
    for (std::size_t call = 0; call < watch.events.size(); ++call) {
      handedOver += watch.events[call].size();
      // Replayed on the chain of the last call, the events give the chain of this one.
      std::vector<tlp::Coord> chain = call > 0 ? watch.bends[call - 1] : std::vector<tlp::Coord>();
      for (const RecutEvent& event : watch.events[call]) {
        ASSERT_EQ(event.edge, e.id);
        const auto place = chain.begin() + event.index;
        if (event.kind == RecutEvent::Kind::bendMade) {
          ASSERT_LE(event.index, chain.size());
          chain.insert(place, event.position);
        } else {
          ASSERT_LT(event.index, chain.size());
          chain.erase(place);
        }
      }
      if (!watch.events[call].empty()) {
        EXPECT_EQ(chain, watch.bends[call]) << "call " << call;
      }
    }
    EXPECT_EQ(handedOver > 0, c.record && !c.rollBack);
  }
}

} // namespace
