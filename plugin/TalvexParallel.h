// How the passes of an iteration share the machine's cores and still give the same result, bit
// for bit, whatever the number of threads: every node gathers its own force and limits in a fixed
// order. What one node's work adds to other nodes' forces is kept apart and added afterwards in a
// fixed order; what it adds to other nodes' limits is a minimum, taken atomically, and a minimum
// does not depend on the order of its candidates.
#ifndef TALVEX_TALVEXPARALLEL_H
#define TALVEX_TALVEXPARALLEL_H

#include <tulip/Node.h>

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <memory>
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
// add to target nodes other than themselves. Producers are grouped in blocks and targets in
// ranges of ids, both sized from the counts alone. The thread working on a block gathers what
// the block produces and, once the block is done, files it by range of targets; each range is
// then summed by one thread, block after block and in the order in which each block produced:
// the same order for any number of threads.
//
// A block's filed contributions take exactly its own storage, which the calling thread reserves
// before the pass from what the block filed last time (or from the expected number per producer),
// so that the storage neither doubles as it grows nor scatters over the memory pools of the
// working threads; a block that files more grows its storage itself.
class ForceScatter {
  struct Contribution {
    unsigned int target;
    float x;
    float y;
  };

public:
  // Readies the storage for `producers` producers and target ids below `idLimit`, reserving for
  // every block at least `expectedPerProducer` contributions per producer, for a pass on at most
  // `threads` threads. The storage keeps its capacity from one pass to the next.
  void prepare(std::size_t producers, std::size_t idLimit, std::size_t expectedPerProducer,
               int threads);

  std::size_t blockCount() const { return blocks.size(); }
  // The producers of a block: from blockBegin(b) to blockEnd(b), excluded.
  std::size_t blockBegin(std::size_t block) const { return block * blockSize; }
  std::size_t blockEnd(std::size_t block) const {
    return std::min(producerCount, (block + 1) * blockSize);
  }

  // What one thread's blocks produce, one block at a time: add() in production order, then
  // finish() once the block is done. One per thread of the pass; it gathers into a buffer of
  // the scatter's that prepare() reserved for the thread, or into one of its own for a thread
  // beyond those.
  class Gatherer {
  public:
    explicit Gatherer(ForceScatter& s);
    void add(tlp::node target, float x, float y) { pending->push_back({target.id, x, y}); }
    // Files what `block` produced by range of targets, keeping the order of production within
    // each range.
    void finish(std::size_t block) {
      scatter.file(block, *pending);
      pending->clear();
    }

  private:
    ForceScatter& scatter;
    std::vector<Contribution> own;
    std::vector<Contribution>* pending;
  };

  // Calls addTo(target id, x, y) for every contribution: in parallel over the ranges of targets,
  // and for each target in the order of the blocks and, within a block, of production.
  template <typename AddTo> void apply(int threads, AddTo addTo) const {
    const long rangeCount = static_cast<long>(ranges);
#pragma omp parallel for num_threads(threads) schedule(dynamic, 1)
    for (long r = 0; r < rangeCount; ++r)
      for (const Block& block : blocks)
        for (std::uint32_t i = block.rangeStart[r]; i < block.rangeStart[r + 1]; ++i)
          addTo(block.filed[i].target, block.filed[i].x, block.filed[i].y);
  }

private:
  struct Block {
    // Contributions by range of targets: range r's from rangeStart[r] to rangeStart[r + 1].
    std::unique_ptr<Contribution[]> filed;
    std::size_t capacity = 0;
    std::vector<std::uint32_t> rangeStart;
  };
  void file(std::size_t block, const std::vector<Contribution>& produced);
  std::size_t rangeOf(unsigned int target) const {
    return target >> rangeShift;
  }

  std::size_t producerCount = 0;
  std::size_t blockSize = 1;
  unsigned int rangeShift = 0;
  std::size_t ranges = 0;
  std::vector<Block> blocks;
  // Per thread, what its current block has produced so far.
  std::vector<std::vector<Contribution>> pendingByThread;
};

} // namespace talvex_parallel

#endif
