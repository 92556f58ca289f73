// Plane geometry: tolerances, borders and precision of the operations on coordinates, and the
// forms that read positions and sizes of graph elements.
#include "libGeometry.h"

#include <tulip/Graph.h>
#include <tulip/LayoutProperty.h>
#include <tulip/SizeProperty.h>

#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <vector>

using tlp::Coord;
using tlp::edge;
using tlp::node;

namespace {

// Stands for "no distance": expected when the foot of a node falls beyond the ends of an edge, and
// from the minimum functions when no pair counts.
constexpr double farAway = std::numeric_limits<double>::max();
constexpr double notANumber = std::numeric_limits<double>::quiet_NaN();

// Compares each component within an absolute 1e-5, which is tighter than the tolerance of Coord's
// own ==, under which a difference of 0.0002 still counts as equal. A NaN component fails, because
// its difference is not within any bound.
void expectCoordEq(const Coord& actual, const Coord& expected) {
  EXPECT_NEAR(actual.x(), expected.x(), 1e-5) << actual;
  EXPECT_NEAR(actual.y(), expected.y(), 1e-5) << actual;
  EXPECT_NEAR(actual.z(), expected.z(), 1e-5) << actual;
}

// The second list is the first one reversed, so an operation that depended on the direction of the
// walk would give different answers for the two.
const std::vector<Coord> squareCounterClockwise = {{0, 0, 0}, {10, 0, 0}, {10, 10, 0}, {0, 10, 0}};
const std::vector<Coord> squareClockwise = {{0, 10, 0}, {10, 10, 0}, {10, 0, 0}, {0, 0, 0}};

} // namespace

// ---------------------------------------------------------------------------------------------
// Tolerance and units

TEST(GeomXD, AreEqualIsStrictWithinEpsilonAndFalseForNaN) {
  struct Case {
    double a, b;
    bool equal;
  };
  const double e = GeomXD::epsilon;
  // Two equal infinities count as unequal for the same reason as NaN: infinity minus infinity is
  // NaN, and a comparison of NaN with the tolerance is false.
  const Case cases[] = {{1.0, 1.01, false},         {1.0, 1.009, true},
                        {1.0, 0.991, true},         {1.0, 1.0 - e, false},
                        {1.0, 1.0 + e, false},      {0.0, -0.0099, true},
                        {0.0, 0.0, true},           {notANumber, 1.0, false},
                        {1.0, notANumber, false},   {notANumber, notANumber, false},
                        {INFINITY, INFINITY, false}};
  for (const Case& c : cases)
    EXPECT_EQ(GeomXD::areEqual(c.a, c.b), c.equal) << c.a << " vs " << c.b;
  EXPECT_EQ(GeomXD::epsilon, 0.01);
}

TEST(GeomXD, ConvertsAngleUnits) {
  EXPECT_EQ(GeomXD::toDegree(M_PI), 180.0);
  EXPECT_EQ(GeomXD::toRadiants(90), M_PI / 2);
  // The round trip rounds more than once, so it is compared within a few units in the last place,
  // while the conversions above must match bit for bit.
  EXPECT_DOUBLE_EQ(GeomXD::toDegree(GeomXD::toRadiants(37.5)), 37.5);
}

// ---------------------------------------------------------------------------------------------
// Lengths and products

TEST(Geom2D, ModuleIsPlanarAndSquaresInDoublePrecision) {
  // With z included, (3, 4, 12) would have length 13.
  EXPECT_EQ(Geom2D::module({3, 4, 12}), 5.0);
  EXPECT_EQ(Geom2D::module({0, 0, 7}), 0.0);
  // Squared in single precision these would overflow to infinity.
  const float big = std::ldexp(1.0f, 64);
  // The squares are 9 * 2^128 and 16 * 2^128, and the float range ends just below 2^128. Scaling
  // 3, 4, 5 by a power of two loses no bits, so the result can be compared exactly.
  EXPECT_EQ(Geom2D::module({3 * big, 4 * big, 0}), 5 * std::ldexp(1.0, 64));
}

TEST(Geom2D, DotProductIsPlanarAndComputedInSinglePrecision) {
  // 1 * 3 + 2 * 4 = 11; the z components would add another 35.
  EXPECT_EQ(Geom2D::dotProduct({1, 2, 5}, {3, 4, 7}), 11.0);
  // (1 + 2^-12)^2 = 1 + 2^-11 + 2^-24 needs one bit more than a float holds.
  const float a = 1 + 1.0f / 4096;
  // The last term, 2^-24, is half a float step above 1 + 2^-11, and the tie rounds to the even
  // neighbour, which drops it. A product taken in double would keep it and fail this exact
  // comparison.
  EXPECT_EQ(Geom2D::dotProduct({a, 0, 0}, {a, 0, 0}), 1 + 1.0 / 2048);
}

// ---------------------------------------------------------------------------------------------
// Directions and sectors

TEST(Geom2D, CalculateAngleCoversEveryQuadrantAxisAndTheZeroVector) {
  struct Case {
    Coord v;
    double angle;
  };
  // Angles run counter-clockwise from the positive x axis and start at 0. A vector without planar
  // extent gives -1, whatever its z, so callers can tell it from a true direction; getSector and
  // getTangent below take that -1 as an ordinary angle.
  const Case cases[] = {{{1, 0, 0}, 0},
                        {{1, 1, 0}, M_PI / 4},
                        {{0, 1, 0}, M_PI / 2},
                        {{-1, 1, 0}, 3 * M_PI / 4},
                        {{-1, 0, 0}, M_PI},
                        {{-1, -1, 0}, 5 * M_PI / 4},
                        {{0, -1, 0}, 3 * M_PI / 2},
                        {{1, -1, 0}, 7 * M_PI / 4},
                        {{0, 0, 0}, -1},
                        {{0, 0, 5}, -1},
                        {{2, 0, -9}, 0}};
  for (const Case& c : cases)
    EXPECT_DOUBLE_EQ(Geom2D::calculateAngle(c.v), c.angle) << c.v;
  // The two vertical axes are pinned to the bit, since a result one step lower would fall into the
  // sector before the border.
  EXPECT_EQ(Geom2D::calculateAngle({0, 1, 0}), 1.5707963267948966);
  EXPECT_EQ(Geom2D::calculateAngle({0, -1, 0}), 4.71238898038469);
}

TEST(Geom2D, CalculateAngleReachesExactlyTwoPiJustBelowThePositiveXAxis) {
  // Doubles near 6.28 lie about 9e-16 apart, so 2 pi - 1e-20 rounds to 2 pi itself. The range of
  // angles is therefore closed at its upper end, and code that turns an angle into an index must
  // expect the value 2 pi.
  EXPECT_EQ(Geom2D::calculateAngle({1, -1e-20f, 0}), 2 * M_PI);
  EXPECT_LT(Geom2D::calculateAngle({1, -1e-6f, 0}), 2 * M_PI);
}

TEST(Geom2D, GetSectorOfAnAngleTakesTheUpperSectorOnABorder) {
  struct Case {
    double angle;
    unsigned int n, sector;
  };
  // The sector is the angle divided by 2 pi / n, rounded down and not wrapped. So 2 pi among 8
  // gives 8, one past the last regular sector. The angle -1 among 8 is -1.27 sectors, rounds down
  // to -2 and wraps as unsigned to 4294967294; among 6 it is -0.95, which rounds down to -1.
  const Case cases[] = {{0, 8, 0},        {M_PI / 4, 8, 1},     {std::nextafter(M_PI / 4, 0), 8, 0},
                        {0.785, 8, 0},    {M_PI, 8, 4},         {3 * M_PI / 2, 8, 6},
                        {2 * M_PI, 8, 8}, {-1, 8, 4294967294u}, {-1, 6, 4294967295u},
                        {M_PI / 2, 4, 1}, {3.0, 2, 0},          {notANumber, 8, 0}};
  for (const Case& c : cases)
    EXPECT_EQ(Geom2D::getSector(c.angle, c.n), c.sector) << c.angle << " among " << c.n;
}

TEST(Geom2D, GetSectorOfAVectorUsesItsAngle) {
  struct Case {
    Coord v;
    unsigned int sector;
  };
  // The special values of the angle come through unreduced: just below the positive x axis the
  // sector is 8, and the zero vector gives the sector of the angle -1.
  const Case cases[] = {{{1, 1, 0}, 1},       {{-1, -1, 0}, 5},    {{0, -1, 0}, 6},
                        {{1, -1e-20f, 0}, 8}, {{1, -1e-6f, 0}, 7}, {{0, 0, 0}, 4294967294u},
                        {{-1, 0.001f, 0}, 3}};
  for (const Case& c : cases)
    EXPECT_EQ(Geom2D::getSector(c.v, 8), c.sector) << c.v;
}

// The octant is the sector among eight of the vector's angle, reduced modulo 8, for every vector:
// on the borders, within rounding of them, at every magnitude, and for the zero vector and
// components that are not finite.
TEST(Geom2D, GetOctantIsTheSectorOfTheAngleReducedModuloEight) {
  const float inf = std::numeric_limits<float>::infinity();
  const float nan = std::numeric_limits<float>::quiet_NaN();
  const float tiny = std::numeric_limits<float>::denorm_min();
  const float huge = std::numeric_limits<float>::max();
  std::vector<Coord> vectors;
  // Each border direction at several magnitudes, the directions just off it on either side, and
  // directions ever closer to it.
  for (float magnitude : {tiny, 3 * tiny, 1e-30f, 1.0f, 7.5f, 1e20f, huge}) {
    // k counts borders in steps of 45 degrees: x is zero for k = 2 and 6, y is zero for k = 0 and
    // 4, and otherwise both have the same magnitude. For example, k = 3 gives (-magnitude,
    // magnitude).
    for (int k = 0; k < 8; ++k) {
      const float bx = k % 4 == 2 ? 0.0f : (k < 2 || k > 6 ? magnitude : -magnitude);
      const float by = k % 4 == 0 ? 0.0f : (k < 4 ? magnitude : -magnitude);
      vectors.push_back({bx, by, 0});
      // One float step in a single coordinate is the smallest possible departure from the border.
      // From the largest float the outward step reaches infinity, and from the smallest subnormal
      // the inward step reaches zero.
      vectors.push_back({std::nextafter(bx, inf), by, 0});
      vectors.push_back({std::nextafter(bx, -inf), by, 0});
      vectors.push_back({bx, std::nextafter(by, inf), 0});
      vectors.push_back({bx, std::nextafter(by, -inf), 0});
      for (float ratio : {1e-30f, 1e-17f, 1e-16f, 2e-16f, 1e-12f, 1e-9f, 1.0001e-9f, 1e-6f}) {
        const float off = magnitude * ratio;
        // On an axis only the zero coordinate takes the offset, so the vector turns away from the
        // axis instead of growing along it: (1, 0) becomes (1, off). Next to a zero even 1e-30
        // survives, where added to 1 it would be rounded away.
        vectors.push_back({bx + (by == 0 ? 0 : off), by + (bx == 0 ? 0 : off), 0});
        vectors.push_back({bx - (by == 0 ? 0 : off), by - (bx == 0 ? 0 : off), 0});
      }
    }
  }
  // Takes all pairs of signed zeros, units, infinities and NaN, with a z of 3 that must not change
  // the octant.
  for (float x : {0.0f, -0.0f, 1.0f, -1.0f, inf, -inf, nan})
    for (float y : {0.0f, -0.0f, 1.0f, -1.0f, inf, -inf, nan})
      vectors.push_back({x, y, 3});
  // Directions all round at magnitudes from subnormal to huge, from a fixed seed.
  unsigned int state = 12345;
  auto next = [&state] {
    // A linear congruential step that relies on unsigned wrap-around. The shift drops the low 8
    // bits, which repeat with short periods, and leaves 24 bits, so that division by 2^24 gives a
    // value from 0 up to but not including 1.
    state = state * 1103515245u + 12345u;
    return (state >> 8) / 16777216.0;
  };
  for (int k = 0; k < 20000; ++k) {
    const double angle = 2 * M_PI * next();
    // The exponent runs from -44 to just under 38, which reaches down into the subnormal floats
    // and stays below the largest one, about 3.4e38, so the casts remain finite.
    const double magnitude = std::pow(10.0, -44 + 82 * next());
    vectors.push_back({static_cast<float>(magnitude * std::cos(angle)),
                       static_cast<float>(magnitude * std::sin(angle)), 0});
  }
  // The mask folds the two irregular results into the octants: 8 becomes 0, and 4294967294, the
  // sector of the zero vector, becomes 6. The assertion ends the test at the first mismatch, so
  // one wrong border does not print thousands of failures.
  for (const Coord& v : vectors)
    ASSERT_EQ(Geom2D::getOctant(v), Geom2D::getSector(v, 8) & 7u)
        << v.x() << ", " << v.y() << " (angle " << Geom2D::calculateAngle(v) << ")";

  // A direction on a border lies in the sector that starts there; the zero vector in sector 6.
  const Coord borders[] = {{2, 0, 0},  {2, 2, 0},   {0, 2, 0},  {-2, 2, 0},
                           {-2, 0, 0}, {-2, -2, 0}, {0, -2, 0}, {2, -2, 0}};
  for (unsigned int k = 0; k < 8; ++k)
    EXPECT_EQ(Geom2D::getOctant(borders[k]), k) << borders[k];
  EXPECT_EQ(Geom2D::getOctant({0, 0, 0}), 6u);
  // Just below the positive x axis the angle rounds to 2 pi, which is sector 0 again.
  EXPECT_EQ(Geom2D::getOctant({1, -1e-20f, 0}), 0u);
  EXPECT_EQ(Geom2D::getOctant({1, -1e-6f, 0}), 7u);
}

// The tangent is a unit vector with z = 0. Its angle is the mean of the two angles seen from O,
// turned by a quarter: for 0 and 90 degrees the mean is 45, which gives -45 in one order of the
// arguments and 135 in the other. Swapping the points thus reverses the vector.
TEST(Geom2D, GetTangentIsPerpendicularToTheBisectorOnTheSideGivenByTheAngleOrder) {
  const float h = static_cast<float>(std::sqrt(0.5));
  // angleA = 0 < angleB = pi/2: bisector pi/4 turned back by pi/2.
  expectCoordEq(Geom2D::getTangent({1, 0, 4}, {0, 0, 0}, {0, 1, 4}), {h, -h, 0});
  // Swapped, angleA > angleB: turned forward.
  expectCoordEq(Geom2D::getTangent({0, 1, 0}, {0, 0, 0}, {1, 0, 0}), {-h, h, 0});
  // Equal angles turn back too; around a shifted centre.
  expectCoordEq(Geom2D::getTangent({7, 5, 0}, {5, 5, 0}, {9, 5, 0}), {0, -1, 0});
  // A point on O enters with the angle -1: (0 - 1) / 2 - pi/2.
  const double angle = -0.5 - M_PI / 2;
  expectCoordEq(Geom2D::getTangent({5, 5, 0}, {5, 5, 0}, {7, 5, 0}),
                {static_cast<float>(std::cos(angle)), static_cast<float>(std::sin(angle)), 0});
}

// ---------------------------------------------------------------------------------------------
// Projections and line tests

TEST(Geom2D, ProjectionIsTheFootOfThePerpendicular) {
  struct Case {
    Coord N, A, B, foot;
  };
  // In the row with z, the unit direction rises 2 over 10, so at t = 5 the foot has z = 1 + 0.2 *
  // 5 = 2, and the 9 of N plays no part. The last rows separate the cases in which A is returned,
  // because there is no usable direction, from a very short but true line.
  const Case cases[] = {
      {{3, 5, 0}, {0, 0, 0}, {10, 0, 0}, {3, 0, 0}},
      {{3, 5, 0}, {10, 0, 0}, {0, 0, 0}, {3, 0, 0}},
      {{0, 5, 0}, {0, 0, 0}, {10, 0, 0}, {0, 0, 0}},   // foot on an end
      {{-4, 2, 0}, {0, 0, 0}, {10, 0, 0}, {-4, 0, 0}}, // beyond an end: the line, not the segment
      {{0, 2, 0}, {0, 0, 0}, {2, 2, 0}, {1, 1, 0}},
      {{5, 5, 9}, {0, 0, 1}, {10, 0, 3}, {5, 0, 2}},      // z follows A.z + normAB.z * t
      {{7, -3, 0}, {1, 1, 0}, {1, 1, 0}, {1, 1, 0}},      // A = B
      {{5, 5, 0}, {0, 0, 0}, {0, 0.0002f, 0}, {0, 0, 0}}, // A == B within the Coord tolerance
      {{5, 5, 0}, {0, 0, 0}, {0, 0.001f, 0}, {0, 5, 0}},  // beyond it: a true line
      {{5, 5, 0}, {1, 1, 0}, {1, 1, 5}, {1, 1, 0}},       // no planar extent: A, not NaN
  };
  for (const Case& c : cases) {
    // The helper reports its own lines on failure, so the trace is what names the row that failed.
    SCOPED_TRACE(testing::Message() << "N " << c.N << " A " << c.A << " B " << c.B);
    expectCoordEq(Geom2D::getPointOnLineProjection(c.N, c.A, c.B), c.foot);
  }
}

TEST(Geom2D, PointToLineDistanceIsPlanarAndFallsBackToTheDistanceToA) {
  EXPECT_FLOAT_EQ(Geom2D::getPointToLineDistance({3, 5, 0}, {0, 0, 0}, {10, 0, 0}), 5);
  EXPECT_FLOAT_EQ(Geom2D::getPointToLineDistance({30, -2, 0}, {0, 0, 0}, {10, 0, 0}), 2);
  // With A = B the result is the planar distance to A: the offset (3, 4) gives 5, and the z of 3
  // is ignored.
  EXPECT_FLOAT_EQ(Geom2D::getPointToLineDistance({4, 5, 3}, {1, 1, 0}, {1, 1, 0}), 5);
  EXPECT_FLOAT_EQ(Geom2D::getPointToLineDistance({0, 2, 0}, {0, 0, 0}, {2, 2, 5}),
                  static_cast<float>(std::sqrt(2.0)));
}

TEST(Geom2D, IsPointInSegmentIncludesBothEndsWithinTheTolerance) {
  struct Case {
    Coord N;
    bool inLine, inSegment;
  };
  const Coord A(0, 0, 0), B(10, 0, 0);
  // The tolerance acts across the line: an offset of 0.009 is accepted and 0.011 is not. Along the
  // line the segment gains nothing from it, so a point beyond an end is on the line but not in the
  // segment.
  const Case cases[] = {{{0, 0, 0}, true, true},       {{10, 0, 0}, true, true},
                        {{5, 0, 0}, true, true},       {{5, 0, 8}, true, true},
                        {{5, 0.009f, 0}, true, true},  {{5, 0.011f, 0}, false, false},
                        {{5, -0.009f, 0}, true, true}, {{10.5f, 0, 0}, true, false},
                        {{-0.5f, 0, 0}, true, false},  {{20, 0.005f, 0}, true, false}};
  for (const Case& c : cases) {
    EXPECT_EQ(Geom2D::isPointInLine(c.N, A, B), c.inLine) << c.N;
    EXPECT_EQ(Geom2D::isPointInSegment(c.N, A, B), c.inSegment) << c.N;
  }
}

// Points of the line a few single-precision steps around an end, where the lengths that decide
// whether the point lies beyond the end differ by rounding alone: the answer is that of the lengths
// themselves, also where their squares differ and their roots do not.
TEST(Geom2D, IsPointInSegmentAtAnEndComparesTheLengths) {
  // These counters show that the sweep really reached the cases it is meant for; without them it
  // could pass after skipping everything.
  int equalRootsOfUnequalSquares = 0, beyond = 0, within = 0;
  for (float scale : {1.0f, 300.0f, 7e4f, 3e6f})
    for (float slope : {0.0f, 1e-7f, 3e-6f, 6e-5f, 0.001f, 0.3f, 1.0f})
      for (int k = 0; k < 50; ++k) {
        // Both the position and the slope terms change with k, so the ends land on many different
        // float values and the differences below round in many ways.
        const Coord A(scale * (1 + 0.01f * k), scale * slope * (1 - 0.02f * k), 0);
        const Coord B(A.x() + scale * 0.37f, A.y() + scale * 0.37f * slope, 0);
        for (const Coord& end : {A, B})
          for (int step = -24; step <= 24; ++step) {
            // Steps along x, then along y.
            const int steps = step % 4, axis = std::abs(step / 4) % 2;
            // The remainder of step by 4 gives the number and sign of the float steps, and the
            // quotient selects the axis. For example, step = -6 gives -2 steps on axis 1, so y
            // moves down twice; multiples of 4 leave N on the end itself.
            Coord N = end;
            for (int i = 0; i < std::abs(steps); ++i)
              N[axis] = std::nextafter(N[axis], steps < 0 ? -HUGE_VALF : HUGE_VALF);
            // Off the line the segment answer is false whatever the lengths say, so such points
            // cannot be judged by them.
            if (!Geom2D::isPointInLine(N, A, B))
              continue;
            // Beyond an end, N - A and N - B point the same way and their sum is longer than
            // either; between the ends they oppose each other and the sum is no longer than the
            // larger one. At an end one vector is zero, so the lengths are equal and the point
            // counts as inside.
            const float fromAX = N.x() - A.x(), fromAY = N.y() - A.y();
            const float fromBX = N.x() - B.x(), fromBY = N.y() - B.y();
            const double larger = std::max(Geom2D::squaredModule(fromAX, fromAY),
                                           Geom2D::squaredModule(fromBX, fromBY));
            // The order of the operations matters: in single precision (fromAX + N.x()) - B.x()
            // may round differently from fromAX + fromBX, and near an end such a difference
            // decides the answer.
            const double sum =
                Geom2D::squaredModule((fromAX + N.x()) - B.x(), (fromAY + N.y()) - B.y());
            // The roots are compared, not the squares: two neighbouring doubles can have the same
            // square root, so a point may count as inside although its larger square is below the
            // square of the sum.
            const bool byLengths = std::sqrt(larger) >= std::sqrt(sum);
            equalRootsOfUnequalSquares += larger < sum && std::sqrt(larger) == std::sqrt(sum);
            (byLengths ? within : beyond) += 1;
            EXPECT_EQ(Geom2D::isPointInSegment(N, A, B), byLengths)
                << N << " on " << A << " - " << B;
          }
      }
  EXPECT_GT(equalRootsOfUnequalSquares, 0);
  EXPECT_GT(beyond, 100);
  EXPECT_GT(within, 100);
}

TEST(Geom2D, ZeroLengthSegmentHoldsOnlyItsOwnPoint) {
  // The second point is 0.001 away, which the line test accepts within its tolerance, while the
  // segment test does not.
  const Coord A(2, 2, 0), near(2.001f, 2, 0);
  EXPECT_TRUE(Geom2D::isPointInSegment(A, A, A));
  EXPECT_TRUE(Geom2D::isPointInLine(near, A, A));
  EXPECT_FALSE(Geom2D::isPointInSegment(near, A, A));
  Coord C(9, 9, 9);
  EXPECT_FALSE(Geom2D::getLineLineIntersection(C, A, A, {0, 0, 0}, {4, 0, 0}));
  // A lies in the middle of the other segment, yet there is no crossing: a zero direction makes
  // the cross product 0, which is treated as parallel, and C keeps its old value.
  EXPECT_FALSE(Geom2D::getSegmSegmIntersection(C, {0, 0, 0}, {4, 4, 0}, A, A));
  expectCoordEq(C, {9, 9, 9});
}

// ---------------------------------------------------------------------------------------------
// Intersections

TEST(Geom2D, LineLineIntersectionWritesOnlyXAndYOfACrossing) {
  // The 7 in z must survive both calls, since only x and y are written.
  Coord C(9, 9, 7);
  ASSERT_TRUE(Geom2D::getLineLineIntersection(C, {0, 0, 0}, {1, 1, 0}, {0, 1, 0}, {1, 0, 0}));
  expectCoordEq(C, {0.5f, 0.5f, 7});
  // Lines cross beyond the given points too.
  ASSERT_TRUE(Geom2D::getLineLineIntersection(C, {0, 0, 0}, {1, 0, 0}, {5, 1, 0}, {5, 2, 0}));
  expectCoordEq(C, {5, 0, 7});

  Coord untouched(9, 9, 9);
  EXPECT_FALSE(
      Geom2D::getLineLineIntersection(untouched, {0, 0, 0}, {1, 1, 0}, {0, 1, 0}, {1, 2, 0}));
  // Short perpendicular sides: the cross product 0.05 * 0.05 lies below the tolerance.
  EXPECT_FALSE(Geom2D::getLineLineIntersection(untouched, {0, 0, 0}, {0.05f, 0, 0},
                                               {0.025f, -0.025f, 0}, {0.025f, 0.025f, 0}));
  expectCoordEq(untouched, {9, 9, 9});
}

TEST(Geom2D, SegmSegmIntersectionCountsOnlyCrossingsStrictlyInsideBothSegments) {
  // Each row gives the crossing of the two lines even where the segments miss each other, because
  // C is written whenever the lines are not parallel. Callers must therefore go by the returned
  // value and not by a change of C.
  struct Case {
    const char* what;
    Coord P11, P12, P21, P22;
    bool crossing;
    Coord C; // the crossing of the two lines
  };
  // A vertical segment has no extent in x, so no point could lie strictly inside it there, and y
  // has to decide. In "lines cross outside" the lines y = x and y = 6 - x meet at (3, 3), within
  // the first segment but left of the second, which starts at x = 6.
  const Case cases[] = {
      {"diagonals", {0, 0, 0}, {10, 10, 0}, {0, 10, 0}, {10, 0, 0}, true, {5, 5, 0}},
      {"lines cross outside", {0, 0, 0}, {4, 4, 0}, {6, 0, 0}, {10, -4, 0}, false, {3, 3, 0}},
      {"vertical judged on y", {5, -5, 0}, {5, 5, 0}, {0, 0, 0}, {10, 1, 0}, true, {5, 0.5f, 0}},
      {"vertical missed in y",
       {5, -5, 0},
       {5, 5, 0},
       {0, 10, 0},
       {10, 11, 0},
       false,
       {5, 10.5f, 0}},
      {"steep, judged on x",
       {0, 0, 0},
       {0.5f, 10, 0},
       {0, 10, 0},
       {0.5f, 0, 0},
       true,
       {0.25f, 5, 0}},
      {"end of the second", {0, 0, 0}, {10, 0, 0}, {5, 0, 0}, {5, 5, 0}, false, {5, 0, 0}},
      {"end of the first", {0, 0, 0}, {5, 0, 0}, {5, -5, 0}, {5, 5, 0}, false, {5, 0, 0}},
      {"shared end", {0, 0, 0}, {5, 5, 0}, {5, 5, 0}, {10, 0, 0}, false, {5, 5, 0}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    // No row crosses at -1, so a coordinate left unwritten would show; z must remain 42.
    Coord C(-1, -1, 42);
    EXPECT_EQ(Geom2D::getSegmSegmIntersection(C, c.P11, c.P12, c.P21, c.P22), c.crossing);
    expectCoordEq(C, {c.C.x(), c.C.y(), 42});
  }
}

TEST(Geom2D, SegmSegmIntersectionTreatsShortCrossingSegmentsAsParallel) {
  Coord C(9, 9, 9);
  // The cross product is 0.05 * 0.05 = 0.0025, too small to count as a crossing, and C stays as it
  // was. At ten times the length it is 0.25, which is enough.
  EXPECT_FALSE(Geom2D::getSegmSegmIntersection(C, {0, 0, 0}, {0.05f, 0, 0}, {0.025f, -0.025f, 0},
                                               {0.025f, 0.025f, 0}));
  expectCoordEq(C, {9, 9, 9});
  // Ten times longer they cross.
  EXPECT_TRUE(Geom2D::getSegmSegmIntersection(C, {0, 0, 0}, {0.5f, 0, 0}, {0.25f, -0.25f, 0},
                                              {0.25f, 0.25f, 0}));
  expectCoordEq(C, {0.25f, 0, 9});
}

TEST(Geom2D, IntersectionsTakeTheDifferencesInSinglePrecision) {
  // 2^25 - 1 and 2^25 - 0.5 both round to 2^25 as floats: the lines come out parallel, whereas
  // exact differences would make them meet at (1, 2^25).
  const float top = std::ldexp(1.0f, 25);
  // With exact differences the cross product would be (2^25 - 0.5) - (2^25 - 1) = 0.5, large
  // enough for a crossing, so a change to double differences would turn both answers to true.
  const Coord P11(0, 1, 0), P12(1, top, 0), P21(0, 0.5f, 0), P22(1, top, 0);
  Coord C(9, 9, 9);
  EXPECT_FALSE(Geom2D::getLineLineIntersection(C, P11, P12, P21, P22));
  EXPECT_FALSE(Geom2D::getSegmSegmIntersection(C, P11, P12, P21, P22));
  expectCoordEq(C, {9, 9, 9});
}

// ---------------------------------------------------------------------------------------------
// Polygons

TEST(Geom2D, IsPointInPolygonCountsCrossingsTowardsTheFarPoint) {
  struct Case {
    Coord P;
    bool inside;
  };
  // The far point of the square is (20, 20): the segment from (5, 5) passes exactly through the
  // corner (10, 10), which counts for neither side.
  const Case cases[] = {{{3, 5, 0}, true},   {{7, 5, 0}, true},   {{5, 5, 0}, false},
                        {{15, 5, 0}, false}, {{-3, 5, 0}, false}, {{5, -3, 0}, false},
                        {{1, 9, 0}, true}};
  for (const std::vector<Coord>* square : {&squareCounterClockwise, &squareClockwise})
    for (const Case& c : cases)
      EXPECT_EQ(Geom2D::isPointInPolygon(c.P, *square), c.inside) << c.P;
}

TEST(Geom2D, IsPointInPolygonIsFalseBelowThreeVertices) {
  EXPECT_FALSE(Geom2D::isPointInPolygon({0, 0, 0}, std::vector<Coord>{}));
  EXPECT_FALSE(Geom2D::isPointInPolygon({0, 0, 0}, std::vector<Coord>{{1, 1, 0}}));
  EXPECT_FALSE(Geom2D::isPointInPolygon({5, 0, 0}, std::vector<Coord>{{0, 0, 0}, {10, 10, 0}}));
}

TEST(Geom2D, IsPointInPolygonFarPointNeverLeavesTheUpperRightQuadrant) {
  // The far point stays at the origin, not 10 beyond the vertices at (-20, -25): the segment
  // from (-33, -38.5) to the origin passes exactly through the corner (-30, -35) and crosses
  // nothing, while one towards (-20, -25) would cross the right side once.
  const std::vector<Coord> rectangle = {{-40, -40, 0}, {-30, -40, 0}, {-30, -35, 0}, {-40, -35, 0}};
  EXPECT_FALSE(Geom2D::isPointInPolygon({-33, -38.5f, 0}, rectangle));
  // From (-35, -37) the segment to the origin crosses only the top side, near x = -33.1. From
  // (-25, -37) it starts to the right of the rectangle and crosses nothing.
  EXPECT_TRUE(Geom2D::isPointInPolygon({-35, -37, 0}, rectangle));
  EXPECT_FALSE(Geom2D::isPointInPolygon({-25, -37, 0}, rectangle));
}

TEST(Geom2D, PolygonAreaIsUnsignedAndEnclosesNothingOnOutAndBackWalks) {
  struct Case {
    const char* what;
    std::vector<Coord> points;
    double area;
  };
  // A stretch walked out and back cancels in the signed sum: in "out and back" the step from (5,
  // 0) to (5, 5) adds 25 and the return takes 25 away. The sign is dropped only from the total, so
  // both directions of the square give 100.
  const Case cases[] = {
      {"counter-clockwise square", squareCounterClockwise, 100},
      {"clockwise square", squareClockwise, 100},
      {"empty", {}, 0},
      {"two vertices", {{0, 0, 0}, {5, 7, 0}}, 0},
      {"out and back", {{0, 0, 0}, {5, 0, 0}, {5, 5, 0}, {5, 0, 0}}, 0},
      {"square with a spur",
       {{0, 0, 0}, {10, 0, 0}, {10, 10, 0}, {15, 15, 0}, {10, 10, 0}, {0, 10, 0}},
       100},
      {"triangle ignoring z", {{0, 0, 3}, {4, 0, -1}, {0, 3, 8}}, 6},
  };
  for (const Case& c : cases)
    EXPECT_EQ(Geom2D::getPolygonArea(c.points), c.area) << c.what;
}

TEST(Geom2D, PolygonAreaRoundsEachProductToSinglePrecision) {
  // a * a = 1 + 2^-11 + 2^-24 in double, 1 + 2^-11 in single precision.
  const float a = 1 + 1.0f / 4096;
  // The other products are zero, so the area is half of the one rounded product a * a.
  EXPECT_EQ(Geom2D::getPolygonArea({{0, 0, 0}, {a, 0, 0}, {0, a, 0}}), 0.5 * (1 + 1.0 / 2048));
}

// ---------------------------------------------------------------------------------------------
// Forms on graph elements

class GeometryOnGraph : public testing::Test {
protected:
  // The graph must be declared before the two properties, because members are initialised in order
  // of declaration and both are obtained from it.
  tlp::Graph* graph = tlp::newGraph();
  tlp::LayoutProperty* layout = graph->getLocalProperty<tlp::LayoutProperty>("drawing");
  tlp::SizeProperty* size = graph->getLocalProperty<tlp::SizeProperty>("sizes");

  // The local properties belong to the graph and are destroyed with it, so they must not be
  // deleted separately.
  ~GeometryOnGraph() override { delete graph; }

  // Adds a node at z = 0 and sets both properties, so no test depends on their default values.
  node addNode(float x, float y, tlp::Size sz = tlp::Size(1, 1, 1)) {
    const node n = graph->addNode();
    layout->setNodeValue(n, Coord(x, y, 0));
    size->setNodeValue(n, sz);
    return n;
  }
};

TEST_F(GeometryOnGraph, NodeNodeDistanceSubtractsHalfTheLargerSideOfEach) {
  const node a = addNode(0, 0, {4, 2, 1});
  const node b = addNode(6, 8, {1, 6, 1});
  // The centres are 10 apart; half the larger sides are 2 and 3, which leaves 5. Without sizes the
  // full 10 remains, and with sides of 30 the result is 10 - 15 - 15 = -20, so overlapping nodes
  // give a negative distance instead of 0.
  EXPECT_DOUBLE_EQ(Geom2D::getNodeNodeDist(a, b, layout, size), 5);
  EXPECT_DOUBLE_EQ(Geom2D::getNodeNodeDist(a, b, layout, nullptr), 10);
  size->setAllNodeValue({30, 30, 1});
  EXPECT_DOUBLE_EQ(Geom2D::getNodeNodeDist(a, b, layout, size), -20);
  // Depth plays no part.
  size->setAllNodeValue({2, 2, 50});
  EXPECT_DOUBLE_EQ(Geom2D::getNodeNodeDist(b, a, layout, size), 8);
}

TEST_F(GeometryOnGraph, NodeEdgeDistanceMeasuresToTheSegmentIncludingItsEnds) {
  const node s = addNode(0, 0);
  const node t = addNode(10, 0);
  const edge e = graph->addEdge(s, t);
  struct Case {
    Coord position;
    tlp::Size sz;
    double distance;
  };
  // From the distance to the segment half the larger side of the node is subtracted: 5 - 1 = 4 in
  // the first row and 1 - 2 = -1 for the overlapping node. A foot exactly on an end still counts;
  // one beyond it gives the largest double.
  const Case cases[] = {{{5, 5, 0}, {2, 2, 1}, 4},          {{5, -5, 0}, {1, 2, 1}, 4},
                        {{0, 5, 0}, {2, 2, 1}, 4},          {{10, 3, 0}, {0, 0, 0}, 3},
                        {{5, 1, 0}, {4, 4, 1}, -1},         {{15, 5, 0}, {2, 2, 1}, farAway},
                        {{-0.5f, 5, 0}, {2, 2, 1}, farAway}};
  const node n = addNode(0, 0);
  for (const Case& c : cases) {
    layout->setNodeValue(n, c.position);
    size->setNodeValue(n, c.sz);
    EXPECT_DOUBLE_EQ(Geom2D::getNodeEdgeDist(graph, n, e, layout, size), c.distance) << c.position;
  }
  layout->setNodeValue(n, {5, 5, 0});
  EXPECT_DOUBLE_EQ(Geom2D::getNodeEdgeDist(graph, n, e, layout, nullptr), 5);
  // Its own ends are at distance 0 whatever the positions.
  layout->setNodeValue(s, {100, 100, 0});
  // The result is exactly 0, without the subtraction of half the node's size that would otherwise
  // make it negative.
  EXPECT_EQ(Geom2D::getNodeEdgeDist(graph, s, e, layout, size), 0);
  EXPECT_EQ(Geom2D::getNodeEdgeDist(graph, t, e, layout, size), 0);
}

TEST_F(GeometryOnGraph, ProjectionAndLineTestsReadTheEdgeEnds) {
  const node s = addNode(0, 0);
  const node t = addNode(10, 0);
  const node n = addNode(3, 5);
  const edge e = graph->addEdge(s, t);
  expectCoordEq(Geom2D::getPointOnLineProjection(n, e, graph, layout), {3, 0, 0});
  expectCoordEq(Geom2D::getPointOnLineProjection(Coord(20, -1, 0), e, graph, layout), {20, 0, 0});
  EXPECT_FLOAT_EQ(Geom2D::getPointToLineDistance(n, e, graph, layout), 5);
  EXPECT_FLOAT_EQ(Geom2D::getPointToLineDistance(Coord(20, -1, 0), e, graph, layout), 1);
  EXPECT_TRUE(Geom2D::isPointInSegment(Coord(9.5f, 0.005f, 0), e, graph, layout));
  EXPECT_FALSE(Geom2D::isPointInSegment(Coord(11, 0, 0), e, graph, layout));
  EXPECT_TRUE(Geom2D::isPointInLine(Coord(11, 0, 0), e, graph, layout));
  EXPECT_FALSE(Geom2D::isPointInLine(n, e, graph, layout));
  EXPECT_FALSE(Geom2D::isPointInSegment(n, e, graph, layout));
  // Moving the node 0.002 off the line brings it within the tolerance, so both tests change their
  // answer.
  layout->setNodeValue(n, {4, 0.002f, 0});
  EXPECT_TRUE(Geom2D::isPointInLine(n, e, graph, layout));
  EXPECT_TRUE(Geom2D::isPointInSegment(n, e, graph, layout));
  // Ends at one place: the source's position.
  layout->setNodeValue(t, {0, 0.0001f, 0});
  expectCoordEq(Geom2D::getPointOnLineProjection(n, e, graph, layout), {0, 0, 0});
}

TEST_F(GeometryOnGraph, LineTestsWithoutALayoutReadTheGraphsViewLayout) {
  const node s = addNode(0, 0);
  const node t = addNode(10, 0);
  const node n = addNode(5, 0);
  const edge e = graph->addEdge(s, t);
  tlp::LayoutProperty* view = graph->getLocalProperty<tlp::LayoutProperty>("viewLayout");
  // The same drawing shifted up by 100, so each query point is on the edge in one layout and far
  // from it in the other, and the answer shows which layout was read.
  view->setNodeValue(s, {0, 100, 0});
  view->setNodeValue(t, {10, 100, 0});
  view->setNodeValue(n, {5, 100, 0});
  EXPECT_FALSE(Geom2D::isPointInLine(Coord(5, 0, 0), e, graph, nullptr));
  EXPECT_TRUE(Geom2D::isPointInLine(Coord(5, 100, 0), e, graph, nullptr));
  EXPECT_TRUE(Geom2D::isPointInLine(n, e, graph, nullptr));
  // A given layout is used, not "viewLayout".
  EXPECT_TRUE(Geom2D::isPointInLine(Coord(5, 0, 0), e, graph, layout));
}

TEST_F(GeometryOnGraph, EdgeIntersectionsUseTheSegmentsOfTheEdges) {
  // The order in which the two addNode arguments are evaluated is unspecified, but each carries
  // its own position, so only the node ids can vary and not the geometry.
  const edge diagonal = graph->addEdge(addNode(0, 0), addNode(10, 10));
  const edge anti = graph->addEdge(addNode(10, 0), addNode(0, 10));
  // The short edge lies on the line of the anti-diagonal, from x = 0 to 2. Its line meets the
  // diagonal at (5, 5), outside the edge itself, so the segment form is false while the line form
  // is true; against the anti-diagonal it is parallel.
  const edge shortOne = graph->addEdge(addNode(0, 10), addNode(2, 8));
  Coord C(0, 0, 3);
  EXPECT_TRUE(Geom2D::getSegmSegmIntersection(C, diagonal, anti, graph, layout));
  expectCoordEq(C, {5, 5, 3});
  // Resetting C shows that the call returning false writes the crossing too, and that the value is
  // not left over from the call before.
  C = Coord(0, 0, 3);
  EXPECT_FALSE(Geom2D::getSegmSegmIntersection(C, diagonal, shortOne, graph, layout));
  expectCoordEq(C, {5, 5, 3});
  C = Coord(0, 0, 3);
  EXPECT_TRUE(Geom2D::getLineLineIntersection(C, shortOne, diagonal, graph, layout));
  expectCoordEq(C, {5, 5, 3});
  EXPECT_FALSE(Geom2D::getLineLineIntersection(C, anti, shortOne, graph, layout));
}

TEST_F(GeometryOnGraph, TangentUsesTheOppositeEnds) {
  const node o = addNode(5, 5);
  // One edge ends at o and the other starts there, so the opposite end has to be found from o and
  // not from the direction of the edge. Seen from o the ends lie at 0 and 90 degrees.
  const edge toA = graph->addEdge(addNode(6, 5), o);
  const edge toB = graph->addEdge(o, addNode(5, 9));
  const float h = static_cast<float>(std::sqrt(0.5));
  expectCoordEq(Geom2D::getTangent(toA, o, toB, graph, layout), {h, -h, 0});
  expectCoordEq(Geom2D::getTangent(toB, o, toA, graph, layout), {-h, h, 0});
}

TEST_F(GeometryOnGraph, PolygonFormsReadTheNodePositionsInOrder) {
  const node a = addNode(0, 0), b = addNode(10, 0), c = addNode(0, 10);
  const std::vector<node> triangle = {a, b, c};
  // The far point is (20, 20): from (2, 2) the segment crosses the slanted side once, at (5, 5),
  // while (6, 6) is already past it.
  EXPECT_TRUE(Geom2D::isPointInPolygon(Coord(2, 2, 0), triangle, layout));
  EXPECT_FALSE(Geom2D::isPointInPolygon(Coord(6, 6, 0), triangle, layout));
  EXPECT_TRUE(Geom2D::isPointInPolygon(addNode(3, 3), triangle, layout));
  // Vertices follow the border rules: from (0, 0) only the far side is crossed strictly; from
  // (10, 0) nothing is.
  EXPECT_TRUE(Geom2D::isPointInPolygon(a, triangle, layout));
  EXPECT_FALSE(Geom2D::isPointInPolygon(b, triangle, layout));

  // The order of the vector defines the outline, not the order of creation: g, e, d, f walk round
  // the unit square, and g, e, d, e go out and back over the same two sides.
  const node d = addNode(1, 1), e = addNode(1, 0), f = addNode(0, 1), g = addNode(0, 0);
  EXPECT_DOUBLE_EQ(Geom2D::getPolygonArea({g, e, d, f}, layout), 1);
  EXPECT_DOUBLE_EQ(Geom2D::getPolygonArea({f, d, e, g}, layout), 1);
  EXPECT_EQ(Geom2D::getPolygonArea({g, e, d, e}, layout), 0);
  EXPECT_EQ(Geom2D::getPolygonArea({}, layout), 0);
}

TEST_F(GeometryOnGraph, EdgeLengthFollowsTheBends) {
  const edge e = graph->addEdge(addNode(0, 0), addNode(3, 0));
  EXPECT_DOUBLE_EQ(Geom2D::edgeLength(e, graph, layout), 3);
  // With one bend at (3, 4) the pieces are 5 and 4; with the two bends below they are 4, 3 and 4.
  // The bends are taken in order from source to target.
  layout->setEdgeValue(e, {{3, 4, 0}});
  EXPECT_DOUBLE_EQ(Geom2D::edgeLength(e, graph, layout), 9);
  layout->setEdgeValue(e, {{0, 4, 0}, {3, 4, 0}});
  EXPECT_DOUBLE_EQ(Geom2D::edgeLength(e, graph, layout), 11);
}

TEST_F(GeometryOnGraph, MinimumNodeNodeDistanceOverAllPairs) {
  // With fewer than two nodes there is no pair, and the result is the largest double rather than
  // 0.
  EXPECT_EQ(Geom2D::getMinNodeNodeDist(graph, layout, size), farAway);
  addNode(0, 0, {2, 2, 1});
  EXPECT_EQ(Geom2D::getMinNodeNodeDist(graph, layout, size), farAway);
  addNode(10, 0, {2, 2, 1});
  addNode(0, 7, {4, 4, 1});
  addNode(30, 30, {2, 2, 1});
  // The nearest pair is (0, 0) and (0, 7): 7 - 1 - 2 = 4, less than the 10 - 1 - 1 = 8 along the x
  // axis.
  EXPECT_DOUBLE_EQ(Geom2D::getMinNodeNodeDist(graph, layout, size), 4);
  EXPECT_DOUBLE_EQ(Geom2D::getMinNodeNodeDist(graph, layout, nullptr), 7);
}

TEST_F(GeometryOnGraph, MinimumNodeEdgeDistanceSkipsIncidentPairs) {
  EXPECT_EQ(Geom2D::getMinNodeEdgeDist(graph, layout, size), farAway);
  const node s = addNode(0, 0), t = addNode(10, 0);
  graph->addEdge(s, t);
  // The only nodes are the ends of the only edge. Such pairs have distance 0, so counting them
  // would make the minimum useless in any graph with an edge.
  EXPECT_EQ(Geom2D::getMinNodeEdgeDist(graph, layout, size), farAway);
  const node above = addNode(5, 8, {2, 2, 1});
  EXPECT_DOUBLE_EQ(Geom2D::getMinNodeEdgeDist(graph, layout, size), 7);
  // An edge whose feet fall beyond its ends does not count.
  graph->addEdge(above, addNode(5, 30));
  EXPECT_DOUBLE_EQ(Geom2D::getMinNodeEdgeDist(graph, layout, size), 7);
  // This node is 3 below the first edge, which gives 3 - 1 = 2, or 3 without sizes; its foot on
  // the vertical edge falls outside that edge.
  addNode(5, -3, {2, 2, 1});
  EXPECT_DOUBLE_EQ(Geom2D::getMinNodeEdgeDist(graph, layout, size), 2);
  EXPECT_DOUBLE_EQ(Geom2D::getMinNodeEdgeDist(graph, layout, nullptr), 3);
}
