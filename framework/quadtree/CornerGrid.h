// A uniform grid of square cells over small plane rectangles, for many small queries: every
// rectangle is stored once, in the cell holding its minimum corner, and a query looks at the cells
// whose corners a meeting rectangle can have, that is the query widened towards the minimum by the
// largest stored width and height. Contract as the quad tree's for what it stores: a query yields
// exactly the stored elements whose rectangle meets the query rectangle (touching borders count),
// each once; in the order of the cells (row after row, each from the minimum x) and, within a
// cell, in the reverse order of the items given, so that the order depends on the data alone.
//
// Storage is flat: the entries (rectangle and element) lie cell after cell in one vector, built by
// a counting sort on all threads, and the cells of one row follow each other, so a query reads
// one contiguous run of entries per row and chases no pointer.
//
// It stores only what fits(): rectangles with finite corners, not reduced to a point, and no wider
// or higher than maxSideInCells cells; the caller keeps the items it leaves out elsewhere. The
// cells are laid out as UniformCells lays them, with at most cellsPerElement cells per element.
#ifndef TALVEX_CORNERGRID_H
#define TALVEX_CORNERGRID_H

#include "Extent.h"
#include "UniformCells.h"

#include <tulip/Rectangle.h>

#include <algorithm>
#include <cmath>
#include <cstddef>
#include <cstdint>
#include <limits>
#include <vector>

#include <omp.h>

namespace talvex {

template <typename TYPE> class CornerGrid {
public:
  using Box = tlp::Rectangle<float, double>;

  static constexpr double cellsPerElement = 4.0;
  static constexpr double maxSideInCells = 4.0;

  // Empties the grid and lays it over `root` with square cells of side `cellSide`, or larger when
  // that would make more than cellsPerElement cells per element of `elementCount`. Keeps the
  // storage already grown; build() clears what it reuses, on all its threads.
  void layOut(const Box& root, double cellSide, std::size_t elementCount) {
    cells.layOut(extentOf(root), cellSide, elementCount, cellsPerElement);
    cellStart.resize(cells.count() + 1);
    entryCount = 0;
    maxWidth = maxHeight = 0.0;
  }

  // The side of the cells laid out, 0 when the grid has a single cell for want of a root.
  double cellSide() const { return cells.side; }

  // Whether the grid as laid out stores a rectangle.
  bool fits(const Extent& e) const {
    if (!e.worthStoring() || !e.isFinite())
      return false;
    const double limit = maxSideInCells * cells.side;
    return double(e.maxX) - e.minX <= limit && double(e.maxY) - e.minY <= limit;
  }

  // After layOut: stores item i, for every i below itemCount whose extent itemExtent(i) fits, as
  // element itemElement(i), and tells placed(element, slot) where it went, for forget(). Within a
  // cell the items lie in descending order. Runs on up to `threads` threads, itemExtent and
  // itemElement on all of them, placed for distinct elements at once; the result is the same for
  // any number. Afterwards leftOut(i) tells whether item i was not stored, and leftOutBegin() to
  // leftOutEnd() lists those items in ascending order.
  template <typename ItemExtent, typename ItemElement, typename Placed>
  void build(std::size_t itemCount, ItemExtent itemExtent, ItemElement itemElement, Placed placed,
             int threads) {
    keys.resize(itemCount);
    dealt.resize(itemCount);
    // A stable counting sort in which every thread takes a range of consecutive items and a block
    // of consecutive cells. It finds the cells of its items and deals the items out, in their
    // order, to the blocks' lists, which lie one after the other in `dealt`, each thread's part of
    // a list after the parts of the threads before it; then it counts its own block's items per
    // cell, sums the counts up to each cell's end, and fills every cell from its end backwards,
    // so that the sums come down to each cell's start. Every list holds its items in ascending
    // order, so the result is the one sort on one thread, whatever the number of threads, and
    // every thread reads about its share of the items only. The items left out are dealt to one
    // more list, after the blocks'. Every thread works out from all the counts where its parts
    // go, so that a barrier separates only the counting, the dealing and the filling.
    const std::size_t cellCount = cells.count();
    // By thread and block, how many of the thread's items go to the block; the team may be
    // smaller than asked.
    const std::size_t team = std::size_t(std::max(1, threads));
    std::vector<std::uint32_t> counts(team * (team + 1), 0);
    double width = 0.0, height = 0.0;
#pragma omp parallel num_threads(int(team)) reduction(max : width, height)
    {
      const std::size_t blockCount = std::size_t(omp_get_num_threads());
      const std::size_t t = std::size_t(omp_get_thread_num());
      const std::size_t firstItem = itemCount * t / blockCount;
      const std::size_t endItem = itemCount * (t + 1) / blockCount;
      // Cell c lies in block c * blockCount / cellCount, so block b starts at the cell
      // ceil(b * cellCount / blockCount).
      const std::size_t lists = blockCount + 1;
      auto listOf = [cellCount, blockCount](std::uint32_t key) {
        return key == noCell ? blockCount
                             : std::size_t(std::uint64_t(key) * blockCount / cellCount);
      };
      auto firstCellOf = [cellCount, blockCount](std::size_t b) {
        return std::uint32_t((std::uint64_t(b) * cellCount + blockCount - 1) / blockCount);
      };
      const std::uint32_t first = firstCellOf(t), last = firstCellOf(t + 1);
      for (std::uint32_t c = first; c < last; ++c)
        cellStart[c] = 0;
      // The cell of every item, noCell for those that do not fit, and the largest stored sides.
      // Counted in a list of the thread's own: the rows of `counts` share cache lines.
      std::vector<std::uint32_t> mine(lists, 0);
      for (std::size_t i = firstItem; i < endItem; ++i) {
        const Extent e = itemExtent(i);
        const std::uint32_t key = fits(e) ? cellOf(e) : noCell;
        keys[i] = key;
        ++mine[listOf(key)];
        if (key != noCell) {
          width = std::max(width, double(e.maxX) - e.minX);
          height = std::max(height, double(e.maxY) - e.minY);
        }
      }
      std::copy(mine.begin(), mine.end(), counts.begin() + t * lists);
#pragma omp barrier
      // Where every list starts, and where this thread's part of each list.
      std::vector<std::uint32_t> listStart(lists + 1);
      std::uint32_t place = 0;
      for (std::size_t b = 0; b < lists; ++b) {
        listStart[b] = place;
        for (std::size_t from = 0; from < blockCount; ++from) {
          if (from == t)
            mine[b] = place;
          place += counts[from * lists + b];
        }
      }
      listStart[lists] = place;
      // On the calling thread, whose memory pool the entries then come from: a worker thread's
      // pool would keep what it grew to beside the calling thread's. The entries only grow: each
      // slot is written after the next barrier before it is read.
#pragma omp master
      {
        cellStart[cellCount] = listStart[blockCount];
        entryCount = listStart[blockCount];
        if (entries.size() < entryCount)
          entries.resize(entryCount);
      }
      for (std::size_t i = firstItem; i < endItem; ++i)
        dealt[mine[listOf(keys[i])]++] = std::uint32_t(i);
#pragma omp barrier
      const std::uint32_t* own = dealt.data() + listStart[t];
      const std::uint32_t* ownEnd = dealt.data() + listStart[t + 1];
      for (const std::uint32_t* i = own; i != ownEnd; ++i)
        ++cellStart[keys[*i]];
      std::uint32_t sum = listStart[t];
      for (std::uint32_t c = first; c < last; ++c)
        cellStart[c] = sum += cellStart[c];
      for (const std::uint32_t* i = own; i != ownEnd; ++i) {
        const std::uint32_t slot = --cellStart[keys[*i]];
        entries[slot] = Entry{itemExtent(*i), itemElement(*i)};
        placed(entries[slot].element, slot);
      }
    }
    maxWidth = width;
    maxHeight = height;
  }

  bool leftOut(std::size_t item) const {
    return keys[item] == noCell;
  }
  const std::uint32_t* leftOutBegin() const {
    return dealt.data() + entryCount;
  }
  const std::uint32_t* leftOutEnd() const {
    return dealt.data() + dealt.size();
  }

  // The element stored in `slot` is no longer reported.
  void forget(std::uint32_t slot) {
    const float undefined = std::numeric_limits<float>::quiet_NaN();
    entries[slot].extent = Extent{undefined, undefined, undefined, undefined};
  }

  // Calls visitor(element) for every stored element whose rectangle meets `query`.
  template <typename Visitor> void visit(const Box& query, Visitor visitor) const {
    const Extent q = extentOf(query);
    if (entryCount == 0 || !q.isDefined())
      return;
    // A meeting rectangle has its minimum corner at most its width and height below the query's,
    // and above it at most the query's maximum. The slack covers the rounding of the differences.
    const double lowX = double(q.minX) - maxWidth;
    const double lowY = double(q.minY) - maxHeight;
    const std::uint32_t x0 = cells.column(lowX - slack(lowX, maxWidth)), x1 = cells.column(q.maxX);
    const std::uint32_t y0 = cells.row(lowY - slack(lowY, maxHeight)), y1 = cells.row(q.maxY);
    for (std::uint32_t y = y0; y <= y1; ++y) {
      const std::size_t rowStart = std::size_t(y) * cells.columns;
      const Entry* end = entries.data() + cellStart[rowStart + x1 + 1];
      for (const Entry* e = entries.data() + cellStart[rowStart + x0]; e != end; ++e)
        if (e->extent.meets(q))
          visitor(e->element);
    }
  }

  // The number of elements stored, forgotten ones included.
  std::size_t size() const {
    return entryCount;
  }

private:
  struct Entry {
    Extent extent;
    TYPE element;
  };

  static double slack(double low, double extent) {
    // Scaling by a power of two, exact as ldexp is, without its call.
    return (std::fabs(low) + extent) * 0x1p-48;
  }

  static constexpr std::uint32_t noCell = ~std::uint32_t(0);

  std::uint32_t cellOf(const Extent& e) const {
    return cells.row(e.minY) * cells.columns + cells.column(e.minX);
  }

  UniformCells cells;
  double maxWidth = 0.0, maxHeight = 0.0; // of the stored rectangles
  std::vector<std::uint32_t> cellStart{0, 0};
  std::vector<Entry> entries; // the first entryCount hold the grid's elements
  std::size_t entryCount = 0;
  std::vector<std::uint32_t> keys; // by item, of the last build
  // The items of the last build, those stored block after block, then those left out.
  std::vector<std::uint32_t> dealt;
};

} // namespace talvex

#endif
