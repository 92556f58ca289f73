// Re-cutting of bendable edges at every refresh: a bend goes when its two neighbours on the chain
// have come close and neither another node nor another segment lies in the triangle that its
// removal would sweep; a segment that has grown long is split by a new bend at its middle.
#include "Talvex.h"

#include "ExactGeometry.h"
#include "libGeometry.h"

#include <algorithm>
#include <cmath>
#include <iterator>
#include <vector>

namespace {

// A chain may be this many times longer than the straight line between its ends before it stops
// gaining bends, and always holds this many segments.
const double flexibleLengthFactor = 4.0;
const std::size_t minFlexibleSegmentBound = 16;

double contractionLength(const TalvexData& data, const OEdgeData* bentEdge) {
  const double coeff =
      finalContraction + (initialContraction - finalContraction) * data.temperature;
  return coeff * data.delta * bentEdge->strength;
}

double expansionLength(const TalvexData& data, const OEdgeData* bentEdge) {
  const double coeff = finalExpansion + (initialExpansion - finalExpansion) * data.temperature;
  return coeff * data.delta * bentEdge->strength;
}

using exact::crossProperly;
using exact::liesOn;
using exact::liesStrictlyInside;
using exact::orientation;
using exact::Point;

Point planePoint(const tlp::Coord& c) {
  return Point{c.x(), c.y()};
}

// Whether the segments pq and ab share a point strictly inside ab.
bool meetsOpenSegment(const Point& p, const Point& q, const Point& a, const Point& b) {
  if (crossProperly(p, q, a, b) || liesStrictlyInside(p, a, b) || liesStrictlyInside(q, a, b))
    return true;
  // Collinear segments overlap inside ab when an end of ab lies strictly inside pq, or when they
  // are the same segment.
  if (orientation(a, b, p) != 0 || orientation(a, b, q) != 0)
    return false;
  return liesStrictlyInside(a, p, q) || liesStrictlyInside(b, p, q) || (p == a && q == b) ||
         (p == b && q == a);
}

// The triangle that the chain corner -> bend -> corner sweeps when the bend goes, with its
// corners in counter-clockwise order when it has an interior. Every test is exact on the stored
// positions.
class SweptTriangle {
public:
  SweptTriangle(const Point& nodeBefore, const Point& nodeAfter, const Point& bend)
      : corners{nodeBefore, nodeAfter, bend}, turn(orientation(nodeBefore, nodeAfter, bend)) {}

  // Whether the point p lies in the open triangle or strictly inside the new segment from
  // nodeBefore to nodeAfter: the sweep would pass over it or the new segment run through it.
  bool isSweptOver(const Point& p) const {
    return liesStrictlyInside(p, corners[0], corners[1]) || (turn != 0 && isInside(p));
  }

  // Whether the segment pq has a point in the open triangle or strictly inside the new segment.
  bool isSweptOver(const Point& p, const Point& q) const {
    return meetsOpenSegment(p, q, corners[0], corners[1]) || meetsInterior(p, q);
  }

private:
  bool isInside(const Point& p) const {
    for (int k = 0; k < 3; ++k)
      if (orientation(corners[k], corners[(k + 1) % 3], p) != turn)
        return false;
    return true;
  }

  // Whether the ray from corner k towards p runs into the triangle's interior angle at k.
  bool pointsInward(int k, const Point& p) const {
    return orientation(corners[k], corners[(k + 1) % 3], p) == turn &&
           orientation(corners[(k + 2) % 3], corners[k], p) == turn;
  }

  // A segment enters the open triangle exactly when an end lies inside, it crosses a side, it
  // goes inward from a point inside a side, or it goes inward from a corner it passes.
  bool meetsInterior(const Point& p, const Point& q) const {
    if (turn == 0)
      return false;
    if (isInside(p) || isInside(q))
      return true;
    for (int k = 0; k < 3; ++k) {
      const Point& a = corners[k];
      const Point& b = corners[(k + 1) % 3];
      if (crossProperly(p, q, a, b))
        return true;
      if ((liesStrictlyInside(p, a, b) && orientation(a, b, q) == turn) ||
          (liesStrictlyInside(q, a, b) && orientation(a, b, p) == turn))
        return true;
      if (liesOn(a, p, q) && (pointsInward(k, p) || pointsInward(k, q)))
        return true;
    }
    return false;
  }

  Point corners[3];
  int turn; // orientation of the corners: +1, -1, or 0 for a flat triangle
};

SweptTriangle sweptTriangle(const TalvexData& data, tlp::node nodeBefore, tlp::node nodeAfter,
                            tlp::node bend) {
  const tlp::LayoutProperty* layout = data.sLayout;
  return SweptTriangle(planePoint(layout->getNodeValue(nodeBefore)),
                       planePoint(layout->getNodeValue(nodeAfter)),
                       planePoint(layout->getNodeValue(bend)));
}

// The rectangle of the three nodes' rectangles: every node centre and every segment that meets
// the closed triangle lies in it or meets it.
Box sweptBox(const TalvexData& data, tlp::node nodeBefore, tlp::node nodeAfter, tlp::node bend) {
  return data.combineBoxes(
      data.combineBoxes(data.getSNodeBox(nodeBefore), data.getSNodeBox(nodeAfter)),
      data.getSNodeBox(bend));
}

// Notes for whoever follows the re-cuts that the bend at `bend` goes (before it does) or was made.
void noteRecut(TalvexData& data, RecutEvent::Kind kind, const OEdgeData& bentEdge,
               std::list<tlp::node>::const_iterator bend) {
  if (data.recutEvents == nullptr)
    return;
  const auto index = static_cast<unsigned int>(std::distance(bentEdge.bends.cbegin(), bend));
  data.recutEvents->push_back(
      {kind, bentEdge.theEdge.id, index, data.sLayout->getNodeValue(*bend)});
}

} // namespace

void Talvex::refreshFlexibleEdges(TalvexData& data) {
  data.reset();
  for (OEdgeData* oEdge : data.oEdges) {
    if (!oEdge->flexible)
      continue;
    contractFlexibleEdge(data, oEdge);
    expandFlexibleEdge(data, oEdge);
  }
}

void Talvex::contractFlexibleEdge(TalvexData& data, OEdgeData* bentEdge) {
  tlp::Graph* sGraph = data.sGraph;
  std::list<tlp::node>& bends = bentEdge->bends;
  std::list<tlp::edge>& segments = bentEdge->segments;
  const double mergeLength = contractionLength(data, bentEdge);
  // segmIter designates the segment that ends at the bend of bendIter.
  auto bendIter = bends.begin();
  auto segmIter = segments.begin();
  while (bendIter != bends.end()) {
    const tlp::node bend = *bendIter;
    const tlp::edge segmBefore = *segmIter;
    const auto afterIter = std::next(segmIter);
    const tlp::edge segmAfter = *afterIter;
    const tlp::node nodeBefore = sGraph->source(segmBefore);
    const tlp::node nodeAfter = sGraph->target(segmAfter);
    const tlp::Coord nbCoord = data.sLayout->getNodeValue(nodeBefore);
    const tlp::Coord naCoord = data.sLayout->getNodeValue(nodeAfter);

    // Nodes pass a crossable edge anyway: sweeping it over them changes nothing.
    const bool bendGoes =
        Geom2D::module(naCoord - nbCoord) < mergeLength &&
        (bentEdge->crossable || (!areNodesCutOut(data, nodeBefore, nodeAfter, bend) &&
                                 !areEdgesCutOut(data, segmBefore, segmAfter)));
    if (!bendGoes) {
      ++bendIter;
      ++segmIter;
      continue;
    }

    // The model learns of every change at once: a deleted id is forgotten before it can be
    // given again, and the new segment is stored in the spatial index, where the sweep test of a
    // later contraction in the same refresh finds it.
    const tlp::edge newSegment = sGraph->addEdge(nodeBefore, nodeAfter);
    data.addSegment(newSegment, bentEdge);
    sGraph->delEdge(segmBefore, false);
    data.removeSegment(segmBefore);
    sGraph->delEdge(segmAfter, false);
    data.removeSegment(segmAfter);
    *segmIter = newSegment;
    segments.erase(afterIter);
    noteRecut(data, RecutEvent::Kind::bendRemoved, *bentEdge, bendIter);
    bendIter = bends.erase(bendIter);
    sGraph->delNode(bend, false);
    data.removeSNode(bend);
    // The next bend is tested against the merged segment, so a run of bends can go at once.
  }
}

bool Talvex::areNodesCutOut(TalvexData& data, tlp::node nodeA, tlp::node nodeB, tlp::node nodeC) {
  const SweptTriangle triangle = sweptTriangle(data, nodeA, nodeB, nodeC);
  const Box box = sweptBox(data, nodeA, nodeB, nodeC);
  auto isSweptOver = [&](tlp::node candidate) {
    return candidate != nodeA && candidate != nodeB && candidate != nodeC &&
           triangle.isSweptOver(planePoint(data.sLayout->getNodeValue(candidate)));
  };
  std::vector<tlp::node> nodesToCheck;
  data.nodesMeeting(box, nodesToCheck);
  for (tlp::node candidate : nodesToCheck)
    if (isSweptOver(candidate))
      return true;
  // Nodes without width and height are in no tree.
  for (tlp::node candidate : data.sizelessNodes)
    if (data.sGraph->isElement(candidate) && isSweptOver(candidate))
      return true;
  return false;
}

bool Talvex::areEdgesCutOut(TalvexData& data, tlp::edge segmBefore, tlp::edge segmAfter) {
  const tlp::Graph* sGraph = data.sGraph;
  const tlp::node nodeBefore = sGraph->source(segmBefore);
  const tlp::node bend = sGraph->target(segmBefore);
  const tlp::node nodeAfter = sGraph->target(segmAfter);
  const tlp::LayoutProperty* layout = data.sLayout;
  const SweptTriangle triangle = sweptTriangle(data, nodeBefore, nodeAfter, bend);
  const Box box = sweptBox(data, nodeBefore, nodeAfter, bend);
  std::vector<tlp::edge> segmentsToCheck;
  data.segmentsMeeting(box, segmentsToCheck);
  for (tlp::edge candidate : segmentsToCheck) {
    // Nodes pass crossable segments anyway: sweeping over one changes nothing.
    if (candidate == segmBefore || candidate == segmAfter || data.sEdges[candidate]->crossable)
      continue;
    const std::pair<tlp::node, tlp::node>& ends = sGraph->ends(candidate);
    if (triangle.isSweptOver(planePoint(layout->getNodeValue(ends.first)),
                             planePoint(layout->getNodeValue(ends.second))))
      return true;
  }
  return false;
}

namespace {

// How many segments the chain of an edge may hold: a few times what its ends' distance needs at
// the split length, so that a chain meandering among the forces of its own bends cannot lengthen
// itself at every refresh without end; at least minFlexibleSegmentBound (a self-loop has no
// distance), at most Talvex::maxFlexibleSegments (a split length tiny against the drawing).
std::size_t chainSegmentBound(const TalvexData& data, const OEdgeData& bentEdge,
                              double splitLength) {
  const double distance = Geom2D::module(data.sLayout->getNodeValue(bentEdge.target) -
                                         data.sLayout->getNodeValue(bentEdge.source));
  const double needed = std::ceil(flexibleLengthFactor * distance / splitLength);
  if (!(needed < static_cast<double>(Talvex::maxFlexibleSegments)))
    return Talvex::maxFlexibleSegments;
  return std::max(minFlexibleSegmentBound, static_cast<std::size_t>(needed));
}

// Whether splitting every segment of the chain longer than splitLength leaves it within its
// bound. A pass splits all of them or none, so that the chain stays evenly cut.
bool splitKeepsChainBounded(const TalvexData& data, const OEdgeData& bentEdge, double splitLength) {
  std::size_t longSegments = 0;
  for (tlp::edge segment : bentEdge.segments) {
    const std::pair<tlp::node, tlp::node>& ends = data.sGraph->ends(segment);
    if (Geom2D::module(data.sLayout->getNodeValue(ends.second) -
                       data.sLayout->getNodeValue(ends.first)) > splitLength)
      ++longSegments;
  }
  return longSegments > 0 &&
         bentEdge.segments.size() + longSegments <= chainSegmentBound(data, bentEdge, splitLength);
}

} // namespace

void Talvex::expandFlexibleEdge(TalvexData& data, OEdgeData* bentEdge) {
  tlp::Graph* sGraph = data.sGraph;
  std::list<tlp::node>& bends = bentEdge->bends;
  std::list<tlp::edge>& segments = bentEdge->segments;
  const double splitLength = expansionLength(data, bentEdge);
  // A split length of zero or less (an edge of strength 0, a delta of 0 or below) would split
  // every segment at every refresh: such an edge keeps its bends as they are.
  if (!(splitLength > 0))
    return;
  if (!splitKeepsChainBounded(data, *bentEdge, splitLength))
    return;
  const double bendStrength =
      (data.sNodes[bentEdge->source]->strength + data.sNodes[bentEdge->target]->strength) * 0.5;
  // bendIter designates the bend at which the segment of segmIter ends, or the end of bends for
  // the last segment.
  auto bendIter = bends.begin();
  auto segmIter = segments.begin();
  while (segmIter != segments.end()) {
    const tlp::edge segment = *segmIter;
    const std::pair<tlp::node, tlp::node> eEnds = sGraph->ends(segment);
    const tlp::node segmSource = eEnds.first;
    const tlp::node segmTarget = eEnds.second;
    const tlp::Coord ssCoord = data.sLayout->getNodeValue(segmSource);
    const tlp::Coord stCoord = data.sLayout->getNodeValue(segmTarget);

    if (!(Geom2D::module(stCoord - ssCoord) > splitLength)) {
      ++segmIter;
      if (bendIter != bends.end())
        ++bendIter;
      continue;
    }

    const tlp::node newBend = sGraph->addNode();
    data.sLayout->setNodeValue(newBend, (ssCoord + stCoord) / 2.0f);
    data.addSNode(newBend, false, bendStrength)->regions = bentEdge->bendRegions;
    sGraph->delEdge(segment, false);
    data.removeSegment(segment);
    segmIter = segments.erase(segmIter);
    const tlp::edge newSegmA = sGraph->addEdge(segmSource, newBend);
    const tlp::edge newSegmB = sGraph->addEdge(newBend, segmTarget);
    segments.insert(segmIter, newSegmA);
    segments.insert(segmIter, newSegmB);
    noteRecut(data, RecutEvent::Kind::bendMade, *bentEdge, bends.insert(bendIter, newBend));
    if (bendIter != bends.end())
      ++bendIter;
    data.addSegment(newSegmA, bentEdge);
    data.addSegment(newSegmB, bentEdge);
    // The two halves are not examined again in this call: every long segment splits once.
  }
}
