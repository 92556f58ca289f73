// How the passes of an iteration share the machine's cores and still give the same result, bit
// for bit, whatever the number of threads: every node gathers its own force and limits in a fixed
// order. What one node's work adds to other nodes' forces is kept apart and added afterwards in a
// fixed order; what it adds to other nodes' limits is a minimum, which each thread lowers in the
// limits it owns and in copies of the others', applied by their owners after a barrier, and a
// minimum does not depend on the order of its candidates.
#ifndef TALVEX_TALVEXPARALLEL_H
#define TALVEX_TALVEXPARALLEL_H

#include <tulip/Node.h>

#include <algorithm>
#include <atomic>
#include <cstddef>
#include <cstdint>
#include <memory>
#include <mutex>
#include <vector>

namespace talvex_parallel {

// The machine's hardware threads, at least 1.
unsigned int hardwareThreads();

// The threads a pass over `items` elements runs on, for the run setting `setting` (0: all of the
// machine's hardware threads). Small passes use fewer threads, as starting a thread would cost
// more than the work it takes over; the result does not depend on this choice.
int passThreads(unsigned int setting, std::size_t items);

// A limit that other threads may lower meanwhile: one of the values it has had.
inline double readShared(const double& limit) {
  double value;
  __atomic_load(&limit, &value, __ATOMIC_RELAXED);
  return value;
}

// Waits for another thread, a moment at a time: first by spinning on the processor, which costs no
// system call and sees the other thread's progress at once, then, when that thread takes long
// (it may not be running, with more threads than free cores), by giving the processor up.
class Pause {
public:
  void wait();
  // After progress: the next wait spins again.
  void reset() { rounds = 0; }

private:
  unsigned int rounds = 0;
};

// Storage that lives only while a pass runs, shared by the passes one after the other: the force
// pass's stores and terms, then the limit pass's directions and kept-aside copies take the same
// memory in turn, so that the memory holds the larger pass rather than all of them, and what one
// pass touched serves every later one. The memory comes in rooms, made on the thread that runs
// the passes, from its memory pool (which holds what the preprocessing gave back) and kept while
// the scratch lives; pieces are taken from the rooms one after the other, by any thread. A piece
// taken outside a parallel region that finds no room makes a room of its own; one taken by a
// pass's threads is mapped from the system apart and given back when the next pass starts (the
// threads' own memory pools would each keep it), and that pass makes room for it all.
class PassScratch {
public:
  PassScratch() = default;
  ~PassScratch();
  PassScratch(const PassScratch&) = delete;
  PassScratch& operator=(const PassScratch&) = delete;

  // Between passes, on one thread: every piece of the last pass is given up, and the rooms grow
  // to what the largest pass so far has taken.
  void startPass();
  // A piece of at least `bytes` bytes on cache lines of its own, for the current pass. Safe from
  // many threads at once.
  void* take(std::size_t bytes);
  template <typename T> T* takeArray(std::size_t count) {
    return static_cast<T*>(take(count * sizeof(T)));
  }

private:
  // Room k holds the scratch's offsets from `begin` to `end`, the rooms one after the other.
  struct Room {
    std::size_t begin, end;
    unsigned char* start;
  };
  struct Mapping {
    void* start;
    std::size_t bytes;
  };
  void addRoom(std::size_t bytes);
  void* takeApart(std::size_t bytes);

  std::vector<Room> rooms;
  // The end of the last room.
  std::size_t capacity = 0;
  // The offsets the current pass has taken, within the rooms or beyond them.
  std::atomic<std::size_t> taken{0};
  std::size_t largestPass = 0;
  // The pieces of the current pass beyond the rooms.
  std::vector<Mapping> apart;
  std::mutex apartLock;
};

// Planar force contributions that producers (the elements whose work makes them, numbered from 0)
// add to target nodes. Every target also has an owner, the producer whose own work writes the
// target's force first; a target's contributions are added after that, in the order of
// production, each block's to the target summed first: the same sums for any number of threads.
//
// Producers come in groups one after the other (the nodes, then the segments), each group cut into
// blocks, and the blocks into waves of about a bounded number of contributions. The threads take
// the blocks in order and, as soon as a wave is produced, sum it over ranges of target ids while
// the next waves are produced, with no barrier between waves: a thread sums when a wave is ready,
// else produces the next block, else waits. A range's contributions are added at once when their
// target's owner is in that wave or an earlier one, else kept aside until the owner's wave has
// been summed. A ring of a few stores serves the waves in turn, so that a thread rarely finds the
// store of its block's wave still held by the wave a ring before, and the storage holds a few
// waves besides what waits for owners: little when the ids of nearby nodes are close, as in most
// drawings; the ranges are then cut finer than a wave, so that many threads share the summing of
// every wave. A block finished while its store still holds the wave a ring before (a thread held
// up) takes storage of its own, up to one store's worth in a pass; beyond that it sums until the
// store is free. A thread that waits spins a while before it gives its processor up.
//
// The storage is reserved by the calling thread before the pass, from what the blocks filed last
// time (or from the expected number per producer), so that it neither grows inside the working
// threads, whose memory pools would each keep what they grew to, nor on every pass; a block that
// files more than its wave has room for takes storage of its own, and the next pass plans for it.
// The stores and what blocks take of their own lie in a pass scratch, which other passes may
// share: they hold nothing from one pass to the next.
class ForceScatter {
  struct Contribution {
    unsigned int target;
    float x;
    float y;
  };

public:
  struct Group {
    std::size_t producers;
    std::size_t expectedPerProducer;
  };
  // A scatter whose storage lies in a scratch of its own, or in one that other passes share.
  ForceScatter() : scratch(ownScratch) {}
  explicit ForceScatter(PassScratch& shared) : scratch(shared) {}
  ForceScatter(const ForceScatter&) = delete;
  ForceScatter& operator=(const ForceScatter&) = delete;
  // Contributions a wave holds at most, unless its single block holds more. Large waves keep
  // few contributions aside for owners in later waves and cut few range sums of nothing, and the
  // ring's stores still hold only a few megabytes.
  static constexpr std::size_t defaultWaveContributions = std::size_t(1) << 17;
  // The waves of a pass on `threads` threads: as many contributions in the ring's stores
  // together as one thread's two stores of the default waves hold, so that more threads, which
  // take more stores, take no more storage.
  static std::size_t waveContributionsFor(int threads);

  // Readies a pass of the producers of `groups`, in that order, for target ids below `idLimit`,
  // on at most `threads` threads. Every target must then get its owner before run().
  void prepare(const std::vector<Group>& groups, std::size_t idLimit, int threads,
               std::size_t waveContributions = defaultWaveContributions);
  // The producer whose work writes the force of `target` first. Safe from many threads at once
  // for distinct targets. Owners are kept from pass to pass and written only when they change, so
  // that the summing threads, which read them all, keep them in their caches.
  void setOwner(unsigned int target, std::size_t producer) {
    const std::uint32_t owner = static_cast<std::uint32_t>(producer);
    if (ownerOf[target] != owner)
      ownerOf[target] = owner;
  }
  std::size_t waveCount() const { return waves.size(); }

  // What one thread's blocks produce, one block at a time. A block's contributions to one target
  // are summed in production order as they come, into the first one, so that a block files about
  // one contribution per target it reaches, where it makes several for most (the nodes near a
  // node are nearby producers, mostly of the same block). A target's sum is then its owner's work
  // and, block after block, each block's sum or contributions; blocks do not depend on the number
  // of threads, nor does the result.
  //
  // The first contribution of a block to a target is found through the target's slot, its id
  // modulo a power of two: the slot leads to the first contribution that the block filed with
  // that slot. Another target with the same slot keeps its contributions apart, one by one, for
  // the rest of the block. Slots are not cleared between blocks: a slot whose contribution is
  // not the block's (beyond the block's buffer, or of another slot) is free. The first
  // contribution of a block with a given slot always takes the slot, so a slot that leads to a
  // contribution of the block with the same slot leads to its holder.
  class Gatherer {
  public:
    explicit Gatherer(ForceScatter& s);
    ~Gatherer();
    Gatherer(const Gatherer&) = delete;
    Gatherer& operator=(const Gatherer&) = delete;
    // Wider than the span of ids that most blocks reach, and small enough for the nearest cache.
    static constexpr unsigned int slots = 4096;

    void add(tlp::node target, float x, float y) {
      const unsigned int slot = target.id & (slots - 1);
      const std::uint32_t first = firstWithSlot[slot];
      if (first < pending.size()) {
        Contribution& c = pending[first];
        if (c.target == target.id) {
          c.x += x;
          c.y += y;
          return;
        }
        if ((c.target & (slots - 1)) == slot) {
          pending.push_back({target.id, x, y});
          return;
        }
      }
      firstWithSlot[slot] = static_cast<std::uint32_t>(pending.size());
      pending.push_back({target.id, x, y});
    }

  private:
    friend class ForceScatter;
    ForceScatter& scatter;
    std::size_t thread;
    // The thread's reserved buffer, held here for the pass: the threads' buffers lie side by
    // side in the scatter, and a thread that grew its own there would write into the cache line
    // of its neighbour's at every contribution.
    std::vector<Contribution> pending;
    std::uint32_t firstWithSlot[slots] = {};
  };

  // The pass, run by every thread of a parallel region (or by one thread outside any):
  // produce(begin, end, gatherer) makes the contributions of producers begin to end (excluded,
  // all of one group) and writes what they own; addTo(target id, x, y) adds one contribution,
  // for each target after its owner's work, in production order. Returns when all is added.
  template <typename Produce, typename AddTo> void run(Produce produce, AddTo addTo) {
    Gatherer gatherer(*this);
    Pause pause;
    const std::size_t sums = waves.size() * ranges;
    for (std::size_t sum = nextSum.load(std::memory_order_acquire); sum < sums;
         sum = nextSum.load(std::memory_order_acquire)) {
      // Summing first, as it frees storage; else the next block; else wait for a wave.
      if (sumNext(addTo)) {
        pause.reset();
      } else if (nextBlock.load(std::memory_order_relaxed) < blocks.size()) {
        const std::size_t b = nextBlock.fetch_add(1, std::memory_order_relaxed);
        if (b < blocks.size()) {
          produce(blocks[b].begin, blocks[b].end, gatherer);
          // Summing while the block's store is held by a wave not yet summed, and nothing is
          // left of the storage a block may take of its own instead.
          Pause storeHeld;
          while (!mayFile(b, gatherer.pending.size()))
            if (!sumNext(addTo))
              storeHeld.wait();
          file(b, gatherer.pending);
          gatherer.pending.clear();
          pause.reset();
        }
      } else {
        pause.wait();
      }
    }
#pragma omp barrier
  }

private:
  struct Block {
    std::size_t begin, end;
    std::size_t wave;
    // What the block filed in its last pass, for planning the next; by range of targets:
    // range r's from rangeStart[r] to rangeStart[r + 1].
    std::size_t filedCount;
    Contribution* filed;
    std::uint32_t* rangeStart;
  };
  struct Wave {
    std::size_t firstBlock, endBlock;
    // Producers below this one own targets that are done once the wave is summed.
    std::size_t endProducer;
  };
  void planBlocks(const std::vector<Group>& groups, bool countsMeasured);
  void planWaves(std::size_t waveContributions);
  // The pass's ring of `count` stores, from the scratch.
  void takeStores(std::size_t count);
  void file(std::size_t block, const std::vector<Contribution>& produced);
  std::size_t rangeOf(unsigned int target) const {
    return target >> rangeShift;
  }
  std::size_t waveOwning(unsigned int target) const;
  std::vector<Contribution>& waiting(std::size_t range, std::size_t wave) {
    return waitingForOwner[range * waves.size() + wave];
  }
  // A list that starts to fill takes the storage of one that was emptied, so that the lists
  // together hold about what waits at one time rather than all that waited in the pass.
  void keepAside(std::size_t range, std::size_t wave, const Contribution& c) {
    std::vector<Contribution>& list = waiting(range, wave);
    if (list.capacity() == 0)
      takeSpare(list);
    list.push_back(c);
  }
  void takeSpare(std::vector<Contribution>& list);
  void giveBack(std::vector<Contribution>& list);
  // Whether block b, which produced `count` contributions, finds its wave's store free, or may
  // take storage of its own (then taken from what is left of that).
  bool mayFile(std::size_t b, std::size_t count);
  // Whether the store of `wave` no longer holds the wave a ring before.
  bool storeFree(std::size_t wave) const;
  bool waveProduced(std::size_t wave) const {
    return blocksProduced[wave].load(std::memory_order_acquire) ==
           waves[wave].endBlock - waves[wave].firstBlock;
  }

  // Sums the next range in line if its wave is produced; false when it is not.
  template <typename AddTo> bool sumNext(AddTo& addTo) {
    std::size_t sum = nextSum.load(std::memory_order_acquire);
    if (sum >= waves.size() * ranges || !waveProduced(sum / ranges))
      return false;
    if (nextSum.compare_exchange_strong(sum, sum + 1, std::memory_order_acq_rel))
      sumRange(sum / ranges, sum % ranges, addTo);
    return true;
  }

  template <typename AddTo> void sumRange(std::size_t w, std::size_t r, AddTo& addTo) {
    // The range's sum of the wave before was taken earlier and may still run.
    Pause earlierSum;
    while (rangeSummed[r].load(std::memory_order_acquire) != w)
      earlierSum.wait();
    std::vector<Contribution>& ready = waiting(r, w);
    for (const Contribution& c : ready)
      addTo(c.target, c.x, c.y);
    ready.clear();
    if (ready.capacity() > 0)
      giveBack(ready);
    const std::size_t doneBelow = waves[w].endProducer;
    // The targets of a wave mostly lie in a few ranges (nearby nodes have close ids in most
    // drawings): the wave's blocks hold nothing for the others, and are not looked at.
    const FiledSpan& span = filedSpan[w];
    const bool filedHere = r >= span.lowest.load(std::memory_order_relaxed) &&
                           r <= span.highest.load(std::memory_order_relaxed);
    for (std::size_t b = waves[w].firstBlock; filedHere && b < waves[w].endBlock; ++b) {
      const std::uint32_t* start = blocks[b].rangeStart;
      const Contribution* filed = blocks[b].filed;
      for (std::uint32_t i = start[r]; i < start[r + 1]; ++i) {
        const Contribution& c = filed[i];
        if (ownerOf[c.target] < doneBelow)
          addTo(c.target, c.x, c.y);
        else
          keepAside(r, waveOwning(c.target), c);
      }
    }
    rangeSummed[r].store(w + 1, std::memory_order_release);
    wavesSummed[w].fetch_add(1, std::memory_order_acq_rel);
  }

  std::vector<Group> plannedGroups;
  std::size_t plannedIdLimit = 0;
  std::size_t plannedWaveContributions = 0;
  unsigned int rangeShift = 0;
  std::size_t ranges = 0;
  std::vector<Block> blocks;
  std::vector<Wave> waves;
  std::vector<std::uint32_t> ownerOf;
  // Contributions kept aside until their owner's wave is summed, by range and owner's wave.
  std::vector<std::vector<Contribution>> waitingForOwner;
  // The storage of emptied lists, shared by all ranges.
  std::vector<std::vector<Contribution>> spareLists;
  std::mutex spareLock;
  // Where the stores and what blocks take of their own lie for the pass.
  PassScratch ownScratch;
  PassScratch& scratch;
  // The ring of stores taken in turn by the waves.
  std::vector<Contribution*> store;
  std::size_t storeCapacity = 0;
  // Beside each store, the range offsets of the blocks of its wave, block after block.
  std::vector<std::uint32_t*> storeStarts;
  std::size_t storeStartsCapacity = 0;
  std::unique_ptr<std::atomic<std::size_t>[]> storeUsed;
  // Progress of the pass: the next block to produce and the next sum to take (wave after wave,
  // range after range), the blocks produced and the ranges summed of every wave, and the waves
  // summed in every range.
  std::atomic<std::size_t> nextBlock{0};
  std::atomic<std::size_t> nextSum{0};
  // Whether a block filed more than its wave's store had room for.
  std::atomic<bool> overflowed{false};
  // What is left of the storage of their own that blocks of the pass may take while their store
  // is held (contributions).
  std::atomic<std::size_t> spillAllowance{0};
  std::unique_ptr<std::atomic<std::size_t>[]> blocksProduced;
  // Per wave, the ranges from `lowest` to `highest` hold what its blocks filed, with empty ones
  // among them; none when lowest > highest.
  struct FiledSpan {
    std::atomic<std::size_t> lowest, highest;
  };
  std::unique_ptr<FiledSpan[]> filedSpan;
  std::unique_ptr<std::atomic<std::size_t>[]> wavesSummed;
  std::unique_ptr<std::atomic<std::size_t>[]> rangeSummed;
  // Per thread, what its current block has produced so far.
  std::vector<std::vector<Contribution>> pendingByThread;
};

} // namespace talvex_parallel

#endif
