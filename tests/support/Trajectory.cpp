#include "Trajectory.h"

#include "BoxGrid.h"

#include <algorithm>
#include <chrono>
#include <cmath>
#include <set>
#include <sstream>
#include <utility>

namespace talvex_test {

namespace {

using Point2 = TrajectoryOracle::Point2;
using PointKey = TrajectoryOracle::PointKey;

Point2 operator-(const Point2& a, const Point2& b) {
  return {a.x - b.x, a.y - b.y};
}
Point2 operator+(const Point2& a, const Point2& b) {
  return {a.x + b.x, a.y + b.y};
}
Point2 operator*(long double t, const Point2& a) {
  return {t * a.x, t * a.y};
}
long double cross(const Point2& a, const Point2& b) {
  return a.x * b.y - a.y * b.x;
}
long double dot(const Point2& a, const Point2& b) {
  return a.x * b.x + a.y * b.y;
}
long double length(const Point2& a) {
  return std::sqrt(dot(a, a));
}

// A point moving in a straight line during the step: at time t in [0, 1] it is at from + t d.
struct Motion {
  Point2 from, to;
  Point2 at(long double t) const { return from + t * (to - from); }
};

// The point's side of the moving piece a -> b, as the quadratic cross(b - a, p - a) in t, with
// the tolerance below which a value counts as zero.
class SideOfPiece {
public:
  SideOfPiece(const Motion& point, const Motion& a, const Motion& b) : point(point), a(a), b(b) {
    const Point2 u0 = b.from - a.from, du = (b.to - a.to) - u0;
    const Point2 w0 = point.from - a.from, dw = (point.to - a.to) - w0;
    c0 = cross(u0, w0);
    c1 = cross(u0, dw) + cross(du, w0);
    c2 = cross(du, dw);
    // No value of the quadratic on [0, 1] exceeds this bound.
    tolerance = 1e-12L * (length(u0) + length(du)) * (length(w0) + length(dw));
  }

  int sideAt(long double t) const {
    const long double v = (c2 * t + c1) * t + c0;
    return (v > tolerance) - (v < -tolerance);
  }

  // False when the point stays strictly on one side during the whole step: the quadratic has
  // the same sign at both ends and at its extremum, so it has no root in [0, 1].
  bool mayChangeSide() const {
    const int start = sideAt(0);
    if (start == 0 || sideAt(1) != start)
      return true;
    if (c2 == 0)
      return false;
    const long double extremum = -c1 / (2 * c2);
    return extremum > 0 && extremum < 1 && sideAt(extremum) != start;
  }

  // The roots of the quadratic strictly between 0 and 1, ascending; a double root (the point
  // touches the line and turns back) is no change of side and may be missed.
  std::vector<long double> rootsInside() const {
    std::vector<long double> roots;
    if (std::fabs(c2) <= tolerance) {
      if (std::fabs(c1) > tolerance)
        roots.push_back(-c0 / c1);
    } else {
      const long double discriminant = c1 * c1 - 4 * c2 * c0;
      if (discriminant >= 0) {
        const long double q = -0.5L * (c1 + std::copysign(std::sqrt(discriminant), c1));
        roots.push_back(q / c2);
        if (q != 0)
          roots.push_back(c0 / q);
      }
    }
    roots.erase(
        std::remove_if(roots.begin(), roots.end(), [](long double t) { return !(t > 0 && t < 1); }),
        roots.end());
    std::sort(roots.begin(), roots.end());
    return roots;
  }

  // Whether at time t the point lies within the piece's extent along its line, ends included.
  bool withinPieceAt(long double t) const {
    const Point2 u = b.at(t) - a.at(t), w = point.at(t) - a.at(t);
    const long double along = dot(u, w), squared = dot(u, u);
    const long double slack = 1e-12L * (squared + length(u) * length(w));
    if (squared == 0)
      return length(w) == 0;
    return along >= -slack && along <= squared + slack;
  }

  // Where along the piece (0 at a, 1 at b) the point is at time t.
  long double alongAt(long double t) const {
    const Point2 u = b.at(t) - a.at(t), w = point.at(t) - a.at(t);
    const long double squared = dot(u, u);
    return squared > 0 ? dot(u, w) / squared : 0;
  }

  // How much of the motion across the piece's line at time t is the point's own: 1 when the
  // point crosses a still piece, 0 when the piece sweeps over a still point.
  long double pointShareAt(long double t) const {
    const Point2 u = b.at(t) - a.at(t);
    const Point2 normal{-u.y, u.x};
    const long double s = std::clamp(alongAt(t), 0.0L, 1.0L);
    const Point2 pieceMotion = (1 - s) * (a.to - a.from) + s * (b.to - b.from);
    const long double own = std::fabs(dot(point.to - point.from, normal));
    const long double swept = std::fabs(dot(pieceMotion, normal));
    return own + swept > 0 ? own / (own + swept) : 1;
  }

private:
  Motion point, a, b;
  long double c0, c1, c2, tolerance;
};

// The passages of a point through a piece in one step: the moments at which the point, on the
// piece, goes over to the other side. `side` is the side it starts from (0 when it starts on the
// piece and came from nowhere) and becomes the side it ends on, or came from when it ends on the
// piece.
std::vector<long double> passages(const SideOfPiece& piece, int& side) {
  std::vector<long double> times{0};
  for (long double root : piece.rootsInside())
    times.push_back(root);
  times.push_back(1);
  std::vector<long double> found;
  for (std::size_t i = 0; i + 1 < times.size(); ++i) {
    const int between = piece.sideAt((times[i] + times[i + 1]) / 2);
    if (between == 0)
      continue;
    if (side != 0 && between != side && piece.withinPieceAt(times[i]))
      found.push_back(times[i]);
    side = between;
  }
  return found;
}

Point2 pointOf(const tlp::Coord& c) {
  return {c[0], c[1]};
}

talvex_checker::Box boxOf(std::initializer_list<Point2> points) {
  talvex_checker::Box box{double(points.begin()->x), double(points.begin()->y),
                          double(points.begin()->x), double(points.begin()->y)};
  for (const Point2& p : points) {
    box.xMin = std::min(box.xMin, double(p.x));
    box.yMin = std::min(box.yMin, double(p.y));
    box.xMax = std::max(box.xMax, double(p.x));
    box.yMax = std::max(box.yMax, double(p.y));
  }
  return box;
}

} // namespace

std::string SweepEvent::describe() const {
  std::ostringstream text;
  text << "iteration " << step << " (snapshot " << snapshot << "): ";
  if (node.isValid())
    text << "node " << node.id;
  else
    text << "bend " << bend << " of edge " << bendOf.id;
  text << " passed through edge " << edge.id << " at t = " << time << ", " << along
       << " along the piece, " << (pointShare >= 0.5 ? "moving across it" : "swept by it") << " ("
       << pointShare << " of the motion its own)";
  return text.str();
}

TrajectoryOracle::TrajectoryOracle(tlp::Graph* graph, const tlp::LayoutProperty* start,
                                   const TrajectoryOptions& options)
    : graph(graph), options(options), live(options.bendsLive) {
  for (tlp::edge e : graph->edges()) {
    obstacle.push_back(!(options.crossable && options.crossable->getEdgeValue(e)));
    bent.push_back((options.bendable && options.bendable->getEdgeValue(e)) ||
                   !start->getEdgeValue(e).empty());
    const auto& ends = graph->ends(e);
    sourceIndex.push_back(static_cast<int>(graph->nodePos(ends.first)));
    targetIndex.push_back(static_cast<int>(graph->nodePos(ends.second)));
  }
  last = take(start);
}

TrajectoryOracle::Snapshot TrajectoryOracle::take(const tlp::LayoutProperty* layout) const {
  Snapshot taken;
  for (tlp::node n : graph->nodes())
    taken.nodes.push_back(pointOf(layout->getNodeValue(n)));
  for (tlp::edge e : graph->edges()) {
    taken.bends.emplace_back();
    for (const tlp::Coord& bend : layout->getEdgeValue(e))
      taken.bends.back().push_back(pointOf(bend));
  }
  return taken;
}

std::size_t TrajectoryOracle::advance(const tlp::LayoutProperty* layout, int step,
                                      bool afterWriteBack) {
  Snapshot now = take(layout);
  ++snapshot;
  // Refreshes come after iterations 10, 20, ...: bends that change elsewhere are current.
  if (!afterWriteBack && (step % 10 != 0 || step == 0))
    live |= now.bends != last.bends;

  // The moving points: every node, and the bends of bent edges once bends are current.
  std::vector<Motion> points;
  std::vector<PointKey> pointKeys;
  for (std::size_t i = 0; i < now.nodes.size(); ++i) {
    points.push_back({last.nodes[i], now.nodes[i]});
    pointKeys.push_back({-1, static_cast<int>(i)});
  }
  // The moving pieces of the obstacles: edge, piece number and its two ends.
  struct Piece {
    int edge, index;
    Motion a, b;
    PointKey keyA, keyB;
  };
  std::vector<Piece> pieces;
  for (std::size_t k = 0; k < now.bends.size(); ++k) {
    const int edge = static_cast<int>(k);
    if (bent[k] && !live)
      continue;
    const std::vector<Point2>& before = last.bends[k];
    const std::vector<Point2>& after = now.bends[k];
    if (before.size() != after.size()) {
      recuts += obstacle[k];
      continue;
    }
    if (bent[k] && obstacle[k])
      for (std::size_t b = 0; b < after.size(); ++b) {
        points.push_back({before[b], after[b]});
        pointKeys.push_back({edge, static_cast<int>(b)});
      }
    if (!obstacle[k])
      continue;
    auto polylinePoint = [&](std::size_t j) -> std::pair<Motion, PointKey> {
      if (j == 0)
        return {points[sourceIndex[k]], {-1, sourceIndex[k]}};
      if (j == after.size() + 1)
        return {points[targetIndex[k]], {-1, targetIndex[k]}};
      return {Motion{before[j - 1], after[j - 1]}, {edge, static_cast<int>(j - 1)}};
    };
    for (std::size_t j = 0; j <= after.size(); ++j) {
      const auto a = polylinePoint(j), b = polylinePoint(j + 1);
      pieces.push_back({edge, static_cast<int>(j), a.first, b.first, a.second, b.second});
    }
  }

  std::vector<talvex_checker::Box> pieceBoxes;
  for (const Piece& piece : pieces)
    pieceBoxes.push_back(boxOf({piece.a.from, piece.a.to, piece.b.from, piece.b.to}));
  const talvex_checker::BoxGrid grid(pieceBoxes);

  std::map<std::tuple<int, int, int, int>, int> stillInContact;
  std::set<std::tuple<int, int, int>> passed; // point and edge, once per step
  const std::size_t before = count;
  auto checkPair = [&](std::size_t i, const Piece& piece) {
    const PointKey& key = pointKeys[i];
    if (key == piece.keyA || key == piece.keyB)
      return;
    const SideOfPiece sideOf(points[i], piece.a, piece.b);
    if (!sideOf.mayChangeSide())
      return;
    const auto contactKey = std::make_tuple(key.edge, key.index, piece.edge, piece.index);
    int side = sideOf.sideAt(0);
    if (side == 0) {
      auto remembered = contacts.find(contactKey);
      if (remembered != contacts.end())
        side = remembered->second;
    }
    const std::vector<long double> times = passages(sideOf, side);
    if (sideOf.sideAt(1) == 0 && sideOf.withinPieceAt(1))
      stillInContact[contactKey] = side;
    if (times.empty() || !passed.emplace(key.edge, key.index, piece.edge).second)
      return;
    ++count;
    const double share = static_cast<double>(sideOf.pointShareAt(times.front()));
    ++(share >= 0.5 ? byPointMotion : byEdgeMotion);
    if (kept.size() >= options.keptEvents)
      return;
    SweepEvent event;
    event.snapshot = snapshot;
    event.step = step;
    if (key.edge < 0)
      event.node = graph->nodes()[key.index];
    else {
      event.bendOf = graph->edges()[key.edge];
      event.bend = key.index;
    }
    event.edge = graph->edges()[piece.edge];
    event.time = static_cast<double>(times.front());
    event.along = static_cast<double>(sideOf.alongAt(times.front()));
    event.pointShare = share;
    kept.push_back(event);
  };
  for (std::size_t i = 0; i < points.size(); ++i)
    grid.forEachMeeting(boxOf({points[i].from, points[i].to}),
                        [&](std::size_t j) { checkPair(i, pieces[j]); });
  contacts.swap(stillInContact);
  last = std::move(now);
  return count - before;
}

std::string TrajectoryOracle::summary() const {
  std::ostringstream text;
  if (count == 0) {
    text << "no passage in " << snapshot << " steps";
    return text.str();
  }
  text << count << " passages in " << snapshot << " steps (" << byPointMotion << " moving across, "
       << byEdgeMotion << " swept by the edge)";
  for (const SweepEvent& event : kept)
    text << "\n  " << event.describe();
  return text.str();
}

TrajectoryProgress::TrajectoryProgress(tlp::Graph* graph, const tlp::LayoutProperty* input,
                                       const tlp::LayoutProperty* result,
                                       const TrajectoryOptions& options)
    : oracle(graph, input, options), result(result) {}

void TrajectoryProgress::finish() {
  oracle.advance(result, lastStep, true);
}

void TrajectoryProgress::progress_handler(int step, int max_step) {
  lastStep = step;
  RecordingProgress::progress_handler(step, max_step);
  if (!watching)
    return;
  const auto start = std::chrono::steady_clock::now();
  oracle.advance(result, step);
  checkSeconds += std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
}

} // namespace talvex_test
