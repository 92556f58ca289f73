// Movement limits of a node whose perpendicular foot lies beyond a segment or exactly at one of
// its ends: every one of the five sectors around each direction, for the node and for both ends.
#include "SmallDrawing.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <limits>
#include <string>
#include <vector>

namespace {

const double inf = std::numeric_limits<double>::infinity();
const double pi = 3.141592653589793;
// A sector that the pair leaves as it was (every limit starts infinite).
const double untouched = -1;
// A sector whose border lies at a right angle to the obstacle: no limit that matters.
const double noEffectiveLimit = -2;

// A limit expected as a factor of one of the reaches, or one of the markers above.
struct Expected {
  double factor;
  double reach = 0;
};

// 1 / cos(theta - border): how far a move along the border of a sector may go for the advance
// `reach` in the direction theta.
double secant(double theta, double border) {
  return 1 / std::cos(theta - border);
}

void expectLimits(const double* limits, const std::vector<Expected>& expected,
                  const std::string& who) {
  for (int k = 0; k < numberOfSectors; ++k) {
    SCOPED_TRACE(who + ", sector " + std::to_string(k));
    const Expected& e = expected[k];
    if (e.factor == untouched)
      EXPECT_EQ(limits[k], inf);
    else if (e.factor == noEffectiveLimit)
      EXPECT_GE(limits[k], 1e15 * e.reach);
    else
      EXPECT_NEAR(limits[k], e.factor * e.reach, e.factor * e.reach * 1e-9);
  }
}

// Builds the model of the drawing with every working side 1 and all limits infinite, and lowers
// the limits for the pair of node n and segment e alone.
void limitByThePair(talvex_test::SmallDrawing& drawing, tlp::node n, tlp::edge e) {
  drawing.build(1, 1);
  drawing.setWorkingSides(1);
  for (const SNodeData* record : drawing.data->sNodes)
    std::fill_n(drawing.data->limits(record->theNode), numberOfSectors, inf);
  drawing.talvex.updateInstanceMaxMovements(*drawing.data, n, e);
}

// Node n at the origin, the nearer end E at (10, 0) in sector 0 and the farther end F at (15, 30)
// in sector 1; the foot lies beyond E. n keeps to both reaches, each in its five sectors (sector 3
// only F's); both ends keep to E's reach around sector 4, and F also to its own reach around
// sector 5 (sector 7 only its own). Whichever of the two is the edge's source.
TEST(PairLimits, FootBeyondAnEndLimitsAcrossAllFiveSectorsOfBothEnds) {
  for (bool nearEndIsSource : {false, true}) {
    SCOPED_TRACE(nearEndIsSource ? "near end is the source" : "near end is the target");
    talvex_test::SmallDrawing drawing;
    const tlp::node n = drawing.addNode({0, 0, 0});
    const tlp::node near = drawing.addNode({10, 0, 0});
    const tlp::node far = drawing.addNode({15, 30, 0});
    limitByThePair(drawing, n,
                   nearEndIsSource ? drawing.addEdge(near, far) : drawing.addEdge(far, near));
    auto limits = [&](tlp::node v) { return drawing.data->limits(v); };

    // Node-node border distances less the two half sides of 0.5.
    const double dE = (10.0 - 1.0) / 2.5;
    const double dF = (std::sqrt(15.0 * 15.0 + 30.0 * 30.0) - 1.0) / 2.5;
    const double theta = std::atan(2.0); // direction of F from n
    const double q = pi / 4;
    const double sqrt2 = std::sqrt(2.0);
    auto fromE = [&](double factor) { return Expected{factor, dE}; };
    auto fromF = [&](double factor) { return Expected{factor, dF}; };
    const Expected no{untouched};

    // E's sectors 6, 7, 0, 1, 2 and F's 7, 0, 1, 2, 3; each sector the smaller candidate.
    expectLimits(limits(n),
                 {fromE(1), fromE(sqrt2), fromF(secant(theta, 2 * q)), fromF(secant(theta, 3 * q)),
                  no, no, fromE(sqrt2), fromE(1)},
                 "node");
    // Back towards n from E (direction pi): sectors 2 to 6, for both ends.
    expectLimits(
        limits(near),
        {no, no, fromE(sqrt2), fromE(1), fromE(1), fromE(sqrt2), {noEffectiveLimit, dE}, no},
        "near end");
    // F also back towards n by its own reach (direction theta + pi): sectors 3 to 7.
    expectLimits(limits(far),
                 {no, no, fromE(sqrt2), fromE(1), fromE(1), fromE(sqrt2),
                  fromF(secant(theta + pi, 6 * q)), fromF(secant(theta + pi, 7 * q))},
                 "far end");
  }
}

// The foot exactly at an end is on the segment: n keeps to its distance from the segment's line
// (9.5, its own half side only), not to the end node's (9), and both ends to the same reach
// around the sector opposite n's. The segment from (10, 0) up to (10, 20), or down to (10, -20),
// with the end at the foot as source or as target.
TEST(PairLimits, FootExactlyAtAnEndFacesTheSegment) {
  for (float farY : {20.0f, -20.0f})
    for (bool footAtSource : {false, true}) {
      SCOPED_TRACE(std::string(footAtSource ? "foot at the source" : "foot at the target") +
                   ", far end at y " + std::to_string(farY));
      talvex_test::SmallDrawing drawing;
      const tlp::node n = drawing.addNode({0, 0, 0});
      const tlp::node foot = drawing.addNode({10, 0, 0});
      const tlp::node far = drawing.addNode({10, farY, 0});
      limitByThePair(drawing, n,
                     footAtSource ? drawing.addEdge(foot, far) : drawing.addEdge(far, foot));
      auto limits = [&](tlp::node v) { return drawing.data->limits(v); };

      const double d = (10.0 - 0.5) / 2.5;
      const double sqrt2 = std::sqrt(2.0);
      const Expected no{untouched};
      auto at = [&](double factor) { return Expected{factor, d}; };
      expectLimits(limits(n),
                   {at(1), at(sqrt2), {noEffectiveLimit, d}, no, no, no, at(sqrt2), at(1)}, "node");
      for (tlp::node end : {foot, far})
        expectLimits(limits(end),
                     {no, no, at(sqrt2), at(1), at(1), at(sqrt2), {noEffectiveLimit, d}, no},
                     end == foot ? "end at the foot" : "far end");
    }
}

} // namespace
