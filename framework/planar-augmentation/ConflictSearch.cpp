#include "ConflictSearch.h"

#include "BoxTree.h"

#include <algorithm>
#include <cmath>
#include <limits>

namespace planarisation {

namespace {

Box boxOf(Point a, Point b) {
  return Box{{std::min(a.x, b.x), std::min(a.y, b.y)}, {std::max(a.x, b.x), std::max(a.y, b.y)}};
}

std::vector<Box> pieceBoxes(const std::vector<Point>& positions, const std::vector<Piece>& pieces) {
  std::vector<Box> boxes;
  boxes.reserve(pieces.size());
  for (const Piece& piece : pieces)
    boxes.push_back(boxOf(positions[piece.source], positions[piece.target]));
  return boxes;
}

// What both searches share: the pieces and vertices, which of them are fresh, and the pruning of
// tree cells holding nothing fresh.
class FreshTests {
public:
  FreshTests(const std::vector<Point>& positions, const std::vector<Piece>& pieces,
             const std::vector<bool>& pieceIsFresh, const std::vector<std::uint32_t>& vertices,
             const std::vector<bool>& vertexIsFresh)
      : positions_(positions), pieces_(pieces), pieceIsFresh_(pieceIsFresh), vertices_(vertices),
        vertexIsFresh_(vertexIsFresh) {}

  bool relevant(const std::vector<std::uint32_t>& pieceIds,
                const std::vector<std::uint32_t>& probeIds) const {
    return std::any_of(pieceIds.begin(), pieceIds.end(),
                       [this](std::uint32_t p) { return pieceIsFresh_[p]; }) ||
           std::any_of(probeIds.begin(), probeIds.end(),
                       [this](std::uint32_t v) { return vertexIsFresh_[vertices_[v]]; });
  }
  std::pair<std::uint32_t, std::uint32_t> ends(std::uint32_t piece) const {
    return {pieces_[piece].source, pieces_[piece].target};
  }

protected:
  const std::vector<Point>& positions_;
  const std::vector<Piece>& pieces_;
  const std::vector<bool>& pieceIsFresh_;
  const std::vector<std::uint32_t>& vertices_;
  const std::vector<bool>& vertexIsFresh_;

  Point start(std::uint32_t piece) const { return positions_[pieces_[piece].source]; }
  Point end(std::uint32_t piece) const { return positions_[pieces_[piece].target]; }
  bool eitherFresh(std::uint32_t piece, std::uint32_t vertex) const {
    return pieceIsFresh_[piece] || vertexIsFresh_[vertex];
  }
};

class ConflictTests : public FreshTests {
public:
  using FreshTests::FreshTests;

  Conflicts conflicts;

  bool pairsPieces() const { return true; }

  void piecePair(std::uint32_t p, std::uint32_t q) {
    if (!(pieceIsFresh_[p] || pieceIsFresh_[q]))
      return;
    const Piece& first = pieces_[p];
    const Piece& second = pieces_[q];
    if (first.source == second.source || first.source == second.target ||
        first.target == second.source || first.target == second.target)
      return;
    if (crossProperly(start(p), end(p), start(q), end(q)))
      conflicts.crossings.emplace_back(std::min(p, q), std::max(p, q));
  }

  void pieceProbe(std::uint32_t p, std::uint32_t probe) {
    const std::uint32_t vertex = vertices_[probe];
    if (eitherFresh(p, vertex) && liesStrictlyInside(positions_[vertex], start(p), end(p)))
      conflicts.verticesInside.emplace_back(vertex, p);
  }
};

class CellTests : public FreshTests {
public:
  using FreshTests::FreshTests;

  std::vector<std::pair<std::uint32_t, std::uint32_t>> met;

  // Without cells a tree cell has nothing to find.
  bool relevant(const std::vector<std::uint32_t>& pieceIds,
                const std::vector<std::uint32_t>& probeIds) const {
    return !probeIds.empty() && FreshTests::relevant(pieceIds, probeIds);
  }
  bool pairsPieces() const { return false; }
  void piecePair(std::uint32_t, std::uint32_t) {}

  void pieceProbe(std::uint32_t p, std::uint32_t probe) {
    const std::uint32_t vertex = vertices_[probe];
    const Point a = start(p), b = end(p), centre = positions_[vertex];
    if (eitherFresh(p, vertex) && a != b && !clearlyApart(a, b, centre) &&
        meetsCell(a, b, cellOf(centre)))
      met.emplace_back(p, vertex);
  }

private:
  // Whether the line of ab passes so far from the centre that it cannot meet its cell (every
  // point of which lies within a float step of the centre on each axis), allowing for the
  // rounding of the double-precision evaluation.
  static bool clearlyApart(Point a, Point b, Point centre) {
    constexpr float infinity = std::numeric_limits<float>::infinity();
    const double stepX = std::nextafter(std::fabs(centre.x), infinity) - std::fabs(centre.x);
    const double stepY = std::nextafter(std::fabs(centre.y), infinity) - std::fabs(centre.y);
    const double dx = double(b.x) - a.x, dy = double(b.y) - a.y;
    const double left = dx * (double(centre.y) - a.y), right = dy * (double(centre.x) - a.x);
    const double reach = 2.0 * (stepX + stepY) * (std::fabs(dx) + std::fabs(dy));
    const double error = 0x1p-49 * (std::fabs(left) + std::fabs(right));
    return std::fabs(left - right) > reach + error;
  }
};

// A float box holding the cell of p: from the float below to the float above on each axis.
Box cellBox(Point p) {
  constexpr float infinity = std::numeric_limits<float>::infinity();
  return Box{{std::nextafter(p.x, -infinity), std::nextafter(p.y, -infinity)},
             {std::nextafter(p.x, infinity), std::nextafter(p.y, infinity)}};
}

} // namespace

Conflicts findConflicts(const std::vector<Point>& positions, const std::vector<Piece>& pieces,
                        const std::vector<bool>& pieceIsFresh,
                        const std::vector<std::uint32_t>& vertices,
                        const std::vector<bool>& vertexIsFresh) {
  std::vector<Box> vertexBoxes;
  vertexBoxes.reserve(vertices.size());
  for (std::uint32_t v : vertices)
    vertexBoxes.push_back(boxOf(positions[v], positions[v]));
  ConflictTests tests(positions, pieces, pieceIsFresh, vertices, vertexIsFresh);
  const std::vector<Box> boxes = pieceBoxes(positions, pieces);
  BoxTree<ConflictTests>(boxes, vertexBoxes, tests).run();
  return std::move(tests.conflicts);
}

std::vector<std::pair<std::uint32_t, std::uint32_t>>
findCellsMet(const std::vector<Point>& positions, const std::vector<Piece>& pieces,
             const std::vector<bool>& pieceIsFresh, const std::vector<std::uint32_t>& vertices,
             const std::vector<bool>& vertexIsFresh) {
  std::vector<Box> cellBoxes;
  cellBoxes.reserve(vertices.size());
  for (std::uint32_t v : vertices)
    cellBoxes.push_back(cellBox(positions[v]));
  CellTests tests(positions, pieces, pieceIsFresh, vertices, vertexIsFresh);
  const std::vector<Box> boxes = pieceBoxes(positions, pieces);
  BoxTree<CellTests>(boxes, cellBoxes, tests).run();
  return std::move(tests.met);
}

} // namespace planarisation
