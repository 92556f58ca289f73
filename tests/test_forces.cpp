// The forces of one iteration on small drawings built through the framework, with values worked
// out by hand from the force laws.
#include "SmallDrawing.h"

#include "Talvex.h"
#include "TalvexData.h"

#include <tulip/SizeProperty.h>

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <string>
#include <vector>

using tlp::Coord;
using tlp::edge;
using tlp::node;
using tlp::Size;

namespace {

// A drawing whose selections are its bendable edges (and strengths when asked for), with the
// model of a first iteration.
class Drawing : public talvex_test::SmallDrawing {
public:
  explicit Drawing(unsigned int selections = bendableEdges) : SmallDrawing(selections) {}

  // Builds the working model with the powers of the first iteration and every node at its full
  // working size.
  void buildFirstIteration(double delta, double gamma) {
    build(delta, gamma);
    data->actractionPower = 1.0;
    data->repulsionPower = 2.0;
    setFullWorkingSides();
  }

  // Replaces the computed visibility: every listed node touches region 0, which every listed
  // input edge bounds; nothing else touches or bounds any region.
  void setVisibility(const std::vector<node>& nodes, const std::vector<edge>& oEdges) {
    for (SNodeData* record : data->sNodes)
      record->regions.clear();
    for (OEdgeData* record : data->oEdges)
      record->regions.clear();
    data->regionBoundaries.assign(1, {});
    for (node n : nodes)
      data->sNodes[n]->regions = {0};
    for (edge e : oEdges) {
      OEdgeData* record = data->oEdges[e];
      record->regions = {0};
      data->regionBoundaries[0].push_back(record);
    }
    data->invalidateVisibility();
  }

  std::vector<edge> segmentsOf(edge e) const {
    const std::list<edge>& segments = data->oEdges[e]->segments;
    return std::vector<edge>(segments.begin(), segments.end());
  }

  node onlyBendOf(edge e) const { return data->oEdges[e]->bends.front(); }

  const Coord& force(node n) const { return data->force(n); }
};

bool isFinite(const Coord& c) {
  return std::isfinite(c.x()) && std::isfinite(c.y()) && std::isfinite(c.z());
}

void expectCoordNear(const Coord& actual, const Coord& expected, const std::string& what) {
  for (unsigned int i = 0; i < 3; ++i) {
    const double tolerance = 1e-5 * std::max(1.0, std::fabs(double(expected[i])));
    EXPECT_NEAR(actual[i], expected[i], tolerance) << what << ", component " << i;
  }
}

} // namespace

// ---------------------------------------------------------------------------------------------
// What a node still has to grow

TEST(SizeDifference, RemainingGrowthOfInputAndBendNodes) {
  Drawing drawing;
  const node wide = drawing.addNode({0, 0, 0}, Size(4, 2, 1));
  const node tall = drawing.addNode({10, 0, 0}, Size(2, 4, 1));
  const edge bent = drawing.addEdge(wide, tall, {Coord(5, 5, 0)});
  drawing.buildFirstIteration(10, 10);
  const node bend = drawing.onlyBendOf(bent);

  struct Case {
    std::string label;
    node n;
    Size working;
    double expected;
  };
  const std::vector<Case> cases = {
      {"input node 4 x 2, side 0.5", wide, Size(0.5f, 0.5f, 1), 3.5},
      {"input node 2 x 4, smaller working side counts", tall, Size(0.5f, 3, 1), 3.5},
      {"input node grown past its size", wide, Size(5, 5, 1), 0.0},
      {"input node at the initial size", wide, Size(0.001f, 0.001f, 1), 4.0 - double(0.001f)},
      {"bend node below 1", bend, Size(0.25f, 0.25f, 1), 0.75},
      {"bend node at 1", bend, Size(1, 1, 1), 0.0},
      {"bend node above 1", bend, Size(1.5f, 1.5f, 1), 0.0},
  };
  for (const Case& c : cases) {
    drawing.sSize->setNodeValue(c.n, c.working);
    drawing.data->takeWorkingSizes(*drawing.sSize);
    EXPECT_DOUBLE_EQ(drawing.talvex.sizeDifference(*drawing.data, c.n), c.expected) << c.label;
  }
}

// ---------------------------------------------------------------------------------------------
// Pull towards the centre of gravity

TEST(GravityActraction, PullOfFixedLengthTowardsTheCentre) {
  struct Case {
    std::string label;
    Coord position;
    Size nodeSize; // strength = sqrt of the larger side
    Coord centre;
    double delta;
    Coord expected;
  };
  const std::vector<Case> cases = {
      {"length delta / 2", {3, 4, 0}, Size(1, 1, 1), {0, 0, 0}, 10, {-3, -4, 0}},
      {"depth left out, the pull lies in the plane",
       {3, 4, 2},
       Size(1, 1, 1),
       {0, 0, 0},
       10,
       {-3, -4, 0}},
      {"strength 2, far centre", {0, 0, 0}, Size(4, 1, 1), {0, -80, 0}, 3, {0, -3, 0}},
      {"on the centre", {1, 1, 0}, Size(1, 1, 1), {1, 1, 0}, 10, {0, 0, 0}},
      {"on the centre in the plane", {1, 1, 3}, Size(1, 1, 1), {1, 1, 0}, 10, {0, 0, 0}},
  };
  for (const Case& c : cases) {
    Drawing drawing;
    const node n = drawing.addNode(c.position, c.nodeSize);
    drawing.buildFirstIteration(c.delta, 1);
    drawing.data->gravCentre = c.centre;
    const Coord pull = drawing.talvex.getGravityActraction(*drawing.data, n);
    EXPECT_TRUE(isFinite(pull)) << c.label;
    expectCoordNear(pull, c.expected, c.label);
  }
}

// ---------------------------------------------------------------------------------------------
// Attraction along a segment

TEST(AdjacentNodeActraction, PullOnTheSourceAlongTheSegment) {
  const double delta = 3;
  struct Case {
    std::string label;
    Coord target;
    float inputSide; // both ends; strength sqrt(side), edge strength the same
    float workingSide;
    bool isFlexible;
    double power; // actractionPower
    Coord expected;
  };
  // Source at the origin. Rigid, alpha 1, nothing left to grow, ends L apart with working side
  // w: planar length L * (L - w) / (s(e) * delta).
  const std::vector<Case> cases = {
      {"first iteration, L 10, w 1", {6, 8, 0}, 1, 1, false, 1.0, {18, 24, 0}},
      {"edge strength 2, w 4", {6, 8, 0}, 4, 4, false, 1.0, {6, 8, 0}},
      {"rigid exponent falls",
       {6, 8, 0},
       1,
       1,
       false,
       0.4,
       {float(6 * std::pow(3.0, 0.4)), float(8 * std::pow(3.0, 0.4)), 0}},
      {"bendable exponent rises",
       {6, 8, 0},
       1,
       1,
       true,
       0.4,
       {float(6 * std::pow(3.0, 1.6)), float(8 * std::pow(3.0, 1.6)), 0}},
      {"growth enlarges the ideal length", {6, 8, 0}, 1, 0.5f, false, 1.0, {14.25f, 19, 0}},
      {"overlap floored at 0.001", {0.5f, 0, 0}, 1, 1, false, 1.0, {float(0.5 * 0.001 / 3), 0, 0}},
      {"coinciding ends", {0, 0, 0}, 1, 1, false, 1.0, {0, 0, 0}},
  };
  for (const Case& c : cases) {
    Drawing drawing;
    const Size side(c.inputSide, c.inputSide, 1);
    const node source = drawing.addNode({0, 0, 0}, side);
    const node target = drawing.addNode(c.target, side);
    const edge e =
        c.isFlexible ? drawing.addBendableEdge(source, target) : drawing.addEdge(source, target);
    drawing.buildFirstIteration(delta, 1);
    drawing.data->actractionPower = c.power;
    drawing.setWorkingSide(source, c.workingSide);
    drawing.setWorkingSide(target, c.workingSide);
    const Coord pull = drawing.talvex.getAdjacentNodeActraction(*drawing.data, e);
    EXPECT_TRUE(isFinite(pull)) << c.label;
    expectCoordNear(pull, c.expected, c.label);
  }
}

// ---------------------------------------------------------------------------------------------
// Repulsion between nodes

TEST(NodeRepulsion, PushOnTheFirstNodeAwayFromTheSecond) {
  const double delta = 8;
  struct Case {
    std::string label;
    Coord positionB;
    Size sizeA, sizeB; // input sizes; strengths sqrt(larger side)
    float workingSide; // of both, 0 = as large as the input's larger side
    double power;      // repulsionPower
    Coord expected;
  };
  const Size unit(1, 1, 1);
  const Size wide(10, 2, 1);
  const double wideIdeal = std::sqrt(10.0) * delta; // strength sqrt(sqrt(10) * sqrt(10))
  const std::vector<Case> cases = {
      {"border distance 4, ideal 8", {5, 0, 0}, unit, unit, 0, 2.0, {-20, 0, 0}},
      {"higher exponent", {5, 0, 0}, unit, unit, 0, 5.0, {-160, 0, 0}},
      // strength sqrt(2 * 1), border distance 5 - 2 - 0.5.
      {"mean strength", {5, 0, 0}, Size(4, 4, 1), unit, 0, 2.0, {-102.4f, 0, 0}},
      // ideal 8 + 0.5 + 0.5, border distance 5 - 0.5.
      {"growth enlarges the ideal distance", {5, 0, 0}, unit, unit, 0.5f, 2.0, {-20, 0, 0}},
      {"far apart still pushes",
       {50, 0, 0},
       unit,
       unit,
       0,
       2.0,
       {float(-50 * std::pow(8.0 / 49, 2)), 0, 0}},
      // Corner to corner: gaps 2 and 3, border distance sqrt(13) rather than 5 - 1 between the
      // discs.
      {"diagonal boxes measured between corners",
       {3, 4, 0},
       unit,
       unit,
       0,
       2.0,
       {float(-3 * 64 / 13.0), float(-4 * 64 / 13.0), 0}},
      // One above the other, 2 apart between their long sides, while discs of the larger side
      // would overlap by 6.
      {"wide boxes measured between their long sides",
       {0, 4, 0},
       wide,
       wide,
       0,
       2.0,
       {0, float(-4 * std::pow(wideIdeal / 2, 2)), 0}},
      // At working side 5 a 10 x 2 box occupies 5 x 1: border distance 4 - 1; ideal enlarged by
      // 5 at each end.
      {"growing boxes keep their shape",
       {0, 4, 0},
       wide,
       wide,
       5,
       2.0,
       {0, float(-4 * std::pow((wideIdeal + 10) / 3, 2)), 0}},
      {"coincident nodes", {0, 0, 0}, unit, unit, 0, 2.0, {0, 0, 0}},
  };
  for (const Case& c : cases) {
    Drawing drawing;
    const node a = drawing.addNode({0, 0, 0}, c.sizeA);
    const node b = drawing.addNode(c.positionB, c.sizeB);
    drawing.buildFirstIteration(delta, 1);
    drawing.data->repulsionPower = c.power;
    if (c.workingSide > 0) {
      drawing.setWorkingSide(a, c.workingSide);
      drawing.setWorkingSide(b, c.workingSide);
    }
    const Coord push = drawing.talvex.getNodeRepulsion(*drawing.data, a, b);
    EXPECT_TRUE(isFinite(push)) << c.label;
    expectCoordNear(push, c.expected, c.label);
    expectCoordNear(drawing.talvex.getNodeRepulsion(*drawing.data, a, a), {0, 0, 0},
                    c.label + ", node with itself");
  }
}

// ---------------------------------------------------------------------------------------------
// Repulsion between a node and a segment

TEST(EdgeRepulsion, PushAwayFromTheSegmentAndLeverReactions) {
  const double gamma = 4;
  struct Case {
    std::string label;
    Coord position;
    float side;        // input side of the node; strength sqrt(side)
    float workingSide; // 0 = as large as the input side
    double power;
    bool pushes;
    Coord onNode, onSource, onTarget;
  };
  // Segment from (-10, 0) to (10, 0), input nodes of side 1.
  const float pushAt2 = float(2 * 2.5 * 2.5 / 1.5); // threshold 4, border distance 1.5
  const float grownPush = float(2 * 2.75 * 2.75 / 1.75);
  const float strongPush = float(3 * std::pow(4 * std::sqrt(2.0) - 1, 2)); // border distance 1
  const std::vector<Case> cases = {
      {"foot at a quarter",
       {-5, 2, 0},
       1,
       0,
       2.0,
       true,
       {0, pushAt2, 0},
       {0, 0.75f * pushAt2, 0},
       {0, 0.25f * pushAt2, 0}},
      {"other side, three quarters",
       {5, -2, 0},
       1,
       0,
       2.0,
       true,
       {0, -pushAt2, 0},
       {0, -0.25f * pushAt2, 0},
       {0, -0.75f * pushAt2, 0}},
      {"higher exponent",
       {-5, 2, 0},
       1,
       0,
       5.0,
       true,
       {0, float(2 * std::pow(2.5, 5) / 1.5), 0},
       {0, float(0.75 * 2 * std::pow(2.5, 5) / 1.5), 0},
       {0, float(0.25 * 2 * std::pow(2.5, 5) / 1.5), 0}},
      {"growth enlarges the threshold",
       {-5, 2, 0},
       1,
       0.5f,
       2.0,
       true,
       {0, grownPush, 0},
       {0, 0.75f * grownPush, 0},
       {0, 0.25f * grownPush, 0}},
      {"node strength 2",
       {-5, 3, 0},
       4,
       0,
       2.0,
       true,
       {0, strongPush, 0},
       {0, 0.75f * strongPush, 0},
       {0, 0.25f * strongPush, 0}},
      {"overlap floored at 0.001",
       {0, 0.25f, 0},
       1,
       0,
       2.0,
       true,
       {0, float(0.25 * 3.999 * 3.999 / 0.001), 0},
       {0, float(0.5 * 0.25 * 3.999 * 3.999 / 0.001), 0},
       {0, float(0.5 * 0.25 * 3.999 * 3.999 / 0.001), 0}},
      {"beyond the threshold", {0, 5, 0}, 1, 0, 2.0, false, {}, {}, {}},
      {"exactly at the threshold", {0, 4.5f, 0}, 1, 0, 2.0, false, {}, {}, {}},
      {"foot outside the segment", {15, 1, 0}, 1, 0, 2.0, false, {}, {}, {}},
  };
  for (const Case& c : cases) {
    Drawing drawing;
    const node source = drawing.addNode({-10, 0, 0});
    const node target = drawing.addNode({10, 0, 0});
    const node n = drawing.addNode(c.position, Size(c.side, c.side, 1));
    const edge e = drawing.addEdge(source, target);
    drawing.buildFirstIteration(10, gamma);
    drawing.data->repulsionPower = c.power;
    if (c.workingSide > 0)
      drawing.setWorkingSide(n, c.workingSide);

    const Talvex::EdgePush push = drawing.talvex.computeEdgeRepulsion(*drawing.data, n, e);
    if (!c.pushes) {
      EXPECT_FALSE(push.pushes) << c.label;
      continue;
    }
    ASSERT_TRUE(push.pushes) << c.label;
    expectCoordNear(push.onNode, c.onNode, c.label + ", node");
    expectCoordNear(push.onSource, c.onSource, c.label + ", source");
    expectCoordNear(push.onTarget, c.onTarget, c.label + ", target");

    // The segment's own ends are never pushed by it.
    for (node end : {source, target})
      EXPECT_FALSE(drawing.talvex.computeEdgeRepulsion(*drawing.data, end, e).pushes) << c.label;
  }
}

// Near the ends of a segment the foot of the perpendicular is rounded onto the segment or off it:
// whether the segment pushes is what the border distance of the general geometry says, for feet
// a few rounding units before and beyond either end, on segments near the origin and far from it,
// long, short and shorter than the points' comparison tolerance.
TEST(EdgeRepulsion, FeetNearTheEndsPushAsTheBorderDistanceSays) {
  const double gamma = 4;
  Drawing drawing;
  const node source = drawing.addNode({0, 0, 0});
  const node target = drawing.addNode({1, 0, 0});
  const node n = drawing.addNode({0, 1, 0}, Size(0.5f, 0.5f, 1));
  const edge e = drawing.addEdge(source, target);
  drawing.buildFirstIteration(10, gamma);
  TalvexData& data = *drawing.data;
  const double threshold = gamma + drawing.talvex.sizeDifference(data, n);

  std::size_t roundedOnto = 0, pushes = 0, cases = 0;
  for (double origin : {0.0, 3.0e3, 1.0e5, 1.0e6})
    for (double length : {10.0, 1e-3, 3e-4})
      for (double angle : {0.0, 0.6, 2.2}) {
        const double ux = std::cos(angle), uy = std::sin(angle);
        const Coord A(float(origin), float(-origin / 2), 0);
        const Coord B(float(origin + length * ux), float(-origin / 2 + length * uy), 0);
        data.setPosition(source, A);
        data.setPosition(target, B);
        // Steps of a few units in the last place of the coordinates.
        const double step = std::ldexp(std::max({origin, length, 1e-30}), -26);
        for (double end : {0.0, 1.0})
          for (int k = -60; k <= 60; ++k) {
            const double along = end * length + (end == 0 ? -k : k) * step;
            const Coord N(float(A.x() + along * ux - uy), float(A.y() + along * uy + ux), 0);
            data.setPosition(n, N);
            const double distance =
                std::max(0.001, Geom2D::getNodeEdgeDist(N, data.workingSize(n), A, B));
            const bool expected = threshold > distance;
            const Talvex::EdgePush push = drawing.talvex.computeEdgeRepulsion(data, n, e);
            ASSERT_EQ(push.pushes, expected)
                << "origin " << origin << ", length " << length << ", angle " << angle << ", end "
                << end << ", step " << k;
            ++cases;
            pushes += expected;
            // Beyond the end in exact arithmetic on the stored coordinates, on it once rounded.
            const double abX = double(B.x()) - A.x(), abY = double(B.y()) - A.y();
            const double foot = (double(N.x()) - A.x()) * abX + (double(N.y()) - A.y()) * abY;
            roundedOnto += expected && (foot < 0 || foot > abX * abX + abY * abY);
          }
      }
  // The cases reach both sides of the ends, and feet that only the rounding puts on the segment.
  EXPECT_GT(pushes, cases / 4);
  EXPECT_LT(pushes, cases * 3 / 4);
  EXPECT_GT(roundedOnto, 0u);
}

TEST(EdgeRepulsion, SegmentWithCoincidentEndsSharesTheReactionEqually) {
  Drawing drawing;
  const node source = drawing.addNode({0, 0, 0});
  const node target = drawing.addNode({0, 0, 0});
  const node n = drawing.addNode({0, 1, 0});
  const edge e = drawing.addEdge(source, target);
  drawing.buildFirstIteration(10, 4);

  const Talvex::EdgePush push = drawing.talvex.computeEdgeRepulsion(*drawing.data, n, e);
  ASSERT_TRUE(push.pushes);
  // Border distance 1 - 0.5, threshold 4.
  expectCoordNear(push.onNode, {0, 24.5f, 0}, "node");
  expectCoordNear(push.onSource, {0, 12.25f, 0}, "source");
  expectCoordNear(push.onTarget, {0, 12.25f, 0}, "target");
}

// ---------------------------------------------------------------------------------------------
// All forces of one iteration

TEST(CalculateForces, TwoInputNodesJoinedByAnEdgeRepelAndAttract) {
  Drawing drawing;
  const node a = drawing.addNode({0, 0, 0});
  const node b = drawing.addNode({9, 0, 0});
  drawing.addEdge(a, b);
  drawing.buildFirstIteration(4, 4);
  drawing.data->gravCentre = Coord(4.5f, 0, 0);
  drawing.data->setTemperature(0, 10);

  drawing.talvex.calculateForces(*drawing.data, drawing.sSize.get());
  // Gravity (2, 0); attraction (9, 0) x 8 / 4; repulsion (-9, 0) x (4 / 8)^2.
  expectCoordNear(drawing.force(a), {2 + 18 - 2.25f, 0, 0}, "source");
  expectCoordNear(drawing.force(b), {-2 - 18 + 2.25f, 0, 0}, "target");
}

TEST(CalculateForces, SegmentsSpareAPairOnlyFromTheSmallerId) {
  // Input edge 0 -> 1 bent once: the bend node has the largest id; the first segment runs from
  // the source to it, the last one from it to the target.
  Drawing drawing;
  const node source = drawing.addNode({0, 0, 0});
  const node target = drawing.addNode({4, 0, 0});
  const edge bent = drawing.addEdge(source, target, {Coord(2, 2, 0)});
  drawing.buildFirstIteration(4, 1);
  TalvexData& data = *drawing.data;
  data.gravCentre = Coord(2, 0.5f, 0);
  data.setTemperature(0, 10);
  drawing.setVisibility({}, {});
  const node bend = drawing.onlyBendOf(bent);
  ASSERT_GT(bend.id, target.id);
  const std::vector<edge> segments = drawing.segmentsOf(bent);
  ASSERT_EQ(segments.size(), 2u);

  drawing.talvex.calculateForces(data, drawing.sSize.get());

  Talvex& t = drawing.talvex;
  const Coord firstPull = t.getAdjacentNodeActraction(data, segments[0]);
  const Coord lastPull = t.getAdjacentNodeActraction(data, segments[1]);
  const Coord inputPair = t.getNodeRepulsion(data, source, target);
  const Coord lastPair = t.getNodeRepulsion(data, target, bend);
  const Coord firstPair = t.getNodeRepulsion(data, source, bend);
  // The rule is visible only if both candidate pushes are real.
  ASSERT_GT(lastPair.norm(), 0.1f);
  ASSERT_GT(firstPair.norm(), 0.1f);

  expectCoordNear(drawing.force(source),
                  t.getGravityActraction(data, source) + firstPull + inputPair, "source");
  expectCoordNear(drawing.force(target),
                  t.getGravityActraction(data, target) - lastPull - inputPair + lastPair, "target");
  expectCoordNear(drawing.force(bend),
                  t.getGravityActraction(data, bend) - firstPull + lastPull - lastPair, "bend");
}

TEST(CalculateForces, SeenSegmentPushesTheNodeAndItsEnds) {
  Drawing drawing;
  const node source = drawing.addNode({-10, 0, 0});
  const node target = drawing.addNode({10, 0, 0});
  const node n = drawing.addNode({-5, 2, 0});
  const edge e = drawing.addEdge(source, target);
  drawing.buildFirstIteration(10, 4);
  TalvexData& data = *drawing.data;
  data.gravCentre = Coord(0, 10, 0);
  data.setTemperature(0, 10);
  drawing.setVisibility({n}, {e});

  drawing.talvex.calculateForces(data, drawing.sSize.get());

  Talvex& t = drawing.talvex;
  const Coord pull = t.getAdjacentNodeActraction(data, e);
  const Coord r01 = t.getNodeRepulsion(data, source, target);
  const Coord r02 = t.getNodeRepulsion(data, source, n);
  const Coord r12 = t.getNodeRepulsion(data, target, n);
  const float push = float(2 * 2.5 * 2.5 / 1.5); // as worked out for the lone push above
  expectCoordNear(drawing.force(n), t.getGravityActraction(data, n) - r02 - r12 + Coord(0, push, 0),
                  "node");
  expectCoordNear(drawing.force(source),
                  t.getGravityActraction(data, source) + pull + r01 + r02 -
                      Coord(0, 0.75f * push, 0),
                  "source");
  expectCoordNear(drawing.force(target),
                  t.getGravityActraction(data, target) - pull - r01 + r12 -
                      Coord(0, 0.25f * push, 0),
                  "target");
}

// Segments are looked for in a square of half side 3 gamma around the node: a node still
// growing towards a large size is pushed by a segment within it, and not by one just outside,
// however far its threshold reaches.
TEST(CalculateForces, SegmentsAreSoughtWithinThreeGamma) {
  struct Case {
    float height; // of the node above the segment; the segment's rectangle reaches 0.5
    bool pushed;
  };
  const double gamma = 2.0;
  for (const Case& c : {Case{5.4f, true}, Case{6.6f, false}}) {
    SCOPED_TRACE(c.height);
    Drawing drawing;
    const node source = drawing.addNode({-50, 0, 0});
    const node target = drawing.addNode({50, 0, 0});
    const node n = drawing.addNode({0, c.height, 0}, Size(20, 20, 1));
    const edge e = drawing.addEdge(source, target);
    drawing.buildFirstIteration(10, gamma);
    drawing.setWorkingSide(n, 0.001f);
    TalvexData& data = *drawing.data;
    data.setTemperature(0, 10);
    drawing.setVisibility({n}, {e});

    const Talvex::EdgePush push = drawing.talvex.computeEdgeRepulsion(data, n, e);
    ASSERT_TRUE(push.pushes) << "within the node's threshold";
    ASSERT_GT(push.onNode.y(), 0.0f);

    drawing.talvex.calculateForces(data, drawing.sSize.get());
    const Coord expected =
        drawing.talvex.getGravityActraction(data, n) + (c.pushed ? push.onNode : Coord(0, 0, 0));
    expectCoordNear(drawing.force(n), expected, "node");
  }
}

TEST(CalculateForces, UnseenSegmentDoesNotPush) {
  Drawing drawing;
  const node source = drawing.addNode({-10, 0, 0});
  const node target = drawing.addNode({10, 0, 0});
  const node n = drawing.addNode({-5, 2, 0});
  drawing.addEdge(source, target);
  drawing.buildFirstIteration(10, 4);
  TalvexData& data = *drawing.data;
  data.setTemperature(0, 10);
  drawing.setVisibility({n}, {});

  drawing.talvex.calculateForces(data, drawing.sSize.get());

  Talvex& t = drawing.talvex;
  expectCoordNear(drawing.force(n),
                  t.getGravityActraction(data, n) - t.getNodeRepulsion(data, source, n) -
                      t.getNodeRepulsion(data, target, n),
                  "node");
}

TEST(CalculateForces, OnlyNodeOfAGraphFeelsNoForce) {
  Drawing drawing;
  const node n = drawing.addNode({3, -2, 0});
  drawing.buildFirstIteration(10, 10);
  drawing.data->gravCentre = Coord(3, -2, 0);
  drawing.data->setTemperature(0, 1);
  drawing.talvex.calculateForces(*drawing.data, drawing.sSize.get());
  EXPECT_TRUE(isFinite(drawing.force(n)));
  EXPECT_EQ(drawing.force(n), Coord(0, 0, 0));
}

TEST(CalculateForces, NodesRepelWhenTheirBordersComeWithinThreeDelta) {
  // 100 x 100 boxes with delta 4: the search reaches 3 x 4 beyond the first box's border, so a
  // box 5 beyond it repels and one 100 beyond it does not, although both centres lie far outside
  // a square of 3 x delta about the first centre.
  struct Case {
    float secondX;
    bool repels;
  };
  for (const Case& c : {Case{105, true}, Case{200, false}}) {
    Drawing drawing;
    const node a = drawing.addNode({0, 0, 0}, Size(100, 100, 1));
    const node b = drawing.addNode({c.secondX, 0, 0}, Size(100, 100, 1));
    drawing.buildFirstIteration(4, 4);
    TalvexData& data = *drawing.data;
    data.gravCentre = Coord(c.secondX / 2, 0, 0);
    data.setTemperature(0, 10);

    drawing.talvex.calculateForces(data, drawing.sSize.get());

    Talvex& t = drawing.talvex;
    const Coord push = t.getNodeRepulsion(data, a, b);
    ASSERT_GT(push.norm(), 0.1f);
    const Coord expected = t.getGravityActraction(data, a) + (c.repels ? push : Coord(0, 0, 0));
    expectCoordNear(drawing.force(a), expected, "first box at x " + std::to_string(c.secondX));
  }
}

// A node looks for the segments that push it only as far as a push can reach: on jittered grids
// with strengths from 0.2 to 2 on nodes and edges, nodes of sides 0.5 to 4 still growing and
// gamma from 2 to 12, every segment that pushes a node and lies within the whole 3 x gamma square
// also meets the smaller square; and the smaller square is smaller somewhere.
TEST(CalculateForces, SegmentSearchReachesEveryPush) {
  unsigned int state = 12345;
  auto uniform = [&state](double low, double high) {
    state = state * 1103515245u + 12345u;
    return low + (high - low) * ((state >> 8) & 0xffff) / 65535.0;
  };
  for (double gamma : {2.0, 5.0, 12.0}) {
    SCOPED_TRACE("gamma " + std::to_string(gamma));
    Drawing drawing(Drawing::strengths);
    const int side = 9;
    std::vector<node> nodes;
    for (int row = 0; row < side; ++row)
      for (int column = 0; column < side; ++column) {
        const float nodeSide = float(uniform(0.5, 4));
        nodes.push_back(drawing.addNode(
            Coord(float(column * 6 + uniform(-2, 2)), float(row * 6 + uniform(-2, 2)), 0),
            Size(nodeSide, nodeSide, 1)));
        drawing.strength->setNodeValue(nodes.back(), uniform(0.2, 2));
      }
    std::vector<edge> edges;
    for (int row = 0; row < side; ++row)
      for (int column = 0; column < side; ++column) {
        const node here = nodes[row * side + column];
        if (column + 1 < side)
          edges.push_back(drawing.addEdge(here, nodes[row * side + column + 1]));
        if (row + 1 < side)
          edges.push_back(drawing.addEdge(here, nodes[(row + 1) * side + column]));
      }
    for (edge e : edges)
      drawing.strength->setEdgeValue(e, uniform(0.2, 2));
    drawing.build(5, gamma);
    for (node n : nodes)
      drawing.setWorkingSide(
          n, float(uniform(0.001, 1)) *
                 drawing.graph->getProperty<tlp::SizeProperty>("viewSize")->getNodeValue(n).getW());
    TalvexData& data = *drawing.data;
    data.setTemperature(0, 10);
    drawing.setVisibility(nodes, edges);
    data.takeWorkingSizes(*drawing.sSize);

    double segmentStrength = 0;
    float extent = 0;
    for (edge e : edges) {
      segmentStrength = std::max(segmentStrength, std::fabs(data.segmentStrength(e)));
      for (node end : {data.segmentEnds(e).first, data.segmentEnds(e).second})
        extent = std::max(
            {extent, std::fabs(data.position(end).x()), std::fabs(data.position(end).y())});
    }
    std::size_t pushes = 0;
    bool smaller = false;
    for (node n : nodes) {
      const double halfSide = drawing.talvex.segmentSearchHalfSide(
          data, n, drawing.talvex.sizeDifference(data, n), segmentStrength, extent);
      smaller = smaller || halfSide < 3 * gamma;
      std::vector<edge> whole, near;
      data.getNearbySEdges(n, 3 * gamma, whole, true);
      data.getNearbySEdges(n, halfSide, near, true);
      for (edge e : whole) {
        if (!drawing.talvex.computeEdgeRepulsion(data, n, e).pushes)
          continue;
        ++pushes;
        EXPECT_TRUE(std::binary_search(near.begin(), near.end(), e, TalvexData::edgeComp))
            << "node " << n.id << ", segment " << e.id;
      }
    }
    EXPECT_GT(pushes, nodes.size() / 2) << "too few pushes to show anything";
    EXPECT_TRUE(smaller);
  }
}
