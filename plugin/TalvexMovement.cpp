// Movement limits and node moves: every node gets eight sector limits from the nearby segments it
// sees, so that no move can carry it through one of them, and then moves along its force within
// the limit of the force's sector.
#include "Talvex.h"

#include "TalvexParallel.h"
#include "libExtGraph.h"
#include "libGeometry.h"

#include <algorithm>
#include <cmath>
#include <limits>
#include <vector>

#include <omp.h>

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

// A limit lowered to a candidate, branch-free: the candidate when it is smaller; a candidate that
// is not a number leaves the limit as it is, and a zero candidate lowers to +0 whatever its sign,
// so that the order in which a -0 and a +0 arrive cannot show in the result.
inline double lowered(double limit, double candidate) {
  candidate += 0.0;
  return candidate < limit ? candidate : limit;
}

// Lowers a limit that no other thread writes meanwhile to a candidate, with no exchange. The load
// and the store are atomic (plain moves on common processors), as other threads may read the
// limit meanwhile.
inline void lowerOwned(double& limit, double candidate) {
  const double value = lowered(talvex_parallel::readShared(limit), candidate);
  __atomic_store(&limit, &value, __ATOMIC_RELAXED);
}

using LimitPassStorage = TalvexData::LimitPassStorage;

// The part of a pass's items (nodes, or segments) that one thread is given, in the order of the
// working graph's.
struct PassChunk {
  unsigned int thread;
  long begin, end;
};

// The chunk of `count` items that thread t of a team of `team` is given.
PassChunk chunkOf(std::size_t count, unsigned int t, unsigned int team) {
  const auto bound = [count, team](unsigned int k) { return static_cast<long>(count * k / team); };
  return {t, bound(t), bound(t + 1)};
}

// A share of the items of a phase of the pass (nodes, or segments): those from `begin` to `end`
// (excluded) of the items of thread `from`.
struct WorkPiece {
  unsigned int from;
  long begin, end;
};

// The threads share out the work of a phase: every thread is given a range of items, and takes
// its items from the front of its range, a few at a time; a thread done with its own takes the
// last items of the range with the most left, so that a thread held up (by a busy core or by a
// denser part of the drawing) does not hold up the phase. Stolen items are examined far from
// where their owner works. Pieces are small, as the nodes of a tree can take long each: the
// threads then still finish close together.
constexpr std::uint64_t workHalf = 32;
constexpr long workPiece = 16;

inline std::uint64_t packWork(long begin, long end) {
  return std::uint64_t(begin) | std::uint64_t(end) << workHalf;
}

// Gives thread t the items from `begin` to `end`: before a barrier of the phase's team.
void offerWork(LimitPassStorage::Thread& t, long begin, long end) {
  t.work.store(packWork(begin, end), std::memory_order_relaxed);
}

// Takes up to workPiece items of `from`'s range, from the front or from the back.
bool takeWorkOf(LimitPassStorage::Thread& t, unsigned int from, bool front, WorkPiece& piece) {
  std::uint64_t left = t.work.load(std::memory_order_relaxed);
  for (;;) {
    const long begin = static_cast<long>(left & 0xffffffffu);
    const long end = static_cast<long>(left >> workHalf);
    if (begin >= end)
      return false;
    piece = front ? WorkPiece{from, begin, std::min(begin + workPiece, end)}
                  : WorkPiece{from, std::max(end - workPiece, begin), end};
    const std::uint64_t rest = front ? packWork(piece.end, end) : packWork(begin, piece.begin);
    if (t.work.compare_exchange_weak(left, rest, std::memory_order_relaxed))
      return true;
  }
}

// The next items for thread `thread`, its own while it has some; false when none is left.
bool takeWork(LimitPassStorage& storage, unsigned int thread, WorkPiece& piece) {
  if (takeWorkOf(storage.threads[thread], thread, true, piece))
    return true;
  for (;;) {
    unsigned int fullest = thread;
    long most = 0;
    for (unsigned int t = 0; t < storage.threads.size(); ++t) {
      const std::uint64_t left = storage.threads[t].work.load(std::memory_order_relaxed);
      const long count =
          static_cast<long>(left >> workHalf) - static_cast<long>(left & 0xffffffffu);
      if (count > most) {
        most = count;
        fullest = t;
      }
    }
    if (most == 0)
      return false;
    if (takeWorkOf(storage.threads[fullest], fullest, false, piece))
      return true;
  }
}

// Calls examine(from, i) for every item that the thread takes in the phase.
template <typename Examine>
void forEachTaken(LimitPassStorage& storage, unsigned int thread, Examine examine) {
  WorkPiece piece;
  while (takeWork(storage, thread, piece))
    for (long i = piece.begin; i < piece.end; ++i)
      examine(piece.from, i);
}

// Every thread of a limit pass examines one contiguous chunk of the nodes and owns the limits of
// the ids from its chunk's first node up to the next chunk's first: the limits of all the nodes of
// its chunk while the nodes are in ascending id order, as they are unless nodes were deleted (a
// graph fills the place of a deleted node with its last one): more lowerings are then kept aside,
// with the same result. Nearby nodes mostly have close ids, so that most lowerings of a thread
// are of limits it owns, and the threads write far apart.
void prepareOwnership(TalvexData& data, const std::vector<tlp::node>& nodes, unsigned int team) {
  LimitPassStorage& storage = data.limitPass;
  const unsigned int idLimit = static_cast<unsigned int>(ExtGraph::idLimit(nodes));
  storage.ownedFrom.assign(team + 1, idLimit);
  storage.ownedFrom[0] = 0;
  for (unsigned int t = 1; t < team; ++t) {
    const PassChunk chunk = chunkOf(nodes.size(), t, team);
    const unsigned int first = chunk.begin < chunk.end ? nodes[chunk.begin].id : idLimit;
    storage.ownedFrom[t] = std::min(std::max(first, storage.ownedFrom[t - 1]), idLimit);
  }
  if (storage.threads.size() != team) {
    std::vector<LimitPassStorage::Thread> threads(team);
    for (LimitPassStorage::Thread& thread : threads)
      thread.keptAsideByOwner.resize(team);
    storage.threads.swap(threads);
  }
  for (unsigned int t = 0; t < team; ++t) {
    const PassChunk chunk = chunkOf(nodes.size(), t, team);
    offerWork(storage.threads[t], chunk.begin, chunk.end);
  }
}

// Called by every thread of a parallel region: readies the ownership for the region's team and
// gives the calling thread's chunk of `nodes`.
PassChunk takeChunk(TalvexData& data, const std::vector<tlp::node>& nodes) {
  const unsigned int team = static_cast<unsigned int>(omp_get_num_threads());
#pragma omp single
  prepareOwnership(data, nodes, team);
  return chunkOf(nodes.size(), static_cast<unsigned int>(omp_get_thread_num()), team);
}

// One thread's lowerings of limits in a pass. It lowers the limits of the nodes it owns in place
// and those of the other nodes in copies of its own, which their owners apply once every thread is
// done (applyKeptAside): every limit is a minimum over its candidates, the same in any order. A
// thread's lowerings then need no atomic exchange, and the threads do not write to the same cache
// lines.
class LimitWriter {
public:
  // How the limits of a node that another thread owns are lowered.
  enum class Copies {
    // In a copy of all eight, kept aside at once and started at no limit, so that the owner's
    // limits are never read: the full search lowers five limits of both ends of every pair.
    everyLimit,
    // In a staged copy of their values of the moment, kept aside limit by limit where it went
    // lower: the pruned search lowers one limit of an end, of few pairs, and the copies of one
    // limit each take an eighth of the memory.
    loweredOnes
  };

  // The writer of the thread whose chunk is given, in a pass readied by takeChunk.
  LimitWriter(TalvexData& data, const PassChunk& chunk, Copies copies)
      : data(data), own(&data.limitPass.threads[chunk.thread]), thread(chunk.thread),
        copies(copies), ownedLimits(addressOfLimits(data, data.limitPass.ownedFrom[thread])),
        ownedBytes(addressOfLimits(data, data.limitPass.ownedFrom[thread + 1]) - ownedLimits) {
    // The copies and the table of the last pass lay in its scratch: the pass starts with none.
    own->keptAsideBlocks.clear();
    own->keptAsideTable = nullptr;
    own->keptAsideTableSize = 0;
    forgetKeptAside();
  }
  // The writer of lowerings on the calling thread alone, which owns every limit.
  explicit LimitWriter(TalvexData& data)
      : data(data), copies(Copies::everyLimit), ownedLimits(0), ownedBytes(~std::uintptr_t(0)) {}

  // The limits of node n that the thread lowers, with lowerOwned: the node's own when the thread
  // owns them, else its copy of all eight, or a staged copy, one of two taken in turn (the two
  // ends of a pair). A staged copy is kept aside when it is taken again, and by keepStaged: only
  // the limits lowered below the model's of the moment, as a limit only goes down. Most of the
  // segment ends that a thread meets lie far from the nodes it owns on drawings whose ids follow
  // no spatial order.
  double* limitsFor(tlp::node n) {
    double* limits = data.limits(n);
    // The owned limits lie side by side: one comparison of addresses tells.
    if (reinterpret_cast<std::uintptr_t>(limits) - ownedLimits < ownedBytes)
      return limits;
    const std::size_t place = data.limitPlace(limits);
    if (copies == Copies::everyLimit)
      return &keptAsideLimits(place);
    Staged& copy = staged[nextStaged];
    nextStaged ^= 1;
    keepAside(copy);
    copy.place = place;
    for (int k = 0; k < numberOfSectors; ++k)
      copy.limits[k] = talvex_parallel::readShared(limits[k]);
    return copy.limits;
  }
  // Keeps aside what the staged copies lowered: before the limits they stand for are read.
  void keepStaged() {
    keepAside(staged[0]);
    keepAside(staged[1]);
  }

  // Applies what the other threads kept aside for the nodes that this one owns: after a barrier,
  // once they are done with the pass, and before the barrier after which they forget it.
  void applyKeptAside() {
    for (LimitPassStorage::Thread& other : data.limitPass.threads)
      for (unsigned int number : other.keptAsideByOwner[thread])
        lowerOwned(data.limitAt(placeOf(other, number)), copyOf(other, number));
  }
  // Empties the thread's copies, once their owners have applied them.
  void forgetKeptAside() {
    if (own->keptAsideCount == 0)
      return;
    std::fill(own->keptAsideTable, own->keptAsideTable + own->keptAsideTableSize, 0u);
    own->keptAsideCount = 0;
    for (std::vector<unsigned int>& numbers : own->keptAsideByOwner)
      numbers.clear();
  }

  LimitPassStorage::Thread& threadStorage() { return *own; }

private:
  // A copy of the eight limits of a node at `place` (none when noPlace).
  static constexpr std::size_t noPlace = ~std::size_t(0);
  struct Staged {
    std::size_t place = noPlace;
    double limits[numberOfSectors];
  };
  void keepAside(Staged& copy) {
    if (copy.place == noPlace)
      return;
    for (int k = 0; k < numberOfSectors; ++k) {
      const double& limit = data.limitAt(copy.place + k);
      if (copy.limits[k] + 0.0 < talvex_parallel::readShared(limit))
        lowerOwned(keptAside(copy.place + k, limit), copy.limits[k]);
    }
    copy.place = noPlace;
  }

  static std::uint32_t& placeOf(LimitPassStorage::Thread& t, unsigned int number) {
    return t.keptAsideBlocks[number / LimitPassStorage::keptAsideBlock]
        ->places[number % LimitPassStorage::keptAsideBlock];
  }
  static double& copyOf(LimitPassStorage::Thread& t, unsigned int number) {
    return t.keptAsideBlocks[number / LimitPassStorage::keptAsideBlock]
        ->limits[number % LimitPassStorage::keptAsideBlock];
  }

  // The thread's copy of the model's limit `limit` at `place`, made from its value of the moment
  // if it has none.
  double& keptAside(std::size_t place, const double& limit) {
    bool made;
    double& copy = keptAsideLimits(place, made);
    if (made)
      copy = talvex_parallel::readShared(limit);
    return copy;
  }
  // The thread's copy of the eight limits from `place` on, side by side, made at no limit if it
  // has none.
  double& keptAsideLimits(std::size_t place) {
    bool made;
    double& first = keptAsideLimits(place, made);
    if (made)
      std::fill(&first, &first + numberOfSectors, noLimit);
    return first;
  }
  // The limits a copy holds, side by side; their number divides the blocks' size.
  unsigned int copySize() const { return copies == Copies::everyLimit ? numberOfSectors : 1; }
  // Where the table's search for the copy from `place` on starts: the copies' first places are
  // multiples of their size.
  std::size_t firstSlot(std::size_t place) const {
    return (place / copySize()) & (own->keptAsideTableSize - 1);
  }
  // The first limit of the thread's copy from `place` on; `made` tells whether it was made now,
  // with no value yet. The table holds the copies by their first limit's place.
  double& keptAsideLimits(std::size_t place, bool& made) {
    const unsigned int count = copySize();
    if (own->keptAsideTableSize < 2 * (own->keptAsideCount / count + 1))
      growTable();
    const std::size_t mask = own->keptAsideTableSize - 1;
    std::size_t slot = firstSlot(place);
    for (; own->keptAsideTable[slot] != 0; slot = (slot + 1) & mask) {
      const unsigned int number = own->keptAsideTable[slot] - 1;
      if (placeOf(*own, number) == place) {
        made = false;
        return copyOf(*own, number);
      }
    }
    const unsigned int first = static_cast<unsigned int>(own->keptAsideCount);
    own->keptAsideCount += count;
    own->keptAsideTable[slot] = first + 1;
    if (first / LimitPassStorage::keptAsideBlock == own->keptAsideBlocks.size())
      own->keptAsideBlocks.push_back(
          data.passScratch.takeArray<LimitPassStorage::KeptAsideBlock>(1));
    std::vector<unsigned int>& byOwner =
        own->keptAsideByOwner[ownerOf(static_cast<unsigned int>(place / numberOfSectors))];
    for (unsigned int k = 0; k < count; ++k) {
      placeOf(*own, first + k) = static_cast<std::uint32_t>(place + k);
      byOwner.push_back(first + k);
    }
    made = true;
    return copyOf(*own, first);
  }

  void growTable() {
    const std::size_t size = std::max<std::size_t>(1024, 2 * own->keptAsideTableSize);
    unsigned int* table = data.passScratch.takeArray<unsigned int>(size);
    std::fill(table, table + size, 0u);
    own->keptAsideTable = table;
    own->keptAsideTableSize = size;
    const std::size_t mask = size - 1;
    for (unsigned int number = 0; number < own->keptAsideCount; number += copySize()) {
      std::size_t slot = firstSlot(placeOf(*own, number));
      while (table[slot] != 0)
        slot = (slot + 1) & mask;
      table[slot] = number + 1;
    }
  }

  unsigned int ownerOf(unsigned int id) const {
    const std::vector<unsigned int>& ownedFrom = data.limitPass.ownedFrom;
    return static_cast<unsigned int>(std::upper_bound(ownedFrom.begin(), ownedFrom.end(), id) -
                                     ownedFrom.begin() - 1);
  }

  TalvexData& data;
  LimitPassStorage::Thread* own = nullptr;
  unsigned int thread = 0;
  const Copies copies;
  static std::uintptr_t addressOfLimits(TalvexData& data, unsigned int id) {
    return reinterpret_cast<std::uintptr_t>(data.limits(tlp::node(id)));
  }

  // Where the owned limits start among the model's, and their extent, in bytes.
  const std::uintptr_t ownedLimits;
  const std::uintptr_t ownedBytes;
  Staged staged[2];
  unsigned int nextStaged = 0;
};

inline bool byId(tlp::edge a, tlp::edge b) {
  return a.id < b.id;
}

// The reach of a node towards an obstacle at border distance `distance`.
inline double reach(double distance) {
  return std::max(distance, 0.0) / distanceDivisor;
}

// The direction of sector border k is k pi/4: the border where sector k starts.
const double halfSqrt2 = 0.70710678118654752440;
const double borderX[numberOfSectors] = {1, halfSqrt2, 0, -halfSqrt2, -1, -halfSqrt2, 0, halfSqrt2};
const double borderY[numberOfSectors] = {0, halfSqrt2, 1, halfSqrt2, 0, -halfSqrt2, -1, -halfSqrt2};

// The limit factor of a sector whose nearest border makes the given dot product with a direction
// of planar length `length`: the cosine of their angle is the dot product over the length. The
// quotient is taken whatever the sign, so that callers need no branch.
inline double borderFactor(const tlp::Coord& direction, double length, unsigned int border) {
  const double dot = direction.x() * borderX[border] + direction.y() * borderY[border];
  // Rounding can take the quotient just below 1 where the direction lies on the border.
  const double secant = std::max(length / dot, 1.0);
  // At a right angle or beyond, no move along the sector advances towards the obstacle. Chosen
  // from a pair rather than by a branch, which the directions of a tree's pairs would often
  // mispredict.
  const double factors[2] = {secant, noLimit};
  return factors[dot <= 0];
}

// The border of sector j, i sectors counter-clockwise of a direction's, nearest to the direction:
// where it starts when it lies counter-clockwise of the direction (i > 0), where it ends otherwise.
inline unsigned int nearestBorder(int i, int j) {
  return sectorIndex(static_cast<unsigned int>(j + (i < 0 ? 1 : 0)));
}

// getMinSecant of a direction of planar length `length`, in line for the pairs.
inline double minSecant(const tlp::Coord& direction, double length, int i, int j) {
  if (i == 0)
    return 1;
  return borderFactor(direction, length, nearestBorder(i, j));
}

// The limits of the node whose pairs are being examined, kept here while its pairs are examined
// and lowered into the limits that the thread writes for the node once at the end. The model's
// limits of the node may be lowered meanwhile by the thread that owns them (the node being an end
// of a segment near another node): both are minimums over candidates, so the result is the same
// in any order.
class ExaminedNode {
public:
  ExaminedNode(TalvexData& data, tlp::node n, LimitWriter& writer)
      : node(n), position(data.position(n)), halfSide(Geom2D::halfLargerSide(data.workingSize(n))),
        writer(writer) {
    const double* shared = data.limits(n);
    for (int k = 0; k < numberOfSectors; ++k)
      own[k] = talvex_parallel::readShared(shared[k]);
  }
  ExaminedNode(const ExaminedNode&) = delete;
  ExaminedNode& operator=(const ExaminedNode&) = delete;
  ~ExaminedNode() {
    double* limits = writer.limitsFor(node);
    for (int k = 0; k < numberOfSectors; ++k)
      lowerOwned(limits[k], own[k]);
    writer.keepStaged();
  }

  // Lowers the node's limit of sector j (reduced) to a candidate.
  void lower(unsigned int j, double candidate) { own[j] = lowered(own[j], candidate); }
  // The node's limit of sector j (reduced), to be lowered only.
  double& limit(unsigned int j) { return own[j]; }
  const double* limits() const { return own; }
  // The limits of another node, an end of a segment near this one, as lowerEnd takes them.
  double* endLimits(tlp::node end) const { return writer.limitsFor(end); }
  // Lowers a limit of the end given by endLimits.
  void lowerEnd(double& limit, double candidate) const { lowerOwned(limit, candidate); }

  const tlp::node node;
  const tlp::Coord position;
  const float halfSide;

private:
  LimitWriter& writer;
  double own[numberOfSectors];
};

// The end nodes of an obstacle with their limits: one end node, or both ends of a segment
// (`second` valid).
struct ObstacleEnds {
  tlp::node first, second;
  double* firstLimits;
  double* secondLimits;
};

// A node that advances towards an obstacle in direction `towards` (of planar length `length`) by
// at most `distance` in any direction of its sectors, and the obstacle's end nodes (one or two)
// that advance back towards the node by at most as much, stay apart. The ends' sectors are
// centred on the one opposite to the node's; seen from the obstacle every border is turned by pi,
// so the ends' factors are the node's. The full search lowers all five limits around the
// direction, of the node and of the ends.
struct EveryLimit {
  void operator()(ExaminedNode& node, const tlp::Coord& towards, double length, double distance,
                  const ObstacleEnds& ends) const {
    const unsigned int sector = Geom2D::getOctant(towards);
    // The candidates of the offsets -2, -1, 1 and 2 from the borders sector - 1 to sector + 2 (as
    // minSecant takes them), and of the offset 0, all computed and all lowered without a branch:
    // tests whether a candidate can lower anything mispredict often and cost more than they spare.
    double candidate[rangeEnd - rangeStart + 1];
    for (int b = 0; b < 4; ++b)
      candidate[b < 2 ? b : b + 1] =
          borderFactor(towards, length, sectorIndex(sector + 7 + b)) * distance;
    candidate[2] = distance;
    const bool twoEnds = ends.second.isValid();
    for (int i = rangeStart; i <= rangeEnd; ++i) {
      const double c = candidate[i - rangeStart];
      node.lower(sectorIndex(sector + i), c);
      const unsigned int opposite = sectorIndex(sector + 4 + i);
      node.lowerEnd(ends.firstLimits[opposite], c);
      if (twoEnds)
        node.lowerEnd(ends.secondLimits[opposite], c);
    }
  }
};

// What the moves or the growth read of each node's limits after a pass: a move the limit of its
// force's sector, and only whether it is below the force's length; the growth the smallest of the
// eight.
class LimitsRead {
public:
  // Stands for "the smallest limit" where a sector is expected.
  static constexpr unsigned int smallest = numberOfSectors;

  LimitsRead(TalvexData& data, Talvex::LimitUse use, int threads) : use(use) {
    if (use != Talvex::LimitUse::moves)
      return;
    const std::vector<tlp::node>& nodes = data.sGraph->nodes();
    const std::size_t idCount = ExtGraph::idLimit(nodes);
    lengths = data.passScratch.takeArray<double>(idCount);
    sectors = data.passScratch.takeArray<unsigned char>(idCount);
    const long nodeCount = static_cast<long>(nodes.size());
#pragma omp parallel for num_threads(threads) schedule(static)
    for (long i = 0; i < nodeCount; ++i) {
      const tlp::node n = nodes[i];
      const tlp::Coord& force = data.force(n);
      const double length = Geom2D::module(force);
      // A node whose force is zero or not a number does not move, whatever its limits.
      const bool moves = force != tlp::Coord(0, 0, 0) && length > 0;
      lengths[n.id] = moves ? length : 0.0;
      sectors[n.id] = moves ? static_cast<unsigned char>(Geom2D::getOctant(force)) : 0;
    }
  }

  // The limit of node n that is read: the sector of its force (any sector for a node that does
  // not move), or `smallest`.
  unsigned int sectorRead(tlp::node n) const {
    return use == Talvex::LimitUse::growth ? smallest : sectors[n.id];
  }
  // The value of node n's limits that is read, or more, from its limits of the moment.
  double threshold(tlp::node n, const double* limits) const {
    return threshold(n, sectorRead(n), limits);
  }
  // The same, `sector` being sectorRead(n).
  double threshold(tlp::node n, unsigned int sector, const double* limits) const {
    if (sector == smallest) {
      double least = talvex_parallel::readShared(limits[0]);
      for (int k = 1; k < numberOfSectors; ++k)
        least = std::min(least, talvex_parallel::readShared(limits[k]));
      return least;
    }
    return std::min(lengths[n.id], talvex_parallel::readShared(limits[sector]));
  }

private:
  const Talvex::LimitUse use;
  // Moves: per node id, the length and the sector of the force that moves it (length 0: no move),
  // in the pass scratch.
  double* lengths = nullptr;
  unsigned char* sectors = nullptr;
};

// The offset of the read limit `read` of a node from `sector`, the sector of the direction from
// the node to an obstacle, in -3 to 4: 0 for the smallest limit, which is the candidate of the
// obstacle's own sector (every other candidate is a factor of at least 1 times it). Without a
// branch: the pairs of a tree read their limits in no pattern that a branch could follow.
inline int offsetOfRead(unsigned int read, unsigned int sector) {
  const int offset = static_cast<int>(sectorIndex(read - sector + 3)) - 3;
  return read == LimitsRead::smallest ? 0 : offset;
}

// Whether a pair has a candidate for the limit `offset` sectors from the direction's.
inline bool inRange(int offset) {
  return static_cast<unsigned int>(offset - rangeStart) <=
         static_cast<unsigned int>(rangeEnd - rangeStart);
}

// The candidate of a pair for the limit of the sector `offset` sectors (-2 to 2) counter-clockwise
// of `sector`, the sector of `towards`: what the full search lowers that limit to. The factor of
// the border is computed for the offset 0 too and left aside then, so that no branch is taken.
inline double candidateAt(const tlp::Coord& towards, double length, double distance,
                          unsigned int sector, int offset) {
  const double factors[2] = {
      borderFactor(towards, length, nearestBorder(offset, static_cast<int>(sector) + offset)), 1.0};
  return factors[offset == 0] * distance;
}

// The same pair for the moves or the growth: only the limit that is read, of the node and of each
// end, each to the candidate the full search gives it. Every limit a move reads is then the full
// search's, bit for bit, and so is the smallest of each node's eight (the full search's smallest
// is the least offset-0 candidate, or the start value); the other limits stay higher.
struct ReadLimit {
  const LimitsRead& read;

  void operator()(ExaminedNode& node, const tlp::Coord& towards, double length, double distance,
                  const ObstacleEnds& ends) const {
    // An obstacle with one end node has it stand for the second too: lowering a limit twice to
    // the same candidate changes nothing, and the steps below then need no branch for it.
    const bool twoEnds = ends.second.isValid();
    const tlp::node second = twoEnds ? ends.second : ends.first;
    double* const secondLimits = twoEnds ? ends.secondLimits : ends.firstLimits;
    const unsigned int nodeRead = read.sectorRead(node.node);
    const unsigned int firstRead = read.sectorRead(ends.first);
    const unsigned int secondRead = read.sectorRead(second);
    // Every candidate is at least the distance (or no number): none can lower what is read when
    // the distance reaches the thresholds of the moment of the node and of the ends.
    if (!((distance < read.threshold(node.node, nodeRead, node.limits())) |
          (distance < read.threshold(ends.first, firstRead, ends.firstLimits)) |
          (distance < read.threshold(second, secondRead, secondLimits))))
      return;
    const unsigned int sector = Geom2D::getOctant(towards);
    // What a limit that is not read would be lowered in, so that no branch tells them apart.
    double unread = noLimit;
    const int offset = offsetOfRead(nodeRead, sector);
    double& nodeLimit = readOr(unread, offset, node.limit(sectorIndex(sector + offset)));
    nodeLimit = lowered(nodeLimit, candidateAt(towards, length, distance, sector, offset));
    lowerEnd(node, firstRead, ends.firstLimits, towards, length, distance, sector, unread);
    lowerEnd(node, secondRead, secondLimits, towards, length, distance, sector, unread);
  }

private:
  // Lowers the limit that is read of an end, whose sectorRead is `endRead`, or `unread`.
  void lowerEnd(const ExaminedNode& node, unsigned int endRead, double* limits,
                const tlp::Coord& towards, double length, double distance, unsigned int sector,
                double& unread) const {
    const unsigned int opposite = sector + 4;
    const int offset = offsetOfRead(endRead, opposite);
    node.lowerEnd(readOr(unread, offset, limits[sectorIndex(opposite + offset)]),
                  candidateAt(towards, length, distance, sector, offset));
  }
  // `limit` when the pair has a candidate for it (`offset` in range), else `unread`: chosen from
  // a pair of addresses, which takes no branch.
  static double& readOr(double& unread, int offset, double& limit) {
    double* const choice[2] = {&unread, &limit};
    return *choice[inRange(offset)];
  }
};

// Lowers the limits of the examined node and of the ends of the segment from nodeA to nodeB
// (neither of them the examined node) for this pair, each facing as `face` lowers them;
// `direction` is the segment's.
template <typename Face>
void limitPair(TalvexData& data, ExaminedNode& node, tlp::node nodeA, tlp::node nodeB,
               const Geom2D::LineDirection& direction, const Face& face) {
  const tlp::Coord& N = node.position;
  const tlp::Coord& A = data.position(nodeA);
  const tlp::Coord& B = data.position(nodeB);
  // One line for the foot and for the test whether the foot lies on the segment.
  const Geom2D::Line line(A, B, direction);
  const tlp::Coord P = line.project(N);
  double* radiusA = node.endLimits(nodeA);
  double* radiusB = node.endLimits(nodeB);

  if (Geom2D::isPointInSegment(P, line)) {
    // The node faces the inside of the segment: the line limits the node, and the node limits
    // both ends alike in the opposite direction. The node-segment border distance comes from
    // the foot just computed.
    const tlp::Coord towards = P - N;
    const double length = Geom2D::module(towards);
    face(node, towards, length, reach(length - node.halfSide), {nodeA, nodeB, radiusA, radiusB});
    return;
  }

  // The foot lies beyond an end: the node and each end node limit each other. The whole segment
  // then lies beyond the line through its end E nearer to the foot, perpendicular to E - N, but
  // the other end may still swing towards the node: it too keeps to the bound of E, so that this
  // line keeps separating node and segment. The node-node border distances are those of the
  // directions' lengths.
  const tlp::Coord towardsA = A - N;
  const tlp::Coord towardsB = B - N;
  const double lengthA = Geom2D::module(towardsA);
  const double lengthB = Geom2D::module(towardsB);
  const double distanceAN = reach(Geom2D::borderDistance(
      lengthA, node.halfSide, Geom2D::halfLargerSide(data.workingSize(nodeA))));
  const double distanceBN = reach(Geom2D::borderDistance(
      lengthB, node.halfSide, Geom2D::halfLargerSide(data.workingSize(nodeB))));
  const tlp::node none;
  if (Geom2D::dotProduct(P - A, B - A) < 0) {
    face(node, towardsA, lengthA, distanceAN, {nodeA, nodeB, radiusA, radiusB});
    face(node, towardsB, lengthB, distanceBN, {nodeB, none, radiusB, nullptr});
  } else {
    face(node, towardsB, lengthB, distanceBN, {nodeA, nodeB, radiusA, radiusB});
    face(node, towardsA, lengthA, distanceAN, {nodeA, none, radiusA, nullptr});
  }
}

// Per segment id, the direction of every segment of the working graph at the current positions:
// the projections of a pass share it, and its square root and divisions stay out of the pairs,
// where they held up the test whether the foot lies on the segment.
// In the pass scratch.
const Geom2D::LineDirection* segmentDirections(TalvexData& data, int threads) {
  const std::vector<tlp::edge>& segments = data.sGraph->edges();
  Geom2D::LineDirection* const directions =
      data.passScratch.takeArray<Geom2D::LineDirection>(ExtGraph::idLimit(segments));
  const long segmentCount = static_cast<long>(segments.size());
#pragma omp parallel for num_threads(threads) schedule(static)
  for (long i = 0; i < segmentCount; ++i) {
    const std::pair<tlp::node, tlp::node> ends = data.segmentEnds(segments[i]);
    directions[segments[i].id] =
        Geom2D::lineDirection(data.position(ends.first), data.position(ends.second));
  }
  return directions;
}

// Lowers the limits for every pair of node n with a segment of `segments` that is not its own.
void limitAgainst(TalvexData& data, tlp::node n, const std::vector<tlp::edge>& segments,
                  const Geom2D::LineDirection* directions, LimitWriter& writer) {
  ExaminedNode node(data, n, writer);
  for (tlp::edge s : segments) {
    const std::pair<tlp::node, tlp::node> ends = data.segmentEnds(s);
    if (ends.first != n && ends.second != n)
      limitPair(data, node, ends.first, ends.second, directions[s.id], EveryLimit());
  }
}

// Every pair of the full search, on `threads` threads.
void searchEveryPair(TalvexData& data, int threads) {
  const double searchDistance = data.maxMovement * searchFactor;
  const std::vector<tlp::node>& nodes = data.sGraph->nodes();
  const Geom2D::LineDirection* const directions = segmentDirections(data, threads);
#pragma omp parallel num_threads(threads)
  {
    const PassChunk chunk = takeChunk(data, nodes);
    LimitWriter writer(data, chunk, LimitWriter::Copies::everyLimit);
    std::vector<tlp::edge>& edgesToCheck = writer.threadStorage().near;
    forEachTaken(data.limitPass, chunk.thread, [&](unsigned int, long i) {
      const tlp::node theNode = nodes[i];
      edgesToCheck.clear();
      data.gatherVisibleSEdges(theNode, searchDistance, edgesToCheck);
      limitAgainst(data, theNode, edgesToCheck, directions, writer);
    });
#pragma omp barrier
    writer.applyKeptAside();
  }
}

int limitPassThreads(const TalvexData& data) {
  return talvex_parallel::passThreads(data.threads, data.sGraph->numberOfNodes());
}

} // namespace

void Talvex::calculateMaxMovements(TalvexData& data, tlp::SizeProperty* sSize) {
  data.passScratch.startPass();
  data.takeWorkingSizes(*sSize);
  searchEveryPair(data, limitPassThreads(data));
}

namespace {

// The pruned search. It gives every node the limit that decides its move (the one of its force's
// sector, when below the force's length) or its growth (the smallest of its eight) exactly as the
// full search does, while most pairs that the full search examines are never looked at. The pairs
// it examines lower only the limits that are read (ReadLimit).
//
// Why it is exact. Every update lowers a limit to a candidate, so a limit is the minimum over
// its candidates, in any order; skipping a pair changes nothing that is read when each of its
// candidates is at least the value read from the node it would lower:
//  - moves: a node's move depends on the limit m of its force's sector only through whether m is
//    below the force's length L, and through m itself when it is. A candidate c >= min(L, m')
//    (m' the limit without c) leaves the move as it is: if m' < L, c >= m' and the minimum stays
//    m'; if not, c >= L and the minimum stays at L or above. A node without a move (zero, or not
//    a number) reads nothing.
//  - growth: the smallest of the eight limits, which a candidate at or above it cannot lower.
// These thresholds only go down as the search lowers limits, so comparing with the threshold
// of the moment is safe. Every candidate of a pair is a factor of at least 1 (or no number) times
// the pair's reach, and the reach is at least (the distance from the node to the segment, less
// the node's half side, less the larger half side of the segment's ends, less rounding) / 2.5:
// the foot on the segment and an end are both points of the segment. A pair is skipped when
// this bound reaches the thresholds of the node and of both ends; within a pair that is
// examined, the candidates of one obstacle direction are left out when its own reach (every
// candidate is a factor of at least 1 times it) reaches the thresholds of the limits they would
// lower. Examining a pair that could be skipped changes nothing. Pairs are sought in two
// phases, each only as far as that bound allows: around every node, as far as a pair could
// lower that node's own threshold (the threshold after the nearest pairs, which takes two
// queries at most); then around every segment, as far as a pair could lower the threshold of
// one of its ends, among the nodes whose full search holds the segment. A pair examined twice
// changes nothing the second time. Every pair examined is one of the full search.
class PrunedLimitSearch {
public:
  PrunedLimitSearch(TalvexData& data, const LimitsRead& read, int threads)
      : data(data), read(read), face{read}, searchDistance(data.maxMovement * searchFactor),
        threads(threads), directions(segmentDirections(data, threads)) {
    const std::vector<tlp::node>& nodes = data.sGraph->nodes();
    const long nodeCount = static_cast<long>(nodes.size());
    double largestCoordinate = 0;
    float largestSide = 0;
    // Maximums, the same in any order.
#pragma omp parallel for num_threads(threads) schedule(static)                                     \
    reduction(max                                                                                  \
              : largestCoordinate, largestSide)
    for (long i = 0; i < nodeCount; ++i) {
      const tlp::Coord& p = data.position(nodes[i]);
      largestCoordinate =
          std::max({largestCoordinate, std::fabs(double(p.x())), std::fabs(double(p.y()))});
      largestSide = std::max(largestSide, Geom2D::halfLargerSide(data.workingSize(nodes[i])));
    }
    largestHalfSide = largestSide;
    largestRounding = roundingOf(3 * largestCoordinate);
  }

  // On all threads: the pairs are examined in an order that depends on them, and so are the
  // thresholds of the moment, but a threshold read is always one the limit had, so every skipped
  // pair still cannot change what is read in the end.
  void run() {
    const std::vector<tlp::node>& allNodes = data.sGraph->nodes();
    const long nodeCount = static_cast<long>(allNodes.size());
    std::size_t partlyCount = 0;
    double largestThreshold = 0;
#pragma omp parallel num_threads(threads)
    {
      const PassChunk chunk = takeChunk(data, allNodes);
      const unsigned int team = static_cast<unsigned int>(omp_get_num_threads());
      LimitWriter writer(data, chunk, LimitWriter::Copies::loweredOnes);
      LimitPassStorage::Thread& own = writer.threadStorage();
      own.partlySearched.clear();
      forEachTaken(data.limitPass, chunk.thread, [&](unsigned int, long i) {
        if (limitAroundNode(allNodes[i], writer, own.near, own.far) < searchDistance)
          own.partlySearched.push_back(allNodes[i]);
      });
#pragma omp atomic
      partlyCount += own.partlySearched.size();
#pragma omp barrier
      writer.applyKeptAside();
      // The pairs that may lower an end's threshold are sought around the segments, unless few
      // nodes stopped short of their full search: these then make it (late in a run, when the
      // limits stay near the largest move, almost every node does).
      const bool aroundSegments = partlyCount * partlySearchedShare >= allNodes.size();
      const std::vector<tlp::edge>& segments = data.sGraph->edges();
      const PassChunk segmentChunk = chunkOf(segments.size(), chunk.thread, team);
      if (aroundSegments)
        offerWork(own, segmentChunk.begin, segmentChunk.end);
      else
        offerWork(own, 0, static_cast<long>(own.partlySearched.size()));
#pragma omp barrier
      writer.forgetKeptAside();
      if (!aroundSegments) {
#pragma omp for schedule(static) reduction(max : largestThreshold)
        for (long i = 0; i < nodeCount; ++i)
          largestThreshold = std::max(largestThreshold, threshold(allNodes[i]));
        forEachTaken(data.limitPass, chunk.thread, [&](unsigned int from, long i) {
          ExaminedNode node(data, data.limitPass.threads[from].partlySearched[i], writer);
          own.far.clear();
          data.gatherVisibleSEdges(
              node.node,
              std::min(searchDistance,
                       reachingDistance(largestThreshold, node.halfSide, largestHalfSide)),
              own.far);
          for (tlp::edge s : own.far)
            examine(node, s);
        });
      } else {
        markNodesReachingPastFirstQuery();
        forEachTaken(data.limitPass, chunk.thread, [&](unsigned int, long i) {
          limitAroundSegment(segments[i], writer, own.nodes);
        });
      }
#pragma omp barrier
      writer.applyKeptAside();
    }
  }

private:
  // The value of node n's limits that its move or growth reads, or more.
  // Other threads may lower the limits meanwhile.
  double threshold(tlp::node n) const {
    return read.threshold(n, data.limits(n));
  }
  // The same for the examined node from the limits it keeps: the working model's, lowered by
  // the node's pairs so far, and so one value its limit has had or more.
  double threshold(const ExaminedNode& node) const {
    return read.threshold(node.node, node.limits());
  }

  // What rounding can take off a distance between points whose coordinates sum to at most
  // `coordinates` in magnitude: the projection, the segment test and the distance are a few
  // single-precision operations each.
  static double roundingOf(double coordinates) {
    return coordinates * 0x1p-14;
  }

  // At most the reach of every candidate of the pair of node N and the segment from A to B.
  double reachBound(const tlp::Coord& N, const tlp::Coord& A, const tlp::Coord& B, float halfN,
                    float halfEnds) const {
    const double abX = double(B.x()) - A.x(), abY = double(B.y()) - A.y();
    const double anX = double(N.x()) - A.x(), anY = double(N.y()) - A.y();
    const double squaredLength = abX * abX + abY * abY;
    double t = squaredLength > 0 ? (anX * abX + anY * abY) / squaredLength : 0;
    t = std::min(std::max(t, 0.0), 1.0);
    // Differences of single-precision values: the squares cannot overflow, and the root's
    // rounding is far below the allowance subtracted next.
    const double dx = anX - t * abX, dy = anY - t * abY;
    const double toSegment = std::sqrt(dx * dx + dy * dy);
    const double rounding =
        roundingOf(std::fabs(double(N.x())) + std::fabs(double(N.y())) + std::fabs(double(A.x())) +
                   std::fabs(double(A.y())) + std::fabs(double(B.x())) + std::fabs(double(B.y())));
    return (toSegment - rounding - halfN - halfEnds) / distanceDivisor;
  }

  // The distance beyond which a pair's reach bound is at least `limit`, for a node of half side
  // halfN and segment ends of half side at most halfEnds, with room for the rounding of the
  // query square.
  double reachingDistance(double limit, float halfN, float halfEnds) const {
    return (distanceDivisor * limit + halfN + halfEnds + largestRounding) * (1 + 0x1p-19);
  }

  // Examines the pair of the node with segment s unless no candidate of it can lower a threshold.
  void examine(ExaminedNode& node, tlp::edge s) {
    const std::pair<tlp::node, tlp::node> ends = data.segmentEnds(s);
    if (ends.first == node.node || ends.second == node.node)
      return;
    const tlp::Coord& A = data.position(ends.first);
    const tlp::Coord& B = data.position(ends.second);
    const float halfEnds = std::max(Geom2D::halfLargerSide(data.workingSize(ends.first)),
                                    Geom2D::halfLargerSide(data.workingSize(ends.second)));
    const double nodeThreshold = threshold(node);
    const double firstThreshold = threshold(ends.first);
    const double secondThreshold = threshold(ends.second);
    // Most pairs near enough to be examined at all have an end that near: they are taken
    // without the bound's division and root. Examining a pair the bound would skip changes
    // nothing that is read.
    const double reaching =
        distanceDivisor * std::max({nodeThreshold, firstThreshold, secondThreshold}) +
        node.halfSide + halfEnds;
    if (!(std::min(squaredPlanarDistance(node.position, A),
                   squaredPlanarDistance(node.position, B)) < reaching * reaching)) {
      const double bound = reachBound(node.position, A, B, node.halfSide, halfEnds);
      if (bound >= nodeThreshold && bound >= firstThreshold && bound >= secondThreshold)
        return;
    }
    limitPair(data, node, ends.first, ends.second, directions[s.id], face);
  }

  // The squared planar distance of two points, from the differences of their coordinates.
  static double squaredPlanarDistance(const tlp::Coord& P, const tlp::Coord& Q) {
    const double dx = double(P.x()) - Q.x(), dy = double(P.y()) - Q.y();
    return dx * dx + dy * dy;
  }

  // The pairs of node n that may lower its own threshold (and, on the way, those of the ends).
  // The first query looks a short way, the second as far as the threshold it left allows; the
  // second cannot lower it below what would need a third. Returns how far the search looked.
  double limitAroundNode(tlp::node n, LimitWriter& writer, std::vector<tlp::edge>& near,
                         std::vector<tlp::edge>& far) {
    ExaminedNode node(data, n, writer);
    near.clear();
    data.gatherVisibleSEdges(n, firstDistance, near);
    // Nearby segments may have ids far apart: their directions start loading all at once.
    for (tlp::edge s : near)
      __builtin_prefetch(&directions[s.id]);
    for (tlp::edge s : near)
      examine(node, s);
    const double needed = reachingDistance(threshold(node), node.halfSide, largestHalfSide);
    if (!(needed > firstDistance))
      return firstDistance;
    const double secondDistance = std::min(needed, searchDistance);
    far.clear();
    data.gatherVisibleSEdges(n, secondDistance, far);
    // The second query's answer holds the first's, in an order of its own: what the first held
    // is found in it sorted by id, few segments.
    std::sort(near.begin(), near.end(), byId);
    for (tlp::edge s : far)
      if (!std::binary_search(near.begin(), near.end(), s, byId))
        examine(node, s);
    return secondDistance;
  }

  // Marks the nodes whose threshold may need pairs beyond the first query around a node, as an
  // end of a segment (the largest half sides standing for the segment's ends and for the node):
  // a segment with no such end returns at once in limitAroundSegment, whose first tests would
  // read the limits of both ends, nodes scattered over the drawing when segments come in an
  // order of their own. Thresholds only go down, so a node left unmarked stays so.
  // Called by every thread of the pass's team; the marks are complete when it returns.
  void markNodesReachingPastFirstQuery() {
    const std::vector<tlp::node>& nodes = data.sGraph->nodes();
    std::vector<unsigned char>& marks = data.limitPass.reachesPastFirstQuery;
#pragma omp single
    marks.assign(ExtGraph::idLimit(nodes), 0);
    const long nodeCount = static_cast<long>(nodes.size());
#pragma omp for schedule(static)
    for (long i = 0; i < nodeCount; ++i) {
      const double limit = threshold(nodes[i]);
      marks[nodes[i].id] =
          limit > 0 && reachingDistance(limit, largestHalfSide, largestHalfSide) + largestRounding >
                           firstDistance;
    }
  }

  // The pairs of segment s that may lower the threshold of one of its ends.
  void limitAroundSegment(tlp::edge s, LimitWriter& writer, std::vector<tlp::node>& nodes) {
    const std::pair<tlp::node, tlp::node> ends = data.segmentEnds(s);
    const std::vector<unsigned char>& marks = data.limitPass.reachesPastFirstQuery;
    if (marks[ends.first.id] == 0 && marks[ends.second.id] == 0)
      return;
    const double endThreshold = std::max(threshold(ends.first), threshold(ends.second));
    if (!(endThreshold > 0))
      return;
    const tlp::Coord& A = data.position(ends.first);
    const tlp::Coord& B = data.position(ends.second);
    const float halfEnds = std::max(Geom2D::halfLargerSide(data.workingSize(ends.first)),
                                    Geom2D::halfLargerSide(data.workingSize(ends.second)));
    // The nodes near enough for a pair to matter, among those whose search square can meet the
    // segment's rectangle.
    const double reachDistance = reachingDistance(endThreshold, largestHalfSide, halfEnds);
    // Every node that near has found the segment in its own first query already.
    if (reachDistance + largestRounding <= firstDistance)
      return;
    const Box box = data.getSEdgeBox(s);
    const float reachShift = static_cast<float>(reachDistance);
    const float searchReach = static_cast<float>(searchShift * (1 + 0x1p-19) + largestRounding);
    const Box around(std::max(std::min(A.x(), B.x()) - reachShift, box[0][0] - searchReach),
                     std::max(std::min(A.y(), B.y()) - reachShift, box[0][1] - searchReach),
                     std::min(std::max(A.x(), B.x()) + reachShift, box[1][0] + searchReach),
                     std::min(std::max(A.y(), B.y()) + reachShift, box[1][1] + searchReach));
    nodes.clear();
    data.nodesMeeting(around, nodes);
    nodes.insert(nodes.end(), data.sizelessNodes.begin(), data.sizelessNodes.end());
    for (tlp::node n : nodes) {
      if (n == ends.first || n == ends.second ||
          !Talvex::visibleQueryHolds(data, n, s, searchShift))
        continue;
      const double bound =
          reachBound(data.position(n), A, B, Geom2D::halfLargerSide(data.workingSize(n)), halfEnds);
      if (bound >= threshold(ends.first) && bound >= threshold(ends.second))
        continue;
      ExaminedNode node(data, n, writer);
      limitPair(data, node, ends.first, ends.second, directions[s.id], face);
    }
  }

  // The first query around a node covers this share of the full search square.
  static constexpr double firstSearchShare = 0.125;
  // Fewer than one node in this many stopping short of its full search make the others search
  // fully instead of a search around every segment.
  static constexpr std::size_t partlySearchedShare = 4;

  TalvexData& data;
  const LimitsRead& read;
  const ReadLimit face;
  const double searchDistance;
  const int threads;
  const Geom2D::LineDirection* const directions;
  const float searchShift = static_cast<float>(searchDistance);
  const double firstDistance = firstSearchShare * searchDistance;
  float largestHalfSide = 0;
  double largestRounding = 0;
};

} // namespace

bool Talvex::visibleQueryHolds(const TalvexData& data, tlp::node n, tlp::edge s, float shift) {
  if (!data.spatialIndex().rebuiltSegmentMeets(s, data.getBox(data.position(n), shift, shift)))
    return false;
  if (data.facesMayChange || data.visibilityIndex().seesEverySegmentNotCrossable(n))
    return !data.segmentCrossable(s);
  const SEdgeData* segment = data.sEdges.get(s);
  return segment != nullptr && data.sees(n, segment->oEdge);
}

bool Talvex::pruningPays(const TalvexData& data) {
  return data.facesMayChange || data.regionBoundaries.size() * 4 < data.sGraph->numberOfNodes();
}

void Talvex::calculateMaxMovements(TalvexData& data, tlp::SizeProperty* sSize, LimitUse use) {
  if (use == LimitUse::all) {
    calculateMaxMovements(data, sSize);
    return;
  }
  data.passScratch.startPass();
  data.takeWorkingSizes(*sSize);
  const int threads = limitPassThreads(data);
  const LimitsRead read(data, use, threads);
  PrunedLimitSearch(data, read, threads).run();
}

void Talvex::updateInstanceMaxMovements(TalvexData& data, tlp::node theNode, tlp::edge theEdge) {
  const std::pair<tlp::node, tlp::node> ends = data.segmentEnds(theEdge);
  LimitWriter writer(data);
  ExaminedNode node(data, theNode, writer);
  limitPair(data, node, ends.first, ends.second,
            Geom2D::lineDirection(data.position(ends.first), data.position(ends.second)),
            EveryLimit());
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

double Talvex::getMinSecant(const tlp::Coord& direction, double length, int i, int j) {
  return minSecant(direction, length, i, j);
}

void Talvex::moveNodes(TalvexData& data) {
  const std::vector<tlp::node>& nodes = data.sGraph->nodes();
  const long nodeCount = static_cast<long>(nodes.size());
  // Every node reads and writes its own position alone; the layout takes the moves at the next
  // sync (TalvexData::syncLayout).
#pragma omp parallel for num_threads(talvex_parallel::passThreads(data.threads, nodes.size()))     \
    schedule(static)
  for (long i = 0; i < nodeCount; ++i) {
    const tlp::node theNode = nodes[i];
    tlp::Coord force = data.force(theNode);
    if (force == tlp::Coord(0, 0, 0))
      continue;
    const unsigned int forceSector = Geom2D::getOctant(force);
    const double maxDistance = data.limits(theNode)[forceSector];
    const double length = Geom2D::module(force);
    if (length > maxDistance)
      force *= static_cast<float>(maxDistance / length);
    if (Geom2D::module(force) > nullMovement)
      data.setPosition(theNode, data.position(theNode) + force);
  }
}
