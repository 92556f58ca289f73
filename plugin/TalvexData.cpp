// The working records and the life of the working model: construction, cooling, resets,
// destruction.
#include "TalvexData.h"

#include <tulip/Graph.h>

#include <cstring>

// Builds the model from the input graph, cools it from iteration to iteration and keeps the
// records, the flat arrays and the two indexes in step as nodes and segments come and go. The
// arrays are indexed by element id, so they grow to the highest id met and keep the entries of
// deleted elements. Moves collect in the position array; syncLayout carries them into sLayout and
// takePositions reads sLayout back, so once nodes have moved the sync must come first. Edits raise
// changedSinceBuild, by which reset decides whether to rebuild, while setTemperature rebuilds on
// each call.
bool shareRegion(const RegionSet& a, const RegionSet& b) {
  RegionSet::const_iterator i = a.begin();
  RegionSet::const_iterator j = b.begin();
  while (i != a.end() && j != b.end()) {
    // Both sets must iterate in ascending order, since the smaller value is dropped as unmatched.
    // With {1, 4} and {2, 4}, 1 is skipped, then 2, and the two 4s meet; an empty set shares
    // nothing.
    if (*i < *j)
      ++i;
    else if (*j < *i)
      ++j;
    else
      return true;
  }
  return false;
}

OEdgeData::OEdgeData(tlp::edge e, tlp::node src, tlp::node tgt, bool isCrossable, bool isFlexible,
                     double strgth)
    : theEdge(e), source(src), target(tgt), crossable(isCrossable), flexible(isFlexible),
      strength(strgth) {}

SNodeData::SNodeData(tlp::node n, bool isONode, double strgth)
    : theNode(n), isONode(isONode), strength(strgth) {}

// Strength and flags are copied from oEdge, which must not be null; changing them there later does
// not reach segments already made.
SEdgeData::SEdgeData(tlp::edge theEdge, OEdgeData* oEdge)
    : theEdge(theEdge), oEdge(oEdge), strength(oEdge->strength), crossable(oEdge->crossable),
      flexible(oEdge->flexible) {}

TalvexData::TalvexData(tlp::Graph* oGraph, tlp::LayoutProperty* oLayout, tlp::SizeProperty* oSize,
                       double delta, double gamma, tlp::BooleanProperty* crossable,
                       tlp::BooleanProperty* flexible, tlp::DoubleProperty* strength)
    : oGraph(oGraph), sGraph(nullptr), oLayout(oLayout), sLayout(oLayout), oSize(oSize),
      gravCentre(0.0f, 0.0f, 0.0f), delta(delta), gamma(gamma),
      // The cooling values of the first iteration, until setTemperature sets them.
      temperature(1.0), maxMovement(delta * maxMovementFactor), actractionPower(initialActraction),
      repulsionPower(initialRepulsion) {
  createSegmentedGraph(crossable, flexible, strength);
  getBoundaryEdges();
  // Sized from nodePositions, so this waits until the preprocessing has made its nodes. From here
  // on addSNode fills the force and limit entries itself.
  makeIterationArrays();
  // The planarisation may have written positions; the working graph's nodes keep theirs.
  takePositions();
  for (tlp::node n : oGraph->nodes())
    if (!talvex::QuadTreeNode<tlp::node>::stores(getSNodeBox(n)))
      sizelessNodes.push_back(n);
}

TalvexData::~TalvexData() {
  for (SNodeData* record : sNodes)
    delete record;
  for (SEdgeData* record : sEdges)
    delete record;
  for (OEdgeData* record : oEdges)
    delete record;
  // The model owns the working graph and the records, but not the input graph or the properties
  // passed in.
  delete sGraph;
}

void TalvexData::setTemperature(unsigned int currentIteration, unsigned int totalIterations) {
  // The subtraction is unsigned, so currentIteration must not exceed totalIterations, which must
  // not be zero. Iteration 25 of 100 gives 0.75; iteration 0 gives 1.
  temperature = static_cast<double>(totalIterations - currentIteration) / totalIterations;
  // Set before clearForcesAndLimits, which fills every current node's limits with this value.
  maxMovement = delta * maxMovementFactor * temperature;
  // Linear between the two constants: temperature 1 gives the initial power, 0 the final one, 0.75
  // three quarters of the way back to the initial.
  actractionPower = finalActraction + (initialActraction - finalActraction) * temperature;
  repulsionPower = finalRepulsion + (initialRepulsion - finalRepulsion) * temperature;
  // Between two iterations only the moves change positions, and they are in the arrays already.
  clearForcesAndLimits();
  buildQuadTrees();
  changedSinceBuild = false;
}

void TalvexData::reset() {
  // Without this sync, takePositions would overwrite moves not yet in sLayout and clear their
  // marks.
  syncLayout();
  takePositions();
  clearForcesAndLimits();
  if (changedSinceBuild || !spatial.isBuilt()) {
    buildQuadTrees();
    changedSinceBuild = false;
  }
}

// The new record has no regions yet; the caller fills them in before the visibility index is next
// rebuilt, as expandFlexibleEdge does.
SNodeData* TalvexData::addSNode(tlp::node n, bool isONode, double strength) {
  SNodeData* record = new SNodeData(n, isONode, strength);
  sNodes.set(n, record);
  growNodeArrays(n);
  // The caller must have put the node's position into sLayout beforehand.
  nodePositions[n.id] = sLayout->getNodeValue(n);
  nodeUnsynced[n.id] = 0;
  nodeWorkingSizes[n.id] = initialSize;
  nodeFullSizes[n.id] = isONode ? oSize->getNodeValue(n) : finalBendSize;
  nodeStrengths[n.id] = strength;
  inputNodes[n.id] = isONode ? 1 : 0;
  // Earlier nodes need nothing here, as makeIterationArrays initialises the entries of all ids at
  // once.
  if (iterationArraysMade) {
    nodeForces[n.id] = tlp::Coord(0.0f, 0.0f, 0.0f);
    std::fill_n(limits(n), numberOfSectors, maxMovement);
  }
  if (spatial.isBuilt())
    spatial.addNode(n, getSNodeBox(n));
  // The id may have belonged to a deleted node, whose visibility must not pass to this one.
  visibility.forgetNode(n);
  visibilityStale = true;
  changedSinceBuild = true;
  return record;
}

// Pointers to the record dangle afterwards. The array entries stay until addSNode overwrites them
// when the id is used again.
void TalvexData::removeSNode(tlp::node n) {
  delete sNodes.get(n);
  sNodes.erase(n);
  spatial.forgetNode(n);
  visibility.forgetNode(n);
  changedSinceBuild = true;
}

void TalvexData::addSegment(tlp::edge e, OEdgeData* oEdge) {
  SEdgeData* record = new SEdgeData(e, oEdge);
  sEdges.set(e, record);
  // Reads the ends from sGraph, so the edge must exist there already.
  setSegmentArrays(e, *record);
  if (spatial.isBuilt())
    spatial.addSegment(e, getSEdgeBox(e));
  visibilityStale = true;
  changedSinceBuild = true;
}

void TalvexData::removeSegment(tlp::edge e) {
  // Works by id alone, so the edge may already be gone from sGraph, as it is when a bend is
  // contracted.
  delete sEdges.get(e);
  sEdges.erase(e);
  spatial.forgetSegment(e);
  visibilityStale = true;
  changedSinceBuild = true;
}

void TalvexData::setSegmentArrays(tlp::edge e, const SEdgeData& record) {
  // Id 9 with six entries grows the arrays to ten; the gaps hold default values until their ids
  // are used.
  if (e.id >= segmentEndNodes.size()) {
    segmentEndNodes.resize(e.id + 1);
    segmentStrengths.resize(e.id + 1);
    segmentFlags.resize(e.id + 1);
  }
  segmentEndNodes[e.id] = sGraph->ends(e);
  segmentStrengths[e.id] = record.strength;
  segmentFlags[e.id] =
      (record.crossable ? crossableFlag : 0) | (record.flexible ? flexibleFlag : 0);
  // Stays true even after the last crossable segment is removed.
  hadCrossableSegment = hadCrossableSegment || record.crossable;
}

void TalvexData::reserveArrays(std::size_t nodeIds, std::size_t segmentIds) {
  nodePositions.reserve(nodeIds);
  nodeUnsynced.reserve(nodeIds);
  nodeWorkingSizes.reserve(nodeIds);
  nodeFullSizes.reserve(nodeIds);
  nodeStrengths.reserve(nodeIds);
  inputNodes.reserve(nodeIds);
  segmentEndNodes.reserve(segmentIds);
  segmentStrengths.reserve(segmentIds);
  segmentFlags.reserve(segmentIds);
}

void TalvexData::growNodeArrays(tlp::node n) {
  // The size of nodePositions stands for all the node arrays, so they must grow together. Growing
  // can move them, which invalidates references and limit pointers taken earlier.
  if (n.id < nodePositions.size())
    return;
  const std::size_t size = n.id + 1;
  nodePositions.resize(size);
  nodeUnsynced.resize(size);
  nodeWorkingSizes.resize(size, initialSize);
  nodeFullSizes.resize(size);
  nodeStrengths.resize(size);
  inputNodes.resize(size);
  if (iterationArraysMade) {
    nodeForces.resize(size);
    nodeLimits.resize(size * numberOfSectors);
  }
}

void TalvexData::makeIterationArrays() {
  nodeForces.assign(nodePositions.size(), tlp::Coord(0.0f, 0.0f, 0.0f));
  nodeLimits.assign(nodePositions.size() * numberOfSectors, maxMovement);
  iterationArraysMade = true;
}

// The framework's properties are not safe to write from several threads: this runs on one, and
// writes only what changed.
void TalvexData::syncLayout() {
  for (tlp::node n : sGraph->nodes())
    if (nodeUnsynced[n.id] != 0) {
      sLayout->setNodeValue(n, nodePositions[n.id]);
      nodeUnsynced[n.id] = 0;
      // setPosition does not raise this flag, so a move first counts as a change here.
      changedSinceBuild = true;
    }
}

// Reading a property changes nothing in it, so the reads are shared out among the threads.
void TalvexData::takePositions() {
  const std::vector<tlp::node>& nodes = sGraph->nodes();
  const long count = static_cast<long>(nodes.size());
  // Each thread keeps its own copy, and the reduction joins them with a logical or after the loop.
  bool changed = false;
#pragma omp parallel for num_threads(talvex_parallel::passThreads(threads, nodes.size()))          \
    schedule(static) reduction(||                                                                  \
                               : changed)
  for (long i = 0; i < count; ++i) {
    const tlp::Coord& p = sLayout->getNodeValue(nodes[i]);
    tlp::Coord& position = nodePositions[nodes[i].id];
    // Bit for bit: a -0 for a +0 makes other boxes.
    changed = changed || std::memcmp(&position, &p, sizeof p) != 0;
    position = p;
    nodeUnsynced[nodes[i].id] = 0;
  }
  changedSinceBuild = changedSinceBuild || changed;
}

void TalvexData::takeWorkingSizes(const tlp::SizeProperty& sizes) {
  const std::vector<tlp::node>& nodes = sGraph->nodes();
  const long count = static_cast<long>(nodes.size());
#pragma omp parallel for num_threads(talvex_parallel::passThreads(threads, nodes.size()))          \
    schedule(static)
  for (long i = 0; i < count; ++i)
    takeWorkingSize(sizes, nodes[i]);
}

void TalvexData::clearForcesAndLimits() {
  const std::vector<tlp::node>& nodes = sGraph->nodes();
  const long count = static_cast<long>(nodes.size());
#pragma omp parallel for num_threads(talvex_parallel::passThreads(threads, nodes.size()))          \
    schedule(static)
  // Visits current nodes only; a reused id gets fresh forces and limits from addSNode.
  for (long i = 0; i < count; ++i) {
    nodeForces[nodes[i].id] = tlp::Coord(0.0f, 0.0f, 0.0f);
    std::fill_n(limits(nodes[i]), numberOfSectors, maxMovement);
  }
}

bool TalvexData::nodeComp(const tlp::node& a, const tlp::node& b) {
  return a.id < b.id;
}

bool TalvexData::edgeComp(const tlp::edge& a, const tlp::edge& b) {
  return a.id < b.id;
}

bool TalvexData::sees(tlp::node n, const OEdgeData* oEdge) const {
  // Node n must have a record; a node or edge without regions sees, or is seen by, nothing.
  return shareRegion(sNodes[n]->regions, oEdge->regions);
}
