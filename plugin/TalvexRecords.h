// The working records of a run, one per element of the input graph and of the working graph, the
// maps that hold them by id, the region sets that decide visibility, and the run's named
// constants.
#ifndef TALVEX_TALVEXRECORDS_H
#define TALVEX_TALVEXRECORDS_H

#include <tulip/Coord.h>
#include <tulip/Edge.h>
#include <tulip/Node.h>
#include <tulip/Size.h>

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <initializer_list>
#include <list>
#include <vector>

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

// Ids of the regions (extended faces of the planarised drawing) that an element touches or
// bounds, kept sorted ascending and without repeats by insert. A node sees an input edge when
// they share a region; keeping region ids per element instead of an edge set per node keeps
// visibility linear in the drawing. Every input edge and every working node holds one, and most
// hold one or two ids (an edge bounds two regions), so up to two ids are kept in the set itself
// and more on the heap: 16 bytes a set instead of a vector's 24 and a heap block of its own.
class RegionSet {
public:
  using const_iterator = const unsigned int*;

  RegionSet() {}
  RegionSet(std::initializer_list<unsigned int> regions) {
    for (unsigned int region : regions)
      insert(region);
  }
  RegionSet(const RegionSet& other) { assign(other); }
  RegionSet(RegionSet&& other) noexcept { take(other); }
  RegionSet& operator=(const RegionSet& other) {
    if (this != &other) {
      count = 0;
      assign(other);
    }
    return *this;
  }
  RegionSet& operator=(RegionSet&& other) noexcept {
    if (this != &other) {
      release();
      take(other);
    }
    return *this;
  }
  ~RegionSet() { release(); }

  // Regions mostly arrive in ascending order, which appends.
  void insert(unsigned int region) {
    if (count > 0 && !(back() < region)) {
      unsigned int* at = std::lower_bound(ids(), ids() + count, region);
      if (at != ids() + count && *at == region)
        return;
    }
    if (count == room)
      grow(2 * room);
    unsigned int* at = std::lower_bound(ids(), ids() + count, region);
    std::copy_backward(at, ids() + count, ids() + count + 1);
    *at = region;
    ++count;
  }
  void reserve(std::size_t wanted) {
    if (wanted > room)
      grow(static_cast<unsigned int>(wanted));
  }
  void clear() { count = 0; }
  bool empty() const { return count == 0; }
  std::size_t size() const { return count; }
  unsigned int back() const { return ids()[count - 1]; }
  const_iterator begin() const { return ids(); }
  const_iterator end() const { return ids() + count; }
  bool operator==(const RegionSet& other) const {
    return count == other.count && std::equal(begin(), end(), other.begin());
  }

private:
  static constexpr unsigned int inlineRoom = 2;

  bool onHeap() const { return room > inlineRoom; }
  unsigned int* ids() { return onHeap() ? heapIds : inlineIds; }
  const unsigned int* ids() const { return onHeap() ? heapIds : inlineIds; }

  // Room for `wanted` ids, keeping those held.
  void grow(unsigned int wanted) {
    unsigned int* larger = new unsigned int[wanted];
    std::copy(ids(), ids() + count, larger);
    release();
    heapIds = larger;
    room = wanted;
  }
  // Copies the ids of `other` into this set, whose ids are none.
  void assign(const RegionSet& other) {
    reserve(other.count);
    std::copy(other.begin(), other.end(), ids());
    count = other.count;
  }
  // Takes over the ids of `other`, which is left empty; this set holds no heap block.
  void take(RegionSet& other) {
    count = other.count;
    room = other.room;
    if (other.onHeap())
      heapIds = other.heapIds;
    else
      std::copy(other.inlineIds, other.inlineIds + other.count, inlineIds);
    other.count = 0;
    other.room = inlineRoom;
  }
  void release() {
    if (onHeap())
      delete[] heapIds;
    room = inlineRoom;
  }

  unsigned int count = 0;
  unsigned int room = inlineRoom;
  union {
    unsigned int inlineIds[inlineRoom];
    unsigned int* heapIds;
  };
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

#endif
