/*
 * Tests a drawing by brute force on straight segments between node positions; the edges' bends are
 * not read. checkPlanarity gathers points and segments, sets up one ExactPlane over all the
 * points, then compares pairs of edges for crossings and overlaps, and nodes with edges for nodes
 * inside. ExactPlane supplies the orientation signs and turns to BigInteger when long double
 * cannot settle one. Findings are collected as text in a Violations, which summary() shortens to a
 * report.
 */
#include "PlanarityCheck.h"

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstdlib>
#include <sstream>

namespace talvex_test {

using tlp::Coord;
using tlp::edge;
using tlp::node;

namespace {

// ---------------------------------------------------------------------------------------------
// Exact arithmetic of the checker: big integers in sign-magnitude form. Every float of a drawing
// is an integer multiple of the smallest power of two among them, so orientations are exact
// integer determinants.

class BigInteger {
public:
  // Zero is the empty limb list, whatever negative_ says, so sign() and add() look at the limbs
  // first.
  BigInteger() = default;
  // magnitude * 2^shift with the given sign.
  BigInteger(bool negative, std::uint64_t magnitude, int shift) : negative_(negative) {
    if (magnitude == 0)
      return;
    // The shift must not be negative. Its whole limbs become an offset and the remaining 0 to 31
    // bits widen the magnitude to at most 95 bits, hence three limbs: a shift of 40 gives first =
    // 1, bits = 8 and four limbs in all.
    limbs_.assign(static_cast<std::size_t>(shift / 32) + 3, 0);
    const int bits = shift % 32;
    const unsigned __int128 shifted = static_cast<unsigned __int128>(magnitude) << bits;
    const std::size_t first = static_cast<std::size_t>(shift / 32);
    for (std::size_t i = 0; i < 3; ++i)
      limbs_[first + i] = static_cast<std::uint32_t>(shifted >> (32 * i));
    trim();
  }

  int sign() const { return limbs_.empty() ? 0 : (negative_ ? -1 : 1); }

  friend BigInteger operator-(const BigInteger& a, const BigInteger& b) {
    BigInteger negated = b;
    negated.negative_ = !b.negative_;
    return add(a, negated);
  }

  friend BigInteger operator*(const BigInteger& a, const BigInteger& b) {
    BigInteger product;
    if (a.limbs_.empty() || b.limbs_.empty())
      return product;
    product.limbs_.assign(a.limbs_.size() + b.limbs_.size(), 0);
    for (std::size_t i = 0; i < a.limbs_.size(); ++i) {
      std::uint64_t carry = 0;
      for (std::size_t j = 0; j < b.limbs_.size(); ++j) {
        // The largest possible sum, (2^32 - 1)^2 plus twice 2^32 - 1, is exactly 2^64 - 1, so it
        // fits.
        const std::uint64_t current =
            product.limbs_[i + j] + static_cast<std::uint64_t>(a.limbs_[i]) * b.limbs_[j] + carry;
        product.limbs_[i + j] = static_cast<std::uint32_t>(current);
        carry = current >> 32;
      }
      // Earlier rows reached at most the limb below, so this one is still zero and cannot
      // overflow.
      product.limbs_[i + b.limbs_.size()] += static_cast<std::uint32_t>(carry);
    }
    product.negative_ = a.negative_ != b.negative_;
    product.trim();
    return product;
  }

private:
  bool negative_ = false;
  std::vector<std::uint32_t> limbs_; // little-endian magnitude, no leading zero limb

  void trim() {
    while (!limbs_.empty() && limbs_.back() == 0)
      limbs_.pop_back();
  }

  // Comparing lengths first is valid only because both magnitudes are trimmed.
  static int compareMagnitudes(const BigInteger& a, const BigInteger& b) {
    if (a.limbs_.size() != b.limbs_.size())
      return a.limbs_.size() < b.limbs_.size() ? -1 : 1;
    for (std::size_t i = a.limbs_.size(); i-- > 0;)
      if (a.limbs_[i] != b.limbs_[i])
        return a.limbs_[i] < b.limbs_[i] ? -1 : 1;
    return 0;
  }

  static BigInteger add(const BigInteger& a, const BigInteger& b) {
    if (a.limbs_.empty())
      return b;
    if (b.limbs_.empty())
      return a;
    BigInteger sum;
    if (a.negative_ == b.negative_) {
      sum.negative_ = a.negative_;
      sum.limbs_.assign(std::max(a.limbs_.size(), b.limbs_.size()) + 1, 0);
      std::uint64_t carry = 0;
      for (std::size_t i = 0; i < sum.limbs_.size(); ++i) {
        const std::uint64_t current = carry + (i < a.limbs_.size() ? a.limbs_[i] : 0) +
                                      (i < b.limbs_.size() ? b.limbs_[i] : 0);
        sum.limbs_[i] = static_cast<std::uint32_t>(current);
        carry = current >> 32;
      }
    } else {
      const int order = compareMagnitudes(a, b);
      if (order == 0)
        return sum;
      const BigInteger& larger = order > 0 ? a : b;
      const BigInteger& smaller = order > 0 ? b : a;
      sum.negative_ = larger.negative_;
      sum.limbs_.assign(larger.limbs_.size(), 0);
      // Taking the smaller from the larger leaves no borrow at the end. For 2^32 - 1, limbs {0, 1}
      // minus {1} give -1, stored as 2^32 - 1 with a borrow, then 1 - 1 = 0, which trim() drops.
      std::int64_t borrow = 0;
      for (std::size_t i = 0; i < larger.limbs_.size(); ++i) {
        std::int64_t current = static_cast<std::int64_t>(larger.limbs_[i]) - borrow -
                               (i < smaller.limbs_.size() ? smaller.limbs_[i] : 0);
        borrow = current < 0;
        if (current < 0)
          current += std::int64_t(1) << 32;
        sum.limbs_[i] = static_cast<std::uint32_t>(current);
      }
    }
    sum.trim();
    return sum;
  }
};

} // namespace

bool samePoint(P2 a, P2 b) {
  return a.x == b.x && a.y == b.y;
}

namespace {

// Orientation signs of float points, exact: a generous long-double filter, then big integers.
class ExactPlane {
public:
  // Finds the common unit 2^minExponent_. A float has at most 24 significant bits, so it is an
  // integer times 2^(exponent - 24): 0.75 and 1.0 have exponents 0 and 1, giving -24 and -23, and
  // the unit is 2^-24.
  explicit ExactPlane(const std::vector<P2>& points) {
    minExponent_ = 0;
    for (const P2& p : points)
      for (float value : {p.x, p.y})
        if (value != 0.0f) {
          int exponent;
          std::frexp(value, &exponent);
          minExponent_ = std::min(minExponent_, exponent - 24);
        }
  }

  // The points must be among those given to the constructor, or a shift in exact() could turn
  // negative.
  int orientation(P2 a, P2 b, P2 c) const {
    const long double bax = (long double)b.x - a.x, bay = (long double)b.y - a.y;
    const long double cax = (long double)c.x - a.x, cay = (long double)c.y - a.y;
    const long double left = bax * cay, right = bay * cax;
    const long double det = left - right;
    const long double scale = std::fabs(left) + std::fabs(right);
    // Rounding errors are tiny relative to scale, so a determinant beyond this margin has the
    // right sign. Points (0,0), (1,1), (2,2) give 2 - 2 = 0 with scale 4 and go on to the exact
    // path.
    if (std::fabs(det) > 1e-12L * scale)
      return det > 0 ? 1 : -1;
    const BigInteger det2 = (exact(b.x) - exact(a.x)) * (exact(c.y) - exact(a.y)) -
                            (exact(b.y) - exact(a.y)) * (exact(c.x) - exact(a.x));
    return det2.sign();
  }

private:
  int minExponent_;

  BigInteger exact(float value) const {
    if (value == 0.0f)
      return BigInteger();
    int exponent;
    const double fraction = std::frexp(value, &exponent);
    // With a minExponent_ of -24, 1.0 becomes 2^23 shifted by 1, that is 2^24 units.
    const auto mantissa = static_cast<std::int64_t>(std::ldexp(fraction, 24));
    return BigInteger(mantissa < 0, static_cast<std::uint64_t>(std::llabs(mantissa)),
                      exponent - 24 - minExponent_);
  }
};

// ---------------------------------------------------------------------------------------------
// The brute-force planarity check.

} // namespace

std::string Violations::summary() const {
  std::ostringstream out;
  out << crossings.size() << " crossings, " << nodesInside.size() << " nodes inside edges, "
      << overlaps.size() << " overlaps";
  for (const auto* list : {&crossings, &nodesInside, &overlaps})
    for (std::size_t i = 0; i < std::min<std::size_t>(list->size(), 3); ++i)
      out << "\n  " << (*list)[i];
  return out.str();
}

P2 positionOf(const tlp::LayoutProperty* layout, tlp::node n) {
  const Coord& c = layout->getNodeValue(n);
  return {c.x(), c.y()};
}

namespace {

// Along a line, coordinates order points like the line does when compared on the axis of larger
// extent.
bool runsAlongX(P2 a, P2 b) {
  return std::fabs(double(b.x) - a.x) >= std::fabs(double(b.y) - a.y);
}
float along(P2 p, bool alongX) {
  return alongX ? p.x : p.y;
}

bool strictlyBetween(float v, float a, float b) {
  return (a < v && v < b) || (b < v && v < a);
}

} // namespace

int referenceOrientation(P2 a, P2 b, P2 c) {
  return ExactPlane({a, b, c}).orientation(a, b, c);
}

Violations checkPlanarity(const tlp::Graph* graph, const tlp::LayoutProperty* layout) {
  struct Seg {
    edge e;
    node s, t;
    P2 a, b;
    float xMin, xMax, yMin, yMax;
  };
  std::vector<Seg> segs;
  std::vector<P2> allPoints;
  for (node n : graph->nodes())
    allPoints.push_back(positionOf(layout, n));
  for (edge e : graph->edges()) {
    const auto& [s, t] = graph->ends(e);
    if (s == t)
      continue;
    const P2 a = positionOf(layout, s), b = positionOf(layout, t);
    segs.push_back({e, s, t, a, b, std::min(a.x, b.x), std::max(a.x, b.x), std::min(a.y, b.y),
                    std::max(a.y, b.y)});
  }
  const ExactPlane plane(allPoints);
  Violations found;
  auto describe = [](edge e) { return "edge " + std::to_string(e.id); };

  // Sorted by left end, the inner loop can stop at the first segment starting right of u, which
  // leaves only the y ranges to compare.
  std::sort(segs.begin(), segs.end(), [](const Seg& u, const Seg& v) { return u.xMin < v.xMin; });
  for (std::size_t i = 0; i < segs.size(); ++i)
    for (std::size_t j = i + 1; j < segs.size() && segs[j].xMin <= segs[i].xMax; ++j) {
      const Seg& u = segs[i];
      const Seg& v = segs[j];
      if (v.yMin > u.yMax || u.yMin > v.yMax)
        continue;
      const int o1 = plane.orientation(u.a, u.b, v.a), o2 = plane.orientation(u.a, u.b, v.b);
      const int o3 = plane.orientation(v.a, v.b, u.a), o4 = plane.orientation(v.a, v.b, u.b);
      // Both products are negative only when each edge has its ends strictly on opposite sides of
      // the other: (0,0)-(2,2) and (0,2)-(2,0) give 1, -1 and -1, 1. A shared or touching end
      // gives a 0 and is no crossing; an end inside the other edge is left to the node pass below.
      if (o1 * o2 < 0 && o3 * o4 < 0)
        found.crossings.push_back(describe(u.e) + " x " + describe(v.e));
      const bool uPoint = samePoint(u.a, u.b), vPoint = samePoint(v.a, v.b);
      // An edge of zero length gives orientation 0 with any point and would pass for collinear.
      if (o1 == 0 && o2 == 0 && !uPoint && !vPoint) {
        const bool alongX = runsAlongX(u.a, u.b);
        const float u0 = std::min(along(u.a, alongX), along(u.b, alongX));
        const float u1 = std::max(along(u.a, alongX), along(u.b, alongX));
        const float v0 = std::min(along(v.a, alongX), along(v.b, alongX));
        const float v1 = std::max(along(v.a, alongX), along(v.b, alongX));
        const bool identical = (samePoint(u.a, v.a) && samePoint(u.b, v.b)) ||
                               (samePoint(u.a, v.b) && samePoint(u.b, v.a));
        // Strict, so meeting end to end does not count: spans 0 to 2 and 2 to 3 compare 2 < 2, but
        // 0 to 2 and 1 to 3 compare 1 < 2. Edges between the same two positions are not reported.
        if (std::max(u0, v0) < std::min(u1, v1) && !identical)
          found.overlaps.push_back(describe(u.e) + " / " + describe(v.e));
      }
    }

  for (node n : graph->nodes()) {
    const P2 p = positionOf(layout, n);
    for (const Seg& s : segs) {
      if (p.x < s.xMin || p.x > s.xMax || p.y < s.yMin || p.y > s.yMax)
        continue;
      // Skips the edge's own ends and other nodes drawn on them. A zero-length edge gets no
      // further, as its box is that one point.
      if (samePoint(p, s.a) || samePoint(p, s.b))
        continue;
      const bool alongX = runsAlongX(s.a, s.b);
      if (strictlyBetween(along(p, alongX), along(s.a, alongX), along(s.b, alongX)) &&
          plane.orientation(s.a, s.b, p) == 0)
        found.nodesInside.push_back("node " + std::to_string(n.id) + " in " + describe(s.e));
    }
  }
  return found;
}

} // namespace talvex_test
