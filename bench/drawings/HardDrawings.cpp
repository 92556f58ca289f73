/*
 * Builds graphs from a seeded generator and alters drawings in place. The planar generators share
 * planarOnGrid, which tries grid-neighbour edges shortest first and tests each against those
 * accepted before. addRandomBends splits edges into straight pieces, files them in Buckets and
 * takes a bend only if the tests against nearby pieces and node centres pass. These tests read
 * coordinates already rounded to float, so they judge the positions that the layout stores. The
 * order of random draws is part of the result: adding, removing or swapping one changes the
 * drawing that a seed gives.
 */
#include "HardDrawings.h"

#include <tulip/LayoutProperty.h>
#include <tulip/SizeProperty.h>

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <random>
#include <set>
#include <unordered_map>
#include <utility>
#include <vector>

namespace talvex_drawings {

namespace {

struct Point {
  long double x, y;
};

Point pointOf(const tlp::Coord& c) {
  return {c[0], c[1]};
}

// Twice the signed area of (a, b, c): positive when c lies left of a -> b. The differences and
// products of floats are exact or nearly so in long double, which is plenty to build inputs.
long double orientation(const Point& a, const Point& b, const Point& c) {
  return (b.x - a.x) * (c.y - a.y) - (b.y - a.y) * (c.x - a.x);
}

int sign(long double v) {
  return (v > 0) - (v < 0);
}

// Only a bounding-box test, so p must already be known to lie on the line through a and b: for (0,
// 0) and (4, 4) it would accept (1, 3) too.
bool onSegment(const Point& a, const Point& b, const Point& p) {
  return std::min(a.x, b.x) <= p.x && p.x <= std::max(a.x, b.x) && std::min(a.y, b.y) <= p.y &&
         p.y <= std::max(a.y, b.y);
}

// Whether the closed segments ab and cd have a point in common.
bool segmentsMeet(const Point& a, const Point& b, const Point& c, const Point& d) {
  // Each sign tells on which side of one segment's line an end of the other lies. For (0, 0)-(2,
  // 2) and (0, 2)-(2, 0) the orientations are 4 and -4, then -4 and 4: each segment separates the
  // other's ends, so they cross.
  const int o1 = sign(orientation(a, b, c)), o2 = sign(orientation(a, b, d));
  const int o3 = sign(orientation(c, d, a)), o4 = sign(orientation(c, d, b));
  if (o1 != o2 && o3 != o4)
    return true;
  // Collinear segments have four zero signs and are settled here by their extent. Segments that
  // share just an end point count as meeting, so callers must handle common ends themselves.
  return (o1 == 0 && onSegment(a, b, c)) || (o2 == 0 && onSegment(a, b, d)) ||
         (o3 == 0 && onSegment(c, d, a)) || (o4 == 0 && onSegment(c, d, b));
}

long double distanceToSegment(const Point& a, const Point& b, const Point& p) {
  const long double dx = b.x - a.x, dy = b.y - a.y;
  const long double length2 = dx * dx + dy * dy;
  // The place of p's projection, 0 at a and 1 at b; clamping makes an end the nearest point when
  // the projection falls outside. With a = (0, 0), b = (10, 0) and p = (13, 4), t drops from 1.3
  // to 1 and the distance is 5. A segment of length zero measures from a instead of dividing by
  // zero.
  long double t = length2 > 0 ? ((p.x - a.x) * dx + (p.y - a.y) * dy) / length2 : 0;
  t = std::clamp(t, 0.0L, 1.0L);
  return std::hypot(p.x - (a.x + t * dx), p.y - (a.y + t * dy));
}

// Whether p lies in the closed triangle abc.
bool inTriangle(const Point& a, const Point& b, const Point& c, const Point& p) {
  // p is outside when it lies strictly left of one side and strictly right of another, so the
  // corners may turn either way and points on the border count as inside.
  const int s1 = sign(orientation(a, b, p)), s2 = sign(orientation(b, c, p));
  const int s3 = sign(orientation(c, a, p));
  return !((s1 < 0 || s2 < 0 || s3 < 0) && (s1 > 0 || s2 > 0 || s3 > 0));
}

struct GridPlacement {
  double xSpacing, ySpacing, clearance;
};

// Points on a jittered grid, joined to grid neighbours without crossings (see randomPlanar).
tlp::Graph* planarOnGrid(unsigned int nodeCount, const GridPlacement& placement,
                         std::mt19937& rng) {
  const int columns = std::max(1, static_cast<int>(std::ceil(std::sqrt(nodeCount))));
  const int count = static_cast<int>(nodeCount);
  tlp::Graph* graph = tlp::newGraph();
  std::vector<tlp::node> nodes;
  graph->addNodes(nodeCount, nodes);
  auto* layout = graph->getProperty<tlp::LayoutProperty>("viewLayout");
  // Shifts below half a cell keep the grid order: neighbours in a row stay at least 1 - 0.7 = 0.3
  // spacings apart along x, and neighbours in a column likewise along y.
  std::uniform_real_distribution<double> shift(-0.35, 0.35);
  std::vector<Point> points(nodeCount);
  for (int i = 0; i < count; ++i) {
    const float x = static_cast<float>((i % columns + shift(rng)) * placement.xSpacing);
    const float y = static_cast<float>((i / columns + shift(rng)) * placement.ySpacing);
    layout->setNodeValue(nodes[i], tlp::Coord(x, y, 0));
    points[i] = {x, y};
  }

  std::vector<std::pair<int, int>> candidates;
  // Row and column steps to half of the eight neighbours, so that each pair comes up once, from
  // its earlier node. With 10 nodes in 4 columns, node 5 offers 6, 9 and 8, while its other
  // diagonal, 10, does not exist.
  const int steps[4][2] = {{0, 1}, {1, 0}, {1, 1}, {1, -1}};
  for (int i = 0; i < count; ++i)
    for (const auto& step : steps) {
      const int row = i / columns + step[0], column = i % columns + step[1];
      if (column >= 0 && column < columns && row * columns + column < count)
        candidates.emplace_back(i, row * columns + column);
    }
  auto length = [&](const std::pair<int, int>& c) {
    return std::hypot(points[c.first].x - points[c.second].x,
                      points[c.first].y - points[c.second].y);
  };
  // Stable, so that candidates of equal length keep their listing order and the greedy choice does
  // not hang on the sort's implementation.
  std::stable_sort(candidates.begin(), candidates.end(),
                   [&](const auto& a, const auto& b) { return length(a) < length(b); });

  // Accepted edges by end node; an edge between grid neighbours can only meet edges whose ends
  // lie within three cells of its first end.
  std::vector<std::vector<int>> adjacent(nodeCount);
  auto acceptable = [&](int a, int b) {
    const int row = a / columns, column = a % columns;
    for (int r = row - 3; r <= row + 3; ++r)
      for (int c = column - 3; c <= column + 3; ++c) {
        const int x = r * columns + c;
        if (r < 0 || c < 0 || c >= columns || x >= count)
          continue;
        if (x != a && x != b &&
            distanceToSegment(points[a], points[b], points[x]) < placement.clearance)
          return false;
        for (int y : adjacent[x]) {
          if (x == a || x == b || y == a || y == b) {
            // Edges at a common node: the far end must stay clear of the other edge.
            const int shared = (x == a || x == b) ? x : y, far = shared == x ? y : x;
            const int otherEnd = shared == a ? b : a;
            // Both distances are needed. For edges from (0, 0) to (10, 0) and to (2, 0.5), the end
            // (2, 0.5) is 0.5 from the first edge, while (10, 0) is about 8 from the second.
            if (distanceToSegment(points[a], points[b], points[far]) < placement.clearance ||
                distanceToSegment(points[shared], points[far], points[otherEnd]) <
                    placement.clearance)
              return false;
          } else if (segmentsMeet(points[a], points[b], points[x], points[y]))
            return false;
        }
      }
    return true;
  };
  std::bernoulli_distribution dropped(0.15);
  std::vector<std::pair<tlp::node, tlp::node>> ends;
  for (const auto& c : candidates)
    if (acceptable(c.first, c.second)) {
      // Recorded before the draw below, so a dropped edge still blocks later candidates and its
      // place stays open as part of a larger face.
      adjacent[c.first].push_back(c.second);
      adjacent[c.second].push_back(c.first);
      if (!dropped(rng))
        ends.emplace_back(nodes[c.first], nodes[c.second]);
    }
  graph->addEdges(ends);
  return graph;
}

// Pieces of the drawn edges and node centres in square buckets, for the local tests of
// addRandomBends.
class Buckets {
public:
  explicit Buckets(double side) : side(side) {}

  // An item goes into each cell of its bounding box, even cells the segment itself misses. A
  // lookup may therefore return too much, but it does not miss a piece that reaches into the
  // queried box.
  void insert(const Point& a, const Point& b, int item) {
    forEachCell(a, b, [&](std::int64_t cell) { cells[cell].push_back(item); });
  }
  // The items of the cells that the box of a and b covers, each once, in no particular order.
  std::vector<int> near(const Point& a, const Point& b) const {
    std::vector<int> items;
    forEachCell(a, b, [&](std::int64_t cell) {
      auto found = cells.find(cell);
      if (found != cells.end())
        items.insert(items.end(), found->second.begin(), found->second.end());
    });
    std::sort(items.begin(), items.end());
    items.erase(std::unique(items.begin(), items.end()), items.end());
    return items;
  }

private:
  double side;
  std::unordered_map<std::int64_t, std::vector<int>> cells;

  template <typename Visit> void forEachCell(const Point& a, const Point& b, Visit visit) const {
    const auto index = [&](long double v) {
      return static_cast<std::int64_t>(std::floor(v / side));
    };
    // Two cells share a key only when their y indices differ by a multiple of 4000037. A lookup
    // then merely returns extra items, which the caller's geometric tests sort out.
    for (std::int64_t x = index(std::min(a.x, b.x)); x <= index(std::max(a.x, b.x)); ++x)
      for (std::int64_t y = index(std::min(a.y, b.y)); y <= index(std::max(a.y, b.y)); ++y)
        visit(x * 4000037 + y);
  }
};

void setSides(tlp::Graph* graph, std::mt19937& rng, double hugeShare, float tinyMin, float tinyMax,
              float hugeMin, float hugeMax) {
  auto* size = graph->getProperty<tlp::SizeProperty>("viewSize");
  std::bernoulli_distribution huge(hugeShare);
  std::uniform_real_distribution<float> tiny(tinyMin, tinyMax), big(hugeMin, hugeMax);
  for (tlp::node n : graph->nodes()) {
    const bool isHuge = huge(rng);
    // Drawn in its own statement because C++ leaves the evaluation order of arguments open; two
    // draws inside one call could swap width and height between compilers.
    const float width = isHuge ? big(rng) : tiny(rng);
    size->setNodeValue(n, tlp::Size(width, isHuge ? big(rng) : tiny(rng), 1));
  }
}

// A new graph of nodeCount nodes of side 1, not yet placed.
tlp::Graph* unitNodes(unsigned int nodeCount, std::vector<tlp::node>& nodes) {
  tlp::Graph* graph = tlp::newGraph();
  graph->addNodes(nodeCount, nodes);
  graph->getProperty<tlp::SizeProperty>("viewSize")->setAllNodeValue(tlp::Size(1, 1, 1));
  return graph;
}

} // namespace

tlp::Graph* denseRandom(unsigned int nodeCount, unsigned int edgeCount, double side, double reach,
                        unsigned int seed) {
  std::mt19937 rng(seed);
  std::vector<tlp::node> nodes;
  tlp::Graph* graph = unitNodes(nodeCount, nodes);
  auto* layout = graph->getProperty<tlp::LayoutProperty>("viewLayout");
  std::uniform_real_distribution<double> coordinate(0, side);
  for (tlp::node n : nodes) {
    const float x = static_cast<float>(coordinate(rng));
    layout->setNodeValue(n, tlp::Coord(x, static_cast<float>(coordinate(rng)), 0));
  }
  // Without nodes the upper bound nodeCount - 1 would wrap around, and a single node has no
  // partner.
  if (nodeCount < 2)
    return graph;
  std::uniform_int_distribution<unsigned int> pick(0, nodeCount - 1);
  std::set<std::pair<unsigned int, unsigned int>> joined;
  // Rejected pairs use up attempts too, so the loop ends even when too few pairs exist: 5 nodes
  // have 10 pairs, and asking for 20 edges stops after 2000 attempts with at most 10.
  for (unsigned int attempt = 0; joined.size() < edgeCount && attempt < 100 * edgeCount;
       ++attempt) {
    unsigned int a = pick(rng), b = pick(rng);
    if (a == b ||
        (reach > 0 && layout->getNodeValue(nodes[a]).dist(layout->getNodeValue(nodes[b])) > reach))
      continue;
    if (joined.insert(std::minmax(a, b)).second)
      graph->addEdge(nodes[a], nodes[b]);
  }
  return graph;
}

tlp::Graph* angleTree(unsigned int nodeCount, double childDistance, unsigned int seed) {
  std::mt19937 rng(seed);
  std::vector<tlp::node> nodes;
  tlp::Graph* graph = unitNodes(nodeCount, nodes);
  auto* layout = graph->getProperty<tlp::LayoutProperty>("viewLayout");
  std::uniform_real_distribution<double> turn(0, 2 * M_PI);
  // Positions are summed in double and rounded only for the layout, so that rounding errors do not
  // build up along a branch.
  std::vector<std::pair<double, double>> at(nodeCount, {0.0, 0.0});
  if (nodeCount > 0)
    layout->setNodeValue(nodes[0], tlp::Coord(0, 0, 0));
  for (unsigned int k = 1; k < nodeCount; ++k) {
    const unsigned int parent = std::uniform_int_distribution<unsigned int>(0, k - 1)(rng);
    const double angle = turn(rng);
    at[k] = {at[parent].first + childDistance * std::cos(angle),
             at[parent].second + childDistance * std::sin(angle)};
    layout->setNodeValue(
        nodes[k], tlp::Coord(static_cast<float>(at[k].first), static_cast<float>(at[k].second), 0));
    graph->addEdge(nodes[parent], nodes[k]);
  }
  return graph;
}

tlp::Graph* randomPlanar(unsigned int nodeCount, unsigned int seed) {
  std::mt19937 rng(seed);
  tlp::Graph* graph = planarOnGrid(nodeCount, {10, 10, 1}, rng);
  graph->getProperty<tlp::SizeProperty>("viewSize")->setAllNodeValue(tlp::Size(1, 1, 1));
  return graph;
}

tlp::Graph* thinFacesMixedSizes(unsigned int nodeCount, unsigned int seed) {
  std::mt19937 rng(seed);
  // The clearance is measured from centres and the sizes are drawn afterwards, so a huge box can
  // cover its surroundings: side 15 reaches 7.5 up and down, past rows about 5 apart.
  tlp::Graph* graph = planarOnGrid(nodeCount, {40, 5, 0.2}, rng);
  setSides(graph, rng, 0.2, 0.01f, 0.3f, 4.0f, 15.0f);
  return graph;
}

void addRandomBends(tlp::Graph* graph, double edgeShare, unsigned int seed) {
  const std::vector<tlp::edge>& edges = graph->edges();
  if (edges.empty())
    return;
  auto* layout = graph->getProperty<tlp::LayoutProperty>("viewLayout");
  std::mt19937 rng(seed);
  // The lower bound keeps the cell side positive when the median length is zero.
  Buckets buckets(std::max(1.0, medianEdgeLength(graph)));

  // Every piece by its ends; node centres are items with negative numbers -1 - i.
  struct Piece {
    Point a, b;
    // Pieces are not erased, because buckets and piecesOf refer to them by index; a replaced one
    // is marked dead and skipped.
    bool alive;
  };
  std::vector<Piece> pieces;
  // Per edge its polyline (source, bends, target) and the pieces between consecutive points.
  std::vector<std::vector<tlp::Coord>> polylines(edges.size());
  std::vector<std::vector<int>> piecesOf(edges.size());
  // Entry i of piecesOf[k] must be the piece between points i and i + 1 of polylines[k], so `at`
  // has to match the polyline; otherwise a later bend would retire the wrong piece.
  auto addPiece = [&](std::size_t k, std::size_t at, const tlp::Coord& a, const tlp::Coord& b) {
    pieces.push_back({pointOf(a), pointOf(b), true});
    const int item = static_cast<int>(pieces.size() - 1);
    buckets.insert(pieces.back().a, pieces.back().b, item);
    piecesOf[k].insert(piecesOf[k].begin() + static_cast<std::ptrdiff_t>(at), item);
  };
  for (std::size_t k = 0; k < edges.size(); ++k) {
    const auto& ends = graph->ends(edges[k]);
    polylines[k].push_back(layout->getNodeValue(ends.first));
    for (const tlp::Coord& bend : layout->getEdgeValue(edges[k]))
      polylines[k].push_back(bend);
    polylines[k].push_back(layout->getNodeValue(ends.second));
    for (std::size_t i = 0; i + 1 < polylines[k].size(); ++i)
      addPiece(k, i, polylines[k][i], polylines[k][i + 1]);
  }
  std::vector<Point> centres;
  for (tlp::node n : graph->nodes()) {
    centres.push_back(pointOf(layout->getNodeValue(n)));
    // The size after the push is i + 1, which gives centre i the item -1 - i: centre 0 becomes -1
    // and cannot clash with piece 0.
    buckets.insert(centres.back(), centres.back(), -static_cast<int>(centres.size()));
  }

  // Whether the bend m may replace the piece `replaced` from p to q.
  auto bendKeepsStructure = [&](const Point& p, const Point& m, const Point& q, int replaced) {
    const Point low{std::min({p.x, m.x, q.x}), std::min({p.y, m.y, q.y})};
    const Point high{std::max({p.x, m.x, q.x}), std::max({p.y, m.y, q.y})};
    for (int item : buckets.near(low, high)) {
      if (item < 0) {
        const Point& c = centres[-1 - item];
        // p or q may be the centre of the edge's own end node, which as a corner of the closed
        // triangle would otherwise forbid the bend.
        const bool isEnd = (c.x == p.x && c.y == p.y) || (c.x == q.x && c.y == q.y);
        if (!isEnd && inTriangle(p, m, q, c))
          return false;
        continue;
      }
      const Piece& other = pieces[item];
      if (!other.alive || item == replaced)
        continue;
      // A piece that ends at the new piece's end u (at p or q) meets it elsewhere only when
      // both run the same way along one line.
      auto meetsApart = [&](const Point& u, const Point& v) {
        const bool atA = other.a.x == u.x && other.a.y == u.y;
        const bool atB = other.b.x == u.x && other.b.y == u.y;
        if (!atA && !atB)
          return segmentsMeet(u, v, other.a, other.b);
        const Point& far = atA ? other.b : other.a;
        // With u = (0, 0) and v = (4, 0), a far end at (9, 0) gives the product 36, an overlap;
        // one at (-9, 0) gives -36 and leaves the other way, which is allowed.
        return orientation(u, v, far) == 0 &&
               (v.x - u.x) * (far.x - u.x) + (v.y - u.y) * (far.y - u.y) > 0;
      };
      if (meetsApart(p, m) || meetsApart(q, m))
        return false;
    }
    return true;
  };

  std::bernoulli_distribution chosen(edgeShare);
  std::uniform_int_distribution<int> bendCount(1, 3);
  std::uniform_real_distribution<double> along(0.2, 0.8), aside(-0.3, 0.3);
  for (std::size_t k = 0; k < edges.size(); ++k) {
    if (!chosen(rng))
      continue;
    // This counts attempts: a rejected bend is not tried again, so a chosen edge can end up with
    // fewer bends or none.
    for (int b = bendCount(rng); b > 0; --b) {
      std::vector<tlp::Coord>& line = polylines[k];
      const std::size_t i = std::uniform_int_distribution<std::size_t>(0, line.size() - 2)(rng);
      // Copies, since the insertion into `line` below may move its points.
      const tlp::Coord p = line[i], q = line[i + 1];
      const double t = along(rng), s = aside(rng);
      const tlp::Coord d = q - p;
      // t goes along the piece and s sideways, both as shares of its length: from (0, 0) to (10,
      // 0), t = 0.5 and s = 0.2 give (5, 2).
      const tlp::Coord m(static_cast<float>(p[0] + t * d[0] - s * d[1]),
                         static_cast<float>(p[1] + t * d[1] + s * d[0]), 0);
      const int replaced = piecesOf[k][i];
      if (!bendKeepsStructure(pointOf(p), pointOf(m), pointOf(q), replaced))
        continue;
      // The old piece leaves slot i, its halves take slots i and i + 1, and m enters the polyline
      // between their ends. All of these steps are needed for pieces and points to match again.
      pieces[replaced].alive = false;
      piecesOf[k].erase(piecesOf[k].begin() + static_cast<std::ptrdiff_t>(i));
      addPiece(k, i, p, m);
      addPiece(k, i + 1, m, q);
      line.insert(line.begin() + static_cast<std::ptrdiff_t>(i) + 1, m);
    }
    layout->setEdgeValue(edges[k],
                         std::vector<tlp::Coord>(polylines[k].begin() + 1, polylines[k].end() - 1));
  }
}

void translate(tlp::Graph* graph, double dx, double dy) {
  auto* layout = graph->getProperty<tlp::LayoutProperty>("viewLayout");
  // Added in double and rounded once. Near 1000000 neighbouring floats are 0.0625 apart, so such a
  // shift loses finer detail.
  auto moved = [&](const tlp::Coord& c) {
    return tlp::Coord(static_cast<float>(c[0] + dx), static_cast<float>(c[1] + dy), c[2]);
  };
  for (tlp::node n : graph->nodes())
    layout->setNodeValue(n, moved(layout->getNodeValue(n)));
  for (tlp::edge e : graph->edges()) {
    std::vector<tlp::Coord> bends = layout->getEdgeValue(e);
    if (bends.empty())
      continue;
    for (tlp::Coord& bend : bends)
      bend = moved(bend);
    layout->setEdgeValue(e, bends);
  }
}

double medianEdgeLength(tlp::Graph* graph) {
  const auto* layout = graph->getProperty<tlp::LayoutProperty>("viewLayout");
  std::vector<double> lengths;
  for (tlp::edge e : graph->edges()) {
    const auto& ends = graph->ends(e);
    const tlp::Coord a = layout->getNodeValue(ends.first), b = layout->getNodeValue(ends.second);
    lengths.push_back(std::hypot(double(a[0]) - b[0], double(a[1]) - b[1]));
  }
  if (lengths.empty())
    return 0;
  // Puts only the middle element in place, without a full sort. An even count yields the upper of
  // the two middle values: 1, 2, 3, 4 gives 3.
  std::nth_element(lengths.begin(), lengths.begin() + lengths.size() / 2, lengths.end());
  return lengths[lengths.size() / 2];
}

} // namespace talvex_drawings
