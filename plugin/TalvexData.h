// The working model of one layout run: the input graph beside the segmented working graph, one
// record per element, the run's named constants and scalar state, the two quad trees for
// proximity queries and the regions that decide which edges each node sees.
#ifndef TALVEX_TALVEXDATA_H
#define TALVEX_TALVEXDATA_H

#include "QuadTreeNode.h"

#include <tulip/BooleanProperty.h>
#include <tulip/Coord.h>
#include <tulip/DoubleProperty.h>
#include <tulip/Graph.h>
#include <tulip/IntegerProperty.h>
#include <tulip/LayoutProperty.h>
#include <tulip/Rectangle.h>
#include <tulip/Size.h>
#include <tulip/SizeProperty.h>

#include <algorithm>
#include <array>
#include <cstddef>
#include <cstdint>
#include <initializer_list>
#include <list>
#include <string>
#include <utility>
#include <vector>

namespace PlMap {
class PlaneMap;
class ExtendedFace;
} // namespace PlMap

const double maxMovementFactor = 5.0;
const double nullMovement = 0.001;
const int numberOfSectors = 8;
const int refreshInterval = 10;
const int maxFitSizeAttempts = 10;
const tlp::Size initialSize(0.001f, 0.001f, 1.0f);
const tlp::Size finalBendSize(1.0f, 1.0f, 1.0f);
const double initialActraction = 1.0;
const double finalActraction = 0.4;
const double initialRepulsion = 2.0;
const double finalRepulsion = 5.0;
const double initialExpansion = 3.0;
const double finalExpansion = 3.0;
const double initialContraction = 2.0;
const double finalContraction = 2.0;
const double globalGravityFactor = 0.5;

using Box = tlp::Rectangle<float, double>;

// Ids of the regions (extended faces of the planarised drawing) that an element touches or
// bounds, kept sorted ascending and without repeats by insert. A node sees an input edge when
// they share a region; keeping region ids per element instead of an edge set per node keeps
// visibility linear in the drawing.
class RegionSet {
public:
  using const_iterator = std::vector<unsigned int>::const_iterator;

  RegionSet() = default;
  RegionSet(std::initializer_list<unsigned int> regions) {
    for (unsigned int region : regions)
      insert(region);
  }

  // Regions mostly arrive in ascending order, which appends.
  void insert(unsigned int region) {
    if (ids.empty() || ids.back() < region) {
      ids.push_back(region);
      return;
    }
    const auto at = std::lower_bound(ids.begin(), ids.end(), region);
    if (*at != region)
      ids.insert(at, region);
  }
  void reserve(std::size_t count) { ids.reserve(count); }
  void clear() { ids.clear(); }
  bool empty() const { return ids.empty(); }
  std::size_t size() const { return ids.size(); }
  unsigned int back() const { return ids.back(); }
  const_iterator begin() const { return ids.begin(); }
  const_iterator end() const { return ids.end(); }
  bool operator==(const RegionSet& other) const { return ids == other.ids; }

private:
  std::vector<unsigned int> ids;
};

// True when the two sorted region sets have an id in common.
bool shareRegion(const RegionSet& a, const RegionSet& b);

// Records of a working-graph element kind, indexed by element id and walked in ascending id.
// TalvexData deletes the records through the map; a record that set() replaces under the same
// id is deleted there, as nothing else holds it.
template <typename Handle, typename Record> class RecordMap {
public:
  // Null for an id without a record, also past the largest id.
  Record* get(Handle h) const { return h.id < slots.size() ? slots[h.id] : nullptr; }
  Record* operator[](Handle h) const { return get(h); }
  void set(Handle h, Record* record) {
    if (h.id >= slots.size())
      slots.resize(h.id + 1, nullptr);
    Record*& slot = slots[h.id];
    if (slot == record)
      return;
    count += (slot == nullptr) - (record == nullptr);
    delete slot;
    slot = record;
  }
  // Forgets the record without deleting it: its owner deletes it.
  void erase(Handle h) {
    if (h.id < slots.size() && slots[h.id] != nullptr) {
      slots[h.id] = nullptr;
      --count;
    }
  }
  std::size_t size() const { return count; }

  // Walks the records in ascending id. It stays valid while the map grows: it reads the slots
  // through the map and is at the end once past the last slot, wherever the end was when the
  // walk began, so records added during a walk at larger ids are visited too.
  class const_iterator {
  public:
    const_iterator(const std::vector<Record*>& s, std::size_t i) : slots(&s), index(i) { skip(); }
    Record* operator*() const { return (*slots)[index]; }
    const_iterator& operator++() {
      ++index;
      skip();
      return *this;
    }
    bool operator!=(const const_iterator& o) const {
      return atEnd() != o.atEnd() || (!atEnd() && index != o.index);
    }

  private:
    bool atEnd() const { return index >= slots->size(); }
    void skip() {
      while (index < slots->size() && (*slots)[index] == nullptr)
        ++index;
    }
    const std::vector<Record*>* slots;
    std::size_t index;
  };
  const_iterator begin() const { return const_iterator(slots, 0); }
  // Past every slot, however many there come to be.
  const_iterator end() const { return const_iterator(slots, SIZE_MAX); }

private:
  std::vector<Record*> slots;
  std::size_t count = 0;
};

class OEdgeData {
public:
  tlp::edge theEdge;
  tlp::node source;
  tlp::node target;
  bool crossable;
  bool flexible;
  double strength;
  std::list<tlp::node> bends;
  std::list<tlp::edge> segments;
  // The regions this edge bounds.
  RegionSet regions;
  // The regions a bend node made on this edge touches: for a bendable edge that is not
  // crossable, those it bounds, so that its bends see what these regions bound.
  RegionSet bendRegions;

  OEdgeData(tlp::edge e, tlp::node src, tlp::node tgt, bool isCrossable, bool isFlexible,
            double strgth);
};

// A working node's record. Its force and its sector limits live in the flat arrays of
// TalvexData, beside its position and sizes.
class SNodeData {
public:
  tlp::node theNode;
  bool isONode;
  double strength;
  // The regions the node touches: it sees exactly the input edges that bound one of them.
  RegionSet regions;

  SNodeData(tlp::node n, bool isONode, double strgth);
};

class SEdgeData {
public:
  tlp::edge theEdge;
  OEdgeData* oEdge;
  double strength;
  bool crossable;
  bool flexible;

  SEdgeData(tlp::edge theEdge, OEdgeData* oEdge);
};

class TalvexData;

// A segment as the last tree rebuild indexed it: its record then (null for ids that were no
// segment), its rectangle and whether the edge tree stores it; and the regions its input edge
// bounds when they are at most two (noRegion fills the places left; fewRegions is false when the
// edge bounds more).
struct IndexedSegment {
  static constexpr unsigned int noRegion = ~0u;
  const SEdgeData* record = nullptr;
  Box box;
  bool stored = false;
  bool fewRegions = false;
  unsigned int regions[2] = {noRegion, noRegion};
};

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
  talvex::QuadTreeNode<tlp::node>* nTree;
  talvex::QuadTreeNode<tlp::edge>* eTree;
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

  TalvexData(tlp::Graph* oGraph, tlp::LayoutProperty* oLayout, tlp::SizeProperty* oSize,
             double delta, double gamma, tlp::BooleanProperty* crossable,
             tlp::BooleanProperty* flexible, tlp::DoubleProperty* strength);
  ~TalvexData();
  TalvexData(const TalvexData&) = delete;
  TalvexData& operator=(const TalvexData&) = delete;

  void setTemperature(unsigned int currentIteration, unsigned int totalIterations);
  void reset();
  Box getBox(const tlp::Coord& position, float xShift, float yShift) const;
  Box combineBoxes(const Box& boxA, const Box& boxB) const;
  Box getSNodeBox(tlp::node theNode) const;
  Box getSEdgeBox(tlp::edge theEdge) const;
  void getNearbySNodes(tlp::node theNode, double distance, std::vector<tlp::node>& result,
                       bool onlyGreaterId) const;
  void getNearbySEdges(tlp::node theNode, double distance, std::vector<tlp::edge>& result,
                       bool onlyVisible) const;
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
  //  - positions: taken from sLayout at every reset and when a record is created; setPosition
  //    writes both, so sLayout stays right for the framework and the flexible-edge code, and
  //    what other code writes into sLayout counts from the next reset on;
  //  - working sizes: taken from the run's size property at the start of every pass that
  //    reads them (takeWorkingSizes);
  //  - full size, strength, input or bend: fixed when the record is created;
  //  - forces and limits: cleared at every reset.
  // Reading them is safe from many threads at once; nothing is filled lazily.
  const tlp::Coord& position(tlp::node n) const { return nodePositions[n.id]; }
  void setPosition(tlp::node n, const tlp::Coord& p);
  const tlp::Size& workingSize(tlp::node n) const { return nodeWorkingSizes[n.id]; }
  void takeWorkingSizes(const tlp::SizeProperty& sizes);
  // The size working node n grows to: its input size, or finalBendSize for a bend node.
  const tlp::Size& fullSize(tlp::node n) const { return nodeFullSizes[n.id]; }
  double nodeStrength(tlp::node n) const { return nodeStrengths[n.id]; }
  bool isInputNode(tlp::node n) const { return inputNodes[n.id] != 0; }
  tlp::Coord& force(tlp::node n) { return nodeForces[n.id]; }
  const tlp::Coord& force(tlp::node n) const { return nodeForces[n.id]; }
  // The numberOfSectors movement limits of node n in the current iteration.
  double* limits(tlp::node n) { return nodeLimits[n.id].data(); }
  const double* limits(tlp::node n) const { return nodeLimits[n.id].data(); }

  // Flat arrays of the segments (working edges) by id, as the construction or the last rebuild
  // found them: segments made or deleted since count from the next rebuild on.
  std::pair<tlp::node, tlp::node> segmentEnds(tlp::edge e) const { return segmentEndNodes[e.id]; }
  double segmentStrength(tlp::edge e) const { return segmentStrengths[e.id]; }
  bool segmentCrossable(tlp::edge e) const { return (segmentFlags[e.id] & crossableFlag) != 0; }
  bool segmentFlexible(tlp::edge e) const { return (segmentFlags[e.id] & flexibleFlag) != 0; }

  // Rebuilds the visibility index from the region sets; for callers that change them.
  void invalidateVisibility() { indexVisibility(); }

private:
  static constexpr unsigned char crossableFlag = 1;
  static constexpr unsigned char flexibleFlag = 2;

  std::vector<tlp::Coord> nodePositions;
  std::vector<tlp::Size> nodeWorkingSizes;
  std::vector<tlp::Size> nodeFullSizes;
  std::vector<double> nodeStrengths;
  std::vector<unsigned char> inputNodes;
  std::vector<tlp::Coord> nodeForces;
  std::vector<std::array<double, numberOfSectors>> nodeLimits;
  std::vector<std::pair<tlp::node, tlp::node>> segmentEndNodes;
  std::vector<double> segmentStrengths;
  std::vector<unsigned char> segmentFlags;

  void growNodeArrays(tlp::node n);
  void takePositions();
  void clearForcesAndLimits();
  void takeSegments();

  // What the last tree rebuild indexed, by element id: the node rectangles (which the edge pass
  // reuses) and the segments.
  std::vector<Box> sNodeBoxes;
  std::vector<IndexedSegment> indexedSegments;
  // Visibility as the visible-segment query reads it, taken from the region sets at every
  // rebuild (region sets changed later count from the next rebuild or invalidateVisibility on):
  // the regions of every indexed segment, and for every region r the segments of the input
  // edges bounding it, regionSegments[regionSegmentStart[r]] up to regionSegmentStart[r + 1].
  std::vector<std::size_t> regionSegmentStart;
  std::vector<tlp::edge> regionSegments;
  void indexVisibility();
  std::size_t regionSegmentCount(const RegionSet& regions) const;
  bool stillIndexed(tlp::edge s, const SEdgeData* segment) const;
};

#endif
