// The force scatter gives every target its contributions in the order of production (block after
// block, and within a block as produced), whatever the number of threads, whatever it reserved
// beforehand, and also when the same scatter serves passes of other sizes one after the other.
#include "TalvexParallel.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstddef>
#include <ostream>
#include <string>
#include <vector>

namespace {

using talvex_parallel::ForceScatter;

struct ScatterCase {
  std::string name;
  std::size_t producers;
  std::size_t idLimit;
  std::size_t expectedPerProducer;
  // Producer p makes contributionsOf(p) contributions, to targets (p * 7 + k * stride) % idLimit.
  std::size_t contributionsPerProducer;
  std::size_t stride;
};

void PrintTo(const ScatterCase& c, std::ostream* os) {
  *os << c.name;
}

std::size_t contributionsOf(const ScatterCase& c, std::size_t producer) {
  // Every third producer makes none, every fifth twice as many: blocks of uneven sizes.
  if (producer % 3 == 2)
    return 0;
  return producer % 5 == 0 ? 2 * c.contributionsPerProducer : c.contributionsPerProducer;
}

unsigned int targetOf(const ScatterCase& c, std::size_t producer, std::size_t k) {
  return static_cast<unsigned int>((producer * 7 + k * c.stride) % c.idLimit);
}

// The value a contribution carries names its producer and its place among the producer's own.
float tagOf(std::size_t producer, std::size_t k) {
  return static_cast<float>(producer * 1000 + k);
}

// What each target receives, in order, when every producer's contributions are added one after
// the other.
std::vector<std::vector<float>> inProductionOrder(const ScatterCase& c) {
  std::vector<std::vector<float>> received(c.idLimit);
  for (std::size_t p = 0; p < c.producers; ++p)
    for (std::size_t k = 0; k < contributionsOf(c, p); ++k)
      received[targetOf(c, p, k)].push_back(tagOf(p, k));
  return received;
}

std::vector<std::vector<float>> scattered(ForceScatter& scatter, const ScatterCase& c,
                                          int threads) {
  // Buffers prepared for half the team only: the other threads gather into buffers of their own.
  scatter.prepare(c.producers, c.idLimit, c.expectedPerProducer, std::max(1, threads / 2));
  const long blocks = static_cast<long>(scatter.blockCount());
#pragma omp parallel num_threads(threads)
  {
    ForceScatter::Gatherer gatherer(scatter);
#pragma omp for schedule(dynamic, 1)
    for (long b = 0; b < blocks; ++b) {
      for (std::size_t p = scatter.blockBegin(b); p < scatter.blockEnd(b); ++p)
        for (std::size_t k = 0; k < contributionsOf(c, p); ++k)
          gatherer.add(tlp::node(targetOf(c, p, k)), tagOf(p, k), -tagOf(p, k));
      gatherer.finish(b);
    }
  }
  std::vector<std::vector<float>> received(c.idLimit);
  bool mirrored = true;
  scatter.apply(threads, [&](unsigned int target, float x, float y) {
    received[target].push_back(x);
    mirrored = mirrored && y == -x;
  });
  EXPECT_TRUE(mirrored) << "a contribution's two components were not kept together";
  return received;
}

class ForceScatterOrder : public testing::TestWithParam<ScatterCase> {};

TEST_P(ForceScatterOrder, EveryTargetGetsItsContributionsInProductionOrder) {
  const ScatterCase& c = GetParam();
  const std::vector<std::vector<float>> expected = inProductionOrder(c);
  for (int threads : {1, 4}) {
    ForceScatter scatter;
    EXPECT_EQ(scattered(scatter, c, threads), expected) << threads << " threads";
  }
}

INSTANTIATE_TEST_SUITE_P(
    Cases, ForceScatterOrder,
    testing::Values(
        // One block and one range.
        ScatterCase{"one_producer", 1, 1, 2, 3, 1},
        // Reserved exactly what the blocks file, or less (the blocks grow their storage).
        ScatterCase{"reserved_enough", 5000, 5000, 4, 2, 13},
        ScatterCase{"reserved_too_little", 5000, 5000, 1, 6, 4099},
        // Targets far beyond the producers, over many ranges, and nothing reserved at all.
        ScatterCase{"many_targets", 300, 70000, 0, 5, 9973},
        // Few targets, all in one range.
        ScatterCase{"few_targets", 4000, 10, 8, 4, 3}),
    [](const testing::TestParamInfo<ScatterCase>& info) { return info.param.name; });

// One scatter serves pass after pass, as in a run whose working graph gains and loses bends:
// what an earlier, larger or smaller pass left must not show in the next.
TEST(ForceScatterReuse, PassesOfOtherSizesLeaveNothingBehind) {
  const std::vector<ScatterCase> passes = {
      {"large", 6000, 6000, 1, 8, 577},   {"small", 40, 60, 4, 3, 7},
      {"grown", 9000, 12000, 2, 5, 1031}, {"few_producers", 17, 12000, 2, 40, 301},
      {"empty", 0, 1, 2, 1, 1},           {"again_large", 6000, 6000, 1, 8, 577}};
  ForceScatter scatter;
  for (const ScatterCase& c : passes)
    EXPECT_EQ(scattered(scatter, c, 3), inProductionOrder(c)) << c.name;
}

} // namespace
