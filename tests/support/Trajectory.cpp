#include "Trajectory.h"

#include "BoxGrid.h"

#include <algorithm>
#include <array>
#include <chrono>
#include <cmath>
#include <limits>
#include <map>
#include <memory>
#include <set>
#include <sstream>
#include <tuple>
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

// Whether p lies on the piece from a to b, up to a few units in the last place of
// single-precision coordinates of that magnitude: a bend made at the middle of a segment, rounded
// in the run's frame and again into the result.
bool liesOnPiece(const Point2& p, const Point2& a, const Point2& b) {
  const Point2 u = b - a, w = p - a;
  const long double span = length(u);
  const long double magnitude =
      std::max({std::fabs(a.x), std::fabs(a.y), std::fabs(b.x), std::fabs(b.y)}) + span;
  const long double slack = 8 * std::numeric_limits<float>::epsilon() * magnitude;
  if (span == 0)
    return length(w) <= slack;
  const long double along = dot(u, w) / span;
  return std::fabs(cross(u, w)) / span <= slack && along >= -slack && along <= span + slack;
}

// A moving point with its identity and, for a bend, its place in its chain at the time.
struct MovingPoint {
  Motion motion;
  PointKey key;
  int place;
};

// A moving piece of an edge: its edge's place in the edge order and its two ends.
struct Piece {
  int edge;
  Motion a, b;
  PointKey keyA, keyB;
};

using ContactKey = std::array<int, 7>;
using Contacts = std::map<ContactKey, int>;

ContactKey contactKey(const Piece& piece, const PointKey& point) {
  return {piece.edge,       piece.keyA.edge, piece.keyA.index, piece.keyB.edge,
          piece.keyB.index, point.edge,      point.index};
}

// The contacts of every point with the piece of `edge` from the end keyed a to the end keyed b.
std::pair<Contacts::iterator, Contacts::iterator>
contactsOfPiece(Contacts& contacts, int edge, const PointKey& a, const PointKey& b) {
  const int low = std::numeric_limits<int>::min(), high = std::numeric_limits<int>::max();
  return {contacts.lower_bound({edge, a.edge, a.index, b.edge, b.index, low, low}),
          contacts.upper_bound({edge, a.edge, a.index, b.edge, b.index, high, high})};
}

} // namespace

// How a chain went from the last snapshot to the next: whether its bends are known through the
// step, where each bend of the last snapshot was when the re-cut began (where it went from, or
// where the next snapshot shows it), and the identities of the bends the next snapshot shows.
struct TrajectoryOracle::ChainChange {
  bool followed = true;
  std::vector<Point2> movedTo;
  std::vector<int> ids;
  // The identities of the bends made, in the order of the events.
  std::vector<int> made;
};

// The checks of one step: the moves, then the re-cut replayed event by event.
class TrajectoryOracle::Step {
public:
  Step(TrajectoryOracle& oracle, const Snapshot& now, int step)
      : oracle(oracle), last(oracle.last), now(now), step(step) {}

  void checkMoves(const std::vector<ChainChange>& changes);
  void replayRecuts(const std::vector<ChainChange>& changes, const RecutEvents& recutEvents);

  // Point and piece pairs in contact when the step has ended.
  Contacts contactsAfter;

private:
  // A chain during the re-cut: identities and positions of its bends.
  struct Chain {
    bool replayed = false;
    std::vector<int> ids;
    std::vector<Point2> at;
  };

  PointKey endKey(int edge, bool source) const {
    return {-1, source ? oracle.sourceIndex[edge] : oracle.targetIndex[edge]};
  }
  // Point j of the chain of `edge` during the re-cut: 0 its source, then its bends, its target.
  std::pair<PointKey, Point2> chainPoint(int edge, std::size_t j) const;
  void removeBend(int edge, std::size_t index);
  void makeBend(int edge, std::size_t index, const Point2& at, int id);
  // The nodes and bends in the drawing at this moment of the re-cut that lie in `box`; they stand
  // still while the re-cut runs.
  template <typename Visit> void forEachPointIn(const talvex_checker::Box& box, Visit visit) const;

  // Follows the point through the piece; `memory` holds the contacts before, `after` receives
  // those at the end. Records a passage once per point and edge in the step.
  void checkPair(const MovingPoint& point, const Piece& piece, const Contacts& memory,
                 Contacts& after, SweepEvent::Cause cause, int removedBend);

  TrajectoryOracle& oracle;
  const Snapshot& last;
  const Snapshot& now;
  int step;
  std::set<std::tuple<int, int, int>> passed; // point and edge, once per step
  std::vector<Chain> chains;
  // The points present when the re-cut begins, by their boxes, and those made since.
  std::vector<MovingPoint> stillPoints;
  std::vector<talvex_checker::Box> stillBoxes;
  std::unique_ptr<const talvex_checker::BoxGrid> stillGrid;
  std::vector<MovingPoint> madePoints;
  std::set<std::pair<int, int>> gone;
};

void TrajectoryOracle::Step::checkPair(const MovingPoint& point, const Piece& piece,
                                       const Contacts& memory, Contacts& after,
                                       SweepEvent::Cause cause, int removedBend) {
  const PointKey& key = point.key;
  if (key == piece.keyA || key == piece.keyB)
    return;
  const SideOfPiece sideOf(point.motion, piece.a, piece.b);
  if (!sideOf.mayChangeSide())
    return;
  const ContactKey contact = contactKey(piece, key);
  int side = sideOf.sideAt(0);
  if (side == 0) {
    auto remembered = memory.find(contact);
    if (remembered != memory.end())
      side = remembered->second;
  }
  const std::vector<long double> times = passages(sideOf, side);
  if (sideOf.sideAt(1) == 0 && sideOf.withinPieceAt(1))
    after[contact] = side;
  if (times.empty() || !passed.emplace(key.edge, key.index, piece.edge).second)
    return;
  SweepEvent event;
  event.cause = cause;
  event.removedBend = removedBend;
  event.step = step;
  if (key.edge < 0)
    event.node = oracle.graph->nodes()[key.index];
  else {
    event.bendOf = oracle.graph->edges()[key.edge];
    event.bend = point.place;
  }
  event.edge = oracle.graph->edges()[piece.edge];
  event.time = static_cast<double>(times.front());
  event.along = static_cast<double>(sideOf.alongAt(times.front()));
  event.pointShare = static_cast<double>(sideOf.pointShareAt(times.front()));
  oracle.record(event);
}

void TrajectoryOracle::Step::checkMoves(const std::vector<ChainChange>& changes) {
  // The moving points: every node, and the bends of bent edges once bends are current.
  std::vector<MovingPoint> points;
  for (std::size_t i = 0; i < now.nodes.size(); ++i)
    points.push_back({{last.nodes[i], now.nodes[i]}, {-1, static_cast<int>(i)}, -1});
  std::vector<Piece> pieces;
  for (std::size_t k = 0; k < now.bends.size(); ++k) {
    const int edge = static_cast<int>(k);
    if ((oracle.bent[k] && !oracle.live) || !changes[k].followed)
      continue;
    const std::vector<Point2>& before = last.bends[k];
    const std::vector<Point2>& after = changes[k].movedTo;
    const std::vector<int>& ids = oracle.bendIds[k];
    if (oracle.bent[k] && oracle.obstacle[k])
      for (std::size_t b = 0; b < after.size(); ++b)
        points.push_back({{before[b], after[b]}, {edge, ids[b]}, static_cast<int>(b)});
    if (!oracle.obstacle[k])
      continue;
    auto polylinePoint = [&](std::size_t j) -> std::pair<Motion, PointKey> {
      if (j == 0)
        return {points[oracle.sourceIndex[k]].motion, endKey(edge, true)};
      if (j == after.size() + 1)
        return {points[oracle.targetIndex[k]].motion, endKey(edge, false)};
      return {Motion{before[j - 1], after[j - 1]}, {edge, ids[j - 1]}};
    };
    for (std::size_t j = 0; j <= after.size(); ++j) {
      const auto a = polylinePoint(j), b = polylinePoint(j + 1);
      pieces.push_back({edge, a.first, b.first, a.second, b.second});
    }
  }

  std::vector<talvex_checker::Box> pieceBoxes;
  for (const Piece& piece : pieces)
    pieceBoxes.push_back(boxOf({piece.a.from, piece.a.to, piece.b.from, piece.b.to}));
  const talvex_checker::BoxGrid grid(pieceBoxes);
  for (const MovingPoint& point : points)
    grid.forEachMeeting(boxOf({point.motion.from, point.motion.to}), [&](std::size_t j) {
      checkPair(point, pieces[j], oracle.contacts, contactsAfter, SweepEvent::Cause::motion, -1);
    });
}

std::pair<TrajectoryOracle::PointKey, Point2>
TrajectoryOracle::Step::chainPoint(int edge, std::size_t j) const {
  const Chain& chain = chains[edge];
  if (j == 0)
    return {endKey(edge, true), now.nodes[oracle.sourceIndex[edge]]};
  if (j == chain.ids.size() + 1)
    return {endKey(edge, false), now.nodes[oracle.targetIndex[edge]]};
  return {{edge, chain.ids[j - 1]}, chain.at[j - 1]};
}

template <typename Visit>
void TrajectoryOracle::Step::forEachPointIn(const talvex_checker::Box& box, Visit visit) const {
  auto present = [&](const MovingPoint& point) {
    return gone.count({point.key.edge, point.key.index}) == 0;
  };
  stillGrid->forEachMeeting(box, [&](std::size_t i) {
    if (present(stillPoints[i]))
      visit(stillPoints[i]);
  });
  for (const MovingPoint& point : madePoints)
    if (present(point) && box.meets(boxOf({point.motion.from})))
      visit(point);
}

void TrajectoryOracle::Step::removeBend(int edge, std::size_t index) {
  // The bend slides onto the straight piece between its neighbours: the chain sweeps the
  // triangle of the three, whichever point of the new piece the bend is taken to.
  const auto before = chainPoint(edge, index), bend = chainPoint(edge, index + 1),
             after = chainPoint(edge, index + 2);
  const Motion still[2] = {{before.second, before.second}, {after.second, after.second}};
  const Motion sliding{bend.second, 0.5L * (before.second + after.second)};
  const Piece halves[2] = {{edge, still[0], sliding, before.first, bend.first},
                           {edge, sliding, still[1], bend.first, after.first}};
  Contacts ending;
  const talvex_checker::Box box = boxOf({before.second, bend.second, after.second});
  forEachPointIn(box, [&](const MovingPoint& point) {
    for (const Piece& half : halves)
      checkPair(point, half, contactsAfter, ending, SweepEvent::Cause::bendRemoval,
                static_cast<int>(index));
  });
  // The halves are gone; what ends on them is in contact with the straight piece.
  for (const Piece& half : halves) {
    const auto range = contactsOfPiece(contactsAfter, edge, half.keyA, half.keyB);
    contactsAfter.erase(range.first, range.second);
  }
  const Piece straight{edge, still[0], still[1], before.first, after.first};
  for (const auto& entry : ending)
    contactsAfter[contactKey(straight, {entry.first[5], entry.first[6]})] = entry.second;

  Chain& chain = chains[edge];
  gone.insert({edge, chain.ids[index]});
  chain.ids.erase(chain.ids.begin() + static_cast<std::ptrdiff_t>(index));
  chain.at.erase(chain.at.begin() + static_cast<std::ptrdiff_t>(index));
}

void TrajectoryOracle::Step::makeBend(int edge, std::size_t index, const Point2& at, int id) {
  const auto before = chainPoint(edge, index), after = chainPoint(edge, index + 1);
  const PointKey key{edge, id};
  if (!liesOnPiece(at, before.second, after.second) &&
      passed.emplace(key.edge, key.index, edge).second) {
    SweepEvent event;
    event.cause = SweepEvent::Cause::bendMadeOffChain;
    event.step = step;
    event.bendOf = event.edge = oracle.graph->edges()[edge];
    event.bend = static_cast<int>(index);
    event.pointShare = 1;
    oracle.record(event);
  }
  // Whatever touched the piece touches one of its halves.
  const auto range = contactsOfPiece(contactsAfter, edge, before.first, after.first);
  const Contacts touching(range.first, range.second);
  contactsAfter.erase(range.first, range.second);
  const Motion still{at, at};
  for (const Piece& half :
       {Piece{edge, still, still, before.first, key}, Piece{edge, still, still, key, after.first}})
    for (const auto& entry : touching)
      contactsAfter[contactKey(half, {entry.first[5], entry.first[6]})] = entry.second;

  Chain& chain = chains[edge];
  chain.ids.insert(chain.ids.begin() + static_cast<std::ptrdiff_t>(index), id);
  chain.at.insert(chain.at.begin() + static_cast<std::ptrdiff_t>(index), at);
  madePoints.push_back({still, key, static_cast<int>(index)});
}

void TrajectoryOracle::Step::replayRecuts(const std::vector<ChainChange>& changes,
                                          const RecutEvents& recutEvents) {
  // The chains whose bends are points and whose pieces are obstacles, as the moves left them.
  chains.resize(now.bends.size());
  for (std::size_t i = 0; i < now.nodes.size(); ++i)
    stillPoints.push_back({{now.nodes[i], now.nodes[i]}, {-1, static_cast<int>(i)}, -1});
  for (std::size_t k = 0; k < now.bends.size(); ++k) {
    Chain& chain = chains[k];
    chain.replayed = oracle.bent[k] && oracle.obstacle[k] && changes[k].followed;
    if (!chain.replayed)
      continue;
    chain.ids = oracle.bendIds[k];
    chain.at = changes[k].movedTo;
    for (std::size_t b = 0; b < chain.ids.size(); ++b)
      stillPoints.push_back(
          {{chain.at[b], chain.at[b]}, {static_cast<int>(k), chain.ids[b]}, static_cast<int>(b)});
  }
  for (const MovingPoint& point : stillPoints)
    stillBoxes.push_back(boxOf({point.motion.from}));
  stillGrid.reset(new talvex_checker::BoxGrid(stillBoxes));

  // The new bends take the identities that followChains gave them, in the order of the events.
  std::vector<std::size_t> made(now.bends.size(), 0);
  for (const RecutEvent& event : recutEvents) {
    const tlp::edge e(event.edge);
    if (!oracle.graph->isElement(e))
      continue;
    const int edge = static_cast<int>(oracle.graph->edgePos(e));
    if (!chains[edge].replayed)
      continue;
    ++oracle.replayed;
    if (event.kind == RecutEvent::Kind::bendRemoved) {
      removeBend(edge, event.index);
      continue;
    }
    makeBend(edge, event.index, pointOf(event.position), changes[edge].made[made[edge]++]);
  }
}

std::vector<int> TrajectoryOracle::freshIds(std::size_t bends) {
  std::vector<int> ids;
  for (std::size_t b = 0; b < bends; ++b)
    ids.push_back(nextBendId++);
  return ids;
}

std::vector<TrajectoryOracle::ChainChange>
TrajectoryOracle::followChains(const Snapshot& now, const RecutEvents& recutEvents) {
  std::vector<std::vector<const RecutEvent*>> eventsOf(now.bends.size());
  for (const RecutEvent& event : recutEvents) {
    const tlp::edge e(event.edge);
    if (graph->isElement(e))
      eventsOf[graph->edgePos(e)].push_back(&event);
    else
      ++mismatches;
  }
  std::vector<ChainChange> changes(now.bends.size());
  for (std::size_t k = 0; k < now.bends.size(); ++k) {
    ChainChange& change = changes[k];
    const std::vector<Point2>& shown = now.bends[k];
    if (eventsOf[k].empty() && last.bends[k].size() == shown.size()) {
      change.ids = bendIds[k];
      change.movedTo = shown;
      continue;
    }
    // Replay the identities: where each bend that went was, and where each one made was made.
    std::vector<int> ids = bendIds[k];
    std::map<int, Point2> wentFrom, madeAt;
    bool fits = !eventsOf[k].empty();
    for (const RecutEvent* event : eventsOf[k]) {
      const std::size_t index = event->index;
      if (event->kind == RecutEvent::Kind::bendRemoved ? index >= ids.size() : index > ids.size()) {
        fits = false;
        break;
      }
      const auto place = ids.begin() + static_cast<std::ptrdiff_t>(index);
      if (event->kind == RecutEvent::Kind::bendRemoved) {
        wentFrom[*place] = pointOf(event->position);
        ids.erase(place);
      } else {
        madeAt[nextBendId] = pointOf(event->position);
        change.made.push_back(nextBendId);
        ids.insert(place, nextBendId++);
      }
    }
    fits = fits && ids.size() == shown.size();
    std::map<int, std::size_t> placeShown;
    for (std::size_t b = 0; fits && b < ids.size(); ++b) {
      placeShown[ids[b]] = b;
      const auto made = madeAt.find(ids[b]);
      fits = made == madeAt.end() || made->second == shown[b];
    }
    if (!fits) {
      change.followed = false;
      change.ids = freshIds(shown.size());
      if (!eventsOf[k].empty() || options.followsRecuts)
        ++mismatches;
      else
        recuts += obstacle[k];
      continue;
    }
    change.ids = ids;
    for (int id : bendIds[k]) {
      const auto went = wentFrom.find(id);
      change.movedTo.push_back(went != wentFrom.end() ? went->second : shown[placeShown[id]]);
    }
  }
  return changes;
}

void TrajectoryOracle::record(const SweepEvent& event) {
  ++count;
  ++(event.pointShare >= 0.5 ? byPointMotion : byEdgeMotion);
  if (kept.size() < options.keptEvents) {
    kept.push_back(event);
    kept.back().snapshot = snapshot;
  }
}

std::string SweepEvent::describe() const {
  std::ostringstream text;
  text << "iteration " << step << " (snapshot " << snapshot << "): ";
  if (node.isValid())
    text << "node " << node.id;
  else
    text << "bend " << bend << " of edge " << bendOf.id;
  if (cause == Cause::bendMadeOffChain) {
    text << " was made off its chain";
    return text.str();
  }
  text << " passed through edge " << edge.id;
  if (cause == Cause::bendRemoval)
    text << " when its bend " << removedBend << " went, at t = " << time << " of the sweep, "
         << along << " along the piece";
  else
    text << " at t = " << time << ", " << along << " along the piece, "
         << (pointShare >= 0.5 ? "moving across it" : "swept by it") << " (" << pointShare
         << " of the motion its own)";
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
  for (const std::vector<Point2>& bends : last.bends)
    bendIds.push_back(freshIds(bends.size()));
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
                                      bool afterWriteBack, const RecutEvents& recutEvents) {
  Snapshot now = take(layout);
  ++snapshot;
  // Refreshes come after iterations 10, 20, ...: bends that change elsewhere are current.
  if (!afterWriteBack && (step % 10 != 0 || step == 0))
    live |= now.bends != last.bends;
  const std::size_t before = count;
  const std::vector<ChainChange> changes = followChains(now, recutEvents);
  Step check(*this, now, step);
  check.checkMoves(changes);
  if (live && !recutEvents.empty())
    check.replayRecuts(changes, recutEvents);
  contacts.swap(check.contactsAfter);
  for (std::size_t k = 0; k < changes.size(); ++k)
    bendIds[k] = changes[k].ids;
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
                                       const TrajectoryOptions& options, tlp::DataSet* parameters)
    : oracle(graph, input, options), result(result), parameters(parameters) {}

RecutEvents TrajectoryProgress::takeRecuts() {
  RecutEvents recuts;
  if (parameters != nullptr &&
      parameters->getTypeName(recutsName) == parameters->getTypeName<RecutEvents>())
    parameters->getAndFree(recutsName, recuts);
  return recuts;
}

void TrajectoryProgress::finish() {
  oracle.advance(result, lastStep, true, takeRecuts());
}

void TrajectoryProgress::progress_handler(int step, int max_step) {
  lastStep = step;
  RecordingProgress::progress_handler(step, max_step);
  const RecutEvents recuts = takeRecuts();
  if (!watching)
    return;
  const auto start = std::chrono::steady_clock::now();
  oracle.advance(result, step, false, recuts);
  checkSeconds += std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
}

} // namespace talvex_test
