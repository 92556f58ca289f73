// The forces of one iteration: a pull towards the centre of gravity, attraction along every
// segment, repulsion between nearby nodes and between a node and the nearby segments it sees.
// Every scalar factor is computed in double precision and converted to single precision before
// it scales a vector; lengths are planar.
#include "Talvex.h"
#include "libExtGraph.h"
#include "libGeometry.h"

#include <algorithm>
#include <cmath>

namespace {

// Floor under every node-node and node-segment distance, so that touching or overlapping
// elements push with a large but finite force.
const double minForceDistance = 0.001;
// Half sides of the search squares, in units of delta (nodes) and gamma (segments).
const double nodeSearchFactor = 3.0;
const double edgeSearchFactor = 3.0;

tlp::Coord scaled(const tlp::Coord& v, double factor) {
  return v * static_cast<float>(factor);
}

// Half side of the square around a node in which other nodes repel it: 3 x delta beyond the
// node's own border at full size. Border distances are measured from the borders, so a square
// about the centre alone would miss overlapping neighbours of nodes wider than about 6 x delta.
double nodeSearchHalfSide(const TalvexData& data, tlp::node n) {
  const tlp::Size size = data.finalSize(n);
  return nodeSearchFactor * data.delta + std::max(size.getW(), size.getH()) / 2.0;
}

} // namespace

void Talvex::calculateForces(TalvexData& data, tlp::SizeProperty* sSize) {
  tlp::Graph* sGraph = data.sGraph;

  for (tlp::node n : sGraph->nodes())
    data.sNodes[n]->force += getGravityActraction(data, n);

  for (tlp::edge e : sGraph->edges()) {
    const tlp::Coord f = getAdjacentNodeActraction(data, e, sSize);
    const std::pair<tlp::node, tlp::node>& ends = sGraph->ends(e);
    data.sNodes[ends.first]->force += f;
    data.sNodes[ends.second]->force -= f;
  }

  // Scratch lists shared by all nodes of the pass.
  std::vector<tlp::node> nodesToCheck;
  for (tlp::node nodeA : sGraph->nodes()) {
    nodesToCheck.clear();
    data.getNearbySNodes(nodeA, nodeSearchHalfSide(data, nodeA), nodesToCheck, true);
    SNodeData* recordA = data.sNodes[nodeA];
    for (tlp::node nodeB : nodesToCheck) {
      SNodeData* recordB = data.sNodes[nodeB];
      // nodeA has the smaller id: only a segment from nodeA to nodeB spares the pair.
      if ((recordA->isONode && recordB->isONode) ||
          !ExtGraph::areNodesAdjacent(sGraph, nodeA, nodeB)) {
        const tlp::Coord f = getNodeRepulsion(data, nodeA, nodeB, sSize);
        recordA->force += f;
        recordB->force -= f;
      }
    }
  }

  std::vector<tlp::edge> edgesToCheck;
  std::vector<tlp::Coord> forces;
  forces.reserve(3);
  for (tlp::node n : sGraph->nodes()) {
    edgesToCheck.clear();
    data.getNearbySEdges(n, edgeSearchFactor * data.gamma, edgesToCheck, true);
    SNodeData* record = data.sNodes[n];
    for (tlp::edge e : edgesToCheck) {
      forces.clear();
      computeEdgeRepulsion(data, n, e, sSize, forces);
      if (forces.empty())
        continue;
      const std::pair<tlp::node, tlp::node>& ends = sGraph->ends(e);
      record->force += forces[0];
      data.sNodes[ends.first]->force -= forces[1];
      data.sNodes[ends.second]->force -= forces[2];
    }
  }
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
  const double distance =
      std::max(minForceDistance, Geom2D::getNodeNodeDist(nodeA, nodeB, data.sLayout, sSize));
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
  const tlp::Coord P =
      Geom2D::getPointOnLineProjection(theNode, theEdge, data.sGraph, data.sLayout);

  const double strength =
      std::sqrt(data.sNodes[theNode]->strength * data.sEdges[theEdge]->strength);
  const double threshold = strength * data.gamma + sizeDifference(data, theNode, sSize);
  const double distance =
      std::max(minForceDistance,
               Geom2D::getNodeEdgeDist(data.sGraph, theNode, theEdge, data.sLayout, sSize));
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
