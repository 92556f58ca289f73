// Finding every place where a set of straight pieces fails to be a plane drawing: two pieces that
// cross at a point interior to both, and a vertex that lies on a piece without being one of its
// ends (which also covers two collinear pieces that overlap without being equal).
//
// A k-d tree over the pieces' bounding boxes keeps the work near the number of pieces and
// conflicts: a cell is split along the axis that separates its pieces best, a piece goes to every
// child its box meets, a vertex to the one child holding it; a pair of pieces is tested only in
// the cell holding the low corner of the intersection of their boxes, so every pair is tested
// once. Pieces sharing an end cannot cross, so a cell around a vertex of high degree does not
// test its edges against each other.
#ifndef TALVEX_PLANAR_AUGMENTATION_CONFLICT_SEARCH_H
#define TALVEX_PLANAR_AUGMENTATION_CONFLICT_SEARCH_H

#include "ExactGeometry.h"

#include <cstdint>
#include <utility>
#include <vector>

namespace planarisation {

// A straight piece between two vertices (indices into the positions).
struct Piece {
  std::uint32_t source;
  std::uint32_t target;
};

struct Conflicts {
  // (vertex, piece): the vertex lies on the piece without being one of its ends.
  std::vector<std::pair<std::uint32_t, std::uint32_t>> verticesInside;
  // (piece, piece), first < second: the two pieces cross properly.
  std::vector<std::pair<std::uint32_t, std::uint32_t>> crossings;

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

} // namespace planarisation

#endif
