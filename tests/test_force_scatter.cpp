// The force scatter gives every target first what its owner writes, then its contributions in the
// order of production (group after group, block after block, and within a block as produced),
// each block's contributions to a target summed first unless another target took the target's
// slot in that block, whatever the number of threads (which must not change the blocks), however
// many waves the pass is cut into, whether an owner comes before or after the producers of its
// target's contributions, whatever the scatter expected to be filed, and also when the same
// scatter serves passes of other sizes one after the other, alone or taking turns in its scratch
// with other passes. The pass scratch gives pieces that lie apart, whoever takes them.
#include "TalvexParallel.h"

#include <gtest/gtest.h>
#include <omp.h>

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <map>
#include <ostream>
#include <string>
#include <vector>

namespace {

using talvex_parallel::ForceScatter;
using talvex_parallel::PassScratch;

struct ScatterCase {
  std::string name;
  // The first group owns the targets (as the nodes do); the second only contributes (as the
  // segments do).
  std::size_t owners;
  std::size_t others;
  std::size_t idLimit;
  std::size_t expectedPerProducer;
  // Producer p makes contributionsOf(p) contributions, to targets (p * 7 + k * stride) % idLimit.
  std::size_t contributionsPerProducer;
  std::size_t stride;
  // Target t is owned by producer (t * ownerStride) % owners: a stride of 1 keeps owners and
  // their targets in the same order, as nodes numbered along the drawing; others scatter them.
  std::size_t ownerStride;
  std::size_t waveContributions;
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

std::size_t ownerOf(const ScatterCase& c, unsigned int target) {
  return (target * c.ownerStride) % c.owners;
}

// The value a contribution carries names its producer and its place among the producer's own;
// what an owner writes is negative.
float tagOf(std::size_t producer, std::size_t k) {
  return static_cast<float>(producer * 1000 + k);
}
float ownTagOf(unsigned int target) {
  return -1.0f - static_cast<float>(target);
}

// The producers from `first` to `end` (excluded) that one block made.
using BlockSpan = std::pair<std::size_t, std::size_t>;

// What each target receives, in order: its owner's write, then block after block what the block
// made for it. Within a block, the first contribution with a given slot (the target's id modulo
// the gatherer's slots) takes the slot for its target: that target receives the sum of the
// block's contributions to it, in production order; another target with the same slot receives
// the block's contributions to it one by one.
std::vector<std::vector<float>> inProductionOrder(const ScatterCase& c,
                                                  const std::vector<BlockSpan>& blocks) {
  const unsigned int slots = ForceScatter::Gatherer::slots;
  std::vector<std::vector<float>> received(c.idLimit);
  for (unsigned int t = 0; t < c.idLimit && c.owners > 0; ++t)
    received[t].push_back(ownTagOf(t));
  for (const auto& [first, end] : blocks) {
    std::map<unsigned int, unsigned int> holderOfSlot;
    std::map<unsigned int, std::size_t> sumOf;
    for (std::size_t p = first; p < end; ++p)
      for (std::size_t k = 0; k < contributionsOf(c, p); ++k) {
        const unsigned int t = targetOf(c, p, k);
        const unsigned int holder = holderOfSlot.emplace(t % slots, t).first->second;
        const auto sum = sumOf.find(t);
        if (holder == t && sum != sumOf.end()) {
          received[t][sum->second] += tagOf(p, k);
        } else {
          if (holder == t)
            sumOf.emplace(t, received[t].size());
          received[t].push_back(tagOf(p, k));
        }
      }
  }
  return received;
}

struct Scattered {
  std::vector<std::vector<float>> received;
  // The blocks the pass was cut into, in order.
  std::vector<BlockSpan> blocks;
};

Scattered scattered(ForceScatter& scatter, const ScatterCase& c, int threads) {
  // Buffers prepared for half the team only: the other threads gather into buffers of their own.
  scatter.prepare({{c.owners, c.expectedPerProducer}, {c.others, c.expectedPerProducer}}, c.idLimit,
                  std::max(1, threads / 2), c.waveContributions);
  std::vector<std::vector<unsigned int>> owned(c.owners);
  for (unsigned int t = 0; t < c.idLimit && c.owners > 0; ++t) {
    scatter.setOwner(t, ownerOf(c, t));
    owned[ownerOf(c, t)].push_back(t);
  }
  Scattered result{std::vector<std::vector<float>>(c.idLimit), {}};
  bool mirrored = true;
  bool groupsApart = true;
#pragma omp parallel num_threads(threads)
  scatter.run(
      [&](std::size_t begin, std::size_t end, ForceScatter::Gatherer& gatherer) {
        if (begin < c.owners && end > c.owners)
          groupsApart = false;
#pragma omp critical
        result.blocks.emplace_back(begin, end);
        for (std::size_t p = begin; p < end; ++p) {
          if (p < c.owners)
            for (unsigned int t : owned[p])
              result.received[t].push_back(ownTagOf(t));
          for (std::size_t k = 0; k < contributionsOf(c, p); ++k)
            gatherer.add(tlp::node(targetOf(c, p, k)), tagOf(p, k), -tagOf(p, k));
        }
      },
      [&](unsigned int target, float x, float y) {
        result.received[target].push_back(x);
        if (y != -x)
          mirrored = false;
      });
  EXPECT_TRUE(mirrored) << "a contribution's two components were not kept together";
  EXPECT_TRUE(groupsApart) << "a block mixed producers of two groups";
  std::sort(result.blocks.begin(), result.blocks.end());
  return result;
}

// Checks one pass against what its blocks should have given.
Scattered expectScatteredInProductionOrder(ForceScatter& scatter, const ScatterCase& c,
                                           int threads) {
  Scattered pass = scattered(scatter, c, threads);
  EXPECT_EQ(pass.received, inProductionOrder(c, pass.blocks))
      << c.name << ", " << threads << " threads";
  return pass;
}

class ForceScatterOrder : public testing::TestWithParam<ScatterCase> {};

TEST_P(ForceScatterOrder, EveryTargetGetsItsOwnersShareThenItsContributionsInProductionOrder) {
  const ScatterCase& c = GetParam();
  std::vector<BlockSpan> blocksOfOneThread;
  for (int threads : {1, 4, 7}) {
    ForceScatter scatter;
    // The second pass plans its waves from what the first filed.
    std::size_t filed = 0;
    for (int pass = 0; pass < 2; ++pass) {
      const Scattered scattered = expectScatteredInProductionOrder(scatter, c, threads);
      if (blocksOfOneThread.empty())
        blocksOfOneThread = scattered.blocks;
      EXPECT_EQ(scattered.blocks, blocksOfOneThread)
          << "the blocks changed with the threads or the pass";
      // What the blocks filed: all but the owners' writes.
      filed = 0;
      for (const std::vector<float>& r : scattered.received)
        filed += r.size() - (c.owners > 0 ? 1 : 0);
    }
    if (filed > 4 * c.waveContributions) {
      EXPECT_GT(scatter.waveCount(), 3u) << "the case should cut the pass into several waves";
    }
  }
}

const std::size_t oneWave = ForceScatter::defaultWaveContributions;

INSTANTIATE_TEST_SUITE_P(
    Cases, ForceScatterOrder,
    testing::Values(
        // One block and one range.
        ScatterCase{"one_producer", 1, 0, 1, 2, 3, 1, 1, oneWave},
        // Reserved exactly what the blocks file, or less (the blocks take storage of their own).
        ScatterCase{"reserved_enough", 5000, 3000, 5000, 4, 2, 13, 1, oneWave},
        ScatterCase{"reserved_too_little", 5000, 3000, 5000, 1, 6, 4099, 1, oneWave},
        // Many waves, owners in the order of their targets or scattered far from them, so that
        // many contributions wait for owners several waves on.
        ScatterCase{"waves_owners_in_order", 6000, 2000, 6000, 4, 4, 31, 1, 2000},
        ScatterCase{"waves_owners_scattered", 6000, 2000, 6000, 4, 4, 31, 2417, 2000},
        ScatterCase{"waves_reserved_too_little", 6000, 2000, 6000, 1, 8, 577, 7, 3000},
        // A wave per block: every wave waits for the one before.
        ScatterCase{"a_wave_per_block", 2000, 500, 3000, 3, 3, 101, 13, 1},
        // Targets far beyond the producers, over many ranges, and nothing reserved at all.
        ScatterCase{"many_targets", 300, 200, 70000, 0, 5, 9973, 3, 400},
        // Every producer's targets share a slot: one target's contributions are summed, the
        // others' kept one by one.
        ScatterCase{"slot_collisions", 3000, 1000, 3 * ForceScatter::Gatherer::slots, 3, 3,
                    ForceScatter::Gatherer::slots, 1, 2000},
        // Few targets, all in one range.
        ScatterCase{"few_targets", 4000, 100, 10, 8, 4, 3, 1, 5000}),
    [](const testing::TestParamInfo<ScatterCase>& info) { return info.param.name; });

// One scatter serves pass after pass, as in a run whose working graph gains and loses bends:
// what an earlier, larger or smaller pass left (its plan, its storage, what waited for owners,
// what took storage of its own) must not show in the next.
const std::vector<ScatterCase> passesOfOtherSizes = {
    {"large", 6000, 6000, 6000, 1, 8, 577, 5, 5000},
    {"large_again_more_filed", 6000, 6000, 6000, 1, 12, 577, 5, 5000},
    {"small", 40, 10, 60, 4, 3, 7, 1, oneWave},
    {"grown", 9000, 1000, 12000, 2, 5, 1031, 1, 4000},
    {"few_producers", 17, 3, 12000, 2, 40, 301, 1, 100},
    {"no_others", 500, 0, 900, 2, 4, 37, 11, 300},
    {"empty", 0, 0, 1, 2, 1, 1, 1, oneWave},
    {"again_large", 6000, 6000, 6000, 1, 8, 577, 5, 5000}};

TEST(ForceScatterReuse, PassesOfOtherSizesLeaveNothingBehind) {
  ForceScatter scatter;
  for (const ScatterCase& c : passesOfOtherSizes)
    expectScatteredInProductionOrder(scatter, c, 3);
}

// Fills pieces of the scratch in a pass of its own, as the limit pass does between force passes:
// `bytes` in pieces of `piece`, every byte written.
void scribbleOver(PassScratch& scratch, std::size_t bytes, std::size_t piece) {
  scratch.startPass();
  for (std::size_t done = 0; done < bytes; done += piece)
    std::memset(scratch.take(piece), 0xa5, piece);
}

// Between the force passes another pass takes the scratch, more of it or less than the scatter
// does: nothing the scatter keeps from pass to pass may lie there.
TEST(ForceScatterReuse, PassesTakingTurnsInTheScratchWithOthersLeaveNothingBehind) {
  PassScratch scratch;
  ForceScatter scatter(scratch);
  std::size_t others = 1 << 10;
  for (const ScatterCase& c : passesOfOtherSizes) {
    expectScatteredInProductionOrder(scatter, c, 3);
    scribbleOver(scratch, others, 18432);
    others *= 4;
  }
}

// Pieces of many sizes taken on the calling thread and then by many threads at once, in passes
// that take more than the rooms of the passes before and less: every piece is aligned to a cache
// line and overlaps no other of its pass.
TEST(PassScratch, PiecesOfAPassLieApartOnCacheLinesOfTheirOwn) {
  PassScratch scratch;
  const int threads = 6;
  using Piece = std::pair<unsigned char*, std::size_t>;
  for (std::size_t piecesPerThread : {std::size_t(50), std::size_t(400), std::size_t(20)}) {
    scratch.startPass();
    // Thread `threads` stands for the calling thread, before the parallel part of the pass.
    std::vector<std::vector<Piece>> taken(threads + 1);
    const auto takeSome = [&](int t) {
      for (std::size_t k = 0; k < piecesPerThread; ++k) {
        const std::size_t bytes = 1 + (k * 977 + std::size_t(t) * 131) % 20000;
        unsigned char* piece = static_cast<unsigned char*>(scratch.take(bytes));
        std::memset(piece, t * 37 + int(k % 7), bytes);
        taken[t].push_back({piece, bytes});
      }
    };
    takeSome(threads);
#pragma omp parallel num_threads(threads)
    takeSome(omp_get_thread_num());
    std::vector<Piece> all;
    for (int t = 0; t <= threads; ++t)
      for (std::size_t k = 0; k < taken[t].size(); ++k) {
        const auto [piece, bytes] = taken[t][k];
        EXPECT_EQ(reinterpret_cast<std::uintptr_t>(piece) % 64, 0u);
        const unsigned char tag = static_cast<unsigned char>(t * 37 + int(k % 7));
        EXPECT_TRUE(std::all_of(piece, piece + bytes, [tag](unsigned char b) { return b == tag; }))
            << "piece " << k << " of thread " << t << " was written by another";
        all.push_back(taken[t][k]);
      }
    std::sort(all.begin(), all.end());
    for (std::size_t i = 1; i < all.size(); ++i)
      EXPECT_LE(all[i - 1].first + all[i - 1].second, all[i].first);
  }
}

} // namespace
