// Movement limits per sector and node moves, on small drawings built through the framework.
#include "SmallDrawing.h"

#include "Talvex.h"
#include "TalvexData.h"
#include "libGeometry.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cctype>
#include <cmath>
#include <limits>
#include <ostream>
#include <string>
#include <vector>

namespace {

const double maxDouble = std::numeric_limits<double>::max();
const double inf = std::numeric_limits<double>::infinity();
const double pi = 3.141592653589793;
// Marks a sector whose limit must keep its starting value.
const double unchanged = -1;

// A drawing of a few nodes and straight edges, some perhaps crossable, with its working model
// and working sizes.
class Drawing : public talvex_test::SmallDrawing {
public:
  Drawing() : SmallDrawing(crossableEdges) {}

  // Builds the working model; every working size is `workingSide` square.
  void buildWithSides(double delta, float workingSide) {
    build(delta, delta);
    setWorkingSides(workingSide);
  }

  // Replaces the computed visibility: node n touches the regions nodeRegions[n], edge e bounds
  // edgeRegions[e]; elements not listed touch and bound none.
  void setRegions(const std::vector<std::pair<tlp::node, RegionSet>>& nodeRegions,
                  const std::vector<std::pair<tlp::edge, RegionSet>>& edgeRegions) {
    for (SNodeData* record : data->sNodes)
      record->regions.clear();
    for (OEdgeData* record : data->oEdges)
      record->regions.clear();
    data->regionBoundaries.clear();
    for (const auto& entry : nodeRegions) {
      data->sNodes[entry.first]->regions = entry.second;
      for (unsigned int region : entry.second)
        if (region >= data->regionBoundaries.size())
          data->regionBoundaries.resize(region + 1);
    }
    for (const auto& entry : edgeRegions) {
      OEdgeData* record = data->oEdges[entry.first];
      record->regions = entry.second;
      for (unsigned int region : entry.second) {
        if (region >= data->regionBoundaries.size())
          data->regionBoundaries.resize(region + 1);
        data->regionBoundaries[region].push_back(record);
      }
    }
    data->invalidateVisibility();
  }

  void setAllLimits(double value) {
    for (SNodeData* record : data->sNodes)
      std::fill(data->limits(record->theNode), data->limits(record->theNode) + numberOfSectors,
                value);
  }

  const double* limits(tlp::node n) const { return data->limits(n); }
};

// expected[k] is the factor of the reach d in sector k, or `unchanged`.
void expectLimits(const double* limits, const std::vector<double>& expected, double d, double start,
                  const std::string& who) {
  for (int k = 0; k < numberOfSectors; ++k) {
    SCOPED_TRACE(who + ", sector " + std::to_string(k));
    if (expected[k] == unchanged)
      EXPECT_EQ(limits[k], start);
    else
      EXPECT_NEAR(limits[k], expected[k] * d, expected[k] * d * 1e-12);
  }
}

// The segment (-10, 0)-(10, 0) from a to b, and a node n that each test places.
class SegmentBelowNode : public ::testing::Test {
protected:
  Drawing drawing;
  tlp::node a, b, n;
  tlp::edge e;

  void SetUp() override {
    a = drawing.addNode({-10, 0, 0});
    b = drawing.addNode({10, 0, 0});
    e = drawing.addEdge(a, b);
  }

  // Places n at `position`, builds the model with delta 1 and every working side `side`, and
  // lowers the limits of n and of the segment's ends, all infinite before, for this pair alone.
  void limitByThePair(const tlp::Coord& position, float side) {
    n = drawing.addNode(position);
    drawing.buildWithSides(1, side);
    drawing.setAllLimits(inf);
    drawing.talvex.updateInstanceMaxMovements(*drawing.data, n, e);
  }
};

TEST_F(SegmentBelowNode, SectorFactorsAroundTheDirectionToTheSegment) {
  limitByThePair({0, 5, 0}, 6); // border distance 2

  // Reach below 1 keeps the "no limit" factor finite, so the product is visible. The sector
  // whose nearest border is at a right angle to the direction (sector 0 of the node, sector 4 of
  // the ends) has no limit: no move along it advances towards the obstacle.
  const double d = (5.0 - 3.0) / 2.5;
  const double sqrt2 = std::sqrt(2.0);
  expectLimits(drawing.limits(n), {maxDouble, unchanged, unchanged, unchanged, sqrt2, 1, 1, sqrt2},
               d, inf, "node");
  for (tlp::node end : {a, b})
    expectLimits(drawing.limits(end),
                 {sqrt2, 1, 1, sqrt2, maxDouble, unchanged, unchanged, unchanged}, d, inf,
                 end == a ? "source" : "target");
}

// A node touching the segment, or lying on it, is stopped in the five sectors facing the segment
// (around sector 6, which a node on the segment takes for the zero direction), and so are the
// segment's ends in the five facing the node.
struct StopCase {
  std::string name;
  tlp::Coord position;
  float side;
};

void PrintTo(const StopCase& c, std::ostream* os) {
  *os << c.name;
}

class SegmentTouchingNode : public SegmentBelowNode,
                            public ::testing::WithParamInterface<StopCase> {};

TEST_P(SegmentTouchingNode, StopsAllFiveFacingSectors) {
  limitByThePair(GetParam().position, GetParam().side);
  const double z = 0; // every lowered sector becomes exactly 0
  expectLimits(drawing.limits(n), {z, unchanged, unchanged, unchanged, z, z, z, z}, 1, inf, "node");
  for (tlp::node end : {a, b})
    expectLimits(drawing.limits(end), {z, z, z, z, z, unchanged, unchanged, unchanged}, 1, inf,
                 "end");
}

INSTANTIATE_TEST_SUITE_P(
    Cases, SegmentTouchingNode,
    ::testing::Values(StopCase{"BorderDistanceZero", {0, 5, 0}, 10},
                      StopCase{"BorderDistanceMinusOne", {0, 5, 0}, 12},
                      StopCase{"NodeOnTheSegmentTakesTheZeroDirectionAsSectorSix", {0, 0, 0}, 1}),
    [](const ::testing::TestParamInfo<StopCase>& info) { return info.param.name; });

TEST_F(SegmentBelowNode, FootBeyondAnEndLimitsByTheEndNodes) {
  // Both ends lie in sector 4 seen from the node; the line of the segment is much nearer (0.5)
  // than either end node. The foot lies beyond b, so a keeps to the bound of b as well.
  limitByThePair({14, 1, 0}, 1);
  const double dB = (std::sqrt(4.0 * 4.0 + 1.0) - 1.0) / 2.5;
  EXPECT_DOUBLE_EQ(drawing.limits(n)[4], dB);
  EXPECT_DOUBLE_EQ(drawing.limits(a)[0], dB);
  EXPECT_DOUBLE_EQ(drawing.limits(b)[0], dB);
  // Each end is limited only around the direction back to the node.
  for (int k : {3, 4, 5})
    EXPECT_EQ(drawing.limits(a)[k], inf) << "sector " << k;
  for (int k = 0; k < numberOfSectors; ++k)
    EXPECT_GE(drawing.limits(n)[k], dB) << "sector " << k;
}

// Whether point n, moving linearly from n0 to n1 while the segment moves linearly from a0-b0 to
// a1-b1, lies on the segment at some moment after the start (a touch that is no passage included).
bool sweeps(const tlp::Coord& n0, const tlp::Coord& n1, const tlp::Coord& a0, const tlp::Coord& a1,
            const tlp::Coord& b0, const tlp::Coord& b1) {
  auto cross = [](double ux, double uy, double vx, double vy) { return ux * vy - uy * vx; };
  const double ux = b0.x() - a0.x(), uy = b0.y() - a0.y();
  const double dux = (b1.x() - a1.x()) - ux, duy = (b1.y() - a1.y()) - uy;
  const double wx = n0.x() - a0.x(), wy = n0.y() - a0.y();
  const double dwx = (n1.x() - a1.x()) - wx, dwy = (n1.y() - a1.y()) - wy;
  // The side of n relative to the segment's line is c + b t + a t^2.
  const double c = cross(ux, uy, wx, wy);
  const double b = cross(ux, uy, dwx, dwy) + cross(dux, duy, wx, wy);
  const double a = cross(dux, duy, dwx, dwy);
  std::vector<double> roots;
  if (std::fabs(a) < 1e-12) {
    if (b != 0)
      roots.push_back(-c / b);
  } else if (b * b - 4 * a * c >= 0) {
    const double root = std::sqrt(b * b - 4 * a * c);
    roots = {(-b - root) / (2 * a), (-b + root) / (2 * a)};
  }
  for (double t : roots) {
    if (!(t > 0 && t <= 1))
      continue;
    const double sx = ux + t * dux, sy = uy + t * duy;
    const double along = (sx * (wx + t * dwx) + sy * (wy + t * dwy)) / (sx * sx + sy * sy);
    if (along >= 0 && along <= 1)
      return true;
  }
  return false;
}

// The move of a node by its full limit in direction `angle`, at most the largest move.
tlp::Coord fullMove(const double* limits, double angle, double maxMovement) {
  const tlp::Coord direction(std::cos(angle), std::sin(angle), 0);
  const unsigned int sector = Geom2D::getSector(direction, numberOfSectors) & 7u;
  return direction * static_cast<float>(std::min(limits[sector], maxMovement));
}

// How many combinations of moves of node n and of the ends of segment e, each by its full limit in
// one of 48 directions (or not at all), carry the segment over the node.
int passagesWithinLimits(const Drawing& drawing, tlp::node n, tlp::edge e) {
  const double maxMovement = drawing.data->maxMovement;
  const std::pair<tlp::node, tlp::node> ends = drawing.graph->ends(e);
  const tlp::node nodes[3] = {n, ends.first, ends.second};
  std::vector<tlp::Coord> moves[3];
  const int directions = 48;
  for (int i = 0; i < 3; ++i) {
    moves[i].push_back({0, 0, 0});
    for (int k = 0; k < directions; ++k)
      moves[i].push_back(
          fullMove(drawing.limits(nodes[i]), 2 * pi * (k + 0.5) / directions, maxMovement));
  }
  const tlp::Coord N = drawing.layout->getNodeValue(n);
  const tlp::Coord A = drawing.layout->getNodeValue(ends.first);
  const tlp::Coord B = drawing.layout->getNodeValue(ends.second);
  int passages = 0;
  for (const tlp::Coord& mN : moves[0])
    for (const tlp::Coord& mA : moves[1])
      for (const tlp::Coord& mB : moves[2])
        passages += sweeps(N, N + mN, A, A + mA, B, B + mB);
  return passages;
}

// The foot of the perpendicular lies beyond the near end a; the far end b may not swing the
// segment over the node while a slides along the node's side, whatever directions the three
// take within their limits.
TEST(FootBeyondAnEnd, NoMovesWithinTheLimitsCarryTheSegmentOverTheNode) {
  Drawing drawing;
  const tlp::node n = drawing.addNode({0, 0, 0});
  const tlp::node a = drawing.addNode({5, 1, 0});
  const tlp::node b = drawing.addNode({5, 30, 0});
  const tlp::edge e = drawing.addEdge(a, b);
  drawing.buildWithSides(10, 0.001f);
  drawing.data->reset();
  drawing.talvex.updateInstanceMaxMovements(*drawing.data, n, e);
  EXPECT_EQ(passagesWithinLimits(drawing, n, e), 0);
}

// Edges y = x and y = -x cross at the origin; an edge closing them at x = 30 makes the wedge to
// the right of the crossing a region, in which node n lies. A third edge crosses both just left
// of the crossing, so n is not given it to see. Sliding that edge to the right over the crossing
// (no node passes through an edge for that) turns the small triangle of the three inside out, and
// the wedge is now bounded by the third edge too: n is kept from passing through it.
TEST(CrossingsSlide, ANodeIsLimitedByTheSegmentsOfItsChangedRegion) {
  Drawing drawing;
  const tlp::node n = drawing.addNode({10, 0, 0});
  const tlp::node rise0 = drawing.addNode({-10, -10, 0}), rise1 = drawing.addNode({30, 30, 0});
  const tlp::node fall0 = drawing.addNode({-10, 10, 0}), fall1 = drawing.addNode({30, -30, 0});
  drawing.addEdge(rise0, rise1);
  drawing.addEdge(fall0, fall1);
  drawing.addEdge(rise1, fall1);
  const tlp::node low = drawing.addNode({-3, -20, 0}), high = drawing.addNode({-3, 20, 0});
  const tlp::edge third = drawing.addEdge(low, high);
  drawing.buildWithSides(1, 0.001f);
  drawing.layout->setNodeValue(low, {8, -20, 0});
  drawing.layout->setNodeValue(high, {8, 20, 0});
  drawing.data->reset();
  drawing.talvex.calculateMaxMovements(*drawing.data, drawing.sSize.get());
  EXPECT_EQ(passagesWithinLimits(drawing, n, third), 0);
}

TEST(MinSecant, FactorsForADirectionInTheMiddleOfASector) {
  Talvex talvex(nullptr);
  const double angle = 3 * pi / 2 + pi / 8; // sector 6
  struct Case {
    int i;
    int j;
    double factor;
  };
  const Case cases[] = {{-2, 4, 2.6131259297527530},
                        {-1, 5, 1.0823922002923940},
                        {0, 6, 1},
                        {1, 7, 1.0823922002923940},
                        {2, 0, 2.6131259297527530}};
  for (const Case& c : cases)
    EXPECT_NEAR(talvex.getMinSecant(angle, c.i, c.j), c.factor, 1e-12) << "offset " << c.i;
}

TEST(MinSecant, SectorsTurningAwayHaveNoLimitAndNotANumberStays) {
  Talvex talvex(nullptr);
  // From the direction 0, the sector starting at 3pi/4 (j = 3) turns away entirely.
  EXPECT_EQ(talvex.getMinSecant(0, 2, 3), maxDouble);
  EXPECT_EQ(talvex.getMinSecant(0, -2, 5), maxDouble);
  // The offset 0 is always 1, whatever the angle.
  EXPECT_EQ(talvex.getMinSecant(std::nan(""), 0, 2), 1);
  EXPECT_TRUE(std::isnan(talvex.getMinSecant(std::nan(""), 1, 2)));
}

// The factor from a vector's components against its definition, 1 / cos(angle - border), with
// the angle and the cosine taken in long double: directions around the circle, on the borders
// and near them, at tiny and huge magnitudes.
TEST(MinSecant, FactorOfAVectorIsTheSecantOfItsAngleToTheNearestBorder) {
  const long double quarter = 3.14159265358979323846264338327950288L / 4;
  std::vector<tlp::Coord> directions;
  for (int k = 0; k < 64; ++k) {
    const double angle = 2 * pi * k / 64 + 0.0123 * (k % 5);
    for (double magnitude : {1e-40, 1e-3, 1.0, 1e5, 3e38})
      directions.push_back({static_cast<float>(magnitude * std::cos(angle)),
                            static_cast<float>(magnitude * std::sin(angle)), 0});
  }
  for (float m : {1e-40f, 1.0f, 3e38f})
    for (const tlp::Coord& unit :
         {tlp::Coord(1, 0, 0), tlp::Coord(1, 1, 0), tlp::Coord(0, -1, 0), tlp::Coord(-1, 1, 0),
          tlp::Coord(1, 1e-7f, 0), tlp::Coord(-1, -1.0001f, 0)})
      directions.push_back(unit * m);
  for (const tlp::Coord& v : directions) {
    const unsigned int sector = Geom2D::getOctant(v);
    const long double angle = std::atan2(static_cast<long double>(v.y()), v.x());
    const double length = Geom2D::module(v);
    for (int i = -2; i <= 2; ++i) {
      const int j = (sector + i) & 7;
      const int border = i > 0 ? j : j + 1;
      const long double cosine = std::cos(angle - border * quarter);
      const double factor = Talvex::getMinSecant(v, length, i, j);
      SCOPED_TRACE(testing::Message() << v.x() << ", " << v.y() << " offset " << i);
      if (i == 0)
        EXPECT_EQ(factor, 1);
      else if (cosine < 1e-9L) // at a right angle to the border or turning away
        EXPECT_EQ(factor, maxDouble);
      else
        EXPECT_NEAR(factor, 1 / cosine, 1e-12 / cosine);
      // The same factor as from the angle, within the rounding of the angle (which weighs more the
      // nearer the border is to a right angle), wherever that one is not the rounding of a right
      // angle.
      if (cosine > 1e-9L || cosine < -1e-9L) {
        const double fromAngle = Talvex::getMinSecant(Geom2D::calculateAngle(v), i, j);
        EXPECT_NEAR(factor, fromAngle, std::fabs(fromAngle) * (1e-12 + 4e-15 / std::fabs(cosine)));
      }
    }
  }
  // On a border the factor is exactly 1 towards it and there is no limit at the right angle.
  EXPECT_EQ(Talvex::getMinSecant(tlp::Coord(3, 3, 0), std::sqrt(18.0), -1, 0), 1);
  EXPECT_EQ(Talvex::getMinSecant(tlp::Coord(0, -5, 0), 5, 2, 0), maxDouble);
  EXPECT_EQ(Talvex::getMinSecant(tlp::Coord(0, 5, 0), 5, 2, 4), maxDouble);
  EXPECT_NEAR(Talvex::getMinSecant(tlp::Coord(0, 5, 0), 5, 1, 3), std::sqrt(2.0), 1e-15);
  // Components that are not numbers give a factor that is not one, which limits nothing.
  const float nan = std::numeric_limits<float>::quiet_NaN();
  EXPECT_TRUE(std::isnan(Talvex::getMinSecant(tlp::Coord(nan, 1, 0), nan, 1, 2)));
}

// Which pairs calculateMaxMovements considers: only segments the node sees, never its own.
TEST(CalculateMaxMovements, OnlySeenSegmentsThatAreNotIncidentLowerLimits) {
  struct Case {
    std::string name;
    bool nodeSees;
    bool expectLowered;
  };
  for (const Case& c : {Case{"seen", true, true}, Case{"not seen", false, false}}) {
    SCOPED_TRACE(c.name);
    Drawing drawing;
    tlp::node a = drawing.addNode({-10, 0, 0});
    tlp::node b = drawing.addNode({10, 0, 0});
    tlp::edge e = drawing.addEdge(a, b);
    tlp::node n = drawing.addNode({0, 5, 0});
    drawing.buildWithSides(1, 6);
    // The ends always see their own segment; the node sees it only in the first case.
    drawing.setRegions({{a, {0}}, {b, {0}}, {n, {c.nodeSees ? 0u : 1u}}}, {{e, {0}}});
    drawing.data->reset();
    drawing.talvex.calculateMaxMovements(*drawing.data, drawing.sSize.get());
    const double start = drawing.data->maxMovement;
    const double d = 0.8;
    for (tlp::node x : {a, b, n})
      for (int k = 0; k < numberOfSectors; ++k) {
        const bool lowered =
            c.expectLowered &&
            ((x == n && (k == 4 || k == 5 || k == 6 || k == 7)) || (x != n && k <= 3));
        if (lowered)
          EXPECT_LT(drawing.limits(x)[k], start) << "node " << x.id << " sector " << k;
        else
          EXPECT_EQ(drawing.limits(x)[k], start) << "node " << x.id << " sector " << k;
      }
    if (c.expectLowered) {
      EXPECT_DOUBLE_EQ(drawing.limits(n)[6], d);
      EXPECT_DOUBLE_EQ(drawing.limits(a)[2], d);
    }
  }
}

// An end node is still limited by another node's pass over its segment, and the visibility
// computed from the drawing leaves crossable segments out.
TEST(CalculateMaxMovements, ComputedVisibilityIgnoresCrossableSegments) {
  for (bool isCrossable : {false, true}) {
    SCOPED_TRACE(isCrossable ? "crossable" : "not crossable");
    Drawing drawing;
    tlp::node a = drawing.addNode({-10, 0, 0});
    tlp::node b = drawing.addNode({10, 0, 0});
    tlp::edge e = drawing.addEdge(a, b);
    tlp::node n = drawing.addNode({0, 5, 0});
    drawing.crossable->setEdgeValue(e, isCrossable);
    drawing.buildWithSides(1, 6);
    drawing.data->reset();
    drawing.talvex.calculateMaxMovements(*drawing.data, drawing.sSize.get());
    const double start = drawing.data->maxMovement;
    if (isCrossable) {
      for (tlp::node x : {a, b, n})
        for (int k = 0; k < numberOfSectors; ++k)
          EXPECT_EQ(drawing.limits(x)[k], start) << "node " << x.id << " sector " << k;
    } else {
      EXPECT_DOUBLE_EQ(drawing.limits(n)[6], 0.8);
      EXPECT_DOUBLE_EQ(drawing.limits(a)[2], 0.8);
      EXPECT_DOUBLE_EQ(drawing.limits(b)[1], 0.8);
    }
  }
}

// A lone node with a force and sector limits set by hand.
struct MoveCase {
  std::string name;
  tlp::Coord force;
  std::vector<double> limits; // one per sector
  tlp::Coord expectedShift;
};

class MoveNodes : public ::testing::TestWithParam<MoveCase> {};

TEST_P(MoveNodes, MovesAlongTheForceWithinTheSectorLimit) {
  const MoveCase& c = GetParam();
  Drawing drawing;
  const tlp::Coord start(1, 2, 3);
  tlp::node n = drawing.addNode(start);
  drawing.buildWithSides(1, 1);
  drawing.data->force(n) = c.force;
  for (int k = 0; k < numberOfSectors; ++k)
    drawing.data->limits(n)[k] = c.limits[k];

  drawing.talvex.moveNodes(*drawing.data);
  drawing.data->syncLayout();

  const tlp::Coord moved = drawing.layout->getNodeValue(n);
  EXPECT_EQ(drawing.data->position(n), moved);
  const tlp::Coord shift(moved.x() - start.x(), moved.y() - start.y(), moved.z() - start.z());
  for (int k = 0; k < 3; ++k)
    EXPECT_NEAR(shift[k], c.expectedShift[k], 2e-6) << "component " << k;
  if (c.expectedShift == tlp::Coord(0, 0, 0)) {
    for (int k = 0; k < 3; ++k)
      EXPECT_EQ(moved[k], start[k]) << "a node that does not move keeps its exact position";
  }
  EXPECT_EQ(drawing.data->force(n), c.force) << "the force record is not changed";
}

const std::vector<double> wide(8, 100);
const float largestBelowMilli = std::nextafter(0.001f, 0.0f);
const float nan = std::numeric_limits<float>::quiet_NaN();

INSTANTIATE_TEST_SUITE_P(
    Cases, MoveNodes,
    ::testing::Values(
        MoveCase{"negligible", {0.0003f, -0.0003f, 0.0003f}, wide, {0, 0, 0}},
        MoveCase{"just long enough", {0.002f, 0, 0}, wide, {0.002f, 0, 0}},
        // The nearest float to 0.001 is a little longer than 0.001 and moves; the float below
        // it does not.
        MoveCase{"below the null movement", {largestBelowMilli, 0, 0}, wide, {0, 0, 0}},
        MoveCase{"above the null movement", {0.001f, 0, 0}, wide, {0.001f, 0, 0}},
        MoveCase{"shortened to the limit, z alike",
                 {30, 40, 10},
                 {0, 2, 0, 0, 0, 0, 0, 0},
                 {1.2f, 1.6f, 0.4f}},
        MoveCase{"shortened below the null movement",
                 {3, 4, 0},
                 {0.0009, 0.0009, 0, 0, 0, 0, 0, 0},
                 {0, 0, 0}},
        MoveCase{"limit 0 in the force's sector", {5, 0, 0}, {0, 9, 9, 9, 9, 9, 9, 9}, {0, 0, 0}},
        MoveCase{"border pi/4 uses sector 1", {1, 1, 0}, {0, 100, 0, 0, 0, 0, 0, 0}, {1, 1, 0}},
        MoveCase{"border pi/4 not sector 0",
                 {1, 1, 0},
                 {100, 0, 100, 100, 100, 100, 100, 100},
                 {0, 0, 0}},
        MoveCase{"along z only", {0, 0, 5}, wide, {0, 0, 0}},
        MoveCase{"not a number", {nan, 0, 0}, wide, {0, 0, 0}}),
    [](const ::testing::TestParamInfo<MoveCase>& info) {
      std::string name;
      for (char ch : info.param.name)
        name += std::isalnum(static_cast<unsigned char>(ch)) ? ch : '_';
      return name;
    });

} // namespace
