// A k-d tree that finds the pairs of axis-aligned boxes that meet, among "pieces" (boxes of
// segments) and between pieces and "probes" (other boxes; a point is a box of zero size), in time
// near the number of boxes and of pairs found.
//
// A cell is split at the median of its pieces' centres (sampled) along the axis on which they
// spread furthest, or the other one when that separates nothing;
// a box goes to every child it meets (a point to exactly one), and a pair is handed to the tests
// only in the cell holding the low corner of the intersection of its two boxes, so every pair is
// handed over once. Pieces that share an end are not paired in a crowded cell: a cell around a
// vertex of high degree does not pair its edges with one another.
#ifndef TALVEX_PLANAR_AUGMENTATION_BOX_TREE_H
#define TALVEX_PLANAR_AUGMENTATION_BOX_TREE_H

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <limits>
#include <utility>
#include <vector>

namespace planarisation {

struct Box {
  float min[2];
  float max[2];

  bool meets(const Box& other) const {
    return min[0] <= other.max[0] && other.min[0] <= max[0] && min[1] <= other.max[1] &&
           other.min[1] <= max[1];
  }
};

// Tests must provide:
//   bool relevant(const std::vector<std::uint32_t>& pieces,
//                 const std::vector<std::uint32_t>& probes) const;  // false prunes a cell
//   bool pairsPieces() const;                     // whether piece-piece pairs are wanted
//   std::pair<std::uint32_t, std::uint32_t> ends(std::uint32_t piece) const;
//   void piecePair(std::uint32_t p, std::uint32_t q);      // boxes meet, p != q
//   void pieceProbe(std::uint32_t piece, std::uint32_t probe); // boxes meet
template <typename Tests> class BoxTree {
public:
  BoxTree(const std::vector<Box>& pieces, const std::vector<Box>& probes, Tests& tests)
      : pieces_(pieces), probes_(probes), tests_(tests) {}

  void run() {
    std::vector<std::uint32_t> pieceIds(pieces_.size()), probeIds(probes_.size());
    for (std::uint32_t i = 0; i < pieceIds.size(); ++i)
      pieceIds[i] = i;
    for (std::uint32_t i = 0; i < probeIds.size(); ++i)
      probeIds[i] = i;
    constexpr double infinity = std::numeric_limits<double>::infinity();
    visit(pieceIds, probeIds, Region{{-infinity, -infinity}, {infinity, infinity}}, 0);
  }

private:
  // Cells with this many pieces or fewer are tested directly.
  static constexpr std::size_t leafSize = 8;
  // Beyond this depth a cell is tested directly whatever its size.
  static constexpr int maxDepth = 64;
  // Above this many pieces a cell groups its pieces around shared ends before pairing them.
  static constexpr std::size_t groupingSize = 32;

  // A half-open cell of the tree: lo <= coordinate < hi on each axis.
  struct Region {
    double lo[2];
    double hi[2];

    bool holds(double x, double y) const {
      return x >= lo[0] && x < hi[0] && y >= lo[1] && y < hi[1];
    }
  };

  const std::vector<Box>& pieces_;
  const std::vector<Box>& probes_;
  Tests& tests_;
  std::vector<double> scratch_;

  void visit(std::vector<std::uint32_t>& pieceIds, std::vector<std::uint32_t>& probeIds,
             const Region& region, int depth) {
    if (pieceIds.empty() || !tests_.relevant(pieceIds, probeIds))
      return;
    if (pieceIds.size() > leafSize && depth < maxDepth) {
      const int wider = widerAxis(pieceIds);
      // Along the other axis when the wider one separates nothing (pieces crossing the cell).
      for (int axis : {wider, 1 - wider}) {
        const double value = sampledMedian(pieceIds, axis);
        std::vector<std::uint32_t> lowPieces, highPieces;
        distribute(pieces_, pieceIds, axis, value, lowPieces, highPieces);
        if (std::max(lowPieces.size(), highPieces.size()) >= pieceIds.size())
          continue;
        std::vector<std::uint32_t> lowProbes, highProbes;
        distribute(probes_, probeIds, axis, value, lowProbes, highProbes);
        // The children hold everything the cell needs: free it before descending.
        std::vector<std::uint32_t>().swap(pieceIds);
        std::vector<std::uint32_t>().swap(probeIds);
        Region lowRegion = region, highRegion = region;
        lowRegion.hi[axis] = value;
        highRegion.lo[axis] = value;
        visit(lowPieces, lowProbes, lowRegion, depth + 1);
        visit(highPieces, highProbes, highRegion, depth + 1);
        return;
      }
    }
    testCell(pieceIds, probeIds, region);
  }

  static void distribute(const std::vector<Box>& boxes, const std::vector<std::uint32_t>& ids,
                         int axis, double value, std::vector<std::uint32_t>& low,
                         std::vector<std::uint32_t>& high) {
    for (std::uint32_t i : ids) {
      if (boxes[i].min[axis] < value)
        low.push_back(i);
      if (boxes[i].max[axis] >= value)
        high.push_back(i);
    }
  }

  double centreOf(std::uint32_t piece, int axis) const {
    return (double(pieces_[piece].min[axis]) + pieces_[piece].max[axis]) / 2.0;
  }

  // A fixed sample of the cell's pieces (every n-th one) stands for all of them when choosing a
  // split: the split stays balanced and costs no pass over the cell.
  static constexpr std::size_t sampleSize = 63;

  template <typename F> void forSample(const std::vector<std::uint32_t>& pieceIds, F f) const {
    const std::size_t stride = std::max<std::size_t>(1, pieceIds.size() / sampleSize);
    for (std::size_t i = 0; i < pieceIds.size(); i += stride)
      f(pieceIds[i]);
  }

  // The axis on which the sampled centres spread furthest.
  int widerAxis(const std::vector<std::uint32_t>& pieceIds) const {
    double low[2] = {std::numeric_limits<double>::infinity(),
                     std::numeric_limits<double>::infinity()};
    double high[2] = {-low[0], -low[1]};
    forSample(pieceIds, [&](std::uint32_t p) {
      for (int axis = 0; axis < 2; ++axis) {
        low[axis] = std::min(low[axis], centreOf(p, axis));
        high[axis] = std::max(high[axis], centreOf(p, axis));
      }
    });
    return high[1] - low[1] > high[0] - low[0] ? 1 : 0;
  }

  double sampledMedian(const std::vector<std::uint32_t>& pieceIds, int axis) {
    scratch_.clear();
    forSample(pieceIds, [&](std::uint32_t p) { scratch_.push_back(centreOf(p, axis)); });
    auto middle = scratch_.begin() + scratch_.size() / 2;
    std::nth_element(scratch_.begin(), middle, scratch_.end());
    return *middle;
  }

  // Whether the cell owns the pair of boxes: they meet and the low corner of their intersection
  // lies in the cell.
  static bool owns(const Region& region, const Box& a, const Box& b) {
    return a.meets(b) && region.holds(std::max(a.min[0], b.min[0]), std::max(a.min[1], b.min[1]));
  }

  void testCell(const std::vector<std::uint32_t>& pieceIds,
                const std::vector<std::uint32_t>& probeIds, const Region& region) {
    for (std::uint32_t probe : probeIds)
      for (std::uint32_t piece : pieceIds)
        if (owns(region, pieces_[piece], probes_[probe]))
          tests_.pieceProbe(piece, probe);
    if (!tests_.pairsPieces())
      return;
    if (pieceIds.size() <= groupingSize) {
      for (std::size_t i = 0; i < pieceIds.size(); ++i)
        for (std::size_t j = i + 1; j < pieceIds.size(); ++j)
          pairIfOwned(pieceIds[i], pieceIds[j], region);
      return;
    }
    pairAcrossGroups(pieceIds, region);
  }

  void pairIfOwned(std::uint32_t p, std::uint32_t q, const Region& region) {
    if (owns(region, pieces_[p], pieces_[q]))
      tests_.piecePair(p, q);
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
        pairIfOwned(grouped[i].second, grouped[j].second, region);
    }
  }
};

} // namespace planarisation

#endif
