#include "ExactGeometry.h"
#include "PlanarityCheck.h"

#include <gtest/gtest.h>

#include <cmath>
#include <functional>
#include <random>
#include <vector>

namespace {

using exact::Location;
using exact::Point;
using exact::RayHit;

talvex_test::P2 p2(Point p) {
  return {p.x, p.y};
}

float nextUp(float value) {
  return std::nextafter(value, INFINITY);
}
float nextDown(float value) {
  return std::nextafter(value, -INFINITY);
}

// A float of random sign and mantissa whose magnitude is 2^e for e drawn from [low, high].
float randomFloat(std::mt19937& random, int low, int high) {
  std::uniform_int_distribution<int> exponent(low, high);
  std::uniform_real_distribution<float> mantissa(1, 2);
  const float magnitude = std::ldexp(mantissa(random), exponent(random));
  return random() % 2 ? magnitude : -magnitude;
}

// Triples of points whose coordinates mix magnitudes from 2^-40 to 2^40, near-collinear triples
// one float step off a line through far points, and triples exactly on a line: every answer must
// be the big-integer sign. The near-collinear and collinear families give all three signs often,
// so a predicate that rounds small determinants to 0 fails them.
TEST(ExactOrientation, AgreesWithBigIntegersOnMixedMagnitudes) {
  std::mt19937 random(77877);
  struct Family {
    const char* name;
    bool collinear; // every triple of the family lies on a line
    std::function<void(Point&, Point&, Point&)> make;
  };
  const std::vector<Family> families = {
      {"mixed magnitudes", false,
       [&](Point& a, Point& b, Point& c) {
         a = {randomFloat(random, -40, 40), randomFloat(random, -40, 40)};
         b = {randomFloat(random, -40, 40), randomFloat(random, -40, 40)};
         c = {randomFloat(random, -40, 40), randomFloat(random, -40, 40)};
       }},
      {"one step off a long line", false,
       [&](Point& a, Point& b, Point& c) {
         const float scale = std::ldexp(1.0f, std::uniform_int_distribution<int>(-20, 40)(random));
         a = {randomFloat(random, -30, -10), randomFloat(random, -30, -10)};
         b = {a.x + scale, a.y + 3 * scale};
         const float t = std::uniform_real_distribution<float>(-2, 3)(random);
         c = {a.x + t * scale, a.y + 3 * t * scale};
         c.y = random() % 3 == 0 ? c.y : random() % 2 ? nextUp(c.y) : nextDown(c.y);
       }},
      {"exactly collinear through the origin", true,
       [&](Point& a, Point& b, Point& c) {
         const int slope = std::uniform_int_distribution<int>(-30, 30)(random);
         for (Point* p : {&a, &b, &c}) {
           const float x = randomFloat(random, -40, 40);
           *p = {x, std::ldexp(x, slope)};
         }
       }},
  };
  for (const Family& family : families) {
    int wrong = 0, signs[3] = {0, 0, 0};
    for (int i = 0; i < 100000; ++i) {
      Point a, b, c;
      family.make(a, b, c);
      const int expected = talvex_test::referenceOrientation(p2(a), p2(b), p2(c));
      ++signs[expected + 1];
      if (exact::orientation(a, b, c) != expected && wrong++ < 3)
        ADD_FAILURE() << family.name << ": (" << a.x << ", " << a.y << ") (" << b.x << ", " << b.y
                      << ") (" << c.x << ", " << c.y << ") expected " << expected;
      // Every permutation of a triple gives the sign its parity says.
      EXPECT_EQ(exact::orientation(b, a, c), -expected);
      EXPECT_EQ(exact::orientation(b, c, a), expected);
    }
    EXPECT_EQ(wrong, 0) << family.name;
    if (!family.collinear) {
      EXPECT_GT(signs[0], 1000) << family.name; // clockwise triples are met
      EXPECT_GT(signs[2], 1000) << family.name;
    } else {
      EXPECT_EQ(signs[1], 100000);
    }
  }
}

// Proper crossing and touching are told apart exactly, also at coordinates where the rounded
// crossing point or a rounded determinant would not tell them.
TEST(ExactSegments, ProperCrossingsAndTouchesAreToldApart) {
  const float big = 1 << 30;
  const float bigStep = nextUp(big) - big;
  const struct {
    const char* name;
    Point a, b, c, d;
    bool crossing, touching;
  } cases[] = {
      {"an X", {0, 0}, {10, 10}, {0, 10}, {10, 0}, true, false},
      {"an end on the other's inside (a T)", {0, 0}, {10, 0}, {5, 0}, {5, 7}, false, true},
      {"a shared end", {0, 0}, {10, 0}, {10, 0}, {3, 8}, false, true},
      {"collinear, overlapping", {0, 0}, {10, 0}, {4, 0}, {20, 0}, false, true},
      {"collinear, apart", {0, 0}, {10, 0}, {11, 0}, {20, 0}, false, false},
      {"parallel, apart", {0, 0}, {10, 0}, {0, 1}, {10, 1}, false, false},
      {"apart, on crossing lines", {0, 0}, {4, 4}, {6, 0}, {10, -4}, false, false},
      // The far end of cd lies one float step beyond or short of ab's line at 2^30.
      {"far, one step across",
       {0, 0},
       {big, big},
       {big, nextDown(big)},
       {big, big + 2 * bigStep},
       false,
       true},
      {"far, one step short",
       {-big, -big},
       {big, big},
       {big, nextUp(big) + bigStep},
       {0, 1},
       false,
       false},
      {"far, crossing by one step",
       {-big, -big},
       {big, big},
       {nextUp(big), nextDown(big)},
       {-big, nextUp(-big)},
       true,
       false},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(exact::crossProperly(c.a, c.b, c.c, c.d), c.crossing) << c.name;
    EXPECT_EQ(exact::crossProperly(c.d, c.c, c.b, c.a), c.crossing) << c.name;
    EXPECT_EQ(exact::touch(c.a, c.b, c.c, c.d), c.touching) << c.name;
    EXPECT_EQ(exact::touch(c.c, c.d, c.b, c.a), c.touching) << c.name;
  }
  EXPECT_TRUE(exact::liesOn({0, 0}, {0, 0}, {10, 0}));
  EXPECT_FALSE(exact::liesStrictlyInside({0, 0}, {0, 0}, {10, 0}));
  EXPECT_TRUE(exact::liesStrictlyInside({big / 2, big / 2}, {0, 0}, {big, big}));
  EXPECT_FALSE(exact::liesOn({big / 2, nextUp(big / 2)}, {0, 0}, {big, big}));
}

// Directions from a point, counter-clockwise from the positive x axis: the axis itself first,
// opposite directions half a turn apart, directions one float step apart at 2^24 ordered by their
// turn, the same direction at any length equal.
TEST(ExactDirections, OrderCounterClockwiseFromThePositiveXAxis) {
  const Point o{1 << 24, 1 << 24};
  const float far = 1 << 25;
  // Counter-clockwise, each strictly after the one before it.
  const std::vector<Point> ordered = {{far, o.y},
                                      {far, nextUp(o.y)},
                                      {far, far},
                                      {o.x, far},
                                      {nextDown(o.x), far},
                                      {0, o.y},
                                      {0, 0},
                                      {o.x, 0},
                                      {far, 0},
                                      {far, nextDown(o.y)}};
  for (std::size_t i = 0; i < ordered.size(); ++i)
    for (std::size_t j = 0; j < ordered.size(); ++j) {
      const int expected = i < j ? -1 : i > j ? 1 : 0;
      EXPECT_EQ(exact::compareDirections(o, ordered[i], ordered[j]), expected) << i << " " << j;
    }
  EXPECT_EQ(exact::compareDirections({0, 0}, {1, 2}, {3, 6}), 0);
  EXPECT_EQ(exact::compareDirections({0, 0}, {1, 0}, {-1, 0}), -1);
}

// The tie rule: a point on a side, a corner included, is on the boundary whatever the side's
// direction; off the boundary the even-odd rule holds exactly, a vertex at the ray's height
// counting once, a horizontal side on the ray and a side walked there and back not at all.
TEST(ExactLocation, BoundaryIsItsOwnAnswerAndTheRestIsEvenOdd) {
  const std::vector<Point> square = {{0, 0}, {10, 0}, {10, 10}, {0, 10}};
  const std::vector<Point> diamond = {{5, 0}, {10, 5}, {5, 10}, {0, 5}};
  // A square with a spike from (10, 10) out to (20, 20) and back.
  const std::vector<Point> spiked = {{0, 0}, {10, 0}, {10, 10}, {20, 20}, {10, 10}, {0, 10}};
  const struct {
    const std::vector<Point>* polygon;
    Point p;
    Location expected;
  } cases[] = {
      {&square, {3, 5}, Location::inside},          {&square, {5, 5}, Location::inside},
      {&square, {15, 5}, Location::outside},        {&square, {-1, 10}, Location::outside},
      {&square, {0, 5}, Location::onBoundary},      {&square, {10, 5}, Location::onBoundary},
      {&square, {5, 0}, Location::onBoundary},      {&square, {5, 10}, Location::onBoundary},
      {&square, {0, 0}, Location::onBoundary},      {&square, {10, 10}, Location::onBoundary},
      {&diamond, {5, 5}, Location::inside},         {&diamond, {1, 5}, Location::inside},
      {&diamond, {-1, 5}, Location::outside},       {&diamond, {-1, 10}, Location::outside},
      {&diamond, {2.5, 2.5}, Location::onBoundary}, {&spiked, {15, 15}, Location::onBoundary},
      {&spiked, {15, 14}, Location::outside},       {&spiked, {5, 5}, Location::inside},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(exact::locate(c.p, c.polygon->data(), c.polygon->size()), c.expected)
        << c.p.x << ", " << c.p.y;
    std::vector<Point> reversed(c.polygon->rbegin(), c.polygon->rend());
    EXPECT_EQ(exact::locate(c.p, reversed.data(), reversed.size()), c.expected)
        << c.p.x << ", " << c.p.y << " reversed";
  }
  EXPECT_EQ(exact::locate({0, 0}, nullptr, 0), Location::outside);
  EXPECT_EQ(exact::rayHit({5, 5}, {10, 0}, {10, 10}), RayHit::crossesUpward);
  EXPECT_EQ(exact::rayHit({5, 5}, {0, 10}, {0, 0}), RayHit::none);
  EXPECT_EQ(exact::rayHit({5, 10}, {10, 0}, {10, 10}), RayHit::none); // upper end not owned
  EXPECT_EQ(exact::rayHit({5, 0}, {10, 10}, {10, 0}), RayHit::crossesDownward);
}

// A point one float step beside a steep side from (-2^40, -3 * 2^40) to (2^40, 3 * 2^40): the
// crossing of the ray with the side, computed in double precision, lands on the wrong side of
// the point, which a rounded test counts wrongly.
TEST(ExactLocation, PointsBesideALongSideAreLocatedExactly) {
  const float x = std::ldexp(1.0f, 40), y = 3 * x;
  const std::vector<Point> triangle = {{-x, -y}, {x, y}, {2 * x, -y}};
  // The side's line meets the height 0.3f at 0.3f / 3, between these floats.
  const float height = 0.3f;
  const float left = 0.099999994f, right = 0.100000009f;
  ASSERT_LT(3.0 * left, double(height));
  ASSERT_GT(3.0 * right, double(height));
  EXPECT_EQ(exact::locate({left, height}, triangle.data(), 3), Location::outside);
  EXPECT_EQ(exact::locate({right, height}, triangle.data(), 3), Location::inside);
  EXPECT_EQ(exact::locate({1, 3}, triangle.data(), 3), Location::onBoundary);
}

} // namespace
