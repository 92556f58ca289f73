// The working model of one layout run: the input graph beside the segmented working graph, one
// record per element (TalvexRecords.h), the run's scalar state, flat arrays of the per-element
// values that the hot loops read, the spatial index for proximity queries
// (TalvexSpatialIndex.h) and the visibility index that restricts them to the edges each node
// sees (TalvexVisibilityIndex.h). Every change of the working graph's nodes and segments goes
// through the model, which keeps both indexes right.
#ifndef TALVEX_TALVEXDATA_H
#define TALVEX_TALVEXDATA_H

#include "TalvexParallel.h"
#include "TalvexRecords.h"
#include "TalvexRecutEvents.h"
#include "TalvexSpatialIndex.h"
#include "TalvexVisibilityIndex.h"
#include "libGeometry.h"

#include <tulip/BooleanProperty.h>
#include <tulip/Coord.h>
#include <tulip/DoubleProperty.h>
#include <tulip/Graph.h>
#include <tulip/IntegerProperty.h>
#include <tulip/LayoutProperty.h>
#include <tulip/Rectangle.h>
#include <tulip/Size.h>
#include <tulip/SizeProperty.h>

#include <array>
#include <atomic>
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <memory>
#include <string>
#include <utility>
#include <vector>

namespace PlMap {
class PlaneMap;
class ExtendedFace;
} // namespace PlMap

class TalvexData {
public:
  tlp::Graph* oGraph;
  tlp::Graph* sGraph;
  tlp::LayoutProperty* oLayout;
  tlp::LayoutProperty* sLayout;
  tlp::SizeProperty* oSize;
  RecordMap<tlp::node, SNodeData> sNodes;
  RecordMap<tlp::edge, SEdgeData> sEdges;
  RecordMap<tlp::edge, OEdgeData> oEdges;
  tlp::Coord gravCentre;
  double delta;
  double gamma;
  double temperature;
  double maxMovement;
  double actractionPower;
  double repulsionPower;
  // For every region, the input edges on its boundary, sorted by id.
  std::vector<std::vector<OEdgeData*>> regionBoundaries;
  // Whether edges that are not crossable cross or touch one another in the input drawing. Their
  // regions then change as crossings slide along the edges (three edges crossing one another may
  // turn their triangle inside out), so the regions of the start tell too little: every node
  // sees every nearby segment that is not crossable.
  bool facesMayChange = false;
  // The input nodes that the node tree does not hold (no width and no height), for the queries
  // that must find every node.
  std::vector<tlp::node> sizelessNodes;
  // Why "Planar Augmentation" could not make the drawing plane; empty when it did. Without the
  // regions it yields, the model cannot be used for a run.
  std::string planarisationFailure;
  // The threads the passes of an iteration run on; 0 for all of the machine's hardware threads.
  // The result is the same for any number.
  unsigned int threads = 0;
  // Where the re-cuts of bendable edges are noted, in working positions, when someone follows
  // them; null for none.
  RecutEvents* recutEvents = nullptr;
  // What the force pass and the limit pass keep only while they run, in the same pages.
  talvex_parallel::PassScratch passScratch;
  // What the force pass adds to other nodes than the one whose work finds it: the reactions of
  // the node repulsion and the segment pushes, and the attraction of the segments on their ends.
  // Kept from one iteration to the next so that its plan need not be made again.
  talvex_parallel::ForceScatter forceScatter{passScratch};
  // What the node pairs and the segment pulls of the force pass read of a node, taken once per
  // pass for every node rather than once per pair; by node id, in the pass scratch.
  struct NodeForceTerms {
    float x, y;       // position
    float boxW, boxH; // working box
    double strength;
    double growth; // sizeDifference
  };
  // The movement-limit pass's buffers (TalvexMovement.cpp), kept from one pass to the next so
  // that they are not allocated, faulted in and given back every pass, or taken from the pass
  // scratch.
  struct LimitPassStorage {
    static constexpr std::size_t keptAsideBlock = 256;
    // A thread's copies of limits of nodes that other threads own (single limits, or all eight of
    // a node side by side), each lowered in the pass and applied by the owner afterwards, by its
    // place among the model's limits (limitPlace); they stay in place while more are added.
    struct KeptAsideBlock {
      std::uint32_t places[keptAsideBlock];
      double limits[keptAsideBlock];
    };
    // What one thread uses; each on cache lines of its own, as every thread writes its own.
    struct alignas(64) Thread {
      // The copies, taken from the pass scratch, so valid for the current pass alone.
      std::vector<KeptAsideBlock*> keptAsideBlocks;
      std::size_t keptAsideCount = 0;
      // The copies by place, open addressing on the place: copy number + 1, 0 for none. The size
      // is a power of two; in the pass scratch.
      unsigned int* keptAsideTable = nullptr;
      std::size_t keptAsideTableSize = 0;
      // By owning thread: the numbers of the copies of the limits it owns.
      std::vector<std::vector<unsigned int>> keptAsideByOwner;
      std::vector<tlp::edge> near, far;
      std::vector<tlp::node> nodes;
      // The nodes whose first search stopped short of the full square.
      std::vector<tlp::node> partlySearched;
      // What is left of the work that the thread was given in the current phase of the pass: the
      // items from the lower half up to the upper half (PassWork).
      std::atomic<std::uint64_t> work{0};
    };
    std::vector<Thread> threads;
    // Thread t owns the limits of the nodes with ids from ownedFrom[t] to ownedFrom[t + 1].
    std::vector<unsigned int> ownedFrom;
    // By node id, whether the node's threshold may need pairs beyond the first query around a
    // node (the pruned search around the segments).
    std::vector<unsigned char> reachesPastFirstQuery;
  };
  LimitPassStorage limitPass;

  TalvexData(tlp::Graph* oGraph, tlp::LayoutProperty* oLayout, tlp::SizeProperty* oSize,
             double delta, double gamma, tlp::BooleanProperty* crossable,
             tlp::BooleanProperty* flexible, tlp::DoubleProperty* strength);
  ~TalvexData();
  TalvexData(const TalvexData&) = delete;
  TalvexData& operator=(const TalvexData&) = delete;

  // Cools the run, clears forces and limits and rebuilds the indexes from the positions in the
  // arrays.
  void setTemperature(unsigned int currentIteration, unsigned int totalIterations);
  // The same without cooling, after syncing sLayout and taking the positions from it again, for
  // the refreshes, whose code may have written sLayout. The indexes are rebuilt only when a
  // position, a node or a segment changed since they were last built (changed region sets
  // rebuild the visibility at once): a refresh without bendable edges resets twice with nothing
  // in between.
  void reset();
  Box getBox(const tlp::Coord& position, float xShift, float yShift) const;
  Box combineBoxes(const Box& boxA, const Box& boxB) const;
  Box getSNodeBox(tlp::node theNode) const;
  Box getSEdgeBox(tlp::edge theEdge) const;
  void getNearbySNodes(tlp::node theNode, double distance, std::vector<tlp::node>& result,
                       bool onlyGreaterId) const;
  // Calls visitor(n) for every node that getNearbySNodes(theNode, distance, result, true)
  // appends, in the same order, without a list in between.
  template <typename Visitor>
  void visitNearbySNodes(tlp::node theNode, double distance, Visitor visitor) const {
    const float shift = static_cast<float>(distance);
    spatial.visitNodes(getBox(position(theNode), shift, shift), [theNode, &visitor](tlp::node n) {
      if (n.id > theNode.id)
        visitor(n);
    });
  }
  void getNearbySEdges(tlp::node theNode, double distance, std::vector<tlp::edge>& result,
                       bool onlyVisible) const;
  // Appends the segments that getNearbySEdges(theNode, distance, result, true) appends, each once,
  // in the order the indexes give them (it depends on the drawing alone) rather than sorted;
  // tells whether that order is ascending id. For callers whose result does not depend on the
  // order of most segments found, which then need not sort them all.
  bool gatherVisibleSEdges(tlp::node theNode, double distance,
                           std::vector<tlp::edge>& result) const;
  void createSegmentedGraph(tlp::BooleanProperty* crossable, tlp::BooleanProperty* flexible,
                            tlp::DoubleProperty* strength);
  void divideEdgeInSegments(OEdgeData* oEdge);
  void getBoundaryEdges();
  void getSGraphExtendedFaces(PlMap::PlaneMap& planeMap, tlp::IntegerProperty* oElem);
  void writeBoundaryEdges(std::vector<PlMap::ExtendedFace*>& extendedFaces);
  void letCrossingBendableEdgesRoam(const tlp::Graph* aGraph, const tlp::IntegerProperty& oElem);
  void buildQuadTrees();
  static bool nodeComp(const tlp::node& a, const tlp::node& b);
  static bool edgeComp(const tlp::edge& a, const tlp::edge& b);

  // Whether working node n sees input edge oEdge (they share a region).
  bool sees(tlp::node n, const OEdgeData* oEdge) const;

  // Creates the record of working node n (already in sGraph) with its entries in the flat
  // arrays: position from sLayout, full size, strength, no force, every limit at maxMovement and
  // the initial working size. Deleting the record is the caller's.
  SNodeData* addSNode(tlp::node n, bool isONode, double strength);

  // Flat arrays of the working nodes, indexed by id, for the hot loops. Positions are taken from
  // sLayout and working sizes from the size property given to takeWorkingSizes; forces and
  // limits live here alone.
  //  - positions: the arrays hold the truth during the main cycle. They are taken from sLayout
  //    when the model is made, at every reset and when a record is created; setPosition writes
  //    the array alone, and syncLayout writes the positions set since the last sync into
  //    sLayout, where the framework, the flexible-edge code and the write-back read them: every
  //    reset and returnCurrentLayout sync first. What other code writes into sLayout counts
  //    from the next reset on (or takePositions), unless the model moved that node since;
  //  - working sizes: taken from the run's size property at the start of every pass that
  //    reads them (takeWorkingSizes);
  //  - full size, strength, input or bend: fixed when the record is created;
  //  - forces and limits: cleared at every reset.
  // Reading them is safe from many threads at once; nothing is filled lazily.
  const tlp::Coord& position(tlp::node n) const { return nodePositions[n.id]; }
  // Safe from many threads at once for distinct nodes: it writes the node's own entries alone.
  void setPosition(tlp::node n, const tlp::Coord& p) {
    nodePositions[n.id] = p;
    nodeUnsynced[n.id] = 1;
  }
  void syncLayout();
  void takePositions();
  const tlp::Size& workingSize(tlp::node n) const { return nodeWorkingSizes[n.id]; }
  void takeWorkingSizes(const tlp::SizeProperty& sizes);
  // The same for node n alone; safe from many threads at once for distinct nodes.
  void takeWorkingSize(const tlp::SizeProperty& sizes, tlp::node n) {
    // Written only when it changed (compared bit for bit: the framework's comparison of vectors
    // has a tolerance), so that the cache lines other threads read stay shared between passes.
    const tlp::Size& size = sizes.getNodeValue(n);
    tlp::Size& kept = nodeWorkingSizes[n.id];
    if (std::memcmp(&kept, &size, sizeof(tlp::Size)) != 0)
      kept = size;
  }
  // The size working node n grows to: its input size, or finalBendSize for a bend node.
  const tlp::Size& fullSize(tlp::node n) const { return nodeFullSizes[n.id]; }
  double nodeStrength(tlp::node n) const { return nodeStrengths[n.id]; }
  bool isInputNode(tlp::node n) const { return inputNodes[n.id] != 0; }
  tlp::Coord& force(tlp::node n) { return nodeForces[n.id]; }
  const tlp::Coord& force(tlp::node n) const { return nodeForces[n.id]; }
  // The numberOfSectors movement limits of node n in the current iteration.
  double* limits(tlp::node n) { return nodeLimits.data() + std::size_t(n.id) * numberOfSectors; }
  const double* limits(tlp::node n) const {
    return nodeLimits.data() + std::size_t(n.id) * numberOfSectors;
  }
  // Where `limit`, one of the limits that limits(n) gives, lies among all: n's id times
  // numberOfSectors plus the sector.
  std::size_t limitPlace(const double* limit) const {
    return static_cast<std::size_t>(limit - nodeLimits.data());
  }
  double& limitAt(std::size_t place) { return nodeLimits[place]; }

  // Flat arrays of the segments (working edges) by id, filled when a segment's record is made;
  // a deleted segment's entries stay until its id is used again.
  std::pair<tlp::node, tlp::node> segmentEnds(tlp::edge e) const { return segmentEndNodes[e.id]; }
  double segmentStrength(tlp::edge e) const { return segmentStrengths[e.id]; }
  bool segmentCrossable(tlp::edge e) const { return (segmentFlags[e.id] & crossableFlag) != 0; }
  bool segmentFlexible(tlp::edge e) const { return (segmentFlags[e.id] & flexibleFlag) != 0; }
  // Starts loading the ends and the strength of segment e ahead of their reads: the passes read
  // them for every segment a query gives, and nearby segments may have ids far apart.
  void prefetchSegment(tlp::edge e) const {
    __builtin_prefetch(&segmentEndNodes[e.id]);
    __builtin_prefetch(&segmentStrengths[e.id]);
  }

  // Rebuilds the visibility index from the region sets at once; callers that change region sets
  // must call it before the next query.
  void invalidateVisibility() {
    visibility.rebuild(oEdges, sNodes);
    visibilityStale = false;
  }

  // Changes of the working graph between rebuilds, which keep the records, the flat arrays and
  // both indexes right. addSegment makes the record of segment e (already in sGraph) of input
  // edge oEdge; removeSegment and removeSNode delete the record of an element that sGraph no
  // longer holds. Made elements are stored in the spatial index at once; the visibility index
  // takes them at the next rebuild.
  void addSegment(tlp::edge e, OEdgeData* oEdge);
  void removeSegment(tlp::edge e);
  void removeSNode(tlp::node n);

  // The current nodes and segments whose rectangles (at the last rebuild, or when made since)
  // meet `box`, in no particular order; nothing before the first rebuild.
  void nodesMeeting(const Box& box, std::vector<tlp::node>& result) const {
    spatial.nodesMeeting(box, result);
  }
  void segmentsMeeting(const Box& box, std::vector<tlp::edge>& result) const {
    spatial.segmentsMeeting(box, result);
  }
  const SpatialIndex& spatialIndex() const { return spatial; }
  const VisibilityIndex& visibilityIndex() const { return visibility; }

private:
  static constexpr unsigned char crossableFlag = 1;
  static constexpr unsigned char flexibleFlag = 2;

  std::vector<tlp::Coord> nodePositions;
  // 1 where setPosition changed the position since sLayout last had it.
  std::vector<unsigned char> nodeUnsynced;
  // Whether the indexes may differ from what a rebuild would make now. A move counts from the
  // sync that writes it into sLayout, and every reset syncs before it reads this.
  bool changedSinceBuild = true;
  std::vector<tlp::Size> nodeWorkingSizes;
  std::vector<tlp::Size> nodeFullSizes;
  std::vector<double> nodeStrengths;
  std::vector<unsigned char> inputNodes;
  std::vector<tlp::Coord> nodeForces;
  // numberOfSectors per node id.
  std::vector<double> nodeLimits;
  std::vector<std::pair<tlp::node, tlp::node>> segmentEndNodes;
  std::vector<double> segmentStrengths;
  std::vector<unsigned char> segmentFlags;
  // Whether any segment has been crossable: the queries skip the test where none was.
  bool hadCrossableSegment = false;

  // Whether the forces and limits have been made: only once the preprocessing is over, as the
  // planarisation is the dearest step of a run in memory and needs neither.
  bool iterationArraysMade = false;

  // Room for node ids below nodeIds and segment ids below segmentIds, so that the arrays do not
  // grow by doubling while the segmented graph is made.
  void reserveArrays(std::size_t nodeIds, std::size_t segmentIds);
  void growNodeArrays(tlp::node n);
  void makeIterationArrays();
  void clearForcesAndLimits();

  SpatialIndex spatial;
  VisibilityIndex visibility;
  // Whether segments or nodes have been made or deleted since the visibility index was built:
  // the next rebuild of the spatial index builds it again.
  bool visibilityStale = true;
  void setSegmentArrays(tlp::edge e, const SEdgeData& record);
};

#endif
