// The forces of one iteration: a pull towards the centre of gravity, attraction along every
// segment, repulsion between nearby nodes and between a node and the nearby segments it sees.
// Every scalar factor is computed in double precision and converted to single precision before
// it scales a vector; lengths and forces are planar.
#include "Talvex.h"
#include "TalvexParallel.h"
#include "TalvexPower.h"
#include "libExtGraph.h"
#include "libGeometry.h"

#include <algorithm>
#include <cmath>
#include <limits>
#include <vector>

namespace {

// Floor under every node-node and node-segment distance, so that touching or overlapping
// elements push with a large but finite force.
const double minForceDistance = 0.001;
// Half sides of the search squares, in units of delta (nodes) and gamma (segments).
const double nodeSearchFactor = 3.0;
const double edgeSearchFactor = 3.0;
// What the scatters reserve before the first pass: a segment pulls at both ends; a node repels
// the nodes of larger id in its search square and pushes the segments it sees, 25 to 30
// reactions per node on drawings whose edges are near the optimal length, which its block sums
// into about 5 per node. A pass that produces more grows the storage, which later passes keep.
const std::size_t pullsPerSegment = 2;
const std::size_t expectedReactionsPerNode = 6;

// Every force lies in the plane: the moves that follow them are bounded by planar limits only,
// so a depth component would grow from one iteration to the next without bound (a depth
// difference between two nodes is pulled on like a distance) and the nodes keep their depths.
tlp::Coord scaledBy(const tlp::Coord& v, float f) {
  return tlp::Coord(v.x() * f, v.y() * f, 0.0f);
}

tlp::Coord scaled(const tlp::Coord& v, double factor) {
  return scaledBy(v, static_cast<float>(factor));
}

// The exponents of a pass with their powers: the repulsions', the attraction's along rigid
// edges and along bendable ones, which pull harder as the run cools so that their chains
// straighten out.
struct PassPowers {
  explicit PassPowers(const TalvexData& data)
      : repulsion(data.repulsionPower), rigidPull(data.actractionPower),
        bendablePull(2.0 - data.actractionPower) {}
  FloatPower repulsion, rigidPull, bendablePull;
};

// Half side of the square around a node in which other nodes repel it: 3 x delta beyond the
// node's own border at full size. Border distances are measured from the borders, so a square
// about the centre alone would miss overlapping neighbours of nodes wider than about 6 x delta.
double nodeSearchHalfSide(const TalvexData& data, tlp::node n) {
  const tlp::Size& size = data.fullSize(n);
  return nodeSearchFactor * data.delta + std::max(size.getW(), size.getH()) / 2.0;
}

// The box a node occupies at its current growth: its final box scaled so that the larger side is
// the working side. Input nodes keep the shape of their input size, bend nodes are squares.
tlp::Size workingBox(const TalvexData& data, tlp::node n) {
  const tlp::Size& working = data.workingSize(n);
  const tlp::Size& final = data.fullSize(n);
  const float finalSide = std::max(final.getW(), final.getH());
  if (!(finalSide > 0))
    return working;
  const float scale = std::min(working.getW(), working.getH()) / finalSide;
  return tlp::Size(final.getW() * scale, final.getH() * scale, 1);
}

using NodeForceTerms = TalvexData::NodeForceTerms;

// Distance between the borders of the working boxes of two nodes, 0 when they overlap, given the
// vector between their centres. Measuring between discs of the larger side instead would let
// boxes placed diagonally overlap at their corners while their discs are still apart, and would
// see wide boxes stacked one above the other as overlapping while their boxes are well apart.
double boxDistance(float betweenX, float betweenY, const NodeForceTerms& a,
                   const NodeForceTerms& b) {
  const double gapX = std::max(0.0, std::fabs(double(betweenX)) - (double(a.boxW) + b.boxW) / 2);
  const double gapY = std::max(0.0, std::fabs(double(betweenY)) - (double(a.boxH) + b.boxH) / 2);
  return std::sqrt(gapX * gapX + gapY * gapY);
}

// The repulsion of node b on node a, for the pass's delta and repulsion power.
tlp::Coord repulsion(const NodeForceTerms& a, const NodeForceTerms& b, double delta,
                     const FloatPower& power) {
  const double strength = std::sqrt(a.strength * b.strength);
  const double ideal = strength * delta + a.growth + b.growth;
  const float awayX = a.x - b.x, awayY = a.y - b.y;
  const double distance = std::max(minForceDistance, boxDistance(awayX, awayY, a, b));
  const float factor = power(ideal / distance);
  return tlp::Coord(awayX * factor, awayY * factor, 0.0f);
}

// The attraction along segment e on its source, with the growths of its ends.
tlp::Coord attraction(const TalvexData& data, tlp::edge e, double sourceGrowth, double targetGrowth,
                      const PassPowers& powers) {
  const std::pair<tlp::node, tlp::node> ends = data.segmentEnds(e);
  const double ideal = data.segmentStrength(e) * data.delta + sourceGrowth + targetGrowth;
  const double distance =
      std::max(minForceDistance,
               Geom2D::getNodeNodeDist(data.position(ends.first), data.workingSize(ends.first),
                                       data.position(ends.second), data.workingSize(ends.second)));
  const FloatPower& power = data.segmentFlexible(e) ? powers.bendablePull : powers.rigidPull;
  const tlp::Coord towardsTarget = data.position(ends.second) - data.position(ends.first);
  return scaledBy(towardsTarget, power(distance / ideal));
}

// Whether the foot of the perpendicular from N on the line through A and B lies more than margin
// beyond A or B. In double precision, whose rounding is negligible against margin: the foot lies
// at a signed distance along / |AB| from A. False for segments too short to have a direction for
// certain (as the framework compares points, within 3.5e-4 in each coordinate) and for
// coordinates that are not finite numbers: those take the general test.
bool footSurelyBeyondAnEnd(const tlp::Coord& N, const tlp::Coord& A, const tlp::Coord& B,
                           double margin) {
  const double abX = double(B.x()) - A.x();
  const double abY = double(B.y()) - A.y();
  const double squaredLength = abX * abX + abY * abY;
  // A coordinate differs by more than 4e-4.
  const double surelyDirected = 2 * 4e-4 * 4e-4;
  if (!(squaredLength > surelyDirected))
    return false;
  const double along = (double(N.x()) - A.x()) * abX + (double(N.y()) - A.y()) * abY;
  // |AB| times the distance of the foot beyond the nearer end, when positive: at most one of the
  // two is positive, and taking the larger needs no branch (the foot lies before or after the
  // segment in no pattern in a tree).
  const double beyond = std::max(-along, along - squaredLength);
  return beyond > 0 && beyond * beyond > margin * margin * squaredLength;
}

// Whether segment e is sure not to push node: it is one of the node's own, or it ends short of
// the foot of the perpendicular. Most segments that a node's query finds are told apart so,
// without the foot's own computation.
inline bool surelyPushesNot(const TalvexData& data, const Talvex::PushedNode& node, tlp::edge e) {
  const std::pair<tlp::node, tlp::node> ends = data.segmentEnds(e);
  return node.node == ends.first || node.node == ends.second ||
         footSurelyBeyondAnEnd(node.position, data.position(ends.first), data.position(ends.second),
                               node.footMargin);
}

// The push of segment e on node, which is not one of its ends; none beyond the threshold or where
// the foot of the perpendicular lies off the segment.
Talvex::EdgePush pushNearFoot(const TalvexData& data, const Talvex::PushedNode& node, tlp::edge e,
                              const FloatPower& power) {
  Talvex::EdgePush push;
  const std::pair<tlp::node, tlp::node> eEnds = data.segmentEnds(e);
  const tlp::Coord& A = data.position(eEnds.first);
  const tlp::Coord& B = data.position(eEnds.second);
  const tlp::Coord& N = node.position;
  // One line for the foot and for the test whether the foot lies on the segment.
  const Geom2D::Line line(A, B);
  const tlp::Coord P = line.project(N);

  const double strength = std::sqrt(node.strength * data.segmentStrength(e));
  const double threshold = strength * data.gamma + node.growth;
  const double distance =
      std::max(minForceDistance, Geom2D::getFootBorderDist(N, node.workingSize, P, line));
  if (!(threshold > distance))
    return push;

  // Lever rule: the end nearer to the foot of the perpendicular takes the larger share of the
  // reaction. A segment whose ends coincide shares it equally.
  const double length = Geom2D::module(A - B);
  const double balance = length == 0 ? 0.5 : Geom2D::module(P - B) / length;

  push.pushes = true;
  // Planar: the depth of a scaled vector is 0 and stays 0 under the division.
  const float pushFactor = power(threshold - distance);
  const float divisor = static_cast<float>(distance);
  push.onNode = tlp::Coord((N.x() - P.x()) * pushFactor / divisor,
                           (N.y() - P.y()) * pushFactor / divisor, 0.0f);
  push.onSource = scaled(push.onNode, balance);
  push.onTarget = scaled(push.onNode, 1.0 - balance);
  return push;
}

// The segments pull in edge order, and the ends of consecutive segments may lie anywhere in the
// node arrays (the edges of generated trees come shuffled): what a pull reads of its ends is
// loaded this many segments ahead.
const std::size_t pullsAhead = 8;

void prefetchPullEnds(const TalvexData& data, const TalvexData::NodeForceTerms* terms,
                      tlp::edge e) {
  const std::pair<tlp::node, tlp::node> ends = data.segmentEnds(e);
  for (tlp::node end : {ends.first, ends.second}) {
    __builtin_prefetch(&data.position(end));
    __builtin_prefetch(&data.workingSize(end));
    __builtin_prefetch(&terms[end.id]);
  }
}

// A segment's push on the node whose query found it, kept until all the node's segments are done.
struct FoundPush {
  tlp::edge segment;
  Talvex::EdgePush push;
};

float planarExtent(const tlp::Coord& p) {
  return std::max(std::fabs(p.x()), std::fabs(p.y()));
}

} // namespace

void Talvex::calculateForces(TalvexData& data, tlp::SizeProperty* sSize) {
  const std::vector<tlp::node>& nodes = data.sGraph->nodes();
  const std::vector<tlp::edge>& edges = data.sGraph->edges();
  const unsigned int idLimit = ExtGraph::idLimit(nodes);
  const int threads = talvex_parallel::passThreads(data.threads, nodes.size());
  // The nodes produce first, then the segments: every node's force is its own share, then the
  // reactions of the other nodes in their order, then the pulls of the segments in theirs, those
  // of each block of producers summed first.
  talvex_parallel::ForceScatter& scatter = data.forceScatter;
  scatter.prepare({{nodes.size(), expectedReactionsPerNode}, {edges.size(), pullsPerSegment}},
                  idLimit, threads, talvex_parallel::ForceScatter::waveContributionsFor(threads));
  const PassPowers powers(data);
  NodeForceTerms* const terms = data.passScratch.takeArray<NodeForceTerms>(idLimit);
  const std::size_t nodeCount = nodes.size();
  const long nodeLoop = static_cast<long>(nodeCount);
  const long edgeLoop = static_cast<long>(edges.size());
  // What bounds the node-segment search below.
  float extent = 0.0f;
  double segmentStrength = 0.0;

  // One team for the whole pass: a team costs a wake-up of every thread and a barrier.
#pragma omp parallel num_threads(threads)
  {
    // The extent over every node rather than over the segments' ends: no smaller, and read in
    // node order, where the ends of segments in edge order lie scattered over the arrays. The
    // loop's maximum is complete after the next loop's barrier.
#pragma omp for schedule(static) nowait reduction(max : extent)
    for (long i = 0; i < nodeLoop; ++i) {
      const tlp::node n = nodes[i];
      data.takeWorkingSize(*sSize, n);
      terms[n.id] = forceTerms(data, n);
      scatter.setOwner(n.id, static_cast<std::size_t>(i));
      extent = std::max(extent, planarExtent(data.position(n)));
    }
#pragma omp for schedule(static) reduction(max : segmentStrength)
    for (long i = 0; i < edgeLoop; ++i)
      segmentStrength = std::max(segmentStrength, std::fabs(data.segmentStrength(edges[i])));

    std::vector<tlp::edge> edgesToCheck;
    std::vector<FoundPush> pushes;
    // Every node's own share, which only its own thread writes: gravity, the repulsion of the
    // nearby nodes of larger id and the push of the segments it sees. Their reactions on the
    // other nodes go to the scatter.
    auto nodeForce = [&](tlp::node n, talvex_parallel::ForceScatter::Gatherer& reacted) {
      tlp::Coord force = data.force(n) + getGravityActraction(data, n);

      const NodeForceTerms& own = terms[n.id];
      data.visitNearbySNodes(n, nodeSearchHalfSide(data, n), [&](tlp::node other) {
        // n has the smaller id: only a segment from n to the other node spares the pair.
        if ((data.isInputNode(n) && data.isInputNode(other)) ||
            !ExtGraph::areNodesAdjacent(data.sGraph, n, other)) {
          const tlp::Coord f = repulsion(own, terms[other.id], data.delta, powers.repulsion);
          force += f;
          reacted.add(other, -f.x(), -f.y());
        }
      });

      edgesToCheck.clear();
      const bool ascending = data.gatherVisibleSEdges(
          n, segmentSearchHalfSide(data, n, own.growth, segmentStrength, extent), edgesToCheck);
      const PushedNode pushed = pushedNode(data, n, own.growth, extent);
      auto takePush = [&](tlp::edge e, const EdgePush& push) {
        const std::pair<tlp::node, tlp::node> ends = data.segmentEnds(e);
        force += push.onNode;
        reacted.add(ends.first, -push.onSource.x(), -push.onSource.y());
        reacted.add(ends.second, -push.onTarget.x(), -push.onTarget.y());
      };
      // The pushes add up in ascending segment id. Segments found in another order are sorted
      // once they have pushed: few of them push, so sorting those costs little where sorting all
      // found would not.
      pushes.clear();
      for (tlp::edge e : edgesToCheck) {
        if (surelyPushesNot(data, pushed, e))
          continue;
        const EdgePush push = pushNearFoot(data, pushed, e, powers.repulsion);
        if (!push.pushes)
          continue;
        if (ascending)
          takePush(e, push);
        else
          pushes.push_back({e, push});
      }
      std::sort(pushes.begin(), pushes.end(),
                [](const FoundPush& a, const FoundPush& b) { return a.segment.id < b.segment.id; });
      for (const FoundPush& found : pushes)
        takePush(found.segment, found.push);
      data.force(n) = force;
    };
    // The attraction along a segment, to both ends.
    auto segmentPull = [&](tlp::edge e, talvex_parallel::ForceScatter::Gatherer& pulled) {
      const std::pair<tlp::node, tlp::node> ends = data.segmentEnds(e);
      const tlp::Coord f =
          attraction(data, e, terms[ends.first.id].growth, terms[ends.second.id].growth, powers);
      pulled.add(ends.first, f.x(), f.y());
      pulled.add(ends.second, -f.x(), -f.y());
    };
    scatter.run(
        [&](std::size_t begin, std::size_t end, talvex_parallel::ForceScatter::Gatherer& g) {
          if (begin < nodeCount)
            for (std::size_t i = begin; i < end; ++i)
              nodeForce(nodes[i], g);
          else
            for (std::size_t i = begin; i < end; ++i) {
              if (i + pullsAhead < end)
                prefetchPullEnds(data, terms, edges[i + pullsAhead - nodeCount]);
              segmentPull(edges[i - nodeCount], g);
            }
        },
        [&data](unsigned int id, float x, float y) {
          tlp::Coord& force = data.force(tlp::node(id));
          force[0] += x;
          force[1] += y;
        });
  }
}

// No farther than a push can reach, and never beyond 3 x gamma. A segment e pushes n only when its
// threshold sqrt(s(n) s(e)) gamma + growth(n) exceeds its distance, which is at least the border
// distance |N - P| - r (r half the larger working side of n, P the foot of the perpendicular from
// N, on the segment). With S the largest |s(e)| of the pass, every pushing segment has a point
// within
//   reach = sqrt(|s(n)| S) |gamma| + growth(n) + r
// of N (each step of the threshold rounds monotonically, so reach is no smaller); that point lies
// in the segment's rectangle and in the square of half side reach, so the tree returns the
// segment. The foot P, N - P and the square's corners are rounded in single precision, each by a
// few units in the last place of coordinates no larger than the extent E of the nodes (the
// segments' ends among them) and N plus the half side; the margin 2^-16 (E + reach) exceeds all of
// them many times over. A reach that is not a number (strengths that are not) leaves the
// 3 x gamma square.
double Talvex::segmentSearchHalfSide(TalvexData& data, tlp::node n, double growth,
                                     double segmentStrength, float extent) {
  const tlp::Coord& position = data.position(n);
  const double reach =
      std::sqrt(std::fabs(data.nodeStrength(n)) * segmentStrength) * std::fabs(data.gamma) +
      growth + Geom2D::halfLargerSide(data.workingSize(n));
  const double margin = (std::max(extent, planarExtent(position)) + reach) * 0x1p-16;
  return std::min(edgeSearchFactor * data.gamma, reach + margin);
}

tlp::Coord Talvex::getGravityActraction(TalvexData& data, tlp::node theNode) {
  const tlp::Coord towardsCentre = data.gravCentre - data.position(theNode);
  const double distance = Geom2D::module(towardsCentre);
  // A node on the centre has no direction to be pulled in.
  if (distance == 0)
    return tlp::Coord(0, 0, 0);
  return scaled(towardsCentre,
                data.nodeStrength(theNode) * data.delta * globalGravityFactor / distance);
}

tlp::Coord Talvex::getAdjacentNodeActraction(TalvexData& data, tlp::edge theEdge) {
  const std::pair<tlp::node, tlp::node> ends = data.segmentEnds(theEdge);
  return attraction(data, theEdge, sizeDifference(data, ends.first),
                    sizeDifference(data, ends.second), PassPowers(data));
}

tlp::Coord Talvex::getNodeRepulsion(TalvexData& data, tlp::node nodeA, tlp::node nodeB) {
  if (nodeA == nodeB)
    return tlp::Coord(0, 0, 0);
  return repulsion(forceTerms(data, nodeA), forceTerms(data, nodeB), data.delta,
                   FloatPower(data.repulsionPower));
}

TalvexData::NodeForceTerms Talvex::forceTerms(TalvexData& data, tlp::node n) {
  const tlp::Coord& position = data.position(n);
  const tlp::Size box = workingBox(data, n);
  return NodeForceTerms{position.x(), position.y(),         box.getW(),
                        box.getH(),   data.nodeStrength(n), sizeDifference(data, n)};
}

// The foot of the perpendicular and the test whether it lies on the segment are computed in single
// precision from coordinates no larger than the extent E in magnitude: the direction of the line
// is off by a few units of 2^-24, the foot's parameter and the foot itself by less than
// 2^-24 x 40 E, and the test's differences and sums by less than 2^-24 x 60 E in all, so that a
// foot more than 2^-24 x 160 E beyond an end fails the test. 2^-14 E exceeds that six times over,
// the smallest normal float the absolute rounding of subnormal values.
Talvex::PushedNode Talvex::pushedNode(TalvexData& data, tlp::node theNode, double growth,
                                      float extent) {
  const double footMargin = double(extent) * 0x1p-14 + std::numeric_limits<float>::min();
  return PushedNode{theNode,
                    data.position(theNode),
                    data.workingSize(theNode),
                    data.nodeStrength(theNode),
                    growth,
                    footMargin};
}

Talvex::EdgePush Talvex::computeEdgeRepulsion(TalvexData& data, tlp::node theNode,
                                              tlp::edge theEdge) {
  const std::pair<tlp::node, tlp::node> ends = data.segmentEnds(theEdge);
  const float extent =
      std::max({planarExtent(data.position(theNode)), planarExtent(data.position(ends.first)),
                planarExtent(data.position(ends.second))});
  return computeEdgeRepulsion(data,
                              pushedNode(data, theNode, sizeDifference(data, theNode), extent),
                              theEdge, FloatPower(data.repulsionPower));
}

Talvex::EdgePush Talvex::computeEdgeRepulsion(const TalvexData& data, const PushedNode& node,
                                              tlp::edge theEdge, const FloatPower& power) {
  if (surelyPushesNot(data, node, theEdge))
    return EdgePush();
  return pushNearFoot(data, node, theEdge, power);
}

double Talvex::sizeDifference(TalvexData& data, tlp::node theNode) {
  const tlp::Size& currentSize = data.workingSize(theNode);
  const tlp::Size& finalSize = data.fullSize(theNode);
  const double currentSide = std::min(currentSize.getW(), currentSize.getH());
  const double finalSide = std::max(finalSize.getW(), finalSize.getH());
  return std::max(0.0, finalSide - currentSide);
}
