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
// reactions per node on drawings whose edges are near the optimal length. A pass that produces
// more grows the storage, which later passes keep.
const std::size_t pullsPerSegment = 2;
const std::size_t expectedReactionsPerNode = 32;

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
  // reactions of the other nodes in their order, then the pulls of the segments in theirs.
  talvex_parallel::ForceScatter& scatter = data.forceScatter;
  scatter.prepare({{nodes.size(), expectedReactionsPerNode}, {edges.size(), pullsPerSegment}},
                  idLimit, threads);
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
      data.getNearbySEdges(n, segmentSearchHalfSide(data, n, own.growth, segmentStrength, extent),
                           edgesToCheck, true);
      const PushedNode pushed = pushedNode(data, n, own.growth);
      for (tlp::edge e : edgesToCheck) {
        const EdgePush push = computeEdgeRepulsion(data, pushed, e, powers.repulsion);
        if (!push.pushes)
          continue;
        const std::pair<tlp::node, tlp::node> ends = data.segmentEnds(e);
        force += push.onNode;
        reacted.add(ends.first, -push.onSource.x(), -push.onSource.y());
        reacted.add(ends.second, -push.onTarget.x(), -push.onTarget.y());
      }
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
            for (std::size_t i = begin; i < end; ++i)
              segmentPull(edges[i - nodeCount], g);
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
  const double margin = std::ldexp(std::max(extent, planarExtent(position)) + reach, -16);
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

Talvex::PushedNode Talvex::pushedNode(TalvexData& data, tlp::node theNode, double growth) {
  return PushedNode{theNode, data.position(theNode), data.workingSize(theNode),
                    data.nodeStrength(theNode), growth};
}

Talvex::EdgePush Talvex::computeEdgeRepulsion(TalvexData& data, tlp::node theNode,
                                              tlp::edge theEdge) {
  return computeEdgeRepulsion(data, pushedNode(data, theNode, sizeDifference(data, theNode)),
                              theEdge, FloatPower(data.repulsionPower));
}

Talvex::EdgePush Talvex::computeEdgeRepulsion(const TalvexData& data, const PushedNode& node,
                                              tlp::edge theEdge, const FloatPower& power) {
  EdgePush push;
  const std::pair<tlp::node, tlp::node> eEnds = data.segmentEnds(theEdge);
  if (node.node == eEnds.first || node.node == eEnds.second)
    return push;

  const tlp::Coord& A = data.position(eEnds.first);
  const tlp::Coord& B = data.position(eEnds.second);
  const tlp::Coord& N = node.position;
  // One line for the foot and for the test whether the foot lies on the segment.
  const Geom2D::Line line(A, B);
  const tlp::Coord P = line.project(N);

  const double strength = std::sqrt(node.strength * data.segmentStrength(theEdge));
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

double Talvex::sizeDifference(TalvexData& data, tlp::node theNode) {
  const tlp::Size& currentSize = data.workingSize(theNode);
  const tlp::Size& finalSize = data.fullSize(theNode);
  const double currentSide = std::min(currentSize.getW(), currentSize.getH());
  const double finalSide = std::max(finalSize.getW(), finalSize.getH());
  return std::max(0.0, finalSide - currentSide);
}
