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
      // The first round rounds the input to the cells of all its vertices; later rounds only
      // to the cells of the vertices they add.
      if (round > 0)
        std::fill(vertexIsFresh_.begin(), vertexIsFresh_.end(), false);
      requests_.clear();
      for (const auto& [vertex, piece] : conflicts.verticesInside)
        request(piece, vertex);
      for (const Crossing& crossing : conflicts.crossings) {
        const std::uint32_t vertex = vertexAtCrossing(crossing.at);
        request(crossing.first, vertex);
        request(crossing.second, vertex);
      }
      for (const auto& [piece, vertex] :
           findCellsMet(positions_, pieces_, pieceIsFresh_, vertices_, vertexIsFresh_))
        request(piece, vertex);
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

  // The pieces of every segment with an inside, fresh when their segment changed last round.
  void buildPieces() {
    pieces_.clear();
    pieceSegment_.clear();
    pieceIsFresh_.clear();
    for (std::uint32_t s = 0; s < segments_.size(); ++s) {
      const auto& chain = result_.chains[s];
      if (position(chain.front()) == position(chain.back()))
        continue;
      for (std::size_t i = 0; i + 1 < chain.size(); ++i) {
        pieces_.push_back(Piece{chain[i], chain[i + 1]});
        pieceSegment_.push_back(s);
        pieceIsFresh_.push_back(segmentChanged_[s]);
      }
    }
  }

  // The vertex at the rounded point of a crossing, made (and fresh) if new.
  std::uint32_t vertexAtCrossing(Point p) {
    const auto [found, added] =
        vertexAt_.emplace(positionKey(p), static_cast<std::uint32_t>(positions_.size()));
    if (added) {
      positions_.push_back(p);
      vertices_.push_back(found->second);
      vertexIsFresh_.push_back(true);
    }
    return found->second;
  }

  void request(std::uint32_t piece, std::uint32_t vertex) {
    requests_.push_back({pieceSegment_[piece], vertex});
  }

  // Merges the requested vertices into their chains; false when no chain grew.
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

  // Puts the vertices into the chain in its order, skipping those it holds already (at the
  // same position) and those not strictly between its ends; true when the chain grew.
  bool mergeIntoChain(std::uint32_t segment, std::vector<std::uint32_t>& inserted,
                      std::vector<std::uint32_t>& merged) {
    const ChainOrder& order = orders_[segment];
    auto less = [&](std::uint32_t u, std::uint32_t v) {
      return order.less(position(u), position(v));
    };
    std::sort(inserted.begin(), inserted.end(), less);
    auto& chain = result_.chains[segment];
    merged.clear();
    merged.push_back(chain.front());
    std::size_t next = 0;
    for (std::size_t i = 1; i < chain.size(); ++i) {
      for (; next < inserted.size() && less(inserted[next], chain[i]); ++next)
        if (less(merged.back(), inserted[next]))
          merged.push_back(inserted[next]);
      merged.push_back(chain[i]);
    }
    if (merged.size() == chain.size())
      return false;
    chain.swap(merged);
    return true;
  }

  // Keeps only the added vertices that some chain holds, renumbered in creation order.
  void collectAddedPoints() {
    constexpr std::uint32_t unused = std::numeric_limits<std::uint32_t>::max();
    std::vector<std::uint32_t> newIndex(positions_.size() - inputCount_, unused);
    for (const auto& chain : result_.chains)
      for (std::uint32_t v : chain)
        if (v >= inputCount_)
          newIndex[v - inputCount_] = 0;
    auto count = static_cast<std::uint32_t>(inputCount_);
    for (std::size_t i = 0; i < newIndex.size(); ++i)
      if (newIndex[i] != unused) {
        newIndex[i] = count++;
        result_.addedPoints.push_back(positions_[inputCount_ + i]);
      }
    for (auto& chain : result_.chains)
      for (std::uint32_t& v : chain)
        if (v >= inputCount_)
          v = newIndex[v - inputCount_];
  }
};

} // namespace

Planarisation planarise(const std::vector<Point>& points, const std::vector<Segment>& segments) {
  return Planariser(points, segments).run();
}

} // namespace planarisation
