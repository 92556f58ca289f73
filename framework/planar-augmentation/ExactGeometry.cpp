#include "ExactGeometry.h"

#include <algorithm>
#include <array>
#include <cmath>
#include <utility>

namespace planarisation {

namespace {

// Half the distance between 1 and the next double.
constexpr double unitRoundoff = 0x1p-53;
// Relative error bound of the orientation determinant evaluated in double precision from the
// coordinate differences (the classic bound for a determinant of rounded differences).
constexpr double orientationErrorBound = (3.0 + 16.0 * unitRoundoff) * unitRoundoff;

int signOf(double value) {
  return (value > 0.0) - (value < 0.0);
}

// An exact sum of doubles held as non-overlapping components in increasing magnitude, without
// zero components: its sign is the sign of its largest component.
class ExactSum {
public:
  void add(double term) {
    int kept = 0;
    double carry = term;
    for (int i = 0; i < size_; ++i) {
      const double sum = carry + components_[i];
      // The rounding error of the addition, itself exact (round to nearest, no overflow).
      const double virtualCarry = sum - carry;
      const double error = (carry - (sum - virtualCarry)) + (components_[i] - virtualCarry);
      carry = sum;
      if (error != 0.0)
        components_[kept++] = error;
    }
    if (carry != 0.0)
      components_[kept++] = carry;
    size_ = kept;
  }
  int sign() const { return size_ == 0 ? 0 : signOf(components_[size_ - 1]); }

private:
  // One component per term at most: six terms for an orientation.
  std::array<double, 6> components_{};
  int size_ = 0;
};

// The determinant expanded into products of two floats, each exact in double precision, summed
// exactly: the answer does not depend on how the differences of coordinates would round.
int exactOrientation(Point a, Point b, Point c) {
  const double ax = a.x, ay = a.y, bx = b.x, by = b.y, cx = c.x, cy = c.y;
  ExactSum sum;
  sum.add(ax * by);
  sum.add(-(ax * cy));
  sum.add(-(cx * by));
  sum.add(-(ay * bx));
  sum.add(ay * cx);
  sum.add(cy * bx);
  return sum.sign();
}

bool lexLess(Point a, Point b) {
  return a.x < b.x || (a.x == b.x && a.y < b.y);
}

// The ends of a segment in lexicographic order.
std::pair<Point, Point> sortedEnds(Point a, Point b) {
  return lexLess(b, a) ? std::make_pair(b, a) : std::make_pair(a, b);
}

float clampToRange(float value, float end1, float end2) {
  return std::clamp(value, std::min(end1, end2), std::max(end1, end2));
}

} // namespace

int orientation(Point a, Point b, Point c) {
  const double detLeft = (double(a.x) - c.x) * (double(b.y) - c.y);
  const double detRight = (double(a.y) - c.y) * (double(b.x) - c.x);
  const double det = detLeft - detRight;
  // Products of opposite signs (or a zero one) give the sign of their difference exactly.
  if ((detLeft > 0.0 && detRight <= 0.0) || (detLeft < 0.0 && detRight >= 0.0) ||
      (detLeft == 0.0 && detRight == 0.0))
    return signOf(det);
  const double bound = orientationErrorBound * (std::fabs(detLeft) + std::fabs(detRight));
  if (det > bound || -det > bound)
    return signOf(det);
  return exactOrientation(a, b, c);
}

bool crossProperly(Point a, Point b, Point c, Point d) {
  const int c1 = orientation(a, b, c);
  const int c2 = orientation(a, b, d);
  if (c1 * c2 >= 0)
    return false;
  const int c3 = orientation(c, d, a);
  const int c4 = orientation(c, d, b);
  return c3 * c4 < 0;
}

bool liesStrictlyInside(Point v, Point a, Point b) {
  if (a == b || v == a || v == b)
    return false;
  // On the line of ab, lexicographic order is the order along the segment.
  const bool between =
      lexLess(a, b) ? (lexLess(a, v) && lexLess(v, b)) : (lexLess(b, v) && lexLess(v, a));
  return between && orientation(a, b, v) == 0;
}

Point crossingPoint(Point a, Point b, Point c, Point d) {
  auto first = sortedEnds(a, b);
  auto second = sortedEnds(c, d);
  if (lexLess(second.first, first.first) ||
      (second.first == first.first && lexLess(second.second, first.second)))
    std::swap(first, second);
  const Point p = first.first, q = first.second, r = second.first, s = second.second;
  // Signed areas of (r, s, p) and (r, s, q): p + t (q - p) is on the line rs for
  // t = dp / (dp - dq).
  const long double sx = (long double)s.x - r.x, sy = (long double)s.y - r.y;
  const long double dp = sx * ((long double)p.y - r.y) - sy * ((long double)p.x - r.x);
  const long double dq = sx * ((long double)q.y - r.y) - sy * ((long double)q.x - r.x);
  long double t = dp / (dp - dq);
  if (!(t >= 0.0L))
    t = 0.0L;
  else if (t > 1.0L)
    t = 1.0L;
  Point x{static_cast<float>(p.x + t * ((long double)q.x - p.x)),
          static_cast<float>(p.y + t * ((long double)q.y - p.y))};
  x.x = clampToRange(clampToRange(x.x, p.x, q.x), r.x, s.x);
  x.y = clampToRange(clampToRange(x.y, p.y, q.y), r.y, s.y);
  return x;
}

bool isFinite(Point p) {
  return std::isfinite(p.x) && std::isfinite(p.y);
}

} // namespace planarisation
