#include "TalvexParallel.h"

#include <algorithm>
#include <thread>

namespace talvex_parallel {

namespace {

// Fewer elements than this per thread are not worth a thread of their own.
const std::size_t itemsPerThread = 64;
// Producers and targets of a force scatter come in at most this many groups each, of at least
// minimumGroup elements: enough groups to share out among the threads, few enough that the
// buffers of a pass (one per block and range) stay few.
const std::size_t groupsPerPass = 256;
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

void ForceScatter::prepare(std::size_t producers, std::size_t idLimit) {
  producerCount = producers;
  blockSize = std::max(minimumGroup, (producers + groupsPerPass - 1) / groupsPerPass);
  blocks = (producers + blockSize - 1) / blockSize;
  rangeWidth = std::max(minimumGroup, (idLimit + groupsPerPass - 1) / groupsPerPass);
  ranges = std::max<std::size_t>(1, (idLimit + rangeWidth - 1) / rangeWidth);
  if (buffers.size() < blocks * ranges)
    buffers.resize(blocks * ranges);
  for (std::size_t i = 0; i < blocks * ranges; ++i)
    buffers[i].clear();
}

} // namespace talvex_parallel
