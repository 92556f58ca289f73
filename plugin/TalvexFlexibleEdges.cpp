// Re-cutting of bendable edges at every refresh: a bend goes when its two neighbours on the chain
// have come close and no other node lies in the triangle that its removal would sweep; a segment
// that has grown long is split by a new bend at its middle.
#include "Talvex.h"

#include "libGeometry.h"

#include <iterator>
#include <vector>

namespace {

double contractionLength(const TalvexData& data, const OEdgeData* bentEdge) {
  const double coeff =
      finalContraction + (initialContraction - finalContraction) * data.temperature;
  return coeff * data.delta * bentEdge->strength;
}

double expansionLength(const TalvexData& data, const OEdgeData* bentEdge) {
  const double coeff = finalExpansion + (initialExpansion - finalExpansion) * data.temperature;
  return coeff * data.delta * bentEdge->strength;
}

void deleteSEdgeRecord(TalvexData& data, tlp::edge segment) {
  delete data.sEdges.get(segment);
  data.sEdges.erase(segment);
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

    const bool bendGoes = Geom2D::module(naCoord - nbCoord) < mergeLength &&
                          !areNodesCutOut(data, nodeBefore, nodeAfter, bend);
    if (!bendGoes) {
      ++bendIter;
      ++segmIter;
      continue;
    }

    const tlp::edge newSegment = sGraph->addEdge(nodeBefore, nodeAfter);
    sGraph->delEdge(segmBefore, false);
    sGraph->delEdge(segmAfter, false);
    *segmIter = newSegment;
    segments.erase(afterIter);
    bendIter = bends.erase(bendIter);
    sGraph->delNode(bend, false);
    data.sEdges.set(newSegment, new SEdgeData(newSegment, bentEdge));
    deleteSEdgeRecord(data, segmBefore);
    deleteSEdgeRecord(data, segmAfter);
    delete data.sNodes.get(bend);
    data.sNodes.erase(bend);
    // The next bend is tested against the merged segment, so a run of bends can go at once.
  }
}

bool Talvex::areNodesCutOut(TalvexData& data, tlp::node nodeA, tlp::node nodeB, tlp::node nodeC) {
  const std::vector<tlp::node> triangle = {nodeA, nodeB, nodeC};
  const Box box = data.combineBoxes(
      data.combineBoxes(data.getSNodeBox(nodeA), data.getSNodeBox(nodeB)), data.getSNodeBox(nodeC));
  std::vector<tlp::node> nodesToCheck;
  data.nTree->getElements(box, nodesToCheck);
  for (tlp::node candidate : nodesToCheck) {
    // The tree still holds bends deleted since its last rebuild.
    if (!data.sGraph->isElement(candidate))
      continue;
    if (candidate == nodeA || candidate == nodeB || candidate == nodeC)
      continue;
    if (Geom2D::isPointInPolygon(candidate, triangle, data.sLayout))
      return true;
  }
  return false;
}

void Talvex::expandFlexibleEdge(TalvexData& data, OEdgeData* bentEdge) {
  tlp::Graph* sGraph = data.sGraph;
  std::list<tlp::node>& bends = bentEdge->bends;
  std::list<tlp::edge>& segments = bentEdge->segments;
  const double splitLength = expansionLength(data, bentEdge);
  // A split length of zero or less (an edge of strength 0, a delta of 0 or below) would split
  // every segment at every refresh: such an edge keeps its bends as they are.
  if (!(splitLength > 0))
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

    // A split length near zero would still double the chain at every refresh: the chain stops
    // growing at a fixed number of segments.
    const bool splits =
        Geom2D::module(stCoord - ssCoord) > splitLength && segments.size() < maxFlexibleSegments;
    if (!splits) {
      ++segmIter;
      if (bendIter != bends.end())
        ++bendIter;
      continue;
    }

    const tlp::node newBend = sGraph->addNode();
    data.sLayout->setNodeValue(newBend, (ssCoord + stCoord) / 2.0f);
    sGraph->delEdge(segment, false);
    deleteSEdgeRecord(data, segment);
    segmIter = segments.erase(segmIter);
    const tlp::edge newSegmA = sGraph->addEdge(segmSource, newBend);
    const tlp::edge newSegmB = sGraph->addEdge(newBend, segmTarget);
    segments.insert(segmIter, newSegmA);
    segments.insert(segmIter, newSegmB);
    bends.insert(bendIter, newBend);
    if (bendIter != bends.end())
      ++bendIter;
    data.sEdges.set(newSegmA, new SEdgeData(newSegmA, bentEdge));
    data.sEdges.set(newSegmB, new SEdgeData(newSegmB, bentEdge));
    SNodeData* bendData = new SNodeData(newBend, false, bendStrength, data.maxMovement);
    bendData->regions = bentEdge->regions;
    data.sNodes.set(newBend, bendData);
    data.nTree->insert(data.getSNodeBox(newBend), newBend);
    // The two halves are not examined again in this call: every long segment splits once.
  }
}
