// How the passes of an iteration share the machine's cores and still give the same result, bit
// for bit, whatever the number of threads: every node gathers its own force and limits in a fixed
// order. What one node's work adds to other nodes' forces is kept apart and added afterwards in a
// fixed order; what it adds to other nodes' limits is a minimum, taken atomically, and a minimum
// does not depend on the order of its candidates.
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

// Lowers `limit` to `candidate` when the candidate is smaller, also while other threads lower the
// same limit; a candidate that is not a number leaves it as it is. A zero candidate lowers to +0
// whatever its sign, so that the order in which a -0 and a +0 arrive cannot show in the result.
inline void lowerShared(double& limit, double candidate) {
  candidate += 0.0;
  double current;
  __atomic_load(&limit, &current, __ATOMIC_RELAXED);
  while (candidate < current && !__atomic_compare_exchange(&limit, &current, &candidate, true,
                                                           __ATOMIC_RELAXED, __ATOMIC_RELAXED)) {
  }
}

// Planar force contributions that producers (the elements whose work makes them, numbered from 0)
// add to target nodes. Every target also has an owner, the producer whose own work writes the
// target's force first; a target's contributions are added after that, in the order of
// production: the same order for any number of threads.
//
// Producers come in groups one after the other (the nodes, then the segments), each group cut into
// blocks, and the blocks into waves of about a bounded number of contributions. The threads take
// work items in one fixed sequence: the blocks of a wave, then the summing of the wave before it,
// over ranges of target ids. A range's contributions are added at once when their target's owner
// is in that wave or an earlier one, else kept aside until the owner's wave has been summed.
// So the storage holds about two waves, the one being produced and the one being summed, besides
// what waits for owners: little when the ids of nearby nodes are close, as in most drawings; the
// ranges are then cut finer than a wave, so that many threads share the summing of every wave.
// Waves are produced and summed on all threads at once without a barrier between them: an item
// waits only for the items it needs, which all come earlier in the sequence.
//
// The storage is reserved by the calling thread before the pass, from what the blocks filed last
// time (or from the expected number per producer), so that it neither grows inside the working
// threads, whose memory pools would each keep what they grew to, nor on every pass; a block that
// files more than its wave has room for takes storage of its own, and the next pass plans for it.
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
  // Contributions a wave holds at most, unless its single block holds more.
  static constexpr std::size_t defaultWaveContributions = std::size_t(1) << 16;

  // Readies a pass of the producers of `groups`, in that order, for target ids below `idLimit`,
  // on at most `threads` threads. Every target must then get its owner before run().
  void prepare(const std::vector<Group>& groups, std::size_t idLimit, int threads,
               std::size_t waveContributions = defaultWaveContributions);
  // The producer whose work writes the force of `target` first. Safe from many threads at once
  // for distinct targets.
  void setOwner(unsigned int target, std::size_t producer) {
    ownerOf[target] = static_cast<std::uint32_t>(producer);
  }
  std::size_t waveCount() const { return waves.size(); }

  // What one thread's blocks produce, one block at a time, in production order.
  class Gatherer {
  public:
    explicit Gatherer(ForceScatter& s);
    void add(tlp::node target, float x, float y) { pending->push_back({target.id, x, y}); }

  private:
    friend class ForceScatter;
    ForceScatter& scatter;
    std::vector<Contribution> own;
    std::vector<Contribution>* pending;
  };

  // The pass, run by every thread of a parallel region (or by one thread outside any):
  // produce(begin, end, gatherer) makes the contributions of producers begin to end (excluded,
  // all of one group) and writes what they own; addTo(target id, x, y) adds one contribution,
  // for each target after its owner's work, in production order. Returns when all is added.
  template <typename Produce, typename AddTo> void run(Produce produce, AddTo addTo) {
    Gatherer gatherer(*this);
    for (std::size_t i = nextItem.fetch_add(1, std::memory_order_relaxed); i < items.size();
         i = nextItem.fetch_add(1, std::memory_order_relaxed)) {
      const Item item = items[i];
      if (item.produces) {
        waitForStorage(item.wave);
        produce(blocks[item.index].begin, blocks[item.index].end, gatherer);
        file(item.index, *gatherer.pending);
        gatherer.pending->clear();
      } else {
        waitForWave(item.wave, item.index);
        sumRange(item.wave, item.index, addTo);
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
    // Storage of its own, when its wave had no more room.
    std::unique_ptr<Contribution[]> spill;
  };
  struct Wave {
    std::size_t firstBlock, endBlock;
    // Producers below this one own targets that are done once the wave is summed.
    std::size_t endProducer;
  };
  struct Item {
    bool produces;
    std::uint32_t wave;
    // The block to produce, or the range of targets to sum.
    std::uint32_t index;
  };

  void planBlocks(const std::vector<Group>& groups, bool countsMeasured);
  void planWaves(std::size_t waveContributions);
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
  // A wave's blocks reuse the storage of the wave two before, once that one is summed.
  void waitForStorage(std::size_t wave) const;
  // A range of a wave is summed once the wave is produced and the range summed for the wave before.
  void waitForWave(std::size_t wave, std::size_t range) const;

  template <typename AddTo> void sumRange(std::size_t w, std::size_t r, AddTo& addTo) {
    std::vector<Contribution>& ready = waiting(r, w);
    for (const Contribution& c : ready)
      addTo(c.target, c.x, c.y);
    ready.clear();
    if (ready.capacity() > 0)
      giveBack(ready);
    const std::size_t doneBelow = waves[w].endProducer;
    for (std::size_t b = waves[w].firstBlock; b < waves[w].endBlock; ++b) {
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
  std::vector<Item> items;
  std::vector<std::uint32_t> ownerOf;
  // Contributions kept aside until their owner's wave is summed, by range and owner's wave.
  std::vector<std::vector<Contribution>> waitingForOwner;
  // The storage of emptied lists, shared by all ranges.
  std::vector<std::vector<Contribution>> spareLists;
  std::mutex spareLock;
  // Two stores taken in turn by the waves; what each wave has taken of its own.
  std::unique_ptr<Contribution[]> store[2];
  std::size_t storeCapacity = 0;
  // Beside each store, the range offsets of the blocks of its wave, block after block.
  std::unique_ptr<std::uint32_t[]> storeStarts[2];
  std::size_t storeStartsCapacity = 0;
  std::unique_ptr<std::atomic<std::size_t>[]> storeUsed;
  // Progress of the pass: the next item to take, the blocks produced and the ranges summed of
  // every wave, and the waves summed in every range.
  std::atomic<std::size_t> nextItem{0};
  std::unique_ptr<std::atomic<std::size_t>[]> blocksProduced;
  std::unique_ptr<std::atomic<std::size_t>[]> wavesSummed;
  std::unique_ptr<std::atomic<std::size_t>[]> rangeSummed;
  // Per thread, what its current block has produced so far.
  std::vector<std::vector<Contribution>> pendingByThread;
};

} // namespace talvex_parallel

#endif
