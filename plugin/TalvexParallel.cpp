#include "TalvexParallel.h"

#include <algorithm>
#include <thread>

namespace talvex_parallel {

namespace {

// Fewer elements than this per thread are not worth a thread of their own.
const std::size_t itemsPerThread = 64;

} // namespace

unsigned int hardwareThreads() {
  return std::max(1u, std::thread::hardware_concurrency());
}

int passThreads(unsigned int setting, std::size_t items) {
  const std::size_t wanted = setting == 0 ? hardwareThreads() : setting;
  const std::size_t worthwhile = std::max<std::size_t>(1, items / itemsPerThread);
  return static_cast<int>(std::min(wanted, worthwhile));
}

void ForceScatter::prepare(std::size_t blockCount, std::size_t idLimit) {
  blocks = blockCount;
  ranges = std::max<std::size_t>(1, (idLimit + rangeWidth - 1) / rangeWidth);
  if (buffers.size() < blocks * ranges)
    buffers.resize(blocks * ranges);
  for (std::size_t i = 0; i < blocks * ranges; ++i)
    buffers[i].clear();
}

} // namespace talvex_parallel
