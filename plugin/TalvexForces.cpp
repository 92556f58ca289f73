// The forces of one iteration: a pull towards the centre of gravity, attraction along every
// segment, repulsion between nearby nodes and between a node and the nearby segments it sees.
// Every scalar factor is computed in double precision and converted to single precision before
// it scales a vector; lengths and forces are planar.
#include "Talvex.h"
#include "TalvexParallel.h"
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

// Every force lies in the plane: the moves that follow them are bounded by planar limits only,
// so a depth component would grow from one iteration to the next without bound (a depth
// difference between two nodes is pulled on like a distance) and the nodes keep their depths.
tlp::Coord scaled(const tlp::Coord& v, double factor) {
  const float f = static_cast<float>(factor);
  return tlp::Coord(v.x() * f, v.y() * f, 0.0f);
}

// Half side of the square around a node in which other nodes repel it: 3 x delta beyond the
// node's own border at full size. Border distances are measured from the borders, so a square
// about the centre alone would miss overlapping neighbours of nodes wider than about 6 x delta.
double nodeSearchHalfSide(const TalvexData& data, tlp::node n) {
  const tlp::Size size = data.finalSize(n);
  return nodeSearchFactor * data.delta + std::max(size.getW(), size.getH()) / 2.0;
}

// The box a node occupies at its current growth: its final box scaled so that the larger side is
// the working side. Input nodes keep the shape of their input size, bend nodes are squares.
tlp::Size workingBox(const TalvexData& data, tlp::node n, const tlp::SizeProperty* sSize) {
  const tlp::Size& working = sSize->getNodeValue(n);
  const tlp::Size final = data.finalSize(n);
  const float finalSide = std::max(final.getW(), final.getH());
  if (!(finalSide > 0))
    return working;
  const float scale = std::min(working.getW(), working.getH()) / finalSide;
  return tlp::Size(final.getW() * scale, final.getH() * scale, 1);
}

// Distance between the borders of the working boxes of two nodes, 0 when they overlap. Measuring
// between discs of the larger side instead would let boxes placed diagonally overlap at their
// corners while their discs are still apart, and would see wide boxes stacked one above the other
// as overlapping while their boxes are well apart.
double boxDistance(const TalvexData& data, tlp::node a, tlp::node b,
                   const tlp::SizeProperty* sSize) {
  const tlp::Coord between = data.sLayout->getNodeValue(a) - data.sLayout->getNodeValue(b);
  const tlp::Size boxA = workingBox(data, a, sSize);
  const tlp::Size boxB = workingBox(data, b, sSize);
  const double gapX =
      std::max(0.0, std::fabs(double(between.getX())) - (double(boxA.getW()) + boxB.getW()) / 2);
  const double gapY =
      std::max(0.0, std::fabs(double(between.getY())) - (double(boxA.getH()) + boxB.getH()) / 2);
  return std::sqrt(gapX * gapX + gapY * gapY);
}

std::size_t blocksOf(std::size_t producers) {
  return (producers + talvex_parallel::ForceScatter::blockSize - 1) /
         talvex_parallel::ForceScatter::blockSize;
}

float planarExtent(const tlp::Coord& p) {
  return std::max(std::fabs(p.x()), std::fabs(p.y()));
}

// Half side of the square in which node n looks for the segments that push it: no farther than a
// push can reach, and never beyond 3 x gamma. A segment e pushes n only when its threshold
// sqrt(s(n) s(e)) gamma + growth(n) exceeds its distance, which is at least the border distance
// |N - P| - r (r half the larger working side of n, P the foot of the perpendicular from N, on
// the segment). With S the largest |s(e)| of the pass, every pushing segment has a point within
//   reach = sqrt(|s(n)| S) |gamma| + growth(n) + r
// of N (each step of the threshold rounds monotonically, so reach is no smaller); that point lies
// in the segment's rectangle and in the square of half side reach, so the tree returns the
// segment. The foot P, N - P and the square's corners are rounded in single precision, each by a
// few units in the last place of coordinates no larger than the extent E of the segments' ends
// and N plus the half side; the margin 2^-16 (E + reach) exceeds all of them many times over. A
// reach that is not a number (strengths that are not) leaves the 3 x gamma square.
double edgeSearchHalfSide(const TalvexData& data, tlp::node n, double growth, float halfSide,
                          double segmentStrength, float extent) {
  const tlp::Coord& position = data.sLayout->getNodeValue(n);
  const double reach =
      std::sqrt(std::fabs(data.sNodes[n]->strength) * segmentStrength) * std::fabs(data.gamma) +
      growth + halfSide;
  const double margin = std::ldexp(std::max(extent, planarExtent(position)) + reach, -16);
  return std::min(edgeSearchFactor * data.gamma, reach + margin);
}

} // namespace

void Talvex::calculateForces(TalvexData& data, tlp::SizeProperty* sSize) {
  using talvex_parallel::ForceScatter;
  const std::vector<tlp::node>& nodes = data.sGraph->nodes();
  const std::vector<tlp::edge>& edges = data.sGraph->edges();
  const long edgeBlocks = static_cast<long>(blocksOf(edges.size()));
  const long nodeBlocks = static_cast<long>(blocksOf(nodes.size()));
  unsigned int idLimit = 0;
  for (tlp::node n : nodes)
    idLimit = std::max(idLimit, n.id + 1);
  ForceScatter& scatter = data.forceScatter;
  scatter.prepare(edgeBlocks + nodeBlocks, idLimit);

  // Attraction along every segment, to both ends; and what bounds the node-segment search below.
  float extent = 0.0f;
  double segmentStrength = 0.0;
  const int edgeThreads = talvex_parallel::passThreads(data.threads, edges.size());
#pragma omp parallel for num_threads(edgeThreads) schedule(dynamic, 1)                             \
    reduction(max                                                                                  \
              : extent, segmentStrength)
  for (long block = 0; block < edgeBlocks; ++block)
    for (std::size_t i = block * ForceScatter::blockSize;
         i < std::min(edges.size(), (block + 1) * ForceScatter::blockSize); ++i) {
      const tlp::edge e = edges[i];
      const tlp::Coord f = getAdjacentNodeActraction(data, e, sSize);
      const std::pair<tlp::node, tlp::node>& ends = data.sGraph->ends(e);
      scatter.add(block, ends.first, f.x(), f.y());
      scatter.add(block, ends.second, -f.x(), -f.y());
      extent = std::max({extent, planarExtent(data.sLayout->getNodeValue(ends.first)),
                         planarExtent(data.sLayout->getNodeValue(ends.second))});
      segmentStrength = std::max(segmentStrength, std::fabs(data.sEdges[e]->strength));
    }

  // Every node's own share, which only its own thread writes: gravity, the repulsion of the
  // nearby nodes of larger id and the push of the segments it sees. Their reactions on the other
  // nodes go to the scatter.
  const int nodeThreads = talvex_parallel::passThreads(data.threads, nodes.size());
#pragma omp parallel num_threads(nodeThreads)
  {
    std::vector<tlp::node> nodesToCheck;
    std::vector<tlp::edge> edgesToCheck;
    std::vector<tlp::Coord> forces;
    forces.reserve(3);
#pragma omp for schedule(dynamic, 1)
    for (long nodeBlock = 0; nodeBlock < nodeBlocks; ++nodeBlock) {
      const std::size_t block = edgeBlocks + nodeBlock;
      for (std::size_t i = nodeBlock * ForceScatter::blockSize;
           i < std::min(nodes.size(), (nodeBlock + 1) * ForceScatter::blockSize); ++i) {
        const tlp::node n = nodes[i];
        SNodeData* record = data.sNodes[n];
        tlp::Coord force = record->force + getGravityActraction(data, n);

        nodesToCheck.clear();
        data.getNearbySNodes(n, nodeSearchHalfSide(data, n), nodesToCheck, true);
        for (tlp::node other : nodesToCheck) {
          // n has the smaller id: only a segment from n to the other node spares the pair.
          if ((record->isONode && data.sNodes[other]->isONode) ||
              !ExtGraph::areNodesAdjacent(data.sGraph, n, other)) {
            const tlp::Coord f = getNodeRepulsion(data, n, other, sSize);
            force += f;
            scatter.add(block, other, -f.x(), -f.y());
          }
        }

        edgesToCheck.clear();
        const double searchHalfSide = edgeSearchHalfSide(
            data, n, sizeDifference(data, n, sSize), Geom2D::halfLargerSide(sSize->getNodeValue(n)),
            segmentStrength, extent);
        data.getNearbySEdges(n, searchHalfSide, edgesToCheck, true);
        for (tlp::edge e : edgesToCheck) {
          forces.clear();
          computeEdgeRepulsion(data, n, e, sSize, forces);
          if (forces.empty())
            continue;
          const std::pair<tlp::node, tlp::node>& ends = data.sGraph->ends(e);
          force += forces[0];
          scatter.add(block, ends.first, -forces[1].x(), -forces[1].y());
          scatter.add(block, ends.second, -forces[2].x(), -forces[2].y());
        }
        record->force = force;
      }
    }
  }

  scatter.apply(nodeThreads, [&data](unsigned int id, float x, float y) {
    tlp::Coord& force = data.sNodes[tlp::node(id)]->force;
    force[0] += x;
    force[1] += y;
  });
}

tlp::Coord Talvex::getGravityActraction(TalvexData& data, tlp::node theNode) {
  const tlp::Coord towardsCentre = data.gravCentre - data.sLayout->getNodeValue(theNode);
  const double distance = Geom2D::module(towardsCentre);
  // A node on the centre has no direction to be pulled in.
  if (distance == 0)
    return tlp::Coord(0, 0, 0);
  return scaled(towardsCentre,
                data.sNodes[theNode]->strength * data.delta * globalGravityFactor / distance);
}

tlp::Coord Talvex::getAdjacentNodeActraction(TalvexData& data, tlp::edge theEdge,
                                             tlp::SizeProperty* sSize) {
  const std::pair<tlp::node, tlp::node>& ends = data.sGraph->ends(theEdge);
  const SEdgeData* record = data.sEdges[theEdge];
  const double ideal = record->strength * data.delta + sizeDifference(data, ends.first, sSize) +
                       sizeDifference(data, ends.second, sSize);
  const double distance = std::max(
      minForceDistance, Geom2D::getNodeNodeDist(ends.first, ends.second, data.sLayout, sSize));
  // Bendable edges pull harder as the run cools, so that their chains straighten out.
  const double power = record->flexible ? 2.0 - data.actractionPower : data.actractionPower;
  const tlp::Coord towardsTarget =
      data.sLayout->getNodeValue(ends.second) - data.sLayout->getNodeValue(ends.first);
  return scaled(towardsTarget, std::pow(distance / ideal, power));
}

tlp::Coord Talvex::getNodeRepulsion(TalvexData& data, tlp::node nodeA, tlp::node nodeB,
                                    tlp::SizeProperty* sSize) {
  if (nodeA == nodeB)
    return tlp::Coord(0, 0, 0);
  const double strength = std::sqrt(data.sNodes[nodeA]->strength * data.sNodes[nodeB]->strength);
  const double ideal = strength * data.delta + sizeDifference(data, nodeA, sSize) +
                       sizeDifference(data, nodeB, sSize);
  const double distance = std::max(minForceDistance, boxDistance(data, nodeA, nodeB, sSize));
  const tlp::Coord awayFromB =
      data.sLayout->getNodeValue(nodeA) - data.sLayout->getNodeValue(nodeB);
  return scaled(awayFromB, std::pow(ideal / distance, data.repulsionPower));
}

void Talvex::computeEdgeRepulsion(TalvexData& data, tlp::node theNode, tlp::edge theEdge,
                                  tlp::SizeProperty* sSize, std::vector<tlp::Coord>& forces) {
  const std::pair<tlp::node, tlp::node>& eEnds = data.sGraph->ends(theEdge);
  if (theNode == eEnds.first || theNode == eEnds.second)
    return;

  const tlp::Coord& A = data.sLayout->getNodeValue(eEnds.first);
  const tlp::Coord& B = data.sLayout->getNodeValue(eEnds.second);
  const tlp::Coord& N = data.sLayout->getNodeValue(theNode);
  const tlp::Coord P = Geom2D::getPointOnLineProjection(N, A, B);

  const double strength =
      std::sqrt(data.sNodes[theNode]->strength * data.sEdges[theEdge]->strength);
  const double threshold = strength * data.gamma + sizeDifference(data, theNode, sSize);
  const double distance = std::max(
      minForceDistance,
      Geom2D::getFootBorderDist(N, P, A, B, Geom2D::halfLargerSide(sSize->getNodeValue(theNode))));
  if (!(threshold > distance))
    return;

  // Lever rule: the end nearer to the foot of the perpendicular takes the larger share of the
  // reaction. A segment whose ends coincide shares it equally.
  const double length = Geom2D::module(A - B);
  const double balance = length == 0 ? 0.5 : Geom2D::module(P - B) / length;

  const tlp::Coord a0 = scaled(N - P, std::pow(threshold - distance, data.repulsionPower)) /
                        static_cast<float>(distance);
  forces.push_back(a0);
  forces.push_back(scaled(a0, balance));
  forces.push_back(scaled(a0, 1.0 - balance));
}

double Talvex::sizeDifference(TalvexData& data, tlp::node theNode, tlp::SizeProperty* sSize) {
  const tlp::Size& currentSize = sSize->getNodeValue(theNode);
  const tlp::Size finalSize = data.finalSize(theNode);
  const double currentRadius = std::min(currentSize.getW(), currentSize.getH());
  const double finalRadius = std::max(finalSize.getW(), finalSize.getH());
  return std::max(0.0, finalRadius - currentRadius);
}
