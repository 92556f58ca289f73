#include "TalvexParallel.h"

#include <algorithm>
#include <omp.h>
#include <thread>

namespace talvex_parallel {

namespace {

// Fewer elements than this per thread are not worth a thread of their own.
const std::size_t itemsPerThread = 64;
// The producers of a force scatter come in at most blocksPerPass blocks and its targets in at
// most rangesPerPass ranges, each of at least minimumGroup elements. Many small blocks share the
// work out among the threads and keep small the buffer in which each thread gathers its current
// block; a few dozen ranges share the summing out, and each block holds a start offset per range.
const std::size_t blocksPerPass = 1024;
const std::size_t rangesPerPass = 64;
const std::size_t minimumGroup = 16;

} // namespace

unsigned int hardwareThreads() {
  return std::max(1u, std::thread::hardware_concurrency());
}

int passThreads(unsigned int setting, std::size_t items) {
  const std::size_t wanted = setting == 0 ? hardwareThreads() : setting;
  const std::size_t worthwhile = std::max<std::size_t>(1, items / itemsPerThread);
  return static_cast<int>(std::min(wanted, worthwhile));
}

void ForceScatter::prepare(std::size_t producers, std::size_t idLimit,
                           std::size_t expectedPerProducer, int threads) {
  producerCount = producers;
  blockSize = std::max(minimumGroup, (producers + blocksPerPass - 1) / blocksPerPass);
  // Ranges of a power of two ids, so that a target's range is a shift away.
  const std::size_t widthWanted =
      std::max(minimumGroup, (idLimit + rangesPerPass - 1) / rangesPerPass);
  rangeShift = 0;
  while ((std::size_t(1) << rangeShift) < widthWanted)
    ++rangeShift;
  ranges = std::max<std::size_t>(1, (idLimit + (std::size_t(1) << rangeShift) - 1) >> rangeShift);
  blocks.resize((producers + blockSize - 1) / blockSize);
  std::size_t largest = 0;
  for (std::size_t b = 0; b < blocks.size(); ++b) {
    Block& block = blocks[b];
    block.rangeStart.assign(ranges + 1, 0);
    const std::size_t expected = expectedPerProducer * (blockEnd(b) - blockBegin(b));
    if (block.capacity < expected) {
      block.filed.reset(new Contribution[expected]);
      block.capacity = expected;
    }
    largest = std::max(largest, block.capacity);
  }
  // Reserved here rather than grown by the working threads, whose memory pools would each keep
  // what their buffer needed at its largest.
  pendingByThread.resize(std::max(1, threads));
  for (std::vector<Contribution>& pending : pendingByThread)
    pending.reserve(largest);
}

ForceScatter::Gatherer::Gatherer(ForceScatter& s) : scatter(s), pending(&own) {
  const std::size_t thread = static_cast<std::size_t>(omp_get_thread_num());
  if (thread < scatter.pendingByThread.size())
    pending = &scatter.pendingByThread[thread];
}

void ForceScatter::file(std::size_t b, const std::vector<Contribution>& produced) {
  Block& block = blocks[b];
  if (block.capacity < produced.size()) {
    // Some room to spare, so that a block growing pass after pass does not come back every time.
    const std::size_t capacity = produced.size() + produced.size() / 8;
    block.filed.reset(new Contribution[capacity]);
    block.capacity = capacity;
  }
  // A stable counting sort by range (prepare() zeroed the counts): counted, turned into start
  // offsets, then filled in.
  std::vector<std::uint32_t>& start = block.rangeStart;
  for (const Contribution& c : produced)
    ++start[rangeOf(c.target) + 1];
  for (std::size_t r = 0; r < ranges; ++r)
    start[r + 1] += start[r];
  // Each range's start moves on as the range fills, up to the next range's start ...
  for (const Contribution& c : produced)
    block.filed[start[rangeOf(c.target)]++] = c;
  // ... and is shifted back.
  for (std::size_t r = ranges; r > 0; --r)
    start[r] = start[r - 1];
  start[0] = 0;
}

} // namespace talvex_parallel
