#include "StructureChecker.h"

#include "BoxGrid.h"
#include "ExactGeometry.h"

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <functional>
#include <limits>
#include <optional>
#include <thread>
#include <utility>

namespace talvex_checker {

namespace {

// ---- Plane geometry, exact on the single-precision coordinates -------------------------------

using exact::liesOn;
using exact::orientation;
using Point = exact::Point;

// The direction in which a polyline leaves a point: from origin towards the first point off it.
struct Direction {
  Point origin, towards;
};

// Directions from one point, counter-clockwise from the positive x axis; equal directions compare
// equal.
bool angleLess(const Direction& a, const Direction& b) {
  return exact::compareDirections(a.origin, a.towards, b.towards) < 0;
}
bool sameDirection(const Direction& a, const Direction& b) {
  return exact::compareDirections(a.origin, a.towards, b.towards) == 0;
}
bool alongPositiveX(const Direction& d) {
  return d.towards.y == d.origin.y && d.towards.x > d.origin.x;
}

// A point on a line counts as lying on its left: a polyline that passes through a point of
// another piece then crosses it exactly when it goes from one side to the other, once.
bool onLeft(int orientationValue) {
  return orientationValue >= 0;
}

// +1 when the piece c-d crosses the piece a-b from its right to its left, -1 the other way, 0
// when they do not cross; pieces with a common end do not cross there. Crossing, c and d lie on
// either side of a-b, so d's side tells the direction.
int crossingSign(Point a, Point b, Point c, Point d) {
  if (a == c || a == d || b == c || b == d)
    return 0;
  const bool dOnLeft = onLeft(orientation(a, b, d));
  if (onLeft(orientation(a, b, c)) == dOnLeft ||
      onLeft(orientation(c, d, a)) == onLeft(orientation(c, d, b)))
    return 0;
  return dOnLeft ? 1 : -1;
}

// The threads for the setting of CheckOptions::threads.
int threadCount(unsigned int setting) {
  return static_cast<int>(setting != 0 ? setting
                                       : std::max(1u, std::thread::hardware_concurrency()));
}

std::string countOf(std::size_t count, const std::string& one, const std::string& many) {
  return std::to_string(count) + " " + (count == 1 ? one : many);
}

// ---- The checked graph, shared by both drawings ---------------------------------------------

// Edge ends: end 2k is checked edge k at its source, end 2k + 1 the same edge at its target.
unsigned edgeOfEnd(unsigned end) {
  return end >> 1;
}

// The edges that are not crossable, on node indices (positions in the graph's node vector), with
// the ends at every node.
struct Topology {
  const tlp::Graph* graph;
  std::vector<tlp::edge> edges;
  std::vector<unsigned> source, target;
  std::vector<bool> bendable;
  std::vector<unsigned> endsStart; // ends at node v: ends[endsStart[v] .. endsStart[v + 1])
  std::vector<unsigned> ends;

  Topology(const tlp::Graph* graph, const CheckOptions& options) : graph(graph) {
    for (tlp::edge e : graph->edges()) {
      if (options.crossable && options.crossable->getEdgeValue(e))
        continue;
      edges.push_back(e);
      const auto& extremities = graph->ends(e);
      source.push_back(graph->nodePos(extremities.first));
      target.push_back(graph->nodePos(extremities.second));
      bendable.push_back(options.bendable && options.bendable->getEdgeValue(e));
    }
    endsStart.assign(nodeCount() + 1, 0);
    for (unsigned end = 0; end < 2 * edges.size(); ++end)
      ++endsStart[nodeOfEnd(end) + 1];
    for (unsigned v = 0; v < nodeCount(); ++v)
      endsStart[v + 1] += endsStart[v];
    ends.resize(2 * edges.size());
    std::vector<unsigned> next(endsStart.begin(), endsStart.end() - 1);
    for (unsigned end = 0; end < 2 * edges.size(); ++end)
      ends[next[nodeOfEnd(end)]++] = end;
  }

  unsigned nodeCount() const { return graph->numberOfNodes(); }
  unsigned edgeCount() const { return edges.size(); }
  unsigned nodeOfEnd(unsigned end) const { return end & 1 ? target[end >> 1] : source[end >> 1]; }
  // The node at the other end of the edge of `end`.
  unsigned farNode(unsigned end) const { return nodeOfEnd(end ^ 1); }
  // The end of edge k at node v (its source end for a loop).
  unsigned endAt(unsigned k, unsigned v) const { return source[k] == v ? 2 * k : 2 * k + 1; }

  std::string nodeName(unsigned v) const { return "node " + std::to_string(graph->nodes()[v].id); }
  std::string edgeLabel(unsigned k) const {
    return std::to_string(edges[k].id) + " (" + std::to_string(graph->nodes()[source[k]].id) + "-" +
           std::to_string(graph->nodes()[target[k]].id) + ")";
  }
};

// ---- One drawing of the checked edges -------------------------------------------------------

struct Drawing {
  std::vector<Point> nodes;
  std::vector<Point> points;        // the polylines, one after the other
  std::vector<unsigned> firstPoint; // edge k: points[firstPoint[k] .. firstPoint[k + 1])
  // The pieces of positive length: the index of the first point of each, and its edge.
  std::vector<unsigned> pieceStart, pieceEdge;
  // The node a piece starts or ends at when that end is its edge's source or target (the first
  // or last piece of the polyline), noNode otherwise.
  static constexpr unsigned noNode = std::numeric_limits<unsigned>::max();
  std::vector<unsigned> pieceFromNode, pieceToNode;

  Drawing(const Topology& topology, const tlp::LayoutProperty* layout) {
    nodes.reserve(topology.nodeCount());
    for (tlp::node n : topology.graph->nodes())
      nodes.push_back(pointOf(layout->getNodeValue(n)));
    for (unsigned k = 0; k < topology.edgeCount(); ++k) {
      firstPoint.push_back(points.size());
      points.push_back(nodes[topology.source[k]]);
      for (const tlp::Coord& bend : layout->getEdgeValue(topology.edges[k]))
        points.push_back(pointOf(bend));
      points.push_back(nodes[topology.target[k]]);
      const std::size_t firstPiece = pieceStart.size();
      for (unsigned i = firstPoint.back(); i + 1 < points.size(); ++i)
        if (!(points[i] == points[i + 1])) {
          pieceStart.push_back(i);
          pieceEdge.push_back(k);
          pieceFromNode.push_back(noNode);
          pieceToNode.push_back(noNode);
        }
      if (pieceStart.size() > firstPiece) {
        pieceFromNode[firstPiece] = topology.source[k];
        pieceToNode.back() = topology.target[k];
      }
    }
    firstPoint.push_back(points.size());
  }

  static Point pointOf(const tlp::Coord& c) { return {c.getX(), c.getY()}; }
  Point pieceFrom(unsigned piece) const { return points[pieceStart[piece]]; }
  Point pieceTo(unsigned piece) const { return points[pieceStart[piece] + 1]; }
  unsigned pieceCount() const { return pieceStart.size(); }

  // The direction in which the edge of `end` leaves its node, towards the first point of its
  // polyline away from the node; none when the whole polyline lies on the node.
  std::optional<Direction> leavingDirection(unsigned end) const {
    const unsigned k = edgeOfEnd(end);
    const bool atSource = (end & 1) == 0;
    const unsigned first = firstPoint[k], last = firstPoint[k + 1] - 1;
    const Point origin = points[atSource ? first : last];
    for (unsigned step = 1; step <= last - first; ++step) {
      const Point next = points[atSource ? first + step : last - step];
      if (next != origin)
        return Direction{origin, next};
    }
    return std::nullopt;
  }
};

// ---- Contacts ----------------------------------------------------------------------------
//
// A contact is a point where a piece of one edge meets a piece of another edge, or a node, other
// than at a proper crossing and other than at a node that both edges end at: a node on an edge,
// an edge ending on another, collinear overlaps, polylines touching at a bend. A contact is the
// limit of drawings on either side of it, so it may open up either way: each pair of pieces in
// contact may come out crossing once or not at all, and a node in contact with an edge may come
// out on either side of it. The checker judges every contact of either drawing by that rule and
// everything else exactly.

// Whether pieces ab and cd of two edges are in contact; ua, ub, uc, ud are the nodes at their
// ends (Drawing::noNode for a bend).
bool inContact(Point a, Point b, unsigned ua, unsigned ub, Point c, Point d, unsigned uc,
               unsigned ud) {
  // Pieces that meet at a node both edges end at meet as the graph says they do, unless they
  // overlap beyond it (the common case among meeting pieces, decided by two tests).
  auto atSharedNode = [](Point p, unsigned up, Point q, unsigned uq) {
    return up != Drawing::noNode && up == uq && p == q;
  };
  if (atSharedNode(a, ua, c, uc))
    return liesOn(b, c, d) || liesOn(d, a, b);
  if (atSharedNode(a, ua, d, ud))
    return liesOn(b, c, d) || liesOn(c, a, b);
  if (atSharedNode(b, ub, c, uc))
    return liesOn(a, c, d) || liesOn(d, a, b);
  if (atSharedNode(b, ub, d, ud))
    return liesOn(a, c, d) || liesOn(c, a, b);
  // Otherwise pieces in contact have an end on the other one; pieces that meet with no end on
  // the other one cross properly.
  return exact::touch(a, b, c, d);
}

// ---- 1. Crossings of pairs of edges ---------------------------------------------------------

struct PairCrossings {
  std::uint64_t pair; // lower edge index << 32 | higher edge index
  unsigned positive;  // the higher edge crosses the lower one from its right to its left
  unsigned negative;  // ... from its left to its right
  unsigned contacts;  // pairs of their pieces in contact
};

std::uint64_t pairKey(unsigned low, unsigned high) {
  return static_cast<std::uint64_t>(low) << 32 | high;
}

// The threads worth starting for `items` pieces of work of about one node or one cell each, at most
// `threads`: a thread for fewer than a chunk would only wait.
const long chunk = 256;
int usefulThreads(int threads, std::size_t items) {
  return static_cast<int>(std::min<long>(threads, static_cast<long>(items) / chunk + 1));
}

// The closed boxes of a drawing's pieces on a grid, which finds the pieces that meet one another
// (for the crossings) and those whose box holds a node (for the windings).
struct PieceBoxes {
  std::vector<Box> boxes;
  BoxGrid grid;

  explicit PieceBoxes(const Drawing& drawing) : boxes(boxesOf(drawing)), grid(boxes) {}

  static std::vector<Box> boxesOf(const Drawing& drawing) {
    std::vector<Box> boxes;
    boxes.reserve(drawing.pieceCount());
    for (unsigned piece = 0; piece < drawing.pieceCount(); ++piece) {
      const Point a = drawing.pieceFrom(piece), b = drawing.pieceTo(piece);
      boxes.push_back(
          {std::min(a.x, b.x), std::min(a.y, b.y), std::max(a.x, b.x), std::max(a.y, b.y)});
    }
    return boxes;
  }
};

// The crossings and contacts of every pair of distinct edges that cross or touch, in ascending
// pair order; `total` receives the number of crossings. A piece touching a piece of another edge
// counts as lying on its left, so that a polyline passing through a point of another piece
// crosses it exactly when it goes from one side to the other, once. The grid's cells are taken on
// all threads in any order; the sort makes the list the same for any number.
std::vector<PairCrossings> crossingsOf(const Drawing& drawing, const BoxGrid& grid, int threads,
                                       std::size_t& total) {
  std::vector<std::pair<std::uint64_t, int>> crossings;
  const long cellCount = static_cast<long>(grid.cellCount());
#pragma omp parallel num_threads(usefulThreads(threads, grid.cellCount()))
  {
    std::vector<std::pair<std::uint64_t, int>> found;
#pragma omp for schedule(dynamic, chunk) nowait
    for (long cell = 0; cell < cellCount; ++cell)
      grid.forEachPairMeetingIn(cell, [&](std::size_t i, std::size_t j) {
        unsigned first = i, second = j;
        if (drawing.pieceEdge[first] == drawing.pieceEdge[second])
          return;
        if (drawing.pieceEdge[first] > drawing.pieceEdge[second])
          std::swap(first, second);
        const Point a = drawing.pieceFrom(first), b = drawing.pieceTo(first);
        const Point c = drawing.pieceFrom(second), d = drawing.pieceTo(second);
        const std::uint64_t pair = pairKey(drawing.pieceEdge[first], drawing.pieceEdge[second]);
        const int sign = crossingSign(a, b, c, d);
        if (sign != 0)
          found.emplace_back(pair, sign);
        if (inContact(a, b, drawing.pieceFromNode[first], drawing.pieceToNode[first], c, d,
                      drawing.pieceFromNode[second], drawing.pieceToNode[second]))
          found.emplace_back(pair, 0);
      });
#pragma omp critical(talvex_checker_crossings)
    crossings.insert(crossings.end(), found.begin(), found.end());
  }
  std::sort(crossings.begin(), crossings.end());
  total = 0;
  std::vector<PairCrossings> pairs;
  for (const auto& [pair, kind] : crossings) {
    if (pairs.empty() || pairs.back().pair != pair)
      pairs.push_back({pair, 0, 0, 0});
    if (kind == 0)
      ++pairs.back().contacts;
    else
      ++(kind > 0 ? pairs.back().positive : pairs.back().negative);
    total += kind != 0;
  }
  return pairs;
}

bool crossingsAgree(const Topology& topology, const PairCrossings& before,
                    const PairCrossings& after) {
  const unsigned low = before.pair >> 32, high = before.pair & 0xffffffffu;
  // Every pair of pieces in contact, in either drawing, may account for one crossing in either
  // direction: the crossings may differ by that many in all.
  const long long slack = static_cast<long long>(before.contacts) + after.contacts;
  const long long gainedPositive = static_cast<long long>(after.positive) - before.positive;
  const long long gainedNegative = static_cast<long long>(after.negative) - before.negative;
  if (!topology.bendable[low] && !topology.bendable[high])
    return std::llabs(gainedPositive) + std::llabs(gainedNegative) <= slack;
  // A bendable edge keeps the algebraic sum of the crossings and gains none. With the slack spent
  // as u more positive and u - sumChange more negative crossings before (or fewer after), u must
  // be at least gainedPositive; the least slack that takes is |sumChange| when u can lie between
  // 0 and sumChange, else the cost at u = gainedPositive.
  const long long sumChange = gainedPositive - gainedNegative;
  const long long needed = gainedPositive <= std::max(0LL, sumChange)
                               ? std::llabs(sumChange)
                               : std::llabs(gainedPositive) + std::llabs(gainedNegative);
  return needed <= slack;
}

std::string describeCrossings(const Topology& topology, const PairCrossings& before,
                              const PairCrossings& after) {
  const unsigned low = before.pair >> 32, high = before.pair & 0xffffffffu;
  return "edges " + topology.edgeLabel(low) + " and " + topology.edgeLabel(high) + ": edge " +
         std::to_string(topology.edges[high].id) + " crosses edge " +
         std::to_string(topology.edges[low].id) + " from its right to its left " +
         std::to_string(before.positive) + " -> " + std::to_string(after.positive) +
         " times, from its left to its right " + std::to_string(before.negative) + " -> " +
         std::to_string(after.negative) + " times";
}

void compareCrossings(const Topology& topology, const std::vector<PairCrossings>& first,
                      const Drawing& after, const PieceBoxes& afterPieces, std::size_t described,
                      int threads, StructureReport& report) {
  const std::vector<PairCrossings> second =
      crossingsOf(after, afterPieces.grid, threads, report.crossingsAfter);
  std::size_t i = 0, j = 0;
  while (i < first.size() || j < second.size()) {
    std::uint64_t pair = std::numeric_limits<std::uint64_t>::max();
    if (i < first.size())
      pair = first[i].pair;
    if (j < second.size())
      pair = std::min(pair, second[j].pair);
    const PairCrossings a =
        i < first.size() && first[i].pair == pair ? first[i++] : PairCrossings{pair, 0, 0, 0};
    const PairCrossings b =
        j < second.size() && second[j].pair == pair ? second[j++] : PairCrossings{pair, 0, 0, 0};
    if (crossingsAgree(topology, a, b))
      continue;
    report.changedPairs.emplace_back(topology.edges[pair >> 32],
                                     topology.edges[pair & 0xffffffffu]);
    report.involvedEdges.push_back(topology.edges[pair >> 32]);
    report.involvedEdges.push_back(topology.edges[pair & 0xffffffffu]);
    if (report.changedCrossingPairs++ < described)
      report.differences.push_back(describeCrossings(topology, a, b));
  }
}

// ---- 2. Cyclic order of the edges around every node -----------------------------------------

// The edges around one node in both drawings. Ends that leave in exactly the same direction are
// tied, and a tie fits either order: the orders agree when one cyclic order refines both.
class Rotation {
public:
  // Ranks of the ends in counter-clockwise order; tied ends share a rank.
  struct Ranked {
    std::vector<unsigned> order; // indices into the node's ends, counter-clockwise
    std::vector<unsigned> rank;  // rank per index into the node's ends
    std::vector<unsigned> tied;  // number of ends per rank
    unsigned rankCount = 0;
  };

  static Ranked rank(const std::vector<Direction>& directions) {
    Ranked ranked;
    ranked.order.resize(directions.size());
    for (unsigned i = 0; i < directions.size(); ++i)
      ranked.order[i] = i;
    std::sort(ranked.order.begin(), ranked.order.end(), [&](unsigned a, unsigned b) {
      if (angleLess(directions[a], directions[b]))
        return true;
      return !angleLess(directions[b], directions[a]) && a < b;
    });
    ranked.rank.resize(directions.size());
    for (unsigned i = 0; i < ranked.order.size(); ++i) {
      if (i > 0 && !sameDirection(directions[ranked.order[i - 1]], directions[ranked.order[i]]))
        ++ranked.rankCount;
      ranked.rank[ranked.order[i]] = ranked.rankCount;
    }
    if (!ranked.order.empty())
      ++ranked.rankCount;
    ranked.tied.assign(ranked.rankCount, 0);
    for (unsigned r : ranked.rank)
      ++ranked.tied[r];
    return ranked;
  }

  // With an end tied with no other in either drawing as the start, the cyclic orders become
  // linear ones, and two linear orders with ties have a common refinement exactly when no two
  // ends are strictly ordered one way in one and the other way in the other. Without such an end
  // (every end tied in one of the drawings) the orders are taken as agreeing.
  static bool agree(const Ranked& before, const Ranked& after) {
    const unsigned count = before.rank.size();
    if (count < 3)
      return true;
    std::optional<unsigned> start;
    for (unsigned i = 0; i < count && !start; ++i)
      if (alone(before, i) && alone(after, i))
        start = i;
    if (!start)
      return true;
    std::vector<std::pair<unsigned, unsigned>> ranks(count);
    for (unsigned i = 0; i < count; ++i)
      ranks[i] = {relativeRank(before, i, *start), relativeRank(after, i, *start)};
    std::sort(ranks.begin(), ranks.end());
    unsigned highestEarlier = 0; // highest rank after of the ends before the current rank before
    for (unsigned i = 0; i < count;) {
      unsigned groupEnd = i;
      while (groupEnd < count && ranks[groupEnd].first == ranks[i].first)
        ++groupEnd;
      if (ranks[i].second < highestEarlier)
        return false;
      for (; i < groupEnd; ++i)
        highestEarlier = std::max(highestEarlier, ranks[i].second);
    }
    return true;
  }

private:
  static bool alone(const Ranked& ranked, unsigned i) { return ranked.tied[ranked.rank[i]] == 1; }
  static unsigned relativeRank(const Ranked& ranked, unsigned i, unsigned start) {
    return (ranked.rank[i] + ranked.rankCount - ranked.rank[start]) % ranked.rankCount;
  }
};

std::string edgeOrder(const Topology& topology, const std::vector<unsigned>& nodeEnds,
                      const Rotation::Ranked& ranked) {
  std::string text = "(";
  for (unsigned i = 0; i < ranked.order.size(); ++i)
    text +=
        (i ? ", " : "") + std::to_string(topology.edges[edgeOfEnd(nodeEnds[ranked.order[i]])].id);
  return text + ")";
}

// The edges around node v in both drawings, ranked: its ends that leave it in some direction in
// both, with those directions.
struct NodeRotations {
  std::vector<unsigned> nodeEnds;
  std::vector<Direction> first, second;
  Rotation::Ranked before, after;

  NodeRotations(const Topology& topology, const Drawing& beforeDrawing, const Drawing& afterDrawing,
                unsigned v) {
    // An edge that lies wholly on its node in one drawing has no direction to compare.
    for (unsigned i = topology.endsStart[v]; i < topology.endsStart[v + 1]; ++i) {
      const unsigned end = topology.ends[i];
      const std::optional<Direction> a = beforeDrawing.leavingDirection(end);
      const std::optional<Direction> b = afterDrawing.leavingDirection(end);
      if (!a || !b)
        continue;
      nodeEnds.push_back(end);
      first.push_back(*a);
      second.push_back(*b);
    }
    before = Rotation::rank(first);
    after = Rotation::rank(second);
  }
  bool agree() const { return Rotation::agree(before, after); }
};

// The nodes are judged on all threads; those whose orders changed are reported in node order.
void compareRotations(const Topology& topology, const Drawing& before, const Drawing& after,
                      std::size_t described, int threads, StructureReport& report) {
  const long nodeCount = static_cast<long>(topology.nodeCount());
  std::vector<unsigned char> changed(topology.nodeCount(), 0);
#pragma omp parallel for num_threads(usefulThreads(threads, topology.nodeCount()))                 \
    schedule(dynamic, chunk)
  for (long v = 0; v < nodeCount; ++v)
    changed[v] = !NodeRotations(topology, before, after, static_cast<unsigned>(v)).agree();
  for (unsigned v = 0; v < topology.nodeCount(); ++v) {
    if (changed[v] == 0)
      continue;
    const NodeRotations rotations(topology, before, after, v);
    report.involvedNodes.push_back(topology.graph->nodes()[v]);
    for (unsigned end : rotations.nodeEnds)
      report.involvedEdges.push_back(topology.edges[edgeOfEnd(end)]);
    if (report.changedRotations++ < described)
      report.differences.push_back(topology.nodeName(v) + ": edges counter-clockwise " +
                                   edgeOrder(topology, rotations.nodeEnds, rotations.before) +
                                   " -> " +
                                   edgeOrder(topology, rotations.nodeEnds, rotations.after));
  }
}

// ---- 3. Winding numbers of the basis cycles around the nodes --------------------------------

// Horizontal strips over the heights of a drawing's pieces, about as high as a piece, but never
// more strips than a few per piece; a single strip without pieces.
struct Strips {
  double y0 = 0, height = 1;
  std::size_t count = 1;

  explicit Strips(const Drawing& drawing) {
    const unsigned pieces = drawing.pieceCount();
    if (pieces == 0)
      return;
    double yMin = drawing.pieceFrom(0).y, yMax = yMin, heightSum = 0;
    for (unsigned piece = 0; piece < pieces; ++piece) {
      const Point a = drawing.pieceFrom(piece), b = drawing.pieceTo(piece);
      yMin = std::min({yMin, double(a.y), double(b.y)});
      yMax = std::max({yMax, double(a.y), double(b.y)});
      heightSum += std::abs(double(a.y) - b.y);
    }
    y0 = yMin;
    height = std::max(heightSum / pieces, (yMax - yMin) / (4.0 * pieces));
    if (!(height > 0))
      height = 1;
    count = static_cast<std::size_t>((yMax - yMin) / height) + 1;
  }

  // Clamped before the conversion: a point far beyond the pieces' heights (a tiny loop and a
  // node a long way off) lies more strips away than an unsigned holds.
  std::size_t of(double y) const {
    const double strip = (y - y0) / height;
    return strip < double(count - 1) ? static_cast<std::size_t>(std::max(0.0, strip)) : count - 1;
  }
};

// The rightward ray from p and one piece: visit(edge, sign) when the piece crosses it, sign +1
// going up and -1 going down, touch(piece) when p lies on the piece.
template <typename Visit, typename Touch>
void followRay(const Drawing& drawing, Point p, unsigned piece, Visit& visit, Touch& touch) {
  switch (exact::rayHit(p, drawing.pieceFrom(piece), drawing.pieceTo(piece))) {
  case exact::RayHit::onSide:
    touch(piece);
    break;
  case exact::RayHit::crossesUpward:
    visit(drawing.pieceEdge[piece], 1);
    break;
  case exact::RayHit::crossesDownward:
    visit(drawing.pieceEdge[piece], -1);
    break;
  case exact::RayHit::none:
    break;
  }
}

// The crossings of the rightward horizontal ray from a point with the pieces of a drawing: the
// pieces sorted into horizontal strips, each strip's pieces by decreasing right end.
class RayIndex {
public:
  explicit RayIndex(const Drawing& drawing) : drawing(drawing), strips(drawing) {
    const unsigned count = drawing.pieceCount();
    if (count == 0)
      return;
    std::vector<std::vector<Entry>> listed(strips.count);
    for (unsigned piece = 0; piece < count; ++piece) {
      const Point a = drawing.pieceFrom(piece), b = drawing.pieceTo(piece);
      const Entry entry{std::max(a.x, b.x), std::min(a.y, b.y), std::max(a.y, b.y), piece};
      for (std::size_t s = strips.of(entry.yMin); s <= strips.of(entry.yMax); ++s)
        listed[s].push_back(entry);
    }
    stripStart.push_back(0);
    for (auto& strip : listed) {
      std::sort(strip.begin(), strip.end(), [](const Entry& e, const Entry& f) {
        return e.right != f.right ? e.right > f.right : e.piece > f.piece;
      });
      entries.insert(entries.end(), strip.begin(), strip.end());
      stripStart.push_back(entries.size());
    }
  }

  // Calls visit(edge, sign) for every piece that crosses the ray from p: sign +1 for a piece
  // going up, -1 going down, and touch(piece) for every piece that p lies on, ends included. A
  // vertex at the ray's height counts as below it (each piece owns its heights from its lower end
  // up to its upper end, excluded). Pieces through p cross no ray from it: a cycle
  // through p is measured apart from its two pieces at p.
  template <typename Visit, typename Touch>
  void forEachCrossing(Point p, Visit visit, Touch touch) const {
    if (entries.empty())
      return;
    const std::size_t s = strips.of(p.y);
    for (std::size_t i = stripStart[s]; i < stripStart[s + 1] && entries[i].right >= p.x; ++i) {
      // Most pieces of a strip pass above or below p: told from the entry alone, as the hit test
      // would tell them first.
      if (p.y < entries[i].yMin || p.y > entries[i].yMax)
        continue;
      const unsigned piece = entries[i].piece;
      followRay(drawing, p, piece, visit, touch);
    }
  }

private:
  const Drawing& drawing;
  Strips strips;
  std::vector<std::size_t> stripStart;
  // A piece in a strip: its right end and its heights, as small as the right end and the piece
  // alone were (the index is one of the largest structures of a run).
  struct Entry {
    float right;
    float yMin, yMax;
    unsigned piece;
  };
  std::vector<Entry> entries;
};

// How a cycle passes through a node: the end by which it arrives and the end by which it leaves.
struct Passage {
  unsigned inEnd, outEnd;
};

// The winding number of a cycle around a node on it, measured just left of the node (between
// the leaving and the arriving edge, counter-clockwise), does not change while those edges turn.
// The ray count leaves the node's two pieces out, which measures the winding just above the
// positive x axis from the node; that point lies on the cycle's right side unless the left
// sector holds it, and the left side winds once more than the right. None when the sector is
// empty (both edges leave in the same direction) or an edge has no direction.
std::optional<int> leftSideCorrection(const Drawing& drawing, const Passage& passage) {
  const std::optional<Direction> leaving = drawing.leavingDirection(passage.outEnd);
  const std::optional<Direction> arriving = drawing.leavingDirection(passage.inEnd);
  if (!leaving || !arriving || sameDirection(*leaving, *arriving))
    return std::nullopt;
  const bool rayStartsLeft =
      alongPositiveX(*leaving) || (angleLess(*arriving, *leaving) && !alongPositiveX(*arriving));
  return rayStartsLeft ? 0 : 1;
}

// A spanning forest of the checked graph (breadth first, roots in node order) and its
// fundamental cycles: one per edge outside the forest, traversed along that edge from its source
// to its target and back through the forest. Winding numbers add up over the oriented edges of a
// cycle, so a weighted sum over all cycles of the windings around a node is a sum over the
// pieces that its ray crosses, each edge weighted by the cycles through it: the sum of random
// cycle weights compares all windings around a node in the time of its ray's crossings.
class CycleBasis {
public:
  std::vector<unsigned> cycleEdges;  // the edges outside the forest, ascending
  std::vector<std::uint64_t> weight; // per edge: sum of the weights of the cycles through it,
                                     // with the sign of the edge's direction in each
  // Ways in which cycles pass through nodes, with the summed weights of those cycles (one way
  // may be listed more than once).
  std::vector<std::pair<Passage, std::uint64_t>> passages;

  explicit CycleBasis(const Topology& topology) : topology(topology) {
    growForest();
    numberSubtrees();
    weighEdges();
    collectPassages();
  }

  // The node list of the cycle closed by edge f, in its direction of travel.
  std::vector<unsigned> cycleNodes(unsigned f) const {
    std::vector<unsigned> path = treePath(topology.target[f], topology.source[f]);
    if (topology.source[f] == topology.target[f])
      return path;
    path.pop_back();
    path.insert(path.begin(), topology.source[f]);
    return path;
  }

  // How the cycle closed by edge f passes through node p, if it does.
  std::optional<Passage> passageAt(unsigned f, unsigned p) const {
    const unsigned u = topology.source[f], v = topology.target[f];
    if (u == v)
      return p == u ? std::optional<Passage>({2 * f + 1, 2 * f}) : std::nullopt;
    const bool aboveU = isAncestor(p, u), aboveV = isAncestor(p, v);
    if (!aboveU && !aboveV)
      return std::nullopt;
    // Above both ends only at their lowest common ancestor: higher up, both lie below one child.
    if (aboveU && aboveV && p != u && p != v && childToward(p, u) == childToward(p, v))
      return std::nullopt;
    // The cycle goes u -> v along f, then up from v to the top and down to u.
    const unsigned arriving = p == v   ? 2 * f + 1
                              : aboveV ? endToward(p, v)
                                       : topology.endAt(parentEdge[p], p);
    const unsigned leaving = p == u   ? 2 * f
                             : aboveU ? endToward(p, u)
                                      : topology.endAt(parentEdge[p], p);
    return Passage{arriving, leaving};
  }

  // Potential of every node for one point: the signed ray crossings summed along the forest path
  // from its root, for the crossings `crossings` per edge.
  std::vector<long long> potentials(const std::vector<int>& crossings) const {
    std::vector<long long> potential(topology.nodeCount(), 0);
    for (unsigned x : order)
      if (parentEdge[x] != none) {
        const unsigned t = parentEdge[x];
        potential[x] =
            potential[parent[x]] + (topology.source[t] == parent[x] ? crossings[t] : -crossings[t]);
      }
    return potential;
  }

private:
  static constexpr unsigned none = std::numeric_limits<unsigned>::max();
  const Topology& topology;
  std::vector<unsigned> parent, parentEdge, depth, order;
  std::vector<bool> inForest;
  std::vector<unsigned> entry, exit;          // depth-first numbering of the forest
  std::vector<unsigned> childStart, children; // children per node, by ascending entry

  void growForest() {
    const unsigned n = topology.nodeCount();
    parent.assign(n, none);
    parentEdge.assign(n, none);
    depth.assign(n, 0);
    inForest.assign(topology.edgeCount(), false);
    std::vector<bool> reached(n, false);
    order.reserve(n);
    for (unsigned root = 0; root < n; ++root) {
      if (reached[root])
        continue;
      reached[root] = true;
      order.push_back(root);
      for (std::size_t next = order.size() - 1; next < order.size(); ++next) {
        const unsigned x = order[next];
        for (unsigned i = topology.endsStart[x]; i < topology.endsStart[x + 1]; ++i) {
          const unsigned end = topology.ends[i], y = topology.farNode(end);
          if (reached[y])
            continue;
          reached[y] = true;
          parent[y] = x;
          parentEdge[y] = edgeOfEnd(end);
          depth[y] = depth[x] + 1;
          inForest[edgeOfEnd(end)] = true;
          order.push_back(y);
        }
      }
    }
    for (unsigned k = 0; k < topology.edgeCount(); ++k)
      if (!inForest[k])
        cycleEdges.push_back(k);
  }

  void numberSubtrees() {
    const unsigned n = topology.nodeCount();
    childStart.assign(n + 1, 0);
    for (unsigned x : order)
      if (parent[x] != none)
        ++childStart[parent[x] + 1];
    for (unsigned x = 0; x < n; ++x)
      childStart[x + 1] += childStart[x];
    children.resize(childStart[n]);
    std::vector<unsigned> next(childStart.begin(), childStart.end() - 1);
    for (unsigned x : order)
      if (parent[x] != none)
        children[next[parent[x]]++] = x;
    entry.assign(n, 0);
    exit.assign(n, 0);
    unsigned clock = 0;
    std::vector<std::pair<unsigned, unsigned>> stack; // (node, next child position)
    for (unsigned root : order) {
      if (parent[root] != none)
        continue;
      stack.emplace_back(root, childStart[root]);
      entry[root] = clock++;
      while (!stack.empty()) {
        auto& [x, nextChild] = stack.back();
        if (nextChild == childStart[x + 1]) {
          exit[x] = clock++;
          stack.pop_back();
          continue;
        }
        const unsigned child = children[nextChild++];
        entry[child] = clock++;
        stack.emplace_back(child, childStart[child]);
      }
    }
  }

  bool isAncestor(unsigned a, unsigned x) const {
    return entry[a] <= entry[x] && exit[x] <= exit[a];
  }

  // The child of p whose subtree holds x (x a proper descendant of p).
  unsigned childToward(unsigned p, unsigned x) const {
    auto first = children.begin() + childStart[p], last = children.begin() + childStart[p + 1];
    auto after = std::upper_bound(first, last, entry[x],
                                  [&](unsigned e, unsigned child) { return e < entry[child]; });
    return *(after - 1);
  }
  unsigned endToward(unsigned p, unsigned x) const {
    return topology.endAt(parentEdge[childToward(p, x)], p);
  }

  // Deterministic odd 64-bit weights: a changed winding goes unnoticed in the weighted sum only
  // by a coincidence of the order of 2^-60.
  static std::uint64_t cycleWeight(unsigned f) {
    std::uint64_t z = 0x9e3779b97f4a7c15ull * (f + 1);
    z = (z ^ (z >> 30)) * 0xbf58476d1ce4e5b9ull;
    z = (z ^ (z >> 27)) * 0x94d049bb133111ebull;
    return (z ^ (z >> 31)) | 1;
  }

  // A forest edge from parent(x) to x carries every cycle with exactly one end of its closing
  // edge in the subtree of x: downwards for the closing edge's source there, upwards for its
  // target.
  void weighEdges() {
    weight.assign(topology.edgeCount(), 0);
    std::vector<std::uint64_t> downward(topology.nodeCount(), 0);
    for (unsigned f : cycleEdges) {
      weight[f] = cycleWeight(f);
      downward[topology.source[f]] += weight[f];
      downward[topology.target[f]] -= weight[f];
    }
    for (auto it = order.rbegin(); it != order.rend(); ++it) {
      const unsigned x = *it;
      if (parentEdge[x] == none)
        continue;
      downward[parent[x]] += downward[x];
      const unsigned t = parentEdge[x];
      weight[t] = topology.source[t] == parent[x] ? downward[x] : -downward[x];
    }
  }

  // The nodes from `from` to `to` along the forest.
  std::vector<unsigned> treePath(unsigned from, unsigned to) const {
    std::vector<unsigned> up, down;
    while (from != to) {
      if (depth[from] >= depth[to]) {
        up.push_back(from);
        from = parent[from];
      } else {
        down.push_back(to);
        to = parent[to];
      }
    }
    up.push_back(from);
    up.insert(up.end(), down.rbegin(), down.rend());
    return up;
  }

  // Binary lifting over the forest: ancestor[k][x] is the 2^k-th ancestor of x (a root is its
  // own).
  std::vector<std::vector<unsigned>> ancestor;

  void liftAncestors() {
    const unsigned n = topology.nodeCount();
    ancestor.assign(1, std::vector<unsigned>(n));
    for (unsigned x = 0; x < n; ++x)
      ancestor[0][x] = parent[x] == none ? x : parent[x];
    for (unsigned span = 2; span < n; span *= 2) {
      const std::vector<unsigned>& half = ancestor.back();
      std::vector<unsigned> next(n);
      for (unsigned x = 0; x < n; ++x)
        next[x] = half[half[x]];
      ancestor.push_back(std::move(next));
    }
  }

  unsigned lowestCommonAncestor(unsigned a, unsigned b) const {
    if (isAncestor(a, b))
      return a;
    for (std::size_t k = ancestor.size(); k-- > 0;)
      if (!isAncestor(ancestor[k][a], b))
        a = ancestor[k][a];
    return parent[a];
  }

  // The passages of all cycles through all nodes, without walking the cycles: at the ends of a
  // cycle's closing edge and at its top they are read from that edge; on the way up from its
  // target and down to its source they are summed per forest edge from subtree sums. With
  // T(c) the weight of the cycles whose closing edge's target lies in the subtree of c, L(c)
  // that of the cycles whose top lies there, and A(c) that of those whose top is c's parent x
  // with the target below c, the cycles that go up from c through x weigh T(c) - L(c) - A(c);
  // likewise downwards with the sources.
  void collectPassages() {
    liftAncestors();
    const unsigned n = topology.nodeCount();
    std::vector<std::uint64_t> targetsBelow(n, 0), sourcesBelow(n, 0), topsBelow(n, 0);
    std::vector<std::uint64_t> targetsBelowChildOfTop(n, 0), sourcesBelowChildOfTop(n, 0);
    for (unsigned f : cycleEdges) {
      const unsigned u = topology.source[f], v = topology.target[f];
      const std::uint64_t w = weight[f];
      if (u == v) {
        passages.push_back({{2 * f + 1, 2 * f}, w});
        continue;
      }
      const unsigned top = lowestCommonAncestor(u, v);
      const unsigned intoU = u == top ? endToward(u, v) : topology.endAt(parentEdge[u], u);
      const unsigned outOfV = v == top ? endToward(v, u) : topology.endAt(parentEdge[v], v);
      passages.push_back({{intoU, 2 * f}, w});
      passages.push_back({{2 * f + 1, outOfV}, w});
      if (top != u && top != v)
        passages.push_back({{endToward(top, v), endToward(top, u)}, w});
      if (top != v)
        targetsBelowChildOfTop[childToward(top, v)] += w;
      if (top != u)
        sourcesBelowChildOfTop[childToward(top, u)] += w;
      targetsBelow[v] += w;
      sourcesBelow[u] += w;
      topsBelow[top] += w;
    }
    for (auto it = order.rbegin(); it != order.rend(); ++it) {
      const unsigned c = *it;
      if (parent[c] == none)
        continue;
      const unsigned x = parent[c];
      targetsBelow[x] += targetsBelow[c];
      sourcesBelow[x] += sourcesBelow[c];
      topsBelow[x] += topsBelow[c];
      if (parent[x] == none)
        continue; // nothing passes above a root
      const unsigned childEnd = topology.endAt(parentEdge[c], x);
      const unsigned parentEnd = topology.endAt(parentEdge[x], x);
      const std::uint64_t up = targetsBelow[c] - topsBelow[c] - targetsBelowChildOfTop[c];
      const std::uint64_t down = sourcesBelow[c] - topsBelow[c] - sourcesBelowChildOfTop[c];
      if (up != 0)
        passages.push_back({{childEnd, parentEnd}, up});
      if (down != 0)
        passages.push_back({{parentEnd, childEnd}, down});
    }
  }
};

// The weighted sum of the windings of all basis cycles around every node of one drawing, whether
// it is uncertain at a node (some cycle through the node has no left side there, or the node is
// in contact with an edge), and the contacts of nodes with edges: (node, edge) pairs, ascending.
struct WindingSums {
  std::vector<std::uint64_t> sum;
  std::vector<bool> uncertain;
  std::vector<std::pair<unsigned, unsigned>> contacts;
};

// Whether node p lies on the piece as one of the piece's own end nodes.
bool endsAt(const Drawing& drawing, unsigned piece, unsigned p) {
  return (drawing.pieceFromNode[piece] == p && drawing.pieceFrom(piece) == drawing.nodes[p]) ||
         (drawing.pieceToNode[piece] == p && drawing.pieceTo(piece) == drawing.nodes[p]);
}

// The rightward ray from a node crosses a piece that lies wholly right of it (the piece's left
// end beyond the node's x) exactly when the piece owns the node's height, upward or downward by
// the piece's direction, without an exact test: the piece meets the node's height right of it.
// These crossings are summed strip by strip (horizontal strips about as high as a piece, each
// piece listed in every strip it spans, each node in one): a sweep from the right adds every
// piece to a Fenwick tree over the heights of the strip's pieces once the sweep has passed its
// left end, and each node takes the sum of the pieces that own its height. The weights add up
// modulo 2^64, so neither the order of the strips nor that of the additions matters.
class CrossingsBeyondBoxes {
public:
  struct Piece {
    float left, low, high;
    std::uint64_t weight; // signed: negated (modulo 2^64) for a piece going down
  };
  // One thread's sweep of a strip, kept from strip to strip so that it allocates little.
  struct Sweep {
    std::vector<unsigned> byX;      // the strip's nodes by increasing x
    std::vector<float> xs, heights; // their x and, sorted, their heights
    std::vector<std::size_t> bucketStart;
    std::vector<const Piece*> byReach; // the pieces by the number of nodes left of them
    std::vector<std::uint64_t> tree;

    // Fenwick tree over the node heights' ranks, the weight of a piece added at the rank of its
    // lower end and taken off at that of its upper end: a piece owns the heights from its lower
    // end up to its upper end, excluded.
    std::size_t rank(float height) const {
      return std::lower_bound(heights.begin(), heights.end(), height) - heights.begin();
    }
    void add(std::size_t rank, std::uint64_t weight) {
      for (std::size_t i = rank + 1; i < tree.size(); i += i & (~i + 1))
        tree[i] += weight;
    }
    // The weights of the pieces that own height y, one of the nodes' heights.
    std::uint64_t owning(float y) const {
      std::uint64_t total = 0;
      for (std::size_t i = std::upper_bound(heights.begin(), heights.end(), y) - heights.begin();
           i > 0; i &= i - 1)
        total += tree[i];
      return total;
    }
  };

  CrossingsBeyondBoxes(const Drawing& drawing, const CycleBasis& basis)
      : drawing(drawing), basis(basis), strips(drawing) {
    listPieces();
    listNodes();
  }

  std::size_t stripCount() const { return strips.count; }

  // Adds to sum[p] the signed weights of the pieces beyond node p's box for every node p of
  // strip s; the nodes of distinct strips are distinct. A piece lies beyond the nodes left of
  // its left end, the first `reach` of them by x: the sweep takes the nodes from the right and
  // adds each piece to the tree before the last node it reaches.
  void addStrip(unsigned s, std::vector<std::uint64_t>& sum, Sweep& sweep) const {
    const std::size_t nodeCount = nodeStart[s + 1] - nodeStart[s];
    if (pieceStart[s] == pieceStart[s + 1] || nodeCount == 0)
      return;
    sweep.byX.assign(nodes.begin() + nodeStart[s], nodes.begin() + nodeStart[s + 1]);
    std::sort(sweep.byX.begin(), sweep.byX.end(),
              [&](unsigned p, unsigned q) { return drawing.nodes[p].x < drawing.nodes[q].x; });
    sweep.xs.clear();
    sweep.heights.clear();
    for (unsigned p : sweep.byX) {
      sweep.xs.push_back(drawing.nodes[p].x);
      sweep.heights.push_back(drawing.nodes[p].y);
    }
    std::sort(sweep.heights.begin(), sweep.heights.end());
    // The pieces bucketed by reach, the number of nodes strictly left of the piece.
    sweep.bucketStart.assign(nodeCount + 2, 0);
    auto reach = [&](const Piece& piece) {
      return static_cast<std::size_t>(
          std::lower_bound(sweep.xs.begin(), sweep.xs.end(), piece.left) - sweep.xs.begin());
    };
    for (std::size_t k = pieceStart[s]; k < pieceStart[s + 1]; ++k)
      ++sweep.bucketStart[reach(pieces[k]) + 1];
    for (std::size_t r = 0; r <= nodeCount; ++r)
      sweep.bucketStart[r + 1] += sweep.bucketStart[r];
    sweep.byReach.resize(pieceStart[s + 1] - pieceStart[s]);
    for (std::size_t k = pieceStart[s]; k < pieceStart[s + 1]; ++k)
      sweep.byReach[sweep.bucketStart[reach(pieces[k])]++] = &pieces[k];
    // Each bucket now starts where the next began.
    sweep.tree.assign(nodeCount + 1, 0);
    std::size_t added = sweep.byReach.size();
    for (std::size_t j = nodeCount; j-- > 0;) {
      // The pieces that reach node j, the (j + 1)-th from the left, and no node right of it.
      for (const std::size_t first = sweep.bucketStart[j]; added > first;) {
        const Piece& piece = *sweep.byReach[--added];
        sweep.add(sweep.rank(piece.low), piece.weight);
        sweep.add(sweep.rank(piece.high), -piece.weight);
      }
      const unsigned p = sweep.byX[j];
      sum[p] += sweep.owning(drawing.nodes[p].y);
    }
  }

private:
  const Drawing& drawing;
  const CycleBasis& basis;
  Strips strips;
  std::vector<Piece> pieces; // the pieces of strip s: pieces[pieceStart[s] ..]
  std::vector<std::size_t> pieceStart;
  std::vector<unsigned> nodes; // the nodes of strip s: nodes[nodeStart[s] ..]
  std::vector<std::size_t> nodeStart;

  // Horizontal pieces own no height and are left out.
  template <typename Visit> void forEachStripOfEachPiece(Visit visit) const {
    for (unsigned piece = 0; piece < drawing.pieceCount(); ++piece) {
      const Point a = drawing.pieceFrom(piece), b = drawing.pieceTo(piece);
      if (a.y == b.y)
        continue;
      const std::uint64_t weight = basis.weight[drawing.pieceEdge[piece]];
      const Piece entry{std::min(a.x, b.x), std::min(a.y, b.y), std::max(a.y, b.y),
                        a.y < b.y ? weight : -weight};
      for (std::size_t s = strips.of(entry.low); s <= strips.of(entry.high); ++s)
        visit(s, entry);
    }
  }

  void listPieces() {
    pieceStart.assign(strips.count + 1, 0);
    forEachStripOfEachPiece([&](std::size_t s, const Piece&) { ++pieceStart[s + 1]; });
    for (std::size_t s = 0; s < strips.count; ++s)
      pieceStart[s + 1] += pieceStart[s];
    pieces.resize(pieceStart.back());
    std::vector<std::size_t> next(pieceStart.begin(), pieceStart.end() - 1);
    forEachStripOfEachPiece([&](std::size_t s, const Piece& entry) { pieces[next[s]++] = entry; });
  }

  void listNodes() {
    nodeStart.assign(strips.count + 1, 0);
    for (const Point& at : drawing.nodes)
      ++nodeStart[strips.of(at.y) + 1];
    for (std::size_t s = 0; s < strips.count; ++s)
      nodeStart[s + 1] += nodeStart[s];
    nodes.resize(nodeStart.back());
    std::vector<std::size_t> next(nodeStart.begin(), nodeStart.end() - 1);
    for (unsigned p = 0; p < drawing.nodes.size(); ++p)
      nodes[next[strips.of(drawing.nodes[p].y)]++] = p;
  }
};

// Calls visit(edge, sign) and touch(piece) as RayIndex::forEachCrossing does for the pieces whose
// closed box holds p (the only ones that may touch p or need an exact test).
template <typename Visit, typename Touch>
void forEachCrossingInBox(const Drawing& drawing, const BoxGrid& grid, Point p, Visit visit,
                          Touch touch) {
  grid.forEachMeeting(Box{p.x, p.y, p.x, p.y}, [&](std::size_t piece) {
    followRay(drawing, p, static_cast<unsigned>(piece), visit, touch);
  });
}

// The pieces that every node's ray crosses: those whose box holds the node tested exactly, node
// by node, the others summed strip by strip, both on all threads. The contacts that each thread
// finds are put together and sorted, so that neither depends on the number of threads.
WindingSums windingSums(const Topology& topology, const Drawing& drawing,
                        const PieceBoxes& pieceBoxes, const CycleBasis& basis, int threads) {
  WindingSums sums{std::vector<std::uint64_t>(topology.nodeCount(), 0),
                   std::vector<bool>(topology.nodeCount(), false),
                   {}};
  const CrossingsBeyondBoxes beyond(drawing, basis);
  // The side of each passage's node that the ray starts on, -1 when the cycle has no left side.
  constexpr signed char noCorrection = -1;
  std::vector<signed char> corrections(basis.passages.size());
  const long nodeCount = static_cast<long>(topology.nodeCount());
  const long stripCount = static_cast<long>(beyond.stripCount());
#pragma omp parallel num_threads(usefulThreads(threads, topology.nodeCount()))
  {
    std::vector<std::pair<unsigned, unsigned>> contacts;
#pragma omp for schedule(dynamic, chunk) nowait
    for (long node = 0; node < nodeCount; ++node) {
      const unsigned p = static_cast<unsigned>(node);
      std::uint64_t& sum = sums.sum[p];
      forEachCrossingInBox(
          drawing, pieceBoxes.grid, drawing.nodes[p],
          [&](unsigned edge, int sign) {
            sum += sign > 0 ? basis.weight[edge] : -basis.weight[edge];
          },
          [&](unsigned piece) {
            if (!endsAt(drawing, piece, p))
              contacts.emplace_back(p, drawing.pieceEdge[piece]);
          });
    }
    const long passageCount = static_cast<long>(basis.passages.size());
#pragma omp for schedule(static) nowait
    for (long i = 0; i < passageCount; ++i) {
      const std::optional<int> correction = leftSideCorrection(drawing, basis.passages[i].first);
      corrections[i] = correction ? static_cast<signed char>(*correction) : noCorrection;
    }
#pragma omp critical(talvex_checker_contacts)
    sums.contacts.insert(sums.contacts.end(), contacts.begin(), contacts.end());
#pragma omp barrier
    CrossingsBeyondBoxes::Sweep sweep;
#pragma omp for schedule(dynamic, 1)
    for (long s = 0; s < stripCount; ++s)
      beyond.addStrip(static_cast<unsigned>(s), sums.sum, sweep);
  }
  std::sort(sums.contacts.begin(), sums.contacts.end());
  sums.contacts.erase(std::unique(sums.contacts.begin(), sums.contacts.end()), sums.contacts.end());
  for (const auto& contact : sums.contacts)
    sums.uncertain[contact.first] = true;
  for (std::size_t i = 0; i < corrections.size(); ++i) {
    const auto& [passage, w] = basis.passages[i];
    const unsigned p = topology.nodeOfEnd(passage.inEnd);
    if (corrections[i] == noCorrection)
      sums.uncertain[p] = true;
    else if (corrections[i] == 1)
      sums.sum[p] += w;
  }
  return sums;
}

// The edges that node p is in contact with in either drawing, ascending.
std::vector<unsigned> contactEdges(unsigned p, const WindingSums& first,
                                   const WindingSums& second) {
  std::vector<unsigned> edges;
  for (const WindingSums* sums : {&first, &second}) {
    auto at = std::lower_bound(sums->contacts.begin(), sums->contacts.end(),
                               std::pair<unsigned, unsigned>(p, 0));
    for (; at != sums->contacts.end() && at->first == p; ++at)
      edges.push_back(at->second);
  }
  std::sort(edges.begin(), edges.end());
  edges.erase(std::unique(edges.begin(), edges.end()), edges.end());
  return edges;
}

// The winding number around node p of every basis cycle, in the order of cycleEdges; none for a
// cycle through p that has no left side at p, and for a cycle through an edge in `open` (one
// that p is in contact with: p may come out on either side of it).
std::vector<std::optional<long long>> windingsAround(unsigned p, const Topology& topology,
                                                     const Drawing& drawing, const RayIndex& rays,
                                                     const CycleBasis& basis,
                                                     const std::vector<unsigned>& open) {
  std::vector<int> crossings(topology.edgeCount(), 0);
  rays.forEachCrossing(
      drawing.nodes[p], [&](unsigned edge, int sign) { crossings[edge] += sign; }, [](unsigned) {});
  const std::vector<long long> potential = basis.potentials(crossings);
  // A fundamental cycle passes an edge at most once: the edge's indicator summed along the cycle
  // is non-zero exactly for the cycles through it.
  std::vector<bool> throughOpen(basis.cycleEdges.size(), false);
  for (unsigned e : open) {
    std::vector<int> indicator(topology.edgeCount(), 0);
    indicator[e] = 1;
    const std::vector<long long> along = basis.potentials(indicator);
    for (std::size_t i = 0; i < basis.cycleEdges.size(); ++i) {
      const unsigned f = basis.cycleEdges[i];
      if (indicator[f] + along[topology.source[f]] - along[topology.target[f]] != 0)
        throughOpen[i] = true;
    }
  }
  std::vector<std::optional<long long>> windings;
  windings.reserve(basis.cycleEdges.size());
  for (std::size_t i = 0; i < basis.cycleEdges.size(); ++i) {
    const unsigned f = basis.cycleEdges[i];
    if (throughOpen[i]) {
      windings.emplace_back();
      continue;
    }
    long long winding =
        crossings[f] + potential[topology.source[f]] - potential[topology.target[f]];
    if (const std::optional<Passage> passage = basis.passageAt(f, p)) {
      const std::optional<int> correction = leftSideCorrection(drawing, *passage);
      if (!correction) {
        windings.emplace_back();
        continue;
      }
      winding += *correction;
    }
    windings.push_back(winding);
  }
  return windings;
}

std::string describeCycle(const Topology& topology, const CycleBasis& basis, unsigned f) {
  const std::vector<unsigned> nodes = basis.cycleNodes(f);
  constexpr std::size_t shown = 8;
  std::string text = "the cycle closed by edge " + topology.edgeLabel(f) + " through " +
                     countOf(nodes.size(), "node", "nodes") + " (";
  for (std::size_t i = 0; i < std::min(nodes.size(), shown); ++i)
    text += (i ? ", " : "") + std::to_string(topology.graph->nodes()[nodes[i]].id);
  return text + (nodes.size() > shown ? ", ...)" : ")");
}

// The first cycle whose winding around p differs between the drawings, described; empty when
// all that can be measured in both agree.
std::string firstChangedWinding(unsigned p, const Topology& topology, const CycleBasis& basis,
                                const Drawing& before, const RayIndex& beforeRays,
                                const Drawing& after, const RayIndex& afterRays,
                                const std::vector<unsigned>& open) {
  const auto first = windingsAround(p, topology, before, beforeRays, basis, open);
  const auto second = windingsAround(p, topology, after, afterRays, basis, open);
  for (std::size_t i = 0; i < first.size(); ++i)
    if (first[i] && second[i] && *first[i] != *second[i]) {
      const unsigned f = basis.cycleEdges[i];
      const bool onCycle = basis.passageAt(f, p).has_value();
      return topology.nodeName(p) + ": " + describeCycle(topology, basis, f) + " winds " +
             std::to_string(*first[i]) + " -> " + std::to_string(*second[i]) + " times around it" +
             (onCycle ? " (the node is on the cycle: counted just left of it)" : "");
    }
  return "";
}

// The edges that the rightward ray from p crosses another number of times, counted by
// direction, in the two drawings, and those p lies on in either: an edge that passed over p
// (rather than p through it) is usually among them, beside edges whose ends passed the ray.
void addEdgesOnTheRayChanged(unsigned p, const Topology& topology, const Drawing& before,
                             const RayIndex& beforeRays, const Drawing& after,
                             const RayIndex& afterRays, std::vector<tlp::edge>& edges) {
  std::vector<std::pair<unsigned, int>> crossings;
  beforeRays.forEachCrossing(
      before.nodes[p], [&](unsigned edge, int sign) { crossings.emplace_back(edge, sign); },
      [&](unsigned piece) { edges.push_back(topology.edges[before.pieceEdge[piece]]); });
  afterRays.forEachCrossing(
      after.nodes[p], [&](unsigned edge, int sign) { crossings.emplace_back(edge, -sign); },
      [&](unsigned piece) { edges.push_back(topology.edges[after.pieceEdge[piece]]); });
  std::sort(crossings.begin(), crossings.end());
  for (std::size_t i = 0; i < crossings.size();) {
    const unsigned edge = crossings[i].first;
    int net = 0;
    for (; i < crossings.size() && crossings[i].first == edge; ++i)
      net += crossings[i].second;
    if (net != 0)
      edges.push_back(topology.edges[edge]);
  }
}

void compareWindings(const Topology& topology, const CycleBasis& basis, const Drawing& before,
                     const WindingSums& first, const Drawing& after, const PieceBoxes& afterPieces,
                     std::size_t described, int threads, StructureReport& report) {
  const WindingSums second = windingSums(topology, after, afterPieces, basis, threads);
  // The rays one by one tell which cycles and edges changed, wanted only where the sums differ.
  std::optional<RayIndex> beforeRays, afterRays;
  for (unsigned p = 0; p < topology.nodeCount(); ++p) {
    if (first.sum[p] == second.sum[p])
      continue;
    if (!beforeRays) {
      beforeRays.emplace(before);
      afterRays.emplace(after);
    }
    // Unequal sums prove a change unless a cycle lacks a left side at p in one drawing; the
    // description needs the windings themselves.
    const bool certain = !first.uncertain[p] && !second.uncertain[p];
    if (!certain || report.changedWindings < described) {
      const std::string change = firstChangedWinding(p, topology, basis, before, *beforeRays, after,
                                                     *afterRays, contactEdges(p, first, second));
      if (change.empty())
        continue;
      if (report.changedWindings < described)
        report.differences.push_back(change);
    }
    ++report.changedWindings;
    report.involvedNodes.push_back(topology.graph->nodes()[p]);
    addEdgesOnTheRayChanged(p, topology, before, *beforeRays, after, *afterRays,
                            report.involvedEdges);
  }
}

template <typename Handle> void sortWithoutRepeats(std::vector<Handle>& handles) {
  std::sort(handles.begin(), handles.end());
  handles.erase(std::unique(handles.begin(), handles.end()), handles.end());
}

} // namespace

bool StructureReport::preserved() const {
  return changedCrossingPairs == 0 && changedRotations == 0 && changedWindings == 0;
}

std::string StructureReport::verdict() const {
  if (preserved())
    return "structure preserved";
  std::vector<std::string> parts;
  if (changedCrossingPairs)
    parts.push_back(countOf(changedCrossingPairs, "pair of edges crosses", "pairs of edges cross") +
                    " differently");
  if (changedRotations)
    parts.push_back(changedRotations == 1 ? std::string("1 node has its edges in another order")
                                          : std::to_string(changedRotations) +
                                                " nodes have their edges in another order");
  if (changedWindings)
    parts.push_back(countOf(changedWindings, "node lies", "nodes lie") +
                    " on another side of a cycle");
  std::string text = "structure changed: ";
  for (std::size_t i = 0; i < parts.size(); ++i)
    text += (i ? ", " : "") + parts[i];
  return text;
}

std::string StructureReport::crossingCounts() const {
  return "crossings: " + std::to_string(crossingsBefore) + " before, " +
         std::to_string(crossingsAfter) + " after";
}

// What a comparison needs of the first drawing, computed once.
struct StructureBaseline::Prepared {
  Topology topology;
  Drawing drawing;
  std::size_t crossingCount = 0;
  std::vector<PairCrossings> crossings;
  CycleBasis basis;
  WindingSums sums;

  Prepared(const tlp::Graph* graph, const tlp::LayoutProperty* before, const CheckOptions& options)
      : topology(graph, options), drawing(topology, before), basis(topology) {
    const PieceBoxes pieces(drawing);
    const int threads = threadCount(options.threads);
    crossings = crossingsOf(drawing, pieces.grid, threads, crossingCount);
    sums = windingSums(topology, drawing, pieces, basis, threads);
  }
};

StructureBaseline::StructureBaseline(const tlp::Graph* graph, const tlp::LayoutProperty* before,
                                     const CheckOptions& options)
    : options(options), prepared(new Prepared(graph, before, options)) {}

StructureBaseline::~StructureBaseline() = default;

StructureReport StructureBaseline::compare(const tlp::LayoutProperty* after) const {
  const Topology& topology = prepared->topology;
  const Drawing& first = prepared->drawing;
  const Drawing second(topology, after);
  const int threads = threadCount(options.threads);
  StructureReport report;
  report.crossingsBefore = prepared->crossingCount;
  const PieceBoxes secondPieces(second);
  compareCrossings(topology, prepared->crossings, second, secondPieces, options.describedPerKind,
                   threads, report);
  compareRotations(topology, first, second, options.describedPerKind, threads, report);
  compareWindings(topology, prepared->basis, first, prepared->sums, second, secondPieces,
                  options.describedPerKind, threads, report);
  sortWithoutRepeats(report.involvedNodes);
  sortWithoutRepeats(report.involvedEdges);
  return report;
}

StructureReport compareStructure(const tlp::Graph* graph, const tlp::LayoutProperty* before,
                                 const tlp::LayoutProperty* after, const CheckOptions& options) {
  return StructureBaseline(graph, before, options).compare(after);
}

} // namespace talvex_checker
