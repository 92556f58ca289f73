// A k-d tree over straight pieces that hands over every pair of pieces that may cross, in time
// near the number of pieces and of pairs that do cross.
//
// A cell is split at the median (sampled) of the centres of its pieces clipped to the cell, along
// the axis on which they spread furthest, or the other one when that separates nothing. A piece
// goes to every child its clipped extent meets, widened by a margin of two float steps at the
// piece's magnitude. A split is kept only when it shrinks the pairs to test by a quarter (pairs of
// pieces at the cell's most frequent end, found in a sample, are not tested), which bounds the
// copies of pieces that cross many cells. A cell that is not split pairs its pieces, except that
// pieces sharing an end are not paired in a crowded cell (they cannot cross; around a vertex of
// high degree every cell holds its edges). The tests learn the cell, so that a crossing found in
// several cells can be kept in the one that holds its point.
//
// Many pieces converging on one point without sharing an end (the pieces of a high-degree
// vertex's edges beyond their first crossings) cannot be separated by any cell and are paired in
// full.
#ifndef TALVEX_PLANAR_AUGMENTATION_SEGMENT_TREE_H
#define TALVEX_PLANAR_AUGMENTATION_SEGMENT_TREE_H

#include "RoundingCells.h"

#include <algorithm>
#include <cmath>
#include <cstddef>
#include <cstdint>
#include <limits>
#include <utility>
#include <vector>

namespace planarisation {

// A half-open cell of the tree: lo <= coordinate < hi on each axis.
struct Region {
  double lo[2];
  double hi[2];

  bool holds(double x, double y) const {
    return x >= lo[0] && x < hi[0] && y >= lo[1] && y < hi[1];
  }
};

inline Region wholePlane() {
  constexpr double infinity = std::numeric_limits<double>::infinity();
  return Region{{-infinity, -infinity}, {infinity, infinity}};
}

struct Segment2 {
  Point a;
  Point b;
};

// A segment widened by a margin of two float steps at its magnitude, so that it reaches every
// cell, and every rounding cell of a float point, within that distance of it; clipped against
// cells of a tree with rounding far below the margin. Kept in floats (the box rounded outwards)
// to stay small.
class Reach {
public:
  explicit Reach(const Segment2& s) : a_(s.a), b_(s.b) {
    const double magnitude = std::max({std::fabs(double(s.a.x)), std::fabs(double(s.a.y)),
                                       std::fabs(double(s.b.x)), std::fabs(double(s.b.y))});
    margin_ = roundedUp(0x1p-22 * magnitude + std::numeric_limits<float>::denorm_min());
    min[0] = roundedDown(double(std::min(s.a.x, s.b.x)) - margin_);
    min[1] = roundedDown(double(std::min(s.a.y, s.b.y)) - margin_);
    max[0] = roundedUp(double(std::max(s.a.x, s.b.x)) + margin_);
    max[1] = roundedUp(double(std::max(s.a.y, s.b.y)) + margin_);
  }

  // The widened bounding box.
  float min[2];
  float max[2];

  // Whether the widened segment may meet the region.
  bool meets(const Region& region) const {
    double lo[2], hi[2];
    return extentIn(region, lo, hi);
  }

  // The extent (lo, hi) of the part of the widened segment near the region; false when there is
  // none.
  bool extentIn(const Region& region, double lo[2], double hi[2]) const {
    bool inside = true;
    for (int axis = 0; axis < 2; ++axis) {
      if (min[axis] > region.hi[axis] || max[axis] < region.lo[axis])
        return false;
      inside = inside && min[axis] >= region.lo[axis] && max[axis] < region.hi[axis];
    }
    if (inside) {
      std::copy(min, min + 2, lo);
      std::copy(max, max + 2, hi);
      return true;
    }
    const double start[2] = {a_.x, a_.y};
    const double delta[2] = {double(b_.x) - a_.x, double(b_.y) - a_.y};
    double t0 = 0.0, t1 = 1.0;
    for (int axis = 0; axis < 2; ++axis) {
      if (delta[axis] == 0.0)
        continue;
      double enter = (region.lo[axis] - margin_ - start[axis]) / delta[axis];
      double leave = (region.hi[axis] + margin_ - start[axis]) / delta[axis];
      if (enter > leave)
        std::swap(enter, leave);
      t0 = std::max(t0, enter);
      t1 = std::min(t1, leave);
    }
    if (t0 > t1)
      return false;
    for (int axis = 0; axis < 2; ++axis) {
      const double from = start[axis] + t0 * delta[axis], to = start[axis] + t1 * delta[axis];
      lo[axis] = std::max(double(min[axis]), std::min(from, to) - margin_);
      hi[axis] = std::min(double(max[axis]), std::max(from, to) + margin_);
    }
    return true;
  }

  static float roundedDown(double value) {
    const float f = static_cast<float>(value);
    return f > value ? std::nextafter(f, -std::numeric_limits<float>::infinity()) : f;
  }
  static float roundedUp(double value) {
    const float f = static_cast<float>(value);
    return f < value ? std::nextafter(f, std::numeric_limits<float>::infinity()) : f;
  }

private:
  Point a_;
  Point b_;
  float margin_;
};

// Tests must provide:
//   bool fresh(std::uint32_t piece) const;  // cells without a fresh piece are skipped
//   std::pair<std::uint32_t, std::uint32_t> ends(std::uint32_t piece) const;  // end vertices
//   void piecePair(std::uint32_t p, std::uint32_t q, const Region& cell);
template <typename Tests> class SegmentTree {
public:
  SegmentTree(const std::vector<Segment2>& pieces, Tests& tests) : tests_(tests) {
    reaches_.reserve(pieces.size());
    for (const Segment2& s : pieces)
      reaches_.emplace_back(s);
  }

  void run() {
    std::vector<Entry> entries;
    entries.reserve(reaches_.size());
    for (std::uint32_t i = 0; i < reaches_.size(); ++i)
      entries.push_back({i, wholeBox(i)});
    visit(entries, wholePlane(), 0);
  }

private:
  // Cells with this many pieces or fewer are tested directly.
  static constexpr std::size_t leafSize = 8;
  // Beyond this depth a cell is tested directly whatever its size.
  static constexpr int maxDepth = 64;
  // Above this many pieces a cell groups its pieces around shared ends before pairing them.
  static constexpr std::size_t groupingSize = 32;
  // A fixed sample of a cell's pieces (every n-th one) stands for all of them when choosing a
  // split: the split stays balanced and costs no pass over the cell.
  static constexpr std::size_t sampleSize = 63;

  // The extent of a piece in a cell, rounded outwards to floats to keep entries small.
  struct Box {
    float min[2];
    float max[2];
  };

  static Box boxOf(const double min[2], const double max[2]) {
    return Box{{Reach::roundedDown(min[0]), Reach::roundedDown(min[1])},
               {Reach::roundedUp(max[0]), Reach::roundedUp(max[1])}};
  }
  struct Entry {
    std::uint32_t piece;
    Box box;
  };

  Tests& tests_;
  std::vector<Reach> reaches_;
  std::vector<double> scratch_;
  std::vector<std::uint32_t> ends_;

  void visit(std::vector<Entry>& entries, const Region& region, int depth) {
    if (entries.size() < 2 || std::none_of(entries.begin(), entries.end(), [this](const Entry& e) {
          return tests_.fresh(e.piece);
        }))
      return;
    if (entries.size() > leafSize && depth < maxDepth) {
      const int wider = widerAxis(entries);
      const std::uint32_t hub = sampledHub(entries);
      const bool hasHub = hub != noHub;
      const double cost = pairCost(entries.size(), hasHub ? incidences(entries, hub) : 0);
      for (int axis : {wider, 1 - wider}) {
        const double value = sampledMedian(entries, axis);
        Region lowRegion = region, highRegion = region;
        lowRegion.hi[axis] = value;
        highRegion.lo[axis] = value;
        std::vector<Entry> low, high;
        std::size_t lowAtHub = 0, highAtHub = 0;
        for (const Entry& e : entries) {
          const bool atHub = hasHub && touches(e.piece, hub);
          // A piece on one side keeps its extent; one across the split is clipped again.
          const bool across = e.box.min[axis] < value && e.box.max[axis] >= value;
          if (e.box.min[axis] < value) {
            low.push_back(across ? Entry{e.piece, clippedBox(e.piece, lowRegion)} : e);
            lowAtHub += atHub;
          }
          if (e.box.max[axis] >= value) {
            high.push_back(across ? Entry{e.piece, clippedBox(e.piece, highRegion)} : e);
            highAtHub += atHub;
          }
        }
        if (pairCost(low.size(), lowAtHub) + pairCost(high.size(), highAtHub) >= 0.75 * cost)
          continue;
        // The children hold everything the cell needs: free it before descending.
        std::vector<Entry>().swap(entries);
        visit(low, lowRegion, depth + 1);
        visit(high, highRegion, depth + 1);
        return;
      }
    }
    std::vector<std::uint32_t> pieceIds;
    pieceIds.reserve(entries.size());
    for (const Entry& e : entries)
      pieceIds.push_back(e.piece);
    testCell(pieceIds, region);
  }

  // The pairs a cell of n pieces tests, h of which share an end (and are not paired).
  static double pairCost(std::size_t n, std::size_t h) {
    return static_cast<double>(n) * n - static_cast<double>(h) * h;
  }

  bool touches(std::uint32_t piece, std::uint32_t vertex) const {
    const auto [source, target] = tests_.ends(piece);
    return source == vertex || target == vertex;
  }

  std::size_t incidences(const std::vector<Entry>& entries, std::uint32_t vertex) const {
    return static_cast<std::size_t>(std::count_if(
        entries.begin(), entries.end(), [&](const Entry& e) { return touches(e.piece, vertex); }));
  }

  static constexpr std::uint32_t noHub = std::numeric_limits<std::uint32_t>::max();

  // The end most frequent among a sample of the pieces (a vertex of high degree in the cell shows
  // there), or noHub when no two sampled pieces share an end.
  std::uint32_t sampledHub(const std::vector<Entry>& entries) {
    ends_.clear();
    forSample(entries, [this](const Entry& e) {
      ends_.push_back(tests_.ends(e.piece).first);
      ends_.push_back(tests_.ends(e.piece).second);
    });
    std::sort(ends_.begin(), ends_.end());
    std::uint32_t best = ends_.front();
    std::size_t bestCount = 0;
    for (std::size_t i = 0; i < ends_.size();) {
      std::size_t j = i;
      while (j < ends_.size() && ends_[j] == ends_[i])
        ++j;
      if (j - i > bestCount) {
        bestCount = j - i;
        best = ends_[i];
      }
      i = j;
    }
    return bestCount >= 2 ? best : noHub;
  }

  Box wholeBox(std::uint32_t piece) const {
    const Reach& reach = reaches_[piece];
    return Box{{reach.min[0], reach.min[1]}, {reach.max[0], reach.max[1]}};
  }

  // The extent of the piece near the region (its whole widened box if rounding lost it).
  Box clippedBox(std::uint32_t piece, const Region& region) const {
    double min[2], max[2];
    if (!reaches_[piece].extentIn(region, min, max))
      return wholeBox(piece);
    return boxOf(min, max);
  }

  template <typename F> static void forSample(const std::vector<Entry>& entries, F f) {
    const std::size_t stride = std::max<std::size_t>(1, entries.size() / sampleSize);
    for (std::size_t i = 0; i < entries.size(); i += stride)
      f(entries[i]);
  }

  static double centreOf(const Box& box, int axis) {
    return (double(box.min[axis]) + box.max[axis]) / 2;
  }

  // The axis on which the sampled centres spread furthest.
  static int widerAxis(const std::vector<Entry>& entries) {
    double low[2] = {std::numeric_limits<double>::infinity(),
                     std::numeric_limits<double>::infinity()};
    double high[2] = {-low[0], -low[1]};
    forSample(entries, [&](const Entry& e) {
      for (int axis = 0; axis < 2; ++axis) {
        low[axis] = std::min(low[axis], centreOf(e.box, axis));
        high[axis] = std::max(high[axis], centreOf(e.box, axis));
      }
    });
    return high[1] - low[1] > high[0] - low[0] ? 1 : 0;
  }

  double sampledMedian(const std::vector<Entry>& entries, int axis) {
    scratch_.clear();
    forSample(entries, [&](const Entry& e) { scratch_.push_back(centreOf(e.box, axis)); });
    auto middle = scratch_.begin() + scratch_.size() / 2;
    std::nth_element(scratch_.begin(), middle, scratch_.end());
    return *middle;
  }

  static bool meets(const Reach& a, const Reach& b) {
    return a.min[0] <= b.max[0] && b.min[0] <= a.max[0] && a.min[1] <= b.max[1] &&
           b.min[1] <= a.max[1];
  }

  void testCell(const std::vector<std::uint32_t>& pieceIds, const Region& region) {
    if (pieceIds.size() <= groupingSize) {
      for (std::size_t i = 0; i < pieceIds.size(); ++i)
        for (std::size_t j = i + 1; j < pieceIds.size(); ++j)
          pairIfNear(pieceIds[i], pieceIds[j], region);
      return;
    }
    pairAcrossGroups(pieceIds, region);
  }

  void pairIfNear(std::uint32_t p, std::uint32_t q, const Region& region) {
    if (meets(reaches_[p], reaches_[q]))
      tests_.piecePair(p, q, region);
  }

  // Pieces are grouped by their end shared with the most pieces of the cell; pairs inside a
  // group share that end and are skipped without being enumerated.
  void pairAcrossGroups(const std::vector<std::uint32_t>& pieceIds, const Region& region) {
    std::vector<std::uint32_t> ends;
    ends.reserve(2 * pieceIds.size());
    for (std::uint32_t p : pieceIds) {
      ends.push_back(tests_.ends(p).first);
      ends.push_back(tests_.ends(p).second);
    }
    std::sort(ends.begin(), ends.end());
    auto countOf = [&ends](std::uint32_t v) {
      auto range = std::equal_range(ends.begin(), ends.end(), v);
      return range.second - range.first;
    };
    std::vector<std::pair<std::uint64_t, std::uint32_t>> grouped;
    grouped.reserve(pieceIds.size());
    for (std::uint32_t p : pieceIds) {
      const auto [source, target] = tests_.ends(p);
      const auto sourceCount = countOf(source), targetCount = countOf(target);
      const std::uint32_t hub = sourceCount >= targetCount ? source : target;
      // A piece without a shared end forms a group of its own.
      const std::uint64_t group =
          std::max(sourceCount, targetCount) >= 2 ? hub : (std::uint64_t(1) << 32) + p;
      grouped.emplace_back(group, p);
    }
    std::sort(grouped.begin(), grouped.end());
    std::size_t groupEnd = 0;
    for (std::size_t i = 0; i < grouped.size(); ++i) {
      if (i == groupEnd) {
        groupEnd = i + 1;
        while (groupEnd < grouped.size() && grouped[groupEnd].first == grouped[i].first)
          ++groupEnd;
      }
      for (std::size_t j = groupEnd; j < grouped.size(); ++j)
        pairIfNear(grouped[i].second, grouped[j].second, region);
    }
  }
};

} // namespace planarisation

#endif
