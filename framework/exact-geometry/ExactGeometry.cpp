#include "ExactGeometry.h"

#include <algorithm>
#include <array>

namespace exact {

namespace {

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

bool lexLess(Point a, Point b) {
  return a.x < b.x || (a.x == b.x && a.y < b.y);
}

} // namespace

int exactOrientationOf(double ax, double ay, double bx, double by, double cx, double cy) {
  ExactSum sum;
  sum.add(ax * by);
  sum.add(-(ax * cy));
  sum.add(-(cx * by));
  sum.add(-(ay * bx));
  sum.add(ay * cx);
  sum.add(cy * bx);
  return sum.sign();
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

bool liesOn(Point v, Point a, Point b) {
  return std::min(a.x, b.x) <= v.x && v.x <= std::max(a.x, b.x) && std::min(a.y, b.y) <= v.y &&
         v.y <= std::max(a.y, b.y) && orientation(a, b, v) == 0;
}

bool touch(Point a, Point b, Point c, Point d) {
  return liesOn(a, c, d) || liesOn(b, c, d) || liesOn(c, a, b) || liesOn(d, a, b);
}

int compareDirections(Point origin, Point p, Point q) {
  // Upper half: [0, pi), lower half: [pi, 2 pi); opposite directions fall in different halves,
  // so within a half a zero turn means the same direction.
  auto inUpperHalf = [&](Point t) { return t.y > origin.y || (t.y == origin.y && t.x > origin.x); };
  const bool pUpper = inUpperHalf(p), qUpper = inUpperHalf(q);
  if (pUpper != qUpper)
    return pUpper ? -1 : 1;
  return -orientation(origin, p, q);
}

RayHit rayHit(Point p, Point a, Point b) {
  if (p.y < std::min(a.y, b.y) || p.y > std::max(a.y, b.y) || p.x > std::max(a.x, b.x))
    return RayHit::none;
  const int side = orientation(a, b, p);
  // Collinear within the side's box is on the side; collinear left of a side that spans p's
  // height is impossible unless the side is horizontal, and a horizontal side owns no height.
  if (side == 0)
    return p.x >= std::min(a.x, b.x) ? RayHit::onSide : RayHit::none;
  // A side crosses the ray right of p exactly when p lies on its left going up, on its right
  // going down.
  if (a.y <= p.y && p.y < b.y && side > 0)
    return RayHit::crossesUpward;
  if (b.y <= p.y && p.y < a.y && side < 0)
    return RayHit::crossesDownward;
  return RayHit::none;
}

Location locate(Point p, const Point* polygon, std::size_t count) {
  LocationCount location;
  for (std::size_t i = 0, previous = count - 1; i < count; previous = i++)
    location.add(rayHit(p, polygon[previous], polygon[i]));
  return location.location();
}

} // namespace exact
