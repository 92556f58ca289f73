#include "TalvexParallel.h"

#include <algorithm>
#include <cstdlib>
#include <functional>
#include <new>
#include <omp.h>
#include <sys/mman.h>
#include <thread>
#include <unistd.h>

namespace talvex_parallel {

namespace {

// Fewer elements than this per thread are not worth a thread of their own.
const std::size_t itemsPerThread = 64;
// Every group of producers of a force scatter comes in at most blocksPerPass blocks, and the
// targets of a wave's producers in about rangesPerWave ranges (at most maximumRanges in all), each
// of at least minimumGroup elements. Many small blocks share the work out among the threads and
// keep small the buffer in which each thread gathers its current block; the ranges share the
// summing of a wave out, and each block of a wave holds a start offset per range.
const std::size_t blocksPerPass = 1024;
const std::size_t rangesPerWave = 4;
const std::size_t maximumRanges = 4096;
const std::size_t minimumGroup = 16;
// Spins of a Pause before it gives the processor up: some tens of microseconds, about what a
// block of producers or a range's sum takes.
const unsigned int spinRounds = 2000;
// Stores in the ring, when there are threads enough to fill them: a wave has tens of blocks, so
// the threads produce about two waves at a time while the one before is summed, and a fourth
// store keeps a thread that is held up on the oldest wave from holding up the others.
const int ringStores = 4;

// Replaces an atomic value by a candidate that comes before it in `order`: a minimum with
// std::less, a maximum with std::greater.
template <typename Order>
void keepFirst(std::atomic<std::size_t>& value, std::size_t candidate, Order order) {
  std::size_t current = value.load(std::memory_order_relaxed);
  while (order(candidate, current) &&
         !value.compare_exchange_weak(current, candidate, std::memory_order_relaxed)) {
  }
}

std::size_t ringStoresFor(int threads) {
  return static_cast<std::size_t>(std::max(2, std::min(threads + 1, ringStores)));
}

} // namespace

std::size_t ForceScatter::waveContributionsFor(int threads) {
  return 2 * defaultWaveContributions / ringStoresFor(threads);
}

unsigned int hardwareThreads() {
  return std::max(1u, std::thread::hardware_concurrency());
}

int passThreads(unsigned int setting, std::size_t items) {
  const std::size_t wanted = setting == 0 ? hardwareThreads() : setting;
  const std::size_t worthwhile = std::max<std::size_t>(1, items / itemsPerThread);
  return static_cast<int>(std::min(wanted, worthwhile));
}

void ForceScatter::prepare(const std::vector<Group>& groups, std::size_t idLimit, int threads,
                           std::size_t waveContributions) {
  const bool sameGroups =
      groups.size() == plannedGroups.size() &&
      std::equal(groups.begin(), groups.end(), plannedGroups.begin(), [](Group a, Group b) {
        return a.producers == b.producers && a.expectedPerProducer == b.expectedPerProducer;
      });
  // Whether the blocks' counts are what they filed: a pass has run since they were planned.
  const bool measured = nextBlock.load(std::memory_order_relaxed) > 0;
  if (!sameGroups || idLimit != plannedIdLimit || waveContributions != plannedWaveContributions) {
    // Ranges of a power of two ids, so that a target's range is a shift away.
    // Nearby nodes have close ids in most drawings, so a wave's contributions fall in a narrow
    // window of ids: the ranges are cut finer than a wave's producers, so that many threads share
    // the summing of each wave.
    const std::size_t perProducer =
        groups.empty() ? 1 : std::max<std::size_t>(1, groups.front().expectedPerProducer);
    const std::size_t widthWanted =
        std::max({minimumGroup, waveContributions / perProducer / rangesPerWave,
                  (idLimit + maximumRanges - 1) / maximumRanges});
    rangeShift = 0;
    while ((std::size_t(1) << rangeShift) < widthWanted)
      ++rangeShift;
    ranges = std::max<std::size_t>(1, (idLimit + (std::size_t(1) << rangeShift) - 1) >> rangeShift);
    planBlocks(groups, measured);
    plannedGroups = groups;
    plannedIdLimit = idLimit;
    plannedWaveContributions = waveContributions;
    planWaves(waveContributions);
  } else if (overflowed.load(std::memory_order_relaxed)) {
    // A block filed more than its wave had room for: the waves are planned again from what the
    // blocks filed.
    planWaves(waveContributions);
  }

  ownerOf.resize(idLimit, 0);
  for (std::size_t w = 0; w < waves.size(); ++w) {
    storeUsed[w].store(0, std::memory_order_relaxed);
    blocksProduced[w].store(0, std::memory_order_relaxed);
    wavesSummed[w].store(0, std::memory_order_relaxed);
    filedSpan[w].lowest.store(ranges, std::memory_order_relaxed);
    filedSpan[w].highest.store(0, std::memory_order_relaxed);
  }
  for (std::size_t r = 0; r < ranges; ++r)
    rangeSummed[r].store(0, std::memory_order_relaxed);
  nextBlock.store(0, std::memory_order_relaxed);
  nextSum.store(0, std::memory_order_relaxed);
  overflowed.store(false, std::memory_order_relaxed);
  spillAllowance.store(storeCapacity, std::memory_order_relaxed);
  takeStores(ringStoresFor(threads));

  // Reserved here rather than grown by the working threads.
  std::size_t largestBlock = 0;
  for (const Block& block : blocks)
    largestBlock = std::max(largestBlock, block.filedCount);
  pendingByThread.resize(std::max(1, threads));
  for (std::vector<Contribution>& pending : pendingByThread)
    pending.reserve(largestBlock + largestBlock / 8);
}

void ForceScatter::planBlocks(const std::vector<Group>& groups, bool countsMeasured) {
  // What each group's blocks filed per producer in the last pass, for a plan of other sizes.
  std::vector<std::size_t> measured(groups.size(), 0);
  if (countsMeasured) {
    std::size_t b = 0;
    for (std::size_t g = 0; g < plannedGroups.size() && g < groups.size(); ++g) {
      std::size_t filed = 0, producers = 0;
      for (; b < blocks.size() && producers < plannedGroups[g].producers; ++b) {
        filed += blocks[b].filedCount;
        producers += blocks[b].end - blocks[b].begin;
      }
      if (producers > 0 && filed > 0)
        measured[g] = (filed + filed / 8 + producers - 1) / producers;
    }
  }
  blocks.clear();
  std::size_t first = 0;
  for (std::size_t g = 0; g < groups.size(); ++g) {
    const std::size_t perProducer = measured[g] > 0 ? measured[g] : groups[g].expectedPerProducer;
    const std::size_t size =
        std::max(minimumGroup, (groups[g].producers + blocksPerPass - 1) / blocksPerPass);
    const std::size_t end = first + groups[g].producers;
    for (std::size_t begin = first; begin < end; begin += size) {
      const std::size_t blockEnd = std::min(end, begin + size);
      blocks.push_back(
          Block{begin, blockEnd, 0, perProducer * (blockEnd - begin), nullptr, nullptr});
    }
    first = end;
  }
}

void ForceScatter::planWaves(std::size_t waveContributions) {
  waves.clear();
  std::size_t inWave = 0;
  std::size_t largestWave = 0;
  for (std::size_t b = 0; b < blocks.size(); ++b) {
    const std::size_t expected = blocks[b].filedCount;
    if (waves.empty() || (inWave > 0 && inWave + expected > waveContributions)) {
      waves.push_back(Wave{b, b, 0});
      inWave = 0;
    }
    Wave& wave = waves.back();
    wave.endBlock = b + 1;
    wave.endProducer = blocks[b].end;
    blocks[b].wave = waves.size() - 1;
    inWave += expected;
    largestWave = std::max(largestWave, inWave);
  }
  std::size_t largestWaveBlocks = 0;
  for (const Wave& wave : waves)
    largestWaveBlocks = std::max(largestWaveBlocks, wave.endBlock - wave.firstBlock);
  // Some room to spare, as the blocks file a little more or less from one pass to the next.
  storeCapacity = largestWave + largestWave / 8;
  storeStartsCapacity = largestWaveBlocks * (ranges + 1);
  storeUsed.reset(new std::atomic<std::size_t>[waves.size()]);
  blocksProduced.reset(new std::atomic<std::size_t>[waves.size()]);
  filedSpan.reset(new FiledSpan[waves.size()]);
  wavesSummed.reset(new std::atomic<std::size_t>[waves.size()]);
  rangeSummed.reset(new std::atomic<std::size_t>[ranges]);
  // Every list is empty after a pass; their storage is kept for the new ones.
  for (std::vector<Contribution>& list : waitingForOwner)
    if (list.capacity() > 0)
      spareLists.push_back(std::move(list));
  waitingForOwner.clear();
  waitingForOwner.resize(ranges * waves.size());
}

namespace {

constexpr std::size_t cacheLine = 64;

std::size_t roundUp(std::size_t bytes, std::size_t unit) {
  return (bytes + unit - 1) / unit * unit;
}

} // namespace

PassScratch::~PassScratch() {
  for (const Mapping& m : apart)
    munmap(m.start, m.bytes);
  for (const Room& room : rooms)
    std::free(room.start);
}

void PassScratch::startPass() {
  for (const Mapping& m : apart)
    munmap(m.start, m.bytes);
  apart.clear();
  largestPass = std::max(largestPass, taken.load(std::memory_order_relaxed));
  taken.store(0, std::memory_order_relaxed);
  // Some room to spare, as passes take a little more or less from one iteration to the next.
  if (largestPass > capacity)
    addRoom(largestPass - capacity + largestPass / 8);
}

void PassScratch::addRoom(std::size_t bytes) {
  const std::size_t size = roundUp(bytes, cacheLine);
  void* start = std::aligned_alloc(cacheLine, size);
  if (start == nullptr)
    throw std::bad_alloc();
  rooms.push_back(Room{capacity, capacity + size, static_cast<unsigned char*>(start)});
  capacity += size;
}

void* PassScratch::take(std::size_t bytes) {
  const std::size_t size = roundUp(std::max<std::size_t>(bytes, 1), cacheLine);
  for (;;) {
    const std::size_t offset = taken.fetch_add(size, std::memory_order_relaxed);
    if (offset + size > capacity) {
      if (omp_in_parallel())
        return takeApart(size);
      // No other thread takes meanwhile.
      taken.store(capacity, std::memory_order_relaxed);
      addRoom(size);
      continue;
    }
    const Room& room = *std::upper_bound(rooms.begin(), rooms.end(), offset,
                                         [](std::size_t o, const Room& r) { return o < r.end; });
    if (offset + size <= room.end)
      return room.start + (offset - room.begin);
    // The piece would reach beyond its room: the rest of the room stays unused in this pass, and
    // the next try starts in the next room, at its beginning unless another piece has been taken
    // meanwhile.
    std::size_t end = offset + size;
    taken.compare_exchange_strong(end, room.end, std::memory_order_relaxed);
  }
}

void* PassScratch::takeApart(std::size_t bytes) {
  const std::size_t size = roundUp(bytes, static_cast<std::size_t>(sysconf(_SC_PAGESIZE)));
  void* start = mmap(nullptr, size, PROT_READ | PROT_WRITE, MAP_PRIVATE | MAP_ANONYMOUS, -1, 0);
  if (start == MAP_FAILED)
    throw std::bad_alloc();
  std::lock_guard<std::mutex> hold(apartLock);
  apart.push_back(Mapping{start, size});
  return start;
}

void ForceScatter::takeStores(std::size_t count) {
  scratch.startPass();
  store.resize(count);
  storeStarts.resize(count);
  for (std::size_t i = 0; i < count; ++i) {
    store[i] = scratch.takeArray<Contribution>(storeCapacity);
    storeStarts[i] = scratch.takeArray<std::uint32_t>(storeStartsCapacity);
  }
}

ForceScatter::Gatherer::Gatherer(ForceScatter& s)
    : scatter(s), thread(static_cast<std::size_t>(omp_get_thread_num())) {
  if (thread < scatter.pendingByThread.size())
    pending.swap(scatter.pendingByThread[thread]);
}

ForceScatter::Gatherer::~Gatherer() {
  if (thread < scatter.pendingByThread.size())
    pending.swap(scatter.pendingByThread[thread]);
}

bool ForceScatter::storeFree(std::size_t wave) const {
  return wave < store.size() ||
         wavesSummed[wave - store.size()].load(std::memory_order_acquire) == ranges;
}

bool ForceScatter::mayFile(std::size_t b, std::size_t count) {
  if (storeFree(blocks[b].wave))
    return true;
  std::size_t left = spillAllowance.load(std::memory_order_relaxed);
  while (left >= count)
    if (spillAllowance.compare_exchange_weak(left, left - count, std::memory_order_relaxed))
      return true;
  return false;
}

void ForceScatter::file(std::size_t b, const std::vector<Contribution>& produced) {
  Block& block = blocks[b];
  const std::size_t count = produced.size();
  // The wave a ring before used the same store: unless it has been summed (a thread is held up),
  // the block takes storage of its own, which mayFile allowed.
  const bool inStore = storeFree(block.wave);
  const std::size_t offset =
      inStore ? storeUsed[block.wave].fetch_add(count, std::memory_order_relaxed) : 0;
  if (inStore && offset + count <= storeCapacity) {
    block.filed = store[block.wave % store.size()] + offset;
  } else {
    if (inStore)
      overflowed.store(true, std::memory_order_relaxed);
    block.filed = scratch.takeArray<Contribution>(count);
  }
  block.filedCount = count;
  if (inStore) {
    block.rangeStart =
        storeStarts[block.wave % store.size()] + (b - waves[block.wave].firstBlock) * (ranges + 1);
  } else {
    block.rangeStart = scratch.takeArray<std::uint32_t>(ranges + 1);
  }
  // A stable counting sort by range: counted, turned into start offsets, then filled in.
  std::uint32_t* start = block.rangeStart;
  std::fill(start, start + ranges + 1, 0);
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
  // Sorted, the block's first and last contributions lie in its lowest and highest ranges.
  if (count > 0) {
    FiledSpan& span = filedSpan[block.wave];
    keepFirst(span.lowest, rangeOf(block.filed[0].target), std::less<std::size_t>());
    keepFirst(span.highest, rangeOf(block.filed[count - 1].target), std::greater<std::size_t>());
  }
  blocksProduced[block.wave].fetch_add(1, std::memory_order_release);
}

std::size_t ForceScatter::waveOwning(unsigned int target) const {
  const std::uint32_t owner = ownerOf[target];
  return static_cast<std::size_t>(
      std::upper_bound(waves.begin(), waves.end(), owner,
                       [](std::uint32_t p, const Wave& w) { return p < w.endProducer; }) -
      waves.begin());
}

void ForceScatter::takeSpare(std::vector<Contribution>& list) {
  std::lock_guard<std::mutex> hold(spareLock);
  if (!spareLists.empty()) {
    list.swap(spareLists.back());
    spareLists.pop_back();
  }
}

void ForceScatter::giveBack(std::vector<Contribution>& list) {
  std::lock_guard<std::mutex> hold(spareLock);
  spareLists.push_back(std::move(list));
}

void Pause::wait() {
  if (rounds >= spinRounds) {
    std::this_thread::yield();
    return;
  }
  ++rounds;
#if defined(__x86_64__) || defined(__i386__)
  __builtin_ia32_pause();
#elif defined(__aarch64__)
  asm volatile("yield");
#endif
}

} // namespace talvex_parallel
