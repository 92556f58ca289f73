#include "Planarisation.h"

#include "ConflictSearch.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <limits>
#include <unordered_map>

namespace planarisation {

namespace {

// Rounds after which the work gives up (see the header: never reached in practice).
constexpr int maxRounds = 64;

// The order in which a segment keeps its chain: by the coordinate along which the segment runs
// furthest, then by the other one, each signed so that the source comes first.
class ChainOrder {
public:
  ChainOrder(Point source, Point target) {
    const double dx = double(target.x) - source.x;
    const double dy = double(target.y) - source.y;
    xMajor_ = std::fabs(dx) >= std::fabs(dy);
    const double majorDelta = xMajor_ ? dx : dy;
    const double minorDelta = xMajor_ ? dy : dx;
    majorSign_ = majorDelta < 0.0 ? -1.0f : 1.0f;
    minorSign_ = minorDelta < 0.0 ? -1.0f : 1.0f;
  }

  bool less(Point a, Point b) const {
    const float aMajor = majorSign_ * (xMajor_ ? a.x : a.y);
    const float bMajor = majorSign_ * (xMajor_ ? b.x : b.y);
    if (aMajor != bMajor)
      return aMajor < bMajor;
    return minorSign_ * (xMajor_ ? a.y : a.x) < minorSign_ * (xMajor_ ? b.y : b.x);
  }
  bool strictlyBetween(Point first, Point p, Point last) const {
    return less(first, p) && less(p, last);
  }

private:
  bool xMajor_;
  float majorSign_;
  float minorSign_;
};

// Key of a position, the same for 0 and -0.
std::uint64_t positionKey(Point p) {
  const float x = p.x + 0.0f, y = p.y + 0.0f;
  std::uint32_t xBits, yBits;
  std::memcpy(&xBits, &x, sizeof xBits);
  std::memcpy(&yBits, &y, sizeof yBits);
  return (std::uint64_t(xBits) << 32) | yBits;
}

double squaredDistance(Point a, Point b) {
  const double dx = double(a.x) - b.x, dy = double(a.y) - b.y;
  return dx * dx + dy * dy;
}

class Planariser {
public:
  Planariser(const std::vector<Point>& points, const std::vector<Segment>& segments)
      : inputCount_(points.size()), positions_(points), segments_(segments) {
    vertexAt_.reserve(points.size() * 2);
    vertexIsFresh_.assign(points.size(), false);
    for (std::uint32_t i = 0; i < points.size(); ++i)
      if (vertexAt_.emplace(positionKey(points[i]), i).second) {
        vertices_.push_back(i);
        vertexIsFresh_[i] = true;
      }
    result_.chains.reserve(segments.size());
    orders_.reserve(segments.size());
    segmentChanged_.assign(segments.size(), true);
    for (const Segment& segment : segments) {
      result_.chains.push_back({segment.source, segment.target});
      orders_.emplace_back(points[segment.source], points[segment.target]);
    }
  }

  Planarisation run() {
    for (int round = 0; round < maxRounds; ++round) {
      buildPieces();
      const Conflicts conflicts =
          findConflicts(positions_, pieces_, pieceIsFresh_, vertices_, vertexIsFresh_);
      if (conflicts.empty()) {
        result_.complete = true;
        break;
      }
      std::fill(vertexIsFresh_.begin(), vertexIsFresh_.end(), false);
      requests_.clear();
      for (const auto& [vertex, piece] : conflicts.verticesInside)
        requests_.push_back({pieceSegment_[piece], vertex});
      for (const auto& [first, second] : conflicts.crossings)
        resolveCrossing(first, second);
      if (!applyRequests())
        break;
    }
    collectAddedPoints();
    return std::move(result_);
  }

private:
  struct Request {
    std::uint32_t segment;
    std::uint32_t vertex;
  };

  const std::size_t inputCount_;
  std::vector<Point> positions_;
  const std::vector<Segment>& segments_;
  std::vector<ChainOrder> orders_;
  std::unordered_map<std::uint64_t, std::uint32_t> vertexAt_;
  std::vector<std::uint32_t> vertices_;
  std::vector<bool> vertexIsFresh_;
  std::vector<bool> segmentChanged_;
  std::vector<Piece> pieces_;
  std::vector<std::uint32_t> pieceSegment_;
  std::vector<bool> pieceIsFresh_;
  std::vector<Request> requests_;
  Planarisation result_;

  Point position(std::uint32_t vertex) const { return positions_[vertex]; }
  const std::vector<std::uint32_t>& chain(std::uint32_t segment) const {
    return result_.chains[segment];
  }

  // The pieces of every segment with an inside, fresh when their segment changed last round.
  void buildPieces() {
    pieces_.clear();
    pieceSegment_.clear();
    pieceIsFresh_.clear();
    for (std::uint32_t s = 0; s < segments_.size(); ++s) {
      const auto& vertices = chain(s);
      if (position(vertices.front()) == position(vertices.back()))
        continue;
      for (std::size_t i = 0; i + 1 < vertices.size(); ++i) {
        pieces_.push_back(Piece{vertices[i], vertices[i + 1]});
        pieceSegment_.push_back(s);
        pieceIsFresh_.push_back(segmentChanged_[s]);
      }
    }
  }

  // The vertex at p, or an invalid index when there is none.
  std::uint32_t vertexAt(Point p) const {
    auto found = vertexAt_.find(positionKey(p));
    return found == vertexAt_.end() ? std::numeric_limits<std::uint32_t>::max() : found->second;
  }
  static bool isVertex(std::uint32_t vertex) {
    return vertex != std::numeric_limits<std::uint32_t>::max();
  }

  std::uint32_t vertexCreatedAt(Point p) {
    const std::uint32_t existing = vertexAt(p);
    if (isVertex(existing))
      return existing;
    const auto vertex = static_cast<std::uint32_t>(positions_.size());
    positions_.push_back(p);
    vertexAt_.emplace(positionKey(p), vertex);
    vertices_.push_back(vertex);
    vertexIsFresh_.push_back(true);
    return vertex;
  }

  // Whether p lies strictly between the ends of the piece in its segment's order, so that
  // putting p into the chain splits that piece.
  bool splits(std::uint32_t piece, Point p) const {
    return orders_[pieceSegment_[piece]].strictlyBetween(position(pieces_[piece].source), p,
                                                         position(pieces_[piece].target));
  }

  // Whether p can go into the segment's chain somewhere: strictly inside its range and not yet in
  // it.
  bool fitsChain(std::uint32_t segment, Point p) const {
    const ChainOrder& order = orders_[segment];
    const auto& vertices = chain(segment);
    if (!order.strictlyBetween(position(vertices.front()), p, position(vertices.back())))
      return false;
    auto at = std::lower_bound(vertices.begin(), vertices.end(), p, [&](std::uint32_t v, Point q) {
      return order.less(position(v), q);
    });
    return position(*at) != p;
  }

  void request(std::uint32_t piece, std::uint32_t vertex) {
    requests_.push_back({pieceSegment_[piece], vertex});
  }

  // An existing vertex one float step from p (in x, y or both) that splits both pieces.
  std::uint32_t neighbourSplittingBoth(Point p, std::uint32_t first, std::uint32_t second) const {
    constexpr float infinity = std::numeric_limits<float>::infinity();
    const float xs[3] = {p.x, std::nextafter(p.x, -infinity), std::nextafter(p.x, infinity)};
    const float ys[3] = {p.y, std::nextafter(p.y, -infinity), std::nextafter(p.y, infinity)};
    for (float x : xs)
      for (float y : ys) {
        const Point q{x, y};
        const std::uint32_t vertex = vertexAt(q);
        if (isVertex(vertex) && splits(first, q) && splits(second, q))
          return vertex;
      }
    return std::numeric_limits<std::uint32_t>::max();
  }

  // Puts a vertex into both crossing pieces, preferring the rounded crossing point or a vertex a
  // float step from it; when neither can split both pieces, the nearest end of one piece that
  // splits the other, else the rounded point into whichever chain it can enter.
  void resolveCrossing(std::uint32_t first, std::uint32_t second) {
    const Piece& a = pieces_[first];
    const Piece& b = pieces_[second];
    const Point x = crossingPoint(position(a.source), position(a.target), position(b.source),
                                  position(b.target));
    const std::uint32_t merged = neighbourSplittingBoth(x, first, second);
    if (isVertex(merged)) {
      request(first, merged);
      request(second, merged);
      return;
    }
    if (splits(first, x) && splits(second, x)) {
      const std::uint32_t vertex = vertexCreatedAt(x);
      request(first, vertex);
      request(second, vertex);
      return;
    }
    // An end of one piece that splits the other.
    std::uint32_t bestEnd = 0, bestPiece = 0;
    double bestDistance = std::numeric_limits<double>::infinity();
    auto consider = [&](std::uint32_t end, std::uint32_t piece) {
      const double distance = squaredDistance(position(end), x);
      if (distance < bestDistance && splits(piece, position(end))) {
        bestDistance = distance;
        bestEnd = end;
        bestPiece = piece;
      }
    };
    consider(a.source, second);
    consider(a.target, second);
    consider(b.source, first);
    consider(b.target, first);
    if (bestDistance < std::numeric_limits<double>::infinity()) {
      request(bestPiece, bestEnd);
      return;
    }
    const bool intoFirst = fitsChain(pieceSegment_[first], x);
    const bool intoSecond = fitsChain(pieceSegment_[second], x);
    if (!intoFirst && !intoSecond)
      return;
    const std::uint32_t vertex = vertexCreatedAt(x);
    if (intoFirst)
      request(first, vertex);
    if (intoSecond)
      request(second, vertex);
  }

  // Merges the requested vertices into their chains in chain order; false when no chain grew.
  bool applyRequests() {
    std::fill(segmentChanged_.begin(), segmentChanged_.end(), false);
    std::sort(requests_.begin(), requests_.end(), [](const Request& r, const Request& s) {
      return r.segment < s.segment || (r.segment == s.segment && r.vertex < s.vertex);
    });
    bool grown = false;
    std::vector<std::uint32_t> inserted, merged;
    for (std::size_t i = 0; i < requests_.size();) {
      const std::uint32_t segment = requests_[i].segment;
      inserted.clear();
      for (; i < requests_.size() && requests_[i].segment == segment; ++i)
        inserted.push_back(requests_[i].vertex);
      if (mergeIntoChain(segment, inserted, merged)) {
        segmentChanged_[segment] = true;
        grown = true;
      }
    }
    return grown;
  }

  bool mergeIntoChain(std::uint32_t segment, std::vector<std::uint32_t>& inserted,
                      std::vector<std::uint32_t>& merged) {
    const ChainOrder& order = orders_[segment];
    auto less = [&](std::uint32_t u, std::uint32_t v) {
      return order.less(position(u), position(v));
    };
    std::sort(inserted.begin(), inserted.end(), less);
    auto& vertices = result_.chains[segment];
    merged.clear();
    merged.push_back(vertices.front());
    std::size_t next = 0;
    for (std::size_t i = 1; i < vertices.size(); ++i) {
      for (; next < inserted.size() && less(inserted[next], vertices[i]); ++next)
        if (less(merged.back(), inserted[next]))
          merged.push_back(inserted[next]);
      merged.push_back(vertices[i]);
    }
    if (merged.size() == vertices.size())
      return false;
    vertices.swap(merged);
    return true;
  }

  // Keeps only the added vertices that some chain holds, renumbered in creation order.
  void collectAddedPoints() {
    std::vector<std::uint32_t> newIndex(positions_.size() - inputCount_,
                                        std::numeric_limits<std::uint32_t>::max());
    for (const auto& vertices : result_.chains)
      for (std::uint32_t v : vertices)
        if (v >= inputCount_)
          newIndex[v - inputCount_] = 0;
    std::uint32_t count = 0;
    for (std::size_t i = 0; i < newIndex.size(); ++i)
      if (newIndex[i] == 0) {
        newIndex[i] = static_cast<std::uint32_t>(inputCount_) + count++;
        result_.addedPoints.push_back(positions_[inputCount_ + i]);
      }
    for (auto& vertices : result_.chains)
      for (std::uint32_t& v : vertices)
        if (v >= inputCount_)
          v = newIndex[v - inputCount_];
  }
};

} // namespace

Planarisation planarise(const std::vector<Point>& points, const std::vector<Segment>& segments) {
  return Planariser(points, segments).run();
}

} // namespace planarisation
