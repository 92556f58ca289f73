// The powers of the force laws: FloatPower gives the float that pow's result rounds to, bit for
// bit, for the exponents of a run and beyond, on bases spread over the whole range of the force
// ratios, on special bases and on bases whose power lies next to a rounding boundary of floats.
#include "TalvexPower.h"

#include <gtest/gtest.h>

#include <cfloat>
#include <cmath>
#include <cstdint>
#include <cstring>
#include <limits>
#include <random>
#include <string>
#include <vector>

namespace {

std::uint64_t bitsOf(double value) {
  std::uint64_t bits;
  std::memcpy(&bits, &value, sizeof bits);
  return bits;
}

std::uint32_t bitsOf(float value) {
  std::uint32_t bits;
  std::memcpy(&bits, &value, sizeof bits);
  return bits;
}

double fromBits(std::uint64_t bits) {
  double value;
  std::memcpy(&value, &bits, sizeof value);
  return value;
}

// The exponents of a run (repulsion from 2 up to 5, attraction from 1 down to 0.4 and bendable
// attraction up to 1.6, in steps of the temperature), and others that the class accepts.
const std::vector<double> exponents = {1.0,  2.0,  0.4,  0.7,  1.6,  2.0 + 1.0 / 300,
                                       2.5,  3.0,  3.7,  4.99, 5.0,  0.0,
                                       -1.5, -3.0, 16.0, 16.5, 40.0, 1.0 + 1e-12};

// Bases from 1e-9 to 1e9, evenly on a logarithmic scale, as ratios of distances come.
std::vector<double> spreadBases(unsigned int count, unsigned int seed) {
  std::mt19937_64 random(seed);
  std::uniform_real_distribution<double> exponent(-9, 9);
  std::vector<double> bases;
  for (unsigned int i = 0; i < count; ++i)
    bases.push_back(std::pow(10.0, exponent(random)));
  return bases;
}

// Bases whose power under `exponent` lies on or next to a double half way between two floats,
// where the approximation cannot decide and pow must.
std::vector<double> basesNearBoundaries(double exponent, unsigned int count, unsigned int seed) {
  std::mt19937_64 random(seed);
  std::uniform_real_distribution<float> value(1e-3f, 1e3f);
  std::vector<double> bases;
  for (unsigned int i = 0; i < count; ++i) {
    const float f = value(random);
    const double boundary = (double(f) + double(std::nextafter(f, FLT_MAX))) / 2;
    bases.push_back(std::pow(boundary, 1.0 / exponent));
  }
  return bases;
}

const std::vector<double> specialBases = {0.0,
                                          -0.0,
                                          -2.0,
                                          1.0,
                                          0.001,
                                          1e-300,
                                          1e300,
                                          std::numeric_limits<double>::denorm_min(),
                                          std::numeric_limits<double>::min(),
                                          std::numeric_limits<double>::max(),
                                          std::numeric_limits<double>::infinity(),
                                          -std::numeric_limits<double>::infinity(),
                                          std::numeric_limits<double>::quiet_NaN(),
                                          double(FLT_MAX),
                                          std::ldexp(1.0, -126),
                                          std::ldexp(1.0, 127),
                                          std::ldexp(1.0, 128)};

void expectSameFloatAsPow(const FloatPower& power, double base, const std::string& what) {
  const float expected = static_cast<float>(std::pow(base, power.power()));
  const float actual = power(base);
  if (std::isnan(expected)) {
    EXPECT_TRUE(std::isnan(actual)) << what << ": base " << base;
    return;
  }
  EXPECT_EQ(bitsOf(actual), bitsOf(expected))
      << what << ": base " << base << ", exponent " << power.power() << ", pow " << expected
      << ", FloatPower " << actual;
}

} // namespace

TEST(FloatPower, SameFloatAsPowForEveryBase) {
  const std::vector<double> spread = spreadBases(100000, 7);
  for (double exponent : exponents) {
    const FloatPower power(exponent);
    for (double base : spread)
      expectSameFloatAsPow(power, base, "spread");
    for (double base : specialBases)
      expectSameFloatAsPow(power, base, "special");
    if (exponent != 0)
      for (double base : basesNearBoundaries(exponent, 2000, 11))
        expectSameFloatAsPow(power, base, "near a rounding boundary");
  }
}

// What makes the results the same: where the power is a normal float, the approximation lies
// within a quarter of the rounding margin of pow's result, counted in doubles; and it decides
// nearly every base.
TEST(FloatPower, ApproximationLiesWellWithinTheMargin) {
  const std::vector<double> spread = spreadBases(100000, 3);
  for (double exponent : exponents) {
    SCOPED_TRACE("exponent " + std::to_string(exponent));
    const FloatPower power(exponent);
    const bool approximated = std::fabs(exponent) <= 16;
    std::uint64_t largestSteps = 0;
    unsigned int decided = 0, normal = 0;
    for (double base : spread) {
      const double exact = std::pow(base, exponent);
      if (!(exact >= std::ldexp(1.0, -126) && exact < std::ldexp(1.0, 128)))
        continue;
      ++normal;
      const double approximation = power.approximate(base);
      if (FloatPower::clearOfRoundingBoundaries(approximation))
        ++decided;
      if (!approximated)
        continue;
      const std::uint64_t a = bitsOf(approximation), b = bitsOf(exact);
      largestSteps = std::max(largestSteps, a > b ? a - b : b - a);
    }
    ASSERT_GT(normal, 1000u);
    if (approximated) {
      EXPECT_LE(largestSteps, FloatPower::roundingMargin / 4);
      EXPECT_GT(decided, normal - normal / 1000);
    } else {
      EXPECT_EQ(decided, 0u) << "beyond the approximated exponents pow decides";
    }
  }
}

TEST(FloatPower, RoundingBoundariesAndRange) {
  const std::uint64_t margin = FloatPower::roundingMargin;
  // 1.5 + 2^-24 is half way between the floats 1.5 and 1.5 + 2^-23.
  const std::uint64_t boundary = bitsOf(1.5 + std::ldexp(1.0, -24));
  struct Case {
    std::string label;
    double value;
    bool clear;
  };
  const std::vector<Case> cases = {
      {"a float", 1.5, true},
      {"on a boundary", fromBits(boundary), false},
      {"margin below a boundary", fromBits(boundary - margin), false},
      {"margin above a boundary", fromBits(boundary + margin), false},
      {"just beyond the margin below", fromBits(boundary - margin - 1), true},
      {"just beyond the margin above", fromBits(boundary + margin + 1), true},
      {"smallest normal float", std::ldexp(1.0, -126), true},
      {"below the normal floats", std::ldexp(1.5, -127), false},
      {"largest float", double(FLT_MAX), true},
      {"rounds to infinity", double(FLT_MAX) + std::ldexp(1.0, 103) + std::ldexp(1.0, 90), true},
      {"half way to infinity", double(FLT_MAX) + std::ldexp(1.0, 103), false},
      {"2^128", std::ldexp(1.0, 128), false},
      {"zero", 0.0, false},
      {"negative", -1.5, false},
      {"infinity", std::numeric_limits<double>::infinity(), false},
      {"not a number", std::numeric_limits<double>::quiet_NaN(), false},
  };
  for (const Case& c : cases)
    EXPECT_EQ(FloatPower::clearOfRoundingBoundaries(c.value), c.clear) << c.label;
}
