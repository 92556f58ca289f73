// Finding where straight pieces meet: the places where a set of pieces fails to be a plane drawing
// (two pieces crossing at a point interior to both, a vertex lying on a piece without being one of
// its ends, which also covers two collinear pieces that overlap without being equal), and the
// rounding cells that each piece passes through. Both searches run on a k-d tree of the pieces
// clipped to its cells (SegmentTree.h), in time near the number of pieces and of results.
#ifndef TALVEX_PLANAR_AUGMENTATION_CONFLICT_SEARCH_H
#define TALVEX_PLANAR_AUGMENTATION_CONFLICT_SEARCH_H

#include "RoundingCells.h"

#include <cstdint>
#include <utility>
#include <vector>

namespace planarisation {

// A straight piece between two vertices (indices into the positions).
struct Piece {
  std::uint32_t source;
  std::uint32_t target;
};

// Two pieces that cross properly, first < second, and the float point whose cell holds their
// crossing (crossingCell).
struct Crossing {
  std::uint32_t first;
  std::uint32_t second;
  Point at;
};

struct Conflicts {
  // (vertex, piece): the vertex lies on the piece without being one of its ends.
  std::vector<std::pair<std::uint32_t, std::uint32_t>> verticesInside;
  std::vector<Crossing> crossings;

  bool empty() const { return verticesInside.empty() && crossings.empty(); }
};

// The conflicts among `pieces` and `vertices` (indices into `positions`, pairwise at distinct
// positions) that involve at least one fresh piece or fresh vertex: conflicts between elements
// that are all old are known not to exist. `pieceIsFresh` is indexed like `pieces`,
// `vertexIsFresh` like `positions`.
Conflicts findConflicts(const std::vector<Point>& positions, const std::vector<Piece>& pieces,
                        const std::vector<bool>& pieceIsFresh,
                        const std::vector<std::uint32_t>& vertices,
                        const std::vector<bool>& vertexIsFresh);

// Every (piece, vertex) such that the piece meets the rounding cell of the vertex and one of them
// is fresh; arguments as for findConflicts, pieces of zero length meet nothing.
std::vector<std::pair<std::uint32_t, std::uint32_t>>
findCellsMet(const std::vector<Point>& positions, const std::vector<Piece>& pieces,
             const std::vector<bool>& pieceIsFresh, const std::vector<std::uint32_t>& vertices,
             const std::vector<bool>& vertexIsFresh);

} // namespace planarisation

#endif
