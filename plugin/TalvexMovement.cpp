// Movement limits and node moves: every node gets eight sector limits from the nearby segments it
// sees, so that no move can carry it through one of them, and then moves along its force within
// the limit of the force's sector.
#include "Talvex.h"

#include "libGeometry.h"

#include <algorithm>
#include <cmath>
#include <limits>
#include <vector>

namespace {

// The search square around a node is this many times the largest move of the iteration.
const double searchFactor = 2.1;
// A node advances towards an obstacle by at most this fraction of its border distance to it.
const double distanceDivisor = 2.5;
// The sectors updated around the direction of an obstacle, as offsets from its sector.
const int rangeStart = -2;
const int rangeEnd = 2;
const double noLimit = std::numeric_limits<double>::max();
const double pi = 3.141592653589793;

// Sector numbers wrap around modulo eight through a mask on the unsigned value, which also maps
// the zero-vector sector value 2^32 - 2 to 6.
inline unsigned int sectorIndex(unsigned int sector) {
  return sector & 7u;
}

// Lowers a limit to a candidate; a candidate that is not a number leaves it as it is.
inline void lower(double& limit, double candidate) {
  if (candidate < limit)
    limit = candidate;
}

// The reach of a node towards an obstacle at border distance `distance`.
inline double reach(double distance) {
  return std::max(distance, 0.0) / distanceDivisor;
}

// A node that advances towards an obstacle in direction `towards` by at most `distance` in any
// direction of its sectors, and the obstacle's end nodes (one or two) that advance back towards the
// node by at most as much, stay apart. The ends' sectors are centred on the one opposite to the
// node's.
void limitFacing(double* radiusN, const tlp::Coord& towards, double distance, double* radiusA,
                 double* radiusB = nullptr) {
  const unsigned int sectorIdx = Geom2D::getSector(towards, numberOfSectors);
  double angle = Geom2D::calculateAngle(towards);
  for (int i = rangeStart; i <= rangeEnd; ++i) {
    const unsigned int j = sectorIndex(sectorIdx + i);
    lower(radiusN[j], Talvex::getMinSecant(angle, i, j) * distance);
  }
  angle = Geom2D::calculateAngle(-towards);
  for (int i = rangeStart; i <= rangeEnd; ++i) {
    const unsigned int j = sectorIndex(sectorIdx + 4 + i);
    const double candidate = Talvex::getMinSecant(angle, i, j) * distance;
    lower(radiusA[j], candidate);
    if (radiusB != nullptr)
      lower(radiusB[j], candidate);
  }
}

} // namespace

void Talvex::calculateMaxMovements(TalvexData& data, tlp::SizeProperty* sSize) {
  data.takeWorkingSizes(*sSize);
  const double searchDistance = data.maxMovement * searchFactor;
  // One list for all nodes: its capacity is kept from one node to the next.
  std::vector<tlp::edge> edgesToCheck;
  for (tlp::node theNode : data.sGraph->nodes()) {
    edgesToCheck.clear();
    data.getNearbySEdges(theNode, searchDistance, edgesToCheck, true);
    for (tlp::edge theEdge : edgesToCheck) {
      const std::pair<tlp::node, tlp::node> eEnds = data.segmentEnds(theEdge);
      if (eEnds.first == theNode || eEnds.second == theNode)
        continue;
      updateInstanceMaxMovements(data, theNode, theEdge);
    }
  }
}

void Talvex::updateInstanceMaxMovements(TalvexData& data, tlp::node theNode, tlp::edge theEdge) {
  const std::pair<tlp::node, tlp::node> ends = data.segmentEnds(theEdge);
  const tlp::node nodeA = ends.first;
  const tlp::node nodeB = ends.second;
  const tlp::Coord& N = data.position(theNode);
  const tlp::Coord& A = data.position(nodeA);
  const tlp::Coord& B = data.position(nodeB);
  const tlp::Coord P = Geom2D::getPointOnLineProjection(N, A, B);
  double* radiusN = data.limits(theNode);
  double* radiusA = data.limits(nodeA);
  double* radiusB = data.limits(nodeB);

  if (Geom2D::isPointInSegment(P, A, B)) {
    // The node faces the inside of the segment: the line limits the node, and the node limits
    // both ends alike in the opposite direction.
    const double distance = reach(Geom2D::getNodeEdgeDist(N, data.workingSize(theNode), A, B));
    limitFacing(radiusN, P - N, distance, radiusA, radiusB);
    return;
  }

  // The foot lies beyond an end: the node and each end node limit each other. The whole segment
  // then lies beyond the line through its end E nearer to the foot, perpendicular to E - N, but
  // the other end may still swing towards the node: it too keeps to the bound of E, so that this
  // line keeps separating node and segment.
  const tlp::Size& sizeN = data.workingSize(theNode);
  const double distanceAN = reach(Geom2D::getNodeNodeDist(N, sizeN, A, data.workingSize(nodeA)));
  const double distanceBN = reach(Geom2D::getNodeNodeDist(N, sizeN, B, data.workingSize(nodeB)));
  if (Geom2D::dotProduct(P - A, B - A) < 0) {
    limitFacing(radiusN, A - N, distanceAN, radiusA, radiusB);
    limitFacing(radiusN, B - N, distanceBN, radiusB);
  } else {
    limitFacing(radiusN, B - N, distanceBN, radiusA, radiusB);
    limitFacing(radiusN, A - N, distanceAN, radiusA);
  }
}

double Talvex::getMinSecant(double angleP, int i, int j) {
  if (i == 0)
    return 1;
  // The border of sector j nearest to the direction: where it starts when it lies
  // counter-clockwise of the direction, where it ends otherwise.
  const double border = i > 0 ? (2 * j) * pi * 0.125 : (2 * (j + 1)) * pi * 0.125;
  const double minSecant = 1 / std::cos(angleP - border);
  // A negative cosine: the whole sector turns away from the obstacle.
  if (minSecant < 1)
    return noLimit;
  return minSecant;
}

void Talvex::moveNodes(TalvexData& data) {
  for (tlp::node theNode : data.sGraph->nodes()) {
    tlp::Coord force = data.force(theNode);
    if (force == tlp::Coord(0, 0, 0))
      continue;
    const unsigned int forceSector = sectorIndex(Geom2D::getSector(force, numberOfSectors));
    const double maxDistance = data.limits(theNode)[forceSector];
    const double length = Geom2D::module(force);
    if (length > maxDistance)
      force *= static_cast<float>(maxDistance / length);
    if (Geom2D::module(force) > nullMovement)
      data.setPosition(theNode, data.position(theNode) + force);
  }
}
