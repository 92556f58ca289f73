// Which input edges each working node sees: the regions of the working drawing made planar
// without its crossable segments, the input edges on the boundary of each region, and the
// visibility index that gives the segments of each region to the proximity queries.
#include "PlaneMap.h"
#include "TalvexData.h"

#include <tulip/DataSet.h>

#include <algorithm>
#include <cstdint>
#include <set>
#include <string>
#include <vector>

namespace {

const char* const planarAugmentation = "Planar Augmentation";

// The elements a graph holds at one moment, by id.
class ElementRecord {
public:
  explicit ElementRecord(const tlp::Graph* graph) {
    for (tlp::node n : graph->nodes())
      mark(nodes, n.id);
    for (tlp::edge e : graph->edges())
      mark(edges, e.id);
  }
  bool holds(tlp::node n) const { return n.id < nodes.size() && nodes[n.id]; }
  bool holds(tlp::edge e) const { return e.id < edges.size() && edges[e.id]; }

private:
  static void mark(std::vector<bool>& ids, unsigned int id) {
    if (id >= ids.size())
      ids.resize(id + 1, false);
    ids[id] = true;
  }
  std::vector<bool> nodes;
  std::vector<bool> edges;
};

// Every element of the planarised graph stands for itself until the plug-in says otherwise, so
// that a missing or failing plug-in leaves the map of the drawing as it is rather than one in
// which every element is taken for the element of id 0.
void markEveryElementAsItself(tlp::Graph* graph, tlp::IntegerProperty& origElemProp) {
  for (tlp::node n : graph->nodes())
    origElemProp.setNodeValue(n, n.id);
  for (tlp::edge e : graph->edges())
    origElemProp.setEdgeValue(e, e.id);
}

bool standsForItself(tlp::node n, const tlp::IntegerProperty& origElemProp) {
  return origElemProp.getNodeValue(n) == static_cast<int>(n.id);
}
bool standsForItself(tlp::edge e, const tlp::IntegerProperty& origElemProp) {
  return origElemProp.getEdgeValue(e) == static_cast<int>(e.id);
}
template <typename Handle>
bool standsForItself(const std::set<Handle>& elements, const tlp::IntegerProperty& origElemProp) {
  for (Handle h : elements)
    if (!standsForItself(h, origElemProp))
      return false;
  return true;
}

// Whether the planarisation cut a segment into pieces: at a crossing, or where a node or another
// segment touches it.
bool planarisationSplitSegments(const tlp::Graph* aGraph,
                                const tlp::IntegerProperty& origElemProp) {
  for (tlp::edge e : aGraph->edges())
    if (!standsForItself(e, origElemProp))
      return true;
  return false;
}

bool byInputEdgeId(const OEdgeData* a, const OEdgeData* b) {
  return a->theEdge.id < b->theEdge.id;
}

bool bySegmentId(tlp::edge a, tlp::edge b) {
  return a.id < b.id;
}

} // namespace

void TalvexData::getBoundaryEdges() {
  const ElementRecord workingElements(sGraph);
  tlp::Graph* aGraph = sGraph->addCloneSubGraph("unnamed");
  for (const SEdgeData* sEdge : sEdges)
    if (sEdge->crossable)
      aGraph->delEdge(sEdge->theEdge);

  tlp::IntegerProperty origElemProp(sGraph);
  markEveryElementAsItself(aGraph, origElemProp);
  tlp::DataSet dataSet;
  dataSet.set("coordinates", sLayout);
  dataSet.set("original elts", &origElemProp);
  std::string errPlanAug;
  // Without a plane drawing there are no regions: the run cannot go on.
  if (aGraph->applyAlgorithm(planarAugmentation, errPlanAug, &dataSet, nullptr)) {
    facesMayChange = planarisationSplitSegments(aGraph, origElemProp);
    PlMap::PlaneMap planeMap(aGraph, sLayout);
    planeMap.getExtendedFaces();
    getSGraphExtendedFaces(planeMap, &origElemProp);
    writeBoundaryEdges(planeMap.extendedFaces);
    letCrossingBendableEdgesRoam(aGraph, origElemProp);
  } else {
    planarisationFailure = errPlanAug.empty() ? "it gave no reason" : errPlanAug;
  }

  sGraph->delAllSubGraphs(aGraph);
  // Take away everything the planarisation added: crossing nodes with their edges, and also
  // pieces between two working nodes (a node lying on a segment, overlapping segments), which
  // have no added node as an end.
  std::vector<tlp::edge> addedEdges;
  for (tlp::edge e : sGraph->edges())
    if (!workingElements.holds(e))
      addedEdges.push_back(e);
  std::vector<tlp::node> addedNodes;
  for (tlp::node n : sGraph->nodes())
    if (!workingElements.holds(n))
      addedNodes.push_back(n);
  sGraph->delEdges(addedEdges);
  sGraph->delNodes(addedNodes);
}

void TalvexData::getSGraphExtendedFaces(PlMap::PlaneMap& planeMap, tlp::IntegerProperty* oElem) {
  for (PlMap::ExtendedFace* face : planeMap.extendedFaces) {
    // Most regions meet no crossing: their elements are working elements already.
    if (standsForItself(face->nodes, *oElem) && standsForItself(face->edges, *oElem))
      continue;
    std::set<tlp::node> aNodes;
    aNodes.swap(face->nodes);
    for (tlp::node n : aNodes) {
      const int original = oElem->getNodeValue(n);
      if (original != -1)
        face->nodes.insert(tlp::node(original));
    }
    std::set<tlp::edge> aEdges;
    aEdges.swap(face->edges);
    for (tlp::edge e : aEdges)
      face->edges.insert(tlp::edge(oElem->getEdgeValue(e)));
  }
}

// Region r of this call is extended face r, numbered after the regions already known, so that
// what a node or an edge had seen before stays seen.
void TalvexData::writeBoundaryEdges(std::vector<PlMap::ExtendedFace*>& extendedFaces) {
  // A node touches at most one region per edge at it (or one when it has none); an input edge
  // usually bounds two.
  for (SNodeData* sNode : sNodes)
    sNode->regions.reserve(sNode->regions.size() + std::max(1u, sGraph->deg(sNode->theNode)));
  for (OEdgeData* oEdge : oEdges)
    oEdge->regions.reserve(oEdge->regions.size() + 2);
  const size_t firstRegion = regionBoundaries.size();
  regionBoundaries.resize(firstRegion + extendedFaces.size());
  for (size_t r = 0; r < extendedFaces.size(); ++r) {
    const unsigned int region = firstRegion + r;
    std::vector<OEdgeData*>& boundary = regionBoundaries[region];
    // Ids that are no working element (a faulty planarisation) bound nothing.
    for (tlp::edge e : extendedFaces[r]->edges)
      if (const SEdgeData* sEdge = sEdges.get(e))
        boundary.push_back(sEdge->oEdge);
    std::sort(boundary.begin(), boundary.end(), byInputEdgeId);
    boundary.erase(std::unique(boundary.begin(), boundary.end()), boundary.end());
    for (OEdgeData* oEdge : boundary)
      oEdge->regions.insert(region);
    for (tlp::node n : extendedFaces[r]->nodes)
      if (SNodeData* sNode = sNodes.get(n))
        sNode->regions.insert(region);
  }
  for (OEdgeData* oEdge : oEdges)
    if (oEdge->flexible && !oEdge->crossable)
      oEdge->bendRegions = oEdge->regions;
}

// The regions come from the drawing as it starts. A bendable edge that crosses other edges does
// not keep to them: when it and two edges it crosses turn their small triangle inside out (which
// no node has to pass through an edge for), its segments come to bound regions of the other side,
// whose nodes were never given that edge to see, and its bends touch regions whose edges they
// were never given. Such an edge therefore roams: its bends see every edge that is not
// crossable, and every node sees it. Two regions of their own carry this, so that queries and
// memory stay as they are: one bounded by every edge that is not crossable, touched by the bends
// of roaming edges, and one bounded by the roaming edges, touched by every node.
void TalvexData::letCrossingBendableEdgesRoam(const tlp::Graph* aGraph,
                                              const tlp::IntegerProperty& oElem) {
  std::vector<OEdgeData*> roaming;
  for (tlp::edge piece : aGraph->edges()) {
    if (standsForItself(piece, oElem))
      continue;
    const SEdgeData* split = sEdges.get(tlp::edge(oElem.getEdgeValue(piece)));
    if (split != nullptr && split->oEdge->flexible && !split->oEdge->crossable)
      roaming.push_back(split->oEdge);
  }
  if (roaming.empty())
    return;
  std::sort(roaming.begin(), roaming.end(), byInputEdgeId);
  roaming.erase(std::unique(roaming.begin(), roaming.end()), roaming.end());

  // Both ids come after every region of the faces, so every region set stays sorted.
  const unsigned int everyEdgeRegion = regionBoundaries.size();
  const unsigned int roamingRegion = everyEdgeRegion + 1;
  regionBoundaries.emplace_back();
  for (OEdgeData* oEdge : oEdges) {
    if (oEdge->crossable)
      continue;
    regionBoundaries[everyEdgeRegion].push_back(oEdge);
    oEdge->regions.insert(everyEdgeRegion);
  }
  regionBoundaries.push_back(roaming);
  for (OEdgeData* oEdge : roaming) {
    oEdge->regions.insert(roamingRegion);
    oEdge->bendRegions.insert(everyEdgeRegion);
    for (tlp::node bend : oEdge->bends)
      sNodes[bend]->regions.insert(everyEdgeRegion);
  }
  for (SNodeData* sNode : sNodes)
    sNode->regions.insert(roamingRegion);
  for (OEdgeData* oEdge : oEdges)
    if (oEdge->flexible && !oEdge->crossable)
      oEdge->bendRegions.insert(roamingRegion);
}

void VisibilityIndex::rebuild(const RecordMap<tlp::edge, OEdgeData>& oEdges,
                              const RecordMap<tlp::node, SNodeData>& sNodes) {
  unsigned int regionCount = 0;
  std::size_t segmentIds = 0;
  for (const OEdgeData* oEdge : oEdges) {
    if (!oEdge->regions.empty())
      regionCount = std::max(regionCount, oEdge->regions.back() + 1);
    for (tlp::edge s : oEdge->segments)
      segmentIds = std::max<std::size_t>(segmentIds, s.id + 1);
  }
  // The segments bounding each region, for the build only: regionSegments[regionStart[r]] up to
  // regionSegments[regionStart[r + 1]]. Counted, turned into start offsets, then filled in.
  std::vector<std::size_t> regionStart(regionCount + 1, 0);
  for (const OEdgeData* oEdge : oEdges)
    for (unsigned int r : oEdge->regions)
      regionStart[r + 1] += oEdge->segments.size();
  for (unsigned int r = 0; r < regionCount; ++r)
    regionStart[r + 1] += regionStart[r];
  std::vector<tlp::edge> regionSegments(regionStart[regionCount]);
  std::vector<std::size_t> next(regionStart.begin(), regionStart.end() - 1);
  segmentRegions.assign(segmentIds, SegmentRegions());
  for (const OEdgeData* oEdge : oEdges) {
    SegmentRegions known;
    known.few = oEdge->regions.size() <= 2;
    if (known.few)
      std::copy(oEdge->regions.begin(), oEdge->regions.end(), known.regions);
    for (tlp::edge s : oEdge->segments)
      segmentRegions[s.id] = known;
    for (unsigned int r : oEdge->regions)
      for (tlp::edge s : oEdge->segments)
        regionSegments[next[r]++] = s;
  }

  // Every node's list: the segments of its regions, sorted, an input edge bounding two of them
  // taken once. Found twice, to count and to fill, so that the lists take no more room than
  // they need.
  std::vector<tlp::edge> gathered;
  auto gatherSeen = [&](const SNodeData& sNode) {
    gathered.clear();
    for (unsigned int r : sNode.regions)
      if (r < regionCount)
        gathered.insert(gathered.end(), regionSegments.begin() + regionStart[r],
                        regionSegments.begin() + regionStart[r + 1]);
    std::sort(gathered.begin(), gathered.end(), bySegmentId);
    gathered.erase(std::unique(gathered.begin(), gathered.end()), gathered.end());
  };
  std::size_t nodeIds = 0;
  for (const SNodeData* sNode : sNodes)
    nodeIds = std::max<std::size_t>(nodeIds, sNode->theNode.id + 1);
  markNodesSeeingEverySegment(oEdges, sNodes, regionCount, nodeIds);
  seenStart.assign(nodeIds + 1, 0);
  listed.assign(nodeIds, 0);
  std::size_t total = 0;
  for (const SNodeData* sNode : sNodes) {
    std::size_t count = 0;
    for (unsigned int r : sNode->regions)
      if (r < regionCount)
        count += regionStart[r + 1] - regionStart[r];
    // Offsets are 32-bit: a node that would take them past that is answered like one seeing
    // many.
    if (count > listLimit || total + count > UINT32_MAX)
      continue;
    gatherSeen(*sNode);
    const unsigned int id = sNode->theNode.id;
    listed[id] = 1;
    seenStart[id + 1] = static_cast<std::uint32_t>(gathered.size());
    total += gathered.size();
  }
  for (std::size_t id = 0; id < nodeIds; ++id)
    seenStart[id + 1] += seenStart[id];
  seen = std::vector<tlp::edge>(total);
  for (const SNodeData* sNode : sNodes)
    if (listed[sNode->theNode.id] != 0) {
      gatherSeen(*sNode);
      std::copy(gathered.begin(), gathered.end(), seen.begin() + seenStart[sNode->theNode.id]);
    }
}

// A region bounded by every input edge that is not crossable: crossable edges bound no region,
// so the segments a node touching it sees are exactly those that are not crossable, and its
// queries need not look up the regions of each segment, scattered over memory by segment id.
void VisibilityIndex::markNodesSeeingEverySegment(const RecordMap<tlp::edge, OEdgeData>& oEdges,
                                                  const RecordMap<tlp::node, SNodeData>& sNodes,
                                                  unsigned int regionCount, std::size_t nodeIds) {
  std::vector<std::size_t> boundingEdges(regionCount, 0);
  std::size_t uncrossableEdges = 0;
  for (const OEdgeData* oEdge : oEdges) {
    if (oEdge->crossable)
      continue;
    ++uncrossableEdges;
    for (unsigned int r : oEdge->regions)
      ++boundingEdges[r];
  }
  seesEveryUncrossable.assign(nodeIds, 0);
  for (const SNodeData* sNode : sNodes)
    for (unsigned int r : sNode->regions)
      if (r < regionCount && boundingEdges[r] == uncrossableEdges)
        seesEveryUncrossable[sNode->theNode.id] = 1;
}
