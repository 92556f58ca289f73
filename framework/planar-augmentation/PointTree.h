// A k-d tree over points, walked by straight pieces: a piece visits the leaves its line passes
// within its margin of (SegmentTree.h) and meets the points there, so that finding the points
// near every piece costs about the depth of the tree and the leaves along each piece.
#ifndef TALVEX_PLANAR_AUGMENTATION_POINT_TREE_H
#define TALVEX_PLANAR_AUGMENTATION_POINT_TREE_H

#include "SegmentTree.h"

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <utility>
#include <vector>

namespace planarisation {

class PointTree {
public:
  // The tree over points[ids[i]] for every i; walks report indices into `points`.
  PointTree(const std::vector<Point>& points, const std::vector<std::uint32_t>& ids) {
    items_.reserve(ids.size());
    for (std::uint32_t id : ids)
      items_.push_back({points[id], id});
    if (!items_.empty())
      build(0, static_cast<std::uint32_t>(items_.size()));
  }

  // Calls visit(point) for every point in the bounding box of s widened by its margin.
  template <typename Visit> void walk(const Segment2& s, Visit&& visit) const {
    if (!nodes_.empty())
      walkFrom(0, wholePlane(), Reach(s), visit);
  }

private:
  // Leaves hold this many points or fewer.
  static constexpr std::uint32_t leafSize = 8;

  struct Node {
    int axis;                 // -1 for a leaf
    double value;             // children: coordinate < value, coordinate >= value
    std::uint32_t low, high;  // child nodes
    std::uint32_t begin, end; // a leaf's points in items_
  };

  // The points with their indices, in tree order (kept together for locality).
  struct Item {
    Point point;
    std::uint32_t id;
  };

  std::vector<Item> items_;
  std::vector<Node> nodes_;

  static double coordinate(const Item& item, int axis) {
    return axis == 0 ? item.point.x : item.point.y;
  }

  std::uint32_t build(std::uint32_t begin, std::uint32_t end) {
    const auto index = static_cast<std::uint32_t>(nodes_.size());
    nodes_.push_back(Node{-1, 0.0, 0, 0, begin, end});
    if (end - begin <= leafSize)
      return index;
    // The median on the axis of wider spread, or on the other when it splits nothing off.
    const auto first = items_.begin() + begin, last = items_.begin() + end;
    float low[2] = {first->point.x, first->point.y}, high[2] = {low[0], low[1]};
    for (auto it = first; it != last; ++it) {
      low[0] = std::min(low[0], it->point.x);
      high[0] = std::max(high[0], it->point.x);
      low[1] = std::min(low[1], it->point.y);
      high[1] = std::max(high[1], it->point.y);
    }
    const int wider = double(high[1]) - low[1] > double(high[0]) - low[0] ? 1 : 0;
    for (int axis : {wider, 1 - wider}) {
      const auto middle = first + (end - begin) / 2;
      std::nth_element(first, middle, last, [axis](const Item& a, const Item& b) {
        return coordinate(a, axis) < coordinate(b, axis);
      });
      const double value = coordinate(*middle, axis);
      const auto split = std::partition(
          first, last, [&](const Item& item) { return coordinate(item, axis) < value; });
      if (split == first)
        continue;
      const auto splitAt = static_cast<std::uint32_t>(split - items_.begin());
      const std::uint32_t lowChild = build(begin, splitAt);
      const std::uint32_t highChild = build(splitAt, end);
      nodes_[index] = Node{axis, value, lowChild, highChild, begin, end};
      return index;
    }
    return index;
  }

  template <typename Visit>
  void walkFrom(std::uint32_t index, const Region& region, const Reach& reach, Visit& visit) const {
    const Node& node = nodes_[index];
    if (node.axis < 0) {
      for (std::uint32_t i = node.begin; i < node.end; ++i) {
        const Point p = items_[i].point;
        if (p.x >= reach.min[0] && p.x <= reach.max[0] && p.y >= reach.min[1] &&
            p.y <= reach.max[1])
          visit(items_[i].id);
      }
      return;
    }
    Region low = region, high = region;
    low.hi[node.axis] = node.value;
    high.lo[node.axis] = node.value;
    // A piece whose box stays on one side meets that child as it met this node.
    if (reach.max[node.axis] < node.value) {
      walkFrom(node.low, low, reach, visit);
    } else if (reach.min[node.axis] >= node.value) {
      walkFrom(node.high, high, reach, visit);
    } else {
      if (reach.meets(low))
        walkFrom(node.low, low, reach, visit);
      if (reach.meets(high))
        walkFrom(node.high, high, reach, visit);
    }
  }
};

} // namespace planarisation

#endif
