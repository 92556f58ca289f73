#include "ConflictSearch.h"

#include "PointTree.h"
#include "SegmentTree.h"

#include <algorithm>
#include <cmath>
#include <iterator>
#include <limits>
#include <memory>

namespace planarisation {

namespace {

std::vector<Segment2> segmentsOf(const std::vector<Point>& positions,
                                 const std::vector<Piece>& pieces) {
  std::vector<Segment2> segments;
  segments.reserve(pieces.size());
  for (const Piece& piece : pieces)
    segments.push_back({positions[piece.source], positions[piece.target]});
  return segments;
}

bool shareAnEnd(const Piece& a, const Piece& b) {
  return a.source == b.source || a.source == b.target || a.target == b.source ||
         a.target == b.target;
}

// The pair search's tests: proper crossings with a fresh piece, each kept in the tree cell that
// holds its rounded point (both pieces reach that cell).
class CrossingTests {
public:
  CrossingTests(const std::vector<Segment2>& segments, const std::vector<Piece>& pieces,
                const std::vector<bool>& pieceIsFresh)
      : segments_(segments), pieces_(pieces), pieceIsFresh_(pieceIsFresh) {}

  std::vector<Crossing> crossings;

  bool fresh(std::uint32_t piece) const { return pieceIsFresh_[piece]; }
  std::pair<std::uint32_t, std::uint32_t> ends(std::uint32_t piece) const {
    return {pieces_[piece].source, pieces_[piece].target};
  }

  void piecePair(std::uint32_t p, std::uint32_t q, const Region& cell) {
    if (!(pieceIsFresh_[p] || pieceIsFresh_[q]) || shareAnEnd(pieces_[p], pieces_[q]))
      return;
    const Segment2& s = segments_[p];
    const Segment2& t = segments_[q];
    if (!crossProperly(s.a, s.b, t.a, t.b))
      return;
    const Point at = crossingCell(s.a, s.b, t.a, t.b);
    if (cell.holds(at.x, at.y))
      crossings.push_back({std::min(p, q), std::max(p, q), at});
  }

private:
  const std::vector<Segment2>& segments_;
  const std::vector<Piece>& pieces_;
  const std::vector<bool>& pieceIsFresh_;
};

// Calls near(piece, vertex) once for every piece and vertex, one of them fresh, with the vertex
// in the piece's bounding box widened by its margin: fresh pieces walk a tree of all vertices,
// the others a tree of the fresh vertices.
template <typename Near>
void forVerticesNearPieces(const std::vector<Point>& positions,
                           const std::vector<Segment2>& segments,
                           const std::vector<bool>& pieceIsFresh,
                           const std::vector<std::uint32_t>& vertices,
                           const std::vector<bool>& vertexIsFresh, Near near) {
  const PointTree all(positions, vertices);
  std::unique_ptr<PointTree> fresh;
  for (std::uint32_t p = 0; p < segments.size(); ++p) {
    if (pieceIsFresh[p]) {
      all.walk(segments[p], [&](std::uint32_t v) { near(p, v); });
      continue;
    }
    if (fresh == nullptr) {
      std::vector<std::uint32_t> freshVertices;
      std::copy_if(vertices.begin(), vertices.end(), std::back_inserter(freshVertices),
                   [&](std::uint32_t v) { return vertexIsFresh[v]; });
      fresh.reset(new PointTree(positions, freshVertices));
    }
    fresh->walk(segments[p], [&](std::uint32_t v) { near(p, v); });
  }
}

// Whether the line of ab passes so far from the centre that it cannot meet its cell (every point
// of which lies within a float step of the centre on each axis), allowing for the rounding of the
// double-precision evaluation.
bool clearlyApart(Point a, Point b, Point centre) {
  constexpr float infinity = std::numeric_limits<float>::infinity();
  const double stepX = std::nextafter(std::fabs(centre.x), infinity) - std::fabs(centre.x);
  const double stepY = std::nextafter(std::fabs(centre.y), infinity) - std::fabs(centre.y);
  const double dx = double(b.x) - a.x, dy = double(b.y) - a.y;
  const double left = dx * (double(centre.y) - a.y), right = dy * (double(centre.x) - a.x);
  const double reach = 2.0 * (stepX + stepY) * (std::fabs(dx) + std::fabs(dy));
  const double error = 0x1p-49 * (std::fabs(left) + std::fabs(right));
  return std::fabs(left - right) > reach + error;
}

} // namespace

Conflicts findConflicts(const std::vector<Point>& positions, const std::vector<Piece>& pieces,
                        const std::vector<bool>& pieceIsFresh,
                        const std::vector<std::uint32_t>& vertices,
                        const std::vector<bool>& vertexIsFresh) {
  const std::vector<Segment2> segments = segmentsOf(positions, pieces);
  Conflicts conflicts;
  forVerticesNearPieces(positions, segments, pieceIsFresh, vertices, vertexIsFresh,
                        [&](std::uint32_t p, std::uint32_t v) {
                          if (liesStrictlyInside(positions[v], segments[p].a, segments[p].b))
                            conflicts.verticesInside.emplace_back(v, p);
                        });
  CrossingTests tests(segments, pieces, pieceIsFresh);
  SegmentTree<CrossingTests>(segments, tests).run();
  conflicts.crossings = std::move(tests.crossings);
  return conflicts;
}

std::vector<std::pair<std::uint32_t, std::uint32_t>>
findCellsMet(const std::vector<Point>& positions, const std::vector<Piece>& pieces,
             const std::vector<bool>& pieceIsFresh, const std::vector<std::uint32_t>& vertices,
             const std::vector<bool>& vertexIsFresh) {
  const std::vector<Segment2> segments = segmentsOf(positions, pieces);
  std::vector<std::pair<std::uint32_t, std::uint32_t>> met;
  forVerticesNearPieces(positions, segments, pieceIsFresh, vertices, vertexIsFresh,
                        [&](std::uint32_t p, std::uint32_t v) {
                          const Segment2& s = segments[p];
                          if (s.a != s.b && !clearlyApart(s.a, s.b, positions[v]) &&
                              meetsCell(s.a, s.b, cellOf(positions[v])))
                            met.emplace_back(p, v);
                        });
  return met;
}

} // namespace planarisation
