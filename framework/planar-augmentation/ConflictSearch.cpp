#include "ConflictSearch.h"

#include <algorithm>
#include <cstddef>
#include <limits>

namespace planarisation {

namespace {

// Cells with this many pieces or fewer are tested directly.
constexpr std::size_t leafSize = 8;
// Beyond this depth a cell is tested directly whatever its size.
constexpr int maxDepth = 64;
// Above this many pieces a cell groups its pieces around shared ends before pairing them.
constexpr std::size_t groupingSize = 32;

float coordinate(Point p, int axis) {
  return axis == 0 ? p.x : p.y;
}

struct Box {
  float min[2];
  float max[2];

  bool contains(Point p) const {
    return p.x >= min[0] && p.x <= max[0] && p.y >= min[1] && p.y <= max[1];
  }
  bool meets(const Box& other) const {
    return min[0] <= other.max[0] && other.min[0] <= max[0] && min[1] <= other.max[1] &&
           other.min[1] <= max[1];
  }
};

// A half-open cell of the tree: lo <= coordinate < hi on each axis.
struct Region {
  double lo[2];
  double hi[2];

  bool holds(double x, double y) const {
    return x >= lo[0] && x < hi[0] && y >= lo[1] && y < hi[1];
  }
};

struct Split {
  int axis = 0;
  double value = 0.0;
  std::size_t largerSide = std::numeric_limits<std::size_t>::max();
};

class Search {
public:
  Search(const std::vector<Point>& positions, const std::vector<Piece>& pieces,
         const std::vector<bool>& pieceIsFresh, const std::vector<bool>& vertexIsFresh)
      : positions_(positions), pieces_(pieces), pieceIsFresh_(pieceIsFresh),
        vertexIsFresh_(vertexIsFresh) {
    boxes_.reserve(pieces.size());
    for (const Piece& piece : pieces) {
      const Point a = positions[piece.source], b = positions[piece.target];
      boxes_.push_back(
          Box{{std::min(a.x, b.x), std::min(a.y, b.y)}, {std::max(a.x, b.x), std::max(a.y, b.y)}});
    }
  }

  Conflicts run(const std::vector<std::uint32_t>& vertices) {
    std::vector<std::uint32_t> pieceIds(pieces_.size());
    for (std::uint32_t i = 0; i < pieceIds.size(); ++i)
      pieceIds[i] = i;
    std::vector<std::uint32_t> vertexIds = vertices;
    constexpr double infinity = std::numeric_limits<double>::infinity();
    visit(pieceIds, vertexIds, Region{{-infinity, -infinity}, {infinity, infinity}}, 0);
    return std::move(conflicts_);
  }

private:
  const std::vector<Point>& positions_;
  const std::vector<Piece>& pieces_;
  const std::vector<bool>& pieceIsFresh_;
  const std::vector<bool>& vertexIsFresh_;
  std::vector<Box> boxes_;
  std::vector<double> scratch_;
  Conflicts conflicts_;

  bool holdsFresh(const std::vector<std::uint32_t>& pieceIds,
                  const std::vector<std::uint32_t>& vertexIds) const {
    return std::any_of(pieceIds.begin(), pieceIds.end(),
                       [this](std::uint32_t p) { return pieceIsFresh_[p]; }) ||
           std::any_of(vertexIds.begin(), vertexIds.end(),
                       [this](std::uint32_t v) { return vertexIsFresh_[v]; });
  }

  void visit(std::vector<std::uint32_t>& pieceIds, std::vector<std::uint32_t>& vertexIds,
             const Region& region, int depth) {
    if (pieceIds.empty() || !holdsFresh(pieceIds, vertexIds))
      return;
    if (pieceIds.size() <= leafSize || depth >= maxDepth) {
      testCell(pieceIds, vertexIds, region);
      return;
    }
    const Split split = bestSplit(pieceIds);
    if (split.largerSide >= pieceIds.size()) {
      testCell(pieceIds, vertexIds, region);
      return;
    }
    const int axis = split.axis;
    std::vector<std::uint32_t> lowPieces, highPieces, lowVertices, highVertices;
    for (std::uint32_t p : pieceIds) {
      if (boxes_[p].min[axis] < split.value)
        lowPieces.push_back(p);
      if (boxes_[p].max[axis] >= split.value)
        highPieces.push_back(p);
    }
    for (std::uint32_t v : vertexIds)
      (coordinate(positions_[v], axis) < split.value ? lowVertices : highVertices).push_back(v);
    // The children hold everything the cell needs: free it before descending.
    std::vector<std::uint32_t>().swap(pieceIds);
    std::vector<std::uint32_t>().swap(vertexIds);
    Region lowRegion = region, highRegion = region;
    lowRegion.hi[axis] = split.value;
    highRegion.lo[axis] = split.value;
    visit(lowPieces, lowVertices, lowRegion, depth + 1);
    visit(highPieces, highVertices, highRegion, depth + 1);
  }

  // The median of the pieces' box centres on the axis whose split leaves the smaller larger side.
  Split bestSplit(const std::vector<std::uint32_t>& pieceIds) {
    Split best;
    for (int axis = 0; axis < 2; ++axis) {
      scratch_.clear();
      for (std::uint32_t p : pieceIds)
        scratch_.push_back((double(boxes_[p].min[axis]) + boxes_[p].max[axis]) / 2.0);
      auto middle = scratch_.begin() + scratch_.size() / 2;
      std::nth_element(scratch_.begin(), middle, scratch_.end());
      const double value = *middle;
      std::size_t low = 0, high = 0;
      for (std::uint32_t p : pieceIds) {
        low += boxes_[p].min[axis] < value;
        high += boxes_[p].max[axis] >= value;
      }
      const std::size_t larger = std::max(low, high);
      if (larger < best.largerSide)
        best = Split{axis, value, larger};
    }
    return best;
  }

  void testCell(const std::vector<std::uint32_t>& pieceIds,
                const std::vector<std::uint32_t>& vertexIds, const Region& region) {
    testVertices(pieceIds, vertexIds);
    if (pieceIds.size() <= groupingSize) {
      for (std::size_t i = 0; i < pieceIds.size(); ++i)
        for (std::size_t j = i + 1; j < pieceIds.size(); ++j)
          testPair(pieceIds[i], pieceIds[j], region);
      return;
    }
    testGroupedPairs(pieceIds, region);
  }

  void testVertices(const std::vector<std::uint32_t>& pieceIds,
                    const std::vector<std::uint32_t>& vertexIds) {
    for (std::uint32_t v : vertexIds) {
      const Point point = positions_[v];
      for (std::uint32_t p : pieceIds) {
        if (!(vertexIsFresh_[v] || pieceIsFresh_[p]) || !boxes_[p].contains(point))
          continue;
        const Piece& piece = pieces_[p];
        if (liesStrictlyInside(point, positions_[piece.source], positions_[piece.target]))
          conflicts_.verticesInside.emplace_back(v, p);
      }
    }
  }

  // Pieces are grouped by their end shared with the most pieces of the cell; pairs inside a
  // group share that end and are skipped without being enumerated.
  void testGroupedPairs(const std::vector<std::uint32_t>& pieceIds, const Region& region) {
    std::vector<std::uint32_t> ends;
    ends.reserve(2 * pieceIds.size());
    for (std::uint32_t p : pieceIds) {
      ends.push_back(pieces_[p].source);
      ends.push_back(pieces_[p].target);
    }
    std::sort(ends.begin(), ends.end());
    auto countOf = [&ends](std::uint32_t v) {
      auto range = std::equal_range(ends.begin(), ends.end(), v);
      return range.second - range.first;
    };
    std::vector<std::pair<std::uint64_t, std::uint32_t>> grouped;
    grouped.reserve(pieceIds.size());
    for (std::uint32_t p : pieceIds) {
      const auto sourceCount = countOf(pieces_[p].source);
      const auto targetCount = countOf(pieces_[p].target);
      const std::uint32_t hub = sourceCount >= targetCount ? pieces_[p].source : pieces_[p].target;
      const bool shared = std::max(sourceCount, targetCount) >= 2;
      // A piece without a shared end forms a group of its own.
      const std::uint64_t group = shared ? hub : (std::uint64_t(1) << 32) + p;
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
        testPair(grouped[i].second, grouped[j].second, region);
    }
  }

  void testPair(std::uint32_t p, std::uint32_t q, const Region& region) {
    if (!(pieceIsFresh_[p] || pieceIsFresh_[q]))
      return;
    const Box& a = boxes_[p];
    const Box& b = boxes_[q];
    if (!a.meets(b) || !region.holds(std::max(a.min[0], b.min[0]), std::max(a.min[1], b.min[1])))
      return;
    const Piece& first = pieces_[p];
    const Piece& second = pieces_[q];
    if (first.source == second.source || first.source == second.target ||
        first.target == second.source || first.target == second.target)
      return;
    if (crossProperly(positions_[first.source], positions_[first.target], positions_[second.source],
                      positions_[second.target]))
      conflicts_.crossings.emplace_back(std::min(p, q), std::max(p, q));
  }
};

} // namespace

Conflicts findConflicts(const std::vector<Point>& positions, const std::vector<Piece>& pieces,
                        const std::vector<bool>& pieceIsFresh,
                        const std::vector<std::uint32_t>& vertices,
                        const std::vector<bool>& vertexIsFresh) {
  return Search(positions, pieces, pieceIsFresh, vertexIsFresh).run(vertices);
}

} // namespace planarisation
