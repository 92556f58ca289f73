// The powers of the force laws. Every force scales a vector by a power of a distance ratio, with
// an exponent that is the same for all pairs of a pass, and rounds that factor to single precision
// before it scales the vector. FloatPower computes static_cast<float>(std::pow(base, exponent))
// bit for bit, mostly without calling pow.
#ifndef TALVEX_TALVEXPOWER_H
#define TALVEX_TALVEXPOWER_H

#include <cmath>
#include <cstdint>
#include <cstring>
#include <limits>

// The factor base ^ exponent of one exponent, rounded to single precision exactly as
// static_cast<float>(std::pow(base, exponent)) rounds it, for any base.
//
// Why the result is the same: only the float that the double rounds to matters, and rounding to
// the nearest float is constant between two neighbouring rounding boundaries (the doubles half way
// between two floats). The method below approximates the power within far fewer double steps
// (adjacent doubles) than `roundingMargin` of the true value, and pow is within one unit in the
// last place of it, so both lie within roundingMargin steps of each other. Where the
// approximation is farther than that from every boundary, both round to the same float; where it
// is not (about one base in 65 000), or where the float is not a normal one, pow itself decides.
class FloatPower {
public:
  explicit FloatPower(double exponent);

  // Inlined into the loops over pairs, where the method is the same at every call.
  [[gnu::always_inline]] float operator()(double base) const {
    const double approximation = approximate(base);
    if (clearOfRoundingBoundaries(approximation))
      return static_cast<float>(approximation);
    return static_cast<float>(std::pow(base, exponent));
  }

  double power() const { return exponent; }

  // The double that decides the float where it is clear of the rounding boundaries: within
  // roundingMargin / 4 double steps of pow's result for a power from 2^-126 to 2^128; a value
  // that fails clearOfRoundingBoundaries otherwise, or for an exponent beyond the approximated.
  [[gnu::always_inline]] double approximate(double base) const {
    switch (method) {
    case Method::identity:
      return base;
    case Method::square:
      return base * base;
    case Method::logExp:
      return exp2Approximation(exponent * log2Approximation(base));
    case Method::none:
      break;
    }
    return 0;
  }

  // How many double steps from a rounding boundary the approximation must lie to decide the
  // float: more than four times the largest distance between it and pow (see exp2Approximation).
  static constexpr std::uint64_t roundingMargin = 1u << 12;

  // Whether every double within roundingMargin steps of `value` rounds to the float that `value`
  // rounds to, and that float is a normal, finite one or the overflow to infinity of a value
  // below 2^128. False for values that are not positive or not numbers.
  static bool clearOfRoundingBoundaries(double value) {
    std::uint64_t bits;
    std::memcpy(&bits, &value, sizeof bits);
    // The biased exponent of a positive double from 2^-126 up to below 2^128; negative values
    // have the sign bit set and fail too.
    const std::uint64_t biased = bits >> 52;
    if (biased - (1023 - 126) > 126 + 127)
      return false;
    // A float has 29 bits fewer than a double: the boundaries of normal floats are the doubles
    // whose 29 low bits are 2^28.
    const std::uint64_t low = bits & ((std::uint64_t(1) << 29) - 1);
    return low - ((std::uint64_t(1) << 28) - roundingMargin) > 2 * roundingMargin;
  }

private:
  // How the approximation is made: exactly for the exponents 1 and 2, through a logarithm and an
  // exponential for others up to `largestApproximatedExponent` in magnitude, not at all (pow
  // decides every base) beyond.
  enum class Method : unsigned char { identity, square, logExp, none };
  static constexpr double largestApproximatedExponent = 16;

  double exponent;
  Method method;

  // Tables of the approximations: for 256 intervals of [1, 2), the inverse of the interval's
  // centre and the binary logarithm of that inverse; 2^(j / 256) for j from 0 to 255.
  static constexpr unsigned int tableBits = 8;
  static constexpr unsigned int tableSize = 1u << tableBits;
  struct Tables {
    double inverseCentre[tableSize];
    double log2InverseCentre[tableSize];
    double exp2Step[tableSize];
    Tables();
  };
  static const Tables tables;

  // log2(base) for a positive normal finite base, within 2^-52 (|log2(base)| + 1.1); NaN for any
  // other base, which no approximation then passes. With base = 2^k m, m in [1, 2) in the
  // interval of centre c: log2(base) = k - log2(1 / c) + log2(1 + r), r = m / c - 1 and |r| at
  // most 2^-9, where the series of ln(1 + r) up to r^5 is off by less than 2^-56. The series is
  // summed in pairs of terms (Estrin's scheme) rather than from the highest term down: fewer
  // steps that wait for each other.
  static double log2Approximation(double base) {
    std::uint64_t bits;
    std::memcpy(&bits, &base, sizeof bits);
    const std::uint64_t biased = bits >> 52;
    if (biased - 1 >= 2046)
      return std::numeric_limits<double>::quiet_NaN();
    const std::uint64_t mantissaBits = bits & ((std::uint64_t(1) << 52) - 1);
    const unsigned int interval = static_cast<unsigned int>(mantissaBits >> (52 - tableBits));
    const std::uint64_t oneToTwoBits = mantissaBits | (std::uint64_t(1023) << 52);
    double m;
    std::memcpy(&m, &oneToTwoBits, sizeof m);
    const double r = m * tables.inverseCentre[interval] - 1.0;
    const double r2 = r * r;
    const double ln1pR = r + r2 * ((-1.0 / 2 + r * (1.0 / 3)) + r2 * (-1.0 / 4 + r * (1.0 / 5)));
    const double whole =
        static_cast<double>(static_cast<int>(biased) - 1023) - tables.log2InverseCentre[interval];
    return whole + ln1pR * 1.4426950408889634; // 1 / ln 2
  }

  // 2^t within 2^-51.5 of its value for |t| below 130; 0 (which no approximation passes) for
  // other t and NaN. With t = K / 256 + u, |u| at most 1/512: 2^t = 2^(K div 256)
  // 2^((K mod 256) / 256) e^(u ln 2), whose series up to the fourth power, summed in pairs of
  // terms, is off by less than 2^-54.
  //
  // With the logarithm above, for |exponent| up to 16 and a power from 2^-126 to 2^128 (|t| below
  // 130): t is within 2^-52 (1.5 |t| + 1.1 |exponent|) < 2^-44.3 of exponent log2(base), which
  // makes the power off by ln 2 times that, less than 2^-44.8, and with the rest at most 2^-44.7
  // relative, under 2^8.3 steps of the double (one step is at least 2^-53 of the value); with pow's
  // step, at most 2 x 321 steps between the two where a power of two lies between them: a sixth
  // of roundingMargin.
  static double exp2Approximation(double t) {
    if (!(std::fabs(t) < 130))
      return 0;
    // t x 256 rounded to the nearest integer by the addition of 1.5 x 2^52; u is exact.
    const double shifted = t * tableSize + 6755399441055744.0;
    std::uint64_t shiftedBits;
    std::memcpy(&shiftedBits, &shifted, sizeof shiftedBits);
    const int k = static_cast<int>(static_cast<std::int64_t>(shiftedBits << 32) >> 32);
    const double u = t - (shifted - 6755399441055744.0) * (1.0 / tableSize);
    const double w = u * 0.6931471805599453; // ln 2
    const double w2 = w * w;
    const double expW = (1 + w) + w2 * ((1.0 / 2 + w * (1.0 / 6)) + w2 * (1.0 / 24));
    const std::uint64_t scaleBits = static_cast<std::uint64_t>((k >> tableBits) + 1023) << 52;
    double scale;
    std::memcpy(&scale, &scaleBits, sizeof scale);
    return tables.exp2Step[k & (tableSize - 1)] * expW * scale;
  }
};

#endif
